/*
 * Turns an import setup into one comma-separated line and back, and copies it into the options the
 * importer takes. Build writes the fields in a fixed order; Load splits the line with the
 * quote-aware text reader and picks the fields out by number, so Build, Load and FieldNames have
 * to agree on the order. Numbers and dates are tried in the fixed form first and in the regional
 * form second, which keeps new lines independent of the region while old ones still load.
 * ToImportOptions then moves the zero-based code lists into the 1-based arrays of the importer.
 */
#include "app/io/TextSpec.h"

#include <algorithm>
#include <climits>
#include <cmath>
#include <cstdio>

#include "app/core/modTimeZone.h"
#include "app/io/IOCommon.h"
#include "app/io/TextImport.h"
#include "platform/oleaut/Locale.h"
#include "platform/oleaut/OleDate.h"
#include "platform/oleaut/Variant.h"
#include "platform/textreader/TextReader.h"

namespace textspec {

namespace {

// Indexed by field number from 1, so entry 0 is only a filler. Load uses it to name the field that
// stopped it.
const char* FieldNames[Fields + 1] = {
    "",           "Name",          "FileTypeSetting", "Delimiters",     "MatchQuotes",    "FilterQuotes",
    "WorksheetType", "WorksheetNumber", "WorksheetName", "DataOrientation", "MultipleHorizontal", "NewProfileColumn",
    "EventData",  "OnString",      "OffString",       "OnValue",        "OffValue",       "TimeStampMethod",
    "StartTime",  "SampleRate",    "MeasurementType", "TimeZone",       "ObserveDST",     "MissingData",
    "MissingDataValue", "DateFormat", "TimeFormat",   "DateTimeFormat", "RowContents",    "ColumnContents"};

std::string boolText(bool b) { return b ? "True" : "False"; }

// Shortest text that reads back to the same double, "." decimals.
std::string numberText(double v) {
    // 0.1 comes back from 15 digits and is written "0.1"; 0.1 + 0.2 needs 17 and is written
    // "0.30000000000000004". Seventeen digits are enough for a finite double, so the loop need not
    // go further.
    char buf[40];
    for (int digits = 15; digits <= 17; ++digits) {
        std::snprintf(buf, sizeof buf, "%.*g", digits, v);
        double back;
        if (iocommon::ParseFixedNumber(buf, back) && back == v) break;
    }
    return buf;
}

std::string listText(const std::vector<int32_t>& codes) {
    // Trailing zeros are dropped because a missing entry means 0 anyway. Zeros in between stay,
    // since the position tells the row or column: -1, 0, 5, 0, 0 becomes '-1|0|5'.
    size_t v = codes.size();
    while (v > 0 && codes[v - 1] == 0) --v;
    std::string out;
    for (size_t i = 0; i < v; ++i) {
        if (i) out += '|';
        out += std::to_string(codes[i]);
    }
    return Quote(out);
}

// Field 24 goes unquoted unless a comma or a quote in it would split the line.
std::string plainOrQuoted(const std::string& text) {
    if (text.find_first_of(",'\"") == std::string::npos) return text;
    return Quote(text);
}

// The fixed form has to come first: a "." decimal written by Build must not be read by regional
// rules that may give the point another meaning.
bool readNumber(const std::string& t, double& v) {
    if (iocommon::ParseFixedNumber(t, v)) return true;
    return ParseNumber(t, v);  // the old, regional form
}

bool readInt(const std::string& t, int32_t& v) {
    double d;
    // The range is tested before the cast, because converting a double outside int32_t is
    // undefined. A fraction is rounded, not refused.
    if (!readNumber(t, d) || d < INT32_MIN || d > INT32_MAX) return false;
    v = static_cast<int32_t>(RoundHalfEven(d));
    return true;
}

// Besides the three spellings of either word a number is taken, with anything but 0 as true, so
// "-1" reads as true.
bool readBool(const std::string& t, bool& b) {
    if (t == "True" || t == "true" || t == "TRUE") return b = true, true;
    if (t == "False" || t == "false" || t == "FALSE") return b = false, true;
    double d;
    if (!readNumber(t, d)) return false;
    b = d != 0;
    return true;
}

bool readDate(const std::string& t, double& d) {
    int y, mo, da, h = 0, mi = 0, s = 0;
    char tail;
    // The extra %c catches text after the date: "2009-01-01" gives 3 items, but "2009-01-01 05:00"
    // gives 4 and goes on to the regional reader. When the short form matches, the first scan
    // stopped before the hour, so h, mi and s are still 0. A text in either form with a part out
    // of range is refused at once, without a regional try.
    if (std::sscanf(t.c_str(), "%4d-%2d-%2dT%2d:%2d:%2d%c", &y, &mo, &da, &h, &mi, &s, &tail) == 6 ||
        std::sscanf(t.c_str(), "%4d-%2d-%2d%c", &y, &mo, &da, &tail) == 3) {
        // Dates run from the year 100 to 9999.
        if (y < 100 || y > 9999 || mo < 1 || mo > 12 || da < 1 || da > oledate::DaysInMonth(y, mo) || h < 0 || h > 23 ||
            mi < 0 || mi > 59 || s < 0 || s > 59)
            return false;
        oledate::Parts p;
        p.year = y, p.month = mo, p.day = da, p.hour = h, p.minute = mi, p.second = s;
        d = oledate::Join(p);
        return true;
    }
    return Locale::Current().ParseDateTime(t, d) && oledate::InRange(d);  // the old, regional form
}

// An empty text is an empty list, not an error. The limit is tested after the entry is added, so
// exactly max entries pass and one more fails; on failure out keeps what was read so far.
bool readList(const std::string& t, size_t max, std::vector<int32_t>& out) {
    out.clear();
    if (t.empty()) return true;
    size_t b = 0;
    for (;;) {
        size_t e = t.find('|', b);
        int32_t v;
        if (!readInt(t.substr(b, e == std::string::npos ? std::string::npos : e - b), v)) return false;
        out.push_back(v);
        if (out.size() > max) return false;
        if (e == std::string::npos) break;
        b = e + 1;
    }
    return true;
}

}  // namespace

// An empty text still gives '', which holds the field's place in the line; it's becomes 'it''s'.
std::string Quote(const std::string& text) {
    std::string out = "'";
    for (char c : text) {
        if (c == '\'') out += '\'';
        out += c;
    }
    return out + "'";
}

std::string Build(const Spec& s) {
    // The place of an entry here is its field number in stored lines. Inserting or moving one
    // would make Load read the later fields of existing lines wrongly, so a new field can only go
    // at the end.
    std::vector<std::string> f = {
        Quote(s.name),
        std::to_string(s.fileTypeSetting),
        Quote(s.delimiters),
        boolText(s.matchQuotes),
        boolText(s.filterQuotes),
        std::to_string(s.worksheetType),
        std::to_string(s.worksheetNumber),
        Quote(s.worksheetName),
        std::to_string(s.dataOrientation),
        boolText(s.multipleHorizontal),
        std::to_string(s.newProfileColumn),
        boolText(s.eventData),
        Quote(s.onString),
        Quote(s.offString),
        numberText(s.onValue),
        numberText(s.offValue),
        std::to_string(s.timeStampMethod),
        oledate::IsoDateTime(s.startTime),
        std::to_string(s.sampleRate),
        std::to_string(s.measurementType),
        Quote(s.timeZone),
        boolText(s.observeDST),
        boolText(s.missingData),
        plainOrQuoted(s.missingDataValue),
        Quote(s.dateFormat),
        Quote(s.timeFormat),
        Quote(s.dateTimeFormat),
        listText(s.rowContents),
        listText(s.columnContents),
    };
    std::string line;
    for (size_t i = 0; i < f.size(); ++i) {
        if (i) line += ',';
        line += f[i];
    }
    return line;
}

std::vector<std::string> Split(const std::string& line) {
    textreader::TextReader tr;
    tr.setSeparators(",");
    tr.setMatchQuotes(true);
    tr.setFilterQuotes(true);
    tr.setLine(line);
    std::vector<std::string> out;
    // The reader counts fields from 1. The text is copied out because the reader ends with this
    // function.
    for (int i = 1; i <= tr.FieldCount(); ++i) out.push_back(std::string(tr.FieldView(i)));
    return out;
}

bool Load(const std::string& line, Spec& s, std::string& error) {
    error.clear();
    const std::vector<std::string> f = Split(line);
    const int n = static_cast<int>(f.size());
    // The number of the field last asked for through field(). The fail lambda reports it, so a
    // read that can fail has to fetch its text through field() first.
    int at = 0;
    auto fail = [&]() {
        error = "Field " + std::to_string(at) + " (" + FieldNames[at] + ") does not read: \"" + f[static_cast<size_t>(at - 1)] + "\"";
        return false;
    };
    auto field = [&](int i) -> const std::string& {
        at = i;
        return f[static_cast<size_t>(i - 1)];
    };
    if (n >= 1) s.name = std::string(iocommon::Trim(f[0]));
    // A shorter line sets the name alone, and the other options keep the values the caller put in
    // the spec.
    if (n >= 27) {
        int32_t i32;
        double d;
        bool b;
        if (!readInt(field(2), i32)) return fail();
        s.fileTypeSetting = i32;
        s.delimiters = field(3);
        if (!readBool(field(4), b)) return fail();
        s.matchQuotes = b;
        if (!readBool(field(5), b)) return fail();
        s.filterQuotes = b;
        if (!readInt(field(6), i32)) return fail();
        s.worksheetType = i32;
        if (!readInt(field(7), i32)) return fail();
        // The same range as the up-down of the worksheet page, so a stored 0 becomes 1 and 25
        // becomes 10.
        s.worksheetNumber = std::clamp(i32, 1, 10);
        s.worksheetName = std::string(iocommon::Trim(field(8)));
        if (!readInt(field(9), i32)) return fail();
        s.dataOrientation = i32;
        if (!readBool(field(10), b)) return fail();
        s.multipleHorizontal = b;
        if (!readInt(field(11), i32)) return fail();
        s.newProfileColumn = i32;
        if (!readBool(field(12), b)) return fail();
        s.eventData = b;
        s.onString = field(13);
        s.offString = field(14);
        if (!readNumber(field(15), d)) return fail();
        s.onValue = d;
        if (!readNumber(field(16), d)) return fail();
        s.offValue = d;
        if (!readInt(field(17), i32)) return fail();
        s.timeStampMethod = i32;
        if (!readDate(field(18), d)) return fail();
        s.startTime = d;
        if (!readInt(field(19), i32)) return fail();
        s.sampleRate = i32;
        if (!readInt(field(20), i32)) return fail();
        s.measurementType = i32;
        s.timeZone = field(21);
        if (!readBool(field(22), b)) return fail();
        s.observeDST = b;
        if (!readBool(field(23), b)) return fail();
        s.missingData = b;
        // The marker comes back as its general number text: "-99.0" loads as "-99".
        if (!readNumber(field(24), d)) return fail();
        s.missingDataValue = DoubleToText(d);
        s.dateFormat = field(25);
        s.timeFormat = field(26);
        s.dateTimeFormat = field(27);
    }
    // Cleared here because a line of 27 fields never reaches readList, and codes of a setup loaded
    // earlier into the same spec would remain. A failure in fields 2-27 returns before this and
    // leaves the old lists.
    s.rowContents.clear();
    s.columnContents.clear();
    if (n >= 28 && !readList(field(28), MaxRowContents, s.rowContents)) return fail();
    if (n >= 29 && !readList(field(29), MaxColumnContents, s.columnContents)) return fail();
    return true;
}

// The worksheet type, number and name are not carried over, as Options has no members for them.
void ToImportOptions(const Spec& s, textimport::Options& o) {
    o.fileTypeSetting = s.fileTypeSetting;
    o.delimiters = s.delimiters;
    o.matchQuotes = s.matchQuotes;
    o.filterQuotes = s.filterQuotes;
    o.orientation = s.dataOrientation;
    o.multipleHorizontal = s.multipleHorizontal;
    o.newProfileColumn = s.newProfileColumn;
    o.eventData = s.eventData;
    o.onString = s.onString;
    o.offString = s.offString;
    o.onValue = s.onValue;
    o.offValue = s.offValue;
    o.timeStampMethod = s.timeStampMethod;
    o.startTime = s.startTime;
    o.sampleRate = s.sampleRate;
    o.measurementType = s.measurementType;
    o.observeDST = s.observeDST;
    o.timeZone = s.timeZone.empty() ? nullptr : modTimeZone::LoadTimeZone(s.timeZone);
    o.missingData = s.missingData;
    o.missingDataValue = s.missingDataValue;
    o.dateFormat = s.dateFormat;
    o.timeFormat = s.timeFormat;
    o.dateTimeFormat = s.dateTimeFormat;
    // Emptied first, since the options may hold codes of another setup. Zero means data: with row
    // codes {-1, 0}, row 1 is skipped and the rows from 2 on are data, those past the last entry
    // included, because RowCode gives them its code.
    o.rowContents.fill(0);
    o.columnContents.fill(0);
    for (size_t i = 0; i < s.rowContents.size() && i < MaxRowContents; ++i) o.rowContents[i + 1] = s.rowContents[i];
    for (size_t i = 0; i < s.columnContents.size() && i < MaxColumnContents; ++i) o.columnContents[i + 1] = s.columnContents[i];
}

// Edits the line itself instead of going through Load and Build, so a line whose other fields
// would not load can still be renamed. An empty line has no field to replace and becomes the
// quoted name alone.
std::string WithName(const std::string& line, const std::string& name) {
    textreader::TextReader tr;
    tr.setSeparators(",");
    tr.setMatchQuotes(true);
    tr.setFilterQuotes(true);
    tr.setLine(line);
    if (tr.FieldCount() == 0) return Quote(name);
    tr.setField(1, Quote(name));
    return tr.Line();
}

}  // namespace textspec
