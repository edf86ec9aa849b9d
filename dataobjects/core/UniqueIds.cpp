#include "dataobjects/core/UniqueIds.h"

#include <sql.h>
#include <sqlext.h>

#include <limits>

#include "storage/sulkan3.h"

namespace tessor {

namespace {

constexpr std::int32_t kFirstId = 10000;

// A statement with two 32-bit integer parameters, run once. Run directly, not
// prepared: on PostgreSQL a prepare costs a round trip of its own and another
// to drop the plan, which doubles the time of an allocation.
struct Statement2 {
    SL_STATEMENT s;
    SQLINTEGER v[3];
    long ind[3] = {};
    int n;
    Statement2(SL_CONNECT* c, std::int32_t first, std::int32_t second) : s(c, 0, 1, 0), v{first, second, 0}, n(2) {}
    Statement2(SL_CONNECT* c, std::int32_t first, std::int32_t second, std::int32_t third)
        : s(c, 0, 1, 0), v{first, second, third}, n(3) {}
    bool Run(const char* sql) {
        // The texts hold no conversions: formatting leaves them as they are.
        if (!s.get_hstmt()) return false;
        for (int i = 0; i < n; ++i)
            if (!s.bind_param(static_cast<unsigned short>(i + 1), SQL_PARAM_INPUT, SQL_C_SLONG, SQL_INTEGER, 0, 0,
                              &v[i], 0, &ind[i]))
                return false;
        return s.execute_direct(sql);
    }
};

enum class Outcome { Reserved, InsertFailed, Failed };

// Whether the table number has a counter row; a failed read counts as one,
// so that nothing is inserted over it.
bool HasCounter(SL_CONNECT* c, std::int32_t table) {
    SL_STATEMENT read(c, 0, 1, 0);
    SQLINTEGER uid = table;
    long uidInd = 0;
    if (!read.get_hstmt() || !read.bind_param(1, SQL_PARAM_INPUT, SQL_C_SLONG, SQL_INTEGER, 0, 0, &uid, 0, &uidInd) ||
        !read.execute_direct("SELECT uid FROM uniqueid WHERE uid = ?"))
        return true;
    const bool found = read.fetch(SQL_FETCH_NEXT);
    read.end(0);
    return found;
}

// Raises the counter of the table number by count where the block fits below
// the largest id; how many rows it changed, or -1 when the statement failed.
long Raise(SL_CONNECT* c, std::int32_t table, std::int32_t count) {
    // A block that would run past the largest id is refused and the counter
    // kept: SQLite would store the sum as a 64-bit number, and handing out
    // ids that wrap to negative ones would give rows keys of other rows.
    Statement2 raise(c, count, table, std::numeric_limits<std::int32_t>::max() - count);
    if (!raise.Run("UPDATE uniqueid SET next = next + ? WHERE uid = ? AND next <= ?")) return -1;
    return static_cast<long>(raise.s.get_numrows());
}

// The first id of the block just raised: the counter less the count.
Outcome ReadRaised(SL_CONNECT* c, std::int32_t table, std::int32_t count, std::int32_t* first) {
    SL_STATEMENT read(c, 0, 1, 0);
    SQLINTEGER uid = table;
    long uidInd = 0;
    SQLINTEGER next = 0;
    long nextInd = 0;
    if (!read.get_hstmt() || !read.bind_param(1, SQL_PARAM_INPUT, SQL_C_SLONG, SQL_INTEGER, 0, 0, &uid, 0, &uidInd) ||
        !read.execute_direct("SELECT next FROM uniqueid WHERE uid = ?") || !read.fetch(SQL_FETCH_NEXT) ||
        !read.get_data(1, SQL_C_SLONG, &next, sizeof next, &nextInd) || nextInd == SQL_NULL_DATA)
        return Outcome::Failed;
    read.end(0);
    *first = next - count;
    return Outcome::Reserved;
}

Outcome TryOnce(SL_CONNECT* c, std::int32_t table, std::int32_t count, std::int32_t* first) {
    long changed = Raise(c, table, count);
    if (changed == 1) return ReadRaised(c, table, count, first);
    // More than one row for a table number is a damaged counter table.
    if (changed != 0) return Outcome::Failed;
    if (HasCounter(c, table)) {
        // Another caller may have inserted the row since the raise looked:
        // raise again; a row that still takes no block has its ids used up.
        changed = Raise(c, table, count);
        return changed == 1 ? ReadRaised(c, table, count, first) : Outcome::Failed;
    }
    Statement2 insert(c, table, kFirstId + count);
    if (!insert.Run("INSERT INTO uniqueid (uid, next) VALUES (?, ?)")) return Outcome::InsertFailed;
    *first = kFirstId;
    return Outcome::Reserved;
}

void EndOwnTransaction(SL_CONNECT* c) {
    c->transact(4);
    c->transact(1);
}

}  // namespace

bool InCallersTransaction(SL_CONNECT* c) {
    SQLUINTEGER autocommit = SQL_AUTOCOMMIT_ON;
    const SQLRETURN rc = SQLGetConnectAttr(static_cast<SQLHDBC>(c->get_hdbc()), SQL_ATTR_AUTOCOMMIT, &autocommit,
                                           SQL_IS_UINTEGER, nullptr);
    return SQL_SUCCEEDED(rc) && autocommit == SQL_AUTOCOMMIT_OFF;
}

std::int32_t AllocateUniqueIds(SL_CONNECT* c, std::int32_t table, std::int32_t count) {
    // uid is a 16-bit column; the first block must not run past the id range.
    if (!c || !c->is_connected() || table < 1 || table > std::numeric_limits<std::int16_t>::max() || count < 1 ||
        count > std::numeric_limits<std::int32_t>::max() - kFirstId)
        return -1;
    if (InCallersTransaction(c)) {
        // Part of the caller's transaction: a failed statement may have spoilt
        // it (PostgreSQL refuses all else after one), so no second try here.
        std::int32_t first = -1;
        return TryOnce(c, table, count, &first) == Outcome::Reserved ? first : -1;
    }
    for (int attempt = 0; attempt < 2; ++attempt) {
        if (!c->transact(2)) {
            c->transact(1);
            return -1;
        }
        std::int32_t first = -1;
        const Outcome outcome = TryOnce(c, table, count, &first);
        if (outcome == Outcome::Reserved) {
            if (c->transact(3)) {
                c->transact(1);
                return first;
            }
            EndOwnTransaction(c);
            return -1;
        }
        EndOwnTransaction(c);
        // Another caller inserted the row first: it is there now.
        if (outcome == Outcome::Failed) return -1;
    }
    return -1;
}

}  // namespace tessor
