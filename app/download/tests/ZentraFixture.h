#pragma once
// A metering database on SQLite for the metering-database wizard's tests,
// built with the data-object tests' schema helpers and named as the wizard's
// data source in its settings (a data source of the private odbc.ini).
#include <functional>
#include <initializer_list>
#include <memory>
#include <tuple>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include <QCheckBox>
#include <QPlainTextEdit>
#include <QPushButton>

#include "app/chart/modChart.h"
#include "app/core/clsTimeZone.h"
#include "app/core/modRegistry.h"
#include "app/download/frmDLZentra.h"
#include "app/model/clsLoadshape.h"
#include "app/model/clsSourceZentra.h"
#include "app/download/DateRange.h"
#include "app/download/ZentraData.h"
#include "app/download/tests/OdbcFixture.h"
#include "app/download/tests/ZentraSchema.h"
#include "dataobjects/entities/tests/ChannelsFixture.h"
#include "dataobjects/intervals/IntervalDaysInterface.h"
#include "platform/dao/Dao.h"
#include "storage/sulkan3.h"

namespace zentratest {

// Customers C1 ("Acme") and C2 (no name); account A1 of C1 with meters R100
// (channels 1 and 2) and R200 (one channel), account A2 of C2 with meter
// R300; a virtual meter V400 on A2.
struct Metering {
    explicit Metering(testsupport::Backend backend = testsupport::Backend::Sqlite)
        : f(backend, {.version = 134}) {
        odbcfixture::UsePrivateDataSources();
        f.AddCustomerAccount(1, 10, "C1", "A1");
        f.AddCustomerAccount(2, 20, "C2", "A2");
        f.Db().Execute("update Customer set compname = 'Acme' where cid = 1");
        f.AddRecorder(100, 10, "R100");
        f.AddChannel(100, 1, {.physical = 1, .uom = 1, .description = "Main"});
        f.AddChannel(100, 2, {.physical = 2, .uom = 3, .description = "Reactive"});
        f.AddRecorder(200, 10, "R200");
        f.AddChannel(200, 1, {.description = "Sub"});
        f.AddRecorder(300, 20, "R300");
        f.AddChannel(300, 1, {.description = "Shop"});
        f.AddRecorder(400, 20, "V400");
        f.AddChannel(400, 1, {.description = "Virtual"});
        f.Db().Execute("update Recorder set is_virtual = 1 where rid = 400");
        AddStoreTables(f.Db(), {2023, 2024});
        f.Db().Execute("create table intervaldata (rid integer not null, logicalchan smallint not null, gmt "
                       "timestamp not null, \"localtime\" timestamp, numint integer" + ValueColumns() +
                       ", primary key (rid, logicalchan, gmt))");
        const std::string file = FileOf(f.ConnectString());
        const bool pg = backend == testsupport::Backend::Postgres;
        connection.DSN = pg ? odbcfixture::PgDsn : odbcfixture::Dsn;
        connection.DBMain = connection.DBID = file;
        if (pg) user = "postgres";
        modRegistry::SaveRegSetting("", zentra::Section, "DSN", Variant(connection.DSN));
        modRegistry::SaveRegSetting("", zentra::Section, "DBMain", Variant(file));
        modRegistry::SaveRegSetting("", zentra::Section, "DBID", Variant(file));
    }
    // A recorder or a channel added once the store's tables are made, in
    // the store's zone and channel table as the constructor's are.
    void AddRecorder(int rid, int aid, const std::string& recid) {
        f.AddRecorder(rid, aid, recid);
        f.Db().Execute("update Recorder set timeid = 9 where rid = " + std::to_string(rid));
    }
    void AddChannel(int rid, int chan, const tessor::testing::ChannelRow& c) {
        f.AddChannel(rid, chan, c);
        CopyChannelsToStore(f.Db(), "recid = " + std::to_string(rid) + " and logchan = " + std::to_string(chan));
    }
    static std::string ValueColumns() {
        std::string s;
        for (int i = 1; i <= 24; ++i)
            s += ", value" + std::to_string(i) + " double precision, status" + std::to_string(i) + " integer";
        return s;
    }
    // Quarter hours of a channel from GMT `start`: interval k holds k + 0.5
    // and the status `statusOf(k)`; the channel's first and last stamps follow.
    void Seed(int rid, int chan, double start, int intervals, const std::function<int32_t(int)>& statusOf) {
        std::string sql = "insert into intervaldata values (?, ?, ?, NULL, ?";
        for (int i = 0; i < 24; ++i) sql += ", ?, ?";
        sql += ")";
        for (int r = 0; r * 24 < intervals; ++r) {
            std::vector<Variant> p{Variant(static_cast<int32_t>(rid)), Variant(static_cast<int32_t>(chan)),
                                   Variant::Date(start + r * 0.25), Variant(static_cast<int32_t>(24))};
            for (int i = 0; i < 24; ++i) {
                const int k = r * 24 + i;
                p.push_back(Variant(k + 0.5));
                p.push_back(Variant(statusOf(k)));
            }
            f.Db().Execute(sql, p);
        }
        f.Db().Execute("update chans set firstdata = ?, lastdata = ? where recid = ? and logchan = ?",
                       {Variant::Date(start + 900 / 86400.0), Variant::Date(start + (intervals - 1) * 900 / 86400.0),
                        Variant(static_cast<int32_t>(rid)), Variant(static_cast<int16_t>(chan))});
    }
    // Zone 5, New York's clock (GMT-5, daylight time 2024-03-10 to 2024-11-03),
    // for recorder `rid`.
    void UseDaylightZone(int rid) {
        for (const auto& [year, spring, fall] : {std::tuple{2023, "2023-03-12", "2023-11-05"},
                                                 std::tuple{2024, "2024-03-10", "2024-11-03"},
                                                 std::tuple{2025, "2025-03-09", "2025-11-02"}})
            f.Db().Execute("insert into DAYLIGHTSAVINGS (timechgid, year, localoffset, doesdst, springdate, falldate, "
                           "tzname) values (5, " + std::to_string(year) + ", -18000, 1, '" + spring + "', '" + fall +
                           "', 'Eastern')");
        f.Db().Execute("update Recorder set timeid = 5 where rid = " + std::to_string(rid));
    }
    // Hours of four quarter hours each from GMT `start`, one row an hour:
    // quarter hour k holds `valueOf(k)`; the channel's first and last stamps follow.
    void SeedHours(int rid, int chan, double start, int hours, const std::function<double(int)>& valueOf) {
        std::string sql = "insert into intervaldata (rid, logicalchan, gmt, numint";
        for (int i = 1; i <= 4; ++i) sql += ", value" + std::to_string(i) + ", status" + std::to_string(i);
        sql += ") values (?, ?, ?, 4, ?, 0, ?, 0, ?, 0, ?, 0)";
        for (int h = 0; h < hours; ++h) {
            std::vector<Variant> p{Variant(static_cast<int32_t>(rid)), Variant(static_cast<int32_t>(chan)),
                                   Variant::Date(start + h / 24.0)};
            for (int i = 0; i < 4; ++i) p.push_back(Variant(valueOf(h * 4 + i)));
            f.Db().Execute(sql, p);
        }
        f.Db().Execute("update chans set firstdata = ?, lastdata = ? where recid = ? and logchan = ?",
                       {Variant::Date(start + 900 / 86400.0), Variant::Date(start + hours / 24.0),
                        Variant(static_cast<int32_t>(rid)), Variant(static_cast<int16_t>(chan))});
    }
    // The sum of the stored values of GMT [from, to), by SQL.
    double SqlSum(int rid, int chan, double from, double to) {
        return f.Db()
            .Scalar("select sum(value1 + value2 + value3 + value4) from intervaldata where rid = ? and logicalchan = ? "
                    "and gmt >= ? and gmt < ?",
                    {Variant(static_cast<int32_t>(rid)), Variant(static_cast<int32_t>(chan)), Variant::Date(from),
                     Variant::Date(to)})
            .ToDouble();
    }
    tessor::testing::ChannelsFixture f;
    // The wizard's settings and a login the database takes.
    zentra::ConnectionSettings connection;
    std::string user;
};

// From the selection-mode step to the last: the meters' channel `boxes`
// over a fixed range (not kept live), the Download button not yet clicked.
inline void ChooseRange(frmDLZentra* w, const char* meters, double from, double to, std::initializer_list<int> boxes) {
    w->cmdNext->click();
    for (const int box : boxes) w->chkChannel[box]->setChecked(true);
    w->txtSourceList->setPlainText(meters);
    w->cmdNext->click();
    w->fraDownloadDates->setDateRangeMethod(dlrange::method::Dates);
    w->fraDownloadDates->setPickerStart(from);
    w->fraDownloadDates->setPickerEnd(to);
    w->fraDownloadDates->setIsRefreshable(false);
}

// A fixed range (not kept live) of one meter's channel `box`, from the
// selection-mode step.
inline clsLoadshapeRef DownloadRange(frmDLZentra* w, const char* meters, double from, double to, int box = 0) {
    ChooseRange(w, meters, from, to, {box});
    w->cmdNext->click();
    return w->Loadshapes().Count() == 1 ? w->Loadshapes().Item(1) : clsLoadshapeRef();
}

// A supplied list of meter numbers with channel box `box` ticked, the whole
// data set kept live, downloaded from the wizard's selection-mode step; the
// profile when exactly one arrived.
inline clsLoadshapeRef Download(frmDLZentra* w, const char* meters, int box = 0) {
    w->cmdNext->click();
    w->chkChannel[box]->setChecked(true);
    w->txtSourceList->setPlainText(meters);
    w->cmdNext->click();
    w->fraDownloadDates->setDateRangeMethod(0);
    w->fraDownloadDates->setIsRefreshable(true);
    w->cmdNext->click();
    return w->Loadshapes().Count() == 1 ? w->Loadshapes().Item(1) : clsLoadshapeRef();
}

// The autumn day of R100 on New York's clock (see UseDaylightZone), seeded
// with quarter hour k holding base + k and downloaded by the logged-in
// wizard `w`: 25 hours, both passes of the repeated hour kept, in a profile
// on the recorder's clock whose sum is the stored sum.
inline void ExpectBothPassesOfTheAutumnHour(Metering& m, frmDLZentra* w, double base) {
    m.UseDaylightZone(100);
    // Local 2024-11-02 00:00 EDT is 04:00 GMT; three local days are 24 + 25 + 24 hours.
    const double gmt = oledate::DateSerial(2024, 11, 2) + 4 / 24.0;
    m.SeedHours(100, 1, gmt, 73, [base](int k) { return base + k; });
    const double day = oledate::DateSerial(2024, 11, 3);
    const clsLoadshapeRef p = DownloadRange(w, "R100", day, day);
    EXPECT_EQ(w->ErrorText(), "");
    ASSERT_TRUE(p);
    EXPECT_EQ(p->NumPoints(true, true), 100);
    EXPECT_EQ(p->NumPoints(false, false), 100) << "no sample missing";
    double sum = 0;
    for (int32_t i = 1; i <= p->NumPoints(true, true); ++i) sum += p->Data(i);
    // The autumn day is GMT 2024-11-03 04:00 to 2024-11-04 05:00.
    EXPECT_DOUBLE_EQ(sum, m.SqlSum(100, 1, gmt + 1, gmt + 2 + 1 / 24.0));
    // 01:00-02:00 twice: first the daylight pass (quarter hours 100-103 of the
    // seed), then the standard one (104-107).
    EXPECT_EQ(p->Data(5), base + 100);
    EXPECT_EQ(p->Data(9), base + 104);
    EXPECT_EQ(p->Data(100), base + 195);
    // The machine's zone of the same clock (the tests run in New York), so a
    // saved profile finds it again.
    ASSERT_TRUE(p->TimeZone());
    EXPECT_EQ(p->TimeZone()->StandardName, "Eastern Standard Time");
    EXPECT_TRUE(p->ObserveDST());
    EXPECT_EQ(p->SampleNum(day + 1, false), 100) << "the day's last sample ends at its midnight";
}

// Two months of R100's channel 1, quarter hour k holding k + 0.5, downloaded
// by wizards `loggedIn` makes for 3 days and for 60: each profile is the
// stored rows; the longer range ran as many statements as the shorter (the
// store reads the channel's range with one select, not a select a day), it
// planned its range as often, and read only the rows of its further days,
// each once.
inline void ExpectADownloadReadsItsRangeAtOnce(Metering& m, const std::function<frmDLZentra*()>& loggedIn) {
    const double start = oledate::DateSerial(2024, 1, 1);
    // Rows past either range's end: a read may reach a day past it.
    m.Seed(100, 1, start, 70 * 96, [](int) { return 0; });
    std::vector<int64_t> plans;
    std::vector<long long> rows, statements;
    for (const int days : {3, 60}) {
        SCOPED_TRACE(days);
        frmDLZentra* w = loggedIn();
        intervals::ResetPlanningReads();
        dao::ResetRowCounts();
        const clsLoadshapeRef p = DownloadRange(w, "R100", start, start + days - 1);
        plans.push_back(intervals::PlanningReads());
        rows.push_back(dao::RowsFetched());
        statements.push_back(dao::StatementsRun());
        EXPECT_EQ(w->ErrorText(), "");
        ASSERT_TRUE(p);
        ASSERT_EQ(p->NumPoints(true, true), days * 96);
        for (int32_t i = 1; i <= days * 96; ++i) ASSERT_EQ(p->Data(i), i - 0.5) << i;
        ui::Unload(w);
    }
    EXPECT_GE(statements[0], 1);
    EXPECT_EQ(statements[1], statements[0]);
    EXPECT_GE(plans[0], 1);
    EXPECT_EQ(plans[1], plans[0]);
    // Four rows a day: 57 days more are 228 rows more.
    EXPECT_EQ(rows[1] - rows[0], 57 * 4);
}

// R100's first channel, then both its channels, downloaded over a day by the
// wizard `loggedIn` makes: each lookup runs once a meter, so the storage
// library runs as many statements for both channels as for one.
inline void ExpectAMetersLookupsRunOnceForAllItsChannels(Metering& m, const std::function<frmDLZentra*()>& loggedIn) {
    const double start = oledate::DateSerial(2024, 1, 1);
    for (const int channel : {1, 2}) m.Seed(100, channel, start, 96, [](int) { return 0; });
    std::vector<unsigned long> statements;
    for (const int channels : {1, 2}) {
        SCOPED_TRACE(channels);
        frmDLZentra* w = loggedIn();
        if (channels == 1)
            ChooseRange(w, "R100", start, start, {0});
        else
            ChooseRange(w, "R100", start, start, {0, 1});
        const SL_STATEMENT_COUNTS before = sl_statement_counts();
        w->cmdNext->click();
        statements.push_back(sl_statement_counts().executed - before.executed);
        EXPECT_EQ(w->ErrorText(), "");
        ASSERT_EQ(w->Loadshapes().Count(), channels);
        EXPECT_EQ(w->Loadshapes().Item(channels)->Data(96), 95.5);
        ui::Unload(w);
    }
    EXPECT_GE(statements[0], 1u);
    EXPECT_EQ(statements[1], statements[0]);
}

// Channels (meter, position) downloaded over the day `day` by one call of a
// database of its own, as the wizard's last step downloads a meter's
// channels: a profile and a source a channel, the error lines, and the
// statements the database layers ran for the call.
struct CallDownload {
    std::vector<std::unique_ptr<clsLoadshape>> profiles;
    std::vector<std::unique_ptr<clsSourceZentra>> sources;
    std::vector<zentra::ChannelRequest> requests;
    std::string errors;
    long long statements = 0;
};
inline CallDownload DownloadInOneCall(Metering& m, const std::vector<std::pair<std::string, int32_t>>& channels,
                                      double day) {
    CallDownload out;
    zentra::Database d;
    EXPECT_EQ(d.Connect(m.connection, m.user, "").result, zentra::ConnectResult::Connected);
    for (const auto& [meter, position] : channels) {
        out.profiles.push_back(std::make_unique<clsLoadshape>());
        out.sources.push_back(std::make_unique<clsSourceZentra>());
        out.sources.back()->RecorderID = meter;
        out.sources.back()->Channel = position;
        out.requests.push_back({out.profiles.back().get(), out.sources.back().get(), day, day});
    }
    const SL_STATEMENT_COUNTS before = sl_statement_counts();
    dao::ResetRowCounts();
    d.RequestChannels(out.requests, {}, out.errors);
    out.statements = static_cast<long long>(sl_statement_counts().executed - before.executed) + dao::StatementsRun();
    return out;
}

// R100's first channel downloaded in one call with a meter more: R200 of
// R100's account A1, R500 of account A3 of R100's customer C1, or R300 of
// account A2 of customer C2. The account (its row and its join) is looked up
// once a call for every meter naming it, the customer once for every account
// naming it, and each profile names its own account and customer.
inline void ExpectMetersOfOneAccountLookItUpOnceACall(Metering& m) {
    const double start = oledate::DateSerial(2024, 1, 1);
    m.f.Db().Execute("insert into Account (aid, cid, acctid) values (30, 1, 'A3')");
    m.AddRecorder(500, 30, "R500");
    m.AddChannel(500, 1, {.description = "Other"});
    for (const int rid : {100, 200, 300, 500}) m.Seed(rid, 1, start, 96, [](int) { return 0; });
    const struct {
        const char* meter;
        const char* account;
        const char* customer;
    } cases[] = {{"", "", ""}, {"R200", "A1", "Acme (C1)"}, {"R500", "A3", "Acme (C1)"}, {"R300", "A2", " (C2)"}};
    std::vector<long long> statements;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.meter);
        std::vector<std::pair<std::string, int32_t>> channels{{"R100", 0}};
        if (*c.meter) channels.emplace_back(c.meter, 0);
        const CallDownload got = DownloadInOneCall(m, channels, start);
        statements.push_back(got.statements);
        EXPECT_EQ(got.errors, "");
        for (size_t i = 0; i < got.requests.size(); ++i) {
            ASSERT_TRUE(got.requests[i].ok) << i;
            EXPECT_EQ(got.profiles[i]->AccountNumber, i == 0 ? "A1" : c.account);
            EXPECT_EQ(got.profiles[i]->Customer, i == 0 ? "Acme (C1)" : c.customer);
            EXPECT_EQ(got.profiles[i]->Data(96), 95.5);
        }
    }
    // What each meter more added to R100's statements: R500 reads the
    // account (on PostgreSQL its join by the acctid, on SQLite its row, the
    // join and the join's probe) that R200 takes from R100's lookups, and
    // R300 the customer row as well, which R500 takes from them.
    const long long sameAccount = statements[1] - statements[0];
    const long long sameCustomer = statements[2] - statements[0];
    const long long neither = statements[3] - statements[0];
    EXPECT_GE(sameCustomer - sameAccount, 1);
    EXPECT_EQ(neither - sameCustomer, 1);
}

// R100, then R100 and R200 (both of account A1), downloaded by wizards
// `loggedIn` makes, which read a meter a call: R200 costs the wizard as many
// statements more as it costs one call of both meters more, the wizard's
// download being one download for what its meters share.
inline void ExpectTheWizardsMetersShareOneDownload(Metering& m, const std::function<frmDLZentra*()>& loggedIn) {
    const double start = oledate::DateSerial(2024, 1, 1);
    for (const int rid : {100, 200}) m.Seed(rid, 1, start, 96, [](int) { return 0; });
    auto wizard = [&](const char* meters, int profiles) {
        frmDLZentra* w = loggedIn();
        ChooseRange(w, meters, start, start, {0});
        const SL_STATEMENT_COUNTS before = sl_statement_counts();
        dao::ResetRowCounts();
        w->cmdNext->click();
        const long long statements =
            static_cast<long long>(sl_statement_counts().executed - before.executed) + dao::StatementsRun();
        EXPECT_EQ(w->ErrorText(), "");
        EXPECT_EQ(w->Loadshapes().Count(), profiles);
        for (int i = 1; i <= w->Loadshapes().Count(); ++i) EXPECT_EQ(w->Loadshapes().Item(i)->Data(96), 95.5);
        ui::Unload(w);
        return statements;
    };
    const long long oneMore =
        DownloadInOneCall(m, {{"R100", 0}, {"R200", 0}}, start).statements - DownloadInOneCall(m, {{"R100", 0}}, start).statements;
    EXPECT_EQ(wizard("R100\nR200", 2) - wizard("R100", 1), oneMore);
}

// R300 (given a second channel) and R100, both channels each, downloaded in
// one call with A2's account or C2's customer row gone: each of R300's
// channels says what is missing and has no profile; R100's, read after them,
// keep their account A1 and customer C1 and say nothing.
inline void ExpectAMissingAccountIsSaidForItsMetersChannelsOnly(Metering& m) {
    const double start = oledate::DateSerial(2024, 1, 1);
    m.AddChannel(300, 2, {.description = "Shop 2"});
    for (const int rid : {100, 300})
        for (const int channel : {1, 2}) m.Seed(rid, channel, start, 96, [](int) { return 0; });
    const struct {
        const char* remove;
        const char* restore;
        const char* missing;
    } cases[] = {{"delete from Account where aid = 20", "insert into Account (aid, cid, acctid) values (20, 2, 'A2')",
                  "Missing account information"},
                 {"delete from Customer where cid = 2", "insert into Customer (cid, custid) values (2, 'C2')",
                  "Missing customer information"}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.remove);
        m.f.Db().Execute(c.remove);
        const CallDownload got = DownloadInOneCall(m, {{"R300", 0}, {"R300", 1}, {"R100", 0}, {"R100", 1}}, start);
        m.f.Db().Execute(c.restore);
        std::string lines;
        for (const char* channel : {"1", "2"})
            lines += std::string("Account: Meter: R300 Channel: ") + channel + " -- " + c.missing +
                     "\r\nAccount: Meter: R300 Channel: " + channel +
                     " -- Object variable or With block variable not set\r\n";
        EXPECT_EQ(got.errors, lines);
        for (size_t i = 0; i < got.requests.size(); ++i) {
            SCOPED_TRACE(i);
            ASSERT_EQ(got.requests[i].ok, i >= 2);
            if (i < 2) continue;
            EXPECT_EQ(got.profiles[i]->AccountNumber, "A1");
            EXPECT_EQ(got.profiles[i]->Customer, "Acme (C1)");
            EXPECT_EQ(got.profiles[i]->Data(96), 95.5);
        }
    }
}

// A login by the wizard `loggedIn` makes and a download of two days of
// R100: the login is checked once and its connection is the one the
// download reads the intervals over, so the database layer connects once
// (the engine's own tables have a connection of the storage library).
inline void ExpectALoginAndDownloadConnectOnce(Metering& m, const std::function<frmDLZentra*()>& loggedIn) {
    const double start = oledate::DateSerial(2024, 1, 1);
    m.Seed(100, 1, start, 2 * 96, [](int) { return 0; });
    dao::ResetRowCounts();
    frmDLZentra* w = loggedIn();
    const clsLoadshapeRef p = DownloadRange(w, "R100", start, start + 1);
    EXPECT_EQ(dao::ConnectionsOpened(), 1);
    EXPECT_EQ(w->ErrorText(), "");
    ASSERT_TRUE(p);
    ASSERT_EQ(p->NumPoints(true, true), 2 * 96);
    for (int32_t i = 1; i <= 2 * 96; ++i) ASSERT_EQ(p->Data(i), i - 0.5) << i;
    ui::Unload(w);
}

// Records the information windows shown (title, style, text); the rest as
// the installed services do it.
class InfoWindows : public modChart::ChartServices {
public:
    InfoWindows() : previous_(&modChart::chartServices()) { modChart::setChartServices(this); }
    ~InfoWindows() override { modChart::setChartServices(previous_); }
    ProfileSet Profiles() const override { return previous_->Profiles(); }
    void InfoBox(const std::string& prompt, int32_t style, const std::string& title) override {
        shown.push_back(title + " (" + std::to_string(style) + "): " + prompt);
    }
    std::unique_ptr<modChart::SetChartLabelDialog> LoadSetChartLabel() override {
        return previous_->LoadSetChartLabel();
    }
    std::vector<std::string> shown;

private:
    modChart::ChartServices* previous_;
};

// A refresh of one profile by a wizard of its own: its result and error lines.
struct Refreshed {
    bool result = false;
    std::string errors;
};
inline Refreshed Refresh(const clsLoadshapeRef& p) {
    ProfileSet set;
    set.Add(p);
    auto* r = ui::Load<frmDLZentra>();
    r->RefreshData(set, 0, 0);
    Refreshed out{r->RefreshResult(), r->ErrorText()};
    ui::Unload(r);
    return out;
}

}  // namespace zentratest
