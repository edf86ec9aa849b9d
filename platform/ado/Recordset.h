#pragma once
// The ADO Recordset the interval-data store opens on SQL text: cursor and
// lock types kept as set, the rows read whole when it opens, Fields by name or
// index, EOF/BOF and the moves, and changes written back to the one base
// table its select (or every select of a UNION) reads: AddNew, Update,
// CancelUpdate and Delete at once, or held until UpdateBatch under
// adLockBatchOptimistic.
//
// The text is translated for the connection's back end as the storage
// library's is (`top`, ISNULL, `<DefaultDatabase>.dbo.` names, ...). A row is
// found again for an update or delete by its primary key (every column of
// the table's own it read when the table has none), plus the changed columns' read values under
// adCriteriaUpdCols or every column under adCriteriaAllCols ("Update
// Criteria"); a row not found fails the change.
#include <optional>
#include <string>
#include <vector>

#include "platform/ado/Ado.h"

namespace ado {

inline constexpr com::Guid CLSID_Recordset{0x00000535, 0x0000, 0x0010, {0x80, 0x00, 0x00, 0xAA, 0x00, 0x6D, 0x2E, 0xA4}};
inline constexpr com::Guid IID_Recordset{0x00000556, 0x0000, 0x0010, {0x80, 0x00, 0x00, 0xAA, 0x00, 0x6D, 0x2E, 0xA4}};

enum CursorTypeEnum : long {
    adOpenUnspecified = -1,
    adOpenForwardOnly = 0,
    adOpenKeyset = 1,
    adOpenDynamic = 2,
    adOpenStatic = 3
};
enum LockTypeEnum : long {
    adLockUnspecified = -1,
    adLockReadOnly = 1,
    adLockPessimistic = 2,
    adLockOptimistic = 3,
    adLockBatchOptimistic = 4
};
enum EditModeEnum : long { adEditNone = 0, adEditInProgress = 1, adEditAdd = 2, adEditDelete = 4 };
enum AffectEnum : long { adAffectCurrent = 1, adAffectGroup = 2, adAffectAll = 3 };
enum CriteriaEnum : long { adCriteriaKey = 0, adCriteriaAllCols = 1, adCriteriaUpdCols = 2, adCriteriaTimeStamp = 3 };
inline constexpr long adCmdText = 1;
inline constexpr long adAsyncFetch = 0x20;

inline constexpr com::HRESULT adErrNoCurrentRecord = com::Code(0x800A0BCD);
inline constexpr com::HRESULT adErrItemNotFound = com::Code(0x800A0CC1);
inline constexpr com::HRESULT adErrFeatureNotAvailable = com::Code(0x800A0CB3);
inline constexpr com::HRESULT adErrInvalidConnection = com::Code(0x800A0E7D);
inline constexpr com::HRESULT adErrDataConversion = com::Code(0x800A0D5D);
inline constexpr com::HRESULT DB_E_CANTFETCHBACKWARDS = com::Code(0x80040E24);
// "Row cannot be located for updating."
inline constexpr com::HRESULT DB_E_ROWNOTFOUND = com::Code(0x80040E38);

class Recordset;

// One column of the recordset's current row.
class Field {
public:
    const std::string& Name() const;
    // The value as read, or as put since; Null on a new row until put.
    const Variant& Value() const;
    void put_Value(const Variant& value);
    // Any number the driver gave (an integer, a decimal, a numeric text as
    // SQLite's untyped columns give it) as a double; no value only for NULL
    // or Empty. A text that is no number fails (adErrDataConversion).
    std::optional<double> Double() const;

private:
    friend class Recordset;
    Field(Recordset* rs, int index) : rs_(rs), index_(index) {}
    Recordset* rs_;
    int index_;
};

class Recordset : public com::IUnknown {
public:
    static constexpr com::Guid kIid = IID_Recordset;
    static com::Ptr<Recordset> Create();
    virtual ~Recordset();

    // Settable while closed; kept as given (the rows always come whole).
    long CursorType() const { return cursorType_; }
    void put_CursorType(long type);
    long LockType() const { return lockType_; }
    void put_LockType(long type);
    long CursorLocation() const { return cursorLocation_; }
    void put_CursorLocation(long location);
    long CacheSize() const { return cacheSize_; }
    void put_CacheSize(long size);
    // The dynamic properties; "Update Criteria" (a CriteriaEnum) is the one
    // this recordset has. Another name fails with adErrItemNotFound.
    Variant Property(const std::string& name) const;
    void put_Property(const std::string& name, const Variant& value);

    // Runs the text on the connection; cursor and lock type -1 keep the ones
    // set. Options adCmdText, with adAsyncFetch or unspecified.
    void Open(const std::string& source, Connection* activeConnection, long cursorType = adOpenUnspecified,
              long lockType = adLockUnspecified, long options = adOptionUnspecified);
    // Opens forward-only and read-only with the rows read one at a time as
    // it moves, so only the current row is held: for readers that walk a long
    // result once. MoveNext, IsEOF and Fields work; RecordCount answers -1
    // and a move back or to the start fails (DB_E_CANTFETCHBACKWARDS), as a
    // forward-only cursor's do.
    void OpenForwardOnly(const std::string& source, Connection* activeConnection);
    // The text a source runs as on the connection (its dialect's, a NULL
    // placement only where NULL can be); its failure raised as the connection's.
    static std::string Translated(Connection& c, const std::string& source);
    // The same with `?` marks taking the parameters in order, the text kept
    // prepared on the connection for the next open of the same text (one
    // that another recordset is still reading is prepared afresh).
    void OpenForwardOnly(const std::string& source, Connection* activeConnection, const std::vector<Variant>& params);
    // The same for a select of few rows (no more than a streamed connection's
    // fetch): they come in the server's one answer, not through a cursor,
    // which would cost a round trip more to close. Without parameters the
    // text may hold several such selects, read through NextRecordset.
    void OpenForwardOnlyFewRows(const std::string& source, Connection* activeConnection,
                                const std::vector<Variant>& params);
    // The same, without parameters, for a text that carries the connection's
    // NotNullQuestion among its selects: composed on the answers the
    // connection already has, asking nothing, a column not known placing its
    // NULLs as one that may hold them (the same rows in the same order).
    void OpenForwardOnlyFewRowsAskingNothing(const std::string& source, Connection* activeConnection);
    // Of few rows opened without parameters from a text of several selects
    // (`;` between, sent as one query): moves to the next select's rows, on
    // the first, and answers this recordset; null, the recordset closed,
    // when none is left. A select of the text that failed raises here as the
    // connection's error.
    com::Ptr<Recordset> NextRecordset();
    // Of such a text: the current result is the answer to the connection's
    // NotNullQuestion, read to its end and kept by the connection as if it
    // had asked it alone; then NextRecordset goes on.
    void TakeNotNullAnswer();
    // An edit in progress outside batch mode must be updated or cancelled
    // first; changes held for a batch are dropped.
    void Close();
    long State() const { return open_ ? adStateOpen : adStateClosed; }

    bool IsEOF() const;
    bool IsBOF() const;
    // Rows not deleted; -1 for one opened with OpenForwardOnly.
    long RecordCount() const;
    // A move updates an edit in progress first, as ADO does.
    void MoveFirst();
    void MoveNext();
    void MovePrevious();
    void MoveLast();

    int FieldCount() const;
    Field Fields(int index);
    Field Fields(const std::string& name);
    // The index of a column by name in any letter case, or -1.
    int FieldIndex(const std::string& name) const;

    long EditMode() const { return editMode_; }
    void AddNew();
    void Update();
    void CancelUpdate();
    void Delete(long affect = adAffectCurrent);
    // Sends every change held in batch mode, in one transaction unless the
    // connection has one open; a failure leaves the changes not sent held.
    void UpdateBatch(long affect = adAffectAll);
    // Changes held for a batch.
    long PendingCount() const;

protected:
    Recordset() = default;
    void* InterfaceFor(const com::Guid& iid);

private:
    friend class Field;
    enum class RowState { Unchanged, Modified, New, Deleted };
    // `original` (the values as read) and `changed` stay empty until the row
    // first changes: a row never changed reads its values as read.
    struct Row {
        std::vector<Variant> values, original;
        std::vector<bool> changed;
        const std::vector<Variant>& Read() const { return original.empty() ? values : original; }
        bool Changed(size_t i) const { return i < changed.size() && changed[i]; }
        // Sent: what it holds now is what the table holds.
        void Sent() {
            original.clear();
            changed.clear();
        }
        RowState state = RowState::Unchanged;
        bool pending = false;
    };

    void OpenForwardOnly(const std::string& source, Connection* activeConnection, const std::vector<Variant>& params,
                         bool keep, bool fewRows = false, bool askNotNull = true);
    static std::string Translated(Connection& c, const std::string& source, bool askNotNull);
    void RequireOpen() const;
    void RequireClosed() const;
    void RequireUpdatable();
    Row& Current();
    const Row& Current() const;
    bool Visible(size_t i) const { return rows_[i].state != RowState::Deleted; }
    void EndEditBeforeMove();
    // Sends a change; the row is marked sent at once, or, given `sent`,
    // listed there for the caller to mark once the batch holds.
    void Send(Row& row, std::vector<Row*>* sent = nullptr);
    // Marks a row sent, or, given `later`, lists it there for the batch to mark once it holds.
    void MarkSent(Row& row, std::vector<Row*>* later = nullptr);
    // Runs a change's text through the connection's kept statement; the rows it changed.
    static long long RunKept(Connection& c, const std::string& text, const std::vector<Variant>& params);
    // New rows of one column set sent as one multi-row insert.
    void SendInserts(const std::vector<Row*>& rows, std::vector<Row*>* sent);
    void FindBaseTable();
    void Opened(Connection* activeConnection, const std::string& source);
    // The field names of the rows read (a record set's or a forward cursor's).
    template <class Rows>
    void TakeNames(const Rows& rows) {
        names_.clear();
        for (int i = 0; i < rows.FieldCount(); ++i) names_.push_back(rows.FieldName(i));
    }

    com::Ptr<Connection> connection_;
    long cursorType_ = adOpenForwardOnly, lockType_ = adLockReadOnly, cursorLocation_ = adUseServer;
    long cacheSize_ = 1, updateCriteria_ = adCriteriaUpdCols;
    bool open_ = false;
    std::string source_;
    std::vector<std::string> names_;
    std::vector<Row> rows_;
    size_t pos_ = 0;  // rows_.size() at EOF; kBof before the first row
    // Opened with OpenForwardOnly: the rows come from here, rows_ stays empty.
    std::optional<dao::ForwardCursor> stream_;
    static constexpr size_t kBof = static_cast<size_t>(-1);
    long editMode_ = adEditNone;
    Row saved_;  // the row as it was before the edit in progress
    // The table changes go to, and the columns that find a row; empty while
    // not looked up, and `updatable_` false when the text reads no single table.
    std::optional<bool> updatable_;
    std::string table_;
    std::vector<int> keyColumns_;
    // The columns read that are the table's own, looked up when a row is
    // found by every column: one the select computes cannot find it.
    std::optional<std::vector<int>> tableColumns_;
    const std::vector<int>& TableColumns();
};

}  // namespace ado
