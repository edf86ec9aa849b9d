/*
 * Exercises the calculation engine without a database: engines are built with null for their first
 * two arguments, filled through the setters and read back through the getters. Lines are put
 * first, then set_calc_range gives the dates, then prepare_days lays the day grid, and after that
 * day series can be put and read at various interval lengths. Refused calls are checked by their
 * DBO_E_ code and often also by the state they must leave unchanged. Messages stay in the engine's
 * own list until log_messages(1) turns delivery on, after which they go to the callback with its
 * context pointer.
 */
#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

#include "dataobjects/calc/CalculateDaysEngine.h"
#include "dataobjects/calc/tests/CalcTestDates.h"

using namespace tessor;

namespace {

// Collects what an engine delivers, in order of delivery. The text is copied into a std::string,
// so it can be compared after the engine has emptied its list.
struct Received {
    std::vector<std::pair<int, std::string>> messages;
    // Static because the engine takes a plain function pointer; the context must be the Received
    // that was handed over together with it.
    static void Callback(void* context, const EngineMessage* m) {
        static_cast<Received*>(context)->messages.emplace_back(m->priority, m->text);
    }
};

// The engine keeps the raw log pointer as callback context, so a Received passed here must outlive
// the engine's last message. Without a log there is no callback at all, and messages can be read
// with get_message.
CalculateDaysEngine Engine(int type, Received* log = nullptr) {
    return CalculateDaysEngine(nullptr, nullptr, type, 135, log ? &Received::Callback : nullptr, log);
}

// Index -1 appends a line, while an index beyond the end grows the list up to it.
TEST(CalculateDaysEngine, LinesOfEachType) {
    auto e = Engine(DBO_CALC_EXPR);
    EXPECT_EQ(e.get_num_lines(), 0);
    EXPECT_EQ(e.get_max_interval_count(), 0);
    for (int i = 0; i < 3; ++i) ASSERT_EQ(e.set_expression(-1, "", "a + b", 900), com::S_OK);
    EXPECT_EQ(e.get_num_lines(), 3);
    ASSERT_EQ(e.set_expression(5, "six", "c", 3600), com::S_OK);
    EXPECT_EQ(e.get_num_lines(), 6);
    for (int line : {3, 4}) {
        EXPECT_EQ(e.get_expression_body(line), "");
        EXPECT_EQ(e.get_interval_length(line), 0);
        EXPECT_EQ(e.get_interval_count(line), 0);
        EXPECT_EQ(e.get_accumulate(line), -1);
    }
    // The largest count wins, not the last: 86400 / 900 = 96 against 24 for the hourly line.
    EXPECT_EQ(e.get_max_interval_count(), 96);
    // Out of the lines: neutral answers, nothing read past the lists.
    EXPECT_EQ(e.get_interval_length(6), 0);
    EXPECT_EQ(e.get_interval_count(-3), 0);
    EXPECT_EQ(e.get_accumulate(100), -1);
    EXPECT_EQ(e.get_label(99), "");
    // An index that would only exhaust memory is refused.
    EXPECT_EQ(e.set_expression(1 << 30, "x", "y", 900), DBO_E_BADVALUE);
    EXPECT_EQ(e.get_num_lines(), 6);

    // The type passed to clear decides how many lines remain: an aggregate starts with one, an
    // unknown type such as 7 with none.
    e.clear(DBO_CALC_AGG);
    EXPECT_EQ(e.get_num_lines(), 1);
    e.clear(7);
    EXPECT_EQ(e.get_num_lines(), 0);
}

TEST(CalculateDaysEngine, IntervalCounts) {
    auto e = Engine(DBO_CALC_EXPR);
    const int lengths[] = {900, 1000, 0, -1, 3600, 300};
    // Counts are whole intervals per hour times 24, not the day divided by the length. For 1000
    // seconds, 3600 / 1000 gives 3 and 3 * 24 = 72, where 86400 / 1000 would give 86. Lengths of 0
    // and -1 are accepted by the setter and count as 0.
    const int counts[] = {96, 72, 0, 0, 24, 288};
    for (int i = 0; i < 6; ++i) ASSERT_EQ(e.set_expression(-1, "n", "b", lengths[i]), com::S_OK);
    for (int i = 0; i < 6; ++i) EXPECT_EQ(e.get_interval_count(i), counts[i]) << lengths[i];
    EXPECT_EQ(e.get_max_interval_count(), 288);
}

TEST(CalculateDaysEngine, Labels) {
    auto e = Engine(DBO_CALC_EXPR);
    const std::string longName(80, 'n');
    ASSERT_EQ(e.set_expression(-1, longName.c_str(), "a", 900), com::S_OK);
    // A long label is cut to 64 characters including the dots: 61 of the name and 3 dots.
    EXPECT_EQ(e.get_label(0), std::string(61, 'n') + "...");
    // With an empty name the label falls back to the expression body.
    ASSERT_EQ(e.set_expression(-1, "", "a * 1.1 - b[4]", 900), com::S_OK);
    EXPECT_EQ(e.get_label(1), "a * 1.1 - b[4]");
    ASSERT_EQ(e.set_expression(1, nullptr, nullptr, 3600), com::S_OK);  // null keeps the texts
    EXPECT_EQ(e.get_expression_body(1), "a * 1.1 - b[4]");
    EXPECT_EQ(e.get_interval_length(1), 3600);

    // A profile line has no separate name here; its label comes from the input text and is cut by
    // the same rule.
    auto p = Engine(DBO_CALC_PROFILE);
    ASSERT_EQ(p.set_profile_input(-1, 0, std::string(70, 's').c_str(), 900), com::S_OK);
    EXPECT_EQ(p.get_label(0), std::string(61, 's') + "...");
    EXPECT_EQ(p.get_num_lines(), 1);
}

// A setter called on an engine of the wrong type must fail before it touches anything, so each
// refusal is followed by a look at the state it could have altered.
TEST(CalculateDaysEngine, TypeChecksChangeNothing) {
    auto p = Engine(DBO_CALC_PROFILE);
    EXPECT_EQ(p.set_expression(-1, "n", "a", 900), DBO_E_CALC_TYPE);
    EXPECT_EQ(p.get_num_lines(), 0);
    auto a = Engine(DBO_CALC_AGG);
    EXPECT_EQ(a.set_does_dst(1), DBO_E_CALC_TYPE);
    EXPECT_EQ(a.get_does_dst(), -1);
    EXPECT_EQ(a.set_profile_input(-1, 0, "x", 900), DBO_E_CALC_TYPE);
    auto c = Engine(DBO_CALC_COMPARISON);
    EXPECT_EQ(c.set_default_does_dst(1), DBO_E_CALC_TYPE);
    // Any non-zero flag is stored as 1, so 7 reads back as 1.
    EXPECT_EQ(c.set_does_dst(7), com::S_OK);
    EXPECT_EQ(c.get_does_dst(), 1);
    EXPECT_EQ(c.set_comparison(1, 3, "spec", 900), DBO_E_BADVALUE);
    EXPECT_EQ(c.get_num_lines(), 0);
    // The refused set_comparison was given 900 seconds; the length still reads -1, so the
    // arguments are checked before any of them is stored.
    EXPECT_EQ(c.force_interval_length, -1);
    EXPECT_EQ(c.get_num_messages(), 0);
}

TEST(CalculateDaysEngine, SettingsAndClear) {
    auto e = Engine(DBO_CALC_EXPR);
    ASSERT_EQ(e.set_default_does_dst(0), com::S_OK);
    EXPECT_EQ(e.get_default_does_dst(), 0);
    // Times of use are fractions of a day and are held within 0 and 1: 1.5 becomes 1 and -0.25
    // becomes 0.
    e.set_profile_tou_times({1.5, false}, {-0.25, false});
    NullableDouble s, t;
    EXPECT_TRUE(e.get_profile_tou_times(s, t));
    EXPECT_EQ(s.value, 1);
    EXPECT_FALSE(s.null);
    EXPECT_EQ(t.value, 0);
    EXPECT_FALSE(t.null);
    // A null time drops the value given with it: 0.5 is replaced by 0 for the start and 1 for the
    // end, which spans the whole day, and the null flags stay set.
    e.set_profile_tou_times({0.5, true}, {0.5, true});
    e.get_profile_tou_times(s, t);
    EXPECT_TRUE(s.null && t.null);
    EXPECT_EQ(s.value, 0);
    EXPECT_EQ(t.value, 1);

    const double dates[3] = {45000, 45001, 45002};
    EXPECT_EQ(e.set_holidays(-1, dates), DBO_E_BADVALUE);
    ASSERT_EQ(e.set_holidays(3, dates), com::S_OK);
    EXPECT_EQ(e.get_num_holidays(), 3);
    double room[2] = {};
    // Three holidays are stored but two fit, and the return value is the number written, not the
    // number held.
    EXPECT_EQ(e.get_holidays(room, 2), 2);  // the caller's size is respected
    EXPECT_EQ(room[1], 45001);
    EXPECT_TRUE(e.channel_exists_ex("nothing", -1, -1));

    e.set_aggregate("agg");
    e.set_option(0, 1);
    e.default_cid = 4;
    e.format_message(kPriorityWarning, "w %d", 1);
    {
        // The input an earlier run matched is gone once its run is: clear forgets it.
        intervals::ChannelRequest input;
        // The engine keeps the address of the input and makes it current, without copying it. The
        // block ends the input's life, so the pointer is stale until clear drops it and must not
        // be followed in between.
        ASSERT_EQ(e.add_input(&input), com::S_OK);
        EXPECT_EQ(e.current_input(), &input);
    }
    // Clear is a reset for the next run, not a fresh construction: the aggregate text survives,
    // while default_cid returns to -1, locale to -99, and holidays and messages are emptied.
    e.clear(DBO_CALC_EXPR);
    EXPECT_EQ(e.current_input(), nullptr);
    EXPECT_EQ(e.aggregate(), "agg");
    EXPECT_EQ(e.option(0), 0);
    EXPECT_EQ(e.option(1), 1);
    EXPECT_EQ(e.default_cid, -1);
    EXPECT_EQ(e.locale, -99);
    EXPECT_EQ(e.get_num_holidays(), 0);
    EXPECT_EQ(e.get_num_messages(), 0);
}

TEST(CalculateDaysEngine, Messages) {
    Received log;
    auto e = Engine(DBO_CALC_EXPR, &log);
    // Logging is off at first, so these two are held in the list although the engine has a
    // callback.
    e.format_message(kPriorityError, "first %s", "one");
    e.format_message(kPriorityWarning, "second %d", 2);
    EXPECT_EQ(e.get_num_messages(), 2);
    EXPECT_EQ(e.get_message(1), "second 2");
    // Indexes outside the list give an empty text and priority 0 instead of failing.
    EXPECT_EQ(e.get_message(5), "");
    EXPECT_EQ(e.get_message_priority(-1), 0);
    ASSERT_EQ(e.log_messages(0), com::S_OK);
    EXPECT_EQ(e.get_num_messages(), 2);
    EXPECT_TRUE(log.messages.empty());
    // Turning logging on hands over the held messages in their original order and then empties the
    // list; from here on a new message goes straight to the callback and is not kept.
    ASSERT_EQ(e.log_messages(1), com::S_OK);
    ASSERT_EQ(log.messages.size(), 2u);
    EXPECT_EQ(log.messages[0], std::make_pair(kPriorityError, std::string("first one")));
    EXPECT_EQ(log.messages[1].first, kPriorityWarning);
    EXPECT_EQ(e.get_num_messages(), 0);
    e.add_message(kPriorityTrace, "straight");
    EXPECT_EQ(log.messages.size(), 3u);
    EXPECT_EQ(e.get_num_messages(), 0);

    // A sub-engine's messages end in its parent's list.
    auto parent = Engine(DBO_CALC_COMPARISON);
    // The parent is the callback's context, so it has to outlive the sub-engine. Logging must be
    // switched on in the sub-engine, or its messages would stay in its own list.
    CalculateDaysEngine sub(nullptr, nullptr, DBO_CALC_AGG, 135, &SubEngineLogCallback, &parent);
    sub.log_messages(1);
    sub.add_message(kPriorityWarning, "from the sub-engine");
    ASSERT_EQ(parent.get_num_messages(), 1);
    EXPECT_EQ(parent.get_message(0), "from the sub-engine");
    auto other = Engine(DBO_CALC_AGG);
    other.add_message(16, "appended");
    // Appending puts the other engine's messages behind the existing ones, hence index 1 for the
    // new one.
    parent.append_messages(other);
    EXPECT_EQ(parent.get_num_messages(), 2);
    EXPECT_EQ(parent.get_message_priority(1), 16);

    // Logging on without a callback still empties the list.
    auto lone = Engine(DBO_CALC_AGG);
    lone.add_message(1, "x");
    lone.log_messages(1);
    EXPECT_EQ(lone.get_num_messages(), 0);
}

}  // namespace

namespace {

using calctest::Date;

TEST(CalculateDaysEngine, DayGridOfARange) {
    auto e = Engine(DBO_CALC_EXPR);
    ASSERT_EQ(e.set_expression(-1, "q", "a", 900), com::S_OK);
    ASSERT_EQ(e.set_expression(-1, "h", "b", 3600), com::S_OK);
    const double start = Date(2024, 1, 10);
    EXPECT_EQ(e.set_calc_range(start, start - 1, 0), DBO_E_DATES);
    EXPECT_EQ(e.set_calc_range(start, start + 1, -7), DBO_E_LOCALE);
    // A range of more days than any run holds is refused, not allocated.
    ASSERT_EQ(e.set_calc_range(0, 1e8, 0), com::S_OK);
    // The range setter accepts the 1e8 days because it looks at order and locale; the limit on the
    // number of days is applied when the grid is laid.
    EXPECT_EQ(e.prepare_days(), DBO_E_DATES);
    // Dates that only touch a second day count it.
    ASSERT_EQ(e.set_calc_range(start + 0.25, start + 2.5, 0), com::S_OK);
    ASSERT_EQ(e.prepare_days(), com::S_OK);
    ASSERT_EQ(e.get_num_days(), 3);
    EXPECT_EQ(e.get_day_date(2), start + 2);
    EXPECT_EQ(e.get_dst_boundary_type(1), 0);
    EXPECT_EQ(e.get_dst_boundary_type(3), -1);
    EXPECT_EQ(e.get_day_status(0), -1);
    // A moment maps to the day that contains it: start + 1.5 is noon of the second day, index 1.
    EXPECT_EQ(e.day_index(start + 1.5), 1);
    std::vector<double> v(96, -1);
    std::vector<std::int32_t> s(96, -1);
    EXPECT_EQ(e.get_intervals(0, 0, v.data(), 95), 0);  // too small: nothing written
    EXPECT_EQ(v[0], -1);
    EXPECT_EQ(e.get_intervals(0, 0, v.data(), 96), 96);
    EXPECT_EQ(e.get_status(2, 1, s.data(), -1), 24);
    EXPECT_EQ(s[0], 64);
    EXPECT_EQ(e.get_intervals(3, 0, v.data(), 96), 0);   // past the days
    EXPECT_EQ(e.get_intervals(0, -1, v.data(), 96), 0);  // no such line
    // An ordinary day has no repeated hour, so there is nothing to write.
    EXPECT_EQ(e.get_extra_hour_intervals(0, 0, v.data(), 4), 0);

    // An invalid line length stops the grid with the line named.
    ASSERT_EQ(e.set_expression(-1, "bad", "c", 0), com::S_OK);
    EXPECT_EQ(e.prepare_days(), DBO_E_INVALID_ILEN);
    EXPECT_NE(e.get_message(e.get_num_messages() - 1).find("'bad'"), std::string::npos);
}

TEST(CalculateDaysEngine, DaySeriesInAndOutAtOtherLengths) {
    auto e = Engine(DBO_CALC_EXPR);
    ASSERT_EQ(e.set_expression(-1, "q", "a", 900), com::S_OK);
    e.accumulate_flags()[0] = 1;
    const double start = Date(2024, 1, 10);
    ASSERT_EQ(e.set_calc_range(start, start + 1, 0), com::S_OK);
    ASSERT_EQ(e.prepare_days(), com::S_OK);
    std::vector<double> in(96);
    std::vector<std::int32_t> codes(96, 0);
    for (int i = 0; i < 96; ++i) in[static_cast<std::size_t>(i)] = i;
    // Quarter hour 5 lies in hour 1, which covers quarters 4 to 7, so the code must surface in
    // hourCodes[1] and leave hour 2 at 0.
    codes[5] = 8;
    ASSERT_EQ(e.put_day_series(0, 0, in.data(), codes.data()), 96);
    std::vector<double> hours(24);
    std::vector<std::int32_t> hourCodes(24);
    // Read as hours: amounts add up.
    ASSERT_EQ(e.transfer_day(0, 0, 3600, hours.data(), hourCodes.data(), 1, true, 24), 24);
    EXPECT_EQ(hours[0], 0 + 1 + 2 + 3);
    EXPECT_EQ(hours[1], 4 + 5 + 6 + 7);
    EXPECT_EQ(hourCodes[1], 8);
    EXPECT_EQ(hourCodes[2], 0);
    std::vector<double> back(96);
    // The series comes back at the length it was put in, unaffected by the hourly read. A buffer
    // one value short gets nothing at all.
    ASSERT_EQ(e.get_inserted(0, 0, back.data(), nullptr, -1), 96);
    EXPECT_EQ(back, in);
    EXPECT_EQ(e.get_inserted(0, 0, back.data(), nullptr, 95), 0);
}

TEST(CalculateDaysEngine, NoInputDecidingTakesTheToolkitRulesOrNone) {
    auto e = Engine(DBO_CALC_EXPR);
    ASSERT_EQ(e.set_expression(-1, "h", "a", 3600), com::S_OK);
    ASSERT_EQ(e.set_default_does_dst(1), com::S_OK);
    const double spring = Date(2024, 3, 10), autumn = Date(2024, 11, 3);
    // Locale -99 leaves the zone open. With no input to settle it, the default of 1 turns daylight
    // saving on while the zone itself remains -1.
    ASSERT_EQ(e.set_calc_range(spring - 1, spring + 2, -99), com::S_OK);
    EXPECT_EQ(e.get_does_dst(), 1);
    EXPECT_EQ(e.resolved_zone(), -1);  // no zone guessed
    ASSERT_EQ(e.prepare_days(), com::S_OK);
    EXPECT_EQ(e.get_dst_boundary_type(0), 0);
    // Boundary type 2 marks the day that loses an hour and 3 the day that gains one. The
    // transition time is a fraction of the day, so 02:00 is 2 / 24, and the change is one hour
    // forward.
    EXPECT_EQ(e.get_dst_boundary_type(1), 2);
    double at = 0, change = 0;
    ASSERT_TRUE(e.get_day_transition_time(1, at));
    EXPECT_DOUBLE_EQ(at, 2.0 / 24);
    ASSERT_TRUE(e.get_day_offset_change(1, change));
    EXPECT_DOUBLE_EQ(change, 1.0 / 24);

    ASSERT_EQ(e.set_calc_range(autumn, autumn + 1, -99), com::S_OK);
    ASSERT_EQ(e.prepare_days(), com::S_OK);
    ASSERT_EQ(e.get_dst_boundary_type(0), 3);
    // The long day is put in elapsed order: value 1 is the first 01:00 hour, value 2 the repeated
    // one, value 3 is 02:00 and value 24 is 23:00.
    std::vector<double> day(25);
    for (int i = 0; i < 25; ++i) day[static_cast<std::size_t>(i)] = i;
    ASSERT_EQ(e.put_day_series(0, 0, day.data(), nullptr), 25);
    std::vector<double> extra(1);
    ASSERT_EQ(e.get_extra_hour_intervals(0, 0, extra.data(), 1), 1);
    EXPECT_EQ(extra[0], 2);
    std::vector<double> local(24);
    // The local view has 24 places and leaves out the repeated hour, so place 2 holds 3 and place
    // 23 holds 24; the value 2 is reachable through the extra hour call.
    ASSERT_EQ(e.get_intervals(0, 0, local.data(), 24), 24);
    EXPECT_EQ(local[2], 3);
    EXPECT_EQ(local[23], 24);
    std::vector<double> out(25);
    EXPECT_EQ(e.get_inserted(0, 0, out.data(), nullptr, 24), 0);  // room for 24 hours only
    ASSERT_EQ(e.get_inserted(0, 0, out.data(), nullptr, 25), 25);
    EXPECT_EQ(out, day);

    // With the default 0 the run goes on without daylight saving, and says so;
    // without a default daylight saving stays unknown and no day is laid.
    for (const int put : {0, -1}) {
        SCOPED_TRACE(put);
        auto n = Engine(DBO_CALC_EXPR);
        ASSERT_EQ(n.set_expression(-1, "h", "a", 3600), com::S_OK);
        // -1 stands for leaving the default unset; it is not passed to the setter.
        if (put >= 0) {
            ASSERT_EQ(n.set_default_does_dst(static_cast<std::uint8_t>(put)), com::S_OK);
        }
        ASSERT_EQ(n.set_calc_range(autumn, autumn + 1, -99), com::S_OK);
        EXPECT_EQ(n.get_does_dst(), put);
        ASSERT_EQ(n.get_num_messages(), put == 0 ? 1 : 0);
        if (put == 0) {
            EXPECT_EQ(n.get_message_priority(0), kPriorityWarning);
            ASSERT_EQ(n.prepare_days(), com::S_OK);
            EXPECT_EQ(n.get_dst_boundary_type(0), 0);
        } else {
            // The range itself was accepted without a message; the open question stops the run
            // here, when the days are laid.
            EXPECT_EQ(n.prepare_days(), DBO_E_DOES_DST_UNKNOWN);
        }
    }
}

}  // namespace
