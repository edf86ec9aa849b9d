#pragma once
// Rows a select of the dictionary's tables gave within one call of the engine
// (IEngineCalls), kept so that the same select asked again within the call
// is answered from them instead of the server. Each kept row is an exact copy
// of the select's row (copy_row) in a table of the same definition, opened
// without a statement. What is kept within a call (these rows, the numbers
// kept with the connection) is not handed out after a write the libraries
// send (Writes); none are kept outside a call or after it. README.md beside
// this file says what holds.
#include <cstddef>
#include <deque>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "dataobjects/core/Dictionary.h"

namespace tessor {

struct KeptRows {
    // The definition the rows were read in, where it is not the one their
    // collection's select keeps: it outlives them.
    std::shared_ptr<SL_TABLECACHE> definition;
    std::vector<std::unique_ptr<DictionaryTable>> rows;
    unsigned long writes = 0;  // Writes() when the select ran
};

class CallRows {
public:
    // The recorders a text reads ahead of the one asked, at most (their rows
    // and their channel rows, two lists each).
    static constexpr std::size_t kMostRecordersAhead = 32;
    // The lists of the last few selects (a download asks again soon or
    // never) and of the recorders read ahead.
    static constexpr std::size_t kMostLists = 8 + 2 * kMostRecordersAhead;

    // The rows kept under the key; null when none are, or a write came since.
    std::shared_ptr<const KeptRows> Find(const std::string& key) const;
    void Keep(std::string key, std::shared_ptr<const KeptRows> rows);
    void Clear() { kept_.clear(); }

    // The writes sent through the storage library or ADO, on any connection
    // of the process, and the transactions they ended, so far.
    static unsigned long Writes();
    // An exact copy of the source's current row in a new table of the same
    // definition (connection, cache and description as the source was made
    // with); null when it cannot be made.
    static std::unique_ptr<DictionaryTable> CopyRow(DictionaryTable& source, SL_TABLECACHE* cache);

    // A number kept with the connection for its open call (keep_call_number),
    // answered while no write came since it was kept.
    static bool FindNumber(SL_CONNECT* connection, const std::string& key, long* value);
    static void KeepNumber(SL_CONNECT* connection, const std::string& key, long value);

private:
    std::deque<std::pair<std::string, std::shared_ptr<const KeptRows>>> kept_;
};

}  // namespace tessor
