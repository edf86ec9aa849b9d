/*
 * Checks small value helpers: combining result codes, cutting strings to a limit, parsing
 * digit-only timestamps, converting variants to nullable numbers and comparing pairs. Output
 * variables are often reused or start with odd values, so a helper that fails to overwrite its
 * target is noticed.
 */
#include <gtest/gtest.h>

#include <string>

#include "dataobjects/core/EngineValues.h"
#include "dataobjects/core/Results.h"

using namespace tessor;

namespace {

TEST(EngineValues, MaxOrNegative) {
    // A plain maximum would give 0 here; a negative code has to win over success.
    EXPECT_EQ(MaxOrNegative(0, DBO_E_FAIL), DBO_E_FAIL);
    // With two failures the first argument comes back.
    EXPECT_EQ(MaxOrNegative(DBO_E_FAIL, DBO_E_SPEC_STR), DBO_E_FAIL);
    EXPECT_EQ(MaxOrNegative(0, DBO_S_NORECORD), DBO_S_NORECORD);
    EXPECT_EQ(MaxOrNegative(DBO_S_NORECORD, 0), DBO_S_NORECORD);
}

TEST(EngineValues, AssignTruncated) {
    std::string out = "x";
    // The limit includes the suffix: 100 characters at limit 64 keep 61 and add three dots, while
    // exactly 64 fit with no suffix.
    AssignTruncated(64, out, std::string(100, 'a').c_str(), "...");
    EXPECT_EQ(out, std::string(61, 'a') + "...");
    AssignTruncated(64, out, std::string(64, 'b').c_str(), "...");
    EXPECT_EQ(out, std::string(64, 'b'));
    // A limit shorter than the suffix cuts the suffix itself, leaving two dots and none of the
    // text.
    AssignTruncated(2, out, "abcdef", "...");
    EXPECT_EQ(out, "..");
    AssignTruncated(3, out, "abcdef", nullptr);
    EXPECT_EQ(out, "abc");
    AssignTruncated(3, out, nullptr, "...");
    EXPECT_EQ(out, "");
}

TEST(EngineValues, CompactTimestamps) {
    struct Case {
        const char* text;
        bool ok;
        int hour, minute, second;
    };
    // Lengths 8, 12 and 14 are accepted, 10 and 15 refused. Hour 24 and minute 60 still pass, hour
    // 25 does not, and the fifth character of "2024O131" is a letter.
    for (const Case& c : {Case{"20240131", true, 0, 0, 0}, Case{"202401312460", true, 24, 60, 0},
                          Case{"20240131123456", true, 12, 34, 56}, Case{"2024013112", false, 0, 0, 0},
                          Case{"202401311234567", false, 0, 0, 0}, Case{"2024O131", false, 0, 0, 0},
                          Case{"20241301", false, 0, 0, 0}, Case{"20240100", false, 0, 0, 0},
                          Case{"202401312500", false, 0, 0, 0}, Case{"20240131-234", false, 0, 0, 0},
                          Case{"", false, 0, 0, 0}}) {
        // Starting from ones shows that a date without a time really sets the time fields to 0.
        TK_TIMESTAMP_STRUCT ts{1, 1, 1, 1, 1, 1, 1};
        EXPECT_EQ(ParseCompactTimestamp(c.text, ts), c.ok) << c.text;
        if (c.ok) {
            EXPECT_EQ(ts.year, 2024);
            EXPECT_EQ(ts.month, 1);
            EXPECT_EQ(ts.day, 31);
            EXPECT_EQ(ts.hour, c.hour) << c.text;
            EXPECT_EQ(ts.minute, c.minute) << c.text;
            EXPECT_EQ(ts.second, c.second) << c.text;
            EXPECT_EQ(ts.fraction, 0u);
        }
    }
    double d = 0;
    ASSERT_TRUE(ParseCompactDate("199912311200", d));
    // Day numbers count from 30 December 1899, and noon adds the half.
    EXPECT_DOUBLE_EQ(d, 36525.5);
    EXPECT_FALSE(ParseCompactDate("20230231", d));  // no 31 February
}

}  // namespace

namespace {

TEST(EngineValues, NullableConversions) {
    // Starts as a valid 5, so both the flag and the value must be rewritten.
    NullableLong n{5, false};
    Variant empty;
    VariantToNullableLong(empty, n);
    EXPECT_TRUE(n.null);
    EXPECT_EQ(n.value, -1);
    EXPECT_TRUE(empty.IsEmpty());
    Variant null = Variant::Null();
    VariantToNullableLong(null, n);
    EXPECT_TRUE(n.null);
    EXPECT_EQ(n.value, -1);
    Variant twelve("12");
    // The conversion coerces the caller's variant, so the string "12" is a long afterwards.
    VariantToNullableLong(twelve, n);
    EXPECT_FALSE(n.null);
    EXPECT_EQ(n.value, 12);
    EXPECT_EQ(twelve.Type(), vtLong);  // changed in place
    Variant word("seven");
    VariantToNullableLong(word, n);
    EXPECT_TRUE(n.null);

    NullableDouble d{3, false};
    Variant text("x");
    VariantToNullableDate(text, d);
    EXPECT_TRUE(d.null);
    // A null date holds 0, whereas a null long holds -1.
    EXPECT_EQ(d.value, 0);
    Variant day(45000.5);
    VariantToNullableDate(day, d);
    EXPECT_FALSE(d.null);
    EXPECT_EQ(d.value, 45000.5);
    EXPECT_EQ(day.Type(), vtDate);
    Variant half("2.5");
    VariantToNullableDouble(half, d);
    EXPECT_EQ(d.value, 2.5);
}

TEST(EngineValues, StrictLongsAndPairs) {
    // No coercion here: a double or a string gives -1 even when it spells a whole number.
    EXPECT_EQ(VariantToLongStrict(Variant(5.0)), -1);
    EXPECT_EQ(VariantToLongStrict(Variant("5")), -1);
    EXPECT_EQ(VariantToLongStrict(Variant(std::int32_t{7})), 7);
    EXPECT_EQ(VariantToLongStrict(Variant::I1(-3)), -3);
    EXPECT_EQ(VariantToLongStrict(Variant::UI2(65535)), 65535);
    EXPECT_EQ(VariantToLongStrict(Variant::UI4(0xFFFFFFFFu)), -1);
    // The first elements are ordered the opposite way, so comparing them by mistake would flip the
    // sign.
    const std::int32_t a[2] = {9, 1}, b[2] = {0, 2};
    EXPECT_EQ(ComparePairsBySecond(a, b), -1);
    EXPECT_EQ(ComparePairsBySecond(b, a), 1);
    EXPECT_EQ(ComparePairsBySecond(a, a), 0);
}

}  // namespace
