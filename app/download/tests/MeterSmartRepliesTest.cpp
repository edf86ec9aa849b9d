// The MeterSmart replies: accounts, data, error replies and the profile a
// channel becomes, read the same in every locale.
#include <gtest/gtest.h>

#include "app/download/MeterSmartReplies.h"
#include "app/download/tests/ReplyFailures.h"
#include "app/model/Missing.h"
#include "app/model/clsLoadshape.h"
#include "app/model/clsSourceMeterSmart.h"
#include "platform/oleaut/OleDate.h"
#include "platform/oleaut/RuntimeError.h"
#include "platform/testing/TestSupport.h"
#include "platform/testing/TestPaths.h"

namespace {

using metersmart::Node;
using oledate::DateSerial;
using oledate::TimeSerial;

using replytest::FailureOf;

// The result points into the caller's vector, so it stays valid while that vector lives unchanged.
// The scan stops at the first match, and a key that is not there gives null.
const Node* find(const std::vector<Node>& nodes, const std::string& key) {
    for (const Node& n : nodes)
        if (n.Key() == key) return &n;
    return nullptr;
}

// A site record has 17 fields split at bars: the third, 2, marks a site, the twelfth gives the
// intervals an hour, and the last two name the RTP and RTSP price channels. The closing bar leaves
// the 17th field empty; without it the record would have 16 fields and be refused.
const std::string kSite =
    "1001|Main Plant|2|0|12 Elm St|Springfield|IL|62701|USA|Y|0|4|01/01/2019 00:00:00|06/30/2020 23:45:00|3|P1|";

TEST(MeterSmartAccounts, TheFixtureGivesSitesChannelsAndPriceChannelsInReplyOrder) {
    std::string reply = testsupport::ReadFileBytes(std::string(KB_TEST_FIXTURES) + "/metersmart_accounts.txt");
    std::vector<Node> nodes = metersmart::ParseAccounts(reply);
    std::vector<std::string> keys;
    for (const Node& n : nodes) keys.push_back(n.Key());
    // A child's key is its site's key, a dot and its own ID. The price channel follows its site
    // directly because it is made from a field of the site, and 7, 80, 8 shows that the channels
    // are not sorted by ID.
    EXPECT_EQ(keys, (std::vector<std::string>{"MS_1001", "MS_1001.P1", "MS_1001.7", "MS_1001.80", "MS_1001.8",
                                              "MS_1002", "MS_1002.S2", "MS_1002.9"}));
    const Node& site = nodes[0];
    EXPECT_EQ(site.Name, "Main Plant");
    EXPECT_EQ(site.Address, "12 Elm St");
    EXPECT_EQ(site.Zipcode, "62701");
    EXPECT_TRUE(site.DST);
    EXPECT_EQ(site.Intervals, 4);
    EXPECT_EQ(site.StartDate, DateSerial(2019, 1, 1));
    EXPECT_EQ(site.EndDate, DateSerial(2020, 6, 30));  // the day only
    EXPECT_EQ(site.NumOfChannels, 3);
    EXPECT_EQ(site.RTPID, "P1");
    // Index 5 is the second site, MS_1002, after the five nodes of the first.
    EXPECT_FALSE(nodes[5].DST);
}

TEST(MeterSmartAccounts, Cases) {
    struct Case {
        const char* what;
        std::string reply;
        std::string key;  // the record looked at
        int32_t type;
        std::string name, units, channelID;
    };
    // A channel record starts with ID, name, type, site ID and unit code. Code 2 supplies both the
    // name Humidity and the unit %, but a name in the reply wins. The leading number of the code
    // counts, so "254 cbl" is 254, while 2.5 is not cut to 2. Types 4 and 5 do not come from the
    // type field: price nodes are built from a site's RTP or RTSP field, and ID 80 turns a record
    // of type 3 into 5.
    const Case cases[] = {
        {"unit code 2 without a name is Humidity", kSite + "\r\n8||3|1001|2|1", "MS_1001.8", 3, "Humidity", "%", "1001*8"},
        {"unit code 2 keeps a name", kSite + "\r\n8|RH|3|1001|2|1", "MS_1001.8", 3, "RH", "%", "1001*8"},
        {"unit code 30 is unknown", kSite + "\r\n8||3|1001|30|1", "MS_1001.8", 3, "", "unknown", "1001*8"},
        {"the leading number of the code", kSite + "\r\n8||3|1001|254 cbl|1", "MS_1001.8", 3, "CBL", "kWh", "1001*8"},
        {"2.5 matches no code", kSite + "\r\n8||3|1001|2.5|1", "MS_1001.8", 3, "", "unknown", "1001*8"},
        {"ID 80 is a baseline channel whatever its code", kSite + "\r\n80|Base|3|1001|1|1", "MS_1001.80", 5, "Base",
         "kWh", "1001*80"},
        {"RTP adds a price channel", kSite, "MS_1001.P1", 4, "RTP", "$/kWh", "P1*1"},
        {"RTSP too", "1|S|2|0|a|b|c|d|e|N|0|4|||0||Q9", "MS_1.Q9", 4, "RTSP", "$/kWh", "Q9*1"},
        {"blanks around fields go", " 1 | S |2|0|a|b|c|d|e|N|0|4|||0|| ", "MS_1", 2, "S", "", "0*1"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        std::vector<Node> nodes = metersmart::ParseAccounts(c.reply);
        const Node* n = find(nodes, c.key);
        ASSERT_NE(n, nullptr);
        EXPECT_EQ(n->NodeType, c.type);
        EXPECT_EQ(n->Name, c.name);
        EXPECT_EQ(n->Units, c.units);
        // A site's ChannelID is not compared, so the "0*1" in the last row has no effect.
        if (c.type != 2) {
            EXPECT_EQ(n->ChannelID(), c.channelID);
        }
    }
}

TEST(MeterSmartAccounts, FieldsThatDoNotReadKeepTheirInitialValue) {
    // A letter in TZOffset keeps 0 (Central time); a letter in the type drops the record.
    std::vector<Node> nodes = metersmart::ParseAccounts(
        "1|S|2|0|a|b|c|d|e|N|x|4|13/45/2020|someday|many||\r\n2|T|two|0\r\n3|U|2|0|a|b|c|d|e|N|-60|4|||0||");
    // Three records leave two nodes: "two" does not read as a type, so the second record goes
    // without an error, although its four fields are fewer than a site needs.
    ASSERT_EQ(nodes.size(), 2u);
    EXPECT_EQ(nodes[0].TZOffset, 0);
    EXPECT_EQ(metersmart::TimeZoneNameOf(nodes[0].TZOffset), "Central Standard Time");
    // 13/45/2020 has no month 13 and "someday" is no date, so both days stay 0, and "many" leaves
    // the channel count at 0.
    EXPECT_EQ(nodes[0].StartDate, 0);
    EXPECT_EQ(nodes[0].EndDate, 0);
    EXPECT_EQ(nodes[0].NumOfChannels, 0);
    EXPECT_EQ(nodes[1].ID, "3");
    // Offsets are minutes from Central time, so -60 is Mountain time. An offset that belongs to no
    // known zone, such as 30, gives an empty name.
    EXPECT_EQ(metersmart::TimeZoneNameOf(nodes[1].TZOffset), "Mountain Standard Time");
    EXPECT_EQ(metersmart::TimeZoneNameOf(30), "");
}

TEST(MeterSmartAccounts, Failures) {
    // The number of an error reply is added to 50000: 004 gives 50004 and 12345 gives 62345. A
    // number that does not read leaves 50000 with the text after the bar. A reply that is not in
    // the error form and holds no site or channel comes back whole as the description. Error 457
    // reports a repeated key, and 9 a record with the wrong number of fields.
    replytest::ExpectFailures({
        {"Error 004|No such account ", 50004, "No such account"},
        {"Error 004 No such account", 50000, "Error 004 No such account"},
        {"Error x|What", 50000, "What"},
        {"Error 12345|x", 62345, "x"},
        {"0123456789Error|a|b", 50000, "0123456789Error|a|b"},
        {kSite + "\r\n" + kSite, 457, "The account information lists \"MS_1001\" twice."},
        {"1|S|2|0|a", 9, "The account information's line 1 is a site of 5 fields; 17 are expected."},
        {kSite + "\r\n7|C|3|1001|1", 9,
         "The account information's line 2 is a channel of 5 fields; 6 are expected."},
        {"<html>Service down</html>", 50000, "<html>Service down</html>"},
        {"1|A|1|0\r\n2|B|4|0|x|y", 50000, "1|A|1|0\r\n2|B|4|0|x|y"},
    }, [](const std::string& reply) { metersmart::ParseAccounts(reply); });
}

// A profile of 15-minute samples starting 06/01/2021 00:15.
std::shared_ptr<clsLoadshape> june(int rate = 900) {
    auto p = std::make_shared<clsLoadshape>();
    p->SampleRate(rate);
    // Dates count in days, so the rate in seconds is divided by 86400: 900 seconds become a
    // quarter of an hour. Samples are stamped at the end of their interval, which is why the first
    // one is not at midnight.
    p->StartTime(DateSerial(2021, 6, 1) + rate / 86400.0);
    return p;
}

std::vector<double> values(const clsLoadshape& p) { return p.RawValues(); }

TEST(MeterSmartData, Cases) {
    const double M = MISSING_VALUE;
    struct Case {
        const char* what;
        std::string reply;
        std::vector<double> stored;
    };
    // The stamp of a line is the start of its first interval, and the pairs after it follow at the
    // sample rate. The value -1 means missing, while -0.25 is stored as it is, and the flag 1
    // leaves the 7 unchanged. A malformed pair takes no slot, so in "10.5|3,0|4,0" the 3 lands in
    // the first interval. Stamps of 00:30 and 00:00 leave 00:15 unfilled between them, hence {1,
    // M, 5}.
    const Case cases[] = {
        {"the 06/01/2021 line", "Header\r\n06/01/2021 00:00|10.5,0|-1,0|7,1", {10.5, M, 7}},
        {"a pair without a comma takes no interval", "H\r\n06/01/2021 00:00|10.5|3,0|4,0", {3, 4}},
        {"a pair of two commas neither", "H\r\n06/01/2021 00:00|1,0,0|3,0", {3}},
        {"header and CR LF only", "H\r\n", {}},
        {"empty lines and a line of one field are passed over", "H\r\n\r\n06/01/2021 00:00\r\n", {}},
        {"runs place themselves by their stamps", "H\r\n06/01/2021 00:30|5,0\r\n06/01/2021 00:00|1,0", {1, M, 5}},
        {"blanks, signs and exponents", "H\r\n06/01/2021 00:00| 1.5e1 , 0 |+2,0|-0.25,0", {15, 2, -0.25}},
        {"a time with seconds and PM", "H\r\n06/01/2021 12:00:00 AM|1,0", {1}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        auto p = june();
        std::vector<metersmart::DataRun> runs = metersmart::ParseData(c.reply);
        // StoreData returns the number of intervals it refused, here none.
        EXPECT_EQ(metersmart::StoreData(*p, runs, DateSerial(2021, 6, 1), DateSerial(2021, 6, 2)), 0);
        EXPECT_EQ(values(*p), c.stored);
        // A line stamped 00:00 starts the profile at 00:15, the end of that interval. An empty
        // profile has no first sample to check.
        if (!c.stored.empty()) {
            EXPECT_EQ(p->StartTime(), DateSerial(2021, 6, 1) + TimeSerial(0, 15, 0));
        }
    }
}

TEST(MeterSmartData, Failures) {
    replytest::ExpectFailures({
        {"Date|Values", 50000, "Date|Values"},
        {"Error 002|Bad password", 50002, "Bad password"},
        {"H\r\n06/01/2021 00:00|10,5,0", 0, ""},
        {"H\r\n06/01/2021 00:00|1,0\r\n06/01/2021 01:00|abc,0", 13,
         "Line 3 of the data: the value \"abc,0\" does not read."},
        {"H\r\n06/01/2021 00:00|1,0.5", 13,
         "Line 2 of the data: the flag \"1,0.5\" does not read."},
        {"H\r\n13/06/2021 00:00|1,0", 13, "Line 2 of the data: the time \"13/06/2021 00:00\" does not read."},
        {"H\r\n06/01/2021 00:00|inf,0", 13, "Line 2 of the data: the value \"inf,0\" does not read."},
    }, [](const std::string& reply) { metersmart::ParseData(reply); });
}

TEST(MeterSmartData, ReadsTheSameInEveryLocale) {
    // German writes the decimal mark as a comma, so a reader that follows the locale would stop at
    // the dot and make 10 of 10.5. The guard has a name so that it lasts to the end of the test;
    // an unnamed one would end on this line.
    testsupport::LocaleGuard german("de_DE");
    auto p = june();
    metersmart::StoreData(*p, metersmart::ParseData("H\r\n06/01/2021 00:00|10.5,0|7,1"), DateSerial(2021, 6, 1),
                          DateSerial(2021, 6, 1));
    EXPECT_EQ(values(*p), (std::vector<double>{10.5, 7}));
    EXPECT_EQ(p->StartTime(), DateSerial(2021, 6, 1) + TimeSerial(0, 15, 0));
}

TEST(MeterSmartData, StampsOutsideTheRequestedDaysAreRefusedAndCounted) {
    auto p = june();
    // Asked for 1 to 2 June: 31 May and 3 June pass (a day either side), the rest not.
    std::vector<metersmart::DataRun> runs = metersmart::ParseData(
        "H\r\n05/31/2021 00:00|1,0\r\n06/03/2021 23:45|2,0\r\n05/30/2021 23:45|3,0|4,0\r\n06/04/2021 00:00|5,0\r\n"
        "01/01/1900 00:00|6,0\r\n12/31/9999 00:00|7,0");
    // The count is of intervals, not of lines: the values 3, 5, 6 and 7 are refused, which makes
    // 4.
    EXPECT_EQ(metersmart::StoreData(*p, runs, DateSerial(2021, 6, 1), DateSerial(2021, 6, 2)), 4);
    // The run from 30 May 23:45 keeps its second interval (31 May 00:00).
    EXPECT_EQ(p->StartTime(), DateSerial(2021, 5, 31) + TimeSerial(0, 15, 0));
    // 31 May to 3 June are four days of 96 quarter hours, with the gaps between the runs counted
    // too. The last interval, 23:45 on 3 June, is stamped 00:00 on 4 June.
    EXPECT_EQ(p->NumPoints(), 4 * 96);
    // Two runs cover 31 May 00:00: the first line puts 1 there and the later one overwrites it
    // with 4, so the order of the runs matters. Positions count from 1.
    EXPECT_EQ(p->Data(1), 4);
    EXPECT_EQ(p->Data(4 * 96), 2);
}

TEST(MeterSmartProfile, AChannelBecomesAProfile) {
    std::vector<Node> nodes = metersmart::ParseAccounts(kSite + "\r\n7|Main kW|3|1001|1|1\r\n80|Base|3|1001|1|N");
    const Node& site = *find(nodes, "MS_1001");
    auto p = metersmart::MakeProfile(site, *find(nodes, "MS_1001.7"), DateSerial(2021, 2, 13), "u", "pw", true);
    EXPECT_EQ(p->Title1, "Main Plant");
    EXPECT_EQ(p->Title2, "Main kW (kWh)");
    EXPECT_EQ(p->Title3, "1001*7");
    EXPECT_EQ(p->ServiceCity, "Springfield");
    // Four intervals an hour give 3600 / 4 = 900 seconds, which also puts the first sample at
    // 00:15.
    EXPECT_EQ(p->SampleRate(), 900);
    EXPECT_EQ(p->StartTime(), DateSerial(2021, 2, 13) + TimeSerial(0, 15, 0));
    EXPECT_EQ(p->MeasurementType(), MeasurementTypeCode::EndOfInterval);
    auto source = std::dynamic_pointer_cast<clsSourceMeterSmart>(p->Source());
    ASSERT_TRUE(source);
    EXPECT_EQ(source->ID, "1001*7");
    EXPECT_EQ(source->Password, "pw");

    auto price = metersmart::MakeProfile(site, *find(nodes, "MS_1001.P1"), 0, "u", "pw", false);
    // A price channel is hourly even though its site reports 4 intervals an hour.
    EXPECT_EQ(price->SampleRate(), 3600);
    // The title carries the site's ID, but the source keeps "P1*1", the ID that a data request
    // sends. The two must not be swapped.
    EXPECT_EQ(price->Title3, "1001*1");
    EXPECT_EQ(std::dynamic_pointer_cast<clsSourceMeterSmart>(price->Source())->ID, "P1*1");
    // The entire dataset starts at the site's first day.
    EXPECT_EQ(price->StartTime(), DateSerial(2019, 1, 1) + TimeSerial(1, 0, 0));
    // The baseline channel is hourly too, unlike channel 7 of the same site.
    EXPECT_EQ(metersmart::MakeProfile(site, *find(nodes, "MS_1001.80"), 0, "u", "pw", true)->SampleRate(), 3600);
}

TEST(MeterSmartProfile, IntervalsThatDoNotDivideTheHourEndTheDownloadNamingTheSite) {
    // 0 cannot be a divisor, and 7 leaves a remainder, as 3600 / 7 is about 514.3 seconds. -4
    // divides evenly but is negative, so a test of the remainder alone would let it pass.
    for (const char* intervals : {"0", "7", "-4"}) {
        SCOPED_TRACE(intervals);
        std::vector<Node> nodes = metersmart::ParseAccounts(std::string("1|North Yard|2|0|a|b|c|d|e|N|0|") + intervals +
                                                            "|||0||\r\n7|C|3|1|1|1");
        auto [number, description] =
            FailureOf([&] { metersmart::MakeProfile(nodes[0], nodes[1], 0, "u", "p", true); });
        EXPECT_EQ(number, 5);
        EXPECT_EQ(description, std::string("The site \"North Yard\" reports ") + intervals +
                                   " intervals an hour, which do not divide the hour; its channels cannot be downloaded.");
    }
    std::vector<Node> nodes = metersmart::ParseAccounts("1||2|0|a|b|c|d|e|N|0|12|||0||\r\n7|C|3|1|1|1");
    // Twelve intervals do divide the hour: 3600 / 12 = 300 seconds.
    EXPECT_EQ(metersmart::ChannelSampleRate(nodes[0], nodes[1]), 300);
}

}  // namespace
