// A recorder asked by its id text within a call, on both back ends: on a
// server that answers several selects at once its rows and its active
// channels come in one text keyed by the id text, with what the lookup by
// rid and then by key gave; an id text that cannot be written into a text, a
// missing one and one several recorders share; and rows changed between
// calls, or by a write within one, read afresh.
#include <gtest/gtest.h>

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "dataobjects/core/DataEngine.h"
#include "dataobjects/entities/Recorders.gen.h"
#include "dataobjects/entities/tests/ChannelsFixture.h"
#include "dataobjects/entities/tests/WalkItems.h"
#include "dataobjects/intervals/StoreContext.h"
#include "platform/ado/Ado.h"
#include "platform/oleaut/OleDate.h"
#include "storage/sulkan3.h"

using namespace tessor;
using com::Ptr;
using testsupport::Backend;
using tessor::testing::ChannelRow;
using tessor::testing::ChannelsFixture;
using tessor::testing::Make;

namespace {

std::string ShownText(const Variant& v) { return v.ToString(); }

// "rid description: logical:description;..." of the recorder asked by its id
// text (of the account, unless -1) and the walk of its active channels, or
// the failing result; `statements` the storage statements it took.
std::string LookupByIdText(DataEngine* engine, const std::string& recid, std::int32_t account, HRESULT* result,
                   unsigned long* statements = nullptr) {
    const SL_STATEMENT_COUNTS before = sl_statement_counts();
    Ptr<Recorders> recorders = Make<Recorders>(engine);
    if (account != -1) recorders->SetAccountID(account);
    Ptr<IRecorder> r;
    *result = recorders->get_Item(Variant(recid), r.Put());
    std::string out;
    if (*result == com::S_OK && r) {
        Variant rid, description;
        EXPECT_EQ(r->get_RID(&rid), com::S_OK);
        EXPECT_EQ(r->get_Description(&description), com::S_OK);
        Ptr<IChannels> active;
        EXPECT_EQ(r->get_Channels(active.Put()), com::S_OK);
        out = ShownText(rid) + " " + ShownText(description) + ": " + entitytest::WalkItems<IChannel>(active.Get(), [](IChannel* c) {
                  Variant logical, text;
                  EXPECT_EQ(c->get_LogicalNumber(&logical), com::S_OK);
                  EXPECT_EQ(c->get_Description(&text), com::S_OK);
                  return ShownText(logical) + ":" + ShownText(text);
              });
    }
    if (statements) *statements = sl_statement_counts().executed - before.executed;
    return out;
}

class RecorderByIdTextTest : public ::testing::TestWithParam<Backend> {
protected:
    // Account 10 holds R100 (channels 1 and 3 active, 2 not), the id text
    // with a quote and a '?', the shared id's rid 300 and NORI (a recorder
    // row without a row of the ID tables), R900 to read the tables'
    // definitions with; account 20 holds the shared id's rid 200, added after 300.
    std::unique_ptr<ChannelsFixture> Fixture() {
        auto f = std::make_unique<ChannelsFixture>(GetParam());
        f->AddCustomerAccount(1, 10, "C1", "A10");
        f->AddCustomerAccount(2, 20, "C2", "A20");
        f->AddRecorder(100, 10, "R100");
        f->AddChannel(100, 1, {.physical = 11, .description = "one"});
        f->AddChannel(100, 2, {.physical = 12, .active = 0, .description = "two"});
        f->AddChannel(100, 3, {.physical = 13, .description = "three"});
        f->AddRecorder(110, 10, "R'1?");
        f->AddChannel(110, 1, {.description = "quoted"});
        f->AddRecorder(300, 10, "SAME");
        f->AddChannel(300, 1, {.description = "of 300"});
        f->AddRecorder(200, 20, "SAME");
        f->AddChannel(200, 1, {.description = "of 200"});
        f->Db().Execute("insert into Recorder (rid, recid, aid, timeid, description) values (400, 'NORI', 10, 5, "
                        "'meter')");
        f->AddRecorder(900, 10, "R900");
        f->AddChannel(900, 1);
        return f;
    }
    // Zone 5 of the recorders, with two offset periods.
    static void AddEastern(ChannelsFixture& f) {
        f.Db().Execute("insert into TimeZone (timeid, doesdst, tzname, stdoffset, dstoffset) values "
                       "(5, 1, 'Eastern', -18000, -14400)");
        f.Db().Execute("insert into TimeZoneOffset (timeid, startgmt, localoffset, isdst) values "
                       "(5, '2003-04-06 07:00:00', -14400, 1), (5, '2003-10-26 06:00:00', -18000, 0)");
    }
};

// The answers and statements of each lookup within a call (after a first
// lookup read the tables' definitions), against those outside any call.
// Of several recorders sharing an id text (of one account, or of any) the
// same one answers in a call as outside: the server's first.
TEST_P(RecorderByIdTextTest, WithinACallARecorderByItsIdTextTakesOneText) {
    struct Case {
        const char* recid;
        std::int32_t account;
        HRESULT result;
        const char* read;  // null: as outside a call, whichever recorder the server gives first
        unsigned long postgres, sqlite;  // statements within a call; 0: not counted
    };
    const Case cases[] = {
        {"R100", -1, com::S_OK, "100 meter: 1:one;3:three;", 1, 3},
        {"R100", 10, com::S_OK, "100 meter: 1:one;3:three;", 1, 3},
        {"R'1?", -1, com::S_OK, "110 meter: 1:quoted;", 2, 3},  // bound apart
        {"SAME", -1, com::S_OK, nullptr, 1, 3},
        {"SAME", 10, com::S_OK, "300 meter: 1:of 300;", 1, 3},
        {"SAME", 20, com::S_OK, "200 meter: 1:of 200;", 1, 3},
        {"R100", 20, DBO_E_FAIL, "", 0, 0},
        {"NOSUCH", -1, DBO_E_FAIL, "", 0, 0},
        {"NORI", -1, DBO_E_NORECORD, "", 0, 0},
    };
    auto f = Fixture();
    auto engine = f->Engine();
    HRESULT hr = com::S_OK;
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.recid) + " of account " + std::to_string(c.account));
        const std::string outside = LookupByIdText(engine.Get(), c.recid, c.account, &hr);
        EXPECT_EQ(hr, c.result);
        const std::string read = c.read ? c.read : outside;
        EXPECT_EQ(outside, read);
        engine->BeginCall();
        LookupByIdText(engine.Get(), "R900", -1, &hr);  // the definitions, once a call
        unsigned long statements = 0;
        EXPECT_EQ(LookupByIdText(engine.Get(), c.recid, c.account, &hr, &statements), read);
        EXPECT_EQ(hr, c.result);
        const unsigned long expected = GetParam() == Backend::Postgres ? c.postgres : c.sqlite;
        if (expected) {
            EXPECT_EQ(statements, expected);
        }
        // Asked again in the call: the same rows, the channels replayed or read again.
        EXPECT_EQ(LookupByIdText(engine.Get(), c.recid, c.account, &hr), read);
        engine->EndCall();
    }
}

// Rows another connection changed between two calls, and a write through
// the libraries within a call (a channel made active, a recorder added under
// an id text found missing), are read by the next lookup.
TEST_P(RecorderByIdTextTest, ALookupByIdTextReadsWhatChangedSinceTheLast) {
    auto f = Fixture();
    auto engine = f->Engine();
    HRESULT hr = com::S_OK;
    engine->BeginCall();
    EXPECT_EQ(LookupByIdText(engine.Get(), "R100", -1, &hr), "100 meter: 1:one;3:three;");
    engine->EndCall();
    f->Db().Execute("update Recorder set description = 'moved' where rid = 100");
    f->Db().Execute("update chans set descr = 'first' where recid = 100 and logchan = 1");
    engine->BeginCall();
    EXPECT_EQ(LookupByIdText(engine.Get(), "R100", -1, &hr), "100 moved: 1:first;3:three;") << "the next call";

    com::Ptr<ado::Connection> ado = ado::Connection::Create();
    ado->Open(f->ConnectString());
    ado->Execute("update chans set active = 1 where recid = 100 and logchan = 2");
    EXPECT_EQ(LookupByIdText(engine.Get(), "R100", -1, &hr), "100 moved: 1:first;2:two;3:three;") << "after an ADO write";

    EXPECT_EQ(LookupByIdText(engine.Get(), "R500", -1, &hr), "");
    EXPECT_EQ(hr, DBO_E_FAIL);
    SL_ENVIRON env;
    env.display_errors(0);
    SL_CONNECT sl(&env);
    ASSERT_TRUE(sl.connect(f->ConnectString().c_str())) << env.get_error_text();
    SL_STATEMENT st(&sl, 0, 1, 0);
    ASSERT_TRUE(st.execute_direct("insert into recs (recid, rname, rtype, ilen, raid, nchans) values "
                                  "(500, 'R500', 3, 900, 10, 0)"));
    ASSERT_TRUE(st.execute_direct("insert into Recorder (rid, recid, aid, timeid, description) values "
                                  "(500, 'R500', 10, 5, 'new')"));
    ASSERT_TRUE(st.execute_direct("insert into chans (recid, logchan, physchan, uom, ilen, active, descr, "
                                  "isvirtual) values (500, 1, 1, 1, 900, 1, 'added', 0)"));
    EXPECT_EQ(LookupByIdText(engine.Get(), "R500", -1, &hr), "500 new: 1:added;") << "after a sulkan3 write";
    EXPECT_EQ(hr, com::S_OK);
    engine->EndCall();
}

// The recorder's zone rides in its text while the engine has not read it:
// the download's conversions then ask the server nothing for it.
TEST_P(RecorderByIdTextTest, TheRecordersZoneRidesInItsTextWhileTheEngineHasNotReadIt) {
    auto f = Fixture();
    AddEastern(*f);
    auto engine = f->Engine();
    HRESULT hr = com::S_OK;
    engine->BeginCall();
    EXPECT_EQ(LookupByIdText(engine.Get(), "R100", -1, &hr), "100 meter: 1:one;3:three;");
    const unsigned long before = sl_statement_counts().executed;
    std::string name;
    EXPECT_TRUE(engine->TimeZones().GetZoneName(5, &name));
    EXPECT_EQ(name, "Eastern");
    double local = 0;
    std::int32_t flag = -1;
    EXPECT_TRUE(engine->TimeZones().GmtToLocal(oledate::DateSerial(2003, 7, 1) + 0.5, &local, &flag, 5));
    EXPECT_EQ(flag, 1);
    EXPECT_EQ(sl_statement_counts().executed - before, GetParam() == Backend::Postgres ? 0u : 2u);
    engine->EndCall();
    // Taken by a call that ended without using it, the zone is read afresh.
    auto next = f->Engine();
    next->BeginCall();
    EXPECT_EQ(LookupByIdText(next.Get(), "R100", -1, &hr), "100 meter: 1:one;3:three;");
    next->EndCall();
    f->Db().Execute("update TimeZone set tzname = 'Renamed' where timeid = 5");
    EXPECT_TRUE(next->TimeZones().GetZoneName(5, &name));
    EXPECT_EQ(name, "Renamed");
}

// Recorders the call announced after the one asked ride in its text, on a
// server that answers several selects at once: each then answers as outside
// any call without a statement; one bound apart, one missing and one without
// rows of the ID tables are read as ever (nothing kept of them), one of
// another account is no answer for the announced text, a write since the
// text sends the lookup again, and the zone still rides behind them. The
// next call reads afresh.
TEST_P(RecorderByIdTextTest, RecordersAnnouncedToTheCallRideInTheTextOfTheOneBefore) {
    auto f = Fixture();
    AddEastern(*f);
    f->AddRecorder(120, 10, "R120");
    f->AddChannel(120, 1, {.description = "to move"});
    const bool pg = GetParam() == Backend::Postgres;
    const struct {
        const char* recid;
        std::int32_t account;
        const char* read;
        unsigned long postgres;  // statements within the call
    } cases[] = {
        {"R100", -1, "100 meter: 1:one;3:three;", 1},  // carries the rest
        {"R900", -1, "900 meter: 1:channel;", 0},
        {"R'1?", -1, "110 meter: 1:quoted;", 2},  // bound apart
        {"NOSUCH", -1, "", 0},
        {"SAME", 20, "200 meter: 1:of 200;", 1},  // announced of no account
        {"SAME", -1, nullptr, 0},
        {"NORI", -1, "", 0},
        {"R120", -1, "120 moved: 1:to move;", 1},  // written since
    };
    auto engine = f->Engine();
    HRESULT hr = com::S_OK;
    std::vector<std::string> outside;
    for (const auto& c : cases) outside.push_back(LookupByIdText(engine.Get(), c.recid, c.account, &hr));
    engine->BeginCall();
    LookupByIdText(engine.Get(), "R900", -1, &hr);  // the definitions, once a call
    engine->EndCall();
    engine->BeginCall();
    LookupByIdText(engine.Get(), "R900", -1, &hr);
    engine->WillAskRecorders({"R100", "R900", "R'1?", "NOSUCH", "SAME", "NORI", "R120"});
    for (size_t i = 0; i < std::size(cases); ++i) {
        const auto& c = cases[i];
        SCOPED_TRACE(c.recid);
        if (std::string(c.recid) == "R120") {
            com::Ptr<ado::Connection> ado = ado::Connection::Create();
            ado->Open(f->ConnectString());
            ado->Execute("update Recorder set description = 'moved' where rid = 120");
        }
        unsigned long statements = 0;
        const std::string read = LookupByIdText(engine.Get(), c.recid, c.account, &hr, &statements);
        EXPECT_EQ(read, c.read ? std::string(c.read) : outside[i]);
        if (std::string(c.recid) != "R120") {
            EXPECT_EQ(read, outside[i]);
        }
        if (pg && (std::string(c.recid) == "NOSUCH" || std::string(c.recid) == "NORI")) {
            EXPECT_GE(statements, 1u) << "not found is read again";
        } else if (pg) {
            EXPECT_EQ(statements, c.postgres);
        }
    }
    const unsigned long before = sl_statement_counts().executed;
    std::string name;
    EXPECT_TRUE(engine->TimeZones().GetZoneName(5, &name));
    EXPECT_EQ(name, "Eastern");
    if (pg) {
        EXPECT_EQ(sl_statement_counts().executed - before, 0u) << "the zone rode behind them";
    }
    engine->EndCall();
    f->Db().Execute("update Recorder set description = 'later' where rid = 900");
    engine->BeginCall();
    engine->WillAskRecorders({"R100", "R900"});
    EXPECT_EQ(LookupByIdText(engine.Get(), "R100", -1, &hr), "100 meter: 1:one;3:three;");
    EXPECT_EQ(LookupByIdText(engine.Get(), "R900", -1, &hr), "900 later: 1:channel;") << "the next call";
    engine->EndCall();
}

// A text reads a bounded number of recorders ahead: those after it, in
// the next text; every one read ahead is still kept when its turn comes.
TEST_P(RecorderByIdTextTest, ATextReadsABoundedNumberOfRecordersAhead) {
    auto f = Fixture();
    const int ahead = static_cast<int>(CallRows::kMostRecordersAhead), count = ahead + 4;
    std::vector<std::string> meters;
    for (int i = 0; i < count; ++i) {
        f->AddRecorder(1000 + i, 10, "M" + std::to_string(i));
        f->AddChannel(1000 + i, 1, {.description = "c" + std::to_string(i)});
        f->AddChannel(1000 + i, 2, {.description = "d" + std::to_string(i)});
        meters.push_back("M" + std::to_string(i));
    }
    auto engine = f->Engine();
    HRESULT hr = com::S_OK;
    engine->BeginCall();
    LookupByIdText(engine.Get(), "R900", -1, &hr);
    engine->WillAskRecorders(meters);
    std::vector<int> texts;
    for (int i = 0; i < count; ++i) {
        unsigned long statements = 0;
        EXPECT_EQ(LookupByIdText(engine.Get(), meters[i], -1, &hr, &statements),
                  std::to_string(1000 + i) + " meter: 1:c" + std::to_string(i) + ";2:d" + std::to_string(i) + ";");
        if (statements) texts.push_back(i);
    }
    engine->EndCall();
    if (GetParam() == Backend::Postgres) {
        EXPECT_EQ(texts, (std::vector<int>{0, ahead + 1}));
    }
}

// The store's question whether channelhistory is there rides in a
// recorder's text (still one statement) while the call has not found the
// table: found, the call keeps the answer until a write, after which the
// next recorder's text asks again; missing, nothing is kept. SQLite asks
// nothing here.
TEST_P(RecorderByIdTextTest, TheChannelHistoryQuestionRidesInARecordersText) {
    const bool pg = GetParam() == Backend::Postgres;
    for (const bool there : {false, true}) {
        SCOPED_TRACE(there ? "the table there" : "no table");
        auto f = Fixture();
        f->Db().Execute("drop table if exists channelhistory");
        if (there)
            f->Db().Execute("create table channelhistory (entitytype integer, eid1 integer, eid2 integer, "
                            "datestart timestamp, dateend timestamp, intervallength integer)");
        auto engine = f->Engine();
        SL_CONNECT* main = engine->Session().GetConnection(0);
        auto found = [main] {
            long has = 0;
            return CallRows::FindNumber(main, intervals::kHasChannelHistoryKey, &has) && has == 1;
        };
        HRESULT hr = com::S_OK;
        engine->BeginCall();
        LookupByIdText(engine.Get(), "R900", -1, &hr);  // the definitions, once a call
        EXPECT_EQ(found(), pg && there);
        com::Ptr<ado::Connection> ado = ado::Connection::Create();
        ado->Open(f->ConnectString());
        ado->Execute("update Recorder set description = 'meter' where rid = 100");
        EXPECT_FALSE(found()) << "after an ADO write";
        unsigned long statements = 0;
        EXPECT_EQ(LookupByIdText(engine.Get(), "R100", -1, &hr, &statements), "100 meter: 1:one;3:three;");
        EXPECT_EQ(found(), pg && there) << "asked again";
        if (pg) {
            EXPECT_EQ(statements, 1u);
        }
        engine->EndCall();
        EXPECT_FALSE(found()) << "after the call";
    }
}

INSTANTIATE_TEST_SUITE_P(Backends, RecorderByIdTextTest, ::testing::Values(Backend::Sqlite, Backend::Postgres),
                         [](const auto& info) { return testsupport::BackendName(info.param); });

}  // namespace
