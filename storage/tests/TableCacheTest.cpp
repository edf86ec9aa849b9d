// Table cache files, statement texts from a string table and the report of an
// operation an origin lacks; live on every back end where a database is needed.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "platform/oleaut/Variant.h"
#include "storage/sltable.h"
#include "storage/sulkan3.h"
#include "storage/tests/BackendFixture.h"
#include "toolkit/runtime/tk.h"

namespace {

// The binary mode keeps each byte as stored. A file that cannot be opened gives an empty string,
// not an error.
std::string Bytes(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// A temporary file read and written through its descriptor.
struct TempFile {
    // std::tmpfile removes its file on close, so the destructor leaves nothing behind. The
    // descriptor functions below go past the stdio buffer of f, which is why nothing has to be
    // flushed.
    FILE* f = std::tmpfile();
    ~TempFile() { std::fclose(f); }
    int fd() const { return fileno(f); }
    void rewind() const { ::lseek(fd(), 0, SEEK_SET); }
    // The size comes from seeking to the end, and pread does not move the position. After this
    // call the descriptor therefore stands at the end: a test that reads next must call rewind
    // first.
    std::string all() const {
        std::string out(static_cast<size_t>(::lseek(fd(), 0, SEEK_END)), '\0');
        EXPECT_EQ(::pread(fd(), out.data(), out.size(), 0), static_cast<ssize_t>(out.size()));
        return out;
    }
    // The file is emptied first, or a shorter text would keep the tail of the longer one before
    // it. ftruncate and pwrite leave the position alone, so rewind makes the next cache read start
    // at byte 0. A failed ASSERT here leaves put, not the calling test.
    void put(const std::string& bytes) const {
        ASSERT_EQ(::ftruncate(fd(), 0), 0);
        ASSERT_EQ(::pwrite(fd(), bytes.data(), bytes.size(), 0), static_cast<ssize_t>(bytes.size()));
        rewind();
    }
};

// Low byte first: the bytes 2c 01 give 0x012c = 300. The casts to unsigned char matter where char
// is signed, since a byte of 0x80 or more would otherwise set the high bits. The caller makes sure
// that at + 1 lies within the text.
uint16_t Get16(const std::string& b, size_t at) {
    return static_cast<uint16_t>(static_cast<unsigned char>(b[at]) | (static_cast<unsigned char>(b[at + 1]) << 8));
}
// Overwrites two bytes in place, low byte first, as Get16 reads them. The length of the record
// stays the same, so every other offset remains valid.
void Put16(std::string& b, size_t at, uint16_t v) {
    b[at] = static_cast<char>(v & 0xff);
    b[at + 1] = static_cast<char>(v >> 8);
}

// The tests share header_ and def_, which MakeMeter fills. def_.cache points at caches that are
// locals of a test or helper, so it has to be set again or cleared before a table is built after
// such a cache has gone.
class TableCacheTest : public BackendTest {
protected:
    // id key, name, ts and value1 ... value3 described; note and qty not.
    void MakeMeter() {
        ASSERT_EQ(Run("create table meter (id integer primary key, name varchar(20), ts timestamp, value1 float, "
                      "value2 float, value3 float, note varchar(30), qty integer)"),
                  1)
            << env_.get_error_text();
        *header_.colinfo(0) = {SL_KEY, SL_C_SLONG, 0, -2, 0, 0, 4, "id", nullptr, nullptr, 0};
        *header_.colinfo(1) = {SL_FIELD, SL_C_CHAR, 0, 20, 20, 0, 12, "name", "who", "Name", 0};
        *header_.colinfo(2) = {SL_FIELD, SL_C_TYPE_TIMESTAMP, 0, -2, 0, 0, 93, "ts", nullptr, nullptr, 0};
        *header_.colinfo(3) = {SL_GROUP, SL_C_DOUBLE, 0, -2, 0, 0, 8, "value%d", nullptr, nullptr, 3};
        // def_ refers to header_ by address, so later tables built from def_ see the four
        // descriptions set above.
        def_.connect = conn_;
        def_.header = &header_;
        def_.name = "meter";
    }
    // The record of the resolved meter table, as write leaves it.
    std::string MeterRecord() {
        SL_TABLECACHE cache;
        def_.cache = &cache;
        SL_TABLE t(&def_);
        // cache is a local of this helper, so the fixture must not keep its address after the
        // return.
        def_.cache = nullptr;
        // Asking for the column count before the write makes sure the table is laid out, because a
        // back end may put that off. The six columns are the four described ones, with value%d
        // counted once, plus note and qty.
        EXPECT_EQ(t.get_numcols(), 6);
        TempFile f;
        EXPECT_EQ(cache.write(f.fd()), 1);
        return f.all();
    }
    // Where the field map of a record begins (when it has one).
    static size_t MapAt(const std::string& b) {
        // The fixed part takes 34 bytes. The name follows, then one slot per undescribed column,
        // each as wide as the longest such name and its end mark. With a longest name of 4 and 6
        // columns of which 4 are described, the slots take 5 * 2 = 10 bytes.
        const size_t longest = Get16(b, 14), described = Get16(b, 20), columns = Get16(b, 22);
        return 34 + Get16(b, 10) + (longest + 1) * (columns - described);
    }
    // Where the column header of a record begins.
    static size_t HeaderAt(const std::string& b) {
        const size_t columns = Get16(b, 22), fields = Get16(b, 28);
        // A map is present when the field count differs from the column count, at 4 bytes a field:
        // a column and a sub-index. Ten fields over five columns take 40 bytes, while equal counts
        // take none.
        return MapAt(b) + (fields != columns ? 4 * fields : 0);
    }
    // Where the column layouts begin.
    static size_t Layouts(const std::string& b) {
        const size_t columns = Get16(b, 22), at = HeaderAt(b);
        // The header takes 12 bytes and gives the pool size at 6. That size counts when the four
        // bytes at 8 are not all zero, which are tested here as two halves. One 36-byte record per
        // column comes after the pool, and the layouts follow those.
        const size_t pool = Get16(b, at + 6);
        const bool pooled = Get16(b, at + 8) || Get16(b, at + 10);
        return at + 12 + (pooled ? pool : 0) + 36 * columns;
    }

    SL_COLINFOHEADER header_{0, 4};
    SL_TABLEDEF def_{1};
};

// One table is resolved from the database and a second one is laid out from the written file. The
// first then serves as the expected value for the second, and both work on the same rows.
TEST_P(TableCacheTest, RoundTripLaysTablesOutWithoutAProbe) {
    MakeMeter();
    SL_TABLECACHE cache;
    def_.cache = &cache;
    SL_TABLE resolved(&def_);
    ASSERT_EQ(resolved.get_numcols(), 6);
    EXPECT_EQ(cache.is_dirty(), 1);
    // A back end without a database file has an empty file_, so the cache goes to the temporary
    // folder under the name of the database.
    const std::string path =
        file_.empty() ? (std::filesystem::temp_directory_path() / ("kb_cache_" + database_)).string() : file_ + ".cache";
    {
        // An existing file with a mode of its own shows that write_file replaces the contents and
        // carries the mode over.
        std::ofstream old(path);
        old << "an older cache";
    }
    ::chmod(path.c_str(), 0640);
    ASSERT_EQ(cache.write_file(path.c_str()), 1);
    EXPECT_EQ(cache.is_dirty(), 0);
    struct stat st {};
    ASSERT_EQ(::stat(path.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0640u) << "the file keeps its permissions";
    const std::string written = Bytes(path);
    ASSERT_GT(written.size(), 100u);
    // The record starts with its format number. A record with another number is passed over, as
    // the next test shows with 7.
    EXPECT_EQ(Get16(written, 0), 2);

    SL_TABLECACHE loaded;
    ASSERT_EQ(loaded.read_file(path.c_str(), conn_), 1);
    EXPECT_EQ(loaded.is_dirty(), 0);
    // The same definition now goes with the loaded cache, so the resolution count of 0 below tells
    // that the database was not asked for the layout.
    def_.cache = &loaded;
    SL_TABLE t(&def_);
    EXPECT_EQ(loaded.get_resolutions(), 0) << "laid out from the file alone";
    ASSERT_EQ(t.get_numcols(), resolved.get_numcols());
    EXPECT_EQ(t.get_bindlength(), resolved.get_bindlength());
    EXPECT_EQ(t.get_keycount(), 1);
    for (unsigned short i = 0; i < t.get_numcols(); ++i) {
        EXPECT_STREQ(t.get_colname(i), resolved.get_colname(i)) << i;
        EXPECT_STREQ(t.get_uicolname(i), resolved.get_uicolname(i)) << i;
        EXPECT_EQ(t.get_coltype(i), resolved.get_coltype(i)) << i;
        EXPECT_EQ(t.get_size(i), resolved.get_size(i)) << i;
    }
    // Fixed values are checked besides the comparison, which would also pass if both tables were
    // wrong in the same way. The group value%d fills one column, index 3, so note is 4 and qty is
    // 5.
    EXPECT_STREQ(t.get_uicolname(1), "Name");
    EXPECT_STREQ(t.get_colname(4), "note");
    EXPECT_EQ(t.get_coltype(5), SL_C_SLONG);

    // The loaded layout reads and writes rows.
    ASSERT_EQ(t.open(SL_STMT_UPDATABLE), 1);
    for (int32_t id = 1; id <= 2; ++id) {
        ASSERT_EQ(t.insert(0), 1);
        // For id 2 the values are 2.5, 3.5 and 4.5, so value2 reads 3.5 below. For id 1 they are
        // 1.5, 2.5 and 3.5, so the last element reads 3.5 too.
        const double values[3] = {id + 0.5, id + 1.5, id + 2.5};
        const int32_t qty = 10 * id;
        ASSERT_EQ(t.set(0, SL_C_SLONG, &id), 1);
        ASSERT_EQ(t.set(1, SL_C_CHAR, "meter"), 1);
        // The group takes its three doubles in one call, as a plain C array.
        ASSERT_EQ(t.set(3, -1, values), 1);
        ASSERT_EQ(t.set("note", SL_C_CHAR, "checked"), 1);
        ASSERT_EQ(t.set("qty", SL_C_SLONG, &qty), 1);
        ASSERT_EQ(t.update(), 1) << env_.get_error_text();
    }
    EXPECT_EQ(Scalar("select value2 from meter where id = 2"), "3.5");
    // The rows were written through t and are read here through the table resolved from the
    // database, so a wrong offset in the loaded layout would show. The row with id 2 has qty 10 *
    // 2 = 20.
    ASSERT_EQ(resolved.open(0), 1);
    ASSERT_EQ(resolved.find(-1, 2), 1);
    int32_t qty = 0;
    ASSERT_EQ(resolved.get(5, SL_C_SLONG, &qty), 1);
    EXPECT_EQ(qty, 20);
    ASSERT_EQ(t.find(-1, 1), 1);
    double values[3] = {};
    ASSERT_EQ(t.get(3, -1, values), 1);
    EXPECT_EQ(values[2], 3.5);
    // 30 characters of note and the closing zero.
    char note[31] = {};
    ASSERT_EQ(t.get(4, SL_C_CHAR, note), 1);
    EXPECT_STREQ(note, "checked");
    // t still stands on id 1 from the find above, so that is the row renamed.
    ASSERT_EQ(t.change(2), 1);
    ASSERT_EQ(t.set(1, SL_C_CHAR, "renamed"), 1);
    ASSERT_EQ(t.update(), 1) << env_.get_error_text();
    EXPECT_EQ(Scalar("select name from meter where id = 1"), "renamed");
    t.close();
    resolved.close();

    // Written again, the loaded definition gives the same bytes.
    TempFile again;
    // Equal bytes show that loading loses nothing and that the row work did not alter the cached
    // definition. The record has to start at position 0 of a new file, since it contains its own
    // end position.
    ASSERT_EQ(loaded.write(again.fd()), 1);
    EXPECT_EQ(again.all(), written);
    // rfind with start 0 can match just at the beginning of the name, so this tests for the prefix
    // .sltc in the folder where the cache was written.
    for (const auto& e : std::filesystem::directory_iterator(std::filesystem::path(path).parent_path()))
        EXPECT_NE(e.path().filename().string().rfind(".sltc", 0), 0u) << "no temporary file left: " << e.path();
    // With the file gone, read_file has to report 0, and so does a write into a folder that does
    // not exist.
    std::filesystem::remove(path);
    EXPECT_EQ(loaded.read_file(path.c_str(), conn_), 0);
    EXPECT_EQ(cache.write_file("/nonexistent-folder/cache"), 0);
}

TEST_P(TableCacheTest, RecordsFollowEachOtherAndUnlaidDefinitionsStayUnresolved) {
    MakeMeter();
    // A query and a missing table are stored unresolved; a cache never resolved too.
    SL_TABLECACHE meter, query, missing, empty;
    def_.cache = &meter;
    SL_TABLE a(&def_);
    ASSERT_EQ(a.get_numcols(), 6);  // laid out (PostgreSQL would wait for its first select)
    SL_TABLEDEF q(2);
    q.connect = conn_;
    q.cache = &query;
    q.flags = SL_DEF_QUERY;
    q.name = "select id, qty from meter";
    SL_TABLE b(&q);
    ASSERT_EQ(b.get_numcols(), 2);
    SL_TABLEDEF m(3);
    m.connect = conn_;
    m.cache = &missing;
    m.header = &header_;
    m.name = "nothere";
    SL_TABLE c(&m);
    // There is no table to add columns from, so the count is that of the four descriptions in
    // header_.
    ASSERT_EQ(c.get_numcols(), 4);

    TempFile f;
    // The records are written one after another at the current position. The reads below depend on
    // this order: query, meter, missing, empty.
    for (SL_TABLECACHE* x : {&query, &meter, &missing, &empty}) ASSERT_EQ(x->write(f.fd()), 1);
    // A record of another format in front is skipped whole.
    std::string bytes = f.all();
    // A record of format 7 that ends at 12: six bytes of head and six of body. The length is
    // passed because the text contains zeros. The literal is in two parts because the letters a to
    // f would otherwise be taken as more digits of the last \x00.
    std::string other("\x07\x00\x0c\x00\x00\x00" "abcdef", 12);
    // Every end position moves by the record put in front.
    std::string shifted;
    size_t at = 0;
    while (at < bytes.size()) {
        // The end is a position in the file, not a length, so the record is end - at bytes long.
        // With 12 bytes in front, an end of 200 becomes 212, and 65530 becomes 65542, stored as
        // low word 6 and high word 1.
        const uint32_t end = Get16(bytes, at + 2) | (static_cast<uint32_t>(Get16(bytes, at + 4)) << 16);
        std::string record = bytes.substr(at, end - at);
        const uint32_t moved = end + static_cast<uint32_t>(other.size());
        Put16(record, 2, static_cast<uint16_t>(moved & 0xffff));
        Put16(record, 4, static_cast<uint16_t>(moved >> 16));
        shifted += record;
        at = end;
    }
    f.put(other + shifted);

    SL_TABLECACHE r;
    // The skipped record counts as a successful read, but the cache stays dirty. The position of
    // 12 shows that the next read starts exactly at the next record.
    ASSERT_EQ(r.read(f.fd(), conn_), 1);
    EXPECT_EQ(r.is_dirty(), 1) << "another format: resolved again";
    EXPECT_EQ(::lseek(f.fd(), 0, SEEK_CUR), 12);
    // The same cache object reads the query record. It is not dirty afterwards although the record
    // was stored unresolved, so the resolution count is what tells the two kinds apart.
    ASSERT_EQ(r.read(f.fd(), conn_), 1);
    EXPECT_EQ(r.is_dirty(), 0);
    {
        q.cache = &r;
        SL_TABLE t(&q);
        EXPECT_EQ(r.get_resolutions(), 1) << "a query is resolved from its text";
        EXPECT_EQ(t.get_numcols(), 2);
    }
    SL_TABLECACHE rm;
    ASSERT_EQ(rm.read(f.fd(), conn_), 1);
    {
        def_.cache = &rm;
        SL_TABLE t(&def_);
        EXPECT_EQ(rm.get_resolutions(), 0);
        EXPECT_EQ(t.get_numcols(), 6);
    }
    SL_TABLECACHE rmissing, rempty;
    ASSERT_EQ(rmissing.read(f.fd(), conn_), 1);
    ASSERT_EQ(rempty.read(f.fd(), conn_), 1);
    // All the records are used up to the last byte, with none read past its end.
    EXPECT_EQ(::lseek(f.fd(), 0, SEEK_CUR), static_cast<off_t>(other.size() + shifted.size()));
    // The table appears after its record was written, so the definition can now be resolved. Its
    // six database columns give four here, as value1 to value3 fall into one group.
    ASSERT_EQ(Run("create table nothere (id integer, name varchar(20), ts timestamp, value1 float, value2 float, "
                  "value3 float)"),
              1);
    m.cache = &rmissing;
    SL_TABLE t(&m);
    EXPECT_EQ(rmissing.get_resolutions(), 1);
    EXPECT_EQ(t.get_numcols(), 4);
    ASSERT_EQ(t.open(0), 1);
    // At the end of the file nothing reads.
    EXPECT_EQ(rempty.read(f.fd(), conn_), 0);
}

// Each case spoils one number in a record that is otherwise good. The read must refuse it, and a
// table built with that cache must still come out right by resolving again.
TEST_P(TableCacheTest, DamagedRecordsAreRefused) {
    MakeMeter();
    const std::string good = MeterRecord();
    const size_t layouts = Layouts(good);
    // Makes sure that the second layout, which several cases change, starts within the record.
    ASSERT_LT(layouts + 32, good.size());
    // The six column records of 36 bytes end where the layouts begin, so their start is found by
    // counting back.
    const size_t records = layouts - 36 * 6;
    const size_t pattern = good.find("value%d");
    ASSERT_NE(pattern, std::string::npos);
    // The offset at is counted from the start of the record. Records are 36 bytes apart and
    // layouts 32, so records + 3 * 36 is value%d and layouts + 32 is name. The pattern case writes
    // at the fifth character after the start, which turns value%d into value%s.
    struct Case {
        const char* what;
        size_t at;
        uint16_t value;
    } cases[] = {
        {"resolved 2", 6, 2},
        {"end position", 2, static_cast<uint16_t>(good.size() + 1)},
        {"field map", 28, 7},
        {"key count", 26, 2},
        {"described at resolution", 18, 3},
        {"name length", 10, 1},
        {"no extra names", 14, 0},
        {"row length", 30, static_cast<uint16_t>(Get16(good, 30) + 8)},
        {"described row length", 32, 8},
        {"header count", HeaderAt(good) + 2, 5},
        {"unknown C type", records + 2, 99},
        {"array", records + 3 * 36, SL_ARRAY},
        {"unknown kind", records + 36, SL_FIELD | 0x10},
        {"undescribed key", records + 4 * 36, SL_FIELD | SL_KEY},
        {"group without values", records + 3 * 36 + 32, 0},
        {"group pattern", pattern + 5, static_cast<uint16_t>('%' | ('s' << 8))},
        {"column offset", layouts + 32 + 4, static_cast<uint16_t>(Get16(good, layouts + 32 + 4) + 8)},
        {"buffer of a number", layouts + 8, 8},
        {"text without room", layouts + 32 + 8, 0},
        {"result column 0", layouts + 2, 0},
        {"result column past the result", layouts + 2, 99},
        {"sub-column past the result", layouts + 4 * 32 + 2, 99},
    };
    TempFile f;
    for (const Case& c : cases) {
        std::string bytes = good;
        Put16(bytes, c.at, c.value);
        f.put(bytes);
        SL_TABLECACHE cache;
        EXPECT_EQ(cache.read(f.fd(), conn_), 0) << c.what;
        EXPECT_EQ(cache.is_dirty(), 1) << c.what;
        // Refused, the definition is resolved again.
        def_.cache = &cache;
        SL_TABLE t(&def_);
        // The cache ends with this round of the loop, so def_ must let go of it first.
        def_.cache = nullptr;
        EXPECT_EQ(cache.get_resolutions(), 1) << c.what;
        EXPECT_EQ(t.get_numcols(), 6) << c.what;
    }
    // Cut anywhere, a record does not read.
    for (size_t n = 0; n < good.size(); ++n) {
        f.put(good.substr(0, n));
        SL_TABLECACHE cache;
        ASSERT_EQ(cache.read(f.fd(), conn_), 0) << n;
    }
    // The undamaged record reads, so the refusals above come from the damage and not from the way
    // the file was filled.
    f.put(good);
    SL_TABLECACHE cache;
    EXPECT_EQ(cache.read(f.fd(), conn_), 1);
}

// id key, samples: 4 doubles and counts: 3 longs as arrays, a name; the
// table has a note column besides.
struct ArrayDef {
    SL_COLINFOHEADER header{0, 4};
    SL_TABLEDEF def{1};
    // def points at the header of this same object. A copied ArrayDef would still point at the
    // header of the first one, so pass it by reference.
    explicit ArrayDef(SL_CONNECT* c) {
        *header.colinfo(0) = {SL_KEY, SL_C_SLONG, 0, -2, 0, 0, 4, "id", nullptr, nullptr, 0};
        *header.colinfo(1) = {SL_ARRAY, SL_C_DOUBLE, 0, -2, 0, 0, -4, "samples", nullptr, "Samples", 4};
        *header.colinfo(2) = {SL_ARRAY, SL_C_SLONG, 0, -2, 0, 0, -4, "counts", nullptr, nullptr, 3};
        *header.colinfo(3) = {SL_FIELD, SL_C_CHAR, 0, 20, 20, 0, 12, "name", nullptr, nullptr, 0};
        def.connect = c;
        def.header = &header;
        def.name = "arrays";
    }
};

// The array counts from 0 and its upper bound is included, so four values give the bounds 0 and 3.
Variant Doubles(std::vector<double> values) {
    SafeArrayRef a = SafeArray::Create1D(vtDouble, 0, static_cast<long>(values.size()) - 1);
    for (size_t k = 0; k < values.size(); ++k) a->At(static_cast<long>(k)) = Variant(values[k]);
    return Variant(a);
}

TEST_P(TableCacheTest, ArrayTablesRoundTripWithTheirFieldMap) {
    ArrayDef a(conn_);
    {
        SL_TABLE maker(&a.def);
        ASSERT_EQ(maker.create(), 1) << env_.get_error_text();
    }
    // The table is made from the definition first and gains note afterwards, which leaves one
    // column in the database that the definition does not describe.
    ASSERT_EQ(Run("alter table arrays add note varchar(30)"), 1) << env_.get_error_text();
    SL_TABLECACHE cache;
    a.def.cache = &cache;
    SL_TABLE resolved(&a.def);
    ASSERT_EQ(resolved.get_numcols(), 5);
    // 1 for id, 4 for samples, 3 for counts, 1 for name and 1 for note make 10 fields over 5
    // columns.
    ASSERT_EQ(resolved.get_numfields(), 10);
    TempFile f;
    ASSERT_EQ(cache.write(f.fd()), 1);
    const std::string written = f.all();
    EXPECT_EQ(Get16(written, 6), 1) << "stored resolved";
    EXPECT_EQ(Get16(written, 28), 10);
    // The map: id, four samples, three counts, name, note.
    const std::vector<std::pair<uint16_t, uint16_t>> map = {{0, 0}, {1, 0}, {1, 1}, {1, 2}, {1, 3}, {2, 0},
                                                            {2, 1}, {2, 2}, {3, 0}, {4, 0}};
    // Each entry takes four bytes, the column and then the index within it. Entry 6 is at byte 24
    // of the map and contains 2, 1: the second element of counts.
    for (size_t k = 0; k < map.size(); ++k) {
        EXPECT_EQ(Get16(written, MapAt(written) + 4 * k), map[k].first) << k;
        EXPECT_EQ(Get16(written, MapAt(written) + 4 * k + 2), map[k].second) << k;
    }

    SL_TABLECACHE loaded;
    // The write and all() left the position at the end, where a read would find nothing.
    f.rewind();
    ASSERT_EQ(loaded.read(f.fd(), conn_), 1);
    a.def.cache = &loaded;
    SL_TABLE t(&a.def);
    EXPECT_EQ(loaded.get_resolutions(), 0) << "laid out from the file alone";
    ASSERT_EQ(t.get_numcols(), 5);
    ASSERT_EQ(t.get_numfields(), 10);
    EXPECT_EQ(t.get_bindlength(), resolved.get_bindlength());
    for (unsigned short i = 0; i < 5; ++i) {
        EXPECT_STREQ(t.get_colname(i), resolved.get_colname(i)) << i;
        EXPECT_STREQ(t.get_uicolname(i), resolved.get_uicolname(i)) << i;
        EXPECT_EQ(t.get_size(i), resolved.get_size(i)) << i;
    }
    // Four doubles of 8 bytes.
    EXPECT_EQ(t.get_size(1), 32);
    for (unsigned short field = 0; field < map.size(); ++field) {
        const SL_INDEXPAIR* p = t.get_colfromfield(field);
        ASSERT_NE(p, nullptr) << field;
        EXPECT_EQ(p->column, map[field].first) << field;
        EXPECT_EQ(p->sub, map[field].second) << field;
    }
    // The fields run from 0 to 9, so 10 is the first one past the end and gives null.
    EXPECT_EQ(t.get_colfromfield(10), nullptr);

    // Rows through the loaded layout, read by the resolved one, and back.
    ASSERT_EQ(t.open(0), 1);
    for (int32_t id = 1; id <= 2; ++id) {
        ASSERT_EQ(t.insert(0), 1);
        ASSERT_EQ(t.set(0, SL_C_SLONG, &id), 1);
        // 1e300 does not fit a float, so it would show any loss of width on the way to the
        // database and back.
        const Variant samples = Doubles({id + 0.5, -1.25, 1e300, id * 2.0});
        ASSERT_EQ(t.set(1, SL_C_VARIANT, &samples), 1);
        const int32_t counts[3] = {id, id * 10, -id};
        ASSERT_EQ(t.set(2, -1, counts), 1);
        ASSERT_EQ(t.set(3, SL_C_CHAR, "meter"), 1);
        ASSERT_EQ(t.set("note", SL_C_CHAR, "checked"), 1);
        ASSERT_EQ(t.update(), 1) << env_.get_error_text();
    }
    ASSERT_EQ(resolved.open(SL_STMT_UPDATABLE), 1);
    ASSERT_EQ(resolved.find(-1, 2), 1);
    Variant v;
    ASSERT_EQ(resolved.get(1, SL_C_VARIANT, &v), 1);
    ASSERT_TRUE(v.IsArray());
    ASSERT_EQ(v.RawArray()->Count(), 4);
    EXPECT_EQ(v.RawArray()->At(0L).ToDouble(), 2.5);
    EXPECT_EQ(v.RawArray()->At(2L).ToDouble(), 1e300);
    ASSERT_EQ(resolved.change(2), 1);
    const Variant now = Doubles({9, 8, 7, 6});
    ASSERT_EQ(resolved.set(1, SL_C_VARIANT, &now), 1);
    ASSERT_EQ(resolved.update(), 1) << env_.get_error_text();
    // The row is looked up again so that t reads what the other table has just stored. counts was
    // not set in that update and must still contain 2 * 10 = 20 in its second element.
    ASSERT_EQ(t.find(-1, 2), 1);
    int32_t counts[3] = {};
    ASSERT_EQ(t.get(2, -1, counts), 1);
    EXPECT_EQ(counts[1], 20);
    ASSERT_EQ(t.get(1, SL_C_VARIANT, &v), 1);
    ASSERT_TRUE(v.IsArray());
    EXPECT_EQ(v.RawArray()->At(3L).ToDouble(), 6);
    char note[31] = {};
    ASSERT_EQ(t.get(4, SL_C_CHAR, note), 1);
    EXPECT_STREQ(note, "checked");
    t.close();
    resolved.close();

    // Written again, the loaded definition gives the same bytes.
    TempFile again;
    ASSERT_EQ(loaded.write(again.fd()), 1);
    EXPECT_EQ(again.all(), written);

    // Damaged: the map, the element counts and the array layouts are checked.
    const size_t mapAt = MapAt(written), records = HeaderAt(written) + 12, layouts = Layouts(written);
    ASSERT_EQ(Get16(written, HeaderAt(written) + 4), 5) << "texts pooled";
    const size_t recordsAt = layouts - 36 * 5;
    ASSERT_GT(recordsAt, records);
    // The map cases each break one rule: start at column 0, go up by at most one column, and count
    // the sub-index from 0 without gaps. Entry 5 is 2, 0, so writing 3 there jumps over column 2.
    // A field count of 5 equals the column count, which means no map at all. The element counts
    // must also agree with the map, and the layout width with 4 * 8 = 32.
    struct Case {
        const char* what;
        size_t at;
        uint16_t value;
    } cases[] = {
        {"one field less", 28, 9},
        {"no map", 28, 5},
        {"map starts past column 0", mapAt, 1},
        {"map skips a column", mapAt + 4 * 5, 3},
        {"map goes back a column", mapAt + 4 * 9, 3},
        {"map sub-index skips", mapAt + 4 * 3 + 2, 3},
        {"map sub-index on a new column", mapAt + 4 * 8 + 2, 1},
        {"map column past the columns", mapAt + 4 * 9, 5},
        {"more elements than fields", recordsAt + 36 + 32, 5},
        {"fewer elements than fields", recordsAt + 2 * 36 + 32, 2},
        {"no elements", recordsAt + 36 + 32, 0},
        {"array and group", recordsAt + 36, SL_ARRAY | SL_GROUP},
        {"array becomes a field", recordsAt + 36, SL_FIELD},
        {"array of texts", recordsAt + 36 + 2, SL_C_CHAR},
        {"array of binaries", recordsAt + 36 + 2, static_cast<uint16_t>(SL_C_BINARY)},
        {"array of another width", recordsAt + 36 + 2, SL_C_FLOAT},
        {"array width", layouts + 32 + 6, 24},
        {"array buffer length", layouts + 32 + 8, 24},
        {"undescribed array", recordsAt + 4 * 36, SL_ARRAY},
    };
    for (const Case& c : cases) {
        std::string bytes = written;
        Put16(bytes, c.at, c.value);
        f.put(bytes);
        SL_TABLECACHE damaged;
        EXPECT_EQ(damaged.read(f.fd(), conn_), 0) << c.what;
        a.def.cache = &damaged;
        SL_TABLE u(&a.def);
        EXPECT_EQ(damaged.get_resolutions(), 1) << c.what;
        EXPECT_EQ(u.get_numfields(), 10) << c.what;
    }
    // Each round above pointed the definition at its own cache. The last of those is gone by now,
    // so the pointer is cleared.
    a.def.cache = nullptr;
    for (size_t n = 0; n < written.size(); ++n) {
        f.put(written.substr(0, n));
        SL_TABLECACHE cut;
        ASSERT_EQ(cut.read(f.fd(), conn_), 0) << n;
    }
}

// Statement texts of a module's string table.
TEST_P(TableCacheTest, StatementTextsComeFromTheStringTable) {
    // The address of this variable serves as the module handle. Being static, it stays distinct
    // for as long as the program runs.
    static int anchor;
    static const TK_RESOURCE texts[] = {
        {TK_RT_STRING, 1, nullptr, "create table [s] ([desc] varchar(10), n integer)", -1},
        {TK_RT_STRING, 2, nullptr, "insert into [s] values ('%s', %d); insert into [s] values ('b', %d);", -1},
        {TK_RT_STRING, 3, nullptr, "select top 1 %_r from [s] where n > %d order by n", -1},
        {TK_RT_STRING, 4, nullptr, "[desc]", -1},
        {TK_RT_STRING, 5, nullptr, "select count(*) from [s] where [desc] like 'a%%'", -1},
    };
    tk_add_module_resources(&anchor, texts, static_cast<int32_t>(std::size(texts)));
    const auto module = static_cast<SL_HINSTANCE>(static_cast<void*>(&anchor));
    SL_STATEMENT s(conn_, 0, 1, 0);
    ASSERT_EQ(s.execute(module, 1), 1) << env_.get_error_text();
    // The text has two statements, and the arguments fill them in order: row a with n 1 and row b
    // with n 2.
    ASSERT_EQ(s.executem(module, 2, "a", 1, 2), 1) << env_.get_error_text();
    EXPECT_EQ(Scalar("select count(*) from s"), "2");
    auto first = [&] {
        char out[32] = {};
        long ind = 0;
        if (!s.fetch(kFetchNext) || !s.get_data(1, SL_C_CHAR, out, sizeof out, &ind)) return std::string("<none>");
        s.end(0);
        return std::string(out);
    };
    // 4u fills %_r with text 4 of the same module, the column name [desc], and 1 fills %d. The
    // first row with n > 1 is b; with 0 in the prepared run below it is a.
    ASSERT_EQ(s.execute(module, 3, 4u, 1), 1) << env_.get_error_text();
    EXPECT_EQ(first(), "b");
    ASSERT_EQ(s.prepare(module, 3, 4u, 0), 1) << env_.get_error_text();
    ASSERT_EQ(s.execute(), 1);
    EXPECT_EQ(first(), "a");
    // Formatting makes 'a%%' into 'a%' even though no arguments are given. The pattern matches row
    // a and not row b.
    ASSERT_EQ(s.execute(module, 5), 1) << env_.get_error_text();
    EXPECT_EQ(first(), "1") << "the text is always formatted";
    log_.clear();
    // The plus turns each lambda into a plain function pointer. Without it the three would have
    // different types and could not share one list. Text 99 is not in the table, so each call must
    // return 0 and name that number in the log.
    for (int (*run)(SL_STATEMENT&, SL_HINSTANCE) :
         {+[](SL_STATEMENT& st, SL_HINSTANCE m) { return st.prepare(m, 99); },
          +[](SL_STATEMENT& st, SL_HINSTANCE m) { return st.execute(m, 99); },
          +[](SL_STATEMENT& st, SL_HINSTANCE m) { return st.executem(m, 99); }}) {
        // Cleared in each round, so the first log entry belongs to the call being tested.
        log_.clear();
        EXPECT_EQ(run(s, module), 0);
        ASSERT_FALSE(log_.empty());
        EXPECT_NE(log_[0].text.find("99"), std::string::npos) << log_[0].text;
    }
}

INSTANTIATE_TEST_SUITE_P(Storage, TableCacheTest, ::testing::Values(Backend::Sqlite, Backend::Postgres),
                         BackendName);

struct Shown {
    std::string text, caption;
};
// The callback is a plain function without state of its own, so it leaves the message here for the
// test to read.
Shown g_shown;
int32_t Show(void*, const char* text, const char* caption, int32_t) {
    // A null text or caption becomes an empty string, because a std::string must not be built from
    // a null pointer.
    g_shown = {text ? text : "", caption ? caption : ""};
    return 1;
}

TEST(OriginTest, UnimplementedOperationsNameTheOperationAndTheClass) {
    const int32_t saved = tk_get_message_routing();
    TK_MESSAGE_CALLBACK record{1, Show};
    tk_set_message_routing(2, &record);
    // Class 7 and operations 27 and 60 have no name, and the message must show <undefined> in that
    // place while still naming the other part.
    struct Case {
        int32_t classId;
        unsigned short operation;
        const char* operationName;
        const char* className;
    } cases[] = {
        {SL_ORIGIN_FLAT, SL_OP_VFIND, "vfind", "SL_FLAT"},
        {SL_ORIGIN_TABLE, SL_OP_GET_TABNAME, "get_tabname", "SL_TABLE"},
        {7, SL_OP_CREATE, "create", "<undefined>"},
        {SL_ORIGIN_FLAT, 27, "<undefined>", "SL_FLAT"},
        {SL_ORIGIN_FLAT, 60, "<undefined>", "SL_FLAT"},
    };
    for (const Case& c : cases) {
        // Emptied before each call, so a report that does not arrive cannot pass on the message of
        // the case before.
        g_shown = {};
        SL_ORIGIN(c.classId).unimp(c.operation);
        EXPECT_EQ(g_shown.text, std::string("Virtual function '") + c.operationName + "' undefined for derived class '" +
                                    c.className + "'.");
        EXPECT_EQ(g_shown.caption, "ERROR");
    }
    // record is a local variable, so the earlier routing has to be back in place before the test
    // ends.
    tk_set_message_routing(saved, nullptr);
    SL_TABLE t;
    EXPECT_EQ(t.ORIGINCLASSID, SL_ORIGIN_TABLE);
}

}  // namespace
