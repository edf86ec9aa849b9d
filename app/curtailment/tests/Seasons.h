#pragma once
// A season as the tests' tables give one.
#include <memory>
#include <string>

#include "app/model/clsSeason.h"

namespace curtailtest {

inline clsSeasonRef Season(const std::string& name, int type, double start, double end, bool visible = true) {
    auto s = std::make_shared<clsSeason>();
    s->SeasonType(type);
    s->Name(name);
    s->StartDate(start);
    s->EndDate(end);
    s->Visible(visible);
    return s;
}

}  // namespace curtailtest
