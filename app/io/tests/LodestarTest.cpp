// Lodestar import: channels to profiles, multipliers and offset, status codes,
// refused channels and the line error dialog.
#include <gtest/gtest.h>

#include "app/io/LodestarReader.h"
#include "app/io/frmIOLodestar.h"
#include "app/io/tests/IOTestSupport.h"
#include "platform/oleaut/OleDate.h"
#include "platform/ui/ScriptedPrompts.h"
#include "app/model/testing/MissingMark.h"

namespace {

using iotest::at;

class Lodestar : public ::testing::Test {
protected:
    // The reader looks units up by name in the shared list, so the list has to be there before a
    // file is read.
    void SetUp() override { iotest::installUnits(); }
    iotest::HostGuard host;
    ui::ScriptedPrompts script;
};

}  // namespace

TEST_F(Lodestar, ChannelsBecomeProfilesInFileOrder) {
    ProfileSet got;
    lodestar::FileResult r = lodestar::ReadFile(iotest::fixture("sample.lod"), got, nullptr);
    // The result tells apart a file that could not be opened and one that was left early. Reaching
    // the end of the file leaves stopped false.
    EXPECT_TRUE(r.opened);
    EXPECT_FALSE(r.stopped);
    EXPECT_TRUE(script.shown().empty());
    ASSERT_EQ(got.Count(), 2);
    const auto& a = got.Item(1);
    EXPECT_EQ(a->Title2, "Main Feeder");
    EXPECT_EQ(a->Title3, "A");
    EXPECT_DOUBLE_EQ(a->StartTime(), at(1998, 7, 1, 15));
    // Sample rates are in seconds, so 900 is a quarter of an hour. The start read from the header
    // is the beginning of the data, while each value counts for the end of its interval.
    EXPECT_EQ(a->SampleRate(), 900);
    EXPECT_EQ(a->MeasurementType(), MeasurementTypeCode::EndOfInterval);
    EXPECT_EQ(a->Units()->Name, "kWh");
    EXPECT_EQ(a->Customer, "Acme Mills");
    EXPECT_EQ(a->ServiceAddress, "1 Mill Road");
    EXPECT_EQ(a->AccountNumber, "ACCT-0001");
    EXPECT_DOUBLE_EQ(a->Weight, 2.5);
    // Selector 0: the scaling multiplier; statuses blank, A, J, L read, X missing;
    // a value that is no number is missing; five characters at the end count as a group.
    EXPECT_EQ(a->RawValues(), (std::vector<double>{123, 123, 123, 123, M, 7, 10, M, 11}));
    const auto& b = got.Item(2);
    EXPECT_DOUBLE_EQ(b->StartTime(), at(1999, 12, 31, 23));
    EXPECT_EQ(b->SampleRate(), 3600);
    EXPECT_EQ(b->Units()->Name, "kW");
    EXPECT_DOUBLE_EQ(b->Weight, 0);
    // Selector 1: the customer multiplier 0.5, and the offset 1.5.
    EXPECT_EQ(b->RawValues(), (std::vector<double>{51.5, 101.5}));
}

TEST_F(Lodestar, RefusedChannelsLineErrorsAndTheEmptyLine) {
    // One OK for each of the three messages expected. OK goes on with the file after the faulty
    // line, which is how the good channel is still reached.
    script.answerMsgBox(ui::mb::OK);
    script.answerMsgBox(ui::mb::OK);
    script.answerMsgBox(ui::mb::OK);
    ProfileSet got;
    lodestar::FileResult r = lodestar::ReadFile(iotest::fixture("bad.lod"), got, nullptr);
    ASSERT_EQ(got.Count(), 1);
    EXPECT_EQ(got.Item(1)->Title2, "Good");
    // Two header fields have fallbacks and do not refuse the channel: no intervals an hour reads
    // as hourly, and an unknown unit code as kW.
    EXPECT_EQ(got.Item(1)->SampleRate(), 3600);  // 0 intervals an hour
    EXPECT_EQ(got.Item(1)->Units()->Name, "kW");  // unknown unit code
    EXPECT_EQ(got.Item(1)->RawValues(), std::vector<double>{5});
    ASSERT_EQ(script.shown().size(), 3u);
    // The message quotes the whole faulty line. The comparison stops after 74 characters, just
    // behind the channel's title.
    EXPECT_EQ(script.shown()[0].text.substr(0, 74),
              "Error #50000: Invalid flag in Lodestar header\r\nLine Contents:    1Bad flag");
    EXPECT_EQ(script.shown()[0].title, "Error in Loadstar file");
    EXPECT_EQ(script.shown()[0].style, ui::mb::OKCancel);
    EXPECT_EQ(script.shown()[1].text.substr(0, 51), "Error #50000: Invalid start date in Lodestar header");
    EXPECT_EQ(script.shown()[2].text, "Error #13: Type mismatch\r\nLine Contents:   x2");

    // Cancel ends the file.
    script.clear();
    script.answerMsgBox(ui::mb::Cancel);
    // A fresh set is needed, as the reader adds to the one it is given and the good channel of the
    // first pass is still in it.
    got = ProfileSet();
    r = lodestar::ReadFile(iotest::fixture("bad.lod"), got, nullptr);
    // Cancel at the first message stops the reading there. The good channel comes later in the
    // file, so it is not imported.
    EXPECT_TRUE(r.stopped);
    EXPECT_EQ(got.Count(), 0);
}

TEST_F(Lodestar, HeaderDates) {
    // The ten digits are month, day, year, hour and minute, two each: 0701981500 is 1 July 1998,
    // 15:00. Two-digit years up to 29 fall in the 2000s and from 30 on in the 1900s. The day is
    // checked against the calendar, so 29 February passes for 2000 and fails for 2001. A text of
    // the right length that is not all digits fails too, as does an empty one.
    struct Case {
        const char* text;
        bool ok;
        double date;
    } cases[] = {{"0701981500", true, at(1998, 7, 1, 15)}, {"0229000000", true, at(2000, 2, 29)},
                 {"1231292359", true, at(2029, 12, 31, 23, 59)}, {"0101300000", true, at(1930, 1, 1)},
                 {"0229010000", false, 0}, {"1301990000", false, 0}, {"07/01/98 1", false, 0}, {"", false, 0}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        double d = -1;
        EXPECT_EQ(lodestar::ParseHeaderDate(c.text, d), c.ok);
        // The date is compared only after a success, since a refused text promises nothing about
        // d.
        if (c.ok) {
            EXPECT_NEAR(d, c.date, 1e-9);
        }
    }
}

TEST_F(Lodestar, WizardReadsEveryFileWithoutAPage) {
    auto* w = ui::Load<frmIOLodestar>();
    auto names = std::make_shared<Collection>();
    names->Add(Variant(iotest::fixture("sample.lod")));
    // The same file given twice is read twice: two channels each time make four profiles, and no
    // duplicate is dropped.
    names->Add(Variant(iotest::fixture("sample.lod")));
    w->setFilenames(names);
    // No click is arranged beforehand, because this import shows no page that would wait for one.
    w->ShowImport();
    EXPECT_FALSE(w->Cancelled());
    EXPECT_FALSE(w->isVisible());
    EXPECT_EQ(w->Loadshapes().Count(), 4);
    // The progress text counts files from 1 and is cleared at the end.
    EXPECT_EQ(host.host.texts.front(), "Importing file 1 of 2");
    EXPECT_EQ(host.host.text, "");
    // Export is refused with a message, so the call returns without asking for a path.
    w->ShowExport();
    EXPECT_EQ(script.last().text, "Exporting profiles as a Lodestar file is not yet supported.");
    ui::Unload(w);
}

TEST_F(Lodestar, WizardAsksForAFileWhenGivenNone) {
    auto* w = ui::Load<frmIOLodestar>();
    // With no names set, the wizard opens a file dialog. The answer must be queued before
    // ShowImport, which runs that dialog.
    script.answerFiles({iotest::fixture("sample.lod")});
    w->ShowImport();
    EXPECT_EQ(script.last().request.title, "Import File");
    EXPECT_FALSE(w->Cancelled());
    EXPECT_EQ(w->Loadshapes().Count(), 2);
    ui::Unload(w);

    w = ui::Load<frmIOLodestar>();
    script.cancelFileDialog();
    w->ShowImport();
    EXPECT_TRUE(w->Cancelled());
    EXPECT_EQ(w->Loadshapes().Count(), 0);
    ui::Unload(w);
}

TEST_F(Lodestar, TheScalingRecordGivesItsMultiplierOrRefusesItsChannel) {
    const std::string folder = testing_home::makeTempDir("lodestar");
    // Columns: type 1-4, unused 5-11, 12-18, 19-33, multiplier 34-48, unused 49-64, offset 65-80.
    const std::string header = "   1Meter               A0701981500           1 10\r\n";
    // The unused columns hold text that is no number and must not matter. Multiplier and offset
    // have five implied decimals, so 200000 is 2 and 150000 is 1.5.
    const std::string looseUnused =
        std::string("   2") + "    abc" + "      2" + "            n/a" + "         200000" + "            ????" + "          150000";
    // Here the unused columns are clean numbers and the multiplier is the one bad field, so the
    // refusal can have no other cause.
    const std::string badMultiplier =
        std::string("   2") + "      1" + "      2" + "              3" + "          2.0x0" + "               4" + "               0";
    // After the first four characters come groups of six: five digits and a status. This line
    // holds 10 and 20, both with a blank status.
    const std::string data = "100000010 00020 \r\n";
    const std::string path = iotest::writeFile(folder, "scaling.lod",
                                               header + looseUnused + "\r\n" + data + header + badMultiplier + "\r\n" +
                                                   "   3Customer            Address             000000000000001\r\n" + data +
                                                   header + looseUnused + "\r\n" + data);
    // One answer is enough: the customer and data lines that follow the bad record belong to the
    // refused channel and are passed over without messages of their own.
    script.answerMsgBox(ui::mb::OK);
    ProfileSet got;
    lodestar::FileResult r = lodestar::ReadFile(path, got, nullptr);
    EXPECT_FALSE(r.stopped);
    // The second channel is refused whole, and said once; the others keep their multiplier.
    ASSERT_EQ(got.Count(), 2);
    // The refused channel is not counted.
    EXPECT_EQ(r.channels, 2);
    // A value is the raw number times the multiplier plus the offset: 10 * 2 + 1.5 = 21.5 and 20 *
    // 2 + 1.5 = 41.5.
    for (long i = 1; i <= 2; ++i) EXPECT_EQ(got.Item(i)->RawValues(), (std::vector<double>{21.5, 41.5}));
    ASSERT_EQ(script.shown().size(), 1u);
    EXPECT_EQ(script.shown()[0].text, "Error #50000: The scaling record on line 5 cannot be read; the channel is not imported"
                                      "\r\nLine Contents: " + badMultiplier);
}

TEST_F(Lodestar, AnUnreadableCustomerMultiplierRefusesTheChannelThatUsesIt) {
    const std::string folder = testing_home::makeTempDir("lodestar");
    const std::string scaling =
        std::string("   2") + "      1" + "      2" + "              3" + "         100000" + "               4" + "               0\r\n";
    // The customer multiplier is the last 15 characters of its record. The x at the end makes it
    // unreadable, while name and address are good.
    const std::string customer = "   3Customer            Address             50000000000000x\r\n";
    const std::string data = "100000010 00020 \r\n";
    // Both channels carry the same records and differ in the last character of the header, the
    // selector: 1 takes the customer multiplier, 0 the scaling one.
    const std::string path = iotest::writeFile(folder, "customer.lod",
                                               "   1By customer         A0701981500           1 11\r\n" + scaling + customer + data +
                                                   "   1By scaling          B0701981500           1 10\r\n" + scaling + customer + data);
    script.answerMsgBox(ui::mb::OK);
    script.answerMsgBox(ui::mb::OK);
    ProfileSet got;
    lodestar::ReadFile(path, got, nullptr);
    // The second channel does not need the bad multiplier, so it is imported with the scaling
    // multiplier 1 and keeps its raw 10 and 20. The bad line is still reported there, as an
    // ordinary line error and not as a refusal.
    ASSERT_EQ(got.Count(), 1);
    EXPECT_EQ(got.Item(1)->Title2, "By scaling");
    EXPECT_EQ(got.Item(1)->RawValues(), (std::vector<double>{10, 20}));
    ASSERT_EQ(script.shown().size(), 2u);
    EXPECT_EQ(script.shown()[0].text.substr(0, 77),
              "Error #50000: The customer record on line 3 cannot be read; the channel is no");
    EXPECT_EQ(script.shown()[1].text.substr(0, 24), "Error #13: Type mismatch");
}

// Without the record of its multiplier a channel reads every value as the
// offset alone: the import says so, naming the file, each channel by its title
// and the line of its header, and what its values were imported as.
TEST_F(Lodestar, AChannelWithoutItsMultiplierIsSaid) {
    const std::string folder = testing_home::makeTempDir("lodestar");
    // Pads the title to the 20 characters of its field so that the date and the selector stay in
    // their columns. A title may have 20 characters at most, because the subtraction is unsigned
    // and would wrap around.
    auto header = [](const std::string& title, char selector) {
        return "   1" + title + std::string(20 - title.size(), ' ') + "A0701981500           1 1" + selector + "\r\n";
    };
    // Multiplier 2 and offset 0.
    const std::string scaling =
        std::string("   2") + "      1" + "      2" + "              3" + "         200000" + "               4" + "               0\r\n";
    // The offset 10 (five implied decimals).
    const std::string offset =
        std::string("   2") + "      1" + "      2" + "              3" + "         200000" + "               4" + "         1000000\r\n";
    // The customer multiplier has 15 implied decimals, so these digits mean 0.5.
    const std::string customer = "   3Customer            Address             500000000000000\r\n";
    const std::string data = "100000010 00020 \r\n";
    // The file is named after its case, which is why the expected messages contain the case's
    // name. Each inner list of values is one channel, in file order.
    struct Case {
        const char* name;
        std::string content;
        std::vector<std::vector<double>> values;
        std::string says;  // "" no message
    };
    // The expected values follow from the raw 10 and 20. With the scaling multiplier 2 they become
    // 20 and 40, with the customer multiplier 0.5 they become 5 and 10. A multiplier not yet read
    // counts as 0, so the offset alone is left: 0 at first, or 10 once the record with that offset
    // has been passed. The selector decides which record is missed, so a scaling record does not
    // help a channel that asks for the customer multiplier.
    const Case cases[] = {
        {"scaled", header("Meter", '0') + scaling + data, {{20, 40}}, ""},
        {"no scaling", header("Meter", '0') + data, {{0, 0}},
         "Channels of no scaling.lod have no multiplier; their values were imported as the offset alone:\r\n"
         "Meter, channel header on line 1: no scaling record comes before its data; its values were imported as 0"},
        {"scaling after the data", header("Meter", '0') + data + scaling, {{0, 0}},
         "Channels of scaling after the data.lod have no multiplier; their values were imported as the offset "
         "alone:\r\nMeter, channel header on line 1: no scaling record comes before its data; its values were "
         "imported as 0"},
        // A file's multipliers hold for the channels after them.
        {"kept", header("First", '0') + scaling + data + header("Second", '0') + data, {{20, 40}, {20, 40}}, ""},
        {"no customer", header("Feeder", '1') + scaling + data + header("Meter", '0') + data + header("Tie", '1') + data,
         {{0, 0}, {20, 40}, {0, 0}},
         "Channels of no customer.lod have no multiplier; their values were imported as the offset alone:\r\n"
         "Feeder, channel header on line 1: no customer record comes before its data; its values were imported as "
         "0\r\nTie, channel header on line 6: no customer record comes before its data; its values were imported "
         "as 0"},
        // The offset of the scaling record after the data is added to the
        // next channel's values; two channels of one title are told apart.
        {"offset", header("Meter", '0') + data + offset + header("Meter", '1') + data + header("Meter", '1') + data,
         {{0, 0}, {10, 10}, {10, 10}},
         "Channels of offset.lod have no multiplier; their values were imported as the offset alone:\r\n"
         "Meter, channel header on line 1: no scaling record comes before its data; its values were imported as 0"
         "\r\nMeter, channel header on line 4: no customer record comes before its data; its values were imported "
         "as 10\r\nMeter, channel header on line 6: no customer record comes before its data; its values were "
         "imported as 10"},
        // Values all missing: nothing was imported as anything.
        {"missing", header("Meter", '1') + "100000010X00020X\r\n", {{M, M}},
         "Channels of missing.lod have no multiplier; their values were imported as the offset alone:\r\n"
         "Meter, channel header on line 1: no customer record comes before its data"},
        {"customer", header("Feeder", '1') + customer + data, {{5, 10}}, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        script.clear();
        auto* w = ui::Load<frmIOLodestar>();
        auto names = std::make_shared<Collection>();
        names->Add(Variant(iotest::writeFile(folder, std::string(c.name) + ".lod", c.content)));
        w->setFilenames(names);
        w->ShowImport();
        // Checked as an assertion because the loop below asks for one profile per expected list.
        ASSERT_EQ(w->Loadshapes().Count(), static_cast<long>(c.values.size()));
        for (size_t i = 0; i < c.values.size(); ++i)
            EXPECT_EQ(w->Loadshapes().Item(static_cast<long>(i) + 1)->RawValues(), c.values[i]) << i;
        if (c.says.empty()) {
            EXPECT_TRUE(script.shown().empty());
        } else {
            // One message covers the whole file, with a line for each channel concerned, however
            // many there are. It informs with an OK button and does not offer to stop, because the
            // values are imported in any case.
            ASSERT_EQ(script.shown().size(), 1u);
            EXPECT_EQ(script.shown()[0].text, c.says);
            EXPECT_EQ(script.shown()[0].style, ui::mb::OKOnly | ui::mb::Exclamation);
        }
        ui::Unload(w);
    }
}
