/*
 * Turns a customer database's channels into load profiles. GatherChannels lists the channels of
 * chosen customers as source descriptors; RequestInfo fills a profile's titles, rate, start and
 * units from the InfoSQL row; RequestData runs the IntervalSQL statement and stores the readings,
 * calling RequestInfo first when the profile has no points. The statements go through the shared
 * OdbcConnection, whose field catalogue must be loaded beforehand for the mapped properties to be
 * filled. Problems are gathered as lines in errorText_, while the boolean answers tell whether a
 * request succeeded.
 */
#include "app/download/OdbcRequests.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <initializer_list>
#include <map>
#include <optional>
#include <set>
#include <utility>
#include <vector>

#include "app/core/clsTimeZone.h"
#include "app/core/modDate.h"
#include "app/core/modFormatting.h"
#include "app/core/modTimeZone.h"
#include "app/download/ProfileBounds.h"
#include "app/model/Missing.h"
#include "app/model/RepeatedHour.h"
#include "app/model/clsLoadshape.h"
#include "app/model/clsSourceODBC.h"
#include "app/model/modLoadshape.h"
#include "app/model/modUnit.h"
#include "platform/oleaut/OleDate.h"
#include "platform/oleaut/RuntimeError.h"

namespace odbcdl {

namespace {

constexpr long InvalidUseOfNull = 94;
// These numbers travel only from the body of RequestData to its own catch block, which picks the
// note and the answer by them. They are thrown with an empty text because the wording is chosen
// there.
constexpr long RequestFailed = 60000, NoRows = 60001, TooManyMissing = 60002;
// 23:59:59 as a fraction of a day. It closes the last day of a range whose stamps mark the
// beginning of intervals, so the next midnight stays out.
constexpr double LastSecondOfDay = 86399.0 / 86400.0;

RuntimeError nullError() { return RuntimeError(InvalidUseOfNull, RuntimeError::StandardDescription(InvalidUseOfNull)); }

// Hands back the same object, so it can wrap a field in the middle of an expression. Error 94 from
// here becomes "Invalid field value." in RequestInfo and "Bad data point" in RequestData.
const Variant& notNull(const Variant& v) {
    if (v.IsNull()) throw nullError();
    return v;
}

// A time stamp that is no date, named with its table and column.
RuntimeError dateError(std::string text, const std::string& table, const std::string& column) {
    if (text.size() > 40) {
        // Bytes of the form 10xxxxxx continue a UTF-8 character. When a two-byte character fills
        // bytes 39 and 40, n steps back to 39 and the character is dropped whole rather than
        // split.
        size_t n = 40;  // not inside a character
        while (n > 0 && (static_cast<unsigned char>(text[n]) & 0xC0) == 0x80) --n;
        text = text.substr(0, n) + "...";
    }
    return RuntimeError(vberr::TypeMismatch, "The time stamp " + (text.empty() ? std::string() : "'" + text + "' ") +
                                                 "in " + (column.empty() ? "a column" : "column " + column) +
                                                 " of table " + table + " is not a date and time.");
}

// A time stamp column: a date, or its text (Oracle mode, or a driver that
// gives dates as text).
double stampOf(const Variant& v, const char* table, const char* column) {
    double d = 0;
    // Text is tried as a stored date first; text that does not read so, and values of other types,
    // go to the general conversion.
    if (v.IsString() && dao::ReadStoredDate(v.ToString(), d)) return d;
    try {
        return v.ToDate();
    } catch (const RuntimeError&) {
        // Only text is quoted in the message; for a value of another type the error names just the
        // column and table.
        throw dateError(v.IsString() ? v.ToString() : std::string(), table, column);
    }
}

// The rows a date the database layer could not read may sit in: a table, its
// key column and the key.
struct DatePlace {
    const char* table;
    const char* key;
    int32_t id;
};

bool isDateType(int t) { return t == 9 || t == 10 || t == 11 || t == 91 || t == 92 || t == 93; }

// The date column of the place's rows that holds `text`; empty when none does.
std::string dateColumnHolding(OdbcConnection& conn, const DatePlace& place, const std::string& text) {
    // The search goes to the database directly and not through OpenQuery, so it is neither shown
    // in debug mode nor seen by the statement hook.
    dao::Database* db = conn.database();
    const std::string table = conn.CatalogueTable(place.table);
    if (!db || table.empty()) return {};
    for (const dao::Database::Column& c : db->Columns(table)) {
        if (!isDateType(c.sqlType)) continue;
        try {
            // The column is compared as text because fetching it as a date would meet the same
            // unreadable value again. The key and the text are bound; the table and column names
            // come from the driver's catalogue, quoted.
            const dao::Recordset rs = db->OpenRecordset("SELECT COUNT(*) FROM " + conn.QuotedTable(place.table) + " WHERE " +
                                                            place.key + " = ? AND CAST(" + QuoteName(c.name) +
                                                            " AS VARCHAR(64)) = ?",
                                                        {Variant(place.id), Variant(text)});
            if (!rs.IsEOF() && rs.Field(0).ToInt64() > 0) return c.name;
        } catch (const RuntimeError&) {
            // The search only names the column; it fails nothing.
        }
    }
    return {};
}

// From a catch block: a date the database layer could not read ("22007")
// becomes a failure that names its table and column; any other goes on as it is.
[[noreturn]] void rethrowNamingDates(OdbcConnection& conn, const RuntimeError& e,
                                     std::initializer_list<DatePlace> places) {
    const auto* d = dynamic_cast<const dao::Error*>(&e);
    const std::string& s = e.Description();
    // For "'2023-02-30' is not a valid date" the first quote and the last closing phrase enclose
    // 2023-02-30. Searching from both ends keeps an apostrophe inside the text from cutting it
    // short.
    const size_t from = s.find('\''), to = s.rfind("' is not a valid date");
    // The bare throw passes on the exception being handled with its full type, which is why this
    // function may be called only from within a catch block.
    if (!d || d->SqlState() != "22007" || from == std::string::npos || to == std::string::npos || to <= from) throw;
    const std::string text = s.substr(from + 1, to - from - 1);
    // Places are searched in the order given and the first hit names the column. Without a hit the
    // first place's table is named alone, so the list must not be empty.
    for (const DatePlace& p : places) {
        const std::string column = dateColumnHolding(conn, p, text);
        if (!column.empty()) throw dateError(text, p.table, column);
    }
    throw dateError(text, places.begin()->table, "");
}

std::string boundText(double d) { return modFormatting::FormatAnyText(Variant::Date(d), "YYYY-MM-DD HH:NN:SS"); }

}  // namespace

void GatherChannels(OdbcConnection& conn, const std::vector<int32_t>& customers, const std::string& user,
                    const std::string& password, bool refreshable,
                    std::vector<std::shared_ptr<clsSourceODBC>>& out) {
    // Every channel of a customer with its names in one statement; the end
    // use joined loosely so a missing one leaves an empty name.
    static const std::string sql =
        "SELECT Channels.ID, Customers.ID, Customers.CustomerName, Channels.EnduseID, Enduses.Name "
        "FROM (Channels INNER JOIN Customers ON Channels.CustomerID = Customers.ID) "
        "LEFT JOIN Enduses ON Channels.EnduseID = Enduses.ID WHERE (Channels.CustomerID = ?) ORDER BY Channels.ID";
    // Sources are appended in the order of the customers given, and by channel ID within each. The
    // list is not cleared first, and a query that throws leaves the sources of earlier customers
    // in it.
    for (const int32_t customer : customers) {
        for (dao::Recordset rs = conn.OpenQuery(sql, {Variant(customer)}); !rs.IsEOF(); rs.MoveNext()) {
            auto s = std::make_shared<clsSourceODBC>();
            // A Null leaves that field empty.
            if (!rs.Field(0).IsNull()) s->ChannelID = rs.Field(0).ToInt32();
            if (!rs.Field(1).IsNull()) s->CustomerID = rs.Field(1).ToInt32();
            if (!rs.Field(2).IsNull()) s->CustomerName = rs.Field(2).ToString();
            if (!rs.Field(3).IsNull()) s->EnduseID = rs.Field(3).ToInt32();
            if (!rs.Field(4).IsNull()) s->EnduseName = rs.Field(4).ToString();
            // Every descriptor carries the login, so that a profile's source holds what a later
            // refresh needs to connect.
            s->Username = user;
            s->Password = password;
            s->IsRefreshable = refreshable;
            out.push_back(std::move(s));
        }
    }
}

BoundSql InfoSQL(OdbcConnection& conn, int32_t channelID) {
    std::string columns = "Customers.*, Channels.*, Enduses.Name AS EndusesName";
    std::string source =
        "((Channels RIGHT JOIN Customers ON Channels.CustomerID = Customers.ID) LEFT JOIN Enduses ON "
        "Channels.EnduseID = Enduses.ID)";
    for (const clsODBCField& f : conn.Catalogue().Entries()) {
        // A mapped field that is no lookup needs nothing here, as Customers.* already brings its
        // column.
        if (f.LoadshapeProperty <= 0 || !f.IsLookup) continue;
        const std::string table = conn.QuotedTable(f.LookupTable);
        // For a lookup table Regions the column is named "RegionsName". RequestInfo reads the
        // value back as LookupTable + "Name", so the two spellings must change together.
        columns += ", " + table + ".Name AS " + QuoteName(f.LookupTable + "Name");
        // Each lookup wraps the source so far in another pair of parentheses, making every join
        // have exactly two sides. The join is a left one, so a customer without a matching lookup
        // row still gives a result. A lookup table missing from the database makes QuotedTable
        // throw before any SQL is sent.
        source = "(" + source + " LEFT JOIN " + table + " ON Customers." + f.Column + "=" + table + ".ID)";
    }
    BoundSql q;
    q.sql = "SELECT " + columns + " FROM " + source + " WHERE (Channels.ID=?);";
    q.params = {Variant(channelID)};
    // The same statement with the channel number written in place of the mark; RequestInfo sends
    // sql with params instead.
    q.text = "SELECT " + columns + " FROM " + source + " WHERE (Channels.ID=" + std::to_string(channelID) + ");";
    return q;
}

std::string IntervalSQL(int32_t sqlQueryMode, int32_t channelID, double start, double end) {
    // Both bounds are inclusive under BETWEEN, so the caller must choose them to fit the kind of
    // stamp. They go in as literals since the date syntax is what differs between the modes:
    // #...#, quoted text or TO_DATE.
    const std::string a = boundText(start), b = boundText(end);
    std::string select, range;
    switch (sqlQueryMode) {
    case 0:
        select = "SELECT Timestamp, Value, Flag, Modified ";
        range = "(Timestamp BETWEEN #" + a + "# AND #" + b + "#))";
        break;
    case 1:
        select = "SELECT Timestamp, Value, Flag, Modified ";
        range = "(Timestamp BETWEEN '" + a + "' AND '" + b + "'))";
        break;
    case 2:
        // Here the stamp arrives as text, which stampOf reads. The expression has no alias, so
        // RequestData takes the columns by position: 0 stamp, 1 value, 2 flag. Their order must
        // stay the same in the three modes.
        select = "SELECT TO_CHAR(Timestamp, 'YYYY-MM-DD HH24:MI:SS'), Value, Flag, Modified ";
        range = "(Timestamp BETWEEN TO_DATE('" + a + "', 'YYYY-MM-DD HH24:MI:SS') AND TO_DATE('" + b +
                "', 'YYYY-MM-DD HH24:MI:SS')))";
        break;
    default:
        break;
    }
    // The range text brings the parenthesis that closes the WHERE opened here. Ordering by time
    // matters to RequestData, which sorts out the repeated hour and groups its notes by day in the
    // order of the rows.
    return select + "FROM IntervalData WHERE ((ChannelID=" + std::to_string(channelID) + ") AND " + range +
           " ORDER BY Timestamp";
}

void ProfileRequests::addError(const clsLoadshape& profile, const char* request, const std::string& message) {
    errorText_ += profile.Title1 + " (" + profile.Title2 + ") [" + request + "] -- " + message + "\r\n";
}

// Fills the profile step by step and notes each failure, so one bad field does not hide the
// others. Only a start time of 0, a sample rate not above 0 or units that were not set make it
// answer false; a missing title or mapped property leaves just a note.
bool ProfileRequests::RequestInfo(clsLoadshape& profile) {
    auto source = std::dynamic_pointer_cast<clsSourceODBC>(profile.Source());
    dao::Recordset rs;
    // Tells whether this request set the units, which the profile's own units could not show if it
    // had some before.
    bool unitSet = false;
    // Each step that fails leaves its line and the next one runs.
    auto step = [&](auto&& body) {
        try {
            body();
        } catch (const RuntimeError& e) {
            addError(profile, "RequestInfo",
                     e.Number() == InvalidUseOfNull ? std::string("Invalid field value.") : e.Description());
        }
    };
    step([&] {
        if (!source) throw RuntimeError(91, RuntimeError::StandardDescription(91));
        const BoundSql q = InfoSQL(conn_, source->ChannelID);
        try {
            rs = conn_.OpenQuery(q.sql, q.params);
        } catch (const RuntimeError& e) {
            // The keys let the search look only at this channel's rows, its customer and its end
            // use when a date cannot be read.
            rethrowNamingDates(conn_, e, {{"Channels", "ID", source->ChannelID}, {"Customers", "ID", source->CustomerID},
                                          {"Enduses", "ID", source->EnduseID}});
        }
    });
    for (const clsODBCField& f : conn_.Catalogue().Entries()) {
        if (f.LoadshapeProperty <= 0) continue;
        step([&] {
            const Variant& v = notNull(rs.Field(f.IsLookup ? f.LookupTable + "Name" : f.FieldName));
            modLoadshape::SetPropertyValue(profile, f.LoadshapeProperty, v);
        });
    }
    step([&] { profile.Title2 = notNull(rs.Field("EndusesName")).ToString(); });
    // Must come before the start time, which is worked out from the measurement type; the sample
    // rate below has to be set before it for the same reason.
    profile.MeasurementType(MeasurementTypeCode::EndOfInterval);
    step([&] {
        // A rate of 0 is reported below; the profile cannot hold it.
        const int32_t rate = notNull(rs.Field("SampleRate")).ToInt32();
        if (rate > 0) profile.SampleRate(rate);
    });
    // With no date asked for, the channel's first stamp is used as it stands. Otherwise the
    // requested day moves on by one sample, since stamps mark interval ends: 1 May 00:00 at 900
    // seconds starts at 00:15.
    step([&] {
        if (s_.StartDate == 0)
            profile.StartTime(stampOf(notNull(rs.Field("FirstTimestamp")), "Channels", "FirstTimestamp"));
        else if (profile.MeasurementType() == MeasurementTypeCode::BeginningOfInterval)
            profile.StartTime(s_.StartDate);
        else
            profile.StartTime(modDate::DateAddEx("s", profile.SampleRate(), s_.StartDate));
    });
    // Profiles carry the computer's zone: the database names none.
    profile.TimeZone(modTimeZone::GetCurrentTimeZone());
    step([&] { profile.ObserveDST(notNull(rs.Field("DST")).ToBool()); });
    step([&] {
        profile.Units(modUnit::ZentraUnit(notNull(rs.Field("UOM")).ToInt32()));
        unitSet = true;
    });
    if (source) source->IsRefreshable = s_.IsRefreshable;
    if (profile.StartTime() == 0) {
        addError(profile, "RequestInfo", "Invalid start time.");
        return false;
    }
    if (profile.SampleRate() <= 0) {
        addError(profile, "RequestInfo", "Interval length (sample rate) reported as 0 seconds.");
        return false;
    }
    if (!unitSet) {
        addError(profile, "RequestInfo", "Invalid units.");
        return false;
    }
    return true;
}

// Guards a refresh: new readings fit the old ones only while rate and unit are the same. A Null
// rate or unit, or a profile without units, counts as changed. Apart from a profile without an
// ODBC source, every refusal leaves a note.
bool ProfileRequests::ChannelUnchanged(clsLoadshape& profile) {
    auto source = std::dynamic_pointer_cast<clsSourceODBC>(profile.Source());
    if (!source) return false;
    try {
        dao::Recordset rs =
            conn_.OpenQuery("SELECT SampleRate, UOM FROM Channels WHERE (ID = ?)", {Variant(source->ChannelID)});
        if (rs.IsEOF()) {
            addError(profile, "RequestData", "The channel no longer exists; the profile was not refreshed.");
            return false;
        }
        const Variant &rate = rs.Field(0), &unit = rs.Field(1);
        const bool sameRate = !rate.IsNull() && rate.ToInt32() == profile.SampleRate();
        // Units are compared by name, so a different code that yields a unit of the same name
        // still passes.
        const bool sameUnit = !unit.IsNull() && profile.Units() &&
                              modUnit::ZentraUnit(unit.ToInt32())->Name == profile.Units()->Name;
        if (!sameRate || !sameUnit) {
            addError(profile, "RequestData",
                     "The channel's interval length or unit has changed; the profile was not refreshed.");
            return false;
        }
        return true;
    } catch (const RuntimeError& e) {
        addError(profile, "RequestData", e.Description());
        return false;
    }
}

namespace {

// The channel a note is about: its customer's name (the profile's first title
// when the descriptor came from a file) and its ID.
std::string channelName(const clsLoadshape& profile, const clsSourceODBC& source) {
    const std::string& customer = source.CustomerName.empty() ? profile.Title1 : source.CustomerName;
    return "Customer " + customer + ", channel " + std::to_string(source.ChannelID);
}

std::string rowsText(int64_t n) { return std::to_string(n) + (n == 1 ? " row" : " rows"); }

// A reading of the interval table as held until the profile takes it.
struct Row {
    double stamp, value;
    bool missing;
};

// Two missing readings are alike whatever values they carry; a missing one never equals a present
// one.
bool sameReading(const Row& a, const Row& b) { return a.missing == b.missing && (a.missing || a.value == b.value); }

// Stamps are fractions of a day and may differ in their last bits, so equal clock times are
// matched by rounded seconds: 0.25 gives 21600.
int64_t wholeSeconds(double t) { return std::llround(t * 86400.0); }

std::string isoDay(double t) { return oledate::IsoDate(std::floor(t)); }

// A reading as the notes name it: its clock time and value.
std::string readingText(const Row& r) {
    // A fraction of 44100 seconds prints as 12:15 and one of 44107 as 12:15:07; seconds appear
    // only when they are not zero.
    const int64_t secs = wholeSeconds(r.stamp - std::floor(r.stamp));
    char clock[16];
    const int n = std::snprintf(clock, sizeof clock, "%02d:%02d", static_cast<int>(secs / 3600),
                                static_cast<int>(secs / 60 % 60));
    if (secs % 60 != 0) std::snprintf(clock + n, sizeof clock - static_cast<size_t>(n), ":%02d", static_cast<int>(secs % 60));
    if (r.missing) return std::string(clock) + " missing";
    char value[32];
    // Without a precision, to_chars writes the shortest text that reads back as the same number,
    // so 0.1 stays "0.1".
    const auto end = std::to_chars(value, value + sizeof value, r.value).ptr;
    return std::string(clock) + " " + std::string(value, end);
}

// Readings whose sample an earlier reading holds: the table's clock names
// their times where the profile's (the computer's) names them once or not at
// all, or the table holds a time twice. One note a day, its readings named.
std::vector<std::string> leftOutNotes(const clsLoadshape& profile, const std::string& channel,
                                      const std::vector<const Row*>& leftOut) {
    constexpr size_t ReadingsShown = 12, DaysShown = 10;
    const std::string zone = profile.TimeZone() ? " (" + profile.TimeZone()->StandardName + ")" : std::string();
    std::vector<std::string> notes;
    // Each turn takes one run of readings of the same day, from i up to but not including end. The
    // input must be in time order, or a day would be split over several notes.
    for (size_t i = 0, end = 0; i < leftOut.size(); i = end) {
        const double day = std::floor(leftOut[i]->stamp);
        end = i;
        while (end < leftOut.size() && std::floor(leftOut[end]->stamp) == day) ++end;
        // After ten days one closing note counts all rows still left, so a table with a shifted
        // clock cannot flood the text.
        if (notes.size() == DaysShown) {
            notes.push_back(channel + ": " + rowsText(static_cast<int64_t>(leftOut.size() - i)) +
                            " of later days left out alike.");
            break;
        }
        std::string shown;
        for (size_t k = i; k < end && k < i + ReadingsShown; ++k) shown += (k > i ? ", " : "") + readingText(*leftOut[k]);
        // With 15 readings on a day, 12 are listed and "and 3 more" follows.
        if (end - i > ReadingsShown) shown += " and " + std::to_string(end - i - ReadingsShown) + " more";
        notes.push_back(channel + ": " + rowsText(static_cast<int64_t>(end - i)) + " of " + isoDay(day) +
                        " left out and not counted, their samples on this computer's clock" + zone +
                        " held by earlier rows: " + shown + ".");
    }
    return notes;
}

// A statement the database could not parse, as the drivers report it.
bool isSyntaxError(const RuntimeError& e) {
    // SQLSTATE class 42 covers syntax errors and access violations; rfind with position 0 tests
    // only the beginning. The message texts serve errors that carry another state.
    const auto* d = dynamic_cast<const dao::Error*>(&e);
    if (d && d->SqlState().rfind("42", 0) == 0) return true;
    const std::string& text = e.Description();
    return text.find("syntax error") != std::string::npos || text.find("unrecognized token") != std::string::npos;
}

}  // namespace

// Both dates are changed in place, so the caller gets back the bounds actually queried. The work
// runs in stages: prepare the profile, read the rows, check their span, place them, then write the
// notes.
bool ProfileRequests::RequestData(clsLoadshape& profile, double& startDate, double& endDate) {
    try {
        // RequestInfo has noted its own reasons already, so RequestFailed ends the request without
        // a further line.
        if (profile.NumPoints() == 0 && !RequestInfo(profile)) throw RuntimeError(RequestFailed, "");
        auto source = std::dynamic_pointer_cast<clsSourceODBC>(profile.Source());
        if (!source) throw RuntimeError(91, RuntimeError::StandardDescription(91));
        const bool endStamps = profile.MeasurementType() != MeasurementTypeCode::BeginningOfInterval;
        if (startDate == 0)
            startDate = profile.StartTime();
        else if (endStamps)
            startDate = std::floor(startDate) + profile.SampleRate() / 86400.0;
        // With end-of-interval stamps the day's last interval ends at the next midnight.
        endDate = (endDate != 0 && !s_.IsRefreshable ? std::floor(endDate) : modDate::Today()) +
                  (endStamps ? 1.0 : LastSecondOfDay);

        // The rows are read whole before the profile changes, so a failure
        // part way (a dropped connection) leaves it as it was.
        std::vector<Row> rows;
        int64_t nulls = 0;
        try {
            // A row at a time: only the compact copy of the rows is held.
            dao::ForwardCursor rs =
                conn_.OpenForwardQuery(IntervalSQL(s_.SQLQueryMode, source->ChannelID, startDate, endDate));
            const uint32_t mask = static_cast<uint32_t>(s_.MissingDataFlag);
            for (; !rs.IsEOF(); rs.MoveNext()) {
                // A Null stamp or flag raises error 94 and ends the whole request, unlike a Null
                // value, which only makes a missing sample.
                const double t = stampOf(notNull(rs.Field(0)), "IntervalData", "Timestamp");
                const uint32_t f = static_cast<uint32_t>(notNull(rs.Field(2)).ToInt32());
                // A row without a value is a missing sample, not a bad channel.
                const Variant& value = rs.Field(1);
                const bool none = value.IsNull();
                nulls += none ? 1 : 0;
                const double v = none ? MISSING_VALUE : value.ToDouble();
                // A row is missing when its value is Null or -9999, or when its flag shares a bit
                // with the mask: with mask 6, flag 4 counts as missing and flag 1 does not.
                rows.push_back({t, v, none || v == -9999 || (f & mask) != 0});
            }
        } catch (const RuntimeError& e) {
            rethrowNamingDates(conn_, e, {{"IntervalData", "ChannelID", source->ChannelID}});
        }
        if (rows.empty()) throw RuntimeError(NoRows, "");
        // The extremes are searched for instead of taken from the first and last row. The list
        // must not be empty, since the iterators are dereferenced next.
        const auto [earliest, latest] = std::minmax_element(
            rows.begin(), rows.end(), [](const Row& a, const Row& b) { return a.stamp < b.stamp; });
        // Comes before the first write, so an error raised here leaves the profile's readings
        // untouched.
        dlbounds::CheckSpan("channel " + std::to_string(source->ChannelID), profile, earliest->stamp, latest->stamp);
        // Local clock stamps name the repeated autumn hour twice, in order.
        RepeatedHourPasses passes;
        using Placing = RepeatedHourPasses::Placing;
        int64_t missing = 0, valid = 0, repeated = 0;
        // Holds pointers into rows, as leftOut does, so rows must not grow or be reordered from
        // here on.
        std::map<int64_t, const Row*> firstPass;  // by time in whole seconds
        std::set<int64_t> maySwap;                // days
        std::vector<const Row*> leftOut;
        for (const Row& r : rows) {
            const RepeatedHourPasses::Placement at = passes.Place(profile, r.stamp);
            if (at.how == Placing::ThirdReading) {
                ++repeated;
                continue;
            }
            // Neither these rows nor third readings enter the missing and valid counts, so they do
            // not affect the percentage below.
            if (at.how == Placing::Taken) {
                leftOut.push_back(&r);
                continue;
            }
            if (at.how == Placing::FirstPass) firstPass[wholeSeconds(r.stamp)] = &r;
            if (at.how == Placing::SecondPass) {
                // Nothing in the table orders the passes but the server's order
                // of equal stamps; it matters only when they differ.
                const auto first = firstPass.find(wholeSeconds(r.stamp));
                // Two equal readings would give the same profile in either order, so they need no
                // warning. The set keeps it to one note per day.
                if (first != firstPass.end() && !sameReading(*first->second, r))
                    maySwap.insert(static_cast<int64_t>(std::floor(r.stamp)));
            }
            int32_t n = at.sample;  // Data takes the index by reference
            profile.Data(n, DemandFlag::Raw, false, r.missing ? MISSING_VALUE : r.value);
            ++(r.missing ? missing : valid);
        }
        const std::string channel = channelName(profile, *source);
        if (nulls > 0) addError(profile, "RequestData", channel + ": " + rowsText(nulls) + " without a value, read as missing.");
        if (repeated > 0)
            addError(profile, "RequestData",
                     channel + ": " + rowsText(repeated) +
                         " with a time of the repeated hour read twice already, skipped as bad.");
        for (const int64_t day : maySwap)
            addError(profile, "RequestData",
                     channel + ": " + isoDay(static_cast<double>(day)) +
                         " holds two readings for a time of the repeated hour and the database does not say which "
                         "came first; the two may be swapped.");
        for (const std::string& note : leftOutNotes(profile, channel, leftOut)) addError(profile, "RequestData", note);
        // The first test prevents a division by zero when no row was stored. The limit itself is
        // still allowed: at 10 percent, 10 missing of 100 pass and 11 do not.
        if (missing + valid > 0 &&
            static_cast<double>(missing) / static_cast<double>(missing + valid) > s_.MissingDataPercent / 100.0)
            throw RuntimeError(TooManyMissing, "");
        return true;
    } catch (const RuntimeError& e) {
        switch (e.Number()) {
        case RequestFailed: return false;
        case InvalidUseOfNull: addError(profile, "RequestData", "Bad data point"); return false;
        case NoRows:
            addError(profile, "RequestData", "No data exists for this profile within the specified date range.");
            return false;
        // The readings are already in the profile by now, so too many missing ones give a note and
        // still answer true.
        case TooManyMissing:
            addError(profile, "RequestData", "Exceeds " + std::to_string(s_.MissingDataPercent) + "% missing data");
            return true;
        default:
            addError(profile, "RequestData", e.Description());
            // Only mode 0 writes #...# dates, so the hint is limited to it; modeHinted_ lasts as
            // long as this object.
            if (s_.SQLQueryMode == 0 && !modeHinted_ && isSyntaxError(e)) {
                // Said once: every channel's request fails alike.
                modeHinted_ = true;
                errorText_ += "The database did not take the ANSI-89 date literals (#...#); it may need the "
                              "ANSI-92 mode of the Options page.\r\n";
            }
            return false;
        }
    }
}

}  // namespace odbcdl
