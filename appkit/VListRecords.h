#pragma once
// The virtual list's records without Qt: row i's record lies at base + i x
// stride and is `length` bytes; its text ends at its first NUL or at its end.
// The cache holds the records of the visible rows.
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

namespace al {

struct VListSource {
    // Reads `length` bytes at `position`; false when it cannot.
    std::function<bool(int64_t position, char* buffer, int32_t length)> read;
    int64_t base = 0;
    int32_t stride = 0, length = 0;
    int32_t rows = 0;
    // False when the numbers cannot describe records.
    bool Valid() const {
        return read && base >= 0 && length > 0 && stride >= length && rows >= 0 &&
               base <= INT64_MAX - int64_t(rows) * stride;
    }
};

class VListCache {
public:
    // Holds the records of rows top .. top + visible - 1 (those that exist and
    // read, up to a failed read); records already held are moved, not read
    // again. Answers the count held. A window past kMaxBytes holds nothing.
    static constexpr size_t kMaxBytes = size_t(16) << 20;
    int32_t Load(const VListSource& source, int32_t top, int32_t visible);
    void Clear();
    int32_t top() const { return top_; }
    int32_t held() const { return held_; }
    // The text of a held row; false for a row not held.
    bool Text(int32_t row, std::string& text) const;
    // Rows read from the source since the cache was made (for tests).
    int64_t reads() const { return reads_; }

private:
    std::vector<char> bytes_;
    int32_t length_ = 0;
    int32_t top_ = 0, held_ = 0;
    int64_t reads_ = 0;
};

}  // namespace al
