// Saved setup lines: written escaped and the same in every region,
// read back whole; lines of the older, regional and unescaped form still load.
#include <gtest/gtest.h>

#include "app/io/TextSpec.h"
#include "platform/oleaut/Locale.h"
#include "platform/oleaut/OleDate.h"

using namespace textspec;

namespace {

// A Spec is written to one line with Build and read back with Load under different regions, and
// the fields are compared. Load sets the fields from left to right and returns false with a
// message at the first one it cannot read, so a failed load leaves the earlier fields filled.
// LocaleGuard holds a region for its scope; its destructor runs even when an ASSERT leaves the
// test early, so the region does not reach the next test.
struct LocaleGuard {
    explicit LocaleGuard(const std::string& name) { Locale::SetCurrent(name); }
    ~LocaleGuard() { Locale::SetCurrent(""); }
};

// The texts hold apostrophes and commas, the very characters that quote and separate fields in a
// line, and the numbers include a fraction and a tiny negative value.
Spec sample() {
    Spec s;
    s.name = "O'Brien's logger, v2";
    s.delimiters = ",'";
    s.matchQuotes = s.filterQuotes = true;
    s.worksheetName = "Sheet 'A'";
    s.onString = "a,b";
    s.onValue = 0.25;
    s.offValue = -1e-7;
    s.timeStampMethod = 0;
    s.startTime = oledate::DateSerial(2009, 1, 1) + 1.0 / 24;
    s.sampleRate = 900;
    s.timeZone = "Pacific Standard Time";
    s.observeDST = true;
    s.missingData = true;
    s.missingDataValue = "-99";
    s.dateFormat = "DD.MM.YYYY";
    s.rowContents = {-1};
    s.columnContents = {1, 2};
    return s;
}

}  // namespace

TEST(TextSpec, RoundTripsInEveryRegion) {
    for (const char* loc : {"en_US", "de_DE", "fr_FR"}) {
        SCOPED_TRACE(loc);
        LocaleGuard g(loc);
        Spec s = sample();
        std::string line = Build(s);
        // A comma inside a text, or a decimal comma taken from the German or French region, would
        // split a field and raise this count.
        EXPECT_EQ(Split(line).size(), static_cast<size_t>(Fields));
        Spec r;
        std::string error;
        ASSERT_TRUE(Load(line, r, error)) << error;
        EXPECT_EQ(r.name, s.name);
        EXPECT_EQ(r.delimiters, s.delimiters);
        EXPECT_EQ(r.worksheetName, s.worksheetName);
        EXPECT_EQ(r.onString, s.onString);
        EXPECT_EQ(r.onValue, s.onValue);
        EXPECT_EQ(r.offValue, s.offValue);
        EXPECT_DOUBLE_EQ(r.startTime, s.startTime);
        EXPECT_EQ(r.timeZone, s.timeZone);
        EXPECT_EQ(r.dateFormat, s.dateFormat);
        EXPECT_EQ(r.rowContents, s.rowContents);
        EXPECT_EQ(r.columnContents, s.columnContents);
        EXPECT_EQ(Build(r), line);  // unchanged: Finish asks nothing
    }
}

TEST(TextSpec, TheOldFormStillLoads) {
    LocaleGuard g("en_US");
    // The date is in the US form, which is why the region is fixed first. The third field is a
    // quoted comma and must not split.
    const std::string old =
        "'Logger export',0,',',True,True,0,1,'Sheet1',0,False,1,False,'ON','OFF',1,0,0,1/1/2009 1:00:00 AM,900,1,"
        "'Pacific Standard Time',True,False,-99.0,'','','','-1','1|2'";
    Spec s;
    std::string error;
    ASSERT_TRUE(Load(old, s, error)) << error;
    EXPECT_EQ(s.name, "Logger export");
    EXPECT_EQ(s.delimiters, ",");
    EXPECT_DOUBLE_EQ(s.startTime, oledate::DateSerial(2009, 1, 1) + 1.0 / 24);
    EXPECT_EQ(s.sampleRate, 900);
    EXPECT_EQ(s.missingDataValue, "-99");  // so the stored text counts as changed
    EXPECT_EQ(s.rowContents, (std::vector<int32_t>{-1}));
    EXPECT_EQ(s.columnContents, (std::vector<int32_t>{1, 2}));
}

TEST(TextSpec, ShortLinesAndFailuresSayWhatHappened) {
    LocaleGuard g("en_US");
    Spec s;
    std::string error;
    // 13 fields: only the name.
    ASSERT_TRUE(Load("'Short',1,';',True,True,0,1,'S',1,False,1,False,'ON'", s, error));
    EXPECT_EQ(s.name, "Short");
    // The line's second field is 1, yet the setting stays 0: a line this short loads without
    // error, but what follows the name is ignored.
    EXPECT_EQ(s.fileTypeSetting, 0);
    std::string bad = Build(sample());
    // Damages one field in the middle. The message counts fields from 1, and the off value comes
    // right after the failing field, so it shows where loading stopped.
    bad.replace(bad.find("0.25"), 4, "abc");
    Spec t;
    EXPECT_FALSE(Load(bad, t, error));
    EXPECT_EQ(error, "Field 15 (OnValue) does not read: \"abc\"");
    EXPECT_EQ(t.onString, "a,b");  // the fields before it are set
    EXPECT_EQ(t.offValue, 0);      // the rest keep what they had
    // Worksheet 11 loads as 10.
    Spec w;
    w.worksheetNumber = 11;
    Spec e;
    ASSERT_TRUE(Load(Build(w), e, error));
    EXPECT_EQ(e.worksheetNumber, 10);
}

TEST(TextSpec, ContentListsAndRenaming) {
    Spec s;
    s.rowContents = {0, 0, 0};
    s.columnContents = {0, 3, 0};
    std::string line = Build(s);
    // Zeros at the end of a list are dropped, so {0, 0, 0} is written empty and {0, 3, 0} as 0|3.
    // The leading zero stays because an entry's place is its row or column number.
    EXPECT_EQ(line.substr(line.size() - 8), "'','0|3'");
    std::string renamed = WithName(line, "It's new");
    auto f = Split(renamed);
    ASSERT_EQ(f.size(), static_cast<size_t>(Fields));
    EXPECT_EQ(f[0], "It's new");
    // The new name has no comma, so the first comma ends the name field and the rest must be
    // unchanged.
    EXPECT_EQ(renamed.substr(renamed.find(',')), line.substr(line.find(',')));
    // Build writes a list of 129 entries without complaint; it is Load that refuses it.
    s.rowContents.assign(129, 1);
    Spec r;
    std::string error;
    EXPECT_FALSE(Load(Build(s), r, error));
    EXPECT_NE(error.find("RowContents"), std::string::npos);
}

// A start time outside the years 100 to 9999 does not load, so writing the
// saved setup again cannot fail.
TEST(TextSpec, AStartTimeOutOfTheDateRangeDoesNotLoad) {
    const std::string good = Build(sample());
    const std::string stamp = "2009-01-01T01:00:00";
    // If the stamp were not found, the replace in the loop would throw instead of testing a date.
    ASSERT_NE(good.find(stamp), std::string::npos);
    for (const char* bad : {"29-01-01T01:00:00", "0099-12-31T23:59:59", "-001-01-01", "2009-01-01T-1:00:00"}) {
        SCOPED_TRACE(bad);
        std::string line = good;
        line.replace(line.find(stamp), stamp.size(), bad);
        Spec r;
        std::string error;
        // Either outcome is accepted: a text may load as some date within the range, or fail with
        // the field named. In both cases Build must not throw, even on the partly filled setup of
        // a failed load.
        if (Load(line, r, error)) EXPECT_TRUE(oledate::InRange(r.startTime));
        else EXPECT_NE(error.find("StartTime"), std::string::npos) << error;
        EXPECT_NO_THROW(Build(r));
    }
}
