// The web directory's readers: listing lines, refused names, the error-page
// check, the download list and where it lies, the list's columns.
#include <gtest/gtest.h>

#include <fstream>
#include <iterator>

#include "app/download/HttpDirectory.h"
#include "app/download/tests/DownloadTestSupport.h"
#include "platform/oleaut/OleDate.h"
#include "platform/oleaut/RuntimeError.h"
#include "platform/testing/TestPaths.h"

using namespace httpdir;

using dltest::fixture;

// A line that does not have three fields is passed over in silence, while a three-field line with
// an unacceptable name is left out and counted in refused.
TEST(HttpListing, TakesLinesOfThreeFieldsAndRefusesNamesOutsideTheFolder) {
    const Listing l = ParseListing(fixture("http_listing.txt"));
    ASSERT_EQ(l.entries.size(), 2u);
    EXPECT_EQ(l.entries[0].name, "meter1.cmep");
    EXPECT_EQ(l.entries[0].size, 1023);
    EXPECT_EQ(l.entries[0].modified, oledate::DateSerial(2005, 1, 10) + oledate::TimeSerial(12, 30, 0));
    EXPECT_EQ(l.entries[1].name, "meter2.cmep");
    EXPECT_EQ(l.refused, 1);  // "../x"; the comma name is four fields: no entry at all
}

TEST(HttpListing, PlainFileNames) {
    struct Case {
        // A std::string with an explicit length is needed for the name with a NUL inside; as a
        // plain literal it would end after its first letter.
        std::string name;
        bool plain;
    } cases[] = {
        {"a.cmep", true},       {"with blank.csv", true}, {"..a", true},         {"ä.csv", true},
        {"../x", false},        {"/etc/x", false},        {"a\\b", false},       {".", false},
        {"..", false},          {"", false},              {std::string("a\0b", 3), false},
        {"a\tb", false},        {"a\x7f", false},         {"sub/", false},
    };
    // Separators of either kind, control characters, the empty name and the two directory names
    // are refused. Blanks, letters beyond ASCII and leading dots are fine, so "..a" passes while
    // ".." does not.
    for (const Case& c : cases) EXPECT_EQ(IsPlainFileName(c.name), c.plain) << c.name;
    // One bad name costs its own line and no more: the good line after it must still come through.
    for (const char* bad : {"../x", "/etc/x", "a\\b"}) {
        const Listing l = ParseListing(std::string(bad) + ",1,20050110000000\r\nok.csv,1,20050110000000");
        ASSERT_EQ(l.entries.size(), 1u) << bad;
        EXPECT_EQ(l.refused, 1) << bad;
    }
}

// Unlike a bad name, a bad size or time fails the whole listing. A size of 2147483648 is one past
// the signed 32-bit limit and overflows. Stamps need 14 digits and a real date and time, so month
// 13, 30 February and hour 24 are all mismatches.
TEST(HttpListing, BadSizeOrTimeFailsWithTheConversionError) {
    struct Case {
        const char* line;
        long number;
    } cases[] = {
        {"a.csv,12x,20050110000000", vberr::TypeMismatch}, {"a.csv,,20050110000000", vberr::TypeMismatch},
        {"a.csv,2147483648,20050110000000", vberr::Overflow}, {"a.csv,1,2005011000000", vberr::TypeMismatch},
        {"a.csv,1,20051310000000", vberr::TypeMismatch},     {"a.csv,1,20050230000000", vberr::TypeMismatch},
        {"a.csv,1,20050110240000", vberr::TypeMismatch},
    };
    for (const Case& c : cases) {
        try {
            ParseListing(c.line);
            // Reached when the parser accepted the line without throwing, which would otherwise
            // let the case pass unnoticed.
            ADD_FAILURE() << c.line;
        } catch (const RuntimeError& e) {
            EXPECT_EQ(e.Number(), c.number) << c.line;
        }
    }
    // Blanks around fields are trimmed, and 2147483647 is the largest size accepted.
    EXPECT_EQ(ParseListing(" a.csv , 2147483647 , 20050110000000 ").entries.at(0).size, 2147483647);
    EXPECT_TRUE(ParseListing("").entries.empty());
    // Text with no three-field line gives an empty listing and no error.
    EXPECT_TRUE(ParseListing("no,entries\r\nhere").entries.empty());
}

// An empty result means the reply may be used. An error page is known by its doctype in any letter
// case, and its title becomes the message with inner tags removed. Where the title is missing,
// blank or not closed after it opens, a general message takes its place.
TEST(HttpListing, ReplyCheck) {
    struct Case {
        std::string body, problem;
    } cases[] = {
        {"", "No response from server."},
        {"a.csv,1,20050110000000", ""},
        {"<!DOCTYPE HTML><html><title>Not Found</title></html>", "Not Found"},
        {"<!doctype html><html><TITLE>Server <i>Error</i></Title>", "Server Error"},
        {"<!DocType Html><html><head></head>", "Invalid response from server"},
        {"<!DOCTYPE HTML><title>never closed", "Invalid response from server"},
        {"<!DOCTYPE HTML><title> </title>", "Invalid response from server"},
        {"</title><!DOCTYPE HTML>", "Invalid response from server"},
    };
    for (const Case& c : cases) EXPECT_EQ(ReplyProblem(c.body), c.problem) << c.body;
}

TEST(HttpListing, Columns) {
    // Sizes are cut down to whole kilobytes, not rounded: 1023 / 1024 gives 0.
    EXPECT_EQ(SizeText(1023), "0 KB");
    EXPECT_EQ(SizeText(1024), "1 KB");
    EXPECT_EQ(SizeText(0), "0 KB");
    EXPECT_EQ(TypeText("a.csv"), "CSV File");
    // The type comes from the part after the last dot, in capitals; without a dot nothing stands
    // before the blank.
    EXPECT_EQ(TypeText("a.b.Cmep"), "CMEP File");
    EXPECT_EQ(TypeText("noext"), " File");
    double d = 0;
    // The last second of a day is a hard case for the round trip: a time held as a fraction of a
    // day must not slip to the next or previous second.
    ASSERT_TRUE(ReadStamp("20241231235959", d));
    EXPECT_EQ(FormatStamp(d), "20241231235959");
}

TEST(HttpDownloadList, ReadsFirstFieldsOfThreeFieldLines) {
    const std::vector<std::string> names = ParseDownloadList(fixture("download_list.dir"));
    EXPECT_EQ(names, (std::vector<std::string>{"meter1.cmep", "meter2.cmep"}));
    // A list line has the same three fields as a listing line, with the size in bytes. It ends in
    // CRLF so that the next line can simply be appended.
    EXPECT_EQ(DownloadListLine("a.csv", 1023, oledate::DateSerial(2005, 1, 10) + oledate::TimeSerial(1, 2, 3)),
              "a.csv,1023,20050110010203\r\n");
    // Lines of two and four fields are skipped, which leaves x.csv as the one name.
    EXPECT_EQ(ParseDownloadList(" x.csv ,1,2\r\ny,1\r\nz,1,2,3").size(), 1u);
}

// The list is named after the folder and placed next to it, so trailing slashes must go and ".."
// must be resolved first. A root has no name to build on and raises an error.
TEST(HttpDownloadList, LiesBesideTheFolder) {
    struct Case {
        const char* folder;
        const char* list;
    } cases[] = {
        {"/home/ann/Downloads", "/home/ann/Downloads.dir"},
        {"/home/ann/Downloads/", "/home/ann/Downloads.dir"},
        {"/home/ann/Downloads//", "/home/ann/Downloads.dir"},
        {"/home/ann/x/../Downloads", "/home/ann/Downloads.dir"},
        {"/data", "/data.dir"},
    };
    for (const Case& c : cases) EXPECT_EQ(DirectoryFilename(c.folder), c.list) << c.folder;
    for (const char* root : {"/", "//", ""}) {
        try {
            DirectoryFilename(root);
            ADD_FAILURE() << root;
        } catch (const RuntimeError& e) {
            EXPECT_EQ(e.Description(), "Error opening directory file.");
        }
    }
}

TEST(HttpDirectory, ExtensionsAndFilters) {
    // Letter case does not matter, but a name without an extension does not match one that has it.
    EXPECT_TRUE(SameExtension({"a.CSV", "b.csv"}));
    EXPECT_FALSE(SameExtension({"a.csv", "b.cmep"}));
    EXPECT_FALSE(SameExtension({"a", "b.csv"}));
    // A filter text alternates descriptions and pattern lists, parted by bars, with semicolons
    // between the patterns of one list.
    const std::string text = "Text Files (*.txt; *.prn; *.csv)|*.txt; *.prn; *.csv|Excel Files (*.xls)|*.xls";
    struct Case {
        const char* ext;
        bool match;
    } cases[] = {{".csv", true}, {".CSV", true}, {".xls", true}, {".c", false}, {".cs", false},
                 {".csvx", false}, {"", false}, {".txt; *", false}};
    // The whole extension must equal one pattern's: ".c" is not found inside "*.csv", and ".txt;
    // *" must not match across two patterns.
    for (const Case& c : cases) EXPECT_EQ(FilterNamesExtension(text, c.ext), c.match) << c.ext;
    // A description is no pattern.
    EXPECT_FALSE(FilterNamesExtension("*.dat|*.out", ".dat"));
    // The slash is encoded too, so a name stays one segment of the address, and a blank becomes
    // %20, not a plus sign.
    EXPECT_EQ(EncodeSegment("a b/%?#.csv"), "a%20b%2F%25%3F%23.csv");
}
