// The engine's filtered getters that check their arguments or select beyond
// member calls (the others are rows of the engine's getter table).
#include "dataobjects/entities/EngineSelections.h"

#include <memory>

#include "dataobjects/core/DataEngine.h"
#include "dataobjects/core/Session.h"
#include "dataobjects/entities/Accounts.gen.h"
#include "dataobjects/entities/CalculateDays.gen.h"
#include "dataobjects/entities/ChannelTypes.gen.h"
#include "dataobjects/entities/ChannelsRules.h"
#include "dataobjects/entities/Customers.gen.h"
#include "dataobjects/entities/CycleCuts.gen.h"
#include "dataobjects/entities/Cycles.gen.h"
#include "dataobjects/entities/Events.gen.h"
#include "dataobjects/entities/ExportsImports.gen.h"
#include "dataobjects/entities/Recorders.gen.h"

namespace tessor {

// Turns the getters' Variant arguments into selections on new collections. The usual path converts
// the arguments, refuses unusable ones through GetterResult, and lets SelectNew create the
// collection, run the lambda on it and store the engine's last result. The lambdas capture by
// reference, which works because SelectNew calls them before it returns. SelectPreviousCycleCut
// differs: it loads a single object itself. The cast here goes through ICyclePeriods first, so the
// pointer must really come from a CyclePeriods object.
void OrderCyclePeriodsByCycleName(com::IDispatch* periods) {
    static_cast<CyclePeriods*>(static_cast<ICyclePeriods*>(periods))->SetOrderByCycleName(true);
}

HRESULT SelectStaleCycleCuts(DataEngine* engine, const Variant* const* args, com::IDispatch** out) {
    const double date = VariantToDate(*args[0], -1.0);
    // -1.0 marks a date that could not be read, so an argument whose value is exactly -1.0 is
    // refused as well.
    if (date == -1.0) {
        // The arguments are checked before SelectNew tests out for null, so this path has to allow
        // for a null out itself.
        if (out) *out = nullptr;
        return GetterResult(engine, DBO_E_FAIL);
    }
    // With true, SelectNew sets the parent key to -1 before the lambda runs, so the stale date
    // narrows a selection that starts from every row.
    return SelectNew<CycleCuts>(engine, true, out, [&](CycleCuts& c) { c.SetStaleDate(date); });
}

HRESULT SelectExportsByRIDDates(DataEngine* engine, const Variant* const* args, com::IDispatch** out) {
    const std::int32_t rid = VariantToLong(*args[0], -1);
    const double start = VariantToDate(*args[1], -1.0), end = VariantToDate(*args[2], -1.0);
    // All three values are needed; one unreadable argument refuses the whole selection instead of
    // widening it.
    if (rid == -1 || start == -1.0 || end == -1.0) {
        if (out) *out = nullptr;
        return GetterResult(engine, DBO_E_BADVALUE);
    }
    return SelectNew<Exports>(engine, false, out, [&](Exports& c) { c.SetRecorderDates(rid, start, end); });
}

HRESULT SelectEventQueuesByType(DataEngine* engine, const Variant* const* args, com::IDispatch** out) {
    const std::int32_t type = VariantToLong(*args[0], -1);
    if (type == -1) {
        if (out) *out = nullptr;
        return GetterResult(engine, DBO_E_BADVALUE);
    }
    return SelectNew<EventQueues>(engine, false, out, [&](EventQueues& c) { c.SetType(type); });
}

HRESULT SelectEventQueuesByTypeAndCommand(DataEngine* engine, const Variant* const* args, com::IDispatch** out) {
    const std::int32_t type = VariantToLong(*args[0], -1);
    if (type == -1) {
        if (out) *out = nullptr;
        return GetterResult(engine, DBO_E_BADVALUE);
    }
    // The command is converted inside the lambda, so only once the collection exists; unlike the
    // type, it is not checked here.
    return SelectNew<EventQueues>(engine, false, out,
                                  [&](EventQueues& c) { c.SetTypeAndCommand(type, VariantToString(*args[1])); });
}

// Whether the database's version has the record's group tag column, as the
// record schema gives it; without it the default selection stays.
static bool Tagged(DataEngine* engine, const char* record, unsigned short column) {
    // An unknown record name counts as untagged, and the test on cls keeps the column lookup from
    // using a null pointer.
    const RecordClass* cls = FindRecordClass(record);
    return cls && RecordClass::Declares(cls->columns[column], engine->DatabaseVersion());
}

HRESULT SelectAccountsByGroupTag(DataEngine* engine, const Variant* const* args, com::IDispatch** out) {
    const bool tagged = Tagged(engine, "AccountRecord", AccountRecordColumns::GroupTag);
    return SelectNew<Accounts>(engine, true, out, [&](Accounts& a) {
        // On an untagged database the lambda does nothing, and the caller gets the collection with
        // parent key -1. A tag that cannot be read counts as 0.
        if (tagged) a.SetGroupTag(VariantToLong(*args[0], 0));
    });
}

HRESULT SelectCustomersByGroupTag(DataEngine* engine, const Variant* const* args, com::IDispatch** out) {
    const bool tagged = Tagged(engine, "CustomerRecord", CustomerRecordColumns::GroupTag);
    return SelectNew<Customers>(engine, true, out, [&](Customers& c) {
        if (tagged) c.SetGroupTag(VariantToLong(*args[0], 0));
    });
}

HRESULT SelectRecordersByGroupTag(DataEngine* engine, const Variant* const* args, com::IDispatch** out) {
    const bool tagged = Tagged(engine, "RecorderRecord", RecorderRecordColumns::grouptag);
    const std::int32_t tag = VariantToLong(*args[0], 0);
    return SelectNew<Recorders>(engine, false, out, [&](Recorders& r) {
        // The tag acts as a yes or no here: 1 and 5 both select rows holding 1, while 0 or an
        // unreadable tag selects the rest. NULL needs its own test because an SQL comparison with
        // NULL is never true, and the parentheses keep the OR together if the clause is joined to
        // other conditions.
        if (tagged) r.SetWhereClause(tag ? "r.GroupTag = 1" : "(r.GroupTag = 0 or r.GroupTag IS NULL)");
    });
}

HRESULT SelectChannelValidations(DataEngine* engine, const Variant* const* args, com::IDispatch** out) {
    ChannelValidationSelection select;
    // No argument is refused in this getter. Each unreadable one takes a default that travels on
    // in the selection: -99 for the entity, -1 for the two ids, 0.0 for the dates.
    select.entity = VariantToLong(*args[0], -99);
    select.includeShared = VariantToBoolOrDefault(*args[1], false);
    select.logicalChannel = VariantToLong(*args[2], -1);
    select.uid = VariantToLong(*args[3], -1);
    select.dateStart = VariantToDate(*args[4], 0.0);
    select.dateEnd = VariantToDate(*args[5], 0.0);
    return SelectNew<ChannelValidations>(engine, false, out, [&](ChannelValidations& v) { v.SetSelection(select); });
}

HRESULT SelectCalculateDays(DataEngine* engine, const Variant* const* args, com::IDispatch** out) {
    if (!out) return com::E_POINTER;
    *out = nullptr;
    std::int32_t type = 0;
    try {
        // ChangeType throws where VariantToLong would return a default, so no type number has to
        // be reserved as the error mark, and -1 reaches CreateEngine like any other value. The
        // catch turns the exception into a result code.
        type = args[0]->ChangeType(vtLong).ToInt32();
    } catch (const RuntimeError&) {
        return GetterResult(engine, DBO_E_BADVALUE);
    }
    return SelectNew<CalculateDays>(engine, false, out, [&](CalculateDays& c) { c.CreateEngine(type); });
}

// The recorder's latest cut ending before the date, loaded.
HRESULT SelectPreviousCycleCut(DataEngine* engine, const Variant* const* args, com::IDispatch** out) {
    if (!out) return com::E_POINTER;
    *out = nullptr;
    CycleCut* cut = nullptr;
    com::IDispatch* d = nullptr;
    // Success leaves two references to one object: cut, used for the typed calls, and d, which
    // held releases at the end of the block.
    HRESULT hr = CreateChild<CycleCut>(engine, &cut, &d);
    if (com::Succeeded(hr)) {
        com::Ptr<com::IDispatch> held = com::Ptr<com::IDispatch>::Attach(d);
        cut->SetPreviousKey(VariantToLong(*args[0], -1), VariantToDate(*args[1], -1.0));
        bool found = false;
        std::unique_ptr<TableCursorBase> cursor = cut->OpenCursor(0, &found);
        // No cursor is a failure, a cursor without a row means no such cut, and otherwise Transfer
        // loads the row, which also gives the cut its own id as key.
        hr = !cursor ? DBO_E_FAIL : !found ? DBO_E_NORECORD : cut->Transfer(cursor.get(), false);
        if (com::Succeeded(hr)) {
            // The caller needs its own reference, since held gives up the other one. It is added
            // only after a successful load, so out stays null on failure.
            d->AddRef();
            *out = d;
        }
    }
    // Runs on failure too, and only after the cursor is gone, so the cut outlives the cursor it
    // opened.
    ReleaseSlot(cut);
    return GetterResult(engine, hr);
}

}  // namespace tessor
