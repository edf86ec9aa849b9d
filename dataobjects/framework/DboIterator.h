#pragma once
// Iterators and enumerators over a collection, and the collection template's
// typed members (items by key, iterators, the dispatch side).
//
// An iterator walks the collection's rows with one table cursor, loading the
// row under it into one reusable record (its current item); as IEnumVARIANT
// it hands each row out as a new record. It holds a counted reference to its
// collection, so a collection the client drops does not leave it on freed
// memory.
#include <cstdint>
#include <memory>

#include "dataobjects/framework/Dbo.h"
#include "dataobjects/framework/IteratorInterface.h"

namespace tessor {

// The iterator's untyped part: everything but the making of records.
class DboIteratorBase : public IIterator, public IEnumVARIANT, public virtual DboLink {
public:
    static com::Module* OwningModule() { return FrameworkModule(); }
    // One identity for both interfaces.
    HRESULT QueryInterface(const com::Guid& iid, void** out) override = 0;
    std::uint32_t AddRef() override = 0;
    std::uint32_t Release() override = 0;

    // Set by the collection right after creation: the iterator holds it counted.
    void SetCollection(DboCollection* collection, int beginMode);

    // ---- IDispatch
    HRESULT GetIDsOfNames(const std::string& name, com::DISPID* id) override;
    HRESULT Invoke(com::DISPID id, const com::Guid& iid, std::uint32_t lcid, std::uint16_t flags,
                   const com::DispParams& params, Variant* result) override;

    // ---- IIterator
    HRESULT get_Item(com::IDispatch** out) override;
    HRESULT MoveFirst() override { return Move(&TableCursorBase::first); }
    HRESULT MoveNext() override { return Move(&TableCursorBase::next); }
    HRESULT MovePrevious() override { return Move(&TableCursorBase::previous); }
    HRESULT MoveLast() override { return Move(&TableCursorBase::last); }
    HRESULT get_EOF(std::int32_t* out) override;
    HRESULT Begin(std::int32_t atype = 0) override;
    HRESULT End() override;
    HRESULT Edit(std::int32_t editMode = 0) override;
    HRESULT AddNew(std::int32_t addMode = 0) override;
    HRESULT Update() override;
    HRESULT Delete() override;
    // Not in the type library's interface: -1 while a cursor is open.
    HRESULT IsOpen(std::int32_t* out);

    // ---- IEnumVARIANT
    HRESULT Next(std::uint32_t celt, Variant* rgVar, std::uint32_t* fetched) override;
    HRESULT Skip(std::uint32_t celt) override { return Next(celt, nullptr, nullptr); }
    HRESULT Reset() override;
    HRESULT Clone(IEnumVARIANT** out) override;

protected:
    DboIteratorBase() = default;
    virtual ~DboIteratorBase();
    void* InterfaceFor(const com::Guid& iid);

    // The current item, made on first use (null when it cannot be made).
    virtual DboRecord* CurrentItem() = 0;
    // The current item's IDispatch into out (made when needed).
    virtual HRESULT ItemDispatch(com::IDispatch** out) = 0;
    // A new record of the item class with its IDispatch (counted), or DBO_E_FAIL.
    virtual HRESULT NewElement(DboRecord** record, com::IDispatch** dispatch) = 0;
    // A new iterator of the same class, not yet given its collection.
    virtual HRESULT NewSibling(DboIteratorBase** out) = 0;

private:
    HRESULT OpenCursor(std::int32_t atype, bool* found);
    HRESULT BeginLoad(std::int32_t atype);
    HRESULT BeginWithHook(std::int32_t atype);
    HRESULT Move(int (TableCursorBase::*move)());
    HRESULT Store(HRESULT hr) { return SetLastResult(*this, hr); }
    // Loads the current item from the cursor (DBO_E_NOTSET without an item).
    HRESULT LoadItem();
    void ClearItem();

    com::Ptr<com::IUnknown> hold_;
    DboCollection* collection_ = nullptr;
    std::unique_ptr<TableCursorBase> cursor_;
    std::int32_t atype_ = 0;
    int beginMode_ = 0;
};

template <class Item>
class DboIterator : public DboIteratorBase {
public:
    ~DboIterator() override { ReleaseSlot(item_); }

protected:
    DboRecord* CurrentItem() override {
        if (!item_ && com::Failed(CreateChild<Item>(engine, &item_, nullptr))) return nullptr;
        return item_;
    }
    HRESULT ItemDispatch(com::IDispatch** out) override { return CreateChild<Item>(engine, &item_, out); }
    HRESULT NewElement(DboRecord** record, com::IDispatch** dispatch) override {
        Item* slot = nullptr;
        if (com::Failed(CreateChild<Item>(engine, &slot, dispatch))) {
            ReleaseSlot(slot);
            return DBO_E_FAIL;
        }
        *record = slot;
        slot->Release();  // the element's reference is the one left
        return com::S_OK;
    }
    HRESULT NewSibling(DboIteratorBase** out) override {
        DboIterator* slot = nullptr;
        if (com::Failed(CreateChild<DboIterator>(engine, &slot, nullptr))) return DBO_E_NOTSET;
        *out = slot;
        return com::S_OK;
    }

private:
    Item* item_ = nullptr;
};

// The collection's dispatch side (Item, _NewEnum, Count, NewIterator, NewIDs).
HRESULT CollectionIdOfName(const std::string& name, com::DISPID* id);

// A collection class over its dual interface Itf whose items are records of
// class Item, handed out as ItemItf.
template <class Itf, class Item, class ItemItf>
class DboCollectionOf : public Itf, public DboCollection {
public:
    static com::Module* OwningModule() { return FrameworkModule(); }
    using Iterator = DboIterator<Item>;

    com::IUnknown* Identity() override { return static_cast<Itf*>(this); }

    // A new record per call, keyed by the index and loaded from its row.
    HRESULT get_Item(const Variant& index, ItemItf** out) override {
        if (!out) return com::E_POINTER;
        *out = nullptr;
        if (!Linked()) return DBO_E_NOTSET;
        Item* item = nullptr;
        if (const HRESULT hr = CreateChild<Item>(engine, &item, nullptr); com::Failed(hr))
            return SetLastResult(*this, hr);
        com::Ptr<Item> hold = com::Ptr<Item>::Attach(item);
        if (!item->SetKey(ParentKey(), index)) return SetLastResult(*this, DBO_E_BADVALUE);
        bool found = false;
        std::unique_ptr<TableCursorBase> cursor = item->OpenCursor(0, &found);
        if (!cursor) return SetLastResult(*this, DBO_E_FAIL);
        if (!found) return SetLastResult(*this, DBO_E_NORECORD);
        const HRESULT hr = item->Transfer(cursor.get(), false);
        cursor.reset();
        *out = static_cast<ItemItf*>(hold.Detach());
        return SetLastResult(*this, hr);
    }
    HRESULT get__NewEnum(com::IUnknown** out) override {
        if (!out) return com::E_POINTER;
        com::IDispatch* d = nullptr;
        const HRESULT hr = NewIterator(&d);
        *out = d;
        return hr;
    }
    HRESULT get_NewIterator(IIterator** out) override {
        if (!out) return com::E_POINTER;
        com::IDispatch* d = nullptr;
        const HRESULT hr = NewIterator(&d);
        *out = static_cast<IIterator*>(d);
        return hr;
    }
    HRESULT get_Count(std::int32_t* out) override {
        if (!Linked()) return DBO_E_NOTSET;
        return DboCollection::get_Count(out);
    }
    HRESULT get_NewIDs(std::int32_t count, std::int32_t* out) override { return DboCollection::get_NewIDs(count, out); }

    HRESULT GetIDsOfNames(const std::string& name, com::DISPID* id) override {
        if (OwnIdOfName(name, id) == com::S_OK) return com::S_OK;
        return CollectionIdOfName(name, id);
    }
    HRESULT Invoke(com::DISPID id, const com::Guid&, std::uint32_t, std::uint16_t flags, const com::DispParams& params,
                   Variant* result) override {
        return InvokeCollection(id, flags, params, result);
    }

protected:
    explicit DboCollectionOf(std::int32_t tableNumber) : DboCollection(tableNumber) {}
    void* InterfaceFor(const com::Guid& iid) {
        if (iid == com::IUnknown::kIid || iid == com::IDispatch::kIid || iid == Itf::kIid)
            return static_cast<Itf*>(this);
        return nullptr;
    }
    // Names of the members the class adds (DISPIDs from 10).
    virtual HRESULT OwnIdOfName(const std::string&, com::DISPID*) { return com::DISP_E_UNKNOWNNAME; }
    // Members the class adds to the dispatch side answer here first;
    // DISP_E_MEMBERNOTFOUND passes on to the template's.
    virtual HRESULT InvokeOwn(com::DISPID, std::uint16_t, const com::DispParams&, Variant*) {
        return com::DISP_E_MEMBERNOTFOUND;
    }

private:
    // get__NewEnum and get_NewIterator: a new iterator, told its collection
    // and begin mode; the caller holds its only reference.
    HRESULT NewIterator(com::IDispatch** out) {
        *out = nullptr;
        if (!Linked()) return DBO_E_NOTSET;
        Iterator* it = nullptr;
        com::IDispatch* d = nullptr;
        if (const HRESULT hr = CreateChild<Iterator>(engine, &it, &d); com::Failed(hr)) {
            ReleaseSlot(it);
            return SetLastResult(*this, hr);
        }
        it->SetCollection(this, GetBeginMode());
        it->Release();
        *out = d;
        return SetLastResult(*this, com::S_OK);
    }

    HRESULT InvokeCollection(com::DISPID id, std::uint16_t flags, const com::DispParams& params, Variant* result);
};

HRESULT InvokeCollectionMember(DboCollection& c, com::DISPID id, std::uint16_t flags, const com::DispParams& params,
                               Variant* result, com::IDispatch* (*item)(DboCollection&, const Variant&, HRESULT*),
                               com::IDispatch* (*iterator)(DboCollection&, HRESULT*));

template <class Itf, class Item, class ItemItf>
HRESULT DboCollectionOf<Itf, Item, ItemItf>::InvokeCollection(com::DISPID id, std::uint16_t flags,
                                                              const com::DispParams& params, Variant* result) {
    if (const HRESULT own = InvokeOwn(id, flags, params, result); own != com::DISP_E_MEMBERNOTFOUND) return own;
    return InvokeCollectionMember(
        *this, id, flags, params, result,
        [](DboCollection& c, const Variant& index, HRESULT* hr) -> com::IDispatch* {
            ItemItf* item = nullptr;
            *hr = static_cast<DboCollectionOf&>(c).get_Item(index, &item);
            return item;
        },
        [](DboCollection& c, HRESULT* hr) -> com::IDispatch* {
            IIterator* it = nullptr;
            *hr = static_cast<DboCollectionOf&>(c).get_NewIterator(&it);
            return it;
        });
}

}  // namespace tessor
