/*
 * Finds the runs of intervals whose status counts as missing and logs one text for each channel
 * that has them. The report walks the rows and channels of the set, takes a channel's runs in GMT,
 * marks the row incomplete, turns the runs into local time and passes them to the text builder.
 * Dates are counted in days, and a run ends where the interval after it would start. The interval
 * count and the unit lookup stand beside that path and share no state with it.
 */
#include "dataobjects/intervals/MissingIntervals.h"

#include <cmath>

#include "dataobjects/intervals/IntervalFetcher.h"

namespace intervals {

bool IsMissingStatus(const std::vector<uint32_t>& masks, int32_t status) {
    const uint32_t s = static_cast<uint32_t>(status);
    for (uint32_t mask : masks) {
        // Only a mask of exactly this value honours the exempt bit. With masks {64}, status
        // 0x80040 is not missing; with {64, 0x80000} the second mask matches it and it is.
        if (mask == static_cast<uint32_t>(kStatusMissing)) {
            if ((s & kStatusMissing) && !(s & kStatusMissingExempt)) return true;
        } else if (s & mask) {
            return true;
        }
    }
    return false;
}

int32_t IntervalCount(double later, double earlier, int32_t lengthSeconds) {
    if (lengthSeconds <= 0) return 0;
    // The half second keeps a rounding error just below a boundary from losing an interval: one
    // day at 900 s gives 86400.5 / 900 = 96.0006, so 96.
    return static_cast<int32_t>(std::floor((later - earlier + kHalfSecond) * 86400.0 / lengthSeconds));
}

NullableLong RecorderUnit(ado::Connection* connection, int32_t rid, int32_t chan, std::string* recorderText) {
    if (!connection || rid == -1 || chan == -1) return NullLong();
    try {
        ado::Rows rows = connection->Execute("SELECT r.recid, rc.uom FROM recorder r JOIN recorderchan rc ON rc.rid = "
                                             "r.rid WHERE rc.rid = ? and rc.logicalchan = ?",
                                             {Variant(rid), Variant(chan)});
        if (rows.IsEOF()) return NullLong();
        const Variant& unit = rows.Field(1);
        // Returns before recorderText is written, so the caller's string keeps what it held when
        // the channel has no unit.
        if (unit.IsNull() || unit.IsEmpty()) return NullLong();
        NullableLong out(unit.ToInt32());
        if (recorderText) {
            const Variant& recid = rows.Field(0);
            *recorderText = recid.IsNull() ? std::string() : recid.ToString().substr(0, 40);
        }
        return out;
    } catch (const std::exception&) {
        return NullLong();
    }
}

std::vector<std::pair<double, double>> ChannelMissingRanges(IntervalDaySet& set, int row, int chan,
                                                            const std::vector<uint32_t>& masks) {
    std::vector<std::pair<double, double>> out;
    ChannelEntry* c = set.get_channel(row, chan, false);
    if (!c || c->intervallength.null || c->intervallength.value <= 0) return out;
    const bool spilled = set.Spills();
    if (spilled && !set.sync_channel(row, chan, false)) return out;
    const double length = c->intervallength.value / 86400.0;
    auto close = [&](int first, int last) {
        // With 900 s intervals, a run of intervals 4 to 7 spans gmtStart + 4/96 to gmtStart + 8/96
        // day.
        out.emplace_back(c->gmtStart + first * length, c->gmtStart + (last + 1) * length);
    };
    int open = -1;
    const int count = static_cast<int>(c->status.size());
    for (int i = 0; i < count; ++i) {
        if (IsMissingStatus(masks, c->status[static_cast<size_t>(i)])) {
            if (open < 0) open = i;
        } else if (open >= 0) {
            close(open, i - 1);
            open = -1;
        }
    }
    // A run that reaches the last interval has no later one to close it.
    if (open >= 0) close(open, count - 1);
    if (spilled) set.release_channel(row, chan);
    return out;
}

std::string MissingIntervalsText(const std::string& recorder, int32_t channel,
                                 const std::vector<std::pair<double, double>>& localRanges) {
    auto date = [](double d) {
        char buffer[64] = {};
        tk_format_date(buffer, sizeof buffer, d, 0x30003EF, 0);
        return std::string(buffer);
    };
    std::string ranges;
    for (const auto& [start, end] : localRanges) {
        if (!ranges.empty()) ranges += ", ";
        ranges += date(start) + "-" + date(end);
    }
    return "Missing intervals in channel '" + recorder + "." + std::to_string(channel) + "' on " + ranges;
}

void IntervalFetcher::report_missing_intervals(IntervalDaySet& set, const GmtToLocalConverter& toLocal) {
    for (int row = 0; row < set.get_day_count(); ++row) {
        DayEntry* day = set.get_day(row, false);
        if (!day) continue;
        const int32_t zone = day->timeZone.null ? -1 : day->timeZone.value;
        for (int chan = 0; chan < set.get_channel_count(row); ++chan) {
            std::vector<std::pair<double, double>> ranges =
                ChannelMissingRanges(set, row, chan, settings.missingStatuses);
            if (ranges.empty()) continue;
            // Set for the row as soon as one channel has a gap; nothing here clears it for a
            // channel without one.
            day->incomplete.Set(true);
            // A date that does not convert keeps its GMT value.
            auto local = [&](double gmt, bool end) {
                double l = 0;
                int32_t dst = -1;
                // A converted date of 0 counts as no conversion, even when the converter reports
                // success.
                if (!toLocal || !toLocal(gmt, &l, &dst, zone, end) || l == 0) return gmt;
                return l;
            };
            for (auto& [s, e] : ranges) {
                s = local(s, false);
                // Start and end convert separately, the flag telling the converter which one it
                // has.
                e = local(e, true);
            }
            const ChannelEntry* c = set.get_channel(row, chan, false);
            const int32_t logical = c && !c->logicalchan.null ? c->logicalchan.value : -1;
            context.log().log_message(kLogData, MissingIntervalsText(day->texts[0], logical, ranges),
                                      day->texts[0].c_str(), logical, nullptr, 0, -1, -1, -1);
        }
    }
}

}  // namespace intervals
