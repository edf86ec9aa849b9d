// Reading delimited text and worksheets into profiles: vertical and
// horizontal layouts, read and calculated time stamps, missing values,
// property rows, skipped rows, and a ten-year file read whole.
#include <gtest/gtest.h>

#include "app/io/TextImport.h"
#include "app/io/TextSpec.h"
#include "app/core/clsTimeZone.h"
#include "app/io/tests/BigCsv.h"
#include "app/io/tests/IOTestSupport.h"
#include "app/model/modLoadshape.h"
#include "platform/oleaut/OleDate.h"
#include "platform/oleaut/Locale.h"
#include "platform/xlsx/Workbook.h"
#include "app/model/testing/MissingMark.h"

using namespace textimport;

namespace {

// Small delimited texts and in-memory worksheets go through a Reader, and the profiles it makes
// are compared with values worked out by hand. A test first fills the fixture's options o, then
// calls read, which writes the text to a file, builds the profile keys and the Reader from o, and
// returns what the ProfileMatch created; values then flattens a profile for comparison. Options
// set after read have no effect on its result. Worksheet and appending tests build the Reader
// themselves, since they need a sheet, a match or keys of their own. Times are day serials, so
// minuteAt adds 15/1440 for a quarter past midnight.
double minuteAt(int y, int mo, int d, int h = 0, int mi = 0) {
    return oledate::DateSerial(y, mo, d) + (h * 60 + mi) / 1440.0;
}

// gtest makes a new fixture for each test, so o starts from the same state there. Within one test
// o persists: a loop that calls read several times carries over whatever the earlier passes set.
class TextImport : public ::testing::Test {
protected:
    void SetUp() override {
        iotest::installUnits();
        folder = testing_home::makeTempDir("textimport");
        o.delimiters = ",";
        o.matchQuotes = o.filterQuotes = true;
        o.observeDST = false;
    }
    // The columns argument counts the stamp columns too: a stamp and three series make 4. Without
    // a match from the caller a local one is used, which has no open profiles, so everything read
    // lands in Created. Each call overwrites in.csv in the test's folder.
    ProfileSet read(const std::string& text, int columns, FileResult* result = nullptr, ProfileMatch* match = nullptr) {
        std::string path = iotest::writeFile(folder, "in.csv", text);
        ProfileMatch own(0, 0, {}, nullptr);
        ProfileMatch& m = match ? *match : own;
        Reader reader(o, m, NewProfileKeys(o, columns));
        FileResult r = reader.ReadText(path, nullptr);
        if (result) *result = r;
        return m.Created();
    }
    // Samples are numbered from 1, not 0. Gaps come out as the missing mark, so an expected list
    // has to name them with M.
    static std::vector<double> values(const clsLoadshape& p) {
        std::vector<double> v;
        for (int i = 1; i <= p.NumPoints(true, true); ++i) v.push_back(p.Data(i, DemandFlag::Raw, true));
        return v;
    }
    std::string folder;
    textimport::Options o;
};

}  // namespace

// Row and column numbers in the options count from 1. The title row gives no sample. A word that
// is no number (n/a) and an empty last field both become M in their own place, so the later values
// of the column do not move up. The rate of 900 seconds follows from the stamps, which are 15
// minutes apart.
TEST_F(TextImport, VerticalByTimeStampsWithATitleRow) {
    o.timeStampMethod = 0;
    o.rowContents[1] = modLoadshape::lpTitle1;
    o.columnContents[1] = content::DateTime;
    ProfileSet got = read("Stamp,North,South,East\r\n"
                          "01/01/2010 00:15,1,2,3\r\n"
                          "01/01/2010 00:30,4,n/a,6\r\n"
                          "01/01/2010 00:45,7,8,\r\n",
                          4);
    ASSERT_EQ(got.Count(), 3);
    const char* titles[] = {"North", "South", "East"};
    // One list per column, so the text's rows read downwards here: South is 2, n/a, 8 and gives 2,
    // M, 8.
    std::vector<std::vector<double>> want = {{1, 4, 7}, {2, M, 8}, {3, 6, M}};
    for (long i = 1; i <= 3; ++i) {
        const clsLoadshape& p = *got.Item(i);
        SCOPED_TRACE(i);
        EXPECT_EQ(p.Title1, titles[i - 1]);
        EXPECT_DOUBLE_EQ(p.StartTime(), minuteAt(2010, 1, 1, 0, 15));
        EXPECT_EQ(p.SampleRate(), 900);
        EXPECT_EQ(values(p), want[static_cast<size_t>(i - 1)]);
    }
}

// The start and the 1800-second step come from the options, so the words in the first column
// neither skip a row nor become values. The column still counts as a stamp column, which is why
// two columns give one profile. Unlike the horizontal days further down, the first sample stays at
// the chosen start for both measurement types.
TEST_F(TextImport, CalculatedStampsStartAtTheChosenTimeForEitherMeasurementType) {
    for (int mt : {0, 1}) {
        SCOPED_TRACE(mt);
        o.timeStampMethod = 1;
        o.startTime = minuteAt(2011, 5, 2, 0, 0);
        o.sampleRate = 1800;
        o.measurementType = mt;
        o.columnContents[1] = content::DateTime;  // not read under this method
        ProfileSet got = read("garbage,5\r\nmore,6\r\n", 2);
        ASSERT_EQ(got.Count(), 1);
        const clsLoadshape& p = *got.Item(1);
        EXPECT_DOUBLE_EQ(p.StartTime(), o.startTime);
        EXPECT_DOUBLE_EQ(p.SampleTime(1), o.startTime);
        EXPECT_EQ(p.SampleRate(), 1800);
        EXPECT_EQ(p.MeasurementType(), mt);
        EXPECT_EQ(values(p), (std::vector<double>{5, 6}));
    }
}

// The marker is compared as a number: with -99 chosen, the field -99.0 is missing too. ON is no
// number and is missing under either marker, as no event data are asked for.
TEST_F(TextImport, MissingMarkerAndWords) {
    struct Case {
        const char* marker;
        std::vector<double> want;
    } cases[] = {
        {"-99", {M, M, 1.5, M, M}},
        {"x", {-99, -99, 1.5, M, M}},  // a marker that is no number marks nothing
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.marker);
        o.missingData = true;
        o.missingDataValue = c.marker;
        ProfileSet got = read("-99\n-99.0\n1.5\nON\n\n", 1);
        ASSERT_EQ(got.Count(), 1);
        // The empty line has no field and gives no value.
        std::vector<double> want = c.want;
        // The lists hold five entries for five lines, the last standing for the empty line. It is
        // taken off, so four values are compared.
        want.pop_back();
        EXPECT_EQ(values(*got.Item(1)), want);
    }
}

// Event words match without regard to letter case or surrounding spaces, so " on " and On both
// give 2. A word that is neither the on nor the off text, such as open, is missing, while plain
// numbers still read as numbers. The marker and the off text are left at the setup's defaults,
// which take -99 as missing and OFF as the off text.
TEST_F(TextImport, EventTextsReadAsTheirValuesInVerticalDataOnly) {
    const std::string text = "OFF\n on \nOn\nopen\n7\n-99\n";
    struct Case {
        const char* what;
        bool events;
        int orientation;
        const char* on;
        std::vector<double> want;
    } cases[] = {
        {"events", true, 0, "ON", {0.5, 2, 2, M, 7, M}},
        {"off", false, 0, "ON", {M, M, M, M, 7, M}},
        {"an empty on text matches nothing", true, 0, "", {0.5, M, M, M, 7, M}},
        // Horizontal data are never events: one row of six values.
        {"horizontal", true, 1, "ON", {M, M, M, M, 7, M}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // As a saved setup hands them to the reader.
        textspec::Spec spec;
        spec.delimiters = c.orientation ? "|" : ",";
        spec.eventData = c.events;
        spec.dataOrientation = c.orientation;
        spec.onString = c.on;
        spec.onValue = 2;
        spec.offValue = 0.5;
        spec.missingData = true;
        spec.startTime = minuteAt(2010, 1, 1);
        // 14400 seconds are four hours, so six values fill exactly one day (6 x 14400 = 86400) and
        // the horizontal case needs a single row.
        spec.sampleRate = 14400;
        textspec::ToImportOptions(spec, o);
        ProfileSet got = read(c.orientation ? "OFF| on |On|open|7|-99\n" : text, c.orientation ? 6 : 1);
        ASSERT_EQ(got.Count(), 1);
        EXPECT_EQ(values(*got.Item(1)), c.want);
    }
}

// 12:00:00 PM has to read as noon for the second row to follow 11:45. The last step is an hour,
// yet the rate stays at the 15 minutes of the other steps, so 12:30, 12:45 and 1:00 PM are filled
// with M before the 5.
TEST_F(TextImport, TwelveHourTimesReadByTheDialogsDefaultFormats) {
    o.timeStampMethod = 0;
    o.columnContents[1] = content::Date;
    o.columnContents[2] = content::Time;
    o.dateFormat = "MM/DD/YYYY";
    o.timeFormat = "HH:NN:SS TT";
    ProfileSet got = read("03/01/2010,11:45:00 AM,1\n"
                          "03/01/2010,12:00:00 PM,2\n"
                          "03/01/2010,12:15:00 PM,3\n"
                          "03/01/2010,01:15:00 PM,5\n",
                          3);
    ASSERT_EQ(got.Count(), 1);
    const clsLoadshape& p = *got.Item(1);
    // A tolerance of 1e-9 days is less than a tenth of a millisecond; it absorbs the rounding of
    // fractions of a day.
    EXPECT_NEAR(p.StartTime(), minuteAt(2010, 3, 1, 11, 45), 1e-9);
    EXPECT_EQ(p.SampleRate(), 900);
    EXPECT_EQ(values(p), (std::vector<double>{1, 2, 3, M, M, M, 5}));
}

// The row count includes the skipped row, and skipped rows are listed by their number from 1. The
// 3 is dropped with its row, but its time is not lost: the rows at 0:30 and 1:00 leave a gap at
// 0:45, which is filled with M.
TEST_F(TextImport, ARowWhoseStampDoesNotReadIsSkippedAndCounted) {
    o.timeStampMethod = 0;
    o.columnContents[1] = content::Date;
    o.columnContents[2] = content::Time;
    FileResult r;
    ProfileSet got = read("1/1/2010,0:15,1\n"
                          "1/1/2010,0:30,2\n"
                          "not a date,0:45,3\n"
                          "1/1/2010,1:00,4\n",
                          3, &r);
    EXPECT_EQ(r.rows, 4);
    EXPECT_EQ(r.skipped, 1);
    EXPECT_EQ(r.firstSkipped, (std::vector<long>{3}));
    ASSERT_EQ(got.Count(), 1);
    EXPECT_EQ(values(*got.Item(1)), (std::vector<double>{1, 2, M, 4}));
}

TEST_F(TextImport, BothPassesOfTheRepeatedAutumnHourAreKept) {
    // New York (the tests' zone) repeats 01:00-02:00 on 7 November 2010.
    o.timeStampMethod = 0;
    o.observeDST = true;
    o.columnContents[1] = content::DateTime;
    for (int mt : {0, 1}) {
        SCOPED_TRACE(mt);
        o.measurementType = mt;
        FileResult r;
        // The two rows at 1:00 become two samples an hour apart that show the same clock time. The
        // last row goes back to 1:00 when both instants are taken, so its 9 is dropped and row 6
        // is counted as repeated, not as skipped.
        ProfileSet got = read("11/7/2010 0:00,1\n"
                              "11/7/2010 1:00,2\n"
                              "11/7/2010 1:00,3\n"
                              "11/7/2010 2:00,4\n"
                              "11/7/2010 3:00,5\n"
                              "11/7/2010 1:00,9\n",
                              2, &r);
        ASSERT_EQ(got.Count(), 1);
        const clsLoadshape& p = *got.Item(1);
        EXPECT_EQ(p.SampleRate(), 3600);
        EXPECT_EQ(values(p), (std::vector<double>{1, 2, 3, 4, 5}));
        EXPECT_NEAR(p.SampleTime(2), minuteAt(2010, 11, 7, 1), 1e-9);
        EXPECT_NEAR(p.SampleTime(3), minuteAt(2010, 11, 7, 1), 1e-9);
        // A third reading of the time is no instant of its own.
        EXPECT_EQ(r.skipped, 0);
        EXPECT_EQ(r.repeated, 1);
        EXPECT_EQ(r.firstRepeated, (std::vector<long>{6}));
    }
    // Without daylight saving the clock repeats nothing: the later reading replaces.
    o.observeDST = false;
    // The loop left the measurement type at 1. With one 1:00 in the day, the 3 takes the place of
    // the 2, and that replacement is not counted as repeated.
    o.measurementType = 0;
    FileResult r;
    ProfileSet got = read("11/7/2010 0:00,1\n11/7/2010 1:00,2\n11/7/2010 1:00,3\n11/7/2010 2:00,4\n", 2, &r);
    ASSERT_EQ(got.Count(), 1);
    EXPECT_EQ(values(*got.Item(1)), (std::vector<double>{1, 3, 4}));
    EXPECT_EQ(r.repeated, 0);
}

// 96 values of 900 seconds make one day. Type 1 stamps an interval at its end, so the day runs
// from 0:15 to the next midnight; type 0 stamps the start, so it runs from 0:00 to 23:45. The 97
// columns are the date and the 96 values.
TEST_F(TextImport, HorizontalDaysByTheirDateWithEitherStamping) {
    o.orientation = 1;
    o.timeStampMethod = 0;
    o.sampleRate = 900;
    o.columnContents[1] = content::Day;
    std::string line = "3/1/2010";
    for (int i = 1; i <= 96; ++i) line.append(",").append(std::to_string(i));
    line += "\r\n";
    for (int mt : {1, 0}) {
        SCOPED_TRACE(mt);
        o.measurementType = mt;
        ProfileSet got = read(line, 97);
        ASSERT_EQ(got.Count(), 1);
        const clsLoadshape& p = *got.Item(1);
        EXPECT_EQ(p.NumPoints(true, true), 96);
        EXPECT_NEAR(p.SampleTime(1), mt ? minuteAt(2010, 3, 1, 0, 15) : minuteAt(2010, 3, 1), 1e-9);
        EXPECT_NEAR(p.SampleTime(96), mt ? minuteAt(2010, 3, 2) : minuteAt(2010, 3, 1, 23, 45), 1e-9);
        EXPECT_EQ(p.Data(96, DemandFlag::Raw), 96);
    }
}

// The first column serves both as the key and as the title. Rows A and a meet in one profile,
// where the second day is put after the first: 2 x 24 = 48 samples. B keeps its own 24.
TEST_F(TextImport, HorizontalRowsKeyedByAColumnShareProfiles) {
    o.orientation = 1;
    o.multipleHorizontal = true;
    o.newProfileColumn = 1;
    o.timeStampMethod = 1;
    o.startTime = minuteAt(2010, 1, 1);
    o.sampleRate = 3600;
    o.columnContents[1] = modLoadshape::lpTitle1;
    std::string day = "";
    for (int i = 0; i < 24; ++i) day += ",1";
    ProfileSet got = read("A" + day + "\nB" + day + "\na" + day + "\n", 25);
    ASSERT_EQ(got.Count(), 2);  // keys ignore letter case
    EXPECT_EQ(got.Item(1)->NumPoints(true, true), 48);
    EXPECT_EQ(got.Item(1)->Title1, "a");  // a later row sets the property again
    EXPECT_EQ(got.Item(2)->NumPoints(true, true), 24);
}

// No key column is set here, so the A is read as data and, being no number, gives M ahead of 1 and
// 2.
TEST_F(TextImport, AnEmptyFirstLineOfKeyedHorizontalData) {
    o.orientation = 1;
    o.multipleHorizontal = true;
    o.timeStampMethod = 1;
    o.startTime = minuteAt(2010, 1, 1);
    ProfileSet got = read("\nA,1,2\n", 3);
    ASSERT_EQ(got.Count(), 1);  // the empty line holds no day and makes no profile
    EXPECT_EQ(values(*got.Item(1)), (std::vector<double>{M, 1, 2}));
}

TEST_F(TextImport, TheChosenZoneIsGivenToTheProfiles) {
    auto zone = std::make_shared<clsTimeZone>();
    zone->StandardName = "Test Standard Time";
    o.timeZone = zone;
    ProfileSet got = read("1\n2\n", 1);
    ASSERT_EQ(got.Count(), 1);
    // Comparing the name and not the pointer leaves open whether a profile shares the zone object
    // or holds a copy.
    EXPECT_EQ(got.Item(1)->TimeZone()->StandardName, "Test Standard Time");
}

// Sheet cells are addressed from 0 while the options count rows and columns from 1, so at(0, 1) is
// the title above column 2.
TEST_F(TextImport, WorksheetCellsKeepTheirNumbersAndDates) {
    o.timeStampMethod = 0;
    o.columnContents[1] = content::DateTime;
    o.rowContents[1] = modLoadshape::lpTitle1;
    xlsx::Sheet s;
    s.at(0, 1) = {xlsx::Kind::Text, 0, "Meter 7"};
    for (int i = 0; i < 4; ++i) {
        s.at(i + 1, 0) = {xlsx::Kind::Date, minuteAt(2010, 6, 1, 0, 15 * (i + 1)), ""};
        s.at(i + 1, 1) = {xlsx::Kind::Number, 0.1 * (i + 1), ""};
    }
    // Overwrites the third reading with text, which has to come out as M. The remaining values are
    // compared exactly, so a number cell must arrive without rounding.
    s.at(3, 1) = {xlsx::Kind::Text, 0, "bad"};
    ProfileMatch match(0, 0, {}, nullptr);
    Reader reader(o, match, NewProfileKeys(o, 2));
    reader.ReadSheet(s, nullptr);
    ASSERT_EQ(match.Created().Count(), 1);
    const clsLoadshape& p = *match.Created().Item(1);
    EXPECT_EQ(p.Title1, "Meter 7");
    EXPECT_EQ(p.SampleRate(), 900);
    EXPECT_EQ(values(p), (std::vector<double>{0.1, 0.2, M, 0.4}));
}

// The four runs combine both orientations with both measurement types: runs 0 and 1 are vertical,
// 2 and 3 horizontal. Rows 2 and 3 hold numbers that cannot serve as stamps, and the reader has to
// pass over them without throwing and still read row 4.
TEST_F(TextImport, AWorksheetStampThatIsNoDateSkipsItsRow) {
    o.timeStampMethod = 0;
    o.sampleRate = 3600;
    for (int run = 0; run < 4; ++run) {
        const int orientation = run / 2;
        o.measurementType = run % 2;
        SCOPED_TRACE(run);
        o.orientation = orientation;
        o.columnContents[1] = orientation == 1 ? content::Day : content::DateTime;
        const int columns = orientation == 1 ? 24 : 1;
        xlsx::Sheet s;
        // 3000000 lies above and -700000 below the range of date serials. Horizontal runs put
        // MaxDate itself in the third row, and that row has to be skipped as well.
        const double days[] = {minuteAt(2010, 1, 1), 3000000, orientation == 1 ? oledate::MaxDate : -700000, minuteAt(2010, 1, 2)};
        for (int r = 0; r < 4; ++r) {
            // Vertical runs replace 2 January by 01:00 on 1 January, so the two good rows are one
            // hourly step apart and no gap arises between them. Horizontal runs keep 2 January,
            // the day right after the first.
            s.at(r, 0) = {r == 1 || r == 2 ? xlsx::Kind::Number : xlsx::Kind::Date,
                          orientation == 1 ? days[r] : days[r] == minuteAt(2010, 1, 2) ? minuteAt(2010, 1, 1, 1) : days[r], ""};
            // A row's cells hold its own number, so a value shows which row it came from.
            for (int c = 1; c <= columns; ++c) s.at(r, c) = {xlsx::Kind::Number, static_cast<double>(r + 1), ""};
        }
        ProfileMatch match(0, 0, {}, nullptr);
        Reader reader(o, match, NewProfileKeys(o, columns + 1));
        FileResult r;
        ASSERT_NO_THROW(r = reader.ReadSheet(s, nullptr));
        EXPECT_EQ(r.skipped, 2);
        EXPECT_EQ(r.firstSkipped, (std::vector<long>{2, 3}));
        ASSERT_EQ(match.Created().Count(), 1);
        const clsLoadshape& p = *match.Created().Item(1);
        // A horizontal day under type 1 starts at the end of its first hour, 01:00, hence the
        // 1/24. Vertical stamps are taken as they stand.
        EXPECT_DOUBLE_EQ(p.StartTime(), minuteAt(2010, 1, 1) + (orientation == 1 ? o.measurementType / 24.0 : 0));
        EXPECT_EQ(p.NumPoints(true, true), orientation == 1 ? 48 : 2);
        // The 4 shows that the last row was read after the two skipped ones.
        EXPECT_EQ(p.Data(p.NumPoints(true, true), DemandFlag::Raw, true), 4);
    }
}

// The open profile ends at 1:00 and the file begins at 3:00, so appending fills 2:00 with M before
// the 3 and the 4. Other matches no open profile and becomes a new one; Created holds just that
// one, not the profile appended to.
TEST_F(TextImport, AppendingMatchesOpenProfilesByProperty) {
    auto open = std::make_shared<clsLoadshape>();
    open->Title1 = "North";
    open->StartTime(minuteAt(2010, 1, 1, 1));
    open->SampleRate(3600);
    open->ObserveDST(false);
    open->AppendData(1, DemandFlag::Raw);
    ProfileMatch match(1, modLoadshape::lpTitle1, ProfileSet{open}, nullptr);
    o.timeStampMethod = 0;
    o.columnContents[1] = content::DateTime;
    // The array has one place more than there are columns, so a column's number is its index:
    // column 1 is the stamp, 2 and 3 are the series.
    std::array<std::string, MaxColumnCodes + 1> keys;
    keys[2] = "North";
    keys[3] = "Other";
    std::string path = iotest::writeFile(folder, "in.csv", "1/1/2010 3:00,3,9\n1/1/2010 4:00,4,10\n");
    Reader reader(o, match, keys);
    reader.ReadText(path, nullptr);
    EXPECT_EQ(values(*open), (std::vector<double>{1, M, 3, 4}));
    ASSERT_EQ(match.Created().Count(), 1);
    EXPECT_EQ(values(*match.Created().Item(1)), (std::vector<double>{9, 10}));
}

// Ten years of 15-minute readings, as the program's own exports write them,
// read back into one profile equal to the source.
TEST_F(TextImport, TenYearsVerticalAndHorizontal) {
    const std::vector<double> v = bigcsv::Values();
    for (int orientation : {0, 1}) {
        SCOPED_TRACE(orientation);
        std::string path = folder + (orientation ? "/h.csv" : "/v.csv");
        // Fresh options for each orientation, so the column contents of the vertical pass do not
        // reach the horizontal one.
        textimport::Options opt;
        opt.delimiters = ",";
        opt.observeDST = false;
        opt.timeStampMethod = 0;
        opt.sampleRate = 900;
        opt.measurementType = 1;
        if (orientation == 0) {
            bigcsv::WriteVertical(path, v);
            opt.columnContents[1] = content::Date;
            opt.columnContents[2] = content::Time;
        } else {
            bigcsv::WriteHorizontal(path, v);
            opt.orientation = 1;
            opt.columnContents[1] = content::Day;
        }
        ProfileMatch match(0, 0, {}, nullptr);
        Reader reader(opt, match, NewProfileKeys(opt, 3));
        FileResult r = reader.ReadText(path, nullptr);
        EXPECT_EQ(r.skipped, 0);
        ASSERT_EQ(match.Created().Count(), 1);
        const clsLoadshape& p = *match.Created().Item(1);
        EXPECT_EQ(p.SampleRate(), 900);
        EXPECT_NEAR(p.StartTime(), minuteAt(2009, 1, 1, 0, 15), 1e-9);
        // Asserted before the resize below, which would otherwise hide a profile with too few or
        // too many samples. The resize cuts off what the copy may hold past the last sample, as
        // the vectors are compared with their lengths.
        ASSERT_EQ(p.NumPoints(true, true), bigcsv::Samples);
        std::vector<double> got;
        p.CopyYVectorOut(got, DemandFlag::Raw, true);
        got.resize(bigcsv::Samples);
        EXPECT_EQ(got, v);
    }
}

// The quick reading of the regional short forms agrees with the general one.
TEST(TextImportDates, QuickFormsAgreeWithTheRegionalReader) {
    // The flag tells whether the quick reader takes the text, not whether it is a date. March 1,
    // 2010 and 1:00 PM are dates it declines, and so are a two-digit year and a double space;
    // 2/30/2010 and month 13 are no dates in the US order.
    struct Case {
        const char* locale;
        const char* text;
        bool quick;
    } cases[] = {
        {"en_US", "3/1/2010", true},         {"en_US", "03/01/2010 0:15", true}, {"en_US", "12/31/1999 23:59:59", true},
        {"en_US", "0:15", true},             {"en_US", "13:45", true},           {"en_US", "2/29/2012", true},
        {"en_US", "13/1/2010", false},       {"en_US", "2/30/2010", false},      {"en_US", "1/1/10", false},
        {"en_US", "1/1/2010 1:00 PM", false}, {"en_US", "24:00", false},          {"en_US", "1/1/2010  0:15", false},
        {"en_US", "March 1, 2010", false},   {"de_DE", "01.03.2010 00:15", true}, {"de_DE", "1.3.2010", true},
        {"de_DE", "31.02.2010", false},      {"en_GB", "01/03/2010", true},      {"sv_SE", "2010-03-01 00:15", true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.locale) + " " + c.text);
        // The region holds for the whole program, so it is set again after the loop; otherwise the
        // last row's sv_SE would stay in force.
        Locale::SetCurrent(c.locale);
        double quick = 0, general = 0;
        bool q = QuickRegionalDate(c.text, quick);
        EXPECT_EQ(q, c.quick);
        // The two readers are compared where the quick one accepts. After a refusal its output is
        // not looked at.
        if (q) {
            ASSERT_TRUE(Locale::Current().ParseDateTime(c.text, general));
            EXPECT_NEAR(quick, general, 1e-9);
        }
    }
    Locale::SetCurrent("");
}

// A column belongs to a clock hour, not to the hours elapsed since midnight. Counting elapsed
// hours on the spring day would put column 2's value at 03:00 and shift the rest of the row.
TEST_F(TextImport, HorizontalRowsStepByTheClockOnTheChangeDays) {
    o.orientation = 1;
    o.timeStampMethod = 0;
    o.sampleRate = 3600;
    o.measurementType = 0;
    o.observeDST = true;
    o.columnContents[1] = content::Day;
    // New York: 14 March 2010 has no 02:00, 7 November 2010 two 01:00s; each row holds hours 0 to 23.
    for (const char* change : {"3/14/2010", "11/7/2010"}) {
        SCOPED_TRACE(change);
        const bool spring = change[0] == '3';
        std::string text;
        for (const char* day : {spring ? "3/13/2010" : "11/6/2010", change, spring ? "3/15/2010" : "11/8/2010"}) {
            text += day;
            for (int h = 0; h < 24; ++h) text.append(",").append(std::to_string(h));
            text += "\n";
        }
        ProfileSet got = read(text, 25);
        ASSERT_EQ(got.Count(), 1);
        const clsLoadshape& p = *got.Item(1);
        const double day = spring ? minuteAt(2010, 3, 14) : minuteAt(2010, 11, 7);
        // Every clock hour of the day holds its own column's value.
        for (int h = 0; h < 24; ++h) {
            // The column for 02:00 has no instant on the spring day, so its value is dropped and
            // the day has 23 samples.
            if (spring && h == 2) continue;
            SCOPED_TRACE(h);
            EXPECT_EQ(p.Data(p.SampleNum(day + h / 24.0, false), DemandFlag::Raw, true), h);
        }
        // The day before and the day after are read as well, to show that a shorter or longer day
        // does not shift the next row.
        EXPECT_EQ(p.Data(p.SampleNum(day + 1, false), DemandFlag::Raw, true), 0);  // the next day's midnight
        if (spring) {
            EXPECT_EQ(p.NumPoints(true, true), 24 + 23 + 24);
        } else {
            EXPECT_EQ(p.NumPoints(true, true), 24 + 25 + 24);
            // The last argument of SampleNum asks for the second pass of a repeated hour. The row
            // has one column for 01:00, which fills the first pass, so the second is missing and
            // the day counts 25 samples.
            EXPECT_EQ(p.Data(p.SampleNum(day + 1 / 24.0, true), DemandFlag::Raw, true), MISSING_VALUE);
        }
    }
}
