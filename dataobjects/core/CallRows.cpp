/*
 * Answers repeated selects and numbers from kept copies for as long as the process's write count
 * equals the one stored with them. Any write counted in between makes them all stale, whichever
 * table it touched.
 */
#include "dataobjects/core/CallRows.h"

#include "platform/ado/Ado.h"
#include "platform/dao/Writes.h"
#include "storage/sulkan3.h"

namespace tessor {

// A stale list stays in the queue until it is replaced, pushed out or cleared. The rows pointer is
// read without a test, so Keep must not be given null.
std::shared_ptr<const KeptRows> CallRows::Find(const std::string& key) const {
    for (const auto& [k, rows] : kept_)
        if (k == key) return rows->writes == Writes() ? rows : nullptr;
    return nullptr;
}

void CallRows::Keep(std::string key, std::shared_ptr<const KeptRows> rows) {
    for (auto it = kept_.begin(); it != kept_.end(); ++it)
        if (it->first == key) {
            kept_.erase(it);
            break;
        }
    // The old list of the same key is gone by now, so renewing a key in a full queue of 72 does
    // not push out another one.
    if (kept_.size() >= kMostLists) kept_.pop_front();
    kept_.emplace_back(std::move(key), std::move(rows));
}

// ADO's writes go through the database layer too: counted twice, which only
// compares unequal sooner.
unsigned long CallRows::Writes() { return sl_statement_counts().writes + ado::WritesSent() + dao::WritesSent(); }

namespace {
std::string WritesKey(const std::string& key) { return key + " (writes)"; }
}  // namespace

// The count is kept as a second number beside the value, and the value is fetched only once that
// count matches.
bool CallRows::FindNumber(SL_CONNECT* connection, const std::string& key, long* value) {
    long writes = 0;
    return connection && connection->get_call_number(WritesKey(key).c_str(), &writes) &&
           static_cast<unsigned long>(writes) == Writes() && connection->get_call_number(key.c_str(), value);
}

void CallRows::KeepNumber(SL_CONNECT* connection, const std::string& key, long value) {
    if (!connection) return;
    connection->keep_call_number(key.c_str(), value);
    connection->keep_call_number(WritesKey(key).c_str(), static_cast<long>(Writes()));
}

std::unique_ptr<DictionaryTable> CallRows::CopyRow(DictionaryTable& source, SL_TABLECACHE* cache) {
    // With the source's cache the definition is the resolved one: no probe.
    if (!cache) return nullptr;
    auto row = std::make_unique<DictionaryTable>(source.get_connect(), cache, source.Description(), 0);
    if (!row->Open(SL_OPEN_ONDEMAND) || !row->copy_row(&source)) return nullptr;
    return row;
}

}  // namespace tessor
