#pragma once
// Finding units of measure by text, the units file, and the unit codes of
// Lodestar files and of the Zentra metering database.
#include <cstdint>
#include <string>

#include "app/model/clsUnit.h"

namespace modUnit {

// The unit of the application's list (modelServices().Units()) whose name or an
// alias matches the text (trimmed, without regard to case; aliases are
// patterns); the last match wins; no match gives the list's first unit, and an
// empty list the fallback unit.
clsUnitRef FindUnit(const std::string& text);
// "Unknown": raw values, never converted between demand and consumption. One
// shared instance.
clsUnitRef FallbackUnit();

// Reads a units file (one unit a line: name, consumption name, demand name,
// demand interval, IsDemand, IsConsumable, name, aliases ...). When the file is
// missing the user is told and may pick another, which then replaces `path`.
// Nothing found gives an empty collection; a bad number or logical field error 13.
CollectionRef ReadUnitFile(std::string& path);
// Writes the list in the same format, replacing the file only once all of it is
// written. False when nothing could be written (the old file is left as it was).
bool WriteUnitFile(const CollectionRef& units, const std::string& path);
// The per-user units file, copied from the shipped default on first use.
std::string DefaultUnitFile();

// The unit a Lodestar unit code names ("kW" for unknown codes).
clsUnitRef LodestarUnit(int32_t code);
// The unit a Zentra channel unit code names ("Unknown" outside 1..125).
clsUnitRef ZentraUnit(int32_t code);
// The texts the two tables give, before the lookup.
std::string LodestarUnitText(int32_t code);
std::string ZentraUnitText(int32_t code);

}  // namespace modUnit
