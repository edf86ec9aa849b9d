// Keyed tables of fixed-size records: chained nodes in memory, or bucket pages
// with overflow pages in a hash file; either can be saved to and loaded from a
// saved-table file. Keys land in buckets by the first value of the C run-time
// generator seeded from the key, so stored files keep their layout.
#include <strings.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "toolkit/runtime/FileHelpers.h"
#include "toolkit/runtime/Internal.h"

namespace {

// Three 16-bit fields and five 32-bit ones make 3 * 2 + 5 * 4 = 26 bytes. The old layout holds
// seven 16-bit fields and one 32-bit count, 7 * 2 + 4 = 18.
constexpr int kHashHeaderSize = 26;
constexpr int kHashOldHeaderSize = 18;
// The magic tells the two file kinds apart: tk_hash_open_in accepts 977 and tk_hash_load_in
// accepts 978, so neither can take the other's file.
constexpr uint16_t kMagicFile = 977, kMagicSaved = 978;
constexpr int kCacheSlots = 32;
// Sanity limits on what a file may claim, so a damaged file fails the call.
constexpr int32_t kMaxKey = 65536, kMaxRecord = 16 * 1024 * 1024, kMaxPage = 65535;

// The low 12 bits choose how a key is stored and compared. The flags 0x4000 (four-byte folding in
// Seed) and 0x8000 (ignore case) lie above them and must be masked off before any switch.
int KeyKind(int keyType) { return keyType & 0xFFF; }

// Turns the caller's key length into the number of bytes held per key. Only kinds 1 and 3 use the
// given length; a text key of 32 characters takes 33 bytes for its terminator. Callers must test
// for -1, the answer for an unknown kind.
int32_t StoredKeyLength(int keyType, int32_t given) {
    switch (KeyKind(keyType)) {
    case 0: case 2: return 4;
    case 4: case 5: return static_cast<int32_t>(sizeof(void*));
    case 1: return given + 1;
    case 3: return given;
    case 6: return 2;
    default: return -1;
    }
}

struct Header {
    uint16_t version = 3;
    uint16_t magic = kMagicFile;
    uint16_t keyType = 0;
    int32_t keyLength = 0;
    int32_t recordLength = 0;
    int32_t buckets = 0;
    int32_t pageSize = 0;
    // -1 means the number is not known. Code that adds or removes entries leaves that value alone
    // rather than counting from it.
    int32_t count = 0;
};

// The header's counts and sizes are stored as signed fields.
void PutI32(uint8_t* p, int32_t v) { tk::PutU32(p, static_cast<uint32_t>(v)); }
int32_t GetI32(const uint8_t* p) { return static_cast<int32_t>(tk::GetU32(p)); }

// Writes the 26-byte layout whatever h.version says, so the buffer must have room for
// kHashHeaderSize bytes. The offsets here must match the second branch of Decode.
void Encode(const Header& h, uint8_t* b) {
    memset(b, 0, kHashHeaderSize);
    tk::Put16(b, h.version);
    tk::Put16(b + 2, h.magic);
    tk::Put16(b + 4, h.keyType);
    PutI32(b + 6, h.keyLength);
    PutI32(b + 10, h.recordLength);
    PutI32(b + 14, h.buckets);
    PutI32(b + 18, h.pageSize);
    PutI32(b + 22, h.count);
}

Header Decode(const uint8_t* b) {
    Header h;
    h.version = tk::Get16(b);
    h.magic = tk::Get16(b + 2);
    h.keyType = tk::Get16(b + 4);
    // Before version 3 the lengths, buckets and page size were 16-bit, so their offsets differ
    // from the newer layout. A count is present in version 2 alone; versions 0 and 1 give -1.
    if (h.version < 3) {
        // Key type 0 in an old header means a two-byte key, which is kind 6 here. Left at 0 it
        // would be taken as a four-byte key and ValidShape would refuse its length.
        if (h.keyType == 0) h.keyType = 6;
        h.keyLength = tk::Get16(b + 6);
        h.recordLength = tk::Get16(b + 8);
        h.buckets = tk::Get16(b + 10);
        h.pageSize = tk::Get16(b + 12);
        h.count = h.version == 2 ? GetI32(b + 14) : -1;
    } else {
        h.keyLength = GetI32(b + 6);
        h.recordLength = GetI32(b + 10);
        h.buckets = GetI32(b + 14);
        h.pageSize = GetI32(b + 18);
        h.count = GetI32(b + 22);
    }
    return h;
}

// The key of a slot as the bytes a table stores.
void StoreKey(const Header& h, const void* slot, uint8_t* out) {
    // For kinds 1 and 3 the slot holds a pointer to the key, so it is followed once more; for the
    // others the slot holds the key itself. Bucket, KeysEqual and Fingerprint all expect the form
    // made here, not the caller's slot.
    switch (KeyKind(h.keyType)) {
    case 1: {
        const char* text = *static_cast<const char* const*>(slot);
        // Zeroing the whole field first gives unused bytes after a short text a fixed value. A
        // null text is stored as an empty one.
        memset(out, 0, h.keyLength);
        tk_strncpy(reinterpret_cast<char*>(out), text ? text : "", h.keyLength);
        break;
    }
    case 3: memcpy(out, *static_cast<const void* const*>(slot), h.keyLength); break;
    // Kind 5 arrives here too, so the pointer is stored and not the text. The caller must keep
    // that text alive and unchanged while its entry is in the table.
    default: memcpy(out, slot, h.keyLength); break;
    }
}

// The reverse of StoreKey. For kinds 1 and 3 the slot must already point to a buffer of at least
// keyLength bytes, since the full stored width is copied, terminator included, however short the
// text is.
void LoadKey(const Header& h, const uint8_t* stored, void* slot) {
    switch (KeyKind(h.keyType)) {
    case 1:
    case 3: memcpy(*static_cast<void* const*>(slot), stored, h.keyLength); break;
    default: memcpy(slot, stored, h.keyLength); break;
    }
}

// Reduces a stored key to the 32 bits that seed Bucket. Keys that KeysEqual calls equal must give
// the same seed, or a lookup would search the wrong chain. Changing the result for a kind used in
// files would make their existing entries unreachable.
uint32_t Seed(const Header& h, const uint8_t* stored) {
    int kind = KeyKind(h.keyType);
    if (kind == 0 || kind == 2) return static_cast<uint32_t>(GetI32(stored));
    if (kind == 4) {
        uintptr_t v;
        memcpy(&v, stored, sizeof v);
        // With 64-bit pointers the upper half is dropped. Two values that differ only there share
        // a bucket and are told apart by KeysEqual.
        return static_cast<uint32_t>(v);
    }
    // The 16-bit key is sign-extended first, so 0xFFFF seeds as 0xFFFFFFFF and not as 65535.
    if (kind == 6) return static_cast<uint32_t>(static_cast<int32_t>(static_cast<int16_t>(tk::Get16(stored))));
    // Bytes are XORed in turn into two or four lanes. With two lanes the key 1, 2, 3, 4 gives 1 ^
    // 3 = 2 and 2 ^ 4 = 6, so the seed is 0x0602 = 1538. The flag therefore changes the bucket of
    // text and binary keys and must stay the same for the life of a file.
    int w = (h.keyType & 0x4000) ? 4 : 2;
    uint8_t acc[4] = {0, 0, 0, 0};
    if (kind == 3) {
        for (int32_t i = 0; i < h.keyLength; ++i) acc[i % w] ^= stored[i];
    } else {
        const char* text = reinterpret_cast<const char*>(stored);
        int32_t limit = h.keyLength;
        // For text held by pointer, at most the first four characters count: "abcd1" and "abcd2"
        // share a bucket. A null pointer skips the loop and seeds 0.
        if (kind == 5) {
            memcpy(&text, stored, sizeof text);
            limit = 4;
        }
        for (int32_t i = 0; text && i < limit && text[i]; ++i) {
            uint8_t c = static_cast<uint8_t>(text[i]);
            // Folding to lower case puts "Key" and "KEY" in one bucket, which the case-blind
            // comparison in KeysEqual relies on.
            if ((h.keyType & 0x8000) && c >= 'A' && c <= 'Z') c = static_cast<uint8_t>(c + 32);
            acc[i % w] ^= c;
        }
    }
    return static_cast<uint32_t>(acc[0] | (acc[1] << 8) | (acc[2] << 16) | (static_cast<uint32_t>(acc[3]) << 24));
}

int32_t Bucket(const Header& h, const uint8_t* stored) {
    // These are the constants of the Microsoft C run-time rand(). Seed 1 gives 214013 + 2531011 =
    // 2745024, shifted right by 16 it is 41, and with 10 buckets the entry goes to bucket 1. The
    // value before the modulo stays within 0 to 32767. h.buckets must be at least 1.
    uint32_t state = Seed(h, stored) * 214013u + 2531011u;
    return static_cast<int32_t>(((state >> 16) & 0x7FFF) % static_cast<uint32_t>(h.buckets));
}

// Both arguments must be in stored form. The case flag has an effect on kinds 1 and 5 alone;
// binary keys are compared byte for byte, just as Seed hashes them without folding.
bool KeysEqual(const Header& h, const uint8_t* a, const uint8_t* b) {
    bool fold = h.keyType & 0x8000;
    switch (KeyKind(h.keyType)) {
    case 1: {
        const char* x = reinterpret_cast<const char*>(a);
        const char* y = reinterpret_cast<const char*>(b);
        return (fold ? tk_strnicmp(x, y, h.keyLength) : tk_strncmp(x, y, h.keyLength)) == 0;
    }
    case 5: {
        const char *x, *y;
        memcpy(&x, a, sizeof x);
        memcpy(&y, b, sizeof y);
        // A null text equals only another null, not an empty text, and must not reach strcmp.
        if (!x || !y) return x == y;
        return (fold ? strcasecmp(x, y) : strcmp(x, y)) == 0;
    }
    default: return memcmp(a, b, h.keyLength) == 0;
    }
}

// One allocation holds the node, its key and its record back to back. Key() starts right behind
// the struct, so a new field moves the key along without further changes.
struct MemNode {
    MemNode* next;
    uint32_t print;  // a hash of the whole key: texts that differ skip the compare
    // key bytes, then record bytes
    uint8_t* Key() { return reinterpret_cast<uint8_t*>(this + 1); }
};

// FNV-1a over the whole key as the comparison sees it (case folded when it folds).
uint32_t Fingerprint(const Header& h, const uint8_t* stored) {
    // Equal keys must give equal prints, because tk_hash_find passes over a node whose print
    // differs without comparing the key. A change to KeysEqual therefore needs a matching change
    // here.
    uint32_t x = 2166136261u;
    bool fold = h.keyType & 0x8000;
    auto mix = [&](uint8_t c) {
        if (fold && c >= 'A' && c <= 'Z') c = static_cast<uint8_t>(c + 32);
        x = (x ^ c) * 16777619u;
    };
    switch (KeyKind(h.keyType)) {
    case 1:
        // Stops at the terminator, so bytes stored behind the end of the text have no influence on
        // the print.
        for (int32_t i = 0; i < h.keyLength && stored[i]; ++i) mix(stored[i]);
        break;
    case 5: {
        const char* t;
        memcpy(&t, stored, sizeof t);
        // Takes in the whole text, unlike Seed with its four characters, so it separates texts
        // that crowd into one bucket. Null and empty text get the same print; KeysEqual then tells
        // them apart.
        for (; t && *t; ++t) mix(static_cast<uint8_t>(*t));
        break;
    }
    default:
        for (int32_t i = 0; i < h.keyLength; ++i) x = (x ^ stored[i]) * 16777619u;
    }
    return x;
}

// The stored form of a key, on the stack for the usual short keys.
struct KeyBuffer {
    uint8_t small[64];
    std::vector<uint8_t> large;
    uint8_t* data = small;
    explicit KeyBuffer(int32_t length) {
        // Up to 63 key bytes plus one spare zero fit the stack buffer; from 64 bytes on the vector
        // is used. Either way the buffer starts zeroed and ends with an extra zero byte.
        if (length + 1 > static_cast<int32_t>(sizeof small)) {
            large.assign(static_cast<size_t>(length) + 1, 0);
            data = large.data();
        } else {
            memset(small, 0, static_cast<size_t>(length) + 1);
        }
    }
};

// A caller's key in its stored form.
struct StoredKey {
    KeyBuffer buffer;
    StoredKey(const Header& h, const void* slot) : buffer(h.keyLength) { StoreKey(h, slot, buffer.data); }
    // For a short key, data points into the object's own small array. A copy would keep pointing
    // into the source object, so copying is ruled out.
    StoredKey(const StoredKey&) = delete;
    StoredKey& operator=(const StoredKey&) = delete;
    uint8_t* data() const { return buffer.data; }
};

}  // namespace

// Its types are this file's own, as is the handle, which no other file
// defines: in a unity batch gcc takes this file for a header and warns.
#if defined(__GNUC__) && !defined(__clang__)
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wsubobject-linkage"
#endif
// One handle serves both storage forms, and memory decides which group of fields is in use. The
// header h is shared by both. The struct has no destructor that frees nodes or closes the file, so
// that must happen before delete.
struct TK_HASH_HANDLE {
    Header h;
    bool memory = true;
    // in memory
    std::vector<MemNode*> buckets;
    // The entry last inserted, found or iterated. Null with start set means the position just
    // before the head of curBucket, which tk_hash_delete uses.
    MemNode* cur = nullptr;
    int32_t curBucket = 0;
    // The entry the current iteration began at. tk_hash_next ends when it comes round to it again,
    // and returns 0 while it is null.
    MemNode* start = nullptr;
    // file
    TK_FILE file = -1;
    // Kept together with name so that tk_hash_clear can create and open the same file again.
    TK_FILE parent = -1;
    std::string name;
    int32_t perPage = 0;
    int32_t pageCount = 0;
    std::vector<uint8_t> cache;
    // The number of the page held in each cache slot, or -1 for none.
    int32_t slotPage[kCacheSlots];
    int64_t position = -1;  // page * perPage + slot of the last entry found or iterated
    bool writable = false;
    int headerVersion = 3;
};
#if defined(__GNUC__) && !defined(__clang__)
#pragma GCC diagnostic pop
#endif

namespace {

// The record follows the key without padding: a 5-byte key puts it 5 bytes behind Key(). It may
// therefore be unaligned and has to be copied with memcpy, not read through a typed pointer.
uint8_t* Rec(TK_HASH h, MemNode* n) { return n->Key() + h->h.keyLength; }

MemNode* NewNode(TK_HASH h) {
    return static_cast<MemNode*>(tk_check_alloc(calloc(1, sizeof(MemNode) + h->h.keyLength + h->h.recordLength)));
}

// Leaves the bucket array empty, not merely filled with nulls. Code that indexes it must check
// empty() first; tk_hash_insert allocates it again. The count is not touched here.
void FreeNodes(TK_HASH h) {
    for (MemNode*& b : h->buckets) {
        while (b) {
            MemNode* n = b->next;
            free(b);
            b = n;
        }
    }
    h->buckets.clear();
    h->cur = h->start = nullptr;
}

// ---- pages ----

uint8_t* Page(TK_HASH h, int32_t n) {
    if (n < 0 || n >= h->pageCount) return nullptr;
    // Each page has one possible slot, so pages 5 and 37 both use slot 5 and push each other out.
    // A returned pointer holds good only until another page with the same slot is fetched.
    int slot = n % kCacheSlots;
    uint8_t* p = h->cache.data() + static_cast<size_t>(slot) * h->h.pageSize;
    if (h->slotPage[slot] != n) {
        // The slot is disowned before the read. If the read fails halfway, the mixed bytes are
        // then not taken for the page that was there before.
        h->slotPage[slot] = -1;
        if (tk_file_seek(h->file, static_cast<int64_t>(n) * h->h.pageSize, 0) < 0 ||
            !tk_file_read_all(p, h->h.pageSize, h->file))
            return nullptr;
        h->slotPage[slot] = n;
    }
    return p;
}

// Writes straight to the file and does not touch the cache. Callers change the cached bytes first
// and then pass them here, which keeps both alike. Position 0 is the first page, as the header is
// not counted in page offsets.
bool WritePage(TK_HASH h, int32_t n, const uint8_t* p) {
    return tk_file_seek(h->file, static_cast<int64_t>(n) * h->h.pageSize, 0) >= 0 &&
           tk_file_write_all(p, h->h.pageSize, h->file);
}

// 0 can stand for the end of a chain because page 0 is the first bucket's own page and never an
// overflow page.
uint16_t NextPage(const uint8_t* p) { return tk::Get16(p); }
bool Used(TK_HASH, const uint8_t* p, int32_t s) { return tk::Get16(p + 2 + 2 * s) == 1; }
// A page holds a 16-bit link, perPage 16-bit use marks, all keys, then all records. With 512-byte
// pages, 4-byte keys and 10-byte records, perPage is 510 / 16 = 31; keys start at 2 + 62 = 64,
// records at 64 + 124 = 188, and the last one ends at 498.
uint8_t* PKey(TK_HASH h, uint8_t* p, int32_t s) { return p + 2 + 2 * h->perPage + static_cast<size_t>(s) * h->h.keyLength; }
uint8_t* PRec(TK_HASH h, uint8_t* p, int32_t s) {
    return p + 2 + 2 * h->perPage + static_cast<size_t>(h->perPage) * h->h.keyLength +
           static_cast<size_t>(s) * h->h.recordLength;
}

// Finds the key along the bucket's chain; on success page/slot name the entry.
// `freePage/freeSlot` receive the first free slot met, `lastPage` the chain's end.
int FileFind(TK_HASH h, const uint8_t* key, int32_t& page, int32_t& slot, int32_t& freePage, int32_t& freeSlot,
             int32_t& lastPage) {
    // Returns 1 when found, 0 when absent and -1 when a page can't be read. On 1 the entry's page
    // is the last one fetched, so callers may ask Page for it again without a new read.
    freePage = -1;
    freeSlot = -1;
    int32_t n = Bucket(h->h, key);
    int guard = 0;
    while (true) {
        uint8_t* p = Page(h, n);
        if (!p) return -1;
        for (int32_t s = 0; s < h->perPage; ++s) {
            if (Used(h, p, s)) {
                if (KeysEqual(h->h, PKey(h, p, s), key)) {
                    page = n;
                    slot = s;
                    return 1;
                }
            } else if (freePage < 0) {
                // The search goes on after a free slot, because deletions leave gaps in front of
                // live entries. Stopping here could miss the key and let it be inserted twice.
                freePage = n;
                freeSlot = s;
            }
        }
        lastPage = n;
        uint16_t next = NextPage(p);
        // A damaged file could link pages in a circle. Following at most pageCount links makes
        // such a search end as not found instead of running for ever.
        if (next == 0 || ++guard > h->pageCount) return 0;
        n = next;
    }
}

// Reads each page once and counts its use marks. -1 reports an unreadable page, on which
// tk_hash_open_in gives up the table.
int32_t Recount(TK_HASH h) {
    int32_t count = 0;
    for (int32_t n = 0; n < h->pageCount; ++n) {
        uint8_t* p = Page(h, n);
        if (!p) return -1;
        for (int32_t s = 0; s < h->perPage; ++s)
            if (Used(h, p, s)) ++count;
    }
    return count;
}

// The count is recounted at open and written back at close, so a reopened file
// saves, loads and clears right. Files of the old layouts are only read.
bool WriteCount(TK_HASH h) {
    // The 26-byte header would not fit the 18-byte one of an old file, so for those nothing is
    // written and the call counts as success.
    if (!h->writable || h->headerVersion < 3) return true;
    uint8_t header[kHashHeaderSize];
    Encode(h->h, header);
    return tk_file_write_header(header, kHashHeaderSize, h->file) == 1;
}

TK_FILE OpenIn(TK_FILE parent, const char* name, void* header, int32_t len, uint32_t flags) {
    // A parent of -1 means a file of its own. Otherwise the table lives inside the parent, and the
    // caller's bits in 0x00E00000 are replaced by kFileStream.
    if (parent == -1) return tk_file_open(name, header, len, flags);
    return tk_file_open_in(parent, name, header, len, (flags & ~0x00E00000u) | tk::kFileStream);
}

// What a file may claim about its table. Pointer keys never come from a file:
// texts held by pointer (kind 5) would be followed, so they are refused.
bool ValidShape(const Header& h, bool file) {
    // Both lengths are limited before they are added below, so their sum can't overflow. That sum
    // must be positive, as it goes into the entry size that pages are divided by.
    if (h.keyLength < 0 || h.keyLength > kMaxKey || h.recordLength < 0 || h.recordLength > kMaxRecord) return false;
    if (h.keyLength + h.recordLength < 1) return false;
    if (h.buckets < 1 || h.buckets > 65535) return false;
    if (file && (h.pageSize < 4 || h.pageSize > kMaxPage)) return false;
    switch (KeyKind(h.keyType)) {
    case 0: case 2: return h.keyLength == 4;
    // A saved table may hold four-byte values for this kind even where pointers are eight bytes;
    // tk_hash_load_in reads them into a zeroed key of the wider size.
    case 4: return !file && (h.keyLength == 4 || h.keyLength == static_cast<int32_t>(sizeof(void*)));
    case 6: return h.keyLength == 2;
    case 1: case 3: return h.keyLength >= 1;
    default: return false;
    }
}

}  // namespace

// Uses keyType just as given, while tk_hash_create adds 0x4000. To learn the bucket of a text or
// binary key in a memory table, pass that flag too. Returns -1 for an unknown kind or a bucket
// count below 1.
int32_t tk_hash_bucket(int32_t keyType, int32_t keyLength, const void* keySlot, int32_t buckets) {
    Header h;
    h.keyType = static_cast<uint16_t>(keyType);
    h.keyLength = StoredKeyLength(keyType, keyLength);
    h.buckets = buckets;
    if (h.keyLength < 0 || buckets < 1) return -1;
    std::vector<uint8_t> key(static_cast<size_t>(h.keyLength) + 1, 0);
    StoreKey(h, keySlot, key.data());
    return Bucket(h, key.data());
}

TK_HASH tk_hash_create(int32_t keyType, int32_t keyLength, int32_t recordLength, int32_t buckets) {
    int32_t stored = StoredKeyLength(keyType, keyLength);
    if (stored < 0 || recordLength < 0 || buckets < 1) return nullptr;
    auto* h = new TK_HASH_HANDLE;
    // Memory tables hash with four lanes whatever the caller asked for. This changed type is also
    // what tk_hash_save_in writes and what tk_hash_load_in compares.
    h->h.keyType = static_cast<uint16_t>(keyType | 0x4000);
    h->h.keyLength = stored;
    h->h.recordLength = recordLength;
    // Only the number is noted here; the array itself is allocated by the first insert.
    h->h.buckets = buckets;
    h->h.count = 0;
    return h;
}

int32_t tk_hash_destroy(TK_HASH h) {
    if (!h) return 0;
    if (!h->memory) return tk_hash_close(h);
    FreeNodes(h);
    delete h;
    return 1;
}

int32_t tk_hash_create_file_in(TK_FILE parent, const char* name, int32_t pageSize, int32_t keyType, int32_t keyLength,
                               int32_t recordLength, int32_t buckets) {
    int kind = KeyKind(keyType);
    // Kinds 4 and 5 store pointer values, which mean nothing once the process that wrote them has
    // ended.
    if (kind == 4 || kind == 5) return 0;
    Header h;
    h.keyType = static_cast<uint16_t>(keyType);
    h.keyLength = StoredKeyLength(keyType, keyLength);
    h.recordLength = recordLength;
    h.buckets = buckets;
    h.pageSize = pageSize;
    h.count = 0;
    // ValidShape runs first, so the divisor is positive. Each entry costs its key, its record and
    // a two-byte use mark, the page link takes two bytes more, and at least one entry must fit.
    if (!ValidShape(h, true) || (pageSize - 2) / (h.keyLength + h.recordLength + 2) < 1) return 0;
    uint8_t header[kHashHeaderSize];
    Encode(h, header);
    TK_FILE f = OpenIn(parent, name, header, kHashHeaderSize, tk::kFileReplace | tk::kFileWrite);
    if (f == -1) return 0;
    std::vector<uint8_t> zeros(static_cast<size_t>(pageSize), 0);
    bool ok = true;
    // A page of zeros is a valid empty page: no link and all slots free. Every bucket gets its
    // first page now, so bucket b is found at page b without an index.
    for (int32_t b = 0; ok && b < buckets; ++b) ok = tk_file_write_all(zeros.data(), pageSize, f) == 1;
    // The close stands before && so that it runs even after a failed write; the other way round
    // the file would stay open.
    ok = tk_file_close(f) == 1 && ok;
    return ok ? 1 : 0;
}

int32_t tk_hash_create_file(const char* name, int32_t pageSize, int32_t keyType, int32_t keyLength,
                            int32_t recordLength, int32_t buckets) {
    return tk_hash_create_file_in(-1, name, pageSize, keyType, keyLength, recordLength, buckets);
}

TK_HASH tk_hash_open_in(TK_FILE parent, const char* name, uint32_t flags) {
    uint8_t header[kHashHeaderSize] = {};
    TK_FILE f = OpenIn(parent, name, header, kHashHeaderSize, flags & 0x3FFFFFFFu);
    if (f == -1) return nullptr;
    uint16_t version = tk::Get16(header);
    if (version < 3) {
        // the old header is shorter; read it again at its own size
        tk_file_seek(f, 0, 3);
        memset(header, 0, sizeof header);
        uint8_t old[kHashOldHeaderSize] = {};
        if (tk_file_read(old, kHashOldHeaderSize, f) != kHashOldHeaderSize) {
            tk_file_close(f);
            return nullptr;
        }
        // The rest of the 26 bytes was zeroed above, so Decode can take the shorter header from
        // the same buffer.
        memcpy(header, old, kHashOldHeaderSize);
        tk_file_seek(f, 0, 0);
    }
    Header h = Decode(header);
    int64_t length = tk_file_length(f);
    if (h.magic != kMagicFile || !ValidShape(h, true) || length < 0) {
        tk_file_close(f);
        return nullptr;
    }
    int32_t perPage = (h.pageSize - 2) / (h.keyLength + h.recordLength + 2);
    // A partial page at the end is not counted. There must be at least one page per bucket, and at
    // most 65536, since links between pages are 16-bit numbers.
    int64_t pages = length / h.pageSize;
    if (perPage < 1 || pages < h.buckets || pages > 65536) {
        tk_file_close(f);
        return nullptr;
    }
    auto* t = new TK_HASH_HANDLE;
    t->h = h;
    t->memory = false;
    t->file = f;
    t->parent = parent;
    t->name = name ? name : "";
    t->perPage = perPage;
    t->pageCount = static_cast<int32_t>(pages);
    t->cache.assign(static_cast<size_t>(kCacheSlots) * h.pageSize, 0);
    // Must precede Recount below, which reads through the cache and would otherwise trust
    // arbitrary page numbers.
    for (int32_t& s : t->slotPage) s = -1;
    t->writable = (flags & tk::kFileWrite) != 0;
    t->headerVersion = version < 3 ? version : 3;
    int32_t count = Recount(t);
    if (count < 0) {
        tk_file_close(f);
        delete t;
        return nullptr;
    }
    t->h.count = count;
    return t;
}

TK_HASH tk_hash_open(const char* name) { return tk_hash_open_in(-1, name, tk::kFileRead | tk::kFileWrite); }

int32_t tk_hash_close(TK_HASH h) {
    if (!h) return 0;
    if (h->memory) {
        FreeNodes(h);
        delete h;
        return 1;
    }
    // The count has to go out while the file is still open.
    WriteCount(h);
    tk_file_close(h->file);
    delete h;
    return 1;
}

// With replace 0 the key must be new, and with any other value it must exist; the call returns 0
// otherwise. A caller who wants "add or overwrite" has to try both. On success the new or changed
// entry becomes the current one, which also moves a running iteration.
int32_t tk_hash_insert(TK_HASH h, const void* keySlot, const void* record, int32_t replace) {
    if (!h || !keySlot) return 0;
    StoredKey key(h->h, keySlot);
    if (h->memory) {
        if (h->buckets.empty()) h->buckets.assign(static_cast<size_t>(h->h.buckets), nullptr);
        int32_t b = Bucket(h->h, key.data());
        MemNode** link = &h->buckets[static_cast<size_t>(b)];
        for (MemNode* n = *link; n; n = n->next) {
            if (KeysEqual(h->h, n->Key(), key.data())) {
                if (!replace) return 0;
                // Equal keys need not have equal bytes: they may differ in case, or be two
                // pointers to the same text. The newest form is kept, so for kind 5 the entry now
                // depends on the new pointer.
                memcpy(n->Key(), key.data(), h->h.keyLength);
                n->print = Fingerprint(h->h, key.data());
                memcpy(Rec(h, n), record, h->h.recordLength);
                h->cur = n;
                h->curBucket = b;
                return 1;
            }
            // After the loop, link is the null at the end of the chain. New nodes go there, so a
            // bucket is iterated in order of insertion.
            link = &n->next;
        }
        if (replace) return 0;
        MemNode* n = NewNode(h);
        n->print = Fingerprint(h->h, key.data());
        memcpy(n->Key(), key.data(), h->h.keyLength);
        memcpy(Rec(h, n), record, h->h.recordLength);
        *link = n;
        if (h->h.count != -1) ++h->h.count;
        h->cur = n;
        h->curBucket = b;
        return 1;
    }
    int32_t page = -1, slot = -1, freePage, freeSlot, lastPage = -1;
    int found = FileFind(h, key.data(), page, slot, freePage, freeSlot, lastPage);
    if (found < 0) return 0;
    if (found == 1) {
        if (!replace) return 0;
        uint8_t* p = Page(h, page);
        memcpy(PKey(h, p, slot), key.data(), h->h.keyLength);
        memcpy(PRec(h, p, slot), record, h->h.recordLength);
        h->position = static_cast<int64_t>(page) * h->perPage + slot;
        return WritePage(h, page, p) ? 1 : 0;
    }
    if (replace) return 0;
    if (freePage < 0) {
        // The new page's number must fit the 16-bit link, so 65535 is the last one that can be
        // added.
        if (h->pageCount >= 65536) return 0;
        // An overflow page is appended at the end of the file, so its number is the present page
        // count.
        int32_t added = h->pageCount;
        uint8_t* last = Page(h, lastPage);
        if (!last) return 0;
        tk::Put16(last, static_cast<uint16_t>(added));
        if (!WritePage(h, lastPage, last)) return 0;
        std::vector<uint8_t> zeros(static_cast<size_t>(h->h.pageSize), 0);
        if (!WritePage(h, added, zeros.data())) return 0;
        ++h->pageCount;
        h->slotPage[added % kCacheSlots] = -1;
        freePage = added;
        freeSlot = 0;
    }
    // Fetched only now, because adding an overflow page goes through the cache as well and could
    // have replaced an earlier pointer.
    uint8_t* p = Page(h, freePage);
    if (!p) return 0;
    tk::Put16(p + 2 + 2 * freeSlot, 1);
    memcpy(PKey(h, p, freeSlot), key.data(), h->h.keyLength);
    memcpy(PRec(h, p, freeSlot), record, h->h.recordLength);
    if (!WritePage(h, freePage, p)) return 0;
    if (h->h.count != -1) ++h->h.count;
    h->position = static_cast<int64_t>(freePage) * h->perPage + freeSlot;
    return 1;
}

// A null record only tests for the key. A hit moves the current position that tk_hash_next
// continues from; a miss leaves it where it was.
int32_t tk_hash_find(TK_HASH h, const void* keySlot, void* record) {
    if (!h || !keySlot) return 0;
    StoredKey key(h->h, keySlot);
    if (h->memory) {
        if (h->buckets.empty() || h->h.count == 0) return 0;
        int32_t b = Bucket(h->h, key.data());
        uint32_t print = Fingerprint(h->h, key.data());
        for (MemNode* n = h->buckets[static_cast<size_t>(b)]; n; n = n->next)
            if (n->print == print && KeysEqual(h->h, n->Key(), key.data())) {
                if (record) memcpy(record, Rec(h, n), h->h.recordLength);
                h->cur = n;
                h->curBucket = b;
                return 1;
            }
        return 0;
    }
    int32_t page, slot, fp, fs, last;
    if (FileFind(h, key.data(), page, slot, fp, fs, last) != 1) return 0;
    if (record) memcpy(record, PRec(h, Page(h, page), slot), h->h.recordLength);
    h->position = static_cast<int64_t>(page) * h->perPage + slot;
    return 1;
}

int32_t tk_hash_delete(TK_HASH h, const void* keySlot) {
    if (!h || !keySlot) return 0;
    StoredKey key(h->h, keySlot);
    if (h->memory) {
        if (h->buckets.empty() || h->h.count == 0) return 0;
        int32_t b = Bucket(h->h, key.data());
        MemNode* prev = nullptr;
        for (MemNode** link = &h->buckets[static_cast<size_t>(b)]; *link; link = &(*link)->next) {
            MemNode* n = *link;
            if (!KeysEqual(h->h, n->Key(), key.data())) {
                prev = n;
                continue;
            }
            *link = n->next;
            // Without its starting entry the iteration has no end mark. Later calls for the next
            // entry return 0 until one is made with first set.
            if (h->start == n) h->start = nullptr;
            if (h->cur == n) {
                // Stepping back lets the iteration go on without a gap: with A, B, C in a chain
                // and B deleted, cur becomes A and the next call returns C.
                h->cur = prev;  // null: before the head of curBucket
                h->curBucket = b;
            }
            free(n);
            if (h->h.count != -1) --h->h.count;
            return 1;
        }
        return 0;
    }
    int32_t page, slot, fp, fs, last;
    if (FileFind(h, key.data(), page, slot, fp, fs, last) != 1) return 0;
    uint8_t* p = Page(h, page);
    // Only the use mark is cleared. The key and record bytes remain until the slot is used again,
    // and the page stays in its chain even when it is empty.
    tk::Put16(p + 2 + 2 * slot, 0);
    if (!WritePage(h, page, p)) return 0;
    if (h->h.count != -1) --h->h.count;
    // The position stays on the freed slot, so an iteration continues with the slot behind it.
    h->position = static_cast<int64_t>(page) * h->perPage + slot;
    return 1;
}

int32_t tk_hash_next(TK_HASH h, void* keySlot, void* record, int32_t first) {
    if (!h) return 0;
    if (h->memory) {
        if (h->buckets.empty() || h->h.count == 0) return 0;
        auto nb = static_cast<int32_t>(h->buckets.size());
        MemNode* n = nullptr;
        int32_t b = 0;
        if (first) {
            // Looks for the first bucket with an entry; its head becomes the start mark that ends
            // the iteration.
            for (b = 0; b < nb && !h->buckets[static_cast<size_t>(b)]; ++b) {
            }
            if (b == nb) return 0;
            n = h->buckets[static_cast<size_t>(b)];
            h->start = n;
        } else {
            if (!h->start) return 0;
            b = h->curBucket;
            n = h->cur ? h->cur->next : h->buckets[static_cast<size_t>(b)];
            // Skips empty buckets and wraps from the last to the first. The step limit ends the
            // search after all buckets have been seen.
            for (int32_t steps = 0; !n && steps <= nb; ++steps) {
                b = (b + 1) % nb;
                n = h->buckets[static_cast<size_t>(b)];
            }
            // At the end cur stays on the last entry, so asking again gives 0 again as long as the
            // table is unchanged.
            if (!n || n == h->start) return 0;
        }
        h->cur = n;
        h->curBucket = b;
        if (keySlot) LoadKey(h->h, n->Key(), keySlot);
        if (record) memcpy(record, Rec(h, n), h->h.recordLength);
        return 1;
    }
    int64_t total = static_cast<int64_t>(h->pageCount) * h->perPage;
    // Position -1 after opening makes the first call start at slot 0 even without first, unlike a
    // memory table, which returns 0 then.
    int64_t i = first ? 0 : h->position + 1;
    for (; i < total; ++i) {
        // Entries come in file order, bucket pages before overflow pages, not chain by chain. With
        // 31 slots per page, i = 64 is page 2, slot 2.
        int32_t page = static_cast<int32_t>(i / h->perPage), slot = static_cast<int32_t>(i % h->perPage);
        uint8_t* p = Page(h, page);
        if (!p) return 0;
        if (!Used(h, p, slot)) continue;
        h->position = i;
        if (keySlot) LoadKey(h->h, PKey(h, p, slot), keySlot);
        if (record) memcpy(record, PRec(h, p, slot), h->h.recordLength);
        return 1;
    }
    // Parks the position behind the last slot, so further calls return 0 until first is set or the
    // position is moved.
    h->position = total;
    return 0;
}

int32_t tk_hash_clear(TK_HASH h) {
    if (!h) return 0;
    if (h->memory) {
        if (h->h.count > 0 || !h->buckets.empty()) FreeNodes(h);
        h->h.count = 0;
        return 1;
    }
    if (h->h.count <= 0) return 1;
    // The shape is carried over unchanged, so perPage and the size of the cache stay right for the
    // recreated file.
    Header keep = h->h;
    uint16_t type = keep.keyType;
    // The create call adds a byte for the terminator again. Passing the stored 33 for a
    // 32-character key would make the key 34 bytes long.
    int32_t given = KeyKind(type) == 1 ? keep.keyLength - 1 : keep.keyLength;
    tk_file_close(h->file);
    h->file = -1;
    if (!tk_hash_create_file_in(h->parent, h->name.c_str(), keep.pageSize, type, given, keep.recordLength,
                                keep.buckets))
        return 0;
    TK_HASH fresh = tk_hash_open_in(h->parent, h->name.c_str(), tk::kFileRead | tk::kFileWrite);
    if (!fresh) return 0;
    std::swap(h->file, fresh->file);
    // The overflow pages are gone, so only one page per bucket is left.
    h->pageCount = fresh->pageCount;
    h->h.count = 0;
    h->headerVersion = 3;
    h->writable = true;
    // The cached pages belong to the replaced file and must not be served for the new one.
    for (int32_t& s : h->slotPage) s = -1;
    h->position = -1;
    fresh->memory = true;  // the shell holds no file any more
    delete fresh;
    return 1;
}

int32_t tk_hash_count(TK_HASH h) {
    if (!h) return 0;
    if (h->h.count == -1) {
        int32_t n = 0;
        for (int32_t more = tk_hash_next(h, nullptr, nullptr, 1); more; more = tk_hash_next(h, nullptr, nullptr, 0)) ++n;
        h->h.count = n;
    }
    return h->h.count;
}

int32_t tk_hash_save_in(TK_HASH h, TK_FILE parent, const char* name) {
    // For kind 5 the table holds only pointers, so there are no key texts here that could be
    // written.
    if (!h || KeyKind(h->h.keyType) == 5) return 0;
    Header out = h->h;
    out.version = 3;
    out.magic = kMagicSaved;
    // A memory table has no pages. tk_hash_load_in checks the shape without looking at the page
    // size, so 0 is accepted there.
    out.pageSize = h->memory ? 0 : h->h.pageSize;
    out.count = tk_hash_count(h);
    uint8_t header[kHashHeaderSize];
    Encode(out, header);
    TK_FILE f = OpenIn(parent, name, header, kHashHeaderSize, tk::kFileReplace | tk::kFileWrite);
    if (f == -1) return 0;
    std::vector<uint8_t> key(static_cast<size_t>(h->h.keyLength) + 8, 0);
    std::vector<uint8_t> rec(static_cast<size_t>(h->h.recordLength) + 1, 0);
    int kind = KeyKind(h->h.keyType);
    // LoadKey wants a slot that points to a buffer for kinds 1 and 3, and the buffer itself for
    // the others. That is why the loop passes &keyPtr in one case and key.data() in the other.
    void* keyPtr = key.data();
    bool ok = true;
    // Saving uses the table's own iteration, so it moves the current position and breaks off an
    // iteration the caller had under way.
    for (int32_t more = tk_hash_next(h, kind == 1 || kind == 3 ? static_cast<void*>(&keyPtr) : key.data(), rec.data(), 1);
         more && ok;
         more = tk_hash_next(h, kind == 1 || kind == 3 ? static_cast<void*>(&keyPtr) : key.data(), rec.data(), 0)) {
        // Entries are written as key and record, without bucket numbers or links. Loading inserts
        // them one by one, so the target may have another bucket count.
        ok = tk_file_write_all(key.data(), h->h.keyLength, f) == 1 &&
             tk_file_write_all(rec.data(), h->h.recordLength, f) == 1;
    }
    ok = tk_file_close(f) == 1 && ok;
    return ok ? 1 : 0;
}

int32_t tk_hash_save(TK_HASH h, const char* name) { return tk_hash_save_in(h, -1, name); }

TK_HASH tk_hash_load_in(TK_HASH h, TK_FILE parent, const char* name) {
    uint8_t header[kHashHeaderSize] = {};
    TK_FILE f = OpenIn(parent, name, header, kHashHeaderSize, tk::kFileRead);
    if (f == -1) return nullptr;
    Header fh = Decode(header);
    int64_t length = tk_file_length(f);
    bool ok = fh.version == 3 && fh.magic == kMagicSaved && ValidShape(fh, false) && fh.count >= 0 && length >= 0 &&
              static_cast<int64_t>(fh.count) * (fh.keyLength + fh.recordLength) <= length;
    // The whole type must match, flags included. This is tested before the clear below, so a
    // refused file leaves the caller's table as it was.
    if (ok && h && h->h.keyType != fh.keyType) ok = false;
    if (!ok) {
        tk_file_close(f);
        return nullptr;
    }
    TK_HASH table = h;
    bool made = false;
    if (table) {
        if (!tk_hash_clear(table)) {
            tk_file_close(f);
            return nullptr;
        }
    } else {
        table = tk_hash_create(fh.keyType, fh.keyLength, fh.recordLength, fh.buckets);
        if (!table) {
            tk_file_close(f);
            return nullptr;
        }
        made = true;
    }
    // The table may have other lengths than the file, and tk_hash_insert reads by the table's.
    // With 8-byte records in the file and 12 in the table, the last 4 bytes are zeros. The extra
    // byte keeps a text key terminated.
    size_t keySize = static_cast<size_t>(std::max(fh.keyLength, table->h.keyLength)) + 1;
    size_t recSize = static_cast<size_t>(std::max(fh.recordLength, table->h.recordLength)) + 1;
    std::vector<uint8_t> key(keySize), rec(recSize);
    int kind = KeyKind(fh.keyType);
    for (int32_t i = 0; ok && i < fh.count; ++i) {
        std::fill(key.begin(), key.end(), 0);
        std::fill(rec.begin(), rec.end(), 0);
        ok = tk_file_read_all(key.data(), fh.keyLength, f) == 1 && tk_file_read_all(rec.data(), fh.recordLength, f) == 1;
        if (!ok) break;
        const void* keyPtr = key.data();
        // Replace is 0, so if a key occurs twice in the file the first record is kept.
        tk_hash_insert(table, kind == 1 || kind == 3 ? static_cast<const void*>(&keyPtr) : key.data(), rec.data(), 0);
    }
    ok = tk_file_close(f) == 1 && ok;
    if (!ok) {
        // A table passed in stays with the caller, holding whatever was inserted before the
        // failure; only one created here is destroyed.
        if (made) tk_hash_destroy(table);
        return nullptr;
    }
    return table;
}

TK_HASH tk_hash_load(TK_HASH h, const char* name) { return tk_hash_load_in(h, -1, name); }

int32_t tk_hash_dump(TK_HASH h, int32_t, const char* path) {
    // The listing describes pages, so memory tables are refused. It reads through the page cache
    // but leaves the iteration position alone.
    if (!h || h->memory || !path) return 0;
    FILE* out = fopen(path, "w");
    if (!out) return 0;
    fprintf(out, "filename = '%s'\n", h->name.c_str());
    fprintf(out, "hash size = %d\n", h->h.buckets);
    fprintf(out, "page size = %d\n", h->h.pageSize);
    fprintf(out, "total pages = %d (%d of these are for overflow)\n", h->pageCount, h->pageCount - h->h.buckets);
    fprintf(out, "key len = %d\n", h->h.keyLength);
    fprintf(out, "key type = %d\n", h->h.keyType);
    fprintf(out, "record len = %d\n", h->h.recordLength);
    fprintf(out, "records per page = %d\n", h->perPage);
    fprintf(out, "total records = %d (not necessarily to be trusted)\n", h->h.count);
    for (int32_t n = 0; n < h->pageCount; ++n) {
        uint8_t* p = Page(h, n);
        // An unreadable page ends the listing early; the pages before it are still written out.
        if (!p) break;
        int used = 0;
        for (int32_t s = 0; s < h->perPage; ++s) used += Used(h, p, s) ? 1 : 0;
        if (n >= h->h.buckets) fprintf(out, "overflow ");
        fprintf(out, "page %d:\n", n);
        fprintf(out, "\tused records = %d\n", used);
        fprintf(out, "\tfree records = %d\n", h->perPage - used);
        fprintf(out, "\toverflow page = %d\n", NextPage(p));
        fprintf(out, "\tuse array = ");
        for (int32_t s = 0; s < h->perPage; ++s) fputc(Used(h, p, s) ? '1' : '0', out);
        fputc('\n', out);
    }
    fputc('\n', out);
    return fclose(out) == 0 ? 1 : 0;
}

int32_t tk_hash_remove_file(const char* path) { return tk_file_delete(path); }
