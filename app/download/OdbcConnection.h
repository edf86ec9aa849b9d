#pragma once
// The ODBC download wizard's connection to a customer and interval-data
// database: the connect string, the telling apart of a refused login from an
// unreachable server, the field catalogue of the customers' demographic
// columns, and the one routine every statement of the wizard goes through.
// No Qt: the wizard puts its dialogs around it.
//
// Names read from the database's own tables (a catalogue entry's column, a
// lookup table) reach a statement only when the driver's catalogue lists
// them, spelled as it lists them and quoted; values always go in bound.
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "platform/dao/Dao.h"
#include "platform/oleaut/Variant.h"

namespace odbcdl {

// A connect-string value, brace-quoted (with "}" doubled) when it holds ";",
// "{" or "}" or starts or ends with a blank; others stay bare, as the SQLite
// driver refuses a braced database name.
std::string ConnectValue(const std::string& value);
std::string ConnectString(const std::string& dsn, const std::string& database, const std::string& user,
                          const std::string& password);

enum class ConnectFailure {
    LoginRefused,   // the prompt for another user name or password may help
    CannotConnect,  // no server, no data source, no driver
};
// SQLSTATE 28000 is a refused login; psqlODBC reports both a refused login and
// an unreachable server as 08001, so there only its login texts count (a
// wrong password, an unknown role, a password the server asked for and did
// not get).
ConnectFailure ClassifyConnectFailure(const std::string& sqlState, const std::string& description);

// What the connection step does after the data source refused a login. The
// driver manager here has no dialog of its own, so where a driver's prompt
// would come the program's login prompt asks instead.
enum class RefusedLogin {
    FocusUser,              // wizard shown, no user name: beep, focus the box
    FocusPassword,          // wizard shown, no password
    ShowOptions,            // wizard shown, no data source or database named
    SayInvalid,             // wizard shown: "Invalid username and/or password."
    RetryWithFormPassword,  // refresh: the form's password for the form's user
    AskLogin,               // refresh: the login prompt, then another pass
    GiveUp,                 // refresh: asked three times already
};
inline constexpr int MaxRefreshLoginAsks = 3;
struct LoginInputs {
    bool wizardVisible = true;
    std::string user, password;          // of this pass
    std::string formUser, formPassword;  // the wizard's boxes
    std::string dsn, database;
    int refreshAsks = 0;  // login prompts shown in this refresh so far
};
RefusedLogin OnRefusedLogin(const LoginInputs& in);
// What a refresh says of the profiles it left without a login ("" for none):
// each by its titles, as the wizard's notes name them.
std::string NotRefreshedText(const std::vector<std::string>& profiles);

// The DAO field type codes the wizard tells apart.
namespace daotype {
inline constexpr int32_t Boolean = 1, Integer = 3, Long = 4, Single = 6, Double = 7, Date = 8, Text = 10,
                         Numeric = 19, Float = 21, Time = 22, TimeStamp = 23, Other = 0;
}
// The DAO type code of an ODBC SQL column type.
int32_t DaoFieldType(int sqlType);

// A quoted identifier ("a""b").
std::string QuoteName(const std::string& name);

// One entry of the field catalogue (a row of CustomersFields).
struct clsODBCField {
    int32_t ID = 0;
    std::string Name;
    std::string Description;
    std::string FieldName;
    int32_t FieldType = daotype::Text;
    int32_t LoadshapeProperty = 0;
    bool IsLookup = false;
    bool IsSearchable = false;
    bool ShowUnique = false;
    std::string LookupTable;
    // The Customers column as the driver's catalogue spells it, quoted.
    std::string Column;
};

// The catalogue in the order read (by Name), found by the decimal text of ID.
class FieldCatalogue {
public:
    const std::vector<clsODBCField>& Entries() const { return entries_; }
    bool Empty() const { return entries_.empty(); }
    // Null when no entry has the key.
    const clsODBCField* Find(const std::string& key) const;
    // Error 457 when the key is taken already.
    void Add(clsODBCField field);
    void Clear() { entries_.clear(); }

private:
    std::vector<clsODBCField> entries_;
};

struct Settings {
    std::string DSN;
    std::string DatabaseName;
    bool DebugMode = false;
};

// A failure the wizard shows: its text, title and whether it is a refused login.
struct Failure {
    std::string message;
    std::string title = "Error";
    bool loginRefused = false;
};

class OdbcConnection {
public:
    // Opens a connect string; the default opens through the driver manager.
    using Opener = std::function<std::unique_ptr<dao::Database>(const std::string& connectString)>;
    explicit OdbcConnection(Settings settings, Opener opener = {});

    const Settings& settings() const { return settings_; }
    void setSettings(const Settings& s) { settings_ = s; }
    // Shown each statement before it runs while DebugMode is on.
    void setStatementShower(std::function<void(const std::string&)> show) { show_ = std::move(show); }

    bool Connected() const { return connected_; }
    void setConnected() { connected_ = true; }
    // Closes the database; the next pass opens it again.
    void Close();
    // A test hook: run before each statement is sent.
    void setBeforeStatement(std::function<void(const std::string&)> hook) { before_ = std::move(hook); }
    int ConnectAttempts() const { return attempts_; }
    // A pass of the connection step; opens the database unless connected.
    // False with the failure to show.
    bool Open(const std::string& user, const std::string& password, Failure& failure);
    // Reads CustomersFields against the columns of Customers. False with the
    // failure to show; the entries read before it stay.
    bool LoadFieldCatalogue(Failure& failure);
    const FieldCatalogue& Catalogue() const { return catalogue_; }

    // Every statement of the wizard; values bound to its "?" marks.
    dao::Recordset OpenQuery(const std::string& sql, const std::vector<Variant>& params = {});
    // The same with the rows read one at a time, for a reader that walks them once.
    dao::ForwardCursor OpenForwardQuery(const std::string& sql, const std::vector<Variant>& params = {});
    // A table named by the database's own rows, quoted as the driver's
    // catalogue spells it; error 3078 when it lists no such table.
    std::string QuotedTable(const std::string& name);
    dao::Database* database() { return db_.get(); }
    // The table as the driver's catalogue spells it; empty when it has none.
    std::string CatalogueTable(const std::string& name);

private:
    // Shows and announces a statement about to run; the open database.
    dao::Database& Announce(const std::string& sql);
    Settings settings_;
    Opener opener_;
    std::function<void(const std::string&)> show_;
    std::function<void(const std::string&)> before_;
    std::unique_ptr<dao::Database> db_;
    bool connected_ = false;
    int attempts_ = 0;
    FieldCatalogue catalogue_;
};

}  // namespace odbcdl
