// Profile types with their day selections, profile results and their days,
// on both back ends; the calculation's date helpers.
#include <gtest/gtest.h>

#include <string>

#include "dataobjects/core/ProfileDates.h"
#include "dataobjects/entities/Profiles.gen.h"
#include "dataobjects/entities/tests/EngineFixture.h"
#include "dataobjects/entities/tests/TestDays.h"
#include "dataobjects/entities/tests/WalkItems.h"
#include "platform/oleaut/OleDate.h"

using namespace tessor;
using com::Ptr;

namespace {

using entitytest::Day;


// Tests the date helpers alone, then profile types, results and result days through the data
// objects on both back ends. The fixture stores a small set of rows, and its Results and RefDays
// turn a collection into one line of text, so a single comparison covers selection, order and
// duplicates. The later tests edit, delete and insert through the objects and confirm the effect
// with direct SQL.
TEST(ProfileDates, WeekdaysMonthsAndOrder) {
    // Day 1 is bit 16 and day 7 is bit 22, and the lowest day set is the answer. 0x3E0000 has bits
    // 17 to 21, so it gives 2. In 0x10001 bit 16 gives 1 and bit 0 plays no part, which is why a
    // mask of 1 alone gives -1.
    EXPECT_EQ(DayOfWeekFromMask(0x3E0000), 2) << "weekdays: Monday first";
    EXPECT_EQ(DayOfWeekFromMask(0x10001), 1);
    EXPECT_EQ(DayOfWeekFromMask(0x400000), 7);
    EXPECT_EQ(DayOfWeekFromMask(1), -1);
    double first = 0, next = 0;
    // Any day of the month will do as input. December is the case where the next month falls in
    // another year.
    ASSERT_TRUE(MonthBounds(TK_DATE_STRUCT{2004, 12, 15}, &first, &next));
    EXPECT_EQ(oledate::IsoDate(first), "2004-12-01");
    EXPECT_EQ(oledate::IsoDate(next), "2005-01-01");
    const double a = 1.5, b = 2.5;
    // The arguments are passed by address and the sign tells the order, as in a qsort comparison.
    EXPECT_EQ(CompareDoubles(&a, &b), -1);
    EXPECT_EQ(CompareDoubles(&b, &a), 1);
    EXPECT_EQ(CompareDoubles(&a, &a), 0);
}

class ProfilesTest : public entitytest::EngineFixture {
protected:
    void SetUp() override {
        EngineFixture::SetUp();
        // 4063232 is 0x3E0000, days 2 to 6; 4259840 is 0x410000, days 1 and 7.
        Run("insert into ProfileType (ptid, name, dtinsel, dtexsel, adjustoffset) values "
            "(1, 'Weekdays', 4063232, 0, 900), (2, 'Weekends', 4259840, 0, 60)");
        // The 2nd of June goes in before the 1st, so a listing in date order cannot be mere
        // insertion order.
        Run("insert into ProfileResult (rid, chan, daydate, ptid, status) values "
            "(5, 1, '2020-06-02 00:00:00.000', 1, 0), (5, 1, '2020-06-01 00:00:00.000', 1, 0), "
            "(5, 2, '2020-06-01 00:00:00.000', 1, 0), (6, 1, '2020-06-03 00:00:00.000', 2, 0)");
        // The reference day 2020-05-29 belongs to two result days, so it appears twice when all
        // days are listed and once for a single result.
        Run("insert into ProfileResultDay (rid, chan, daydate, refdaydate, dow) values "
            "(5, 1, '2020-06-01 00:00:00.000', '2020-05-29 00:00:00.000', 6), "
            "(5, 1, '2020-06-01 00:00:00.000', '2020-05-28 00:00:00.000', 5), "
            "(5, 1, '2020-06-02 00:00:00.000', '2020-05-29 00:00:00.000', 6)");
    }
    // Gives one "rid/chan/date;" per result in the collection's order. An argument passed as
    // Missing sets no condition.
    std::string Results(const Variant& rid, const Variant& chan, const Variant& first, const Variant& last) {
        com::IDispatch* d = nullptr;
        EXPECT_EQ(engine_->get_ProfileResults(rid, chan, first, last, &d), com::S_OK);
        // The temporary pointers live until the whole return expression is done, which keeps the
        // collection alive during the walk.
        return entitytest::WalkItems<IProfileResult>(
            Ptr<com::IDispatch>::Attach(d).As<IProfileResults>().Get(), [](IProfileResult* r) {
                Variant a, b, c;
                r->get_RID(&a);
                r->get_Channel(&b);
                r->get_DayDate(&c);
                return a.ToString() + "/" + b.ToString() + "/" + oledate::IsoDate(c.ToDouble());
            });
    }
    static std::string RefDays(IProfileResultDays* days) {
        return entitytest::WalkItems<IProfileResultDay>(days, [](IProfileResultDay* d) {
            Variant v;
            d->get_RefDayDate(&v);
            return oledate::IsoDate(v.ToDouble());
        });
    }
};

TEST_P(ProfilesTest, AProfileTypeKeepsItsDaySelections) {
    com::IDispatch* d = nullptr;
    ASSERT_EQ(engine_->get_ProfileTypes(&d), com::S_OK);
    Ptr<IProfileTypes> types = Ptr<com::IDispatch>::Attach(d).As<IProfileTypes>();
    Ptr<IProfileType> t;
    ASSERT_EQ(types->get_Item(Variant(std::int32_t{1}), t.Put()), com::S_OK);
    Variant mask;
    ASSERT_EQ(t->get_DayTypeIncludedSelect(&mask), com::S_OK);
    // The stored 4063232 starts at bit 17, hence 2.
    EXPECT_EQ(DayOfWeekFromMask(mask.ToInt32()), 2);
    Variant newer;
    ASSERT_EQ(t->get_AdjustOffset(&newer), com::S_OK);
    EXPECT_EQ(newer.ToString(), "900");
    ASSERT_EQ(t->Edit(), com::S_OK);
    // 0x10000 is the bit of day 1 alone and is stored as 65536.
    ASSERT_EQ(t->put_DayTypeIncludedSelect(Variant(std::int32_t{0x10000})), com::S_OK);
    ASSERT_EQ(t->Update(), com::S_OK);
    EXPECT_EQ(Scalar("select dtinsel from ProfileType where ptid = 1"), "65536");
    EXPECT_EQ(Scalar("select name from ProfileType where ptid = 2"), "Weekends");
}

TEST_P(ProfilesTest, ResultsAreSelectedByRecorderChannelAndDays) {
    // With no condition all four rows come back, ordered by recorder, then channel, then day.
    EXPECT_EQ(Results(Variant::Missing(), Variant::Missing(), Variant::Missing(), Variant::Missing()),
              "5/1/2020-06-01;5/1/2020-06-02;5/2/2020-06-01;6/1/2020-06-03;");
    EXPECT_EQ(Results(Variant::Missing(), Variant::Missing(), Variant::Missing(), Day(2020, 6, 2)),
              "5/1/2020-06-01;5/1/2020-06-02;5/2/2020-06-01;")
        << "up to and including the last day";
    // The first day counts as inside too: of the two rows of recorder 5, channel 1, only the one
    // of the 2nd is left.
    EXPECT_EQ(Results(Variant(std::int32_t{5}), Variant(std::int32_t{1}), Day(2020, 6, 2), Variant::Missing()),
              "5/1/2020-06-02;");
}

// An Empty argument (a client's uninitialised VARIANT, or the column of a
// result that read no row) sets no condition, as one left out: a result
// without a row gets every result day.
TEST_P(ProfilesTest, EmptyArgumentsSelectEveryResultAndDay) {
    const std::string allDays = "2020-05-28;2020-05-29;2020-05-29;";
    auto days = [this](const Variant& rid, const Variant& chan, const Variant& day) {
        com::IDispatch* d = nullptr;
        EXPECT_EQ(engine_->get_ProfileResultDays(rid, chan, day, &d), com::S_OK);
        return RefDays(Ptr<com::IDispatch>::Attach(d).As<IProfileResultDays>().Get());
    };
    // A default Variant is Empty, which is a different value from Missing; the cases below expect
    // both to act alike.
    const Variant empty, missing = Variant::Missing(), five(std::int32_t{5}), one(std::int32_t{1});
    struct Case {
        const char* what;
        std::string got, expected;
    };
    // The queries run while this array is being filled; the loop after it only compares. Every
    // stored day belongs to recorder 5, channel 1, so naming these two with an Empty date still
    // gives all three.
    const Case cases[] = {
        {"days, all left out", days(missing, missing, missing), allDays},
        {"days, all Empty", days(empty, empty, empty), allDays},
        {"days, an Empty date", days(five, one, empty), allDays},
        {"days of one date", days(five, one, Day(2020, 6, 1)), "2020-05-28;2020-05-29;"},
        {"results, all Empty", Results(empty, empty, empty, empty),
         "5/1/2020-06-01;5/1/2020-06-02;5/2/2020-06-01;6/1/2020-06-03;"},
        {"results, an Empty first date", Results(five, one, empty, Day(2020, 6, 1)), "5/1/2020-06-01;"},
        {"results, an Empty last date", Results(five, one, Day(2020, 6, 2), empty), "5/1/2020-06-02;"},
    };
    for (const Case& c : cases) EXPECT_EQ(c.got, c.expected) << c.what;

    const Ptr<IProfileResult> rowless = Make<ProfileResult, IProfileResult>();
    ASSERT_TRUE(rowless);
    Ptr<IProfileResultDays> ofRowless;
    ASSERT_EQ(rowless->get_ProfileResultDays(ofRowless.Put()), com::S_OK);
    EXPECT_EQ(RefDays(ofRowless.Get()), allDays) << "a result without a row";
}

TEST_P(ProfilesTest, AResultGivesItsDaysAndIsStoredAndDeletedByItsKey) {
    com::IDispatch* d = nullptr;
    ASSERT_EQ(engine_->get_ProfileResults(Variant::Missing(), Variant::Missing(), Variant::Missing(), Variant::Missing(),
                                          &d),
              com::S_OK);
    Ptr<IProfileResults> all = Ptr<com::IDispatch>::Attach(d).As<IProfileResults>();
    Ptr<IProfileResult> r;
    // The recorder alone matches three rows and recorder with channel two, so the day is needed to
    // name one.
    ASSERT_EQ(all->get_ItemByWholeKey(Variant(std::int32_t{5}), Variant(std::int32_t{1}), Day(2020, 6, 1), r.Put()),
              com::S_OK);
    Ptr<IProfileResultDays> days;
    ASSERT_EQ(r->get_ProfileResultDays(days.Put()), com::S_OK);
    // The third stored day belongs to the result of the 2nd of June and must not appear.
    EXPECT_EQ(RefDays(days.Get()), "2020-05-28;2020-05-29;");
    ASSERT_EQ(r->Edit(), com::S_OK);
    ASSERT_EQ(r->put_Status(Variant(std::int32_t{3})), com::S_OK);
    ASSERT_EQ(r->Update(), com::S_OK);
    // The other rows were stored with status 0, so a count of 1 means that only this row was
    // updated.
    EXPECT_EQ(Scalar("select count(*) from ProfileResult where status = 3"), "1");
    ASSERT_EQ(r->Delete(), com::S_OK);
    // Recorder 5, channel 1 had two results; the one of the 2nd of June has to survive.
    EXPECT_EQ(Scalar("select count(*) from ProfileResult where rid = 5 and chan = 1"), "1");
    Ptr<IProfileResult> gone;
    EXPECT_EQ(all->get_ItemByWholeKey(Variant(std::int32_t{5}), Variant(std::int32_t{1}), Day(2020, 6, 1), gone.Put()),
              DBO_E_NORECORD);
    // Recorder 5 still has rows, yet one value cannot stand for the three-part key, so the plain
    // lookup finds nothing.
    EXPECT_EQ(all->get_Item(Variant(std::int32_t{5}), gone.Put()), DBO_E_NORECORD);

    // A new result through an iterator's insert.
    Ptr<IIterator> it;
    ASSERT_EQ(all->get_NewIterator(it.Put()), com::S_OK);
    ASSERT_EQ(it->Begin(), com::S_OK);
    ASSERT_EQ(it->End(), com::S_OK);
    // The insert starts after the walk has been ended, so it needs no current row.
    ASSERT_EQ(it->AddNew(), com::S_OK);
    // The reference d held earlier went to the first Attach, so the variable is free for reuse.
    // The item returned now is the row being added.
    ASSERT_EQ(it->get_Item(&d), com::S_OK);
    Ptr<IProfileResult> added = Ptr<com::IDispatch>::Attach(d).As<IProfileResult>();
    ASSERT_EQ(added->put_RID(Variant(std::int32_t{7})), com::S_OK);
    ASSERT_EQ(added->put_Channel(Variant(std::int32_t{1})), com::S_OK);
    ASSERT_EQ(added->put_DayDate(Day(2020, 7, 1)), com::S_OK);
    // The new row is saved through the iterator that began the insert, not through the item; the
    // values put on the item go with it.
    ASSERT_EQ(it->Update(), com::S_OK);
    EXPECT_EQ(Scalar("select count(*) from ProfileResult where rid = 7"), "1");
}

INSTANTIATE_TEST_SUITE_P(Backends, ProfilesTest, ::testing::Values(testsupport::Backend::Sqlite, testsupport::Backend::Postgres),
                         entitytest::BackendName);

}  // namespace
