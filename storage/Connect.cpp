// Connections: opening through the driver manager, what the server tells of itself,
// numbers kept per connection and per call, transactions, type names.
#include <strings.h>

#include <cstdio>
#include <cstring>

#include "platform/sql/DoubleBits.h"
#include "storage/Internal.h"

namespace {

// Holds -1 until the first successful login, which sets it to 0 or 1 for the whole process. Later
// logins leave it alone, even to another kind of server; b.dialect is the per-connection answer.
int g_oracle = -1;
SL_PROGRESS_HOOKS g_progress{};

// The buffer is zeroed and one byte longer than the driver is told, so the text always ends; a
// failed call gives an empty string. The size counts the terminator: 6 leaves room for five
// characters such as "03.51".
std::string InfoText(SQLHDBC h, SQLUSMALLINT what, size_t size) {
    std::vector<char> buf(size + 1, 0);
    SQLSMALLINT len = 0;
    SQLGetInfo(h, what, buf.data(), static_cast<SQLSMALLINT>(size), &len);
    return std::string(buf.data());
}

// What to use for a type the server doesn't list. The substitutes stand in order of preference and
// a zero ends them. With appended set, size goes into the name, but just for a decimal, numeric or
// char substitute.
struct Substitution {
    short wanted;
    short substitutes[8];
    int size;
    bool appended;
};

// Order within a row matters, as get_typename() takes the first substitute the server has itself.
// An SQL_INTEGER served by a type named "decimal" becomes "decimal(14,0)"; served by "char" it
// becomes "char(14)".
constexpr Substitution kSubstitutions[] = {
    {SQL_DECIMAL, {SQL_NUMERIC, SQL_CHAR}, 0, false},
    {SQL_NUMERIC, {SQL_DECIMAL, SQL_CHAR}, 0, false},
    {SQL_TYPE_TIMESTAMP, {SQL_CHAR}, 0, false},
    {SQL_TYPE_DATE, {SQL_CHAR}, 11, true},
    {SQL_TYPE_TIME, {SQL_CHAR}, 12, true},
    {SQL_REAL, {SQL_FLOAT, SQL_DOUBLE, SQL_CHAR}, 10, true},
    {SQL_FLOAT, {SQL_DOUBLE, SQL_REAL, SQL_CHAR}, 10, true},
    {SQL_DOUBLE, {SQL_FLOAT, SQL_REAL, SQL_CHAR}, 10, true},
    {SQL_INTEGER, {SQL_DECIMAL, SQL_NUMERIC, SQL_DOUBLE, SQL_FLOAT, SQL_REAL, SQL_CHAR}, 14, true},
    {SQL_SMALLINT, {SQL_INTEGER, SQL_DECIMAL, SQL_NUMERIC, SQL_REAL, SQL_FLOAT, SQL_DOUBLE, SQL_CHAR}, 6, true},
    {SQL_LONGVARBINARY, {SQL_VARBINARY}, 0, false},
};

}  // namespace

// The hooks are copied, so the caller's struct need not live on. Null puts back empty hooks, and
// connect() then shows no progress.
void sl_set_progress_hooks(const SL_PROGRESS_HOOKS* hooks) { g_progress = hooks ? *hooks : SL_PROGRESS_HOOKS{}; }

// Also 0 before the first login, while g_oracle is still -1.
int is_oracle8() { return g_oracle == 1 ? 1 : 0; }

// Only registers with the environment and takes its completion mode; the driver handle is
// allocated by the first connect().
SL_CONNECT::SL_CONNECT(SL_ENVIRON* environ) : b_(new Body) {
    b_->env = environ;
    b_->slot = environ->remember_connect(this);
    b_->driverCompletion = environ->get_driver_completion();
}

// The order matters: the identity statement lives on this connection, so it goes before the
// disconnect, and ODBC wants the disconnect before the handle is freed. The environment is used up
// to the end, so it must outlive the connection.
SL_CONNECT::~SL_CONNECT() {
    delete b_->identity;
    b_->identity = nullptr;
    if (b_->hdbc) {
        if (b_->connectCount) SQLDisconnect(b_->hdbc);
        no_err(SQLFreeHandle(SQL_HANDLE_DBC, b_->hdbc));
    }
    b_->env->forget_connect(b_->slot);
    delete b_;
}

// Null and "" are kept apart by hasString, so get_string() can give null back. The change mark
// makes the next connect() drop an open login instead of sharing it.
int SL_CONNECT::set_string(const char* text) {
    b_->constr = text ? text : "";
    b_->hasString = text != nullptr;
    b_->stringChanged = 1;
    return 1;
}

int SL_CONNECT::set_string(SL_CONSTR* constr) { return set_string(constr->get_string()); }
const char* SL_CONNECT::get_string() const { return b_->hasString ? b_->constr.c_str() : nullptr; }
int SL_CONNECT::get_string(SL_CONSTR* constr) const { return constr->set_string(get_string()); }

// Opens the login, or shares the open one if the string hasn't changed since: then just the count
// rises, to be matched by one more disconnect(). Returns 1 on success, 0 on failure.
int SL_CONNECT::connect(void* owner) {
    Body& b = *b_;
    if (b.connectCount && b.stringChanged) do_disconnect();
    else if (b.connectCount) {
        ++b.connectCount;
        return 1;
    }
    b.typeNames.clear();
    b.typeNamesBuilt = false;
    // The handle survives a disconnect and is used again by the next login. Until it exists,
    // errors have to be reported through the environment.
    if (!b.hdbc) {
        if (!b.env->no_err(SQLAllocHandle(SQL_HANDLE_DBC, b.env->get_henv(), &b.hdbc)) || !b.hdbc) {
            b.hdbc = SQL_NULL_HDBC;
            return 0;
        }
        b.cursLib = 0;
    }
    SQLCHAR out[513] = {};
    void* progress = nullptr;
    if (b.env->body()->displayInfo && g_progress.open)
        progress = g_progress.open(owner, "Connecting", "Connecting to Database");
    // The log gets the masked copy, not b.constr, which may hold a password.
    std::vector<char> masked(b.constr.size() + 64);
    sl_mask_passwords(b.constr.c_str(), masked.data(), static_cast<long>(masked.size()));
    sl::LogInformation(b.env, SL_LOG_INFO, SL_ERR_NONE, masked.data());
    SQLSMALLINT outLen = 0;
    // The library's statements are short and mostly run once: one round trip
    // each on psqlODBC. The caller's string stays the connection's.
    std::string sent = dao::OneTripStatementsConnectString(b.constr);
    SQLRETURN rc = SQLDriverConnect(b.hdbc, nullptr, reinterpret_cast<SQLCHAR*>(sent.data()), SQL_NTS, out, 512,
                                    &outLen, SQL_DRIVER_NOPROMPT);
    // A new login may be another database: nothing kept of the last one holds.
    b.notNull = {};
    b.kept.clear();
    b.ForgetCall();
    // At this setting a login with warnings is taken as a plain success, so no_err() doesn't
    // report them.
    if (rc == SQL_SUCCESS_WITH_INFO && b.env->body()->displayWarnings == 3) rc = SQL_SUCCESS;
    int result = 0;
    // SQL_NO_DATA needs its own test, because no_err() fails on SQL_ERROR alone and would let it
    // pass as a login.
    if (rc != SQL_NO_DATA && no_err(rc)) {
        SQLUINTEGER fetchDirection = 0;
        SQLGetInfo(b.hdbc, SQL_FETCH_DIRECTION, &fetchDirection, sizeof fetchDirection, nullptr);
        b.driverName = InfoText(b.hdbc, SQL_DRIVER_NAME, 32);
        const std::string ver = InfoText(b.hdbc, SQL_DRIVER_ODBC_VER, 6);
        // Packs the version one digit to four bits: "03.51" gives 0x0351. A text shorter than five
        // characters leaves 0.
        b.odbcVer = 0;
        if (ver.size() >= 5)
            b.odbcVer = static_cast<unsigned short>(((ver[0] - '0') << 12) + ((ver[1] - '0') << 8) +
                                                    ((ver[3] - '0') << 4) + (ver[4] - '0'));
        b.databaseName = InfoText(b.hdbc, SQL_DATABASE_NAME, 128);
        // Read on every connect: each connection keeps its own dialect.
        b.dbmsName = InfoText(b.hdbc, SQL_DBMS_NAME, 32);
        b.dialect = sql::DialectOf(b.dbmsName);
        if (g_oracle == -1) g_oracle = b.dbmsName.find("Oracle") != std::string::npos ? 1 : 0;
        b.userName = InfoText(b.hdbc, SQL_USER_NAME, 32);
        b.getDataExtensions = 0;
        b.mathFunctions = 0;
        // Whether this SQLite has the math functions is found by running a statement that needs
        // them; for other dialects the flag stays 0.
        if (b.dialect == sql::Dialect::Sqlite) {
            SQLHSTMT h = SQL_NULL_HSTMT;
            if (SQL_SUCCEEDED(SQLAllocHandle(SQL_HANDLE_STMT, b.hdbc, &h))) {
                b.mathFunctions = SQL_SUCCEEDED(
                    SQLExecDirect(h, reinterpret_cast<SQLCHAR*>(const_cast<char*>(sql::kSqliteMathProbe)), SQL_NTS));
                SQLFreeHandle(SQL_HANDLE_STMT, h);
            }
        }
        SQLGetInfo(b.hdbc, SQL_GETDATA_EXTENSIONS, &b.getDataExtensions, sizeof b.getDataExtensions, nullptr);
        ++b.connectCount;
        // The caller's string stays: nothing is ever prompted for, and the SQLite
        // driver's completed string ("DSN=;...") does not connect again.
        (void)out;
        b.stringChanged = 0;
        // The driver's file name decides here, not the server's: a SQL Server reached through a
        // driver of another name is SL_DB_OTHER.
        if (!strcasecmp(b.driverName.c_str(), "SQLSRV32.DLL")) {
            // The result is dropped on purpose of flow: a refusal is reported, but the login still
            // counts as made.
            no_err(SQLSetConnectAttr(b.hdbc, 1204, reinterpret_cast<SQLPOINTER>(1), SQL_IS_INTEGER));
            b.preserveCursors = 1, b.rowsetFetch = 1, b.dbType = SL_DB_SQLSERVER;
        } else if (!strcasecmp(b.driverName.c_str(), "ODBCJT32.DLL")) {
            b.preserveCursors = 0, b.rowsetFetch = 1, b.dbType = SL_DB_JET;
        } else {
            // Block fetching pays on the other drivers too.
            b.preserveCursors = 0, b.rowsetFetch = 1, b.dbType = SL_DB_OTHER;
        }
        result = 1;
    }
    // Reached after a failed login too, so an opened progress display is closed either way.
    if (progress && g_progress.close) g_progress.close(progress);
    return result;
}

// set_string() marks a change even when the text is the same, so this overload logs in anew where
// connect(owner) would share the open login.
int SL_CONNECT::connect(void* owner, const char* text) {
    set_string(text);
    return connect(owner);
}
int SL_CONNECT::connect(const char* text) {
    set_string(text);
    return connect(static_cast<void*>(nullptr));
}
int SL_CONNECT::connect() { return connect(static_cast<void*>(nullptr)); }

// Ends the login but leaves connectCount to the caller and keeps the handle. The identity
// statement must go first, while its connection is still open.
int SL_CONNECT::do_disconnect() {
    delete b_->identity;
    b_->identity = nullptr;
    b_->kept.clear();
    b_->ForgetCall();
    return no_err(SQLDisconnect(b_->hdbc));
}

// After two plain connects the first call only takes the count from 2 to 1 and returns 1; the
// second really disconnects. With nothing open it returns 0.
int SL_CONNECT::disconnect() {
    if (!b_->connectCount) return 0;
    const int result = b_->connectCount == 1 ? do_disconnect() : 1;
    --b_->connectCount;
    return result;
}

int SL_CONNECT::is_connected() const { return b_->connectCount != 0; }
// A string that was set is enough, even an empty one; no login is needed.
int SL_CONNECT::is_valid() const { return b_->connectCount != 0 || b_->hasString; }
void* SL_CONNECT::get_hdbc() const { return b_->hdbc; }
unsigned short SL_CONNECT::get_odbcver() const { return b_->odbcVer; }
int SL_CONNECT::uses_curslib() const { return b_->cursLib; }
SL_ENVIRON* SL_CONNECT::get_environ() const { return b_->env; }
SL_DB_TYPE SL_CONNECT::get_db_type() const { return b_->dbType; }
// The pointer leads into a string that the next login overwrites, so copy it to keep it.
const char* SL_CONNECT::get_database_name() const { return b_ ? b_->databaseName.c_str() : nullptr; }
const char* SL_CONNECT::get_user_name() const { return b_ ? b_->userName.c_str() : nullptr; }
const char* SL_CONNECT::get_dbms_name() const { return b_->dbmsName.c_str(); }
void SL_CONNECT::set_driver_completion(unsigned short mode) { b_->driverCompletion = mode; }
void SL_CONNECT::set_userdata(void* data) { b_->userData = data; }
void* SL_CONNECT::get_userdata() const { return b_->userData; }

namespace {
// A number kept under the key, into *value when there is one.
int KeptNumber(const std::map<std::string, long, std::less<>>& numbers, const char* key, long* value) {
    // A null key means the same as "", here and where numbers are stored. When nothing is found
    // *value is left as it was.
    const auto found = numbers.find(key ? key : "");
    if (found == numbers.end()) return 0;
    if (value) *value = found->second;
    return 1;
}
}  // namespace

int SL_CONNECT::get_kept_number(const char* key, long* value) const { return KeptNumber(b_->kept, key, value); }

// Dropped without a login. Since login and disconnect both clear the map, a number doesn't outlast
// the database it was read from.
void SL_CONNECT::keep_number(const char* key, long value) {
    if (b_->connectCount) b_->kept[key ? key : ""] = value;
}

// Calls nest: only the end_call() matching the outermost begin_call() forgets the call's numbers.
// A surplus end_call() does nothing, so the count can't go below zero.
void SL_CONNECT::begin_call() { ++b_->calls; }
void SL_CONNECT::end_call() {
    if (b_->calls > 0 && --b_->calls == 0) b_->ForgetCall();
}
int SL_CONNECT::in_call() const { return b_->calls > 0 ? 1 : 0; }

int SL_CONNECT::get_call_number(const char* key, long* value) const { return KeptNumber(b_->callKept, key, value); }

// Outside a call no end_call() would come to clear the number, so it isn't kept.
void SL_CONNECT::keep_call_number(const char* key, long value) {
    if (b_->calls > 0 && b_->connectCount) b_->callKept[key ? key : ""] = value;
}
int SL_CONNECT::get_table_rowsetsize() const { return b_->tableRowsetSize; }
void SL_CONNECT::set_table_rowsetsize(int size) { b_->tableRowsetSize = size; }
int SL_CONNECT::get_rowset_fetch() const { return b_->rowsetFetch; }
int SL_CONNECT::preserves_cursors() const { return b_->preserveCursors; }
// Must be paired with unlock_tabledefs() on all paths, early returns included.
void SL_CONNECT::lock_tabledefs() { b_->tabledefLock.lock(); }
void SL_CONNECT::unlock_tabledefs() { b_->tabledefLock.unlock(); }
int SL_CONNECT::write(int) { return 1; }
int SL_CONNECT::read(int) { return 1; }

// Call it right after the ODBC call it judges, since the next call on the handle replaces the
// diagnostics. Warnings are reported but still give 1; a plain success clears the environment's
// last error.
int SL_CONNECT::no_err(short rc) {
    if (rc == SQL_ERROR || rc == SQL_SUCCESS_WITH_INFO)
        sl::ReportDiagnostics(b_->env, b_->userData, SQL_HANDLE_DBC, b_->hdbc, rc, 0);
    else
        b_->env->set_error(SL_ERR_NONE);
    return rc == SQL_ERROR ? 0 : 1;
}

// Code 1 turns autocommit on, 2 goes over to transactions ended by hand, 3 commits, 4 rolls back;
// others return 0.
int SL_CONNECT::transact(unsigned short code) {
    switch (code) {
    case 1: {
        // Turning autocommit on commits a transaction left open: other
        // connections see its writes from now on (any write since it began
        // may be one of them).
        const bool ends = b_->txnMode == 2 && sl_statement_counts().writes != b_->writesAtEnd;
        b_->txnMode = 1;
        const int done = no_err(SQLSetConnectAttr(b_->hdbc, SQL_ATTR_AUTOCOMMIT,
                                                  reinterpret_cast<SQLPOINTER>(SQL_AUTOCOMMIT_ON), SQL_IS_UINTEGER));
        if (ends) sl::CountWrite();
        return done;
    }
    case 2:
        b_->txnMode = 2;
        // The mark code 1 compares with: if it is 10 here and the count is 12 when autocommit
        // comes back, writes may have been committed and one more is counted; if still 10, nothing
        // is.
        b_->writesAtEnd = sl_statement_counts().writes;
        if (!no_err(SQLSetConnectAttr(b_->hdbc, SQL_ATTR_AUTOCOMMIT, reinterpret_cast<SQLPOINTER>(SQL_AUTOCOMMIT_OFF),
                                      SQL_IS_UINTEGER)))
            return 0;
        // SQLite has one isolation level and refuses the attribute.
        if (b_->dialect == sql::Dialect::Sqlite) return 1;
        return no_err(SQLSetConnectAttr(b_->hdbc, SQL_ATTR_TXN_ISOLATION,
                                        reinterpret_cast<SQLPOINTER>(SQL_TXN_READ_COMMITTED), SQL_IS_UINTEGER));
    case 3:
    case 4:
        // Without code 2 before it there is nothing to end, and the driver isn't asked.
        if (b_->txnMode != 2) return 0;
        // A rollback takes writes back: readers that kept rows must read again.
        sl::CountWrite();
        // Taken after CountWrite(), or that count itself would look like a write of the next
        // transaction.
        b_->writesAtEnd = sl_statement_counts().writes;
        // txnMode stays 2 and autocommit stays off, so the next statement begins a new transaction
        // without another code 2.
        return no_err(SQLEndTran(SQL_HANDLE_DBC, b_->hdbc, code == 3 ? SQL_COMMIT : SQL_ROLLBACK));
    default:
        return 0;
    }
}

bool SL_CONNECT::commits_by_hand() const { return b_ && b_->txnMode == 2; }

// Returns 1 with the number in *out; otherwise 0, with *out untouched, also when the server
// answers NULL.
int SL_CONNECT::get_last_autoincrement(unsigned long* out) {
    if (!b_ || !b_->connectCount) return 0;
    // The dialect turns @@identity into the back end's own call.
    if (b_->dbType != SL_DB_SQLSERVER && b_->dialect == sql::Dialect::Native) return 0;
    // Made on first use and kept for later calls; do_disconnect() deletes it, so it never carries
    // over to another login.
    if (!b_->identity) b_->identity = new SL_STATEMENT(this, SL_STMT_EXACT, 1, 0);
    SL_STATEMENT& s = *b_->identity;
    int result = 0;
    if (s.execute_no_fmt("select @@identity") && s.fetch(SQL_FETCH_NEXT)) {
        SQLINTEGER v = 0;
        long ind = 0;
        if (s.get_data(1, SQL_C_SLONG, &v, sizeof v, &ind) && ind != SQL_NULL_DATA) {
            *out = static_cast<unsigned long>(v);
            result = 1;
        }
    }
    // Runs whether or not a number came, because the same statement object serves the next call.
    s.end(0);
    return result;
}

// Gives the server's name for an ODBC type, with its length or precision, or null if neither the
// type nor a substitute exists. The text is held in the connection and overwritten by the next
// call.
const char* SL_CONNECT::get_typename(short sqlType, short precision, short scale) {
    Body& b = *b_;
    if (!b.typeNamesBuilt) {
        // Set before the query, so a failed one isn't tried again until the next login resets it.
        b.typeNamesBuilt = true;
        SL_STATEMENT s(this, SL_STMT_EXACT, 1, 0);
        if (s.check_result(SQLGetTypeInfo(s.get_hstmt(), SQL_ALL_TYPES), 0)) {
            char name[129] = {}, params[129] = {};
            SQLSMALLINT type = 0;
            SQLINTEGER size = 0;
            long n1 = 0, n2 = 0, n3 = 0, n6 = 0;
            s.bind_col(1, SQL_C_CHAR, name, sizeof name, &n1);
            s.bind_col(2, SQL_C_SSHORT, &type, sizeof type, &n2);
            s.bind_col(3, SQL_C_SLONG, &size, sizeof size, &n3);
            s.bind_col(6, SQL_C_CHAR, params, sizeof params, &n6);
            while (s.fetch(SQL_FETCH_NEXT)) {
                // A NULL column leaves the buffer unwritten, so it would still hold the previous
                // row's text.
                if (n6 == SQL_NULL_DATA) params[0] = 0;
                Body::TypeName rec{1, 0, params[0] != 0, name};
                // PostgreSQL: a zone would move local times across DST changes.
                if (b.dialect == sql::Dialect::Postgres && type == SQL_TYPE_TIMESTAMP) rec.name = "timestamp";
                // emplace keeps the first row of a type and ignores later ones; ODBC lists the
                // closest match first.
                b.typeNames.emplace(type, rec);
            }
            s.end(1);
        }
        for (const Substitution& sub : kSubstitutions) {
            if (b.typeNames.count(sub.wanted)) continue;
            for (short alt : sub.substitutes) {
                if (!alt) break;
                auto it = b.typeNames.find(alt);
                // Only types the server has itself may stand in. Otherwise SQL_FLOAT could be
                // built on an SQL_REAL entry that is itself a substitute, size and all.
                if (it == b.typeNames.end() || !it->second.direct) continue;
                Body::TypeName rec = it->second;
                rec.direct = 0;
                rec.substitute = alt;
                char extra[32] = {};
                if (sub.appended && (alt == SQL_DECIMAL || alt == SQL_NUMERIC))
                    std::snprintf(extra, sizeof extra, "(%d,%d)", sub.size, 0);
                else if (sub.appended && alt == SQL_CHAR)
                    std::snprintf(extra, sizeof extra, "(%d)", sub.size);
                rec.name += extra;
                b.typeNames.emplace(sub.wanted, rec);
                break;
            }
        }
    }
    auto it = b.typeNames.find(sqlType);
    if (it == b.typeNames.end()) return nullptr;
    const Body::TypeName& rec = it->second;
    char extra[32] = {};
    const bool substituted = !rec.direct;
    if (sqlType == SQL_CHAR) {
        std::snprintf(extra, sizeof extra, "(%d)", precision);
    } else if (sqlType == SQL_DECIMAL || sqlType == SQL_NUMERIC) {
        // As characters, the length is one over the precision and the scale is dropped: precision
        // 10, scale 2 gives "(11)", where a real decimal or numeric gives "(10,2)".
        if (substituted && rec.substitute != SQL_DECIMAL && rec.substitute != SQL_NUMERIC)
            std::snprintf(extra, sizeof extra, "(%d)", precision + 1);
        else
            std::snprintf(extra, sizeof extra, "(%d,%d)", precision, scale);
    } else if (sqlType == SQL_TYPE_TIMESTAMP) {
        // Scale 3 gives "(26)" on a character substitute. On the server's own type it gives "(3)",
        // and nothing if that type takes no parameters.
        if (substituted)
            std::snprintf(extra, sizeof extra, "(%d)", scale + 23);
        else if (rec.createParams)
            std::snprintf(extra, sizeof extra, "(%d)", scale);
    }
    b.typeNameResult = rec.name + extra;
    return b.typeNameResult.c_str();
}
