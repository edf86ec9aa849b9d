/*
 * Exercises compound files through Storage and Stream handles: building a tree, reading it back,
 * refusing clashing or malformed names, and changing elements in place. Handles nest from root to
 * substorage to stream, and the tests release the inner ones before committing, renaming or
 * deleting what holds them. What must last is committed and then opened again by path; the other
 * cases look through a root that is still open. Each test asks for a temporary directory, and two
 * of them count its entries to show what was left behind.
 */
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <dirent.h>

#include <string>
#include <vector>

#include "platform/storage/CompoundFile.h"
#include "platform/testing/TestHome.h"

using compound::Mode;
using compound::Storage;

namespace {

Mode Create(bool replace = false) {
    Mode m;
    m.write = true;
    m.create = true;
    m.replace = replace;
    return m;
}

// Seeks to the start first, so the stream's earlier position does not matter, and expects a single
// Read to deliver all Size() bytes.
std::string ReadAll(compound::Stream& s) {
    std::string out(static_cast<size_t>(s.Size()), '\0');
    s.Seek(0, 0);
    EXPECT_EQ(s.Read(out.data(), s.Size()), s.Size());
    return out;
}

std::string Name(int i) {
    std::string n = "s";
    n += std::to_string(i);
    return n;
}

// Counts hidden entries and directories too, so a leftover shows whatever its name. A directory
// that cannot be opened counts as 0.
int FilesIn(const std::string& dir) {
    int n = 0;
    if (DIR* d = opendir(dir.c_str())) {
        while (dirent* e = readdir(d))
            if (std::string(e->d_name) != "." && std::string(e->d_name) != "..") ++n;
        closedir(d);
    }
    return n;
}

TEST(CompoundFile, WrittenTreeReadsBackAfterCommit) {
    std::string dir = testing_home::makeTempDir("cfb");
    std::string path = dir + "/a.cfb";
    {
        auto root = Storage::Create(path, Create());
        ASSERT_TRUE(root);
        auto s = root->CreateStream("first", Create());
        ASSERT_TRUE(s);
        std::string big(100000, 'x');
        // The alphabet repeats every 26 bytes, so the last byte can be computed: 99999 % 26 is 3,
        // which makes it 'd'.
        for (size_t i = 0; i < big.size(); ++i) big[i] = static_cast<char>('a' + i % 26);
        EXPECT_EQ(s->Write(big.data(), static_cast<int64_t>(big.size())), 100000);
        auto sub = root->CreateStorage("Sub", Create());
        ASSERT_TRUE(sub);
        auto t = sub->CreateStream("inner", Create());
        EXPECT_EQ(t->Write("hello", 5), 5);
        // Handles are let go from the inside out before the root commits.
        t.reset();
        sub.reset();
        s.reset();
        EXPECT_TRUE(root->Commit());
    }
    EXPECT_EQ(FilesIn(dir), 1);  // no temporary files left beside it
    auto root = Storage::Open(path, Mode{});
    ASSERT_TRUE(root);
    auto s = root->OpenStream("FIRST", Mode{});  // names compare without case
    ASSERT_TRUE(s);
    std::string got = ReadAll(*s);
    ASSERT_EQ(got.size(), 100000u);
    EXPECT_EQ(got[99999], static_cast<char>('a' + 99999 % 26));
    auto sub = root->OpenStorage("sub", Mode{});
    ASSERT_TRUE(sub);
    auto t = sub->OpenStream("inner", Mode{});
    ASSERT_TRUE(t);
    EXPECT_EQ(ReadAll(*t), "hello");
    EXPECT_FALSE(root->OpenStream("Sub", Mode{}));   // a storage is no stream
    EXPECT_FALSE(root->Commit());                    // opened for reading only
}

TEST(CompoundFile, CreateRefusesExistingUnlessReplacing) {
    std::string path = testing_home::makeTempDir("cfb") + "/b.cfb";
    auto root = Storage::Create(path, Create());
    ASSERT_TRUE(root);
    // The first root is still open and uncommitted here; without replace the second Create must
    // fail all the same.
    EXPECT_FALSE(Storage::Create(path, Create()));
    auto s = root->CreateStream("x", Create());
    s->Write("abc", 3);
    s.reset();
    // s was released above, so it is the name, equal but for case, that is refused and not an open
    // handle.
    EXPECT_FALSE(root->CreateStream("X", Create()));
    // With replace the old element gives way to an empty one; its three bytes are gone.
    auto again = root->CreateStream("x", Create(true));
    ASSERT_TRUE(again);
    EXPECT_EQ(again->Size(), 0);
    EXPECT_FALSE(root->CreateStream("a/b", Create()));
    // A directory entry has room for 31 characters and a terminator, so 32 is the first length
    // refused.
    EXPECT_FALSE(root->CreateStream(std::string(32, 'n'), Create()));
}

TEST(CompoundFile, DeleteRenameAndCopyElements) {
    std::string dir = testing_home::makeTempDir("cfb");
    auto a = Storage::Create(dir + "/a.cfb", Create());
    auto b = Storage::Create(dir + "/b.cfb", Create());
    {
        // The scope keeps sub and s open for the refusal below and releases them before the
        // rename.
        auto sub = a->CreateStorage("sub", Create());
        auto s = sub->CreateStream("data", Create());
        s->Write("12345", 5);
        EXPECT_FALSE(a->DestroyElement("sub"));  // open below
    }
    EXPECT_TRUE(a->RenameElement("sub", "renamed"));
    EXPECT_FALSE(a->Exists("sub"));
    EXPECT_TRUE(a->CopyElementTo("renamed", *b, "copy"));
    EXPECT_FALSE(a->CopyElementTo("renamed", *b, "copy"));
    // The source goes before b is committed, so the data read back below must be b's own copy.
    EXPECT_TRUE(a->DestroyElement("renamed"));
    EXPECT_FALSE(a->Exists("renamed"));
    EXPECT_TRUE(b->Commit());
    b.reset();
    auto b2 = Storage::Open(dir + "/b.cfb", Mode{});
    auto sub = b2->OpenStorage("copy", Mode{});
    ASSERT_TRUE(sub);
    auto s = sub->OpenStream("data", Mode{});
    ASSERT_TRUE(s);
    EXPECT_EQ(ReadAll(*s), "12345");
}

TEST(CompoundFile, SeekBeyondTheEndAndWriteLeavesZeros) {
    auto root = Storage::Create(testing_home::makeTempDir("cfb") + "/c.cfb", Create());
    auto s = root->CreateStream("s", Create());
    EXPECT_EQ(s->Seek(1000, 0), 1000);
    EXPECT_EQ(s->Write("z", 1), 1);
    EXPECT_EQ(s->Size(), 1001);
    // The write left the position at 1001, so 2000 back from it would be -999; such a seek reports
    // -1.
    EXPECT_EQ(s->Seek(-2000, 1), -1);
    std::string all = ReadAll(*s);
    EXPECT_EQ(all[0], '\0');
    EXPECT_EQ(all[999], '\0');
    EXPECT_EQ(all[1000], 'z');
}

TEST(CompoundFile, TemporaryFileLeavesNothing) {
    std::string dir = testing_home::makeTempDir("cfb");
    {
        Mode m = Create();
        // Nothing is committed in this test: the streams are written, released and read back
        // through the one root.
        m.deleteOnRelease = true;
        auto root = Storage::Create(dir + "/t.cfb", m);
        ASSERT_TRUE(root);
        for (int i = 0; i < 10; ++i) {
            auto s = root->CreateStream(Name(i), Create());
            for (int r = 0; r < 100; ++r) {
                char rec[16];
                for (int k = 0; k < 16; ++k) rec[k] = static_cast<char>(i * 7 + r + k);
                ASSERT_EQ(s->Write(rec, 16), 16);
            }
        }
        for (int i = 0; i < 10; ++i) {
            auto s = root->OpenStream(Name(i), Mode{});
            ASSERT_EQ(s->Size(), 1600);
            char rec[16];
            // Record 57 starts at byte 912. In stream 2 its byte 3 is 2 * 7 + 57 + 3 = 74, where
            // the neighbouring records have 73 and 75.
            s->Seek(16 * 57, 0);
            ASSERT_EQ(s->Read(rec, 16), 16);
            EXPECT_EQ(rec[3], static_cast<char>(i * 7 + 57 + 3));
        }
    }
    // Counted after the block, because the file is to vanish when the root is released.
    EXPECT_EQ(FilesIn(dir), 0);
}

TEST(CompoundFile, NotACompoundFileFailsToOpen) {
    std::string path = testing_home::makeTempDir("cfb") + "/junk.cfb";
    FILE* f = fopen(path.c_str(), "wb");
    fputs("this is not a compound file at all, just some text that is long enough", f);
    fclose(f);
    EXPECT_FALSE(Storage::Open(path, Mode{}));
    EXPECT_FALSE(Storage::Open(path + ".missing", Mode{}));
}

}  // namespace
