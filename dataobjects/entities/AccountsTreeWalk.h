#pragma once
// Reading the customer → account → recorder → channel tree one level at a
// time instead of one collection at a time.
//
// A walk of customers (or of one customer's accounts, or of one account's
// recorders) knows a condition that every account below it meets. The
// records its cursor loads pass the walk on to their child collections. When
// a second child collection of one level opens in the walk, one select reads
// that level for every parent in the walk, ordered by parent key, and each
// child collection from then on moves over its parent's rows of it (a
// window) instead of running its own select. A collection asked out of
// order, while another window is open, for an updatable cursor, or after
// any write since the select (CallRows::Writes) runs its own
// select, so what a client reads never differs; a level that missed twice
// stops sharing. A window that is written through, moved back or started
// over continues on its own select at the same row.
#include <cstdint>
#include <functional>
#include <memory>
#include <set>
#include <string>

#include "dataobjects/framework/Dbo.h"

namespace tessor {

class SharedLevel;

struct TreeWalk {
    // scope: a condition of this code's own making over the aliases a
    // (account) and c (customer), as the account select and the recorder
    // join have them.
    explicit TreeWalk(std::string scope);
    const std::string scope;
    const std::shared_ptr<SharedLevel> accounts, recorders, channels, allChannels;
};

// Opens a cursor (found: a row is current); null when it cannot.
using CursorOpener = std::function<std::unique_ptr<TableCursorBase>(bool* found)>;
// Opens the level's select for every parent of the walk and names the
// column of the parent key in its rows.
using LevelOpener = std::function<std::unique_ptr<TableCursorBase>(unsigned short* parentColumn)>;

// The cursor of a collection in a walk: the rows of parent from the level
// when it can serve them, else the collection's own. mode is the cursor's
// open mode (only 0 is served by a level); the cursor carries the walk.
std::unique_ptr<TableCursorBase> OpenInWalk(const std::shared_ptr<TreeWalk>& walk,
                                            const std::shared_ptr<SharedLevel>& level, std::int32_t parent, int mode,
                                            const CursorOpener& own, const LevelOpener& shared, bool* found);

// A cursor of the collection's own carrying the walk (null stays null).
std::unique_ptr<TableCursorBase> WithWalk(const std::shared_ptr<TreeWalk>& walk,
                                          std::unique_ptr<TableCursorBase> cursor);

// The walk a cursor belongs to; null for a cursor outside any walk.
std::shared_ptr<TreeWalk> WalkOf(TableCursorBase* cursor);

}  // namespace tessor
