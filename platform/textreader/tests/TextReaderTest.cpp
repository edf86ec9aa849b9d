// The text-field reader: splitting, quotes, pull and push reading, errors,
// decodings and the share read.
#include <gtest/gtest.h>

#include <fstream>
#include <string>
#include <vector>

#include "platform/testing/TestHome.h"
#include "platform/textreader/TextReader.h"

using textreader::TextReader;

namespace {

// Binary mode keeps CR, LF and bytes outside ASCII exactly as the case gives them. The stream is a
// temporary, so the file is flushed and closed before the path is returned.
std::string writeFile(const std::string& name, const std::string& bytes) {
    std::string path = testing_home::makeTempDir("tr") + "/" + name;
    std::ofstream(path, std::ios::binary) << bytes;
    return path;
}

// Counts from 1, because Field(0) is the whole line, and stops at FieldCount, so gathering the
// fields raises no error 4.
std::vector<std::string> fieldsOf(TextReader& r) {
    std::vector<std::string> out;
    for (int i = 1; i <= r.FieldCount(); ++i) out.push_back(r.Field(i));
    return out;
}

// seps is a set of single characters, not one separator string: ";\t" splits at a semicolon and at
// a tab. An empty fields list means the line has no field, which differs from a list with one
// empty text.
struct SplitCase {
    const char* line;
    const char* seps;
    bool match, filter;
    std::vector<std::string> fields;
};

}  // namespace

TEST(TextReader, SplitsLinesIntoFields) {
    // Filtering without matching changes nothing: "x,y",z then splits inside the quotes and they
    // stay. Text after a closing quote still belongs to the field, so "q"tail becomes qtail when
    // filtered.
    const SplitCase cases[] = {
        {"", ",", false, false, {}},
        {"abc", "", false, false, {"abc"}},
        {"a,b,,c", ",", false, false, {"a", "b", "", "c"}},
        {"a,", ",", false, false, {"a", ""}},
        {",", ",", false, false, {"", ""}},
        {"a;b\tc", ";\t", false, false, {"a", "b", "c"}},
        {"a  b", " ", false, false, {"a", "", "b"}},
        // Quotes: matched runs keep their separators; filtering drops the enclosing quotes.
        {"\"x,y\",z", ",", true, false, {"\"x,y\"", "z"}},
        {"\"x,y\",z", ",", true, true, {"x,y", "z"}},
        {"\"x,y\",z", ",", false, true, {"x", "y\"", "z"}},
        {"\"say \"\"hi\"\"\",1", ",", true, true, {"say \"hi\"", "1"}},
        {"'a,b',c", ",", true, true, {"a,b", "c"}},
        {"O'Brien,x", ",", true, true, {"O'Brien", "x"}},
        {"\"open,ended", ",", true, true, {"open,ended"}},
        {"\"q\"tail,x", ",", true, true, {"qtail", "x"}},
        // A separator outside ASCII.
        {"a\xC2\xA7" "b", "\xC2\xA7", false, false, {"a", "b"}},
    };
    for (const SplitCase& c : cases) {
        SCOPED_TRACE(c.line);
        // A new reader for each case keeps settings from carrying over. They must be set before
        // setLine, which splits the line by the settings in force at that moment.
        TextReader r;
        r.setSeparators(c.seps);
        r.setMatchQuotes(c.match);
        r.setFilterQuotes(c.filter);
        r.setLine(c.line);
        EXPECT_EQ(fieldsOf(r), c.fields);
    }
}

TEST(TextReader, FieldsBeyondTheLineAndRewrittenFields) {
    TextReader r;
    std::vector<int> errors;
    r.onError = [&](TextReader&, int code) { errors.push_back(code); };
    r.setSeparators(",");
    r.setMatchQuotes(true);
    // Quotes are matched but not filtered here, so field 1 reads as 'one' with its quotes and the
    // comma inside field 2 does not split.
    r.setLine("'one',\"two, too\",three");
    EXPECT_EQ(r.Field(0), "'one',\"two, too\",three");
    EXPECT_EQ(r.Field(4), "");
    EXPECT_EQ(r.FieldView(9), "");  // no error from the view
    // One code for three reads: Field(0) is valid, Field(4) raises error 4, and FieldView(9) stays
    // silent.
    EXPECT_EQ(errors, std::vector<int>{textreader::error::NoSuchField});
    // Writing keeps the other fields' text and quotes.
    EXPECT_TRUE(r.setField(1, "'First name'"));
    EXPECT_EQ(r.Line(), "'First name',\"two, too\",three");
    // Emptying the last field leaves its separator in place, so the line ends in a comma and still
    // has three fields.
    EXPECT_TRUE(r.setField(3, ""));
    EXPECT_EQ(r.Line(), "'First name',\"two, too\",");
    EXPECT_EQ(r.FieldCount(), 3);
    EXPECT_FALSE(r.setField(4, "x"));
    // The value alone already has MaxLineChars characters, so with the other two fields and the
    // commas the line would pass the limit. The next check shows that a refused change leaves the
    // line untouched.
    EXPECT_FALSE(r.setField(1, std::string(textreader::MaxLineChars, 'x')));
    EXPECT_EQ(r.Line(), "'First name',\"two, too\",");
    EXPECT_EQ(errors, (std::vector<int>{4, 5, 3}));
}

TEST(TextReader, PullReadingNumbersLinesFromZeroAndStopsAtTheEnd) {
    // CR LF after "a,1" must count as one line end, not two. The final "d" has no line end and
    // still makes a line.
    std::string path = writeFile("pull.txt", "a,1\r\nb,2\n\rc,3\rd");
    TextReader r;
    r.setSeparators(",");
    ASSERT_TRUE(r.Open(path));
    EXPECT_EQ(r.LineNumber(), -1);
    std::vector<std::string> lines;
    std::vector<long> numbers;
    while (r.ReadLine()) {
        lines.push_back(r.Line());
        numbers.push_back(r.LineNumber());
    }
    // LF CR is a line end followed by an empty line ended by CR.
    EXPECT_EQ(lines, (std::vector<std::string>{"a,1", "b,2", "", "c,3", "d"}));
    EXPECT_EQ(numbers, (std::vector<long>{0, 1, 2, 3, 4}));
    // The ReadLine that answered false must not have moved the number or cleared the text.
    EXPECT_EQ(r.LineNumber(), 4);
    EXPECT_EQ(r.Line(), "d");
    EXPECT_EQ(r.Percent(), 100);
    EXPECT_FALSE(r.ReadLine());
}

TEST(TextReader, ScanCallsBackPerLineThenAtTheEnd) {
    std::string path = writeFile("push.txt", "x\ny\n");
    TextReader r;
    std::vector<std::string> seen;
    std::vector<int> percents;
    r.onLine = [&](TextReader& t) {
        seen.push_back(t.Line());
        percents.push_back(t.Percent());
    };
    // Recording the end in the same list as the lines also checks its place after the last line,
    // and that the file name is still known then.
    r.onEndOfFile = [&](TextReader& t) { seen.push_back("EOF " + t.FileName()); };
    EXPECT_TRUE(r.Scan(path));
    EXPECT_EQ(seen, (std::vector<std::string>{"x", "y", "EOF " + path}));
    // The file has four bytes. After "x" and its LF two are read, which gives 50 percent; after
    // "y" and its LF all four are.
    EXPECT_EQ(percents, (std::vector<int>{50, 100}));
    EXPECT_FALSE(r.IsOpen());

    // Stopped from a call-back: no end-of-file call.
    seen.clear();
    // onEndOfFile is still set from the first scan, so a wrong end call would add an EOF entry to
    // seen. The same reader must also start again at "x", and a stopped scan still answers true.
    r.onLine = [&](TextReader& t) {
        seen.push_back(t.Line());
        t.StopScan();
    };
    EXPECT_TRUE(r.Scan(path));
    EXPECT_EQ(seen, std::vector<std::string>{"x"});
}

TEST(TextReader, MissingFileIsErrorOne) {
    TextReader r;
    std::vector<int> errors;
    r.onError = [&](TextReader&, int code) { errors.push_back(code); };
    bool called = false;
    r.onEndOfFile = [&](TextReader&) { called = true; };
    EXPECT_FALSE(r.Scan("/nonexistent/none.txt"));
    // On Linux fopen can succeed on a folder in read mode, so this case is tested apart from the
    // missing path.
    EXPECT_FALSE(r.Open(testing_home::makeTempDir("dir")));  // a folder is no file
    EXPECT_EQ(errors, (std::vector<int>{1, 1}));
    EXPECT_FALSE(called);
    EXPECT_EQ(textreader::ErrorMessage(1, "/x/y.cmep"), "The file /x/y.cmep can't be found.");
    EXPECT_EQ(textreader::ErrorMessage(9, "f"), "");
}

TEST(TextReader, LongLinesAreCutAtTheLimit) {
    std::string longLine(textreader::MaxLineChars + 100, 'a');
    // Marks the last character that may stay: a cut one character too early or too late would not
    // leave 'z' at the back.
    longLine[textreader::MaxLineChars - 1] = 'z';
    // A character of two bytes at the cut keeps the text valid.
    std::string wide;
    for (size_t i = 0; i < textreader::MaxLineChars * 3; ++i) wide += "\xC3\xA9";
    std::string path = writeFile("long.txt", longLine + "\nnext\n" + wide + "\n");
    TextReader r;
    std::vector<long> errorsAt;
    r.onError = [&](TextReader& t, int code) {
        EXPECT_EQ(code, textreader::error::LineTooLong);
        // Noting the line number inside the call-back checks that the number already belongs to
        // the cut line when the error arrives: 0 for the first, 2 for the third.
        errorsAt.push_back(t.LineNumber());
    };
    ASSERT_TRUE(r.Open(path));
    ASSERT_TRUE(r.ReadLine());
    EXPECT_EQ(r.Line().size(), textreader::MaxLineChars);
    EXPECT_EQ(r.Line().back(), 'z');
    // The 100 characters past the limit are dropped with their line; they must not turn up as a
    // line of their own.
    ASSERT_TRUE(r.ReadLine());
    EXPECT_EQ(r.Line(), "next");
    ASSERT_TRUE(r.ReadLine());
    // The limit counts characters, not bytes: 65535 characters of two bytes each make 131070
    // bytes.
    EXPECT_EQ(r.Line().size(), textreader::MaxLineChars * 2);
    EXPECT_EQ(r.Line().substr(0, 2), "\xC3\xA9");
    EXPECT_FALSE(r.ReadLine());
    EXPECT_EQ(errorsAt, (std::vector<long>{0, 2}));
}

TEST(TextReader, DecodesByFileType) {
    // UTF-8 with a byte-order mark, then a line in windows-1252.
    const std::string bytes = "\xEF\xBB\xBF" "caf\xC3\xA9\nna\xEFve \x80\n";
    std::string path = writeFile("enc.txt", bytes);
    // Text and Unicode skip the byte-order mark, while Ansi and Binary read its three bytes as
    // three characters of two UTF-8 bytes each. The second line comes out alike for all four
    // types: EF becomes C3 AF, and 80 becomes the euro sign, E2 82 AC.
    struct Case {
        int type;
        std::vector<std::string> lines;
    } cases[] = {
        {textreader::filetype::Text, {"caf\xC3\xA9", "na\xC3\xAFve \xE2\x82\xAC"}},
        {textreader::filetype::Unicode, {"caf\xC3\xA9", "na\xC3\xAFve \xE2\x82\xAC"}},
        {textreader::filetype::Ansi, {"\xC3\xAF\xC2\xBB\xC2\xBF" "caf\xC3\x83\xC2\xA9", "na\xC3\xAFve \xE2\x82\xAC"}},
        {textreader::filetype::Binary, {"\xC3\xAF\xC2\xBB\xC2\xBF" "caf\xC3\x83\xC2\xA9", "na\xC3\xAFve \xE2\x82\xAC"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.type);
        TextReader r;
        r.setFileType(c.type);
        ASSERT_TRUE(r.Open(path));
        std::vector<std::string> lines;
        while (r.ReadLine()) lines.push_back(r.Line());
        EXPECT_EQ(lines, c.lines);
    }
    TextReader r;
    r.setFileType(7);
    EXPECT_EQ(r.FileType(), textreader::filetype::Text);
}

TEST(TextReader, EmptyFileHasNoLine) {
    std::string path = writeFile("empty.txt", "");
    TextReader r;
    int lines = 0, ends = 0;
    r.onLine = [&](TextReader&) { ++lines; };
    r.onEndOfFile = [&](TextReader&) { ++ends; };
    EXPECT_TRUE(r.Scan(path));
    EXPECT_EQ(lines, 0);
    // The end call comes once even when there was no line to report.
    EXPECT_EQ(ends, 1);
}

// A field quoted with " holds its line ends as written, whichever they are;
// one quoted with ' ends with its line, and without quote matching every line
// end ends a line.
TEST(TextReader, AQuotedFieldRunsOverLineEnds) {
    // Each inner list of lines holds the fields of one line. In the case that never closes, the LF
    // between a and b stays in the field, but the one at the end of the file does not.
    struct Case {
        const char* why;
        std::string file;
        bool match;
        std::vector<std::vector<std::string>> lines;
    };
    const Case cases[] = {
        {"LF", "\"a\nb\",1\nnext,2\n", true, {{"a\nb", "1"}, {"next", "2"}}},
        {"CR", "\"a\rb\",1\rnext,2", true, {{"a\rb", "1"}, {"next", "2"}}},
        {"CR LF", "\"a\r\nb\",1\r\nnext,2\r\n", true, {{"a\r\nb", "1"}, {"next", "2"}}},
        {"several, mixed", "x,\"1\r\n\n2\r3\"\"\n\",y\r\n", true, {{"x", "1\r\n\n2\r3\"\n", "y"}}},
        {"an empty line inside", "\"a\n\nb\"\n", true, {{"a\n\nb"}}},
        {"a quote that closes at the line end", "\"a\"\nb\n", true, {{"a"}, {"b"}}},
        {"apostrophes end with the line", "'a\nb',1\n", true, {{"a"}, {"b'", "1"}}},
        {"a quote not at a field's start", "O\"Brien,1\nx\"y,2\n", true, {{"O\"Brien", "1"}, {"x\"y", "2"}}},
        {"never closed: to the end", "1,\"a\nb\n", true, {{"1", "a\nb"}}},
        {"quotes not matched", "\"a\nb\",1\n", false, {{"a"}, {"b\"", "1"}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.why);
        TextReader r;
        r.setSeparators(",");
        r.setMatchQuotes(c.match);
        r.setFilterQuotes(true);
        ASSERT_TRUE(r.Open(writeFile("multi.csv", c.file)));
        std::vector<std::vector<std::string>> got;
        while (r.ReadLine()) {
            // Before the push, got.size() is the count of earlier lines, so a field that runs over
            // several line ends must raise the number by one only.
            EXPECT_EQ(r.LineNumber(), static_cast<long>(got.size()));
            got.push_back(fieldsOf(r));
        }
        EXPECT_EQ(got, c.lines);
        EXPECT_EQ(r.Percent(), 100);
    }
}

// A quote never closed costs no more than the longest line: the line is cut
// at the limit and the reading goes on after it.
TEST(TextReader, AQuoteNeverClosedStopsAtTheLineLimit) {
    // The quote opens at the very first character, so all 200000 short lines could belong to one
    // field if nothing stopped it.
    std::string file = "\"open\n";
    for (int i = 0; i < 200000; ++i) file += "x\n";
    TextReader r;
    r.setSeparators(",");
    r.setMatchQuotes(true);
    int errors = 0;
    r.onError = [&](TextReader&, int code) { errors += code == textreader::error::LineTooLong; };
    ASSERT_TRUE(r.Open(writeFile("open.csv", file)));
    ASSERT_TRUE(r.ReadLine());
    EXPECT_EQ(r.Line().size(), textreader::MaxLineChars);
    EXPECT_EQ(errors, 1);
    long lines = 1;
    while (r.ReadLine()) ++lines;
    // The first line takes the 6 opening characters and about 32764 of the short lines. The bounds
    // only ask that reading resumed after the cut and that those lines were really swallowed; the
    // exact count is left open.
    EXPECT_GT(lines, 1);
    EXPECT_LT(lines, 200000);
}
