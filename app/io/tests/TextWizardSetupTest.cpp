// The text wizard's step checks without a window: each refusal with its
// message, the accepted cases, the counts and labels of the contents, and the
// start and rate the stamps of the preview propose.
#include <gtest/gtest.h>

#include "app/core/modTimeZone.h"
#include "app/io/TextWizardSetup.h"
#include "app/model/clsLoadshape.h"
#include "app/model/modLoadshape.h"
#include "platform/oleaut/OleDate.h"
#include "platform/ui/ScriptedPrompts.h"

using namespace textwizard;
using textimport::content::Date;
using textimport::content::DateTime;
using textimport::content::Day;
using textimport::content::Time;

namespace {

// Vertical: a date, a time and two data columns, two data rows under a title row.
WizardSetup verticalStamps(const std::string& firstDate = "1/1/2010") {
    // The fixture passes each step check exercised below as it stands, so a case only has to break
    // the one thing it tests. Row 0 and column 0 of the cells are empty placeholders: contents are
    // indexed from 1, which makes columns 1 and 2 the stamps and columns 3 and 4 the data.
    WizardSetup s;
    s.options.delimiters = ",";
    s.options.columnContents[1] = Date;
    s.options.columnContents[2] = Time;
    s.options.rowContents[1] = modLoadshape::lpTitle1;
    s.options.timeStampMethod = 0;
    // Dates are day numbers, so 15.0 / 1440 adds 15 minutes as a fraction of a day and matches the
    // first stamp, 0:15.
    s.options.startTime = oledate::DateSerial(2010, 1, 1) + 15.0 / 1440;
    s.options.sampleRate = 900;
    s.preview = Cells::Of({{"", "", "", "", ""},
                           {"", "", "", "east", "west"},
                           {"", firstDate, "0:15", "1.5", "7"},
                           {"", "1/1/2010", "0:30", "2.5", "8"}});
    // Counted once, from the options and the preview's size. Later changes to either leave these
    // counts as they are, which lets a test set a count directly.
    s.counts = CountContents(s.options, false, s.preview.rows, s.preview.cols);
    return s;
}

// Horizontal: a day column and 24 hourly data columns.
WizardSetup horizontalDays(const std::string& day = "1/1/2010") {
    WizardSetup s;
    s.options.orientation = 1;
    s.options.timeStampMethod = 0;
    s.options.columnContents[1] = Day;
    // 26 cells are the unused column 0, the day column and 24 hourly values. The fill value "1"
    // also lands in the first two cells, so both are overwritten below.
    std::vector<std::string> header(26), row(26, "1");
    row[0] = "";
    row[1] = day;
    s.preview = Cells::Of({header, row});
    s.counts = CountContents(s.options, true, s.preview.rows, s.preview.cols);
    return s;
}

const std::string Vertical = "You must define one date and one time column, a combined date/time column, or neither.";

}  // namespace

TEST(TextWizardSetup, StepChecksRefuseWithTheirMessageOrPass) {
    struct Case {
        const char* what;
        int page;
        // Gets a fresh vertical setup and alters it in place just before the check runs.
        std::function<void(WizardSetup&)> change;
        std::string message;  // empty: passes
    };
    const std::vector<Case> cases = {
        {"a delimiter chosen", page::Delimiters, [](WizardSetup&) {}, ""},
        {"no delimiter", page::Delimiters, [](WizardSetup& s) { s.options.delimiters.clear(); }, "Select at least one column delimiter!"},
        {"date and time", page::Contents, [](WizardSetup&) {}, ""},
        {"no data rows", page::Contents, [](WizardSetup& s) { s.counts.dataRows = 0; }, "No data rows are defined."},
        {"no data columns", page::Contents, [](WizardSetup& s) { s.counts.dataColumns = 0; }, "No data columns are defined."},
        {"two date columns", page::Contents, [](WizardSetup& s) { s.counts.dateColumns = 2; }, "Too many date columns are defined."},
        {"two time columns", page::Contents, [](WizardSetup& s) { s.counts.timeColumns = 2; }, "Too many time columns are defined."},
        {"a date without a time", page::Contents, [](WizardSetup& s) { s.counts.timeColumns = 0; }, Vertical},
        {"stamps read", page::TimeStamps, [](WizardSetup&) {}, ""},
        {"stamps that do not read", page::TimeStamps, [](WizardSetup& s) { s = verticalStamps("next Monday"); },
         "Time stamps can not be parsed from the specified date and time columns.\r\nIf the data is contiguous, you can chose "
         "to calculate, rather than read\r\nthese values, or click 'Advanced' to identify any custom formatting."},
        {"stamps calculated, cells not read", page::TimeStamps,
         [](WizardSetup& s) {
             s = verticalStamps("next Monday");
             // Set after the whole setup is replaced, since the assignment above brings back
             // method 0. With method 1 the unreadable date no longer matters and the step passes.
             s.options.timeStampMethod = 1;
         },
         ""},
        {"unique keys to append by", page::ImportMode,
         [](WizardSetup& s) {
             s.importMode = 1;
             // The keys come from the title row, where "east" and "west" differ, so appending is
             // allowed.
             s.matchProperty = modLoadshape::lpTitle1;
         },
         ""},
        {"repeated keys to append by", page::ImportMode,
         [](WizardSetup& s) {
             s.importMode = 1;
             s.matchProperty = modLoadshape::lpTitle1;
             // Only the cells change. The options still mark row 1 as the title row and columns 1
             // and 2 as stamps, so the keys compared are the two "east" cells in columns 3 and 4.
             s.preview = Cells::Of({{"", "", "", "", ""}, {"", "", "", "east", "east"}});
         },
         "The '" + modLoadshape::PropertyName(modLoadshape::lpTitle1, false) +
             "' values are not unique so data can not be appended.\r\nYou should chose to 'Add' the profiles rather than "
             "appending them,\r\nor edit the file to assure that the values are unique."},
        {"repeated keys, new profiles", page::ImportMode,
         [](WizardSetup& s) { s.preview = Cells::Of({{"", "", "", "", ""}, {"", "", "", "east", "east"}}); }, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Created anew for each case, so that the check for shown prompts at the end of the loop
        // sees this case alone.
        ui::ScriptedPrompts script;
        WizardSetup s = verticalStamps();
        c.change(s);
        const Verdict v = s.Check(c.page);
        // An empty expected message stands for a pass, so the verdict and its text must agree in
        // both directions.
        EXPECT_EQ(v.ok, c.message.empty());
        EXPECT_EQ(v.message, c.message);
        if (!v.ok) {
            EXPECT_EQ(v.buttons, ui::mb::OKOnly | ui::mb::Exclamation);
        }
        EXPECT_TRUE(script.shown().empty());  // the form shows the message, the check asks nothing
    }
}

TEST(TextWizardSetup, HorizontalChecksWantWholeDaysAndReadableDays) {
    ui::ScriptedPrompts script;
    WizardSetup s = horizontalDays();
    EXPECT_TRUE(s.Check(page::Contents).ok);
    // Overrides the count alone; the preview still has 24 hourly columns. The 5 in the message
    // therefore comes from the counts, not from the cells.
    s.counts.dataColumns = 5;
    EXPECT_EQ(s.Check(page::Contents).message,
              "You have specified 5 data columns, which does not divide evenly into a single day. One or more of the columns "
              "should be marked as containing other information before proceeding.");
    // Replacing the setup also discards the count of 5 forced above.
    s = horizontalDays("someday");
    EXPECT_EQ(s.Check(page::TimeStamps).message,
              "A start date can not be parsed from the specified date column. If\r\nthe data is contiguous, you can chose to "
              "calculate, rather than read\r\nthese values, or click 'Advanced' to identify any custom formatting.");
    // A horizontal file has no date-and-time pair, and appends by column keys elsewhere.
    s = horizontalDays();
    s.importMode = 1;
    EXPECT_TRUE(s.Check(page::Contents).ok);
    EXPECT_TRUE(s.Check(page::ImportMode).ok);
}

TEST(TextWizardSetup, ChecksThatAskTheUserThemselvesNameTheControlToFocus) {
    ui::ScriptedPrompts script;
    WizardSetup s = verticalStamps();
    s.options.timeStampMethod = 1;
    // The rate is in seconds: 3600 / 7 leaves a remainder of 2, whereas the fixture's 900 fits
    // four times into an hour.
    s.options.sampleRate = 7;
    Verdict v = s.Check(page::TimeStamps);
    EXPECT_FALSE(v.ok);
    // The check has already shown its own message box, so the verdict carries no text for the form
    // to show again and only names the control.
    EXPECT_EQ(v.message, "");
    EXPECT_EQ(v.focus, Verdict::Focus::StartTime);
    EXPECT_EQ(script.last().text, "The proposed sample rate will not divide evenly into an hour.");

    s.options.timeZone = modTimeZone::LoadTimeZone("Eastern Standard Time");
    s.options.observeDST = false;
    // Answers are queued before the check that consumes them. No refuses the step and sends the
    // user back to the daylight saving choice, while Yes accepts the setting as it is.
    script.answerMsgBox(ui::mb::No);
    v = s.Check(page::TimeZone);
    EXPECT_FALSE(v.ok);
    EXPECT_EQ(v.focus, Verdict::Focus::ObserveDST);
    script.answerMsgBox(ui::mb::Yes);
    EXPECT_TRUE(s.Check(page::TimeZone).ok);
    s.options.observeDST = true;
    EXPECT_TRUE(s.Check(page::TimeZone).ok);
    // One box for the sample rate and one for each of the two checks with daylight saving off; the
    // last check, with it on, asks nothing.
    EXPECT_EQ(script.count(ui::ScriptedPrompts::Kind::MsgBox), 3);
}

TEST(TextWizardSetup, ExportRefusesProfilesThatDoNotShareOneFile) {
    auto a = std::make_shared<clsLoadshape>();
    a->StartTime(oledate::DateSerial(2010, 1, 1));
    a->SampleRate(900);
    auto b = std::make_shared<clsLoadshape>();
    // Both profiles start at the same moment, so the sample rate is their only difference set here
    // and the one the message must name.
    b->StartTime(oledate::DateSerial(2010, 1, 1));
    b->SampleRate(3600);
    ProfileSet both;
    both.Add(a);
    both.Add(b);
    const Verdict v = CheckExport(both, 1);
    EXPECT_FALSE(v.ok);
    EXPECT_EQ(v.message, "To export to a horizontal file, all profiles must have the same sample rate.");
    EXPECT_EQ(v.buttons, ui::mb::OKOnly);
    ProfileSet one;
    one.Add(a);
    // The same profile passes on its own, which shows that the refusal comes from the pair and not
    // from the profile.
    EXPECT_TRUE(CheckExport(one, 1).ok);
}

TEST(TextWizardSetup, CountsLabelsAndProposedStamps) {
    WizardSetup s = verticalStamps();
    EXPECT_EQ(s.counts.dataRows, 2);
    EXPECT_EQ(s.counts.dataColumns, 2);
    EXPECT_EQ(s.counts.dateColumns, 1);
    EXPECT_EQ(s.counts.timeColumns, 1);
    StampProposal p = ProposeStamps(s.options, s.counts, s.preview);
    EXPECT_FALSE(p.failed);
    // The proposed start is the first data row's stamp, 0:15, and the rate is the 900 seconds from
    // there to 0:30. The tolerance of 1e-9 day is below a tenth of a millisecond.
    EXPECT_NEAR(p.start, oledate::DateSerial(2010, 1, 1) + 15.0 / 1440, 1e-9);
    EXPECT_EQ(p.rate, 900);
    // A combined column counts as both.
    s.options.columnContents[1] = DateTime;
    // The former time column has to be skipped, or it would count as a second time column beside
    // the combined one.
    s.options.columnContents[2] = textimport::content::Skip;
    const Counts combined = CountContents(s.options, false, s.preview.rows, s.preview.cols);
    EXPECT_EQ(combined.dateColumns, 1);
    EXPECT_EQ(combined.timeColumns, 1);

    WizardSetup h = horizontalDays();
    EXPECT_EQ(h.counts.dataColumns, 24);
    EXPECT_EQ(h.counts.dateColumns, 1);
    p = ProposeStamps(h.options, h.counts, h.preview);
    EXPECT_EQ(p.rate, 3600);
    // 24 columns in a day give 86400 / 24 = 3600 seconds, and the first value is stamped one
    // interval after midnight, at 1:00.
    EXPECT_NEAR(p.start, oledate::DateSerial(2010, 1, 1) + 1.0 / 24, 1e-9);

    // The same variable serves both calls: the first label takes number 1 and moves it on, so the
    // next reads 2. Starting from 0, as below, gives a plain "Data" with no number.
    int counter = 1;
    EXPECT_EQ(ContentLabel(textimport::content::Data, false, false, counter), "Data (Profile 1)");
    EXPECT_EQ(ContentLabel(textimport::content::Data, true, true, counter), "Data (Day 2)");
    int none = 0;
    EXPECT_EQ(ContentLabel(textimport::content::Data, true, false, none), "Data");
    EXPECT_EQ(ContentLabel(Day, false, true, none), "Date (day)");
    EXPECT_EQ(ContentLabel(DateTime, false, false, none), "Date and Time");
    EXPECT_EQ(ContentLabel(textimport::content::Multiple, true, false, none), "(multiple selections)");
}

TEST(TextWizardSetup, PropertyKeysAreTheDataCellsOfTheMatchRow) {
    WizardSetup s = verticalStamps();
    // Keys are indexed by preview column, so positions 3 and 4 line up with the data columns.
    const auto keys = PropertyKeys(s.options, modLoadshape::lpTitle1, s.preview);
    EXPECT_EQ(keys[1], "");  // the date column is no profile
    EXPECT_EQ(keys[3], "east");
    EXPECT_EQ(keys[4], "west");
    // No row is marked as this property, so even a data column has an empty key.
    EXPECT_EQ(PropertyKeys(s.options, modLoadshape::lpTitle2, s.preview)[3], "");
}

// The stamp columns the contents name: both halves of a stamp, or a combined
// column, down the columns; a day column across the rows.
TEST(TextWizardSetup, StampsAreNamedByBothHalvesOrADayColumn) {
    struct Case {
        // Contents of column 1 onwards; 0 is a data column.
        std::vector<int32_t> columns;
        bool horizontal, named;
    };
    const Case cases[] = {
        {{Date, Time, 0}, false, true},  {{DateTime, 0}, false, true}, {{Date, 0}, false, false},
        {{Time, 0}, false, false},       {{0, 0}, false, false},       {{Day, 0, 0}, true, true},
        {{Date, Time, 0}, true, false},
    };
    for (const Case& c : cases) {
        textimport::Options o;
        // Shifted by one because contents are numbered from 1; the column total below adds one for
        // the same reason, so {Date, Time, 0} counts as 4 columns.
        for (size_t i = 0; i < c.columns.size(); ++i) o.columnContents[i + 1] = c.columns[i];
        const Counts n = CountContents(o, c.horizontal, 3, static_cast<int>(c.columns.size()) + 1);
        EXPECT_EQ(StampsNamed(n, c.horizontal), c.named) << ::testing::PrintToString(c.columns) << c.horizontal;
    }
}
