/*
 * Pins down convert_value, which reads a source buffer of a given C type and length, writes the
 * destination in the wanted C type and answers 1 or 0. The isNull int works both ways: set by the
 * caller it marks the source as NULL, and a Null Variant as source sets it. A test that shares one
 * across calls therefore puts it back to 0 before the next real value. Variants serve as source
 * and as destination, and date codes are normalized first to one set.
 */
#include <cstring>

#include <gtest/gtest.h>

#include "platform/oleaut/Variant.h"
#include "storage/sulkan3.h"
#include "toolkit/runtime/tk.h"

namespace {

TEST(ConvertTest, TextToIntegerTakesTheLeadingDigits) {
    struct Case {
        const char* text;
        short expect;
    } cases[] = {{"12abc", 12}, {"abc", 0}, {"-7", -7}, {" 42", 42}};
    for (const Case& c : cases) {
        // No case expects 99, so an untouched destination cannot pass for the 0 that "abc" gives.
        short out = 99;
        int isNull = 0;
        ASSERT_EQ(convert_value(&out, SL_C_SSHORT, 2, c.text, SL_C_CHAR, static_cast<long>(std::strlen(c.text)),
                                &isNull),
                  1);
        EXPECT_EQ(out, c.expect) << c.text;
    }
}

TEST(ConvertTest, NumbersKeepLowBitsAndTruncate) {
    int isNull = 0;
    int32_t big = 70000;
    int16_t s = 0;
    ASSERT_EQ(convert_value(&s, SL_C_SSHORT, 2, &big, SL_C_SLONG, 4, &isNull), 1);
    // 70000 is 65536 + 4464, and the short keeps the low 16 bits.
    EXPECT_EQ(s, 4464);
    for (double d : {3.9, -3.9}) {
        int32_t l = 0;
        ASSERT_EQ(convert_value(&l, SL_C_SLONG, 4, &d, SL_C_DOUBLE, 8, &isNull), 1);
        // The fraction is dropped toward zero, so -3.9 gives -3 and not -4.
        EXPECT_EQ(l, d > 0 ? 3 : -3);
    }
    int16_t neg = -2;
    int32_t widened = 0;
    ASSERT_EQ(convert_value(&widened, SL_C_SLONG, 4, &neg, SL_C_SHORT, 2, &isNull), 1);
    EXPECT_EQ(widened, -2);
    // Widening follows the source type: 65535 must stay as it is, where a signed reading of the
    // same bits would give -1.
    uint16_t u = 65535;
    ASSERT_EQ(convert_value(&widened, SL_C_SLONG, 4, &u, SL_C_USHORT, 2, &isNull), 1);
    EXPECT_EQ(widened, 65535);
    char text[4] = {};
    int32_t wide = 123456;
    ASSERT_EQ(convert_value(text, SL_C_CHAR, 4, &wide, SL_C_SLONG, 4, &isNull), 1);
    // The digits fill all four bytes and leave no terminator, hence the explicit length.
    EXPECT_EQ(std::string(text, 4), "1234");
}

TEST(ConvertTest, VariantsInAndOut) {
    int isNull = 0;
    Variant v;
    int32_t l = -5;
    ASSERT_EQ(convert_value(&v, SL_C_VARIANT, 0, &l, SL_C_SLONG, 4, &isNull), 1);
    EXPECT_EQ(v.Type(), vtLong);
    // Above 2147483647, so a signed 32-bit reading on the way would come out negative.
    uint32_t ul = 4000000000u;
    ASSERT_EQ(convert_value(&v, SL_C_VARIANT, 0, &ul, SL_C_ULONG, 4, &isNull), 1);
    EXPECT_EQ(v.Type(), vtUI4);
    EXPECT_EQ(v.ToDouble(), 4000000000.0);
    int8_t c = -3;
    ASSERT_EQ(convert_value(&v, SL_C_VARIANT, 0, &c, SL_C_STINYINT, 1, &isNull), 1);
    EXPECT_EQ(v.Type(), vtI1);
    EXPECT_EQ(v.ToString(), "-3");

    // NULL of any source type.
    isNull = 1;
    // l still holds -5, but the flag outranks the value.
    ASSERT_EQ(convert_value(&v, SL_C_VARIANT, 0, &l, SL_C_SLONG, 4, &isNull), 1);
    EXPECT_TRUE(v.IsNull());

    // Booleans and currency do not convert; the destination stays.
    isNull = 0;
    int32_t keep = 77;
    Variant b(true);
    EXPECT_EQ(convert_value(&keep, SL_C_SLONG, 4, &b, SL_C_VARIANT, 0, &isNull), 0);
    Variant cy(Currency{10000});
    EXPECT_EQ(convert_value(&keep, SL_C_SLONG, 4, &cy, SL_C_VARIANT, 0, &isNull), 0);
    EXPECT_EQ(keep, 77);

    // A Null Variant reports NULL and writes nothing.
    Variant n = Variant::Null();
    EXPECT_EQ(convert_value(&keep, SL_C_SLONG, 4, &n, SL_C_VARIANT, 0, &isNull), 1);
    EXPECT_EQ(isNull, 1);
    EXPECT_EQ(keep, 77);

    // By reference, and text through wide characters into a narrow buffer.
    isNull = 0;
    Variant target(int32_t{9});
    Variant ref = Variant::ByRef(&target);
    ASSERT_EQ(convert_value(&keep, SL_C_SLONG, 4, &ref, SL_C_VARIANT, 0, &isNull), 1);
    // keep held 77 until now, so the 9 came from the Variant referred to.
    EXPECT_EQ(keep, 9);
    char text[8] = {};
    Variant s(std::string("h\xC3\xA9llo"));
    ASSERT_EQ(convert_value(text, SL_C_CHAR, sizeof text, &s, SL_C_VARIANT, 0, &isNull), 1);
    EXPECT_STREQ(text, "h\xC3\xA9llo");
}

TEST(ConvertTest, TextIsCutOnCharacterBoundaries) {
    const char* src = "ab\xC3\xA9";  // "abé": é takes two bytes
    char out[3] = {'x', 'x', 'x'};
    int isNull = 0;
    // Three bytes would hold "ab" and half of é; the half is left off and its place is zeroed.
    ASSERT_EQ(convert_value(out, SL_C_CHAR, 3, src, SL_C_CHAR, 4, &isNull), 1);
    EXPECT_EQ(std::string(out, 2), "ab");
    EXPECT_EQ(out[2], 0);
}

TEST(ConvertTest, DatesKeepTheTimeOfDay) {
    int isNull = 0;
    double ole = 0;
    TK_TIMESTAMP_STRUCT in{2005, 1, 10, 12, 30, 15, 0};
    ASSERT_EQ(tk_timestamp_to_date(&in, &ole), 1);
    // An OLE date holds the day in its whole part and the time in its fraction, so the time has to
    // survive a trip through a double.
    Variant date = Variant::Date(ole);
    TK_TIMESTAMP_STRUCT ts{};
    ASSERT_EQ(convert_value(&ts, SL_C_TYPE_TIMESTAMP, sizeof ts, &date, SL_C_VARIANT, 0, &isNull), 1);
    EXPECT_EQ(ts.year, 2005);
    EXPECT_EQ(ts.hour, 12);
    EXPECT_EQ(ts.minute, 30);
    EXPECT_EQ(ts.second, 15);
    // Old codes (11) are the TYPE_ ones.
    TK_DATE_STRUCT d{};
    ASSERT_EQ(convert_value(&d, SL_C_DATE, sizeof d, &ts, SL_C_TIMESTAMP, sizeof ts, &isNull), 1);
    EXPECT_EQ(d.day, 10);
    Variant back;
    ASSERT_EQ(convert_value(&back, SL_C_VARIANT, 0, &ts, SL_C_TYPE_TIMESTAMP, sizeof ts, &isNull), 1);
    EXPECT_EQ(back.Type(), vtDate);
    EXPECT_DOUBLE_EQ(back.RawDouble(), ole);
    // No date-time into text.
    char text[32];
    EXPECT_EQ(convert_value(text, SL_C_CHAR, sizeof text, &ts, SL_C_TYPE_TIMESTAMP, sizeof ts, &isNull), 0);
    EXPECT_EQ(normalize_c_type(9), 91);
    EXPECT_EQ(normalize_sql_type(11), 93);
    // A code outside the old date codes passes through unchanged.
    EXPECT_EQ(normalize_c_type(4), 4);
}

}  // namespace
