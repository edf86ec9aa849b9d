#pragma once
// Conversions through the old schema's DAYLIGHTSAVINGS table (one row per
// time-change id and year: the zone's standard offset, whether it keeps
// daylight time, the spring and autumn change dates), for the time converter
// and the channel factors. The table is a DaylightSavingsRecord opened by the
// caller (complete it first with the engine's GenerateDaylightSavings); each
// routine stays on the row it stands on when that is the row it needs, else
// finds it. The change hours come from the toolkit's rule set `rules` (0).
//
//   DaylightSavingsRecord t(connection);
//   t.Open(0);
//   double gmt;
//   if (DstTableLocalToGmt(local, &gmt, -1, t, timechgid)) ...
#include <cstdint>

#include "toolkit/runtime/tk.h"

namespace tessor {

class DaylightSavingsRecord;

// The daylight state of a time of the id's zone: 1 daylight, 0 standard, -1
// unknown (no row for its year, unusable dates, or a local time inside the
// repeated hour without a hint). `isLocal` false: the time is GMT. A hint of
// 1 or 0 tells a local time's state; -1 leaves it to the dates.
std::int32_t DstTableState(DaylightSavingsRecord& table, std::int32_t timechgid, const TK_TIMESTAMP_STRUCT& time,
                           bool isLocal, std::int32_t hint, std::int32_t rules = 0);

// Local time to GMT (an OLE date). isdst -1 decides the state from the dates
// and fails inside the repeated hour; false when no row fits (gmt then 0).
bool DstTableLocalToGmt(const TK_TIMESTAMP_STRUCT& local, double* gmt, std::int32_t isdst,
                        DaylightSavingsRecord& table, std::int32_t timechgid, std::int32_t rules = 0);

// GMT to local time; the daylight state to `state` when given.
bool DstTableGmtToLocal(const TK_TIMESTAMP_STRUCT& gmt, double* local, std::int32_t* state,
                        DaylightSavingsRecord& table, std::int32_t timechgid, std::int32_t rules = 0);

}  // namespace tessor
