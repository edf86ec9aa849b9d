/*
 * Stores profile results through the writer and checks the two tables they go to, one row per
 * result day and one per reference day. FakeProfile stands in for a finished profile calculation
 * and derives its answers from `refs`, so a test shapes the input by changing that list. Its
 * status and decision numbers encode the day and the reference position, which lets the queries
 * pick out a single stored row. The last test starts from rows already present, to show what is
 * updated, deleted or left alone.
 */
#include <map>

#include "dataobjects/intervals/tests/WriteIntervalsFixture.h"
#include "platform/testing/TestSupport.h"

namespace {

using namespace intervals;
using namespace intervalstest;

// Result days from 2007-06-04 on; day i has the reference days `refs[i]`.
class FakeProfile : public ProfileResultSource {
public:
    std::vector<std::vector<double>> refs;
    int get_num_days() const override { return static_cast<int>(refs.size()); }
    double get_day_date(int day) const override { return Date(2007, 6, 4) + day; }
    int32_t profile_type_id() const override { return 12; }
    // Day 0 is 4 June with status 100 and day 1 is 5 June with status 101, so a status in a query
    // names its day.
    int32_t day_status(int day) const override { return 100 + day; }
    std::vector<double> day_list(int day, int line) const override {
        return line == 0 ? refs[static_cast<size_t>(day)] : std::vector<double>{};
    }
    int32_t curtail_event_id() const override { return 0; }
    int get_num_day_results(int day, int) const override { return static_cast<int>(refs[static_cast<size_t>(day)].size()); }
    // The result lives in a map member, so the pointer stays valid after the return and while
    // further results are added. The map is mutable because the interface makes this method const.
    const ProfileDayResult* find_day_result(int day, int, int k) const override {
        ProfileDayResult& r = results_[{day, k}];
        r.refDate = refs[static_cast<size_t>(day)][static_cast<size_t>(k)];
        r.dow = 2;
        // Day 1, reference 0 gives 10; day 0 gives 0 and 1.
        r.decision = 10 * day + k;
        r.counted = true;
        return &r;
    }

private:
    mutable std::map<std::pair<int, int>, ProfileDayResult> results_;
};

class ProfileResults : public WriteFixture {
protected:
    void SetUp() override {
        WriteFixture::SetUp();
        c_->Execute("create table profileresult (rid integer not null, chan integer not null, daydate timestamp not "
                    "null, ptid integer, status integer, included varchar(255), outliers varchar(255), excludedisc "
                    "varchar(255), curtaileventid integer, numincluded integer, numoutliers integer, numexcludedisc "
                    "integer, numcalcs integer, lastcalc timestamp, firstcalc timestamp, pdsid integer, primary key "
                    "(rid, chan, daydate))");
        c_->Execute("create table profileresultday (rid integer not null, chan integer not null, daydate timestamp "
                    "not null, refdaydate timestamp not null, dow integer, daytype integer, holiday smallint, "
                    "curtailday smallint, instruct integer, counted smallint, qualifieddate smallint, "
                    "qualifieddatastatus smallint, prelimbaseline smallint, decision integer, numexcludedseconds "
                    "integer, numexcludedsecondstou integer, primary key (rid, chan, daydate, refdaydate))");
        // 4 June gets two reference days in a row and 5 June gets one, three in total.
        profile_.refs = {{Date(2007, 5, 28), Date(2007, 5, 29)}, {Date(2007, 5, 30)}};
    }
    FakeProfile profile_;
};

TEST_P(ProfileResults, EachResultDayGetsItsRowAndItsReferenceDays) {
    // The writer must store the same rows whether the recordset sends them in a batch or one by
    // one.
    for (const bool batch : {false, true}) {
        SCOPED_TRACE(batch);
        // Without the deletes the second round would find the first one's rows and count them
        // again, and `numcalcs` would no longer be 1.
        c_->Execute("delete from profileresult");
        c_->Execute("delete from profileresultday");
        store_.settings.lockType = batch ? ado::adLockBatchOptimistic : ado::adLockOptimistic;
        ASSERT_EQ(store_.writer.store_profile_results(profile_, 7, 3), com::S_OK);
        EXPECT_EQ(Count("select count(*) from profileresult where rid = 7 and chan = 3 and ptid = 12 and numcalcs = 1 "
                        "and curtaileventid is null and outliers is null and numoutliers = 0"),
                  2);
        EXPECT_NEAR(DateAt("select daydate from profileresult where status = 101"), Date(2007, 6, 5), 1e-6);
        EXPECT_EQ(Count("select numincluded from profileresult where status = 100"), 2);
        EXPECT_FALSE(Scalar("select included from profileresult where status = 100").ToString().empty());
        // A newly stored day has been calculated once, so its first and last times are the same.
        EXPECT_EQ(Count("select count(*) from profileresult where firstcalc = lastcalc"), 2);
        EXPECT_EQ(Count("select count(*) from profileresultday where rid = 7 and chan = 3 and counted = 1"), 3);
        EXPECT_NEAR(DateAt("select refdaydate from profileresultday where decision = 10"), Date(2007, 5, 30), 1e-6);
    }
}

TEST_P(ProfileResults, DateListsAreEnglishWhateverTheLocaleAndALongOneIsCutAndLogged) {
    // German conventions put the day first, so a date formatted by the locale would not match the
    // text expected here.
    testsupport::LocaleGuard de("de_DE");
    ASSERT_EQ(store_.writer.store_profile_results(profile_, 7, 3), com::S_OK);
    EXPECT_EQ(Scalar("select included from profileresult where status = 100").ToString(), "5/28/2007-5/29/2007");
    // Checked before the long list, as the log is kept through the test and would hold the message
    // afterwards.
    EXPECT_EQ(AllLogged().find("was cut"), std::string::npos);

    // Days two apart never join into a range: 40 of them need more than 255 characters.
    c_->Execute("delete from profileresult");
    c_->Execute("delete from profileresultday");
    profile_.refs = {{}, {Date(2007, 5, 30)}};
    // A date takes at least 8 characters and a separator 2, so 40 dates need no fewer than 40 * 8
    // + 39 * 2 = 398.
    for (int i = 0; i < 40; ++i) profile_.refs[0].push_back(Date(2007, 1, 1) + 2 * i);
    ASSERT_EQ(store_.writer.store_profile_results(profile_, 7, 3), com::S_OK);
    const std::string list = Scalar("select included from profileresult where status = 100").ToString();
    EXPECT_EQ(list.size(), 255u);
    // Finding the text at position 0 shows that the list was cut at its end and keeps its first
    // dates.
    EXPECT_EQ(list.rfind("1/1/2007, 1/3/2007", 0), 0u) << list;
    EXPECT_NE(AllLogged().find("longer than 255 characters and was cut"), std::string::npos) << AllLogged();
}

TEST_P(ProfileResults, StoredRowsAreCountedAgainAndStaleReferenceDaysGo) {
    // Dates go in bound, in the form the store writes them.
    auto result = [&](double day, int calcs) {
        c_->Execute("insert into profileresult (rid, chan, daydate, numcalcs) values (7, 3, ?, ?)",
                    {Variant::Date(day), Variant(int32_t(calcs))});
    };
    // Decision -1 marks a row as put in by the test, because the fake profile gives no negative
    // decision.
    auto reference = [&](double day, double ref) {
        c_->Execute("insert into profileresultday (rid, chan, daydate, refdaydate, decision) values (7, 3, ?, ?, -1)",
                    {Variant::Date(day), Variant::Date(ref)});
    };
    // This day is among the results, so its count must go from 7 to 8; 3 June lies before them and
    // keeps its 2.
    result(Date(2007, 6, 4), 7);
    result(Date(2007, 6, 3), 2);
    // A reference day no longer among the results, and one of a day outside the results.
    reference(Date(2007, 6, 5), Date(2007, 5, 1));
    // This pair is still among the results and already has its key in the table, so it must be
    // updated to decision 10 and not inserted twice.
    reference(Date(2007, 6, 5), Date(2007, 5, 30));
    reference(Date(2007, 6, 6), Date(2007, 5, 1));
    store_.settings.lockType = ado::adLockOptimistic;
    ASSERT_EQ(store_.writer.store_profile_results(profile_, 7, 3), com::S_OK);
    EXPECT_NEAR(DateAt("select daydate from profileresult where numcalcs = 8"), Date(2007, 6, 4), 1e-6);
    EXPECT_EQ(Count("select count(*) from profileresult where numcalcs = 2 and ptid is null"), 1)
        << "a day outside the results is left alone";
    // 3 June untouched, 4 June updated and 5 June new.
    EXPECT_EQ(Count("select count(*) from profileresult"), 3);
    EXPECT_EQ(Count("select count(*) from profileresultday where decision = 10"), 1) << "the stored row is updated";
    // Two reference days for 4 June, one for 5 June and the untouched one of 6 June.
    EXPECT_EQ(Count("select count(*) from profileresultday"), 4);
    EXPECT_NEAR(DateAt("select daydate from profileresultday where decision = -1"), Date(2007, 6, 6), 1e-6)
        << "the stale reference day of a result day goes; the one outside stays";
}

KB_WRITE_BACKENDS(ProfileResults);

}  // namespace
