// A recorder's interval data on both back ends: its days through
// FetchIntervalDays, the sums of its channels by type, the deletion of a
// channel's intervals and the existence checks.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <type_traits>
#include <vector>

#include "dataobjects/entities/Recorders.gen.h"
#include "dataobjects/entities/tests/RecorderDataFixture.h"
#include "dataobjects/intervals/IntervalDays.h"
#include "platform/dao/Dao.h"
#include "storage/sulkan3.h"

namespace {

using namespace tessor;
using com::Ptr;
using intervalstest::Date;
using intervalstest::SeededValue;
using namespace tessor::testing;
using testsupport::Backend;

class RecorderIntervalDataTest : public ::testing::TestWithParam<Backend> {
protected:
    void SetUp() override {
        f_ = std::make_unique<RecorderDataFixture>(GetParam());
        f_->AddCustomerAccount(1, 10, "C1", "A10");
        f_->AddRecorder(100, 10, "R100");
        engine_ = f_->Engine();
    }
    void TearDown() override {
        engine_.Reset();
        f_.reset();
    }
    Ptr<IRecorder> Load(std::int32_t rid) { return tessor::testing::ItemOf<Recorders, IRecorder>(engine_.Get(), rid); }
    // Each day's `perDay` elements of channel index `channel` as the day's getter gives them.
    template <class T>
    static std::vector<std::vector<T>> Each(IIntervalDays* days, std::int32_t channel, int perDay,
                                           HRESULT (IIntervalDay::*get)(std::int32_t, Variant*, std::int32_t*)) {
        std::vector<std::vector<T>> out;
        Ptr<IIterator> it;
        EXPECT_EQ(days->get_NewIterator(it.Put()), com::S_OK);
        EXPECT_EQ(it->Begin(0), com::S_OK);
        std::int32_t eof = 0;
        while (it->get_EOF(&eof) == com::S_OK && !eof) {
            com::IDispatch* d = nullptr;
            EXPECT_EQ(it->get_Item(&d), com::S_OK);
            if (!d) break;
            Ptr<IIntervalDay> day = Ptr<com::IDispatch>::Attach(d).As<IIntervalDay>();
            Variant array = std::is_same_v<T, double> ? DoubleArray(perDay) : LongArray(perDay);
            std::int32_t n = 0;
            EXPECT_EQ((day.Get()->*get)(channel, &array, &n), com::S_OK);
            std::vector<T> v;
            for (int i = 0; i < perDay; ++i) v.push_back(static_cast<T>(At(array, i)));
            out.push_back(v);
            it->MoveNext();
        }
        it->End();
        return out;
    }
    static std::vector<std::vector<double>> Values(IIntervalDays* days, std::int32_t channel, int perDay) {
        return Each<double>(days, channel, perDay, &IIntervalDay::GetIntervals);
    }
    static std::vector<std::vector<std::int32_t>> Codes(IIntervalDays* days, std::int32_t channel, int perDay) {
        return Each<std::int32_t>(days, channel, perDay, &IIntervalDay::GetStatus);
    }

    // The statements the storage library and the store's connections ran
    // for channel 1's days of 1 July 2005 (its last value checked).
    struct Ran {
        unsigned long storage;
        long long store;
    };
    Ran FetchFirstOfJuly(IRecorder* r) {
        dao::ResetRowCounts();
        const unsigned long before = sl_statement_counts().executed;
        Ptr<IIntervalDays> days;
        EXPECT_EQ(r->FetchIntervalDays(Date(2005, 7, 1), Date(2005, 7, 1), -99, days.Put()), com::S_OK);
        const auto v = Values(days.Get(), 0, 96);
        EXPECT_EQ(v.size(), 1u);
        EXPECT_EQ(v.empty() ? 0.0 : v[0][95], SeededValue(1, 95));
        return {sl_statement_counts().executed - before, dao::StatementsRun()};
    }

    std::unique_ptr<RecorderDataFixture> f_;
    Ptr<com::Counted<DataEngine>> engine_;
};

// The days of the range in local time, the same whether the dates carry a
// time of day or not, through the interface and through dispatch.
TEST_P(RecorderIntervalDataTest, FetchIntervalDaysGivesTheRecordersLocalDays) {
    f_->AddStoredChannel(100, 1, {.ilen = 900});
    // From local midnight of 30 June 2005 (EDT), four days.
    f_->Seed(100, 1, Date(2005, 6, 30, 4), 900, 96 * 4);
    Ptr<IRecorder> r = Load(100);
    ASSERT_TRUE(r);
    for (const double time : {0.0, 0.75}) {
        SCOPED_TRACE(time);
        Ptr<IIntervalDays> days;
        ASSERT_EQ(r->FetchIntervalDays(Date(2005, 7, 1) + time, Date(2005, 7, 2) + time, -99, days.Put()), com::S_OK);
        ASSERT_TRUE(days);
        const auto v = Values(days.Get(), 0, 96);
        ASSERT_EQ(v.size(), 2u);
        for (int d = 0; d < 2; ++d)
            for (int i = 0; i < 96; i += 19) EXPECT_EQ(v[d][i], SeededValue(1, 96 * (d + 1) + i)) << d << " " << i;
    }
    Variant result;
    ASSERT_EQ(com::InvokeByName(r.Get(), "FetchIntervalDays", com::DISPATCH_METHOD,
                                {Variant::Date(Date(2005, 7, 2)), Variant::Date(Date(2005, 7, 3)), Variant(-99)},
                                &result),
              com::S_OK);
    Ptr<IIntervalDays> days = Ptr<com::IDispatch>(VariantDispatch(result)).As<IIntervalDays>();
    ASSERT_TRUE(days);
    const auto v = Values(days.Get(), 0, 96);
    ASSERT_EQ(v.size(), 2u);
    EXPECT_EQ(v[0][0], SeededValue(1, 192));
    EXPECT_EQ(v[1][95], SeededValue(1, 383));

    // The obsolete form reads its dates through the pointers.
    double s = Date(2005, 7, 1), e = Date(2005, 7, 1);
    ASSERT_EQ(r->FetchIntervalDaysObsolete(&s, &e, -99, days.Put()), com::S_OK);
    EXPECT_EQ(Values(days.Get(), 0, 96).size(), 1u);
    ASSERT_EQ(r->FetchIntervalDaysEx(Variant::Date(Date(2005, 7, 1)), Variant("7/3/2005"), Variant(-99), Variant(),
                                     days.Put()),
              com::S_OK);
    EXPECT_EQ(Values(days.Get(), 0, 96).size(), 3u);
}

// Days of a recorder read within the engine's call do not read its row
// again (the recorder join and its row by rid); a recorder read before the
// call, or used after it, is looked up as ever.
TEST_P(RecorderIntervalDataTest, DaysOfARecorderReadWithinACallDoNotReadItsRowAgain) {
    f_->AddStoredChannel(100, 1, {.ilen = 900});
    f_->Seed(100, 1, Date(2005, 7, 1, 4), 900, 96);
    auto statements = [&](IRecorder* r) { return FetchFirstOfJuly(r).storage; };
    Ptr<IRecorder> earlier = Load(100);
    statements(earlier.Get());
    engine_->BeginCall();
    Ptr<IRecorder> within = Load(100);
    statements(earlier.Get());
    const unsigned long lookedUp = statements(earlier.Get()), handed = statements(within.Get());
    engine_->EndCall();
    EXPECT_EQ(lookedUp - handed, 2u);
    EXPECT_EQ(statements(within.Get()), statements(earlier.Get())) << "nothing of the call is kept after it";
}

// On PostgreSQL a meter's days ask its channel factors in the text of its
// channel select: no round trip of their own.
TEST_P(RecorderIntervalDataTest, TheChannelFactorsTakeNoRoundTripOfTheirOwn) {
    f_->AddStoredChannel(100, 1, {.ilen = 900});
    f_->Seed(100, 1, Date(2005, 7, 1, 4), 900, 96);
    f_->Db().Execute("insert into entityattribute (namespace, eid, groupnum, majid, minid, value) values "
                     "('Channel Factor', 100, 1, 1, 0, '1,1/1/2000')");
    Ptr<IRecorder> r = Load(100);
    auto roundTrips = [&] {
        const Ran ran = FetchFirstOfJuly(r.Get());
        return ran.store + static_cast<long long>(ran.storage);
    };
    roundTrips();  // the tables' layouts are learned by the first
    EXPECT_EQ(roundTrips(), GetParam() == Backend::Postgres ? 8 : 11);
}

// A factor the storage connection wrote and has not committed yet is checked
// as that connection sees it, which the store's own connection could not.
TEST_P(RecorderIntervalDataTest, AFactorWaitingForTheStorageConnectionsCommitIsChecked) {
    f_->AddStoredChannel(100, 1, {.ilen = 900});
    f_->Seed(100, 1, Date(2005, 7, 1, 4), 900, 96);
    Ptr<IRecorder> r = Load(100);
    SL_CONNECT* c = engine_->Session().GetConnection(0);
    ASSERT_TRUE(c);
    ASSERT_EQ(c->transact(2), 1);
    {
        SL_STATEMENT s(c, 0, 1, 0);
        ASSERT_TRUE(s.execute_no_fmt("insert into entityattribute (namespace, eid, groupnum, majid, minid, value) "
                                     "values ('Channel Factor', 100, 1, 1, 0, 'bad')"));
    }
    Ptr<IIntervalDays> days;
    const HRESULT fetched = r->FetchIntervalDays(Date(2005, 7, 1), Date(2005, 7, 1), -99, days.Put());
    HRESULT began = fetched;
    if (fetched == com::S_OK && days) {
        Ptr<IIterator> it;
        ASSERT_EQ(days->get_NewIterator(it.Put()), com::S_OK);
        began = it->Begin(0);
        it->End();
    }
    EXPECT_EQ(began, DBO_E_NORECORD);
    EXPECT_EQ(c->transact(4), 1);
    EXPECT_EQ(c->transact(1), 1);
}

TEST_P(RecorderIntervalDataTest, AnUnloadedRecorderHasNoDays) {
    tessor::Recorder* slot = nullptr;
    ASSERT_EQ(CreateChild<tessor::Recorder>(engine_.Get(), &slot, nullptr), com::S_OK);
    Ptr<tessor::Recorder> r = Ptr<tessor::Recorder>::Attach(slot);
    Ptr<IIntervalDays> days;
    EXPECT_EQ(r->FetchIntervalDays(Date(2005, 7, 1), Date(2005, 7, 2), -99, days.Put()), DBO_E_NOTSET);
    EXPECT_FALSE(days);
    EXPECT_EQ(r->DeleteIntervalDataByChannel(1, Date(2005, 7, 1), Date(2005, 7, 2), -99), DBO_E_NOTSET);
}

// The sum of `count` seeded intervals of channel `chan` from interval `first`.
double Sum(int chan, int first, int count) {
    double s = 0;
    for (int j = 0; j < count; ++j) s += SeededValue(chan, first + j);
    return s;
}

// A quarter-hour kWh channel into kWh: each hour the sum of its four
// intervals, or the 96 values as they are; a kW channel counts its energy
// (a quarter of each value); days of the range add into the same positions.
TEST_P(RecorderIntervalDataTest, ChannelsByTypeAreAddedIntoTheCallersArraysInTheTargetUnit) {
    f_->AddStoredChannel(100, 1, {.uom = 1, .ilen = 900});
    f_->AddStoredChannel(100, 2, {.physical = 2, .uom = 2, .ilen = 900, .chanType = 2});
    f_->AddStoredChannel(100, 3, {.physical = 3, .uom = 1, .ilen = 900, .active = 0});
    for (int chan : {1, 2, 3}) f_->Seed(100, chan, Date(2005, 7, 1, 4), 900, 96 * 2);
    Ptr<IRecorder> r = Load(100);
    const Variant kWh(std::int32_t(1)), first = Variant::Date(Date(2005, 7, 1)), second = Variant::Date(Date(2005, 7, 2));

    Variant values = DoubleArray(24), codes = LongArray(24);
    ASSERT_EQ(r->FetchIntervalDataByChanTypeID(first, first, Variant(std::int32_t(1)), Variant(std::int32_t(0)), kWh,
                                               values, codes, 24),
              com::S_OK);
    for (int h = 0; h < 24; ++h) EXPECT_DOUBLE_EQ(At(values, h), Sum(1, 4 * h, 4)) << h;
    EXPECT_EQ(CodeAt(codes, 5), 0);

    values = DoubleArray(96);
    codes = LongArray(96);
    ASSERT_EQ(r->FetchIntervalDataByChanTypeID(first, first, Variant(std::int32_t(2)), Variant(std::int32_t(0)), kWh,
                                               values, codes, -1),
              com::S_OK);
    for (int i = 0; i < 96; i += 7) EXPECT_DOUBLE_EQ(At(values, i), SeededValue(2, i) * 0.25) << i;

    // Any type: both active channels; two days add up.
    values = DoubleArray(24);
    codes = LongArray(24);
    ASSERT_EQ(r->FetchIntervalDataByChanTypeID(first, second, Variant::Null(), Variant(std::int32_t(0)), kWh, values,
                                               codes, 24),
              com::S_OK);
    for (int h = 0; h < 24; h += 5)
        EXPECT_NEAR(At(values, h), Sum(1, 4 * h, 4) + Sum(1, 96 + 4 * h, 4) + 0.25 * (Sum(2, 4 * h, 4) + Sum(2, 96 + 4 * h, 4)),
                    1e-9)
            << h;

    // A day without rows marks its positions.
    codes = LongArray(24);
    values = DoubleArray(24);
    ASSERT_EQ(r->FetchIntervalDataByChanTypeID(second, Variant::Date(Date(2005, 7, 3)), Variant(std::int32_t(1)),
                                               Variant(std::int32_t(0)), kWh, values, codes, 24),
              com::S_OK);
    EXPECT_DOUBLE_EQ(At(values, 3), Sum(1, 96 + 12, 4));
    EXPECT_NE(CodeAt(codes, 3), 0);

    // Through dispatch the arrays are the caller's too.
    values = DoubleArray(24);
    codes = LongArray(24);
    ASSERT_EQ(com::InvokeByName(r.Get(), "FetchIntervalDataByChanTypeID", com::DISPATCH_METHOD,
                                {first, first, Variant(std::int32_t(1)), Variant(std::int32_t(0)), kWh, values, codes,
                                 Variant(std::int32_t(24))},
                                nullptr),
              com::S_OK);
    EXPECT_DOUBLE_EQ(At(values, 23), Sum(1, 92, 4));
}

// Arrays that cannot take the sums are refused before anything is added.
TEST_P(RecorderIntervalDataTest, ArraysTooShortOrOfAnotherTypeTakeNothing) {
    f_->AddStoredChannel(100, 1, {.uom = 1, .ilen = 900});
    f_->Seed(100, 1, Date(2005, 7, 1, 4), 900, 96);
    Ptr<IRecorder> r = Load(100);
    const Variant day = Variant::Date(Date(2005, 7, 1));
    Variant values = DoubleArray(23), codes = LongArray(24);
    values.RawArray()->At(0) = Variant(5.0);
    EXPECT_EQ(r->FetchIntervalDataByChanTypeID(day, day, Variant(std::int32_t(1)), Variant(std::int32_t(0)),
                                               Variant(std::int32_t(1)), values, codes, 24),
              DBO_E_BADVALUE);
    EXPECT_EQ(At(values, 0), 5.0);
    EXPECT_EQ(At(values, 22), 0.0);
    values = DoubleArray(24);
    EXPECT_EQ(r->FetchIntervalDataByChanTypeID(day, day, Variant(std::int32_t(1)), Variant(std::int32_t(0)),
                                               Variant(std::int32_t(1)), values, DoubleArray(24), 24),
              DBO_E_BADVALUE);
    EXPECT_EQ(At(values, 0), 0.0);
}

// The day the clocks go back: hourly output holds 25 positions. Mode 1 gives
// the first pass in the hour's place and the average of both passes after it
// (position 2); mode 2 the average before the second pass (position 1). Mode
// 0 averages the two passes into one. The engine's own mode is neither read
// nor changed.
TEST_P(RecorderIntervalDataTest, TheRepeatedHourOfTheAutumnChange) {
    f_->AddStoredChannel(100, 1, {.uom = 1, .ilen = 900});
    // Local midnight of 29 October 2005 (EDT) to that of 1 November (EST).
    f_->Seed(100, 1, Date(2005, 10, 29, 4), 900, 96 * 3 + 4);
    Ptr<IRecorder> r = Load(100);
    ASSERT_EQ(engine_->put_DSTExtraHourMode(3), com::S_OK);
    const Variant day = Variant::Date(Date(2005, 10, 30)), kWh(std::int32_t(1));
    for (const std::int32_t mode : {1, 2}) {
        SCOPED_TRACE(mode);
        Variant values = DoubleArray(25), codes = LongArray(25);
        ASSERT_EQ(r->FetchIntervalDataByChanTypeID(day, day, Variant(std::int32_t(1)), Variant(mode), kWh, values,
                                                   codes, 24),
                  com::S_OK);
        // Hour h of the 25 starts at interval 96 + 4 h: the passes of the repeated hour at 100 and 104.
        const double average = (Sum(1, 100, 4) + Sum(1, 104, 4)) / 2;
        EXPECT_DOUBLE_EQ(At(values, 0), Sum(1, 96, 4));
        EXPECT_DOUBLE_EQ(At(values, 1), mode == 1 ? Sum(1, 100, 4) : average);
        EXPECT_DOUBLE_EQ(At(values, 2), mode == 1 ? average : Sum(1, 104, 4));
        for (int h = 3; h < 25; ++h) EXPECT_DOUBLE_EQ(At(values, h), Sum(1, 96 + 4 * h, 4)) << h;
        // Room for 24 only: refused.
        Variant shortValues = DoubleArray(24), shortCodes = LongArray(24);
        EXPECT_EQ(r->FetchIntervalDataByChanTypeID(day, day, Variant(std::int32_t(1)), Variant(mode), kWh, shortValues,
                                                   shortCodes, 24),
                  DBO_E_BADVALUE);
    }
    Variant values = DoubleArray(25), codes = LongArray(25);
    ASSERT_EQ(r->FetchIntervalDataByChanTypeID(day, day, Variant(std::int32_t(1)), Variant(std::int32_t(0)), kWh,
                                               values, codes, 24),
              com::S_OK);
    EXPECT_DOUBLE_EQ(At(values, 0), Sum(1, 96, 4));
    EXPECT_DOUBLE_EQ(At(values, 1), (Sum(1, 100, 4) + Sum(1, 104, 4)) / 2);
    EXPECT_DOUBLE_EQ(At(values, 2), Sum(1, 108, 4));
    EXPECT_DOUBLE_EQ(At(values, 23), Sum(1, 96 + 4 * 24, 4));
    EXPECT_EQ(At(values, 24), 0.0) << "no 25th hour";
    std::int32_t engineMode = -1;
    ASSERT_EQ(engine_->get_DSTExtraHourMode(&engineMode), com::S_OK);
    EXPECT_EQ(engineMode, 3);
}

// A price channel in dollars per MW meets a price target without a type: the
// call fails with its code and adds nothing.
TEST_P(RecorderIntervalDataTest, APriceChannelPerMegawattWithAPriceTargetIsUnexpectedData) {
    f_->AddStoredChannel(100, 1, {.uom = 1, .ilen = 900});
    f_->AddStoredChannel(100, 2, {.physical = 2, .uom = 107, .ilen = 3600, .chanType = 11});
    f_->Seed(100, 1, Date(2005, 7, 1, 4), 900, 96);
    f_->Seed(100, 2, Date(2005, 7, 1, 4), 3600, 24);
    Ptr<IRecorder> r = Load(100);
    const Variant day = Variant::Date(Date(2005, 7, 1)), dollars(std::int32_t(101));
    Variant values = DoubleArray(24), codes = LongArray(24);
    EXPECT_EQ(r->FetchIntervalDataByChanTypeID(day, day, Variant::Null(), Variant(std::int32_t(0)), dollars, values,
                                               codes, 24),
              DBO_E_UNEXPECTED_DATA);
    EXPECT_EQ(At(values, 0), 0.0);
    // With the type given the channel is priced by its type: dollars per MW keeps its value.
    ASSERT_EQ(r->FetchIntervalDataByChanTypeID(day, day, Variant(std::int32_t(11)), Variant(std::int32_t(0)), dollars,
                                               values, codes, 24),
              com::S_OK);
    EXPECT_DOUBLE_EQ(At(values, 5), SeededValue(2, 5));
    // A price target from a dollars-per-MWh channel takes a thousandth.
    f_->Db().Execute("update chans set uom = 108 where recid = 100 and logchan = 2");
    values = DoubleArray(24);
    ASSERT_EQ(r->FetchIntervalDataByChanTypeID(day, day, Variant(std::int32_t(11)), Variant(std::int32_t(0)), dollars,
                                               values, codes, 24),
              com::S_OK);
    EXPECT_DOUBLE_EQ(At(values, 5), SeededValue(2, 5) * 0.001);
}

// Deleting a channel's intervals over a range stores them as missing (status
// 64, no value), never as valid zeros; the days around it and the recorder's
// other channel keep theirs.
TEST_P(RecorderIntervalDataTest, DeletedIntervalsReadBackAsMissing) {
    f_->AddStoredChannel(100, 1, {.uom = 1, .ilen = 900});
    f_->AddStoredChannel(100, 2, {.physical = 2, .uom = 1, .ilen = 900});
    // Rows at the stored layout's hours (0, 6, 12 and 18 GMT) from 30 June to 3 July.
    for (int chan : {1, 2}) f_->Seed(100, chan, Date(2005, 6, 30), 900, 96 * 4);
    Ptr<IRecorder> r = Load(100);
    ASSERT_EQ(r->DeleteIntervalDataByChannel(1, Date(2005, 7, 1), Date(2005, 7, 2), -99), com::S_OK);
    Ptr<IIntervalDays> days;
    ASSERT_EQ(r->FetchIntervalDays(Date(2005, 6, 30), Date(2005, 7, 2), -99, days.Put()), com::S_OK);
    const auto codes = Codes(days.Get(), 0, 96);
    const auto values = Values(days.Get(), 0, 96);
    ASSERT_EQ(codes.size(), 3u);
    for (int i = 0; i < 96; ++i) {
        EXPECT_EQ(codes[0][i], 0) << i;
        EXPECT_EQ(codes[1][i], 64) << i;
        EXPECT_EQ(values[1][i], 0.0) << i;
        EXPECT_EQ(codes[2][i], 0) << i;
    }
    // Local midnight of 30 June is interval 16.
    EXPECT_EQ(values[0][95], SeededValue(1, 16 + 95));
    EXPECT_EQ(values[2][0], SeededValue(1, 16 + 192));
    EXPECT_EQ(Values(days.Get(), 1, 96)[1][10], SeededValue(2, 16 + 96 + 10)) << "the other channel keeps its data";
    // None of the day's stored intervals is a valid zero.
    dao::Database& db = f_->Db();
    EXPECT_EQ(db.Scalar("select count(*) from intervaldata where rid = 100 and logicalchan = 1 and status1 = 0 and "
                        "value1 = 0")
                  .ToInt32(),
              0);
}

// A fetch that fails writes nothing back: a virtual channel without a
// definition fails its fetch after its stored rows were read, and every
// stored interval stays as it was.
TEST_P(RecorderIntervalDataTest, AFailedFetchDeletesNothing) {
    f_->AddStoredChannel(100, 1, {.uom = 1, .ilen = 900}, true);
    f_->Seed(100, 1, Date(2005, 7, 1), 900, 96 * 2);
    dao::Database& db = f_->Db();
    const auto stored = [&db] {
        return db.Scalar("select count(*) from intervaldata where status1 = 0 and status24 = 0 and value1 is not null")
            .ToInt32();
    };
    ASSERT_EQ(stored(), 8);
    Ptr<IRecorder> r = Load(100);
    EXPECT_EQ(r->DeleteIntervalDataByChannel(1, Date(2005, 7, 1), Date(2005, 7, 2), -99), com::E_FAIL);
    EXPECT_EQ(stored(), 8);
    // Not even rewritten as they were: a write of a row gives it its local time.
    EXPECT_EQ(db.Scalar("select count(*) from intervaldata where \"localtime\" is not null").ToInt32(), 0);
}

// A locale other than GMT is not answered; in GMT a loaded recorder's days
// exist by the collection's answer, and nothing is written.
TEST_P(RecorderIntervalDataTest, TheExistenceChecksAnswerFromTheCollection) {
    f_->AddStoredChannel(100, 1, {.uom = 1, .ilen = 900});
    f_->Seed(100, 1, Date(2005, 7, 1, 4), 900, 96);
    // The stored rows, summed over their keys and a value of each end of the row.
    const auto rows = [&] {
        return f_->Db()
            .Scalar("select sum(rid) || ' ' || sum(logicalchan) || ' ' || sum(value1) || ' ' || sum(value24) || ' ' || "
                    "count(*) from intervaldata")
            .ToString();
    };
    const std::string before = rows();
    Ptr<IRecorder> r = Load(100);
    const double a = Date(2005, 7, 1), b = Date(2005, 7, 2);
    EXPECT_EQ(r->EnsureIntervalDaysExist(a, b, -99), DBO_E_UNIMP);
    EXPECT_EQ(r->EnsureIntervalDaysExistStatus(a, b, -99, 3), DBO_E_UNIMP);
    EXPECT_EQ(r->EnsureIntervalDaysExist(a, b, 0), com::S_OK);
    EXPECT_EQ(r->EnsureIntervalDaysExistStatus(a, b, 0, 3), com::S_OK);
    EXPECT_EQ(r->EnsureIntervalDaysExist(Date(1990, 1, 1), Date(1990, 1, 2), 0), com::S_OK);
    EXPECT_EQ(r->DeleteIntervalData(a, b, 0), DBO_E_UNIMP);
    EXPECT_EQ(f_->Db().Scalar("select count(*) from intervaldata").ToInt32(), 4);
    EXPECT_EQ(rows(), before);
}

INSTANTIATE_TEST_SUITE_P(Backends, RecorderIntervalDataTest, ::testing::Values(Backend::Sqlite, Backend::Postgres),
                         [](const auto& info) { return std::string(testsupport::BackendName(info.param)); });

}  // namespace
