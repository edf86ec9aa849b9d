#pragma once
// The entity-object framework: what every record, collection and iterator of
// the data-object layer shares.
//
//  - DboLink: the engine and session an object belongs to, filled by its
//    parent right after creation (SetParentLink). An object made directly by
//    its class object has no link and answers DBO_E_NOTSET to every member of
//    its own interface.
//  - CreateChild: how every parent makes a child into a slot of its own on
//    first request and hands out IDispatch references to it.
//  - TableCursor: the open table a record, collection or iterator moves over;
//    it owns the table and destroys it with itself.
//  - DboRecord: one cached row (one Variant per column), keyed, loaded,
//    edited, updated and deleted through the class's Transfer and OpenCursor.
//  - DboCollection: a selection of rows (parent key, the class's filter),
//    items by key, iterators, new ids; the typed members are in DboIterator.h.
#include <cstdint>
#include <initializer_list>
#include <memory>
#include <new>
#include <string>

#include "dataobjects/core/DispatchVariant.h"
#include "dataobjects/core/Results.h"
#include "dataobjects/core/Session.h"
#include "platform/com/Com.h"
#include "platform/oleaut/Variant.h"

class SL_TABLE;

namespace tessor {

class DataEngine;
class DboSession;

// ---- the link

struct DboLink {
    DataEngine* engine = nullptr;    // not owned; outlives the object
    DboSession* session = nullptr;   // the engine's own session

protected:
    ~DboLink() = default;
};

void SetParentLink(DboLink& link, DataEngine* engine);
// Stores hr as the last result of the link's engine (when there is one) and returns it.
HRESULT SetLastResult(const DboLink& link, HRESULT hr);

// The module's live count every object of the framework counts in.
com::Module* FrameworkModule();

// Creates the child of class T into *slot when it is empty (the slot holds
// that reference) and links it to the engine; then, when out is given, puts a
// further counted IDispatch of it there. DBO_E_NOTSET when the child cannot
// be made or answers no IDispatch. Stores no last result.
template <class T>
HRESULT CreateChild(DataEngine* engine, T** slot, com::IDispatch** out) {
    if (!*slot) {
        T* made = nullptr;
        try {
            made = new com::Counted<T>();
        } catch (const std::bad_alloc&) {
            return DBO_E_NOTSET;
        }
        *slot = made;
        SetParentLink(*made, engine);
    }
    if (!out) return com::S_OK;
    com::IDispatch* d = nullptr;
    (*slot)->QueryInterface(com::IDispatch::kIid, reinterpret_cast<void**>(&d));
    if (!d) return DBO_E_NOTSET;
    *out = d;
    return com::S_OK;
}

// Releases a filled slot.
template <class T>
void ReleaseSlot(T*& slot) {
    if (T* p = slot) {
        slot = nullptr;
        p->Release();
    }
}

// ---- the table cursor

class TableCursorBase {
public:
    virtual ~TableCursorBase() = default;
    virtual int first() = 0;
    virtual int last() = 0;
    virtual int next() = 0;
    virtual int previous() = 0;
    // 1 when no row is current.
    virtual int eof() = 0;
    virtual int change() = 0;
    virtual int update() = 0;
    virtual int insert() = 0;
    virtual int del() = 0;
    // The owned table (null when none), for the class's Transfer.
    virtual SL_TABLE* table() = 0;
};

// The one move of column values between a table's row and an object's
// Variants: values[k] and column k, or column at[k] when a map is given. A
// load empties each Variant before reading it; a save stores an empty or Null
// Variant as NULL. DBO_E_NOTUPDATED when the table refuses a value, DBO_E_FAIL
// without a table.
HRESULT MoveColumns(SL_TABLE* table, Variant* values, unsigned short count, bool save,
                    const unsigned short* at = nullptr);

// Operations forwarded to one SL_TABLE call each; without a table each
// answers 0, except eof, which answers 1.
int CursorFirst(SL_TABLE* t);
int CursorLast(SL_TABLE* t);
int CursorNext(SL_TABLE* t);
int CursorPrevious(SL_TABLE* t);
int CursorEof(SL_TABLE* t);
int CursorChange(SL_TABLE* t);
int CursorUpdate(SL_TABLE* t);
int CursorInsert(SL_TABLE* t);
int CursorDel(SL_TABLE* t);

// A cursor owning a table of class Table (a table record class, or the
// dictionary's table), destroyed with its own complete destructor.
template <class Table>
class TableCursor final : public TableCursorBase {
public:
    explicit TableCursor(std::unique_ptr<Table> table) : table_(std::move(table)) {}
    int first() override { return CursorFirst(table()); }
    int last() override { return CursorLast(table()); }
    int next() override { return CursorNext(table()); }
    int previous() override { return CursorPrevious(table()); }
    int eof() override { return CursorEof(table()); }
    int change() override { return CursorChange(table()); }
    int update() override { return CursorUpdate(table()); }
    int insert() override { return CursorInsert(table()); }
    int del() override { return CursorDel(table()); }
    SL_TABLE* table() override { return table_.get(); }
    Table* typed() { return table_.get(); }

private:
    std::unique_ptr<Table> table_;
};

// Constructs the table record R on the session's connection slot 0 and opens
// it with the mode as its open flags (1 updatable, 2 scrollable); null when
// there is no link, no connection or the open fails.
template <class R>
std::unique_ptr<R> OpenTableRecord(const DboLink& link, int mode) {
    if (!link.session) return nullptr;
    SL_CONNECT* connection = link.session->GetConnection(0);
    if (!connection) return nullptr;
    std::unique_ptr<R> table;
    try {
        table = std::make_unique<R>(connection);
    } catch (const std::bad_alloc&) {
        return nullptr;
    }
    // Its first select lays it out (no probe first); a missing table fails there.
    if (!table->Open(static_cast<std::uint32_t>(mode & 3) | SL_OPEN_BYSELECT)) return nullptr;
    return table;
}

// ---- the record template

// Published template members of a record: the dispatch side answers these.
enum RecordMember : std::uint32_t {
    kMemberUID = 1,
    kMemberPutUID = 2,
    kMemberID = 4,
    kMemberPutID = 8,
    kMemberEdit = 16,
    kMemberUpdate = 32,
    kMemberDelete = 64,
};
inline constexpr std::uint32_t kAllRecordMembers = 127;

// The dispatch numbers of the template members: a collection's, and a
// record's in every record interface that does not number them itself, and
// the first number of a record class's further members. The entity generator
// reads these lines.
inline constexpr com::DISPID kDispatchNewEnum = -4;
inline constexpr com::DISPID kDispatchItem = 0;
inline constexpr com::DISPID kDispatchCount = 1;
inline constexpr com::DISPID kDispatchNewIterator = 2;
inline constexpr com::DISPID kDispatchNewIDs = 3;
inline constexpr com::DISPID kDispatchUID = 101;
inline constexpr com::DISPID kDispatchID = 102;
inline constexpr com::DISPID kDispatchEdit = 104;
inline constexpr com::DISPID kDispatchUpdate = 105;
inline constexpr com::DISPID kDispatchDelete = 106;
inline constexpr com::DISPID kDispatchFirstMember = 200;

// A record's member table: its own rows (column properties and members, in
// interface order) followed by the template members it publishes, at the
// numbers above.
com::DispatchMembers RecordMembers(std::initializer_list<com::DispatchMember> own, std::uint32_t published);

class DboRecord : public virtual DboLink {
public:
    DboRecord(const DboRecord&) = delete;
    DboRecord& operator=(const DboRecord&) = delete;

    // ---- supplied by the class
    // save false: the cursor's current row into the columns (uid from column
    // 0, loaded set); save true: the columns into the cursor's row buffer
    // (column 0 from uid). Neither moves nor closes the cursor.
    virtual HRESULT Transfer(TableCursorBase* cursor, bool save) = 0;
    // A new cursor positioned on this object's row, found telling whether
    // there is one; null when the table cannot be opened.
    virtual std::unique_ptr<TableCursorBase> OpenCursor(int mode, bool* found) = 0;

    // ---- the template's members
    virtual int Clear();
    virtual bool SetKey(std::int32_t parentKey, const Variant& key);
    HRESULT GetField(const Variant& column, Variant* out);
    HRESULT PutField(Variant& column, const Variant& value, VarType type);
    virtual HRESULT get_UID(std::int32_t* out);
    virtual HRESULT put_UID(std::int32_t value);
    virtual HRESULT get_ID(Variant* out);
    virtual HRESULT put_ID(const Variant& value);
    virtual HRESULT Edit(std::int32_t editMode = 0);
    virtual HRESULT Update();
    virtual HRESULT Delete();

    bool Loaded() const { return loaded_; }
    std::int32_t ParentKey() const { return parentKey_; }
    std::int32_t Uid() const { return uid_; }
    const Variant& Id() const { return id_; }

    // ---- the class's columns and dispatch table
    virtual Variant* Columns() = 0;
    virtual unsigned short ColumnCount() const = 0;
    // The interface's member table: column properties, template members and
    // the class's own members.
    virtual const com::DispatchMembers& Members() const = 0;
    virtual std::uint32_t PublishedMembers() const = 0;

    // The common Transfer: every column as a Variant, uid from and to column 0.
    HRESULT TransferColumns(TableCursorBase* cursor, bool save);

    // The dispatch side from Members(): names to DISPIDs; column properties
    // (one routine for every column row) and the template members. The
    // class's own members answer in its Invoke before it falls back here.
    HRESULT DispatchIdOfName(const std::string& name, com::DISPID* id) const;
    HRESULT DispatchInvoke(com::DISPID id, std::uint16_t flags, const com::DispParams& params, Variant* result);

protected:
    DboRecord() = default;
    virtual ~DboRecord();

    // A lazy child getter: DBO_E_NOTSET (stored) while the record holds no
    // row; else the child of class C made into the slot on first request and
    // handed out, bound by bind(child) when it was just made (or on every
    // call when the getter takes arguments of its own). The class's
    // destructor releases the slot.
    template <class C, class Bind>
    HRESULT GetChild(C** slot, com::IDispatch** out, Bind bind, bool bindEveryCall = false) {
        if (!Linked()) return DBO_E_NOTSET;
        if (!loaded_) return SetLastResult(*this, DBO_E_NOTSET);
        const bool empty = *slot == nullptr;
        const HRESULT hr = SetLastResult(*this, CreateChild<C>(engine, slot, out));
        if (com::Succeeded(hr) && (empty || bindEveryCall)) bind(**slot);
        return hr;
    }
    // The link is set: otherwise DBO_E_NOTSET (not stored, there is no engine).
    bool Linked() const { return engine != nullptr; }
    void SetLoaded(bool loaded) { loaded_ = loaded; }
    void SetUid(std::int32_t uid) { uid_ = uid; }

private:
    // Edit and Delete: open an updatable cursor on the row and start the change.
    HRESULT OpenForChange(bool deleting);

    std::int32_t parentKey_ = -1;
    std::int32_t uid_ = -1;
    Variant id_;
    bool loaded_ = false;
    std::unique_ptr<TableCursorBase> cursor_;
};

// A record class over its dual interface Itf: the object frame (interfaces,
// dispatch, live count) and the template members, which fill the interface's
// own slots where Itf declares them and stay hidden where it does not.
template <class Itf>
class DboRecordOf : public Itf, public DboRecord {
public:
    static com::Module* OwningModule() { return FrameworkModule(); }
    com::HRESULT GetIDsOfNames(const std::string& name, com::DISPID* id) override {
        return DispatchIdOfName(name, id);
    }
    com::HRESULT Invoke(com::DISPID id, const com::Guid&, std::uint32_t, std::uint16_t flags,
                        const com::DispParams& params, Variant* result) override {
        return DispatchInvoke(id, flags, params, result);
    }
    HRESULT get_UID(std::int32_t* out) override { return DboRecord::get_UID(out); }
    HRESULT put_UID(std::int32_t value) override { return DboRecord::put_UID(value); }
    HRESULT get_ID(Variant* out) override { return DboRecord::get_ID(out); }
    HRESULT put_ID(const Variant& value) override { return DboRecord::put_ID(value); }
    HRESULT Edit(std::int32_t editMode = 0) override { return DboRecord::Edit(editMode); }
    HRESULT Update() override { return DboRecord::Update(); }
    HRESULT Delete() override { return DboRecord::Delete(); }

protected:
    void* InterfaceFor(const com::Guid& iid) {
        if (iid == com::IUnknown::kIid || iid == com::IDispatch::kIid || iid == Itf::kIid)
            return static_cast<Itf*>(this);
        return nullptr;
    }
};

// ---- the collection template (untyped part)

class DboCollection : public virtual DboLink {
public:
    DboCollection(const DboCollection&) = delete;
    DboCollection& operator=(const DboCollection&) = delete;

    // ---- supplied by the class
    // A new cursor on the first selected row (found: there is one); null when
    // the table cannot be opened or the selection is incomplete.
    virtual std::unique_ptr<TableCursorBase> OpenCursor(int mode, bool* found) = 0;

    // ---- the template's members
    virtual std::unique_ptr<TableCursorBase> OpenInsertCursor(int mode);
    virtual bool SetParentKey(std::int32_t key);
    virtual int GetBeginMode();
    virtual void OnBegin(DboRecord* item);
    // DBO_E_UNIMP, not stored.
    virtual HRESULT get_Count(std::int32_t* out);
    // The first of count new ids under the table number (count < 1 or no
    // table number: DBO_E_FAIL with -1).
    virtual HRESULT get_NewIDs(std::int32_t count, std::int32_t* out);

    std::int32_t ParentKey() const { return parentKey_; }
    std::int32_t TableNumber() const { return tableNumber_; }
    // The collection's COM identity, for the counted hold of its iterators.
    virtual com::IUnknown* Identity() = 0;

protected:
    explicit DboCollection(std::int32_t tableNumber) : tableNumber_(tableNumber) {}
    virtual ~DboCollection() = default;
    bool Linked() const { return engine != nullptr; }
    void SetTableNumber(std::int32_t n) { tableNumber_ = n; }

private:
    std::int32_t parentKey_ = -1;
    std::int32_t tableNumber_;
};

}  // namespace tessor
