#pragma once
// The ordered collection: 1-based, values of any kind, each optionally under a
// unique key compared without regard to case.
#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

#include "platform/oleaut/Variant.h"

class Collection : public Object {
public:
    long Count() const { return static_cast<long>(items_.size()); }
    // Adds at the end, or before/after a 1-based position. A duplicate key
    // raises error 457; a position out of range error 5.
    void Add(const Variant& item, const std::string& key = {}, long before = 0, long after = 0);
    // By 1-based position (error 9 when out of range) or by key (error 5 when absent).
    const Variant& Item(long index) const;
    Variant& Item(long index);
    const Variant& Item(const std::string& key) const;
    const Variant& operator()(long index) const { return Item(index); }
    bool Exists(const std::string& key) const;
    // The key of a position ("" when it has none).
    const std::string& KeyAt(long index) const;
    // Position of a key, 0 when absent.
    long IndexOfKey(const std::string& key) const;
    void Remove(long index);
    void Remove(const std::string& key);
    void Clear();

    // Iteration over the values in order.
    struct Entry {
        Variant value;
        std::string key;
    };
    std::vector<Entry>::const_iterator begin() const { return items_.begin(); }
    std::vector<Entry>::const_iterator end() const { return items_.end(); }

private:
    static std::string Fold(const std::string& key);
    void Reindex();
    std::vector<Entry> items_;
    std::unordered_map<std::string, size_t> keys_;  // folded key -> 0-based index
};
using CollectionRef = std::shared_ptr<Collection>;
