/*
 * Keeps a contiguous window of fixed-length records in memory. Load builds the new window in a
 * fresh buffer, copies the rows shared with the old one, reads the others through the source, and
 * then replaces the old buffer. Text serves rows from that window without reading.
 */
#include "appkit/VListRecords.h"

#include <algorithm>
#include <cstring>

namespace al {

void VListCache::Clear() {
    bytes_.clear();
    top_ = held_ = 0;
    length_ = 0;
}

int32_t VListCache::Load(const VListSource& s, int32_t top, int32_t visible) {
    if (!s.Valid() || top < 0 || visible <= 0 || top >= s.rows) {
        Clear();
        return 0;
    }
    int32_t want = static_cast<int32_t>(std::min<int64_t>(visible, int64_t(s.rows) - top));
    if (size_t(want) * size_t(s.length) > kMaxBytes) {
        Clear();
        return 0;
    }
    std::vector<char> next(static_cast<size_t>(want) * static_cast<size_t>(s.length));
    // Rows of the old window that the new one keeps are copied over.
    int32_t keepFrom = 0, keepTo = 0;  // rows [keepFrom, keepTo) come from the old cache
    // Only the record length is compared, so a caller changing the source must call Clear first.
    // With rows 10 to 14 held and 12 to 16 wanted, 12 to 14 are copied and two are read.
    if (length_ == s.length && held_ > 0) {
        keepFrom = std::max(top, top_);
        keepTo = std::min(top + want, top_ + held_);
        if (keepFrom < keepTo)
            memcpy(next.data() + size_t(keepFrom - top) * size_t(s.length),
                   bytes_.data() + size_t(keepFrom - top_) * size_t(s.length),
                   size_t(keepTo - keepFrom) * size_t(s.length));
        else
            keepFrom = keepTo = 0;
    }
    int32_t held = 0;
    for (int32_t row = top; row < top + want; ++row) {
        if (row >= keepFrom && row < keepTo) {
            ++held;
            continue;
        }
        int64_t position = s.base + int64_t(row) * s.stride;
        ++reads_;
        // A failed read ends the window even if kept rows follow, because held_ counts rows
        // without gaps from top_.
        if (!s.read(position, next.data() + size_t(row - top) * size_t(s.length), s.length)) break;
        ++held;
    }
    bytes_ = std::move(next);
    bytes_.resize(size_t(held) * size_t(s.length));
    length_ = s.length;
    top_ = top;
    held_ = held;
    return held;
}

bool VListCache::Text(int32_t row, std::string& text) const {
    if (row < top_ || row >= top_ + held_) return false;
    const char* record = bytes_.data() + size_t(row - top_) * size_t(length_);
    text.assign(record, strnlen(record, size_t(length_)));
    return true;
}

}  // namespace al
