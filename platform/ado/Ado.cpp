/*
 * Implements an ADO-style connection on top of dao::Database. Open creates the database object
 * that the other methods reach through OpenDatabase, which throws while the connection is closed;
 * Close drops it with everything cached from it. Statements and transaction calls run through
 * Call, which turns a dao::Error into a com::Error and records it in errors_; the rollback in
 * Close is the exception. A counter shared by all connections notes statements that may write and
 * transaction ends, so a caller can compare two readings of WritesSent.
 */
#include "platform/ado/Ado.h"

#include <atomic>
#include <cctype>
#include <strings.h>

namespace ado {

namespace {

// An ODBC connect-string value in braces, so ';' and '=' in it stay in it.
std::string Braced(const std::string& value) {
    std::string out = "{";
    for (char c : value) {
        out += c;
        // A closing brace is doubled so that it does not end the value: a}b becomes {a}}b}.
        if (c == '}') out += '}';
    }
    return out + "}";
}

std::atomic<unsigned long> g_writes{0};

}  // namespace

// Relaxed order is enough for a bare count, but it does not order other memory between threads.
unsigned long WritesSent() { return g_writes.load(std::memory_order_relaxed); }

// Text counts as a write unless it starts with select, in any case, after blanks and opening
// parentheses. "( SELECT 1" is not counted; "with ... select" and empty text are.
void NoteSent(const std::string& text) {
    size_t i = 0;
    while (i < text.size() && (std::isspace(static_cast<unsigned char>(text[i])) || text[i] == '(')) ++i;
    if (text.size() - i < 6 || strncasecmp(text.c_str() + i, "select", 6) != 0)
        g_writes.fetch_add(1, std::memory_order_relaxed);
}

com::Ptr<Connection> Connection::Create() { return com::Counted<Connection>::Create(); }

Connection::~Connection() {
    // dao::Database rolls back a transaction left open as it goes.
}

void* Connection::InterfaceFor(const com::Guid& iid) {
    if (iid == com::IUnknown::kIid || iid == IID_Connection) return static_cast<com::IUnknown*>(this);
    return nullptr;
}

void Connection::Raise(const dao::Error& e) {
    errors_.assign(1, ErrorRecord{com::E_FAIL, e.Description(), e.SqlState()});
    throw com::Error(com::E_FAIL, e.Description());
}

template <class F>
auto Connection::Call(F&& f) {
    // Cleared first, so errors_ describes the latest call only.
    errors_.clear();
    try {
        return f();
    } catch (const dao::Error& e) {
        // Raise always throws, so this path needs no return value. A com::Error thrown inside f is
        // not caught here and passes through unchanged.
        Raise(e);
    }
}

dao::Database& Connection::OpenDatabase() {
    if (!db_) throw com::Error(adErrObjectClosed, "Operation is not allowed when the object is closed.");
    return *db_;
}

void Connection::put_ConnectionString(const std::string& text) {
    if (db_) throw com::Error(adErrObjectOpen, "Operation is not allowed when the object is open.");
    connectString_ = text;
}

void Connection::put_CursorLocation(long location) {
    if (location != adUseServer && location != adUseClient)
        throw com::Error(adErrInvalidArgument,
                         "Arguments are of the wrong type, are out of acceptable range, or are in conflict with one "
                         "another.");
    cursorLocation_ = location;
}

void Connection::Open(const std::string& connectString, const std::string& userId, const std::string& password,
                      long) {
    if (db_) throw com::Error(adErrObjectOpen, "Operation is not allowed when the object is open.");
    // An empty argument falls back to the string set through put_ConnectionString.
    const std::string given = connectString.empty() ? connectString_ : connectString;
    std::string full = given;
    if (!userId.empty() || !password.empty()) {
        // With user u, "DSN=x" becomes "DSN=x;UID={u};"; the added semicolon keeps the two
        // settings apart.
        if (!full.empty() && full.back() != ';') full += ';';
        if (!userId.empty()) full += "UID=" + Braced(userId) + ";";
        if (!password.empty()) full += "PWD=" + Braced(password) + ";";
    }
    Call([&] {
        // If the constructor throws, db_ stays null and connectString_ keeps its old value, so
        // Open can be tried again.
        db_ = std::make_unique<dao::Database>(full);
        return 0;
    });
    connectString_ = given;  // without the password
}

void Connection::Close() {
    dao::Database& db = OpenDatabase();
    errors_.clear();
    if (db.InTransaction()) {
        try {
            db.Rollback();
        } catch (const dao::Error&) {
            // Closing drops the connection, and with it whatever the server kept.
        }
    }
    // The prepared statement and kept select are released while the database they came from still
    // exists.
    prepared_.reset();
    preparedText_.clear();
    keptSelect_.reset();
    keptSelectText_.clear();
    db_.reset();
    // The next Open may reach another server, so the cached dialect and database name must not
    // survive.
    dialect_.reset();
    defaultDatabase_.clear();
}

sql::Dialect Connection::Dialect() {
    dao::Database& db = OpenDatabase();
    // Looked up on first use; if the lookup throws, nothing is cached and the next call tries
    // again.
    if (!dialect_) dialect_ = Call([&] { return sql::DialectOf(db.DbmsName()); });
    return *dialect_;
}

std::string Connection::NotNullQuestion() {
    if (Dialect() != sql::Dialect::Postgres) return {};
    dao::Database& db = OpenDatabase();
    return Call([&] { return db.NotNullQuestion(); });
}

std::string Connection::DefaultDatabase() {
    dao::Database& db = OpenDatabase();
    // An empty name means not known yet.
    if (defaultDatabase_.empty()) {
        if (Dialect() == sql::Dialect::Sqlite)
            defaultDatabase_ = "main";
        else
            // The driver knows the database it logged in to; a server asked costs a round trip.
            defaultDatabase_ = Call([&] {
                const std::string known = db.DatabaseName();
                return known.empty() ? db.Scalar("select current_database()").ToString() : known;
            });
    }
    return defaultDatabase_;
}

void Connection::put_CommandTimeout(long seconds) {
    if (seconds < 0)
        throw com::Error(adErrInvalidArgument,
                         "Arguments are of the wrong type, are out of acceptable range, or are in conflict with one "
                         "another.");
    commandTimeout_ = seconds;
}

Variant Connection::Property(const std::string& name) {
    dao::Database& db = OpenDatabase();
    std::string lower;
    // Names match in any case. The cast matters because tolower is undefined for negative char
    // values.
    for (char c : name) lower += static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    if (lower == "dbms name") return Variant(Call([&] { return db.DbmsName(); }));
    if (lower == "default database") return Variant(DefaultDatabase());
    throw com::Error(com::Code(0x800A0CC1),
                     "Item cannot be found in the collection corresponding to the requested name or ordinal.");
}

// The trailing options argument is unnamed and has no effect.
Rows Connection::Execute(const std::string& commandText, long long* recordsAffected, long) {
    return Execute(commandText, std::vector<Variant>{}, recordsAffected);
}

Rows Connection::Execute(const std::string& commandText, const std::vector<Variant>& params,
                              long long* recordsAffected) {
    dao::Database& db = OpenDatabase();
    // Counted before the run, so a statement that fails is counted too.
    NoteSent(commandText);
    return Call([&] { return db.Run(commandText, params, recordsAffected); });
}

long Connection::BeginTrans() {
    dao::Database& db = OpenDatabase();
    if (db.InTransaction()) throw com::Error(XACT_E_XTIONEXISTS, "Only one transaction can be open at a time.");
    Call([&] {
        db.BeginTrans();
        return 0;
    });
    // The nesting level, which is 1 because a second open transaction is refused above.
    return 1;
}

void Connection::CommitTrans() { EndTrans(true); }

void Connection::RollbackTrans() { EndTrans(false); }

void Connection::EndTrans(bool commit) {
    dao::Database& db = OpenDatabase();
    if (!db.InTransaction()) throw com::Error(XACT_E_NOTRANSACTION, "No transaction is active.");
    g_writes.fetch_add(1, std::memory_order_relaxed);  // a rollback takes writes back
    Call([&] {
        commit ? db.CommitTrans() : db.Rollback();
        return 0;
    });
}

}  // namespace ado
