#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

#include "dataobjects/calc/CalculateDaysEngine.h"

using namespace tessor;

namespace {

struct Received {
    std::vector<std::pair<int, std::string>> messages;
    static void Callback(void* context, const EngineMessage* m) {
        static_cast<Received*>(context)->messages.emplace_back(m->priority, m->text);
    }
};

CalculateDaysEngine Engine(int type, Received* log = nullptr) {
    return CalculateDaysEngine(nullptr, nullptr, type, 135, log ? &Received::Callback : nullptr, log);
}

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
    EXPECT_EQ(e.get_max_interval_count(), 96);
    // Out of the lines: neutral answers, nothing read past the lists.
    EXPECT_EQ(e.get_interval_length(6), 0);
    EXPECT_EQ(e.get_interval_count(-3), 0);
    EXPECT_EQ(e.get_accumulate(100), -1);
    EXPECT_EQ(e.get_label(99), "");
    // An index that would only exhaust memory is refused.
    EXPECT_EQ(e.set_expression(1 << 30, "x", "y", 900), DBO_E_BADVALUE);
    EXPECT_EQ(e.get_num_lines(), 6);

    e.clear(DBO_CALC_AGG);
    EXPECT_EQ(e.get_num_lines(), 1);
    e.clear(7);
    EXPECT_EQ(e.get_num_lines(), 0);
}

TEST(CalculateDaysEngine, IntervalCounts) {
    auto e = Engine(DBO_CALC_EXPR);
    const int lengths[] = {900, 1000, 0, -1, 3600, 300};
    const int counts[] = {96, 72, 0, 0, 24, 288};
    for (int i = 0; i < 6; ++i) ASSERT_EQ(e.set_expression(-1, "n", "b", lengths[i]), com::S_OK);
    for (int i = 0; i < 6; ++i) EXPECT_EQ(e.get_interval_count(i), counts[i]) << lengths[i];
    EXPECT_EQ(e.get_max_interval_count(), 288);
}

TEST(CalculateDaysEngine, Labels) {
    auto e = Engine(DBO_CALC_EXPR);
    const std::string longName(80, 'n');
    ASSERT_EQ(e.set_expression(-1, longName.c_str(), "a", 900), com::S_OK);
    EXPECT_EQ(e.get_label(0), std::string(61, 'n') + "...");
    ASSERT_EQ(e.set_expression(-1, "", "a * 1.1 - b[4]", 900), com::S_OK);
    EXPECT_EQ(e.get_label(1), "a * 1.1 - b[4]");
    ASSERT_EQ(e.set_expression(1, nullptr, nullptr, 3600), com::S_OK);  // null keeps the texts
    EXPECT_EQ(e.get_expression_body(1), "a * 1.1 - b[4]");
    EXPECT_EQ(e.get_interval_length(1), 3600);

    auto p = Engine(DBO_CALC_PROFILE);
    ASSERT_EQ(p.set_profile_input(-1, 0, std::string(70, 's').c_str(), 900), com::S_OK);
    EXPECT_EQ(p.get_label(0), std::string(61, 's') + "...");
    EXPECT_EQ(p.get_num_lines(), 1);
}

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
    EXPECT_EQ(c.set_does_dst(7), com::S_OK);
    EXPECT_EQ(c.get_does_dst(), 1);
    EXPECT_EQ(c.set_comparison(1, 3, "spec", 900), DBO_E_BADVALUE);
    EXPECT_EQ(c.get_num_lines(), 0);
    EXPECT_EQ(c.force_interval_length, -1);
    EXPECT_EQ(c.get_num_messages(), 0);
}

TEST(CalculateDaysEngine, ComparisonsAnswerUnimplementedWithALogLine) {
    auto c = Engine(DBO_CALC_COMPARISON);
    EXPECT_EQ(c.set_comparison(0, 2, "spec", 900), DBO_E_UNIMP);
    EXPECT_EQ(c.get_num_lines(), 2);
    EXPECT_EQ(c.get_interval_length(1), 900);
    EXPECT_EQ(c.get_accumulate(1), -1);
    EXPECT_EQ(c.force_interval_length, 900);
    ASSERT_EQ(c.get_num_messages(), 1);
    EXPECT_EQ(c.get_message_priority(0), kPriorityError);
    EXPECT_NE(c.get_message(0).find("not supported"), std::string::npos);
}

TEST(CalculateDaysEngine, SettingsAndClear) {
    auto e = Engine(DBO_CALC_EXPR);
    ASSERT_EQ(e.set_default_does_dst(0), com::S_OK);
    EXPECT_EQ(e.get_default_does_dst(), 0);
    e.set_profile_tou_times({1.5, false}, {-0.25, false});
    NullableDouble s, t;
    EXPECT_TRUE(e.get_profile_tou_times(s, t));
    EXPECT_EQ(s.value, 1);
    EXPECT_FALSE(s.null);
    EXPECT_EQ(t.value, 0);
    EXPECT_FALSE(t.null);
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
    EXPECT_EQ(e.get_holidays(room, 2), 2);  // the caller's size is respected
    EXPECT_EQ(room[1], 45001);
    EXPECT_TRUE(e.channel_exists_ex("nothing", -1, -1));

    e.set_aggregate("agg");
    e.set_option(0, 1);
    e.default_cid = 4;
    e.format_message(kPriorityWarning, "w %d", 1);
    e.clear(DBO_CALC_EXPR);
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
    e.format_message(kPriorityError, "first %s", "one");
    e.format_message(kPriorityWarning, "second %d", 2);
    EXPECT_EQ(e.get_num_messages(), 2);
    EXPECT_EQ(e.get_message(1), "second 2");
    EXPECT_EQ(e.get_message(5), "");
    EXPECT_EQ(e.get_message_priority(-1), 0);
    ASSERT_EQ(e.log_messages(0), com::S_OK);
    EXPECT_EQ(e.get_num_messages(), 2);
    EXPECT_TRUE(log.messages.empty());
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
    CalculateDaysEngine sub(nullptr, nullptr, DBO_CALC_AGG, 135, &SubEngineLogCallback, &parent);
    sub.log_messages(1);
    sub.add_message(kPriorityWarning, "from the sub-engine");
    ASSERT_EQ(parent.get_num_messages(), 1);
    EXPECT_EQ(parent.get_message(0), "from the sub-engine");
    auto other = Engine(DBO_CALC_AGG);
    other.add_message(16, "appended");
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
