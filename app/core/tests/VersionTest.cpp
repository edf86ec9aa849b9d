#include <gtest/gtest.h>

#include "app/core/modVersion.h"
#include "platform/oleaut/RuntimeError.h"

namespace {

TEST(modVersionTest, VersionTextOfThisRelease) { EXPECT_EQ(modVersion::GetVersionText(), "5.4.5"); }

TEST(modVersionTest, IsNewerVersion) {
    struct Row {
        const char* version;
        const char* current;
        bool finalOnly;
        bool newer;
    } rows[] = {
        {"5.4.5", "5.4.5", false, false},
        {"5.4.6", "5.4.5", false, true},
        {"5.4.4", "5.4.5", false, false},
        {"5.5", "5.4.9", false, true},
        {"6.0", "5.9.9", false, true},
        {"5.9.9", "6.0", false, false},
        // Letter in the fourth place: major, minor, stage, revision.
        {"5.4b3", "5.4a7", false, true},
        {"5.4a7", "5.4b3", false, false},
        {"5.4b4", "5.4b3", false, true},
        {"5.4", "5.4b3", false, true},
        {"5.4f1", "5.4", false, false},
        // Letter at the end: the revision comes before the stage.
        {"5.4.5b", "5.4.5", false, false},
        {"5.4.5", "5.4.5b", false, true},
        {"5.4.6b", "5.4.5", false, true},
        {"5.4.5f", "5.4.5b", false, true},
        {"5.4.4", "5.4.5b", false, false},
        // "5.4d" has its letter both in the fourth place and at the end: an end letter.
        {"5.4d", "5.4b1", false, true},
        // Final releases only.
        {"5.4b3", "4.0", true, false},
        {"5.4b3", "4.0", false, true},
        {"5.4.5b", "4.0", true, false},
        {"5.5", "5.4.5", true, true},
        // Empty texts read as 0.0.
        {"1.0", "", false, true},
        {"0.1", "", false, true},
        {"", "0.0", false, false},
        // Whole-number major and minor.
        {"5.10", "5.9", false, true},
        {"5.9", "5.10", false, false},
        {"10.0", "9.9", false, true},
        {"9.9", "10.0", false, false},
        {"5.10", "5.1", false, true},
        {"5.10.1", "5.10", false, true},
        {"5.10b3", "5.10a7", false, true},
        {"5.10b3", "5.9.9", false, true},
        {"5.10.2b", "5.10.2", false, false},
        {"12.3.4", "12.3.10", false, false},
    };
    for (const Row& r : rows)
        EXPECT_EQ(modVersion::IsNewerVersion(r.version, r.current, r.finalOnly), r.newer)
            << r.version << " vs " << r.current << (r.finalOnly ? " (final only)" : "");
}

TEST(modVersionTest, UnreadableTextsRaiseTypeMismatch) {
    for (const char* bad : {"x.4", "5.x", "v5.4.5", "5..4"}) {
        try {
            modVersion::IsNewerVersion(bad, "5.4.5");
            ADD_FAILURE() << bad << " was read";
        } catch (const RuntimeError& e) {
            EXPECT_EQ(e.Number(), 13) << bad;
        }
    }
    // A text of one or two characters has no minor number to read.
    EXPECT_TRUE(modVersion::IsNewerVersion("6", "5.9"));
    EXPECT_FALSE(modVersion::IsNewerVersion("5.", "5.0"));
}

}  // namespace
