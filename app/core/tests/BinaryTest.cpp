/*
 * Pins the conversion between 32-bit signed integers and binary text in modBinary. Two tables
 * check the directions separately, and the round-trip test then chains ToBinaryText, ZeroPad and
 * FromBinaryText, so padding to 32 digits must leave the value unchanged. The tests share no
 * state.
 */
#include <gtest/gtest.h>

#include <climits>

#include "app/core/modBinary.h"
#include "platform/oleaut/RuntimeError.h"

namespace {

TEST(modBinaryTest, ToBinaryText) {
    // Negative values come out in two's complement at the full 32 digits with no sign, while zero
    // and positive values carry no leading zeros.
    struct Row {
        int32_t value;
        std::string text;
    } rows[] = {
        {0, "0"},
        {1, "1"},
        {5, "101"},
        {-1, std::string(32, '1')},
        {INT_MIN, "1" + std::string(31, '0')},
        {INT_MAX, std::string(31, '1')},
        {-2, std::string(31, '1') + "0"},
    };
    for (const Row& r : rows) EXPECT_EQ(modBinary::ToBinaryText(r.value), r.text) << r.value;
}

TEST(modBinaryTest, FromBinaryText) {
    struct Row {
        std::string text;
        int32_t value;
    } rows[] = {
        {"", 0},
        {"0", 0},
        {"101", 5},
        {std::string(32, '1'), -1},
        {"1x1", 5},                          // any other character counts as 0
        {"1" + std::string(32, '0'), 0},     // only the last 32 characters count
        {"1" + std::string(31, '0'), INT_MIN},
        {"é1", 1},                           // a character, not a byte, per bit
    };
    for (const Row& r : rows) EXPECT_EQ(modBinary::FromBinaryText(r.text), r.value) << r.text;
}

TEST(modBinaryTest, FlagWordsRoundTripAtWidth32) {
    // Padding 5 puts 29 zeros before 101; the text of -1 already has 32 digits and must pass
    // through unchanged.
    for (int32_t v : {0, 1, 5, 255, -1, -2, INT_MIN, INT_MAX, 0x40000001}) {
        std::string text = modBinary::ZeroPad(modBinary::ToBinaryText(v), 32);
        EXPECT_EQ(text.size(), 32u);
        EXPECT_EQ(modBinary::FromBinaryText(text), v);
    }
}

TEST(modBinaryTest, ZeroPad) {
    EXPECT_EQ(modBinary::ZeroPad("101", 8), "00000101");
    // A text longer than the width is cut, and its first characters are the ones kept.
    EXPECT_EQ(modBinary::ZeroPad("123456", 3), "123");
    EXPECT_EQ(modBinary::ZeroPad("101", 3), "101");
    EXPECT_EQ(modBinary::ZeroPad("abc", 0), "");
    EXPECT_EQ(modBinary::ZeroPad("", 3), "000");
    // The width counts characters: é takes two bytes in UTF-8, so cutting at two bytes would leave
    // a single é.
    EXPECT_EQ(modBinary::ZeroPad("ééé", 2), "éé");
    try {
        modBinary::ZeroPad("1", -1);
        FAIL() << "a negative width was accepted";
    } catch (const RuntimeError& e) {
        EXPECT_EQ(e.Number(), 5);
    }
}

}  // namespace
