#pragma once
// The value text of one channel factor as the attributes of namespace
// "Channel Factor" store it: the factor, a comma, and the local date and time
// from which it holds as month/day/year hour:minute ("1.25,3/1/05 0:00").
// Read by the channel-factor class and by the interval-data store.
#include <cstdint>
#include <string>
#include <string_view>

#include "toolkit/runtime/tk.h"

class SL_CONNECT;

namespace tessor {

// False when the text has no comma or the date fewer than a month, day and
// year. The factor is read with "." decimals whatever the locale (0 when it
// does not read); two-digit years below 70 are 20xx, below 130 19xx. Only the
// first two comma-separated pieces are read.
bool ParseChannelFactor(std::string_view text, double* factor, TK_TIMESTAMP_STRUCT* local);

// The text an attribute's Value answers for a row's stored text, by its
// namespace's definition of the attribute: the entities register it at load,
// so that the interval store, which reads factor rows with its own select,
// checks what the attribute objects would hand out. Null until registered.
using AttributeValueText = std::string (*)(const std::string& database, SL_CONNECT* connection,
                                           const std::string& nameSpace, std::int32_t attr, const std::string& text);
void RegisterAttributeValueText(AttributeValueText f);
AttributeValueText RegisteredAttributeValueText();

}  // namespace tessor
