/*
 * Holds the rows of one select for a caller to walk, edit and write back through an
 * ado::Connection. Opening translates the source to the connection's dialect, then either reads
 * the whole result into rows_ or leaves a cursor in stream_, with rows_ empty. Edits go from
 * put_Value or AddNew to Update, which sends the row at once or, under adLockBatchOptimistic,
 * marks it pending for UpdateBatch. Writing needs one base table, worked out from the source text
 * at the first edit; Send then finds the row by its key or by the values read. Opened resets the
 * position and these cached table facts, so it ends each successful opening.
 */
#include "platform/ado/Recordset.h"

#include "platform/oleaut/TextCase.h"

#include <algorithm>
#include <cctype>
#include <charconv>

namespace ado {

namespace {
// New rows per multi-row insert: 16 rows of intervaldata's 53 columns stay
// below the 999 parameters older SQLite builds allow.
constexpr size_t kRowsPerInsert = 16;
}  // namespace

namespace {

const char* const kClosedText = "Operation is not allowed when the object is closed.";
const char* const kOpenText = "Operation is not allowed when the object is open.";
const char* const kArgumentText =
    "Arguments are of the wrong type, are out of acceptable range, or are in conflict with one another.";
const char* const kNoRecordText =
    "Either BOF or EOF is True, or the current record has been deleted. Requested operation requires a current "
    "record.";
// Raised both for a read-only lock and for a source whose text does not come down to one base
// table.
const char* const kNotUpdatableText =
    "Current Recordset does not support updating. This may be a limitation of the provider, or of the selected "
    "locktype.";
const char* const kItemText = "Item cannot be found in the collection corresponding to the requested name or ordinal.";

bool IEquals(const std::string& a, const std::string& b) { return textcase::EqualsNoCase(a, b); }

std::string Lower(const std::string& s) { return textcase::Lower(s); }

// The words and names of a text outside parentheses and quotes: a quoted
// name is one token, a parenthesised part one "()" token, "." its own.
std::vector<std::string> OuterTokens(const std::string& text) {
    // `select [A b], f(x, ')') from T` gives: select, [A b], the comma, f, (), from, t. Unquoted
    // names come out in lower case, while quoted ones keep their case and their quotes, so a
    // column named [from] is not taken for the keyword.
    std::vector<std::string> out;
    size_t i = 0;
    while (i < text.size()) {
        const char c = text[i];
        if (std::isspace(static_cast<unsigned char>(c))) {
            ++i;
        } else if (c == '(') {
            // Quotes are followed inside the parentheses too, so a ')' within a string does not
            // close the part. A part that is never closed runs to the end of the text and still
            // gives one token.
            int depth = 0;
            char quote = 0;
            for (; i < text.size(); ++i) {
                if (quote) {
                    if (text[i] == quote) quote = 0;
                } else if (text[i] == '\'' || text[i] == '"') {
                    quote = text[i];
                } else if (text[i] == '(') {
                    ++depth;
                } else if (text[i] == ')' && --depth == 0) {
                    ++i;
                    break;
                }
            }
            out.push_back("()");
        } else if (c == '\'' || c == '"' || c == '[') {
            const char close = c == '[' ? ']' : c;
            // Steps past the opening quote first; with '"' or '\'' the search for the closing one
            // would otherwise stop on the opening one.
            const size_t from = i++;
            while (i < text.size() && text[i] != close) ++i;
            if (i < text.size()) ++i;
            out.push_back(text.substr(from, i - from));
        } else if (std::isalnum(static_cast<unsigned char>(c)) || c == '_' || c == '#') {
            const size_t from = i;
            while (i < text.size() &&
                   (std::isalnum(static_cast<unsigned char>(text[i])) || text[i] == '_' || text[i] == '#'))
                ++i;
            out.push_back(Lower(text.substr(from, i - from)));
        } else {
            out.push_back(std::string(1, c));
            ++i;
        }
    }
    return out;
}

// The table one branch selects from: a single name (`db.dbo.t`, [t], "t")
// with an optional alias, then nothing but WHERE, GROUP or ORDER.
std::optional<std::string> BranchTable(const std::string& branch) {
    // `select a from db.dbo.Orders o where a = 1` gives "orders": the qualifiers are dropped, the
    // alias is passed over and WHERE ends the check. `from t, u` gives nothing. A nullopt here
    // makes the whole recordset not updatable.
    const std::vector<std::string> t = OuterTokens(branch);
    if (t.empty() || t[0] != "select") return std::nullopt;
    size_t i = 1;
    while (i < t.size() && t[i] != "from") ++i;
    // Steps past FROM; the same test catches a select that has no FROM at all, where i already
    // stands at the end.
    if (++i >= t.size()) return std::nullopt;
    std::string name = t[i++];
    // Each dot replaces the name with the part after it, so only the last part of a qualified name
    // remains.
    while (i + 1 < t.size() && t[i] == ".") {
        name = t[i + 1];
        i += 2;
    }
    if (name == "()" || name == "," || name == ".") return std::nullopt;
    // Only now are the quotes taken off: the tests above must see the raw token, so that a quoted
    // name holding a comma or a dot is not refused.
    if (name.size() >= 2 && (name.front() == '[' || name.front() == '"')) name = name.substr(1, name.size() - 2);
    auto ends = [&](size_t k) { return k >= t.size() || t[k] == "where" || t[k] == "order" || t[k] == "group"; };
    if (!ends(i) && t[i] == "as") ++i;
    if (!ends(i) && std::isalpha(static_cast<unsigned char>(t[i][0])) && t[i] != "join" && t[i] != "inner" &&
        t[i] != "left" && t[i] != "right" && t[i] != "full" && t[i] != "cross" && t[i] != "natural")
        ++i;
    // A comma or a join left here brings in a second table. Then, as for any other leftover token,
    // no table is named and writing is refused.
    if (!ends(i)) return std::nullopt;
    return name;
}

// The branches of a UNION outside quotes and parentheses.
std::vector<std::string> UnionBranches(const std::string& text) {
    std::vector<std::string> out;
    int depth = 0;
    char quote = 0;
    size_t start = 0;
    for (size_t i = 0; i < text.size(); ++i) {
        const char c = text[i];
        if (quote) {
            if (c == quote) quote = 0;
            continue;
        }
        // `quote` holds the character that ends the quoted part, so a '[' waits for ']'. Until it
        // comes, parentheses and the word union are passed over.
        if (c == '\'' || c == '"') quote = c;
        else if (c == '[') quote = ']';
        else if (c == '(') ++depth;
        else if (c == ')') --depth;
        else if (depth == 0 && (i == 0 || std::isspace(static_cast<unsigned char>(text[i - 1]))) &&
                 IEquals(text.substr(i, 5), "union") &&
                 (i + 5 == text.size() || std::isspace(static_cast<unsigned char>(text[i + 5])))) {
            // The word counts only outside parentheses and with blanks or the text's ends around
            // it, so a name like reunion or a union in a subquery does not split the text.
            out.push_back(text.substr(start, i - start));
            size_t next = i + 5;
            while (next < text.size() && std::isspace(static_cast<unsigned char>(text[next]))) ++next;
            if (IEquals(text.substr(next, 3), "all")) next += 3;
            start = next;
            // The loop's own ++i then lands on `next`, the first character after UNION or UNION
            // ALL.
            i = next - 1;
        }
    }
    out.push_back(text.substr(start));
    // A trailing ORDER BY sorts the whole union, not the last branch's table.
    return out;
}

}  // namespace

// ---- Field ----

const std::string& Field::Name() const { return rs_->names_[static_cast<size_t>(index_)]; }

const Variant& Field::Value() const {
    // A streamed row lives in the cursor, not in rows_, so Current() would report no record for
    // it. Both paths raise the same error when there is no current row.
    if (rs_->stream_) {
        rs_->RequireOpen();
        if (rs_->stream_->IsEOF()) throw com::Error(adErrNoCurrentRecord, kNoRecordText);
        return rs_->stream_->Field(index_);
    }
    return rs_->Current().values[static_cast<size_t>(index_)];
}

void Field::put_Value(const Variant& value) {
    // Also keeps streamed recordsets out: OpenForwardOnly sets adLockReadOnly, which this refuses,
    // so Current() below is a row held in rows_.
    rs_->RequireUpdatable();
    Recordset::Row& row = rs_->Current();
    if (rs_->editMode_ == adEditNone) {
        // The copy is taken before `original` and `changed` are filled, so CancelUpdate puts back
        // the row exactly as it stood before this edit, including a change an earlier batch Update
        // left pending.
        rs_->saved_ = row;
        rs_->editMode_ = adEditInProgress;
    }
    // A row keeps its read values aside from its first change on (a new
    // row has none to keep).
    if (row.original.empty() && row.state != Recordset::RowState::New) row.original = row.values;
    if (row.changed.empty()) row.changed.assign(row.values.size(), false);
    row.values[static_cast<size_t>(index_)] = value;
    // Marked even when the new value equals the old one; the column is then part of the next
    // insert or update.
    row.changed[static_cast<size_t>(index_)] = true;
}

std::optional<double> Field::Double() const {
    // A streamed row's number is taken as read, without making its Variant.
    if (rs_->stream_) {
        rs_->RequireOpen();
        double d = 0;
        // When the cursor cannot give the field as a number, the code goes on to Value() below,
        // which deals with nulls, texts and the end of the rows.
        if (rs_->stream_->Number(index_, d)) return d;
    }
    const Variant& v = Value();
    // Null is no value rather than zero, so the caller can tell the two apart.
    if (v.IsNull() || v.IsEmpty()) return std::nullopt;
    if (v.IsString()) {
        const std::string s = v.ToString();
        size_t b = 0, e = s.size();
        while (b < e && std::isspace(static_cast<unsigned char>(s[b]))) ++b;
        while (e > b && std::isspace(static_cast<unsigned char>(s[e - 1]))) --e;
        // std::from_chars takes no leading plus sign, so it is passed over here: " +2.5 " reads as
        // 2.5.
        if (b < e && s[b] == '+') ++b;
        double d = 0;
        const auto r = std::from_chars(s.data() + b, s.data() + e, d);
        // The whole trimmed text must be used up. "2.5x" stops before the end, "2,5" stops at the
        // comma whatever the locale, and a blank text has nothing to read; all three raise
        // adErrDataConversion.
        if (b == e || r.ec != std::errc() || r.ptr != s.data() + e)
            throw com::Error(adErrDataConversion, "Column " + Name() + ": '" + s + "' is not a number.");
        return d;
    }
    try {
        return v.ToDouble();
    } catch (const RuntimeError&) {
        throw com::Error(adErrDataConversion, "Column " + Name() + " does not hold a number.");
    }
}

// ---- Recordset ----

com::Ptr<Recordset> Recordset::Create() { return com::Counted<Recordset>::Create(); }

Recordset::~Recordset() = default;

void* Recordset::InterfaceFor(const com::Guid& iid) {
    if (iid == com::IUnknown::kIid || iid == IID_Recordset) return static_cast<com::IUnknown*>(this);
    return nullptr;
}

void Recordset::RequireOpen() const {
    if (!open_) throw com::Error(adErrObjectClosed, kClosedText);
}

void Recordset::RequireClosed() const {
    if (open_) throw com::Error(adErrObjectOpen, kOpenText);
}

// The cursor type guides the moves of an open recordset, so it may change only while closed. Open
// and OpenForwardOnly call this before Opened sets open_.
void Recordset::put_CursorType(long type) {
    RequireClosed();
    if (type < adOpenForwardOnly || type > adOpenStatic) throw com::Error(adErrInvalidArgument, kArgumentText);
    cursorType_ = type;
}

// Open reads the lock type to decide how to run the select, and Update and Delete read it to
// choose between sending and holding a change, so it may not change while rows are open.
void Recordset::put_LockType(long type) {
    RequireClosed();
    if (type < adLockReadOnly || type > adLockBatchOptimistic) throw com::Error(adErrInvalidArgument, kArgumentText);
    lockType_ = type;
}

void Recordset::put_CursorLocation(long location) {
    RequireClosed();
    if (location != adUseServer && location != adUseClient) throw com::Error(adErrInvalidArgument, kArgumentText);
    cursorLocation_ = location;
}

void Recordset::put_CacheSize(long size) {
    if (size < 1) throw com::Error(adErrInvalidArgument, kArgumentText);
    cacheSize_ = size;
}

Variant Recordset::Property(const std::string& name) const {
    // The one dynamic property known here; another name raises adErrItemNotFound, for reading and
    // for writing.
    if (IEquals(name, "Update Criteria")) return Variant(static_cast<int32_t>(updateCriteria_));
    throw com::Error(adErrItemNotFound, kItemText);
}

void Recordset::put_Property(const std::string& name, const Variant& value) {
    if (!IEquals(name, "Update Criteria")) throw com::Error(adErrItemNotFound, kItemText);
    // A value that does not convert leaves -1, which the range check below refuses, so a bad type
    // and a bad number give the same error.
    long criteria = -1;
    try {
        criteria = value.ToInt32();
    } catch (const RuntimeError&) {
    }
    if (criteria < adCriteriaKey || criteria > adCriteriaTimeStamp) throw com::Error(adErrInvalidArgument, kArgumentText);
    // Allowed while open: Send reads the criteria each time it builds a where clause, so a change
    // applies to the rows sent from then on.
    updateCriteria_ = criteria;
}

void Recordset::Open(const std::string& source, Connection* activeConnection, long cursorType, long lockType,
                     long options) {
    RequireClosed();
    if (!activeConnection || activeConnection->State() != adStateOpen)
        throw com::Error(adErrInvalidConnection,
                         "The connection cannot be used to perform this operation. It is either closed or invalid in "
                         "this context.");
    // The source is always taken as command text: apart from leaving the options unspecified, only
    // adCmdText is accepted, with or without adAsyncFetch.
    if (options != adOptionUnspecified && (options & ~adAsyncFetch) != adCmdText)
        throw com::Error(adErrInvalidArgument, kArgumentText);
    // Set before the select runs, because the lock type is passed on to Run below. An unspecified
    // type keeps what was put earlier.
    if (cursorType != adOpenUnspecified) put_CursorType(cursorType);
    if (lockType != adLockUnspecified) put_LockType(lockType);

    Connection& c = *activeConnection;
    const std::string text = Translated(c, source);
    dao::Recordset rows;
    try {
        // The rows of a recordset for update may be many.
        NoteSent(text);
        // If this fails the recordset is still closed, as only Opened sets open_, and the caller
        // may open it again.
        rows = c.OpenDatabase().Run(text, {}, nullptr, lockType_ != adLockReadOnly);
    } catch (const dao::Error& e) {
        c.Raise(e);
    }
    TakeNames(rows);
    rows_.clear();
    std::vector<std::vector<Variant>> read = rows.ReleaseRows();
    rows_.resize(read.size());
    // The rows are taken over as read: nothing is copied until a row changes.
    for (size_t i = 0; i < read.size(); ++i) rows_[i].values = std::move(read[i]);
    stream_.reset();
    Opened(activeConnection, source);
}

void Recordset::OpenForwardOnly(const std::string& source, Connection* activeConnection) {
    OpenForwardOnly(source, activeConnection, {}, false);
}

void Recordset::OpenForwardOnly(const std::string& source, Connection* activeConnection,
                                const std::vector<Variant>& params) {
    OpenForwardOnly(source, activeConnection, params, true);
}

void Recordset::OpenForwardOnlyFewRows(const std::string& source, Connection* activeConnection,
                                       const std::vector<Variant>& params) {
    // Without parameters nothing is kept prepared: the text goes to OpenForwardResults, whose
    // further results NextRecordset reaches.
    OpenForwardOnly(source, activeConnection, params, !params.empty(), true);
}

void Recordset::OpenForwardOnlyFewRowsAskingNothing(const std::string& source, Connection* activeConnection) {
    // The last argument stops Translated from sending a query of its own to learn whether columns
    // are NOT NULL; only answers the database object already has are used.
    OpenForwardOnly(source, activeConnection, {}, false, true, false);
}

// With `keep`, the connection holds one prepared select for reuse. The same text runs again on it
// with new parameters, and another text replaces it. While a cursor is still reading from it, the
// new select opens on its own, since a second run would disturb the walk in progress.
void Recordset::OpenForwardOnly(const std::string& source, Connection* activeConnection,
                                const std::vector<Variant>& params, bool keep, bool fewRows, bool askNotNull) {
    RequireClosed();
    if (!activeConnection || activeConnection->State() != adStateOpen)
        throw com::Error(adErrInvalidConnection,
                         "The connection cannot be used to perform this operation. It is either closed or invalid in "
                         "this context.");
    Connection& c = *activeConnection;
    const std::string text = Translated(c, source, askNotNull);
    dao::ForwardCursor rows;
    try {
        if (!keep) {
            // Few rows without parameters may be several selects' (NextRecordset).
            rows = fewRows ? c.OpenDatabase().OpenForwardResults(text) : c.OpenDatabase().OpenForward(text, params);
        } else if (c.keptSelect_ && c.keptSelectText_ == text && !c.keptSelect_->Reading()) {
            rows = c.keptSelect_->OpenForward(params, fewRows);
        } else if (c.keptSelect_ && c.keptSelect_->Reading()) {
            rows = c.OpenDatabase().OpenForward(text, params, fewRows);
        } else {
            // The old statement and its text go before Prepare is called: if that throws, no
            // statement is left standing under a text it does not belong to.
            c.keptSelect_.reset();
            c.keptSelectText_.clear();
            c.keptSelect_ = c.OpenDatabase().Prepare(text);
            c.keptSelectText_ = text;
            rows = c.keptSelect_->OpenForward(params, fewRows);
        }
    } catch (const dao::Error& e) {
        if (keep) c.keptSelect_.reset();
        c.Raise(e);
    }
    // These two make the later checks work: MovePrevious and MoveLast refuse a forward-only
    // cursor, and RequireUpdatable refuses a read-only lock. They must come before Opened, after
    // which both calls would throw.
    put_CursorType(adOpenForwardOnly);
    put_LockType(adLockReadOnly);
    TakeNames(rows);
    rows_.clear();
    stream_.emplace(std::move(rows));
    Opened(activeConnection, source);
}

// Moves this same object on to the next result of its text and returns itself, not a new
// recordset, so the rows of the previous result are gone. After the last result it closes itself
// and returns null. A recordset read whole has no further result and closes too.
com::Ptr<Recordset> Recordset::NextRecordset() {
    RequireOpen();
    // Close() drops connection_, so a reference of its own keeps the connection alive for Raise
    // and for Opened.
    const com::Ptr<Connection> c = connection_;
    bool next = false;
    try {
        next = stream_ && stream_->NextResult();
    } catch (const dao::Error& e) {
        Close();
        c->Raise(e);
    }
    if (!next) {
        Close();
        return nullptr;
    }
    TakeNames(*stream_);
    Opened(c.Get(), source_);
    return com::Ptr<Recordset>(this);
}

void Recordset::TakeNotNullAnswer() {
    RequireOpen();
    if (!stream_) throw com::Error(adErrFeatureNotAvailable, "The recordset reads no text of several selects.");
    Connection& c = *connection_.Get();
    try {
        // The answer is read from the result the stream now stands on, so the caller must first
        // have reached the right one with NextRecordset.
        c.OpenDatabase().TakeNotNullAnswer(*stream_);
    } catch (const dao::Error& e) {
        c.Raise(e);
    }
}

std::string Recordset::Translated(Connection& c, const std::string& source) { return Translated(c, source, true); }

std::string Recordset::Translated(Connection& c, const std::string& source, bool askNotNull) {
    const sql::Dialect dialect = c.Dialect();
    sql::NotNullColumn notNull;
    // Only PostgreSQL needs to know about NOT NULL columns. With askNotNull the lookup may query
    // the database in the middle of the translation; without it, only known answers count.
    if (dialect == sql::Dialect::Postgres)
        notNull = dao::NullableWhenUnknown([&c, askNotNull](std::string_view table, std::string_view column) {
            dao::Database& db = c.OpenDatabase();
            return askNotNull ? db.NotNullColumn(table, column) : db.NotNullColumnKnown(table, column);
        });
    const sql::Translation t = sql::Translate(source, dialect, c.DefaultDatabase(), notNull);
    // Cleared before the result is looked at, so Errors() never mixes this opening with an earlier
    // failure.
    c.errors_.clear();
    if (!t.ok) {
        // A text that cannot be translated never reaches the driver, so a record is made here with
        // SQLSTATE 42000, the class for syntax errors, and callers find it in Errors() like a
        // driver failure.
        c.errors_.assign(1, ErrorRecord{com::E_FAIL, t.error, "42000"});
        throw com::Error(com::E_FAIL, t.error);
    }
    return t.text;
}

void Recordset::Opened(Connection* activeConnection, const std::string& source) {
    connection_ = com::Ptr<Connection>(activeConnection);
    source_ = source;
    // Table, key and column indexes belong to the previous source or result; kept over, they would
    // point Send at the wrong table or columns. An unset updatable_ makes FindBaseTable look
    // again.
    updatable_.reset();
    table_.clear();
    keyColumns_.clear();
    tableColumns_.reset();
    editMode_ = adEditNone;
    // With no rows this already is the end: 0 >= rows_.size() makes IsEOF() true.
    pos_ = 0;
    open_ = true;
}

void Recordset::Close() {
    RequireOpen();
    // Only an open edit stops a close. Under adLockBatchOptimistic even that does not, and changes
    // still pending are dropped with the rows without being sent.
    if (editMode_ != adEditNone && lockType_ != adLockBatchOptimistic)
        throw com::Error(com::Code(0x800A0C93),
                         "Operation is not allowed in this context: an edit is in progress; update or cancel it first.");
    open_ = false;
    rows_.clear();
    // The cursor may be reading a statement the connection keeps, so it goes before the reference
    // to the connection is given up below.
    stream_.reset();
    names_.clear();
    editMode_ = adEditNone;
    connection_ = nullptr;
}

bool Recordset::IsEOF() const {
    RequireOpen();
    if (stream_) return stream_->IsEOF();
    // kBof marks the place before the first row and is no index, so it is ruled out before the
    // comparison.
    return pos_ != kBof && pos_ >= rows_.size();
}

bool Recordset::IsBOF() const {
    RequireOpen();
    // On a stream, both ends at once mean an empty result. After a walk, pos_ is above 0 and only
    // IsEOF() is true.
    if (stream_) return pos_ == 0 && stream_->IsEOF();
    return pos_ == kBof || RecordCount() == 0;
}

long Recordset::RecordCount() const {
    RequireOpen();
    // How many rows a stream holds is not known until it has been read through, so -1 stands for
    // an unknown count.
    if (stream_) return -1;
    long n = 0;
    for (size_t i = 0; i < rows_.size(); ++i) n += Visible(i);
    return n;
}

void Recordset::EndEditBeforeMove() {
    // If this send fails it throws before the caller has changed pos_, so the recordset stays on
    // the edited row with the edit still open.
    if (editMode_ != adEditNone) Update();
}

void Recordset::MoveFirst() {
    // A stream may be asked for its first row while it is still on it. rows_ is empty then, so the
    // loop below does nothing.
    RequireOpen();
    // The rows already passed are gone.
    if (stream_ && pos_ > 0) throw com::Error(DB_E_CANTFETCHBACKWARDS, "Rowset does not support fetching backward.");
    EndEditBeforeMove();
    pos_ = 0;
    while (pos_ < rows_.size() && !Visible(pos_)) ++pos_;
}

void Recordset::MoveNext() {
    RequireOpen();
    if (IsEOF()) throw com::Error(adErrNoCurrentRecord, kNoRecordText);
    if (stream_) {
        stream_->MoveNext();
        ++pos_;
        return;
    }
    EndEditBeforeMove();
    // Steps at least once, since the current row is usually visible itself, then passes over rows
    // that Visible rejects. It ends at rows_.size(), which IsEOF() reports.
    do ++pos_;
    while (pos_ < rows_.size() && !Visible(pos_));
}

void Recordset::MovePrevious() {
    RequireOpen();
    if (cursorType_ == adOpenForwardOnly)
        throw com::Error(DB_E_CANTFETCHBACKWARDS, "Rowset does not support fetching backward.");
    if (pos_ == kBof) throw com::Error(adErrNoCurrentRecord, kNoRecordText);
    EndEditBeforeMove();
    // `p` stands one past the candidate row, so it can reach 0 without going below it. From row 3
    // with row 2 not visible: p goes 3, 2, and pos_ becomes 1. From row 0 it becomes kBof.
    size_t p = pos_ > rows_.size() ? rows_.size() : pos_;
    while (p > 0 && !Visible(p - 1)) --p;
    pos_ = p == 0 ? kBof : p - 1;
}

void Recordset::MoveLast() {
    RequireOpen();
    if (cursorType_ == adOpenForwardOnly)
        throw com::Error(DB_E_CANTFETCHBACKWARDS, "Rowset does not support fetching backward.");
    EndEditBeforeMove();
    // The loop leaves pos_ one past the last visible row, so one more step back is needed. With
    // three rows and the last not visible, pos_ goes 3, 2, then 1.
    pos_ = rows_.size();
    while (pos_ > 0 && !Visible(pos_ - 1)) --pos_;
    if (pos_ > 0) --pos_;
}

int Recordset::FieldCount() const {
    RequireOpen();
    return static_cast<int>(names_.size());
}

int Recordset::FieldIndex(const std::string& name) const {
    // Names are mostly asked for as the table spells them: a plain compare
    // first, which costs far less than folding both per column and row.
    for (size_t i = 0; i < names_.size(); ++i)
        if (names_[i] == name) return static_cast<int>(i);
    // Reached only when no column matches exactly, so with columns "ID" and "id", asking for "id"
    // gives the second. Among equal names the first one wins.
    for (size_t i = 0; i < names_.size(); ++i)
        if (IEquals(names_[i], name)) return static_cast<int>(i);
    return -1;
}

Field Recordset::Fields(int index) {
    RequireOpen();
    if (index < 0 || index >= FieldCount()) throw com::Error(adErrItemNotFound, kItemText);
    // A Field stands for a column, not a row: it reads whatever row is current when its value is
    // asked for, so it can be kept through a walk.
    return Field(this, index);
}

Field Recordset::Fields(const std::string& name) {
    RequireOpen();
    const int i = FieldIndex(name);
    if (i < 0) throw com::Error(adErrItemNotFound, kItemText);
    return Field(this, i);
}

// The reference points into rows_. AddNew and CancelUpdate may move or remove rows, so it must not
// be held across them.
Recordset::Row& Recordset::Current() {
    RequireOpen();
    if (pos_ == kBof || pos_ >= rows_.size() || !Visible(pos_)) throw com::Error(adErrNoCurrentRecord, kNoRecordText);
    return rows_[pos_];
}

const Recordset::Row& Recordset::Current() const { return const_cast<Recordset*>(this)->Current(); }

void Recordset::FindBaseTable() {
    if (updatable_) return;
    // Set before the work so that the early returns below leave a lasting "no" and the text is not
    // examined again for each edit.
    updatable_ = false;
    std::optional<std::string> table;
    for (const std::string& branch : UnionBranches(source_)) {
        std::string b = branch;
        // A trailing ORDER BY belongs to the union.
        const std::optional<std::string> name = BranchTable(b);
        // All branches must name the same table, whatever their case: a union of two selects on t
        // can be written back, one of t and u cannot, as a row would not tell where it came from.
        if (!name || (table && !IEquals(*table, *name))) return;
        table = name;
    }
    if (!table) return;
    table_ = *table;
    Connection& c = *connection_.Get();
    const bool sqlite = c.Dialect() == sql::Dialect::Sqlite;
    std::vector<std::string> keys;
    try {
        dao::Recordset k = sqlite
                               ? c.OpenDatabase().OpenRecordset(
                                     "select name from pragma_table_info(?) where pk > 0 order by pk", {Variant(table_)})
                               : c.OpenDatabase().OpenRecordset(
                                     "select a.attname from pg_index i join pg_attribute a on a.attrelid = i.indrelid "
                                     "and a.attnum = any(i.indkey) where i.indisprimary and i.indrelid = "
                                     "to_regclass(?)",
                                     {Variant(Lower(table_))});
        for (; !k.IsEOF(); k.MoveNext()) keys.push_back(k.Field(0).ToString());
    } catch (const dao::Error& e) {
        c.Raise(e);
    }
    // Without a key of its own among the columns read, every column finds the row.
    for (const std::string& k : keys) {
        const int i = FieldIndex(k);
        if (i < 0) {
            // With a key of (a, b) and only a among the columns read, finding the row by a alone
            // could reach several rows. The part found so far is dropped, and an empty keyColumns_
            // makes Send compare all the table's columns.
            keyColumns_.clear();
            break;
        }
        keyColumns_.push_back(i);
    }
    updatable_ = true;
}

// Gives the indexes of the columns read that belong to the base table. In `select a, 1 as x from
// t` only a qualifies; x in a where clause would name a column the table does not have. Looked up
// once and kept until the next Opened.
const std::vector<int>& Recordset::TableColumns() {
    if (tableColumns_) return *tableColumns_;
    Connection& c = *connection_.Get();
    std::vector<int> own;
    try {
        dao::Recordset k = c.Dialect() == sql::Dialect::Sqlite
                               ? c.OpenDatabase().OpenRecordset("select name from pragma_table_info(?)", {Variant(table_)})
                               : c.OpenDatabase().OpenRecordset(
                                     "select attname from pg_attribute where attrelid = to_regclass(?) and attnum > 0 "
                                     "and not attisdropped",
                                     {Variant(Lower(table_))});
        for (; !k.IsEOF(); k.MoveNext())
            if (const int i = FieldIndex(k.Field(0).ToString()); i >= 0) own.push_back(i);
    } catch (const dao::Error& e) {
        c.Raise(e);
    }
    // The catalog lists columns in its own order; sorted, the where clause follows the order of
    // the columns read.
    std::sort(own.begin(), own.end());
    // A table whose columns cannot be named: every column read.
    if (own.empty())
        for (size_t i = 0; i < names_.size(); ++i) own.push_back(static_cast<int>(i));
    tableColumns_ = std::move(own);
    return *tableColumns_;
}

void Recordset::RequireUpdatable() {
    RequireOpen();
    // The lock is checked first as it costs nothing, while FindBaseTable may have to query the
    // catalog.
    if (lockType_ == adLockReadOnly) throw com::Error(adErrFeatureNotAvailable, kNotUpdatableText);
    FindBaseTable();
    if (!*updatable_) throw com::Error(adErrFeatureNotAvailable, kNotUpdatableText);
}

void Recordset::AddNew() {
    RequireUpdatable();
    // An edit still open is finished first; if that fails, no row is added.
    if (editMode_ != adEditNone) Update();
    Row r;
    r.values.assign(names_.size(), Variant::Null());
    // Nothing is marked changed yet, so columns the caller does not set are left out of the insert
    // and the database fills in their defaults, although they read as null here.
    r.changed.assign(names_.size(), false);
    r.state = RowState::New;
    rows_.push_back(std::move(r));
    pos_ = rows_.size() - 1;
    editMode_ = adEditAdd;
}

void Recordset::Update() {
    RequireOpen();
    if (editMode_ == adEditNone) return;
    Row& row = Current();
    if (lockType_ == adLockBatchOptimistic) {
        // A new row stays New, so that UpdateBatch inserts it instead of updating it.
        if (row.state == RowState::Unchanged) row.state = RowState::Modified;
        row.pending = true;
    } else {
        // When this throws, editMode_ is left as it was: the caller can correct the value and call
        // Update again, or call CancelUpdate.
        Send(row);
    }
    editMode_ = adEditNone;
}

void Recordset::CancelUpdate() {
    RequireOpen();
    if (editMode_ == adEditAdd) {
        // The added row goes altogether, and the position moves to the last visible row, not to
        // the row that was current before AddNew.
        rows_.erase(rows_.begin() + static_cast<std::ptrdiff_t>(pos_));
        pos_ = rows_.size();
        while (pos_ > 0 && !Visible(pos_ - 1)) --pos_;
        if (pos_ > 0) --pos_;
    } else if (editMode_ == adEditInProgress) {
        // Undoes only the open edit. In batch mode, a value 1 set to 2 and updated, then set to 3
        // and cancelled, is 2 again and still pending.
        rows_[pos_] = saved_;
    }
    editMode_ = adEditNone;
}

void Recordset::Delete(long affect) {
    RequireUpdatable();
    if (affect != adAffectCurrent) throw com::Error(adErrInvalidArgument, kArgumentText);
    Row& row = Current();
    if (editMode_ == adEditAdd) {
        CancelUpdate();
        return;
    }
    // Unfinished changes are dropped first, so the row is deleted as it stood before the edit.
    if (editMode_ == adEditInProgress) row = saved_;
    editMode_ = adEditNone;
    if (row.state == RowState::New) {
        // Never sent: nothing to delete on the server.
        row.pending = false;
        row.state = RowState::Deleted;
        return;
    }
    const RowState before = row.state;
    row.state = RowState::Deleted;
    if (lockType_ == adLockBatchOptimistic) {
        row.pending = true;
        return;
    }
    try {
        Send(row);
    } catch (...) {
        // The row is still on the server, so its earlier state comes back and it can be used or
        // deleted again.
        row.state = before;
        throw;
    }
}

long Recordset::PendingCount() const {
    long n = 0;
    for (const Row& r : rows_) n += r.pending;
    return n;
}

void Recordset::UpdateBatch(long affect) {
    RequireOpen();
    if (affect != adAffectAll && affect != adAffectCurrent) throw com::Error(adErrInvalidArgument, kArgumentText);
    // Takes the open edit into the batch, so a value just put is sent along with the rest.
    if (editMode_ != adEditNone) Update();
    if (lockType_ != adLockBatchOptimistic || PendingCount() == 0) return;
    dao::Database& db = connection_->OpenDatabase();
    // A transaction the caller began is left for the caller to end. Otherwise the batch runs in
    // one of its own, so that it goes through whole or not at all.
    const bool own = !db.InTransaction();
    // Rows sent are marked so once the batch is through: with a transaction
    // of its own, a failure takes back what was sent, so every change stays held.
    std::vector<Row*> sent;
    try {
        if (own) connection_->BeginTrans();
        for (size_t i = 0; i < rows_.size(); ++i) {
            if (!rows_[i].pending || (affect != adAffectAll && i != pos_)) continue;
            // Consecutive new rows of one column set go as one statement: a
            // driver that parses each statement anew then parses once a group.
            if (affect == adAffectAll && rows_[i].state == RowState::New) {
                // A group holds at most kRowsPerInsert rows and breaks at a row that is not a
                // pending new one or sets other columns. Forty new rows set alike go as 16, 16 and
                // 8. Row order is kept, as only neighbours are joined.
                std::vector<Row*> group{&rows_[i]};
                while (i + group.size() < rows_.size() && group.size() < kRowsPerInsert) {
                    Row& next = rows_[i + group.size()];
                    if (!next.pending || next.state != RowState::New || next.changed != rows_[i].changed) break;
                    group.push_back(&next);
                }
                if (group.size() > 1) {
                    SendInserts(group, &sent);
                    // The loop's ++i adds the last step: a group of 3 starting at row 5 sets i to
                    // 7, and the next row looked at is 8.
                    i += group.size() - 1;
                    continue;
                }
            }
            Send(rows_[i], &sent);
        }
        if (own) connection_->CommitTrans();
        for (Row* row : sent) MarkSent(*row);
    } catch (...) {
        if (own) {
            // Beginning the transaction may be what failed, and then there is nothing to roll
            // back.
            if (db.InTransaction()) {
                try {
                    db.Rollback();
                } catch (const dao::Error&) {
                    // The failure being raised says more.
                }
            }
        } else {
            // In the caller's transaction the rows sent before the failure did go through, so they
            // are marked. Left pending, a second UpdateBatch would send them again, inserting new
            // rows twice.
            for (Row* row : sent) MarkSent(*row);
        }
        throw;
    }
}

// Runs a changing statement and returns the number of rows it changed. The connection keeps the
// last one prepared, so updating the same columns of many rows prepares once and then only binds
// new values.
long long Recordset::RunKept(Connection& c, const std::string& text, const std::vector<Variant>& params) {
    c.errors_.clear();
    NoteSent(text);
    try {
        if (!c.prepared_ || c.preparedText_ != text) {
            // The text is noted only after Prepare succeeds; if it throws, prepared_ is empty and
            // the next call prepares again.
            c.prepared_.reset();
            c.prepared_ = c.OpenDatabase().Prepare(text);
            c.preparedText_ = text;
        }
        return c.prepared_->Execute(params);
    } catch (const dao::Error& e) {
        // A statement that failed is not used again; the next call prepares a fresh one even for
        // the same text.
        c.prepared_.reset();
        c.Raise(e);
    }
}

// With `later`, the row is only noted and keeps its pending flag and state, so UpdateBatch can
// decide once the outcome is known. The pointers stay good because rows_ does not grow or shrink
// while a batch is sent.
void Recordset::MarkSent(Row& row, std::vector<Row*>* later) {
    if (later) {
        later->push_back(&row);
        return;
    }
    row.pending = false;
    // A deleted row keeps its state; made Unchanged it would come back into the walk.
    if (row.state == RowState::Deleted) return;
    row.state = RowState::Unchanged;
    row.Sent();
}

// Writes several new rows with one insert. All rows must set the same columns, since the column
// list comes from the first; UpdateBatch groups them that way. Two rows with a and b give `(a, b)
// values (?, ?), (?, ?)`, with the parameters in the order a, b of the first row, then a, b of the
// second.
void Recordset::SendInserts(const std::vector<Row*>& rows, std::vector<Row*>* sent) {
    Connection& c = *connection_.Get();
    const sql::Dialect dialect = c.Dialect();
    std::string cols, marks;
    std::vector<Variant> params;
    const Row& first = *rows.front();
    for (size_t i = 0; i < names_.size(); ++i) {
        if (!first.Changed(i)) continue;
        cols += (cols.empty() ? "" : ", ") + sql::QuoteName(names_[i], dialect);
        marks += marks.empty() ? "?" : ", ?";
    }
    if (cols.empty()) {
        // With no column set there is no column list to share, so each row goes through Send as
        // its own `default values` insert.
        for (Row* row : rows) Send(*row, sent);
        return;
    }
    std::string text = "insert into " + sql::QuoteName(table_, dialect) + " (" + cols + ") values ";
    for (size_t r = 0; r < rows.size(); ++r) {
        text += (r ? ", (" : "(") + marks + ")";
        for (size_t i = 0; i < names_.size(); ++i)
            if (first.Changed(i)) params.push_back(rows[r]->values[i]);
    }
    // One statement for the whole group: if it throws, none of its rows is marked as sent.
    RunKept(c, text, params);
    for (Row* row : rows) {
        MarkSent(*row, sent);
    }
}

// Writes one row as an insert, update or delete, according to its state. An update or delete must
// reach a row, or DB_E_ROWNOTFOUND is raised. With a key id and adCriteriaUpdCols, changing name
// from 'a' to 'b' in row 7 sends `set name = ? where id = ? and name = ?` with b, 7, a.
void Recordset::Send(Row& row, std::vector<Row*>* sent) {
    Connection& c = *connection_.Get();
    const sql::Dialect dialect = c.Dialect();
    const std::string table = sql::QuoteName(table_, dialect);
    std::string text;
    std::vector<Variant> params;
    // Without a key nothing else tells rows apart, so all the table's columns are compared
    // whatever the criteria say.
    const bool everyColumn = keyColumns_.empty() || updateCriteria_ == adCriteriaAllCols;
    // `asRead`: each column compared in the form the driver read it in (see
    // below), where the stored value may be of another type than its column's.
    auto where = [&](bool includeChanged, bool asRead, std::vector<Variant>& p) {
        std::vector<int> cols = keyColumns_;
        if (everyColumn) {
            // Not simply all columns read: a computed one does not exist in the table.
            cols = TableColumns();
        } else if (includeChanged && updateCriteria_ == adCriteriaUpdCols) {
            for (size_t i = 0; i < names_.size(); ++i)
                if (row.Changed(i) && std::find(cols.begin(), cols.end(), static_cast<int>(i)) == cols.end())
                    cols.push_back(static_cast<int>(i));
        }
        std::string w;
        for (int i : cols) {
            const Variant& v = row.Read()[static_cast<size_t>(i)];
            w += w.empty() ? " where " : " and ";
            const std::string name = sql::QuoteName(names_[static_cast<size_t>(i)], dialect);
            // In SQL `name = ?` is never true for a null, so the test is written out and takes no
            // parameter; adding one would shift the marks after it.
            if (v.IsNull() || v.IsEmpty()) {
                // As read, a text the column's type does not take is null too.
                w += asRead ? "(" + name + " is null or typeof(" + name + ") = 'text')" : name + " is null";
                continue;
            }
            if (v.Type() == vtDate && dialect == sql::Dialect::Sqlite) {
                // SQLite keeps timestamps as text in whatever form wrote them
                // ("… 02:00:00" or "… 02:00:00.000"): compare the instants.
                w += "julianday(" + name + ") = julianday(?)";
            } else if (asRead) {
                // The cast follows the type the value was read as. A 3.5 stored in an integer
                // column and read as 3 fails `= 3`, but cast to integer it matches.
                const VarType t = v.Type();
                const bool whole = t == vtInteger || t == vtLong || t == vtLongLong || t == vtBoolean;
                const bool real = t == vtSingle || t == vtDouble;
                w += whole ? "cast(" + name + " as integer) = ?"
                           : real ? "cast(" + name + " as real) = ?" : "cast(" + name + " as text) = ?";
            } else {
                w += name + " = ?";
            }
            p.push_back(v);
        }
        return w;
    };
    bool mustFind = true;
    bool update = false;
    if (row.state == RowState::New) {
        std::string cols, marks;
        for (size_t i = 0; i < names_.size(); ++i) {
            if (!row.Changed(i)) continue;
            cols += (cols.empty() ? "" : ", ") + sql::QuoteName(names_[i], dialect);
            marks += marks.empty() ? "?" : ", ?";
            params.push_back(row.values[i]);
        }
        text = cols.empty() ? "insert into " + table + " default values"
                            : "insert into " + table + " (" + cols + ") values (" + marks + ")";
        // An insert has no row to find, so a changed count of zero is not an error for it.
        mustFind = false;
    } else if (row.state == RowState::Deleted) {
        text = "delete from " + table;
    } else {
        std::string set;
        for (size_t i = 0; i < names_.size(); ++i) {
            if (!row.Changed(i)) continue;
            set += (set.empty() ? " set " : ", ") + sql::QuoteName(names_[i], dialect) + " = ?";
            params.push_back(row.values[i]);
        }
        // With no column changed there would be no set clause, so the row counts as sent without a
        // statement.
        if (set.empty()) {
            MarkSent(row, sent);
            return;
        }
        text = "update " + table + set;
        update = true;
    }
    // The statement without its where clause, for a second try.
    const size_t headLength = text.size(), headParams = params.size();
    // The rows that hold every value as read, where the table has no key.
    auto holding = [&](const std::string& w, const std::vector<Variant>& p) -> long long {
        try {
            dao::Recordset n = c.OpenDatabase().OpenRecordset("select count(*) from " + table + w, p);
            return n.IsEOF() ? 0 : n.Field(0).ToInt64();
        } catch (const dao::Error& e) {
            c.Raise(e);
        }
    };
    auto refuse = [&](const std::string& why) {
        // The driver reported no failure here, so the record is made by hand for callers who look
        // in Errors().
        c.errors_.assign(1, ErrorRecord{DB_E_ROWNOTFOUND, why, ""});
        throw com::Error(DB_E_ROWNOTFOUND, why);
    };
    auto twice = [](long long n) {
        return "Row cannot be located for updating: the table has no key, and " + std::to_string(n) +
               " rows hold the values it was read with.";
    };
    if (mustFind) {
        std::vector<Variant> p;
        // Built after the set clause, so its parameters follow the new values in the same order as
        // the marks in the text.
        const std::string w = where(update, false, p);
        // Without a key a change must not reach a second row that holds the same values.
        if (keyColumns_.empty()) {
            // Counted before anything is written: with two equal rows the change is refused while
            // both are still untouched.
            const long long n = holding(w, p);
            if (n > 1) refuse(twice(n));
        }
        text += w;
        params.insert(params.end(), p.begin(), p.end());
    }
    long long changed = RunKept(c, text, params);
    // SQLite hands a value over in its column's declared type (a status 3.5
    // of an integer column reads 3): without a key, the row is the one row
    // that holds every value as it was read.
    if (mustFind && changed == 0 && everyColumn && dialect == sql::Dialect::Sqlite) {
        std::vector<Variant> p;
        const std::string w = where(update, true, p);
        const long long n = holding(w, p);
        if (n > 1) refuse(twice(n));
        if (n == 1) {
            // Cuts the first where clause and its parameters off again and keeps the new values,
            // so only the way the row is found differs from the first try.
            text.resize(headLength);
            params.resize(headParams);
            params.insert(params.end(), p.begin(), p.end());
            changed = RunKept(c, text + w, params);
        }
    }
    // Another user may have changed or deleted the row in the meantime. Raising this instead of
    // passing over it makes UpdateBatch roll back a transaction of its own.
    if (mustFind && changed == 0)
        refuse("Row cannot be located for updating. Some values may have been changed since it was last read.");
    // Reached only once the statement has changed something or was an insert; on any failure above
    // the row keeps its state and its change.
    MarkSent(row, sent);
}

}  // namespace ado
