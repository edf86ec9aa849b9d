/*
 * Implements the shared behaviour of record objects, their collections and the iterators that walk
 * them. A collection opens a cursor on a table, the iterator moves it, and the record's Transfer
 * copies column values between the cursor's row and memory in either direction. Changes take two
 * steps: Edit or AddNew prepares the row, then Update transfers the values and writes them. Most
 * results are also stored on the engine as its last result, so methods test the engine link first.
 * The dispatch functions map member names and ids onto these same methods.
 */
#include "dataobjects/framework/Dbo.h"

#include <string_view>
#include <utility>
#include <vector>

#include "dataobjects/core/DataEngine.h"
#include "dataobjects/framework/DboIterator.h"
#include "storage/sltable.h"
#include "storage/sulkan3.h"

namespace tessor {

// ---- link and objects

void SetParentLink(DboLink& link, DataEngine* engine) {
    // The session is derived from the engine, so both are set together and a null engine clears
    // both.
    link.engine = engine;
    link.session = engine ? &engine->Session() : nullptr;
}

HRESULT SetLastResult(const DboLink& link, HRESULT hr) { return SetLastResult(link.engine, hr); }

com::Module* FrameworkModule() { return &TheServer().Count(); }

// ---- the table cursor

int CursorFirst(SL_TABLE* t) { return t ? t->first() : 0; }
int CursorLast(SL_TABLE* t) { return t ? t->last() : 0; }
int CursorNext(SL_TABLE* t) { return t ? t->next() : 0; }
int CursorPrevious(SL_TABLE* t) { return t ? t->previous() : 0; }
// A missing table counts as being at its end, so a loop that tests eof stops. The other wrappers
// answer 0 for it, which callers read as failure.
int CursorEof(SL_TABLE* t) { return !t || !t->can_get() ? 1 : 0; }
int CursorChange(SL_TABLE* t) { return t ? t->change(SL_EDIT_CHANGE) : 0; }
int CursorUpdate(SL_TABLE* t) { return t ? t->update() : 0; }
int CursorInsert(SL_TABLE* t) { return t ? t->insert(0) : 0; }
int CursorDel(SL_TABLE* t) { return t ? t->del() : 0; }

// ---- the record template

DboRecord::~DboRecord() = default;

// Only lowers the flag. Column values stay in memory, but GetField and PutField refuse them until
// the next load.
int DboRecord::Clear() {
    loaded_ = false;
    return 0;
}

// Stores the key to look a row up by, without reading it. A long becomes the uid; a text goes to
// id_ with uid -1; anything else must convert to a long, so a double 7.0 gives uid 7. If that
// conversion is refused, the parent key has already changed but uid_ and loaded_ have not.
bool DboRecord::SetKey(std::int32_t parentKey, const Variant& key) {
    parentKey_ = parentKey;
    if (key.Type() == vtLong) {
        uid_ = key.RawInt32();
        loaded_ = false;
        return true;
    }
    if (key.Type() == vtString) {
        uid_ = -1;
        loaded_ = true;  // for the length of the store, so that it is accepted
        PutField(id_, key, vtString);
        loaded_ = false;
        return true;
    }
    std::int32_t converted = 0;
    try {
        // Follows a reference to the value it points at, since the type tests and the conversion
        // are meant for that value.
        const Variant& target = (key.Type() & vtByRef) && key.RawRef() ? *key.RawRef() : key;
        if (target.IsNull() || target.IsArray() || target.IsObject()) return false;
        converted = target.ChangeType(vtLong).RawInt32();
    } catch (const RuntimeError&) {
        return false;
    }
    uid_ = converted;
    loaded_ = false;
    return true;
}

// The output is emptied before any other check, so a caller that ignores the error reads an empty
// value and not an old one. An unlinked record returns its error directly, as there is no engine
// to store it on.
HRESULT DboRecord::GetField(const Variant& column, Variant* out) {
    if (!out) return com::E_POINTER;
    *out = Variant();
    if (!Linked()) return DBO_E_NOTSET;
    if (!loaded_) return SetLastResult(*this, DBO_E_NOTSET);
    *out = column;
    return SetLastResult(*this, com::S_OK);
}

// Changes the column in memory only; the table is written by Update. A type of vtEmpty means the
// value keeps whatever type it came with.
HRESULT DboRecord::PutField(Variant& column, const Variant& value, VarType type) {
    if (!Linked()) return DBO_E_NOTSET;
    if (!loaded_) return SetLastResult(*this, DBO_E_NOTSET);
    // Copies the value behind a reference, so the column doesn't go on pointing into the caller's
    // variable.
    column = (value.Type() & vtByRef) && value.RawRef() ? *value.RawRef() : value;
    if (type != vtEmpty && column.Type() != type) {
        try {
            column = column.ChangeType(type);
        } catch (const RuntimeError&) {
            // The assignment above has already replaced the old value, so a failed conversion
            // leaves the column empty and doesn't restore it.
            column = Variant();
            return SetLastResult(*this, DBO_E_BADVALUE);
        }
    }
    return SetLastResult(*this, com::S_OK);
}

HRESULT DboRecord::get_UID(std::int32_t* out) {
    if (!Linked()) return DBO_E_NOTSET;
    if (!loaded_) return SetLastResult(*this, DBO_E_NOTSET);
    if (!out) return SetLastResult(*this, com::E_POINTER);
    *out = uid_;
    return SetLastResult(*this, com::S_OK);
}

// Sets only the member. Records that save through TransferColumns write it to column 0 on the next
// Update.
HRESULT DboRecord::put_UID(std::int32_t value) {
    if (!Linked()) return DBO_E_NOTSET;
    if (!loaded_) return SetLastResult(*this, DBO_E_NOTSET);
    uid_ = value;
    return SetLastResult(*this, com::S_OK);
}

HRESULT DboRecord::get_ID(Variant* out) { return GetField(id_, out); }
HRESULT DboRecord::put_ID(const Variant& value) { return PutField(id_, value, vtString); }

// Shared first step of Edit and Delete. It opens the record's own cursor in mode 1, finds the row
// and marks it for change or deletion, then keeps the cursor for Update. The codes tell the stages
// apart: DBO_E_FAIL for no cursor, DBO_E_NOTSET for no row, DBO_E_READONLY when the table refuses
// the change.
HRESULT DboRecord::OpenForChange(bool deleting) {
    if (!Linked()) return DBO_E_NOTSET;
    if (!loaded_) return SetLastResult(*this, DBO_E_NOTSET);
    bool found = false;
    // A cursor still held from an earlier Edit or Delete gives way to the new one.
    cursor_ = OpenCursor(1, &found);
    if (!cursor_) return SetLastResult(*this, DBO_E_FAIL);
    if (!found) return SetLastResult(*this, DBO_E_NOTSET);
    if (!(deleting ? cursor_->del() : cursor_->change())) {
        // With the cursor gone, an Update after this refusal answers DBO_E_NOSTATEMENT and writes
        // nothing.
        cursor_.reset();
        return SetLastResult(*this, DBO_E_READONLY);
    }
    return SetLastResult(*this, com::S_OK);
}

HRESULT DboRecord::Edit(std::int32_t) { return OpenForChange(false); }
HRESULT DboRecord::Delete() { return OpenForChange(true); }

// Finishes what Edit began: the columns go to the cursor's row first, then the row is written.
HRESULT DboRecord::Update() {
    if (!Linked()) return DBO_E_NOTSET;
    HRESULT hr = com::S_OK;
    if (!loaded_) {
        hr = DBO_E_NOTSET;
    } else if (!cursor_) {
        hr = DBO_E_NOSTATEMENT;
    } else {
        hr = Transfer(cursor_.get(), true);
        if (com::Succeeded(hr)) hr = cursor_->update() ? com::S_OK : DBO_E_NOTUPDATED;
    }
    // Dropped after failure as well as success, so each Update needs its own Edit; a second one in
    // a row answers DBO_E_NOSTATEMENT.
    cursor_.reset();
    return SetLastResult(*this, hr);
}

// Copies values between an array and the table's current row. The optional map gives the table
// column for each array place: with at = {2, 5}, values[1] belongs to column 5; without a map,
// place k is column k. A save stops at the first column the table refuses, by which time the
// earlier ones have been set.
HRESULT MoveColumns(SL_TABLE* table, Variant* values, unsigned short count, bool save, const unsigned short* at) {
    if (!table) return DBO_E_FAIL;
    for (unsigned short k = 0; k < count; ++k) {
        const unsigned short column = at ? at[k] : k;
        Variant& value = values[k];
        if (!save) {
            // Emptied first, so that nothing from the previous row remains if the table supplies
            // no value.
            value = Variant();
            table->get(column, SL_C_VARIANT, &value);
        } else if (value.IsEmpty() || value.IsNull()) {
            // Empty and Null are both stored as a database null, so the difference between them is
            // lost after a save and reload.
            table->set_null(column);
        } else if (!table->set(column, SL_C_VARIANT, &value)) {
            return DBO_E_NOTUPDATED;
        }
    }
    return com::S_OK;
}

// The usual Transfer for tables whose first column is the integer key. Configuration calls
// MoveColumns directly instead, because its first column is a text.
HRESULT DboRecord::TransferColumns(TableCursorBase* cursor, bool save) {
    SL_TABLE* table = cursor ? cursor->table() : nullptr;
    if (!table) return DBO_E_FAIL;
    Variant* columns = Columns();
    const unsigned short n = ColumnCount();
    // The uid member wins over whatever columns[0] holds, so a change made through put_UID reaches
    // the table.
    if (save && n) columns[0] = Variant(uid_);
    if (const HRESULT hr = MoveColumns(table, columns, n, save); com::Failed(hr) || save) return hr;
    std::int32_t uid = -1;
    // An empty, null or non-numeric key column gives uid -1, and the load still succeeds. The same
    // holds for a record without columns.
    if (n) try {
            uid = columns[0].IsEmpty() || columns[0].IsNull() ? -1 : columns[0].ToInt32();
        } catch (const RuntimeError&) {
            uid = -1;
        }
    uid_ = uid;
    loaded_ = true;
    return com::S_OK;
}

// ---- the record's dispatch side

com::DispatchMembers RecordMembers(std::initializer_list<com::DispatchMember> own, std::uint32_t published) {
    constexpr std::uint16_t get = com::DISPATCH_PROPERTYGET, put = com::DISPATCH_PROPERTYPUT,
                            method = com::DISPATCH_METHOD;
    // The record's own members come first, followed by those shared members that the mask
    // publishes.
    std::vector<com::DispatchMember> rows(own);
    // A property answers get, and put where that half is published; a put counts its value.
    auto property = [&](com::DISPID id, const char* name, std::uint32_t getBit, std::uint32_t putBit) {
        const bool g = (published & getBit) != 0, p = (published & putBit) != 0;
        // With neither half published no row is added, so the name can't be resolved at all.
        if (!g && !p) return;
        // The limits follow from the halves: get and put give 0 to 1 arguments, get alone 0 to 0,
        // put alone exactly 1.
        rows.push_back({id, name, static_cast<std::uint16_t>((g ? get : 0) | (p ? put : 0)), g ? 0 : 1, p ? 1 : 0});
    };
    property(kDispatchUID, "UID", kMemberUID, kMemberPutUID);
    property(kDispatchID, "ID", kMemberID, kMemberPutID);
    if (published & kMemberEdit) rows.push_back({kDispatchEdit, "Edit", method, 0, 1});
    if (published & kMemberUpdate) rows.push_back({kDispatchUpdate, "Update", method, 0, 0});
    if (published & kMemberDelete) rows.push_back({kDispatchDelete, "Delete", method, 0, 0});
    return com::DispatchMembers(std::move(rows));
}

namespace {

// A whole-number argument; a missing one keeps *out.
HRESULT LongArg(const com::DispParams& params, size_t i, std::int32_t* out) {
    // The index is tested before Arg(i) is reached, so a short argument list counts as a missing
    // argument and not as an error.
    if (i >= params.Count() || params.Arg(i).IsMissing()) return com::S_OK;
    try {
        *out = params.Arg(i).ToInt32();
    } catch (const RuntimeError&) {
        return com::DISP_E_TYPEMISMATCH;
    }
    return com::S_OK;
}

// Callers may pass no result when they don't want the value. A failed call hands back an empty
// one, not a half-filled value.
void Give(Variant* result, HRESULT hr, Variant v) {
    if (result) *result = com::Succeeded(hr) ? std::move(v) : Variant();
}

}  // namespace

HRESULT DboRecord::DispatchIdOfName(const std::string& name, com::DISPID* id) const {
    return Members().IdOfName(name, id);
}

// Runs a member by id: find its row, decide between put and read, check the argument count, then
// act on a column or on one of the shared names. If the flags ask for both and the member has a
// put, it is treated as a put.
HRESULT DboRecord::DispatchInvoke(com::DISPID id, std::uint16_t flags, const com::DispParams& params,
                                  Variant* result) {
    const com::DispatchMember* m = Members().Find(id);
    if (!m) return com::DISP_E_MEMBERNOTFOUND;
    // A put where the member has one; else a read or a call, which answer either kind.
    const bool hasPut = (m->flags & com::DISPATCH_PROPERTYPUT) != 0;
    const bool putting = hasPut && (flags & com::DISPATCH_PROPERTYPUT);
    const std::uint16_t reading = com::DISPATCH_PROPERTYGET | com::DISPATCH_METHOD;
    if (!putting && !((flags & reading) && (m->flags & reading))) return com::DISP_E_MEMBERNOTFOUND;
    const auto n = static_cast<int>(params.Count());
    // For a member with a put, one of maxArgs is the value being put, so a read may not use it.
    // UID with limits 0 and 1 takes exactly one argument for a put and none for a read; Edit has
    // no put and accepts zero or one.
    if (putting ? (n != m->maxArgs) : (n < m->minArgs || n > m->maxArgs - (hasPut ? 1 : 0)))
        return com::DISP_E_BADPARAMCOUNT;
    HRESULT hr = com::S_OK;
    Variant v;
    // Members tied to a column go straight to GetField or PutField, so an override of the matching
    // get_ or put_ method isn't called on this path.
    if (m->column >= 0) {
        Variant& column = Columns()[m->column];
        if (putting) return PutField(column, params.Arg(0), m->putType);
        hr = GetField(column, &v);
        Give(result, hr, std::move(v));
        return hr;
    }
    const std::string_view name = m->name;
    std::int32_t i = 0;
    if (name == "UID") {
        if (putting) {
            if (const HRESULT e = LongArg(params, 0, &i); e != com::S_OK) return e;
            return put_UID(i);
        }
        hr = get_UID(&i);
        Give(result, hr, Variant(i));
        return hr;
    }
    if (name == "ID") {
        if (putting) return put_ID(params.Arg(0));
        hr = get_ID(&v);
        Give(result, hr, std::move(v));
        return hr;
    }
    if (name == "Edit") {
        // i starts at 0 and LongArg leaves it alone when the argument is missing, so a bare Edit
        // passes 0.
        if (const HRESULT e = LongArg(params, 0, &i); e != com::S_OK) return e;
        return Edit(i);
    }
    if (name == "Update") return Update();
    if (name == "Delete") return Delete();
    // Reached by a declared member that has neither a column index nor one of the names above.
    return com::DISP_E_MEMBERNOTFOUND;
}

// ---- the collection template

std::unique_ptr<TableCursorBase> DboCollection::OpenInsertCursor(int) { return nullptr; }

bool DboCollection::SetParentKey(std::int32_t key) {
    parentKey_ = key;
    return true;
}

int DboCollection::GetBeginMode() { return 0; }

// Hook for derived collections. BeginWithHook calls it after the cursor is open and before the
// first row is loaded into the record.
void DboCollection::OnBegin(DboRecord*) {}

// A collection that can count its rows overrides this, as Configurations does.
HRESULT DboCollection::get_Count(std::int32_t*) { return DBO_E_UNIMP; }

// Asks the engine for a block of count ids in this table's number range. A table number or count
// below 1 is refused before the engine is called. The value -1 marks failure, both from the engine
// and in *out.
HRESULT DboCollection::get_NewIDs(std::int32_t count, std::int32_t* out) {
    if (!out) return com::E_POINTER;
    if (!Linked()) return DBO_E_NOTSET;
    if (tableNumber_ < 1 || count < 1) {
        *out = -1;
        return SetLastResult(*this, DBO_E_FAIL);
    }
    const std::int32_t first = engine->NewIds(tableNumber_, count);
    *out = first;
    return SetLastResult(*this, first == -1 ? DBO_E_FAIL : com::S_OK);
}

// Used for name lookup only. InvokeCollectionMember checks arguments on its own and doesn't read
// this table, so a new member has to be added in both places.
HRESULT CollectionIdOfName(const std::string& name, com::DISPID* id) {
    static const com::DispatchMembers members{
        {kDispatchItem, "Item", com::DISPATCH_PROPERTYGET | com::DISPATCH_METHOD, 1, 1},
        {kDispatchNewEnum, "_NewEnum", com::DISPATCH_PROPERTYGET | com::DISPATCH_METHOD, 0, 0},
        {kDispatchCount, "Count", com::DISPATCH_PROPERTYGET, 0, 0},
        {kDispatchNewIterator, "NewIterator", com::DISPATCH_PROPERTYGET, 0, 0},
        {kDispatchNewIDs, "NewIDs", com::DISPATCH_PROPERTYGET | com::DISPATCH_METHOD, 0, 1},
    };
    return members.IdOfName(name, id);
}

// Holds the dispatch code that doesn't depend on the element type. The two function pointers
// supply the typed parts: fetching one element by key and creating an iterator.
HRESULT InvokeCollectionMember(DboCollection& c, com::DISPID id, std::uint16_t flags, const com::DispParams& params,
                               Variant* result, com::IDispatch* (*item)(DboCollection&, const Variant&, HRESULT*),
                               com::IDispatch* (*iterator)(DboCollection&, HRESULT*)) {
    // The template's members are all read or called; none takes a put.
    if (!(flags & (com::DISPATCH_PROPERTYGET | com::DISPATCH_METHOD))) return com::DISP_E_MEMBERNOTFOUND;
    HRESULT hr = com::S_OK;
    auto give = [&](Variant v) {
        // When no result is wanted, v is destroyed on return, and an object wrapped in it is
        // released along with it.
        if (result) *result = std::move(v);
    };
    switch (id) {
    case kDispatchItem: {
        if (params.Count() != 1) return com::DISP_E_BADPARAMCOUNT;
        com::IDispatch* d = item(c, params.Arg(0), &hr);
        give(DispatchVariant(d));
        return hr;
    }
    case kDispatchNewEnum:
    // Both names hand out the same kind of object, since the iterator answers for IIterator and
    // for IEnumVARIANT.
    case kDispatchNewIterator: {
        com::IDispatch* d = iterator(c, &hr);
        give(DispatchVariant(d));
        return hr;
    }
    case kDispatchCount: {
        std::int32_t n = 0;
        hr = c.get_Count(&n);
        give(com::Succeeded(hr) ? Variant(n) : Variant());
        return hr;
    }
    case kDispatchNewIDs: {
        // Without an argument one id is requested. first starts at -1, so a failure that never
        // writes it still hands back -1.
        std::int32_t first = -1, count = 1;
        if (params.Count() && !params.Arg(0).IsMissing()) {
            try {
                count = params.Arg(0).ToInt32();
            } catch (const RuntimeError&) {
                return com::DISP_E_TYPEMISMATCH;
            }
        }
        hr = c.get_NewIDs(count, &first);
        give(Variant(first));
        return hr;
    }
    default: return com::DISP_E_MEMBERNOTFOUND;
    }
}

// ---- the iterator

DboIteratorBase::~DboIteratorBase() = default;

// The iterator has two dispatch interfaces and so two possible base pointers. IUnknown must give
// the same pointer every time, because COM compares it to tell objects apart; the IIterator side
// is used for that. The casts have to happen here, as a void pointer can't be adjusted afterwards.
// No reference is added.
void* DboIteratorBase::InterfaceFor(const com::Guid& iid) {
    if (iid == com::IUnknown::kIid || iid == com::IDispatch::kIid || iid == IIterator::kIid)
        return static_cast<IIterator*>(this);
    if (iid == IEnumVARIANT::kIid) return static_cast<IEnumVARIANT*>(this);
    return nullptr;
}

// collection_ is a plain pointer for calls; hold_ keeps the collection alive for as long as the
// iterator uses it.
void DboIteratorBase::SetCollection(DboCollection* collection, int beginMode) {
    collection_ = collection;
    hold_ = com::Ptr<com::IUnknown>(collection ? collection->Identity() : nullptr);
    beginMode_ = beginMode;
}

HRESULT DboIteratorBase::LoadItem() {
    DboRecord* item = CurrentItem();
    if (!item) return DBO_E_NOTSET;
    return item->Transfer(cursor_.get(), false);
}

void DboIteratorBase::ClearItem() {
    if (DboRecord* item = CurrentItem()) item->Clear();
}

// Unpacks atype: bits 2 and 3 are the cursor mode, and the bit of value 2 makes the iterator
// read-only. So 4 gives mode 1 with changes allowed, and 2 gives mode 0 read-only. An open cursor
// must be closed with End first; the refusal comes before atype_ is replaced, so the running pass
// keeps its settings.
HRESULT DboIteratorBase::OpenCursor(std::int32_t atype, bool* found) {
    *found = false;
    if (cursor_) return DBO_E_NOEND;
    atype_ = atype;
    if (!collection_) return DBO_E_FAIL;
    cursor_ = collection_->OpenCursor((atype >> 2) & 3, found);
    if (!cursor_) return *found ? DBO_E_FAIL : DBO_E_NORECORD;
    return com::S_OK;
}

// An empty selection is a success here: the cursor stays open, the item is cleared, and get_EOF
// tells the caller there is nothing to read. If loading the row fails, the cursor stays open too,
// so End is needed before another Begin.
HRESULT DboIteratorBase::BeginLoad(std::int32_t atype) {
    bool found = false;
    if (const HRESULT hr = OpenCursor(atype, &found); com::Failed(hr)) return hr;
    if (found) return LoadItem();
    ClearItem();
    return com::S_OK;
}

// Differs from BeginLoad in letting the collection prepare the item first, in loading even when no
// row was found, and in reporting that case as DBO_S_NORECORD.
HRESULT DboIteratorBase::BeginWithHook(std::int32_t atype) {
    bool found = false;
    if (const HRESULT hr = OpenCursor(atype, &found); com::Failed(hr)) return hr;
    collection_->OnBegin(CurrentItem());
    if (const HRESULT hr = LoadItem(); com::Failed(hr)) return hr;
    return found ? com::S_OK : DBO_S_NORECORD;
}

// A begin mode other than 0 or 1 answers DBO_E_FAIL without opening a cursor.
HRESULT DboIteratorBase::Begin(std::int32_t atype) {
    if (!engine) return DBO_E_NOTSET;
    HRESULT hr = DBO_E_FAIL;
    if (beginMode_ == 0)
        hr = BeginLoad(atype);
    else if (beginMode_ == 1)
        hr = BeginWithHook(atype);
    return Store(hr);
}

// Common body of the four moves, with the cursor method passed in. The move's own result is
// ignored because eof decides: on a row it is loaded, past the end the item is cleared and the
// call still succeeds. Loops must therefore test get_EOF, not the returned code.
HRESULT DboIteratorBase::Move(int (TableCursorBase::*move)()) {
    if (!engine) return DBO_E_NOTSET;
    if (!cursor_) return Store(DBO_E_NOSTATEMENT);
    ((*cursor_).*move)();
    if (!cursor_->eof()) return Store(LoadItem());
    ClearItem();
    return Store(com::S_OK);
}

HRESULT DboIteratorBase::get_EOF(std::int32_t* out) {
    if (!engine) return DBO_E_NOTSET;
    if (!cursor_) return Store(DBO_E_NOSTATEMENT);
    if (!out) return Store(com::E_POINTER);
    *out = cursor_->eof() ? -1 : 0;
    return Store(com::S_OK);
}

HRESULT DboIteratorBase::get_Item(com::IDispatch** out) {
    if (!engine) return DBO_E_NOTSET;
    return Store(ItemDispatch(out));
}

// Closes the pass so that Begin is accepted again. Unlike Reset, it is an error when no cursor is
// open.
HRESULT DboIteratorBase::End() {
    if (!engine) return DBO_E_NOTSET;
    if (!cursor_) return Store(DBO_E_NOSTATEMENT);
    cursor_.reset();
    return Store(com::S_OK);
}

// Marks the current row for change; the item's values reach it only in Update. The argument is
// ignored.
HRESULT DboIteratorBase::Edit(std::int32_t) {
    if (!engine) return DBO_E_NOTSET;
    if (!cursor_) return Store(DBO_E_NOSTATEMENT);
    if (atype_ & 2) return Store(DBO_E_READONLY);
    return Store(cursor_->change() ? com::S_OK : DBO_E_FAIL);
}

HRESULT DboIteratorBase::Delete() {
    if (!engine) return DBO_E_NOTSET;
    if (!cursor_) return Store(DBO_E_NOSTATEMENT);
    if (atype_ & 2) return Store(DBO_E_READONLY);
    return Store(cursor_->del() ? com::S_OK : DBO_E_FAIL);
}

// Adds a row through the open cursor or, when none is open, through an insert cursor that the
// collection may offer.
HRESULT DboIteratorBase::AddNew(std::int32_t) {
    if (!engine) return DBO_E_NOTSET;
    if (!cursor_) {
        std::unique_ptr<TableCursorBase> insert = collection_ ? collection_->OpenInsertCursor(3) : nullptr;
        // No insert cursor: answered without storing it.
        if (!insert) return DBO_E_FAIL;
        // Matches the mode just used: (12 >> 2) & 3 is 3, and 12 & 2 is 0, so the read-only test
        // below lets the insert through.
        atype_ = 12;
        cursor_ = std::move(insert);
    }
    if (atype_ & 2) return Store(DBO_E_READONLY);
    if (!cursor_->insert()) return Store(DBO_E_FAIL);
    (void)LoadItem();
    return Store(com::S_OK);
}

// Writes the item into the row prepared by Edit or AddNew. Unlike DboRecord::Update it keeps the
// cursor, so the walk can go on from the same place.
HRESULT DboIteratorBase::Update() {
    if (!engine) return DBO_E_NOTSET;
    if (!cursor_) return Store(DBO_E_NOSTATEMENT);
    DboRecord* item = CurrentItem();
    if (!item || com::Failed(item->Transfer(cursor_.get(), true))) return DBO_E_NOTUPDATED;
    return cursor_->update() ? com::S_OK : DBO_E_NOTUPDATED;
}

// A closed iterator is reported by DBO_E_NOSTATEMENT, with *out left unwritten; callers must check
// the code.
HRESULT DboIteratorBase::IsOpen(std::int32_t* out) {
    if (!engine) return DBO_E_NOTSET;
    if (!cursor_) return Store(DBO_E_NOSTATEMENT);
    if (out) *out = -1;
    return Store(com::S_OK);
}

// Hands out up to celt elements and opens its own cursor, so Begin isn't required; a cursor
// already open is continued from where it stands. With five rows and celt 2, the calls yield 2, 2
// and 1 elements, the last with S_FALSE. The next call finds the end, drops the cursor and yields
// 0, and the one after that starts again at the first row.
HRESULT DboIteratorBase::Next(std::uint32_t celt, Variant* rgVar, std::uint32_t* fetched) {
    if (!engine) return DBO_E_NOTSET;
    if (!cursor_) {
        bool found = false;
        cursor_ = collection_ ? collection_->OpenCursor(0, &found) : nullptr;
        if (!cursor_) return DBO_E_FAIL;
        if (!found) {
            cursor_.reset();
            if (fetched) *fetched = 0;
            return com::S_FALSE;
        }
    } else if (cursor_->eof()) {
        cursor_.reset();
        if (fetched) *fetched = 0;
        return com::S_FALSE;
    }
    // A null array is allowed: rows are then skipped and counted without creating elements.
    if (rgVar)
        for (std::uint32_t i = 0; i < celt; ++i) rgVar[i] = Variant();
    std::uint32_t count = 0;
    // A failed element fails the call: no element of it is handed out.
    const auto fail = [&](HRESULT hr) {
        // Includes the place at count, because the element is stored there before its row is read.
        for (std::uint32_t i = 0; i <= count && i < celt; ++i) rgVar[i] = Variant();
        if (fetched) *fetched = 0;
        return hr;
    };
    while (count < celt && !cursor_->eof()) {
        if (rgVar) {
            DboRecord* record = nullptr;
            com::IDispatch* d = nullptr;
            // Each element is a new record, so those handed out earlier keep their own rows as the
            // cursor moves on.
            if (com::Failed(NewElement(&record, &d))) return fail(DBO_E_FAIL);
            // Stored before the load, so the array owns the object and emptying this place on
            // failure releases it.
            rgVar[count] = DispatchVariant(d);
            if (const HRESULT hr = record->Transfer(cursor_.get(), false); com::Failed(hr)) return fail(hr);
        }
        cursor_->next();
        ++count;
    }
    if (fetched) *fetched = count;
    // S_FALSE here means fewer than requested; the elements counted in *fetched are still valid.
    return count < celt ? com::S_FALSE : com::S_OK;
}

// Next reopens the cursor by itself, so dropping it is enough to start over. Calling this without
// an open cursor does no harm.
HRESULT DboIteratorBase::Reset() {
    cursor_.reset();
    return com::S_OK;
}

// The clone shares the collection and begin mode but isn't given the cursor's position, so it
// doesn't continue from the current row.
HRESULT DboIteratorBase::Clone(IEnumVARIANT** out) {
    if (!engine) return DBO_E_NOTSET;
    DboIteratorBase* clone = nullptr;
    if (com::Failed(NewSibling(&clone))) return Store(DBO_E_NOTSET);
    clone->SetCollection(collection_, beginMode_);
    if (out)
        *out = static_cast<IEnumVARIANT*>(clone);
    else
        clone->Release();
    return Store(com::S_OK);
}

// ---- the iterator's dispatch side

namespace {

// Item has id 0, which COM treats as the default member, so a caller can read it without naming
// it.
enum : com::DISPID {
    kItItem = 0, kItMoveFirst = 1, kItMoveNext = 2, kItMovePrevious = 3, kItMoveLast = 4, kItEOF = 5, kItBegin = 8,
    kItEnd = 9, kItEdit = 10, kItAddNew = 11, kItUpdate = 12, kItDelete = 13,
};

const com::DispatchMembers& IteratorMembers() {
    constexpr std::uint16_t get = com::DISPATCH_PROPERTYGET, method = com::DISPATCH_METHOD;
    static const com::DispatchMembers members{
        {kItItem, "Item", get, 0, 0},          {kItMoveFirst, "MoveFirst", method, 0, 0},
        {kItMoveNext, "MoveNext", method, 0, 0}, {kItMovePrevious, "MovePrevious", method, 0, 0},
        {kItMoveLast, "MoveLast", method, 0, 0}, {kItEOF, "EOF", get, 0, 0},
        {kItBegin, "Begin", method, 0, 1},       {kItEnd, "End", method, 0, 0},
        {kItEdit, "Edit", method, 0, 1},         {kItAddNew, "AddNew", method, 0, 1},
        {kItUpdate, "Update", method, 0, 0},     {kItDelete, "Delete", method, 0, 0},
    };
    return members;
}

// Begin, Edit and AddNew take one optional number, and 0 stands in for a missing one. A conversion
// error isn't caught here; Invoke turns it into DISP_E_TYPEMISMATCH.
std::int32_t OptionalLong(const com::DispParams& params) {
    if (!params.Count() || params.Arg(0).IsMissing()) return 0;
    return params.Arg(0).ToInt32();
}

}  // namespace

HRESULT DboIteratorBase::GetIDsOfNames(const std::string& name, com::DISPID* id) {
    return IteratorMembers().IdOfName(name, id);
}

HRESULT DboIteratorBase::Invoke(com::DISPID id, const com::Guid&, std::uint32_t, std::uint16_t flags,
                                const com::DispParams& params, Variant* result) {
    // Ids, flags and argument counts are checked against the member table first, so the cases
    // below rely on them.
    if (const HRESULT hr = IteratorMembers().Check(id, flags, params); com::Failed(hr)) return hr;
    try {
        switch (id) {
        case kItItem: {
            com::IDispatch* d = nullptr;
            const HRESULT hr = get_Item(&d);
            // DispatchVariant takes over the reference from get_Item; without a result to put it
            // in, it has to be released by hand.
            if (result)
                *result = DispatchVariant(d);
            else if (d)
                d->Release();
            return hr;
        }
        case kItMoveFirst: return MoveFirst();
        case kItMoveNext: return MoveNext();
        case kItMovePrevious: return MovePrevious();
        case kItMoveLast: return MoveLast();
        case kItEOF: {
            std::int32_t eof = 0;
            const HRESULT hr = get_EOF(&eof);
            // Turns the -1 or 0 of get_EOF into a boolean variant. If get_EOF fails, eof is still
            // 0 and the result reads false, so the returned code must be checked.
            if (result) *result = Variant(static_cast<bool>(eof != 0));
            return hr;
        }
        case kItBegin: return Begin(OptionalLong(params));
        case kItEnd: return End();
        case kItEdit: return Edit(OptionalLong(params));
        case kItAddNew: return AddNew(OptionalLong(params));
        case kItUpdate: return Update();
        case kItDelete: return Delete();
        default: return com::DISP_E_MEMBERNOTFOUND;
        }
    } catch (const RuntimeError&) {
        return com::DISP_E_TYPEMISMATCH;
    }
}

}  // namespace tessor
