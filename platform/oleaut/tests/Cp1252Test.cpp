/*
 * Checks conversion between UTF-8 and the 8-bit code page, in both directions and for an
 * unmappable character.
 */
#include <gtest/gtest.h>

#include "platform/oleaut/Cp1252.h"

TEST(Cp1252Test, RoundTripsEveryMappedByte) {
    std::string all;
    for (int b = 1; b < 256; ++b) {
        // These five bytes have no assigned character in Windows-1252.
        if (b == 0x81 || b == 0x8D || b == 0x8F || b == 0x90 || b == 0x9D) continue;
        all += static_cast<char>(b);
    }
    EXPECT_EQ(cp1252::FromUtf8(cp1252::ToUtf8(all)), all);
    EXPECT_EQ(cp1252::ToUtf8("\x80"), "\xE2\x82\xAC");  // euro sign
    EXPECT_EQ(cp1252::FromUtf8("caf\xC3\xA9"), "caf\xE9");
    EXPECT_EQ(cp1252::FromUtf8("\xE2\x88\x9E"), "?");  // infinity has no 8-bit form
}
