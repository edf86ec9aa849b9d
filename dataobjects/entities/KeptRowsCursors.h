#pragma once
// Cursors of a collection's select within the engine's call
// (core/CallRows.h): one that keeps the rows its select gives, and one that
// answers the same select again from them.
#include <cstdint>
#include <functional>
#include <memory>
#include <string>

#include "dataobjects/core/CallRows.h"
#include "dataobjects/entities/AccountsTreeWalk.h"
#include "dataobjects/framework/Dbo.h"
#include "storage/slresults.h"

namespace tessor {

class DataEngine;

// The collection's own cursor, which copies each row it stands on. When it
// has gone from the first row to the end by next alone, within the call it
// was opened in, the rows are kept under the key; any other move or a write
// keeps nothing. Null stays null.
std::unique_ptr<TableCursorBase> KeepingRows(std::unique_ptr<TableCursor<DictionaryTable>> own, DataEngine* engine,
                                             std::string key, SL_TABLECACHE* cache);

// The kept rows (at least one) one after another in a table of their own.
// Any move but next, or any write, goes on on the collection's own select
// (`own`) at the same row, as the select would have answered.
std::unique_ptr<TableCursorBase> KeptRowsCursor(std::shared_ptr<const KeptRows> rows, SL_TABLECACHE* cache,
                                                CursorOpener own);

// The rows of the current result of a text of several selects, kept under
// the key as a walk of the keyed select by next would keep them: each read
// into a new table `row` makes (open, of the definition that select's table
// has), kept within the engine's call `call` and only while CallRows::Writes()
// is still `writes`, what it was before the text ran. A result without rows,
// or with a row that does not read as that select would read it, keeps nothing.
// Rows of a definition of their own (`definition`, a join's, whose columns
// may share a name) are read column by column in order. The rows kept, or null.
std::shared_ptr<const KeptRows> KeepResultRows(SL_RESULTS& results, DataEngine* engine, std::uint64_t call,
                                               unsigned long writes, std::string key,
                                               const std::function<std::unique_ptr<DictionaryTable>()>& row,
                                               std::shared_ptr<SL_TABLECACHE> definition = nullptr);

}  // namespace tessor
