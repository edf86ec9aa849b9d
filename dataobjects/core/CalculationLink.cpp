/*
 * Keeps one maker for the whole process in an atomic, so registering and making need no lock.
 */
#include "dataobjects/core/CalculationLink.h"

#include <atomic>

namespace tessor {

namespace {

std::atomic<CalculationMaker> g_maker{nullptr};

}  // namespace

void RegisterCalculationMaker(CalculationMaker maker) { g_maker.store(maker); }

std::unique_ptr<CalculationEngine> MakeCalculation(const EngineSetup& setup) {
    // Loaded once, so the null test and the call use the same pointer.
    const CalculationMaker maker = g_maker.load();
    return maker ? maker(setup) : nullptr;
}

}  // namespace tessor
