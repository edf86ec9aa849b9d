// The Energy1st replies: the node tree and the readings, read the same in every locale.
#include <gtest/gtest.h>

#include "app/download/Energy1stReplies.h"
#include "app/download/tests/ReplyFailures.h"
#include "app/model/Missing.h"
#include "app/model/clsLoadshape.h"
#include "platform/oleaut/OleDate.h"
#include "platform/oleaut/RuntimeError.h"
#include "platform/testing/TestSupport.h"
#include "platform/testing/TestPaths.h"

namespace {

using energy1st::TreeNode;
using oledate::DateSerial;
using oledate::TimeSerial;

TEST(Energy1stReplies, ErrorReplies) {
    EXPECT_TRUE(energy1st::IsErrorReply("Error: bad login"));
    // 58 + 5 = 63 characters, the longest reply that can still be an error. The word may stand
    // anywhere in it, not only at the start.
    EXPECT_TRUE(energy1st::IsErrorReply(std::string(58, 'x') + "Error"));
    // 64 characters and more are records; so is a lower-case error.
    EXPECT_FALSE(energy1st::IsErrorReply(std::string(59, 'x') + "Error"));
    EXPECT_FALSE(energy1st::IsErrorReply("error: bad login"));
    EXPECT_FALSE(energy1st::IsErrorReply(""));
}

TEST(Energy1stTree, TwoRecordsMakeAProviderWithItsAccount) {
    // The five fields are id, name, type, parent's id and parent's type. A node's key joins its id
    // and type, so "7;Acct;2;1;1" has the key 7;2 and the parent key 1;1.
    std::vector<TreeNode> nodes = energy1st::ParseTree("1;Prov;1;0;0\n<br>7;Acct;2;1;1\n<br>");
    ASSERT_EQ(nodes.size(), 2u);
    EXPECT_EQ(nodes[0].Key(), "1;1");
    EXPECT_EQ(nodes[0].ParentID, 0);
    EXPECT_EQ(energy1st::ImageKey(nodes[0]), "PROVIDER");
    EXPECT_EQ(nodes[1].Name, "Acct");
    EXPECT_EQ(nodes[1].ParentKey(), nodes[0].Key());
    EXPECT_EQ(energy1st::ImageKey(nodes[1]), "ACCOUNT");
}

TEST(Energy1stTree, TheFixtureAndTheImages) {
    std::vector<TreeNode> nodes =
        energy1st::ParseTree(testsupport::ReadFileBytes(std::string(KB_TEST_FIXTURES) + "/energy1st_tree.txt"));
    std::vector<std::string> images;
    for (const TreeNode& n : nodes) images.push_back(energy1st::ImageKey(n));
    // The pictures come in the order of the records, from the provider down to the meter.
    EXPECT_EQ(images, (std::vector<std::string>{"PROVIDER", "ACCOUNT", "SITE", "METERGROUP", "METER"}));
    EXPECT_TRUE(nodes.back().IsMeter());
    EXPECT_EQ(nodes.back().Key(), "1042;5");

    struct Case {
        int32_t type, parentType;
        const char* image;
    };
    // The picture of type 8 depends on its parent: a site group under types 1 and 2, a meter group
    // under type 3, none under type 5. Types 7 and 9 have no picture.
    const Case cases[] = {{8, 1, "SITEGROUP"}, {8, 2, "SITEGROUP"}, {8, 3, "METERGROUP"}, {8, 5, ""},
                          {4, 3, "GATEWAY"},   {6, 4, "METER"},     {7, 4, ""},           {9, 1, ""}};
    for (const Case& c : cases) {
        TreeNode n;
        n.NodeType = c.type;
        n.ParentType = c.parentType;
        EXPECT_EQ(energy1st::ImageKey(n), c.image) << c.type << " under " << c.parentType;
    }
}

TEST(Energy1stTree, RecordsOfAnotherFieldCountArePassedOver) {
    // The first record has four fields and the last has six, so only the middle one counts. The
    // blanks around its name are dropped.
    std::vector<TreeNode> nodes = energy1st::ParseTree("id;name;type;parent\n<br>1; Prov ;1;0;0\n<br>2;x;1;0;0;extra");
    ASSERT_EQ(nodes.size(), 1u);
    EXPECT_EQ(nodes[0].Name, "Prov");
}

TEST(Energy1stTree, ATreeThatDoesNotReadIsReportedWithItsRecord) {
    // Each entry holds a reply, the expected error number and the message. Unlike a wrong field
    // count, these records have five fields but an id that is no number, a key already used, or a
    // parent that comes too late. In the third reply 1;1 does exist, but only after its child, so
    // the order of the records matters.
    replytest::ExpectFailures({
        {"1;Prov;1;0;0\n<br>x;Acct;2;1;1", 13, "Record 2 of the node tree does not read: \"x;Acct;2;1;1\"."},
        {"1;Prov;1;0;0\n<br>1;Again;1;0;0", 457, "Record 2 of the node tree repeats the node 1;1."},
        {"7;Acct;2;1;1\n<br>1;Prov;1;0;0", 9, "Record 1 of the node tree names a parent (1;1) not listed before it."},
    }, [](const std::string& reply) { energy1st::ParseTree(reply); });
}

TEST(Energy1stReadings, OnePointFiveMissingTwoPointFive) {
    // German writes decimals with a comma; the values must still be read with a point.
    testsupport::LocaleGuard german("de_DE");
    std::vector<energy1st::Reading> readings =
        energy1st::ParseReadings(testsupport::ReadFileBytes(std::string(KB_TEST_FIXTURES) + "/energy1st_readings.txt"));
    // Stops the test here if the count is wrong, since front() below needs at least one reading.
    ASSERT_EQ(readings.size(), 2u);
    // Admit returns the number of readings it refused, judged against the day passed as the second
    // argument.
    EXPECT_EQ(energy1st::Admit(readings, DateSerial(2021, 6, 15)), 0);
    clsLoadshape p;
    p.SampleRate(energy1st::SampleRate);
    // The profile gets its rate and start before the readings are stored, since they are placed by
    // their time stamps. The step between the two readings has no value and is filled with
    // MISSING_VALUE.
    p.StartTime(readings.front().time);
    energy1st::StoreReadings(p, readings);
    EXPECT_EQ(p.StartTime(), DateSerial(2007, 1, 2) + TimeSerial(0, 15, 0));
    EXPECT_EQ(p.RawValues(), (std::vector<double>{1.5, MISSING_VALUE, 2.5}));
}

TEST(Energy1stReadings, TheFirstElementIsNeverAReading) {
    // The first element is skipped even though it is a well-formed reading, and "a;b" is passed
    // over because it lacks a third field. A third field of 7 does not keep a reading out.
    std::vector<energy1st::Reading> readings =
        energy1st::ParseReadings("01/02/2007 00:15:00;1.5;0\n<br>01/02/2007 00:30:00;2;7\n<br>a;b\n<br>");
    ASSERT_EQ(readings.size(), 1u);
    EXPECT_EQ(readings[0].value, 2);
}

TEST(Energy1stReadings, AReadingThatDoesNotReadIsReportedWithItsRecord) {
    // The replies fail on a fraction in the third field, a decimal comma, a date with the year
    // first and an hour of 24. The record number counts the skipped first element, so the second
    // reading is record 3.
    replytest::ExpectFailures({
        {"x\n<br>01/02/2007 00:15:00;1.5;0\n<br>01/02/2007 00:30:00;1.5;0.5", 13,
         "Record 3 of the readings does not read: \"01/02/2007 00:30:00;1.5;0.5\"."},
        {"x\n<br>01/02/2007 00:15:00;1,5;0", 13, "Record 2 of the readings does not read: \"01/02/2007 00:15:00;1,5;0\"."},
        {"x\n<br>2007-01-02 00:15:00;1.5;0", 13, "Record 2 of the readings does not read: \"2007-01-02 00:15:00;1.5;0\"."},
        {"x\n<br>01/02/2007 24:00:00;1.5;0", 13, "Record 2 of the readings does not read: \"01/02/2007 24:00:00;1.5;0\"."},
    }, [](const std::string& reply) { energy1st::ParseReadings(reply); });
}

TEST(Energy1stReadings, StampsAfterTomorrowBefore1990OrOffTheQuarterHoursAreRefused) {
    std::vector<energy1st::Reading> readings = energy1st::ParseReadings(
        "x\n<br>06/15/2021 00:15:00;1;0"     // kept
        "\n<br>06/17/2021 00:00:00;2;0"      // the end of tomorrow: kept
        "\n<br>06/17/2021 00:15:00;3;0"      // after tomorrow
        "\n<br>12/31/1989 23:45:00;4;0"      // before 1990
        "\n<br>01/01/1990 00:00:00;5;0"      // kept
        "\n<br>06/15/2021 00:20:00;6;0"      // off the sample times
        "\n<br>06/15/2021 00:30:01;7;0");    // off by a second
    // With 15 June as today, the last stamp allowed is midnight at the end of the 16th, written as
    // 06/17 00:00. Values 3, 4, 6 and 7 are refused and taken out of the vector itself; the others
    // keep their order.
    EXPECT_EQ(energy1st::Admit(readings, DateSerial(2021, 6, 15)), 4);
    std::vector<double> kept;
    for (const auto& r : readings) kept.push_back(r.value);
    EXPECT_EQ(kept, (std::vector<double>{1, 2, 5}));
}

}  // namespace

// Storing must give the same profile whatever order the readings come in, even when they begin
// before the profile's current start and are years apart.
TEST(Energy1stReadings, ReadingsSteppingBackStoreAsTheSameReadingsAscending) {
    // One late reading, then readings stepping back 15 minutes, then a second
    // reading of the first of those stamps (the later wins).
    const double late = DateSerial(2021, 6, 16) + TimeSerial(23, 45, 0), first = DateSerial(1991, 2, 1);
    // Stamp 0 is midnight on 1 February 1991 and each further one lies 15 minutes earlier, so
    // stamp 399 is 27 January 1991 20:15.
    auto stamp = [&](int i) { return first - i * TimeSerial(0, 15, 0); };
    std::vector<energy1st::Reading> descending{{late, 99}}, ascending;
    for (int i = 0; i < 400; ++i) descending.push_back({stamp(i), static_cast<double>(i)});
    // This stamp already holds 0 from the loop. The ascending list leaves that 0 out and carries
    // only the -5 that should win.
    descending.push_back({first, -5});
    for (int i = 399; i >= 1; --i) ascending.push_back({stamp(i), static_cast<double>(i)});
    ascending.push_back({first, -5});
    ascending.push_back({late, 99});
    auto fresh = [&] {
        auto p = std::make_shared<clsLoadshape>();
        p->SampleRate(900);
        // The profile starts at the latest stamp, so storing the 1991 readings has to move its
        // start back.
        p->StartTime(late);
        return p;
    };
    auto down = fresh(), up = fresh();
    energy1st::StoreReadings(*down, descending);
    energy1st::StoreReadings(*up, ascending);
    EXPECT_EQ(down->StartTime(), up->StartTime());
    EXPECT_EQ(down->RawValues(), up->RawValues());
    // Samples count from 1. The earliest stamp carries 399, and the repeated stamp lies 399 steps
    // later, at sample 400.
    EXPECT_EQ(down->Data(1), 399);
    EXPECT_EQ(down->Data(down->SampleNum(first)), -5);
}
