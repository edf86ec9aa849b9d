#pragma once
// An ordered set of profiles, each optionally under a unique key compared
// without regard to case. It is what the document, its broadcasts and the
// forms pass between them: typed, so no caller casts a Variant back to a
// profile. Where a caller is handed the general Collection, ToCollection and
// FromCollection convert at that boundary.
#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

#include "platform/oleaut/Collection.h"

class clsLoadshape;
using clsLoadshapeRef = std::shared_ptr<clsLoadshape>;

class ProfileSet {
public:
    ProfileSet() = default;
    ProfileSet(std::initializer_list<clsLoadshapeRef> profiles);

    long Count() const { return static_cast<long>(items_.size()); }
    bool Empty() const { return items_.empty(); }
    // Adds at the end; a null profile raises error 91, a key already in the set 457.
    void Add(const clsLoadshapeRef& profile, const std::string& key = {});
    // Adds under the profile's own Key.
    void AddKeyed(const clsLoadshapeRef& profile);
    // By 1-based position (error 9 out of range) or by key (error 5 when absent).
    const clsLoadshapeRef& Item(long index) const;
    const clsLoadshapeRef& Item(const std::string& key) const;
    // The profile under the key; null when absent.
    clsLoadshapeRef Find(const std::string& key) const;
    bool Exists(const std::string& key) const;
    bool Contains(const clsLoadshape* profile) const;
    // Removes the entry of the key (error 5 when absent) or of the profile (no-op when absent).
    void Remove(const std::string& key);
    void Remove(const clsLoadshape* profile);
    void Clear();

    // Iteration over the profiles in order.
    std::vector<clsLoadshapeRef>::const_iterator begin() const { return items_.begin(); }
    std::vector<clsLoadshapeRef>::const_iterator end() const { return items_.end(); }

    // A new Collection of Variants holding the same profiles under the same keys.
    CollectionRef ToCollection() const;
    // The profiles of a Collection, under its keys; an item that is not a
    // profile raises error 13.
    static ProfileSet FromCollection(const Collection& items);
    static ProfileSet FromCollection(const CollectionRef& items);

private:
    void Reindex();
    std::vector<clsLoadshapeRef> items_;
    std::vector<std::string> keys_;
    std::unordered_map<std::string, size_t> index_;  // folded key -> 0-based position
};
