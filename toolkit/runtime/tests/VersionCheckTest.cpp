/*
 * Runs tk_check_file_versions over installation lists written to a temporary folder, and
 * tk::ParseIni over a text in memory. The fixture puts that folder at the front of PATH and fills
 * it with empty files whose names carry versions, linked under the names the lists use, so a
 * version can only come from the name of the link's target. Each check compares the summary bits
 * and, where a callback is given, the names it heard.
 */
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>
#include <fstream>
#include <string>
#include <vector>

#include "platform/testing/TestHome.h"
#include "toolkit/runtime/Ini.h"
#include "toolkit/runtime/tk.h"

namespace {

// The callback gets no user pointer, so the names it hears are collected in a global, which must
// be cleared before each check that reads it.
std::vector<std::string> g_called;
void Record(const char* name) { g_called.emplace_back(name); }

// An installation-list line: the file name in field 2, the version in field 20,
// followed by a comma.
std::string Line(const std::string& name, const std::string& version, const std::string& tail = ",x") {
    std::string s = "1,";
    s += name;
    // Fields 3 to 19 hold their own numbers, which puts the version in field 20. An empty tail
    // leaves that field without its closing comma.
    for (int i = 3; i < 20; ++i) s.append(",").append(std::to_string(i));
    s.append(",").append(version).append(tail);
    return s;
}

// The temporary stream closes at the end of the statement, so the file is complete before anything
// reads it.
void Write(const std::string& path, const std::string& text) { std::ofstream(path, std::ios::binary) << text; }

// A folder on PATH holding shared objects by their real names and the names the
// list uses as links to them.
class VersionCheck : public ::testing::Test {
protected:
    void SetUp() override {
        g_called.clear();
        dir_ = testing_home::makeTempDir("versions");
        const char* path = getenv("PATH");
        // Copied before setenv, which may invalidate the text getenv points to; TearDown restores
        // PATH from this copy.
        oldPath_ = path ? path : "";
        setenv("PATH", (dir_ + ":" + oldPath_).c_str(), 1);
        Object("libodbc.so.2.0.15.9", "ODBC.DLL");
        Object("libodbc.so.2.0.16.0", "odbc.dll");
        Object("libfoo.so.2.1.0", "libfoo.so.2");
        Write(dir_ + "/plain.txt", "no version");
    }
    void TearDown() override { setenv("PATH", oldPath_.c_str(), 1); }
    // The link's target is a bare file name, which resolves inside dir_. A failed ASSERT leaves
    // only this helper, not the test that called it.
    void Object(const std::string& real, const std::string& link) {
        Write(dir_ + "/" + real, "");
        ASSERT_EQ(symlink(real.c_str(), (dir_ + "/" + link).c_str()), 0);
    }
    // Every call writes the same path, so a new list replaces the one before.
    std::string Ini(const std::string& text) {
        std::string p = dir_ + "/list.ini";
        Write(p, text);
        return p;
    }
    std::string dir_, oldPath_;
};

TEST_F(VersionCheck, EachLineGivesItsResult) {
    struct Row {
        std::string line;
        int32_t result;
        // Expected for results 1 and 2 alike: an excepted file is still reported.
        bool called;
    } rows[] = {
        {Line("libfoo.so.2", "2.1.0.0"), 0, false},   // equal
        {Line("libfoo.so.2", "2.0.9.9"), 0, false},   // newer
        {Line("libfoo.so.2", "2.1.0.1"), 1, true},    // older by the build
        {Line("libfoo.so.2", "3.0.0.0"), 1, true},
        {Line("missing.so", "1.0.0.0"), 1, true},     // a missing file is 0.0.0.0
        {Line("plain.txt", "0.0.0.1"), 1, true},      // no version in the name
        {Line("plain.txt", "0.0.0.0"), 0, false},
        {Line("missing.so", ""), 0, false},           // field 20 empty
        {Line("missing.so", "1.0"), 0, false},        // not four numbers
        {Line("missing.so", "abc"), 0, false},
        {Line("missing.so", "1.0.0.0", ""), 0, false},  // no comma after field 20
        {"1,missing.so,3,4", 0, false},                 // fewer than 20 fields
        {Line("ODBC.DLL", "3.0.0.0"), 2, true},        // 2.0.15.9: not newer than the exception
        {Line("odbc.dll", "3.0.0.0"), 1, true},        // 2.0.16.0: newer than the exception
        {Line("ODBC.DLL", "2.0.15.9"), 0, false},
        // Found in the linker's folders: the C library's real name is libc.so.6.
        {Line("libc.so.6", "6.0.0.0"), 0, false},
        {Line("libc.so.6", "6.0.0.1"), 1, true},
    };
    for (const Row& r : rows) {
        // SetUp runs once for the whole test, so each row has to clear the names itself.
        g_called.clear();
        std::string ini = Ini("[Files]\nf=" + r.line + "\n");
        EXPECT_EQ(tk_check_file_versions(Record, ini.c_str(), "Files", nullptr), r.result) << r.line;
        EXPECT_EQ(g_called.size(), r.called ? 1u : 0u) << r.line;
    }
}

TEST_F(VersionCheck, SummaryOfTwoSectionsAndCallbacksInFileOrder) {
    std::string ini = Ini("; installation list\r\n"
                          "[Other]\r\nz=" + Line("missing.so", "9.0.0.0") + "\r\n"
                          "[Core]\r\nb=" + Line("gone.so", "1.0.0.0") + "\r\na=" + Line("libfoo.so.2", "1.0.0.0") +
                          "\r\n[Odbc]\r\nd=" + Line(" ODBC.DLL", "3.0.0.0") + "\r\n");
    EXPECT_EQ(tk_check_file_versions(Record, ini.c_str(), "core", "ODBC", nullptr), 3);
    EXPECT_EQ(g_called, (std::vector<std::string>{"gone.so", "ODBC.DLL"}));
    // No callback is fine; the section not asked for is not read.
    EXPECT_EQ(tk_check_file_versions(nullptr, ini.c_str(), "Core", nullptr), 1);
    // With no section named, nothing is checked.
    EXPECT_EQ(tk_check_file_versions(nullptr, ini.c_str(), nullptr), 0);
}

TEST_F(VersionCheck, AllPresentGivesZeroWithoutCallback) {
    std::string ini = Ini("[Files]\na=" + Line("libfoo.so.2", "2.1.0.0") + "\nb=" + Line("ODBC.DLL", "2.0.0.0") + "\n");
    EXPECT_EQ(tk_check_file_versions(Record, ini.c_str(), "Files", nullptr), 0);
    EXPECT_TRUE(g_called.empty());
}

TEST_F(VersionCheck, FindsFilesInTheCurrentFolderFirst) {
    std::string other = testing_home::makeTempDir("cwd");
    Write(other + "/libfoo.so.0.5", "");
    ASSERT_EQ(symlink("libfoo.so.0.5", (other + "/libfoo.so.2").c_str()), 0);
    std::string ini = Ini("[Files]\na=" + Line("libfoo.so.2", "1.0.0.0") + "\n");
    char old[4096];
    ASSERT_NE(getcwd(old, sizeof old), nullptr);
    ASSERT_EQ(chdir(other.c_str()), 0);
    int32_t inOther = tk_check_file_versions(nullptr, ini.c_str(), "Files", nullptr);
    // The current folder belongs to the whole process, so it is put back before the kept answer is
    // checked.
    ASSERT_EQ(chdir(old), 0);
    EXPECT_EQ(inOther, 1);
    EXPECT_EQ(tk_check_file_versions(nullptr, ini.c_str(), "Files", nullptr), 0);
}

// Dropped are entries before the first section, lines starting with ";" and lines without "=".
// Blanks around names and values go, as do enclosing quotes, while the comma inside them stays.
// The second [A] is not merged with the first, so z comes after x.
TEST(IniReader, EntriesInFileOrder) {
    std::string text = "top=ignored\n[A]\n b = 2 \n;c=3\na=\"quoted, text\"\nnoequals\n[ B ]\r\nx=1\r\n[A]\nz=9";
    std::vector<tk::IniEntry> e = tk::ParseIni(text.data(), text.size());
    // Must stop the test on a wrong count, since the lines below index four entries.
    ASSERT_EQ(e.size(), 4u);
    EXPECT_EQ(e[0].section + "/" + e[0].key + "=" + e[0].value, "A/b=2");
    EXPECT_EQ(e[1].section + "/" + e[1].key + "=" + e[1].value, "A/a=quoted, text");
    EXPECT_EQ(e[2].section + "/" + e[2].key + "=" + e[2].value, "B/x=1");
    EXPECT_EQ(e[3].section + "/" + e[3].key + "=" + e[3].value, "A/z=9");
}

}  // namespace
