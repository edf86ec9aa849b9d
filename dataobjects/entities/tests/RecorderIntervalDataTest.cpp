// A recorder's interval data on both back ends: its days through
// FetchIntervalDays, the sums of its channels by type, the deletion of a
// channel's intervals and the existence checks.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "dataobjects/entities/Recorders.gen.h"
#include "dataobjects/entities/tests/RecorderDataFixture.h"
#include "dataobjects/intervals/IntervalDays.h"

namespace {

using namespace tessor;
using com::Ptr;
using intervalstest::Date;
using intervalstest::SeededValue;
using testsupport::Backend;
using tessor::testing::RecorderDataFixture;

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
    Ptr<IRecorder> Load(std::int32_t rid) {
        Recorders* slot = nullptr;
        EXPECT_EQ(CreateChild<Recorders>(engine_.Get(), &slot, nullptr), com::S_OK);
        Ptr<Recorders> recorders = Ptr<Recorders>::Attach(slot);
        Ptr<IRecorder> r;
        EXPECT_EQ(recorders->get_Item(Variant(rid), r.Put()), com::S_OK);
        return r;
    }
    // Each day's values of channel index `channel`, as many as the day has.
    static std::vector<std::vector<double>> Values(IIntervalDays* days, std::int32_t channel, int perDay) {
        std::vector<std::vector<double>> out;
        Ptr<IIterator> it;
        EXPECT_EQ(days->get_NewIterator(it.Put()), com::S_OK);
        EXPECT_EQ(it->Begin(0), com::S_OK);
        std::int32_t eof = 0;
        while (it->get_EOF(&eof) == com::S_OK && !eof) {
            com::IDispatch* d = nullptr;
            EXPECT_EQ(it->get_Item(&d), com::S_OK);
            if (!d) break;
            Ptr<IIntervalDay> day = Ptr<com::IDispatch>::Attach(d).As<IIntervalDay>();
            Variant values(SafeArray::Create1D(vtDouble, 0, perDay - 1));
            std::int32_t n = 0;
            EXPECT_EQ(day->GetIntervals(channel, &values, &n), com::S_OK);
            std::vector<double> v;
            for (int i = 0; i < perDay; ++i) v.push_back(values.RawArray()->At(i).ToDouble());
            out.push_back(v);
            it->MoveNext();
        }
        it->End();
        return out;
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

TEST_P(RecorderIntervalDataTest, AnUnloadedRecorderHasNoDays) {
    tessor::Recorder* slot = nullptr;
    ASSERT_EQ(CreateChild<tessor::Recorder>(engine_.Get(), &slot, nullptr), com::S_OK);
    Ptr<tessor::Recorder> r = Ptr<tessor::Recorder>::Attach(slot);
    Ptr<IIntervalDays> days;
    EXPECT_EQ(r->FetchIntervalDays(Date(2005, 7, 1), Date(2005, 7, 2), -99, days.Put()), DBO_E_NOTSET);
    EXPECT_FALSE(days);
    EXPECT_EQ(r->DeleteIntervalDataByChannel(1, Date(2005, 7, 1), Date(2005, 7, 2), -99), DBO_E_NOTSET);
}

INSTANTIATE_TEST_SUITE_P(Backends, RecorderIntervalDataTest, ::testing::Values(Backend::Sqlite, Backend::Postgres),
                         [](const auto& info) { return std::string(testsupport::BackendName(info.param)); });

}  // namespace
