/*
 * Tests reach the table through two dispatch interfaces, one for a row and one for a collection,
 * which the framework templates turn into concrete classes. An item keeps its row in columns_: the
 * accessors read and change that array, Transfer exchanges it with a cursor, and OpenCursor
 * supplies the cursor. The failing pair reuses the same item and changes only the load result and
 * the row selection.
 */
#pragma once
// A test-only entity over the fixture table "fwitem" (uid, grp, name,
// amount): its table record, its record class (keyed by uid), a collection
// selecting all rows or those of one group (the parent key), and one that
// also opens an insert cursor.
#include <cstdint>
#include <memory>
#include <string>

#include "dataobjects/core/TableRecord.h"
#include "dataobjects/framework/Dbo.h"
#include "dataobjects/framework/DboIterator.h"

namespace fwtest {

using tessor::HRESULT;

// Names and order match kColumns in the source file. Only uid is constrained: an inserted row
// needs a uid that is present and unique, while the other columns may be NULL.
inline constexpr const char* kCreateFixtureTable =
    "create table fwitem (uid integer not null primary key, grp integer, name varchar(255), amount double precision)";

class FixtureRecord : public tessor::TableRecord {
public:
    explicit FixtureRecord(SL_CONNECT* connection);
};

// The interface ids in this header differ only in their last byte (1, 2 and 3), so a new interface
// needs a value not yet taken.
inline constexpr com::Guid IID_ITestItem{0x5E1A0199, 0x0000, 0x4000, {0x80, 0, 0, 0, 0, 0, 0, 0x01}};
inline constexpr com::Guid IID_ITestItems{0x5E1A0199, 0x0000, 0x4000, {0x80, 0, 0, 0, 0, 0, 0, 0x02}};

struct ITestItem : com::IDispatch {
    static constexpr com::Guid kIid = IID_ITestItem;
    virtual HRESULT get_Group(Variant* out) = 0;
    virtual HRESULT put_Group(const Variant& value) = 0;
    virtual HRESULT get_Name(Variant* out) = 0;
    virtual HRESULT put_Name(const Variant& value) = 0;
    virtual HRESULT get_Amount(Variant* out) = 0;
    virtual HRESULT put_Amount(const Variant& value) = 0;
    virtual HRESULT get_UID(std::int32_t* out) = 0;
    virtual HRESULT put_UID(std::int32_t value) = 0;
    virtual HRESULT Edit(std::int32_t editMode = 0) = 0;
    virtual HRESULT Update() = 0;
    virtual HRESULT Delete() = 0;
    // The rows of this row's group, bound when first asked for.
    virtual HRESULT get_Siblings(com::IDispatch** out) = 0;

protected:
    // Protected and not virtual, so code holding only the interface pointer cannot delete the
    // object.
    ~ITestItem() = default;
};

struct ITestItems : com::IDispatch {
    static constexpr com::Guid kIid = IID_ITestItems;
    virtual HRESULT get__NewEnum(com::IUnknown** out) = 0;
    virtual HRESULT get_Item(const Variant& index, ITestItem** out) = 0;
    virtual HRESULT get_Count(std::int32_t* out) = 0;
    virtual HRESULT get_NewIterator(tessor::IIterator** out) = 0;
    virtual HRESULT get_NewIDs(std::int32_t count, std::int32_t* out) = 0;

protected:
    ~ITestItems() = default;
};

// TestItem holds a pointer to the collection, and the collection names TestItem as its record
// type, so one of them has to be declared ahead.
class TestItems;

// Position 0 of columns_, the uid, has no accessor here; it is reached through the UID members
// that PublishedMembers() lists.
class TestItem : public tessor::DboRecordOf<ITestItem> {
public:
    ~TestItem() override;
    HRESULT get_Siblings(com::IDispatch** out) override;
    HRESULT get_Group(Variant* out) override { return GetField(columns_[1], out); }
    // Each setter passes the variant type that fits its column's type in kColumns: long for grp,
    // string for name, double for amount. Change both together.
    HRESULT put_Group(const Variant& value) override { return PutField(columns_[1], value, vtLong); }
    HRESULT get_Name(Variant* out) override { return GetField(columns_[2], out); }
    HRESULT put_Name(const Variant& value) override { return PutField(columns_[2], value, vtString); }
    HRESULT get_Amount(Variant* out) override { return GetField(columns_[3], out); }
    HRESULT put_Amount(const Variant& value) override { return PutField(columns_[3], value, vtDouble); }

    HRESULT Transfer(tessor::TableCursorBase* cursor, bool save) override { return TransferColumns(cursor, save); }
    std::unique_ptr<tessor::TableCursorBase> OpenCursor(int mode, bool* found) override;
    Variant* Columns() override { return columns_; }
    // Columns() hands out a bare pointer without a length, so this count must equal the size of
    // columns_.
    unsigned short ColumnCount() const override { return 4; }
    const com::DispatchMembers& Members() const override;
    std::uint32_t PublishedMembers() const override;


private:
    Variant columns_[4];
    // Null until get_Siblings is first called; the destructor releases it.
    TestItems* siblings_ = nullptr;
};

// The parent key picks the rows: -1 selects the whole table, any other value one group.
class TestItems : public tessor::DboCollectionOf<ITestItems, TestItem, ITestItem> {
public:
    // Table number 27: new ids come from that counter.
    TestItems() : DboCollectionOf(27) {}
    std::unique_ptr<tessor::TableCursorBase> OpenCursor(int mode, bool* found) override;
};

// Row selection is inherited from TestItems, so reading behaves the same and only the insert
// cursor is added.
class TestInsertItems : public TestItems {
public:
    std::unique_ptr<tessor::TableCursorBase> OpenInsertCursor(int mode) override;
};

// A record whose load fails on the row with uid 5 (DBO_E_NOTUPDATED), and its collection.
class FailingItem : public TestItem {
public:
    HRESULT Transfer(tessor::TableCursorBase* cursor, bool save) override;
};

inline constexpr com::Guid IID_IFailingItems{0x5E1A0199, 0x0000, 0x4000, {0x80, 0, 0, 0, 0, 0, 0, 0x03}};
// Adds no methods to ITestItems; it exists to give the failing collection an interface id of its
// own.
struct IFailingItems : ITestItems {
    static constexpr com::Guid kIid = IID_IFailingItems;

protected:
    ~IFailingItems() = default;
};

// Creates FailingItem records but hands them out as ITestItem, so callers use them like ordinary
// items. Its cursor covers uids below 10, which places row 5 among the rows loaded.
class FailingItems : public tessor::DboCollectionOf<IFailingItems, FailingItem, ITestItem> {
public:
    FailingItems() : DboCollectionOf(0) {}
    std::unique_ptr<tessor::TableCursorBase> OpenCursor(int mode, bool* found) override;
};

}  // namespace fwtest
