/*
 * Loads a recorder's channel factors from entityattribute into one GMT-dated schedule per channel,
 * and multiplies interval values by them. get_channel_factors holds the loaded sets by recorder:
 * its first call runs load, which hands each good row to add, and factor_at and apply then read
 * the schedules through factors_in_range. Loading has to come before any lookup, because a lookup
 * on an empty set just reports no factor. The remaining functions turn dates into message text,
 * test days against holidays and a day mask, pass log messages to a calculation engine and list
 * the columns of the status rows.
 */
#include "dataobjects/intervals/ChannelFactorsRead.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <ctime>

#include "dataobjects/core/CalculationLink.h"
#include "dataobjects/core/ChannelFactorText.h"
#include "dataobjects/core/TimeZoneCache.h"
#include "dataobjects/intervals/ChannelDefinitions.h"
#include "dataobjects/intervals/StoreHelpers.h"

namespace intervals {

// Clears first, so a second load replaces the set instead of merging into it. After a false answer
// the good rows read so far are still in the set.
bool ChannelFactorSet::load(int32_t eid, int32_t zone, const std::string& recorderText) {
    channels_.clear();
    std::string sql =
        "select groupnum, majid, minid, value from entityattribute where namespace = 'Channel Factor' and eid = ";
    StringAppendPrintf(sql, "%d order by groupnum, majid, minid", eid);
    const EngineLog& log = store_->log();
    ado::Connection* connection = store_->mainConnection.Get();
    com::Ptr<ado::Recordset> rs;
    if (open_query(log, connection, sql, rs, "fetching channel factors") != com::S_OK || !rs) return false;
    // A recorder without factors is a success with an empty set, which get_channel_factors can
    // keep and so not query again.
    if (rs->IsEOF()) return true;
    const int fGroup = rs->FieldIndex("groupnum"), fMajid = rs->FieldIndex("majid"), fValue = rs->FieldIndex("value");
    if (fGroup < 0 || fMajid < 0 || rs->FieldIndex("minid") < 0 || fValue < 0) {
        report_ado_error(log, connection, "getting entityattribute fields");
        return false;
    }
    auto message = [&](const std::string& text) {
        log.log_message(kLogData, text, recorderText.c_str(), eid, nullptr, 0, -1, -1, -1);
    };
    bool ok = true;
    while (!rs->IsEOF()) {
        ado::Field fg = rs->Fields(fGroup), fm = rs->Fields(fMajid), fv = rs->Fields(fValue);
        int32_t group = -1, number = -1;
        std::string text;
        AdoFieldLong(&fg, group, true, -1);
        AdoFieldLong(&fm, number, true, -1);
        AdoFieldString(&fv, text, true);
        double factor = 0, local = 0, gmt = 0;
        TK_TIMESTAMP_STRUCT ts{};
        // datePart serves only the date message below, which cuts it at the next comma: "2,A,B"
        // gives "A,B" here and "A" in the message.
        const size_t comma = text.find(',');
        const std::string datePart = comma == std::string::npos ? std::string() : text.substr(comma + 1);
        // Each failed step logs its own message and the loop goes on, so one load reports every
        // bad row rather than the first alone.
        if (!tessor::ParseChannelFactor(text, &factor, &ts)) {
            std::string m;
            StringAppendPrintf(m, "Invalid channel factor value '%s' (eid=%d, groupnum=%d, attrid=%d)", text.c_str(),
                               eid, group, number);
            message(m);
            ok = false;
        } else if (!tk_timestamp_to_date(&ts, &local)) {
            std::string m;
            StringAppendPrintf(m, "Invalid date in channel factor for recorder '%s': '%s'", recorderText.c_str(),
                               datePart.substr(0, datePart.find(',')).c_str());
            message(m);
            ok = false;
        } else if (!store_->zones || !store_->zones->LocalToGmt(local, &gmt, -1, zone)) {
            std::string m;
            StringAppendPrintf(m,
                               "Cannot convert channel factor timestamp from local to GMT (channel factor='%s', "
                               "eid=%d, groupnum=%d, attrid=%d, timeid=%d)",
                               text.c_str(), eid, group, number, zone);
            message(m);
            ok = false;
        } else {
            add(group, number, gmt, factor);
        }
        try {
            rs->MoveNext();
        } catch (const std::exception&) {
            report_ado_error(log, connection, "moving to next entityattribute record");
            return false;
        }
    }
    return ok;
}

// Indexing creates the channel's schedule on its first factor, so a channel present in the map has
// had at least one added.
void ChannelFactorSet::add(int32_t channel, int32_t number, double gmt, double factor) {
    channels_[channel].Add(number, gmt, factor);
}

bool ChannelFactorSet::factor_at(int32_t channel, int32_t number, double date, double* factor) const {
    Changes changes;
    // The span [date, date + 3 s) lists first the factor in force at date + 1 s, if any.
    if (!factors_in_range(channel, number, date, date + 3 * kOneSecond, &changes) || changes.empty()) return false;
    // A microsecond of slack for the rounding of OLE dates.
    if (changes.front().first > date + kOneSecond + 1e-11) return false;
    // With no factor in force, the list begins with the earliest later one, which the test above
    // turns away: a factor dated date + 1 s is accepted, one dated date + 2 s is not.
    if (factor) *factor = changes.front().second;
    return true;
}

bool ChannelFactorSet::factors_in_range(int32_t channel, int32_t number, double start, double end,
                                        Changes* out) const {
    // Cleared before the channel is looked up, so a false answer for an unknown channel leaves no
    // earlier result in the caller's list.
    if (out) out->clear();
    const auto it = channels_.find(channel);
    if (it == channels_.end()) return false;
    Changes scratch;
    return it->second.CollectChanges(number, start, end, out ? out : &scratch);
}

bool ChannelFactorSet::apply(int32_t channel, int32_t number, double start, int32_t seconds, int32_t count,
                             double* values, const std::string& recorderText, bool quiet, int32_t zone,
                             int32_t logChannel) const {
    if (count <= 0 || seconds <= 0 || !values) return false;
    // Dates count in days: 96 intervals of 900 s make 86400 s, so the end is start + 1.
    const double end = start + static_cast<double>(count) * seconds / 86400.0;
    Changes changes;
    if (!factors_in_range(channel, number, start, end, &changes) || changes.empty()) {
        if (!quiet) ReportGap(channel, number, start, end, recorderText, zone, logChannel);
        return false;
    }
    bool covered = true;
    // A factor holds until the next one, so a gap can lie only before the first change. The
    // reported gap is clipped to the end of the values, since the first change may come later than
    // that.
    if (start < changes.front().first - kHalfSecond) {
        covered = false;
        if (!quiet) ReportGap(channel, number, start, std::min(changes.front().first, end), recorderText, zone,
                              logChannel);
    }
    // An interval holding a change keeps the factor in force at its start.
    channels_.at(channel).Apply(values, count, start, seconds, number);
    // False here still means Apply has run on the values, unlike the earlier false returns, which
    // leave them untouched.
    return covered;
}

void ChannelFactorSet::ReportGap(int32_t channel, int32_t number, double from, double to,
                                 const std::string& recorderText, int32_t zone, int32_t logChannel) const {
    // Falls back to the GMT date when there is no zone cache or the conversion fails, so the
    // message is logged either way.
    auto local = [&](double gmt, bool end) {
        double l = 0;
        int32_t flag = -1;
        if (!store_->zones || !store_->zones->GmtToLocal(gmt, &l, &flag, zone, false, end)) return gmt;
        return l;
    };
    std::string m;
    StringAppendPrintf(m, "Cannot adjust by channel factor %d: %s chan. %d %s - %s", number, recorderText.c_str(),
                       channel, FormatDate(local(from, false), false).c_str(), FormatDate(local(to, true), false).c_str());
    store_->log().log_message(kLogNotice, m, recorderText.c_str(), logChannel, nullptr, 0, -1, -1, -1);
}

// FormatDate and FormatTimestamp call each other, but each passes on the format that the other one
// writes itself, so the calls end after one hop.
std::string FormatDate(double date, bool withSeconds, bool toolkitFormat) {
    char buffer[32] = {};
    if (toolkitFormat) {
        tk_format_date(buffer, sizeof buffer, date, withSeconds ? 0x030003F7 : 0x030003E7, 0);
        buffer[sizeof buffer - 1] = '\0';
        return buffer;
    }
    TK_TIMESTAMP_STRUCT ts{};
    if (date == 0 || !tk_date_to_timestamp(date, &ts)) return "(invalid date)";
    return FormatTimestamp(ts, withSeconds, false);
}

std::string FormatTimestamp(const TK_TIMESTAMP_STRUCT& ts, bool withSeconds, bool toolkitFormat) {
    if (toolkitFormat) {
        double date = 0;
        if (!tk_timestamp_to_date(&ts, &date)) return "(invalid date)";
        return FormatDate(date, withSeconds, true);
    }
    char buffer[64] = {};
    if (withSeconds)
        std::snprintf(buffer, sizeof buffer, "%02d/%02d/%02d %02d:%02d:%02d", ts.month, ts.day, ts.year, ts.hour,
                      ts.minute, ts.second);
    else
        std::snprintf(buffer, sizeof buffer, "%02d/%02d/%02d %02d:%02d", ts.month, ts.day, ts.year, ts.hour,
                      ts.minute);
    // The widths in the format are minimums, so a four-digit year prints whole and odd fields
    // could run long; the cut keeps the text within 31 characters.
    return std::string(buffer).substr(0, 31);
}

void SetHolidays(std::vector<double>& list, std::span<const double> dates) {
    list.clear();
    // Half a second is added before rounding down so that a date just short of midnight, such as
    // 45000.999999, counts as day 45001. IsHoliday rounds the same way, and its binary search
    // relies on the sort below.
    for (double d : dates) list.push_back(std::floor(d + kHalfSecond));
    std::sort(list.begin(), list.end());
}

bool IsHoliday(const std::vector<double>& list, double date) {
    return std::binary_search(list.begin(), list.end(), std::floor(date + kHalfSecond));
}

bool IsDaySelected(const std::vector<double>& holidays, double date, int32_t mask) {
    // Answers before the date is looked at, so a full mask selects even a date that cannot be
    // converted.
    if ((mask & 0xFF) == 0xFF) return true;
    // The holiday test comes before the weekday: mask 0x3E selects Monday to Friday but not a
    // holiday on a Wednesday, while 0xBE selects that holiday too.
    if (IsHoliday(holidays, date)) return (mask & 0x80) != 0;
    struct tm t {};
    if (!tk_date_to_tm(date, &t)) return false;
    return (mask & (1 << t.tm_wday)) != 0;
}

// Passes on only the level and text; without an engine the message is dropped, and the answer is 0
// in both cases.
int StoreLogToEngine(void* engine, const LogMessage& message) {
    if (engine) static_cast<tessor::CalculationEngine*>(engine)->add_message(message.level, message.text);
    return 0;
}

std::span<const ColumnOf<ChannelCalcStatusRow>> ChannelCalcStatusRow::Columns() {
    using R = ChannelCalcStatusRow;
    // Static, because the returned span only points at the table and must stay valid after the
    // call; the other Columns functions do the same.
    static const ColumnOf<R> kColumns[] = {
        {"ccsid", true, &R::ccsid, -1},         {"rid", true, &R::rid, -1},
        {"logicalchan", true, &R::logicalchan, -1}, {"datestart", true, &R::datestart, 0},
        {"dateend", true, &R::dateend, 0},      {"status", true, &R::status, -1},
    };
    return kColumns;
}

std::span<const ColumnOf<ExportRangeRow>> ExportRangeRow::Columns() {
    using R = ExportRangeRow;
    static const ColumnOf<R> kColumns[] = {
        {"rid", true, &R::rid, -1},
        {"datestart", true, &R::datestart, 0},
        {"dateend", true, &R::dateend, 0},
    };
    return kColumns;
}

std::span<const ColumnOf<ChanTimeRangeRow>> ChanTimeRangeRow::Columns() {
    using R = ChanTimeRangeRow;
    static const ColumnOf<R> kColumns[] = {
        {"ctrid", true, &R::ctrid, -1},         {"rid", true, &R::rid, -1},
        {"logicalchan", true, &R::logicalchan, -1}, {"datestart", true, &R::datestart, 0},
        {"dateend", true, &R::dateend, 0},
    };
    return kColumns;
}

}  // namespace intervals

namespace intervals {

// The key is eid alone, so zone and recorderText count only in the call that loads. The returned
// set stays owned by channelFactors, and its address does not change as other recorders are added.
ChannelFactorSet* ChannelDefinitions::get_channel_factors(int32_t eid, int32_t zone, const std::string& recorderText) {
    const auto found = channelFactors.find(eid);
    if (found != channelFactors.end()) return found->second.get();
    auto set = std::make_unique<ChannelFactorSet>(&context);
    // One unreadable row fails the load, and the partly filled set is freed here instead of being
    // used with factors absent.
    if (!set->load(eid, zone, recorderText)) return nullptr;
    return channelFactors.emplace(eid, std::move(set)).first->second.get();
}

}  // namespace intervals
