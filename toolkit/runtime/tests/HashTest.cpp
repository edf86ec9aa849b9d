/*
 * Exercises the hash tables of tk.h, both in memory and in paged files. Key type, key length,
 * record length and bucket count are fixed at creation; afterwards the same insert, find, delete
 * and walk calls serve both kinds, with keys and records passed by address. The file tests close
 * and reopen tables to show what was really stored, and some write the bytes by hand to present
 * old or damaged layouts.
 */
#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <fstream>
#include <map>
#include <sstream>
#include <string>

#include "platform/testing/TestHome.h"
#include "toolkit/runtime/tk.h"

namespace {

struct Rec {
    int32_t a;
    int32_t b;
};

// Answers the first field of the record, or -1 when the key is absent. The table must hold records
// of sizeof(Rec) bytes, because the find fills a Rec.
int32_t FindInt(TK_HASH h, int32_t key) {
    Rec r{};
    return tk_hash_find(h, &key, &r) ? r.a : -1;
}

TEST(Hash, BucketOfKeyOneAmong37) {
    int32_t key = 1;
    // The bucket decides which page of a table file holds a key, so this value is part of the
    // stored format: with another hash, keys in existing files would no longer be found.
    EXPECT_EQ(tk_hash_bucket(0, 4, &key, 37), 4);
}

TEST(Hash, InMemoryInsertFindDeleteIterate) {
    TK_HASH h = tk_hash_create(0, 4, sizeof(Rec), 37);
    EXPECT_EQ(FindInt(h, 5), -1);  // empty: no look
    // 200 entries in 37 buckets force at least one bucket to hold six or more, so collisions are
    // covered as well.
    for (int32_t k = 0; k < 200; ++k) {
        Rec r{k * 10, k};
        ASSERT_EQ(tk_hash_insert(h, &k, &r, 0), 1);
    }
    EXPECT_EQ(tk_hash_count(h), 200);
    int32_t k = 7;
    Rec r{1, 1};
    // With a last argument of 0 an existing key is refused and its record stays 70. With 1 the
    // call replaces the record of an existing key, and refuses a key that is absent.
    EXPECT_EQ(tk_hash_insert(h, &k, &r, 0), 0);
    EXPECT_EQ(FindInt(h, 7), 70);
    EXPECT_EQ(tk_hash_insert(h, &k, &r, 1), 1);
    EXPECT_EQ(FindInt(h, 7), 1);
    int32_t missing = 1000;
    EXPECT_EQ(tk_hash_insert(h, &missing, &r, 1), 0);
    EXPECT_EQ(tk_hash_delete(h, &k), 1);
    EXPECT_EQ(tk_hash_delete(h, &k), 0);
    EXPECT_EQ(tk_hash_count(h), 199);
    int seen = 0;
    int32_t key = 0;
    long sum = 0;
    // A last argument of 1 starts the walk and 0 continues it; an answer of 0 ends it.
    for (int more = tk_hash_next(h, &key, &r, 1); more; more = tk_hash_next(h, &key, &r, 0)) {
        ++seen;
        sum += key;
        // Holds for each entry left, since key 7, whose record was replaced by {1, 1}, is deleted
        // before the walk.
        EXPECT_EQ(r.b, key);
    }
    EXPECT_EQ(seen, 199);
    // Keys 0 to 199 add up to 19900, less the deleted 7. Together with the count this catches an
    // entry visited twice in place of another.
    EXPECT_EQ(sum, 199 * 200 / 2 - 7);
    EXPECT_EQ(tk_hash_clear(h), 1);
    EXPECT_EQ(tk_hash_count(h), 0);
    EXPECT_EQ(FindInt(h, 3), -1);
    tk_hash_destroy(h);
}

TEST(Hash, CaseInsensitiveTextsByPointer) {
    TK_HASH h = tk_hash_create(0x8005, 0, 8, 47);
    const char* names[] = {"ColumnAlpha", "ColumnBeta", "other"};
    for (int i = 0; i < 3; ++i) {
        int64_t rec = i;
        // For text keys the argument is the address of a pointer to the text, not the text itself.
        ASSERT_EQ(tk_hash_insert(h, &names[i], &rec, 0), 1);
    }
    const char* probe = "COLUMNBETA";
    int64_t rec = -1;
    EXPECT_EQ(tk_hash_find(h, &probe, &rec), 1);
    EXPECT_EQ(rec, 1);
    const char* prefixOnly = "Colu";
    // The whole text must match: a stored name that merely begins with the probe is not an answer.
    EXPECT_EQ(tk_hash_find(h, &prefixOnly, &rec), 0);
    // only the first four characters hash: these share a bucket
    EXPECT_EQ(tk_hash_bucket(0xC005, 0, &names[0], 47), tk_hash_bucket(0xC005, 0, &names[1], 47));
    EXPECT_EQ(tk_hash_save(h, (testing_home::makeTempDir("h") + "/x").c_str()), 0);  // pointer keys: not saved
    tk_hash_destroy(h);
}

TEST(Hash, SixteenBitKeysAreFound) {
    // The key length is given as 0, so the type alone must tell that keys are 16 bits wide.
    // Negative keys are included to cover the sign.
    TK_HASH h = tk_hash_create(6, 0, 4, 11);
    for (int16_t k = -5; k < 5; ++k) {
        int32_t rec = k * 3;
        ASSERT_EQ(tk_hash_insert(h, &k, &rec, 0), 1);
    }
    int16_t k = -4;
    int32_t rec = 0;
    ASSERT_EQ(tk_hash_find(h, &k, &rec), 1);
    EXPECT_EQ(rec, -12);
    tk_hash_destroy(h);
}

TEST(Hash, FileTableGrowsOverflowPages) {
    std::string dir = testing_home::makeTempDir("hash");
    std::string path = dir + "/t.hsh";
    // The numbers are page size, key type, key length, record length and buckets. A page keeps 2
    // bytes for itself and each entry needs 2 more besides key and record, so (64 - 2) / (4 + 8 +
    // 2) gives four records.
    ASSERT_EQ(tk_hash_create_file(path.c_str(), 64, 0, 4, 8, 37), 1);
    TK_HASH h = tk_hash_open(path.c_str());
    ASSERT_NE(h, nullptr);
    // five keys of one bucket: four fill its page, the fifth appends page 37
    int32_t keys[5];
    int found = 0;
    int32_t probe = 1;
    int32_t bucket = tk_hash_bucket(0, 4, &probe, 37);
    // Collects keys that fall into the bucket of key 1, starting with 1 itself; the upper limit
    // merely ends the search if the hash spreads badly.
    for (int32_t k = 1; found < 5 && k < 100000; ++k)
        if (tk_hash_bucket(0, 4, &k, 37) == bucket) keys[found++] = k;
    ASSERT_EQ(found, 5);
    for (int i = 0; i < 5; ++i) {
        Rec r{keys[i], i};
        ASSERT_EQ(tk_hash_insert(h, &keys[i], &r, 0), 1);
    }
    std::string dump = dir + "/dump.txt";
    ASSERT_EQ(tk_hash_dump(h, 0, dump.c_str()), 1);
    std::ifstream in(dump);
    std::stringstream text;
    text << in.rdbuf();
    EXPECT_NE(text.str().find("total pages = 38 (1 of these are for overflow)"), std::string::npos);
    EXPECT_NE(text.str().find("records per page = 4"), std::string::npos);
    EXPECT_NE(text.str().find("overflow page 37:\n\tused records = 1"), std::string::npos);
    for (int i = 0; i < 5; ++i) EXPECT_EQ(FindInt(h, keys[i]), keys[i]);
    // a deleted slot is skipped by iteration and reused by the next insert of the bucket
    ASSERT_EQ(tk_hash_delete(h, &keys[1]), 1);
    int seen = 0;
    // Null key and record pointers are accepted when a walk just counts.
    for (int more = tk_hash_next(h, nullptr, nullptr, 1); more; more = tk_hash_next(h, nullptr, nullptr, 0)) ++seen;
    EXPECT_EQ(seen, 4);
    Rec r{keys[1], 9};
    ASSERT_EQ(tk_hash_insert(h, &keys[1], &r, 0), 1);
    EXPECT_EQ(tk_hash_count(h), 5);
    tk_hash_close(h);
    std::ifstream raw(path, std::ios::binary | std::ios::ate);
    // The file is its 64-byte header, 37 bucket pages and one overflow page, 2496 bytes in all.
    // Had the last insert not reused the freed slot, another page would show here.
    EXPECT_EQ(static_cast<int64_t>(raw.tellg()), 64 + 38 * 64);  // no third page
}

TEST(Hash, ReopenedFileSavesLoadsAndClearsRight) {
    std::string dir = testing_home::makeTempDir("hash");
    std::string path = dir + "/keys.hsh";
    // At most (256 - 2) / (11 + 8 + 2) = 12 entries fit a page, so 13 bucket pages hold 156 and
    // the 300 entries must spill into overflow pages.
    ASSERT_EQ(tk_hash_create_file(path.c_str(), 256, 1, 11, 8, 13), 1);
    TK_HASH h = tk_hash_open(path.c_str());
    ASSERT_NE(h, nullptr);
    std::map<std::string, int64_t> expected;
    for (int i = 0; i < 300; ++i) {
        char name[16];
        snprintf(name, sizeof name, "key%05d", i);
        // The name lives in a buffer of this loop pass, so the table has to keep the characters
        // and not the pointer.
        const char* p = name;
        int64_t rec = i * 7;
        ASSERT_EQ(tk_hash_insert(h, &p, &rec, 0), 1);
        expected[name] = rec;
    }
    tk_hash_close(h);

    h = tk_hash_open(path.c_str());
    ASSERT_NE(h, nullptr);
    EXPECT_EQ(tk_hash_count(h), 300);
    std::string saved = dir + "/saved.tbl";
    ASSERT_EQ(tk_hash_save(h, saved.c_str()), 1);
    // A null table asks the load to create one, which the caller then destroys.
    TK_HASH mem = tk_hash_load(nullptr, saved.c_str());
    ASSERT_NE(mem, nullptr);
    EXPECT_EQ(tk_hash_count(mem), 300);
    for (const auto& [name, rec] : expected) {
        const char* p = name.c_str();
        int64_t got = -1;
        ASSERT_EQ(tk_hash_find(mem, &p, &got), 1) << name;
        EXPECT_EQ(got, rec);
    }
    // loading into a table of another key type fails
    TK_HASH ints = tk_hash_create(0, 4, 8, 13);
    // The failed load leaves the given table with the caller, who still destroys it.
    EXPECT_EQ(tk_hash_load(ints, saved.c_str()), nullptr);
    tk_hash_destroy(ints);
    tk_hash_destroy(mem);

    EXPECT_EQ(tk_hash_clear(h), 1);
    EXPECT_EQ(tk_hash_count(h), 0);
    char first[16] = "key00001";
    const char* p = first;
    int64_t rec = 0;
    EXPECT_EQ(tk_hash_find(h, &p, &rec), 0);
    rec = 5;
    // Inserting after the clear and reopening shows that both reached the file: the count must be
    // 1, not 0 or 301.
    EXPECT_EQ(tk_hash_insert(h, &p, &rec, 0), 1);
    tk_hash_close(h);
    h = tk_hash_open(path.c_str());
    EXPECT_EQ(tk_hash_count(h), 1);
    tk_hash_close(h);
    EXPECT_EQ(tk_hash_remove_file(path.c_str()), 1);
}

// Files of the old layouts: an 18-byte header in the 64-byte user header.
void WriteOld(const std::string& path, uint16_t version, uint16_t keyType, int32_t count) {
    // Zero bytes stand for unused slots and empty pages, so just the header and one entry need
    // filling in.
    uint8_t file[64 + 3 * 64] = {};
    // Stores the low byte first, whatever the byte order of the machine.
    auto put16 = [&](int at, uint16_t v) {
        file[at] = static_cast<uint8_t>(v);
        file[at + 1] = static_cast<uint8_t>(v >> 8);
    };
    put16(0, version);
    put16(2, 977);
    put16(4, keyType);
    put16(6, 4);   // key length
    put16(8, 4);   // record length
    put16(10, 3);  // buckets
    put16(12, 64); // page size
    // The count ends the header at byte 18 and is written for version 2 alone; for version 1 the
    // argument has no effect.
    if (version == 2) memcpy(file + 14, &count, 4);
    // one entry in bucket page of key 1: slot 0 used, key 1, record 99
    int32_t key = 1;
    int32_t bucket = tk_hash_bucket(0, 4, &key, 3);
    uint8_t* page = file + 64 + bucket * 64;
    // Six entries fit. The page holds 2 bytes, then six 2-byte slot marks, six keys and six
    // records, so the first key is at offset 14 and the first record at 14 + 24 = 38.
    int perPage = (64 - 2) / (4 + 4 + 2);
    put16(static_cast<int>(page - file) + 2, 1);
    memcpy(page + 2 + 2 * perPage, &key, 4);
    int32_t rec = 99;
    memcpy(page + 2 + 2 * perPage + perPage * 4, &rec, 4);
    std::ofstream(path, std::ios::binary).write(reinterpret_cast<char*>(file), sizeof file);
}

TEST(Hash, OldHeadersOpen) {
    std::string dir = testing_home::makeTempDir("hash");
    for (uint16_t version : {1, 2}) {
        std::string path = dir + "/old" + std::to_string(version);
        // The header says key type 2 while the bucket was worked out for type 0, so the entry is
        // found only if the opened table places the key the same way.
        WriteOld(path, version, 2, version == 2 ? 1 : 0);
        TK_HASH h = tk_hash_open(path.c_str());
        ASSERT_NE(h, nullptr) << version;
        EXPECT_EQ(tk_hash_count(h), 1);  // recounted, whatever the header said
        int32_t key = 1, rec = 0;
        EXPECT_EQ(tk_hash_find(h, &key, &rec), 1);
        EXPECT_EQ(rec, 99);
        tk_hash_close(h);
    }
}

TEST(Hash, DamagedFilesFailTheOpen) {
    std::string dir = testing_home::makeTempDir("hash");
    std::string path = dir + "/bad.hsh";
    ASSERT_EQ(tk_hash_create_file(path.c_str(), 64, 0, 4, 8, 37), 1);
    {
        // Opening for both input and output keeps the existing bytes. The block closes the stream,
        // so the changed field is in the file before the open below.
        std::fstream f(path, std::ios::binary | std::ios::in | std::ios::out);
        int32_t huge = 0x7FFFFFFF;
        f.seekp(18);  // page size
        f.write(reinterpret_cast<char*>(&huge), 4);
    }
    EXPECT_EQ(tk_hash_open(path.c_str()), nullptr);
    // Ten bytes end before the header does, so both opening and loading must notice the short
    // file.
    std::ofstream(path, std::ios::binary) << std::string(10, 'x');
    EXPECT_EQ(tk_hash_open(path.c_str()), nullptr);
    EXPECT_EQ(tk_hash_load(nullptr, path.c_str()), nullptr);
    // A key type that files do not take is refused at creation, not at a later open.
    EXPECT_EQ(tk_hash_create_file((dir + "/p").c_str(), 64, 5, 4, 8, 37), 0);
}

}  // namespace
