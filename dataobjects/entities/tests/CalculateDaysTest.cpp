// The calculation object: made by the engine with its own calculation engine,
// its arguments converted as the members say, its result arrays filled in
// the caller's arrays, and the engine's last result never touched.
#include <gtest/gtest.h>

#include <stdexcept>

#include <memory>
#include <string>
#include <vector>

#include "dataobjects/core/DataEngine.h"
#include "dataobjects/core/tests/EngineLogSink.h"
#include "dataobjects/core/testing/Schema.h"
#include "dataobjects/entities/CalculateDays.gen.h"
#include "dataobjects/entities/tests/TestDays.h"
#include "platform/testing/TestDatabases.h"

using namespace tessor;
using com::Counted;
using com::Ptr;
using testsupport::Backend;

namespace {

using entitytest::L;

// Dates are day serials, so whole-number arithmetic moves by days: 45301 + 7 is 2024-01-17.
constexpr double kJan10 = 45301;  // 2024-01-10
constexpr double kNov3 = 45599;   // 2024-11-03, the US autumn change

// The fill value is a marker: tests fill with a number the call would not write, mostly -1, and
// can then tell which elements were touched. Data() is indexed from 0 whatever the lower bound, so
// Data()[0] is the element the caller knows as number 1.
SafeArrayRef Doubles(long n, double fill) {
    SafeArrayRef a = SafeArray::Create1D(vtDouble, 1, n);  // a lower bound of 1: written from the first element
    for (Variant& v : a->Data()) v = Variant(fill);
    return a;
}

// The bounds run from 0 to n - 1, unlike those of Doubles. A call that takes one array of each,
// such as GetInserted, therefore has to work with two different lower bounds at once.
SafeArrayRef Longs(long n, std::int32_t fill) {
    SafeArrayRef a = SafeArray::Create1D(vtLong, 0, n - 1);
    for (Variant& v : a->Data()) v = Variant(fill);
    return a;
}

// Gives each test a fresh schema database on the backend under test and an engine connected to it.
// The helpers check with EXPECT and not ASSERT because they return a value, and a fatal googletest
// assertion is allowed only in a function returning void.
class CalculateDaysTest : public ::testing::TestWithParam<Backend> {
protected:
    // The database comes first because the engine is given its connect string. If an assertion
    // fails here, googletest does not run the test body, so tests may use db_ and engine_ without
    // checking them.
    void SetUp() override {
        std::string error;
        db_ = tessor::testing::FreshSchemaDatabase(GetParam(), "kb_entities_calcdays", 120, {}, &error);
        ASSERT_TRUE(db_) << error;
        engine_ = Counted<DataEngine>::Create();
        ASSERT_EQ(engine_->put_MainConnectString(db_->ConnectString()), com::S_OK);
    }

    // The property returns a raw interface pointer through its out parameter, which under COM
    // rules carries a reference the caller owns. Attach takes that reference over at once, and the
    // result is then asked for the ICalculateDays interface.
    Ptr<ICalculateDays> Make(const Variant& type) {
        com::IDispatch* d = nullptr;
        EXPECT_EQ(engine_->get_CalculateDays(type, &d), com::S_OK);
        return Ptr<com::IDispatch>::Attach(d).As<ICalculateDays>();
    }

    // An expression object of one 900-second line over `days` days from `start`
    // in `locale`, its days filled with 0, 1, 2 ... through the engine.
    Ptr<ICalculateDays> Filled(double start, int days, int locale) {
        // Line index -1 appends a line, so the new object ends up with exactly one, at index 0.
        // Its length of 900 seconds fixes the interval counts used below.
        Ptr<ICalculateDays> c = Make(L(DBO_CALC_EXPR));
        EXPECT_EQ(c->SetExpression(L(-1), Variant("q"), Variant("a"), L(900)), com::S_OK);
        EXPECT_EQ(c->put_DefaultDoesDST(Variant(true)), com::S_OK);
        // The cast is valid only because objects from Make are CalculateDays underneath. Going to
        // the engine directly puts known values in place without running a calculation. The order
        // matters: the range is set, the days are prepared from it, and only then can a day be
        // asked for its boundary type and take a series.
        CalculateDaysEngine* e = static_cast<CalculateDays*>(c.Get())->Engine();
        // The end of the range is the midnight after the last day: a start of 45599 with one day
        // passes 45599 and 45600 and gives a single day.
        EXPECT_EQ(e->set_calc_range(start, start + days, locale), com::S_OK);
        EXPECT_EQ(e->prepare_days(), com::S_OK);
        for (int day = 0; day < days; ++day) {
            // Boundary type 3 marks the day that gains an hour. A plain day has 86400 / 900 = 96
            // intervals, the 25-hour day 90000 / 900 = 100.
            const int n = e->get_dst_boundary_type(day) == 3 ? 100 : 96;
            std::vector<double> values(static_cast<std::size_t>(n));
            std::vector<std::int32_t> codes(static_cast<std::size_t>(n), 0);
            // Each value equals its own position, so a reader of the series can check order and
            // completeness from single elements: element 95 must hold 95.
            for (int i = 0; i < n; ++i) values[static_cast<std::size_t>(i)] = i;
            // The return value is the number of intervals taken, not a result code, hence the
            // comparison with n.
            EXPECT_EQ(e->put_day_series(day, 0, values.data(), codes.data()), n);
        }
        return c;
    }

    // Reads a property through a pointer to its getter and also insists that the answer is a
    // vtLong. Properties that answer with another type, such as the Boolean
    // ForceRecursiveOnTheFly, have to be read by hand.
    std::int32_t Int(com::HRESULT (ICalculateDays::*get)(Variant*), ICalculateDays* c) {
        Variant v;
        EXPECT_EQ((c->*get)(&v), com::S_OK);
        EXPECT_EQ(v.Type(), vtLong);
        return v.ToInt32();
    }

    // Members are destroyed in reverse order of declaration, so the engine pointer is released
    // before the database goes away. Keep this order.
    std::unique_ptr<testsupport::FreshDatabase> db_;
    Ptr<Counted<DataEngine>> engine_;
};

TEST_P(CalculateDaysTest, EachCallMakesAnObjectWithItsOwnEngineAndType) {
    Ptr<ICalculateDays> expr = Make(L(DBO_CALC_EXPR));
    // The type may be given as text: "0" converts and yields an aggregate object, as the refused
    // SetExpression below shows.
    Ptr<ICalculateDays> agg = Make(Variant("0"));
    ASSERT_TRUE(expr && agg);
    EXPECT_NE(static_cast<CalculateDays*>(expr.Get())->Engine(), static_cast<CalculateDays*>(agg.Get())->Engine());
    EXPECT_EQ(expr->SetExpression(L(-1), Variant("a"), Variant("x + 1"), L(900)), com::S_OK);
    // An Empty interval length is accepted, and this second call with index -1 adds a second line
    // and does not replace the first.
    EXPECT_EQ(expr->SetExpression(L(-1), Variant("b"), Variant("x"), Variant()), com::S_OK);
    EXPECT_EQ(Int(&ICalculateDays::get_NumLines, expr.Get()), 2);
    // An aggregate object starts with one line of its own and takes no expressions. The refusal
    // leaves that count at 1.
    EXPECT_EQ(agg->SetExpression(L(-1), Variant("a"), Variant("x"), L(900)), DBO_E_CALC_TYPE);
    EXPECT_EQ(Int(&ICalculateDays::get_NumLines, agg.Get()), 1) << "the aggregate line";
    // The aggregate takes a text on an object of any type, nothing else.
    EXPECT_EQ(expr->put_Aggregate(L(5)), DBO_E_BADVALUE);
    EXPECT_EQ(expr->put_Aggregate(Variant("R1C1")), com::S_OK);
    // The Variant is passed by reference, so the member has to follow it to the text it refers to.
    // The engine then holds the text itself.
    Variant text("R2C2");
    EXPECT_EQ(agg->put_Aggregate(Variant::ByRef(&text)), com::S_OK);
    EXPECT_EQ(static_cast<CalculateDays*>(agg.Get())->Engine()->aggregate(), "R2C2");
    // Clear takes the new type and drops the lines.
    EXPECT_EQ(expr->Clear(L(DBO_CALC_AGG)), com::S_OK);
    // The same kind of call succeeded on this object before Clear, so the refusal proves that the
    // type really changed.
    EXPECT_EQ(expr->SetExpression(L(-1), Variant("a"), Variant("x"), L(900)), DBO_E_CALC_TYPE);
    EXPECT_EQ(expr->Clear(Variant("no type")), DBO_E_BADVALUE);

    com::IDispatch* none = nullptr;
    // When the type is refused no object is made, and the out pointer stays null, leaving the
    // caller nothing to release.
    EXPECT_EQ(engine_->get_CalculateDays(Variant("no type"), &none), DBO_E_BADVALUE);
    EXPECT_EQ(none, nullptr);
}

TEST_P(CalculateDaysTest, SettersConvertTheirArgumentsAsEachFormSays) {
    Ptr<ICalculateDays> c = Make(L(DBO_CALC_PROFILE));
    CalculateDaysEngine* e = static_cast<CalculateDays*>(c.Get())->Engine();
    // Integer or -1.
    const struct {
        Variant in;
        std::int32_t want;
    } ids[] = {{Variant("12"), 12}, {Variant(""), -1}, {Variant(), -1}, {Variant::Null(), -1}, {Variant(2.5), 3}};
    // Values without a number, Empty and Null among them, become -1 and do not fail. A fraction is
    // rounded with halves going up: 2.5 gives 3, where rounding to even would give 2.
    for (const auto& k : ids) {
        EXPECT_EQ(c->put_DefaultAID(k.in), com::S_OK);
        EXPECT_EQ(Int(&ICalculateDays::get_DefaultAID, c.Get()), k.want);
    }
    EXPECT_EQ(c->put_DefaultRID(L(7)), com::S_OK);
    EXPECT_EQ(c->put_DefaultCID(Variant("8")), com::S_OK);
    EXPECT_EQ(c->put_ForceIntervalLength(L(3600)), com::S_OK);
    EXPECT_EQ(Int(&ICalculateDays::get_DefaultRID, c.Get()), 7);
    EXPECT_EQ(Int(&ICalculateDays::get_DefaultCID, c.Get()), 8);
    EXPECT_EQ(Int(&ICalculateDays::get_ForceIntervalLength, c.Get()), 3600);
    // Strict integers refuse and keep the old value.
    EXPECT_EQ(c->put_ProfileTypeID(L(4)), com::S_OK);
    EXPECT_EQ(c->put_ProfileTypeID(Variant("no number")), DBO_E_BADVALUE);
    EXPECT_EQ(c->put_ProfileTypeID(Variant::Null()), DBO_E_BADVALUE);
    EXPECT_EQ(Int(&ICalculateDays::get_ProfileTypeID, c.Get()), 4);
    EXPECT_EQ(c->put_CurtailEventID(Variant("9")), com::S_OK);
    EXPECT_EQ(Int(&ICalculateDays::get_CurtailEventID, c.Get()), 9);
    // Strict Boolean; the engine's type check after it.
    EXPECT_EQ(c->put_DefaultDoesDST(Variant("maybe")), DBO_E_BADVALUE);
    // The refused text left the property at -1, its value before any successful put. It thus has a
    // third state besides false and true, and true reads back as 1.
    EXPECT_EQ(Int(&ICalculateDays::get_DefaultDoesDST, c.Get()), -1);
    EXPECT_EQ(c->put_DefaultDoesDST(Variant("True")), com::S_OK);
    EXPECT_EQ(Int(&ICalculateDays::get_DefaultDoesDST, c.Get()), 1);
    Ptr<ICalculateDays> agg = Make(L(DBO_CALC_AGG));
    // The argument is a valid Boolean, so this refusal comes from the object's type and not from
    // the conversion.
    EXPECT_EQ(agg->put_DefaultDoesDST(Variant(true)), DBO_E_CALC_TYPE);
    EXPECT_EQ(agg->put_DoesDST(Variant(true)), DBO_E_CALC_TYPE);
    // Boolean or false, into the engine and its store alike.
    EXPECT_EQ(c->put_ForceRecursiveOnTheFly(Variant(true)), com::S_OK);
    Variant flag;
    EXPECT_EQ(c->get_ForceRecursiveOnTheFly(&flag), com::S_OK);
    EXPECT_EQ(flag.Type(), vtBoolean);
    EXPECT_TRUE(flag.ToBool());
    EXPECT_EQ(c->put_ForceRecursiveOnTheFly(Variant::Null()), com::S_OK);
    // Null counts as false here and is not refused. The engine's own field is read to show that
    // the put reached it.
    EXPECT_EQ(e->force_recursive_on_the_fly, 0);
    // Nullable dates: two Empty bounds read back as Null.
    Variant start(1.0), end(1.0);
    // Both variables start at 1.0, so the Null found in them afterwards must have been written by
    // GetProfileTOUTimes through the references.
    EXPECT_EQ(c->SetProfileTOUTimes(Variant(), Variant()), com::S_OK);
    EXPECT_EQ(c->GetProfileTOUTimes(Variant::ByRef(&start), Variant::ByRef(&end)), com::S_OK);
    EXPECT_TRUE(start.IsNull());
    EXPECT_TRUE(end.IsNull());
    // Text that is no date is stored as Null and the call succeeds, unlike Calculate, which
    // refuses such text with DBO_E_BADVALUE. The two bounds are converted independently: the start
    // keeps 0.25.
    EXPECT_EQ(c->SetProfileTOUTimes(Variant(0.25), Variant("no date")), com::S_OK);
    EXPECT_EQ(c->GetProfileTOUTimes(Variant::ByRef(&start), Variant::ByRef(&end)), com::S_OK);
    EXPECT_EQ(start.Type(), vtDate);
    EXPECT_DOUBLE_EQ(start.ToDate(), 0.25);
    EXPECT_TRUE(end.IsNull());
    // Every specifier exists.
    Variant exists;
    EXPECT_EQ(c->ChannelExists(Variant("R999C9"), Variant("no id"), &exists), com::S_OK);
    EXPECT_EQ(exists.Type(), vtBoolean);
    EXPECT_TRUE(exists.ToBool());
    // A profile input's arguments convert or the call is refused.
    EXPECT_EQ(c->SetProfileInput(L(0), Variant("x"), Variant("R1C1"), L(900)), DBO_E_BADVALUE);
    // The refused call must not leave a half-made line behind.
    EXPECT_EQ(Int(&ICalculateDays::get_NumLines, c.Get()), 0);
}

TEST_P(CalculateDaysTest, MembersLeaveTheEnginesLastResultAlone) {
    Ptr<ICalculateDays> c = Make(L(DBO_CALC_AGG));
    // Stores a code that differs from the ones the failing calls below are checked for. If a
    // member recorded its own result in the engine, the final comparison would no longer find
    // DBO_S_NORECORD.
    engine_->StoreLastResult(DBO_S_NORECORD);
    EXPECT_EQ(c->SetExpression(L(0), Variant("a"), Variant("b"), L(900)), DBO_E_CALC_TYPE);
    EXPECT_NE(c->Calculate(Variant(kJan10), Variant(kJan10), L(0)), com::S_OK);
    EXPECT_EQ(c->put_ProfileTypeID(Variant("x")), DBO_E_BADVALUE);
    // The array is large enough for a plain day at 900 seconds, so the failure is due to there
    // being no calculated day to read.
    EXPECT_EQ(c->GetIntervals(L(0), L(0), Variant(Doubles(96, 0)), Variant()), DBO_E_FAIL);
    com::HRESULT last = 0;
    ASSERT_EQ(engine_->get_LastResult(&last), com::S_OK);
    EXPECT_EQ(last, DBO_S_NORECORD);
}

TEST_P(CalculateDaysTest, ARangeThatIsNoDateIsRefusedAfterTheDaylightSavingTableIsComplete) {
    dao::Database d(db_->ConnectString());
    // One row for 2003 is inserted under id 5. The 62 rows counted after the refused Calculate
    // show that the table is completed before the range is converted, so a bad date does not stop
    // that work.
    d.Execute("insert into DaylightSavings (timechgid, year, localoffset, doesdst, springdate, falldate, tzname) "
              "values (5, 2003, -18000, 1, '2003-04-06', '2003-10-26', 'Eastern')");
    Ptr<ICalculateDays> c = Make(L(DBO_CALC_EXPR));
    EXPECT_EQ(c->Calculate(Variant("no date"), Variant(kJan10), L(0)), DBO_E_BADVALUE);
    EXPECT_EQ(d.Scalar("select count(*) from DaylightSavings where timechgid = 5").ToInt32(), 62);
    // The third argument is converted strictly too: with two good dates, text that is no number is
    // still refused.
    EXPECT_EQ(c->Calculate(Variant(kJan10), Variant(kJan10), Variant("zone")), DBO_E_BADVALUE);
}

// A client's log sink that fails on a line of the engine's trace.
class FailingSink : public tessor::testing::EngineLogSink {
public:
    com::HRESULT Invoke(com::DISPID id, const com::Guid& iid, std::uint32_t lcid, std::uint16_t flags,
                        const com::DispParams& p, Variant* result) override {
        // The trace text is argument 4 of a log event with five arguments. Throwing only on this
        // one line makes the exception start inside a running calculation; the other events go on
        // to the base class, which collects them in lines.
        if (id == kLogEventDispid && p.Count() == 5 && p.Arg(4).ToString().find("Leaving update_agg_dates") !=
                                                          std::string::npos)
            throw std::runtime_error("the sink failed");
        return EngineLogSink::Invoke(id, iid, lcid, flags, p, result);
    }
};

TEST_P(CalculateDaysTest, AFailureInsideARunComesBackAsItsCodeNotAsAnException) {
    auto sink = Counted<FailingSink>::Create();
    tessor::testing::ListenTo(*engine_.Get(), sink.Get());
    Ptr<ICalculateDays> c = Make(L(DBO_CALC_EXPR));
    ASSERT_EQ(c->SetExpression(L(-1), Variant("q"), Variant("1"), L(900)), com::S_OK);
    static_cast<CalculateDays*>(c.Get())->Engine()->log_messages(1);
    // The sink fails on a trace text, which only the trace switch writes.
    static_cast<CalculateDays*>(c.Get())->Engine()->set_option(3, 1);
    // Starts as success, so the failure code checked below can only have been assigned from
    // Calculate's return value.
    com::HRESULT hr = com::S_OK;
    EXPECT_NO_THROW(hr = c->Calculate(Variant(kJan10), Variant(kJan10), L(0)));
    // The collected lines are joined only to be printed when the check of hr fails, so that the
    // log shows how far the run came.
    std::string heard;
    for (const std::string& line : sink->lines) heard += line + "\n";
    EXPECT_EQ(hr, DBO_E_FAIL) << heard;
    bool told = false;
    // rfind with position 0 tests whether the line begins with the text. The line arrives after
    // the throw, so the sink must still be connected and served once it has failed.
    for (const std::string& line : sink->lines) told = told || line.rfind("Internal failure at ", 0) == 0;
    EXPECT_TRUE(told) << "the failure and its trail reach the log";
}

TEST_P(CalculateDaysTest, HolidaysRespectTheCallersArray) {
    Ptr<ICalculateDays> c = Make(L(DBO_CALC_EXPR));
    SafeArrayRef three = Doubles(3, 0);
    three->Data()[0] = Variant(kJan10);
    three->Data()[1] = Variant(kJan10 + 7);
    three->Data()[2] = Variant(kJan10 + 14);
    // The count decides how many elements are read: of three dates the first two are taken, and
    // 2024-01-24 stays out of the list.
    EXPECT_EQ(c->SetHolidays(L(2), Variant(three)), com::S_OK);
    EXPECT_EQ(Int(&ICalculateDays::get_NumHolidays, c.Get()), 2);
    // More dates than the array holds: refused, the list stays.
    EXPECT_EQ(c->SetHolidays(L(4), Variant(three)), DBO_E_BADVALUE);
    // A negative count is refused, and so is a single date where an array is expected, even with a
    // count of 1.
    EXPECT_EQ(c->SetHolidays(L(-1), Variant(three)), DBO_E_BADVALUE);
    EXPECT_EQ(c->SetHolidays(L(1), Variant(kJan10)), DBO_E_BADVALUE);
    EXPECT_EQ(Int(&ICalculateDays::get_NumHolidays, c.Get()), 2);
    // Too small to take the list: refused and untouched.
    SafeArrayRef one = Doubles(1, -1);
    EXPECT_EQ(c->GetHolidays(Variant(one)), DBO_E_BADVALUE);
    EXPECT_EQ(one->Data()[0].ToDouble(), -1);
    SafeArrayRef out = Doubles(3, -1);
    EXPECT_EQ(c->GetHolidays(Variant(out)), com::S_OK);
    EXPECT_EQ(out->Data()[0].ToDouble(), kJan10);
    EXPECT_EQ(out->Data()[1].ToDouble(), kJan10 + 7);
    // The list holds two dates, so only two elements are written and the third keeps its marker.
    EXPECT_EQ(out->Data()[2].ToDouble(), -1);
}

TEST_P(CalculateDaysTest, IntervalArraysAreFilledInTheCallersArrays) {
    Ptr<ICalculateDays> c = Filled(kJan10, 1, 0);
    // The count starts at -5 so that a written 0 can be told apart from a count never touched. A
    // refused argument leaves it alone, while a call that gets past the argument checks and then
    // fails sets it to 0.
    Variant count(L(-5));
    const Variant countRef = Variant::ByRef(&count);
    // Too small: nothing written, count 0.
    SafeArrayRef small = Doubles(95, -1);
    EXPECT_EQ(c->GetIntervals(L(0), L(0), Variant(small), countRef), DBO_E_FAIL);
    EXPECT_EQ(count.Type(), vtLong);
    EXPECT_EQ(count.ToInt32(), 0);
    EXPECT_EQ(small->Data()[0].ToDouble(), -1);
    // Two dimensions, or no array: refused, the count untouched.
    count = L(-5);
    // The array has room for at least 100 elements, more than the 96 needed, so it is refused for
    // its two dimensions and not for its size.
    auto square = std::make_shared<SafeArray>(vtDouble, std::vector<SafeArray::Bound>{{0, 10}, {0, 10}});
    EXPECT_EQ(c->GetIntervals(L(0), L(0), Variant(square), countRef), DBO_E_BADVALUE);
    EXPECT_EQ(c->GetIntervals(L(0), L(0), Variant(1.0), countRef), DBO_E_BADVALUE);
    // The element type has to match: status codes need a vtLong array, and this one holds doubles.
    EXPECT_EQ(c->GetStatus(L(0), L(0), Variant(Doubles(96, 0)), countRef), DBO_E_BADVALUE);
    EXPECT_EQ(count.ToInt32(), -5);
    // Larger: the leading elements, the rest kept.
    SafeArrayRef big = Doubles(100, -1);
    // The array is passed inside a Variant by reference and the line index as text, forms which
    // the member must resolve as it does the plain ones.
    Variant bigVar(big);
    EXPECT_EQ(c->GetIntervals(L(0), Variant("0"), Variant::ByRef(&bigVar), countRef), com::S_OK);
    EXPECT_EQ(count.ToInt32(), 96);
    EXPECT_EQ(big->Data()[95].ToDouble(), 95);
    // The day fills elements 0 to 95. Element 96 lies past the reported count and must keep what
    // the caller had there.
    EXPECT_EQ(big->Data()[96].ToDouble(), -1);
    SafeArrayRef codes = Longs(96, -1);
    EXPECT_EQ(c->GetStatus(L(0), L(0), Variant(codes), countRef), com::S_OK);
    EXPECT_EQ(codes->Data()[10].Type(), vtLong);
    EXPECT_EQ(codes->Data()[10].ToInt32(), 0);
    // No gained hour: no extra intervals.
    EXPECT_EQ(c->GetExtraHourIntervals(L(0), L(0), Variant(Doubles(4, 0)), countRef), DBO_E_FAIL);
    EXPECT_EQ(count.ToInt32(), 0);
    // A day or line that is not there.
    EXPECT_EQ(c->GetIntervals(L(1), L(0), Variant(big), countRef), DBO_E_FAIL);
    EXPECT_EQ(c->GetIntervals(L(0), Variant("no line"), Variant(big), countRef), DBO_E_FAIL);
}

TEST_P(CalculateDaysTest, ADayThatGainsAnHourComesBackInClockOrder) {
    Ptr<ICalculateDays> c = Filled(kNov3, 1, -99);
    EXPECT_EQ(Int(&ICalculateDays::get_NumDays, c.Get()), 1);
    Variant boundary;
    EXPECT_EQ(c->get_DSTBoundaryType(L(0), &boundary), com::S_OK);
    EXPECT_EQ(boundary.ToInt32(), 3);
    Variant count;
    const Variant countRef = Variant::ByRef(&count);
    SafeArrayRef values = Doubles(100, -1);
    SafeArrayRef codes = Longs(100, -1);
    EXPECT_EQ(c->GetInserted(L(0), L(0), Variant(values), Variant(codes), countRef), com::S_OK);
    EXPECT_EQ(count.ToInt32(), 100);
    // The day was filled with 0 to 99 in order, so 99 in the last place shows that the gained hour
    // sits within the sequence and the day still ends with its own last interval.
    EXPECT_EQ(values->Data()[99].ToDouble(), 99);
    EXPECT_EQ(codes->Data()[99].ToInt32(), 0);
    // The smaller array decides.
    SafeArrayRef fewCodes = Longs(96, -1);
    // The day needs 100 elements in both arrays. This one has them but the codes have only 96, so
    // the call fails before writing to either: the -1 here must survive.
    SafeArrayRef fresh = Doubles(100, -1);
    EXPECT_EQ(c->GetInserted(L(0), L(0), Variant(fresh), Variant(fewCodes), countRef), DBO_E_FAIL);
    EXPECT_EQ(count.ToInt32(), 0);
    EXPECT_EQ(fresh->Data()[0].ToDouble(), -1);
    // The gained hour is 3600 / 900 = 4 intervals, so an array of four is just large enough.
    EXPECT_EQ(c->GetExtraHourIntervals(L(0), L(0), Variant(Doubles(4, -1)), countRef), com::S_OK);
    EXPECT_EQ(count.ToInt32(), 4);
}

TEST_P(CalculateDaysTest, ScalarResultsAndTheirNeutralAnswers) {
    Ptr<ICalculateDays> c = Filled(kJan10, 2, 0);
    Variant v;
    EXPECT_EQ(c->get_DayDate(L(1), &v), com::S_OK);
    EXPECT_EQ(v.Type(), vtDouble);
    // Day indexes start at 0, so index 1 is the second day, 2024-01-11. The date comes back as a
    // plain double, not as a vtDate.
    EXPECT_EQ(v.ToDouble(), kJan10 + 1);
    EXPECT_EQ(c->get_IntervalCount(L(0), &v), com::S_OK);
    EXPECT_EQ(v.ToInt32(), 96);
    EXPECT_EQ(c->get_IntervalLength(L(0), &v), com::S_OK);
    EXPECT_EQ(v.ToInt32(), 900);
    EXPECT_EQ(Int(&ICalculateDays::get_MaxIntervalCount, c.Get()), 96);
    // A day index that is negative, Empty or not a number is no error here: the call succeeds and
    // answers -1.
    for (const Variant& day : {L(-1), Variant(), Variant("x")}) {
        EXPECT_EQ(c->get_DayStatus(day, &v), com::S_OK);
        EXPECT_EQ(v.ToInt32(), -1);
    }
    EXPECT_EQ(c->get_Accumulate(Variant("no line"), &v), DBO_E_BADVALUE);
    EXPECT_EQ(c->get_Accumulate(L(3), &v), com::S_OK);
    EXPECT_EQ(v.ToInt32(), -1);
    // For a result that does not exist the neutral answer depends on the member: a vtDate of 0
    // here, Null for the instruction and a vtLong 0 for the excluded seconds. Callers cannot test
    // them all for Null.
    EXPECT_EQ(c->get_DayResultDate(L(0), L(0), L(5), &v), com::S_OK);
    EXPECT_EQ(v.Type(), vtDate);
    EXPECT_EQ(v.ToDate(), 0);
    EXPECT_EQ(c->get_DayResultInstruct(L(0), L(0), L(5), &v), com::S_OK);
    EXPECT_TRUE(v.IsNull());
    EXPECT_EQ(c->get_DayResultNumExcludedSeconds(L(0), L(0), L(5), &v), com::S_OK);
    EXPECT_EQ(v.Type(), vtLong);
    EXPECT_EQ(v.ToInt32(), 0);
    EXPECT_EQ(c->get_NumIncludedChannelMissingIntervals(L(0), L(0), L(0), L(2), &v), com::S_OK);
    EXPECT_EQ(v.ToInt32(), -1);
    EXPECT_EQ(c->get_IncludedChannelRID(L(0), L(0), &v), com::S_OK);
    EXPECT_EQ(v.ToInt32(), -1);
    SafeArrayRef days = SafeArray::Create1D(vtDate, 0, 2);
    // The date 7 is a marker: with no included days to report, the call succeeds and the array
    // must come back unchanged.
    for (Variant& d : days->Data()) d = Variant::Date(7);
    EXPECT_EQ(c->get_IncludedDays(L(0), L(0), Variant(days), &v), com::S_OK);
    EXPECT_EQ(days->Data()[0].ToDate(), 7);
    auto square = std::make_shared<SafeArray>(vtDate, std::vector<SafeArray::Bound>{{0, 2}, {0, 2}});
    // The shape of the array is checked even when there are no days to put into it.
    EXPECT_EQ(c->get_OutlierDays(L(0), L(0), Variant(square), &v), DBO_E_BADVALUE);
}

TEST_P(CalculateDaysTest, MessagesAreTheEnginesAndOutliveTheNextCall) {
    Ptr<ICalculateDays> c = Make(L(DBO_CALC_EXPR));
    CalculateDaysEngine* e = static_cast<CalculateDays*>(c.Get())->Engine();
    // Messages are added on the engine and read through the object, which shows that both work on
    // one list, kept in the order of adding.
    e->add_message(kPriorityWarning, "first");
    e->add_message(kPriorityError, "second");
    EXPECT_EQ(Int(&ICalculateDays::get_NumMessages, c.Get()), 2);
    Variant text, priority;
    EXPECT_EQ(c->get_Message(L(0), &text), com::S_OK);
    // The text is fetched before the list is cleared and compared after it, so the caller's
    // Variant must not depend on the engine's storage.
    EXPECT_EQ(c->ClearMessages(), com::S_OK);
    EXPECT_EQ(text.ToString(), "first");
    EXPECT_EQ(c->get_MessagePriority(L(1), &priority), com::S_OK);
    // An index past the end of the list succeeds with priority 0, so 0 can mean that there is no
    // such message.
    EXPECT_EQ(priority.ToInt32(), 0) << "cleared";
    // Indexes start again from 0 after a clear, so this message is found at 0 and not at 2.
    e->add_message(kPriorityError, "third");
    EXPECT_EQ(c->get_MessagePriority(L(0), &priority), com::S_OK);
    EXPECT_EQ(priority.ToInt32(), kPriorityError);
    // Logging hands the list to the log and empties it.
    EXPECT_EQ(c->LogMessages(Variant(true)), com::S_OK);
    EXPECT_EQ(Int(&ICalculateDays::get_NumMessages, c.Get()), 0);
}

TEST_P(CalculateDaysTest, ItsItemsAreNeverFound) {
    Ptr<ICalculateDays> c = Make(L(DBO_CALC_EXPR));
    ICalculateDay* item = nullptr;
    EXPECT_EQ(c->get_Item(L(0), &item), DBO_E_FAIL);
    EXPECT_EQ(item, nullptr);
    auto day = Counted<CalculateDay>::Create();
    // The expected code has all 32 bits set, which is -1 as a signed HRESULT. The cast is needed
    // because the literal is unsigned.
    EXPECT_EQ(day->Transfer(nullptr, false), static_cast<com::HRESULT>(0xFFFFFFFFu));
    // Starts as true so that the false checked below must have been written by OpenCursor.
    bool found = true;
    EXPECT_EQ(day->OpenCursor(0, &found), nullptr);
    EXPECT_FALSE(found);
}

TEST_P(CalculateDaysTest, TheDispatchSideNumbersItsMembersInOrderAndFillsReferences) {
    Ptr<ICalculateDays> c = Filled(kJan10, 1, 0);
    // A sample of names across the range of ids. Late-bound clients may store these numbers, so a
    // member inserted in the middle would shift the later ones and break them.
    const struct {
        const char* name;
        com::DISPID id;
    } ids[] = {{"Item", 0}, {"DoesDST", 3}, {"SetExpression", 4}, {"Aggregate", 5}, {"GetIntervals", 21},
               {"HolidaySource", 28}, {"DefaultCID", 78}, {"ForceRecursiveOnTheFly", 79}};
    for (const auto& k : ids) {
        com::DISPID id = -99;
        EXPECT_EQ(c->GetIDsOfNames(k.name, &id), com::S_OK) << k.name;
        EXPECT_EQ(id, k.id) << k.name;
    }
    SafeArrayRef values = Doubles(96, -1);
    Variant count;
    // The late-bound call has to reach the caller's data in two ways: the count through the
    // reference, and the values through the array that the Variant shares with the test.
    EXPECT_EQ(com::InvokeByName(c.Get(), "GetIntervals", com::DISPATCH_METHOD,
                                {L(0), L(0), Variant(values), Variant::ByRef(&count)}),
              com::S_OK);
    EXPECT_EQ(count.ToInt32(), 96);
    EXPECT_EQ(values->Data()[7].ToDouble(), 7);
    Variant lines;
    EXPECT_EQ(com::InvokeByName(c.Get(), "NumLines", com::DISPATCH_PROPERTYGET, {}, &lines), com::S_OK);
    EXPECT_EQ(lines.ToInt32(), 1);
}

// Creates the object directly, without the engine property that would supply a calculation engine.
// It needs no database, so it is a plain TEST outside the fixture and is not repeated for each
// backend.
TEST(CalculateDaysWithoutAnEngine, EveryMemberAnswersNotSet) {
    auto c = Counted<CalculateDays>::Create();
    Variant v;
    EXPECT_EQ(c->get_NumLines(&v), DBO_E_NOTSET);
    EXPECT_EQ(c->SetExpression(L(-1), Variant("a"), Variant("b"), L(900)), DBO_E_NOTSET);
    EXPECT_EQ(c->Calculate(Variant(kJan10), Variant(kJan10), L(0)), DBO_E_NOTSET);
    EXPECT_EQ(c->ValidateExpressions(), DBO_E_NOTSET);
    EXPECT_EQ(c->ChannelExists(Variant("R1C1"), L(-1), &v), DBO_E_NOTSET);
    EXPECT_EQ(c->GetIntervals(L(0), L(0), Variant(Doubles(96, 0)), Variant()), DBO_E_NOTSET);
    EXPECT_EQ(c->get_DayResultDate(L(0), L(0), L(0), &v), DBO_E_NOTSET);
    EXPECT_EQ(c->put_DefaultAID(L(1)), DBO_E_NOTSET);
}

// Runs each test of the fixture once on SQLite and once on PostgreSQL. The backend's name becomes
// the suffix of the test name, so it must be unique and valid as part of a googletest name.
INSTANTIATE_TEST_SUITE_P(Backends, CalculateDaysTest, ::testing::Values(Backend::Sqlite, Backend::Postgres),
                         [](const auto& info) { return std::string(testsupport::BackendName(info.param)); });

}  // namespace
