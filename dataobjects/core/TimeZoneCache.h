#pragma once
// Time zones of the metering database and conversions between GMT and a
// zone's local time.
//
// API (the engine owns one cache and calls it):
//   TimeZoneCache cache;
//   cache.SetMessageCallback(user, callback);   // optional; messages classes 0x1000 / 0x2000
//   cache.SetDefaultZone(id);                   // the zone a negative id stands for
//   cache.LoadTimeZones(slot0, version);        // after the main connect; again after a reconnect
//   cache.LocalToGmt(local, &gmt, hint, zone) / cache.GmtToLocal(gmt, &local, &flag, zone)
//   cache.GetZoneName / DoesDST / HasZone / GetDayTransition / GetOffsetPeriod / Periods
//   cache.Close();                              // with the engine
// Zones are read from the database on first use, from "TimeZone" and
// "TimeZoneOffset" at schema 135 and later, else from "DaylightSavings", and
// kept; an id without a zone is asked for again at its next use.
#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "dataobjects/core/TimeZoneOffsetTable.h"
#include "dataobjects/core/TimeZonesInterface.h"

class SL_CONNECT;
class SL_RESULTS;
class SL_TABLE;
namespace tessor {
class TableRecord;
}

namespace tessor {

class TimeZoneCache final : public IStoreTimeZones {
public:
    using MessageCallback = void (*)(void* user, int messageClass, const char* text);
    // The schema from which zones live in "TimeZone" and "TimeZoneOffset".
    static constexpr std::int32_t kZoneTablesVersion = 135;

    TimeZoneCache();
    ~TimeZoneCache();
    TimeZoneCache(const TimeZoneCache&) = delete;
    TimeZoneCache& operator=(const TimeZoneCache&) = delete;

    // Opens the zone tables of the schema on the connection; zones already
    // read are kept.
    void LoadTimeZones(SL_CONNECT* connection, std::int32_t version);
    // Closes the tables and forgets every zone.
    void Close();

    void SetDefaultZone(std::int32_t id) { defaultZone_ = id; }
    std::int32_t DefaultZone() const { return defaultZone_; }
    std::int32_t Version() const { return version_; }
    void SetMessageCallback(void* user, MessageCallback callback) {
        messageUser_ = user;
        callback_ = callback;
    }

    // For a text of several selects on `connection`: the selects of the
    // zone whose id the SQL expression `id` gives, as the zone's own read
    // sends them, for a zone not kept yet (those kept are left out in the
    // text); empty where zones are read on another connection or their
    // tables lack a column the read needs. TakeZoneRows reads their results.
    std::string ZoneSelects(SL_CONNECT* connection, const std::string& id) const;
    // The zone of the results of ZoneSelects, the current one the first of
    // them, taken as its own read takes its rows, for its first use while
    // CallRows::Writes() is still `writes` (what it was before the text ran)
    // and the call goes on; nothing is taken for a zone without rows, one
    // kept meanwhile, or rows its own select would read otherwise.
    void TakeZoneRows(SL_RESULTS& results, unsigned long writes);
    // Drops the zones taken and not used yet: the call that read them ended.
    void ForgetTakenZones() { taken_.clear(); }

    bool HasZone(std::int32_t zone);
    bool DoesDST(std::int32_t zone);
    // False and "Unknown timezone <id>" for a zone that does not exist.
    bool GetZoneName(std::int32_t zone, std::string* name) override;

    // hint: 1 the daylight reading of a repeated hour, 0 the standard one, -1
    // either (then the conversion is reported as ambiguous, class 0x2000).
    bool LocalToGmt(double local, double* gmt, std::int32_t hint, std::int32_t zone, bool end = false);
    bool GmtToLocal(double gmt, double* local, std::int32_t* flag, std::int32_t zone, bool standardOnly = false,
                    bool end = false);
    // The offset table's answers (TimeZoneOffsetTable); -1 / false for an unknown zone.
    std::int32_t GetDayTransition(double localDay, std::int32_t zone, double* transition, double* change,
                                  double* offset) override;
    bool GetOffsetPeriod(double gmt, bool forward, double* offsetA, std::int32_t* flagA, double* boundary,
                         double* offsetB, std::int32_t* flagB, std::int32_t zone) override;
    bool FindOffset(double gmt, double* offset, std::int32_t* flag, std::int32_t zone) override;
    bool FindStandardOffset(double gmt, double* offset, std::int32_t zone) override;
    bool HasPeriods(std::int32_t zone) override;
    // The zone's periods; null for an unknown zone.
    const TimeZoneOffsetTable* Periods(std::int32_t zone);

private:
    struct Zone {
        std::int32_t id = 0;
        std::string name;
        bool dst = false;
        TimeZoneOffsetTable periods;
    };
    // A year's row of the old schema's zone table.
    struct OldRow {
        std::int32_t offset = 0, dst = 0;
        double spring = 0, fall = 0;
        std::string name;
    };
    Zone* Lookup(std::int32_t zone);
    bool ReadOldZone(std::int32_t id, Zone& z);
    bool ReadZone(std::int32_t id, Zone& z);
    std::string KeptIdsExcluded(const char* column) const;
    static OldRow ReadOldRow(SL_TABLE* t);
    // A zone's row of the new schema's zone table, and one of its offsets.
    static void ReadZoneRow(SL_TABLE* t, Zone& z);
    static void AddOffsetRow(SL_TABLE* o, Zone& z);
    static void OldZoneFrom(const std::vector<OldRow>& rows, Zone& z);
    void Message(int messageClass, const std::string& text) const;

    std::unique_ptr<TableRecord> timeZone_, timeZoneOffset_, daylightSavings_;
    std::map<std::int32_t, Zone> zones_;
    // Zones taken from a text, with the writes count they hold for.
    std::map<std::int32_t, std::pair<Zone, unsigned long>> taken_;
    std::int32_t defaultZone_ = 1;
    std::int32_t version_ = 0;
    void* messageUser_ = nullptr;
    MessageCallback callback_ = nullptr;
};

}  // namespace tessor
