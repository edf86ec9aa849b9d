// Sort index files: the record numbers of a caller's fixed-length records in
// the order of keys the caller makes and compares, optionally with the inverse
// (each record's sorted position); lookups go through a window cache.
#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "toolkit/runtime/FileHelpers.h"
#include "toolkit/runtime/Internal.h"
#include "toolkit/runtime/SortIndex.h"
#include "platform/storage/FileMode.h"

namespace {

constexpr uint16_t kMagic = 7597;
constexpr int32_t kAbort = -12345;
constexpr int32_t kWindow = 1024, kBackStep = 64;
constexpr int32_t kShortRange = 16;
constexpr int kIndexHeaderSize = 24, kIndexOldHeaderSize = 50;
constexpr uint32_t kHasInverse = 1, kPositionsFromCallback = 2;

// The work file: the keys of all records in record order, mapped for the sort.
class WorkFile {
public:
    ~WorkFile() { Remove(); }
    bool Create() {
        std::string tmpl = tk::TempDir() + "/zqsindexXXXXXX";
        std::vector<char> name(tmpl.begin(), tmpl.end());
        name.push_back(0);
        fd_ = mkostemp(name.data(), O_CLOEXEC);
        if (fd_ < 0) return false;
        path_ = name.data();
        return true;
    }
    // Room for n more bytes at the end of the buffer, flushed when it fills.
    uint8_t* Reserve(size_t n) {
        if (used_ + n > buffer_.size()) {
            if (!Flush()) return nullptr;
            if (n > buffer_.size()) buffer_.resize(std::max<size_t>(n, 1u << 16));
        }
        uint8_t* p = buffer_.data() + used_;
        used_ += n;
        return p;
    }
    bool Flush() {
        size_t done = 0;
        while (done < used_) {
            ssize_t w = write(fd_, buffer_.data() + done, used_ - done);
            if (w <= 0) return false;
            done += static_cast<size_t>(w);
        }
        used_ = 0;
        return true;
    }
    // A private mapping: the sort moves the keys in it, the file stays as written.
    uint8_t* Map(size_t size) {
        if (!Flush()) return nullptr;
        void* p = mmap(nullptr, size, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_POPULATE, fd_, 0);
        if (p == MAP_FAILED) return nullptr;
        map_ = p;
        mapSize_ = size;
        return static_cast<uint8_t*>(p);
    }
    void Remove() {
        if (map_) munmap(map_, mapSize_);
        map_ = nullptr;
        if (fd_ >= 0) close(fd_);
        fd_ = -1;
        if (!path_.empty()) unlink(path_.c_str());
        path_.clear();
    }
    const std::string& Path() const { return path_; }

private:
    int fd_ = -1;
    std::string path_;
    std::vector<uint8_t> buffer_ = std::vector<uint8_t>(1u << 16);
    size_t used_ = 0;
    void* map_ = nullptr;
    size_t mapSize_ = 0;
};

// The pivot generator: the C run time's sequence, drawn from a state of the
// build's own so the caller's rand() is left alone.
struct PivotGenerator {
    uint32_t state;
    int32_t Next() {
        state = state * 214013u + 2531011u;
        return static_cast<int32_t>((state >> 16) & 0x7FFF);
    }
};

// Moves keys of one width: whole words for the common widths, bytes for others.
class KeyMover {
public:
    explicit KeyMover(size_t width) : width_(width), spare_(width) {}
    void Swap(uint8_t* a, uint8_t* b) {
        if (width_ == 4) return SwapWord<uint32_t>(a, b);
        if (width_ == 8) return SwapWord<uint64_t>(a, b);
        std::memcpy(spare_.data(), a, width_);
        std::memcpy(a, b, width_);
        std::memcpy(b, spare_.data(), width_);
    }
    void Copy(uint8_t* to, const uint8_t* from) { std::memcpy(to, from, width_); }

private:
    template <class W>
    static void SwapWord(uint8_t* a, uint8_t* b) {
        W x, y;
        std::memcpy(&x, a, sizeof x);
        std::memcpy(&y, b, sizeof y);
        std::memcpy(a, &y, sizeof y);
        std::memcpy(b, &x, sizeof x);
    }
    size_t width_;
    std::vector<uint8_t> spare_;
};

struct Sorter {
    int32_t* entries;
    uint8_t* keys;  // the key of the entry at position p at p * keyLength: keys move with their entries
    size_t keyLength;
    TK_SORTINDEX_CALLBACK callback;
    void* user;
    KeyMover mover{keyLength};
    std::vector<uint8_t> moving = std::vector<uint8_t>(keyLength);

    static constexpr int32_t kBlock = 32;

    // The block stage of a partition of [l, r] around the pivot key: keys not
    // below the pivot's on the left and not above it on the right are noted a
    // block at a time and swapped pairwise, while more than two blocks remain
    // unclassified. Leaves l and r where the scans would be after the same
    // swaps: every key left of l is at most the pivot's and every key right of
    // r at least (keys of the blocks at l and r passed over by the scans are
    // compared again). False when the callback aborts.
    bool Blocks(int32_t& l, int32_t& r, void* pivotKey) {
        int32_t* const e = entries;
        const TK_SORTINDEX_CALLBACK cb = callback;
        void* const u = user;
        uint8_t* const k = keys;
        const size_t width = keyLength;
        uint8_t offL[kBlock], offR[kBlock];
        int32_t numL = 0, numR = 0, startL = 0, startR = 0;
        while (r - l + 1 > 2 * kBlock) {
            if (numL == 0) {
                startL = 0;
                uint8_t* p = k + static_cast<size_t>(l) * width;
                for (int32_t t = 0; t < kBlock; ++t, p += width) {
                    offL[numL] = static_cast<uint8_t>(t);
                    const int32_t c = cb(1, u, p, pivotKey);
                    if (c == kAbort) return false;
                    numL += c >= 0;
                }
            }
            if (numR == 0) {
                startR = 0;
                uint8_t* p = k + static_cast<size_t>(r) * width;
                for (int32_t t = 0; t < kBlock; ++t, p -= width) {
                    offR[numR] = static_cast<uint8_t>(t);
                    const int32_t c = cb(1, u, p, pivotKey);
                    if (c == kAbort) return false;
                    numR += c <= 0;
                }
            }
            const int32_t num = std::min(numL, numR);
            for (int32_t q = 0; q < num; ++q) {
                const int32_t a = l + offL[startL + q], b = r - offR[startR + q];
                std::swap(e[a], e[b]);
                mover.Swap(k + static_cast<size_t>(a) * width, k + static_cast<size_t>(b) * width);
            }
            numL -= num;
            numR -= num;
            startL += num;
            startR += num;
            if (numL == 0) l += kBlock;
            if (numR == 0) r -= kBlock;
        }
        // The scans go on after the last pair swapped in a block still open: a
        // key swapped in may equal the pivot's, and a scan must not stop at it again.
        if (numL > 0 && startL > 0) l += offL[startL - 1] + 1;
        if (numR > 0 && startR > 0) r -= offR[startR - 1] + 1;
        return true;
    }

    // Quicksort with the pivot drawn from the range bounds. Both scans stop at
    // keys equal to the pivot, so many equal keys still split evenly; only the
    // smaller part is sorted by recursion, so the depth stays logarithmic.
    // Short ranges are finished by insertion. Each key sits beside its entry's
    // position, so the scans step through the keys in order.
    bool Sort(int32_t start, int32_t end) {
        // Held in locals: the callback could change any memory, so members would be read again after each call.
        int32_t* const e = entries;
        const TK_SORTINDEX_CALLBACK cb = callback;
        void* const u = user;
        uint8_t* const k = keys;
        const size_t width = keyLength;
        auto key = [k, width](int32_t position) { return k + static_cast<size_t>(position) * width; };
        auto swap = [&](int32_t a, int32_t b) {
            std::swap(e[a], e[b]);
            mover.Swap(key(a), key(b));
        };
        while (end - start >= kShortRange) {
            PivotGenerator g{static_cast<uint32_t>(start + end)};
            int32_t pivot = start + g.Next() % (end - start);
            swap(start, pivot);
            void* const pivotKey = key(start);
            // Large ranges are first classified a block at a time from both
            // ends, without a branch on each comparison's result (such branches
            // mispredict half the time); the misplaced keys found are swapped in
            // the pairs, and so the order, the scans below would swap them.
            int32_t l = start + 1, r = end;
            if (!Blocks(l, r, pivotKey)) return false;
            // The scans step key pointers and entry pointers together; left of l
            // every key is at most the pivot's, right of r at least.
            uint8_t* pi = key(l - 1);
            uint8_t* pj = key(r) + width;
            int32_t* ei = e + l - 1;
            int32_t* ej = e + r + 1;
            uint8_t* const first = key(start);
            uint8_t* const last = key(end);
            for (;;) {
                while ((pi += width) <= last) {
                    ++ei;
                    const int32_t c = cb(1, u, pi, pivotKey);
                    if (c >= 0) break;
                    if (c == kAbort) return false;
                }
                if (pi > last) ++ei;
                while ((pj -= width) > first) {
                    --ej;
                    const int32_t c = cb(1, u, pj, pivotKey);
                    if (c == kAbort) return false;
                    if (c <= 0) break;
                }
                if (pj <= first) --ej;
                if (pi >= pj) break;
                std::swap(*ei, *ej);
                mover.Swap(pi, pj);
            }
            const int32_t j = static_cast<int32_t>(ej - e);
            swap(start, j);
            if (j - start < end - j) {
                if (!Sort(start, j - 1)) return false;
                start = j + 1;
            } else {
                if (!Sort(j + 1, end)) return false;
                end = j - 1;
            }
        }
        // Insertion, each key placed after the sorted keys not above it, found by
        // halving (the place the step-by-step search would reach).
        uint8_t* const m = moving.data();
        for (int32_t i = start + 1; i <= end; ++i) {
            int32_t lo = start, hi = i;
            while (lo < hi) {
                const int32_t mid = lo + (hi - lo) / 2;
                const int32_t c = cb(1, u, key(i), key(mid));
                if (c == kAbort) return false;
                if (c < 0) hi = mid;
                else lo = mid + 1;
            }
            if (lo == i) continue;
            const int32_t record = e[i];
            mover.Copy(m, key(i));
            std::memmove(e + lo + 1, e + lo, static_cast<size_t>(i - lo) * sizeof(int32_t));
            std::memmove(key(lo + 1), key(lo), static_cast<size_t>(i - lo) * width);
            e[lo] = record;
            mover.Copy(key(lo), m);
        }
        return true;
    }
};

// Makes the key of every record into the work file.
bool KeyPass(WorkFile& work, uint32_t flags, TK_FILE data, int32_t dataOffset, int32_t recordLength,
             int32_t keyLength, int32_t count, TK_SORTINDEX_CALLBACK callback, void* user) {
    // Consecutive records are read a block at a time.
    int32_t perBlock = (flags & kPositionsFromCallback) ? 1 : std::max<int32_t>(1, (1 << 16) / recordLength);
    std::vector<uint8_t> block(static_cast<size_t>(perBlock) * static_cast<size_t>(recordLength));
    for (int32_t i = 0; i < count; i += perBlock) {
        int32_t n = std::min(perBlock, count - i);
        int64_t position;
        if (flags & kPositionsFromCallback) {
            int32_t record = i, at = 0;
            callback(2, user, &record, &at);
            position = at;
        } else {
            position = static_cast<int64_t>(dataOffset) + static_cast<int64_t>(i) * recordLength;
        }
        int32_t bytes = n * recordLength;
        if (tk_file_seek_raw(data, position, 0) != position || tk_file_read(block.data(), bytes, data) != bytes)
            return false;
        for (int32_t k = 0; k < n; ++k) {
            uint8_t* key = work.Reserve(static_cast<size_t>(keyLength));
            if (!key || callback(0, user, block.data() + static_cast<size_t>(k) * recordLength, key) == kAbort)
                return false;
        }
    }
    return true;
}

bool WriteIndex(TK_FILE parent, const char* name, uint32_t flags, int32_t dataOffset, int32_t recordLength,
                int32_t keyLength, const std::vector<int32_t>& entries) {
    int32_t count = static_cast<int32_t>(entries.size());
    uint8_t header[kIndexHeaderSize] = {};
    tk::Put16(header, kMagic);
    tk::Put16(header + 2, 2);
    tk::PutU32(header + 4, flags);
    tk::PutU32(header + 8, static_cast<uint32_t>(dataOffset));
    tk::PutU32(header + 12, static_cast<uint32_t>(recordLength));
    tk::PutU32(header + 16, static_cast<uint32_t>(keyLength));
    tk::PutU32(header + 20, static_cast<uint32_t>(count));
    // A plain index file is written under a temporary name and renamed over
    // the old one, so a failed write leaves the old index as it was.
    std::string target = name, temp;
    TK_FILE f;
    if (parent == -1) {
        temp = target + ".XXXXXX";
        std::vector<char> buf(temp.begin(), temp.end());
        buf.push_back(0);
        int fd = mkostemp(buf.data(), O_CLOEXEC);
        if (fd < 0) return false;
        // An index replaced keeps its permissions; a new one gets the usual ones.
        bool made = fchmod(fd, filemode::ForReplacement(name)) == 0;
        close(fd);
        if (!made) {
            unlink(buf.data());
            return false;
        }
        temp = buf.data();
        f = tk_file_open(temp.c_str(), header, kIndexHeaderSize, tk::kFileReplace | tk::kFileWrite);
    } else {
        f = tk_file_open_in(parent, name, header, kIndexHeaderSize, tk::kFileStream | tk::kFileReplace | tk::kFileWrite);
    }
    if (f == -1) {
        if (!temp.empty()) unlink(temp.c_str());
        return false;
    }
    std::vector<uint8_t> out(entries.size() * 4);
    for (size_t p = 0; p < entries.size(); ++p) tk::PutU32(&out[p * 4], static_cast<uint32_t>(entries[p]));
    bool ok = tk_file_write_all(out.data(), static_cast<int32_t>(out.size()), f) == 1;
    if (ok && (flags & kHasInverse)) {
        for (size_t p = 0; p < entries.size(); ++p)
            tk::PutU32(&out[static_cast<size_t>(entries[p]) * 4], static_cast<uint32_t>(p));
        ok = tk_file_write_all(out.data(), static_cast<int32_t>(out.size()), f) == 1;
    }
    ok = tk_file_close(f) == 1 && ok;
    if (!temp.empty()) {
        if (ok) ok = rename(temp.c_str(), target.c_str()) == 0;
        if (!ok) unlink(temp.c_str());
    }
    return ok;
}

}  // namespace

struct TK_SORTINDEX_HANDLE {
    struct Window {
        int32_t first = 0, end = 0;
        std::vector<uint8_t> entries;
    };
    uint16_t magic = 0, version = 0;
    uint32_t flags = 0;
    int32_t dataOffset = 0, recordLength = 0, keyLength = 0, count = 0;
    TK_FILE file = -1;
    int width = 4;
    Window records, inverse;
    int64_t inverseOffset = 0;
    int32_t windowBytes = 0;
};

namespace {

bool LoadWindow(TK_SORTINDEX_HANDLE* h, TK_SORTINDEX_HANDLE::Window& w, int64_t base, int32_t first) {
    int32_t end = std::min(first + kWindow, h->count);
    int32_t bytes = (end - first) * h->width;
    int64_t at = base + static_cast<int64_t>(first) * h->width;
    w.first = w.end = 0;  // a failed load leaves no window
    if (tk_file_seek(h->file, at, 0) != at || tk_file_read(w.entries.data(), bytes, h->file) != bytes) return false;
    w.first = first;
    w.end = end;
    return true;
}

int32_t LookupWindow(TK_SORTINDEX_HANDLE* h, TK_SORTINDEX_HANDLE::Window& w, int64_t base, int32_t n) {
    if (n < w.first || n >= w.end) {
        if (!LoadWindow(h, w, base, std::max(n - kBackStep, 0))) return -1;
    }
    const uint8_t* p = w.entries.data() + static_cast<size_t>(n - w.first) * h->width;
    return h->width == 2 ? tk::Get16(p) : static_cast<int32_t>(tk::GetU32(p));
}

}  // namespace

int32_t tk_sort_index_build(TK_FILE parent, uint32_t flags, const char* name, TK_FILE data, int32_t dataOffset,
                            int32_t recordLength, int32_t keyLength, int32_t count,
                            TK_SORTINDEX_CALLBACK callback, void* user) {
    if (!name || !*name || !callback || data == -1 || count < 1 || recordLength < 1 || keyLength < 1 ||
        count > INT32_MAX / 8 || recordLength > (1 << 24))
        return 0;
    WorkFile work;
    if (!work.Create()) {
        tk_error_box(nullptr, "Unable to create sort file.");
        return 0;
    }
    if (!KeyPass(work, flags, data, dataOffset, recordLength, keyLength, count, callback, user)) return 0;
    uint8_t* keys = work.Map(static_cast<size_t>(count) * static_cast<size_t>(keyLength));
    if (!keys) return 0;
    std::vector<int32_t> entries(static_cast<size_t>(count));
    for (int32_t i = 0; i < count; ++i) entries[static_cast<size_t>(i)] = i;
    Sorter sorter{entries.data(), keys, static_cast<size_t>(keyLength), callback, user};
    bool sorted = sorter.Sort(0, count - 1);
    work.Remove();
    if (!sorted) return 0;
    return WriteIndex(parent, name, flags, dataOffset, recordLength, keyLength, entries) ? 1 : 0;
}

int32_t tk_sort_index_build_file(uint32_t flags, const char* name, TK_FILE data, int32_t dataOffset,
                                 int32_t recordLength, int32_t keyLength, int32_t count,
                                 TK_SORTINDEX_CALLBACK callback, void* user) {
    return tk_sort_index_build(-1, flags, name, data, dataOffset, recordLength, keyLength, count, callback, user);
}

TK_SORTINDEX tk_sort_index_open_in(TK_FILE parent, const char* name) {
    if (!name) return nullptr;
    uint8_t header[kIndexOldHeaderSize] = {};
    TK_FILE f = parent == -1 ? tk_file_open(name, header, kIndexOldHeaderSize, tk::kFileRead)
                             : tk_file_open_in(parent, name, header, kIndexOldHeaderSize, tk::kFileStream | tk::kFileRead);
    if (f == -1) {
        tk_error_box(nullptr, "Unable to open index file %s", name);
        return nullptr;
    }
    auto h = std::make_unique<TK_SORTINDEX_HANDLE>();
    h->file = f;
    h->magic = tk::Get16(header);
    h->version = tk::Get16(header + 2);
    h->flags = tk::GetU32(header + 4);
    int64_t length = tk_file_length(f);  // bytes after the user header
    bool valid = h->magic == kMagic && length >= 0;
    if (h->version < 2) {
        h->dataOffset = static_cast<int32_t>(tk::GetU32(header + 12));
        h->recordLength = static_cast<int32_t>(tk::GetU32(header + 16));
        h->keyLength = static_cast<int32_t>(tk::GetU32(header + 20));
        h->count = tk::Get16(header + 24);
        h->width = 2;
    } else {
        h->dataOffset = static_cast<int32_t>(tk::GetU32(header + 8));
        h->recordLength = static_cast<int32_t>(tk::GetU32(header + 12));
        h->keyLength = static_cast<int32_t>(tk::GetU32(header + 16));
        h->count = static_cast<int32_t>(tk::GetU32(header + 20));
        h->width = 4;
    }
    // The count must fit the file before anything is allocated for it.
    int64_t arrays = (h->flags & kHasInverse) ? 2 : 1;
    if (valid && (h->count < 1 || static_cast<int64_t>(h->count) * h->width * arrays > length)) valid = false;
    if (!valid) {
        tk_file_close(f);
        tk_error_box(nullptr, "%s is not a valid sort file.", name);
        return nullptr;
    }
    h->inverseOffset = static_cast<int64_t>(h->width) * h->count;
    int32_t window = std::min(kWindow, h->count);
    h->windowBytes = window * h->width;
    h->records.entries.resize(static_cast<size_t>(h->windowBytes));
    if (h->flags & kHasInverse) h->inverse.entries.resize(static_cast<size_t>(h->windowBytes));
    if (!LoadWindow(h.get(), h->records, 0, 0) ||
        ((h->flags & kHasInverse) && !LoadWindow(h.get(), h->inverse, h->inverseOffset, 0))) {
        tk_file_close(f);
        tk_error_box(nullptr, "%s is not a valid sort file.", name);
        return nullptr;
    }
    return h.release();
}

TK_SORTINDEX tk_sort_index_open(const char* name) { return tk_sort_index_open_in(-1, name); }

int32_t tk_sort_index_record(TK_SORTINDEX h, int32_t position) {
    if (!h || position < 0 || position >= h->count) return -1;
    return LookupWindow(h, h->records, 0, position);
}

int32_t tk_sort_index_position(TK_SORTINDEX h, int32_t record) {
    if (!h || record < 0 || record >= h->count) return -1;
    if (!(h->flags & kHasInverse)) {
        tk_error_box(nullptr, "Sindex file does not have indices.");
        return -1;
    }
    return LookupWindow(h, h->inverse, h->inverseOffset, record);
}

int32_t tk_sort_index_close(TK_SORTINDEX h) {
    if (!h) return 1;
    tk_file_close(h->file);
    delete h;
    return 1;
}

namespace tk {

bool SortIndexWindow(TK_SORTINDEX h, bool inverse, int32_t* first, int32_t* end) {
    if (!h) return false;
    const TK_SORTINDEX_HANDLE::Window& w = inverse ? h->inverse : h->records;
    *first = w.first;
    *end = w.end;
    return true;
}

}  // namespace tk
