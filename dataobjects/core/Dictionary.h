#pragma once
// The data dictionary: how the tables of the ID database look and which
// table and column plays each role, as the main database's configuration rows
// describe them (DictionaryLayout.h), and the reads built on it.
//
// API for the engine (it owns one dictionary, made on first request):
//   DataDictionary dict(slot0, version);   // reads "configuration"; reading
//                                          // errors go to the toolkit's error box
//   dict.Valid(), dict.Layout()            // test Valid() before any use
//   DictionaryQuery(mode, &found, slot0, dict, {…selection…}, log line)
//   CollectDictionaryIds(slot0, dict, account, key)
//   DictionaryRowsByIds(mode, &found, slot1, cache, slot0, dict, account, key, noFlag)
//   DictionaryRowsByIdsInRange(mode, loadDays, slot1, cache, slot0, &dict, account, key, start, end, &found)
// The ID tables live in the main database, so statements name them as they
// stand. Values of the caller reach the server as bound parameters; names
// come from the dictionary, which admits only plain identifiers.
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "dataobjects/core/DaylightSavings.h"
#include "dataobjects/core/DictionaryLayout.h"
#include "storage/sltable.h"

namespace tessor {

class DataDictionary {
public:
    // Reads the configuration rows on the connection (slot 0); each reading
    // error is shown once in the toolkit's error box and leaves it invalid.
    DataDictionary(SL_CONNECT* connection, std::int32_t version);
    // From a description read elsewhere.
    explicit DataDictionary(DictionaryLayout layout) : layout_(std::move(layout)) {}

    bool Valid() const { return layout_.valid; }
    const DictionaryLayout& Layout() const { return layout_; }
    std::int32_t Pulses() const { return layout_.pulses; }
    std::int32_t ImportZone() const { return layout_.importZone; }

private:
    DictionaryLayout layout_;
};

// A table whose columns come from a description. With kDictionaryQuery the
// columns are named "table.column" and `text` is the select that gives them.
inline constexpr std::uint32_t kDictionaryQuery = SL_DEF_QUERY;

class DictionaryTable : public SL_TABLE {
public:
    DictionaryTable(SL_CONNECT* connection, SL_TABLECACHE* cache, const DictionaryTableDescription& description,
                    std::uint32_t flags, const char* text = nullptr);
    ~DictionaryTable();
    bool Open(std::uint32_t mode);
    // The value of column i in the current row (its first element for an
    // array); null before Open.
    void* Value(unsigned short column) const {
        return column < values_.size() ? values_[column] : nullptr;
    }
    const DictionaryTableDescription& Description() const { return description_; }

private:
    DictionaryTableDescription description_;
    std::vector<std::string> names_;
    std::unique_ptr<SL_COLINFOHEADER> header_;
    std::string text_;
    std::vector<void*> values_;
};

// What DictionaryQuery selects by; the first given wins, in this order.
struct DictionarySelection {
    std::int32_t group = -1;
    std::int32_t account = -1;
    std::int32_t key = -1;
    const char* recorderId = nullptr;   // recorder.recid
    const char* entityClass = nullptr;  // recorder.entityclass
    std::int32_t entityId = -1;         // through EntityStream
    double date = -1.0;                 // with entityId: the stream in force then
    const char* where = nullptr;        // the caller's own condition, as it stands
    bool byAccount = false;             // ordered by recorder.aid before the link column
};

// The recorder rows (role 26) joined with their recorder, account and
// customer, in link-column order; null on any failure (and with both account
// and key given). `found`: whether a row can be read.
std::unique_ptr<DictionaryTable> DictionaryQuery(std::uint32_t mode, bool* found, SL_CONNECT* connection,
                                                 const DataDictionary& dictionary, const DictionarySelection& select,
                                                 const LogLine& log = nullptr);

// The select DictionaryQuery reads a recorder key's rows with, and the one
// DictionaryRowsByIds reads its channel rows with (as the channel table's
// own select sends it); empty when the dictionary lacks what they need.
std::string DictionaryKeyQueryText(const DictionaryLayout& layout, std::int32_t key);
std::string DictionaryKeyChannelsText(const DictionaryLayout& layout, std::int32_t key, bool noFlagCondition);
// The same with the key written as SQL: a number or RecorderKeyOfIdText's subselect.
std::string DictionaryKeyQueryText(const DictionaryLayout& layout, const std::string& key);
std::string DictionaryKeyChannelsText(const DictionaryLayout& layout, const std::string& key, bool noFlagCondition);
// The rid of the recorder whose recid is the text (of the account, unless
// -1), as a subselect in PostgreSQL's words: the first row the server gives,
// as `select * from Recorder where recid = ?` would; none when none has it.
// Empty when PlainTextLiteral refuses the text: bind it apart.
std::string RecorderKeyOfIdText(std::string_view recid, std::int32_t account);

struct DictionaryIdList {
    std::vector<std::int32_t> ids;
    std::vector<std::int32_t> timeIds;  // the recorder's timeid, -1 without one
    std::string text;                   // "1, 2, 3"
};

// The link ids of the account's or key's recorder rows; null without rows.
std::unique_ptr<DictionaryIdList> CollectDictionaryIds(SL_CONNECT* connection, const DataDictionary& dictionary,
                                                       std::int32_t account, std::int32_t key);

// The list of a recorder key whose dictionary row the caller has read: the
// key its one link id (a recorder's rows link by its key), its zone unknown.
std::unique_ptr<DictionaryIdList> RecorderKeyAsFound(std::int32_t key);

// The channel rows (role 11) of those ids on the ID connection, ordered by
// recorder id and channel number; null when there are none to ask for, more
// than 300 ids or 2000 characters of them.
std::unique_ptr<DictionaryTable> DictionaryRowsByIds(std::uint32_t mode, bool* found, SL_CONNECT* idConnection,
                                                     SL_TABLECACHE* cache, SL_CONNECT* connection,
                                                     const DataDictionary& dictionary, std::int32_t account,
                                                     std::int32_t key, bool noFlagCondition);

// The channel rows (role 11) of every recorder whose row of the recorder
// join (aliases ri, r, a, c as DictionaryQuery has them) meets the scope, a
// condition of the caller's own code, ordered by recorder id and channel
// number: one statement for the channels of many recorders.
std::unique_ptr<DictionaryTable> DictionaryRowsInScope(std::uint32_t mode, bool* found, SL_CONNECT* idConnection,
                                                       SL_TABLECACHE* cache, const DataDictionary& dictionary,
                                                       const std::string& scope, bool noFlagCondition);

// The interval rows (role 3) of the account's or key's recorders whose time
// lies from 4 days 13 hours before `start` to as long after `end`, ordered by
// time, recorder and channel. The table is opened, positioned and freed
// again: the answer is 0 in every case, `found` whether a row was there.
// `loadDays` lets the caller's day collection load its day index first.
int DictionaryRowsByIdsInRange(std::uint32_t mode, const std::function<void()>& loadDays, SL_CONNECT* idConnection,
                               SL_TABLECACHE* cache, SL_CONNECT* connection, const DataDictionary* dictionary,
                               std::int32_t account, std::int32_t key, double start, double end, bool* found);

// "{ts 'yyyy-mm-dd hh:mm:ss'}".
std::string TimestampLiteral(double date);

// An id text written into a text of several selects, where values cannot be
// bound: 'text' only for letters, digits, space and "_-.,:/#@+" up to 255
// bytes, not ending in a space, else nothing and the caller binds it in a
// select of its own. No
// quote, backslash, '?', brace, dollar or semicolon can reach the driver's or
// the server's reading of the text, whatever their settings.
std::optional<std::string> PlainTextLiteral(std::string_view text);

}  // namespace tessor
