#pragma once
// Fixtures of the day and week views' tests: 15-minute profiles in Eastern
// time whose values are their sample numbers, and counting the refills a view
// ran through the host's progress texts.
#include <algorithm>
#include <memory>
#include <string>
#include <vector>

#include "app/charttools/testing/ViewTestServices.h"
#include "app/core/modTimeZone.h"
#include "app/document/modMain.h"
#include "app/model/clsLoadshape.h"
#include "platform/oleaut/OleDate.h"

namespace daytest {

inline clsUnitRef KW() {
    auto u = std::make_shared<clsUnit>();
    u->Name = u->DemandUnit = "kW";
    u->ConsumptionUnit = "kWh";
    u->DemandSampleRate = 3600;
    u->IsDemand = u->IsConsumable = true;
    return u;
}

// Values = sample number, interval-ending stamps from `first` 00:00 + rate, `days` days of clock time.
inline clsLoadshapeRef Indexed(const std::string& title, double first, int days, int rate = 900) {
    auto ls = std::make_shared<clsLoadshape>();
    ls->Title1 = title;
    ls->TimeZone(modTimeZone::LoadTimeZone("Eastern Standard Time"));
    ls->Units(KW());
    ls->SampleRate(rate);
    ls->StartTime(first + rate / 86400.0);
    for (int i = 1;; ++i) {
        ls->AppendData(i);
        if (ls->SampleTime(i) >= first + days) break;
    }
    return ls;
}

// Refills the view ran since the host was fresh.
inline long Refills() {
    const auto& t = viewtest::host().progressTexts;
    return std::count(t.begin(), t.end(), std::string("Plotting..."));
}

}  // namespace daytest
