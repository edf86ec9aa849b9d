/*
 * Turns the configuration rows into a DictionaryLayout: tables with their columns, the index of
 * the table or column that plays each role, and a few settings. ParseDictionary sorts the rows by
 * name with DfnRows and hands them to Parser, whose Run goes through tables, table roles, column
 * roles and settings in that order. Each stage relies on the one before, so a failed stage ends
 * the run. Errors collect as messages in the layout and clear its valid flag. Afterwards Table and
 * Column turn roles into pointers, or null where a role is not filled.
 */
#include "dataobjects/core/DictionaryLayout.h"

#include <algorithm>
#include <cctype>
#include <climits>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <map>

namespace tessor {

namespace {

// The cast to unsigned char is needed because tolower is undefined for negative values, which a
// plain char can hold for bytes outside ASCII.
std::string LowerDfn(std::string s) {
    for (char& c : s) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return s;
}

// A cvalue ends at its first line break.
std::string FirstLineOf(const std::string& v) { return v.substr(0, v.find_first_of("\r\n")); }

// Arguments go straight to snprintf, so strings must be passed as c_str() and numbers must fit the
// format. Texts beyond 511 characters are cut, not overrun.
template <typename... A>
std::string DfnText(const char* format, A... args) {
    char buf[512];
    std::snprintf(buf, sizeof buf, format, args...);
    return buf;
}

// The rows by name, each name's rows in (majid, minid) order as the reading
// selects them.
struct DfnRows {
    // These point into the vector given to the constructor, which therefore has to outlive this
    // object and stay unchanged.
    std::vector<const ConfigurationRow*> idw, description, import;

    explicit DfnRows(const std::vector<ConfigurationRow>& rows) {
        for (const ConfigurationRow& r : rows) {
            // Names are compared without regard to case, and rows with other names are ignored.
            const std::string n = LowerDfn(r.name);
            if (n == "idw") idw.push_back(&r);
            else if (n == "idwdescription") description.push_back(&r);
            else if (n == "import") import.push_back(&r);
        }
        // A stable sort keeps rows with equal majid and minid in their input order, so Find
        // returns the one that was read first.
        for (auto* list : {&idw, &description, &import})
            std::stable_sort(list->begin(), list->end(), [](const ConfigurationRow* a, const ConfigurationRow* b) {
                return a->majid != b->majid ? a->majid < b->majid : a->minid < b->minid;
            });
    }
    static const ConfigurationRow* Find(const std::vector<const ConfigurationRow*>& list, int majid, int minid) {
        for (const ConfigurationRow* r : list)
            if (r->majid == majid && r->minid == minid) return r;
        return nullptr;
    }
};

// atoi without its overflow: out-of-range texts clamp.
int Atoi(const std::string& t) {
    // Text without leading digits gives 0 and "12abc" gives 12. The counts are range-checked by
    // their callers, which is where such a 0 is turned into an error.
    const long long v = std::strtoll(t.c_str(), nullptr, 10);
    return static_cast<int>(std::clamp<long long>(v, INT32_MIN, INT32_MAX));
}

bool Blank(char c) { return c == ',' || c == ' ' || c == '\t'; }

// Commas, spaces and tabs separate alike and a run of them counts as one, so "Rid, SLONG,,key"
// gives three tokens and an empty token never occurs.
std::vector<std::string> Tokens(const std::string& text) {
    std::vector<std::string> out;
    size_t i = 0;
    while (i < text.size()) {
        while (i < text.size() && Blank(text[i])) ++i;
        size_t j = i;
        while (j < text.size() && !Blank(text[j])) ++j;
        // Blanks at the end of the text leave i and j equal, and no token is added for them.
        if (j > i) out.push_back(text.substr(i, j - i));
        i = j;
    }
    return out;
}

// A positive decimal number that fits a 16-bit size.
bool SmallNumber(const std::string& t, std::int16_t* out) {
    // The limit of five characters keeps strtol far from overflow. Signs are refused along with
    // other non-digits, and of the numbers that remain 0 and 32768 fail the range test below.
    if (t.empty() || t.size() > 5) return false;
    for (char c : t)
        if (c < '0' || c > '9') return false;
    const long v = std::strtol(t.c_str(), nullptr, 10);
    if (v < 1 || v > 32767) return false;
    *out = static_cast<std::int16_t>(v);
    return true;
}

// The result is written only on a match, so an unknown name leaves the caller's value untouched.
bool DfnColumnType(const std::string& token, std::int16_t* cType) {
    static const std::pair<const char*, std::int16_t> kTypes[] = {
        {"CHAR", 1},     {"STINY", -26}, {"UTINY", -28}, {"SSHORT", -15}, {"USHORT", -17}, {"SLONG", -16},
        {"ULONG", -18},  {"FLOAT", 7},   {"DOUBLE", 8},  {"DATE", 9},     {"TIME", 10},    {"TIMESTAMP", 11}};
    const std::string u = LowerDfn(token);
    for (const auto& [name, code] : kTypes)
        if (u == LowerDfn(name)) {
            *cType = code;
            return true;
        }
    return false;
}

// An array also carries the normal bit, 1 and 4 making 5, so code that asks for arrays must test
// the bit and not compare the whole value.
bool Kind(const std::string& token, std::uint8_t* kind) {
    const std::string u = LowerDfn(token);
    if (u == "key") *kind = kDictKey;
    else if (u == "normal") *kind = kDictNormal;
    else if (u == "array") *kind = kDictNormal | kDictArray;
    else return false;
    return true;
}

bool EndsWithPattern(const std::string& n) { return n.size() >= 2 && n.compare(n.size() - 2, 2, "%d") == 0; }

struct Parser {
    const DfnRows& rows;
    DictionaryLayout& out;

    // Returns false in all cases, so a caller can record the message and give up in one return, or
    // note the failure in a flag and carry on looking for more.
    bool Fail(std::string message) {
        out.messages.push_back(std::move(message));
        out.valid = false;
        return false;
    }

    // Reads "name type kind", then a string length for CHAR and an element count for an array;
    // further tokens are ignored. "Val SLONG array 24" becomes the name Val%d with type -16, kind
    // 5 and size2 24. The checks follow the order of the tokens, so the message names the first
    // thing wrong.
    bool Column(const DictionaryTableDescription& table, int k, int minid, const std::string& cvalue,
                DictionaryColumn* col) {
        const std::vector<std::string> t = Tokens(cvalue);
        const std::string badly = DfnText("Badly formed cvalue in DFN for name='%s', majid=%d, minid=%d", "idw", k, minid);
        if (t.empty()) return Fail(badly);
        col->name = t[0];
        if (t.size() < 2) return Fail(badly);
        if (!DfnColumnType(t[1], &col->cType))
            return Fail(DfnText("Unknown column data type '%s' for column '%s' in table '%s'", t[1].c_str(),
                             col->name.c_str(), table.name.c_str()));
        if (t.size() < 3) return Fail(badly);
        if (!Kind(t[2], &col->kind))
            return Fail(DfnText("Unknown column type '%s' for column '%s' in table '%s'", t[2].c_str(),
                             col->name.c_str(), table.name.c_str()));
        // The name goes into SQL: only a plain identifier may.
        const bool array = col->kind & kDictArray;
        // An array's name may be written with or without its "%d" ending. The ending is taken off
        // for the check, since a percent sign is never part of a plain identifier.
        const std::string bare =
            array && EndsWithPattern(col->name) ? col->name.substr(0, col->name.size() - 2) : col->name;
        // An array's bare name may have 61 characters, so that with the two of "%d" it stays
        // within the 63 that IsPlainIdentifier allows.
        if (!IsPlainIdentifier(bare) || (array && bare.size() > 61))
            return Fail(DfnText("Column name '%s' in table '%s' is not a plain identifier (DFN name='%s', majid=%d, "
                             "minid=%d)",
                             col->name.c_str(), table.name.c_str(), "idw", k, minid));
        // Index of the next optional token. CHAR uses one up, so an array's count is the fourth
        // token for a number and the fifth for a string.
        size_t next = 3;
        if (col->cType == 1) {
            if (t.size() <= next)
                return Fail(DfnText("Badly formed cvalue in DFN (no string length) for name='%s', majid=%d, minid=%d",
                                 "idw", k, minid));
            const std::string& p = t[next++];
            if (LowerDfn(p) == "nts") {
                col->size1 = -3;
                col->size2 = -2;
            } else if (SmallNumber(p, &col->size1)) {
                // A later array count replaces size2: "Nm CHAR array 10 4" ends with size1 10 and
                // size2 4.
                col->size2 = col->size1;
            } else {
                return Fail(DfnText("Invalid column precision '%s' for column '%s' in table '%s'", p.c_str(),
                                 col->name.c_str(), table.name.c_str()));
            }
        }
        if (array) {
            if (t.size() <= next)
                return Fail(DfnText("Badly formed cvalue in DFN (no array length) for name='%s', majid=%d, minid=%d",
                                 "idw", k, minid));
            const std::string& n = t[next];
            if (!SmallNumber(n, &col->size2))
                return Fail(DfnText("Invalid column array length '%s' for column '%s' in table '%s'", n.c_str(),
                                 col->name.c_str(), table.name.c_str()));
            // Both spellings end up with exactly one "%d", which ColumnRoles counts on when it
            // takes two characters off an array's name.
            if (!EndsWithPattern(col->name)) col->name += "%d";
        }
        return true;
    }

    // The rows of one majid describe one table: the first holds its name, minid 1 the number of
    // columns, and minid 2 onwards one column each. They arrive sorted by minid from DfnRows.
    bool Table(int k) {
        std::vector<const ConfigurationRow*> list;
        for (const ConfigurationRow* r : rows.idw)
            if (r->majid == k) list.push_back(r);
        if (list.empty()) return Fail(DfnText("Unable to find DFN table description where name='%s', majid=%d", "idw", k));
        DictionaryTableDescription table;
        table.name = FirstLineOf(list[0]->cvalue);
        if (!IsPlainIdentifier(table.name))
            return Fail(DfnText("Table name '%s' is not a plain identifier (DFN name='%s', majid=%d, minid=%d)",
                             table.name.c_str(), "idw", k, list[0]->minid));
        if (list.size() < 2 || list[1]->minid != 1)
            return Fail(DfnText("Unable to find DFN record for name='%s', majid=%d, minid=%d", table.name.c_str(), k, 1));
        const std::string count = FirstLineOf(list[1]->cvalue);
        const int n = Atoi(count.c_str());
        if (n < 1 || n > 255) return Fail(DfnText("bad numcols = '%s' for majid=%d, minid=%d", count.c_str(), k, 1));
        for (int j = 0; j < n; ++j) {
            // Column j must be both at index j + 2 and have minid j + 2. With three columns the
            // minids 2, 3 and 4 are expected; a gap or a repeated minid shifts the positions and
            // is reported here. Rows beyond the stated count are not looked at.
            const size_t at = static_cast<size_t>(j) + 2;
            if (at >= list.size() || list[at]->minid != j + 2)
                return Fail(DfnText("Missing line in DFN before name='%s', majid=%d, minid=%d", "idw", k, j + 2));
            DictionaryColumn col;
            if (!Column(table, k, j + 2, FirstLineOf(list[at]->cvalue), &col)) return false;
            table.columns.push_back(std::move(col));
        }
        // Added only once all its columns are good, so a table in the layout is never half filled.
        // Table k lies at index k - 1.
        out.tables.push_back(std::move(table));
        return true;
    }

    // A missing row gives an empty text. For the role lookups that is enough to fail, because
    // accepted table and column names are never empty; Settings asks for `found` instead.
    std::string Description(int minid, bool* found = nullptr) const {
        const ConfigurationRow* r = DfnRows::Find(rows.description, 0, minid);
        if (found) *found = r != nullptr;
        return r ? FirstLineOf(r->cvalue) : std::string();
    }

    bool TableRoles() {
        bool ok = true;
        // A role's number is also the minid of the row that names its table. The search goes on
        // after a failure, so all missing tables are reported in one run. Names must match in case
        // too.
        for (int role : {3, 11, 23, 26, 30, 33}) {
            const std::string name = Description(role);
            for (size_t i = 0; i < out.tables.size() && out.roles[role] < 0; ++i)
                if (out.tables[i].name == name) out.roles[role] = static_cast<std::int32_t>(i);
            if (out.roles[role] < 0) ok = Fail(DfnText("Unable to find table '%s' in the DFN", name.c_str()));
        }
        return ok;
    }

    // May run only after TableRoles has succeeded, since the table indexes are used without a
    // check. Each role is searched in its own table alone, and the index stored is a position
    // within that table.
    bool ColumnRoles(std::int32_t version) {
        struct Group {
            int table;
            std::vector<int> columns;
        };
        std::vector<int> channel = {12, 13, 14, 15, 42, 16, 17, 18, 19, 20, 21, 22, 37, 38};
        // Some channel roles are required only from a certain version on: 92 asks for neither 40
        // nor 41, 93 to 123 for these two, and 124 onwards for 43 as well.
        if (version >= 93) channel.insert(channel.end(), {40, 41});
        if (version >= 124) channel.push_back(43);
        const Group groups[] = {{3, {4, 5, 6, 7, 8, 9, 10}}, {11, channel},   {23, {24}},
                                {26, {27, 28, 29, 36, 39}},  {30, {31, 32}}, {33, {34, 35}}};
        bool ok = true;
        for (const Group& g : groups) {
            const DictionaryTableDescription& table = out.tables[static_cast<size_t>(out.roles[g.table])];
            for (int role : g.columns) {
                const std::string name = Description(role);
                for (size_t i = 0; i < table.columns.size() && out.roles[role] < 0; ++i) {
                    const DictionaryColumn& c = table.columns[i];
                    // The describing row may name an array without its ending, so "Val" finds the
                    // column Val%d; the full form is matched by the plain comparison below.
                    const bool pattern = (c.kind & kDictArray) && c.name.size() >= 2 &&
                                         c.name.compare(0, c.name.size() - 2, name) == 0 &&
                                         name.size() == c.name.size() - 2;
                    if (c.name == name || pattern) out.roles[role] = static_cast<std::int32_t>(i);
                }
                // The one optional role may stay unfilled without a message, so code that uses it
                // must expect a negative role number.
                if (out.roles[role] < 0 && role != kRoleChannelOptional)
                    ok = Fail(DfnText("Unable to find 'idwdescription' setting number %d in '%s' table in the DFN", role,
                                   table.name.c_str()));
            }
        }
        return ok;
    }

    bool Settings() {
        bool all = true;
        std::string unit;
        // Goes through all four settings before giving up, so each missing one gets its own
        // message.
        for (int minid : {0, 1, 2, 25}) {
            bool found = false;
            const std::string v = Description(minid, &found);
            if (!found) {
                all = Fail(DfnText("Unable to find DFN for name='idwdescription', majid=%d, minid=%d", 0, minid));
                continue;
            }
            if (minid == 0) out.valuesPerRow = Atoi(v.c_str());
            else if (minid == 1) out.pulses = Atoi(v.c_str());
            else if (minid == 2) out.mapTable = Atoi(v.c_str());
            else unit = v.substr(0, 16);
        }
        if (!all) return Fail("Unable to find a property setting in DFN");
        // The position in this list is stored as intervalUnit, on which IntervalLengthSeconds
        // switches, so the order has to agree with its unit constants.
        static const char* const kUnits[] = {"SECPERINT", "MINPERINT", "INTPERHOUR", "INTPERDAY"};
        for (std::int32_t i = 0; i < 4; ++i)
            if (LowerDfn(unit) == LowerDfn(kUnits[i])) {
                out.intervalUnit = i;
                return true;
            }
        return Fail("Unable to find ILU in DFN");
    }

    void Run(std::int32_t version) {
        // Read before anything can fail, so the zone is set even when the rest of the description
        // is unusable. Without this row it keeps its default.
        if (const ConfigurationRow* r = DfnRows::Find(rows.import, 0, 62)) out.importZone = Atoi(FirstLineOf(r->cvalue).c_str());
        const ConfigurationRow* head = DfnRows::Find(rows.idw, 0, 0);
        if (!head) {
            Fail(DfnText("Unable to find DFN entry for 'DFN', majid=%d, minid=%d", 0, 0));
            return;
        }
        const std::string count = FirstLineOf(head->cvalue);
        const int n = Atoi(count.c_str());
        if (n < 1 || n > 255) {
            Fail(DfnText("bad num_tables = '%s' for majid = %d, minid = %d", count.c_str(), 0, 0));
            return;
        }
        // The first bad table ends the run, because role lookups against an incomplete set of
        // tables would only add misleading messages.
        for (int k = 1; k <= n; ++k)
            if (!Table(k)) return;
        if (!TableRoles()) return;
        if (!ColumnRoles(version)) return;
        // The result can be dropped, since Fail has already recorded any error in the layout.
        Settings();
    }
};

}  // namespace

// Guards the names that are written unquoted into SQL: a letter or underscore, then letters,
// digits and underscores, 63 characters at most. Loosening it would affect the statements built in
// Dictionary.cpp.
bool IsPlainIdentifier(const std::string& name) {
    if (name.empty() || name.size() > 63) return false;
    if (!(std::isalpha(static_cast<unsigned char>(name[0])) || name[0] == '_')) return false;
    for (char c : name)
        if (!(std::isalnum(static_cast<unsigned char>(c)) || c == '_')) return false;
    return true;
}

// An unfilled role is negative and gives null, as does an index beyond the tables. The pointer
// leads into this layout and is good only as long as the layout lives unchanged.
const DictionaryTableDescription* DictionaryLayout::Table(int tableRole) const {
    const std::int32_t i = Role(tableRole);
    return i >= 0 && static_cast<size_t>(i) < tables.size() ? &tables[static_cast<size_t>(i)] : nullptr;
}

// The column's index counts within its own table, so both roles must belong together as
// ColumnRoles groups them. A column role paired with another table could return an unrelated
// column.
const DictionaryColumn* DictionaryLayout::Column(int tableRole, int columnRole) const {
    const DictionaryTableDescription* t = Table(tableRole);
    const std::int32_t i = Role(columnRole);
    return t && i >= 0 && static_cast<size_t>(i) < t->columns.size() ? &t->columns[static_cast<size_t>(i)] : nullptr;
}

// The sorted view points into rows only during this call. The result holds its own strings, so the
// caller may free the rows afterwards.
DictionaryLayout ParseDictionary(const std::vector<ConfigurationRow>& rows, std::int32_t version) {
    DictionaryLayout out;
    const DfnRows byName(rows);
    Parser{byName, out}.Run(version);
    return out;
}

// Gives -1 where no length can be worked out. 15 minutes per interval, 4 intervals per hour and 96
// per day all come to 900 seconds.
std::int32_t IntervalLengthSeconds(std::int32_t value, std::int32_t unit) {
    switch (unit) {
    case kSecPerInt: return value;
    // 35791394 times 60 is 2147483640, the last whole minute that fits 32 bits; one more would
    // overflow.
    case kMinPerInt: return value >= -35791394 && value <= 35791394 ? value * 60 : -1;
    // Intervals per hour or day: none per hour is no interval length.
    case kIntPerHour: return value > 0 ? 3600 / value : -1;
    // Integer division drops the remainder: 7 intervals per day give 12342 seconds, slightly less
    // than a seventh of the day.
    case kIntPerDay: return value > 0 ? 86400 / value : -1;
    default: return -1;
    }
}

}  // namespace tessor
