/*
 * Lets a select repeated within one engine call be answered from memory. KeepingCursor wraps the
 * live select and copies each row as next passes it; at the end it hands the list to the engine's
 * CallRows under the key. ReplayCursor walks such a list and opens the live select only when
 * another move or a write needs it. KeepResultRows fills the same kind of list straight from a
 * result set. Both ways of filling compare the call number and the write count before keeping, so
 * a list that may be out of date is dropped.
 */
#include "dataobjects/entities/KeptRowsCursors.h"

#include <utility>
#include <vector>

#include "dataobjects/core/DataEngine.h"

namespace tessor {

namespace {

class KeepingCursor final : public TableCursorBase {
public:
    KeepingCursor(std::unique_ptr<TableCursor<DictionaryTable>> own, DataEngine* engine, std::string key,
                  SL_TABLECACHE* cache)
        : own_(std::move(own)), engine_(engine), call_(engine ? engine->CurrentCall() : 0), key_(std::move(key)),
          cache_(cache), rows_(std::make_shared<KeptRows>()) {
        // The count is noted here and compared again in Finish; a write in between makes the
        // copies unfit to keep.
        rows_->writes = CallRows::Writes();
        // Without an engine call_ is 0 and rows_ goes at once, which is why Finish can use engine_
        // unchecked. An empty select is not kept either.
        if (call_ == 0 || own_->eof()) Stop();
        else CopyRow();
    }

    int first() override {
        Stop();
        return own_->first();
    }
    int last() override {
        Stop();
        return own_->last();
    }
    int next() override {
        // The select's own answer is returned unchanged, whether or not the rows are still being
        // kept.
        const int moved = own_->next();
        if (!rows_) return moved;
        if (!own_->eof()) CopyRow();
        else Finish();
        return moved;
    }
    int previous() override {
        Stop();
        return own_->previous();
    }
    int eof() override { return own_->eof(); }
    int change() override {
        Stop();
        return own_->change();
    }
    int update() override {
        Stop();
        return own_->update();
    }
    int insert() override {
        Stop();
        return own_->insert();
    }
    int del() override {
        Stop();
        return own_->del();
    }
    SL_TABLE* table() override { return own_->table(); }

private:
    void Stop() { rows_.reset(); }
    void CopyRow() {
        // A row that cannot be copied ends the keeping, since a list with a gap would replay as a
        // different answer.
        std::unique_ptr<DictionaryTable> row = own_->typed() ? CallRows::CopyRow(*own_->typed(), cache_) : nullptr;
        if (row) rows_->rows.push_back(std::move(row));
        else Stop();
    }
    // Kept only within the call the select ran in, and with no write since.
    void Finish() {
        CallRows* call = engine_->CurrentCall() == call_ ? engine_->KeptRows() : nullptr;
        // Moving key_ out is fine because this runs at most once: the Stop below clears rows_, and
        // next then returns before reaching Finish.
        if (call && rows_->writes == CallRows::Writes()) call->Keep(std::move(key_), std::move(rows_));
        Stop();
    }

    std::unique_ptr<TableCursor<DictionaryTable>> own_;
    DataEngine* engine_;
    std::uint64_t call_;
    std::string key_;
    SL_TABLECACHE* cache_;
    std::shared_ptr<KeptRows> rows_;  // null: nothing to keep
};

class ReplayCursor final : public TableCursorBase {
public:
    ReplayCursor(std::shared_ptr<const KeptRows> rows, std::unique_ptr<DictionaryTable> table, CursorOpener own)
        : rows_(std::move(rows)), table_(std::move(table)), open_(std::move(own)) {}

    int first() override {
        // table_ already holds the first row and KeptRowsCursor refuses empty lists, so this needs
        // no select.
        if (!own_ && at_ == 0) return 1;
        return Own() ? own_->first() : 0;
    }
    int last() override { return Own() ? own_->last() : 0; }
    int next() override {
        if (own_) return own_->next();
        if (at_ >= rows_->rows.size()) return 0;
        // An at_ equal to the size means the end. With 3 rows, next takes at_ to 1, 2 and 3; the
        // third call returns 0 and eof() then gives 1.
        if (++at_ == rows_->rows.size()) return 0;
        return table_->copy_row(rows_->rows[at_].get());
    }
    int previous() override { return Own() ? own_->previous() : 0; }
    int eof() override { return own_ ? own_->eof() : at_ >= rows_->rows.size() ? 1 : 0; }
    int change() override { return Own() ? own_->change() : 0; }
    int update() override { return Own() ? own_->update() : 0; }
    int insert() override { return Own() ? own_->insert() : 0; }
    int del() override { return Own() ? own_->del() : 0; }
    // Once the own select is open its table takes over, so a pointer taken earlier no longer
    // follows the cursor.
    SL_TABLE* table() override { return own_ ? own_->table() : table_.get(); }

private:
    // The collection's own select, moved on to the row this cursor stands on.
    bool Own() {
        if (own_) return true;
        bool found = false;
        own_ = open_(&found);
        if (!own_) return false;
        // Standing on row 2 takes two next calls; standing past the end walks the select to its
        // end as well.
        for (std::size_t i = 0; i < at_ && !own_->eof(); ++i) own_->next();
        return true;
    }

    std::shared_ptr<const KeptRows> rows_;
    std::unique_ptr<DictionaryTable> table_;
    CursorOpener open_;
    std::unique_ptr<TableCursorBase> own_;
    std::size_t at_ = 0;
};

}  // namespace

std::unique_ptr<TableCursorBase> KeepingRows(std::unique_ptr<TableCursor<DictionaryTable>> own, DataEngine* engine,
                                             std::string key, SL_TABLECACHE* cache) {
    if (!own) return nullptr;
    return std::make_unique<KeepingCursor>(std::move(own), engine, std::move(key), cache);
}

std::unique_ptr<TableCursorBase> KeptRowsCursor(std::shared_ptr<const KeptRows> rows, SL_TABLECACHE* cache,
                                                CursorOpener own) {
    if (!rows || rows->rows.empty()) return nullptr;
    // The replay overwrites this copy on each move, so the shared kept rows stay as they were
    // read.
    std::unique_ptr<DictionaryTable> table = CallRows::CopyRow(*rows->rows.front(), cache);
    if (!table) return nullptr;
    return std::make_unique<ReplayCursor>(std::move(rows), std::move(table), std::move(own));
}

std::shared_ptr<const KeptRows> KeepResultRows(SL_RESULTS& results, DataEngine* engine, std::uint64_t call,
                                               unsigned long writes, std::string key,
                                               const std::function<std::unique_ptr<DictionaryTable>()>& row,
                                               std::shared_ptr<SL_TABLECACHE> definition) {
    auto rows = std::make_shared<KeptRows>();
    rows->writes = writes;
    // Must be worked out before the move below empties definition.
    const bool inOrder = definition != nullptr;
    rows->definition = std::move(definition);
    for (;;) {
        std::unique_ptr<DictionaryTable> next = row();
        if (!next) return nullptr;
        const int read = inOrder ? results.fetch_in_order(*next) : results.fetch_into(*next);
        // A failed read discards the whole list; only 0, the end of the result, leads on to
        // keeping it.
        if (read < 0) return nullptr;
        if (read == 0) break;
        rows->rows.push_back(std::move(next));
    }
    CallRows* kept = engine && call && engine->CurrentCall() == call ? engine->KeptRows() : nullptr;
    if (!kept || rows->rows.empty() || rows->writes != CallRows::Writes()) return nullptr;
    // The pointer is copied, not moved, so the engine and the caller share one list.
    kept->Keep(std::move(key), rows);
    return rows;
}

}  // namespace tessor
