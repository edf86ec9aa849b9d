#pragma once
// The missing value under the short name test tables use. One definition, so
// that test files compiled in one batch share it.
#include "app/model/Missing.h"

inline constexpr double M = MISSING_VALUE;
