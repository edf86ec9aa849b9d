#pragma once
// New globally unique identifiers as text, the identity of every new profile.
#include <string>

namespace modGUID {
// Formatted: "{XXXXXXXX-XXXX-XXXX-XXXXXXXXXXXXXXXX}" (37 characters, upper-case
// hexadecimal); otherwise the same 32 digits alone. Empty when no identifier
// can be made.
std::string NewGUIDString(bool Formatted = true);
}
