// libFuzzer target for the scanner and the formatter. The first byte picks a
// scan format, the rest is the text; the text's first bytes also feed formatter
// calls. Besides crashes it checks that sized output stays terminated within
// its size and that the answered length is the whole output's.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>

#include "toolkit/runtime/tk.h"

namespace {

void Check(bool ok) {
    if (!ok) std::abort();
}

const char* const kScanFormats[] = {
    "%d %s",       "%2d%d",         "%[^,],%d",   "%x %o %u",     "%lf%c",     "%f %e",     "%hd/%hd/%hd",
    "%5[a-z0-9]%n", "%*d %[]a-]",   "%%%d%%",     "%ld.%ld.%ld.%ld", "%3c%s",  "%D %U %O", "%lg",
};

void Scan(const std::string& text, unsigned pick) {
    const char* format = kScanFormats[pick % (sizeof kScanFormats / sizeof kScanFormats[0])];
    // Every destination is large enough for the widest field the formats allow
    // (text conversions without a width take at most the whole text).
    std::string b1(text.size() + 64, '\0'), b2(text.size() + 64, '\0');
    int32_t i1 = 0, i2 = 0, i3 = 0, i4 = 0;
    int16_t h1 = 0, h2 = 0, h3 = 0;
    double d1 = 0, d2 = 0;
    float f1 = 0, f2 = 0;
    char c = 0;
    int32_t r = -2;
    switch (pick % 14) {
    case 0: r = tk_sscanf(text.c_str(), format, &i1, b1.data()); break;
    case 1: r = tk_sscanf(text.c_str(), format, &i1, &i2); break;
    case 2: r = tk_sscanf(text.c_str(), format, b1.data(), &i1); break;
    case 3: r = tk_sscanf(text.c_str(), format, &i1, &i2, &i3); break;
    case 4: r = tk_sscanf(text.c_str(), format, &d1, &c); break;
    case 5: r = tk_sscanf(text.c_str(), format, &f1, &f2); break;
    case 6: r = tk_sscanf(text.c_str(), format, &h1, &h2, &h3); break;
    case 7: r = tk_sscanf(text.c_str(), format, b1.data(), &i1); break;
    case 8: r = tk_sscanf(text.c_str(), format, b1.data()); break;
    case 9: r = tk_sscanf(text.c_str(), format, &i1); break;
    case 10: r = tk_sscanf(text.c_str(), format, &i1, &i2, &i3, &i4); break;
    case 11: r = tk_sscanf(text.c_str(), format, b1.data(), b2.data()); break;
    case 12: r = tk_sscanf(text.c_str(), format, &i1, &i2, &i3); break;
    case 13: r = tk_sscanf(text.c_str(), format, &d2); break;
    }
    Check(r >= -1 && r <= 4);
}

void Format(const uint8_t* data, size_t size) {
    if (size < 10) return;
    double d;
    memcpy(&d, data, 8);
    int32_t i;
    memcpy(&i, data + 2, 4);
    int prec = data[8] % 40;
    char conversion[32];
    const char convs[] = "efgEGdxoux";
    char conv = convs[data[9] % 10];
    snprintf(conversion, sizeof conversion, "%%%s%s%d.%d%c", (data[8] & 64) ? "#" : "", (data[8] & 128) ? "-," : "0$",
             data[9] % 30, prec, conv);
    char small[24];
    char large[2048];
    int32_t n1, n2;
    if (conv == 'd' || conv == 'x' || conv == 'o' || conv == 'u') {
        n1 = tk_snprintf(small, sizeof small, conversion, i);
        n2 = tk_snprintf(large, sizeof large, conversion, i);
    } else {
        n1 = tk_snprintf(small, sizeof small, conversion, d);
        n2 = tk_snprintf(large, sizeof large, conversion, d);
    }
    Check(n1 == n2 && n1 >= 0);
    Check(strlen(small) == static_cast<size_t>(n1 < 24 ? n1 : 23));
    if (n2 < 2048) Check(strlen(large) == static_cast<size_t>(n2));
    Check(strncmp(small, large, strlen(small)) == 0);
    // date literals over an arbitrary OLE date
    char lit[128];
    int32_t n3 = tk_snprintf(lit, sizeof lit, "%_T_S_TS_ODT|%_T_M/D/Y_H:N_ODT", d, d);
    Check(n3 > 0 && n3 < 128 && strlen(lit) == static_cast<size_t>(n3));
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 1) return 0;
    static bool once = [] {
        tk_set_message_routing(0, nullptr);
        return true;
    }();
    (void)once;
    std::string text(reinterpret_cast<const char*>(data + 1), size - 1);
    text = text.c_str();  // up to the first NUL, as a C text
    Scan(text, data[0]);
    Format(data + 1, size - 1);
    return 0;
}
