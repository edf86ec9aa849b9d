/*
 * Tests the time converter that turns local times into GMT and back from the daylight-saving rows
 * of a database. The tests get the converter from the fixture's engine, except one that creates it
 * bare to see how it answers without an engine. Fixed cases cover summer, winter, the skipped and
 * the repeated hour, missing years and unknown zones, by direct calls and by name through the
 * dispatch interface. The last test walks three years in half-hour steps and compares the
 * converter with the engine's own time zone cache. Everything runs on SQLite and PostgreSQL.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <string>

#include "dataobjects/core/Results.h"
#include "dataobjects/core/TimeZoneCache.h"
#include "dataobjects/intervals/TimeConverter.h"
#include "dataobjects/intervals/tests/DstZoneFixture.h"

namespace {

using namespace intervalstest;
using tessor::ITimeConverter;

class TimeConverterTest : public DstZoneFixture {
protected:
    // Attach takes over the reference that get_TimeConverter handed out, so it is not counted
    // twice. The result is null when the engine gives no object, which is why the tests assert it
    // before use.
    com::Ptr<ITimeConverter> Converter() {
        com::IDispatch* d = nullptr;
        EXPECT_EQ(engine_->get_TimeConverter(&d), com::S_OK);
        return d ? com::Ptr<com::IDispatch>::Attach(d).As<ITimeConverter>() : com::Ptr<ITimeConverter>();
    }
};

// Empty or Null: no daylight hint.
Variant Hint(int isdst) { return isdst == -2 ? Variant() : isdst == -3 ? Variant::Null() : Variant(isdst); }

TEST_P(TimeConverterTest, LocalTimesOf2005ConvertByTheirYearsRow) {
    com::Ptr<ITimeConverter> c = Converter();
    ASSERT_TRUE(c);
    struct Case {
        double local;
        int isdst;  // -2 empty, -3 Null
        std::int32_t zone;
        const char* gmt;  // null: DBO_E_FAIL
    };
    // Eastern is 5 hours behind GMT in winter and 4 in summer, so noon becomes 17:00 or 16:00. On
    // 30 October 01:30 happens twice: hint 1 takes the daylight one, 05:30 GMT, and hint 0 the
    // standard one, 06:30. The plain zone is one hour ahead, so noon is 11:00 GMT all year.
    const Case cases[] = {
        {Date(2005, 7, 1, 12), -2, kEastern, "2005-07-01 16:00"},
        {Date(2005, 1, 15, 12), -3, kEastern, "2005-01-15 17:00"},
        {Date(2005, 10, 30, 1, 30), -2, kEastern, nullptr},  // the repeated hour needs a hint
        {Date(2005, 10, 30, 1, 30), 1, kEastern, "2005-10-30 05:30"},
        {Date(2005, 10, 30, 1, 30), 0, kEastern, "2005-10-30 06:30"},
        {Date(2005, 4, 3, 2, 30), -2, kEastern, "2005-04-03 07:30"},  // the skipped hour reads as standard
        {Date(2006, 7, 1, 12), -2, kEastern, nullptr},             // no row for the year
        {Date(2005, 7, 1, 12), -2, kPlain, "2005-07-01 11:00"},     // no daylight time: the offset alone
        {Date(2005, 1, 15, 12), -2, kPlain, "2005-01-15 11:00"},
        {Date(2005, 7, 1, 12), -2, 4, nullptr},                     // no such zone
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(Text(k.local) + " isdst " + std::to_string(k.isdst) + " zone " + std::to_string(k.zone));
        Variant gmt;
        const com::HRESULT hr = c->get_LocalToGMT(Variant::Date(k.local), Hint(k.isdst), Variant(k.zone), &gmt);
        // A failure shows in three places: the returned code, the engine's last result, and an
        // output that stays empty.
        if (!k.gmt) {
            EXPECT_EQ(hr, tessor::DBO_E_FAIL);
            EXPECT_EQ(engine_->LastResult(), tessor::DBO_E_FAIL);
            EXPECT_TRUE(gmt.IsEmpty());
            continue;
        }
        ASSERT_EQ(hr, com::S_OK);
        EXPECT_EQ(gmt.Type(), vtDate);
        EXPECT_EQ(Text(gmt.ToDate()), k.gmt);
    }
    Variant out;
    EXPECT_EQ(c->get_LocalToGMT(Variant(), Variant(), Variant(kEastern), &out), tessor::DBO_E_FAIL) << "no time";
    EXPECT_EQ(c->get_LocalToGMT(Variant::Date(Date(2005, 7, 1)), Variant(), Variant("x"), &out), tessor::DBO_E_FAIL)
        << "an id that does not convert counts as none";
}

TEST_P(TimeConverterTest, GmtConvertsToLocalWithTheDaylightStateAlsoThroughTheDispatchSide) {
    com::Ptr<ITimeConverter> c = Converter();
    ASSERT_TRUE(c);
    struct Case {
        double gmt;
        std::int32_t zone;
        const char* local;
        std::int32_t state;
    };
    // 05:30 and 06:30 GMT both give 01:30 local, and only the state tells them apart. The same
    // value works as the hint that LocalToGMT needs to get back to the right hour.
    const Case cases[] = {
        {Date(2005, 7, 1, 16), kEastern, "2005-07-01 12:00", 1},
        {Date(2005, 1, 15, 17), kEastern, "2005-01-15 12:00", 0},
        {Date(2005, 10, 30, 5, 30), kEastern, "2005-10-30 01:30", 1},
        {Date(2005, 10, 30, 6, 30), kEastern, "2005-10-30 01:30", 0},
        {Date(2005, 7, 1, 11), kPlain, "2005-07-01 12:00", 0},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.local);
        Variant local, state;
        ASSERT_EQ(c->get_GMTToLocal(Variant::Date(k.gmt), Variant(k.zone), &state, &local), com::S_OK);
        EXPECT_EQ(Text(local.ToDate()), k.local);
        EXPECT_EQ(state.Type(), vtLong);
        EXPECT_EQ(state.ToInt32(), k.state);
    }
    Variant local;
    EXPECT_EQ(c->get_GMTToLocal(Variant::Date(Date(2006, 7, 1)), Variant(kEastern), nullptr, &local), tessor::DBO_E_FAIL);

    // By name, the state coming back through the caller's reference.
    Variant state;
    // The name is given in lower case and still found, so the lookup ignores case. Arguments stand
    // in the order of the direct call, with the state wrapped as a reference so that the call can
    // write to it.
    Variant result;
    ASSERT_EQ(com::InvokeByName(c.Get(), "gmttolocal", com::DISPATCH_PROPERTYGET,
                                {Variant::Date(Date(2005, 7, 1, 16)), Variant(kEastern), Variant::ByRef(&state)}, &result),
              com::S_OK);
    EXPECT_EQ(Text(result.ToDate()), "2005-07-01 12:00");
    EXPECT_EQ(state.ToInt32(), 1);
    ASSERT_EQ(com::InvokeByName(c.Get(), "LocalToGMT", com::DISPATCH_PROPERTYGET,
                                {Variant::Date(Date(2005, 10, 30, 1, 30)), Variant(1), Variant(kEastern)}, &result),
              com::S_OK);
    EXPECT_EQ(Text(result.ToDate()), "2005-10-30 05:30");
}

TEST_P(TimeConverterTest, TheZonesRowsAnswerDaylightOffsetAndName) {
    com::Ptr<ITimeConverter> c = Converter();
    ASSERT_TRUE(c);
    Variant v;
    ASSERT_EQ(c->get_DoesDST(Variant(kEastern), Variant(std::int32_t{2005}), &v), com::S_OK);
    EXPECT_EQ(v.ToInt32(), 1);
    ASSERT_EQ(c->get_DoesDST(Variant(kPlain), Variant::Missing(), &v), com::S_OK) << "any row without a year";
    EXPECT_EQ(v.ToInt32(), 0);
    // A year of 0 or an empty one means no particular year, as a missing one does for DoesDST. The
    // offset is in seconds and is the standard one: -18000 is 5 hours behind GMT, even though this
    // zone has daylight time.
    ASSERT_EQ(c->get_LocalOffset(Variant(kEastern), Variant(std::int32_t{0}), &v), com::S_OK);
    EXPECT_EQ(v.ToInt32(), -18000);
    ASSERT_EQ(c->get_LocalOffset(Variant(kPlain), Variant(), &v), com::S_OK);
    EXPECT_EQ(v.ToInt32(), 3600);
    // A year that is named but has no row fails; it does not fall back to another year's row.
    EXPECT_EQ(c->get_DoesDST(Variant(kEastern), Variant(std::int32_t{2006}), &v), tessor::DBO_E_FAIL);
    EXPECT_EQ(c->get_LocalOffset(Variant(4), Variant(), &v), tessor::DBO_E_FAIL);
    EXPECT_EQ(c->get_DoesDST(Variant(), Variant(), &v), tessor::DBO_E_FAIL);
    ASSERT_EQ(c->get_TimeZoneName(Variant(kEastern), &v), com::S_OK);
    EXPECT_EQ(v.ToString(), "Eastern");
    EXPECT_EQ(c->get_TimeZoneName(Variant(4), &v), tessor::DBO_E_FAIL);

    // The clocks: now, and now in a zone; an empty id fails.
    Variant gmt, now;
    ASSERT_EQ(c->get_NowGMT(&gmt), com::S_OK);
    EXPECT_EQ(gmt.Type(), vtDate);
    ASSERT_EQ(c->get_NowServerLocal(&now), com::S_OK);
    EXPECT_EQ(now.Type(), vtDate);
    EXPECT_EQ(c->get_NowTimeID(Variant(), &v), tessor::DBO_E_FAIL);
    EXPECT_EQ(c->get_NowTimeID(Variant(kPlain), &v), tessor::DBO_E_FAIL) << "no row for this year";
    TK_TIMESTAMP_STRUCT today{};
    ASSERT_TRUE(tk_now_utc_timestamp(&today));
    // Adds this year's row through a connection of its own, after the call above failed for want
    // of it. The next call must succeed, so the converter may not remember the earlier failure.
    dao::Database(db_->ConnectString())
        .Execute("insert into DAYLIGHTSAVINGS (timechgid, year, localoffset, doesdst, springdate, falldate, tzname) "
                 "values (9, " + std::to_string(today.year) + ", 3600, 0, '2005-03-27', '2005-10-30', 'Plain')");
    ASSERT_EQ(c->get_NowTimeID(Variant(kPlain), &v), com::S_OK);
    // The zone is one hour ahead. The GMT time was read before the insert, so a minute is allowed
    // for the work in between.
    EXPECT_NEAR(v.ToDate() - gmt.ToDate(), 1.0 / 24, 60.0 / 86400);
}

TEST_P(TimeConverterTest, WithoutAnEngineEveryMemberAnswersNotSet) {
    // Created directly and not through an engine. The arguments are ones that could otherwise be
    // answered, so the code must be the not-set one and not the general failure.
    com::Ptr<com::Counted<tessor::TimeConverter>> c = com::Counted<tessor::TimeConverter>::Create();
    Variant v;
    EXPECT_EQ(c->get_NowGMT(&v), tessor::DBO_E_NOTSET);
    EXPECT_EQ(c->get_LocalToGMT(Variant::Date(Date(2005, 7, 1)), Variant(), Variant(kEastern), &v), tessor::DBO_E_NOTSET);
    EXPECT_EQ(c->get_TimeZoneName(Variant(kEastern), &v), tessor::DBO_E_NOTSET);
}

// The two daylight-saving engines over the same rows: the converter reads
// each year's row by itself; the engine's cache turns the rows into offset
// periods, which have no start before the first spring change and carry the
// last period over a year without a row. Every half hour of 2005 to 2007:
// where they differ, it is for one of those reasons, or the repeated hour,
// which the converter refuses without a hint and the cache reads as standard.
TEST_P(TimeConverterTest, BothDaylightSavingEnginesAgreeExceptWhereTheirRulesDiffer) {
    com::Ptr<ITimeConverter> c = Converter();
    ASSERT_TRUE(c);
    tessor::TimeZoneCache& cache = engine_->TimeZones();
    ASSERT_TRUE(cache.HasZone(kEastern));
    // The same moment in both scales: the clock jumps from 02:00 to 03:00 local, which is 07:00
    // GMT. The cache has no period before it.
    const double firstLocal = Date(2005, 4, 3, 3), firstGmt = Date(2005, 4, 3, 7);
    int beforeFirst = 0, noRow = 0, repeated = 0, same = 0;
    const double step = 1.0 / 48;
    // None of the three years is a leap year, so this makes 52560 steps. Each time is worked out
    // from i, not added up, so rounding errors do not grow along the way.
    for (int i = 0; i < 3 * 365 * 48; ++i) {
        const double t = Date(2005, 1, 1) + i * step;
        TK_TIMESTAMP_STRUCT ts{};
        // The extra second keeps a time that rounding left just short of midnight from falling
        // into the day before, which at New Year would give the wrong year.
        ASSERT_TRUE(tk_date_to_timestamp(t + 1.0 / 86400, &ts));
        const bool row = ts.year != 2006;
        // Only 01:00 and 01:30 are ambiguous on the night of the autumn change; 02:00 comes once.
        // Times are compared within 1e-6 day, about 0.09 s, since they are computed fractions.
        const bool inRepeated = (std::abs(t - Date(2005, 10, 30, 1, 30)) < 1e-6 || std::abs(t - Date(2005, 10, 30, 1)) < 1e-6 ||
                                 std::abs(t - Date(2007, 11, 4, 1, 30)) < 1e-6 || std::abs(t - Date(2007, 11, 4, 1)) < 1e-6);
        SCOPED_TRACE(Text(t));

        // Local to GMT without a hint.
        Variant byTable;
        const bool tableOk = c->get_LocalToGMT(Variant::Date(t), Variant(), Variant(kEastern), &byTable) == com::S_OK;
        double byCache = 0;
        const bool cacheOk = cache.LocalToGmt(t, &byCache, -1, kEastern);
        // Tested before the other branches, as the cache has nothing to answer with here whatever
        // the year's row says. The skipped hour of 2005 falls in this branch; that of 2007 ends up
        // in the last one, where both must agree.
        if (t < firstLocal - 1e-6) {
            ++beforeFirst;
            EXPECT_FALSE(cacheOk);
            EXPECT_TRUE(tableOk);
        } else if (!row) {
            ++noRow;
            EXPECT_FALSE(tableOk);
            ASSERT_TRUE(cacheOk);
            EXPECT_NEAR(byCache - t, 5.0 / 24, 1e-6) << "the last period carries standard time on";
        } else if (inRepeated) {
            ++repeated;
            EXPECT_FALSE(tableOk);
            ASSERT_TRUE(cacheOk);
            EXPECT_NEAR(byCache - t, 5.0 / 24, 1e-6) << "the cache reads it as standard";
        } else {
            ++same;
            ASSERT_TRUE(tableOk && cacheOk);
            EXPECT_NEAR(byTable.ToDate(), byCache, 1e-6);
        }

        // GMT to local.
        Variant local, state;
        const bool tableLocal = c->get_GMTToLocal(Variant::Date(t), Variant(kEastern), &state, &local) == com::S_OK;
        double cacheLocal = 0;
        // Neither 0 nor 1, so a flag the cache failed to set could not pass for a real state
        // below.
        std::int32_t flag = -5;
        const bool cacheLocalOk = cache.GmtToLocal(t, &cacheLocal, &flag, kEastern);
        if (t < firstGmt - 1e-6) {
            EXPECT_FALSE(cacheLocalOk);
            EXPECT_TRUE(tableLocal);
        } else if (!row) {
            // The row is chosen by the year of the GMT time. 2007-01-01 00:00 GMT is still 2006 in
            // Eastern local time, yet it converts, because 2007 has a row.
            EXPECT_FALSE(tableLocal);
            EXPECT_TRUE(cacheLocalOk);
        } else {
            // No branch for the repeated hour is needed in this direction: each GMT time has
            // exactly one local time, and the state says which of the two hours it is.
            ASSERT_TRUE(tableLocal && cacheLocalOk);
            EXPECT_NEAR(local.ToDate(), cacheLocal, 1e-6);
            EXPECT_EQ(state.ToInt32(), flag);
        }
    }
    // 2005 until 3 April 03:00 (the skipped hour among them), every half hour of
    // 2006, and two half hours of each autumn change.
    EXPECT_EQ(beforeFirst, (31 + 28 + 31 + 2) * 48 + 6);
    EXPECT_EQ(noRow, 365 * 48);
    EXPECT_EQ(repeated, 4);
    // 52560 - 4422 - 17520 - 4 leaves 30614 half hours on which both engines gave the same GMT
    // time.
    EXPECT_EQ(same, 3 * 365 * 48 - beforeFirst - noRow - repeated);
}

INSTANTIATE_TEST_SUITE_P(Backends, TimeConverterTest,
                         ::testing::Values(testsupport::Backend::Sqlite, testsupport::Backend::Postgres), BackendName);

}  // namespace
