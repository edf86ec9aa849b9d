// A store file that is not a store, or that disappears under the running
// program: the program keeps saving its settings and the user hears of a
// file moved aside once.
#include <sys/resource.h>
#include <sys/stat.h>

#include <csignal>

#include <filesystem>
#include <fstream>
#include <random>
#include <regex>
#include <sstream>

#include "platform/registry/tests/RegistryTestSupport.h"

using namespace reg;
using regtest::Sz;

namespace {

namespace fs = std::filesystem;

std::string ReadFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

std::string RandomBytes(std::size_t n) {
    std::mt19937 gen(12345);
    std::string out(n, '\0');
    for (char& c : out) c = static_cast<char>(gen() & 0xFF);
    return out;
}

// The files beside the store whose names start with "registry.sqlite.damaged-".
std::vector<std::string> MovedAside(const std::string& home) {
    std::vector<std::string> out;
    for (const auto& e : fs::directory_iterator(home)) {
        const std::string name = e.path().filename().string();
        if (name.rfind("registry.sqlite.damaged-", 0) == 0) out.push_back(e.path().string());
    }
    return out;
}

class StoreRecovery : public regtest::FreshStore {
protected:
    void SetUp() override {
        FreshStore::SetUp();
        CloseStore();
        SetNoticeHandler([this](const std::string& text) { notices.push_back(text); });
    }
    void TearDown() override {
        SetNoticeHandler(nullptr);
        FreshStore::TearDown();
    }
    std::string ReadSz(std::string_view path, std::string_view name) {
        HKey k{};
        if (OpenKey(HKEY_CURRENT_USER, path, KEY_READ, &k) != ERROR_SUCCESS) return "<no key>";
        std::vector<std::uint8_t> data;
        Status st = QueryValue(k, name, nullptr, &data);
        CloseKey(k);
        if (st != ERROR_SUCCESS || data.empty()) return "<no value>";
        return std::string(data.begin(), data.end() - 1);
    }
    // One write call sequence of the program: create the key, set, close.
    Status Write(std::string_view path, std::string_view name, std::string_view text) {
        HKey k{};
        Status st = CreateKey(HKEY_CURRENT_USER, path, KEY_ALL_ACCESS, &k);
        if (st != ERROR_SUCCESS) return st;
        auto d = Sz(text);
        st = SetValue(k, name, REG_SZ, d.data(), static_cast<std::uint32_t>(d.size()));
        CloseKey(k);
        return st;
    }
    std::vector<std::string> notices;
};

TEST_F(StoreRecovery, AFileThatIsNoStoreIsMovedAsideOnceAndANewStoreWorks) {
    const std::string junk = RandomBytes(8192);
    { std::ofstream(StorePath(), std::ios::binary) << junk; }

    ASSERT_EQ(Write("Software\\Kestrabel\\Settings", "AutoUpdate", "False"), ERROR_SUCCESS);
    EXPECT_EQ(ReadSz("Software\\Kestrabel\\Settings", "AutoUpdate"), "False");

    // The bytes are kept beside the store under a timestamped name.
    auto aside = MovedAside(home_);
    ASSERT_EQ(aside.size(), 1u);
    EXPECT_EQ(ReadFile(aside[0]), junk);
    EXPECT_TRUE(std::regex_match(fs::path(aside[0]).filename().string(),
                                 std::regex(R"(registry\.sqlite\.damaged-\d{8}T\d{6}Z)")))
        << aside[0];
    // Told once, naming both files.
    ASSERT_EQ(notices.size(), 1u);
    EXPECT_NE(notices[0].find(StorePath()), std::string::npos) << notices[0];
    EXPECT_NE(notices[0].find(aside[0]), std::string::npos) << notices[0];

    // The new store is a real one: it outlives closing, and nothing more is said.
    CloseStore();
    EXPECT_EQ(ReadSz("Software\\Kestrabel\\Settings", "AutoUpdate"), "False");
    EXPECT_EQ(notices.size(), 1u);
    EXPECT_EQ(MovedAside(home_).size(), 1u);
}

TEST_F(StoreRecovery, ANoticeMetBeforeAHandlerWaitsForIt) {
    SetNoticeHandler(nullptr);
    { std::ofstream(StorePath(), std::ios::binary) << RandomBytes(4096); }
    EXPECT_EQ(ReadSz("Software\\Kestrabel\\Settings", "AutoUpdate"), "<no key>");
    EXPECT_TRUE(notices.empty());
    SetNoticeHandler([this](const std::string& text) { notices.push_back(text); });
    EXPECT_EQ(notices.size(), 1u);
    SetNoticeHandler([this](const std::string& text) { notices.push_back(text); });
    EXPECT_EQ(notices.size(), 1u);
}

TEST_F(StoreRecovery, AStoreDeletedWhileInUseIsMadeAgainAtTheNextWrite) {
    struct Case {
        const char* label;
        std::vector<const char*> deleted;  // suffixes of the store's files removed
    };
    const std::vector<Case> cases = {
        {"the store file only", {""}},
        {"the store with its journal files", {"", "-wal", "-shm"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        ASSERT_EQ(Write("Software\\Kestrabel\\Settings", "Before", "1"), ERROR_SUCCESS);
        for (const char* suffix : c.deleted) fs::remove(StorePath() + suffix);
        ASSERT_FALSE(fs::exists(StorePath()));

        ASSERT_EQ(Write("Software\\Kestrabel\\Settings", "After", "2"), ERROR_SUCCESS);
        EXPECT_TRUE(fs::exists(StorePath()));
        // What was written after the deletion is in the file at the path.
        CloseStore();
        EXPECT_EQ(ReadSz("Software\\Kestrabel\\Settings", "After"), "2");
        EXPECT_EQ(ReadSz("Software\\Kestrabel\\Settings", "Before"), "<no value>");
        struct stat st {};
        ASSERT_EQ(stat(StorePath().c_str(), &st), 0);
        EXPECT_EQ(st.st_mode & 0077, 0u);
    }
    EXPECT_TRUE(notices.empty());
    EXPECT_TRUE(MovedAside(home_).empty());
}

TEST_F(StoreRecovery, AStoreReplacedWhileInUseIsFollowed) {
    ASSERT_EQ(Write("Software\\Kestrabel\\Settings", "Mine", "1"), ERROR_SUCCESS);
    // Another copy of the settings put in its place (a restore from a backup, say).
    const std::string other = home_ + "/other";
    fs::create_directories(other);
    setenv("KESTRABEL_HOME", other.c_str(), 1);
    ASSERT_EQ(Write("Software\\Kestrabel\\Settings", "Theirs", "2"), ERROR_SUCCESS);
    CloseStore();
    setenv("KESTRABEL_HOME", home_.c_str(), 1);
    EXPECT_EQ(ReadSz("Software\\Kestrabel\\Settings", "Mine"), "1");
    fs::rename(other + "/registry.sqlite", StorePath());

    EXPECT_EQ(ReadSz("Software\\Kestrabel\\Settings", "Theirs"), "2");
    EXPECT_EQ(ReadSz("Software\\Kestrabel\\Settings", "Mine"), "<no value>");
}

TEST_F(StoreRecovery, TheFirstWriteAFullDiskRefusesIsToldOnce) {
    RearmFailedWriteNotice();
    HKey k = Create("Software\\Kestrabel\\Settings");
    SetSz(k, "Kept", "1");
    // A file-size limit stands in for the full disk: the store's writes fail.
    rlimit old{};
    ASSERT_EQ(getrlimit(RLIMIT_FSIZE, &old), 0);
    const auto previous = std::signal(SIGXFSZ, SIG_IGN);
    rlimit small = old;
    small.rlim_cur = 256 * 1024;
    ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &small), 0);
    const std::vector<std::uint8_t> big = Sz(std::string(1024 * 1024, 'x'));
    const Status first = SetValue(k, "Big", REG_SZ, big.data(), static_cast<std::uint32_t>(big.size()));
    const Status second = SetValue(k, "Big2", REG_SZ, big.data(), static_cast<std::uint32_t>(big.size()));
    setrlimit(RLIMIT_FSIZE, &old);
    std::signal(SIGXFSZ, previous);
    EXPECT_EQ(first, ERROR_REGISTRY_IO_FAILED);
    EXPECT_EQ(second, ERROR_REGISTRY_IO_FAILED);
    ASSERT_EQ(notices.size(), 1u);
    EXPECT_NE(notices[0].find("Settings could not be saved to"), std::string::npos) << notices[0];
    EXPECT_NE(notices[0].find("the disk may be full"), std::string::npos) << notices[0];
    // Room again: the store takes writes, and what it held is still there.
    SetSz(k, "After", "2");
    EXPECT_EQ(ReadSz("Software\\Kestrabel\\Settings", "Kept"), "1");
    EXPECT_EQ(ReadSz("Software\\Kestrabel\\Settings", "After"), "2");
    EXPECT_EQ(notices.size(), 1u);
}

}  // namespace
