/*
 * Builds connect strings, sorts a failed open into a refused login or an unreachable database, and
 * runs the queries of one shared handle. A caller opens first and queries afterwards; OpenQuery
 * and OpenForwardQuery both pass through Announce, which shows the statement, checks for a handle
 * and runs the hook before the driver sees the text. LoadFieldCatalogue matches each row of
 * CustomersFields to a column the driver lists and stores its quoted spelling for later
 * statements. The connection keeps the handle, the field catalogue and a connected flag that the
 * caller sets.
 */
#include "app/download/OdbcConnection.h"

#include <sql.h>
#include <sqlext.h>
#include <sqlucode.h>

#include <utility>

#include "platform/oleaut/RuntimeError.h"
#include "platform/oleaut/TextCase.h"

namespace odbcdl {

namespace {

constexpr long KeyTaken = 457;
constexpr long TableNotFound = 3078;

bool Contains(const std::string& text, const std::string& part) { return text.find(part) != std::string::npos; }

}  // namespace

// "a;b" becomes "{a;b}" and "p}q;" becomes "{p}}q;}". The test for an empty value must come first,
// because front() and back() of an empty string are undefined; an empty value stays bare.
std::string ConnectValue(const std::string& value) {
    const bool edgeBlank = !value.empty() && (value.front() == ' ' || value.back() == ' ');
    if (!edgeBlank && value.find_first_of(";{}") == std::string::npos) return value;
    std::string quoted = "{";
    for (const char c : value) {
        quoted += c;
        if (c == '}') quoted += '}';
    }
    return quoted + "}";
}

// Each value passes through ConnectValue, so a ";" in a password cannot end its pair and begin
// another key.
std::string ConnectString(const std::string& dsn, const std::string& database, const std::string& user,
                          const std::string& password) {
    return "DSN=" + ConnectValue(dsn) + ";DATABASE=" + ConnectValue(database) + ";UID=" + ConnectValue(user) +
           ";PWD=" + ConnectValue(password);
}

ConnectFailure ClassifyConnectFailure(const std::string& sqlState, const std::string& description) {
    if (sqlState == "28000" || sqlState == "28P01") return ConnectFailure::LoginRefused;
    // The role's name stands between the two parts of its message, so they are looked for
    // separately. The match is case-sensitive, and an 08001 with other wording counts as
    // CannotConnect.
    if (sqlState == "08001" &&
        (Contains(description, "password authentication failed") || Contains(description, "no password supplied") ||
         (Contains(description, "role \"") && Contains(description, "\" does not exist"))))
        return ConnectFailure::LoginRefused;
    return ConnectFailure::CannotConnect;
}

RefusedLogin OnRefusedLogin(const LoginInputs& in) {
    // The first empty input decides where the wizard sends the user, so the order of these tests
    // is the order in which the boxes get asked for.
    if (in.wizardVisible) {
        if (in.user.empty()) return RefusedLogin::FocusUser;
        if (in.password.empty()) return RefusedLogin::FocusPassword;
        if (in.dsn.empty() || in.database.empty()) return RefusedLogin::ShowOptions;
        return RefusedLogin::SayInvalid;
    }
    // Needs an empty password in this pass. The retry carries the form's non-empty one, so a
    // second refusal falls through to the prompt instead of coming back here.
    if (in.user == in.formUser && in.password.empty() && !in.formPassword.empty())
        return RefusedLogin::RetryWithFormPassword;
    // Each later pass asks the user, so a refused login never loops alone.
    return in.refreshAsks >= MaxRefreshLoginAsks ? RefusedLogin::GiveUp : RefusedLogin::AskLogin;
}

std::string NotRefreshedText(const std::vector<std::string>& profiles) {
    if (profiles.empty()) return {};
    std::string text = profiles.size() == 1 ? "This profile was not refreshed, as the database accepted no login for it:"
                                            : "These profiles were not refreshed, as the database accepted no login "
                                              "for them:";
    for (const std::string& p : profiles) text += "\n" + p;
    return text;
}

// Dates and times are listed under both their ODBC 2 and ODBC 3 codes, since a driver may report
// either. Integer widths fold together, so a BIGINT column reads as Long; a type not listed gives
// Other.
int32_t DaoFieldType(int sqlType) {
    switch (sqlType) {
    case SQL_BIT:
        return daotype::Boolean;
    case SQL_SMALLINT:
    case SQL_TINYINT:
        return daotype::Integer;
    case SQL_INTEGER:
    case SQL_BIGINT:
        return daotype::Long;
    case SQL_REAL:
        return daotype::Single;
    case SQL_DOUBLE:
        return daotype::Double;
    case SQL_FLOAT:
        return daotype::Float;
    case SQL_NUMERIC:
    case SQL_DECIMAL:
        return daotype::Numeric;
    case SQL_TYPE_DATE:
    case SQL_DATE:
        return daotype::Date;
    case SQL_TYPE_TIME:
    case SQL_TIME:
        return daotype::Time;
    case SQL_TYPE_TIMESTAMP:
    case SQL_TIMESTAMP:
        return daotype::TimeStamp;
    case SQL_CHAR:
    case SQL_VARCHAR:
    case SQL_LONGVARCHAR:
    case SQL_WCHAR:
    case SQL_WVARCHAR:
    case SQL_WLONGVARCHAR:
        return daotype::Text;
    default:
        return daotype::Other;
    }
}

std::string QuoteName(const std::string& name) {
    std::string quoted = "\"";
    for (const char c : name) {
        quoted += c;
        if (c == '"') quoted += '"';
    }
    return quoted + "\"";
}

// The comparison is of text, so "7" finds ID 7 but "07" does not. The pointer leads into the
// vector and holds only until the next Add or Clear.
const clsODBCField* FieldCatalogue::Find(const std::string& key) const {
    for (const clsODBCField& f : entries_)
        if (std::to_string(f.ID) == key) return &f;
    return nullptr;
}

// The key is checked before the insertion, so a refused entry leaves the catalogue as it was.
void FieldCatalogue::Add(clsODBCField field) {
    if (Find(std::to_string(field.ID)))
        throw RuntimeError(KeyTaken, RuntimeError::StandardDescription(KeyTaken));
    entries_.push_back(std::move(field));
}

OdbcConnection::OdbcConnection(Settings settings, Opener opener)
    : settings_(std::move(settings)), opener_(std::move(opener)) {
    if (!opener_) opener_ = [](const std::string& cs) { return std::make_unique<dao::Database>(cs); };
}

// Every call counts as an attempt, even one that returns early. Until the caller has used
// setConnected, a further pass opens again and replaces the handle; when the opener throws, the
// assignment never happens and db_ keeps what it held.
bool OdbcConnection::Open(const std::string& user, const std::string& password, Failure& failure) {
    ++attempts_;
    if (connected_ && db_) return true;
    try {
        db_ = opener_(ConnectString(settings_.DSN, settings_.DatabaseName, user, password));
        return true;
    } catch (const dao::Error& e) {
        // The description names the driver's reason; the connect string (with
        // its password) is never part of it.
        failure = Failure{};
        failure.loginRefused = ClassifyConnectFailure(e.SqlState(), e.Description()) == ConnectFailure::LoginRefused;
        failure.message = failure.loginRefused ? "Invalid username and/or password." : e.Description();
        return false;
    }
}

void OdbcConnection::Close() {
    db_.reset();
    connected_ = false;
}

// The statement is shown before the handle is checked, so debug mode displays it even when error
// 91 follows; the hook runs only with an open database. The reference returned ends with Close or
// a reopening.
dao::Database& OdbcConnection::Announce(const std::string& sql) {
    if (settings_.DebugMode && show_) show_(sql);
    if (!db_) throw RuntimeError(91, RuntimeError::StandardDescription(91));
    if (before_) before_(sql);
    return *db_;
}

dao::Recordset OdbcConnection::OpenQuery(const std::string& sql, const std::vector<Variant>& params) {
    return Announce(sql).OpenRecordset(sql, params);
}

dao::ForwardCursor OdbcConnection::OpenForwardQuery(const std::string& sql, const std::vector<Variant>& params) {
    return Announce(sql).OpenForward(sql, params);
}

std::string OdbcConnection::CatalogueTable(const std::string& name) {
    if (!db_) return {};
    for (const std::string& t : db_->TableNames())
        if (textcase::EqualsNoCase(t, name)) return t;
    return {};
}

// CatalogueTable also answers empty while no database is open, so that case raises 3078 too.
std::string OdbcConnection::QuotedTable(const std::string& name) {
    const std::string table = CatalogueTable(name);
    if (table.empty())
        throw RuntimeError(TableNotFound, "The database has no table named '" + name + "'.");
    return QuoteName(table);
}

bool OdbcConnection::LoadFieldCatalogue(Failure& failure) {
    catalogue_.Clear();
    failure = Failure{};
    try {
        dao::Recordset rows = OpenQuery("SELECT * FROM CustomersFields ORDER BY Name");
        std::vector<dao::Database::Column> columns;
        // The columns come from the driver's catalogue and not from a query on Customers; the
        // SELECT shown in debug mode is display only. Without a Customers table the list stays
        // empty.
        const std::string customers = CatalogueTable("Customers");
        if (!customers.empty()) columns = db_->Columns(customers);
        if (settings_.DebugMode && show_) show_("SELECT * FROM Customers");
        // A Null keeps the entry's new value for that field.
        auto text = [&](const char* name, std::string& out) {
            const Variant& v = rows.Field(name);
            if (!v.IsNull()) out = v.ToString();
        };
        auto flag = [&](const char* name, bool& out) {
            const Variant& v = rows.Field(name);
            if (!v.IsNull()) out = v.ToBool();
        };
        auto number = [&](const char* name, int32_t& out) {
            const Variant& v = rows.Field(name);
            if (!v.IsNull()) out = v.ToInt32();
        };
        for (; !rows.IsEOF(); rows.MoveNext()) {
            clsODBCField f;
            number("ID", f.ID);
            text("FieldName", f.FieldName);
            text("Name", f.Name);
            text("Description", f.Description);
            const dao::Database::Column* column = nullptr;
            for (const auto& c : columns)
                if (textcase::EqualsNoCase(c.name, f.FieldName)) column = &c;
            // One unmatched entry ends the load. A Null FieldName leaves an empty name, which is
            // looked up like the others.
            if (!column) {
                failure.message = "The field '" + f.FieldName +
                                  "', referenced in the Fields table, does not exist in the Customers table.";
                failure.title = "Database Error!";
                return false;
            }
            f.FieldType = DaoFieldType(column->sqlType);
            f.Column = QuoteName(column->name);
            flag("IsSearchable", f.IsSearchable);
            flag("IsLookup", f.IsLookup);
            flag("ShowUnique", f.ShowUnique);
            text("LookupTable", f.LookupTable);
            number("LoadshapeProperty", f.LoadshapeProperty);
            // A Null ID leaves 0, so a second such row raises 457 here; the handler below turns
            // that into the failure's message.
            catalogue_.Add(std::move(f));
        }
        return true;
    } catch (const RuntimeError& e) {
        failure.message = e.Description();
        return false;
    }
}

}  // namespace odbcdl
