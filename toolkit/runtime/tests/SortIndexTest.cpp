/*
 * Builds sort index files and reads them back: record numbers in key order, with an optional
 * inverse list from record number to position. The fixture writes a data file of a 64-byte header
 * and 16-byte records, and the build hands its records to Callback, which makes keys, compares
 * them and can give record positions. A Calls object travels as the user pointer, counting those
 * calls or making one fail. TMPDIR and message routing are process-wide and are redirected for
 * each test, so leftover work files and messages can be checked.
 */
#include <gtest/gtest.h>
#include <dirent.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>
#include <numeric>
#include <string>
#include <vector>

#include "platform/testing/TestHome.h"
#include "toolkit/runtime/tests/FileOpenFlags.h"
#include "toolkit/runtime/SortIndex.h"
#include "toolkit/runtime/tk.h"

namespace {

using fileflags::kRead;
constexpr uint32_t kReplaceWrite = fileflags::kReplace | fileflags::kWrite;

// A record: its key, then its own number, then filler.
struct IndexRecord {
    // The fields fill 4 + 4 + 8 = 16 bytes without padding, the record size expected in the index
    // header. The key must stay first, because the callback copies a record's first four bytes.
    int32_t key;
    int32_t number;
    char filler[8];
};

// The abort numbers count calls from 0: abortAtCompare = 10 lets ten comparisons through and fails
// the eleventh. The default -1 matches no call. The stack bounds start reversed so that the first
// call sets both.
struct Calls {
    long makes = 0, compares = 0;
    long abortAtCompare = -1, abortAtMake = -1;
    uintptr_t stackLow = UINTPTR_MAX, stackHigh = 0;
};

// Mode 0 copies the key of record a into b, mode 1 compares keys a and b, and mode 2 turns the
// record number in a into a file position in b, such as 64 + 2 * 16 = 96 for record 2. The address
// of a local marks the stack depth. Returning -12345 makes the build stop and return 0.
int32_t Callback(int32_t mode, void* user, void* a, void* b) {
    auto* calls = static_cast<Calls*>(user);
    char here;
    auto at = reinterpret_cast<uintptr_t>(&here);
    calls->stackLow = std::min(calls->stackLow, at);
    calls->stackHigh = std::max(calls->stackHigh, at);
    switch (mode) {
    case 0:
        if (calls->makes++ == calls->abortAtMake) return -12345;
        memcpy(b, a, 4);
        return 0;
    case 1: {
        if (calls->compares++ == calls->abortAtCompare) return -12345;
        int32_t x, y;
        memcpy(&x, a, 4);
        memcpy(&y, b, 4);
        return x < y ? -1 : x > y ? 1 : 0;
    }
    case 2: {
        int32_t record;
        memcpy(&record, a, 4);
        int32_t position = 64 + record * static_cast<int32_t>(sizeof(IndexRecord));
        memcpy(b, &position, 4);
        return 0;
    }
    }
    return 0;
}

std::vector<std::string> g_messages;
int32_t Heard(void*, const char* text, const char*, int32_t) {
    g_messages.emplace_back(text);
    return 1;
}

// Sorted because readdir promises no order and the tests compare with fixed lists. A directory
// that cannot be opened gives an empty list.
std::vector<std::string> Names(const std::string& dir) {
    std::vector<std::string> out;
    if (DIR* d = opendir(dir.c_str())) {
        while (dirent* e = readdir(d))
            if (e->d_name[0] != '.') out.emplace_back(e->d_name);
        closedir(d);
    }
    std::sort(out.begin(), out.end());
    return out;
}

std::vector<uint8_t> ReadAll(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), {}};
}

class SortIndex : public ::testing::Test {
protected:
    // TMPDIR is changed before anything is built, so the work file lands in temp_, where a
    // leftover shows. hadTemp_ lets TearDown tell a variable that was unset from one that was
    // empty.
    void SetUp() override {
        dir_ = testing_home::makeTempDir("sindex");
        temp_ = testing_home::makeTempDir("tmp");
        const char* t = getenv("TMPDIR");
        oldTemp_ = t ? t : "";
        hadTemp_ = t != nullptr;
        setenv("TMPDIR", temp_.c_str(), 1);
        saved_ = tk_get_message_routing();
        TK_MESSAGE_CALLBACK record{1, Heard};
        tk_set_message_routing(2, &record);
        g_messages.clear();
    }
    void TearDown() override {
        if (data_ != -1) tk_file_close(data_);
        tk_set_message_routing(saved_, nullptr);
        if (hadTemp_) setenv("TMPDIR", oldTemp_.c_str(), 1);
        else unsetenv("TMPDIR");
    }
    // The data file: a 64-byte user header, then the records with the given keys.
    void WriteData(const std::vector<int32_t>& keys) {
        // The file is closed after writing and reopened for reading only. A failed ASSERT returns
        // from this helper, not from the test that called it.
        std::string path = dir_ + "/data.bin";
        char header[64] = "data";
        TK_FILE f = tk_file_open(path.c_str(), header, 64, kReplaceWrite);
        ASSERT_NE(f, -1);
        std::vector<IndexRecord> recs(keys.size());
        for (size_t i = 0; i < keys.size(); ++i) recs[i] = {keys[i], static_cast<int32_t>(i), "filler"};
        ASSERT_EQ(tk_file_write_all(recs.data(), static_cast<int32_t>(recs.size() * sizeof(IndexRecord)), f), 1);
        tk_file_close(f);
        data_ = tk_file_open(path.c_str(), nullptr, 0, kRead);
        ASSERT_NE(data_, -1);
    }
    // Bit 0 of flags asks for the inverse list. The 64 skips the user header and the 4 is the key
    // size. The result is 1 on success and 0 on failure.
    int32_t Build(uint32_t flags, int32_t count, Calls& calls) {
        return tk_sort_index_build_file(flags, index().c_str(), data_, 64, sizeof(IndexRecord), 4, count, Callback,
                                        &calls);
    }
    std::string index() const { return dir_ + "/keys.six"; }
    std::string dir_, temp_, oldTemp_;
    bool hadTemp_ = false;
    int32_t saved_ = 0;
    TK_FILE data_ = -1;
};

// A permutation of 0 ... n-1 with no order to it.
std::vector<int32_t> Shuffled(int32_t n) {
    std::vector<int32_t> keys(static_cast<size_t>(n));
    // Multiplying by the prime 7919 modulo n repeats no value unless n is a multiple of 7919; n =
    // 5 gives 0, 4, 3, 2, 1. The 64-bit product cannot overflow for an int32_t index.
    for (int32_t i = 0; i < n; ++i) keys[static_cast<size_t>(i)] = static_cast<int32_t>((int64_t{i} * 7919) % n);
    return keys;
}

TEST_F(SortIndex, FiveThousandRecordsInKeyOrderWithTheirPositions) {
    // The keys are exactly 0 to 4999, so the record at sorted position p must have key p. The loop
    // below relies on this.
    std::vector<int32_t> keys = Shuffled(5000);
    WriteData(keys);
    Calls calls;
    ASSERT_EQ(Build(1, 5000, calls), 1);
    EXPECT_EQ(calls.makes, 5000);
    EXPECT_TRUE(Names(temp_).empty());  // the work file is gone

    std::vector<uint8_t> bytes = ReadAll(index());
    ASSERT_EQ(bytes.size(), 64u + 5000 * 4 * 2);
    // Little-endian fields: magic 0x1DAD, version 2, flag 1 for the inverse list, data offset 64,
    // record size 16, key size 4 and count 0x1388 = 5000.
    const uint8_t expected[24] = {0xAD, 0x1D, 2, 0, 1, 0, 0, 0, 64, 0, 0, 0, 16, 0, 0, 0, 4, 0, 0, 0, 0x88, 0x13, 0, 0};
    EXPECT_TRUE(std::equal(expected, expected + 24, bytes.begin()));
    EXPECT_TRUE(std::all_of(bytes.begin() + 24, bytes.begin() + 64, [](uint8_t b) { return b == 0; }));

    TK_SORTINDEX h = tk_sort_index_open(index().c_str());
    ASSERT_NE(h, nullptr);
    int32_t first = -1, end = -1;
    // The window covers 1024 entries, with end exclusive. Asking for position 2000 moves it to
    // start 64 entries earlier, at 2000 - 64 = 1936, and to end at 1936 + 1024 = 2960.
    ASSERT_TRUE(tk::SortIndexWindow(h, false, &first, &end));
    EXPECT_EQ(first, 0);
    EXPECT_EQ(end, 1024);
    int32_t record2000 = tk_sort_index_record(h, 2000);
    EXPECT_EQ(keys[static_cast<size_t>(record2000)], 2000);
    tk::SortIndexWindow(h, false, &first, &end);
    EXPECT_EQ(first, 1936);
    EXPECT_EQ(end - 1, 2959);
    for (int32_t p = 0; p < 5000; ++p) {
        int32_t r = tk_sort_index_record(h, p);
        ASSERT_EQ(keys[static_cast<size_t>(r)], p);
        ASSERT_EQ(tk_sort_index_position(h, r), p);
    }
    for (int32_t bad : {5000, -1, INT32_MAX}) {
        EXPECT_EQ(tk_sort_index_record(h, bad), -1);
        EXPECT_EQ(tk_sort_index_position(h, bad), -1);
    }
    EXPECT_EQ(tk_sort_index_close(h), 1);
    EXPECT_TRUE(g_messages.empty());
}

TEST_F(SortIndex, OneRecordAndPositionsFromTheCallback) {
    WriteData({42, 7, 9});
    Calls calls;
    ASSERT_EQ(Build(1, 1, calls), 1);
    TK_SORTINDEX h = tk_sort_index_open(index().c_str());
    ASSERT_NE(h, nullptr);
    EXPECT_EQ(tk_sort_index_record(h, 0), 0);
    EXPECT_EQ(tk_sort_index_position(h, 0), 0);
    EXPECT_EQ(tk_sort_index_record(h, 1), -1);
    tk_sort_index_close(h);

    // Bit 1: the callback gives each record's place; the data offset is not used.
    ASSERT_EQ(tk_sort_index_build_file(2, index().c_str(), data_, 9999, sizeof(IndexRecord), 4, 3, Callback, &calls),
              1);
    h = tk_sort_index_open(index().c_str());
    ASSERT_NE(h, nullptr);
    // Keys 42, 7, 9 sort as 7, 9, 42, which are records 1, 2, 0. The offset 9999 lies beyond the
    // 112-byte data file.
    EXPECT_EQ(tk_sort_index_record(h, 0), 1);
    EXPECT_EQ(tk_sort_index_record(h, 1), 2);
    EXPECT_EQ(tk_sort_index_record(h, 2), 0);
    tk_sort_index_close(h);
}

TEST_F(SortIndex, WithoutPositionsTheLookupSaysSo) {
    WriteData(Shuffled(10));
    Calls calls;
    ASSERT_EQ(Build(0, 10, calls), 1);
    EXPECT_EQ(ReadAll(index()).size(), 64u + 10 * 4);
    TK_SORTINDEX h = tk_sort_index_open(index().c_str());
    ASSERT_NE(h, nullptr);
    // This -1 comes with a message, unlike the -1 for an argument out of range.
    EXPECT_EQ(tk_sort_index_position(h, 3), -1);
    EXPECT_EQ(g_messages, (std::vector<std::string>{"Sindex file does not have indices."}));
    tk_sort_index_close(h);
}

TEST_F(SortIndex, AnAbortLeavesNoWorkFileAndKeepsTheOldIndex) {
    WriteData(Shuffled(100));
    Calls first;
    ASSERT_EQ(Build(1, 100, first), 1);
    std::vector<uint8_t> before = ReadAll(index());
    // A new index gets the usual permissions; a rebuilt one keeps its own.
    struct stat st {};
    // The mask can be read only by setting it, so the old value goes back at once. With a mask of
    // 022 a new index gets 0644.
    mode_t mask = umask(0);
    umask(mask);
    ASSERT_EQ(stat(index().c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0666 & ~mask);
    ASSERT_EQ(chmod(index().c_str(), 0640), 0);
    ASSERT_EQ(Build(1, 100, first), 1);
    ASSERT_EQ(stat(index().c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0640u);
    // The rebuild asks for no inverse list, so an index wrongly replaced would shrink from 864 to
    // 464 bytes and no longer match the saved bytes.
    for (bool atCompare : {true, false}) {
        Calls calls;
        (atCompare ? calls.abortAtCompare : calls.abortAtMake) = 50;
        EXPECT_EQ(Build(0, 100, calls), 0);
        EXPECT_TRUE(Names(temp_).empty()) << atCompare;
        EXPECT_EQ(Names(dir_), (std::vector<std::string>{"data.bin", "keys.six"})) << atCompare;
        EXPECT_EQ(ReadAll(index()), before) << atCompare;
    }
    // Without an old index, an abort leaves no index file.
    unlink(index().c_str());
    Calls calls;
    calls.abortAtCompare = 10;
    EXPECT_EQ(Build(0, 100, calls), 0);
    EXPECT_EQ(Names(dir_), (std::vector<std::string>{"data.bin"}));
    // Nothing to sort, or a data file too short for the count.
    EXPECT_EQ(Build(0, 0, calls), 0);
    // The abort set above cannot fire again, since compares is already past 10. This failure comes
    // from the count: 101 records asked for, 100 on disk.
    EXPECT_EQ(Build(0, 101, calls), 0);
    EXPECT_TRUE(Names(temp_).empty());
}

TEST_F(SortIndex, AWorkFileThatCannotBeMadeIsSaid) {
    WriteData(Shuffled(5));
    setenv("TMPDIR", (dir_ + "/missing").c_str(), 1);
    Calls calls;
    EXPECT_EQ(Build(0, 5, calls), 0);
    EXPECT_EQ(g_messages, (std::vector<std::string>{"Unable to create sort file."}));
}

TEST_F(SortIndex, OldFilesWithSixteenBitEntriesRead) {
    // Version 1: a 50-byte header in the user header, 16-bit entries, the inverse after them.
    const uint16_t order[] = {2, 0, 3, 1, 40000};
    const int32_t count = 5;
    std::vector<uint8_t> file(64, 0);
    auto put32 = [&](size_t at, uint32_t v) { memcpy(&file[at], &v, 4); };
    uint16_t magic = 7597, version = 1, count16 = count;
    memcpy(&file[0], &magic, 2);
    memcpy(&file[2], &version, 2);
    put32(4, 1);
    put32(12, 128);
    put32(16, 32);
    put32(20, 8);
    // Version 1 has a 16-bit count at offset 24, while version 2 has a 32-bit count at offset 20.
    memcpy(&file[24], &count16, 2);
    for (uint16_t e : order) file.insert(file.end(), {static_cast<uint8_t>(e), static_cast<uint8_t>(e >> 8)});
    for (uint16_t e : {1, 3, 0, 2, 4}) file.insert(file.end(), {static_cast<uint8_t>(e), static_cast<uint8_t>(e >> 8)});
    std::ofstream(index(), std::ios::binary).write(reinterpret_cast<const char*>(file.data()),
                                                   static_cast<std::streamsize>(file.size()));
    TK_SORTINDEX h = tk_sort_index_open(index().c_str());
    ASSERT_NE(h, nullptr);
    for (int32_t p = 0; p < count; ++p) EXPECT_EQ(tk_sort_index_record(h, p), order[p]);
    EXPECT_EQ(tk_sort_index_record(h, 4), 40000);  // unsigned
    EXPECT_EQ(tk_sort_index_position(h, 3), 2);
    EXPECT_EQ(tk_sort_index_record(h, 5), -1);
    tk_sort_index_close(h);
}

TEST_F(SortIndex, DamagedFilesAreRefusedWithTheirMessage) {
    auto write = [&](const std::vector<uint8_t>& bytes) {
        std::ofstream(index(), std::ios::binary | std::ios::trunc)
            .write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    };
    // A good file of 64 + 2 * 4 = 72 bytes. Each row below changes one byte of it or cuts it
    // short.
    std::vector<uint8_t> good(64 + 8, 0);
    good[0] = 0xAD;
    good[1] = 0x1D;
    good[2] = 2;
    good[20] = 2;  // two records, no inverse
    write(good);
    TK_SORTINDEX h = tk_sort_index_open(index().c_str());
    ASSERT_NE(h, nullptr);
    tk_sort_index_close(h);

    std::string valid = index() + " is not a valid sort file.";
    struct Row {
        const char* what;
        std::vector<uint8_t> bytes;
    };
    std::vector<Row> rows;
    auto changed = [&](size_t at, uint8_t v) {
        std::vector<uint8_t> b = good;
        b[at] = v;
        return b;
    };
    rows.push_back({"wrong magic", changed(0, 0xAE)});
    rows.push_back({"count beyond the file", changed(20, 3)});
    // The count becomes 0x7F000002. Four times that does not fit in 32 bits, so this row tests the
    // size arithmetic too.
    rows.push_back({"huge count", changed(23, 0x7F)});
    rows.push_back({"inverse missing", changed(4, 1)});
    rows.push_back({"no records", changed(20, 0)});
    rows.push_back({"header only in part", std::vector<uint8_t>(good.begin(), good.begin() + 30)});
    for (const Row& r : rows) {
        g_messages.clear();
        write(r.bytes);
        EXPECT_EQ(tk_sort_index_open(index().c_str()), nullptr) << r.what;
        EXPECT_EQ(g_messages, (std::vector<std::string>{valid})) << r.what;
    }
    g_messages.clear();
    std::string missing = dir_ + "/none.six";
    EXPECT_EQ(tk_sort_index_open(missing.c_str()), nullptr);
    EXPECT_EQ(g_messages, (std::vector<std::string>{"Unable to open index file " + missing}));
}

TEST_F(SortIndex, InAParentStorage) {
    WriteData(Shuffled(300));
    std::string path = dir_ + "/store.cf";
    // The index becomes an entry named "order" inside this file. Closing and reopening the storage
    // before the lookup makes the test read what was really stored.
    TK_FILE storage = tk_file_open(path.c_str(), nullptr, 0, 0x00800000 | kReplaceWrite);
    ASSERT_NE(storage, -1);
    Calls calls;
    ASSERT_EQ(tk_sort_index_build(storage, 1, "order", data_, 64, sizeof(IndexRecord), 4, 300, Callback, &calls), 1);
    ASSERT_EQ(tk_file_close(storage), 1);
    storage = tk_file_open(path.c_str(), nullptr, 0, 0x00800000 | kRead);
    ASSERT_NE(storage, -1);
    TK_SORTINDEX h = tk_sort_index_open_in(storage, "order");
    ASSERT_NE(h, nullptr);
    std::vector<int32_t> keys = Shuffled(300);
    for (int32_t p = 0; p < 300; ++p) EXPECT_EQ(keys[static_cast<size_t>(tk_sort_index_record(h, p))], p);
    EXPECT_EQ(tk_sort_index_position(h, 299), keys[299]);
    tk_sort_index_close(h);
    tk_file_close(storage);
}

TEST_F(SortIndex, EqualKeysSplitEvenly) {
    const int32_t n = 100000;
    // The order among equal keys is left open, so the loop checks only that each record turns up
    // once and that both lists agree.
    WriteData(std::vector<int32_t>(n, 7));
    Calls calls;
    ASSERT_EQ(Build(1, n, calls), 1);
    EXPECT_LT(calls.compares, 20L * n);  // about n log2 n; a lopsided split would be n * n / 2
    TK_SORTINDEX h = tk_sort_index_open(index().c_str());
    ASSERT_NE(h, nullptr);
    std::vector<bool> seen(n);
    for (int32_t p = 0; p < n; ++p) {
        int32_t r = tk_sort_index_record(h, p);
        ASSERT_TRUE(r >= 0 && r < n && !seen[static_cast<size_t>(r)]);
        seen[static_cast<size_t>(r)] = true;
        ASSERT_EQ(tk_sort_index_position(h, r), p);
    }
    tk_sort_index_close(h);
}

// Keys laid out so that every pivot the sort draws is the largest key of its
// range: each pass splits off one record. Recursing into the large part would go
// 3,000 calls deep; the stack the callback sees must stay shallow.
TEST_F(SortIndex, WorstPivotsDoNotDeepenTheStack) {
    const int32_t n = 3000;
    // slot[i] is the record the sort would hold at place i. The loop plays the sort's moves on
    // slot and gives each pivot the largest key left, so the keys are fixed only after the pivots
    // are known.
    std::vector<int32_t> slot(static_cast<size_t>(n)), keys(static_cast<size_t>(n));
    std::iota(slot.begin(), slot.end(), 0);
    int32_t next = n - 1;
    for (int32_t start = 0, end = n - 1; end - start >= 16; --end) {
        // This must match the pivot choice in the sort. If the sort's generator, swaps or limit
        // for small ranges change, this loop has to follow, or the compare count below can fall
        // short.
        uint32_t state = static_cast<uint32_t>(start + end) * 214013u + 2531011u;
        int32_t pivot = start + static_cast<int32_t>((state >> 16) & 0x7FFF) % (end - start);
        std::swap(slot[static_cast<size_t>(start)], slot[static_cast<size_t>(pivot)]);
        keys[static_cast<size_t>(slot[static_cast<size_t>(start)])] = next--;
        // everything else is smaller: the pivot trades places with the range's end
        std::swap(slot[static_cast<size_t>(start)], slot[static_cast<size_t>(end)]);
    }
    // The loop ends with 16 records at places 0 to 15 and next at 15, so these take the remaining
    // keys 15 down to 0.
    for (int32_t i = 0; i < 16; ++i) keys[static_cast<size_t>(slot[static_cast<size_t>(i)])] = next--;
    WriteData(keys);
    Calls calls;
    ASSERT_EQ(Build(0, n, calls), 1);
    EXPECT_GT(calls.compares, long{n} * (n - 1) / 2 - n);  // the layout did force the worst pivots
    // Even 8 bytes of stack per level would come to 24,000 bytes at 3,000 levels, above this limit
    // of 16,384.
    EXPECT_LT(calls.stackHigh - calls.stackLow, 16u * 1024);
    TK_SORTINDEX h = tk_sort_index_open(index().c_str());
    ASSERT_NE(h, nullptr);
    for (int32_t p = 0; p < n; p += 97) EXPECT_EQ(keys[static_cast<size_t>(tk_sort_index_record(h, p))], p);
    tk_sort_index_close(h);
}

TEST_F(SortIndex, TheCallersRandomSequenceIsLeftAlone) {
    WriteData(Shuffled(500));
    srand(77);
    // The same seed restarts the same sequence, so the values match only if the build neither
    // draws from rand nor reseeds it.
    int32_t expected = rand();
    srand(77);
    Calls calls;
    ASSERT_EQ(Build(0, 500, calls), 1);
    EXPECT_EQ(rand(), expected);
}

TEST_F(SortIndex, ExportedByOrdinal) {
    // Callers that look functions up by ordinal depend on these numbers, so they must not move.
    EXPECT_EQ(tk_ordinal(50), reinterpret_cast<void*>(&tk_sort_index_build_file));
    EXPECT_EQ(tk_ordinal(51), reinterpret_cast<void*>(&tk_sort_index_open));
    EXPECT_EQ(tk_ordinal(52), reinterpret_cast<void*>(&tk_sort_index_record));
    EXPECT_EQ(tk_ordinal(53), reinterpret_cast<void*>(&tk_sort_index_position));
    EXPECT_EQ(tk_ordinal(54), reinterpret_cast<void*>(&tk_sort_index_close));
    EXPECT_EQ(tk_ordinal(223), reinterpret_cast<void*>(&tk_sort_index_build));
    EXPECT_EQ(tk_ordinal(224), reinterpret_cast<void*>(&tk_sort_index_open_in));
}

}  // namespace
