#include "dataobjects/core/Session.h"

#include <odbcinst.h>
#include <sql.h>
#include <sqlext.h>

#include <cctype>
#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <limits>

#include "dataobjects/core/Log.h"
#include "dataobjects/core/Results.h"
#include "platform/dao/Dao.h"
#include "platform/sql/Dialect.h"

namespace tessor {

// ---- VARIANT arguments

const Variant& VariantTarget(const Variant& v) {
    const Variant* p = &v;
    // A reference stands for what it refers to.
    for (int depth = 0; p->Type() == vtByRef && p->RawRef() && depth < 8; ++depth) p = p->RawRef();
    return *p;
}

namespace {

bool IsNumberType(VarType t) {
    switch (t) {
    case vtI1:
    case vtInteger:
    case vtByte:
    case vtUI2:
    case vtLong:
    case vtUI4:
    case vtSingle:
    case vtDouble: return true;
    default: return false;
    }
}

}  // namespace

std::int32_t VariantToLong(const Variant& arg, std::int32_t defaultValue) {
    const Variant& v = VariantTarget(arg);
    switch (v.Type()) {
    case vtI1:
    case vtUI2:
    case vtUI4: return static_cast<std::int32_t>(v.RawInt64());
    case vtInteger: return v.RawInt16();
    case vtByte: return v.ToByte();
    case vtLong: return v.RawInt32();
    case vtSingle:
    case vtDouble: {
        const double d = v.Type() == vtSingle ? static_cast<double>(v.ToSingle()) : v.RawDouble();
        const double r = std::trunc(d + 0.5);
        // Out of range has no 32-bit answer.
        if (!std::isfinite(r) || r < std::numeric_limits<std::int32_t>::min() ||
            r > std::numeric_limits<std::int32_t>::max())
            return defaultValue;
        return static_cast<std::int32_t>(r);
    }
    case vtString: {
        const std::string& s = v.RawString();
        if (s.empty()) return defaultValue;
        // atol: leading blanks, a sign and digits; nothing readable is 0.
        errno = 0;
        const long long n = std::strtoll(s.c_str(), nullptr, 10);
        if (n < std::numeric_limits<std::int32_t>::min()) return std::numeric_limits<std::int32_t>::min();
        if (n > std::numeric_limits<std::int32_t>::max()) return std::numeric_limits<std::int32_t>::max();
        return static_cast<std::int32_t>(n);
    }
    default: return defaultValue;
    }
}

double VariantToDate(const Variant& arg, double defaultValue) {
    const Variant& v = VariantTarget(arg);
    if (v.Type() == vtDate || v.Type() == vtDouble) return v.RawDouble();
    try {
        return v.ChangeType(vtDate).RawDouble();
    } catch (...) {
        return defaultValue;
    }
}

double VariantToGivenDate(const Variant& arg, double defaultValue) {
    return VariantTarget(arg).IsEmpty() ? defaultValue : VariantToDate(arg, defaultValue);
}

std::optional<std::string> VariantToString(const Variant& arg) {
    const Variant& v = VariantTarget(arg);
    if (v.Type() != vtString) return std::nullopt;
    return v.RawString();
}

double VariantToDouble(const Variant& arg) {
    const Variant& v = VariantTarget(arg);
    if (!IsNumberType(v.Type())) return -1.0;
    return v.ToDouble();
}

bool VariantToBool(const Variant& arg) {
    const Variant& v = VariantTarget(arg);
    if (v.Type() == vtBoolean) return v.ToBool();
    if (!IsNumberType(v.Type())) return false;
    return v.ToDouble() != 0.0;
}

bool VariantToBoolOrDefault(const Variant& arg, bool defaultValue) {
    return VariantTarget(arg).IsNull() ? defaultValue : VariantToBool(arg);
}

std::int32_t ReadColumnVariant(Variant* destination, SL_TABLE* table, unsigned short column) {
    if (!destination) return com::E_POINTER;
    Variant value;
    if (!table || !table->get(column, SL_C_VARIANT, &value)) {
        *destination = Variant::Error(DBO_E_FAIL);
        return DBO_E_FAIL;
    }
    *destination = std::move(value);
    return com::S_OK;
}

// ---- which database a connect string names

namespace {

std::string Lower(std::string s) {
    for (char& c : s) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return s;
}

std::string Unbrace(const char* v) {
    std::string s = v ? v : "";
    if (s.size() >= 2 && s.front() == '{' && s.back() == '}') s = s.substr(1, s.size() - 2);
    return s;
}

const char* FirstOf(const SL_CONSTR& c, std::initializer_list<const char*> keys) {
    for (const char* k : keys)
        if (const char* v = c.get_value(k)) return v;
    return nullptr;
}

std::string DatabaseOf(const SL_CONSTR& c) { return Unbrace(FirstOf(c, {"database", "dbname", "dbq"})); }

// A database file's real path, as SQLite takes it; the name as given where it
// has none.
std::string RealPath(const std::string& file) {
    std::error_code ec;
    const std::filesystem::path real = std::filesystem::weakly_canonical(file, ec);
    return ec ? file : real.string();
}

// Driver or data source, server, port and database; empty when the string
// does not read.
std::string DatabaseIdentity(const std::string& text) {
    SL_CONSTR c;
    if (!c.set_string(text.c_str())) return {};
    const std::string driver = Lower(Unbrace(FirstOf(c, {"driver"})));
    const std::string dsn = Lower(Unbrace(FirstOf(c, {"dsn"})));
    const std::string server = Lower(Unbrace(FirstOf(c, {"servername", "server", "host"})));
    const std::string port = Unbrace(FirstOf(c, {"port"}));
    std::string database = DatabaseOf(c);
    if (driver.find("sqlite") != std::string::npos && !database.empty()) database = RealPath(database);
    return driver + '\n' + dsn + '\n' + server + '\n' + port + '\n' + database;
}

// A data source's entry of odbc.ini; empty without one.
std::string DataSourceValue(const std::string& dsn, const char* key) {
    char found[1024] = "";
    SQLGetPrivateProfileString(dsn.c_str(), key, "", found, sizeof found, "odbc.ini");
    return found;
}

// The driver a connect string names, by itself or through its data source.
std::string DriverOf(const SL_CONSTR& c) {
    std::string driver = Unbrace(FirstOf(c, {"driver"}));
    const std::string dsn = Unbrace(FirstOf(c, {"dsn"}));
    if (driver.empty() && !dsn.empty()) driver = DataSourceValue(dsn, "Driver");
    return driver;
}

bool NamesSqlite(const std::string& driver) { return Lower(driver).find("sqlite") != std::string::npos; }

// The SQLite database file a connect string names, as it names it (by itself
// or through its data source), with the reason when it names none.
struct NamedFile {
    std::string file, refusal;
};
NamedFile SqliteFileNamed(const std::string& text) {
    SL_CONSTR c;
    if (!c.set_string(text.c_str())) return {{}, "it does not read as a connect string"};
    const std::string driver = DriverOf(c);
    if (!NamesSqlite(driver))
        return {{}, "it names " + (driver.empty() ? std::string("no driver") : "a database of the driver " + driver) +
                        ", and beside a SQLite main database only another SQLite database file can serve"};
    std::string database = DatabaseOf(c);
    const std::string dsn = Unbrace(FirstOf(c, {"dsn"}));
    if (database.empty() && !dsn.empty()) database = DataSourceValue(dsn, "Database");
    if (database.empty()) return {{}, "it names another database than the main SQLite database, but no database file"};
    return {RealPath(database), {}};
}

// The real path of the SQLite database file a connect string names; empty
// when it names none (another driver's database is no file of ours).
std::string SqliteFile(const std::string& text) { return SqliteFileNamed(text).file; }

bool IsSqlite(SL_CONNECT* c) {
    const char* dbms = c ? c->get_dbms_name() : nullptr;
    return sql::DialectOf(dbms ? dbms : "") == sql::Dialect::Sqlite;
}

// Runs one statement on the connection's own handle, the text (when given)
// bound as its one value; the first column of its first row as a whole
// number into `first` when asked. Outside the storage library's statements,
// which would translate the text.
bool RunDirect(SL_CONNECT* c, const char* sql, const std::string* value, long long* first = nullptr) {
    SQLHSTMT st = SQL_NULL_HSTMT;
    if (!SQL_SUCCEEDED(SQLAllocHandle(SQL_HANDLE_STMT, static_cast<SQLHDBC>(c->get_hdbc()), &st))) return false;
    SQLLEN length = value ? static_cast<SQLLEN>(value->size()) : 0;
    bool ok = !value || SQL_SUCCEEDED(SQLBindParameter(st, 1, SQL_PARAM_INPUT, SQL_C_CHAR, SQL_VARCHAR,
                                                       value->size() + 1, 0, const_cast<char*>(value->c_str()),
                                                       length, &length));
    ok = ok && SQL_SUCCEEDED(SQLExecDirect(st, reinterpret_cast<SQLCHAR*>(const_cast<char*>(sql)), SQL_NTS));
    if (ok && first) {
        SQLBIGINT n = 0;
        SQLLEN indicator = 0;
        ok = SQL_SUCCEEDED(SQLFetch(st)) &&
             SQL_SUCCEEDED(SQLGetData(st, 1, SQL_C_SBIGINT, &n, sizeof n, &indicator)) && indicator != SQL_NULL_DATA;
        *first = n;
    }
    SQLFreeHandle(SQL_HANDLE_STMT, st);
    return ok;
}

std::string AttachAs(const char* schema) { return std::string("attach database ? as ") + schema; }
std::string DetachOf(const char* schema) { return std::string("detach database ") + schema; }
// The tables of an attached database that a plain name would find in the main one instead.
std::string SharedNames(const char* schema) {
    return std::string("select count(*) from ") + schema +
           ".sqlite_master i join main.sqlite_master m on lower(i.name) = lower(m.name) "
           "where i.type in ('table', 'view') and m.type in ('table', 'view')";
}

// The names of `tables` that the attached database lacks, joined with ", ".
std::string MissingTables(SL_CONNECT* main, const char* schema, const std::vector<std::string>& tables) {
    std::string missing;
    for (const std::string& table : tables) {
        long long found = 0;
        const std::string sql = std::string("select count(*) from ") + schema +
                                ".sqlite_master where type in ('table', 'view') and lower(name) = lower(?)";
        if (RunDirect(main, sql.c_str(), &table, &found) && found > 0) continue;
        missing += (missing.empty() ? "" : ", ") + table;
    }
    return missing;
}

// Whether the file starts as a SQLite database does (an empty file is an
// empty database to SQLite).
bool HasSqliteHeader(const std::string& file) {
    static constexpr char kHeader[] = "SQLite format 3";
    char start[sizeof kHeader] = {};
    std::FILE* f = std::fopen(file.c_str(), "rb");
    if (!f) return false;
    const size_t n = std::fread(start, 1, sizeof start, f);
    std::fclose(f);
    return n == 0 || (n == sizeof start && std::memcmp(start, kHeader, sizeof kHeader) == 0);
}

// Attaches the file under the name; false with the reason (and nothing
// attached) when it cannot be, is no SQLite database, lacks one of
// `idTables` or when a table name would be ambiguous.
bool AttachFile(SL_CONNECT* main, const std::string& file, const char* schema, std::string* why,
                const std::vector<std::string>& idTables = {}) {
    if (!HasSqliteHeader(file)) {
        *why = "the ID database file " + file + " is not a SQLite database";
        return false;
    }
    if (!RunDirect(main, AttachAs(schema).c_str(), &file)) {
        *why = "the ID database file " + file + " cannot be attached to the main connection";
        return false;
    }
    auto refuse = [&](std::string reason) {
        RunDirect(main, DetachOf(schema).c_str(), nullptr);
        *why = std::move(reason);
        return false;
    };
    // SQLite reads an attached file's header only when asked for its tables.
    long long tables = -1;
    if (!RunDirect(main, (std::string("select count(*) from ") + schema + ".sqlite_master").c_str(), nullptr, &tables))
        return refuse("the ID database file " + file + " is not a SQLite database");
    if (const std::string missing = MissingTables(main, schema, idTables); !missing.empty())
        return refuse("the ID database file " + file + " lacks the ID tables " + missing);
    long long shared = -1;
    if (!RunDirect(main, SharedNames(schema).c_str(), nullptr, &shared) || shared != 0)
        return refuse("tables of the ID database " + file + " have the names of tables of the main database");
    return true;
}

constexpr const char* kTrialSchema = "iddb_trial";

// A connection and the ID database file attached on it change together.
template <class Connection>
void ForgetAttached(Connection*& on, std::string& file) {
    on = nullptr;
    file.clear();
}

}  // namespace

bool SameDatabase(const std::string& a, const std::string& b) {
    if (a == b) return true;
    const std::string ia = DatabaseIdentity(a), ib = DatabaseIdentity(b);
    return !ia.empty() && ia == ib;
}

// ---- predefined queries

const PredefinedQuery kPredefinedQueries[kPredefinedQueryCount] = {
    {0, "select * from uniqueid where uid=%d"},
    {0, "select * from billreview where bid=%ld"},
    {0, "select * from db_version where ID=%ld"},
    {0, "select * from configuration where name='version'"},
    {0, "select AID, ActualLoadRID, ActualLoadChan, BaselineRID, BaselineChan, AvailTimeStart as TimeStart, "
        "AvailTimeEnd as TimeEnd, NULL as Status from curtailcontract c, curtailparams p where programid = %d and "
        "p.paramid = c.contractid and (datestart IS NULL or datestart <= %_T_STS_ODT) and (dateend IS NULL or "
        "dateend >= %_T_STS_ODT) order by aid, DATEPART(hour, availtimestart), DATEPART(minute, availtimestart)"},
    {0, "select AID, ActualLoadRID, ActualLoadChan, BaselineRID, BaselineChan, EventTimeStart as TimeStart, "
        "EventTimeEnd as TimeEnd, Status from curtailevent e, curtailparams p, curtailcontract c where e.eventid = "
        "p.paramid and e.contractid = c.contractid and c.programid = %d and eventdate = %_T_STS_ODT and status > 0 "
        "order by aid, DATEPART(hour, eventtimestart), DATEPART(minute, eventtimestart)"},
    {0, "select AID, ActualLoadRID, ActualLoadChan, BaselineRID, BaselineChan, EventTimeStart as TimeStart, "
        "EventTimeEnd as TimeEnd, Status from curtailevent e, curtailparams p, curtailcontract c where e.eventid = "
        "p.paramid and e.contractid = c.contractid and c.programid = %d and eventdate = %_T_STS_ODT and status >= 5 "
        "order by aid, DATEPART(hour, eventtimestart), DATEPART(minute, eventtimestart)"},
    {0, "select AID, EventDate, EventTimeStart, EventTimeEnd from curtailevent e, curtailcontract c where "
        "e.contractid = c.contractid and c.programid = %d and status > 0 and eventdate >= %_T_STS_ODT and eventdate "
        "<= %_T_STS_ODT order by aid, DATEPART(hour, eventtimestart), DATEPART(minute, eventtimestart)"},
    {0, "select ep.EnergyPDSID EventEnergyPDSID, cp.EnergyPDSID ContractEnergyPDSID, pp.EnergyPDSID "
        "ProgramEnergyPDSID from curtailevent e, curtailcontract c, curtailparams ep, curtailparams cp, curtailparams "
        "pp where e.contractid = c.contractid and ep.paramid = e.eventid and cp.paramid = c.contractid and "
        "pp.paramid = c.programid and e.eventid = %d"},
    {0, "select cp.EnergyPDSID ContractEnergyPDSID, pp.EnergyPDSID ProgramEnergyPDSID from curtailcontract c, "
        "curtailparams cp, curtailparams pp where cp.paramid = c.contractid and pp.paramid = c.programid and "
        "contractid = %d"},
    {0, "select EnergyPDSID from curtailevent e, curtailparams p where e.eventid = p.paramid and contractid = %d and "
        "eventdate = %_T_STS_ODT"},
    {0, "delete from StatDetail where StatID = %d"},
    {0, "delete from StatEvent where StatID = %d"},
    {0, "delete from StatInfo where StatID = %d"},
};

// ---- the session

DboSession::DboSession(EngineLog* log) : log_(log) { sql_.reserve(kSqlReserve); }

DboSession::~DboSession() {
    // ADO first, then the caches and connections, the environment last.
    for (auto& a : ado_) {
        if (a && a->State() == ado::adStateOpen) {
            try {
                a->Close();
            } catch (const com::Error&) {
                // Closing is all that is left to do.
            }
        }
        a.Reset();
    }
    for (int slot = 0; slot < kSlots; ++slot) DropConnection(slot);
    for (auto& c : queryCaches_) c.reset();
    for (auto& c : spareCaches_) c.reset();
    env_.reset();
}

int DboSession::SetConnectString(int slot, const char* text) {
    if (slot < 0 || slot >= kSlots) return 0;
    DropConnection(slot);
    if (text)
        strings_[slot] = std::string(text);
    else
        strings_[slot].reset();
    // The ADO side opens (or attaches) the new ID database when next asked,
    // whatever the slot held: the main connection shared, an attached file
    // or a login of its own.
    if (slot == 1 && ado_[1]) {
        if (ado_[1].Get() == adoAttachedOn_) {
            try {
                adoAttachedOn_->Execute(DetachOf(kIdSchema));
            } catch (const com::Error&) {
                // A connection that cannot detach keeps a table nobody names.
            }
            ForgetAttached(adoAttachedOn_, adoAttachedFile_);
        }
        ado_[1].Reset();
    }
    // The main connection's dictionary queries see the new ID tables (or none) at once.
    if (slot == 1 && connections_[0]) {
        std::string why;
        if (IdDatabaseApart()) {
            AttachIdDatabase(connections_[0].get(), &why);
        } else if (attachedOn_ == connections_[0].get()) {
            RunDirect(attachedOn_, DetachOf(kIdSchema).c_str(), nullptr);
            ForgetAttached(attachedOn_, attachedFile_);
        }
    }
    return 1;
}

bool DboSession::IdDatabaseApart() const {
    return strings_[0] && strings_[1] && !strings_[1]->empty() && !SameDatabase(*strings_[0], *strings_[1]);
}

std::string DboSession::IdDatabaseRefusal(const std::string& idString,
                                          const std::function<std::vector<std::string>()>& idTables) {
    if (!strings_[0] || idString.empty() || SameDatabase(*strings_[0], idString)) return {};
    SL_CONNECT* main = GetConnection(0);
    if (!main) return "the main database cannot be reached to join the ID tables with it";
    if (!IsSqlite(main))
        return "it names another database than the main connect string, and on this database server one statement "
               "cannot join the tables of two databases: the ID tables must be in the main database";
    const NamedFile named = SqliteFileNamed(idString);
    if (named.file.empty()) return named.refusal;
    std::error_code ec;
    if (!std::filesystem::is_regular_file(named.file, ec))
        return "the ID database file " + named.file + " does not exist";
    // A trial under a name of its own leaves what is attached now as it is.
    std::string why;
    if (!AttachFile(main, named.file, kTrialSchema, &why, idTables ? idTables() : std::vector<std::string>()))
        return why;
    RunDirect(main, DetachOf(kTrialSchema).c_str(), nullptr);
    return {};
}

bool DboSession::AttachIdDatabase(SL_CONNECT* main, std::string* why) {
    const NamedFile named = strings_[1] ? SqliteFileNamed(*strings_[1]) : NamedFile{{}, "no ID connect string is set"};
    const std::string& file = named.file;
    if (main == attachedOn_ && file == attachedFile_ && !file.empty()) return true;
    if (!IsSqlite(main)) {
        *why = "on this database server the ID tables must be in the main database";
        return false;
    }
    std::error_code ec;
    if (file.empty()) {
        *why = named.refusal;
        return false;
    }
    if (!std::filesystem::is_regular_file(file, ec)) {
        *why = "the ID database file " + file + " does not exist";
        return false;
    }
    if (main == attachedOn_) RunDirect(main, DetachOf(kIdSchema).c_str(), nullptr);
    ForgetAttached(attachedOn_, attachedFile_);
    if (!AttachFile(main, file, kIdSchema, why)) return false;
    attachedOn_ = main;
    attachedFile_ = file;
    return true;
}

bool DboSession::AttachIdDatabase(ado::Connection* main, std::string* why) {
    const std::string file = strings_[1] ? SqliteFile(*strings_[1]) : std::string();
    if (main == adoAttachedOn_ && file == adoAttachedFile_ && !file.empty()) return true;
    // The ODBC side decides whether the file can serve, and says why not.
    SL_CONNECT* odbc = GetConnection(1);
    if (!odbc) {
        *why = "the ID database cannot be attached";
        return false;
    }
    if (main->Dialect() != sql::Dialect::Sqlite) {
        *why = "on this database server the ID tables must be in the main database";
        return false;
    }
    if (main == adoAttachedOn_) main->Execute(DetachOf(kIdSchema));
    ForgetAttached(adoAttachedOn_, adoAttachedFile_);
    main->Execute(AttachAs(kIdSchema), {Variant(file)});
    adoAttachedOn_ = main;
    adoAttachedFile_ = file;
    return true;
}

const char* DboSession::GetConnectString(int slot) const {
    if (slot < 0 || slot >= kSlots || !strings_[slot]) return nullptr;
    return strings_[slot]->c_str();
}

SL_ENVIRON* DboSession::GetEnvironment() {
    if (!env_) {
        env_ = std::make_unique<SL_ENVIRON>();
        env_->display_warnings(0);
        env_->display_errors(0);
        env_->display_info(0);
        if (log_) env_->set_log_callback(log_, OdbcLogCallback);
        env_->set_driver_completion(0);
    }
    return env_.get();
}

int DboSession::SharingSlot(int slot) const {
    for (int other = 0; other < kSlots; ++other)
        if (other != slot && connections_[other] && strings_[other] && SameDatabase(*strings_[other], *strings_[slot]))
            return other;
    return -1;
}

SL_CONNECT* DboSession::GetConnection(int slot) {
    if (slot < 0 || slot >= kSlots) return nullptr;
    if (connections_[slot]) return connections_[slot].get();
    if (!strings_[slot]) return nullptr;
    if (slot == 1 && !strings_[0]) {
        if (log_)
            log_->LogErrorMessage("The ID database is read beside the main database, and no main connect string is "
                                  "set.");
        return nullptr;
    }
    // Another ID database is reached through the main connection.
    if (slot == 1 && IdDatabaseApart()) {
        SL_CONNECT* main = GetConnection(0);
        if (!main) return nullptr;
        std::string why;
        if (!AttachIdDatabase(main, &why)) {
            if (log_)
                log_->LogErrorMessage("The ID connect string names another database than the main connect string, "
                                      "which cannot serve: %s.",
                                      why.c_str());
            return nullptr;
        }
        connections_[1] = connections_[0];
        return connections_[1].get();
    }
    if (const int other = SharingSlot(slot); other >= 0) {
        connections_[slot] = connections_[other];
        return connections_[slot].get();
    }
    auto c = std::make_shared<SL_CONNECT>(GetEnvironment());
    if (!c->connect(strings_[slot]->c_str())) return nullptr;
    connections_[slot] = std::move(c);
    // The main connection's dictionary queries join the ID tables from the start.
    if (slot == 0 && IdDatabaseApart() && IsSqlite(connections_[0].get())) {
        std::string why;
        AttachIdDatabase(connections_[0].get(), &why);
    }
    return connections_[slot].get();
}

void DboSession::DropConnection(int slot) {
    std::shared_ptr<SL_CONNECT> c = std::move(connections_[slot]);
    if (!c || c.use_count() > 1) return;
    if (c.get() == attachedOn_) {
        ForgetAttached(attachedOn_, attachedFile_);
    }
    // Definitions resolved over this connection keep its pointer (and maybe a
    // probe statement on it): they are resolved again on the next one. The
    // spare caches are the dictionary's, whose tables live on the main
    // connection.
    for (int q = 0; q < kPredefinedQueryCount; ++q)
        if (queryCaches_[q] && queryCacheConnections_[q] == c.get()) queryCaches_[q]->reset();
    for (auto& cache : spareCaches_)
        if (cache) cache->reset();
    c.reset();
}

ado::Connection* DboSession::GetAdoConnection(int slot) {
    if (slot < 0 || slot >= kSlots) return nullptr;
    if (ado_[slot]) return ado_[slot].Get();
    if (!strings_[slot] || strings_[slot]->empty()) return nullptr;
    // Another ID database is read through the main connection, as on ODBC.
    if (slot == 1 && IdDatabaseApart()) {
        ado::Connection* main = GetAdoConnection(0);
        std::string why;  // the ODBC side has logged it
        if (!main || !AttachIdDatabase(main, &why)) return nullptr;
        ado_[1] = ado_[0];
        return ado_[1].Get();
    }
    // The interval store reads long results here: streamed, where the driver
    // would otherwise hold a whole batch in memory.
    const std::string streamed = dao::StreamedReadsConnectString(*strings_[slot]);
    for (int other = 0; other < kSlots; ++other)
        if (other != slot && ado_[other] && SameDatabase(ado_[other]->ConnectionString(), streamed)) {
            ado_[slot] = ado_[other];
            return ado_[slot].Get();
        }
    com::Ptr<ado::Connection> c = ado::Connection::Create();
    if (!c) return nullptr;
    c->Open(streamed, "", "", ado::adOptionUnspecified);
    c->put_CursorLocation(ado::adUseClient);
    ado_[slot] = std::move(c);
    return ado_[slot].Get();
}

SL_TABLECACHE* DboSession::GetTableCache(int index) {
    if (index < 0 || index >= kSpareCaches) return nullptr;
    if (!spareCaches_[index]) spareCaches_[index] = std::make_unique<SL_TABLECACHE>();
    return spareCaches_[index].get();
}

int DboSession::OpenFormatted(SL_TABLE* table, std::uint32_t mode, int query) {
    SL_CONNECT* c = GetConnection(kPredefinedQueries[query].slot);
    if (!c) return 0;
    if (!queryCaches_[query]) queryCaches_[query] = std::make_unique<SL_TABLECACHE>();
    queryCacheConnections_[query] = c;
    SL_TABLEDEF def(1);
    def.flags = SL_DEF_QUERY;
    def.cache = queryCaches_[query].get();
    def.connect = c;
    def.name = sql_.c_str();
    table->initialize(&def);
    return table->open(mode);
}

int DboSession::ExecuteFormatted(int query) {
    SL_CONNECT* c = GetConnection(kPredefinedQueries[query].slot);
    if (!c) return 0;
    SL_STATEMENT s(c, 0, 1, 0);
    return s.execute_no_fmt(sql_.c_str());
}

std::int32_t DboSession::NextIds(std::int32_t tableNumber, std::int32_t count) {
    SL_CONNECT* c = GetConnection(0);
    if (!c) return -1;
    SL_STATEMENT s(c, 0, 1, 0);
    SQLINTEGER table = static_cast<std::int8_t>(tableNumber), n = count, first = 0;
    long it = 0, in = 0, ind = 0;
    if (!s.prepare_no_fmt("SELECT sp_getuniqueid(?, ?) FROM dual") ||
        !s.bind_param(1, SQL_PARAM_INPUT, SQL_C_SLONG, SQL_INTEGER, 0, 0, &table, 0, &it) ||
        !s.bind_param(2, SQL_PARAM_INPUT, SQL_C_SLONG, SQL_INTEGER, 0, 0, &n, 0, &in) || !s.execute() ||
        !s.bind_col(1, SQL_C_SLONG, &first, sizeof first, &ind) || !s.fetch(SQL_FETCH_NEXT) || ind != 4)
        return -1;
    return first;
}

}  // namespace tessor
