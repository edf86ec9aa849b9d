// The metering-database source descriptor's records: an older one names its
// channel by position alone, a current one by logical number and unit too.
#include <gtest/gtest.h>

#include <cstring>
#include <fstream>
#include <sstream>

#include "app/core/modFile.h"
#include "app/model/clsSourceZentra.h"
#include "platform/testing/TestHome.h"

namespace {

// Builds the expected bytes of a record field by field in call order; each method returns the same
// object, so a record is one chained expression ending in .b.
struct Rec {
    std::string b;
    template <class T>
    Rec& raw(T v) {
        char buf[sizeof v];
        std::memcpy(buf, &v, sizeof v);
        b.append(buf, sizeof v);
        return *this;
    }
    Rec& d(double v) { return raw(v); }
    Rec& l(int32_t v) { return raw(v); }
    // A flag takes two bytes, with -1 for true.
    Rec& f(bool v) { return raw(static_cast<int16_t>(v ? -1 : 0)); }
    // The length goes first as four bytes and no terminator follows, so "R100" takes 8 bytes.
    Rec& t(const std::string& s) {
        l(static_cast<int32_t>(s.size()));
        b += s;
        return *this;
    }
};

std::string path() { return testing_home::makeTempDir("zsrc") + "/z.bin"; }

clsSourceZentra read(const std::string& bytes) {
    const std::string p = path();
    std::ofstream(p, std::ios::binary) << bytes;
    int fn = modFile::OpenFileByMode(p, modFile::ModeBinary, modFile::AccessRead);
    clsSourceZentra z;
    z.ReadFromFile(fn);
    // File positions count from 1, so a reader that took exactly n bytes stands at n + 1. The
    // older record below has 8 + 8 + 4 + 7 + 2 = 29 bytes and must end at 30.
    EXPECT_EQ(modFile::FilePosition(fn), static_cast<int64_t>(bytes.size()) + 1);
    modFile::CloseFile(fn);
    return z;
}

}  // namespace

TEST(SourceZentra, AnOlderRecordNamesTheChannelByPositionAlone) {
    // The leading double tells the layouts apart. This one ends after the flag, so the last two
    // fields must stay at -1.
    const clsSourceZentra z = read(Rec().d(38328).t("R100").l(2).t("ann").f(false).b);
    EXPECT_EQ(z.RecorderID, "R100");
    EXPECT_EQ(z.Channel, 2);
    EXPECT_EQ(z.Username, "ann");
    EXPECT_FALSE(z.IsRefreshable);
    EXPECT_EQ(z.LogicalChannel, -1);
    EXPECT_EQ(z.Uom, -1);
}

TEST(SourceZentra, ACurrentRecordKeepsTheLogicalNumberAndUnitAndNoPassword) {
    clsSourceZentra z;
    z.RecorderID = "R100";
    z.Channel = 1;
    z.Username = "ann";
    z.Password = "s3cr3t-Zp";
    z.IsRefreshable = true;
    z.LogicalChannel = 7;
    z.Uom = 3;
    const std::string p = path();
    int fn = modFile::OpenFileByMode(p, modFile::ModeBinary, modFile::AccessWrite);
    z.AppendToFile(fn);
    modFile::CloseFile(fn);
    std::stringstream s;
    s << std::ifstream(p, std::ios::binary).rdbuf();
    const std::string bytes = s.str();
    // Comparing the whole image pins field order and widths; the two added numbers make it 37
    // bytes.
    EXPECT_EQ(bytes, Rec().d(46371).t("R100").l(1).t("ann").f(true).l(7).l(3).b);
    EXPECT_EQ(bytes.find("s3cr3t"), std::string::npos);
    const clsSourceZentra back = read(bytes);
    EXPECT_EQ(back.Channel, 1);
    EXPECT_EQ(back.LogicalChannel, 7);
    EXPECT_EQ(back.Uom, 3);
    EXPECT_TRUE(back.Password.empty());
}
