// The names of a writer's temporaries: which entries are one, whose, of what.
#include <gtest/gtest.h>

#include <string>

#include "platform/storage/TempFiles.h"

namespace {

struct NameCase {
    const char* entry;
    pid_t owner;       // 0: not a temporary
    const char* name;  // of the file it replaces
};

const NameCase nameCases[] = {
    {".study.gtl.4711.0.tmp", 4711, "study.gtl"},
    {".out.v2.csv.12.345.tmp", 12, "out.v2.csv"},
    {".2024.12.31.csv.99.1.tmp", 99, "2024.12.31.csv"},  // a name ending in digits
    {".a.999999999.7.tmp", 999999999, "a"},
    {".a.1234567890.7.tmp", 0, ""},  // more digits than a process id has
    {".a.0.7.tmp", 0, ""},           // no process
    {".a.12.tmp", 0, ""},            // no count
    {".a..7.tmp", 0, ""},
    {".a.12..tmp", 0, ""},
    {"..12.7.tmp", 0, ""},           // no name
    {".12.7.tmp", 0, ""},
    {"a.12.7.tmp", 0, ""},           // not hidden
    {".a.12.7.tmp~", 0, ""},
    {".a.12x.7.tmp", 0, ""},
    {".a.-12.7.tmp", 0, ""},
    {".a.backup.tmp", 0, ""},
    {".tmp", 0, ""},
    {"", 0, ""},
};

TEST(TempFiles, AnEntryIsATemporaryOfItsNameAndWriterOnlyByTheWholePattern) {
    for (const NameCase& c : nameCases) {
        SCOPED_TRACE(c.entry);
        std::string name = "unchanged";
        EXPECT_EQ(tempfiles::OwnerOfAny(c.entry, &name), c.owner);
        if (c.owner) {
            EXPECT_EQ(name, c.name);
            EXPECT_EQ(tempfiles::Owner(c.entry, c.name), c.owner);
            EXPECT_EQ(tempfiles::Owner(c.entry, std::string(c.name) + "x"), 0);
        } else {
            EXPECT_EQ(name, "unchanged");
        }
    }
}

}  // namespace
