// Password digest: single DES applied twice to a block folded from the user name
// and password, rendered as 13 base-32 symbols.
#define OPENSSL_SUPPRESS_DEPRECATED
#include <openssl/des.h>

#include <cctype>
#include <cstring>

#include "toolkit/runtime/Internal.h"

namespace {

// Fixed starting blocks; every place that computes or checks a digest uses these.
constexpr uint32_t kKey0 = 0x6b3a91d5u, kKey1 = 0x2e7fc048u;
// Both key halves and both data halves start from these constants, so changing one changes the
// digest computed for a given name and password.
constexpr uint32_t kData0 = 0x94d2176bu, kData1 = 0x5c08e3a1u;
constexpr char kAlphabet[] = "ABCDEFGHJKLMNPQRSTUVWXYZ23456789";

void PutLE(uint8_t* p, uint32_t v) {
    // Stores the low byte first whatever the host's byte order: 0x01020304 becomes 04 03 02 01.
    for (int i = 0; i < 4; ++i) p[i] = static_cast<uint8_t>(v >> (8 * i));
}

int XorFold(uint8_t* buffer, const char* text, int n, int pos, bool lower) {
    return tk_xor_fold(buffer, text, n, pos, lower ? 1 : 0);
}

}  // namespace

// Returns the position after the last byte folded, so a second text can carry on there. With n = 8
// and pos = 0, ten characters wrap onto bytes 0 and 1 and return 2.
int32_t tk_xor_fold(uint8_t* buffer, const char* text, int32_t n, int32_t pos, int32_t lower) {
    for (; *text; ++text) {
        unsigned char c = static_cast<unsigned char>(*text);
        if (lower) c = static_cast<unsigned char>(tolower(c));
        buffer[pos] ^= c;
        pos = pos == n - 1 ? 0 : pos + 1;
    }
    return pos;
}

int32_t tk_des_encrypt_block(const uint8_t key[8], const uint8_t in[8], uint8_t out[8]) {
    DES_cblock k;
    memcpy(k, key, 8);
    DES_key_schedule schedule;
    // A key folded from text may have wrong parity or be a weak key, which the checked variant
    // would refuse.
    DES_set_key_unchecked(&k, &schedule);
    DES_cblock src, dst;
    memcpy(src, in, 8);
    DES_ecb_encrypt(&src, &dst, &schedule, DES_ENCRYPT);
    memcpy(out, dst, 8);
    return 1;
}

int32_t tk_base32_encode(int32_t count, const uint8_t* bytes, char* out) {
    if (count != 0 && count != 8 && count != 16 && count != 24 && count != 32) return 0;
    // Rounds up: 8 bytes are 64 bits, (64 + 4) / 5 = 13 symbols, so out needs 14 bytes with the
    // terminator.
    int symbols = (count * 8 + 4) / 5;
    uint8_t work[32];
    memcpy(work, bytes, count);
    for (int s = 0; s < symbols; ++s) {
        out[s] = kAlphabet[work[0] & 31];
        // shift the little-endian number right by 5 bits
        for (int i = 0; i < count; ++i) {
            uint8_t next = i + 1 < count ? work[i + 1] : 0;
            work[i] = static_cast<uint8_t>((work[i] >> 5) | (next << 3));
        }
    }
    out[symbols] = 0;
    return 1;
}

int32_t tk_password_digest(int32_t, const char* user, const char* password, char* out) {
    if (!user || !*user) return 0;
    uint8_t key[8], data[8];
    PutLE(key, kKey0);
    PutLE(key + 4, kKey1);
    PutLE(data, kData0);
    PutLE(data + 4, kData1);
    if (password) XorFold(key, password, 8, 0, false);
    // The name is folded in lower case, so its case does not matter, while the password's does.
    // The password continues at p: after "ab" it starts at byte 2.
    int p = XorFold(data, user, 8, 0, true);
    if (password) XorFold(data, password, 8, p, false);
    uint8_t once[8], twice[8];
    tk_des_encrypt_block(key, data, once);
    tk_des_encrypt_block(key, once, twice);
    return tk_base32_encode(8, twice, out);
}
