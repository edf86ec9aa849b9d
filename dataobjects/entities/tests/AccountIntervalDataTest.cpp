// An account's interval data on both back ends: its days, the sums of its
// recorders by stream or channel type, and its real-time price program's
// data and price unit.
#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "dataobjects/entities/Accounts.gen.h"
#include "dataobjects/entities/tests/RecorderDataFixture.h"
#include "dataobjects/intervals/IntervalDays.h"

namespace {

using namespace tessor;
using com::Ptr;
using intervalstest::Date;
using intervalstest::SeededValue;
using namespace tessor::testing;
using testsupport::Backend;

Variant Long(std::int32_t v) { return Variant(v); }

class AccountIntervalDataTest : public ::testing::TestWithParam<Backend> {
protected:
    void SetUp() override {
        f_ = std::make_unique<RecorderDataFixture>(GetParam());
        f_->AddCustomerAccount(1, 10, "C1", "A10");
        f_->AddCustomerAccount(2, 20, "C2", "A20");
        f_->AddCustomerAccount(3, 30, "C3", "A30");
        f_->AddRecorder(100, 10, "R100");
        f_->AddRecorder(101, 10, "R101");
        f_->AddRecorder(200, 20, "R200");
        f_->AddStoredChannel(100, 1, {.uom = 1, .ilen = 900});
        f_->AddStoredChannel(100, 2, {.physical = 2, .uom = 108, .ilen = 900, .chanType = 11});
        f_->AddStoredChannel(101, 1, {.uom = 1, .ilen = 900});
        f_->AddStoredChannel(200, 1, {.uom = 1, .ilen = 900});
        // Local days 1 and 2 July 2005 (EDT).
        for (const auto& [rid, chan] : {std::pair{100, 1}, {100, 2}, {101, 1}, {200, 1}})
            f_->Seed(rid, chan, Date(2005, 7, 1, 4), 900, 96 * 2);
        engine_ = f_->Engine();
    }
    void TearDown() override {
        engine_.Reset();
        f_.reset();
    }
    Ptr<IAccount> Load(std::int32_t aid) { return tessor::testing::ItemOf<Accounts, IAccount>(engine_.Get(), aid); }

    std::unique_ptr<RecorderDataFixture> f_;
    Ptr<com::Counted<DataEngine>> engine_;
};

// An account's days hold the channels of all its recorders.
TEST_P(AccountIntervalDataTest, FetchIntervalDaysGivesTheDaysOfEveryRecorderOfTheAccount) {
    Ptr<IAccount> a = Load(10);
    Ptr<IIntervalDays> days;
    ASSERT_EQ(a->FetchIntervalDays(Date(2005, 7, 2), Date(2005, 7, 2), -99, days.Put()), com::S_OK);
    std::int32_t offset = -1;
    ASSERT_EQ(days->get_OffsetOfChannel(Long(101), Long(1), &offset), com::S_OK);
    ASSERT_NE(offset, -1);
    Ptr<IIterator> it;
    ASSERT_EQ(days->get_NewIterator(it.Put()), com::S_OK);
    ASSERT_EQ(it->Begin(0), com::S_OK);
    com::IDispatch* d = nullptr;
    ASSERT_EQ(it->get_Item(&d), com::S_OK);
    Ptr<IIntervalDay> day = Ptr<com::IDispatch>::Attach(d).As<IIntervalDay>();
    Variant values = DoubleArray(96);
    std::int32_t n = 0;
    ASSERT_EQ(day->GetIntervals(offset, &values, &n), com::S_OK);
    EXPECT_EQ(At(values, 7), SeededValue(1, 96 + 7));
    it->End();

    double s = Date(2005, 7, 1), e = Date(2005, 7, 2);
    ASSERT_EQ(a->FetchIntervalDaysObsolete(&s, &e, -99, days.Put()), com::S_OK);
    ASSERT_TRUE(days);
    Account* unloaded = nullptr;
    ASSERT_EQ(CreateChild<Account>(engine_.Get(), &unloaded, nullptr), com::S_OK);
    Ptr<Account> hold = Ptr<Account>::Attach(unloaded);
    EXPECT_EQ(unloaded->FetchIntervalDays(s, e, -99, days.Put()), DBO_E_NOTSET);
}

// By channel type every recorder of the account adds its channels of the
// type; by stream type the recorders streaming for it add theirs (the
// account's recorder 101 and another account's 200 here).
TEST_P(AccountIntervalDataTest, GetIntervalDataSumsTheRecordersByChannelOrStreamType) {
    Ptr<IAccount> a = Load(10);
    const Variant day = Variant::Date(Date(2005, 7, 1)), kWh = Long(1);
    Variant values = DoubleArray(96), codes = LongArray(96);
    ASSERT_EQ(a->GetIntervalData(day, day, Variant::Null(), Long(1), Long(0), kWh, values, codes), com::S_OK);
    EXPECT_DOUBLE_EQ(At(values, 10), 2 * SeededValue(1, 10)) << "recorders 100 and 101";

    f_->Db().Execute("insert into EntityStream (eid, streamid, datestart, dateend, streamtypeid) values "
                     "(10, 200, {ts '2005-01-01 00:00:00'}, NULL, 7), (10, 101, {ts '2005-01-01 00:00:00'}, NULL, 8)");
    values = DoubleArray(96);
    codes = LongArray(96);
    ASSERT_EQ(a->GetIntervalData(day, day, Long(7), Variant::Null(), Long(0), kWh, values, codes), com::S_OK);
    EXPECT_DOUBLE_EQ(At(values, 10), SeededValue(1, 10)) << "recorder 200 alone";
    values = DoubleArray(96);
    codes = LongArray(96);
    ASSERT_EQ(a->GetIntervalData(day, day, Long(7), Long(1), Long(0), kWh, values, codes), com::S_OK);
    EXPECT_DOUBLE_EQ(At(values, 10), 3 * SeededValue(1, 10)) << "the stream, then both of the account's";
}

// The day the clocks go back, at each channel's own 15 minutes: the repeated
// hour's average takes four positions of its own, after the first pass with
// mode 1, before the second with mode 2 (100 in all).
TEST_P(AccountIntervalDataTest, GetIntervalDataPlacesTheRepeatedHoursAverageByTheMode) {
    // Local midnight of 29 October 2005 (EDT) to that of 1 November (EST).
    for (const std::int32_t rid : {100, 101}) f_->Seed(rid, 1, Date(2005, 10, 29, 4), 900, 96 * 3 + 4);
    Ptr<IAccount> a = Load(10);
    const Variant day = Variant::Date(Date(2005, 10, 30)), kWh = Long(1);
    for (const std::int32_t mode : {1, 2}) {
        SCOPED_TRACE(mode);
        Variant values = DoubleArray(100), codes = LongArray(100);
        ASSERT_EQ(a->GetIntervalData(day, day, Variant::Null(), Long(1), Long(mode), kWh, values, codes), com::S_OK);
        // Interval 96 + i of the seed is the day's i-th in clock order: the passes at 100 and 104.
        for (int p = 0; p < 100; ++p) {
            const double first = SeededValue(1, 96 + p), second = SeededValue(1, 96 + p + 4);
            double want = SeededValue(1, 96 + p);
            if (p >= 4 && p < 8) want = mode == 1 ? first : (first + second) / 2;
            if (p >= 8 && p < 12) want = mode == 1 ? (SeededValue(1, 96 + p - 4) + first) / 2 : first;
            EXPECT_DOUBLE_EQ(At(values, p), 2 * want) << p;
        }
    }
}

// The program of the account's contract names the price channel type; its
// data are summed in the target unit, and its unit reads as the program's or
// $/kWh (106) when it has none.
TEST_P(AccountIntervalDataTest, RealTimePricesComeFromTheContractsProgram) {
    dao::Database& db = f_->Db();
    db.Execute("insert into RTPProgram (programid, rtppricestreamtypeid, rtppricechantypeid, cblstreamtypeid, "
               "cblchantypeid, name, pricereporteduom) values (1, NULL, 11, NULL, NULL, 'Hourly', NULL), "
               "(2, NULL, 11, NULL, NULL, 'Day ahead', 108)");
    db.Execute("insert into RTPContract (contractid, aid, programid) values (5, 10, 1)");
    Ptr<IAccount> a = Load(10);
    const Variant day = Variant::Date(Date(2005, 7, 1)), dollars = Long(101);
    // Each recorder adds its channel's own intervals.
    Variant values = DoubleArray(96), codes = LongArray(96);
    ASSERT_EQ(a->GetRTPData(Long(0), day, day, Long(0), dollars, values, codes), com::S_OK);
    // The $/MWh prices of recorder 100, in dollars per kWh.
    EXPECT_NEAR(At(values, 13), SeededValue(2, 13) * 0.001, 1e-12);
    Variant unit;
    ASSERT_EQ(a->GetRTP_UOM(&unit), com::S_OK);
    EXPECT_EQ(unit.ToInt32(), 106);
    // The baseline has no types at all.
    EXPECT_EQ(a->GetRTPData(Long(1), day, day, Long(0), dollars, values, codes), DBO_E_FAIL);
    EXPECT_EQ(a->GetRTPData(Long(0), Variant("no date"), day, Long(0), dollars, values, codes), DBO_E_FAIL);

    db.Execute("insert into RTPContract (contractid, aid, programid) values (6, 10, 2)");
    ASSERT_EQ(a->GetRTP_UOM(&unit), com::S_OK);
    EXPECT_EQ(unit.ToInt32(), 108) << "the last contract wins";

    Ptr<IAccount> none = Load(30);
    EXPECT_EQ(none->GetRTP_UOM(&unit), DBO_E_NORECORD);
    EXPECT_EQ(none->GetRTPData(Long(0), day, day, Long(0), dollars, values, codes), DBO_E_NORECORD);
}

INSTANTIATE_TEST_SUITE_P(Backends, AccountIntervalDataTest, ::testing::Values(Backend::Sqlite, Backend::Postgres),
                         [](const auto& info) { return std::string(testsupport::BackendName(info.param)); });

}  // namespace
