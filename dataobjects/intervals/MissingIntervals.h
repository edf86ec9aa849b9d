#pragma once
// Intervals without data: which statuses count as missing, the missing runs
// of a channel, and the report of them that the completeness check logs; and
// the small row helpers beside them (interval counts, a channel's unit).
#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "dataobjects/intervals/IntervalDaySet.h"
#include "platform/ado/Ado.h"

namespace intervals {

// Status bit that keeps an interval from counting as missing through mask 64.
inline constexpr int32_t kStatusMissingExempt = 0x80000;

// True when a mask of the list matches: 64 matches bit 64 without the exempt
// bit, any other mask any common bit. An empty list finds nothing missing.
bool IsMissingStatus(const std::vector<uint32_t>& masks, int32_t status);

// floor((later - earlier + 0.5 s) / length): dates in days, length in seconds.
int32_t IntervalCount(double later, double earlier, int32_t lengthSeconds);

// The unit of measure of recorder `rid`'s logical channel `chan`, its
// recorder's `recid` (up to 40 characters) into `recorderText` when given;
// null without a connection, for an id of -1, no row or any failure.
NullableLong RecorderUnit(ado::Connection* connection, int32_t rid, int32_t chan, std::string* recorderText = nullptr);

// The missing runs of a channel as half-open GMT ranges; nothing for a
// channel without an interval length. A spilled channel is loaded and released.
std::vector<std::pair<double, double>> ChannelMissingRanges(IntervalDaySet& set, int row, int chan,
                                                            const std::vector<uint32_t>& masks);

// "Missing intervals in channel '<recorder>.<channel>' on <start>-<end>, ..."
// with the dates in the row's local time (GMT where a date does not convert).
std::string MissingIntervalsText(const std::string& recorder, int32_t channel,
                                 const std::vector<std::pair<double, double>>& localRanges);

}  // namespace intervals
