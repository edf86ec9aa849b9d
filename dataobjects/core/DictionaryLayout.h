#pragma once
// The description of the ID database's tables, read from rows of the main
// database's `configuration` table ("idw", "idwdescription", "import"). The
// reading is a pure function over the rows, so it is tested and fuzzed without
// a database; DataDictionary (Dictionary.h) feeds it the rows.
#include <array>
#include <cstdint>
#include <string>
#include <vector>

namespace tessor {

struct ConfigurationRow {
    std::string name;
    std::int32_t majid = 0;
    std::int32_t minid = 0;
    std::string cvalue;
};

// Column kinds (bit set; ARRAY is normal | array).
enum : std::uint8_t { kDictNormal = 1, kDictKey = 2, kDictArray = 4 };

struct DictionaryColumn {
    // An array column's name is a pattern ending in "%d".
    std::string name;
    std::int16_t cType = 0;  // ODBC C type
    std::uint8_t kind = 0;
    std::int16_t size1 = 0;  // CHAR: precision (-3 for NTS), else 0
    std::int16_t size2 = 0;  // CHAR: precision (-2 for NTS); ARRAY: the array length
};

struct DictionaryTableDescription {
    std::string name;
    std::vector<DictionaryColumn> columns;
};

// The "idwdescription" minor ids: table roles, column roles and settings.
enum DictionaryRole : int {
    kRoleIntervalTable = 3, kRoleIntervalValue = 4, kRoleIntervalStatus = 5, kRoleIntervalRecorder = 6,
    kRoleIntervalTime = 8, kRoleIntervalChannel = 9,
    kRoleChannelTable = 11, kRoleChannelNumber = 12, kRoleChannelPhysical = 13, kRoleChannelRecorder = 14,
    kRoleChannelUom = 15, kRoleChannelFirstTime = 16, kRoleChannelLastTime = 17, kRoleChannelPulseMultiplier = 18,
    kRoleChannelPulseOffset = 19, kRoleChannelMeterMultiplier = 20, kRoleChannelFlag = 21, kRoleChannelBillSet = 22,
    kRoleChannelDescription = 37, kRoleChannelVirtual = 38, kRoleChannelEffectiveStart = 40,
    kRoleChannelEffectiveEnd = 41, kRoleChannelOptional = 42, kRoleChannelType = 43,
    kRoleThirdTable = 23, kRoleIntervalLength = 24,
    kRoleRecorderTable = 26, kRoleRecorderLink = 27, kRoleRecorderIdText = 28, kRoleRecorderType = 29,
    kRoleRecorderAccount = 36, kRoleRecorderChannels = 39,
    kRoleMapTable = 30, kRoleMapRecorder = 31, kRoleMapLink = 32,
    kRoleSixthTable = 33, kRoleSixthKey = 34, kRoleSixthValue = 35,
    kRoleCount = 44,
};
enum : int { kSettingValuesPerRow = 0, kSettingPulses = 1, kSettingMapTable = 2, kSettingIntervalUnit = 25 };
// Interval length units (setting 25).
enum : std::int32_t { kSecPerInt = 0, kMinPerInt = 1, kIntPerHour = 2, kIntPerDay = 3 };

struct DictionaryLayout {
    std::vector<DictionaryTableDescription> tables;
    bool valid = true;
    // By role number: a table index for table roles, a column index of the
    // group's table for column roles; -1 none.
    std::array<std::int32_t, kRoleCount> roles;
    std::int32_t valuesPerRow = 0;
    std::int32_t pulses = 0;
    std::int32_t mapTable = 0;
    std::int32_t intervalUnit = 0;
    std::int32_t importZone = -1;
    // Every reading error in order; the dictionary is invalid when there is one.
    std::vector<std::string> messages;

    DictionaryLayout() { roles.fill(-1); }
    std::int32_t Role(int role) const { return role >= 0 && role < kRoleCount ? roles[role] : -1; }
    // The table of a table role; null when unresolved.
    const DictionaryTableDescription* Table(int tableRole) const;
    // The column of a column role in its group's table; null when unresolved.
    const DictionaryColumn* Column(int tableRole, int columnRole) const;
};

// Reads the description from the rows (any order; names compared without
// case, as the server compares them). `version` is the database version
// (roles 40 and 41 from 93, 43 from 124).
DictionaryLayout ParseDictionary(const std::vector<ConfigurationRow>& rows, std::int32_t version);

// A name that SQL may take as it stands: a letter or '_', then letters,
// digits or '_', at most 63 characters.
bool IsPlainIdentifier(const std::string& name);

// Seconds of an interval; -1 for an unknown unit.
std::int32_t IntervalLengthSeconds(std::int32_t value, std::int32_t unit);

}  // namespace tessor
