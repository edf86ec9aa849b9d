#pragma once
// The ADO Connection the data-object layer opens on its databases: open by
// connect string, execute, transactions, state and close, over the ODBC code of
// platform/dao. It is a counted COM object; the connect string is an ODBC one.
//
// Failures raise com::Error with ADO's codes (0x800A0E78 the object is
// closed, 0x800A0E79 it is open, 0x800A0BB9 a bad argument) or, for what the
// driver refused, E_FAIL; Errors() then holds the driver's records.
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/com/Com.h"
#include "platform/dao/Dao.h"
#include "platform/sql/Dialect.h"

namespace ado {

inline constexpr com::Guid CLSID_Connection{0x00000514, 0x0000, 0x0010, {0x80, 0x00, 0x00, 0xAA, 0x00, 0x6D, 0x2E, 0xA4}};
inline constexpr com::Guid IID_Connection{0x00000550, 0x0000, 0x0010, {0x80, 0x00, 0x00, 0xAA, 0x00, 0x6D, 0x2E, 0xA4}};

enum ObjectStateEnum : long { adStateClosed = 0, adStateOpen = 1 };
enum CursorLocationEnum : long { adUseServer = 2, adUseClient = 3 };
inline constexpr long adOptionUnspecified = -1;

inline constexpr com::HRESULT adErrInvalidArgument = com::Code(0x800A0BB9);
inline constexpr com::HRESULT adErrObjectClosed = com::Code(0x800A0E78);
inline constexpr com::HRESULT adErrObjectOpen = com::Code(0x800A0E79);
inline constexpr com::HRESULT XACT_E_NOTRANSACTION = com::Code(0x8004D00E);
inline constexpr com::HRESULT XACT_E_XTIONEXISTS = com::Code(0x8004D013);

// One record of the Errors collection.
struct ErrorRecord {
    com::HRESULT number = 0;
    std::string description;
    std::string sqlState;
};

// The rows a command returned, read whole (a client-side cursor).
using Rows = dao::Recordset;

class Recordset;

// Statements that may change rows (any text but a select) sent through any
// connection of the process, and transactions ended: a reader that keeps
// rows reads again after one. NoteSent counts a text that is no select.
unsigned long WritesSent();
void NoteSent(const std::string& text);

class Connection : public com::IUnknown {
public:
    static constexpr com::Guid kIid = IID_Connection;
    // A new, closed connection.
    static com::Ptr<Connection> Create();
    virtual ~Connection();

    const std::string& ConnectionString() const { return connectString_; }
    // Only while closed.
    void put_ConnectionString(const std::string& text);
    long CursorLocation() const { return cursorLocation_; }
    // adUseServer or adUseClient; the rows always come whole, so it is kept only.
    void put_CursorLocation(long location);
    long State() const { return db_ ? adStateOpen : adStateClosed; }

    // Connects with the given connect string (empty: the one put before); a
    // user id or password given are added as UID and PWD.
    void Open(const std::string& connectString = {}, const std::string& userId = {}, const std::string& password = {},
              long options = adOptionUnspecified);
    // A transaction still open is rolled back.
    void Close();

    // Runs a command text; rows it returns come back, and the number of rows
    // it changed goes to recordsAffected when given. Values go in as bound
    // parameters (`?` marks, in order).
    Rows Execute(const std::string& commandText, long long* recordsAffected = nullptr,
                 long options = adOptionUnspecified);
    Rows Execute(const std::string& commandText, const std::vector<Variant>& params,
                 long long* recordsAffected = nullptr);

    // The database `<name>.dbo.` names reach ("main" on SQLite).
    std::string DefaultDatabase();
    // The SQL dialect recordsets opened on this connection are written in.
    sql::Dialect Dialect();
    // The NOT NULL question recordsets' texts need answered on PostgreSQL
    // (dao::Database::NotNullQuestion) while this connection has no answer,
    // for a caller to send among its own selects (Recordset::TakeNotNullAnswer
    // then keeps the answer); "" otherwise.
    std::string NotNullQuestion();
    // Seconds; kept for the callers that set it (the driver is not asked to
    // time a statement out).
    long CommandTimeout() const { return commandTimeout_; }
    void put_CommandTimeout(long seconds);
    // The dynamic properties "DBMS Name" and "Default Database"; another name
    // fails with 0x800A0CC1 (item not found).
    Variant Property(const std::string& name);

    // One level: returns 1; a second begin is refused.
    long BeginTrans();
    void CommitTrans();
    void RollbackTrans();

    // The records of the last failure the driver reported; cleared by the next
    // call that reaches the driver.
    const std::vector<ErrorRecord>& Errors() const { return errors_; }

protected:
    Connection() = default;
    void* InterfaceFor(const com::Guid& iid);

private:
    friend class Recordset;
    dao::Database& OpenDatabase();
    void EndTrans(bool commit);
    [[noreturn]] void Raise(const dao::Error& e);
    template <class F>
    auto Call(F&& f);

    std::unique_ptr<dao::Database> db_;
    std::string connectString_;
    long cursorLocation_ = adUseServer;
    long commandTimeout_ = 30;
    std::string defaultDatabase_;
    std::optional<sql::Dialect> dialect_;
    std::vector<ErrorRecord> errors_;
    // The last change a recordset sent, kept prepared: rows written one after
    // the other mostly send the same text. Goes with the database.
    std::string preparedText_;
    std::unique_ptr<dao::Statement> prepared_;
    // The last select read forward with parameters, kept prepared likewise:
    // a walk reads rows of one shape again and again.
    std::string keptSelectText_;
    std::unique_ptr<dao::Statement> keptSelect_;
};

}  // namespace ado
