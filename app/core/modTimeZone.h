#pragma once
// Time zones by their Windows standard names, loaded from the time-zone
// database of the machine registry, and the daylight-saving rules evaluated
// on wall-clock date-times.
#include <cstdint>
#include <string>

#include "app/core/clsTimeZone.h"
#include "platform/oleaut/Collection.h"

namespace modTimeZone {

// The database key holding one sub-key per zone.
std::string TimeZonesKeyPath();

// A new zone filled from the database. A name that is not there gives a zone
// with empty names and no daylight time (bias 0), never an error.
clsTimeZoneRef LoadTimeZone(const std::string& StandardName);
// The machine's zone; null when the system cannot name it. Every caller gets
// the same zone (new profiles take it, so they share its year table): read
// it, never change it.
clsTimeZoneRef GetCurrentTimeZone();
// "GMT Standard Time": London, with summer time.
clsTimeZoneRef GetGMTTimeZone();
// "UTC": no offset and no daylight time, for data stamped in UTC.
clsTimeZoneRef GetUTCTimeZone();
// Names of all zones in the database's order, for the zone pickers.
CollectionRef GetTimeZoneNames();

// When daylight time begins / standard time begins again in the year (wall
// clock); 0 when the year has no such transition.
double DSTStartDate(int32_t Year, const clsTimeZone& TimeZone);
double DSTEndDate(int32_t Year, const clsTimeZone& TimeZone);
// Whether the wall-clock Date lies in daylight time. In the hour before the
// end of daylight time, whose readings occur twice, StandardTime decides. The
// start moment counts as daylight time, the end moment as standard time. A
// daylight period over the new year (southern hemisphere) is daylight time
// after its start and before its end.
bool IsDaylightTime(double Date, const clsTimeZone& TimeZone, bool StandardTime);
// The local wall-clock time of a UTC date-time.
double UTCToLocal(double Date, const clsTimeZone& TimeZone);
// True when a profile's daylight-saving choice may stand: it agrees with the
// zone's rule, or the user confirms overriding it.
bool ConfirmDSTOverride(const clsTimeZone& TimeZone, bool ObserveDST);

}  // namespace modTimeZone
