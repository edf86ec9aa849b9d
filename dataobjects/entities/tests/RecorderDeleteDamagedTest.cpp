// A channel's intervals deleted through the recorder over rows whose statuses
// the table holds damaged (a fraction, a text): every interval of the range
// is blanked, a damaged one too, and every other cell stays as stored.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "dataobjects/entities/Recorders.gen.h"
#include "dataobjects/entities/tests/RecorderDataFixture.h"
#include "dataobjects/intervals/tests/ExactRows.h"

namespace {

using namespace tessor;
using com::Ptr;
using intervalstest::Date;
using intervalstest::kHour;
using intervalstest::SeededValue;
using testsupport::Backend;

class RecorderDeleteDamaged : public ::testing::TestWithParam<Backend> {
protected:
    void SetUp() override {
        f_ = std::make_unique<tessor::testing::RecorderDataFixture>(GetParam());
        f_->AddCustomerAccount(1, 10, "C1", "A10");
        f_->AddRecorder(100, 10, "R100");
        f_->AddStoredChannel(100, 1, {.uom = 1, .ilen = 900});
        engine_ = f_->Engine();
        // PostgreSQL's status2 and status3 are columns that can hold 3.5 and 'x'.
        const bool pg = GetParam() == Backend::Postgres;
        f_->Ado()->Execute("drop table intervaldata");
        f_->Ado()->Execute(intervalstest::TypedIntervalDataDdl([&](int i) {
            if (pg && i == 2) return "double precision";
            return pg && i == 3 ? "varchar(10)" : "integer";
        }));
    }
    void TearDown() override {
        engine_.Reset();
        f_.reset();
    }
    // Rows of six hours from 00:00 GMT of 30 June 2005 to 18:00 of 2 July,
    // interval k holding SeededValue(1, k), status 0; slots 1 and 2 of the
    // rows at 00:00 hold the damaged statuses 3.5 and 'x', slot 5 of the
    // first row a NULL value and status. With `deleted`, the intervals in
    // [start, end) are blanked (0.0, status 64) and their rows carry their
    // local time (EDT), as the delete writes them.
    void Seed(bool deleted, double start = 0, double end = 0) {
        f_->Ado()->Execute("delete from intervaldata");
        const double first = Date(2005, 6, 30);
        for (int r = 0; r < 12; ++r) {
            const double gmt = first + r * 0.25;
            std::vector<Variant> values, status;
            bool touched = false;
            for (int i = 0; i < 24; ++i) {
                const double at = gmt + i * 900 / 86400.0;
                const bool midnight = r % 4 == 0;
                values.push_back(r == 0 && i == 5 ? Variant::Null() : Variant(SeededValue(1, r * 24 + i)));
                status.push_back(r == 0 && i == 5   ? Variant::Null()
                                 : midnight && i == 1 ? Variant(3.5)
                                 : midnight && i == 2 ? Variant("x")
                                                      : Variant(int32_t(0)));
                if (deleted && at > start - 1e-6 && at < end - 1e-6) {
                    values.back() = Variant(0.0);
                    status.back() = Variant(int32_t(64));
                    touched = true;
                }
            }
            intervalstest::InsertIntervalRow(f_->Ado(), 100, 1, gmt,
                                             touched ? Variant::Date(gmt - 4 * kHour) : Variant::Null(), values,
                                             status);
        }
    }
    std::vector<std::string> Rows() { return intervalstest::ExactIntervalRows(GetParam(), f_->ConnectString()); }

    std::unique_ptr<tessor::testing::RecorderDataFixture> f_;
    Ptr<com::Counted<DataEngine>> engine_;
};

TEST_P(RecorderDeleteDamaged, EveryIntervalOfTheRangeIsBlankedAndEveryOtherCellStays) {
    // The local day of 1 July: 04:00 GMT to 04:00 GMT; the damaged statuses of
    // 1 July 00:00 lie before it, those of 2 July 00:00 inside it.
    Seed(true, Date(2005, 7, 1, 4), Date(2005, 7, 2, 4));
    const std::vector<std::string> want = Rows();
    Seed(false);
    const std::vector<std::string> before = Rows();
    ASSERT_EQ(before.size(), 12u);
    Ptr<IRecorder> r = tessor::testing::ItemOf<Recorders, IRecorder>(engine_.Get(), 100);
    ASSERT_TRUE(r);
    ASSERT_EQ(r->DeleteIntervalDataByChannel(1, Date(2005, 7, 1), Date(2005, 7, 2), -99), com::S_OK);
    const std::vector<std::string> after = Rows();
    ASSERT_EQ(after.size(), want.size());
    for (size_t i = 0; i < after.size(); ++i) EXPECT_EQ(after[i], want[i]) << "row " << i;
}

INSTANTIATE_TEST_SUITE_P(Backends, RecorderDeleteDamaged, ::testing::Values(Backend::Sqlite, Backend::Postgres),
                         [](const auto& info) { return testsupport::BackendName(info.param); });

}  // namespace
