/*
 * Stores icons in insertion order and finds them by a linear key search or by a position counted
 * from 1, raising runtime errors for a duplicate key, an unknown key or a bad position.
 */
#include "platform/ui/ImageList.h"

#include "platform/oleaut/RuntimeError.h"

namespace ui {

void ImageList::Add(const std::string& key, const QIcon& icon) {
    // Empty keys skip the check, so several pictures without a key can coexist and be reached by
    // position.
    if (!key.empty() && HasKey(key)) throw RuntimeError(vberr::KeyNotUnique, "Key is not unique in collection");
    items_.emplace_back(key, icon);
}

bool ImageList::HasKey(const std::string& key) const {
    for (const auto& i : items_)
        if (i.first == key) return true;
    return false;
}

QIcon ImageList::Icon(const std::string& key) const {
    for (const auto& i : items_)
        if (i.first == key) return i.second;
    throw RuntimeError(vberr::ElementNotFound, "Element not found");
}

QIcon ImageList::Icon(int index) const {
    if (index < 1 || index > Count()) throw RuntimeError(vberr::IndexOutOfBounds, "Index out of bounds");
    return items_[static_cast<size_t>(index - 1)].second;
}

std::string ImageList::Key(int index) const {
    if (index < 1 || index > Count()) throw RuntimeError(vberr::IndexOutOfBounds, "Index out of bounds");
    return items_[static_cast<size_t>(index - 1)].first;
}

}  // namespace ui
