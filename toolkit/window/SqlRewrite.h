#pragma once
// The report bridge's text work without Qt or the engine, so it can be tested
// and fuzzed alone: which connection a table name belongs to, a table's new
// location, and the rewriting of a report's SQL (FROM entries pointed at the
// connection's database, the application's condition added to WHERE).
#include <functional>
#include <string>
#include <string_view>
#include <vector>

namespace tk::report {

// Job flags that steer the choice of connection.
constexpr unsigned kAllConnection0 = 0x04, kAllConnection0OneLogOn = 0x08, kQualifierEnds = 0x10,
                   kQualifierEquals = 0x20;

// The index of the connection a table name belongs to: 0 unless flag 0x10 or
// 0x20 applies (and not 0x04 or 0x08) and the text holds the delimiter; then
// the first connection whose qualifier ends (0x10) or equals (0x20) the text's
// part before the delimiter, ignoring case; 0 when none does.
int ChooseConnection(unsigned flags, const std::vector<std::string>& qualifiers, std::string_view text,
                     char delimiter);

// A table location "db.owner.table" moved to the database (or, on Oracle, the
// user) name: name, then ".dbo" unless the old location holds ".dbo.", then the
// old location from its first ".". Locations without "." stay as they are.
std::string NewTableLocation(std::string_view location, std::string_view name);

// The database (or user) name of the connection a FROM entry belongs to; the
// text is the entry after its opening quote, the delimiter the closing quote.
// False when that connection cannot be used.
using NameForTable = std::function<bool(std::string_view text, char delimiter, std::string* name)>;

struct Rewrite {
    bool ok = false;
    std::string sql;          // the new query (ok)
    const char* failure = nullptr;  // the failure text (not ok)
};

// Rewrites a report's query. The FROM clause's entries name the chosen
// connection's database (a repeated entry is dropped); a non-empty condition
// (when applyCondition) is and-ed to the WHERE part, or added as " where ...".
Rewrite RewriteQuery(std::string_view query, std::string_view condition, bool applyCondition,
                     const NameForTable& nameFor);

}  // namespace tk::report
