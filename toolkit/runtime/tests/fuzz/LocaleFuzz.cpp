// libFuzzer target for the locale readers: numbers and dates, narrow and wide,
// plain and validated. The first byte picks the region, the rest is the text.
// Besides crashes it checks that end positions stay inside the text and that
// the validated readers agree with the plain ones.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>

#include "platform/oleaut/Locale.h"
#include "toolkit/runtime/tk.h"

namespace {

void Check(bool ok) {
    if (!ok) std::abort();
}

// en-US, de-DE, fr-FR, en-GB, ja-JP, fi-FI, ar-EG, nb-NO; the user's own; an
// id with no locale; and, from the second byte, any id at all.
const TK_LCID kIds[] = {1033, 1031, 1036, 2057, 1041, 1035, 3073, 1044, 0, 0x3039};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 1) return 0;
    TK_LCID lcid = kIds[data[0] % 10];
    // A high first byte takes the id from the next two bytes (sort order bits too).
    if (data[0] >= 0xF0 && size >= 3) {
        lcid = static_cast<TK_LCID>(data[1] | (data[2] << 8) | ((data[0] & 0x3) << 16));
        data += 2;
        size -= 2;
    }
    std::string text(reinterpret_cast<const char*>(data + 1), size - 1);
    text = text.c_str();
    const char* t = text.c_str();

    double v = 0;
    const char* end = nullptr;
    int32_t dec = 0;
    int32_t r = tk_text_to_double(t, &v, &end, &dec, lcid);
    if (end) Check(end >= t && end <= t + text.size());
    if (r >= 0) Check(dec >= 0 && dec <= 255);
    double checked = 0;
    int32_t cr = tk_text_check_double(t, &checked, 0x7FFF, 0, &dec, lcid);
    Check((r < 0) == (cr < 0) || cr == -110 || cr == -111);
    int32_t i32 = 0;
    tk_text_to_int(t, &i32, &end, nullptr, lcid);
    uint16_t u16 = 0;
    tk_text_check_ushort(t, &u16, 0xFFFF, lcid);
    float f = 0;
    tk_text_check_float(t, &f, 0x2007FFF, 3, &dec, lcid);

    double date = 0;
    const char* dend = nullptr;
    int32_t dr = tk_text_to_date(t, &date, &dend, 0.25, lcid);
    if (dend) Check(dend >= t && dend <= t + text.size());
    if (dr >= 0) {
        Check(dr & 3);
        char out[256];
        tk_format_date(out, sizeof out, date, 0x1 | 0x2 | 0x4 | 0x10 | 0x1000000 | 0x2000000, lcid);
        Check(strlen(out) < sizeof out);
    }
    tk_text_check_date(t, &date, 0x1000000 | 0x1FFF, nullptr, 0, lcid);
    tk_text_is_number(t, 1 + (data[0] >> 3) % 4);

    // the same bytes as UTF-16 units
    std::u16string w;
    for (size_t i = 1; i + 1 < size; i += 2) w += static_cast<char16_t>(data[i] | (data[i + 1] << 8));
    w = w.c_str();
    const char16_t* wend = nullptr;
    tk_wtext_to_double(w.c_str(), &v, &wend, &dec, lcid);
    if (wend) Check(wend >= w.c_str() && wend <= w.c_str() + w.size());
    tk_wtext_to_date(w.c_str(), &date, &wend, 0, lcid);
    if (wend) Check(wend >= w.c_str() && wend <= w.c_str() + w.size());
    return 0;
}
