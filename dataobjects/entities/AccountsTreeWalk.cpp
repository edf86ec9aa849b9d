#include "dataobjects/entities/AccountsTreeWalk.h"

#include "dataobjects/core/CallRows.h"
#include "storage/sltable.h"
#include "storage/sulkan3.h"

namespace tessor {

namespace {

// Misses after which a level stops sharing: a walk out of key order would
// otherwise pay for the level's select and its own selects too.
constexpr int kMostMisses = 2;

unsigned long Writes() { return CallRows::Writes(); }

}  // namespace

class SharedLevel {
public:
    // The parent key of the current row: false past the end, -1 for NULL.
    bool CurrentKey(std::int32_t* key) {
        if (!rows_ || rows_->eof()) return false;
        SL_TABLE* t = rows_->table();
        *key = -1;
        if (t && !t->is_null(column_)) t->get(column_, SL_C_SLONG, key);
        return true;
    }

    int requests = 0;
    int misses = 0;
    bool busy = false;  // a window stands on the rows
    unsigned long writes = 0;
    std::unique_ptr<TableCursorBase> rows_;
    unsigned short column_ = 0;
    std::set<std::int32_t> passed;  // parents whose rows the select went past
};

namespace {

class TreeCursor final : public TableCursorBase {
public:
    TreeCursor(std::shared_ptr<TreeWalk> walk, std::unique_ptr<TableCursorBase> own)
        : walk_(std::move(walk)), own_(std::move(own)), ended_(true) {}
    TreeCursor(std::shared_ptr<TreeWalk> walk, std::shared_ptr<SharedLevel> level, std::int32_t parent,
               CursorOpener open, bool any)
        : walk_(std::move(walk)), level_(std::move(level)), parent_(parent), open_(std::move(open)), ended_(!any) {
        if (any) level_->busy = true;
    }
    ~TreeCursor() override { Leave(); }

    int first() override {
        if (!own_ && moved_ == 0) return ended_ ? 0 : 1;
        return Own() ? own_->first() : 0;
    }
    int last() override { return Own() ? own_->last() : 0; }
    int next() override {
        if (own_) return own_->next();
        if (ended_) return 0;
        level_->rows_->next();
        ++moved_;
        std::int32_t key = -1;
        if (!level_->CurrentKey(&key) || key != parent_) Leave();
        return ended_ ? 0 : 1;
    }
    int previous() override { return Own() ? own_->previous() : 0; }
    int eof() override { return own_ ? own_->eof() : ended_ ? 1 : 0; }
    int change() override { return Own() ? own_->change() : 0; }
    int update() override { return Own() ? own_->update() : 0; }
    int insert() override { return Own() ? own_->insert() : 0; }
    int del() override { return Own() ? own_->del() : 0; }
    SL_TABLE* table() override {
        if (own_) return own_->table();
        return level_ && level_->rows_ ? level_->rows_->table() : nullptr;
    }

    const std::shared_ptr<TreeWalk>& walk() const { return walk_; }

private:
    // The window gives the level's rows back; the rest of its parent's rows
    // are passed over.
    void Leave() {
        if (ended_ || !level_) return;
        ended_ = true;
        level_->busy = false;
        level_->passed.insert(parent_);
    }
    // Continues on the collection's own select at the window's row.
    bool Own() {
        if (own_) return true;
        if (!open_) return false;
        Leave();
        bool found = false;
        own_ = open_(&found);
        if (!own_) return false;
        for (long i = 0; i < moved_ && !own_->eof(); ++i) own_->next();
        return true;
    }

    std::shared_ptr<TreeWalk> walk_;
    std::shared_ptr<SharedLevel> level_;
    std::int32_t parent_ = -1;
    CursorOpener open_;
    std::unique_ptr<TableCursorBase> own_;
    long moved_ = 0;
    bool ended_;
};

std::unique_ptr<TableCursorBase> OwnCursor(const std::shared_ptr<TreeWalk>& walk, const CursorOpener& own,
                                           bool* found) {
    return WithWalk(walk, own(found));
}

}  // namespace

TreeWalk::TreeWalk(std::string s)
    : scope(std::move(s)),
      accounts(std::make_shared<SharedLevel>()),
      recorders(std::make_shared<SharedLevel>()),
      channels(std::make_shared<SharedLevel>()),
      allChannels(std::make_shared<SharedLevel>()) {}

std::unique_ptr<TableCursorBase> WithWalk(const std::shared_ptr<TreeWalk>& walk,
                                          std::unique_ptr<TableCursorBase> cursor) {
    if (!cursor || !walk) return cursor;
    return std::make_unique<TreeCursor>(walk, std::move(cursor));
}

std::shared_ptr<TreeWalk> WalkOf(TableCursorBase* cursor) {
    auto* c = dynamic_cast<TreeCursor*>(cursor);
    return c ? c->walk() : nullptr;
}

std::unique_ptr<TableCursorBase> OpenInWalk(const std::shared_ptr<TreeWalk>& walk,
                                            const std::shared_ptr<SharedLevel>& level, std::int32_t parent, int mode,
                                            const CursorOpener& own, const LevelOpener& shared, bool* found) {
    *found = false;
    SharedLevel& l = *level;
    if (mode != 0 || parent == -1 || l.misses >= kMostMisses || l.busy) return OwnCursor(walk, own, found);
    if (l.rows_ && Writes() != l.writes) {
        // Rows read before a write may be old: this parent reads its own, a
        // later one the level again.
        l.rows_.reset();
        l.passed.clear();
        l.requests = 0;
        ++l.misses;
    }
    // One parent alone reads only its own rows.
    if (++l.requests < 2 || l.misses >= kMostMisses) return OwnCursor(walk, own, found);
    if (!l.rows_) {
        l.writes = Writes();
        l.rows_ = shared(&l.column_);
        if (!l.rows_) {
            l.misses = kMostMisses;
            return OwnCursor(walk, own, found);
        }
    }
    if (l.passed.count(parent)) {
        ++l.misses;
        return OwnCursor(walk, own, found);
    }
    std::int32_t key = -1;
    while (l.CurrentKey(&key) && key < parent) {
        if (key != -1) l.passed.insert(key);
        l.rows_->next();
    }
    // Rows are ordered by parent key and none of this parent's was passed:
    // they stand here or there are none.
    *found = l.CurrentKey(&key) && key == parent;
    return std::make_unique<TreeCursor>(walk, level, parent, own, *found);
}

}  // namespace tessor
