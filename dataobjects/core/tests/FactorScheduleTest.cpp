/*
 * Checks how dated factors, kept under a factor number, are multiplied into an array of interval
 * values. Each test fills its own schedule with Add and then goes through AdjustIntervals, which
 * takes the caller's arguments as variants, or calls Apply and CollectChanges directly. The arrays
 * start as ones, so the text from Runs shows which factor reached which interval. No database is
 * involved.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "dataobjects/core/FactorSchedule.h"
#include "dataobjects/core/tests/FactorArrays.h"
#include "dataobjects/core/Results.h"
#include "toolkit/runtime/tk.h"

using namespace tessor;

namespace {

using factortest::Date;
using factortest::Ones;
using factortest::Runs;

TEST(FactorSchedule, IntervalsTakeTheFactorInForceAtTheirStart) {
    FactorSchedule s;
    s.Add(1, Date(2005, 1, 1, 0, 0), 2.0);
    s.Add(1, Date(2005, 1, 1, 12, 0), 3.0);
    s.Add(2, Date(2005, 1, 1, 12, 5), 3.0);  // inside the interval from 12:00
    // Here the later date was added first; the expected runs still follow the dates, so the order
    // of the Add calls must not matter.
    s.Add(2, Date(2005, 1, 1, 0, 0), 2.0);
    s.Add(3, Date(2005, 1, 1, 0, 0), 5.0);
    s.Add(3, Date(2005, 1, 1, 0, 0), 2.0);  // the same date again: the last holds
    s.Add(4, Date(2005, 1, 1, 12, 0, 0) + 0.3 / 86400, 3.0);  // within half a second after a start
    s.Add(4, Date(2005, 1, 1, 0, 0), 2.0);
    struct Case {
        const char* what;
        std::int32_t number;
        double start;
        com::HRESULT hr;
        const char* runs;
    };
    // The 96 intervals of 900 seconds cover one day, so noon is index 48 (12 * 3600 / 900). A
    // change at 12:05 lies inside interval 48, which keeps the factor of its start, and shows from
    // 49 on. A span that begins at 23:00 the day before has four intervals ahead of the first
    // factor: they stay at 1, noon moves to index 52, and the result is DBO_E_FAIL although the
    // other intervals are multiplied.
    const Case cases[] = {
        {"from the first factor", 1, Date(2005, 1, 1, 0, 0), com::S_OK, "0-47:2 48-95:3"},
        {"an hour before it", 1, Date(2004, 12, 31, 23, 0), DBO_E_FAIL, "0-3:1 4-51:2 52-95:3"},
        {"a change inside an interval", 2, Date(2005, 1, 1, 0, 0), com::S_OK, "0-48:2 49-95:3"},
        {"two values of one date", 3, Date(2005, 1, 1, 0, 0), com::S_OK, "0-95:2"},
        {"a change just after a start", 4, Date(2005, 1, 1, 0, 0), com::S_OK, "0-47:2 48-95:3"},
        {"a factor number without factors", 9, Date(2005, 1, 1, 0, 0), DBO_E_FAIL, "0-95:1"},
        {"a span before every factor", 1, Date(2004, 12, 1, 0, 0), DBO_E_FAIL, "0-95:1"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Variant values = Ones();
        EXPECT_EQ(AdjustIntervals(&s, Variant(96), Variant::Date(c.start), Variant(900), Variant(c.number), &values),
                  c.hr);
        EXPECT_EQ(Runs(values), c.runs);
    }
    // The same on plain doubles.
    std::vector<double> plain(96, 1.0);
    EXPECT_TRUE(s.Apply(plain.data(), 96, Date(2005, 1, 1, 0, 0), 900, 2));
    EXPECT_EQ(plain[48], 2.0);
    EXPECT_EQ(plain[49], 3.0);
    // A span of no intervals reports false even though the factor number has factors.
    EXPECT_FALSE(s.Apply(plain.data(), 0, Date(2005, 1, 1, 0, 0), 900, 2));
}

TEST(FactorSchedule, TheChangesOfASpan) {
    FactorSchedule s;
    s.Add(1, 10.0, 2.0);
    s.Add(1, 20.0, 3.0);
    s.Add(1, 30.0, 4.0);
    FactorSchedule::Changes c;
    // The change in force at the start of the span comes first and keeps its own date: at 15.0
    // that is the one of 10.0. The change of 30.0 lies after the end and is left out.
    EXPECT_TRUE(s.CollectChanges(1, 15.0, 25.0, &c));
    EXPECT_EQ(c, (FactorSchedule::Changes{{10.0, 2.0}, {20.0, 3.0}}));
    EXPECT_TRUE(s.CollectChanges(1, 5.0, 25.0, &c));
    EXPECT_EQ(c, (FactorSchedule::Changes{{10.0, 2.0}, {20.0, 3.0}}));
    // After the last change its factor stays in force, so the span still gets one entry.
    EXPECT_TRUE(s.CollectChanges(1, 35.0, 40.0, &c));
    EXPECT_EQ(c, (FactorSchedule::Changes{{30.0, 4.0}}));
    EXPECT_FALSE(s.CollectChanges(1, 1.0, 5.0, &c));
    // A span of no length gives nothing, although the factor of 20.0 is in force at 25.0.
    EXPECT_FALSE(s.CollectChanges(1, 25.0, 25.0, &c));
    EXPECT_FALSE(s.CollectChanges(2, 15.0, 25.0, &c));
}

TEST(FactorSchedule, TheCallersArrayIsCheckedBeforeAnythingIsWritten) {
    FactorSchedule s;
    s.Add(1, Date(2005, 1, 1, 0, 0), 2.0);
    const Variant start = Variant::Date(Date(2005, 1, 1, 0, 0));
    struct Case {
        const char* what;
        Variant nvals, ilensec, factornum, values;
        com::HRESULT hr;
    };
    SafeArrayRef longs = SafeArray::Create1D(vtLong, 0, 95);
    SafeArrayRef square = std::make_shared<SafeArray>(vtDouble, std::vector<SafeArray::Bound>{{0, 10}, {0, 10}});
    Variant withText = Ones();
    withText.RawArray()->Data()[50] = Variant("x");
    const Case cases[] = {
        {"more values than the array holds", Variant(97), Variant(900), Variant(1), Ones(), DBO_E_BADVALUE},
        {"an array of integers", Variant(96), Variant(900), Variant(1), Variant(longs), DBO_E_BADVALUE},
        {"two dimensions", Variant(96), Variant(900), Variant(1), Variant(square), DBO_E_BADVALUE},
        {"no array", Variant(96), Variant(900), Variant(1), Variant(1.0), DBO_E_BADVALUE},
        {"a text among the values", Variant(96), Variant(900), Variant(1), withText, DBO_E_BADVALUE},
        {"a count that is no number", Variant("many"), Variant(900), Variant(1), Ones(), DBO_E_BADVALUE},
        {"a length of 0", Variant(96), Variant(0), Variant(1), Ones(), DBO_E_BADVALUE},
        {"a factor number that is no number", Variant(96), Variant(900), Variant("one"), Ones(), DBO_E_BADVALUE},
        {"no values", Variant(0), Variant(900), Variant(1), Ones(), DBO_E_FAIL},
        {"fewer values than the array holds", Variant(10), Variant(900), Variant(1), Ones(), com::S_OK},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Variant values = c.values;
        // Runs reads the elements as numbers in one dimension, so the cases it cannot describe
        // leave this text empty and skip the comparison below. IsArray has to come first because
        // the "no array" case has no array to ask for its type.
        const std::string before = values.IsArray() && values.RawArray()->ElementType() == vtDouble &&
                                           values.RawArray()->Dims() == 1 && c.what != std::string("a text among the values")
                                       ? Runs(values)
                                       : "";
        EXPECT_EQ(AdjustIntervals(&s, c.nvals, start, c.ilensec, c.factornum, &values), c.hr);
        // Only a refused argument promises an untouched array. DBO_E_FAIL does not: a span that
        // starts before the first factor fails and is still partly multiplied.
        if (c.hr == DBO_E_BADVALUE && !before.empty()) {
            EXPECT_EQ(Runs(values), before);
        }
    }
    Variant values = Ones();
    // The count limits the work: elements past the first 10 keep their value.
    EXPECT_EQ(AdjustIntervals(&s, Variant(10), start, Variant(900), Variant(1), &values), com::S_OK);
    EXPECT_EQ(Runs(values), "0-9:2 10-95:1");
    EXPECT_EQ(AdjustIntervals(nullptr, Variant(10), start, Variant(900), Variant(1), &values), DBO_E_NOTSET);
    // A reference to the caller's array is followed.
    Variant target = Ones();
    Variant ref = Variant::ByRef(&target);
    EXPECT_EQ(AdjustIntervals(&s, Variant(96), start, Variant(900), Variant(1), &ref), com::S_OK);
    EXPECT_EQ(Runs(target), "0-95:2");
}

}  // namespace
