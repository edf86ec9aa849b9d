#pragma once
// The marker of a missing sample in every series of doubles, and the start of
// every running maximum.
inline constexpr double MISSING_VALUE = 1e308;
inline constexpr double NEG_MISSING_VALUE = -1e308;

inline bool IsMissing(double v) { return v == MISSING_VALUE; }
