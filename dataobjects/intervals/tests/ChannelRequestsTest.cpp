/*
 * Checks three steps in the handling of channel requests: how a request turns into a fetch plan
 * entry, when its calculation engine is freed, and how a specifier is split at dots and quotes.
 * The tests need no database and share no state.
 */
#include <gtest/gtest.h>

#include <memory>
#include <utility>
#include <vector>

#include "dataobjects/core/CalculationLink.h"
#include "dataobjects/core/Results.h"
#include "dataobjects/intervals/ChannelRequests.h"
#include "dataobjects/intervals/IntervalDataStore.h"

namespace {

using intervals::ChannelRequest;
using intervals::FetchPlan;

// The plan entry holds the address of the request, so the request has to outlive the plan. Mode
// follows calculateOption: 2 when it is set, 0 when it is not.
TEST(ChannelRequests, ARequestBecomesOneEntryOfKindOneWithOneRange) {
    ChannelRequest calc, plain;
    calc.calculateOption = true;
    calc.start = 38000.0;
    calc.end = 38002.5;
    calc.startDst = 0;
    calc.endDst = 1;
    FetchPlan plan;
    intervals::AddChannelRequest(plan, calc);
    intervals::AddChannelRequest(plan, plain);
    ASSERT_EQ(plan.size(), 2u);
    const auto& e = plan.front();
    EXPECT_EQ(e.kind, 1);
    EXPECT_EQ(e.request, &calc);
    EXPECT_EQ(e.mode, 2);
    EXPECT_EQ(plan.back().mode, 0);
    EXPECT_EQ(e.mode2, 0);
    EXPECT_EQ(e.id, -1);
    ASSERT_EQ(e.ranges.size(), 1u);
    const auto& r = e.ranges.front();
    EXPECT_EQ(r.type, 0);
    EXPECT_EQ(r.start, 38000.0);
    EXPECT_EQ(r.end, 38002.5);
    EXPECT_EQ(r.startDst, 0);
    EXPECT_EQ(r.endDst, 1);
    EXPECT_EQ(r.calcRequest, 1);
    EXPECT_TRUE(r.Contributor());
    EXPECT_EQ(r.status, -1);
}

TEST(ChannelRequests, ASubEngineGoesOnlyWhenItsDataAreConsumedOrTheRequestFailed) {
    auto engine = [] { return tessor::MakeCalculation({nullptr, nullptr, 1, 207, nullptr, nullptr}).release(); };
    intervals::RequestLine done{true, 0}, failed{false, -1}, open{false, 0};
    struct Case {
        bool releaseEarly;
        int32_t state;
        com::HRESULT result;
        std::vector<intervals::RequestLine*> lines;
        bool released;
    };
    // With releaseEarly set and state 3, the engine goes once every line is done or failed; an
    // open line, another state or releaseEarly off keeps it. A failing result, as in the last
    // case, frees it even though the other fields would keep it.
    const Case cases[] = {
        {true, 3, 0, {&done, &failed}, true},
        {true, 3, 0, {&done, &open}, false},
        {false, 3, 0, {&done}, false},
        {true, 1, 0, {&done}, false},
        {false, 0, com::Code(0x80040315), {&open}, true},
    };
    for (const Case& c : cases) {
        ChannelRequest r;
        r.subEngine = engine();
        r.releaseEarly = c.releaseEarly;
        r.state = c.state;
        r.result = c.result;
        r.lines = c.lines;
        // A null request in the list has to be passed over.
        intervals::ReleaseFinishedEngines({&r, nullptr});
        EXPECT_EQ(r.subEngine == nullptr, c.released) << c.state << " " << c.releaseEarly;
    }
    // The calculation's own engine is never the request's to free.
    const std::unique_ptr<tessor::CalculationEngine> own =
        tessor::MakeCalculation({nullptr, nullptr, 0, 207, nullptr, nullptr});
    ChannelRequest r;
    r.ownsSubEngine = false;
    r.subEngine = own.get();
    r.result = -1;
    r.release_engine_if_done();
    EXPECT_EQ(r.subEngine, own.get());
}

}  // namespace

namespace {

// At the start of a part a quote encloses dots, and a backslash keeps the next quote, so
// 'x\'s.y'.R1.2 gives account x's.y, recorder R1 and channel 2. Inside a part, as in O'Neil, a
// quote is an ordinary character.
TEST(SpecifierSplit, AQuoteOpensOnlyAtTheStartOfAPart) {
    struct Case {
        const char* text;
        const char* recorder;
        const char* account;
    };
    for (const Case& c : {Case{"O'Neil.1", "O'Neil", ""}, Case{"'A.B'.1", "A.B", ""},
                          Case{"'x\\'s.y'.R1.2", "R1", "x's.y"}, Case{"A1.Bo'b.ALL", "Bo'b", "A1"}}) {
        intervals::ChannelSpecText spec;
        spec.SetSpec(c.text);
        intervals::ParsedChannelSpec parsed;
        std::string message;
        ASSERT_EQ(intervals::ParseChannelSpecifier(spec, parsed, message), com::S_OK) << c.text << ": " << message;
        EXPECT_EQ(parsed.recorder, c.recorder) << c.text;
        EXPECT_EQ(parsed.account, c.account) << c.text;
    }
}

}  // namespace
