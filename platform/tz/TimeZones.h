#pragma once
// The Windows time-zone database, synthesised from ICU and served read-only in the
// registry's local-machine hive:
//   <kTimeZonesKey>\<zone>               "Display", "Dlt", "Std" (REG_SZ), "TZI" (REG_BINARY, 44 bytes)
//   <kTimeZonesKey>\<zone>\Dynamic DST   "FirstEntry", "LastEntry" (REG_DWORD), "<year>" (TZI)
// Zones are the Windows zone names of ICU's mapping plus "UTC"; "Std" is always the
// zone's key name, so a stored standard name opens its key again. "Dynamic DST" is
// present for zones whose rules changed between kFirstYear and kLastYear.
#include <array>
#include <cstddef>
#include <cstdint>
#include <string>

namespace tz {

inline constexpr const char* kTimeZonesKey = "Software\\Microsoft\\Windows NT\\CurrentVersion\\Time Zones";
// The layout of the older Windows family, served the same way.
inline constexpr const char* kTimeZonesKeyWin9x = "Software\\Microsoft\\Windows\\CurrentVersion\\Time Zones";
inline constexpr int kFirstYear = 1970;
// Each year has its own record up to here: a rule such as "the Sunday on or after
// the 2nd" (Chile) or "the Friday on or after the 23rd" (Israel) is a different
// n-th weekday from year to year, so no one year's record serves the later ones.
inline constexpr int kLastYear = 2100;

// A transition rule. wYear 0: the wDay-th (5 = last) weekday wDayOfWeek (0 = Sunday)
// of wMonth at the given wall-clock time; wMonth 0: no transition.
struct SystemTime {
    std::uint16_t wYear = 0;
    std::uint16_t wMonth = 0;
    std::uint16_t wDayOfWeek = 0;
    std::uint16_t wDay = 0;
    std::uint16_t wHour = 0;
    std::uint16_t wMinute = 0;
    std::uint16_t wSecond = 0;
    std::uint16_t wMilliseconds = 0;
    bool operator==(const SystemTime&) const = default;
};

// The "TZI" record. Bias: minutes west of UTC (UTC = local standard time + Bias).
// DaylightDate is a standard-time clock reading, StandardDate a daylight-time one.
struct Tzi {
    std::int32_t Bias = 0;
    std::int32_t StandardBias = 0;
    std::int32_t DaylightBias = 0;
    SystemTime StandardDate;
    SystemTime DaylightDate;
    bool operator==(const Tzi&) const = default;
};

inline constexpr std::size_t kTziSize = 44;
// Little-endian, field order as above.
std::array<std::uint8_t, kTziSize> EncodeTzi(const Tzi& tzi);
bool DecodeTzi(const std::uint8_t* data, std::size_t size, Tzi* tzi);

// Mounts the database in the registry at both key paths. Cheap and idempotent: the
// zone list and each zone's rules are computed when first read.
void InstallTimeZoneProvider();

// The machine's zone, as Windows' GetTimeZoneInformation reports it.
inline constexpr std::uint32_t TIME_ZONE_ID_UNKNOWN = 0;   // zone without daylight time
inline constexpr std::uint32_t TIME_ZONE_ID_STANDARD = 1;
inline constexpr std::uint32_t TIME_ZONE_ID_DAYLIGHT = 2;
inline constexpr std::uint32_t TIME_ZONE_ID_INVALID = 0xFFFFFFFFu;

struct TimeZoneInformation {
    std::int32_t Bias = 0;
    std::string StandardName;   // equals KeyName
    SystemTime StandardDate;
    std::int32_t StandardBias = 0;
    std::string DaylightName;
    SystemTime DaylightDate;
    std::int32_t DaylightBias = 0;
    std::string KeyName;        // the zone's key below kTimeZonesKey
};

// From TZ (":Area/City", "Area/City", a zoneinfo path, "" for UTC) or else
// /etc/localtime (/etc/timezone), mapped to its Windows zone; the rule is the zone's
// "TZI" for the current year. TIME_ZONE_ID_INVALID when the zone is unknown or has
// no Windows name.
std::uint32_t GetTimeZoneInformation(TimeZoneInformation* info);

}  // namespace tz
