#pragma once
// Texts a driver hands back where a typed value was stored (SQLite gives the
// columns of a union as text).
#include <string_view>

namespace intervals {

// "YYYY-MM-DD" with an optional " HH:MM:SS" and fraction, every field in
// range, as an OLE date; false for anything else.
bool DateOfIsoText(std::string_view text, double& out);

}  // namespace intervals
