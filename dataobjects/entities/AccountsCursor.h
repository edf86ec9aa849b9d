#pragma once
// The cursor of accounts: it moves over the select that joins each account
// with its customer, and writes through a table record on Account itself
// (the join cannot be written). Change and insert only note the mode; update
// copies every account column the database's version has from the select's
// work row into the row of the same aid (or a new row) of Account; del
// deletes that row.
#include <cstdint>
#include <memory>
#include <string>

#include "dataobjects/core/Records.h"
#include "dataobjects/framework/Dbo.h"

namespace tessor {

// Opens the join with the statement on the connection in the mode; null
// when it does not open.
std::unique_ptr<AccountRecord> OpenAccountSelect(SL_CONNECT* connection, const std::string& statement, int mode);

// Table Account under the bare column names of the account record (the
// join's qualified names cannot be written), in the same order.
class AccountTable : public TableRecord {
public:
    explicit AccountTable(SL_CONNECT* connection);
};

class AccountCursor final : public TableCursorBase {
public:
    AccountCursor(std::unique_ptr<AccountRecord> select, SL_CONNECT* connection)
        : select_(std::move(select)), connection_(connection) {}
    ~AccountCursor() override;

    int first() override { return CursorFirst(select_.get()); }
    int last() override { return CursorLast(select_.get()); }
    int next() override { return CursorNext(select_.get()); }
    int previous() override { return CursorPrevious(select_.get()); }
    int eof() override { return CursorEof(select_.get()); }
    int change() override {
        mode_ = kChange;
        return 1;
    }
    int insert() override;
    int update() override;
    int del() override;
    SL_TABLE* table() override { return select_.get(); }

private:
    enum Mode { kNone, kChange, kInsert };
    // The table Account, opened for writing on first use.
    AccountTable* UpdateTable();
    // The aid of the select's current row, false when it cannot be read.
    bool CurrentAid(std::int32_t* aid);

    std::unique_ptr<AccountRecord> select_;
    std::unique_ptr<AccountTable> update_;
    SL_CONNECT* connection_;
    Mode mode_ = kNone;
};

}  // namespace tessor
