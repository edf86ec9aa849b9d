/*
 * Keeps the entries in a vector that fixes their order, with a hash map from folded key to vector
 * index for lookup by key. Each change to the vector must leave the map in step: an append adds
 * one entry, while an insertion in the middle or a removal shifts later positions and rebuilds the
 * map through Reindex. Positions are 1-based at the interface and 0-based inside.
 */
#include "platform/oleaut/Collection.h"

#include "platform/oleaut/TextCase.h"

std::string Collection::Fold(const std::string& key) { return textcase::Fold(key); }

void Collection::Reindex() {
    keys_.clear();
    for (size_t i = 0; i < items_.size(); ++i)
        if (!items_[i].key.empty()) keys_[Fold(items_[i].key)] = i;
}

void Collection::Add(const Variant& item, const std::string& key, long before, long after) {
    // Checked before anything is changed, so a duplicate key leaves the collection as it was.
    if (!key.empty() && keys_.count(Fold(key))) throw RuntimeError(vberr::KeyInUse);
    size_t pos = items_.size();
    // Zero means not given, and before wins when both are set. Before 2 inserts at index 1, after
    // 2 at index 2.
    if (before) {
        if (before < 1 || before > Count()) throw RuntimeError(vberr::InvalidCall);
        pos = static_cast<size_t>(before - 1);
    } else if (after) {
        if (after < 1 || after > Count()) throw RuntimeError(vberr::InvalidCall);
        pos = static_cast<size_t>(after);
    }
    items_.insert(items_.begin() + static_cast<long>(pos), Entry{item, key});
    // True only for an append, where no existing index moves.
    if (pos == items_.size() - 1) {
        if (!key.empty()) keys_[Fold(key)] = pos;
    } else {
        Reindex();
    }
}

const Variant& Collection::Item(long index) const {
    if (index < 1 || index > Count()) throw RuntimeError(vberr::SubscriptRange);
    return items_[static_cast<size_t>(index - 1)].value;
}

Variant& Collection::Item(long index) {
    if (index < 1 || index > Count()) throw RuntimeError(vberr::SubscriptRange);
    return items_[static_cast<size_t>(index - 1)].value;
}

const Variant& Collection::Item(const std::string& key) const {
    auto it = keys_.find(Fold(key));
    if (it == keys_.end()) throw RuntimeError(vberr::InvalidCall);
    return items_[it->second].value;
}

bool Collection::Exists(const std::string& key) const { return keys_.count(Fold(key)) != 0; }

const std::string& Collection::KeyAt(long index) const {
    if (index < 1 || index > Count()) throw RuntimeError(vberr::SubscriptRange);
    return items_[static_cast<size_t>(index - 1)].key;
}

long Collection::IndexOfKey(const std::string& key) const {
    auto it = keys_.find(Fold(key));
    // Zero can mean absent because real positions start at 1.
    return it == keys_.end() ? 0 : static_cast<long>(it->second + 1);
}

void Collection::Remove(long index) {
    if (index < 1 || index > Count()) throw RuntimeError(vberr::SubscriptRange);
    items_.erase(items_.begin() + (index - 1));
    Reindex();
}

void Collection::Remove(const std::string& key) {
    long i = IndexOfKey(key);
    if (!i) throw RuntimeError(vberr::InvalidCall);
    Remove(i);
}

void Collection::Clear() {
    items_.clear();
    keys_.clear();
}
