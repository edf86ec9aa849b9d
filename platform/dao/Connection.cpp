// The connection: environment and login, connect strings and their settings, kept connections,
// the guard on SQLite's load_extension() and the probe for exact reads, transactions.
#include "platform/dao/Dao.h"
#include "platform/dao/DaoInternal.h"

#include <sql.h>
#include <sqlext.h>
#include <odbcinst.h>
#include <dlfcn.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <mutex>
#include <cctype>
#include <cmath>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <exception>
#include <initializer_list>
#include <optional>
#include <string_view>
#include <utility>

#include "platform/dao/OdbcDiagnostics.h"
#include "platform/dao/guard/SqliteGuard.h"
#include "platform/oleaut/OleDate.h"
#include "platform/oleaut/TextCase.h"
#include "platform/sql/DoubleBits.h"

namespace dao {

namespace {

// SQL's load_extension() runs on no SQLite connection of the process, whoever
// opens it. The SQLite driver turns it on for every connection (LoadExt or
// not), and only our module's init turned it off, where the module loaded;
// the driver opens its database inside SQLDriverConnect and gives no handle
// to it, but SQLite runs the guard on each connection it opens. The guard is
// a library of its own that stays loaded when this one goes, so connections
// keep working and keep their guard, and later ones get it too. A connection
// opened before this library loaded has none.
struct SqlLoadsNoExtensions {
    SqlLoadsNoExtensions() { kb_sqlite_guard_register(); }
} const kSqlLoadsNoExtensions;

}  // namespace

namespace {

// Whether a select runs on the connection and, with `row`, returns a row.
bool Answers(SQLHDBC dbc, const char* select, bool row) {
    Stmt probe(dbc);
    return Ok(SQLExecDirect(probe.h, reinterpret_cast<SQLCHAR*>(const_cast<char*>(select)), SQL_NTS)) &&
           (!row || Ok(SQLFetch(probe.h)));
}

}  // namespace

// How selects on the connection read their doubles exactly (SQLite: by our
// extension's function where the driver loaded it and it answers right, else
// by the formula where SQLite has its math functions); asked once a connection.
ExactReadForm ExactReals(Database::Handles& c) {
    if (c.exactReals) return *c.exactReals;
    c.exactReals = ExactReadForm::None;
    SQLCHAR name[64] = {};
    SQLSMALLINT len = 0;
    if (Ok(SQLGetInfo(c.dbc, SQL_DBMS_NAME, name, sizeof name, &len)) &&
        std::string(reinterpret_cast<char*>(name)) == "SQLite") {
        if (Answers(c.dbc, sql::kSqliteBitsFunctionProbe, true))
            c.exactReals = ExactReadForm::Function;
        else if (Answers(c.dbc, sql::kSqliteMathProbe, false))
            c.exactReals = ExactReadForm::Formula;
    }
    return *c.exactReals;
}

namespace {

// The connections KeptConnections hold, by connect string; each entry keyed
// by its holder as well, which removes it unless a Database took it.
struct Kept {
    const KeptConnection* holder;
    std::string connectString;
    std::shared_ptr<Database::Handles> handles;
};
// The kept connections, reached under their lock.
struct KeptList {
    std::mutex lock;
    std::vector<Kept> entries;
    // Takes out the first entry that matches; null where none does. The
    // caller holds the lock.
    template <class Match>
    std::shared_ptr<Database::Handles> Take(Match match) {
        const auto k = std::find_if(entries.begin(), entries.end(), match);
        if (k == entries.end()) return nullptr;
        std::shared_ptr<Database::Handles> h = std::move(k->handles);
        entries.erase(k);
        return h;
    }
};
KeptList& KeptConnections() {
    static KeptList kept;
    return kept;
}

}  // namespace

// psqlODBC's own connection attribute for its declare/fetch mode, read when
// a statement runs: a statement that began as a cursor goes on as one.
constexpr SQLINTEGER kPsqlOdbcDeclareFetch = 65539;

void SetDeclareFetch(SQLHDBC dbc, bool on) {
    SQLSetConnectAttr(dbc, kPsqlOdbcDeclareFetch, reinterpret_cast<SQLPOINTER>(static_cast<SQLLEN>(on ? 1 : 0)), 0);
}

namespace {

bool NamesPsqlOdbc(std::string driver);
std::string WithBitsExtension(const std::string& connectString);

// A psqlODBC connection opened for streamed reads: declare/fetch is kept for
// the forward cursors, which turn it on while their statement starts.
void KeepDeclareFetchForCursors(Database::Handles& h) {
    SQLCHAR name[128] = "";
    SQLSMALLINT length = 0;
    if (!Ok(SQLGetInfo(h.dbc, SQL_DRIVER_NAME, name, sizeof name, &length)) ||
        !NamesPsqlOdbc(reinterpret_cast<const char*>(name)))
        return;
    SQLINTEGER on = 0;
    if (!Ok(SQLGetConnectAttr(h.dbc, kPsqlOdbcDeclareFetch, &on, 0, nullptr)) || on != 1) return;
    SetDeclareFetch(h.dbc, false);
    h.streamedReads = true;
}

std::shared_ptr<Database::Handles> TakeKept(const std::string& connectString) {
    KeptList& kept = KeptConnections();
    std::lock_guard<std::mutex> lock(kept.lock);
    return kept.Take([&](const Kept& k) { return k.connectString == connectString; });
}

}  // namespace

KeptConnection::KeptConnection(const std::string& connectString) {
    const Database db(connectString);
    KeptList& kept = KeptConnections();
    std::lock_guard<std::mutex> lock(kept.lock);
    kept.entries.push_back({this, connectString, db.h_});
}

KeptConnection::~KeptConnection() {
    KeptList& kept = KeptConnections();
    std::shared_ptr<Database::Handles> closing;  // disconnects outside the lock
    std::lock_guard<std::mutex> lock(kept.lock);
    closing = kept.Take([this](const Kept& k) { return k.holder == this; });
}

bool KeptConnection::Taken() const {
    KeptList& kept = KeptConnections();
    std::lock_guard<std::mutex> lock(kept.lock);
    return std::none_of(kept.entries.begin(), kept.entries.end(), [this](const Kept& k) { return k.holder == this; });
}

Database::Database(const std::string& connectString) : h_(TakeKept(connectString)) {
    if (h_) return;
    h_ = std::make_shared<Handles>();
    if (!Ok(SQLAllocHandle(SQL_HANDLE_ENV, SQL_NULL_HANDLE, &h_->env))) throw Error("allocating the environment");
    Check(SQLSetEnvAttr(h_->env, SQL_ATTR_ODBC_VERSION, reinterpret_cast<SQLPOINTER>(SQL_OV_ODBC3), 0),
          SQL_HANDLE_ENV, h_->env, "choosing ODBC 3");
    Check(SQLAllocHandle(SQL_HANDLE_DBC, h_->env, &h_->dbc), SQL_HANDLE_ENV, h_->env, "allocating a connection");
    SQLCHAR out[1024];
    SQLSMALLINT outLen = 0;
    Counts().connects.fetch_add(1, std::memory_order_relaxed);
    auto connect = [&](const std::string& text) {
        return SQLDriverConnect(h_->dbc, nullptr, reinterpret_cast<SQLCHAR*>(const_cast<char*>(text.c_str())),
                                SQL_NTS, out, sizeof out, &outLen, SQL_DRIVER_NOPROMPT);
    };
    // The extension is only a faster way: without it the connection reads doubles by the formula.
    const std::string withBits = WithBitsExtension(connectString);
    if (withBits.empty() || !Ok(connect(withBits)))
        Check(connect(connectString), SQL_HANDLE_DBC, h_->dbc, "connecting");
    h_->connected = true;
    KeepDeclareFetchForCursors(*h_);
}

Database::~Database() {
    if (inTransaction_) {
        SQLEndTran(SQL_HANDLE_DBC, h_->dbc, SQL_ROLLBACK);
        CountWrite();
        SQLSetConnectAttr(h_->dbc, SQL_ATTR_AUTOCOMMIT, reinterpret_cast<SQLPOINTER>(SQL_AUTOCOMMIT_ON), 0);
    }
}

namespace {

struct ConnectPair {
    std::string key, text;  // `text` is the whole "key=value" as written
};

// A connect string's "key=value" pairs; a value in braces may hold ';' and
// "}}" stands for '}'.
std::vector<ConnectPair> ConnectPairs(std::string_view s) {
    std::vector<ConnectPair> out;
    size_t i = 0;
    while (i < s.size()) {
        const size_t start = i;
        while (i < s.size() && s[i] != ';' && s[i] != '=') ++i;
        std::string key(s.substr(start, i - start));
        if (i < s.size() && s[i] == '=') {
            ++i;
            if (i < s.size() && s[i] == '{') {
                for (++i; i < s.size(); ++i) {
                    if (s[i] != '}') continue;
                    if (i + 1 < s.size() && s[i + 1] == '}') {
                        ++i;
                        continue;
                    }
                    ++i;
                    break;
                }
            }
            while (i < s.size() && s[i] != ';') ++i;
        }
        std::string text(s.substr(start, i - start));
        if (i < s.size()) ++i;  // the ';'
        key.erase(0, key.find_first_not_of(' '));
        key.erase(key.find_last_not_of(' ') + 1);
        if (!text.empty()) out.push_back({textcase::Lower(key), std::move(text)});
    }
    return out;
}

std::string ValueOf(const ConnectPair& p) {
    std::string v = p.text.substr(p.text.find('=') + 1);
    if (v.size() >= 2 && v.front() == '{' && v.back() == '}') v = v.substr(1, v.size() - 2);
    return v;
}

bool NamesPsqlOdbc(std::string driver) {
    driver = textcase::Lower(driver);
    return driver.find("postgres") != std::string::npos || driver.find("psqlodbc") != std::string::npos;
}

// A setting of the data source a connect string names ("" where none).
std::string DataSourceSetting(const std::vector<ConnectPair>& pairs, const char* key) {
    std::string value;
    for (const ConnectPair& p : pairs) {
        if (p.key != "dsn") continue;
        char found[512] = "";
        SQLGetPrivateProfileString(ValueOf(p).c_str(), key, "", found, sizeof found, "odbc.ini");
        value = found;
    }
    return value;
}

// The driver a connect string names, or its data source's.
std::string DriverOf(const std::vector<ConnectPair>& pairs) {
    std::string driver;
    for (const ConnectPair& p : pairs)
        if (p.key == "driver") driver = ValueOf(p);
    return driver.empty() ? DataSourceSetting(pairs, "Driver") : driver;
}

// The connect string with psqlODBC settings of ours in place of the
// driver's or the data source's own (and their short names); any other
// driver's string comes back as given.
std::string WithPsqlOdbcSettings(const std::string& connectString,
                                 std::initializer_list<std::pair<const char*, const char*>> names,
                                 const std::string& settings) {
    const std::vector<ConnectPair> pairs = ConnectPairs(connectString);
    if (!NamesPsqlOdbc(DriverOf(pairs))) return connectString;
    std::string out;
    for (const ConnectPair& p : pairs) {
        bool ours = false;
        for (const auto& [name, shortName] : names) ours = ours || p.key == name || p.key == shortName;
        if (!ours) out += p.text + ";";
    }
    return out + settings;
}

// The extension's path as SqliteBitsExtension gives it, unless a test chose another.
struct BitsExtension {
    std::mutex lock;
    std::optional<std::string> path;
    // The path in use; with the lock held.
    const std::string& Path() {
        if (!path) path = SqliteBitsExtension();
        return *path;
    }
};
BitsExtension& TheBitsExtension() {
    static BitsExtension e;
    return e;
}

// The connect string that loads our extension too where it names SQLite's
// driver (or a data source of it); "" for any other, or where it cannot.
std::string WithBitsExtension(const std::string& connectString) {
    if (textcase::Lower(DriverOf(ConnectPairs(connectString))).find("sqlite3") == std::string::npos) return {};
    BitsExtension& e = TheBitsExtension();
    std::string path;
    {
        std::lock_guard<std::mutex> lock(e.lock);
        path = e.Path();
    }
    return WithSqliteExtension(connectString, path);
}

}  // namespace

std::string SqliteBitsExtension() {
    Dl_info info{};
    if (!dladdr(reinterpret_cast<void*>(&SqliteBitsExtension), &info) || !info.dli_fname) return {};
    char full[PATH_MAX];
    if (!realpath(info.dli_fname, full)) return {};
    std::string path(full);
    path.erase(path.rfind('/') + 1);
    path += "libkb_double_bits.so";
    return access(path.c_str(), R_OK) == 0 ? path : std::string();
}

std::string UseSqliteBitsExtension(std::string path) {
    BitsExtension& e = TheBitsExtension();
    std::lock_guard<std::mutex> lock(e.lock);
    std::string before = e.Path();
    e.path = std::move(path);
    return before;
}

std::string WithSqliteExtension(const std::string& connectString, const std::string& extension) {
    // The driver reads a value up to the next ';', without quoting, and
    // splits LoadExt's at each ','; its buffer for the value is 512 bytes.
    constexpr size_t kDriverValueBytes = 500;
    auto plain = [](const std::string& v) {
        return std::all_of(v.begin(), v.end(), [](char ch) {
            return ch >= 0x20 && ch < 0x7f && ch != ';' && ch != ',' && ch != '{' && ch != '}';
        });
    };
    if (extension.empty() || extension.front() != '/' || !plain(extension)) return {};
    const std::vector<ConnectPair> pairs = ConnectPairs(connectString);
    // The driver takes the first LoadExt of the string, else its data source's.
    std::string theirs;
    bool named = false;
    for (const ConnectPair& p : pairs) {
        if (p.key != "loadext") continue;
        if (p.text.find_first_of("{}") != std::string::npos) return {};
        theirs = p.text.substr(p.text.find('=') + 1);
        named = true;
        break;
    }
    if (!named) theirs = DataSourceSetting(pairs, "LoadExt");
    if (theirs.find(';') != std::string::npos) return {};
    const std::string value = theirs.empty() ? extension : theirs + "," + extension;
    if (value.size() > kDriverValueBytes) return {};
    return "LoadExt=" + value + ";" + connectString;
}

std::string StreamedReadsConnectString(const std::string& connectString, int fetchRows) {
    return WithPsqlOdbcSettings(connectString, {{"usedeclarefetch", "b6"}, {"fetch", "a7"}},
                                "UseDeclareFetch=1;Fetch=" + std::to_string(fetchRows) + ";");
}

std::string OneTripStatementsConnectString(const std::string& connectString) {
    return WithPsqlOdbcSettings(connectString, {{"useserversideprepare", "c8"}}, "UseServerSidePrepare=0;");
}

std::string Database::SqliteConnectString(const std::string& path) {
    // The driver reads its connect string up to the next ';' and knows no
    // quoting, so a path holding one cannot be named.
    if (path.find(';') != std::string::npos)
        throw Error("the database path may not contain ';': " + path, "HY024");
    // The driver's own busy time-out, so a second connection waits for a writer.
    return std::string("Driver=") + SqliteDriver + ";Database=" + path + ";Timeout=5000;";
}

std::unique_ptr<Database> Database::OpenSqlite(const std::string& path) {
    return std::make_unique<Database>(SqliteConnectString(path));
}

ExactReadForm Database::ExactReads() { return ExactReals(*h_); }

bool Database::IsSqlite() {
    if (sqlite_ < 0) sqlite_ = DbmsName() == "SQLite" ? 1 : 0;
    return sqlite_ == 1;
}

void Database::BeginTrans() {
    if (inTransaction_) throw Error("a transaction is already open", "25000");
    Check(SQLSetConnectAttr(h_->dbc, SQL_ATTR_AUTOCOMMIT, reinterpret_cast<SQLPOINTER>(SQL_AUTOCOMMIT_OFF), 0),
          SQL_HANDLE_DBC, h_->dbc, "beginning a transaction");
    inTransaction_ = true;
}

void Database::CommitTrans() {
    if (!inTransaction_) throw Error("no transaction is open", "25000");
    const SQLRETURN rc = SQLEndTran(SQL_HANDLE_DBC, h_->dbc, SQL_COMMIT);
    // A commit shows other connections what the transaction wrote.
    CountWrite();
    Check(rc, SQL_HANDLE_DBC, h_->dbc, "committing");
    inTransaction_ = false;
    Check(SQLSetConnectAttr(h_->dbc, SQL_ATTR_AUTOCOMMIT, reinterpret_cast<SQLPOINTER>(SQL_AUTOCOMMIT_ON), 0),
          SQL_HANDLE_DBC, h_->dbc, "ending a transaction");
}

void Database::Rollback() {
    if (!inTransaction_) throw Error("no transaction is open", "25000");
    inTransaction_ = false;
    const SQLRETURN rc = SQLEndTran(SQL_HANDLE_DBC, h_->dbc, SQL_ROLLBACK);
    CountWrite();  // a rollback takes writes back
    SQLSetConnectAttr(h_->dbc, SQL_ATTR_AUTOCOMMIT, reinterpret_cast<SQLPOINTER>(SQL_AUTOCOMMIT_ON), 0);
    Check(rc, SQL_HANDLE_DBC, h_->dbc, "rolling back");
}

std::string Database::DbmsName() const {
    SQLCHAR name[256] = {};
    SQLSMALLINT len = 0;
    Check(SQLGetInfo(h_->dbc, SQL_DBMS_NAME, name, sizeof name, &len), SQL_HANDLE_DBC, h_->dbc,
          "asking the server's name");
    return reinterpret_cast<char*>(name);
}

std::string Database::DatabaseName() const {
    SQLCHAR name[256] = {};
    SQLSMALLINT len = 0;
    if (!Ok(SQLGetInfo(h_->dbc, SQL_DATABASE_NAME, name, sizeof name, &len)) || len <= 0 ||
        len >= static_cast<SQLSMALLINT>(sizeof name))
        return {};
    return reinterpret_cast<char*>(name);
}

// ---- Transaction

Transaction::~Transaction() {
    if (!done_ && db_.InTransaction()) {
        try {
            db_.Rollback();
        } catch (...) {
            // a failing rollback leaves nothing to do; the driver drops the work
        }
    }
}

void Transaction::Commit() {
    db_.CommitTrans();
    done_ = true;
}

}  // namespace dao
