#include "dataobjects/entities/AccountsCursor.h"

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "dataobjects/core/Query.h"
#include "storage/sulkan3.h"

namespace tessor {

namespace {

// The account record's columns without their "account." prefix.
const RecordClass& AccountTableClass() {
    static const RecordClass cls = [] {
        static std::vector<std::string> names;
        static std::vector<ColumnDecl> columns;
        const RecordClass* join = FindRecordClass("AccountRecord");
        const auto bare = [](const char* n) -> std::string {
            const char* dot = n ? std::strchr(n, '.') : nullptr;
            return dot ? dot + 1 : (n ? n : "");
        };
        names.reserve(2 * join->columns.size());
        for (const ColumnDecl& c : join->columns) {
            names.push_back(bare(c.name));
            names.push_back(bare(c.oracleName));
        }
        for (size_t i = 0; i < join->columns.size(); ++i) {
            ColumnDecl c = join->columns[i];
            c.name = names[2 * i].c_str();
            c.oracleName = join->columns[i].oracleName ? names[2 * i + 1].c_str() : nullptr;
            columns.push_back(c);
        }
        return RecordClass{"AccountTable", "Account", columns, true, nullptr};
    }();
    return cls;
}

}  // namespace

AccountTable::AccountTable(SL_CONNECT* connection) : TableRecord(AccountTableClass(), connection, nullptr) {}

std::unique_ptr<AccountRecord> OpenAccountSelect(SL_CONNECT* connection, const std::string& statement, int mode) {
    if (!connection) return nullptr;
    auto table = std::make_unique<AccountRecord>(connection, nullptr, statement.c_str());
    if (!table->Open(static_cast<std::uint32_t>(mode & 3))) return nullptr;
    // The open may already stand on the first row of the statement it ran to
    // learn the columns; running it again would double the cost of a read.
    if (!table->can_get()) table->all();
    return table;
}

AccountCursor::~AccountCursor() {
    update_.reset();
    select_.reset();
}

int AccountCursor::insert() {
    // A new account starts from an empty row, not from the one the cursor stands on.
    if (select_) select_->insert(0);
    mode_ = kInsert;
    return 1;
}

AccountTable* AccountCursor::UpdateTable() {
    if (update_) return update_.get();
    if (!connection_) return nullptr;
    auto table = std::make_unique<AccountTable>(connection_);
    if (!table->Open(1)) return nullptr;
    update_ = std::move(table);
    return update_.get();
}

bool AccountCursor::CurrentAid(std::int32_t* aid) {
    return select_ && !select_->is_null(AccountRecordColumns::aid) &&
           select_->get(AccountRecordColumns::aid, SL_C_SLONG, aid);
}

int AccountCursor::update() {
    const Mode mode = mode_;
    mode_ = kNone;
    if (mode == kNone || !select_) return 0;
    AccountTable* target = UpdateTable();
    std::int32_t aid = 0;
    if (!target || !CurrentAid(&aid)) return 0;
    if (mode == kChange) {
        if (!TableFindByKey(*target, {aid}) || !target->can_get() || !target->change(2)) return 0;
    } else if (!target->insert(4)) {
        return 0;
    }
    // Both declare the columns the database's version has, in the same order:
    // a column a newer version brings stays as the table has it.
    const unsigned short n = std::min(select_->DeclaredCount(), target->DeclaredCount());
    for (unsigned short i = 0; i < n; ++i)
        if (!target->set(i, select_.get(), i)) target->set_null(i);
    return target->update();
}

int AccountCursor::del() {
    AccountTable* target = UpdateTable();
    std::int32_t aid = 0;
    if (!target || !CurrentAid(&aid)) return 0;
    if (!TableFindByKey(*target, {aid}) || !target->can_get()) return 0;
    return target->del();
}

}  // namespace tessor
