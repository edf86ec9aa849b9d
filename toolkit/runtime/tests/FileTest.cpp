/*
 * Tests tk_file on plain files and on compound files, which hold named storages and streams. The
 * tests work in fresh temporary folders and mostly write through the toolkit, close, then look at
 * the result through a new open or directly on disk. Closing matters in that order, since it
 * releases the sharing lock, removes temporary files and completes a compound file. Where a test
 * has no header to store, it passes null with size 0xFFFF.
 */
#include <gtest/gtest.h>

#include <dirent.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstring>
#include <fstream>
#include <sstream>
#include <string>

#include "platform/testing/TestHome.h"
#include "toolkit/runtime/tests/FileOpenFlags.h"
#include "toolkit/runtime/tk.h"

namespace {

using fileflags::kCreateNew;
using fileflags::kDescriptor;
using fileflags::kRead;
using fileflags::kReplace;
using fileflags::kShareRead;
using fileflags::kStorage;
using fileflags::kStream;
using fileflags::kTemporary;
using fileflags::kWrite;

// The size on disk with any header included, unlike tk_file_length. -1 means the file isn't there.
int64_t Size(const std::string& path) {
    struct stat st {};
    return stat(path.c_str(), &st) == 0 ? st.st_size : -1;
}

// Names starting with a dot are left out, which drops "." and ".." but also hidden files. A folder
// that can't be opened counts as 0.
int FilesIn(const std::string& dir) {
    int n = 0;
    if (DIR* d = opendir(dir.c_str())) {
        while (dirent* e = readdir(d))
            if (e->d_name[0] != '.') ++n;
        closedir(d);
    }
    return n;
}

// Binary mode keeps carriage returns visible to the text mode test. A missing file reads as an
// empty string.
std::string Slurp(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

TEST(Files, HeaderHidesItselfFromPositions) {
    std::string path = testing_home::makeTempDir("files") + "/h.dat";
    char header[26];
    for (int i = 0; i < 26; ++i) header[i] = static_cast<char>('a' + i);
    TK_FILE f = tk_file_open(path.c_str(), header, 26, kReplace | kWrite | kRead);
    ASSERT_NE(f, -1);
    // The 26 header bytes take up a 64-byte area, and length and position are counted from its
    // end.
    EXPECT_EQ(Size(path), 64);
    EXPECT_EQ(tk_file_length(f), 0);
    EXPECT_EQ(tk_file_tell(f), 0);
    EXPECT_EQ(tk_file_write_all("0123456789", 10, f), 1);
    EXPECT_EQ(tk_file_seek(f, 0, 0), 0);
    EXPECT_EQ(tk_file_tell_raw(f), 64);
    EXPECT_EQ(tk_file_seek(f, 5, 0), 5);
    // Ten back from position 5 would land inside the header, so the seek is refused and the
    // position stays.
    EXPECT_EQ(tk_file_seek(f, -10, 1), -1);
    EXPECT_EQ(tk_file_tell(f), 5);
    // Origin 3 goes to the real start of the file, header included, and the offset 123 has no
    // effect.
    EXPECT_EQ(tk_file_seek(f, 123, 3), 0);
    EXPECT_EQ(tk_file_tell_raw(f), 0);
    // Origin 2 counts from the end: 10 - 3 = 7, which leaves "789" to read.
    EXPECT_EQ(tk_file_seek(f, -3, 2), 7);
    char buf[4] = {};
    EXPECT_EQ(tk_file_read(buf, 3, f), 3);
    EXPECT_STREQ(buf, "789");
    EXPECT_EQ(tk_file_eof(f), 1);
    ASSERT_EQ(tk_file_close(f), 1);
    std::string raw = Slurp(path);
    // 64 bytes of header area plus 10 of data. The 38 bytes after the header text are zeros.
    ASSERT_EQ(raw.size(), 74u);
    EXPECT_EQ(raw.substr(0, 26), std::string(header, 26));
    EXPECT_EQ(raw.substr(26, 38), std::string(38, '\0'));

    char back[64] = {};
    // Asking for 10 of the 26 header bytes still puts position 0 after the whole 64-byte area, as
    // the length of 10 shows.
    f = tk_file_open(path.c_str(), back, 10, kRead);
    ASSERT_NE(f, -1);
    EXPECT_EQ(std::string(back, 10), "abcdefghij");
    EXPECT_EQ(tk_file_tell(f), 0);
    EXPECT_EQ(tk_file_length(f), 10);
    tk_file_close(f);
    EXPECT_EQ(tk_file_write_header("x", 1, -1), 0);
}

TEST(Files, StringsAndTextMode) {
    std::string dir = testing_home::makeTempDir("files");
    std::string path = dir + "/s.dat";
    TK_FILE f = tk_file_open(path.c_str(), nullptr, 0xFFFF, kCreateNew | kRead);
    ASSERT_NE(f, -1);
    EXPECT_EQ(tk_file_open(path.c_str(), nullptr, 0xFFFF, kCreateNew), -1);  // exists now
    EXPECT_EQ(tk_file_write_string("ABCD", f), 1);
    tk_file_seek(f, 0, 0);
    char buf[8];
    // Filled with 'x' so that the comparison below passes only if the read itself adds the closing
    // zero. The buffer needs one byte more than the count asked for.
    memset(buf, 'x', sizeof buf);
    EXPECT_EQ(tk_file_read_string(buf, 3, f), 1);
    EXPECT_STREQ(buf, "ABC");
    tk_file_close(f);

    std::string text = dir + "/t.txt";
    f = tk_file_open(text.c_str(), nullptr, 0xFFFF, kReplace | kWrite | kDescriptor);
    ASSERT_NE(f, -1);
    // Text mode writes each newline as two bytes, but the result counts the caller's four bytes,
    // not the six on disk.
    EXPECT_EQ(tk_file_write("a\nb\n", 4, f), 4);
    tk_file_close(f);
    EXPECT_EQ(Slurp(text), "a\r\nb\r\n");
    // The literal is split because "\x1add" would be read as one long hex escape. The temporary
    // stream closes at the end of the statement, so the bytes are on disk before the next open.
    std::ofstream(text, std::ios::app) << "c\x1a" "dd";
    f = tk_file_open(text.c_str(), nullptr, 0xFFFF, kRead | kDescriptor);
    char in[16] = {};
    // Reading turns the line ends back into single newlines and stops at the 0x1A byte, so "dd" is
    // never returned.
    EXPECT_EQ(tk_file_read(in, 16, f), 5);
    EXPECT_STREQ(in, "a\nb\nc");
    EXPECT_EQ(tk_file_eof(f), 1);
    tk_file_close(f);
}

TEST(Files, TemporaryFilesGoAwayAtClose) {
    // With the temporary flag the name may be null; the same call without that flag fails below.
    TK_FILE f = tk_file_open(nullptr, nullptr, 0xFFFF, kTemporary | kReplace | kWrite | kRead);
    ASSERT_NE(f, -1);
    EXPECT_EQ(tk_file_write_all("data", 4, f), 1);
    tk_file_close(f);
    EXPECT_EQ(tk_file_open(nullptr, nullptr, 0xFFFF, kReplace | kWrite), -1);  // a name is needed
}

TEST(Files, SharingAmongToolkitOpens) {
    std::string path = testing_home::makeTempDir("files") + "/share.dat";
    TK_FILE a = tk_file_open(path.c_str(), nullptr, 0xFFFF, kReplace | kWrite);  // exclusive
    ASSERT_NE(a, -1);
    // The first open names no sharing flag, so even a reader in the same process is refused until
    // it closes.
    EXPECT_EQ(tk_file_open(path.c_str(), nullptr, 0xFFFF, kRead), -1);
    tk_file_close(a);
    a = tk_file_open(path.c_str(), nullptr, 0xFFFF, kRead | kShareRead);
    ASSERT_NE(a, -1);
    // Both opens must share reading for this to work: the holder has to allow it, and so does the
    // newcomer.
    TK_FILE b = tk_file_open(path.c_str(), nullptr, 0xFFFF, kRead | kShareRead);
    EXPECT_NE(b, -1);
    EXPECT_EQ(tk_file_open(path.c_str(), nullptr, 0xFFFF, kRead | kWrite | 0x01000000), -1);
    tk_file_close(b);
    tk_file_close(a);
}

// A second process holds the file with a sharing mode; this one is refused
// what the mode refuses and allowed what it allows, and is free again once
// the other closes.
TEST(Files, SharingModesHoldAcrossProcesses) {
    const std::string plain = testing_home::makeTempDir("files") + "/shared.dat";
    const std::string compound = testing_home::makeTempDir("files") + "/shared.stg";
    std::ofstream(plain) << "data";
    // Made and closed up front, because the compound cases below open an existing file and don't
    // create one.
    TK_FILE made = tk_file_open(compound.c_str(), nullptr, 0xFFFF, kStorage | kReplace | kWrite);
    ASSERT_NE(made, -1);
    ASSERT_EQ(tk_file_close(made), 1);
    struct Case {
        const char* what;
        std::string path;
        uint32_t other;  // the other process's open
        uint32_t mine;
        bool allowed;
    };
    const Case cases[] = {
        {"exclusive writer refuses a reader", plain, kRead | kWrite, kRead, false},
        {"reader sharing reads allows a reader", plain, kRead | kShareRead, kRead | kShareRead, true},
        {"reader sharing reads refuses a writer", plain, kRead | kShareRead, kRead | kWrite | 0x01000000, false},
        {"an open that shares nothing is refused while another reads", plain, kRead | 0x01000000, kRead, false},
        {"exclusive compound file refuses a reader", compound, kStorage | kRead | kWrite, kStorage | kRead, false},
        {"compound file shared for reading", compound, kStorage | kRead | kShareRead, kStorage | kRead | kShareRead,
         true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // The child reports through ready once its open is done, and go tells it to close. These
        // two steps fix the order, so no sleep is needed.
        int ready[2], go[2];
        ASSERT_EQ(pipe(ready), 0);
        ASSERT_EQ(pipe(go), 0);
        const pid_t child = fork();
        ASSERT_GE(child, 0);
        if (child == 0) {
            const TK_FILE h = tk_file_open(c.path.c_str(), nullptr, 0xFFFF, c.other);
            // The child doesn't use test macros. It passes its result as one byte and the parent
            // does the checking.
            const char state = h == -1 ? 'n' : 'y';
            char done = 0;
            // Exit code 2 marks a broken pipe exchange and makes the parent's status check fail.
            if (write(ready[1], &state, 1) != 1 || read(go[0], &done, 1) != 1) _exit(2);
            if (h != -1) tk_file_close(h);
            // _exit skips exit handlers and stream flushing, which would otherwise run a second
            // time in the copied test process.
            _exit(0);
        }
        char state = 0;
        ASSERT_EQ(read(ready[0], &state, 1), 1);
        ASSERT_EQ(state, 'y') << "the other process opened the file";
        // Runs while the child is known to hold the file, since it closes only after the byte sent
        // below.
        const TK_FILE mine = tk_file_open(c.path.c_str(), nullptr, 0xFFFF, c.mine);
        EXPECT_EQ(mine != -1, c.allowed);
        if (mine != -1) tk_file_close(mine);
        ASSERT_EQ(write(go[1], "x", 1), 1);
        int status = 0;
        // Waiting for the child to end makes sure its hold on the file is gone before the open is
        // tried again.
        ASSERT_EQ(waitpid(child, &status, 0), child);
        EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
        // The same flags must now succeed in each case, which shows that an earlier refusal came
        // from the other process and not from the flags.
        const TK_FILE after = tk_file_open(c.path.c_str(), nullptr, 0xFFFF, c.mine);
        EXPECT_NE(after, -1) << "free once the other process closed it";
        if (after != -1) tk_file_close(after);
        for (int fd : {ready[0], ready[1], go[0], go[1]}) close(fd);
    }
}

// A compound file opened or created with write access keeps what was written
// at close, whichever flags gave the access; one opened for reading keeps
// its content and refuses to write.
TEST(Files, CompoundFileWrittenUnderEachFlagSetReadsBack) {
    const std::string dir = testing_home::makeTempDir("flags");
    struct Case {
        const char* what;
        uint32_t create;
    };
    const Case cases[] = {
        {"replace, no write flag", kStorage | kReplace},
        {"create new, no write flag", kStorage | kCreateNew},
        {"replace and write", kStorage | kReplace | kWrite},
        {"replace, write and read", kStorage | kReplace | kWrite | kRead},
    };
    // Writes one stream into a root opened with `flags`; the close's result.
    auto writeStream = [](const std::string& path, uint32_t flags, const char* name, const std::string& text) {
        TK_FILE root = tk_file_open(path.c_str(), nullptr, 0xFFFF, flags);
        if (root == -1) return -1;
        TK_FILE s = tk_file_open_in(root, name, nullptr, 0xFFFF, kStream | kReplace | kWrite);
        const int wrote = s != -1 && tk_file_write_all(text.data(), static_cast<int32_t>(text.size()), s) == 1;
        if (s != -1) tk_file_close(s);
        const int closed = tk_file_close(root);
        return wrote ? closed : -1;
    };
    // The text of a stream of the file read anew; "<none>" when it is missing.
    auto readStream = [](const std::string& path, const char* name) -> std::string {
        TK_FILE root = tk_file_open(path.c_str(), nullptr, 0xFFFF, kStorage | kRead);
        if (root == -1) return "<no file>";
        TK_FILE s = tk_file_open_in(root, name, nullptr, 0xFFFF, kStream | kRead);
        std::string text = "<none>";
        if (s != -1) {
            char buf[16] = {};
            // The read runs before assign does, as its result is an argument. max turns a negative
            // result into 0, which would otherwise become a huge size.
            text.assign(buf, static_cast<size_t>(std::max(0, tk_file_read(buf, 15, s))));
            tk_file_close(s);
        }
        // Each read back also checks that a root opened for reading refuses to create a stream.
        EXPECT_EQ(tk_file_open_in(root, "more", nullptr, 0xFFFF, kStream | kReplace | kWrite), -1)
            << "opened for reading";
        tk_file_close(root);
        return text;
    };
    int n = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Each case gets its own file, f0.stg to f3.stg, so none starts from another's content.
        const std::string path = dir + "/f" + std::to_string(n++) + ".stg";
        ASSERT_EQ(writeStream(path, c.create, "values", "written"), 1);
        EXPECT_EQ(readStream(path, "values"), "written") << "the stream was kept";
        // Opened without the replace flag, so the existing file is changed and "values" must still
        // be there two lines down.
        ASSERT_EQ(writeStream(path, kStorage | kWrite, "more", "x"), 1);
        EXPECT_EQ(readStream(path, "more"), "x") << "a change of an opened file is kept";
        EXPECT_EQ(readStream(path, "values"), "written");
    }
}

TEST(Files, StorageAndStreamLifecycle) {
    std::string dir = testing_home::makeTempDir("files");
    std::string path = dir + "/c.stg";
    char header[8] = "HDRDATA";
    TK_FILE root = tk_file_open(path.c_str(), header, 8, kStorage | kReplace | kWrite | kRead);
    ASSERT_NE(root, -1);
    // A storage root has no bytes of its own: reading and writing give 0, position and length
    // calls -1, and it is not at its end either.
    EXPECT_EQ(tk_file_read(header, 1, root), 0);
    EXPECT_EQ(tk_file_write("x", 1, root), 0);
    EXPECT_EQ(tk_file_seek_raw(root, 0, 0), -1);
    EXPECT_EQ(tk_file_tell(root), -1);
    EXPECT_EQ(tk_file_length(root), -1);
    EXPECT_EQ(tk_file_eof(root), 0);

    TK_FILE s = tk_file_open_in(root, "values", nullptr, 0xFFFF, kStream | kReplace | kWrite | kRead);
    ASSERT_NE(s, -1);
    EXPECT_EQ(tk_file_write_all("hello stream", 12, s), 1);
    EXPECT_EQ(tk_file_length(s), 12);
    EXPECT_EQ(tk_file_seek(s, 6, 0), 6);
    char buf[16] = {};
    // Sixteen bytes are asked for, but only the six after position 6 exist, so the count tells how
    // much arrived.
    EXPECT_EQ(tk_file_read(buf, 16, s), 6);
    EXPECT_STREQ(buf, "stream");
    tk_file_close(s);
    TK_FILE sub = tk_file_open_in(root, "sub", nullptr, 0xFFFF, kStorage | kReplace | kWrite);
    ASSERT_NE(sub, -1);
    TK_FILE inner = tk_file_open_in(sub, "inner", nullptr, 0xFFFF, kStream | kCreateNew | kWrite);
    ASSERT_NE(inner, -1);
    tk_file_write_all("in", 2, inner);
    tk_file_close(inner);
    tk_file_close(sub);
    // Create new refuses a name already present in the storage, as it does for files on disk.
    EXPECT_EQ(tk_file_open_in(root, "values", nullptr, 0xFFFF, kStream | kCreateNew | kWrite), -1);
    // The new name comes before the old one. The failed open on the next line shows that the old
    // name is gone.
    EXPECT_EQ(tk_storage_rename(root, "renamed", "values"), 1);
    EXPECT_EQ(tk_file_open_in(root, "values", nullptr, 0xFFFF, kStream | kRead), -1);
    EXPECT_EQ(tk_storage_delete(root, "missing"), 0);
    // Closed with a check because the rest of the test reads back what this close leaves on disk.
    ASSERT_EQ(tk_file_close(root), 1);

    // The header lives in its own stream, not at offset 0.
    char back[8] = {};
    // Eight bytes take in the closing zero of "HDRDATA", so the header can be compared as a
    // string.
    root = tk_file_open(path.c_str(), back, 8, kStorage | kRead | kWrite);
    ASSERT_NE(root, -1);
    EXPECT_STREQ(back, "HDRDATA");
    s = tk_file_open_in(root, "renamed", nullptr, 0xFFFF, kStream | kRead);
    ASSERT_NE(s, -1);
    memset(buf, 0, sizeof buf);
    EXPECT_EQ(tk_file_read(buf, 16, s), 12);
    EXPECT_STREQ(buf, "hello stream");
    tk_file_close(s);

    std::string other = dir + "/d.stg";
    TK_FILE dest = tk_file_open(other.c_str(), nullptr, 0xFFFF, kStorage | kReplace | kWrite);
    ASSERT_NE(dest, -1);
    // Copies a whole storage under a new name in another file. The last argument decides what
    // happens if the target exists: 0 refuses, 1 replaces, even a storage by a stream.
    EXPECT_EQ(tk_storage_copy_element(root, dest, "sub", "copied", 0), 1);
    EXPECT_EQ(tk_storage_copy_element(root, dest, "renamed", "copied", 0), 0);
    EXPECT_EQ(tk_storage_copy_element(root, dest, "renamed", "copied", 1), 1);
    EXPECT_EQ(tk_storage_delete(root, "sub"), 1);
    tk_file_close(dest);
    tk_file_close(root);
    dest = tk_file_open(other.c_str(), nullptr, 0xFFFF, kStorage | kRead);
    s = tk_file_open_in(dest, "copied", nullptr, 0xFFFF, kStream | kRead);
    ASSERT_NE(s, -1);
    // Twelve bytes show that "copied" is now the stream that replaced the storage.
    EXPECT_EQ(tk_file_length(s), 12);
    tk_file_close(s);
    tk_file_close(dest);
    // Just c.stg and d.stg remain, so no working file was left beside them.
    EXPECT_EQ(FilesIn(dir), 2);
}

TEST(Files, SpillOfTenStreamsRoundTripsAndLeavesNoFile) {
    std::string dir = testing_home::makeTempDir("spill");
    std::string path = dir + "/cache.stg";
    // A named file with the temporary flag: it can be written and read while open and is gone
    // after the close.
    TK_FILE root = tk_file_open(path.c_str(), nullptr, 0xFFFF, kStorage | kReplace | kWrite | kRead | kTemporary);
    ASSERT_NE(root, -1);
    for (int c = 0; c < 10; ++c) {
        std::string name = "intv_38362_" + std::to_string(c);
        TK_FILE s = tk_file_open_in(root, name.c_str(), nullptr, 0xFFFF, kStream | kReplace | kWrite);
        ASSERT_NE(s, -1);
        for (int i = 0; i < 96; ++i) {
            // The first number tells stream and record apart: stream 3, record 5 holds 3005, so
            // mixed-up streams would be noticed.
            double rec[2] = {c * 1000.0 + i, static_cast<double>(i)};
            ASSERT_EQ(tk_file_write_all(rec, 16, s), 1);
        }
        tk_file_close(s);
    }
    // Read in reverse order of writing, so the streams have to be found by name and not by
    // position.
    for (int c = 9; c >= 0; --c) {
        std::string name = "intv_38362_" + std::to_string(c);
        TK_FILE s = tk_file_open_in(root, name.c_str(), nullptr, 0xFFFF, kStream | kRead);
        ASSERT_NE(s, -1);
        // 96 records of two doubles, 1536 bytes for each stream.
        EXPECT_EQ(tk_file_length(s), 96 * 16);
        for (int i = 0; i < 96; ++i) {
            double rec[2];
            ASSERT_EQ(tk_file_read_all(rec, 16, s), 1);
            ASSERT_EQ(rec[0], c * 1000.0 + i);
        }
        EXPECT_EQ(tk_file_eof(s), 1);
        tk_file_close(s);
    }
    tk_file_close(root);
    EXPECT_EQ(FilesIn(dir), 0);
}

TEST(Files, CopyMakesFreeNumberedNames) {
    std::string dir = testing_home::makeTempDir("copy");
    std::ofstream(dir + "/report.txt") << "content";
    std::string src = dir + "/report.txt";
    // Both input and output: an empty string leaves the name to the function, and the name used is
    // written back, so the caller needs room for a full path.
    char target[512] = "";
    // Flag 2 asks for a free numbered name. With an empty target it is made from the source: the 1
    // takes the place of the last letter of "report", and the second copy gets 2 because 1 is
    // taken.
    ASSERT_EQ(tk_file_copy(nullptr, 2, src.c_str(), target), 1);
    EXPECT_EQ(std::string(target), dir + "/repor1.txt");
    target[0] = 0;
    ASSERT_EQ(tk_file_copy(nullptr, 2, src.c_str(), target), 1);
    EXPECT_EQ(std::string(target), dir + "/repor2.txt");
    EXPECT_EQ(Slurp(dir + "/repor2.txt"), "content");

    std::ofstream(dir + "/data9.txt") << "x";
    strcpy(target, (dir + "/data9.txt").c_str());
    // A given target that exists is counted upwards: data9 becomes data10.
    ASSERT_EQ(tk_file_copy(nullptr, 2, src.c_str(), target), 1);
    EXPECT_EQ(std::string(target), dir + "/data10.txt");
    std::ofstream(dir + "/ABCDEFG9.TXT") << "x";
    strcpy(target, (dir + "/ABCDEFG9.TXT").c_str());
    ASSERT_EQ(tk_file_copy(nullptr, 2, src.c_str(), target), 1);
    // Going from 9 to 10 needs one more digit, and G is dropped so that the base name stays at
    // eight characters.
    EXPECT_EQ(std::string(target), dir + "/ABCDEF10.TXT");

    strcpy(target, (dir + "/plain.txt").c_str());
    // With flags 0 the target name is used just as given.
    ASSERT_EQ(tk_file_copy(nullptr, 0, src.c_str(), target), 1);
    EXPECT_EQ(Slurp(dir + "/plain.txt"), "content");
    target[0] = 0;
    EXPECT_EQ(tk_file_copy(nullptr, 0, src.c_str(), target), 0);
    EXPECT_EQ(tk_file_copy(nullptr, 0, (dir + "/missing").c_str(), target), 0);
    // A temporary target name is made only where a free name is asked for too.
    int before = FilesIn(dir);
    target[0] = 0;
    EXPECT_EQ(tk_file_copy(nullptr, 4, src.c_str(), target), 0);
    EXPECT_STREQ(target, "");
    // 6 is flag 4 together with flag 2, the pair that makes a temporary name.
    ASSERT_EQ(tk_file_copy(nullptr, 6, src.c_str(), target), 1);
    EXPECT_NE(std::string(target).find("VQFC"), std::string::npos);
    EXPECT_EQ(Slurp(target), "content");
    EXPECT_EQ(tk_file_delete(target), 1);
    // The refused call made no file, and the temporary copy has been deleted, so the count is back
    // where it was.
    EXPECT_EQ(FilesIn(dir), before);

    EXPECT_EQ(tk_file_rename((dir + "/plain.txt").c_str(), (dir + "/moved.txt").c_str()), 1);
    EXPECT_EQ(tk_file_delete((dir + "/moved.txt").c_str()), 1);
    // Deleting a file that is already gone reports 0.
    EXPECT_EQ(tk_file_delete((dir + "/moved.txt").c_str()), 0);
}

TEST(Files, CorruptCompoundFileFailsTheOpen) {
    std::string path = testing_home::makeTempDir("bad") + "/bad.stg";
    // The temporary stream closes at the end of this statement, so all 600 bytes are on disk
    // before the open. They are no compound file, and the open must fail instead of giving an
    // empty storage.
    std::ofstream(path) << std::string(600, 'z');
    EXPECT_EQ(tk_file_open(path.c_str(), nullptr, 0xFFFF, kStorage | kRead), -1);
}

}  // namespace
