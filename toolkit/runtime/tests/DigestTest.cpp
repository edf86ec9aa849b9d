/*
 * Tests the password digest and the building blocks it shares this interface with: DES on one
 * block, folding text into a block by XOR, and base32 text. The digest tests check which inputs
 * must match or differ, while the block tests check exact bytes and characters.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <set>
#include <string>

#include "toolkit/runtime/tk.h"

namespace {

// The buffer starts zeroed, so a failed call gives an empty string besides the recorded failure.
std::string Digest(const char* user, const char* password) {
    char out[32] = {};
    EXPECT_EQ(tk_password_digest(0, user, password, out), 1);
    return out;
}

TEST(Digest, DesKnownAnswer) {
    const uint8_t key[8] = {0x13, 0x34, 0x57, 0x79, 0x9B, 0xBC, 0xDF, 0xF1};
    const uint8_t plain[8] = {0x01, 0x23, 0x45, 0x67, 0x89, 0xAB, 0xCD, 0xEF};
    const uint8_t expected[8] = {0x85, 0xE8, 0x13, 0x54, 0x0F, 0x0A, 0xB4, 0x05};
    uint8_t out[8] = {};
    ASSERT_EQ(tk_des_encrypt_block(key, plain, out), 1);
    EXPECT_EQ(memcmp(out, expected, 8), 0);
}

TEST(Digest, Properties) {
    // A null password equals an empty one. The next lines show that case is ignored in the user
    // name but counts in the password.
    EXPECT_EQ(Digest("alice", nullptr), Digest("alice", ""));
    EXPECT_EQ(Digest("Alice", "pw"), Digest("aLICE", "pw"));
    EXPECT_NE(Digest("alice", "pw"), Digest("alice", "PW"));
    EXPECT_NE(Digest("alice", "pw"), Digest("alicf", "pw"));
    std::string d = Digest("someone", "secret");
    EXPECT_EQ(d.size(), 13u);
    // The 32 characters leave out I, O, 0 and 1.
    const std::string alphabet = "ABCDEFGHJKLMNPQRSTUVWXYZ23456789";
    for (char c : d) EXPECT_NE(alphabet.find(c), std::string::npos);
    char out[32] = "untouched";
    // Without a user name the call fails and must not write to the output.
    EXPECT_EQ(tk_password_digest(0, "", "pw", out), 0);
    EXPECT_EQ(tk_password_digest(0, nullptr, "pw", out), 0);
    EXPECT_STREQ(out, "untouched");
    // the same inputs give the same text, so stored digests keep verifying
    EXPECT_EQ(Digest("someone", "secret"), d);
}

TEST(Digest, FoldingWrapsAndContinuesWhereItEnded) {
    // The return value is the index where the next fold would go on. The last argument, 1, turns
    // letters to lower case first, so 'A' is stored as 'a'.
    uint8_t block[8] = {};
    EXPECT_EQ(tk_xor_fold(block, "ABCDEFGH", 8, 0, 1), 0);  // 8 characters: back at 0
    EXPECT_EQ(block[0], 'a');
    EXPECT_EQ(tk_xor_fold(block, "a", 8, 0, 0), 1);          // the password folds over it
    EXPECT_EQ(block[0], 0);
    uint8_t ten[8] = {};
    EXPECT_EQ(tk_xor_fold(ten, "abcdefghij", 8, 0, 0), 2);   // a 10-character name ends at 2
    // Characters 9 and 10 wrap round to bytes 0 and 1 and are XORed onto what is there; 10 modulo
    // 8 gives the returned 2.
    EXPECT_EQ(ten[0], 'a' ^ 'i');
    EXPECT_EQ(ten[1], 'b' ^ 'j');
    EXPECT_EQ(ten[2], 'c');
}

TEST(Digest, Base32) {
    uint8_t zeros[8] = {};
    char out[64];
    // 64 bits in groups of five make twelve full characters and one of four bits, thirteen in all.
    // Sixteen bytes need 26 in the same way.
    ASSERT_EQ(tk_base32_encode(8, zeros, out), 1);
    EXPECT_STREQ(out, "AAAAAAAAAAAAA");
    EXPECT_EQ(tk_base32_encode(7, zeros, out), 0);
    uint8_t one[8] = {1, 0, 0, 0, 0, 0, 0, 0x80};
    ASSERT_EQ(tk_base32_encode(8, one, out), 1);
    // Groups are taken from the low bits of the first byte upwards, so a first byte of 1 gives
    // value 1 in the first character.
    EXPECT_EQ(out[0], 'B');     // value 1
    EXPECT_EQ(out[12], 'J');    // the top 4 bits of the last byte: 8
    uint8_t sixteen[16] = {};
    ASSERT_EQ(tk_base32_encode(16, sixteen, out), 1);
    EXPECT_EQ(strlen(out), 26u);
}

}  // namespace
