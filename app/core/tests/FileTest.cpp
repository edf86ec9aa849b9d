/*
 * Runs modFile's numbered-file functions against real files and checks both what they return and
 * the exact bytes left on disk. A typical test plants raw bytes with Spit, obtains a file number
 * through the fixture's Open, makes the modFile calls, and compares the result with Slurp, so the
 * code under test is not used to check itself. Program text here is UTF-8 while the files hold
 * Windows-1252, which is why many expectations spell accents as single bytes. File numbers and
 * locks last until they are closed, so the fixture remembers what it opened and closes it in
 * TearDown. The path, prompt and log tests need less of this machinery.
 */
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>
#include <fstream>
#include <sstream>

#include "app/core/modFile.h"
#include "platform/oleaut/Locale.h"
#include "platform/oleaut/OleDate.h"
#include "platform/oleaut/RuntimeError.h"
#include "platform/oleaut/TextCase.h"
#include "platform/testing/TestHome.h"
#include "platform/testing/TestSupport.h"
#include "platform/ui/ScriptedPrompts.h"
#include "platform/testing/TestPaths.h"

namespace fs = std::filesystem;

namespace {

std::string Fixture(const std::string& name) { return std::string(KB_TEST_FIXTURES) + "/" + name; }

// Binary mode keeps CR LF pairs as they are. A file that cannot be opened also gives an empty
// string, so a comparison with "" does not prove that the file exists.
std::string Slurp(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream ss;
    ss << in.rdbuf();
    return ss.str();
}

// The stream is a temporary, so it is flushed and closed at the end of the statement and the next
// line can open the file at once. Existing content is replaced, and a failed write is not
// reported.
void Spit(const std::string& path, const std::string& bytes) {
    std::ofstream(path, std::ios::binary) << bytes;
}

class modFileTest : public ::testing::Test {
protected:
    void SetUp() override { dir_ = testing_home::makeTempDir("file"); }
    // Numbers that a test has already closed are still in the list and are closed a second time
    // here. That is harmless because CloseFile accepts a positive number that is not open.
    void TearDown() override {
        for (int fn : open_) modFile::CloseFile(fn);
    }
    std::string Path(const std::string& name) const { return dir_ + "/" + name; }
    // Opens and remembers the number so the test closes it even when it fails early.
    int Open(const std::string& path, int mode, int access = 0, int lock = 0) {
        int fn = modFile::OpenFileByMode(path, mode, access, lock);
        // A failed open returns 0, which must not be remembered since it names no file.
        if (fn > 0) open_.push_back(fn);
        return fn;
    }
    // Tests IsEOF before each read, so an empty file gives no lines instead of one empty line. The
    // limit of 100 ends the loop if a read ever stops advancing.
    std::vector<std::string> ReadLines(int fn) {
        std::vector<std::string> lines;
        while (!modFile::IsEOF(fn) && lines.size() < 100) lines.push_back(modFile::ReadToDelimiter(fn, "\r\n"));
        return lines;
    }

    std::string dir_;
    // Holds successful opens in order. A number can appear twice when it was closed and handed out
    // again.
    std::vector<int> open_;
};

using Lines = std::vector<std::string>;

TEST_F(modFileTest, LineOf1023CharactersThenALastLineWithoutTerminator) {
    int fn = Open(Fixture("modFile_lines_1023.txt"), modFile::ModeBinary, modFile::AccessRead);
    ASSERT_GT(fn, 0);
    std::string first = modFile::ReadToDelimiter(fn, "\r\n");
    EXPECT_EQ(first, std::string(1022, 'A') + "Z");
    EXPECT_FALSE(modFile::IsEOF(fn));
    // Positions count from 1: the line fills 1 to 1023, CR is 1024 and LF is 1025, so the next
    // byte is 1026.
    EXPECT_EQ(modFile::FilePosition(fn), 1026);  // just after the CR LF that spans two blocks
    EXPECT_EQ(modFile::ReadToDelimiter(fn, "\r\n"), "last line");
    EXPECT_TRUE(modFile::IsEOF(fn));
    // A read at the end returns the same empty string as an empty line would, so callers have to
    // ask IsEOF to tell them apart.
    EXPECT_EQ(modFile::ReadToDelimiter(fn, "\r\n"), "");
}

TEST_F(modFileTest, ReadToDelimiterAtFileEnds) {
    // The long rows move the delimiter around the 1,024-byte mark: after 1,024 x the CR is byte
    // 1025, and the 2,047 y that follow place the next CR at byte 3074. The row of 5,000 q has no
    // delimiter at all and must still come back whole.
    struct Row {
        std::string bytes;
        Lines lines;
    } rows[] = {
        {"a\r\nb\r\n", {"a", "b"}},                // no extra empty line after the last CR LF
        {"a\r\nb\r\nc", {"a", "b", "c"}},          // one character after the last CR LF
        {"\r\n\r\nx", {"", "", "x"}},              // empty lines are lines
        {"a\rb\nc\r\n", {"a\rb\nc"}},              // lone CR and LF are no delimiter
        {std::string(5000, 'q'), {std::string(5000, 'q')}},
        {std::string(1024, 'x') + "\r\n" + std::string(2047, 'y') + "\r\nz",
         {std::string(1024, 'x'), std::string(2047, 'y'), "z"}},
        {"", {}},
    };
    int i = 0;
    for (const Row& r : rows) {
        // Every row gets its own file because the numbers of earlier rows stay open until
        // TearDown. The counter is already advanced here, hence i - 1 in the failure message.
        std::string path = Path("ends" + std::to_string(i++));
        Spit(path, r.bytes);
        int fn = Open(path, modFile::ModeBinary, modFile::AccessRead);
        ASSERT_GT(fn, 0);
        EXPECT_EQ(ReadLines(fn), r.lines) << "case " << i - 1;
        EXPECT_TRUE(modFile::IsEOF(fn));
    }
}

TEST_F(modFileTest, AnEmptyDelimiterReadsTheRest) {
    std::string path = Path("rest.txt");
    Spit(path, "ab\r\ncd");
    int fn = Open(path, modFile::ModeBinary, modFile::AccessRead);
    ASSERT_GT(fn, 0);
    EXPECT_EQ(modFile::ReadToDelimiter(fn, "\r\n"), "ab");
    // The first read consumed four bytes, "ab" and its CR LF, so only "cd" remains. An empty
    // delimiter must not match at once and return nothing.
    EXPECT_EQ(modFile::ReadToDelimiter(fn, ""), "cd");
    EXPECT_TRUE(modFile::IsEOF(fn));
}

TEST_F(modFileTest, ReadToDelimiterConvertsFromWindows1252) {
    std::string path = Path("accents.txt");
    // In Windows-1252 the bytes E9, 80, 96 and EF are é, €, the en dash and ï. The reads must
    // return them as UTF-8, where each takes two or three bytes.
    Spit(path, "Caf\xE9;\x80 \x96 na\xEFve;x");
    int fn = Open(path, modFile::ModeBinary, modFile::AccessRead);
    ASSERT_GT(fn, 0);
    EXPECT_EQ(modFile::ReadToDelimiter(fn, ";"), "Café");
    EXPECT_EQ(modFile::ReadToDelimiter(fn, ";"), "€ – naïve");
    // A delimiter of program text is converted too.
    Spit(Path("sep.txt"), "a\xA7" "b");
    // The delimiter § is two bytes in UTF-8 but the single byte A7 in the file, so it would never
    // match unconverted. The literal written to the file is split before b because b would
    // otherwise be taken as another hex digit.
    int fn2 = Open(Path("sep.txt"), modFile::ModeBinary, modFile::AccessRead);
    EXPECT_EQ(modFile::ReadToDelimiter(fn2, "§"), "a");
    EXPECT_EQ(modFile::ReadToDelimiter(fn2, "§"), "b");
}

TEST_F(modFileTest, ReadToDelimiterReportsFailuresInAMessageBox) {
    // Must exist before the failing call so that the message box is recorded here.
    ui::ScriptedPrompts prompts;
    EXPECT_EQ(modFile::ReadToDelimiter(400, "\r\n"), "");
    ASSERT_EQ(prompts.count(ui::ScriptedPrompts::Kind::MsgBox), 1);
    EXPECT_EQ(prompts.last().text, "Bad file name or number");
    EXPECT_EQ(prompts.last().title, "Error!");
    EXPECT_EQ(prompts.last().style, ui::mb::Exclamation);

    // This number is open, but for output only, so reading from it gives a different message than
    // a number that names no file.
    int out = Open(Path("out.txt"), modFile::ModeOutput);
    ASSERT_GT(out, 0);
    EXPECT_EQ(modFile::ReadToDelimiter(out, "\r\n"), "");
    EXPECT_EQ(prompts.last().text, "Bad file mode");
}

TEST_F(modFileTest, IsEOFEndsLoopsOverNumbersThatNameNoFile) {
    EXPECT_TRUE(modFile::IsEOF(0));
    EXPECT_TRUE(modFile::IsEOF(-3));
    EXPECT_TRUE(modFile::IsEOF(399));
    // A failed open yields 0, and IsEOF(0) is true, so a loop of the form "while not IsEOF" ends
    // without a single read and needs no check of its own.
    int fn = Open(Path("missing.txt"), modFile::ModeBinary, modFile::AccessRead);
    EXPECT_EQ(fn, 0);
    EXPECT_TRUE(modFile::IsEOF(fn));
}

TEST_F(modFileTest, PrefixedStringBytes) {
    std::string path = Path("prefixed.bin");
    int fn = Open(path, modFile::ModeBinary, modFile::AccessWrite);
    ASSERT_GT(fn, 0);
    // A record is a four-byte count, lowest byte first, followed by the text. The count is that of
    // the Windows-1252 bytes: "é€" takes five bytes in UTF-8 but is announced as 2.
    EXPECT_TRUE(modFile::PutPrefixedString(fn, ""));
    EXPECT_TRUE(modFile::PutPrefixedString(fn, "abc"));
    EXPECT_TRUE(modFile::PutPrefixedString(fn, "é€"));
    modFile::CloseFile(fn);
    // The records take 4, 7 and 6 bytes, 17 in all. The length is passed explicitly because the
    // literal starts with a zero byte, which would otherwise end the string at once.
    EXPECT_EQ(Slurp(path), std::string("\0\0\0\0" "\x03\0\0\0" "abc" "\x02\0\0\0" "\xE9\x80", 17));

    fn = Open(path, modFile::ModeBinary, modFile::AccessRead);
    // The old value shows that an empty record really clears the variable and does not just leave
    // it alone.
    std::string text = "old";
    EXPECT_TRUE(modFile::GetPrefixedString(fn, text));
    EXPECT_EQ(text, "");
    EXPECT_TRUE(modFile::GetPrefixedString(fn, text));
    EXPECT_EQ(text, "abc");
    EXPECT_TRUE(modFile::GetPrefixedString(fn, text));
    EXPECT_EQ(text, "é€");
    EXPECT_TRUE(modFile::IsEOF(fn));
}

TEST_F(modFileTest, PrefixedTextsRoundTripByteForByte) {
    const std::string original = Slurp(Fixture("modFile_prefixed_1252.bin"));
    int in = Open(Fixture("modFile_prefixed_1252.bin"), modFile::ModeBinary, modFile::AccessRead);
    ASSERT_GT(in, 0);
    std::vector<std::string> texts;
    std::string text;
    while (!modFile::IsEOF(in) && modFile::GetPrefixedString(in, text)) texts.push_back(text);
    // The empty record in the middle must be kept as a text of its own; dropping it would shift
    // the records and break the byte comparison below.
    ASSERT_EQ(texts, (std::vector<std::string>{"Zürich café €5 – naïve", "", "abc"}));

    std::string copy = Path("copy.bin");
    int out = Open(copy, modFile::ModeBinary, modFile::AccessWrite);
    for (const auto& t : texts) ASSERT_TRUE(modFile::PutPrefixedString(out, t));
    modFile::CloseFile(out);
    EXPECT_EQ(Slurp(copy), original);
}

// Includes bytes such as 81 and 8D, to which Windows-1252 assigns no character. They too must
// survive the way to UTF-8 and back, or records with arbitrary bytes would change when copied.
TEST_F(modFileTest, EveryByteValueRoundTrips) {
    std::string bytes;
    for (int b = 0; b < 256; ++b) bytes += static_cast<char>(b);
    // The count 256 is hex 100, stored lowest byte first as 00 01 00 00.
    std::string record = std::string("\x00\x01\x00\x00", 4) + bytes;
    Spit(Path("all.bin"), record);
    int in = Open(Path("all.bin"), modFile::ModeBinary, modFile::AccessRead);
    std::string text;
    ASSERT_TRUE(modFile::GetPrefixedString(in, text));
    int out = Open(Path("all2.bin"), modFile::ModeBinary, modFile::AccessWrite);
    ASSERT_TRUE(modFile::PutPrefixedString(out, text));
    modFile::CloseFile(out);
    EXPECT_EQ(Slurp(Path("all2.bin")), record);
}

TEST_F(modFileTest, DamagedCountsEndTheReadWithoutAllocatingThem) {
    Spit(Path("short.bin"), std::string("\xE8\x03\0\0" "abc", 7));  // 1,000 announced, 3 present
    int fn = Open(Path("short.bin"), modFile::ModeBinary, modFile::AccessRead);
    std::string text = "old";
    // The result is false although text receives the three bytes that were there, so callers must
    // go by the result and not by whether text changed.
    EXPECT_FALSE(modFile::GetPrefixedString(fn, text));
    EXPECT_EQ(text, "abc");
    EXPECT_TRUE(modFile::IsEOF(fn));

    // FE FF FF FF is -2 as a signed 32-bit count. Unlike a count that is too large, a negative one
    // leaves the variable untouched.
    Spit(Path("negative.bin"), std::string("\xFE\xFF\xFF\xFF" "abc", 7));
    fn = Open(Path("negative.bin"), modFile::ModeBinary, modFile::AccessRead);
    text = "old";
    EXPECT_FALSE(modFile::GetPrefixedString(fn, text));
    EXPECT_EQ(text, "old");

    text = "old";
    // A number that is not open also fails by its result, without changing text.
    EXPECT_FALSE(modFile::GetPrefixedString(398, text));
    EXPECT_EQ(text, "old");
}

TEST_F(modFileTest, PutTextWritesWindows1252AndFailsOnReadOnlyFiles) {
    std::string path = Path("put.txt");
    int fn = Open(path, modFile::ModeBinary, modFile::AccessWrite);
    // The third argument is written directly after the text; an empty one, as in the next call,
    // adds nothing.
    EXPECT_TRUE(modFile::PutText(fn, "Jänner", "\r\n"));
    EXPECT_TRUE(modFile::PutText(fn, "x", ""));
    modFile::CloseFile(fn);
    EXPECT_EQ(Slurp(path), "J\xE4nner\r\nx");
    int ro = Open(path, modFile::ModeBinary, modFile::AccessRead);
    EXPECT_FALSE(modFile::PutText(ro, "y", "\r\n"));
    EXPECT_FALSE(modFile::PutPrefixedString(ro, "y"));
    EXPECT_FALSE(modFile::PutText(397, "y", "\r\n"));
    // The refused writes must not have changed a single byte.
    EXPECT_EQ(Slurp(path), "J\xE4nner\r\nx");
}

TEST_F(modFileTest, OpenModesAndAccess) {
    std::string missing = Path("nothere.txt");
    // Opening for reading must fail on a missing file without creating it, which the existence
    // check after both attempts confirms.
    EXPECT_EQ(Open(missing, modFile::ModeInput), 0);
    EXPECT_EQ(Open(missing, modFile::ModeBinary, modFile::AccessRead), 0);
    EXPECT_FALSE(fs::exists(missing));

    std::string data = Path("data.txt");
    Spit(data, "keep me");
    int bin = Open(data, modFile::ModeBinary);  // never empties
    ASSERT_GT(bin, 0);
    EXPECT_EQ(modFile::FileLength(bin), 7);
    modFile::CloseFile(bin);
    EXPECT_EQ(Slurp(data), "keep me");

    // With write access, binary mode creates a missing file.
    int created = Open(Path("new.bin"), modFile::ModeBinary, modFile::AccessWrite);
    EXPECT_GT(created, 0);
    EXPECT_TRUE(fs::exists(Path("new.bin")));

    int out = Open(data, modFile::ModeOutput);  // empties
    ASSERT_GT(out, 0);
    EXPECT_EQ(modFile::FileLength(out), 0);

    // Combinations that must be refused: append that only reads, input that writes, output that
    // reads, and mode, access or lock values outside the accepted range.
    struct Bad {
        int mode, access, lock;
    } bad[] = {{modFile::ModeAppend, modFile::AccessRead, 0}, {modFile::ModeInput, modFile::AccessWrite, 0},
               {modFile::ModeInput, modFile::AccessReadWrite, 0}, {modFile::ModeOutput, modFile::AccessRead, 0},
               {modFile::ModeOutput, modFile::AccessReadWrite, 0}, {5, 0, 0}, {-1, 0, 0},
               {modFile::ModeBinary, 4, 0}, {modFile::ModeBinary, 0, 5}};
    Spit(Path("other.txt"), "x");
    for (const Bad& b : bad)
        EXPECT_EQ(Open(Path("other.txt"), b.mode, b.access, b.lock), 0) << b.mode << "/" << b.access << "/" << b.lock;
    // The check has to come before the file is touched. The rows with output mode would otherwise
    // empty the file even though the open returns 0.
    EXPECT_EQ(Slurp(Path("other.txt")), "x");
    EXPECT_EQ(Open(dir_, modFile::ModeBinary), 0);  // a folder is no file
    EXPECT_EQ(Open(dir_, modFile::ModeInput), 0);
    EXPECT_EQ(Open("", modFile::ModeBinary), 0);
}

TEST_F(modFileTest, AppendModeWritesAtTheEnd) {
    std::string path = Path("log.txt");
    Spit(path, "one\r\n");
    int fn = Open(path, modFile::ModeAppend);
    ASSERT_GT(fn, 0);
    // The file holds five bytes, so the next write position, counted from 1, is 6.
    EXPECT_EQ(modFile::FilePosition(fn), 6);
    modFile::SeekFile(fn, 1);  // append ignores the position
    EXPECT_TRUE(modFile::PutText(fn, "two", "\r\n"));
    modFile::CloseFile(fn);
    EXPECT_EQ(Slurp(path), "one\r\ntwo\r\n");
}

TEST_F(modFileTest, FreeNumbersAreReused) {
    Spit(Path("n.txt"), "n");
    // Both opens use the default lock, which lets two readers share one file. Each still gets its
    // own number.
    int a = Open(Path("n.txt"), modFile::ModeBinary, modFile::AccessRead);
    int b = Open(Path("n.txt"), modFile::ModeBinary, modFile::AccessRead);
    ASSERT_GT(a, 0);
    ASSERT_GT(b, 0);
    EXPECT_NE(a, b);
    EXPECT_TRUE(modFile::CloseFile(a));
    int c = Open(Path("n.txt"), modFile::ModeBinary, modFile::AccessRead);
    EXPECT_EQ(c, a);  // the lowest free number
    // Zero and negative numbers are rejected, while a positive number that is not open counts as
    // closed.
    EXPECT_FALSE(modFile::CloseFile(0));
    EXPECT_FALSE(modFile::CloseFile(-1));
    EXPECT_TRUE(modFile::CloseFile(396));  // not open: nothing to do, still true
}

TEST_F(modFileTest, GuardClosesTheNumberWhenAnExceptionLeavesTheScope) {
    std::string path = Path("guarded.txt");
    Spit(path, "x");
    using namespace modFile;
    // Declared outside the try block so that the number can still be examined after the guard is
    // gone.
    int fn = 0;
    try {
        // Opened directly and not through Open, so open_ does not know the number and the guard
        // alone is responsible for closing it.
        FileNumberGuard file(OpenFileByMode(path, ModeBinary, AccessReadWrite, LockReadWrite));
        fn = file.Number();
        ASSERT_GT(fn, 0);
        throw RuntimeError(vberr::InvalidCall);
    } catch (const RuntimeError&) {
    }
    ASSERT_GT(fn, 0);
    // FileLength raises the error for a bad file number, which shows that the number was closed
    // while the exception passed through.
    EXPECT_EQ(testsupport::ErrorNumberOf([&] { FileLength(fn); }), vberr::BadFileNumber);
    // Neither its number nor its lock is held any more.
    int again = Open(path, ModeBinary, AccessReadWrite, LockReadWrite);
    // The closed number is the lowest free one, so it is handed out again. The exclusive open
    // could not succeed if the earlier lock were still held.
    EXPECT_EQ(again, fn);
    // A failed open leaves nothing to close.
    FileNumberGuard none(OpenFileByMode(Path("missing.txt"), ModeInput));
    EXPECT_EQ(none.Number(), 0);
}

// The lock argument says what other openers may not do while the number is open. Each block tries
// one lock, with the refused opens returning 0.
TEST_F(modFileTest, LocksKeepOtherOpenersOut) {
    std::string path = Path("locked.txt");
    Spit(path, "x");
    using namespace modFile;
    {
        int all = Open(path, ModeBinary, AccessReadWrite, LockReadWrite);
        ASSERT_GT(all, 0);
        EXPECT_EQ(Open(path, ModeBinary, AccessRead), 0);
        EXPECT_EQ(Open(path, ModeBinary, AccessWrite), 0);
        CloseFile(all);
        EXPECT_GT(Open(path, ModeBinary, AccessRead), 0);
    }
    // The blocks share one file, so numbers left open by one would block the opens of the next.
    // The list is cleared because these numbers are about to be used again.
    for (int fn : open_) CloseFile(fn);
    open_.clear();
    {
        int noWriters = Open(path, ModeBinary, AccessRead, LockWrite);
        ASSERT_GT(noWriters, 0);
        EXPECT_GT(Open(path, ModeBinary, AccessRead), 0);
        EXPECT_EQ(Open(path, ModeBinary, AccessWrite), 0);
        // Output mode empties a file, so the lock has to be checked before the content is cut; the
        // next line verifies that.
        EXPECT_EQ(Open(path, ModeOutput), 0);
        EXPECT_EQ(Slurp(path), "x");  // the refused output open emptied nothing
    }
    for (int fn : open_) CloseFile(fn);
    open_.clear();
    {
        int noReaders = Open(path, ModeBinary, AccessWrite, LockRead);
        ASSERT_GT(noReaders, 0);
        EXPECT_EQ(Open(path, ModeInput), 0);
        EXPECT_GT(Open(path, ModeBinary, AccessWrite), 0);
    }
    for (int fn : open_) CloseFile(fn);
    open_.clear();
    {
        int reader = Open(path, ModeBinary, AccessRead);
        ASSERT_GT(reader, 0);
        // A lock is also compared with opens that already exist. Denying readers is impossible
        // while one is open, even though the new opener only wants to write.
        EXPECT_EQ(Open(path, ModeBinary, AccessWrite, LockRead), 0);  // someone reads already
        EXPECT_GT(Open(path, ModeBinary, AccessReadWrite, LockShared), 0);
    }
}

TEST_F(modFileTest, BytesAndNumbersAtPositions) {
    std::string path = Path("record.bin");
    int fn = Open(path, modFile::ModeBinary);
    ASSERT_GT(fn, 0);
    // The argument type fixes the width on disk: 4 bytes for int32_t, 8 for the double and 2 for
    // int16_t, 14 together, so the next position is 15. Another type here would shift everything
    // after it.
    modFile::PutValue(fn, int32_t(-2));
    modFile::PutValue(fn, 1.5);
    modFile::PutValue(fn, int16_t(-1));
    EXPECT_EQ(modFile::FilePosition(fn), 15);
    EXPECT_EQ(modFile::FileLength(fn), 14);
    modFile::SeekFile(fn, 1);
    int32_t i = 0;
    double d = 0;
    int16_t flag = 0;
    EXPECT_TRUE(modFile::GetValue(fn, i));
    EXPECT_TRUE(modFile::GetValue(fn, d));
    EXPECT_TRUE(modFile::GetValue(fn, flag));
    EXPECT_EQ(i, -2);
    EXPECT_EQ(d, 1.5);
    EXPECT_EQ(flag, -1);
    // A read at the end returns false and keeps the variable's earlier value, as the next line
    // checks.
    EXPECT_FALSE(modFile::GetValue(fn, i));  // at the end
    EXPECT_EQ(i, -2);
    // Numbers are stored lowest byte first, so -2 starts with FE.
    EXPECT_EQ(Slurp(path).substr(0, 4), std::string("\xFE\xFF\xFF\xFF", 4));
    try {
        // The first byte is position 1, so 0 is out of range and raises error 63. FAIL is reached
        // only if nothing was thrown.
        modFile::SeekFile(fn, 0);
        FAIL();
    } catch (const RuntimeError& e) {
        EXPECT_EQ(e.Number(), 63);
    }
    try {
        modFile::FileLength(395);
        FAIL();
    } catch (const RuntimeError& e) {
        EXPECT_EQ(e.Number(), 52);
    }
}

TEST_F(modFileTest, ReplaceFileAtomicallyKeepsTheOldFileOnFailure) {
    std::string path = Path("holidays.txt");
    Spit(path, "old\r\n");
    ::chmod(path.c_str(), 0640);

    // The callback writes the new content to the number it receives, and its result decides
    // whether that content replaces the file. On false, the half-written text is dropped.
    EXPECT_FALSE(modFile::ReplaceFileAtomically(path, [](int fn) {
        modFile::PutText(fn, "half", "\r\n");
        return false;
    }));
    EXPECT_EQ(Slurp(path), "old\r\n");
    // An exception from the callback also keeps the old file, and it reaches the caller instead of
    // being turned into false.
    EXPECT_THROW(modFile::ReplaceFileAtomically(path,
                                                [](int fn) -> bool {
                                                    modFile::PutText(fn, "half", "\r\n");
                                                    throw RuntimeError(6);
                                                }),
                 RuntimeError);
    EXPECT_EQ(Slurp(path), "old\r\n");

    int seen = 0;
    EXPECT_TRUE(modFile::ReplaceFileAtomically(path, [&](int fn) {
        seen = fn;
        // The second write runs only if the first succeeded, so a failure in either one gives up
        // the replacement.
        return modFile::PutText(fn, "new", "\r\n") && modFile::PutText(fn, "Fête", "\r\n");
    }));
    EXPECT_GT(seen, 0);
    EXPECT_TRUE(modFile::IsEOF(seen));  // the number is closed again
    EXPECT_EQ(Slurp(path), "new\r\nF\xEAte\r\n");
    // The mode 0640 set at the start must carry over: read and write for the owner, read for the
    // group. A replacement with default permissions could open the file to others.
    EXPECT_EQ(fs::status(path).permissions() & fs::perms::all,
              fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read);

    // Nothing but the file itself is left in the folder.
    int entries = 0;
    // Counts every entry other than holidays.txt, so temporary files left by the failed attempts
    // would show up as well.
    for (const auto& e : fs::directory_iterator(dir_)) entries += e.path().filename() == "holidays.txt" ? 0 : 1;
    EXPECT_EQ(entries, 0);
}

TEST_F(modFileTest, ReplaceFileContentsCreatesAndReplaces) {
    std::string path = Path("units.txt");
    EXPECT_TRUE(modFile::ReplaceFileContents(path, "a\r\n"));
    EXPECT_EQ(Slurp(path), "a\r\n");
    // The text contains a zero byte and has to be written by its length; treated as a C string it
    // would end after "b".
    EXPECT_TRUE(modFile::ReplaceFileContents(path, std::string("b\0c", 3)));
    EXPECT_EQ(Slurp(path), std::string("b\0c", 3));
    // Missing folders are not created; the call reports failure.
    EXPECT_FALSE(modFile::ReplaceFileContents(Path("no/such/folder/x.txt"), "x"));
}

TEST_F(modFileTest, FileExistsChecked) {
    Spit(Path("file.txt"), "x");
    fs::create_directories(Path("sub"));
    // Folders count as existing, not just files. A pattern is true when something matches it:
    // "fi?e.txt" finds file.txt, while "*.csv" finds nothing here. Drive roots such as "C:\" are
    // false, but "/" is true.
    struct Row {
        std::string path;
        bool exists;
    } rows[] = {
        {"", false},
        {"/", true},
        {"C:\\", false},
        {"z:\\", false},
        {Path("file.txt"), true},
        {Path("sub"), true},
        {Path("nothing"), false},
        {Path("*.txt"), true},
        {Path("fi?e.txt"), true},
        {Path("*.csv"), false},
        {Path("*.*"), true},
        {Path("su*/file.txt"), false},
    };
    for (const Row& r : rows) EXPECT_EQ(modFile::FileExistsChecked(r.path), r.exists) << r.path;
}

TEST(modFilePathTest, PathPieces) {
    // In each row folder plus name gives back the path. A slash, a backslash or the colon of a
    // drive ends the folder, so "C:name" splits into "C:" and "name". The extension is returned in
    // lower case with its dot, and only the last one counts: "a.tar.gz" has ".gz" and strips to
    // "a.tar". A dot in a folder name, as in "my.dir", is no extension.
    struct Row {
        const char* path;
        const char* name;
        const char* folder;
        const char* stripped;
        const char* extension;
    } rows[] = {
        {"C:\\dir\\file.TXT", "file.TXT", "C:\\dir\\", "C:\\dir\\file", ".txt"},
        {"/home/u/a.tar.gz", "a.tar.gz", "/home/u/", "/home/u/a.tar", ".gz"},
        {"C:name", "name", "C:", "C:name", ""},
        {"name", "name", "", "name", ""},
        {"", "", "", "", ""},
        {"dir/sub\\x.csv", "x.csv", "dir/sub\\", "dir/sub\\x", ".csv"},
        {"C:\\my.dir\\file", "file", "C:\\my.dir\\", "C:\\my.dir\\file", ""},
        {"/home/u/.config/kestrabel/data/holidays", "holidays", "/home/u/.config/kestrabel/data/",
         "/home/u/.config/kestrabel/data/holidays", ""},
        {"/x/Untitled.gtl", "Untitled.gtl", "/x/", "/x/Untitled", ".gtl"},
        {"/x/", "", "/x/", "/x/", ""},
    };
    for (const Row& r : rows) {
        EXPECT_EQ(modFile::GetFileName(r.path), r.name) << r.path;
        EXPECT_EQ(modFile::GetFolder(r.path), r.folder) << r.path;
        EXPECT_EQ(modFile::StripExtension(r.path), r.stripped) << r.path;
        EXPECT_EQ(modFile::GetExtension(r.path), r.extension) << r.path;
    }
}

TEST(modFilePathTest, CompactPath) {
    const std::string path = "/home/user/documents/profiles/2024/site.gtl";  // 43 characters
    // A path that has to be shortened ends up at most max - 1 characters long. For 30 the last
    // piece "/site.gtl" takes 9 and the dots 3, which leaves 17 for the start, 29 in all. For 10
    // the last piece and the dots no longer fit, so the name itself is cut to "site.g" plus dots.
    // A limit of 3 or less leaves no room for dots and simply cuts.
    struct Row {
        std::string path;
        int max;
        std::string expected;
    } rows[] = {
        {path, 0, ""},
        {path, -5, ""},
        {"", 10, ""},
        {path, 2, "/h"},
        {path, 3, "/ho"},
        {path, 43, path},
        {path, 100, path},
        {"ab", 1, "ab"},  // shorter than three characters: as it is
        {path, 30, "/home/user/docume.../site.gtl"},
        {path, 13, ".../site.gtl"},
        {path, 10, "site.g..."},
        {"C:\\Program Files\\Kestrabel\\data\\units.txt", 26, "C:\\Program F...\\units.txt"},
        {"averyveryverylongname.txt", 10, "averyv..."},
        {"/ä/ööööö/üüüüü/x.txt", 12, "/ä.../x.txt"},
    };
    for (const Row& r : rows) {
        std::string got = modFile::CompactPath(r.path, r.max);
        EXPECT_EQ(got, r.expected) << r.path << " / " << r.max;
        // The bound covers just the shortened results: limits up to 3 may be used in full, and a
        // path that fits is returned unchanged. Lengths are counted in characters, since the
        // umlauts take two bytes each.
        if (r.max > 3 && static_cast<int>(textcase::CharLength(r.path)) > r.max) {
            EXPECT_LE(static_cast<int>(textcase::CharLength(got)), r.max - 1);
        }
    }
}

TEST(modFileDialogTest, BrowseForFolderAsksThroughThePromptsService) {
    ui::ScriptedPrompts prompts;
    // The answer has to be queued before the call that asks for it.
    prompts.answerFolder("/srv/data");
    EXPECT_EQ(modFile::BrowseForFolder(), "/srv/data");
    EXPECT_EQ(prompts.last().text, "Select the default data directory");
    prompts.answerFolder("");
    EXPECT_EQ(modFile::BrowseForFolder(), "");
}

TEST_F(modFileTest, AppendLogLine) {
    std::string path = Path("download.log");
    // The first call creates the file and later ones append to it, with CR LF after each line.
    modFile::AppendLogLine(path, "first", false);
    modFile::AppendLogLine(path, "Zürich", false);
    EXPECT_EQ(Slurp(path), "first\r\nZ\xFCrich\r\n");

    // Taken before the call so that the stamp can be compared with it.
    double before = oledate::Now();
    modFile::AppendLogLine(path, "stamped", true);
    std::string all = Slurp(path);
    // Skips the 15 bytes of the two earlier lines, leaving just the stamped one.
    std::string last = all.substr(std::string("first\r\nZ\xFCrich\r\n").size());
    // Without this check, a shorter line would make size() - 11 wrap around to a huge offset and
    // substr would throw.
    ASSERT_GE(last.size(), 11u);
    EXPECT_EQ(last.substr(last.size() - 11), ": stamped\r\n");
    double stamp = 0;
    ASSERT_TRUE(Locale::Current().ParseDateTime(last.substr(0, last.size() - 11), stamp)) << last;
    // OLE dates count in days, so 2.0 / 86400 allows two seconds. The tolerance works both ways,
    // since a stamp written without fractions of a second can lie slightly before the time taken
    // above.
    EXPECT_NEAR(stamp, before, 2.0 / 86400 + 1e-9);
    modFile::AppendLogLine(Path("no/such/folder/x.log"), "lost", true);  // ignored
}

}  // namespace
