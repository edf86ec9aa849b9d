/*
 * Checks the day collection, its iterator and the day objects against stored values that are known
 * in advance. A test builds the collection for one recorder and one channel, asks it for an
 * iterator and calls Begin, which is where a reader that does not open shows up. Current then
 * takes the day at the iterator's position, and that day can be read until End. Errors are part of
 * what is checked: bad indexes, refused writes and late reads have to give the exact result codes
 * listed.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <string>

#include "dataobjects/core/Results.h"
#include "dataobjects/intervals/IntervalDays.h"
#include "dataobjects/intervals/tests/DayReaderFixture.h"

namespace {

using namespace intervalstest;
using tessor::DBO_E_BADVALUE;
using tessor::DBO_E_FAIL;
using tessor::DBO_E_NORECORD;
using tessor::DBO_E_UNIMP;
using tessor::IIntervalDay;
using tessor::IIterator;
using tessor::IntervalDays;

// The stored values count up from zero at the start of the range, so a value read back tells which
// stored interval it came from: 95 is the last of an ordinary first day, 192 the first of the
// third day.
class IntervalDaysTest : public DstZoneFixture {
protected:
    void MoreTables(dao::Database& d) override { AddEastern2004(d); }
    // Recorder 7's days [first, last], the reader filled by hand (or none).
    com::Ptr<com::Counted<IntervalDays>> Days(double first, double last, bool opens = true) {
        com::Ptr<com::Counted<IntervalDays>> days = com::Counted<IntervalDays>::Create();
        tessor::SetParentLink(*days.Get(), engine_.Get());
        days->SetChannelTable(OneChannel());
        // The start is at 18:00 and the end at 06:00, so the collection has to widen both to whole
        // days. When first equals last, the start lies twelve hours after the end and the range
        // must still come out as one day.
        days->Init(-1, kRid, first + 0.75, last + 0.25, -99, 0);
        tessor::DataEngine* engine = engine_.Get();
        // The lambda holds a bare engine pointer, so the fixture's engine must outlive the
        // collection. The days come from the collection passed in, not from the arguments above,
        // so the reader covers the range as Init settled it.
        days->SetReaderOpener([engine, opens](IntervalDays& d, int) -> std::unique_ptr<intervals::IntervalDayReader> {
            if (!opens) return nullptr;
            return FilledReader(*engine, d.StartDay(), d.EndDay());
        });
        return days;
    }
    // get_Item hands over a reference that the caller owns, so Attach takes it without adding
    // another; a second reference would leak the day. EXPECT does not stop the test, so callers
    // check for an empty pointer before using the day.
    com::Ptr<IIntervalDay> Current(IIterator* it) {
        com::IDispatch* d = nullptr;
        EXPECT_EQ(it->get_Item(&d), com::S_OK);
        return d ? com::Ptr<com::IDispatch>::Attach(d).As<IIntervalDay>() : com::Ptr<IIntervalDay>();
    }
};

// The download's road: Begin, then per day the intervals and status of each
// channel, MoveNext until EOF, End. The range is whole days whatever the
// times given; the autumn change's day has 96 intervals like the others.
TEST_P(IntervalDaysTest, FiveDaysThroughTheIterator) {
    const double first = Date(2005, 10, 28);
    auto days = Days(first, first + 4);
    EXPECT_EQ(days->StartDay(), first);
    EXPECT_EQ(days->EndDay(), first + 4);
    std::int32_t count = 0;
    // The collection does not offer a count, so the walk below ends on EOF and keeps its own.
    EXPECT_EQ(days->get_Count(&count), DBO_E_UNIMP);
    com::Ptr<IIterator> it;
    ASSERT_EQ(days->get_NewIterator(it.Put()), com::S_OK);
    ASSERT_EQ(it->Begin(0), com::S_OK);
    // The stored value at the start of each day. Ordinary days advance by 96, the third by 100,
    // because the repeated hour adds four quarter hours: 192 + 100 = 292.
    const int starts[] = {0, 96, 192, 292, 388};  // 30 October repeats an hour
    int walked = 0;
    std::int32_t eof = 0;
    while (it->get_EOF(&eof) == com::S_OK && !eof) {
        SCOPED_TRACE(walked);
        com::Ptr<IIntervalDay> day = Current(it.Get());
        ASSERT_TRUE(day);
        std::int32_t uid = -1, n = 0, type = -1;
        ASSERT_EQ(day->get_UID(&uid), com::S_OK);
        EXPECT_EQ(uid, walked);
        Variant values = DoubleArray(96), status = LongArray(96);
        ASSERT_EQ(day->GetIntervals(0, &values, &n), com::S_OK);
        EXPECT_EQ(n, 96);
        ASSERT_EQ(day->GetStatus(0, &status, &n), com::S_OK);
        EXPECT_EQ(n, 96);
        EXPECT_EQ(D(values, 0), starts[walked]);
        EXPECT_EQ(L(status, 0), StatusOf(starts[walked]));
        // On the 25-hour day 100 stored values meet 96 slots, so the last slot holds 192 + 99 =
        // 291, not 192 + 95 = 287.
        EXPECT_EQ(D(values, 95), walked == 2 ? starts[walked] + 99 : starts[walked] + 95);
        ASSERT_EQ(day->get_DSTBoundaryType(&type), com::S_OK);
        EXPECT_EQ(type, walked == 2 ? 2 : 0);
        Variant hour = DoubleArray(4);
        // The repeated hour has its own call, which gives four intervals from stored value 192 + 4
        // = 196, the one that begins at one o'clock. On a day without such a hour the call fails.
        EXPECT_EQ(day->GetExtraHourIntervalsAndOffset(0, 2, &hour, &n), walked == 2 ? com::S_OK : DBO_E_FAIL);
        if (walked == 2) {
            EXPECT_EQ(n, 4);
            EXPECT_EQ(D(hour, 0), starts[2] + 4);
        }
        ++walked;
        // A failed step has to end the test here, or the loop could stay on one day and never
        // reach EOF.
        ASSERT_EQ(it->MoveNext(), com::S_OK);
    }
    EXPECT_EQ(walked, 5);
    EXPECT_EQ(it->End(), com::S_OK);

    // Start and end on one calendar day, at any time of it: one day.
    auto one = Days(first, first);
    ASSERT_EQ(one->get_NewIterator(it.Put()), com::S_OK);
    ASSERT_EQ(it->Begin(0), com::S_OK);
    walked = 0;
    for (; it->get_EOF(&eof) == com::S_OK && !eof; it->MoveNext()) ++walked;
    EXPECT_EQ(walked, 1);
    it->End();
}

// The days of every range exist, stored or not, whatever the status asked;
// nothing is read or logged.
TEST_P(IntervalDaysTest, TheDaysOfEveryRangeExist) {
    LogSink& log = Listen();
    auto days = Days(Date(2005, 7, 1), Date(2005, 7, 1));
    EXPECT_EQ(days->IntervalDaysExist(Date(2005, 7, 1), Date(2005, 7, 2), 0), com::S_OK);
    EXPECT_EQ(days->IntervalDaysExist(Date(1990, 1, 1), Date(1990, 1, 2), 3), com::S_OK);
    // The end lies before the start here, and the answer is still S_OK.
    EXPECT_EQ(days->IntervalDaysExist(Date(2005, 7, 2), Date(2005, 7, 1), -1), com::S_OK);
    EXPECT_TRUE(log.lines.empty());
}

// A day kept past End, or one never loaded, has no reader to read.
TEST_P(IntervalDaysTest, ADayAnswersFailAfterEnd) {
    auto days = Days(Date(2005, 7, 1), Date(2005, 7, 2));
    com::Ptr<IIterator> it;
    ASSERT_EQ(days->get_NewIterator(it.Put()), com::S_OK);
    ASSERT_EQ(it->Begin(0), com::S_OK);
    com::Ptr<IIntervalDay> day = Current(it.Get());
    Variant values = DoubleArray(96);
    std::int32_t n = 0, rid = 0;
    // Reading works before End, which ties the failures below to End and not to the day or its
    // arguments.
    ASSERT_EQ(day->GetIntervals(0, &values, &n), com::S_OK);
    ASSERT_EQ(day->get_RecID(0, &rid), com::S_OK);
    EXPECT_EQ(rid, kRid);
    ASSERT_EQ(it->End(), com::S_OK);
    EXPECT_EQ(day->GetIntervals(0, &values, &n), DBO_E_FAIL);
    // The failure is also kept as the last result of the engine that the collection was linked to.
    EXPECT_EQ(engine_->LastResult(), DBO_E_FAIL);
    EXPECT_EQ(day->get_RecID(0, &rid), DBO_E_FAIL);
    std::int32_t type = 0;
    EXPECT_EQ(day->get_DSTBoundaryType(&type), DBO_E_FAIL);
    double date = -1;
    EXPECT_EQ(day->get_LocalDate(0, &date), DBO_E_FAIL);

    com::Ptr<com::Counted<tessor::IntervalDay>> loose = com::Counted<tessor::IntervalDay>::Create();
    tessor::SetParentLink(*loose.Get(), engine_.Get());
    EXPECT_EQ(loose->GetIntervals(0, &values, &n), DBO_E_FAIL) << "never loaded";
}

// The code for a bad channel index depends on the call: the collection and the day's descriptive
// getters answer DBO_E_BADVALUE, the calls that read values DBO_E_FAIL. Refused writes differ too:
// the Set methods answer DBO_E_FAIL, Edit and the put methods DBO_E_UNIMP.
TEST_P(IntervalDaysTest, EveryIndexIsCheckedAndTheDayIsReadOnly) {
    auto days = Days(Date(2005, 7, 1), Date(2005, 7, 1));
    std::int32_t n = -5;
    EXPECT_EQ(days->get_IntervalCount(0, &n), com::S_OK);
    EXPECT_EQ(n, 96);
    EXPECT_EQ(days->get_IntervalCount(1, &n), DBO_E_BADVALUE);
    EXPECT_EQ(days->get_IntervalCount(-1, &n), DBO_E_BADVALUE);
    EXPECT_EQ(days->get_MaxIntervalCount(&n), com::S_OK);
    EXPECT_EQ(n, 96);
    // An unknown recorder or channel is not an error. The call succeeds with offset -1, so a
    // caller must test the offset and not the result code.
    EXPECT_EQ(days->get_OffsetOfChannel(Variant(kRid), Variant(kLogical), &n), com::S_OK);
    EXPECT_EQ(n, 0);
    EXPECT_EQ(days->get_OffsetOfChannel(Variant(kRid), Variant(2), &n), com::S_OK);
    EXPECT_EQ(n, -1);
    EXPECT_EQ(days->get_OffsetOfChannel(Variant("x"), Variant(), &n), com::S_OK);
    EXPECT_EQ(n, -1);
    IIntervalDay* byIndex = nullptr;
    // Index 0 lies within the range, yet asking for it here fails and leaves the pointer null.
    // Text, or a date before the range, is a bad value instead.
    EXPECT_EQ(days->get_Item(Variant(0), &byIndex), DBO_E_FAIL);
    EXPECT_EQ(byIndex, nullptr);
    EXPECT_EQ(days->get_Item(Variant("first"), &byIndex), DBO_E_BADVALUE);
    EXPECT_EQ(days->get_Item(Variant::Date(Date(2005, 6, 30)), &byIndex), DBO_E_BADVALUE) << "before the start";

    com::Ptr<IIterator> it;
    ASSERT_EQ(days->get_NewIterator(it.Put()), com::S_OK);
    ASSERT_EQ(it->Begin(0), com::S_OK);
    com::Ptr<IIntervalDay> day = Current(it.Get());
    Variant values = DoubleArray(96), pulses = LongArray(96), hour = DoubleArray(4);
    EXPECT_EQ(day->GetIntervals(1, &values, &n), DBO_E_FAIL);
    EXPECT_EQ(day->GetPulses(-1, &pulses, &n), DBO_E_FAIL);
    EXPECT_EQ(day->GetExtraHourIntervals(0, 0, &hour), DBO_E_FAIL) << "no repeated hour";
    EXPECT_EQ(day->get_RecID(1, &n), DBO_E_BADVALUE);
    EXPECT_EQ(day->get_LogicalChannelNumber(-1, &n), DBO_E_BADVALUE);
    EXPECT_EQ(day->get_DSTBoundaryTypeByChannel(3, &n), DBO_E_BADVALUE);
    ASSERT_EQ(day->get_LogicalChannelNumber(0, &n), com::S_OK);
    EXPECT_EQ(n, kLogical);
    double date = -1;
    ASSERT_EQ(day->get_LocalDate(0, &date), com::S_OK);
    EXPECT_EQ(date, 0.0);
    ASSERT_EQ(day->GetIntervals(0, &values, &n), com::S_OK);
    EXPECT_EQ(day->SetIntervals(0, values), DBO_E_FAIL);
    EXPECT_EQ(day->SetStatus(0, pulses), DBO_E_FAIL);
    EXPECT_EQ(day->SetExtraHourPulses(0, 1, pulses), DBO_E_FAIL);
    EXPECT_EQ(day->Edit(), DBO_E_UNIMP);
    EXPECT_EQ(day->put_RecID(0, 9), DBO_E_UNIMP);
    EXPECT_EQ(day->put_LogicalChannelNumber(0, 9), DBO_E_UNIMP);
    EXPECT_EQ(day->GetAdjustedIntervals(0, &values, &n), DBO_E_UNIMP);
    // Read back after the refused writes. The array still holds 0.0 from GetIntervals, although
    // GetAdjustedIntervals was given the same array.
    ASSERT_EQ(day->get_RecID(0, &n), com::S_OK);
    EXPECT_EQ(n, kRid) << "unchanged";
    EXPECT_EQ(D(values, 0), 0.0);
    it->End();
}

TEST_P(IntervalDaysTest, TheDispatchSideFillsTheCallersArray) {
    auto days = Days(Date(2005, 7, 1), Date(2005, 7, 1));
    Variant result;
    ASSERT_EQ(com::InvokeByName(days.Get(), "MaxIntervalCount", com::DISPATCH_PROPERTYGET, {}, &result), com::S_OK);
    EXPECT_EQ(result.ToInt32(), 96);
    ASSERT_EQ(com::InvokeByName(days.Get(), "NewIterator", com::DISPATCH_PROPERTYGET, {}, &result), com::S_OK);
    // The later calls overwrite result, so the iterator needs a pointer of its own.
    com::Ptr<IIterator> it(static_cast<IIterator*>(tessor::VariantDispatch(result)));
    ASSERT_TRUE(it);
    ASSERT_EQ(it->Begin(0), com::S_OK);
    com::Ptr<IIntervalDay> day = Current(it.Get());
    Variant values = DoubleArray(96);
    // The lower-case name must be found as well. The count comes back as the result, while the
    // values land in the caller's array.
    ASSERT_EQ(com::InvokeByName(day.Get(), "getintervals", com::DISPATCH_METHOD, {Variant(0), values}, &result),
              com::S_OK);
    EXPECT_EQ(result.ToInt32(), 96);
    EXPECT_EQ(D(values, 95), 95.0);
    ASSERT_EQ(com::InvokeByName(day.Get(), "UID", com::DISPATCH_PROPERTYGET, {}, &result), com::S_OK);
    EXPECT_EQ(result.ToInt32(), 0);
    EXPECT_EQ(com::InvokeByName(day.Get(), "SetStatus", com::DISPATCH_METHOD, {Variant(0), values}, &result), DBO_E_FAIL);
    it->End();
}

// Getting an iterator succeeds even when no reader can be had; the failure comes from Begin.
TEST_P(IntervalDaysTest, ACursorThatDoesNotOpenFailsBegin) {
    auto days = Days(Date(2005, 7, 1), Date(2005, 7, 1), false);
    com::Ptr<IIterator> it;
    ASSERT_EQ(days->get_NewIterator(it.Put()), com::S_OK);
    EXPECT_EQ(it->Begin(0), DBO_E_NORECORD);
    // Without a dictionary the reader of the database does not open either.
    com::Ptr<com::Counted<IntervalDays>> plain = com::Counted<IntervalDays>::Create();
    tessor::SetParentLink(*plain.Get(), engine_.Get());
    plain->SetChannelTable(OneChannel());
    plain->Init(-1, kRid, Date(2005, 7, 1), Date(2005, 7, 1), -99, 0);
    com::Ptr<IIterator> other;
    ASSERT_EQ(plain->get_NewIterator(other.Put()), com::S_OK);
    EXPECT_EQ(other->Begin(0), DBO_E_NORECORD);
}

INSTANTIATE_TEST_SUITE_P(Backends, IntervalDaysTest,
                         ::testing::Values(testsupport::Backend::Sqlite, testsupport::Backend::Postgres), BackendName);

}  // namespace
