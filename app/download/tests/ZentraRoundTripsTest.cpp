// The metering-database wizard's download on the PostgreSQL test cluster
// through a relay that counts what goes over the wire: the round trips of its
// last Next for one channel, four meters of four channels and a hundred
// meters of one, every sample equal to the stored one; and a download after
// another connection changed the tables reads them as they stand.
#include <gtest/gtest.h>

#include <QCheckBox>
#include <QPlainTextEdit>
#include <QPushButton>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "app/charttools/testing/ViewTestServices.h"
#include "app/core/modRegistry.h"
#include "app/download/frmDLZentra.h"
#include "app/download/tests/ZentraFixture.h"
#include "app/io/tests/IOTestSupport.h"
#include "app/model/clsLoadshape.h"
#include "platform/testing/DelayRelay.h"
#include "platform/ui/ScriptedPrompts.h"

namespace {

constexpr const char* RelayDsn = "KbZentraRelay";

// The test's relay, written into the private data sources before the first
// connection reads them (the driver manager keeps what it read).
testsupport::DelayRelay& Relay() {
    static testsupport::DelayRelay* relay = [] {
        auto* r = new testsupport::DelayRelay(testsupport::PgSocketDir() + "/.s.PGSQL.5432",
                                              std::chrono::microseconds(0));
        odbcfixture::UsePrivateDataSources();
        std::ofstream out(std::getenv("ODBCINI"), std::ios::app);
        out << "[" << RelayDsn << "]\nDriver=PostgreSQL Unicode\nServername=127.0.0.1\nPort=" << r->port()
            << "\nUseDeclareFetch=0\nBoolsAsChar=0\n";
        return r;
    }();
    return *relay;
}

struct Download {
    long roundTrips = 0;
    std::string errors;
    std::vector<clsLoadshapeRef> profiles;
};

class ZentraRoundTrips : public ::testing::Test {
protected:
    void SetUp() override {
        if (testsupport::PgSocketDir().empty()) GTEST_SKIP() << "no test cluster (run through ctest)";
        Relay();
        viewtest::freshDocument();
        iotest::installUnits();
        zentra::Session() = {};
        m_ = std::make_unique<zentratest::Metering>(testsupport::Backend::Postgres);
        modRegistry::SaveRegSetting("", zentra::Section, "DSN", Variant(std::string(RelayDsn)));
    }
    void TearDown() override {
        zentra::Session() = {};
        m_.reset();
    }
    // Meters R<first>... of `channels` channels each, a day of quarter hours
    // from start_ on every channel; their names, a line each.
    std::string AddMeters(int first, int meters, int channels) {
        std::string names;
        for (int r = first; r < first + meters; ++r) {
            m_->AddRecorder(r, 10, "R" + std::to_string(r));
            for (int c = 1; c <= channels; ++c) {
                m_->AddChannel(r, c, {.description = "Main"});
                m_->Seed(r, c, start_, 96, [](int) { return 0; });
            }
            names += (names.empty() ? "R" : "\nR") + std::to_string(r);
        }
        return names;
    }
    // The wizard's last Next over the meters' channel boxes `boxes`, the
    // day start_: what it sent through the relay and the profiles it made.
    Download DownloadThroughRelay(const std::string& meters, std::initializer_list<int> boxes) {
        auto* w = ui::Load<frmDLZentra>();
        w->SetStep(0);
        w->txtUserName->setText("postgres");
        w->txtPassword->setText("unused");
        w->cmdNext->click();
        zentratest::ChooseRange(w, meters.c_str(), start_, start_, boxes);
        Relay().Take();
        w->cmdNext->click();
        Download out;
        out.roundTrips = Relay().Take().roundTrips;
        out.errors = w->ErrorText();
        for (int i = 1; i <= w->Loadshapes().Count(); ++i) out.profiles.push_back(w->Loadshapes().Item(i));
        ui::Unload(w);
        return out;
    }
    // Every sample of every profile is the stored one (quarter hour k of the
    // day holds k + 0.5).
    static void ExpectStoredSamples(const Download& d, size_t profiles) {
        EXPECT_EQ(d.errors, "");
        ASSERT_EQ(d.profiles.size(), profiles);
        for (const clsLoadshapeRef& p : d.profiles) {
            ASSERT_EQ(p->NumPoints(true, true), 96);
            for (int32_t i = 1; i <= 96; ++i) ASSERT_EQ(p->Data(i), i - 0.5) << i;
        }
    }
    ui::ScriptedPrompts script;
    std::unique_ptr<zentratest::Metering> m_;
    const double start_ = oledate::DateSerial(2024, 1, 1);
};

// The most round trips each download may take: what it takes now (the
// store's text a meter, a lookup text for every 33 meters, the account and
// customer once), lowered as they join. Each case runs without the channel
// history table and then with it (a row for the first meter of each
// download, at the channel's own length): found by the first lookup text,
// it costs no round trip more.
TEST_F(ZentraRoundTrips, ADownloadTakesNoMoreRoundTripsThanItsMeterCountAllows) {
    const std::string sixteen = AddMeters(2001, 4, 4), hundred = AddMeters(3001, 100, 1);
    const struct {
        const char* name;
        std::string meters;
        std::initializer_list<int> boxes;
        size_t profiles;
        long most;
    } cases[] = {{"one channel", "R2001", {0}, 1, 4},
                 {"four meters of four channels", sixteen, {0, 1, 2, 3}, 16, 7},
                 {"a hundred meters of one channel", hundred, {0}, 100, 106}};
    for (const bool history : {false, true}) {
        if (history) {
            m_->f.Db().Execute("create table channelhistory (entitytype integer, eid1 integer, eid2 integer, "
                               "datestart timestamp, dateend timestamp, intervallength integer)");
            m_->f.Db().Execute("insert into channelhistory values (0, 2001, 1, NULL, '2023-06-01 00:00:00', 900), "
                               "(0, 3001, 1, NULL, '2023-06-01 00:00:00', 900)");
        }
        for (const auto& c : cases) {
            SCOPED_TRACE(std::string(c.name) + (history ? ", the channel history there" : ""));
            const Download d = DownloadThroughRelay(c.meters, c.boxes);
            ExpectStoredSamples(d, c.profiles);
            EXPECT_LE(d.roundTrips, c.most);
            std::printf("%s%s: %ld round trips\n", c.name, history ? " (channel history)" : "", d.roundTrips);
        }
    }
}

// Two downloads of one login, another connection changing the tables between
// them (a column added to Recorder and Account, Customer made anew with its
// columns in another order): the second reads the tables as they stand.
TEST_F(ZentraRoundTrips, ADownloadReadsTablesAnotherConnectionChangedSinceTheLast) {
    m_->Seed(100, 1, start_, 96, [](int) { return 0; });
    zentra::Database d;
    ASSERT_EQ(d.Connect(m_->connection, m_->user, "").result, zentra::ConnectResult::Connected);
    auto download = [&] {
        clsLoadshape profile;
        clsSourceZentra source;
        source.RecorderID = "R100";
        source.Channel = 0;
        std::vector<zentra::ChannelRequest> requests{{&profile, &source, start_, start_}};
        std::string errors;
        {
            const zentra::Database::DownloadScope scope(d);
            d.RequestChannels(requests, {}, errors);
        }
        EXPECT_EQ(errors, "");
        ASSERT_TRUE(requests[0].ok);
        EXPECT_EQ(profile.AccountNumber, "A1");
        EXPECT_EQ(profile.Customer, "Acme (C1)");
        ASSERT_EQ(profile.NumPoints(true, true), 96);
        for (int32_t i = 1; i <= 96; ++i) ASSERT_EQ(profile.Data(i), i - 0.5) << i;
    };
    download();
    dao::Database& other = m_->f.Db();
    const dao::Recordset customer = other.OpenRecordset("select * from Customer where 1 = 0");
    std::string reversed;
    for (int i = customer.FieldCount() - 1; i >= 0; --i)
        reversed += std::string(reversed.empty() ? "" : ", ") + customer.FieldName(i);
    for (const std::string& sql :
         {std::string("alter table Recorder add column added_later varchar(40) default 'x'"),
          std::string("alter table Account add column added_later double precision default 2.5"),
          "create table customer_again as select " + reversed + " from Customer", std::string("drop table Customer"),
          std::string("alter table customer_again rename to Customer")})
        other.Execute(sql);
    download();
}

}  // namespace
