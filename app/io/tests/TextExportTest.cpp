// Writing profiles as text and workbooks: the layouts, quoting, daylight-
// saving days of a horizontal file, and export read back through a
// saved setup.
#include <gtest/gtest.h>

#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <sstream>

#include "app/core/modTimeZone.h"
#include "app/io/GtlFile.h"
#include "app/io/TextExport.h"
#include "app/io/TextImport.h"
#include "app/io/TextSpec.h"
#include "app/io/tests/IOTestSupport.h"
#include "app/model/modLoadshape.h"
#include "platform/oleaut/Locale.h"
#include "platform/oleaut/OleDate.h"
#include "platform/xlsx/Workbook.h"
#include "app/model/testing/MissingMark.h"

using namespace textexport;

namespace {

// The start is a day number with the time as its fraction, and the rate is in seconds. M in the
// list stands for a missing reading. Daylight saving is off unless asked for, so tests about clock
// changes must pass true.
clsLoadshapeRef profile(const std::string& title, double start, int rate, const std::vector<double>& v, bool dst = false) {
    auto p = std::make_shared<clsLoadshape>();
    p->Title1 = title;
    p->TimeZone(modTimeZone::LoadTimeZone("Eastern Standard Time"));
    p->StartTime(start);
    p->SampleRate(rate);
    p->ObserveDST(dst);
    for (double x : v) p->AppendData(x, DemandFlag::Raw);
    return p;
}

// Collects the lines in memory, joined with the delimiter of the same options, so layout tests
// need no file and see no line ends. A non-zero orientation selects the horizontal writer.
std::vector<std::string> lines(const ProfileSet& set, const Options& o) {
    std::vector<std::string> out;
    LineSink sink = [&](const Line& l) {
        out.push_back(TextLine(l, o.delimiter));
        return true;
    };
    if (o.orientation) WriteHorizontal(set, o, sink);
    else WriteVertical(set, o, sink);
    return out;
}

// Samples are numbered from 1, so the loop includes NumPoints itself. The round-trip tests compare
// two such lists element by element, so a missing sample has to come back as something equal to
// itself, which a NaN would not be.
std::vector<double> values(const clsLoadshape& p) {
    std::vector<double> v;
    for (int i = 1; i <= p.NumPoints(true, true); ++i) v.push_back(p.Data(i, DemandFlag::Raw, true));
    return v;
}

// The setup a user saves for an exported file: comma-delimited, quoted, the
// stamps read in New York's standard zone.
textspec::Spec exportedFileSpec(int orientation) {
    textspec::Spec spec;
    spec.delimiters = ",";
    spec.matchQuotes = spec.filterQuotes = true;
    spec.dataOrientation = orientation;
    spec.timeStampMethod = 0;
    spec.sampleRate = 900;
    spec.timeZone = "Eastern Standard Time";
    spec.observeDST = false;
    return spec;
}

// Reads a file back through the setup as stored and loaded again; the new profiles.
ProfileSet readBack(const std::string& path, const textspec::Spec& spec, textimport::FileResult& r) {
    textspec::Spec loaded;
    std::string error;
    // The setup goes through its stored form and back before use, so a setting lost in storing
    // shows up as a wrong import. If loading fails, the test is marked failed, the returned set is
    // empty and r is left as the caller passed it.
    if (!textspec::Load(textspec::Build(spec), loaded, error)) {
        ADD_FAILURE() << error;
        return {};
    }
    textimport::Options io;
    textspec::ToImportOptions(loaded, io);
    textimport::ProfileMatch match(0, 0, {}, nullptr);
    textimport::Reader reader(io, match, textimport::NewProfileKeys(io, 3));
    r = reader.ReadText(path, nullptr);
    // Has to come after ReadText, because the reader adds the new profiles to match while it
    // reads.
    return match.Created();
}

// The framework builds a new fixture object for each test, so changes to the options last for one
// test. Inside a test they carry over from one loop pass or export to the next.
class TextExport : public ::testing::Test {
protected:
    void SetUp() override {
        iotest::installUnits();
        folder = testing_home::makeTempDir("textexport");
        o.visibleProperties = {modLoadshape::lpTitle1};
    }
    std::string folder;
    Options o;
};

}  // namespace

// Two profiles of unequal length share one table. Five lines are expected: title, units and the
// three samples of the longer profile. The two empty fields that open the title line stand over
// the date and time columns.
TEST_F(TextExport, VerticalLayout) {
    double start = oledate::DateSerial(2010, 1, 1) + 15.0 / 1440;
    ProfileSet set{profile("North, main", start, 900, {1.5, M, 3}), profile("=cmd", start, 900, {4, 5})};
    o.digits = 2;
    auto got = lines(set, o);
    ASSERT_EQ(got.size(), 5u);
    EXPECT_EQ(got[0], ",,\"North, main\",\"'=cmd\"");
    EXPECT_EQ(got[2], "1/1/2010,00:15,1.50,4.00");
    EXPECT_EQ(got[3], "1/1/2010,00:30,,5.00");
    EXPECT_EQ(got[4], "1/1/2010,00:45,3.00,");  // past the shorter profile's end
    // WriteVertical has just written this same set, so a message from Incompatible does not stop
    // the writer; a caller has to ask and act on the answer.
    EXPECT_NE(Incompatible(set, 0), "");
    EXPECT_EQ(Incompatible(set, 1), "");
}

TEST_F(TextExport, Quoting) {
    // Each row gives a field's kind, text and number, then the delimiter and the expected result.
    // The kind decides about the guard: the text +1 gets an apostrophe, the number -2 and the
    // marker -99 do not. Apostrophes already in front of a formula sign gain one more, while 'tis
    // is quoted without one. The single byte E9 leaves as the two UTF-8 bytes C3 A9.
    struct Case {
        Field f;
        const char* delimiter;
        const char* want;
    } cases[] = {
        {{Field::Text, "a,b", 0}, ",", "\"a,b\""},
        {{Field::Text, "say \"hi\"", 0}, ",", "\"say \"\"hi\"\"\""},
        {{Field::Text, "two\nlines", 0}, "\t", "\"two\nlines\""},
        // The formula guard inside quotes, so the import does not take the apostrophe for a quote.
        {{Field::Text, "+1", 0}, ",", "\"'+1\""},
        {{Field::Text, "@x", 0}, ",", "\"'@x\""},
        {{Field::Text, "''-x", 0}, ",", "\"'''-x\""},
        {{Field::Text, "'tis", 0}, ",", "\"'tis\""},
        {{Field::Text, "O'Brien", 0}, ",", "O'Brien"},
        {{Field::Text, "Caf\xE9", 0}, ",", "Caf\xC3\xA9"},
        {{Field::Text, "plain", 0}, "", "\"plain\""},
        {{Field::Number, "1,5", 1.5}, ",", "\"1,5\""},  // decimal comma
        {{Field::Number, "-2", -2}, ",", "-2"},
        {{Field::Missing, "-99", 0}, ",", "-99"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.want);
        // The line holds one field, so no delimiter is written; it matters here just for deciding
        // whether the field needs quotes.
        EXPECT_EQ(TextLine({c.f}, c.delimiter), c.want);
    }
}

// A horizontal day has 96 value places whatever the clock does. The spring day has 23 hours, hence
// 92 samples and four places left empty; the autumn day has 25 hours, hence 100 samples, of which
// eight must share four places.
TEST_F(TextExport, HorizontalDaylightSavingDays) {
    // 14 March and 7 November 2010 in New York, 15-minute data.
    double start = oledate::DateSerial(2010, 3, 14) + 15.0 / 1440;
    // No reading is missing, so a run of empty fields can come just from the skipped hour.
    std::vector<double> v(92, 1.0);
    auto spring = profile("S", start, 900, v, true);
    o.header = o.units = false;
    o.digits = 0;
    o.orientation = 1;
    o.timestamp = true;
    auto got = lines(ProfileSet{spring}, o);
    ASSERT_GE(got.size(), 1u);
    std::string day = got[0];
    EXPECT_EQ(std::count(day.begin(), day.end(), ','), 96);  // the date and 96 values
    EXPECT_NE(day.find(",,,,,"), std::string::npos);        // four missing at the skipped hour

    double autumn = oledate::DateSerial(2010, 11, 7) + 15.0 / 1440;
    std::vector<double> w(100);
    // The value is the sample's index from 0, so an output field tells which samples went into it.
    for (size_t i = 0; i < w.size(); ++i) w[i] = static_cast<double>(i);
    w[4 + 4] = M;  // the second pass of 1:00-1:15 is missing
    auto fall = profile("F", autumn, 900, w, true);
    got = lines(ProfileSet{fall}, o);
    ASSERT_GE(got.size(), 1u);
    std::istringstream in(got[0]);
    std::vector<std::string> f;
    // Field 0 is the date and field k ends k quarter hours after midnight, so field 5 is 01:15.
    // Splitting at bare commas works because no field here is quoted.
    for (std::string x; std::getline(in, x, ',');) f.push_back(x);
    ASSERT_EQ(f.size(), 97u);
    // 1:15 is the first sample of the repeated hour (sample 5 and 9).
    EXPECT_EQ(f[5], "");   // average with a missing sample is missing
    // The values at indexes 5 and 9 are the two readings stamped 01:30, and their mean is 7.
    EXPECT_EQ(f[6], "7");  // (5 + 9) / 2
    // Field 9 is 02:15, reached after 8 places but 12 samples, so it holds the value at index 12.
    EXPECT_EQ(f[9], "12");  // after the hour: sample 12 ... the second pass skipped
}

TEST_F(TextExport, ReadsBackThroughAStoredSpecification) {
    double start = oledate::DateSerial(2010, 6, 1) + 15.0 / 1440;
    std::vector<double> v;
    // Multiples of 0.125 need at most three decimals, such as 0.625 for i = 5. Three export digits
    // therefore lose nothing, and the values can be compared exactly at the end. Missing readings
    // fall at i = 3, 10, 17 and so on; the first and last readings are real.
    for (int i = 0; i < 96 * 3; ++i) v.push_back(i % 7 == 3 ? M : i * 0.125);
    // The comma forces quotes around the title and the apostrophes lie inside them, so both must
    // survive the import.
    auto src = profile("Meter 'A', east", start, 900, v);
    for (int orientation : {0, 1}) {
        SCOPED_TRACE(orientation);
        o.orientation = orientation;
        o.digits = 3;  // the values' own digits
        std::string path = folder + "/out.csv";
        WriteTextFile(path, ProfileSet{src}, o);

        textspec::Spec spec = exportedFileSpec(orientation);
        // The contents lists follow the order in which the export writes. A vertical file has two
        // header lines, title and units, and two stamp columns before the values. A horizontal
        // file has title, units and date in front of the values on the same line, so three column
        // entries do.
        if (orientation == 0) {
            spec.rowContents = {modLoadshape::lpTitle1, -1};
            spec.columnContents = {1, 2};
        } else {
            spec.columnContents = {modLoadshape::lpTitle1, -1, -3};
        }
        textimport::FileResult r;
        ProfileSet created = readBack(path, spec, r);
        EXPECT_EQ(r.skipped, 0);
        // Stops the test here when nothing was created, since the next line takes the first
        // profile without looking.
        ASSERT_EQ(created.Count(), 1);
        const clsLoadshape& got = *created.Item(1);
        EXPECT_EQ(got.Title1, src->Title1);
        EXPECT_DOUBLE_EQ(got.StartTime(), start);
        EXPECT_EQ(got.TimeZone()->StandardName, "Eastern Standard Time");
        EXPECT_EQ(values(got), values(*src));
    }
}

TEST_F(TextExport, WorkbookCellsAreNumbersAndDates) {
    double start = oledate::DateSerial(2010, 1, 1) + 15.0 / 1440;
    auto p = profile("=T", start, 900, {1.25, M, 3});
    o.missingText = "";
    std::string path = folder + "/out.xlsx";
    {
        // Puts plain text under the target name first, so the export has to replace a file that is
        // no workbook.
        std::ofstream(path) << "old";
    }
    WriteWorkbook(path, ProfileSet{p}, o);
    xlsx::Sheet s = xlsx::ReadSheet(path, xlsx::SheetRef::At(0));
    // Title, units and three samples make five rows. Cells are addressed by row and column from 0,
    // and the first profile stands in column 2, after date and time.
    ASSERT_EQ(s.rows, 5);
    EXPECT_EQ(s.at(0, 2).text, "=T");  // a text cell, never a formula
    EXPECT_EQ(s.at(2, 0).kind, xlsx::Kind::Date);
    // The stamp is split over two cells: column 0 holds the whole day and column 1 the fraction,
    // 15 / 1440 for 00:15.
    EXPECT_DOUBLE_EQ(s.at(2, 0).number, oledate::DateSerial(2010, 1, 1));
    EXPECT_NEAR(s.at(2, 1).number, 15.0 / 1440, 1e-12);
    EXPECT_EQ(s.at(2, 2).kind, xlsx::Kind::Number);
    EXPECT_EQ(s.at(2, 2).number, 1.25);
    EXPECT_EQ(s.at(3, 2).kind, xlsx::Kind::Empty);
}

// Numbers are number cells, the header's too; a missing value is an empty cell
// or the marker chosen for it, a number when the marker reads as one.
TEST_F(TextExport, WorkbookMarkersAndHeaderNumbersAreNumberCells) {
    double start = oledate::DateSerial(2010, 1, 1) + 15.0 / 1440;
    auto p = profile("-T", start, 900, {1.25, M, 3});
    p->Weight = 2.5;
    p->Stratum = 7;
    o.visibleProperties = {modLoadshape::lpTitle1, modLoadshape::lpWeight, modLoadshape::lpStratum,
                           modLoadshape::lpPeakDemand};
    // The number matters just where the kind is Number; in the other rows it fills the place.
    const struct {
        const char* marker;
        xlsx::Kind kind;
        double number;
    } markers[] = {{"-99", xlsx::Kind::Number, -99}, {"0", xlsx::Kind::Number, 0}, {"n/a", xlsx::Kind::Text, 0},
                   {"", xlsx::Kind::Empty, 0}};
    for (int orientation : {0, 1}) {
        for (const auto& m : markers) {
            SCOPED_TRACE(testing::Message() << "orientation " << orientation << ", marker '" << m.marker << "'");
            o.orientation = orientation;
            o.missingText = m.marker;
            const std::string path = folder + "/marks.xlsx";
            WriteWorkbook(path, ProfileSet{p}, o);
            xlsx::Sheet s = xlsx::ReadSheet(path, xlsx::SheetRef::At(0));
            // Vertical: header lines down column 2, the missing value at line 6;
            // horizontal: header columns along line 0, then units, date and the values.
            auto cellOf = [&](int k) -> const xlsx::Cell& { return orientation == 0 ? s.at(k, 2) : s.at(0, k); };
            EXPECT_EQ(cellOf(0).kind, xlsx::Kind::Text);
            EXPECT_EQ(cellOf(0).text, "-T");
            // The peak is asked from the profile itself, so the test checks the cell's kind and
            // value without fixing how a peak is worked out.
            const double header[] = {2.5, 7, p->Peak(DemandFlag::Demand)};  // weight, stratum, peak demand
            for (int k = 1; k <= 3; ++k) {
                EXPECT_EQ(cellOf(k).kind, xlsx::Kind::Number) << k;
                EXPECT_EQ(cellOf(k).number, header[k - 1]) << k;
            }
            const xlsx::Cell& missing = orientation == 0 ? s.at(6, 2) : s.at(0, 7);
            EXPECT_EQ(missing.kind, m.kind);
            if (m.kind == xlsx::Kind::Number) {
                EXPECT_EQ(missing.number, m.number);
            }
            if (m.kind == xlsx::Kind::Text) {
                EXPECT_EQ(missing.text, m.marker);
            }
        }
    }
    // A text file writes the header numbers as the labels show them, unguarded.
    o.orientation = 0;
    // The loop leaves its last marker and orientation in the options, so both are set again before
    // the text export.
    o.missingText = "-99";
    o.delimiter = ";";
    auto got = lines(ProfileSet{p}, o);
    ASSERT_GE(got.size(), 7u);
    // The same title that is a plain -T in the workbook cell gets an apostrophe and quotes in
    // text.
    EXPECT_EQ(got[0], ";;\"'-T\"");
    // Taking the rest from the last semicolon shows the marker bare, with neither quotes nor
    // apostrophe.
    EXPECT_EQ(got[6].substr(got[6].rfind(';')), ";-99");
}

TEST_F(TextExport, AZoneOrAUnitInTheHeaderIsWrittenByItsName) {
    double start = oledate::DateSerial(2010, 1, 1) + 15.0 / 1440;
    auto p = profile("T", start, 900, {1, 2});
    p->Units(iotest::unit("kW"));
    o.visibleProperties = {modLoadshape::lpTitle1, modLoadshape::lpTimeZone, modLoadshape::lpUnits};
    // The units line is switched off, so the kW found below comes from the header property and not
    // from that line.
    o.units = false;
    for (int orientation : {0, 1}) {
        SCOPED_TRACE(orientation);
        o.orientation = orientation;
        o.delimiter = ";";
        auto got = lines(ProfileSet{p}, o);
        // Vertically each of the three properties has its own line; horizontally they all stand at
        // the front of the first line.
        ASSERT_GE(got.size(), orientation == 0 ? 3u : 1u);
        const std::string zone = p->TimeZone()->DisplayName;
        if (orientation == 0) {
            EXPECT_EQ(got[1], ";;" + zone);
            EXPECT_EQ(got[2], ";;kW");
        } else {
            // A reverse search limited to position 0 finds the text just when the line begins with
            // it.
            EXPECT_EQ(got[0].rfind("T;" + zone + ";kW;", 0), 0u) << got[0];
        }
    }
    // The file and the workbook are written.
    EXPECT_NO_THROW(WriteTextFile(folder + "/zone.csv", ProfileSet{p}, o));
    EXPECT_NO_THROW(WriteWorkbook(folder + "/zone.xlsx", ProfileSet{p}, o));
}

// A digit count of -1 selects the automatic form. Header, units and stamps are off, so each line
// is one bare number that can be parsed whole and matched to v by index.
TEST_F(TextExport, AutomaticDigitsWriteTheShortestTextThatReadsBack) {
    const std::vector<double> v = {476.97, 0.1 + 0.2, 1.0 / 3, 12345678.9, -0.000123456789, 1e-30, 2.5e20, 0, 7};
    double start = oledate::DateSerial(2010, 1, 1) + 15.0 / 1440;
    auto p = profile("T", start, 900, v);
    o.header = o.units = o.timestamp = false;
    o.digits = -1;
    auto got = lines(ProfileSet{p}, o);
    ASSERT_EQ(got.size(), v.size());
    EXPECT_EQ(got[0], "476.97");
    EXPECT_EQ(got[7], "0");
    EXPECT_EQ(got[8], "7");
    for (size_t i = 0; i < v.size(); ++i) {
        double back = 0;
        ASSERT_TRUE(iocommon::ParseFixedNumber(got[i], back)) << got[i];
        // Exact equality is meant here: 0.1 + 0.2 must not come back as 0.3, which is a different
        // double.
        EXPECT_EQ(back, v[i]) << got[i];
        // The limit rules out long runs of zeros: 1e-30 written out in full would take 32
        // characters.
        EXPECT_LE(got[i].size(), 24u) << got[i];
    }
    // With a decimal comma, the regional sign; a chosen digit count still rounds.
    o.delimiter = ";";
    Locale::SetCurrent("de_DE");
    EXPECT_EQ(lines(ProfileSet{p}, o)[0], "476,97");
    o.digits = 1;
    EXPECT_EQ(lines(ProfileSet{p}, o)[0], "477,0");
    // The region is shared by the whole process and is put back by hand. The checks before it are
    // EXPECT, which carry on after a failure, so this line is still reached.
    Locale::SetCurrent("");
    EXPECT_EQ(lines(ProfileSet{p}, o)[0], "477.0");
}

// Unlike the horizontal layout, which averages the two passes into one place, the vertical layout
// gives each sample its own line. The 25-hour day therefore yields 100 lines, and the same stamp
// may occur twice.
TEST_F(TextExport, TheRepeatedAutumnHourIsWrittenWithBothPassesValues) {
    // 7 November 2010 in New York: 01:00-02:00 passes twice (samples 5-8 and 9-12).
    double start = oledate::DateSerial(2010, 11, 7) + 15.0 / 1440;
    std::vector<double> w(100);
    for (size_t i = 0; i < w.size(); ++i) w[i] = 100.0 + static_cast<double>(i);
    auto fall = profile("F", start, 900, w, true);
    o.header = o.units = false;
    o.digits = 0;
    // A reading dropped in the repeated hour would show as -99 and fail the comparison, since the
    // values run from 100 to 199.
    o.missingText = "-99";
    auto got = lines(ProfileSet{fall}, o);
    ASSERT_EQ(got.size(), w.size());
    for (size_t i = 0; i < got.size(); ++i) {
        const std::string value = got[i].substr(got[i].rfind(',') + 1);
        EXPECT_EQ(value, std::to_string(100 + i)) << got[i];
    }
    // Both passes carry the wall-clock stamps of the hour.
    EXPECT_EQ(got[4], "11/7/2010,01:15,104");
    EXPECT_EQ(got[8], "11/7/2010,01:15,108");
    // Index 12 is the first sample after both passes: four up to 01:00, then eight in the repeated
    // hour.
    EXPECT_EQ(got[12], "11/7/2010,02:15,112");
}

TEST_F(TextExport, TheRepeatedAutumnHourSurvivesARoundTrip) {
    // Export then import again with the stamps read: every reading of both
    // passes of the repeated hour comes back, none is replaced by a missing mark.
    double start = oledate::DateSerial(2010, 11, 6) + 15.0 / 1440;
    // The 288 samples begin a day early, so the repeated hour lies in the middle at indexes 100 to
    // 107, with ordinary readings on both sides. Values from 100 to 387 cannot be confused with
    // the marker -99.
    std::vector<double> w(96 * 3);
    for (size_t i = 0; i < w.size(); ++i) w[i] = 100.0 + static_cast<double>(i);
    // One real gap shows that the marker is read back as missing, not as the number -99.
    w[10] = M;
    auto fall = profile("Fall", start, 900, w, true);
    o.digits = 0;
    o.missingText = "-99";
    const std::string path = folder + "/fall.csv";
    WriteTextFile(path, ProfileSet{fall}, o);

    textspec::Spec spec = exportedFileSpec(0);
    // The file carries wall-clock stamps, so the import must apply daylight saving as well; the
    // shared setup has it off.
    spec.observeDST = true;
    spec.missingData = true;
    spec.missingDataValue = "-99";
    spec.rowContents = {modLoadshape::lpTitle1, -1};
    spec.columnContents = {1, 2};
    textimport::FileResult r;
    ProfileSet created = readBack(path, spec, r);
    EXPECT_EQ(r.skipped, 0);
    // The second pass repeats the stamp texts of the first, yet must not be counted as repeated
    // samples.
    EXPECT_EQ(r.repeated, 0);
    ASSERT_EQ(created.Count(), 1);
    const clsLoadshape& got = *created.Item(1);
    EXPECT_DOUBLE_EQ(got.StartTime(), start);
    EXPECT_EQ(values(got), values(*fall));
}

namespace {

// Returns the raw bytes. A file that cannot be opened gives an empty text and no error.
std::string slurp(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

// A process id that no process holds any more.
pid_t deadProcess() {
    pid_t child = ::fork();
    // Leaves through _exit so that the child does not run the test program's exit handlers or
    // flush output buffers copied from the parent.
    if (child == 0) ::_exit(0);
    // Waiting removes the ended child from the process table; until then its id would still count
    // as existing.
    int status = 0;
    ::waitpid(child, &status, 0);
    return child;
}

}  // namespace

TEST_F(TextExport, APlantedLinkAtTheOldTemporaryNameIsNeverFollowed) {
    namespace fs = std::filesystem;
    double start = oledate::DateSerial(2010, 1, 1) + 15.0 / 1440;
    auto p = profile("T", start, 900, {1, 2});
    const std::string victim = folder + "/victim.txt", path = folder + "/out.csv";
    { std::ofstream(victim) << "precious"; }
    // Opening this name for writing would follow the link and empty the victim file.
    fs::create_symlink(victim, path + ".~tmp");
    WriteTextFile(path, ProfileSet{p}, o);
    EXPECT_EQ(slurp(victim), "precious");
    // is_symlink looks at the name itself, so this also catches a link that was renamed onto the
    // target.
    EXPECT_FALSE(fs::is_symlink(path));
    EXPECT_NE(slurp(path).find("1/1/2010,00:15,1"), std::string::npos);
}

TEST_F(TextExport, AnExportOverAPrivateFileKeepsItPrivate) {
    namespace fs = std::filesystem;
    double start = oledate::DateSerial(2010, 1, 1) + 15.0 / 1440;
    auto p = profile("T", start, 900, {1, 2});
    const std::string path = folder + "/private.csv";
    { std::ofstream(path) << "old"; }
    // Sets the mode explicitly, because the one a new file gets depends on the process's umask. An
    // export that puts a new file in place of the old one has to carry this mode over.
    fs::permissions(path, fs::perms::owner_read | fs::perms::owner_write);
    WriteTextFile(path, ProfileSet{p}, o);
    EXPECT_EQ(fs::status(path).permissions() & fs::perms::all, fs::perms::owner_read | fs::perms::owner_write);
    EXPECT_NE(slurp(path), "old");
}

// Leftovers are recognised by name: a dot, the target's name, a process id, a number and .tmp, in
// the target's folder. Both writers, for text and for the document, must remove the same ones.
TEST_F(TextExport, TheExportAndTheDocumentSaveRemoveWhatAKilledSaveLeftBehind) {
    namespace fs = std::filesystem;
    double start = oledate::DateSerial(2010, 1, 1) + 15.0 / 1440;
    auto p = profile("T", start, 900, {1, 2});
    const pid_t dead = deadProcess();
    for (const std::string name : {"out.csv", "doc.gtl"}) {
        SCOPED_TRACE(name);
        const std::string path = folder + "/" + name;
        const std::string killed = folder + "/." + name + "." + std::to_string(dead) + ".7.tmp";
        // Carries this process's own id with a high number, and is expected to go although the
        // process is running.
        const std::string mine = folder + "/." + name + "." + std::to_string(::getpid()) + ".999999.tmp";
        // The parent process stays alive while the test runs, so its id stands for another writer
        // still at work.
        const std::string live = folder + "/." + name + "." + std::to_string(::getppid()) + ".1.tmp";
        const std::string other = folder + "/." + name + ".backup.tmp";
        const std::string link = folder + "/." + name + "." + std::to_string(dead) + ".8.tmp";
        for (const auto& f : {killed, mine, live, other}) std::ofstream(f) << "x";
        // The link's target does not exist. It matches the name pattern with a dead id, yet must
        // stay, and is checked with is_symlink because exists would follow it and report false.
        fs::create_symlink(folder + "/" + name + ".target", link);
        if (name == "doc.gtl") gtlfile::Write(path, ProfileSet{p}, nullptr);
        else WriteTextFile(path, ProfileSet{p}, o);
        EXPECT_FALSE(fs::exists(killed));
        EXPECT_FALSE(fs::exists(mine));
        EXPECT_TRUE(fs::exists(live));   // its writer still runs
        EXPECT_TRUE(fs::exists(other));  // not our pattern
        EXPECT_TRUE(fs::is_symlink(link));
        EXPECT_TRUE(fs::exists(path));
    }
}
