// The tree a metering-database download builds through the entity objects
// against one join that reads the same rows, on SQLite and PostgreSQL (at
// KB_PG_SOCKET_DIR, see scripts/pg-test-server): 100 customers × 3 accounts ×
// 2 recorders × 16 channels. The tree walks the engine's customers, each
// customer's accounts (reading the customer's id from the account), each
// account's recorders and each recorder's channels by position, reading one
// property at every node; the join reads custid, acctid, recid and the
// logical channel of every channel row in the same order. Goal: tree within
// 3× of the join (counter tree_per_join). Counted per walk: statements besides
// the probes, probes, and writes (none: a write would make the levels read again).
#include <unistd.h>

#include <benchmark/benchmark.h>

#include <cstdlib>
#include <map>
#include <memory>
#include <string>

#include "bench/BenchClock.h"
#include "dataobjects/entities/Customers.gen.h"
#include "dataobjects/entities/tests/ChannelsFixture.h"
#include "platform/dao/Dao.h"
#include "storage/sulkan3.h"

namespace {

constexpr int kCustomers = 100, kAccounts = 3, kRecorders = 2, kChannels = 16;
constexpr long kLeaves = long(kCustomers) * kAccounts * kRecorders * kChannels;

using tessor::testing::ChannelsFixture;

// Rows of a table in blocks of one statement each.
class Insert {
public:
    Insert(dao::Database& db, std::string head) : db_(db), head_(std::move(head)) {}
    ~Insert() { Flush(); }
    void Row(const std::string& values) {
        sql_ += sql_.empty() ? head_ + " values " : ", ";
        sql_ += "(" + values + ")";
        if (++rows_ == 500) Flush();
    }
    void Flush() {
        if (!sql_.empty()) db_.Execute(sql_);
        sql_.clear();
        rows_ = 0;
    }

private:
    dao::Database& db_;
    std::string head_, sql_;
    int rows_ = 0;
};

struct Tree {
    std::unique_ptr<ChannelsFixture> fixture;
    com::Ptr<com::Counted<tessor::DataEngine>> engine;
    bool ok = false;

    explicit Tree(int backend) {
        if (backend == 1 && !std::getenv("KB_PG_SOCKET_DIR")) return;
        fixture = std::make_unique<ChannelsFixture>(backend == 0 ? testsupport::Backend::Sqlite
                                                                 : testsupport::Backend::Postgres);
        dao::Database& db = fixture->Db();
        {
            Insert customers(db, "insert into Customer (cid, custid)");
            Insert accounts(db, "insert into Account (aid, cid, acctid)");
            Insert recorders(db, "insert into Recorder (rid, recid, aid, timeid, description)");
            Insert recs(db, "insert into recs (recid, rname, rtype, ilen, raid, nchans)");
            Insert chans(db, "insert into chans (recid, logchan, physchan, uom, ilen, active, descr, chantype)");
            for (int c = 1; c <= kCustomers; ++c) {
                customers.Row(std::to_string(c) + ", 'C" + std::to_string(1000 + c) + "'");
                for (int a = 0; a < kAccounts; ++a) {
                    const int aid = c * 10 + a;
                    accounts.Row(std::to_string(aid) + ", " + std::to_string(c) + ", 'A" + std::to_string(aid) + "'");
                    for (int r = 0; r < kRecorders; ++r) {
                        const std::string rid = std::to_string(aid * 10 + r);
                        recorders.Row(rid + ", 'R" + rid + "', " + std::to_string(aid) + ", 5, 'meter'");
                        recs.Row(rid + ", 'R" + rid + "', 3, 900, " + std::to_string(aid) + ", " +
                                 std::to_string(kChannels));
                        for (int ch = 1; ch <= kChannels; ++ch)
                            chans.Row(rid + ", " + std::to_string(ch) + ", " + std::to_string(ch) +
                                      ", 1, 900, 1, 'channel', 1");
                    }
                }
            }
        }
        // The indexes a metering database keeps on its links.
        db.Execute("create index chans_recid on chans (recid, logchan)");
        db.Execute("create index recorder_aid on Recorder (aid)");
        db.Execute("create index account_cid on Account (cid)");
        engine = fixture->Engine();
        ok = true;
    }
};

Tree* Ready(benchmark::State& state) {
    static std::map<int, std::unique_ptr<Tree>> trees;
    auto& t = trees[static_cast<int>(state.range(0))];
    if (!t) t = std::make_unique<Tree>(static_cast<int>(state.range(0)));
    if (t->ok) return t.get();
    state.SkipWithError("no database (PostgreSQL: run scripts/pg-test-server and set KB_PG_SOCKET_DIR)");
    return nullptr;
}

template <class Itf, class F>
void Each(com::IDispatch* collection, F f) {
    Variant got;
    com::InvokeByName(collection, "NewIterator", com::DISPATCH_PROPERTYGET, {}, &got);
    com::Ptr<tessor::IIterator> it = com::Ptr<com::IDispatch>(tessor::VariantDispatch(got)).As<tessor::IIterator>();
    if (!it || it->Begin(0) != com::S_OK) return;
    for (std::int32_t eof = 0; it->get_EOF(&eof) == com::S_OK && !eof; it->MoveNext()) {
        com::Ptr<com::IDispatch> d;
        it->get_Item(d.Put());
        f(d.As<Itf>().Get());
    }
}

long WalkTree(tessor::DataEngine* engine) {
    long leaves = 0;
    com::IDispatch* customers = nullptr;
    engine->get_Customers(&customers);
    Each<tessor::ICustomer>(customers, [&](tessor::ICustomer* c) {
        Variant v;
        c->get_ID(&v);
        com::Ptr<tessor::IAccounts> accounts;
        c->get_Accounts(accounts.Put());
        Each<tessor::IAccount>(accounts.Get(), [&](tessor::IAccount* a) {
            a->get_CustomerID(&v);
            com::Ptr<tessor::IRecorders> recorders;
            a->get_Recorders(recorders.Put());
            Each<tessor::IRecorder>(recorders.Get(), [&](tessor::IRecorder* r) {
                r->get_RecorderID(&v);
                com::Ptr<tessor::IChannels> channels;
                r->get_Channels(channels.Put());
                Each<tessor::IChannel>(channels.Get(), [&](tessor::IChannel* ch) {
                    ch->get_LogicalNumber(&v);
                    ++leaves;
                });
            });
        });
    });
    if (customers) customers->Release();
    return leaves;
}

long WalkJoin(const std::string& connect) {
    dao::Database db(connect);
    dao::Recordset rs = db.OpenRecordset(
        "select c.custid, a.acctid, r.recid, ch.logchan from customer c join account a on a.cid = c.cid "
        "join recorder r on r.aid = a.aid join chans ch on ch.recid = r.rid where ch.active = 1 "
        "order by c.custid, a.acctid, r.rid, ch.logchan");
    long leaves = 0;
    for (; !rs.IsEOF(); rs.MoveNext()) {
        for (int i = 0; i < 4; ++i) benchmark::DoNotOptimize(rs.Field(i));
        ++leaves;
    }
    return leaves;
}

void BM_DownloadTree(benchmark::State& state) {
    Tree* t = Ready(state);
    if (!t) return;
    bench::Clock tree, join;
    SL_STATEMENT_COUNTS counted{};
    for (auto _ : state) {
        long a = 0, b = 0;
        const SL_STATEMENT_COUNTS before = sl_statement_counts();
        tree.Time([&] { a = WalkTree(t->engine.Get()); });
        const SL_STATEMENT_COUNTS after = sl_statement_counts();
        counted.executed += after.executed - before.executed;
        counted.probes += after.probes - before.probes;
        counted.writes += after.writes - before.writes;
        join.Time([&] { b = WalkJoin(t->fixture->ConnectString()); });
        if (a != kLeaves || b != kLeaves) state.SkipWithError("a walk missed channels");
    }
    const auto n = static_cast<double>(state.iterations());
    state.counters["tree_s"] = tree.wall / n;
    state.counters["join_s"] = join.wall / n;
    state.counters["tree_per_join"] = tree.wall / join.wall;
    // This process's CPU only: a server's work is not in it.
    state.counters["tree_cpu_s"] = tree.cpu / n;
    state.counters["join_cpu_s"] = join.cpu / n;
    // Per walk: statements besides the probes, and the probes.
    state.counters["statements"] = static_cast<double>(counted.executed - counted.probes) / n;
    state.counters["probes"] = static_cast<double>(counted.probes) / n;
    state.counters["writes"] = static_cast<double>(counted.writes) / n;
    state.SetItemsProcessed(state.iterations() * kLeaves);
}

BENCHMARK(BM_DownloadTree)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->Iterations(3)->UseRealTime();

}  // namespace
