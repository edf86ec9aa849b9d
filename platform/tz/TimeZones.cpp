/*
 * Presents ICU's time zone data in the form Windows programs expect: as registry keys under the
 * time zone paths, and as the answer of GetTimeZoneInformation. Both go through one shared
 * Catalog, which lists the Windows zone names once and works out a zone's yearly rules when that
 * zone is first looked up. The registry provider turns those records into value bytes, with
 * EncodeTzi laying out the binary rule. Registry readers see the keys only after
 * InstallTimeZoneProvider has run, while GetTimeZoneInformation needs no such call.
 */
#include "platform/tz/TimeZones.h"

#include <unicode/strenum.h>
#include <unicode/timezone.h>
#include <unicode/unistr.h>

#include <algorithm>
#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <map>
#include <memory>
#include <mutex>
#include <vector>

#include "platform/oleaut/Strings.h"
#include "platform/registry/Registry.h"
#include "platform/tz/ZoneRules.h"

namespace tz {

namespace {

constexpr const char* kDynamicDst = "Dynamic DST";

std::string Utf8(const icu::UnicodeString& s) {
    std::string out;
    s.toUTF8String(out);
    return out;
}

// The clamp keeps the result usable as an index into Zone::years even when the clock is outside
// the covered years. gmtime_r fills a local struct, so threads do not share a buffer.
int CurrentYear() {
    std::time_t now = std::time(nullptr);
    std::tm utc{};
    gmtime_r(&now, &utc);
    return std::clamp(utc.tm_year + 1900, kFirstYear, kLastYear);
}

// The text stays in UTF-8 and gets one zero byte at the end, so "UTC" gives 4 bytes and an empty
// text gives 1.
std::vector<std::uint8_t> SzData(const std::string& s) {
    std::vector<std::uint8_t> d(s.begin(), s.end());
    d.push_back(0);
    return d;
}

// Lowest byte first, whatever the machine's own order: 2007 (0x7D7) becomes D7 07 00 00.
std::vector<std::uint8_t> DwordData(std::uint32_t v) {
    return {static_cast<std::uint8_t>(v), static_cast<std::uint8_t>(v >> 8), static_cast<std::uint8_t>(v >> 16),
            static_cast<std::uint8_t>(v >> 24)};
}

std::vector<std::uint8_t> TziData(const Tzi& t) {
    auto a = EncodeTzi(t);
    return {a.begin(), a.end()};
}

// One zone's key, computed on first use.
struct Zone {
    // The Windows name in its normal spelling; lookups go through the lower-case copy in
    // Catalog::index_.
    std::string key;
    std::string iana;
    bool built = false;
    std::string display, std, dlt;
    // The rule of the year in which the record was built. It is not refreshed when a running
    // program passes into a new year.
    Tzi tzi;
    std::vector<Tzi> years;  // kFirstYear..kLastYear; empty when every year has the same rule
};

// Public methods take the mutex, while LoadNames and Build expect it to be held. The mutex is not
// recursive, so neither of them may call a public method.
class Catalog {
public:
    // The catalog is never deleted, so records handed out by Find stay usable even while other
    // static objects are destroyed at exit.
    static Catalog& Get() {
        static Catalog* c = new Catalog;
        return *c;
    }

    std::vector<std::string> Names() {
        std::lock_guard lock(mutex_);
        LoadNames();
        std::vector<std::string> out;
        out.reserve(zones_.size());
        for (const auto& z : zones_) out.push_back(z.key);
        return out;
    }

    // The zone's record, built if needed; null for an unknown name. The list is
    // made once and a built record never changes, so the record stays valid and
    // may be read without the lock (a zone load reads it once for every year).
    const Zone* Find(std::string_view name) {
        std::lock_guard lock(mutex_);
        LoadNames();
        auto it = index_.find(vbstr::LCase(std::string(name)));
        if (it == index_.end()) return nullptr;
        Zone& z = zones_[it->second];
        Build(z);
        return &z;
    }

    // The Windows name of an IANA zone ("" when there is none).
    std::string WindowsName(const std::string& iana) {
        UErrorCode ec = U_ZERO_ERROR;
        icu::UnicodeString canonical, win;
        // Aliases are resolved first, so US/Eastern is looked up as America/New_York. This part
        // runs before the lock because it does not touch the catalog's own data.
        icu::TimeZone::getCanonicalID(icu::UnicodeString::fromUTF8(iana), canonical, ec);
        if (U_FAILURE(ec)) return {};
        icu::TimeZone::getWindowsID(canonical, win, ec);
        if (U_FAILURE(ec)) return {};
        std::string name = Utf8(win);
        std::lock_guard lock(mutex_);
        LoadNames();
        // Only names the catalog holds are returned, so a later Find with the result succeeds. A
        // zone without a Windows name leaves an empty text, which is never in the index.
        return index_.count(vbstr::LCase(name)) ? name : std::string();
    }

private:
    void LoadNames() {
        if (loaded_) return;
        // Set before the work, so a failed enumeration is not tried again; the list then holds
        // what was found so far, and UTC is still added below.
        loaded_ = true;
        UErrorCode ec = U_ZERO_ERROR;
        std::unique_ptr<icu::StringEnumeration> ids(icu::TimeZone::createEnumeration(ec));
        // Many IANA zones share one Windows name, for example Europe/Berlin and Europe/Rome;
        // emplace keeps the first and ignores the rest. The map's order also becomes the order of
        // zones_.
        std::map<std::string, std::string> byFold;  // folded name -> name
        const icu::UnicodeString* id;
        while (ids && U_SUCCESS(ec) && (id = ids->snext(ec)) != nullptr) {
            // A separate code for each id: a failure here skips that id, while a failure in ec
            // would end the loop.
            UErrorCode e2 = U_ZERO_ERROR;
            icu::UnicodeString win;
            icu::TimeZone::getWindowsID(*id, win, e2);
            if (U_SUCCESS(e2) && !win.isEmpty()) {
                std::string name = Utf8(win);
                byFold.emplace(vbstr::LCase(name), name);
            }
        }
        byFold.emplace("utc", "UTC");
        // Sorted by name, as the Windows registry lists them.
        for (const auto& [fold, name] : byFold) {
            Zone z;
            z.key = name;
            UErrorCode e2 = U_ZERO_ERROR;
            icu::UnicodeString iana;
            // The null region asks for the default zone of the Windows name, not the one for a
            // certain country.
            icu::TimeZone::getIDForWindowsID(icu::UnicodeString::fromUTF8(name), nullptr, iana, e2);
            z.iana = U_SUCCESS(e2) && !iana.isEmpty() ? Utf8(iana) : (name == "UTC" ? "Etc/UTC" : "");
            if (z.iana.empty()) continue;
            // Must come before the push: zones_.size() is then the position the new zone is about
            // to take.
            index_.emplace(fold, zones_.size());
            zones_.push_back(std::move(z));
        }
    }

    void Build(Zone& z) {
        if (z.built) return;
        z.built = true;
        std::unique_ptr<icu::TimeZone> zone(icu::TimeZone::createTimeZone(icu::UnicodeString::fromUTF8(z.iana)));
        // Yearly rules can be read only from a BasicTimeZone. For another kind the rule keeps its
        // default values and years stays empty.
        auto* basic = dynamic_cast<icu::BasicTimeZone*>(zone.get());
        z.std = z.key;
        z.dlt = z.key;
        // Skips the leading space and replaces the 8 letters of "Standard", so "Eastern Standard
        // Time" gives "Eastern Daylight Time". A name without that ending, such as UTC, is used
        // for both.
        if (auto pos = z.dlt.find(" Standard Time"); pos != std::string::npos) z.dlt.replace(pos + 1, 8, "Daylight");
        if (basic) {
            for (int y = kFirstYear; y <= kLastYear; ++y) z.years.push_back(detail::YearRule(*basic, y));
            z.tzi = z.years[static_cast<std::size_t>(CurrentYear() - kFirstYear)];
            // When no year differs from the current rule the list is dropped, and the provider
            // reads an empty list as "no Dynamic DST subkey".
            if (std::all_of(z.years.begin(), z.years.end(), [&](const Tzi& t) { return t == z.tzi; }))
                z.years.clear();
        }
        z.display = detail::DisplayText(*zone, z.key, z.tzi.Bias);
    }

    std::mutex mutex_;
    bool loaded_ = false;
    std::vector<Zone> zones_;
    std::map<std::string, std::size_t> index_;  // lower-case name -> zone
};


// Paths are relative to the registered key: no part is the key itself, one part a zone, two parts
// its Dynamic DST subkey. The methods must agree on when that subkey exists, which is when the
// zone's years are not empty.
class TimeZoneProvider : public reg::Provider {
public:
    bool KeyExists(std::string_view path) override {
        auto parts = reg::SplitKeyPath(path);
        if (parts.empty()) return true;
        // Deeper paths are refused before the lookup, so they never cause a zone to be built.
        const Zone* z = parts.size() > 2 ? nullptr : Catalog::Get().Find(parts[0]);
        if (!z) return false;
        return parts.size() == 1 || (reg::NamesEqual(parts[1], kDynamicDst) && !z->years.empty());
    }

    std::vector<std::string> SubKeys(std::string_view path) override {
        auto parts = reg::SplitKeyPath(path);
        if (parts.empty()) return Catalog::Get().Names();
        const Zone* z = parts.size() == 1 ? Catalog::Get().Find(parts[0]) : nullptr;
        if (z && !z->years.empty()) return {kDynamicDst};
        return {};
    }

    std::vector<reg::Value> Values(std::string_view path) override {
        auto parts = reg::SplitKeyPath(path);
        const Zone* found = parts.empty() || parts.size() > 2 ? nullptr : Catalog::Get().Find(parts[0]);
        if (!found) return {};
        const Zone& z = *found;
        if (parts.size() == 1) {
            return {{"Display", reg::REG_SZ, SzData(z.display)},
                    {"Dlt", reg::REG_SZ, SzData(z.dlt)},
                    {"Std", reg::REG_SZ, SzData(z.std)},
                    {"TZI", reg::REG_BINARY, TziData(z.tzi)}};
        }
        if (!reg::NamesEqual(parts[1], kDynamicDst) || z.years.empty()) return {};
        std::vector<reg::Value> out;
        out.push_back({"FirstEntry", reg::REG_DWORD, DwordData(kFirstYear)});
        out.push_back({"LastEntry", reg::REG_DWORD, DwordData(kLastYear)});
        for (int y = kFirstYear; y <= kLastYear; ++y)
            out.push_back({std::to_string(y), reg::REG_BINARY, TziData(z.years[static_cast<std::size_t>(y - kFirstYear)])});
        return out;
    }

    bool GetValue(std::string_view path, std::string_view name, reg::Value* value) override {
        auto parts = reg::SplitKeyPath(path);
        // A year of "Dynamic DST" directly, without building the whole list.
        if (parts.size() == 2 && reg::NamesEqual(parts[1], kDynamicDst) && !name.empty() &&
            std::all_of(name.begin(), name.end(), [](char c) { return c >= '0' && c <= '9'; }) && name.size() <= 4) {
            const Zone* z = Catalog::Get().Find(parts[0]);
            if (!z || z->years.empty()) return false;
            int y = std::stoi(std::string(name));
            // The limit of four digits above keeps stoi in range. Printing the number back rejects
            // leading zeros: "0012" gives 12, which is not the same name.
            if (y < kFirstYear || y > kLastYear || std::to_string(y) != name) return false;
            if (value) *value = {std::string(name), reg::REG_BINARY, TziData(z->years[static_cast<std::size_t>(y - kFirstYear)])};
            return true;
        }
        // Other names, FirstEntry and LastEntry among them, take the base class's general way.
        return Provider::GetValue(path, name, value);
    }
};

// Takes what follows "/zoneinfo/" (10 characters) and drops a posix/ or right/ folder:
// /usr/share/zoneinfo/posix/Europe/Paris gives Europe/Paris. A path without that folder gives "".
std::string FromZoneinfoPath(const std::string& path) {
    auto pos = path.find("/zoneinfo/");
    if (pos == std::string::npos) return {};
    std::string id = path.substr(pos + 10);
    for (const char* prefix : {"posix/", "right/"})
        if (id.rfind(prefix, 0) == 0) id.erase(0, std::char_traits<char>::length(prefix));
    return id;
}

std::string ZoneFromFile(const std::string& file) {
    std::error_code ec;
    auto link = std::filesystem::read_symlink(file, ec);
    // The link's own target is tried before the fully resolved path, because the zone file may
    // itself be a link to a zone of another name. From /etc/localtime,
    // ../usr/share/zoneinfo/Europe/Paris is joined to /etc and then normalised, without touching
    // the disk.
    if (!ec) {
        if (link.is_relative()) link = std::filesystem::path(file).parent_path() / link;
        if (auto id = FromZoneinfoPath(link.lexically_normal().string()); !id.empty()) return id;
    }
    auto target = std::filesystem::canonical(file, ec);
    return ec ? std::string() : FromZoneinfoPath(target.string());
}

// The machine's IANA zone id, "" when it cannot be told.
std::string MachineZoneId() {
    if (const char* env = std::getenv("TZ")) {
        std::string s = env;
        if (s.empty()) return "Etc/UTC";  // as the C library reads an empty TZ
        if (s[0] == ':') s.erase(0, 1);
        if (!s.empty() && s[0] == '/') return ZoneFromFile(s);
        // Returned unchecked: a text without a Windows counterpart makes GetTimeZoneInformation
        // answer TIME_ZONE_ID_INVALID.
        return s;
    }
    if (auto id = ZoneFromFile("/etc/localtime"); !id.empty()) return id;
    std::ifstream tzfile("/etc/timezone");
    std::string line;
    if (tzfile && std::getline(tzfile, line)) {
        // For a line of blanks only, find_last_not_of gives npos, and adding 1 wraps to 0, so the
        // whole line is erased.
        line.erase(line.find_last_not_of(" \t\r") + 1);
        if (!line.empty()) return line;
    }
    std::unique_ptr<icu::TimeZone> host(icu::TimeZone::detectHostTimeZone());
    icu::UnicodeString id;
    if (host) host->getID(id);
    return Utf8(id);
}

}  // namespace

// Writes 44 bytes: three 32-bit biases, then two dates of eight 16-bit fields. Shifts fix the
// order as lowest byte first, and going through unsigned keeps negative values exact: -60 becomes
// C4 FF FF FF.
std::array<std::uint8_t, kTziSize> EncodeTzi(const Tzi& t) {
    std::array<std::uint8_t, kTziSize> out{};
    std::size_t pos = 0;
    auto put32 = [&](std::int32_t v) {
        auto u = static_cast<std::uint32_t>(v);
        for (int i = 0; i < 4; ++i) out[pos++] = static_cast<std::uint8_t>(u >> (8 * i));
    };
    auto put16 = [&](std::uint16_t v) {
        out[pos++] = static_cast<std::uint8_t>(v);
        out[pos++] = static_cast<std::uint8_t>(v >> 8);
    };
    auto putTime = [&](const SystemTime& s) {
        // The day of the week comes before the day of the month; DecodeTzi reads the fields in
        // this same order, so the two lists must change together.
        for (auto v : {s.wYear, s.wMonth, s.wDayOfWeek, s.wDay, s.wHour, s.wMinute, s.wSecond, s.wMilliseconds})
            put16(v);
    };
    put32(t.Bias);
    put32(t.StandardBias);
    put32(t.DaylightBias);
    putTime(t.StandardDate);
    putTime(t.DaylightDate);
    return out;
}

// The reverse of EncodeTzi. Short or null input is refused before anything is written to t; bytes
// beyond kTziSize are ignored.
bool DecodeTzi(const std::uint8_t* data, std::size_t size, Tzi* t) {
    if (!data || size < kTziSize || !t) return false;
    std::size_t pos = 0;
    auto get32 = [&] {
        std::uint32_t u = 0;
        // Each byte is widened before the shift, since a high byte moved up by 24 would not fit a
        // signed int.
        for (int i = 0; i < 4; ++i) u |= static_cast<std::uint32_t>(data[pos++]) << (8 * i);
        return static_cast<std::int32_t>(u);
    };
    auto get16 = [&] {
        std::uint16_t v = static_cast<std::uint16_t>(data[pos] | (data[pos + 1] << 8));
        pos += 2;
        return v;
    };
    auto getTime = [&](SystemTime& s) {
        for (auto* f : {&s.wYear, &s.wMonth, &s.wDayOfWeek, &s.wDay, &s.wHour, &s.wMinute, &s.wSecond,
                        &s.wMilliseconds})
            *f = get16();
    };
    t->Bias = get32();
    t->StandardBias = get32();
    t->DaylightBias = get32();
    getTime(t->StandardDate);
    getTime(t->DaylightDate);
    return true;
}

void InstallTimeZoneProvider() {
    static std::once_flag once;
    static std::shared_ptr<TimeZoneProvider> provider;
    // The provider is made once and shared by both keys, but the registrations below run on every
    // call.
    std::call_once(once, [] { provider = std::make_shared<TimeZoneProvider>(); });
    reg::RegisterProvider(reg::HKEY_LOCAL_MACHINE, kTimeZonesKey, provider);
    reg::RegisterProvider(reg::HKEY_LOCAL_MACHINE, kTimeZonesKeyWin9x, provider);
}

// The zone is looked up afresh on each call, so a changed TZ is noticed. Whenever the answer is
// TIME_ZONE_ID_INVALID, info is left untouched.
std::uint32_t GetTimeZoneInformation(TimeZoneInformation* info) {
    if (!info) return TIME_ZONE_ID_INVALID;
    std::string iana = MachineZoneId();
    if (iana.empty()) return TIME_ZONE_ID_INVALID;
    Catalog& catalog = Catalog::Get();
    std::string key = catalog.WindowsName(iana);
    const Zone* found = key.empty() ? nullptr : catalog.Find(key);
    if (!found) return TIME_ZONE_ID_INVALID;
    const Zone& z = *found;

    TimeZoneInformation r;
    r.KeyName = z.key;
    r.StandardName = z.std;
    r.DaylightName = z.dlt;
    r.Bias = z.tzi.Bias;
    r.StandardBias = z.tzi.StandardBias;
    r.DaylightBias = z.tzi.DaylightBias;
    r.StandardDate = z.tzi.StandardDate;
    r.DaylightDate = z.tzi.DaylightDate;
    *info = std::move(r);
    // Month 0 means the current rule has no daylight time. The answer is then UNKNOWN, although
    // info has been filled in.
    if (z.tzi.DaylightDate.wMonth == 0) return TIME_ZONE_ID_UNKNOWN;
    // Whether daylight time is on now is asked of the machine's own zone, while the rules above
    // come from the default zone of its Windows name. ICU counts time in milliseconds, hence the
    // factor of 1000.
    std::unique_ptr<icu::TimeZone> zone(icu::TimeZone::createTimeZone(icu::UnicodeString::fromUTF8(iana)));
    UErrorCode ec = U_ZERO_ERROR;
    bool daylight = zone->inDaylightTime(static_cast<UDate>(std::time(nullptr)) * 1000.0, ec);
    return U_SUCCESS(ec) && daylight ? TIME_ZONE_ID_DAYLIGHT : TIME_ZONE_ID_STANDARD;
}

}  // namespace tz
