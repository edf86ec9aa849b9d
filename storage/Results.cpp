// The later results of one text of several selects, read over the
// statement's handle into tables the caller opened.
#include <strings.h>

#include <cstring>
#include <string>
#include <vector>

#include "storage/Internal.h"
#include "storage/TableDef.h"
#include "storage/slresults.h"

// Reads the results that follow the first one of a statement, a result and a row at a time.
// next_result moves on and drops the column map; the first table fetch after it builds the map
// from the column names, and later rows reuse it. fetch_number takes a single number without a
// table. Fetches answer 1 for a row, 0 at the end and -1 when the row cannot be taken. SL_RESULTS
// shares ownership of the statement, so the handle stays alive while it reads.
int sl_sends_selects_together(SL_CONNECT* connection) {
    return connection && connection->is_connected() && connection->body()->dialect == sql::Dialect::Postgres ? 1 : 0;
}

// The result is null when there is no cache, nothing resolved or no probe kept. The returned
// pointer is a further owner, so the statement stays alive even if the cache lets go of it.
std::shared_ptr<SL_STATEMENT> sl_kept_probe(SL_TABLECACHE* cache) {
    SL_TABLECACHE::Resolved* r = cache ? cache->resolved() : nullptr;
    return r ? r->probe : nullptr;
}

SL_RESULTS::SL_RESULTS(std::shared_ptr<SL_STATEMENT> statement) : statement_(std::move(statement)) {}
SL_RESULTS::~SL_RESULTS() = default;

// Answers 0 both at the end of the results and on a failure; the failure is also reported through
// check_result.
int SL_RESULTS::next_result() {
    SQLHSTMT h = statement_ ? statement_->get_hstmt() : SQL_NULL_HSTMT;
    if (!h) return 0;
    // The first result's reader bound its columns for a block of rows: the
    // next result is read a row and a column at a time.
    statement_->unbind_cols();
    // With one row per fetch, SQLGetData reads the row SQLFetch has just reached, without a
    // position to set first.
    if (!statement_->set_rowset(1, 0)) return 0;
    // The map belongs to one result. Left in place, it would send the next result's columns to the
    // wrong fields whenever the column counts agree.
    map_.clear();
    const SQLRETURN rc = SQLMoreResults(h);
    if (rc == SQL_NO_DATA) return 0;
    if (!SQL_SUCCEEDED(rc)) {
        statement_->check_result(rc, 0);
        return 0;
    }
    // A result without columns counts here too; MapColumns refuses it later because its column
    // count is 0.
    return 1;
}

// Sets map_[i] to the 1-based result column for the table's 0-based column i. On false the map may
// be half filled, so the caller has to clear it.
bool SL_RESULTS::MapColumns(SL_TABLE& table, bool inOrder) {
    SQLHSTMT h = statement_->get_hstmt();
    SQLSMALLINT count = 0;
    if (!SQL_SUCCEEDED(SQLNumResultCols(h, &count)) || count <= 0) return false;
    std::vector<std::string> names;
    for (SQLUSMALLINT rc = 1; rc <= static_cast<SQLUSMALLINT>(count); ++rc) {
        char name[256] = {};
        SQLSMALLINT length = 0;
        if (!SQL_SUCCEEDED(SQLColAttribute(h, rc, SQL_DESC_NAME, name, sizeof name, &length, nullptr))) return false;
        names.emplace_back(name);
    }
    // Arrays and groups spread over several result columns: not taken here.
    if (table.get_numfields() != table.get_numcols()) return false;
    // ODBC columns count from 1, so 0 can mark a table column that has no match yet.
    map_.assign(table.get_numcols(), 0);
    if (inOrder && names.size() != table.get_numcols()) return false;
    for (unsigned short i = 0; i < table.get_numcols(); ++i) {
        const char* own = table.get_colname(i);
        if (!own || std::strchr(own, '%')) return false;
        if (inOrder) {
            // Position decides here and the name only confirms it: "orders.id" accepts a result
            // column "id" in the same place. Two columns named "id" from different tables
            // therefore do not clash.
            const char* dot = std::strrchr(own, '.');
            if (strcasecmp(names[i].c_str(), dot ? dot + 1 : own) != 0) return false;
            map_[i] = static_cast<unsigned short>(i + 1);
            continue;
        }
        for (size_t rc = 0; rc < names.size(); ++rc) {
            // By name, the table's own name is compared whole, without cutting a qualifier. Result
            // columns may come in any order, and extra ones are ignored.
            if (strcasecmp(names[rc].c_str(), own) != 0) continue;
            if (map_[i]) return false;  // two of one name
            map_[i] = static_cast<unsigned short>(rc + 1);
        }
        if (!map_[i]) return false;
    }
    return true;
}

int SL_RESULTS::fetch_into(SL_TABLE& table) { return Fetch(table, false); }
int SL_RESULTS::fetch_in_order(SL_TABLE& table) { return Fetch(table, true); }

// Each call consumes one row and reads its first column. A NULL gives -1 like a failure, but
// without a diagnostic.
int SL_RESULTS::fetch_number(double* value) {
    SQLHSTMT h = statement_ ? statement_->get_hstmt() : SQL_NULL_HSTMT;
    if (!h || !value) return -1;
    const SQLRETURN fetched = SQLFetch(h);
    if (fetched == SQL_NO_DATA) return 0;
    SQLLEN ind = 0;
    // A failed fetch passes its own code on, so the one check below reports either failure.
    const SQLRETURN r = SQL_SUCCEEDED(fetched) ? SQLGetData(h, 1, SQL_C_DOUBLE, value, sizeof *value, &ind) : fetched;
    if (!SQL_SUCCEEDED(r)) {
        statement_->check_result(r, 0);
        return -1;
    }
    return ind == SQL_NULL_DATA ? -1 : 1;
}

int SL_RESULTS::Fetch(SL_TABLE& table, bool inOrder) {
    SQLHSTMT h = statement_ ? statement_->get_hstmt() : SQL_NULL_HSTMT;
    if (!h) return -1;
    // The map is reused while its size equals the table's column count, so one result has to be
    // read into tables of one layout and with one kind of fetch.
    if (map_.size() != table.get_numcols() && !MapColumns(table, inOrder)) {
        // A failed mapping can leave a map of full size with zeros in it, which the size test
        // above would take for finished.
        map_.clear();
        return -1;
    }
    const SQLRETURN fetched = SQLFetch(h);
    if (fetched == SQL_NO_DATA) return 0;
    if (!SQL_SUCCEEDED(fetched)) {
        statement_->check_result(fetched, 0);
        return -1;
    }
    for (unsigned short i = 0; i < table.get_numcols(); ++i) {
        const short type = table.get_coltype(i);
        const SQLUSMALLINT rc = map_[i];
        SQLLEN ind = 0;
        if (type == SL_C_CHAR) {
            // A text whole, in pieces; one its own select would cut or keep
            // apart from the row is left to that select.
            std::string text;
            // Each SQLGetData on the same column continues after the last piece, at most 1023
            // bytes and a terminator. A text of 1500 bytes gives 1023 bytes with ind 1500, then
            // 477 with ind 477, which ends the loop.
            char piece[1024];
            for (;;) {
                const SQLRETURN r = SQLGetData(h, rc, SQL_C_CHAR, piece, sizeof piece, &ind);
                if (r == SQL_NO_DATA) break;
                if (!SQL_SUCCEEDED(r)) {
                    statement_->check_result(r, 0);
                    return -1;
                }
                if (ind == SQL_NULL_DATA) break;
                const bool cut = ind == SQL_NO_TOTAL || static_cast<size_t>(ind) >= sizeof piece;
                text.append(piece, cut ? sizeof piece - 1 : static_cast<size_t>(ind));
                if (!cut) break;
            }
            if (ind == SQL_NULL_DATA) {
                if (!table.set_null(i)) return -1;
                continue;
            }
            // get_size includes the terminator, so a size of 10 takes 9 characters. An embedded
            // zero is refused because set receives a C string and would stop there.
            if (text.size() + 1 > table.get_size(i) || text.find('\0') != std::string::npos) return -1;
            if (!table.set(i, SL_C_CHAR, text.c_str())) return -1;
            continue;
        }
        if (type == SL_C_WCHAR || type == SL_C_BINARY || type == SL_C_RAW || type == SL_C_VARIANT) return -1;
        alignas(8) char value[64] = {};
        // The value buffer holds 64 bytes; a wider column refuses the row before anything is read
        // into it.
        if (table.get_size(i) > sizeof value) return -1;
        const SQLRETURN r = SQLGetData(h, rc, type, value, sizeof value, &ind);
        if (!SQL_SUCCEEDED(r)) {
            statement_->check_result(r, 0);
            return -1;
        }
        if (!(ind == SQL_NULL_DATA ? table.set_null(i) : table.set(i, type, value))) return -1;
    }
    return 1;
}
