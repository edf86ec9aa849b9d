/*
 * Keeps shared profiles in insertion order with an optional key for each. The vectors items_ and
 * keys_ run in parallel, and index_ maps a case-folded key to a position in them. Adding appends
 * to both vectors and records the position of a keyed entry, while removing erases from both and
 * rebuilds the index, since later positions have shifted. Conversions to and from Collection carry
 * the same keys.
 */
#include "app/model/ProfileSet.h"

#include "app/model/clsLoadshape.h"
#include "platform/oleaut/RuntimeError.h"
#include "platform/oleaut/TextCase.h"

namespace {
[[noreturn]] void raise(long number) { throw RuntimeError(number, RuntimeError::StandardDescription(number)); }
}  // namespace

ProfileSet::ProfileSet(std::initializer_list<clsLoadshapeRef> profiles) {
    for (const auto& p : profiles) Add(p);
}

// Both checks run before anything changes, so a refused profile leaves the set as it was. An empty
// key is not indexed, so several entries may go without one.
void ProfileSet::Add(const clsLoadshapeRef& profile, const std::string& key) {
    if (!profile) raise(vberr::ObjectVarNotSet);
    if (!key.empty()) {
        std::string folded = textcase::Fold(key);
        if (index_.count(folded)) raise(vberr::KeyInUse);
        // The size before the push is the 0-based position the profile is about to take.
        index_.emplace(std::move(folded), items_.size());
    }
    items_.push_back(profile);
    keys_.push_back(key);
}

void ProfileSet::AddKeyed(const clsLoadshapeRef& profile) {
    if (!profile) raise(vberr::ObjectVarNotSet);
    Add(profile, profile->Key);
}

const clsLoadshapeRef& ProfileSet::Item(long index) const {
    if (index < 1 || index > Count()) raise(vberr::SubscriptRange);
    return items_[static_cast<size_t>(index - 1)];
}

const clsLoadshapeRef& ProfileSet::Item(const std::string& key) const {
    auto it = index_.find(textcase::Fold(key));
    if (it == index_.end()) raise(vberr::InvalidCall);
    return items_[it->second];
}

clsLoadshapeRef ProfileSet::Find(const std::string& key) const {
    auto it = index_.find(textcase::Fold(key));
    return it == index_.end() ? nullptr : items_[it->second];
}

bool ProfileSet::Exists(const std::string& key) const { return index_.count(textcase::Fold(key)) > 0; }

bool ProfileSet::Contains(const clsLoadshape* profile) const {
    for (const auto& p : items_)
        if (p.get() == profile) return true;
    return false;
}

void ProfileSet::Remove(const std::string& key) {
    auto it = index_.find(textcase::Fold(key));
    if (it == index_.end()) raise(vberr::InvalidCall);
    const size_t at = it->second;
    items_.erase(items_.begin() + static_cast<std::ptrdiff_t>(at));
    keys_.erase(keys_.begin() + static_cast<std::ptrdiff_t>(at));
    Reindex();
}

// Compares by identity and stops at the first hit, so a profile added twice keeps its later entry.
void ProfileSet::Remove(const clsLoadshape* profile) {
    for (size_t i = 0; i < items_.size(); ++i) {
        if (items_[i].get() != profile) continue;
        items_.erase(items_.begin() + static_cast<std::ptrdiff_t>(i));
        keys_.erase(keys_.begin() + static_cast<std::ptrdiff_t>(i));
        Reindex();
        return;
    }
}

void ProfileSet::Clear() {
    items_.clear();
    keys_.clear();
    index_.clear();
}

// Works from the stored spelling of the keys. With A, B and C in the set and B removed, C moves
// from position 2 to 1.
void ProfileSet::Reindex() {
    index_.clear();
    for (size_t i = 0; i < keys_.size(); ++i)
        if (!keys_[i].empty()) index_.emplace(textcase::Fold(keys_[i]), i);
}

CollectionRef ProfileSet::ToCollection() const {
    auto out = std::make_shared<Collection>();
    for (size_t i = 0; i < items_.size(); ++i) out->Add(Variant(items_[i]), keys_[i]);
    return out;
}

ProfileSet ProfileSet::FromCollection(const Collection& items) {
    ProfileSet out;
    for (const auto& e : items) {
        auto p = e.value.As<clsLoadshape>();
        if (!p) raise(vberr::TypeMismatch);
        out.Add(p, e.key);
    }
    return out;
}

ProfileSet ProfileSet::FromCollection(const CollectionRef& items) {
    return items ? FromCollection(*items) : ProfileSet{};
}
