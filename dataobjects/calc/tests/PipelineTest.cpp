/*
 * Checks the steps that surround the arithmetic of a calculation: counting result days, collecting
 * the inputs that lines need, fixing the dates to ask for, and running the whole chain against a
 * store. identify_aggregates has to run first, because update_agg_dates then works on the requests
 * left in the same DataRequest. A null connection is enough for the engines here, since what they
 * do is settled by their lines and dates. The store given to a full run fails the test as soon as
 * one of its methods is called.
 */
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "dataobjects/calc/CalculateDaysEngine.h"
#include "dataobjects/calc/DayAlignment.h"
#include "dataobjects/calc/Pipeline.h"
#include "dataobjects/calc/tests/CalcTestDates.h"
#include "dataobjects/calc/tests/ProfileDriverRun.h"
#include "dataobjects/core/CalculationLink.h"
#include "dataobjects/core/ChannelRequest.h"

using namespace tessor;

namespace {

using calctest::Date;
using calctest::Expr;

// A store that no run below may reach: the locale is refused before the
// fetch, and checking a comparison asks for no data.
class UnreachedStore : public CalculationStore {
public:
    HRESULT fetch_requests(const std::vector<intervals::ChannelRequest*>&, std::unique_ptr<FetchedRequests>&) override {
        // ADD_FAILURE records the failure without leaving the method, so a result still has to be
        // returned; E_FAIL keeps the caller from taking the fetch for a success.
        ADD_FAILURE() << "fetched";
        return com::E_FAIL;
    }
    HRESULT check_requests(bool, const std::vector<intervals::ChannelRequest*>&,
                           std::unique_ptr<FetchedRequests>&) override {
        ADD_FAILURE() << "checked";
        return com::E_FAIL;
    }
    void apply_channel_factors(std::int32_t, std::int32_t, const std::string&, int, const std::vector<int>&, double,
                               int, int, double*) override {
        ADD_FAILURE() << "factors applied";
    }
};

TEST(Pipeline, DayCountsOfACalculation) {
    const double d = Date(2024, 3, 1);
    struct Case {
        double end;
        HRESULT result;
        int days;
    };
    // The count is the span rounded up to whole days, with a remainder under half a second
    // dropped: a quarter day gives 1, two days and 0.4 s stay 2, two days and 0.6 s give 3. An
    // empty range is refused with DBO_E_DATES and leaves 0 days.
    const Case cases[] = {
        {d + 1, com::S_OK, 1},
        {d + 0.25, com::S_OK, 1},
        {d, DBO_E_DATES, 0},
        {d + 2, com::S_OK, 2},
        {d + 2 + 0.4 / 86400, com::S_OK, 2},  // less than half a second later
        {d + 2 + 0.6 / 86400, com::S_OK, 3},
    };
    for (const Case& c : cases) {
        auto e = Expr();
        ASSERT_EQ(e.set_expression(-1, "x", "1 + 2", 900), com::S_OK);
        DataRequest none;
        EXPECT_EQ(e.calculate(d, c.end, 0, &none), c.result) << c.end - d;
        EXPECT_EQ(e.get_num_days(), c.days) << c.end - d;
    }
    // An aggregate has nothing to calculate once the store loaded it.
    CalculateDaysEngine agg(nullptr, nullptr, DBO_CALC_AGG, 135, nullptr, nullptr);
    // The empty range that gave an expression DBO_E_DATES above is accepted here, even with a null
    // request.
    EXPECT_EQ(agg.calculate(d, d, 0, nullptr), com::S_OK);
}

TEST(Pipeline, ExpressionInputsReachBackADay) {
    auto e = Expr();
    ASSERT_EQ(e.set_expression(-1, "", "a + b", 900), com::S_OK);
    ASSERT_EQ(e.set_expression(-1, "t", "a * 1.1 - c[4]", 900), com::S_OK);
    e.default_rid = 12;
    RequestList requests;
    DataRequest request;
    ASSERT_EQ(e.identify_aggregates(requests, request, true, -1), com::S_OK);
    ASSERT_EQ(request.inputs.size(), 3u);
    std::vector<std::string> specs;
    for (const auto* r : request.inputs) specs.push_back(r->spec);
    // Channel a stands in both lines but is requested once, and c[4] asks for the channel c, so
    // three inputs come out in the order of their first use.
    EXPECT_EQ(specs, (std::vector<std::string>{"a", "b", "c"}));
    EXPECT_EQ(request.inputs[0]->defaultRid, 12);
    EXPECT_TRUE(request.inputs[0]->inputsZones);
    EXPECT_EQ(request.inputs[0]->subEngine, nullptr);

    std::vector<intervals::ChannelRequest*> changed;
    const double start = Date(2024, 3, 5, 12), end = Date(2024, 3, 7);
    // An expression takes its range from the second pair of dates and the first pair is 0; the
    // aggregate call further down has them the other way round.
    ASSERT_EQ(e.update_agg_dates(request, true, 0, 0, changed, start, end, -1, -1), com::S_OK);
    EXPECT_EQ(changed.size(), 3u);
    for (const auto* r : request.inputs) {
        // The range starts at noon on 5 March, yet the inputs start at midnight on 4 March, one
        // whole day before the start's own day. The end passes through unchanged.
        EXPECT_NEAR(r->start, Date(2024, 3, 4), HALF_SECOND);
        EXPECT_EQ(r->end, end);
    }
    // A range already wide enough changes nothing.
    changed.clear();
    // Both dates are midnight on 6 March, so even the day reached back to lies inside the 4 to 7
    // March that the requests already hold.
    ASSERT_EQ(e.update_agg_dates(request, true, 0, 0, changed, start + 0.5, end - 1, -1, -1), com::S_OK);
    EXPECT_TRUE(changed.empty());

    // An aggregate asks for the range as it is, and is loaded into itself.
    CalculateDaysEngine agg(nullptr, nullptr, DBO_CALC_AGG, 135, nullptr, nullptr);
    ASSERT_EQ(agg.set_aggregate("12.1"), com::S_OK);
    RequestList aggRequests;
    DataRequest aggRequest;
    ASSERT_EQ(agg.identify_aggregates(aggRequests, aggRequest, false, 5), com::S_OK);
    ASSERT_EQ(aggRequest.inputs.size(), 1u);
    EXPECT_EQ(aggRequest.inputs[0]->subEngine, &agg);
    EXPECT_EQ(aggRequest.inputs[0]->timeZone, 5);
    changed.clear();
    ASSERT_EQ(agg.update_agg_dates(aggRequest, false, start, end, changed, 0, 0, 1, 2), com::S_OK);
    EXPECT_EQ(aggRequest.inputs[0]->start, start);
    EXPECT_EQ(aggRequest.inputs[0]->startDst, 1);
    EXPECT_EQ(aggRequest.inputs[0]->endDst, 2);
}

TEST(Pipeline, ARefusedLineAddsNoInput) {
    auto e = Expr();
    ASSERT_EQ(e.set_expression(-1, "x", "a + b", 900), com::S_OK);
    // The second x is accepted when the line is set; the clash comes out only when the inputs are
    // collected, and then a and b of the first line are held back as well.
    ASSERT_EQ(e.set_expression(-1, "x", "c", 900), com::S_OK);
    RequestList requests;
    DataRequest request;
    EXPECT_EQ(e.identify_aggregates(requests, request, false, -1), DBO_E_EXPR_EXIST);
    EXPECT_TRUE(request.inputs.empty());
    bool said = false;
    for (int i = 0; i < e.get_num_messages(); ++i)
        said = said || e.get_message(i) == "Cannot insert duplicate expression name 'x'.";
    EXPECT_TRUE(said);
}

TEST(Pipeline, FullCalculateRefusesAnUnknownLocaleAndValidatesNoComparison) {
    UnreachedStore store;
    auto e = Expr();
    ASSERT_EQ(e.set_expression(-1, "x", "a", 900), com::S_OK);
    EXPECT_EQ(e.full_calculate(&store, Date(2024, 3, 1), Date(2024, 3, 2), -7, false), DBO_E_LOCALE);
    CalculateDaysEngine cmp(nullptr, nullptr, DBO_CALC_COMPARISON, 135, nullptr, nullptr);
    // With true as the last argument the comparison returns S_OK without consulting the store.
    EXPECT_EQ(cmp.full_calculate(&store, Date(2024, 3, 1), Date(2024, 3, 2), 0, true), com::S_OK);
}

}  // namespace
