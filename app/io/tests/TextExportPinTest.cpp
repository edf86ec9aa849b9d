// The bytes of exported text files for the layouts, digits, kinds, markers,
// delimiters and regional forms a user can choose: fixed, so that a faster
// writer writes exactly what the slower one did.
#include <gtest/gtest.h>

#include <cfloat>
#include <cmath>
#include <cstdint>
#include <fstream>
#include <functional>
#include <sstream>
#include <string>
#include <vector>

#include "app/core/modFormatting.h"
#include "app/core/modTimeZone.h"
#include "app/io/TextExport.h"
#include "app/io/tests/IOTestSupport.h"
#include "app/model/modLoadshape.h"
#include "app/model/testing/MissingMark.h"
#include "platform/oleaut/Locale.h"
#include "platform/oleaut/OleDate.h"

using namespace textexport;

namespace pin {

// Holds a regional form for one scope. The destructor selects the empty name rather than the form
// that was current before, so nesting two of these would not bring the outer one back.
struct RegionalForm {
    explicit RegionalForm(const std::string& name) { Locale::SetCurrent(name); }
    ~RegionalForm() { Locale::SetCurrent(""); }
};

// Two 15-minute kW profiles over midnight and the spring change, New York time
// with daylight saving (the export writes local time), edge values and an
// inactive sample.
ProfileSet pinProfiles() {
    auto make = [](const std::string& title, const std::vector<double>& v) {
        auto p = std::make_shared<clsLoadshape>();
        p->Title1 = title;
        p->TimeZone(modTimeZone::LoadTimeZone("Eastern Standard Time"));
        p->ObserveDST(true);
        // 23 * 60 + 15 is 1395 minutes, and 1395 / 1440 of a day puts the first sample at 23:15 on
        // 13 March.
        p->StartTime(oledate::DateSerial(2010, 3, 13) + (23 * 60 + 15) / 1440.0);
        p->SampleRate(900);
        p->Units(iotest::unit("kW"));
        for (double x : v) p->AppendData(x, DemandFlag::Raw);
        return p;
    };
    // 13 samples: 23:15 to 1:45, then 3:00 to 3:15 after the skipped hour.
    auto a = make("North, main",
                  {1.0 / 3, 0.1 + 0.2, M, -1235.5678901234569, 1e-7, 123456.789, DBL_MIN, 0, 17.25, 1.5e300, -7, 8.5,
                   0.049999999999999996});
    // Both lists need 13 values to share the same stamps. The missing marks sit at different
    // places, third in a and seventh in b, so a row can hold a reading beside a gap.
    auto b = make("=cmd \"q\"", {5, 1e21, 7.125, -0.5, 2.0 / 3, 99.995, M, 1e-30, -DBL_MAX, 3, 4.94e-324, 12, 2.5});
    std::vector<int16_t> flags(13, 0);
    // Index 7 lines up with 1e-30, the eighth value of b.
    flags[7] = 1;
    b->CopyInactiveVectorIn(flags);
    return ProfileSet{a, b};
}

// Reads in binary so that the CR LF pairs reach the comparison untranslated, then cuts them off.
// For "a\r\nb\r\n" the cuts fall at 1 and 4, and at ends on 6, the size. Text after the last CR LF
// is not returned but fails the check. A file that cannot be opened gives no lines, so the
// caller's comparison has to catch it.
std::vector<std::string> fileLines(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream ss;
    ss << in.rdbuf();
    const std::string all = ss.str();
    std::vector<std::string> out;
    size_t at = 0;
    for (size_t e; (e = all.find("\r\n", at)) != std::string::npos; at = e + 2) out.push_back(all.substr(at, e - at));
    EXPECT_EQ(at, all.size()) << "every line ends in CR LF";
    return out;
}

// The entries in the included list fill these members by position, so their order here must match
// that list. The wanted lines carry no CR LF, because fileLines removes it.
struct Case {
    const char* name;
    const char* locale;
    std::function<void(Options&)> set;
    std::vector<std::string> want;
};

}  // namespace pin

TEST(TextExportPin, ExportedBytesForEveryChoice) {
    using namespace pin;
    iotest::installUnits();
    const std::string folder = testing_home::makeTempDir("textexportpin");
    const ProfileSet set = pinProfiles();
    const Case cases[] = {
#include "app/io/tests/TextExportPinCases.inc"
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        RegionalForm locale(c.locale);
        Options o;
        // Set before c.set runs, so a case can replace the list. Options are built anew in each
        // pass, which keeps one case's choices out of the next.
        o.visibleProperties = {modLoadshape::lpTitle1, modLoadshape::lpUnits, modLoadshape::lpSampleRate};
        c.set(o);
        const std::string path = folder + "/pin.txt";
        WriteTextFile(path, set, o);
        const std::vector<std::string> got = fileLines(path);
        EXPECT_EQ(got, c.want);
    }
}

// Every value, date and time of a long export is the text the program's
// formatters give for it, whatever digits and regional form.
TEST(TextExportPin, FieldsAreTheFormattersTexts) {
    using namespace pin;
    // 0.5, 2.5 and 0.125 are exact ties at 0, 0 and 2 digits, while 1.005 has no exact binary
    // form; 99.995 tests the carry towards 100.
    std::vector<double> v = {0.125, 0.5, 2.5, -2.5, 1.005, 99.995, 9.9999999, 999999.9995, 0.045, 1e-9, 5e-9, 123456789012.345,
                             4.94e-324, DBL_MIN, 1e300, -1e-300, 0.1 + 0.2, 1.0 / 3, -2.0 / 3, 1235.5678901234569, 0, -0.0};
    // A fixed spread of magnitudes and digits, the same every run.
    uint64_t x = 88172645463325252ull;
    // 96 * 400 quarter hours are 400 days from 1 January 2010, so the stamps cross both clock
    // changes of that year.
    while (v.size() < 96 * 400) {
        // The state must not start at zero: shifts and xors of zero stay zero.
        x ^= x << 13, x ^= x >> 7, x ^= x << 17;
        const double mantissa = static_cast<double>(x % 10000000000ull) / 1e9;
        // Gives -12 to 11: shifted bits worth 30 leave 6 after the remainder, hence 10 to the
        // power -6. The mantissa is below 10.
        const int exp = static_cast<int>((x >> 40) % 24) - 12;
        v.push_back(((x >> 63) ? -1 : 1) * mantissa * std::pow(10.0, exp));
    }
    auto p = std::make_shared<clsLoadshape>();
    p->TimeZone(modTimeZone::LoadTimeZone("Eastern Standard Time"));
    p->ObserveDST(true);
    p->StartTime(oledate::DateSerial(2010, 1, 1) + 15 / 1440.0);
    p->SampleRate(900);
    for (double y : v) p->AppendData(y, DemandFlag::Raw);
    for (const char* region : {"en_US", "de_DE"}) {
        RegionalForm locale(region);
        for (int digits : {0, 1, 2, 3, 5, 8}) {
            SCOPED_TRACE(testing::Message() << region << ", " << digits << " digits");
            Options o;
            // Without header and units lines, the sink's row count is also the sample number,
            // which starts at 1, while v starts at 0.
            o.header = o.units = false;
            o.digits = digits;
            o.delimiter = "|";
            int32_t row = 0, wrong = 0;
            LineSink sink = [&](const Line& line) {
                ++row;
                const double t = p->SampleTime(row);
                const double y = v[static_cast<size_t>(row - 1)];
                // The order is that of the line's fields: date, time, value. Stamps are rounded to
                // whole seconds first, so that a tiny error in the day fraction cannot show a
                // neighbouring second.
                const std::string want[] = {
                    modFormatting::FormatDateTimeText(Variant::Date(std::round(t * 86400) / 86400), 2),
                    modFormatting::FormatDateTimeText(Variant::Date(std::round(t * 86400) / 86400), 4),
                    modFormatting::FormatNumberText(Variant(y), digits, -2, -2, 0)};
                // The count rises on each mismatch, but just the first nine are printed; the check
                // after the export still sees the full number.
                for (size_t i = 0; i < 3; ++i)
                    if (line[i].text != want[i] && ++wrong < 10)
                        ADD_FAILURE() << "row " << row << " field " << i << ": " << line[i].text << " != " << want[i];
                return true;
            };
            WriteVertical(ProfileSet{p}, o, sink);
            // An export that stopped early would otherwise pass with no wrong fields.
            EXPECT_EQ(row, static_cast<int32_t>(v.size()));
            EXPECT_EQ(wrong, 0);
        }
    }
}
