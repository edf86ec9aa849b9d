// The forward cursor: a result read a row at a time (a row array at a time where it can),
// several results of one text, and the cursors a database or a prepared statement opens.
#include "platform/dao/Dao.h"
#include "platform/dao/DaoInternal.h"

#include <sql.h>
#include <sqlext.h>

#include <algorithm>
#include <exception>
#include <utility>

namespace dao {

struct ForwardCursor::Impl {
    std::shared_ptr<Database::Handles> connection;  // outlives the statement
    // Its own, or a kept statement's, which a cursor left before its end closes.
    std::shared_ptr<Stmt> st;
    std::vector<ParamBuffer> bufs;
    std::vector<std::string> names;
    std::vector<Kind> kinds;
    // The current row as cells, and the Variants made of them so far.
    std::vector<Recordset::Cell> cells;
    std::vector<Variant> others;
    std::vector<Variant> made;
    std::vector<char> isMade;
    bool eof = true;
    // A text of several statements: at a result's end the next is looked
    // for at once (so that the statement closes after the last), and held
    // for NextResult with a failure of its statement.
    bool results = false, more = false;
    std::exception_ptr failed;
    explicit Impl(std::shared_ptr<Database::Handles> c);
    Impl(std::shared_ptr<Database::Handles> c, std::shared_ptr<Stmt> kept)
        : connection(std::move(c)), st(std::move(kept)) {}
    ~Impl() {
        if ((!eof || more) && st) CloseResult(*st);
    }
    Impl(const Impl&) = delete;
    Impl& operator=(const Impl&) = delete;
    void Next() {
        std::fill(isMade.begin(), isMade.end(), 0);
        CellSink sink{cells, others};
        eof = kinds.empty() || !FetchRow(*st, kinds, sink);
        if (!eof) return;
        if (!results) return CloseResult(*st);
        EndBlock(*st);
        const SQLRETURN rc = SQLMoreResults(st->h);
        more = rc != SQL_NO_DATA;
        if (Ok(rc)) return;
        if (more) {
            try {
                Fail(SQL_HANDLE_STMT, st->h, "reading the next result");
            } catch (const Error&) {
                failed = std::current_exception();
            }
        }
        CloseResult(*st);
    }
    // The next result of a text of several statements, on its first row.
    bool NextResult() {
        while (!eof) Next();
        if (failed) {
            more = false;
            std::rethrow_exception(std::exchange(failed, nullptr));
        }
        if (!more) return false;
        more = false;
        names.clear();
        kinds.clear();
        Start();
        return true;
    }
    const Variant& Value(size_t c) {
        if (!isMade[c]) {
            made[c] = MakeValue(cells[c], others);
            isMade[c] = 1;
        }
        return made[c];
    }
    // The rows of the statement just run, from its first on.
    void Start() {
        DescribeColumns(*st, names, kinds);
        BeginBlock(*st, kinds);
        cells.resize(kinds.size());
        made.resize(kinds.size());
        isMade.assign(kinds.size(), 0);
        Next();
        if (!kinds.empty()) NoteRowsHeld(1);
    }
};

ForwardCursor::ForwardCursor() = default;
ForwardCursor::ForwardCursor(std::unique_ptr<Impl> impl) : impl_(std::move(impl)) {}
ForwardCursor::~ForwardCursor() = default;
ForwardCursor::ForwardCursor(ForwardCursor&&) noexcept = default;
ForwardCursor& ForwardCursor::operator=(ForwardCursor&&) noexcept = default;

bool ForwardCursor::IsEOF() const { return !impl_ || impl_->eof; }

bool ForwardCursor::NextResult() { return impl_ && impl_->NextResult(); }

void ForwardCursor::MoveNext() {
    if (!IsEOF()) impl_->Next();
}

int ForwardCursor::FieldCount() const { return impl_ ? static_cast<int>(impl_->names.size()) : 0; }

const std::string& ForwardCursor::FieldName(int index) const {
    if (index < 0 || index >= FieldCount()) throw RuntimeError(ItemNotFound, "Item not found in this collection.");
    return impl_->names[static_cast<size_t>(index)];
}

int ForwardCursor::FieldIndex(const std::string& name) const {
    if (!impl_) throw RuntimeError(ItemNotFound, "Item not found in this collection: " + name);
    return static_cast<int>(ColumnOf(impl_->names, name));
}

const Variant& ForwardCursor::Field(int index) const {
    if (index < 0 || index >= FieldCount()) throw RuntimeError(ItemNotFound, "Item not found in this collection.");
    if (IsEOF()) throw RuntimeError(NoCurrentRecord, "No current record.");
    return impl_->Value(static_cast<size_t>(index));
}

bool ForwardCursor::Number(int index, double& out) const {
    if (index < 0 || index >= FieldCount() || IsEOF()) return false;
    return NumberOf(impl_->cells[static_cast<size_t>(index)], out);
}

const Variant& ForwardCursor::Field(const std::string& name) const { return Field(FieldIndex(name)); }

ForwardCursor::Impl::Impl(std::shared_ptr<Database::Handles> c)
    : connection(std::move(c)), st(std::make_shared<Stmt>(connection->dbc)) {}

ForwardCursor Database::OpenForward(const std::string& sql, const std::vector<Variant>& params, bool fewRows) {
    return OpenForward(sql, params, fewRows, false);
}

ForwardCursor Database::OpenForwardResults(const std::string& sql) { return OpenForward(sql, {}, true, true); }

ForwardCursor Database::OpenForward(const std::string& sql, const std::vector<Variant>& params, bool fewRows,
                                    bool results) {
    auto impl = std::make_unique<ForwardCursor::Impl>(h_);
    impl->results = results;
    ReadyOnce(*impl->st, *h_, sql, params);
    {
        const StreamedStart streamed(*h_, fewRows);
        ExecuteOnce(*impl->st, params, impl->bufs);
    }
    impl->Start();
    return ForwardCursor(std::move(impl));
}

ForwardCursor Statement::OpenForward(const std::vector<Variant>& params, bool fewRows) {
    if (Reading()) throw RuntimeError(InvalidOperation, "The statement's rows are being read.");
    auto impl = std::make_unique<ForwardCursor::Impl>(impl_->connection, impl_->main);
    {
        const StreamedStart streamed(*impl_->connection, fewRows);
        ExecutePrepared(*impl->st, params, impl->bufs);
    }
    impl->Start();
    return ForwardCursor(std::move(impl));
}

}  // namespace dao
