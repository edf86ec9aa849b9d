// The engine's side of the store's calls (core/CalculationLink.h): its maker,
// registered when the library loads, a virtual channel's definition, and a
// profile run's results in the store's form.
#include <atomic>
#include <memory>

#include "dataobjects/calc/CalculateDaysEngine.h"
#include "dataobjects/calc/ProfileResultAdapter.h"
#include "dataobjects/core/CalculationLink.h"

namespace tessor {

namespace {

// The counter is a function-local static, so it is constructed on first use and is ready even when
// another file's static initializer makes an engine.
std::atomic<std::int64_t>& Made() {
    static std::atomic<std::int64_t> made{0};
    return made;
}

std::unique_ptr<CalculationEngine> MakeEngine(const EngineSetup& s) {
    Made().fetch_add(1, std::memory_order_relaxed);
    return std::make_unique<CalculateDaysEngine>(s.connection, s.zones, s.calcType, s.schemaVersion, s.log,
                                                 s.logContext);
}

// The comma expression registers the maker as a side effect of initializing the constant and then
// yields true. Nothing reads the constant itself, hence the attribute.
[[maybe_unused]] const bool kRegistered = (RegisterCalculationMaker(&MakeEngine), true);

}  // namespace

std::int64_t CalculationEnginesMade() { return Made().load(std::memory_order_relaxed); }

void ResetCalculationEnginesMade() { Made().store(0, std::memory_order_relaxed); }

void CalculateDaysEngine::define_virtual(const VirtualSetup& setup) {
    default_interval_length = setup.intervalLength;
    default_rid = setup.rid;
    default_aid = setup.aid;
    default_cid = setup.cid;
    set_does_dst(setup.dst ? 1 : 0);
    // Without daylight saving the locale keeps whatever value it had before this call.
    if (setup.dst) locale = setup.zone;
    set_option(0, setup.calculateOption ? 1 : 0);
    if (calc_type_ == DBO_CALC_EXPR) {
        set_expression(0, "", setup.text.c_str(), -1);
    } else if (calc_type_ == DBO_CALC_PROFILE) {
        set_profile_input(0, 1, setup.text.c_str(), -1);
        // The first parameter picks the field and the second is the id stored there: 1 and 42 set
        // curtail_event_id to 42. If either is null, or the first is not 0, 1 or 2, all three ids
        // stay as they were.
        if (!setup.param1.null && !setup.param2.null) {
            if (setup.param1.value == 0) curtail_contract_id = setup.param2.value;
            else if (setup.param1.value == 1) curtail_event_id = setup.param2.value;
            else if (setup.param1.value == 2) profile_type_id = setup.param2.value;
        }
    }
}

std::unique_ptr<intervals::ProfileResultSource> CalculateDaysEngine::profile_results() const {
    return std::make_unique<ProfileResultAdapter>(*this);
}

}  // namespace tessor
