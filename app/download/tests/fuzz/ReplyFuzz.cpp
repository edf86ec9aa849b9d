// libFuzzer targets of the service reply readers, one per reply kind chosen
// at build time. Readings are stored into a profile whose samples must stay
// within the requested days, as the readers promise.
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "app/download/Energy1stReplies.h"
#include "app/download/MeterSmartReplies.h"
#include "app/model/clsLoadshape.h"
#include "platform/oleaut/OleDate.h"
#include "platform/oleaut/RuntimeError.h"

namespace {
void check(bool ok) {
    if (!ok) std::abort();
}
}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    std::string_view reply(reinterpret_cast<const char*>(data), size);
    try {
#if defined(FUZZ_METERSMART_ACCOUNTS)
        for (const metersmart::Node& n : metersmart::ParseAccounts(reply)) {
            check(n.NodeType >= 2 && n.NodeType <= 5);
            check(!n.Key().empty());
        }
#elif defined(FUZZ_METERSMART_DATA)
        std::vector<metersmart::DataRun> runs = metersmart::ParseData(reply);
        clsLoadshape p;
        p.SampleRate(900);
        const double start = oledate::DateSerial(2021, 6, 1), stop = oledate::DateSerial(2021, 6, 30);
        p.StartTime(start + 900 / 86400.0);
        metersmart::StoreData(p, runs, start, stop);
        // Never more than the requested days, a day either side, can hold.
        check(p.NumPoints() <= 33 * 96 + 8);
#elif defined(FUZZ_ENERGY1ST_TREE)
        for (const energy1st::TreeNode& n : energy1st::ParseTree(reply)) {
            check(!n.Key().empty());
            (void)energy1st::ImageKey(n);
        }
#elif defined(FUZZ_ENERGY1ST_READINGS)
        std::vector<energy1st::Reading> readings = energy1st::ParseReadings(reply);
        const double today = oledate::DateSerial(2021, 6, 15);
        energy1st::Admit(readings, today);
        if (!readings.empty()) {
            clsLoadshape p;
            p.SampleRate(energy1st::SampleRate);
            p.StartTime(readings.front().time);
            energy1st::StoreReadings(p, readings);
            const double first = oledate::DateSerial(1990, 1, 1);
            check(p.NumPoints() <= static_cast<int32_t>((today + 2 - first) * 96) + 8);
        }
#endif
    } catch (const RuntimeError&) {
        // A reply that does not read is refused with a message.
    }
    return 0;
}
