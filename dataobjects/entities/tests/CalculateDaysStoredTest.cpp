// Calculations over stored channels as a client runs them: the data engine's
// calculation object, its setters, Calculate and its readers, over recorders
// in a fixed zone, a US zone and an EU-like zone at locale -99, 0 and each
// recorder's own zone. Every figure is computed here from the raw rows; the
// result members of profiles and comparisons are read against the engine.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "dataobjects/calc/CalculateDaysEngine.h"
#include "dataobjects/entities/CalculateDays.gen.h"
#include "dataobjects/entities/tests/ZonedRecordersFixture.h"
#include "dataobjects/entities/tests/TestDays.h"

namespace {

using entitytest::DaySerial;
using entitytest::L;

using namespace tessor;
using namespace tessor::testing;
using com::Ptr;
using testsupport::Backend;
using Z = ZonedRecorders;

// Runs calculation objects over a range of days and compares what their readers return with a
// model worked out from the raw rows. The model turns a locale into a clock (ClockOf), a local
// interval into a GMT moment (ToGmt) and that into an expected value and code (Stored); ExpectDays
// then checks whole runs against it. Profiles and comparisons build their averages and sums on
// Stored, and their further members are also checked against the engine behind the interface and
// through calls by name. The tests of one back end share a database and only read it. In a test
// the inputs and defaults are put first, then Calculate runs, then the results are read.
constexpr double kEps = 1e-7;
// A bit and not a whole code: codes are combined with |, so missing is tested with &. The code 70
// is 64 + 6 and therefore counts as missing too.
constexpr std::int32_t kMissing = 64;
// A separate bit, so an interval can be missing and preliminary at once.
constexpr std::int32_t kPreliminary = 0x8000000;
// What a stored NULL, a row that is not there and an hour the clock skips become.
constexpr std::int32_t kNoValueCode = kMissing;
constexpr std::int32_t kLostHourCode = kMissing;
// An aggregate marks the skipped hour's intervals as skipped, not only missing.
constexpr std::int32_t kSkippedHourCode = 70;


// The clock of a run: the zone of a positive locale, GMT for 0, the
// recorder's own zone for -99.
ZoneRule ClockOf(int locale, std::int32_t rid) {
    // No offset and no daylight period: a from of 0 is what the helpers below take as a clock that
    // does not change.
    if (locale == 0) return {0, 0, 0, 0, 0};
    if (locale == -99) return Z::Of(rid).zone;
    // A positive locale is a zone id, and the first recorder in that zone supplies the rule; rid
    // plays no part here.
    for (const Z::Recorder& r : Z::Recorders())
        if (r.zone.id == locale) return r.zone;
    // Records the failure without leaving, since the function has to return something; the caller
    // goes on with an unchanging clock.
    ADD_FAILURE() << "no zone " << locale;
    return {};
}

// The change moments are in GMT. Both limits are moved down by kEps, about a hundredth of a
// second, so that a moment computed a rounding error too early still falls on the right side: the
// start belongs to daylight time, the end no longer does.
bool InDaylight(const ZoneRule& z, double gmt) { return z.from != 0 && gmt > z.from - kEps && gmt < z.to - kEps; }

// A local moment in GMT; false in the hour a spring change skips. The
// repeated autumn hour gives its first (daylight) pass.
bool ToGmt(const ZoneRule& z, double local, double& gmt) {
    // Offsets are in hours and times in days. The local time is converted with both offsets, and
    // the one that agrees with the daylight period wins. Take offsets of 1 and 2 hours and a
    // spring change at 01:00 GMT: local 02:30 gives 00:30 with the daylight offset, which is too
    // early for daylight time, and 01:30 with the standard one, which is already in it. Neither
    // fits, so that local time does not exist.
    const double daylight = local - z.daylight / 24, standard = local - z.standard / 24;
    // Must be tried first. With the same offsets and an autumn change at 01:00 GMT, local 02:30 is
    // 00:30 GMT in daylight time and 01:30 GMT in standard time; both fit, and this order picks
    // the earlier.
    if (InDaylight(z, daylight)) {
        gmt = daylight;
        return true;
    }
    if (InDaylight(z, standard)) return false;
    gmt = standard;
    return true;
}

// The day's type as DSTBoundaryType gives it.
int Kind(const ZoneRule& z, double day) {
    // The types are 0 for a standard day, 1 for a daylight day, 2 for the day of the spring change
    // and 3 for that of the autumn change.
    if (z.from == 0) return 0;
    // Each change is put on the local clock that runs until it happens, standard time in spring
    // and daylight time in autumn. A change at 01:00 GMT with a standard offset of 1 hour thus
    // falls at 02:00 local time.
    const double spring = z.from + z.standard / 24, autumn = z.to + z.daylight / 24;
    // A change exactly at midnight belongs to the day that begins then, and kEps absorbs the
    // rounding at both ends.
    if (spring > day - kEps && spring < day + 1 - kEps) return 2;
    if (autumn > day - kEps && autumn < day + 1 - kEps) return 3;
    // On a day without a change any hour would do. Noon is far from the night hours in which
    // clocks change, so the result of ToGmt need not be looked at.
    double gmt = 0;
    ToGmt(z, day + 0.5, gmt);
    return InDaylight(z, gmt) ? 1 : 0;
}

// What one interval should read. An interval can be missing without being lost: lost is set just
// for an hour the clock skips, while a gap in the data has the missing bit alone.
struct Cell {
    double value = 0;
    std::int32_t code = 0;
    bool lost = false;
    bool missing() const { return (code & kMissing) != 0; }
};

// Interval i (15 minutes) of a local day of the clock, from the raw rows; 96
// and on: the second pass of the hour an autumn change repeats.
Cell Stored(std::int32_t rid, std::int32_t chan, const ZoneRule& z, double day, int i) {
    // Serves the second pass: interval 96 is the moment of the autumn change itself, 97 a quarter
    // of an hour later, up to 99. For i below 96 ToGmt overwrites it.
    double gmt = z.to + (i - 96) / 96.0;
    // The && keeps ToGmt away from the extra intervals, whose local time would lead back to the
    // first pass.
    if (i < 96 && !ToGmt(z, day + i / 96.0, gmt)) return {0, kLostHourCode, true};
    const Z::Raw raw = Z::At(rid, chan, gmt);
    // A row that is there but has a status other than 0 is expected as missing as well, with its
    // value replaced by 0.
    if (!raw.stored || raw.status != 0) return {0, kNoValueCode, false};
    return {raw.value, 0, false};
}

// The two vectors run in parallel: codes[i] belongs to values[i].
struct DayFigures {
    std::vector<double> values;
    std::vector<std::int32_t> codes;
};

class CalculateDaysStoredTest : public ::testing::TestWithParam<Backend> {
protected:
    // The database is made once per back end; no test changes it.
    void SetUp() override {
        // The first test of a back end builds the recorders and later ones find them in the map.
        std::unique_ptr<Z>& shared = Shared()[static_cast<int>(GetParam())];
        if (!shared) shared = std::make_unique<Z>(GetParam());
        z_ = shared.get();
    }
    // Drops the shared databases when the suite is done and does not leave them to the destruction
    // of statics at program exit.
    static void TearDownTestSuite() { Shared().clear(); }
    // The map owns the fixtures; z_ merely points at one of them and is valid until
    // TearDownTestSuite.
    static std::map<int, std::unique_ptr<Z>>& Shared() {
        static std::map<int, std::unique_ptr<Z>> made;
        return made;
    }

    // Asks the shared engine for a calculation object of the given type, which also decides which
    // setters a test has to call before Calculate.
    Ptr<ICalculateDays> Make(std::int32_t type) {
        com::IDispatch* d = nullptr;
        EXPECT_EQ(z_->Engine()->get_CalculateDays(L(type), &d), com::S_OK);
        return Ptr<com::IDispatch>::Attach(d).As<ICalculateDays>();
    }
    // Goes past the interface to the engine inside the object, for figures to compare with and for
    // options. The cast relies on the object being a CalculateDays, as those from Make are.
    static CalculateDaysEngine& EngineOf(ICalculateDays* c) { return *static_cast<CalculateDays*>(c)->Engine(); }

    // Ends each text with a newline, so a run without messages gives an empty string that can be
    // compared directly.
    static std::string Messages(ICalculateDays* c) {
        std::string out;
        Variant n;
        c->get_NumMessages(&n);
        for (int i = 0; i < n.ToInt32(); ++i) {
            Variant text;
            c->get_Message(L(i), &text);
            out += text.ToString();
            out += "\n";
        }
        return out;
    }
    // Takes the getter as a member pointer so that any property with one index can be read and
    // checked for success in one expression.
    static std::int32_t Int(ICalculateDays* c, HRESULT (ICalculateDays::*get)(const Variant&, Variant*), int a) {
        Variant v;
        EXPECT_EQ((c->*get)(L(a), &v), com::S_OK);
        return v.ToInt32();
    }

    // The line-day through the interface, values and codes.
    static DayFigures Read(ICalculateDays* c, int day, int line) {
        DayFigures f;
        // The arrays have more room than the 96 intervals of a day, so a count that is too high
        // would be seen and not cut off.
        Variant values = DoubleArray(100), codes = LongArray(100), count;
        EXPECT_EQ(c->GetIntervals(L(day), L(line), values, Variant::ByRef(&count)), com::S_OK) << day << "/" << line;
        const int n = count.ToInt32();
        EXPECT_EQ(c->GetStatus(L(day), L(line), codes, Variant::ByRef(&count)), com::S_OK);
        // Both lists must be equally long, because the loop below reads the codes with the count
        // of the values.
        EXPECT_EQ(count.ToInt32(), n);
        for (int i = 0; i < n; ++i) {
            f.values.push_back(At(values, i));
            f.codes.push_back(CodeAt(codes, i));
        }
        return f;
    }

    // Every day of the run: its date, its type and, per line, its 96
    // intervals (and no extra hour outside a day that repeats one) as `want` gives them.
    static void ExpectDays(ICalculateDays* c, const ZoneRule& clock, double first, int days, int lines,
                           const std::function<Cell(int line, double day, int i)>& want, const std::string& what,
                           double tolerance = 0) {
        Variant n;
        // Fatal, because the day indexes used below are valid only if the run has laid out the
        // expected number of days.
        ASSERT_EQ(c->get_NumDays(&n), com::S_OK);
        ASSERT_EQ(n.ToInt32(), days) << what;
        for (int d = 0; d < days; ++d) {
            const double day = first + d;
            Variant date;
            ASSERT_EQ(c->get_DayDate(L(d), &date), com::S_OK);
            EXPECT_EQ(date.ToDouble(), day) << what;
            const int kind = Kind(clock, day);
            EXPECT_EQ(Int(c, &ICalculateDays::get_DSTBoundaryType, d), kind) << what << " day " << d;
            for (int line = 0; line < lines; ++line) {
                const DayFigures got = Read(c, d, line);
                // A day has 96 intervals even in spring, when the skipped hour keeps its four
                // places, and in autumn, when the repeated hour is delivered separately.
                ASSERT_EQ(got.values.size(), 96u) << what;
                // Counts the differences and describes just the first, so that a day shifted by an
                // hour gives one readable failure and not 96.
                int wrong = 0;
                std::ostringstream first;
                for (int i = 0; i < 96; ++i) {
                    const Cell w = want(line, day, i);
                    // Values are compared within the tolerance, which is 0 unless the caller
                    // allows rounding, but codes must match exactly.
                    const bool same = std::fabs(got.values[static_cast<std::size_t>(i)] - w.value) <= tolerance &&
                                      got.codes[static_cast<std::size_t>(i)] == w.code;
                    if (!same && wrong++ == 0)
                        first << " first at " << i << ": " << got.values[static_cast<std::size_t>(i)] << "/"
                              << got.codes[static_cast<std::size_t>(i)] << " want " << w.value << "/" << w.code;
                }
                EXPECT_EQ(wrong, 0) << what << " day " << d << " line " << line << first.str();
                Variant extra = DoubleArray(8), extraCodes = LongArray(8), count;
                // Asked for on every day: without a repeated hour the call has to fail and report
                // a count of 0, with one it gives four intervals.
                const HRESULT hr = c->GetExtraHourIntervals(L(d), L(line), extra, Variant::ByRef(&count));
                EXPECT_EQ(count.ToInt32(), kind == 3 ? 4 : 0) << what << " day " << d;
                EXPECT_EQ(hr, kind == 3 ? com::S_OK : DBO_E_FAIL);
                c->GetExtraHourStatus(L(d), L(line), extraCodes, Variant::ByRef(&count));
                for (int j = 0; j < count.ToInt32(); ++j) {
                    // Indexes 96 to 99 make Stored read the second pass, so an answer that repeats
                    // the first pass is noticed when the rows differ.
                    const Cell w = want(line, day, 96 + j);
                    EXPECT_NEAR(At(extra, j), w.value, tolerance) << what << " day " << d << " extra " << j;
                    EXPECT_EQ(CodeAt(extraCodes, j), w.code) << what << " day " << d << " extra " << j;
                }
            }
        }
    }

    Z* z_ = nullptr;
};

// One run setting: which recorder supplies the data and on which clock it is read.
struct Place {
    std::int32_t rid;
    int locale;
    bool defaultDst;  // DefaultDoesDST set: only a zone of no input would take it
};

std::string Label(const char* what, std::int32_t rid, int locale) {
    std::ostringstream s;
    s << what;
    // A rid of 0 leaves the recorder out, for runs that are over all recorders.
    if (rid) s << " R" << rid;
    s << " at " << locale;
    return s.str();
}
std::string Name(const Place& p) { return Label("", p.rid, p.locale); }

// Each recorder at -99 (the US one without, the EU one with DefaultDoesDST), 0 and its own zone.
std::vector<Place> Places() {
    std::vector<Place> out;
    for (const Z::Recorder& r : Z::Recorders()) {
        // Recorder 400 gets the default although its own data settle the matter, so the result
        // must be the same as without it.
        out.push_back({r.rid, -99, r.rid == 400});
        out.push_back({r.rid, 0, false});
        out.push_back({r.rid, r.zone.id, false});
    }
    return out;
}

// Nineteen days with the US change on 12 March (day index 2) and the EU change on 26 March (day
// index 16).
const double kFirst = DaySerial(2023, 3, 10), kLast = DaySerial(2023, 3, 28);
const int kDays = static_cast<int>(kLast - kFirst) + 1;

TEST_P(CalculateDaysStoredTest, ExpressionsAndAggregatesInEveryZoneAndLocale) {
    // Spring with both changes, then autumn with both.
    const std::pair<double, double> ranges[] = {{kFirst, kLast}, {DaySerial(2023, 10, 27), DaySerial(2023, 11, 7)}};
    for (const auto& [first, last] : ranges) {
        // Both ends belong to the range, hence the 1: 27 October to 7 November are 12 days.
        const int days = static_cast<int>(last - first) + 1;
        for (const Place& p : Places()) {
            const ZoneRule clock = ClockOf(p.locale, p.rid);
            Ptr<ICalculateDays> expr = Make(DBO_CALC_EXPR);
            ASSERT_EQ(expr->put_DefaultRID(L(p.rid)), com::S_OK);
            if (p.defaultDst) {
                ASSERT_EQ(expr->put_DefaultDoesDST(Variant(true)), com::S_OK);
            }
            // The quoted "1" names channel 1 of the default recorder, while the bare 2 and 1 are
            // numbers.
            ASSERT_EQ(expr->SetExpression(L(-1), Variant("twice"), Variant("\"1\" * 2 + 1"), L(900)), com::S_OK);
            ASSERT_EQ(expr->Calculate(Variant::Date(first), Variant::Date(last), L(p.locale)), com::S_OK)
                << Name(p) << "\n" << Messages(expr.Get());
            ExpectDays(expr.Get(), clock, first, days, 1, [&](int, double day, int i) {
                Cell c = Stored(p.rid, 1, clock, day, i);
                // A stored 10 becomes 21. A missing interval keeps the value 0 and is not turned
                // into 1 by the formula.
                if (!c.missing()) c.value = c.value * 2 + 1;
                return c;
            }, Label("expression", p.rid, p.locale));

            Ptr<ICalculateDays> agg = Make(DBO_CALC_AGG);
            ASSERT_EQ(agg->put_DefaultRID(L(p.rid)), com::S_OK);
            // Adds channels 1 and 2 of the default recorder.
            ASSERT_EQ(agg->put_Aggregate(Variant("1|2")), com::S_OK);
            ASSERT_EQ(agg->Calculate(Variant::Date(first), Variant::Date(last), L(p.locale)), com::S_OK)
                << Name(p) << "\n" << Messages(agg.Get());
            ExpectDays(agg.Get(), clock, first, days, 1, [&](int, double day, int i) {
                // A missing channel adds 0 but passes on its code, so 5 and a gap give 5 marked
                // missing. Both channels are read at the same moment on the same clock, so testing
                // one of them for the skipped hour is enough.
                Cell a = Stored(p.rid, 1, clock, day, i), b = Stored(p.rid, 2, clock, day, i);
                return Cell{a.value + b.value, a.lost ? kSkippedHourCode : a.code | b.code, a.lost};
            }, Label("aggregate", p.rid, p.locale));
        }
    }
}

// At -99 daylight saving is the first input's with data: DefaultDoesDST only
// serves a run without one, and what an earlier run on the same object
// settled (at 0, in a zone or over another recorder) is not carried over.
TEST_P(CalculateDaysStoredTest, DaylightSavingAtMinus99IsTheRunsOwnInputs) {
    struct Run {
        std::int32_t rid;
        int locale;
    };
    const struct {
        const char* what;
        bool defaultDst;
        std::vector<Run> runs;
    } cases[] = {
        {"fixed zone with the default", true, {{100, -99}}},
        {"US at 0, then at -99", false, {{300, 0}, {300, -99}}},
        {"fixed zone, then US", false, {{100, -99}, {300, -99}}},
        {"US, then fixed zone, both with the default", true, {{300, -99}, {100, -99}}},
        {"EU in its zone, then fixed zone with the default", true, {{400, 10}, {100, -99}}},
        {"fixed zone at 0, then EU", false, {{100, 0}, {400, -99}}},
    };
    // Over the EU spring change; the US one lies before.
    const double first = DaySerial(2023, 3, 24), last = DaySerial(2023, 3, 28);
    // The expression and the profile are both run through every case, since each must settle
    // daylight saving from its own inputs.
    for (const auto& c : cases)
        for (const std::int32_t type : {DBO_CALC_EXPR, DBO_CALC_PROFILE}) {
            Ptr<ICalculateDays> calc = Make(type);
            if (c.defaultDst) {
                ASSERT_EQ(calc->put_DefaultDoesDST(Variant(true)), com::S_OK);
            }
            if (type == DBO_CALC_EXPR) {
                ASSERT_EQ(calc->SetExpression(L(-1), Variant("one"), Variant("\"1\""), L(900)), com::S_OK);
            } else {
                ASSERT_EQ(calc->put_ProfileTypeID(L(1)), com::S_OK);
                // Like the expression, the input names a channel without a recorder. Changing
                // DefaultRID between the runs is thus enough to switch the data.
                ASSERT_EQ(calc->SetProfileInput(L(-1), L(0), Variant("1"), L(900)), com::S_OK);
            }
            // All runs of a case use the same object and the inputs are not set again, so anything
            // kept from the run before would show.
            for (const Run& run : c.runs) {
                const std::string what = std::string(c.what) + (type == DBO_CALC_EXPR ? " (expression)" : " (profile)") +
                                         Label(",", run.rid, run.locale);
                const ZoneRule clock = ClockOf(run.locale, run.rid);
                ASSERT_EQ(calc->put_DefaultRID(L(run.rid)), com::S_OK);
                // Every case says how it fails.
                const HRESULT hr = calc->Calculate(Variant::Date(first), Variant::Date(last), L(run.locale));
                EXPECT_EQ(hr, com::S_OK) << what << "\n" << Messages(calc.Get());
                // Later runs of this object would say little after a failed one, so the loop goes
                // on with the next type or case.
                if (hr != com::S_OK) break;
                Variant dst;
                ASSERT_EQ(calc->get_DoesDST(&dst), com::S_OK);
                // For the fixed zone this must be 0 even where the default was put as true: the
                // input's data outrank it.
                EXPECT_EQ(dst.ToInt32(), clock.from != 0 ? 1 : 0) << what;
                if (type == DBO_CALC_EXPR) {
                    ExpectDays(calc.Get(), clock, first, 5, 1,
                               [&](int, double day, int i) { return Stored(run.rid, 1, clock, day, i); }, what);
                } else {
                    // For the profile the day types are enough here; its figures have a test of
                    // their own.
                    for (int d = 0; d < 5; ++d)
                        EXPECT_EQ(Int(calc.Get(), &ICalculateDays::get_DSTBoundaryType, d), Kind(clock, first + d))
                            << what << " day " << d;
                }
            }
        }
}

// At -99 without an input that brings data, daylight saving is the client's
// DefaultDoesDST; without one the run cannot know it and says so.
TEST_P(CalculateDaysStoredTest, WithoutInputDataAtMinus99DaylightSavingIsTheDefaultOrUnknown) {
    const char* const kWarning = "No input decided daylight saving";
    const struct {
        const char* body;  // a constant, or a channel the recorder lacks
        int defaultDst;    // -1: not put
        HRESULT hr;
        int dst;
        bool warned;
    } cases[] = {
        {"5", -1, DBO_E_DOES_DST_UNKNOWN, -1, false}, {"\"7\" * 2", -1, DBO_E_DOES_DST_UNKNOWN, -1, false},
        {"5", 0, com::S_OK, 0, true},                 {"\"7\" * 2", 0, com::S_OK, 0, true},
        {"5", 1, com::S_OK, 1, false},                {"\"7\" * 2", 1, com::S_OK, 1, false},
    };
    // Without a default the run is refused, with false it succeeds but warns, and with true it
    // succeeds silently. A constant and a channel without data behave alike.
    for (const auto& c : cases) {
        SCOPED_TRACE(::testing::Message() << c.body << " default " << c.defaultDst);
        Ptr<ICalculateDays> expr = Make(DBO_CALC_EXPR);
        ASSERT_EQ(expr->put_DefaultRID(L(100)), com::S_OK);
        // Not putting the property is a state of its own and differs from putting false.
        if (c.defaultDst >= 0) {
            ASSERT_EQ(expr->put_DefaultDoesDST(Variant(c.defaultDst == 1)), com::S_OK);
        }
        ASSERT_EQ(expr->SetExpression(L(-1), Variant("x"), Variant(c.body), L(900)), com::S_OK);
        EXPECT_EQ(expr->Calculate(Variant::Date(kFirst), Variant::Date(kFirst + 2), L(-99)), c.hr)
            << Messages(expr.Get());
        Variant dst;
        ASSERT_EQ(expr->get_DoesDST(&dst), com::S_OK);
        // After a refused run the property reads -1, neither yes nor no.
        EXPECT_EQ(dst.ToInt32(), c.dst);
        EXPECT_EQ(Messages(expr.Get()).find(kWarning) != std::string::npos, c.warned) << Messages(expr.Get());
        Variant days;
        ASSERT_EQ(expr->get_NumDays(&days), com::S_OK);
        EXPECT_EQ(days.ToInt32(), c.hr == com::S_OK ? 3 : 0) << "a refused run lays no days";
    }
}

// The profile's reference days of a result day as the raw rows give them:
// weekdays back from the day before, a day without any stored value left
// out, ten taken.
struct References {
    // The days used for the average and the weekdays passed over because they hold no value.
    std::vector<double> included, excluded;
    bool preliminary = false;
};

References ReferencesOf(std::int32_t rid, const ZoneRule& clock, double result) {
    References r;
    int looked = 0;
    // Goes back until ten days are found or twenty weekdays have been looked at. Weekend days do
    // not count towards the twenty, so the search can reach back four weeks.
    for (double d = result - 1; static_cast<int>(r.included.size()) < 10 && looked < 20; d -= 1) {
        // Serial 0 gives 6, a Saturday. For 2023-03-20 the serial is 45005, and 45011 modulo 7 is
        // 1, a Monday.
        const int weekday = static_cast<int>(std::fmod(d + 6, 7));  // 0 Sunday (1899-12-30 was a Saturday)
        if (weekday == 0 || weekday == 6) continue;
        ++looked;
        bool any = false;
        for (int i = 0; i < 96; ++i) {
            const Cell c = Stored(rid, 1, clock, d, i);
            any = any || !c.missing();
            // A gap on any weekday looked at makes the result preliminary, even if that day is
            // then left out altogether.
            r.preliminary = r.preliminary || c.missing();
        }
        (any ? r.included : r.excluded).push_back(d);
    }
    // The included days were collected backwards and are sorted for comparison. The excluded ones
    // stay newest first, which is the order the interface is expected to give.
    std::sort(r.included.begin(), r.included.end());
    return r;
}

std::vector<double> Dates(ICalculateDays* c, HRESULT (ICalculateDays::*get)(const Variant&, const Variant&,
                                                                              const Variant&, Variant*),
                          int day, int line, int n) {
    // The bounds 0 and n + 1 give n + 2 places, at least two more than the list needs. They are
    // filled with -1, a date no list contains, so that a write past the end is visible.
    Variant array(SafeArray::Create1D(vtDate, 0, n + 1));
    for (int i = 0; i < n + 2; ++i) array.RawArray()->At(i) = Variant::Date(-1);
    Variant unused;
    // The dates arrive in the array that is passed in; the result variant carries nothing the test
    // needs.
    EXPECT_EQ((c->*get)(L(day), L(line), array, &unused), com::S_OK);
    std::vector<double> out;
    for (int i = 0; i < n; ++i) out.push_back(array.RawArray()->At(i).ToDate());
    EXPECT_EQ(array.RawArray()->At(n).ToDate(), -1) << "past the list: kept";
    return out;
}

// Every profile member of the interface against the engine, indexes outside included.
void ExpectProfileMembers(ICalculateDays* c, const CalculateDaysEngine& e, const std::string& what) {
    const int days = e.get_num_days();
    using Getter = HRESULT (ICalculateDays::*)(const Variant&, const Variant&, Variant*);
    // Goes one day beyond each end and to lines outside the run, where interface and engine have
    // to agree as well.
    for (int d = -1; d <= days; ++d)
        for (int line = -1; line <= 1; ++line) {
            const struct {
                Getter get;
                int want;
            } counts[] = {{&ICalculateDays::get_NumIncludedDays, e.get_num_included_days(d, line)},
                          {&ICalculateDays::get_NumOutlierDays, e.get_num_outlier_days(d, line)},
                          {&ICalculateDays::get_NumExcludedISCDays, e.get_num_excluded_isc_days(d, line)},
                          {&ICalculateDays::get_NumDayResults, e.get_num_day_results(d, line)}};
            for (const auto& k : counts) {
                Variant v;
                ASSERT_EQ((c->*k.get)(L(d), L(line), &v), com::S_OK);
                EXPECT_EQ(v.Type(), vtLong);
                // The position in the table stands for the member's name in the failure text.
                EXPECT_EQ(v.ToInt32(), k.want) << what << " " << d << "/" << line << " member " << &k - counts;
            }
            // Fetches the same list straight from the engine, with the engine's own count as
            // length, so both sides of the comparison are equally long.
            const auto engineList = [&](bool (CalculateDaysEngine::*copy)(int, int, int, double*) const, int n) {
                std::vector<double> out(static_cast<std::size_t>(n));
                (e.*copy)(d, line, n, out.data());
                return out;
            };
            EXPECT_EQ(Dates(c, &ICalculateDays::get_IncludedDays, d, line, e.get_num_included_days(d, line)),
                      engineList(&CalculateDaysEngine::get_included_days, e.get_num_included_days(d, line)));
            EXPECT_EQ(Dates(c, &ICalculateDays::get_OutlierDays, d, line, e.get_num_outlier_days(d, line)),
                      engineList(&CalculateDaysEngine::get_outlier_days, e.get_num_outlier_days(d, line)));
            EXPECT_EQ(Dates(c, &ICalculateDays::get_ExcludedISCDays, d, line, e.get_num_excluded_isc_days(d, line)),
                      engineList(&CalculateDaysEngine::get_excluded_isc_days, e.get_num_excluded_isc_days(d, line)));
            for (int k = -1; k <= e.get_num_day_results(d, line); ++k) {
                // The index runs one past each end of the records. Where the engine has no record
                // the pointer is null, and the table below then expects the defaults.
                const DayResult* r = e.find_day_result(d, line, k);
                using ResultGetter = HRESULT (ICalculateDays::*)(const Variant&, const Variant&, const Variant&, Variant*);
                const auto read = [&](ResultGetter get) {
                    Variant v;
                    EXPECT_EQ((c->*get)(L(d), L(line), L(k), &v), com::S_OK);
                    return v;
                };
                // Engine fields that carry a null flag, or use a negative number for unknown, have
                // to reach the client as Null.
                const auto nullable = [](bool isNull, std::int32_t v) { return isNull ? Variant::Null() : Variant(v); };
                // Expected answers, where no record and an unknown value differ: a qualified date
                // of 3 reads 3, one of -1 reads Null, and a record that does not exist reads 0.
                // The instruct member is the exception, as it is Null without a record too.
                const struct {
                    ResultGetter get;
                    Variant want;
                } fields[] = {
                    {&ICalculateDays::get_DayResultDate, Variant::Date(r ? r->refdaydate : 0)},
                    {&ICalculateDays::get_DayResultDOW, L(r ? r->dow : 0)},
                    {&ICalculateDays::get_DayResultDayType, L(r ? r->daytype : 0)},
                    {&ICalculateDays::get_DayResultHoliday, L(r && r->holiday ? 1 : 0)},
                    {&ICalculateDays::get_DayResultCurtailDay, L(r && r->curtailday ? 1 : 0)},
                    {&ICalculateDays::get_DayResultInstruct,
                     r && r->instructed ? nullable(r->instruct.null, r->instruct.value) : Variant::Null()},
                    {&ICalculateDays::get_DayResultCounted, L(r && r->counted ? 1 : 0)},
                    {&ICalculateDays::get_DayResultQualifiedDate,
                     r ? nullable(r->qualifieddate < 0, r->qualifieddate) : L(0)},
                    {&ICalculateDays::get_DayResultQualifiedDataStatus,
                     r ? nullable(r->qualifieddatastatus < 0, r->qualifieddatastatus) : L(0)},
                    {&ICalculateDays::get_DayResultPreliminaryBaseline, L(r && r->prelimbaseline ? 1 : 0)},
                    {&ICalculateDays::get_DayResultDecision, L(r ? r->decision : 0)},
                    {&ICalculateDays::get_DayResultNumExcludedSeconds,
                     r ? nullable(r->numexcludedseconds.null, r->numexcludedseconds.value) : L(0)},
                    {&ICalculateDays::get_DayResultNumExcludedSecondsTOU,
                     r ? nullable(r->numexcludedsecondstou.null, r->numexcludedsecondstou.value) : L(0)},
                };
                for (const auto& f : fields) {
                    const Variant got = read(f.get);
                    // The type is checked by itself because Null and 0 are different answers; the
                    // numbers are compared only when the types agree and there is a value.
                    EXPECT_EQ(got.Type(), f.want.Type()) << what << " " << d << "/" << line << "/" << k << " field "
                                                         << &f - fields;
                    if (!got.IsNull() && got.Type() == f.want.Type()) {
                        EXPECT_EQ(got.ToDouble(), f.want.ToDouble())
                            << what << " " << d << "/" << line << "/" << k << " field " << &f - fields;
                    }
                }
            }
        }
}


// The members by name as a script calls them give what the interface gives.
struct ByName {
    // The expected value is taken from the typed interface beforehand, so a mismatch points to the
    // name or the passing of arguments and not to the calculation.
    const char* name;
    std::vector<Variant> args;
    Variant want;
};
void ExpectByDispatch(ICalculateDays* c, const std::vector<ByName>& calls) {
    for (const ByName& call : calls) {
        Variant got;
        // Fatal with the name in the message, since an unknown member leaves no result to compare.
        ASSERT_EQ(com::InvokeByName(c, call.name, com::DISPATCH_PROPERTYGET, call.args, &got), com::S_OK) << call.name;
        EXPECT_EQ(got.Type(), call.want.Type()) << call.name;
        if (!got.IsNull() && got.Type() == call.want.Type()) {
            EXPECT_EQ(got.ToDouble(), call.want.ToDouble()) << call.name;
        }
    }
}

// The day-result members of a line-day's first record, by name.
std::vector<ByName> DayResultCalls(ICalculateDays* c, int day) {
    using Getter = HRESULT (ICalculateDays::*)(const Variant&, const Variant&, const Variant&, Variant*);
    // Ties each scripting name to the method it should reach; exchanged entries would be noticed
    // where their values differ.
    const std::pair<const char*, Getter> members[] = {
        {"DayResultDate", &ICalculateDays::get_DayResultDate},
        {"DayResultDOW", &ICalculateDays::get_DayResultDOW},
        {"DayResultDayType", &ICalculateDays::get_DayResultDayType},
        {"DayResultHoliday", &ICalculateDays::get_DayResultHoliday},
        {"DayResultCurtailDay", &ICalculateDays::get_DayResultCurtailDay},
        {"DayResultInstruct", &ICalculateDays::get_DayResultInstruct},
        {"DayResultCounted", &ICalculateDays::get_DayResultCounted},
        {"DayResultQualifiedDate", &ICalculateDays::get_DayResultQualifiedDate},
        {"DayResultQualifiedDataStatus", &ICalculateDays::get_DayResultQualifiedDataStatus},
        {"DayResultPreliminaryBaseline", &ICalculateDays::get_DayResultPreliminaryBaseline},
        {"DayResultDecision", &ICalculateDays::get_DayResultDecision},
        {"DayResultNumExcludedSeconds", &ICalculateDays::get_DayResultNumExcludedSeconds},
        {"DayResultNumExcludedSecondsTOU", &ICalculateDays::get_DayResultNumExcludedSecondsTOU},
    };
    std::vector<ByName> out;
    // Besides the first record, a later one and an index far beyond the ten reference days are
    // read, so the answers for a record that does not exist are compared as well.
    for (int index : {0, 3, 99}) {
        for (const auto& [name, get] : members) {
            Variant v;
            EXPECT_EQ((c->*get)(L(day), L(0), L(index), &v), com::S_OK);
            out.push_back({name, {L(day), L(0), L(index)}, v});
        }
    }
    using Count = HRESULT (ICalculateDays::*)(const Variant&, const Variant&, Variant*);
    const std::pair<const char*, Count> counts[] = {{"NumIncludedDays", &ICalculateDays::get_NumIncludedDays},
                                                    {"NumOutlierDays", &ICalculateDays::get_NumOutlierDays},
                                                    {"NumExcludedISCDays", &ICalculateDays::get_NumExcludedISCDays},
                                                    {"NumDayResults", &ICalculateDays::get_NumDayResults}};
    // The counts take a day and a line but no record index, so they need a table and a loop of
    // their own.
    for (const auto& [name, get] : counts) {
        Variant v;
        EXPECT_EQ((c->*get)(L(day), L(0), &v), com::S_OK);
        out.push_back({name, {L(day), L(0)}, v});
    }
    return out;
}

TEST_P(CalculateDaysStoredTest, TenWeekdayProfilesInEveryZoneAndLocale) {
    // Monday to Friday. The ten weekdays before them reach back across the US change of 12 March,
    // so the reference days lie on both sides of it.
    const double first = DaySerial(2023, 3, 20), last = DaySerial(2023, 3, 24);
    for (const Place& p : Places()) {
        const ZoneRule clock = ClockOf(p.locale, p.rid);
        Ptr<ICalculateDays> c = Make(DBO_CALC_PROFILE);
        ASSERT_EQ(c->put_DefaultRID(L(p.rid)), com::S_OK);
        if (p.defaultDst) {
            ASSERT_EQ(c->put_DefaultDoesDST(Variant(true)), com::S_OK);
        }
        ASSERT_EQ(c->put_ProfileTypeID(L(1)), com::S_OK);
        ASSERT_EQ(c->SetProfileInput(L(-1), L(0), Variant("1"), L(900)), com::S_OK);
        ASSERT_EQ(c->Calculate(Variant::Date(first), Variant::Date(last), L(p.locale)), com::S_OK)
            << Name(p) << "\n" << Messages(c.Get());
        const CalculateDaysEngine& e = EngineOf(c.Get());
        ExpectDays(c.Get(), clock, first, 5, 1, [&](int, double day, int i) {
            // The reference days depend on the result day and on the clock, since the clock
            // decides which raw rows belong to a local day.
            const References refs = ReferencesOf(p.rid, clock, day);
            double sum = 0;
            int n = 0;
            // Averages the same interval over the reference days. Gaps leave both the sum and the
            // divisor: with eight values out of ten days the sum is divided by 8.
            for (double ref : refs.included) {
                const Cell s = Stored(p.rid, 1, clock, ref, i);
                if (s.missing()) continue;
                sum += s.value;
                ++n;
            }
            // A line that met a missing interval on an evaluated day is preliminary throughout.
            const std::int32_t flag = refs.preliminary ? kPreliminary : 0;
            // An interval that no reference day has stays missing with the value 0, which also
            // avoids dividing by zero.
            return n ? Cell{sum / n, flag, false} : Cell{0, kMissing | flag, false};
        }, Label("profile", p.rid, p.locale), 1e-9);
        for (int d = 0; d < 5; ++d) {
            const References refs = ReferencesOf(p.rid, clock, first + d);
            EXPECT_EQ(Int(c.Get(), &ICalculateDays::get_DayStatus, d),
                      refs.preliminary ? DBO_CDS_PRELIMINARY : DBO_CDS_FINAL)
                << Name(p) << " day " << d;
            // Ten dates are read whatever the count says; a shorter list would leave a -1 among
            // them and fail the comparison. Sorting makes the order irrelevant for this list.
            std::vector<double> included = Dates(c.Get(), &ICalculateDays::get_IncludedDays, d, 0, 10);
            std::sort(included.begin(), included.end());
            EXPECT_EQ(included, refs.included) << Name(p) << " day " << d;
            Variant n;
            ASSERT_EQ(c->get_NumExcludedISCDays(L(d), L(0), &n), com::S_OK);
            // Compared without sorting, so the excluded days must come newest first.
            EXPECT_EQ(Dates(c.Get(), &ICalculateDays::get_ExcludedISCDays, d, 0, n.ToInt32()), refs.excluded)
                << Name(p) << " day " << d;
        }
        ExpectProfileMembers(c.Get(), e, Label("profile", p.rid, p.locale));
        ExpectByDispatch(c.Get(), DayResultCalls(c.Get(), 1));
        // Twelve places for at most ten dates. The call by name fills the array it is given, so
        // the dates are read from this variable afterwards.
        Variant days(SafeArray::Create1D(vtDate, 0, 11));
        ASSERT_EQ(com::InvokeByName(c.Get(), "IncludedDays", com::DISPATCH_PROPERTYGET, {L(1), L(0), days}),
                  com::S_OK);
        std::vector<double> byName;
        for (int i = 0; i < e.get_num_included_days(1, 0); ++i) byName.push_back(days.RawArray()->At(i).ToDate());
        EXPECT_EQ(byName, Dates(c.Get(), &ICalculateDays::get_IncludedDays, 1, 0, e.get_num_included_days(1, 0)));
    }
}

// One contract per recorder, all on the program's four lines: the actual
// loads (channel 1), the baselines (channel 2), their difference and the sum
// of each contract's positive part; a contract missing either interval adds nothing.
TEST_P(CalculateDaysStoredTest, TheProgramComparisonInEveryLocale) {
    const auto& recorders = Z::Recorders();
    const int groups = static_cast<int>(recorders.size());
    // Each contract's own zone, GMT, and then zones of the recorders applied to all contracts
    // alike.
    for (int locale : {-99, 0, 6, 9, 10}) {
        Ptr<ICalculateDays> c = Make(DBO_CALC_COMPARISON);
        ASSERT_EQ(c->SetComparison(L(0), L(4), Variant("ProgramID=1;EventDate=20230315;Lines=ProgramBAP"), L(900)),
                  com::S_OK)
            << Messages(c.Get());
        if (locale == -99) {
            // Its members' zones do not say whether the comparison's own days keep daylight saving.
            EXPECT_EQ(c->Calculate(Variant::Date(kFirst), Variant::Date(kLast), L(locale)), DBO_E_DOES_DST_UNKNOWN);
            EXPECT_NE(Messages(c.Get()).find("Unknown DST setting for comparison"), std::string::npos)
                << Messages(c.Get());
            // Putting the property settles the question the refused run left open, and the same
            // object can then be calculated without setting the comparison again.
            ASSERT_EQ(c->put_DoesDST(Variant(false)), com::S_OK);
        }
        ASSERT_EQ(c->Calculate(Variant::Date(kFirst), Variant::Date(kLast), L(locale)), com::S_OK) << Messages(c.Get());
        const CalculateDaysEngine& e = EngineOf(c.Get());
        // At -99 each member keeps its own days and the comparison no daylight saving.
        const ZoneRule days = locale == -99 ? ZoneRule{0, 0, 0, 0, 0} : ClockOf(locale, 100);
        // At -99 the two channels are read on each recorder's own clock but laid into the
        // comparison's days. At any other locale there is one clock for both.
        ExpectDays(c.Get(), days, kFirst, kDays, 4, [&](int line, double day, int i) {
            Cell sum[2];
            double positive = 0;
            bool lost = false;
            for (const Z::Recorder& r : recorders) {
                const ZoneRule clock = ClockOf(locale, r.rid);
                const Cell a = Stored(r.rid, 1, clock, day, i), b = Stored(r.rid, 2, clock, day, i);
                // A skipped hour of the comparison's own days is left as it was made.
                if (a.lost && locale != -99) lost = true;
                // One gap drops the contract from both sums, so that the difference compares the
                // same contracts. The result is then preliminary, not missing.
                const bool gone = a.missing() || b.missing();
                for (int m = 0; m < 2; ++m) sum[m].code |= gone ? kPreliminary : 0;
                if (gone) continue;
                sum[0].value += a.value;
                sum[1].value += b.value;
                // The positive part is taken per contract before adding. With loads and baselines
                // of 5/3, 2/4 and 7/missing the sums are 7 and 7 and their difference is 0, but
                // this line gives 2.
                positive += std::max(0.0, a.value - b.value);
            }
            // Replaces whatever was added up: the skipped hour has the missing bit alone, without
            // the preliminary one.
            if (lost) return Cell{0, kMissing, true};
            switch (line) {
            case 0: return sum[0];
            case 1: return sum[1];
            case 2: return Cell{sum[0].value - sum[1].value, sum[0].code | sum[1].code, false};
            default: return Cell{positive, sum[0].code | sum[1].code, false};
            }
        }, Label("comparison", 0, locale), 1e-9);

        for (int line = -1; line <= 4; ++line) {
            // Lines 0 and 1 hold one channel per contract; the difference lines none.
            const int want = line == 0 || line == 1 ? groups : 0;
            EXPECT_EQ(Int(c.Get(), &ICalculateDays::get_NumIncludedChannels, line), want) << line;
            EXPECT_EQ(e.get_num_included_channels(line), want) << line;
            for (int k = -1; k <= groups; ++k) {
                const bool is = k >= 0 && k < want;
                // Null outside the list, where the fields below expect -1. Inside, the contracts
                // come in the order of the recorders.
                const Z::Recorder* r = is ? &recorders[static_cast<std::size_t>(k)] : nullptr;
                const struct {
                    HRESULT (ICalculateDays::*get)(const Variant&, const Variant&, Variant*);
                    int engine, model;
                } fields[] = {
                    {&ICalculateDays::get_IncludedChannelAID, e.get_included_channel_aid(line, k), is ? r->aid : -1},
                    {&ICalculateDays::get_IncludedChannelRID, e.get_included_channel_rid(line, k), is ? r->rid : -1},
                    {&ICalculateDays::get_IncludedChannelNumber, e.get_included_channel_number(line, k),
                     is ? line + 1 : -1},
                };
                for (const auto& f : fields) {
                    Variant v;
                    ASSERT_EQ((c.Get()->*f.get)(L(line), L(k), &v), com::S_OK);
                    EXPECT_EQ(v.ToInt32(), f.engine) << line << "/" << k;
                    EXPECT_EQ(v.ToInt32(), f.model) << line << "/" << k;
                }
                // The last two indexes are run beyond both ends too: days from -1 to one past the
                // last, and comptime from -1 to 2, of which just 0 and 1 are valid.
                for (int d = -1; d <= kDays; ++d)
                    for (int comptime = -1; comptime <= 2; ++comptime) {
                        int model = -1;
                        if (is && d >= 0 && d < kDays && (comptime == 0 || comptime == 1)) {
                            // Over the whole day; the program has no events.
                            model = 0;
                            const ZoneRule clock = ClockOf(locale, r->rid);
                            const int kind = Kind(days, kFirst + d);
                            // Comptime 0 counts over the whole day. For comptime 1 the loop does
                            // not run, which leaves the 0 of a program without events.
                            for (int i = 0; i < 96 && comptime == 0; ++i) {
                                // Intervals 8 to 11 are 02:00 to 03:00, the hour skipped on the
                                // comparison's own spring day, and do not count as missing. At -99
                                // those days have no change, so a recorder's own skipped hour does
                                // count, with four intervals.
                                if (kind == 2 && i >= 8 && i < 12) continue;
                                model += Stored(r->rid, line + 1, clock, kFirst + d, i).missing() ? 1 : 0;
                            }
                        }
                        Variant v;
                        ASSERT_EQ(c->get_NumIncludedChannelMissingIntervals(L(line), L(k), L(d), L(comptime), &v),
                                  com::S_OK);
                        EXPECT_EQ(v.ToInt32(), e.get_num_included_channel_missing_intervals(line, k, d, comptime));
                        EXPECT_EQ(v.ToInt32(), model) << locale << " " << line << "/" << k << "/" << d << "/"
                                                      << comptime;
                    }
            }
        }
        {
            // One call of each channel member by name, with differing lines and positions so that
            // exchanged arguments have a chance to show.
            std::vector<ByName> calls;
            Variant v;
            ASSERT_EQ(c->get_NumIncludedChannels(L(1), &v), com::S_OK);
            calls.push_back({"NumIncludedChannels", {L(1)}, v});
            ASSERT_EQ(c->get_IncludedChannelAID(L(0), L(2), &v), com::S_OK);
            calls.push_back({"IncludedChannelAID", {L(0), L(2)}, v});
            ASSERT_EQ(c->get_IncludedChannelRID(L(1), L(1), &v), com::S_OK);
            calls.push_back({"IncludedChannelRID", {L(1), L(1)}, v});
            ASSERT_EQ(c->get_IncludedChannelNumber(L(1), L(0), &v), com::S_OK);
            calls.push_back({"IncludedChannelNumber", {L(1), L(0)}, v});
            ASSERT_EQ(c->get_NumIncludedChannelMissingIntervals(L(0), L(0), L(5), L(0), &v), com::S_OK);
            calls.push_back({"NumIncludedChannelMissingIntervals", {L(0), L(0), L(5), L(0)}, v});
            ExpectByDispatch(c.Get(), calls);
        }
        // No profile lists or records on a comparison.
        ExpectProfileMembers(c.Get(), e, Label("comparison", 0, locale));
    }
}

// -99 takes each input's own zone: the very figures of the recorder's zone.
TEST_P(CalculateDaysStoredTest, EachInputsOwnZoneEqualsTheRecordersZone) {
    for (const Z::Recorder& r : Z::Recorders()) {
        std::vector<std::vector<DayFigures>> runs;
        std::vector<std::vector<int>> kinds;
        // The first run is at -99 and the second in the recorder's zone, which gives runs[0] and
        // runs[1] below.
        for (int locale : {-99, r.zone.id}) {
            Ptr<ICalculateDays> c = Make(DBO_CALC_EXPR);
            ASSERT_EQ(c->put_DefaultRID(L(r.rid)), com::S_OK);
            ASSERT_EQ(c->SetExpression(L(-1), Variant("one"), Variant("\"1\""), L(900)), com::S_OK);
            ASSERT_EQ(c->Calculate(Variant::Date(kFirst), Variant::Date(kLast), L(locale)), com::S_OK)
                << Messages(c.Get());
            runs.emplace_back();
            kinds.emplace_back();
            for (int d = 0; d < kDays; ++d) {
                runs.back().push_back(Read(c.Get(), d, 0));
                kinds.back().push_back(Int(c.Get(), &ICalculateDays::get_DSTBoundaryType, d));
            }
        }
        // The two runs are compared with each other, not with the model, and without tolerance:
        // both must read the same rows in the same places.
        EXPECT_EQ(kinds[0], kinds[1]) << r.recid;
        for (int d = 0; d < kDays; ++d) {
            EXPECT_EQ(runs[0][static_cast<std::size_t>(d)].values, runs[1][static_cast<std::size_t>(d)].values)
                << r.recid << " " << d;
            EXPECT_EQ(runs[0][static_cast<std::size_t>(d)].codes, runs[1][static_cast<std::size_t>(d)].codes)
                << r.recid << " " << d;
        }
    }
}

// A later run of the same object takes its new inputs' zone, not the one before.
TEST_P(CalculateDaysStoredTest, ASecondRunTakesItsOwnInputsZone) {
    Ptr<ICalculateDays> c = Make(DBO_CALC_EXPR);
    ASSERT_EQ(c->put_DefaultRID(L(300)), com::S_OK);
    ASSERT_EQ(c->SetExpression(L(-1), Variant("one"), Variant("\"1\""), L(900)), com::S_OK);
    ASSERT_EQ(c->Calculate(Variant::Date(kFirst), Variant::Date(kLast), L(-99)), com::S_OK) << Messages(c.Get());
    EXPECT_EQ(Int(c.Get(), &ICalculateDays::get_DSTBoundaryType, 2), 2);  // 03-12
    // The object itself is kept and only set up again, so a zone remembered from the US run would
    // come through in what follows.
    ASSERT_EQ(c->Clear(L(DBO_CALC_EXPR)), com::S_OK);
    ASSERT_EQ(c->put_DefaultRID(L(400)), com::S_OK);
    ASSERT_EQ(c->SetExpression(L(-1), Variant("one"), Variant("\"1\""), L(900)), com::S_OK);
    ASSERT_EQ(c->Calculate(Variant::Date(kFirst), Variant::Date(kLast), L(-99)), com::S_OK) << Messages(c.Get());
    // Day 2 was the change day of the run before and is an ordinary standard day for the EU
    // recorder, whose change comes on day 16.
    EXPECT_EQ(Int(c.Get(), &ICalculateDays::get_DSTBoundaryType, 2), 0);
    EXPECT_EQ(Int(c.Get(), &ICalculateDays::get_DSTBoundaryType, 16), 2);  // 03-26
    const ZoneRule eu = Z::Of(400).zone;
    const DayFigures spring = Read(c.Get(), 2, 0);
    // Looks at 02:00 to 03:00 on 12 March, the hour the US clock skipped. The second run must show
    // the EU recorder's stored data there.
    for (int i = 8; i < 12; ++i) {
        const Cell s = Stored(400, 1, eu, kFirst + 2, i);
        EXPECT_EQ(spring.values[static_cast<std::size_t>(i)], s.value) << i;
        EXPECT_EQ(spring.codes[static_cast<std::size_t>(i)], s.code) << i;
    }
}

// The pipeline's trace only with the trace switch on.
TEST_P(CalculateDaysStoredTest, TraceTextsOnlyWithTheTraceSwitch) {
    // A GMT day on which a stored channel has every value.
    std::int32_t rid = 0, chan = 0;
    double day = 0;
    // Takes the first complete day found. Once day is set the innermost condition stops further
    // searching, although the outer loops still run to their end.
    for (const Z::Recorder& r : Z::Recorders())
        for (std::int32_t ch : {1, 2})
            for (double d = kFirst; d <= kLast && day == 0; d += 1) {
                bool complete = true;
                // A day without gaps is needed because the texts are compared whole, and a message
                // about missing data would spoil the comparison.
                for (int i = 0; i < 96; ++i) complete = complete && !Stored(r.rid, ch, {0, 0, 0, 0, 0}, d, i).missing();
                if (complete) {
                    day = d;
                    rid = r.rid;
                    chan = ch;
                }
            }
    // Stops the test if the recorders hold no such day, since rid and chan would then still be 0.
    ASSERT_NE(day, 0);
    for (bool on : {false, true}) {
        Ptr<ICalculateDays> c = Make(DBO_CALC_AGG);
        ASSERT_EQ(c->put_DefaultRID(L(rid)), com::S_OK);
        ASSERT_EQ(c->put_Aggregate(Variant(std::to_string(chan))), com::S_OK);
        // Option 3 turns the trace on or off. It is set on the engine itself and before Calculate,
        // whose steps write the texts.
        EngineOf(c.Get()).set_option(3, on ? 1 : 0);
        ASSERT_EQ(c->Calculate(Variant::Date(day), Variant::Date(day), L(0)), com::S_OK);
        // The nesting shows the order of the steps: the aggregates are identified and then their
        // dates updated, both inside the full calculation.
        const std::string want = on ? "Entering full_calculate\nEntering identify_aggregates\nLeaving "
                                      "identify_aggregates\nEntering update_agg_dates\nLeaving update_agg_dates\n"
                                      "Leaving full_calculate\n"
                                    : "";
        EXPECT_EQ(Messages(c.Get()), want);
        // With the switch on, each message must have the trace priority, so that a client can tell
        // it from a warning.
        for (int i = 0; i < EngineOf(c.Get()).get_num_messages(); ++i)
            EXPECT_EQ(EngineOf(c.Get()).get_message_priority(i), kPriorityTrace);
    }
}

TEST_P(CalculateDaysStoredTest, EverySpecifierExists) {
    Ptr<ICalculateDays> c = Make(DBO_CALC_EXPR);
    // The list holds a plain channel, one with a recorder, one of a recorder the fixture may lack,
    // text without meaning, an empty variant and a number. All are answered with true, so the
    // answer says nothing about stored data.
    for (const Variant& spec : {Variant("1"), Variant("R300.1"), Variant("R999.9"), Variant(""), Variant("!!|."),
                                Variant(), L(5)}) {
        Variant exists;
        EXPECT_EQ(c->ChannelExists(spec, L(300), &exists), com::S_OK);
        EXPECT_EQ(exists.Type(), vtBoolean);
        EXPECT_TRUE(exists.ToBool());
        EXPECT_EQ(c->ChannelExistsEx(spec, L(-1), L(400), &exists), com::S_OK);
        EXPECT_TRUE(exists.ToBool());
    }
}

// Every test runs once per back end, and the back end's name becomes part of the test's name.
INSTANTIATE_TEST_SUITE_P(Backends, CalculateDaysStoredTest, ::testing::Values(Backend::Sqlite, Backend::Postgres),
                         [](const auto& info) { return std::string(testsupport::BackendName(info.param)); });

}  // namespace
