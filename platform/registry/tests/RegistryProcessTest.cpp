// Tests with more than one process on one store. The children are this test
// executable started again with KB_REGISTRY_CHILD set; they do their job while
// static objects are initialised and exit before the test runner starts.
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <thread>

#include "platform/registry/tests/RegistryTestSupport.h"
#include "platform/testing/ChildProcess.h"

using namespace reg;
using regtest::Sz;

namespace {

const char* kConcurrencyKey = "Software\\Concurrency";

std::vector<std::string> Split(const std::string& s, char sep) {
    std::vector<std::string> out;
    std::stringstream ss(s);
    std::string part;
    while (std::getline(ss, part, sep)) out.push_back(part);
    return out;
}

// Appends rather than prepends: g++ 12 warns falsely about "literal" + std::string.
std::string Numbered(std::string prefix, int i) { return prefix.append(std::to_string(i)); }

std::vector<std::uint8_t> ReadAll(HKey k, const std::string& name) {
    std::vector<std::uint8_t> data;
    if (QueryValue(k, name, nullptr, &data) != ERROR_SUCCESS) data.clear();
    return data;
}

// "write|<name>|<count>|<go file>": waits for the go file, then writes <count> values
// into a key of its own and as many into a key shared with the other writer, each
// write its own call. "read|<key>|<value>|<text>": checks one REG_SZ value.
int ChildJob(const std::string& job) {
    auto f = Split(job, '|');
    if (f.size() == 4 && f[0] == "write") {
        const std::string& name = f[1];
        int count = std::stoi(f[2]);
        auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
        while (!std::filesystem::exists(f[3])) {
            if (std::chrono::steady_clock::now() > deadline) return 3;
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
        for (int i = 0; i < count; ++i) {
            for (const std::string& sub : {name, std::string("Shared")}) {
                HKey k{};
                if (CreateKey(HKEY_CURRENT_USER, std::string(kConcurrencyKey) + "\\" + sub, KEY_ALL_ACCESS, &k) !=
                    ERROR_SUCCESS)
                    return 4;
                auto d = Sz(Numbered(name + "-", i));
                std::string value = sub == "Shared" ? Numbered(name + "-", i) : Numbered("V", i);
                Status st = SetValue(k, value, REG_SZ, d.data(), static_cast<std::uint32_t>(d.size()));
                CloseKey(k);
                if (st != ERROR_SUCCESS) return 5;
            }
        }
        CloseStore();
        return 0;
    }
    if (f.size() == 4 && f[0] == "read") {
        HKey k{};
        if (OpenKey(HKEY_CURRENT_USER, f[1], KEY_READ, &k) != ERROR_SUCCESS) return 6;
        bool same = ReadAll(k, f[2]) == Sz(f[3]);
        CloseKey(k);
        return same ? 0 : 7;
    }
    return 2;
}

const int kChildStatus = [] {
    const char* job = std::getenv("KB_REGISTRY_CHILD");
    if (!job) return 0;
    std::_Exit(ChildJob(job));
}();

pid_t Spawn(const std::string& job) { return testsupport::SpawnSelf("KB_REGISTRY_CHILD", job); }
int Wait(pid_t pid) { return testsupport::WaitChild(pid); }

class RegistryProcessTest : public regtest::FreshStore {};

TEST_F(RegistryProcessTest, ValuesSurviveIntoANewProcess) {
    ASSERT_EQ(kChildStatus, 0);
    HKey k = Create("Software\\Pendrova\\Kestrabel\\Settings");
    SetSz(k, "LastFolder", "/srv/profiles");
    // The child opens the store file afresh and finds the value; a wrong text fails it.
    pid_t good = Spawn("read|Software\\Pendrova\\Kestrabel\\Settings|lastfolder|/srv/profiles");
    ASSERT_GT(good, 0);
    EXPECT_EQ(Wait(good), 0);
    pid_t bad = Spawn("read|Software\\Pendrova\\Kestrabel\\Settings|LastFolder|/elsewhere");
    ASSERT_GT(bad, 0);
    EXPECT_EQ(Wait(bad), 7);
}

TEST_F(RegistryProcessTest, TwoProcessesWritingAtOnceLoseNothing) {
    constexpr int kCount = 250;
    std::string go = home_ + "/go";
    pid_t a = Spawn(Numbered("write|A|", kCount) + "|" + go);
    pid_t b = Spawn(Numbered("write|B|", kCount) + "|" + go);
    ASSERT_GT(a, 0);
    ASSERT_GT(b, 0);
    { std::ofstream(go).put('1'); }
    EXPECT_EQ(Wait(a), 0);
    EXPECT_EQ(Wait(b), 0);

    for (const std::string name : {"A", "B"}) {
        HKey k = Open(HKEY_CURRENT_USER, std::string(kConcurrencyKey) + "\\" + name);
        auto names = ValueNames(k);
        ASSERT_EQ(names.size(), static_cast<std::size_t>(kCount)) << name;
        for (int i = 0; i < kCount; ++i) {
            EXPECT_EQ(names[i], Numbered("V", i));  // each writer's own order
            EXPECT_EQ(ReadAll(k, Numbered("V", i)), Sz(Numbered(name + "-", i)));
        }
    }
    HKey shared = Open(HKEY_CURRENT_USER, std::string(kConcurrencyKey) + "\\Shared");
    KeyInfo info;
    ASSERT_EQ(QueryInfoKey(shared, &info), ERROR_SUCCESS);
    EXPECT_EQ(info.values, static_cast<std::uint32_t>(2 * kCount));
    EXPECT_EQ(SubKeys(Open(HKEY_CURRENT_USER, kConcurrencyKey)).size(), 3u);
}

}  // namespace
