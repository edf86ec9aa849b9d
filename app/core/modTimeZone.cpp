#include "app/core/modTimeZone.h"

#include <map>
#include <mutex>
#include <vector>

#include "app/core/modDate.h"
#include "app/core/modRegistry.h"
#include "app/core/modString.h"
#include "platform/oleaut/OleDate.h"
#include "platform/oleaut/Strings.h"
#include "platform/registry/Registry.h"
#include "platform/tz/TimeZones.h"
#include "platform/ui/Prompts.h"

namespace modTimeZone {

namespace {

constexpr double kTolerance = 0.00001;  // days, a little under a second

void EnsureDatabase() {
    static std::once_flag once;
    std::call_once(once, [] { tz::InstallTimeZoneProvider(); });
}

std::string TextValue(const std::string& keyPath, const char* name) {
    Variant v;
    if (!modRegistry::ReadRegValue(reg::HKEY_LOCAL_MACHINE, keyPath, name, v)) return {};
    try {
        return v.IsArray() ? std::string() : CStr(v);
    } catch (const RuntimeError&) {
        return {};
    }
}

// Reads a binary rule record into buffer; false (buffer kept) when it cannot.
bool ReadRecord(reg::HKey key, const std::string& name, std::vector<uint8_t>& buffer) {
    reg::ValueType type = reg::REG_NONE;
    std::vector<uint8_t> data;
    if (reg::QueryValue(key, name, &type, &data) != reg::ERROR_SUCCESS) return false;
    if (data.size() < clsTimeZoneInformation::RecordSize) return false;
    buffer = std::move(data);
    return true;
}

bool ReadDword(reg::HKey key, const char* name, int32_t& out) {
    reg::ValueType type = reg::REG_NONE;
    std::vector<uint8_t> data;
    if (reg::QueryValue(key, name, &type, &data) != reg::ERROR_SUCCESS || type != reg::REG_DWORD || data.size() < 4)
        return false;
    out = static_cast<int32_t>(data[0] | data[1] << 8 | data[2] << 16 | static_cast<uint32_t>(data[3]) << 24);
    return true;
}

// The moment of a transition rule in a year (wall clock); 0 without one.
double TransitionDate(int32_t Year, const clsSystemTime& st) {
    if (st.wMonth == 0) return 0;
    double date;
    if (st.wYear != 0) {
        date = oledate::DateSerial(st.wYear, st.wMonth, st.wDay);
    } else {
        date = modDate::NthWeekdayOfMonth(static_cast<int16_t>(Year), st.wMonth, st.wDay,
                                          static_cast<int16_t>(st.wDayOfWeek + 1));
    }
    return date + oledate::TimeSerial(st.wHour, st.wMinute, st.wSecond);
}

// Zones read from the database, by key path. The database is synthesised from
// the zone data the program was started with and does not change while it
// runs, so a zone read once reads the same again; reading one costs far more
// than copying it. LoadTimeZone's callers get a copy of their own, so no
// caller sees another's changes; the current zone, which every new profile
// takes, is the kept zone itself, shared by all (and changed by none).
class ZoneCache {
public:
    clsTimeZoneRef Find(const std::string& name) {
        clsTimeZoneRef kept = Shared(name);
        return kept ? Copy(*kept) : nullptr;
    }
    clsTimeZoneRef Shared(const std::string& name) {
        std::lock_guard<std::mutex> guard(lock_);
        auto it = zones_.find(name);
        return it == zones_.end() ? nullptr : it->second;
    }
    // Keeps the zone (the first kept of a name stays); the kept one.
    clsTimeZoneRef Keep(const std::string& name, clsTimeZoneRef zone) {
        std::lock_guard<std::mutex> guard(lock_);
        return zones_.emplace(name, std::move(zone)).first->second;
    }

    static clsTimeZoneRef Copy(const clsTimeZone& from) {
        auto to = std::make_shared<clsTimeZone>();
        to->DisplayName = from.DisplayName;
        to->StandardName = from.StandardName;
        to->DaylightName = from.DaylightName;
        to->MapID = from.MapID;
        to->Index = from.Index;
        to->TZI = from.TZI;
        to->FirstTZI = from.FirstTZI;
        to->LastTZI = from.LastTZI;
        for (long i = 1; i <= from.DynamicTZI.Count(); ++i) {
            const Variant& item = from.DynamicTZI.Item(i);
            auto* set = item.IsObject() ? dynamic_cast<const clsTimeZoneInformation*>(item.RawObject().get()) : nullptr;
            if (!set) continue;
            to->DynamicTZI.Add(Variant(std::make_shared<clsTimeZoneInformation>(*set)), from.DynamicTZI.KeyAt(i));
        }
        return to;
    }

private:
    std::mutex lock_;
    std::map<std::string, clsTimeZoneRef> zones_;
};

ZoneCache& zoneCache() {
    static ZoneCache cache;
    return cache;
}

}  // namespace

std::string TimeZonesKeyPath() {
    return std::string(modRegistry::IsWinNT() ? tz::kTimeZonesKey : tz::kTimeZonesKeyWin9x) + "\\";
}

namespace {

// Fills the zone from its key; stops quietly where the database has no more.
void ReadZone(const std::string& keyPath, clsTimeZone& zone) {
    zone.DisplayName = TextValue(keyPath, "Display");
    zone.StandardName = TextValue(keyPath, "Std");
    zone.DaylightName = TextValue(keyPath, "Dlt");
    zone.MapID = TextValue(keyPath, "MapID");
    {
        Variant index;
        if (modRegistry::ReadRegValue(reg::HKEY_LOCAL_MACHINE, keyPath, "Index", index) && !index.IsArray()) {
            try {
                zone.Index = CLng(index);
            } catch (const RuntimeError&) {
            }
        }
    }

    reg::HKey key{};
    if (reg::OpenKey(reg::HKEY_LOCAL_MACHINE, keyPath, reg::KEY_QUERY_VALUE, &key) != reg::ERROR_SUCCESS) return;
    std::vector<uint8_t> buffer(clsTimeZoneInformation::RecordSize, 0);
    ReadRecord(key, "TZI", buffer);
    zone.TZI.ReadRecord(buffer.data(), buffer.size());
    reg::CloseKey(key);

    reg::HKey dynamic{};
    if (reg::OpenKey(reg::HKEY_LOCAL_MACHINE, keyPath + "\\Dynamic DST", reg::KEY_QUERY_VALUE, &dynamic) !=
        reg::ERROR_SUCCESS)
        return;
    int32_t first = 0, last = 0;
    if (ReadDword(dynamic, "FirstEntry", first) && ReadDword(dynamic, "LastEntry", last) && first <= last) {
        zone.FirstTZI = first;
        zone.LastTZI = last;
        // A year that cannot be read keeps the rule read before it.
        for (int32_t year = first; year <= last; ++year) {
            ReadRecord(dynamic, std::to_string(year), buffer);
            zone.AddDynamicTZI(year)->ReadRecord(buffer.data(), buffer.size());
        }
    }
    reg::CloseKey(dynamic);
}

}  // namespace

namespace {

// The zone of the name: a copy of its own, or (shared) the kept zone itself.
clsTimeZoneRef Load(const std::string& StandardName, bool shared) {
    EnsureDatabase();
    const std::string name = vbstr::Trim(StandardName);
    // An empty name would address the database key itself.
    if (name.empty()) return std::make_shared<clsTimeZone>();
    const std::string keyPath = TimeZonesKeyPath() + name;
    if (clsTimeZoneRef known = shared ? zoneCache().Shared(keyPath) : zoneCache().Find(keyPath)) return known;
    auto zone = std::make_shared<clsTimeZone>();
    ReadZone(keyPath, *zone);
    // Only zones that are there: names that are not could grow without end.
    if (zone->StandardName.empty()) return zone;
    if (shared) return zoneCache().Keep(keyPath, zone);
    zoneCache().Keep(keyPath, ZoneCache::Copy(*zone));
    return zone;
}

}  // namespace

clsTimeZoneRef LoadTimeZone(const std::string& StandardName) { return Load(StandardName, false); }

clsTimeZoneRef GetCurrentTimeZone() {
    tz::TimeZoneInformation info;
    if (tz::GetTimeZoneInformation(&info) == tz::TIME_ZONE_ID_INVALID) return nullptr;
    return Load(modString::TrimNull(info.StandardName), true);
}

clsTimeZoneRef GetGMTTimeZone() { return LoadTimeZone("GMT Standard Time"); }

clsTimeZoneRef GetUTCTimeZone() { return LoadTimeZone("UTC"); }

CollectionRef GetTimeZoneNames() {
    EnsureDatabase();
    CollectionRef names;
    if (!modRegistry::EnumRegSubkeys(reg::HKEY_LOCAL_MACHINE, TimeZonesKeyPath(), names) || !names)
        names = std::make_shared<Collection>();
    return names;
}

double DSTStartDate(int32_t Year, const clsTimeZone& TimeZone) {
    return TransitionDate(Year, TimeZone.RuleSet(Year).DaylightDate);
}

double DSTEndDate(int32_t Year, const clsTimeZone& TimeZone) {
    return TransitionDate(Year, TimeZone.RuleSet(Year).StandardDate);
}

bool IsDaylightTime(double Date, const clsTimeZone& TimeZone, bool StandardTime) {
    const int32_t year = oledate::Year(Date);
    const clsTimeZoneInformation& rules = TimeZone.RuleSet(year);
    if (rules.DaylightDate.wMonth == 0) return false;
    const double start = TransitionDate(year, rules.DaylightDate);
    const double end = TransitionDate(year, rules.StandardDate);
    // The hour before the end, whose clock readings occur twice.
    if (end + rules.DaylightBias / 1440.0 - kTolerance < Date && Date < end - kTolerance) return !StandardTime;
    if (end != 0 && start > end) return Date > start - kTolerance || Date < end - kTolerance;
    return start - kTolerance < Date && Date < end - kTolerance;
}

double UTCToLocal(double Date, const clsTimeZone& TimeZone) {
    const clsTimeZoneInformation& rules = TimeZone.RuleSet(oledate::Year(Date));
    double local = modDate::DateAddEx("n", -rules.Bias, Date);
    if (IsDaylightTime(local, TimeZone, true)) local = modDate::DateAddEx("n", -rules.DaylightBias, local);
    return local;
}

bool ConfirmDSTOverride(const clsTimeZone& TimeZone, bool ObserveDST) {
    if (ObserveDST == TimeZone.ObserveDST(0)) return true;
    const std::string text = "The selected Time Zone has a Daylight Savings Time shift of " +
                             std::to_string(TimeZone.DaylightBias(0)) +
                             " minutes. You have chosen to override this "
                             "setting which implies that the data remains on standard time year round, or "
                             "that it has been 'padded' with the appropriate number of data points. "
                             "Do you want to keep this setting?";
    return ui::prompts().MsgBox(text, ui::mb::YesNo, "Check time zone and/or DST setting...") == ui::mb::Yes;
}

}  // namespace modTimeZone
