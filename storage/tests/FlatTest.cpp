/*
 * Reads delimited and fixed-length text files through SL_FLAT and compares what comes back with
 * expected strings. A test fills the body of an SL_SPEC, gives it columns with SetColumns, builds
 * the reader on that layout and then opens a path. Records walks from first() through next() and
 * has Value turn each column into text, so a record is compared as "South|12.000000|7". Messages
 * catches what the toolkit would show; its list of texts is static and therefore shared, and each
 * new Messages empties it.
 */
#include <unistd.h>

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "storage/slflat.h"
#include "toolkit/runtime/tk.h"
#include "platform/testing/TestPaths.h"

namespace {

std::string Fixture(const char* name) { return std::string(KB_TEST_FIXTURES) + "/" + name; }

struct ColumnDef {
    const char* name;
    short cType;
    uint16_t start, width;
};

// A file layout over the given columns, all included.
void SetColumns(SL_SPEC& spec, const std::vector<ColumnDef>& defs) {
    // h and cols end with this function while spec is used long after it, so only what set_columns
    // takes over itself can reach the reader.
    SL_COLINFOHEADER h(0, static_cast<unsigned short>(defs.size()));
    std::vector<SL_COLINFOSPEC> cols;
    for (unsigned short i = 0; i < defs.size(); ++i) {
        *h.colinfo(i) = {SL_FIELD, defs[i].cType, 0, 0, 0, 0, 0, defs[i].name, nullptr, nullptr, 0};
        cols.push_back({1, defs[i].start, defs[i].width});
    }
    // ASSERT_EQ returns from the enclosing function, which is why this helper is void. A failure
    // ends SetColumns, not the test that called it.
    ASSERT_EQ(spec.set_columns(&h, cols.data()), 1);
}

// The messages the toolkit shows, answered and kept.
struct Messages {
    // Both members are initialised before the body runs, so record is complete when its address
    // goes to the toolkit. That address is also the reason copying is deleted: a copy would
    // restore the routing a second time.
    Messages() : saved(tk_get_message_routing()) {
        // The list outlives every Messages object. Without this, texts from an earlier test or
        // loop pass would count in the next comparison.
        shown().clear();
        tk_set_message_routing(2, &record);
    }
    // The destructor body runs before the members are destroyed, so the routing is put back while
    // record still exists.
    ~Messages() { tk_set_message_routing(saved, nullptr); }
    Messages(const Messages&) = delete;
    Messages& operator=(const Messages&) = delete;
    // Show is a static function that ignores its context pointer, so it can reach the list only
    // through something static like this.
    static std::vector<std::string>& shown() {
        static std::vector<std::string> texts;
        return texts;
    }
    // A null text is kept as "", since building a std::string from null is undefined. The 1
    // returned is the answer given to every message.
    static int32_t Show(void*, const char* text, const char*, int32_t) {
        shown().push_back(text ? text : "");
        return 1;
    }
    int32_t saved;
    TK_MESSAGE_CALLBACK record{1, Show};
};

// A column's value as text: "-" when get answers 0 (the text or number of
// the slot follows in brackets when it is not empty or zero).
std::string Value(SL_FLAT& f, unsigned short col, short cType) {
    // get can answer 0 and still point p at the slot, so the answer and the pointer are looked at
    // separately. If p stays null, nothing is decoded and the result is "-".
    char* p = nullptr;
    const int read = f.get(col, &p);
    std::string v;
    if (p) {
        switch (cType) {
        case SL_C_CHAR: v = p; break;
        case SL_C_DOUBLE: {
            double d;
            // Copied rather than cast, because a char pointer promises neither the alignment nor
            // the aliasing a double needs.
            std::memcpy(&d, p, sizeof d);
            // A zero that was read becomes "0.000000". A zero with the answer 0 leaves v empty and
            // ends as "-", while 12.5 with the answer 0 ends as "-[12.500000]".
            if (d != 0 || read) v = std::to_string(d);
            break;
        }
        case SL_C_SLONG: {
            int32_t x;
            std::memcpy(&x, p, sizeof x);
            if (x != 0 || read) v = std::to_string(x);
            break;
        }
        case SL_C_SSHORT: {
            int16_t x;
            std::memcpy(&x, p, sizeof x);
            if (x != 0 || read) v = std::to_string(x);
            break;
        }
        default: break;
        }
    }
    // An empty text that was read returns as "", which keeps an empty field apart from a NULL one,
    // shown as "-".
    if (read) return v;
    if (v.empty()) return "-";
    // A NULL column whose slot still holds "abc" gives "-[abc]", so a value left over from the
    // record before makes the comparison fail.
    v.insert(0, "-[");
    v += ']';
    return v;
}

// Every record from first() to the end, columns joined by "|".
std::vector<std::string> Records(SL_FLAT& f, const std::vector<ColumnDef>& defs) {
    std::vector<std::string> out;
    // A first() of 0 skips the loop, so a file without data records gives an empty list.
    for (int ok = f.first(); ok; ok = f.next()) {
        std::string r;
        // The columns are counted by defs, not by the reader, so defs has to be the list the
        // layout was built from.
        for (unsigned short i = 0; i < defs.size(); ++i) {
            if (i) r += '|';
            r += Value(f, i, defs[i].cType);
        }
        out.push_back(r);
    }
    return out;
}

// Every record of a file read under the columns and the caller's settings.
std::vector<std::string> ReadFile(const std::string& path, const std::vector<ColumnDef>& defs,
                                  void (*settings)(SL_SPEC::Body&, const void*), const void* value) {
    // settings is a plain function pointer, to which only lambdas without captures convert. The
    // case's value therefore travels through the untyped pointer, and the lambda must cast it back
    // to the type the caller passed.
    SL_SPEC spec;
    settings(*spec.body(), value);
    SetColumns(spec, defs);
    // Declared after spec and so destroyed before it, which keeps the layout alive for as long as
    // the reader.
    SL_FLAT f(&spec);
    // EXPECT and not ASSERT, because ASSERT needs a function returning void. After a failed open
    // the records simply come out empty.
    EXPECT_EQ(f.open(path.c_str(), 0), 1) << path;
    return Records(f, defs);
}

// Only the text has a width, its length in characters. The starts stay 0 because separated fields
// are taken by their order in the record.
const std::vector<ColumnDef> kReadings = {
    {"meter", SL_C_CHAR, 0, 20}, {"reading", SL_C_DOUBLE, 0, 0}, {"count", SL_C_SLONG, 0, 0}};

TEST(FlatTest, CrLfLfAndCrLineEndsGiveTheSameRecords) {
    for (const char* file : {"flat-readings-crlf.csv", "flat-readings-lf.csv", "flat-readings-cr.csv"}) {
        SCOPED_TRACE(file);
        // The first record is the heading, beginning with "Meter". Unskipped it would come back as
        // a fifth record.
        const uint32_t skip = 1;
        // A quoted text keeps its separator, a quoted number reads as the number,
        // trailing blanks go, and a short record leaves its last column NULL.
        EXPECT_EQ(ReadFile(
                      Fixture(file), kReadings,
                      [](SL_SPEC::Body& b, const void* v) { b.skip = *static_cast<const uint32_t*>(v); }, &skip),
                  (std::vector<std::string>{"North, main|12.500000|3", "South|12.000000|7", "East|-4.250000|-",
                                            "West|1000.000000|42"}));
    }
}

TEST(FlatTest, AdjacentSeparatorsMergedOrEmptyFields) {
    const std::vector<ColumnDef> defs = {
        {"a", SL_C_CHAR, 0, 8}, {"b", SL_C_CHAR, 0, 8}, {"c", SL_C_CHAR, 0, 8}, {"d", SL_C_CHAR, 0, 8}};
    // Both cases read the same two lines. Unmerged, the second has four fields, the first and
    // third empty; merged, the leading separator opens no field either, so x moves up into column
    // a and c and d turn NULL.
    struct Case {
        int merge;
        std::vector<std::string> records;
    } cases[] = {
        {1, {"a|b|-|-", "x|y|-|-"}},
        {0, {"a||b|-", "|x||y"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.merge);
        EXPECT_EQ(ReadFile(
                      Fixture("flat-merge.csv"), defs,
                      [](SL_SPEC::Body& b, const void* v) { b.merge_separators = *static_cast<const int*>(v); },
                      &c.merge),
                  c.records);
    }
}

TEST(FlatTest, QualifiersSeparatorsAndFieldEnds) {
    const std::vector<ColumnDef> defs = {{"a", SL_C_CHAR, 0, 12}, {"b", SL_C_SLONG, 0, 0}, {"c", SL_C_CHAR, 0, 12}};
    // Each case writes one line and expects one record. The separators are a set of single
    // characters, so ";," splits at either, and a qualifier of 0 means none. Text in the number
    // column reads as 0 and not as NULL, which is how "a\tb c" becomes "a|0|c".
    struct Case {
        const char* line;
        const char* separators;
        char qualifier;
        const char* record;
    } cases[] = {
        {"\"x, y\",\"12\",z", ",", '"', "x, y|12|z"},
        {"'x, y';'12';z", ";,", '\'', "x, y|12|z"},
        // Without a qualifier the quotes are text and the comma separates.
        {"\"x, y\",12", ",", 0, "\"x|0|12"},
        // An unclosed qualifier runs to the end of the record.
        {"\"x, y,12", ",", '"', "x, y,12|-|-"},
        // Text after the closing qualifier belongs to the field.
        {"\"ab\"cd,7\t,e \t", ",", '"', "ab\"cd|7|e"},
        {"a\tb c", "\t ", '"', "a|0|c"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.line);
        // The process id keeps test programs running side by side off each other's file. The cases
        // in this process reuse the name one after another.
        const std::string path =
            (std::filesystem::temp_directory_path() / ("kb_flat_" + std::to_string(::getpid()) + ".csv")).string();
        // The unnamed stream is destroyed at the end of the statement, so the bytes are on file
        // before open reads them.
        std::ofstream(path, std::ios::binary) << c.line << "\n";
        SL_SPEC spec;
        std::strcpy(spec.body()->separators, c.separators);
        spec.body()->text_qualifier = c.qualifier;
        spec.body()->merge_separators = 0;
        SetColumns(spec, defs);
        SL_FLAT f(&spec);
        ASSERT_EQ(f.open(path.c_str(), 0), 1);
        EXPECT_EQ(Records(f, defs), std::vector<std::string>{c.record});
        f.close();
        std::filesystem::remove(path);
    }
}

TEST(FlatTest, SkipPassesTheRecordsBeforeTheData) {
    // skip counts records, the heading included. Of the five in the fixture, 3 leaves East and
    // West; 5 and 9 both leave none, so a skip past the end is no error.
    struct Case {
        uint32_t skip;
        size_t records;
        const char* firstMeter;
    } cases[] = {{0, 5, "Meter"}, {1, 4, "North, main"}, {3, 2, "East"}, {5, 0, nullptr}, {9, 0, nullptr}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.skip);
        // No records: first() answered 0.
        const std::vector<std::string> records = ReadFile(
            Fixture("flat-readings-lf.csv"), kReadings,
            [](SL_SPEC::Body& b, const void* v) { b.skip = *static_cast<const uint32_t*>(v); }, &c.skip);
        EXPECT_EQ(records.size(), c.records);
        if (c.firstMeter) {
            // Stops here on an empty list, since records[0] below would then be undefined.
            ASSERT_FALSE(records.empty());
            EXPECT_EQ(records[0].substr(0, records[0].find('|')), c.firstMeter);
        }
    }
}

// The columns tile a record of 12 bytes: 0 to 3, 4 to 9, and 10 to 11. A changed width moves every
// start after it and the record_length the tests set.
const std::vector<ColumnDef> kFixed = {{"id", SL_C_SLONG, 0, 4}, {"name", SL_C_CHAR, 4, 6}, {"value", SL_C_SSHORT, 10, 2}};

TEST(FlatTest, FixedLengthRecordsAndFields) {
    SL_SPEC spec;
    spec.body()->records_fixed = 1;
    spec.body()->record_length = 12;
    spec.body()->fields_fixed = 1;
    SetColumns(spec, kFixed);
    SL_FLAT f(&spec);
    ASSERT_EQ(f.open(Fixture("flat-fixed.dat").c_str(), 0), 1);
    // The short last record is no record.
    EXPECT_EQ(Records(f, kFixed), (std::vector<std::string>{"1|North|12", "2|South|7", "3|East|-4"}));

    // Fixed fields in lines: a field past the end of its line is NULL.
    const std::vector<ColumnDef> lines = {{"id", SL_C_SLONG, 0, 4}, {"name", SL_C_CHAR, 4, 6}, {"value", SL_C_DOUBLE, 10, 6}};
    SL_SPEC lineSpec;
    lineSpec.body()->fields_fixed = 1;
    SetColumns(lineSpec, lines);
    SL_FLAT g(&lineSpec);
    ASSERT_EQ(g.open(Fixture("flat-fixed-fields.txt").c_str(), 0), 1);
    EXPECT_EQ(Records(g, lines), (std::vector<std::string>{"1|North|12.500000", "2|South|7.000000", "3|-|-"}));

    // A record length of 0 reads nothing rather than forever.
    SL_SPEC none;
    none.body()->records_fixed = 1;
    none.body()->record_length = 0;
    SetColumns(none, kFixed);
    SL_FLAT n(&none);
    // open still answers 1 with a length of 0; it is first() that finds no record.
    ASSERT_EQ(n.open(Fixture("flat-fixed.dat").c_str(), 0), 1);
    EXPECT_EQ(n.first(), 0);
}

TEST(FlatTest, PreviousStepsBackOverFixedRecords) {
    SL_SPEC spec;
    spec.body()->records_fixed = 1;
    spec.body()->record_length = 12;
    spec.body()->fields_fixed = 1;
    // Leaves the records with the ids 2 and 3 as data, so 2 is the first one previous() may reach.
    spec.body()->skip = 1;
    SetColumns(spec, kFixed);
    SL_FLAT f(&spec);
    ASSERT_EQ(f.open(Fixture("flat-fixed.dat").c_str(), 0), 1);
    const Messages messages;
    EXPECT_EQ(f.previous(), 0) << "nothing read yet";
    ASSERT_EQ(f.first(), 1);
    EXPECT_EQ(Value(f, 0, SL_C_SLONG), "2");
    EXPECT_EQ(f.previous(), 0) << "the skipped record is no data";
    // A previous() that answers 0 leaves the current record in its columns.
    EXPECT_EQ(Value(f, 0, SL_C_SLONG), "2");
    ASSERT_EQ(f.next(), 1);
    EXPECT_EQ(Value(f, 0, SL_C_SLONG), "3");
    ASSERT_EQ(f.previous(), 1);
    EXPECT_EQ(Value(f, 0, SL_C_SLONG), "2");
    ASSERT_EQ(f.next(), 1);
    EXPECT_EQ(Value(f, 0, SL_C_SLONG), "3");
    // This failed next() moves past the last record, so the previous() after it gives 3 and not 2.
    EXPECT_EQ(f.next(), 0);
    ASSERT_EQ(f.previous(), 1) << "from the end, the last record";
    EXPECT_EQ(Value(f, 0, SL_C_SLONG), "3");
    ASSERT_EQ(f.previous(), 1);
    EXPECT_EQ(Value(f, 0, SL_C_SLONG), "2");
    EXPECT_TRUE(Messages::shown().empty());
}

TEST(FlatTest, PreviousOnLinesShowsTheMessageAndReadsTheRecordAgain) {
    SL_SPEC spec;
    spec.body()->skip = 1;
    SetColumns(spec, kReadings);
    SL_FLAT f(&spec);
    ASSERT_EQ(f.open(Fixture("flat-readings-crlf.csv").c_str(), 0), 1);
    const Messages messages;
    // all() begins a pass without reading a record. The first next() then gives North and the
    // second South.
    ASSERT_EQ(f.all(), 1);
    EXPECT_EQ(f.previous(), 0) << "no data record yet";
    EXPECT_TRUE(Messages::shown().empty());
    ASSERT_EQ(f.next(), 1);
    ASSERT_EQ(f.next(), 1);
    EXPECT_EQ(Value(f, 0, SL_C_CHAR), "South");
    ASSERT_EQ(f.previous(), 1);
    // The whole text is compared, the number in it included, so rewording the message means
    // changing this line too.
    EXPECT_EQ(Messages::shown(), std::vector<std::string>{"SEARCH BACKWARD NOT IMPLEMENTED YET! flat, line 408"});
    EXPECT_EQ(Value(f, 0, SL_C_CHAR), "South");
    EXPECT_EQ(Value(f, 2, SL_C_SLONG), "7");
    // Reading South again leaves the position behind it, so the next record is East and not South
    // a third time.
    ASSERT_EQ(f.next(), 1);
    EXPECT_EQ(Value(f, 0, SL_C_CHAR), "East");
}

TEST(FlatTest, ByteFFIsDataNotALineEnd) {
    const std::vector<ColumnDef> defs = {{"a", SL_C_CHAR, 0, 10}, {"b", SL_C_CHAR, 0, 10}, {"n", SL_C_SLONG, 0, 0}};
    // As a signed char, 0xff is -1, which is also the usual value of EOF. In the expected strings
    // a hex escape takes in every hex digit that follows, so the letter after \xff must not be one
    // from a to f.
    EXPECT_EQ(ReadFile(Fixture("flat-cp1252.csv"), defs, [](SL_SPEC::Body&, const void*) {}, nullptr),
              (std::vector<std::string>{"caf\xe9|\xffvalue\xff|1", "na\xefve|x\xff|2"}));
}

TEST(FlatTest, ColumnsAreNullUntilAFieldIsReadAndTextsAreCutAtTheirSlot) {
    SL_SPEC spec;
    spec.body()->skip = 1;
    SetColumns(spec, {{"meter", SL_C_CHAR, 0, 3}, {"reading", SL_C_DOUBLE, 0, 0}, {"count", SL_C_SLONG, 0, 0}});
    SL_FLAT f(&spec);
    EXPECT_EQ(f.get_numcols(), 3);
    // A text slot is its width plus the terminator, 3 + 1, and a number's is the size of its C
    // type. An index past the last column has size 0.
    EXPECT_EQ(f.get_size(0), 4);
    EXPECT_EQ(f.get_size(1), 8);
    EXPECT_EQ(f.get_size(2), 4);
    EXPECT_EQ(f.get_size(3), 0);
    char* p = nullptr;
    for (unsigned short i = 0; i < 3; ++i) EXPECT_EQ(f.get(i, &p), 0) << i;
    EXPECT_EQ(f.get(3, &p), 0);
    // An index out of range must give a null pointer, not the one an earlier call left in p.
    EXPECT_EQ(p, nullptr);
    ASSERT_EQ(f.open(Fixture("flat-readings-lf.csv").c_str(), 0), 1);
    ASSERT_EQ(f.all(), 1);
    for (unsigned short i = 0; i < 3; ++i) EXPECT_EQ(f.get(i, &p), 0) << i;
    ASSERT_EQ(f.next(), 1);
    // Filled with '?' so that a terminator written by get can be told from a byte it never
    // touched. The buffer needs get_size(0) bytes, which is 4.
    char copy[4] = {'?', '?', '?', '?'};
    EXPECT_EQ(f.get(0, copy), 1);
    EXPECT_EQ(std::string(copy, 4), std::string("Nor\0", 4));
    EXPECT_EQ(Value(f, 1, SL_C_DOUBLE), "12.500000");
}

TEST(FlatTest, LongLinesAreReadWhole) {
    const std::string path =
        (std::filesystem::temp_directory_path() / ("kb_flat_long_" + std::to_string(::getpid()) + ".csv")).string();
    const std::string longText(200000, 'x');
    // The records are 200000 characters before the comma, then 1501, then a last one without a
    // line end. With a slot of 2000 the first is cut, the second comes back whole, and "z,7" still
    // counts as a record.
    std::ofstream(path, std::ios::binary) << longText << ",5\n" << longText.substr(0, 1500) << "y,6\nz,7";
    const std::vector<ColumnDef> defs = {{"text", SL_C_CHAR, 0, 2000}, {"n", SL_C_SLONG, 0, 0}};
    SL_SPEC spec;
    SetColumns(spec, defs);
    SL_FLAT f(&spec);
    ASSERT_EQ(f.open(path.c_str(), 0), 1);
    EXPECT_EQ(Records(f, defs),
              (std::vector<std::string>{longText.substr(0, 2000) + "|5", longText.substr(0, 1500) + "y|6", "z|7"}));
    std::filesystem::remove(path);
}

TEST(FlatTest, OnlyIncludedColumnsAreRead) {
    SL_COLINFOHEADER h(0, 3);
    *h.colinfo(0) = {SL_FIELD, SL_C_CHAR, 0, 0, 0, 0, 0, "meter", nullptr, nullptr, 0};
    *h.colinfo(1) = {SL_FIELD, SL_C_DOUBLE, 0, 0, 0, 0, 0, "reading", nullptr, nullptr, 0};
    *h.colinfo(2) = {SL_FIELD, SL_C_SLONG, 0, 0, 0, 0, 0, "count", nullptr, nullptr, 0};
    const SL_COLINFOSPEC cols[3] = {{0, 0, 20}, {1, 0, 0}, {1, 0, 0}};
    SL_SPEC spec;
    spec.body()->skip = 1;
    ASSERT_EQ(spec.set_columns(&h, cols), 1);
    EXPECT_EQ(spec.get_numcols(), 3);
    SL_FLAT f(&spec);
    // The layout counts all three columns, the reader only the included ones, so the reader's
    // column 0 is "reading".
    ASSERT_EQ(f.get_numcols(), 2);
    ASSERT_EQ(f.open(Fixture("flat-readings-lf.csv").c_str(), 0), 1);
    // Fields are still taken in the file's order: the first included column reads the first field.
    ASSERT_EQ(f.first(), 1);
    // The field taken is "North, main". It is no number, but it was read, so the value is 0.000000
    // and not "-".
    EXPECT_EQ(Value(f, 0, SL_C_DOUBLE), "0.000000");
}

TEST(FlatTest, MissingFilesAndClosedReaders) {
    SL_SPEC spec;
    SetColumns(spec, kReadings);
    SL_FLAT f(&spec);
    EXPECT_EQ(f.first(), 0);
    EXPECT_EQ(f.all(), 0);
    EXPECT_EQ(f.next(), 0);
    EXPECT_EQ(f.previous(), 0);
    EXPECT_EQ(f.close(), 0);
    EXPECT_EQ(f.open(Fixture("no-such-file.csv").c_str(), 0), 0);
    EXPECT_EQ(f.open(nullptr, 0), 0);
    EXPECT_EQ(f.first(), 0);
    ASSERT_EQ(f.open(Fixture("flat-readings-lf.csv").c_str(), 0), 1);
    // next() works straight after open, without first() or all().
    while (f.next()) {
    }
    EXPECT_EQ(f.next(), 0) << "the end stays the end";
    // close answers 1 only while a file is open, so the second call gives 0.
    EXPECT_EQ(f.close(), 1);
    EXPECT_EQ(f.close(), 0);
    EXPECT_EQ(f.first(), 0);
}

TEST(FlatTest, UnsupportedOperationsNameThemselvesAndSlFlat) {
    SL_SPEC spec;
    SetColumns(spec, kReadings);
    SL_FLAT f(&spec);
    EXPECT_EQ(f.ORIGINCLASSID, SL_ORIGIN_FLAT);
    struct Case {
        const char* name;
        // The argument types in the rows choose the overload: get with a void pointer and open
        // with an unsigned long are other functions than the get and open used above.
        int (*run)(SL_FLAT&);
    } cases[] = {
        {"update", [](SL_FLAT& t) { return t.update(); }},
        {"insert", [](SL_FLAT& t) { return t.insert(0); }},
        {"last", [](SL_FLAT& t) { return t.last(); }},
        {"get", [](SL_FLAT& t) { return t.get(0, SL_C_CHAR, static_cast<void*>(nullptr)); }},
        {"set", [](SL_FLAT& t) { return t.set(0, static_cast<const void*>(nullptr)); }},
        {"open", [](SL_FLAT& t) { return t.open(0UL); }},
        {"is_null", [](SL_FLAT& t) { return t.is_null(0); }},
        {"get_colname", [](SL_FLAT& t) { return t.get_colname(0) ? 1 : 0; }},
    };
    for (const Case& c : cases) {
        // A new object for each case empties the list, so exactly one message is expected from
        // each call.
        const Messages messages;
        EXPECT_EQ(c.run(f), 0) << c.name;
        EXPECT_EQ(Messages::shown(), std::vector<std::string>{std::string("Virtual function '") + c.name +
                                                               "' undefined for derived class 'SL_FLAT'."});
    }
}

}  // namespace
