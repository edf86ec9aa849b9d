#include "app/core/clsTimeZone.h"

#include <charconv>
#include <string_view>

std::shared_ptr<clsTimeZoneInformation> clsTimeZone::AddDynamicTZI(int32_t Year) {
    auto tzi = std::make_shared<clsTimeZoneInformation>();
    tzi->Year = Year;
    DynamicTZI.Add(Variant(tzi), std::to_string(Year));
    return tzi;
}

const clsTimeZoneInformation& clsTimeZone::RuleSet(int32_t Year) const {
    if (Year == 0 || DynamicTZI.Count() == 0) return TZI;
    if (Year <= FirstTZI) Year = FirstTZI;
    else if (Year >= LastTZI) Year = LastTZI;

    char buf[16];
    auto [end, ec] = std::to_chars(buf, buf + sizeof buf, Year);
    std::string_view key(buf, static_cast<size_t>(end - buf));

    // The sets are added in ascending years, so the year's set is usually at
    // its offset from FirstTZI; the keyed lookup covers anything else.
    const Variant* item = nullptr;
    long pos = static_cast<long>(Year) - FirstTZI + 1;
    if (pos >= 1 && pos <= DynamicTZI.Count() && DynamicTZI.KeyAt(pos) == key) {
        item = &DynamicTZI.Item(pos);
    } else {
        long found = DynamicTZI.IndexOfKey(std::string(key));
        if (found > 0) item = &DynamicTZI.Item(found);
    }
    if (item && item->IsObject()) {
        if (auto* set = dynamic_cast<const clsTimeZoneInformation*>(item->RawObject().get())) return *set;
    }
    return TZI;
}
