/*
 * Checks conversion between GMT and the local time of a zone under both ways of storing zones:
 * yearly DaylightSavings rows below kZoneTablesVersion, and TimeZone with TimeZoneOffset from that
 * version on. The cache fixture stores equivalent zones in either form, so the same expectations
 * hold for both. The code under test reads over an SL_CONNECT, while a separate dao::Database
 * changes rows behind its back, which reveals what is kept and what is read again. A second
 * fixture stays on the old schema and covers the generation of missing yearly rows and the
 * conversions that read that table directly.
 */
#include <gtest/gtest.h>

#include <map>
#include <memory>
#include <string>
#include <vector>

#include "dataobjects/core/CallRows.h"
#include "dataobjects/core/DaylightSavings.h"
#include "dataobjects/core/Log.h"
#include "dataobjects/core/TimeZoneCache.h"
#include "dataobjects/core/testing/Schema.h"
#include "platform/dao/Dao.h"
#include "platform/testing/TestDatabases.h"
#include "storage/slresults.h"
#include "storage/sulkan3.h"
#include "dataobjects/core/tests/TzDates.h"
#include "toolkit/runtime/tk.h"

using namespace tessor;
using testsupport::Backend;

namespace {

using tessor::testing::D;
// Times are in days, so this tolerance is about 0.009 seconds: enough for rounding in day
// fractions, far too little to hide a wrong minute.
constexpr double kStampEps = 1e-7;

struct Message {
    int messageClass;
    std::string text;
};
// The user pointer must be the vector given to SetMessageCallback, as the cast cannot check it.
// The text is copied into a string, so it stays valid after the callback returns.
void Collect(void* user, int messageClass, const char* text) {
    static_cast<std::vector<Message>*>(user)->push_back({messageClass, text});
}

struct Param {
    Backend backend;
    int version;
};
std::string Name(const ::testing::TestParamInfo<Param>& p) {
    return std::string(testsupport::BackendName(p.param.backend)) + std::to_string(p.param.version);
}

// A generated metering schema at the version, on a fresh database.
class ZoneDatabase {
public:
    ZoneDatabase(Backend backend, int version, const char* tag) {
        // Nothing is displayed by the environment; a failed connect is reported through the text
        // of the exception instead. A constructor cannot return a failure, so it throws.
        env_.display_errors(0);
        env_.display_warnings(0);
        env_.display_info(0);
        db_ = std::make_unique<testsupport::FreshDatabase>(backend, tag);
        conn_ = std::make_unique<SL_CONNECT>(&env_);
        if (!conn_->connect(db_->ConnectString().c_str())) throw std::runtime_error(env_.get_error_text());
        std::string error;
        if (!tessor::testing::CreateSchema(conn_.get(), version, {}, &error)) throw std::runtime_error(error);
    }
    // Each call makes a new dao::Database on the same database, apart from Conn(), so changes made
    // through it do not pass through the connection the cache uses.
    dao::Database Direct() const { return dao::Database(db_->ConnectString()); }
    SL_CONNECT* Conn() const { return conn_.get(); }

private:
    // The order of these members matters: they are destroyed from last to first, so the connection
    // goes before the database it is on and before the environment whose address it was given.
    SL_ENVIRON env_;
    std::unique_ptr<testsupport::FreshDatabase> db_;
    std::unique_ptr<SL_CONNECT> conn_;
};

// Zone 5: US Eastern with daylight time in 2003 and 2004; zone 7: -7 h all
// year; zone 9 (new schema only): a zone without periods.
void AddZones(dao::Database& d, int version) {
    // The old schema has one row per zone and year, with the offset in seconds (-18000 is five
    // hours behind GMT) and the two dates of the change but no time of day.
    if (version < TimeZoneCache::kZoneTablesVersion) {
        const char* rows[] = {
            "(5, 2003, -18000, 1, '2003-04-06', '2003-10-26', 'Eastern')",
            "(5, 2004, -18000, 1, '2004-04-04', '2004-10-31', 'Eastern')",
            "(7, 2003, -25200, 0, '2003-04-06', '2003-10-26', 'Mountain')",
        };
        for (const char* r : rows)
            d.Execute(std::string("insert into DaylightSavings (timechgid, year, localoffset, doesdst, springdate, "
                                  "falldate, tzname) values ") + r);
        return;
    }
    d.Execute("insert into TimeZone (timeid, doesdst, tzname, stdoffset, dstoffset) values "
              "(5, 1, 'Eastern', -18000, -14400), (7, 0, 'Mountain', -25200, -25200), (9, 1, 'Empty', 0, 0)");
    // Periods start at a GMT moment and last until the next one of the zone. Clocks change at 2:00
    // local time, so spring is 07:00 GMT (2:00 plus five hours) and autumn 06:00 GMT (2:00 plus
    // four). Zone 7 needs one period only, since its offset does not change.
    const char* periods[] = {
        "(5, '2003-04-06 07:00:00', -14400, 1)", "(5, '2003-10-26 06:00:00', -18000, 0)",
        "(5, '2004-04-04 07:00:00', -14400, 1)", "(5, '2004-10-31 06:00:00', -18000, 0)",
        "(7, '1970-01-01 00:00:00', -25200, 0)",
    };
    for (const char* p : periods)
        d.Execute(std::string("insert into TimeZoneOffset (timeid, startgmt, localoffset, isdst) values ") + p);
}

class TimeZoneCacheTest : public ::testing::TestWithParam<Param> {
protected:
    void SetUp() override {
        db_ = std::make_unique<ZoneDatabase>(GetParam().backend, GetParam().version, "kb_tessor_tz");
        dao::Database d = db_->Direct();
        // The zones are in place before LoadTimeZones runs, and the callback is set before it too,
        // so messages from loading would also be collected.
        AddZones(d, GetParam().version);
        cache_.SetMessageCallback(&messages_, Collect);
        cache_.LoadTimeZones(db_->Conn(), GetParam().version);
    }
    // Declared before the cache, so the connection the cache was loaded with still exists when the
    // cache is destroyed.
    std::unique_ptr<ZoneDatabase> db_;
    TimeZoneCache cache_;
    std::vector<Message> messages_;
};

TEST_P(TimeZoneCacheTest, ConversionsOfEachZone) {
    struct Case {
        const char* what;
        int zone;
        double gmt;
        double local;
        int flag;
    };
    // Local time is GMT plus the offset in force: in July 12:00 minus four hours is 8:00, in
    // December minus five it is 7:00. The July 2004 case crosses midnight, from 03:00 on the 4th
    // back to 23:00 on the 3rd.
    const Case cases[] = {
        {"July 2003 is daylight time", 5, D(2003, 7, 1, 12), D(2003, 7, 1, 8), 1},
        {"December 2003 is standard time", 5, D(2003, 12, 1, 12), D(2003, 12, 1, 7), 0},
        {"July 2004", 5, D(2004, 7, 4, 3), D(2004, 7, 3, 23), 1},
        {"no daylight time", 7, D(2003, 7, 1, 12), D(2003, 7, 1, 5), 0},
    };
    for (const Case& c : cases) {
        double local = 0, gmt = 0;
        // The flag starts at -2, which no case expects, so a conversion that leaves it unset is
        // noticed.
        int32_t flag = -2;
        ASSERT_TRUE(cache_.GmtToLocal(c.gmt, &local, &flag, c.zone)) << c.what;
        EXPECT_NEAR(local, c.local, kStampEps) << c.what;
        EXPECT_EQ(flag, c.flag) << c.what;
        // The -1 gives no hint about daylight time. None is needed here, as each of these local
        // times occurs once.
        ASSERT_TRUE(cache_.LocalToGmt(c.local, &gmt, -1, c.zone)) << c.what;
        EXPECT_NEAR(gmt, c.gmt, kStampEps) << c.what;
    }
    EXPECT_TRUE(messages_.empty());
    std::string name;
    EXPECT_TRUE(cache_.GetZoneName(5, &name));
    EXPECT_EQ(name, "Eastern");
    EXPECT_TRUE(cache_.DoesDST(5));
    EXPECT_FALSE(cache_.DoesDST(7));
    // The three output pointers may be null when only the kind of day is wanted. This is the day
    // daylight time ends in zone 5.
    EXPECT_EQ(cache_.GetDayTransition(D(2003, 10, 26), 5, nullptr, nullptr, nullptr), 3);
    // A negative id is the default zone.
    cache_.SetDefaultZone(7);
    EXPECT_TRUE(cache_.GetZoneName(-1, &name));
    EXPECT_EQ(name, "Mountain");
}

TEST_P(TimeZoneCacheTest, TheRepeatedAutumnHourIsAmbiguous) {
    double gmt = 0;
    // On this day 01:30 comes twice, at 05:30 GMT in daylight time and at 06:30 GMT in standard
    // time. Without a hint the standard reading is chosen, and the choice is reported.
    ASSERT_TRUE(cache_.LocalToGmt(D(2003, 10, 26, 1, 30), &gmt, -1, 5));
    EXPECT_NEAR(gmt, D(2003, 10, 26, 6, 30), kStampEps);
    ASSERT_EQ(messages_.size(), 1u);
    EXPECT_EQ(messages_[0].messageClass, 8192);
    EXPECT_EQ(messages_[0].text,
              "Ambiguous time conversion for '10/26/2003 01:30' from local to GMT in time zone 'Eastern'.  "
              "Assuming GMT is '10/26/2003 06:30'.");
    // With a hint the reading is settled: no message.
    messages_.clear();
    ASSERT_TRUE(cache_.LocalToGmt(D(2003, 10, 26, 1, 30), &gmt, 1, 5));
    EXPECT_NEAR(gmt, D(2003, 10, 26, 5, 30), kStampEps);
    EXPECT_TRUE(messages_.empty());
}

TEST_P(TimeZoneCacheTest, UnknownZonesAndFailedConversions) {
    std::string name;
    EXPECT_FALSE(cache_.GetZoneName(42, &name));
    // The name is filled in even though the call returns false, so a caller can show it without
    // checking.
    EXPECT_EQ(name, "Unknown timezone 42");
    EXPECT_FALSE(cache_.HasZone(42));
    EXPECT_FALSE(cache_.DoesDST(42));
    EXPECT_EQ(cache_.GetDayTransition(D(2003, 7, 1), 42, nullptr, nullptr, nullptr), -1);
    double out = 0;
    int32_t flag = 0;
    EXPECT_FALSE(cache_.LocalToGmt(D(2003, 7, 1), &out, -1, 42));
    EXPECT_FALSE(cache_.GmtToLocal(D(2003, 7, 1), &out, &flag, 42));
    // Before the zone's first period.
    EXPECT_FALSE(cache_.GmtToLocal(D(2002, 7, 1), &out, &flag, 5));
    // Three messages for three failed conversions: the lookups of zone 42 before them fail
    // silently.
    ASSERT_EQ(messages_.size(), 3u);
    EXPECT_EQ(messages_[0].messageClass, 4096);
    EXPECT_EQ(messages_[0].text, "Cannot convert from local time to GMT because time zone '42' does not exist");
    EXPECT_EQ(messages_[1].text, "Cannot convert from GMT to local time because time zone '42' does not exist");
    // A time at midnight is written as the date alone, which is why no hour appears here.
    EXPECT_EQ(messages_[2].text, "Failed to convert time '7/1/2002' from GMT to local for time zone 'Eastern'");
    if (GetParam().version >= TimeZoneCache::kZoneTablesVersion) {
        // A zone without periods exists, but converts nothing.
        EXPECT_TRUE(cache_.HasZone(9));
        // The hint 0 claims standard time, and the message repeats it as STD after the time.
        EXPECT_FALSE(cache_.LocalToGmt(D(2003, 7, 1, 12), &out, 0, 9));
        EXPECT_EQ(messages_.back().text,
                  "Failed to convert time '7/1/2003 12:00 STD' from local to GMT for time zone 'Empty'");
    }
}

TEST_P(TimeZoneCacheTest, AMissingZoneIsAskedForAgainAtItsNextUse) {
    EXPECT_TRUE(cache_.HasZone(5));
    // This miss must not be remembered, or the row added below would never be found.
    EXPECT_FALSE(cache_.HasZone(11));
    dao::Database d = db_->Direct();
    if (GetParam().version < TimeZoneCache::kZoneTablesVersion)
        d.Execute("insert into DaylightSavings (timechgid, year, localoffset, doesdst, springdate, falldate, tzname) "
                  "values (11, 2003, 3600, 0, '2003-03-30', '2003-10-26', 'Central Europe')");
    else
        d.Execute("insert into TimeZone (timeid, doesdst, tzname, stdoffset, dstoffset) values (11, 0, 'Central "
                  "Europe', 3600, 3600)");
    // In the new schema zone 11 has no periods, yet it exists: the TimeZone row is enough for
    // HasZone.
    EXPECT_TRUE(cache_.HasZone(11));
    // A known zone is not read again.
    d.Execute(GetParam().version < TimeZoneCache::kZoneTablesVersion ? "delete from DaylightSavings"
                                                                      : "delete from TimeZone");
    // With the rows deleted, a true answer can come only from what the cache has kept.
    EXPECT_TRUE(cache_.HasZone(5));
    EXPECT_TRUE(cache_.HasZone(11));
    // Closing discards the kept zones, and as the rows are gone too, nothing can bring zone 5
    // back.
    cache_.Close();
    EXPECT_FALSE(cache_.HasZone(5));
}

// Where a zone's selects ride in a text of several selects (a server
// across a network), the zone taken from their results converts as the one
// the cache reads itself, and the cache asks nothing more for it; a zone
// without rows is not kept, one kept already is left out of the text, and
// the selects are not offered for another connection.
TEST_P(TimeZoneCacheTest, AZoneTakenFromATextOfSeveralSelectsIsTheOneItsOwnReadGives) {
    if (GetParam().backend != Backend::Postgres) GTEST_SKIP() << "SQLite reads each zone alone";
    // Plays the part of a caller that sends the zone selects in its own statement and passes the
    // results on. The count of writes at that moment goes along with the rows; the end of this
    // test shows that a later write keeps them from being used. A failed ASSERT leaves only the
    // lambda, not the test.
    auto take = [&](TimeZoneCache& cache, const std::string& id) {
        const std::string text = cache.ZoneSelects(db_->Conn(), id);
        EXPECT_FALSE(text.empty()) << id;
        auto statement = std::make_shared<SL_STATEMENT>(db_->Conn(), 0, 1, 0);
        ASSERT_TRUE(statement->execute_direct(text.c_str())) << text;
        SL_RESULTS results(statement);
        cache.TakeZoneRows(results, CallRows::Writes());
    };
    // Statements are counted by the difference of two readings, so the selects run by the helper
    // or by earlier cases do not matter.
    auto statements = [] { return sl_statement_counts().executed; };
    struct Case {
        const char* what;
        int zone;
        bool kept;
    };
    const Case cases[] = {
        {"daylight time in two years", 5, true},
        {"standard time only", 7, true},
        {"a zone without rows", 4, false},
        {"the new schema's zone without periods", 9, GetParam().version >= TimeZoneCache::kZoneTablesVersion},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // One cache gets its zone from the shared results, the other reads it itself; everything
        // after this compares the two.
        TimeZoneCache riding, own;
        riding.LoadTimeZones(db_->Conn(), GetParam().version);
        own.LoadTimeZones(db_->Conn(), GetParam().version);
        // The id as the text of a subselect, as a recorder's text gives it.
        take(riding, "(select " + std::to_string(c.zone) + ")");
        // Read after the zone was taken, so the difference below covers the name lookup alone:
        // none for a kept zone, one select for a zone that was not kept.
        const unsigned long before = statements();
        std::string name, ownName;
        EXPECT_EQ(riding.GetZoneName(c.zone, &name), c.kept);
        EXPECT_EQ(statements() - before, c.kept ? 0u : 1u) << "asked again only when not kept";
        EXPECT_EQ(own.GetZoneName(c.zone, &ownName), c.kept);
        EXPECT_EQ(name, ownName);
        EXPECT_EQ(riding.DoesDST(c.zone), own.DoesDST(c.zone));
        if (!c.kept) continue;  // an unknown zone is asked at every use
        // Hourly steps over 733 days pass all four clock changes and also reach back before 2003,
        // where a conversion may fail; the return values are compared as well, so both caches must
        // fail at the same times.
        for (double gmt = D(2002, 12, 31); gmt < D(2005, 1, 2); gmt += 1.0 / 24) {
            double a = 0, b = 0;
            int32_t fa = -2, fb = -2;
            ASSERT_EQ(riding.GmtToLocal(gmt, &a, &fa, c.zone), own.GmtToLocal(gmt, &b, &fb, c.zone));
            // Exact equality is intended: the same zone data has to give the same arithmetic, with
            // no tolerance.
            ASSERT_EQ(a, b) << gmt;
            ASSERT_EQ(fa, fb) << gmt;
        }
    }
    TimeZoneCache cache;
    cache.LoadTimeZones(db_->Conn(), GetParam().version);
    // This use makes the cache read and keep zone 7, so the text for another zone must exclude it.
    EXPECT_TRUE(cache.HasZone(7));
    EXPECT_NE(cache.ZoneSelects(db_->Conn(), "5").find("not in (7)"), std::string::npos);
    take(cache, "7");  // kept already: its rows change nothing
    EXPECT_TRUE(cache.HasZone(7));
    // A second database with the same schema: the selects belong to the connection the cache was
    // loaded with, so any other connection gets an empty text. An empty id gives one too.
    ZoneDatabase other(Backend::Postgres, GetParam().version, "kb_tessor_tz_other");
    EXPECT_EQ(cache.ZoneSelects(other.Conn(), "5"), "");
    EXPECT_EQ(cache.ZoneSelects(db_->Conn(), ""), "");
    // A zone taken but not used yet is not used after a write, nor after the
    // call that read it: its first use reads it afresh.
    const bool old = GetParam().version < TimeZoneCache::kZoneTablesVersion;
    const std::string table = old ? "DaylightSavings" : "TimeZone", key = old ? "timechgid" : "timeid";
    auto rename = [&](const char* name) {
        return "update " + table + " set tzname = '" + name + "' where " + key + " = 5";
    };
    for (const bool write : {true, false}) {
        SCOPED_TRACE(write ? "a write since" : "the call ended");
        TimeZoneCache later;
        later.LoadTimeZones(db_->Conn(), GetParam().version);
        // The zone is taken but deliberately not used before the rename, since a first use would
        // keep it with the old name.
        take(later, "5");
        dao::Database d = db_->Direct();
        if (write) {
            // This write goes through the storage library on the cache's own connection, where it
            // is counted, so the rows taken earlier become outdated without any call to the cache.
            SL_STATEMENT st(db_->Conn(), 0, 1, 0);
            ASSERT_TRUE(st.execute_direct(rename("Renamed").c_str()));
        } else {
            d.Execute(rename("Renamed"));  // no write the libraries count
            // The rename above leaves the count of writes as it was, so the taken rows have to be
            // dropped explicitly, as at the end of a call.
            later.ForgetTakenZones();
        }
        std::string name;
        EXPECT_TRUE(later.GetZoneName(5, &name));
        EXPECT_EQ(name, "Renamed");
        // The old name is put back for the next pass; otherwise that pass would take rows already
        // saying "Renamed" and could not tell a fresh read from a stale one.
        d.Execute(rename("Eastern"));
    }
}

INSTANTIATE_TEST_SUITE_P(Backends, TimeZoneCacheTest,
                         ::testing::Values(Param{Backend::Sqlite, 134}, Param{Backend::Sqlite, 135},
                                           Param{Backend::Postgres, 134}, Param{Backend::Postgres, 135}),
                         Name);

// The old schema's table and its generation.
class DaylightSavingsTest : public ::testing::TestWithParam<Backend> {
protected:
    void SetUp() override {
        db_ = std::make_unique<ZoneDatabase>(GetParam(), 134, "kb_tessor_dst");
        dao::Database d = db_->Direct();
        AddZones(d, 134);
        // Recorder 100 is in zone 5 and 102 in zone 7. Recorder 101 points to zone 8, which has no
        // rows, to cover a recorder whose zone cannot be found.
        d.Execute("insert into Recorder (rid, recid, timeid) values (100, 'R100', 5), (101, 'R101', 8), "
                  "(102, 'R102', 7)");
    }
    // Rows of the zone: year -> "spring fall name".
    std::map<int, std::string> Rows(int id) {
        std::map<int, std::string> out;
        dao::Database d = db_->Direct();
        // The range is wider on both sides than the generated years 1969 to 2030, so rows made
        // outside them would be counted as well.
        for (int year = 1960; year <= 2040; ++year) {
            const Variant v = d.Scalar("select springdate from DaylightSavings where timechgid = ? and year = ?",
                                       {Variant(int32_t(id)), Variant(int32_t(year))});
            // A year without a row gives no value and is left out of the map, so its size is the
            // number of rows found.
            if (v.IsNull() || v.IsEmpty()) continue;
            const Variant f = d.Scalar("select falldate from DaylightSavings where timechgid = ? and year = ?",
                                       {Variant(int32_t(id)), Variant(int32_t(year))});
            const Variant n = d.Scalar("select tzname from DaylightSavings where timechgid = ? and year = ?",
                                       {Variant(int32_t(id)), Variant(int32_t(year))});
            out[year] = Day(v) + " " + Day(f) + " " + n.ToString();
        }
        return out;
    }
    static std::string Day(const Variant& v) {
        TK_TIMESTAMP_STRUCT ts{};
        // Going through the numeric date gives the same text on both back ends, whatever form each
        // one stores dates in.
        tk_date_to_timestamp(v.ToDate(), &ts);
        char text[32];
        std::snprintf(text, sizeof text, "%04d-%02d-%02d", ts.year, ts.month, ts.day);
        return text;
    }
    std::unique_ptr<ZoneDatabase> db_;
};

TEST_P(DaylightSavingsTest, GenerationFillsTheMissingYearsOfConsistentZonesOnly) {
    dao::Database d = db_->Direct();
    // Zone 6 names itself two ways: it is left as it is.
    d.Execute("insert into DaylightSavings (timechgid, year, localoffset, doesdst, springdate, falldate, tzname) "
              "values (6, 2003, -21600, 1, '2003-04-06', '2003-10-26', 'Central'), "
              "(6, 2004, -21600, 1, '2004-04-04', '2004-10-31', 'Central Time')");
    // An existing row keeps its own dates.
    d.Execute("update DaylightSavings set springdate = '2003-04-13' where timechgid = 5 and year = 2003");
    // This variable stands for the stored setting: the first callback reads it and the second
    // writes it.
    std::string setting = "Yes";
    int writes = 0;
    GenerateDaylightSavings(
        db_->Conn(), nullptr,
        [&](std::string* v) {
            *v = setting;
            return true;
        },
        [&](const std::string& v) {
            setting = v;
            ++writes;
            return true;
        });
    // A finished run writes "No" once, which stops later runs from generating again.
    EXPECT_EQ(setting, "No");
    EXPECT_EQ(writes, 1);
    const std::map<int, std::string> five = Rows(5);
    EXPECT_EQ(five.size(), 62u);  // 1969-2030
    EXPECT_EQ(five.begin()->first, 1969);
    EXPECT_EQ(five.rbegin()->first, 2030);
    struct Year {
        int year;
        const char* row;
    };
    // From 2007 on daylight time runs from the second Sunday in March to the first in November;
    // earlier generated years, 1969 included, use the first Sunday in April and the last in
    // October. For 2003 the rule would give April 6, so April 13 shows that the existing row was
    // kept.
    const Year years[] = {
        {2010, "2010-03-14 2010-11-07 Eastern"},  // the rule from 2007
        {2006, "2006-04-02 2006-10-29 Eastern"},
        {1969, "1969-04-06 1969-10-26 Eastern"},
        {2003, "2003-04-13 2003-10-26 Eastern"},  // untouched
    };
    for (const Year& y : years) EXPECT_EQ(five.at(y.year), y.row) << y.year;
    // Zones without daylight time get their rows too.
    EXPECT_EQ(Rows(7).size(), 62u);
    // Zone 6 still has just the two rows inserted above, because its names disagree.
    EXPECT_EQ(Rows(6).size(), 2u);
    // A generated year takes its offset from the zone's existing rows, here the single one of
    // 2003.
    EXPECT_EQ(d.Scalar("select localoffset from DaylightSavings where timechgid = 7 and year = 2020").ToInt32(),
              -25200);
}

TEST_P(DaylightSavingsTest, NoInAnyCaseStopsTheGeneration) {
    for (const char* value : {"No", "no", "NO"}) {
        int writes = 0;
        GenerateDaylightSavings(
            db_->Conn(), nullptr,
            [&](std::string* v) {
                *v = value;
                return true;
            },
            [&](const std::string&) {
                ++writes;
                return true;
            });
        // With the setting at "No" it is not written again, and zone 5 keeps only the two rows it
        // started with.
        EXPECT_EQ(writes, 0) << value;
        EXPECT_EQ(Rows(5).size(), 2u) << value;
    }
}

TEST_P(DaylightSavingsTest, AFailedInsertEndsTheRunAndLeavesTheSettingForTheNextOne) {
    dao::Database d = db_->Direct();
    // The trigger refuses the year 2000 alone, so the run fails in the middle, after some years
    // are already in. PostgreSQL needs a function for the trigger to call, while SQLite takes the
    // condition and the body in the trigger itself.
    if (GetParam() == Backend::Sqlite) {
        d.Execute("create trigger refuse2000 before insert on DaylightSavings when new.year = 2000 "
                  "begin select raise(abort, 'refused'); end");
    } else {
        d.Execute("create function refuse2000() returns trigger as $$ begin if new.year = 2000 then raise exception "
                  "'refused'; end if; return new; end $$ language plpgsql");
        d.Execute("create trigger refuse2000 before insert on DaylightSavings for each row execute function "
                  "refuse2000()");
    }
    std::vector<std::string> lines;
    int writes = 0;
    // The first callback returns false, meaning the setting could not be read, and the run goes
    // ahead all the same: only a "No" that was read stops it.
    GenerateDaylightSavings(
        db_->Conn(), [&](int32_t cls, const std::string& text) { lines.push_back(std::to_string(cls) + " " + text); },
        [](std::string*) { return false; },
        [&](const std::string&) {
            ++writes;
            return true;
        });
    // The setting stays unwritten, so a later run can try again. Rows inserted before the failure
    // are not undone: zone 5 has its own two and the 31 years from 1969 to 1999.
    EXPECT_EQ(writes, 0);
    EXPECT_EQ(lines, std::vector<std::string>{"16 Cannot update DaylightSavings record"});
    // Zone 5 got its years up to 1999, zone 7 nothing.
    EXPECT_EQ(Rows(5).size(), 2u + (1999 - 1969 + 1));
    // Zone 7 still has only its row of 2003, so the failure in zone 5 ended the whole run and not
    // just that zone.
    EXPECT_EQ(Rows(7).size(), 1u);
}

TEST_P(DaylightSavingsTest, OldSchemaConversionsOfARecorder) {
    struct Case {
        const char* what;
        int rid;
        double gmt;
        double local;
    };
    // A result of -1.0 marks a failed conversion, whether the year, the zone or the recorder is
    // missing; nothing is thrown.
    const Case cases[] = {
        {"summer", 100, D(2003, 7, 1, 12), D(2003, 7, 1, 8)},
        {"winter", 100, D(2003, 12, 1, 12), D(2003, 12, 1, 7)},
        {"no daylight time", 102, D(2003, 7, 1, 12), D(2003, 7, 1, 5)},
        {"a year without a row", 100, D(2005, 7, 1, 12), -1.0},
        {"a zone without rows", 101, D(2003, 7, 1, 12), -1.0},
        {"no such recorder", 999, D(2003, 7, 1, 12), -1.0},
    };
    for (const Case& c : cases) {
        EXPECT_NEAR(DaylightSavingsGmtToLocal(db_->Conn(), c.rid, c.gmt), c.local, kStampEps) << c.what;
        // The way back is checked only where there is a local time to convert; -1.0 is a failure
        // mark and not a time.
        if (c.local != -1.0) {
            EXPECT_NEAR(DaylightSavingsLocalToGmt(db_->Conn(), c.rid, c.local), c.gmt, kStampEps) << c.what;
        }
    }
    EXPECT_EQ(RecorderTimeChangeId(db_->Conn(), 100), 5);
    EXPECT_EQ(RecorderTimeChangeId(db_->Conn(), 999), -1);
    EXPECT_EQ(DaylightSavingsDoesDst(db_->Conn(), 5), 1);
    EXPECT_EQ(DaylightSavingsDoesDst(db_->Conn(), 7), 0);
    // A zone without any rows answers 0, the same as a zone that has no daylight time.
    EXPECT_EQ(DaylightSavingsDoesDst(db_->Conn(), 8), 0);
    DaylightSavingsList list;
    ASSERT_TRUE(list.Load(db_->Conn()));
    const int e = list.Find(5, 2004);
    // The index is used in the next two calls, so the test stops here if the year was not found.
    ASSERT_GE(e, 0);
    // The stored dates have no time of day, so 2:00 local time is assumed: plus five hours gives
    // 07:00 GMT in spring, plus four gives 06:00 in autumn.
    EXPECT_NEAR(list.SpringGmt(e), D(2004, 4, 4, 7), kStampEps);
    EXPECT_NEAR(list.FallGmt(e), D(2004, 10, 31, 6), kStampEps);
    EXPECT_EQ(list.Find(5, 2005), -1);
    // Find returns -1 for a missing year, and SpringGmt accepts that index and answers -1.0.
    EXPECT_EQ(list.SpringGmt(-1), -1.0);
}

INSTANTIATE_TEST_SUITE_P(Backends, DaylightSavingsTest, ::testing::Values(Backend::Sqlite, Backend::Postgres),
                         [](const auto& p) { return std::string(testsupport::BackendName(p.param)); });

}  // namespace
