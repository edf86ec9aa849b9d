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
    void SetUp() override { iotest::installUnits(); }
    iotest::HostGuard host;
    ui::ScriptedPrompts script;
};

}  // namespace

TEST_F(Lodestar, ChannelsBecomeProfilesInFileOrder) {
    ProfileSet got;
    lodestar::FileResult r = lodestar::ReadFile(iotest::fixture("sample.lod"), got, nullptr);
    EXPECT_TRUE(r.opened);
    EXPECT_FALSE(r.stopped);
    EXPECT_TRUE(script.shown().empty());
    ASSERT_EQ(got.Count(), 2);
    const auto& a = got.Item(1);
    EXPECT_EQ(a->Title2, "Main Feeder");
    EXPECT_EQ(a->Title3, "A");
    EXPECT_DOUBLE_EQ(a->StartTime(), at(1998, 7, 1, 15));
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
    script.answerMsgBox(ui::mb::OK);
    script.answerMsgBox(ui::mb::OK);
    script.answerMsgBox(ui::mb::OK);
    ProfileSet got;
    lodestar::FileResult r = lodestar::ReadFile(iotest::fixture("bad.lod"), got, nullptr);
    ASSERT_EQ(got.Count(), 1);
    EXPECT_EQ(got.Item(1)->Title2, "Good");
    EXPECT_EQ(got.Item(1)->SampleRate(), 3600);  // 0 intervals an hour
    EXPECT_EQ(got.Item(1)->Units()->Name, "kW");  // unknown unit code
    EXPECT_EQ(got.Item(1)->RawValues(), std::vector<double>{5});
    ASSERT_EQ(script.shown().size(), 3u);
    EXPECT_EQ(script.shown()[0].text.substr(0, 74),
              "Error #50000: Invalid flag in Lodestar header\r\nLine Contents:    1Bad flag");
    EXPECT_EQ(script.shown()[0].title, "Error in Loadstar file");
    EXPECT_EQ(script.shown()[0].style, ui::mb::OKCancel);
    EXPECT_EQ(script.shown()[1].text.substr(0, 51), "Error #50000: Invalid start date in Lodestar header");
    EXPECT_EQ(script.shown()[2].text, "Error #13: Type mismatch\r\nLine Contents:   x2");

    // Cancel ends the file.
    script.clear();
    script.answerMsgBox(ui::mb::Cancel);
    got = ProfileSet();
    r = lodestar::ReadFile(iotest::fixture("bad.lod"), got, nullptr);
    EXPECT_TRUE(r.stopped);
    EXPECT_EQ(got.Count(), 0);
}

TEST_F(Lodestar, HeaderDates) {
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
        if (c.ok) {
            EXPECT_NEAR(d, c.date, 1e-9);
        }
    }
}

TEST_F(Lodestar, WizardReadsEveryFileWithoutAPage) {
    auto* w = ui::Load<frmIOLodestar>();
    auto names = std::make_shared<Collection>();
    names->Add(Variant(iotest::fixture("sample.lod")));
    names->Add(Variant(iotest::fixture("sample.lod")));
    w->setFilenames(names);
    w->ShowImport();
    EXPECT_FALSE(w->Cancelled());
    EXPECT_FALSE(w->isVisible());
    EXPECT_EQ(w->Loadshapes().Count(), 4);
    EXPECT_EQ(host.host.texts.front(), "Importing file 1 of 2");
    EXPECT_EQ(host.host.text, "");
    w->ShowExport();
    EXPECT_EQ(script.last().text, "Exporting profiles as a Lodestar file is not yet supported.");
    ui::Unload(w);
}

TEST_F(Lodestar, WizardAsksForAFileWhenGivenNone) {
    auto* w = ui::Load<frmIOLodestar>();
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
    const std::string looseUnused =
        std::string("   2") + "    abc" + "      2" + "            n/a" + "         200000" + "            ????" + "          150000";
    const std::string badMultiplier =
        std::string("   2") + "      1" + "      2" + "              3" + "          2.0x0" + "               4" + "               0";
    const std::string data = "100000010 00020 \r\n";
    const std::string path = iotest::writeFile(folder, "scaling.lod",
                                               header + looseUnused + "\r\n" + data + header + badMultiplier + "\r\n" +
                                                   "   3Customer            Address             000000000000001\r\n" + data +
                                                   header + looseUnused + "\r\n" + data);
    script.answerMsgBox(ui::mb::OK);
    ProfileSet got;
    lodestar::FileResult r = lodestar::ReadFile(path, got, nullptr);
    EXPECT_FALSE(r.stopped);
    // The second channel is refused whole, and said once; the others keep their multiplier.
    ASSERT_EQ(got.Count(), 2);
    EXPECT_EQ(r.channels, 2);
    for (long i = 1; i <= 2; ++i) EXPECT_EQ(got.Item(i)->RawValues(), (std::vector<double>{21.5, 41.5}));
    ASSERT_EQ(script.shown().size(), 1u);
    EXPECT_EQ(script.shown()[0].text, "Error #50000: The scaling record on line 5 cannot be read; the channel is not imported"
                                      "\r\nLine Contents: " + badMultiplier);
}

TEST_F(Lodestar, AnUnreadableCustomerMultiplierRefusesTheChannelThatUsesIt) {
    const std::string folder = testing_home::makeTempDir("lodestar");
    const std::string scaling =
        std::string("   2") + "      1" + "      2" + "              3" + "         100000" + "               4" + "               0\r\n";
    const std::string customer = "   3Customer            Address             50000000000000x\r\n";
    const std::string data = "100000010 00020 \r\n";
    const std::string path = iotest::writeFile(folder, "customer.lod",
                                               "   1By customer         A0701981500           1 11\r\n" + scaling + customer + data +
                                                   "   1By scaling          B0701981500           1 10\r\n" + scaling + customer + data);
    script.answerMsgBox(ui::mb::OK);
    script.answerMsgBox(ui::mb::OK);
    ProfileSet got;
    lodestar::ReadFile(path, got, nullptr);
    ASSERT_EQ(got.Count(), 1);
    EXPECT_EQ(got.Item(1)->Title2, "By scaling");
    EXPECT_EQ(got.Item(1)->RawValues(), (std::vector<double>{10, 20}));
    ASSERT_EQ(script.shown().size(), 2u);
    EXPECT_EQ(script.shown()[0].text.substr(0, 77),
              "Error #50000: The customer record on line 3 cannot be read; the channel is no");
    EXPECT_EQ(script.shown()[1].text.substr(0, 24), "Error #13: Type mismatch");
}
