// libFuzzer target for the text readers: numbers, Currency, Decimal and dates.
// The first byte picks the region ("0" en_US ... "7" nb_NO), the rest is the
// text. Besides crashes and undefined behaviour it checks that what reads back
// agrees with itself.
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "platform/oleaut/Locale.h"
#include "platform/oleaut/OleDate.h"
#include "platform/oleaut/RuntimeError.h"
#include "platform/oleaut/Variant.h"

namespace {

const char* const kRegions[] = {"en_US", "de_DE", "da_DK", "fi_FI", "fr_CA", "ar_EG", "ko_KR", "nb_NO"};

void Check(bool ok) {
    if (!ok) std::abort();
}

void Numbers(const std::string& text) {
    double d = 0;
    bool number = ParseNumber(text, d);
    Check(number == Variant(text).IsNumeric());
    try {
        Currency c = CCur(Variant(text));
        Check(number);
        // Written and read again, the amount stays the same.
        Check(CCur(Variant(CStr(Variant(c)))) == c);
        if (number) Check(std::fabs(c.ToDouble() - d) <= 0.5e-4 + std::fabs(d) * 1e-15);
    } catch (const RuntimeError& e) {
        Check(e.Number() == vberr::Overflow || (e.Number() == vberr::TypeMismatch && !number));
        Check(!number || std::fabs(d) >= 9e14);
    }
    try {
        Decimal x = CDec(Variant(text));
        Check(x.scale <= 28 && x.mantissa <= (static_cast<__int128>(1) << 96) - 1 &&
              -x.mantissa <= (static_cast<__int128>(1) << 96) - 1);
        Check(CDec(Variant(CStr(Variant(x)))) == x);
        if (number) Check(std::fabs(x.ToDouble() - d) <= 1e-28 + std::fabs(d) * 1e-14);
    } catch (const RuntimeError& e) {
        Check(e.Number() == vberr::Overflow || (e.Number() == vberr::TypeMismatch && !number));
        Check(!number || std::fabs(d) >= 7.9e28);
    }
}

void Dates(const std::string& text) {
    const Locale& L = Locale::Current();
    double d = 0;
    bool date = false;
    try {
        date = L.ParseDateTime(text, d);
    } catch (const RuntimeError&) {
        Check(false);  // a text that is no date answers false
    }
    if (!date) return;
    Check(oledate::InRange(d));
    // The program's own text of the date reads back to the same moment.
    std::string written = CStr(Variant::Date(d));
    double back = 0;
    Check(L.ParseDateTime(written, back));
    Check(std::fabs(oledate::ToLinearSeconds(back) - oledate::ToLinearSeconds(d)) < 0.5);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size == 0) return 0;
    static size_t current = sizeof kRegions / sizeof kRegions[0];
    size_t region = data[0] % (sizeof kRegions / sizeof kRegions[0]);
    if (region != current) {
        Locale::SetCurrent(kRegions[region]);
        current = region;
    }
    std::string text(reinterpret_cast<const char*>(data + 1), size - 1);
    Numbers(text);
    Dates(text);
    return 0;
}
