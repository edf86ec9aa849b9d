/*
 * Tests the curtailment events and the text file that keeps them, one event per line as date,
 * start, end and comment. Events are built in memory, written, compared byte for byte and read
 * back, while ScriptedPrompts answers the questions the reader and writer ask. Reading has two
 * lasting effects the tests watch: it stores the path in the shared appCalendar(), and bad lines
 * put a guard on later writes to that file. The fixture therefore clears the stored path and sets
 * the locale before a test starts.
 */
#include <gtest/gtest.h>

#include "platform/testing/TestSupport.h"

#include <filesystem>
#include <fstream>
#include <sstream>

#include "app/core/AppCalendar.h"
#include "app/core/modCurtailment.h"
#include "app/core/modHoliday.h"
#include "platform/oleaut/Locale.h"
#include "platform/oleaut/OleDate.h"
#include "platform/testing/TestHome.h"
#include "platform/ui/ScriptedPrompts.h"
#include "platform/testing/TestPaths.h"

namespace fs = std::filesystem;
using namespace modCurtailment;
using oledate::DateSerial;
using oledate::TimeSerial;

namespace {

std::string CopyCurtailmentFixture(const std::string& name) { return testsupport::CopyFixture(KB_TEST_FIXTURES, name, "curt"); }

// Date and times go through setters that drop the part they do not keep, while the comment is
// stored as given; trimming it is left to the file writer.
clsCurtailmentRef Event(double date, double start, double end, const std::string& comment) {
    auto c = std::make_shared<clsCurtailment>();
    c->CurtailmentDate(date);
    c->StartTime(start);
    c->EndTime(end);
    c->Comment = comment;
    return c;
}

// Positions count from 1. The reference points to the event the list holds, so it must not be used
// after that event is gone.
const clsCurtailment& At(const Collection& list, long i) { return *list.Item(i).As<clsCurtailment>(); }

class CurtailmentTest : public ::testing::Test {
protected:
    void SetUp() override {
        Locale::SetCurrent("en_US");
        // appCalendar() outlives a single test, so a path stored by an earlier one would otherwise
        // still be there.
        appCalendar().CurtailmentFile.clear();
    }
    void TearDown() override { Locale::SetCurrent(""); }
};

}  // namespace

TEST_F(CurtailmentTest, EventKeepsDateAndTimeOfDayParts) {
    clsCurtailment c;
    EXPECT_EQ(c.CurtailmentDate(), 0);
    EXPECT_EQ(c.StartTime(), 0);
    EXPECT_EQ(c.EndTime(), 0);
    EXPECT_EQ(c.Comment, "");

    // The setter keeps the whole day only; the 13:30 is dropped.
    c.CurtailmentDate(DateSerial(2005, 1, 15) + TimeSerial(13, 30, 0));
    EXPECT_EQ(c.CurtailmentDate(), DateSerial(2005, 1, 15));
    // Times are rounded to the nearest second and lose their day: 13:05:07.2 becomes 13:05:07.
    c.StartTime(DateSerial(2005, 1, 15) + TimeSerial(13, 5, 7) + 0.2 / 86400);
    EXPECT_EQ(c.StartTime(), TimeSerial(13, 5, 7));
    // 23:59:59.7 rounds up to 24:00:00, and with the day dropped that leaves 0, the start of a
    // day.
    c.EndTime(DateSerial(2005, 1, 15) + TimeSerial(23, 59, 59) + 0.7 / 86400);  // rounds to midnight
    EXPECT_EQ(c.EndTime(), 0);
    c.EndTime(TimeSerial(12, 0, 0));
    EXPECT_LT(c.EndTime(), c.StartTime());  // nothing checks the order
}

TEST_F(CurtailmentTest, IsCurtailmentDayMatchesWholeDaysOnly) {
    Collection list;
    list.Add(Variant(Event(DateSerial(2005, 1, 15), TimeSerial(13, 0, 0), TimeSerial(17, 0, 0), "")));
    list.Add(Variant(Event(DateSerial(2005, 7, 20), TimeSerial(14, 0, 0), TimeSerial(18, 0, 0), "")));
    EXPECT_TRUE(IsCurtailmentDay(DateSerial(2005, 7, 20), &list));
    // Noon of a listed day does not match, so a caller has to strip the time before asking.
    EXPECT_FALSE(IsCurtailmentDay(DateSerial(2005, 7, 20) + 0.5, &list));
    EXPECT_FALSE(IsCurtailmentDay(DateSerial(2005, 7, 21), &list));
    // A null list means that there are no curtailment days.
    EXPECT_FALSE(IsCurtailmentDay(DateSerial(2005, 7, 20), nullptr));
}

TEST_F(CurtailmentTest, ReaderFollowsTheFieldRules) {
    ui::ScriptedPrompts prompts;
    std::string path = std::string(KB_TEST_FIXTURES) + "/curtailment_sample.txt";
    CollectionRef list = ReadCurtailmentFile(path);
    ASSERT_EQ(list->Count(), 2);  // the two-field line and the empty line are skipped
    EXPECT_EQ(At(*list, 1).CurtailmentDate(), DateSerial(2005, 1, 15));
    EXPECT_EQ(At(*list, 1).StartTime(), TimeSerial(13, 0, 0));
    EXPECT_EQ(At(*list, 1).EndTime(), TimeSerial(17, 0, 0));
    EXPECT_EQ(At(*list, 1).Comment, "");
    // A start of 0 is midnight, so this event runs from 00:00 to 06:00.
    EXPECT_EQ(At(*list, 2).StartTime(), 0);
    EXPECT_EQ(At(*list, 2).EndTime(), TimeSerial(6, 0, 0));
    EXPECT_EQ(At(*list, 2).Comment, "Heat, wave");  // the fields after the third are the comment
    EXPECT_TRUE(prompts.shown().empty());
    // A successful read also makes its path the current curtailment file.
    EXPECT_EQ(appCalendar().CurtailmentFile, path);
}

TEST_F(CurtailmentTest, FileRoundTrip) {
    ui::ScriptedPrompts prompts;
    std::string path = testing_home::makeTempDir("curt") + "/Curtailments.txt";
    Collection list;
    // The spaces around this comment do not survive: the writer trims it to "peak".
    list.Add(Variant(Event(DateSerial(2005, 1, 15), TimeSerial(13, 0, 0), TimeSerial(17, 0, 0), "  peak  ")));
    list.Add(Variant(Event(DateSerial(2005, 7, 20), TimeSerial(0, 0, 0), TimeSerial(6, 0, 0), "")));
    list.Add(Variant(Event(DateSerial(2006, 8, 2), TimeSerial(14, 15, 42), TimeSerial(18, 0, 0), "Stöße")));
    list.Add(Variant(Event(DateSerial(2006, 8, 3), TimeSerial(14, 0, 0), TimeSerial(18, 0, 0), "zone J, ,call 2,")));
    // The bytes are spelled out because the file is windows-1252 while the strings in memory are
    // UTF-8. The literal is split before the last "e" because e is a hex digit and would otherwise
    // join the escape before it.
    const std::string written = "2005-01-15,13:00:00,17:00:00,peak\r\n"
                                "2005-07-20,00:00:00,06:00:00,\r\n"
                                "2006-08-02,14:15:42,18:00:00,St\xf6\xdf" "e\r\n"  // windows-1252 on disk
                                "2006-08-03,14:00:00,18:00:00,zone J, ,call 2,\r\n";
    {
        // ISO dates and 24-hour times whatever the locale, so a file moves between users.
        testsupport::LocaleGuard german("de_DE");
        ASSERT_TRUE(WriteCurtailmentFile(list, path));
        EXPECT_EQ(testsupport::ReadFileBytes(path), written);
    }
    // The same bytes must come out under en_US as under de_DE.
    ASSERT_TRUE(WriteCurtailmentFile(list, path));
    EXPECT_EQ(testsupport::ReadFileBytes(path), written);

    // The reader may change the path it is given, so it gets a copy and the original stays usable
    // for the last write.
    std::string readPath = path;
    CollectionRef back = ReadCurtailmentFile(readPath);
    ASSERT_EQ(back->Count(), 4);
    for (long i = 1; i <= 4; ++i) {
        EXPECT_EQ(At(*back, i).CurtailmentDate(), At(list, i).CurtailmentDate()) << i;
        EXPECT_EQ(At(*back, i).EndTime(), At(list, i).EndTime()) << i;
    }
    EXPECT_EQ(At(*back, 1).StartTime(), TimeSerial(13, 0, 0));
    EXPECT_EQ(At(*back, 1).Comment, "peak");
    EXPECT_EQ(At(*back, 2).StartTime(), 0);
    EXPECT_EQ(At(*back, 3).StartTime(), TimeSerial(14, 15, 42));
    EXPECT_EQ(At(*back, 3).Comment, "Stöße");
    EXPECT_EQ(At(*back, 4).Comment, "zone J, ,call 2,");  // every comma of a comment comes back
    EXPECT_TRUE(prompts.shown().empty());

    // An empty list empties the file; the old events must not stay behind.
    ASSERT_TRUE(WriteCurtailmentFile(Collection(), path));
    EXPECT_EQ(testsupport::ReadFileBytes(path), "");
}

TEST_F(CurtailmentTest, ACommentTheLineCannotHoldIsRefusedOrNamedBeforeWriting) {
    ui::ScriptedPrompts prompts;
    std::string path = testing_home::makeTempDir("curt") + "/Curtailments.txt";
    // The file starts with known contents so that a refused write can be shown to have left it
    // alone.
    std::ofstream(path, std::ios::binary) << "2005-01-15,13:00:00,17:00:00,kept\r\n";
    const std::string before = testsupport::ReadFileBytes(path);
    Collection list;
    list.Add(Variant(Event(DateSerial(2005, 1, 15), TimeSerial(13, 0, 0), TimeSerial(17, 0, 0), "fine")));
    // The bad comment comes second on purpose: the check has to cover the whole list before the
    // first event is written.
    list.Add(Variant(Event(DateSerial(2005, 7, 20), TimeSerial(13, 0, 0), TimeSerial(17, 0, 0), "two\nlines")));
    // A line break would make two events of one on reading: refused, the file kept.
    EXPECT_FALSE(WriteCurtailmentFile(list, path));
    EXPECT_EQ(testsupport::ReadFileBytes(path), before);
    ASSERT_EQ(prompts.count(ui::ScriptedPrompts::Kind::MsgBox), 1);
    EXPECT_EQ(prompts.last().text, "The comment of the curtailment on 2005-07-20 holds a line break, which the "
                                   "curtailment file cannot keep. Remove it and save again.");

    // Characters outside windows-1252 are named first; Cancel keeps the file.
    Collection other;
    other.Add(Variant(Event(DateSerial(2005, 7, 20), TimeSerial(13, 0, 0), TimeSerial(17, 0, 0),
                            "\xC5\x81\xC3\xB3" "d\xC5\xBA \xE2\x82\xAC \xC5\x81")));  // "Łódź € Ł"
    prompts.answerMsgBox(ui::mb::Cancel);
    EXPECT_FALSE(WriteCurtailmentFile(other, path));
    EXPECT_EQ(testsupport::ReadFileBytes(path), before);
    // Unlike the line break, this loss is the user's choice, so the box offers OK and Cancel.
    EXPECT_EQ(prompts.last().style, ui::mb::OKCancel | ui::mb::Exclamation);
    const std::string& named = prompts.last().text;
    EXPECT_NE(named.find("\"\xC5\x81\" (U+0141) in the comment of the curtailment on 2005-07-20"), std::string::npos)
        << named;
    EXPECT_NE(named.find("(U+017A)"), std::string::npos) << named;
    EXPECT_EQ(named.find("U+20AC"), std::string::npos) << named;  // the euro sign is in windows-1252
    EXPECT_EQ(named.find("U+00F3"), std::string::npos) << named;
    prompts.answerMsgBox(ui::mb::OK);
    EXPECT_TRUE(WriteCurtailmentFile(other, path));
    // After OK each character without a windows-1252 code becomes a question mark: both Ł and the
    // ź are lost, while ó is stored as F3 and the euro sign as 80.
    EXPECT_EQ(testsupport::ReadFileBytes(path), "2005-07-20,13:00:00,17:00:00,?\xF3" "d? \x80 ?\r\n");
}

TEST_F(CurtailmentTest, BadLineIsSkippedReportedAndGuardsTheFile) {
    ui::ScriptedPrompts prompts;
    std::string path = CopyCurtailmentFixture("curtailment_badline.txt");
    const std::string original = testsupport::ReadFileBytes(path);
    CollectionRef list = ReadCurtailmentFile(path);
    // The bad line in the middle costs only itself; the events before and after it are kept in
    // order.
    ASSERT_EQ(list->Count(), 2);
    EXPECT_EQ(At(*list, 1).Comment, "first");
    EXPECT_EQ(At(*list, 2).Comment, "third");
    ASSERT_EQ(prompts.count(ui::ScriptedPrompts::Kind::MsgBox), 1);
    EXPECT_NE(prompts.last().text.find("line 2"), std::string::npos) << prompts.last().text;

    // The list in memory lacks the unreadable line, so saving it would delete that line from the
    // file. The writer therefore asks first, and No leaves the file as it was.
    prompts.answerMsgBox(ui::mb::No);
    EXPECT_FALSE(WriteCurtailmentFile(*list, path));
    EXPECT_EQ(testsupport::ReadFileBytes(path), original);
    // The second button, No, is the default, so a hasty Enter does not overwrite the file.
    EXPECT_EQ(prompts.last().style, ui::mb::YesNo | ui::mb::Exclamation | ui::mb::DefaultButton2);

    // Reading it again after a fix lifts the guard.
    std::ofstream(path, std::ios::binary) << "7/18/2006,14:00,18:00,first\r\n";
    list = ReadCurtailmentFile(path);
    EXPECT_EQ(list->Count(), 1);
    EXPECT_TRUE(WriteCurtailmentFile(*list, path));
    // One box came from the first read and one from the guarded write; the clean read and the
    // write after it added none.
    EXPECT_EQ(prompts.count(ui::ScriptedPrompts::Kind::MsgBox), 2);
}

TEST_F(CurtailmentTest, MissingFileIsLocatedOrLeavesTheSetting) {
    ui::ScriptedPrompts prompts;
    // A recognisable old value shows that a cancelled search leaves the setting alone.
    appCalendar().CurtailmentFile = "kept";
    const std::string missing = testing_home::makeTempDir("curt") + "/none.txt";
    std::string path = missing;
    prompts.cancelFileDialog();
    // Cancelling gives an empty collection, not null, so the count can be read without a check.
    EXPECT_EQ(ReadCurtailmentFile(path)->Count(), 0);
    EXPECT_EQ(path, missing);
    EXPECT_EQ(appCalendar().CurtailmentFile, "kept");
    ASSERT_EQ(prompts.shown().size(), 2u);
    EXPECT_EQ(prompts.shown()[0].title, "File not found!");
    EXPECT_EQ(prompts.shown()[0].text, "The curtailment file, \"" + missing +
                                           "\", can not be found.\r\nPlease use the following dialog box to "
                                           "locate and open it.");
    EXPECT_EQ(prompts.shown()[1].request.title, "Open Curtailment File");
    EXPECT_EQ(prompts.shown()[1].request.filterIndex, 2);

    const std::string chosen = std::string(KB_TEST_FIXTURES) + "/curtailment_sample.txt";
    prompts.answerFiles({chosen});
    // The path still names the missing file, so the search starts again; this time the chosen file
    // replaces both the path and the stored setting.
    EXPECT_EQ(ReadCurtailmentFile(path)->Count(), 2);
    EXPECT_EQ(path, chosen);
    EXPECT_EQ(appCalendar().CurtailmentFile, chosen);
}

TEST_F(CurtailmentTest, DefaultFilesAreCopiedToTheUserFolder) {
    std::string holidays = calendarfiles::DefaultHolidayFile();
    std::string curtailments = calendarfiles::DefaultCurtailmentFile();
    EXPECT_TRUE(fs::exists(holidays));
    EXPECT_TRUE(fs::exists(curtailments));
    ui::ScriptedPrompts prompts;
    // The default curtailment file holds no events, yet it must read without a message.
    EXPECT_EQ(ReadCurtailmentFile(curtailments)->Count(), 0);
    CollectionRef dates = modHoliday::ReadHolidayFile(holidays);
    // The count and first date are those of the default holiday file; changing its contents means
    // changing them here too.
    ASSERT_EQ(dates->Count(), 10);
    EXPECT_EQ(dates->Item(1).ToDate(), DateSerial(2021, 6, 18));
    EXPECT_TRUE(prompts.shown().empty());
}
