// The MeterSmart client against a local https server of the test's own
// authority: what goes out, what comes back, the login retry, time-out and Cancel.
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <sys/resource.h>

#include "app/download/MeterSmartClient.h"
#include "app/model/Missing.h"
#include "app/model/clsLoadshape.h"
#include "app/model/clsSourceMeterSmart.h"
#include "platform/inet/Inet.h"
#include "platform/oleaut/OleDate.h"
#include "platform/oleaut/RuntimeError.h"
#include "platform/testing/LocalHttpServer.h"
#include "platform/ui/ScriptedPrompts.h"

namespace {

using oledate::DateSerial;
using testhttp::LocalHttpServer;
using testhttp::Reply;

// Built on first use and kept until the process ends, because the servers hold a pointer to it
// through Options::tls. SetUp trusts this same authority, so the servers' certificates verify.
const testhttp::TestAuthority& authority() {
    static testhttp::TestAuthority ca;
    return ca;
}

// A site row and a meter row that names 1001 as its parent. The 4 in the site row is the number of
// readings per hour, so its profiles step by 15 minutes.
const char* kAccounts =
    "1001|Main Plant|2|0|12 Elm St|Springfield|IL|62701|USA|Y|0|4|01/01/2019|06/30/2020|1||\r\n7|Main kW|3|1001|1|1";

class MeterSmartClient : public ::testing::Test {
protected:
    // The time-outs belong to inet and not to the fixture, so the old pair is kept here and put
    // back in TearDown. A test that shortens or lengthens them then can't affect the next one.
    void SetUp() override {
        inet::TrustAuthorityForTests(authority().CaPem());
        before_ = inet::SetTimeouts({5000, 5000});
    }
    void TearDown() override {
        inet::TrustAuthorityForTests("");
        inet::SetTimeouts(before_);
    }
    // A server that knows one account: user "meter", password "a&b#c+d%e f".
    std::unique_ptr<LocalHttpServer> service(std::function<Reply(const testhttp::Request&)> data = nullptr) {
        testhttp::Options o;
        o.tls = &authority();
        // The handler holds its own copy of data, since it outlives this call. A refused login is
        // still a 200 reply whose body starts with "Error 002|", and it is checked before data
        // runs, so a test's own reply is reached only with the right credentials.
        return std::make_unique<LocalHttpServer>(o, [data](const testhttp::Request& r) {
            std::string path = r.target.substr(0, r.target.find('?'));
            bool known = testhttp::QueryValue(r.target, "UID") == "meter" &&
                         testhttp::QueryValue(r.target, "PWD") == "a&b#c+d%e f";
            if (path == "/ms/cgi-bin/ppdx.exe/GetAll")
                return known ? Reply{200, kAccounts} : Reply{200, "Error 002|Bad password"};
            if (path == "/ms/cgi-bin/ppdx.exe/GetData") {
                if (!known) return Reply{200, "Error 002|Bad password"};
                if (data) return data(r);
                // One header line, then a stamp followed by three readings divided by bars.
                return Reply{200, "Date|Values\r\n06/01/2021 00:00|10.5,0|-1,0|7,1\r\n"};
            }
            return Reply{404, "no such page"};
        });
    }
    // Pairs the sample site with its meter and starts on June 1, 2021, the day RequestData falls
    // back to when it is given a zero start.
    std::shared_ptr<clsLoadshape> profile(const std::string& user, const std::string& password) {
        std::vector<metersmart::Node> nodes = metersmart::ParseAccounts(kAccounts);
        return metersmart::MakeProfile(nodes[0], nodes[1], DateSerial(2021, 6, 1), user, password, true);
    }
    inet::Timeouts before_;
    inet::Transfer transfer_;
    // Answers must be queued before the call that opens a box. The prompts also record what was
    // shown, so a test can prove that nothing was.
    ui::ScriptedPrompts prompts_;
};

// The password is chosen to break a query that isn't escaped: & would start a new key, # would end
// the query, and + would be read as a space.
TEST_F(MeterSmartClient, TheAccountRequestCarriesAPasswordOfAnyCharactersIntact) {
    auto server = service();
    std::vector<int> states;
    transfer_.OnState = [&](int s) { states.push_back(s); };
    metersmart::Client client(server->base() + "/ms", transfer_);
    std::vector<metersmart::Node> nodes = client.RequestSites("meter", "a&b#c+d%e f");
    ASSERT_EQ(nodes.size(), 2u);
    EXPECT_EQ(nodes[1].Key(), "MS_1001.7");
    ASSERT_EQ(server->targets().size(), 1u);
    // Exactly two keys prove that the & inside the password did not split it.
    EXPECT_EQ(testhttp::QueryKeys(server->targets()[0]), (std::vector<std::string>{"UID", "PWD"}));
    EXPECT_EQ(states, (std::vector<int>{1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 12}));
}

// Failures of RequestSites arrive as a RuntimeError. An error code sent by the service is added to
// 50000, so "Error 004" becomes 50004, while every other failure listed here has the bare 50000.
TEST_F(MeterSmartClient, AccountFailuresSayWhatToShow) {
    auto server = service();
    testhttp::Options o;
    o.tls = &authority();
    LocalHttpServer refusing(o, [](const testhttp::Request&) { return Reply{200, "Error 004|No such account"}; });
    LocalHttpServer empty(o, [](const testhttp::Request&) { return Reply{200, ""}; });
    LocalHttpServer broken(o, [](const testhttp::Request&) { return Reply{500, "oops"}; });
    LocalHttpServer plain([](const std::string&) { return Reply{200, kAccounts}; });
    struct Case {
        std::string base;
        long number;
        std::string shown;
    };
    const Case cases[] = {
        {refusing.base(), 50004, "No such account"},
        {empty.base(), 50000, "Unable to retrieve account information."},
        {broken.base(), 50000, "Unable to retrieve account information. The server answered 500 Internal Server Error."},
        // A password never goes over plain http: refused before anything is sent.
        {plain.base(), 50000, "Unable to retrieve account information. A request with a password must use https."},
        {"", 50000, "No address is set for the MeterSmart service (MeterSmartSettings, ServiceURL)."},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.base);
        metersmart::Client client(c.base, transfer_);
        try {
            client.RequestSites("meter", "pw");
            // Adds a failure without leaving the loop, so the remaining cases still run.
            ADD_FAILURE() << "no failure";
        } catch (const RuntimeError& e) {
            EXPECT_EQ(e.Number(), c.number);
            EXPECT_EQ(e.Description(), c.shown);
        }
    }
    EXPECT_TRUE(plain.targets().empty());
}

// The same silence is reported in two ways: RequestSites throws, while RequestData shows a message
// box and returns an outcome.
TEST_F(MeterSmartClient, ASilentServerTimesOutWithAClearMessage) {
    // Only the second time-out is cut, to 200, so that the hanging reply ends the request quickly.
    inet::SetTimeouts({5000, 200});
    testhttp::Options o;
    o.tls = &authority();
    LocalHttpServer silent(o, [](const testhttp::Request&) {
        Reply r;
        r.hang = true;
        return r;
    });
    metersmart::Client client(silent.base(), transfer_);
    try {
        client.RequestSites("meter", "pw");
        FAIL() << "no failure";
    } catch (const RuntimeError& e) {
        EXPECT_EQ(e.Number(), 50000);
        EXPECT_EQ(e.Description(), "Unable to retrieve account information. The request timed out.");
    }
    auto p = profile("meter", "pw");
    double start = 0, stop = DateSerial(2021, 6, 2);
    metersmart::Login login;
    // OK in this box means skip this profile and go on; Cancel would give Stop.
    prompts_.answerMsgBox(ui::mb::OK);
    EXPECT_EQ(client.RequestData(*p, start, stop, login), metersmart::outcome::Skip);
    EXPECT_EQ(prompts_.last().text, "Unable to retrieve data from server. The request timed out.");
    EXPECT_EQ(prompts_.last().title, "ID: 1001*7");
}

TEST_F(MeterSmartClient, DataArrivesInTheProfileForTheRequestedDays) {
    auto server = service();
    // The trailing slash is deliberate: the service answers 404 unless the path comes out exactly
    // as it does for a base without one.
    metersmart::Client client(server->base() + "/ms/", transfer_);
    auto p = profile("meter", "a&b#c+d%e f");
    double start = 0, stop = DateSerial(2021, 6, 2);
    // An empty login leaves the profile's own user and password in use.
    metersmart::Login login;
    EXPECT_EQ(client.RequestData(*p, start, stop, login), metersmart::outcome::Stored);
    // A zero start became the profile's first day, kept by the caller.
    EXPECT_EQ(start, DateSerial(2021, 6, 1));
    // The reading -1 is stored as MISSING_VALUE, and the number after each comma does not reach
    // the values: "7,1" gives 7.
    EXPECT_EQ(p->RawValues(), (std::vector<double>{10.5, MISSING_VALUE, 7}));
    const std::string target = server->targets().at(0);
    EXPECT_EQ(testhttp::QueryKeys(target), (std::vector<std::string>{"UID", "PWD", "ID", "START", "STOP"}));
    EXPECT_EQ(testhttp::QueryValue(target, "ID"), "1001*7");
    EXPECT_EQ(testhttp::QueryValue(target, "START"), "06/01/2021");
    EXPECT_EQ(testhttp::QueryValue(target, "STOP"), "06/02/2021");
    EXPECT_TRUE(prompts_.shown().empty());
    EXPECT_EQ(client.RefusedReadings(), 0);
}

// Declining the login prompt leads to a box with the service's own text, and Cancel there stops
// the download. The single request shows that nothing is sent again without new credentials.
TEST_F(MeterSmartClient, ARefusalBringsOnePromptAndACancelledPromptTheChoice) {
    auto server = service();
    metersmart::Client client(server->base() + "/ms", transfer_);
    auto p = profile("meter", "wrong");
    int asked = 0;
    metersmart::Login login;
    login.username = "meter";
    login.password = "wrong";
    login.prompt = [&](std::string& user, std::string&) {
        ++asked;
        EXPECT_EQ(user, "meter");
        return false;
    };
    double start = DateSerial(2021, 6, 1), stop = DateSerial(2021, 6, 2);
    prompts_.answerMsgBox(ui::mb::Cancel);
    EXPECT_EQ(client.RequestData(*p, start, stop, login), metersmart::outcome::Stop);
    EXPECT_EQ(asked, 1);
    EXPECT_EQ(server->targets().size(), 1u);
    ASSERT_EQ(prompts_.shown().size(), 1u);
    EXPECT_EQ(prompts_.last().text, "Bad password");
    EXPECT_EQ(prompts_.last().title, "ID: 1001*7");
    EXPECT_EQ(prompts_.last().style, ui::mb::OKCancel | ui::mb::Exclamation);
}

// Accepting the prompt is not enough for a second request. The client sees that the credentials
// are the ones just refused and goes straight to the box, which also keeps it from asking forever.
TEST_F(MeterSmartClient, TheSameCredentialsRefusedAgainGoToTheChoiceUnsent) {
    auto server = service();
    metersmart::Client client(server->base() + "/ms", transfer_);
    auto p = profile("meter", "wrong");
    int asked = 0;
    metersmart::Login login;
    login.prompt = [&](std::string&, std::string&) {
        ++asked;
        return true;  // OK with the refused texts unchanged
    };
    double start = DateSerial(2021, 6, 1), stop = DateSerial(2021, 6, 2);
    prompts_.answerMsgBox(ui::mb::OK);
    EXPECT_EQ(client.RequestData(*p, start, stop, login), metersmart::outcome::Skip);
    EXPECT_EQ(asked, 1);
    EXPECT_EQ(server->targets().size(), 1u);
}

TEST_F(MeterSmartClient, APasswordFromThePromptOrTheBoxesIsTriedAndKept) {
    auto server = service();
    metersmart::Client client(server->base() + "/ms", transfer_);
    // A profile read from a document has no password: the wizard's boxes supply it.
    auto fromDocument = profile("meter", "");
    metersmart::Login login;
    login.username = "meter";
    login.password = "a&b#c+d%e f";
    login.prompt = [](std::string&, std::string&) {
        // Must not run: the password from the boxes has to be tried before the user is asked.
        ADD_FAILURE() << "prompted";
        return false;
    };
    double start = DateSerial(2021, 6, 1), stop = DateSerial(2021, 6, 2);
    EXPECT_EQ(client.RequestData(*fromDocument, start, stop, login), metersmart::outcome::Stored);
    // The password that worked is written to the profile's source, so a later request can use it.
    EXPECT_EQ(std::dynamic_pointer_cast<clsSourceMeterSmart>(fromDocument->Source())->Password, "a&b#c+d%e f");
    // A wrong password: the prompt's answer is tried, and goes back to the boxes.
    auto wrong = profile("meter", "old");
    login.password = "old";
    login.prompt = [](std::string&, std::string& password) {
        // The outer spaces must be trimmed and the inner one kept, since the service compares the
        // whole password.
        password = " a&b#c+d%e f ";
        return true;
    };
    EXPECT_EQ(client.RequestData(*wrong, start, stop, login), metersmart::outcome::Stored);
    EXPECT_EQ(login.password, "a&b#c+d%e f");
    EXPECT_TRUE(prompts_.shown().empty());
}

TEST_F(MeterSmartClient, CancelStopsTheDownloadWithoutAQuestion) {
    // Long enough that only Cancel can end the request during the test.
    inet::SetTimeouts({60000, 60000});
    auto server = service([&](const testhttp::Request&) {
        // Queued, so Cancel runs from the application's event loop while the reply hangs. This
        // works only because RequestData lets events through as it waits.
        QMetaObject::invokeMethod(QCoreApplication::instance(), [&] { transfer_.Cancel(); }, Qt::QueuedConnection);
        Reply r;
        r.hang = true;
        return r;
    });
    metersmart::Client client(server->base() + "/ms", transfer_);
    auto p = profile("meter", "a&b#c+d%e f");
    double start = DateSerial(2021, 6, 1), stop = DateSerial(2021, 6, 2);
    metersmart::Login login;
    EXPECT_EQ(client.RequestData(*p, start, stop, login), metersmart::outcome::Stop);
    EXPECT_TRUE(prompts_.shown().empty());
    EXPECT_EQ(p->NumPoints(), 0);
}

TEST_F(MeterSmartClient, StampsOutsideTheRequestedDaysAreCountedForTheMessage) {
    auto server = service([](const testhttp::Request&) {
        return Reply{200, "H\r\n06/01/2021 00:00|1,0\r\n01/01/2035 00:00|2,0|3,0\r\n"};
    });
    metersmart::Client client(server->base() + "/ms", transfer_);
    auto p = profile("meter", "a&b#c+d%e f");
    // Start and stop on the same day ask for that whole day, so the midnight reading of June 1 is
    // stored.
    double start = DateSerial(2021, 6, 1), stop = DateSerial(2021, 6, 1);
    metersmart::Login login;
    EXPECT_EQ(client.RequestData(*p, start, stop, login), metersmart::outcome::Stored);
    EXPECT_EQ(p->NumPoints(), 1);
    // Readings are counted, not rows: the single 2035 row holds two.
    EXPECT_EQ(client.RefusedReadings(), 2);
    EXPECT_EQ(metersmart::Client::RefusedMessage(2),
              "2 readings were left out because the server stamped them outside the requested dates.");
    EXPECT_EQ(metersmart::Client::RefusedMessage(0), "");
}

}  // namespace

namespace {

// The peak resident size, which Linux gives in KiB. It never falls, so a difference shows only
// growth beyond the highest point reached earlier.
long PeakKiB() {
    rusage u{};
    getrusage(RUSAGE_SELF, &u);
    return u.ru_maxrss;
}

}  // namespace

// 701,783 days of 96 readings plus one make 67,371,169 samples, over 500 MiB as doubles. The limit
// must therefore be checked before the request and before any storage is set aside.
TEST_F(MeterSmartClient, AProfileThatWouldPassTheSampleLimitIsRefusedUnsent) {
    // "Download the entire dataset" of a site whose first day is 01/01/0100.
    auto server = service([](const testhttp::Request&) {
        // Were the request sent, these two rows would stretch the profile across the whole range.
        return Reply{200, "header\r\n01/01/0100 00:00|1,0\r\n06/01/2021 00:00|2,0\r\n"};
    });
    metersmart::Client client(server->base() + "/ms", transfer_);
    std::vector<metersmart::Node> nodes = metersmart::ParseAccounts(
        "1001|Old|2|0|||||USA|Y|0|4|01/01/0100|06/30/2020|1||\r\n7|Main kW|3|1001|1|1");
    // With a zero start the profile begins at the site's first day.
    auto p = metersmart::MakeProfile(nodes[0], nodes[1], 0, "meter", "a&b#c+d%e f", true);
    double start = 0, stop = DateSerial(2021, 6, 1);
    metersmart::Login login;
    prompts_.answerMsgBox(ui::mb::OK);
    const long before = PeakKiB();
    EXPECT_EQ(client.RequestData(*p, start, stop, login), metersmart::outcome::Skip);
    // Allows 100 MiB of growth, far below what the full array would take.
    EXPECT_LT(PeakKiB() - before, 100 * 1024);
    EXPECT_EQ(p->NumPoints(), 0);
    EXPECT_TRUE(server->targets().empty());
    ASSERT_EQ(prompts_.shown().size(), 1u);
    EXPECT_EQ(prompts_.last().text,
              "The profile of Old, Main kW (kWh) would span 0100-01-01 to 2021-06-02 at an interval of 15 minutes: "
              "67,371,169 samples, more than the limit of 5,000,000. Choose a shorter range of dates.");
}

// Dates before December 30, 1899 are negative, with the time of day counted away from zero.
// January 1, 1880 is -7303, and plainly adding 1/24 gives -7302.958, which reads as 23:00 on
// January 2. With one reading per hour the right start is 01:00 on January 1.
TEST(MeterSmartProfile, ASiteBefore1900StartsOneIntervalAfterItsFirstDay) {
    std::vector<metersmart::Node> nodes = metersmart::ParseAccounts(
        "1001|Old|2|0|||||USA|Y|0|1|01/01/1880|06/30/2020|1||\r\n7|Main kW|3|1001|1|1");
    auto p = metersmart::MakeProfile(nodes[0], nodes[1], 0, "meter", "pw", true);
    EXPECT_EQ(oledate::IsoDateTime(p->StartTime()), "1880-01-01T01:00:00");
}
