#pragma once
// The missing value under the short name the views' test tables use.
#include "app/model/Missing.h"

namespace viewtest {

constexpr double M = MISSING_VALUE;

}  // namespace viewtest
