/*
 * Checks how a column header is written to a descriptor and read back, how it is copied, and which
 * input it refuses. The tests fill records through colinfo(), pass them through write() and read()
 * or through get_local_copy(), and compare the result with the source. Texts are compared by
 * content where only the words matter, and by address where two fields must share one string.
 * Damaged input is built byte by byte and put into a TempFile, whose offset must be back at the
 * start before read().
 */
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstring>
#include <memory>
#include <string>

#include <gtest/gtest.h>

#include "storage/sltable.h"
#include "toolkit/runtime/tk.h"

namespace {

// A temporary file, positioned at its start for reading back.
struct TempFile {
    // The C library deletes such a file when it is closed, so the destructor leaves nothing on
    // disk.
    FILE* f = std::tmpfile();
    ~TempFile() { std::fclose(f); }
    int fd() const { return fileno(f); }
    void rewind() const { ::lseek(fd(), 0, SEEK_SET); }
    // A failed ASSERT returns from this function only, so the calling test would still go on to
    // its read.
    void put(const std::string& bytes) const {
        ASSERT_EQ(::write(fd(), bytes.data(), bytes.size()), static_cast<ssize_t>(bytes.size()));
        rewind();
    }
};

TEST(HeaderTest, WrittenAndReadBackWithTextsInOnePool) {
    SL_COLINFOHEADER h(0, 3);
    EXPECT_EQ(h.colinfo(3), nullptr);
    ASSERT_NE(h.colinfo(2), nullptr);
    *h.colinfo(0) = {SL_KEY, SL_C_SLONG, 0, -2, 0, 0, 4, "id", "the key", "Id", 0};
    *h.colinfo(1) = {SL_FIELD, SL_C_TIMESTAMP, 0, -2, 0, 0, 11, "ts", nullptr, nullptr, 0};
    *h.colinfo(2) = {SL_GROUP, SL_C_DOUBLE, 0, -2, 0, 0, 8, "value%d", nullptr, nullptr, 24};
    TempFile f;
    ASSERT_EQ(h.write(f.fd()), 1);
    f.rewind();
    SL_COLINFOHEADER back(0, 0);
    ASSERT_EQ(back.read(f.fd()), 1);
    ASSERT_EQ(back.get_count(), 3);
    EXPECT_STREQ(back.colinfo(0)->name, "id");
    EXPECT_STREQ(back.colinfo(0)->description, "the key");
    EXPECT_STREQ(back.colinfo(0)->display_name, "Id");
    EXPECT_EQ(back.colinfo(1)->c_type, SL_C_TYPE_TIMESTAMP) << "old codes are stored as the TYPE_ ones";
    EXPECT_EQ(back.colinfo(1)->sql_type, 93);
    EXPECT_EQ(back.colinfo(1)->description, nullptr);
    EXPECT_STREQ(back.colinfo(1)->display_name, "ts") << "a missing display name takes the name";
    EXPECT_EQ(back.colinfo(2)->repeat, 24);
    EXPECT_EQ(back.colinfo(2)->kind, SL_GROUP);
    // The texts lie in one block owned by the header.
    EXPECT_EQ(back.colinfo(1)->name, back.colinfo(1)->display_name);
    // Compares addresses, not letters: the texts of record 0 lie ahead of those of record 2.
    EXPECT_LT(back.colinfo(0)->name, back.colinfo(2)->name);
}

// A local copy owns its texts in one pool, whatever the source's live in.
TEST(HeaderTest, LocalCopyOwnsItsTexts) {
    std::string name = "id", description = "the key";
    auto h = std::make_unique<SL_COLINFOHEADER>(0, 2);
    *h->colinfo(0) = {SL_KEY, SL_C_SLONG, 0, -2, 0, 0, 4, name.c_str(), description.c_str(), nullptr, 0};
    *h->colinfo(1) = {SL_FIELD, SL_C_DATE, 0, -2, 0, 0, 9, "day", nullptr, "Day", 0};
    const std::unique_ptr<SL_COLINFOHEADER> copy(h->get_local_copy(3));
    ASSERT_EQ(copy->get_count(), 3);
    // The source's pointers lead into these two strings. Changing them and then destroying the
    // header makes the checks below fail if the copy still pointed at either.
    name.assign("changed");
    description.assign("changed too");
    h.reset();
    EXPECT_STREQ(copy->colinfo(0)->name, "id");
    EXPECT_STREQ(copy->colinfo(0)->description, "the key");
    EXPECT_EQ(copy->colinfo(0)->display_name, copy->colinfo(0)->name) << "a missing display name is the name";
    EXPECT_STREQ(copy->colinfo(1)->display_name, "Day");
    EXPECT_EQ(copy->colinfo(1)->description, nullptr);
    EXPECT_EQ(copy->colinfo(1)->c_type, SL_C_TYPE_DATE);
    EXPECT_EQ(copy->colinfo(1)->sql_type, 91);
    EXPECT_EQ(copy->colinfo(2)->name, nullptr) << "records past the source stay zero";
    EXPECT_EQ(copy->colinfo(2)->kind, 0);
}

const TK_RESOURCE kTexts[] = {
    {TK_RT_STRING, 201, nullptr, "id", -1},
    {TK_RT_STRING, 202, nullptr, "Meter", -1},
    {TK_RT_STRING, 203, nullptr, "name", -1},
};

// Texts given as string-resource ids are loaded from the module; the stored
// header holds the texts, not the ids.
TEST(HeaderTest, StringResourceTextsAreLoadedForCopiesAndFiles) {
    // The array's own address finds the module this test is linked into; its texts are registered
    // there before a header has to look them up.
    const TK_MODULE module = tk_module_of(kTexts);
    tk_add_module_resources(module, kTexts, 3);
    // Puts a small number where a text pointer is expected. It is no address and must not be read
    // through.
    auto id = [](uintptr_t n) { return reinterpret_cast<const char*>(n); };
    SL_COLINFOHEADER h(0, 2, module);
    EXPECT_EQ(h.get_module(), module);
    *h.colinfo(0) = {SL_KEY, SL_C_SLONG, 0, -2, 0, 0, 4, id(201), nullptr, id(202), 0};
    *h.colinfo(1) = {SL_FIELD, SL_C_CHAR, 0, 20, 0, 0, 12, id(203), id(0), id(0), 0};
    const std::unique_ptr<SL_COLINFOHEADER> copy(h.get_local_copy(2));
    EXPECT_EQ(copy->get_module(), nullptr);
    EXPECT_STREQ(copy->colinfo(0)->name, "id");
    EXPECT_STREQ(copy->colinfo(0)->display_name, "Meter");
    EXPECT_STREQ(copy->colinfo(1)->name, "name");
    EXPECT_EQ(copy->colinfo(1)->description, nullptr) << "id 0 is no text";
    EXPECT_STREQ(copy->colinfo(1)->display_name, "name");
    TempFile f;
    ASSERT_EQ(h.write(f.fd()), 1);
    f.rewind();
    // Given a module on purpose: read() must clear it, or the pointers to real texts would be
    // taken for ids.
    SL_COLINFOHEADER back(0, 0, module);
    ASSERT_EQ(back.read(f.fd()), 1);
    EXPECT_EQ(back.get_module(), nullptr) << "a header read holds texts";
    EXPECT_STREQ(back.colinfo(0)->name, "id");
    EXPECT_STREQ(back.colinfo(0)->display_name, "Meter");
    EXPECT_STREQ(back.colinfo(1)->name, "name");
}

TEST(HeaderTest, RefusesWhatDoesNotRead) {
    // Lengths are passed with the literals because the bytes contain zeros, where a plain C string
    // would end. In the last case "ab" stands in a literal of its own, since a and b are hex
    // digits and would join the escape before them.
    struct Case {
        const char* what;
        std::string bytes;
    } cases[] = {
        {"reserved value 1", std::string("\x01\x00\x01\x00", 4) + std::string(8, '\0')},
        {"short head", std::string("\x00\x00\x02", 3)},
        {"records missing", std::string("\x00\x00\x02\x00\x00\x00\x00\x00\x00\x00\x00\x00", 12)},
        {"pool cut", std::string("\x00\x00\x01\x00\x01\x00\x10\x00\x00\x00\x01\x00" "ab", 14)},
    };
    for (const Case& c : cases) {
        TempFile f;
        f.put(c.bytes);
        SL_COLINFOHEADER h(0, 2);
        EXPECT_EQ(h.read(f.fd()), 0) << c.what;
    }
}

// A bad reference costs only its own text, not the whole read. The pool here is three bytes, "id"
// and its end, so the name at offset 0 is found, while the description at offset 0x40 comes back
// null and read() still returns 1.
TEST(HeaderTest, ReferencesOutsideThePoolReadAsMissing) {
    std::string bytes("\x00\x00\x01\x00\x01\x00\x03\x00\x00\x00\x01\x00" "id\0", 15);
    std::string record(36, '\0');
    record[20] = '\x00', record[21] = '\x00', record[22] = '\x01';  // base: "id"
    record[24] = '\x40', record[26] = '\x01';                       // past the pool
    bytes += record;
    TempFile f;
    f.put(bytes);
    SL_COLINFOHEADER h(0, 0);
    ASSERT_EQ(h.read(f.fd()), 1);
    EXPECT_STREQ(h.colinfo(0)->name, "id");
    EXPECT_EQ(h.colinfo(0)->description, nullptr);
}

}  // namespace
