// The event classes' departures: selections by category, type, status and
// command (bound values), the message cut to its column, and the log's own
// insert cursor.
#include "dataobjects/entities/Events.gen.h"

#include <algorithm>

#include "dataobjects/core/Query.h"
#include "dataobjects/entities/RowStatements.h"

namespace tessor {

namespace {

// The longest start of a UTF-8 text of whole characters within n bytes.
std::string WholeCharactersWithin(const std::string& text, size_t n) {
    size_t end = std::min(n, text.size());
    while (end > 0 && end < text.size() && (static_cast<unsigned char>(text[end]) & 0xC0) == 0x80) --end;
    return text.substr(0, end);
}

}  // namespace

// A message that does not fit its column's buffer (its size counts the
// terminator) is cut to what fits, never inside a character.
HRESULT EventLog::Transfer(TableCursorBase* cursor, bool save) {
    if (save && cursor && cursor->table()) {
        Variant& message = Columns()[EventLogRecordColumns::uimessage];
        const size_t size = cursor->table()->get_size(6);
        if (message.IsString() && size > 0 && message.RawString().size() >= size)
            message = Variant(WholeCharactersWithin(message.RawString(), size - 1));
    }
    return TransferColumns(cursor, save);
}

// An unpositioned table for IIterator::AddNew.
std::unique_ptr<TableCursorBase> EventLogs::OpenInsertCursor(int mode) {
    std::unique_ptr<EventLogRecord> table = OpenTableRecord<EventLogRecord>(*this, mode);
    if (!table) return nullptr;
    return std::make_unique<TableCursor<EventLogRecord>>(std::move(table));
}

}  // namespace tessor
