/*
 * Checks the registry calls made within one process, against a store file under home_ and against
 * a machine hive served by a fake provider. The user-hive tests write through a key handle and
 * read back through the same handle, a second handle or a reopened store. CloseStore and a changed
 * KESTRABEL_HOME both make the next call open a store file, but handles outlive the first and
 * become invalid with the second. The machine-hive tests mount the provider at two paths before
 * each test and unmount it afterwards, because mounts are not part of the store.
 */
#include <sys/stat.h>

#include <filesystem>
#include <map>

#include "platform/registry/tests/RegistryTestSupport.h"

using namespace reg;
using regtest::Bytes;
using regtest::Sz;

namespace {

class RegistryTest : public regtest::FreshStore {};

// One value to write and read back. The label is also the value's name in the store, so labels
// must differ by more than case or one row would overwrite another.
struct TypeCase {
    const char* label;
    ValueType type;
    std::vector<std::uint8_t> data;
};

// Byte i is (i * 7 + 3) mod 256, giving 3, 10, 17 and so on. As 7 is odd, all 256 byte values
// occur before the sequence repeats, so a zero byte or a shifted or cut block shows up in the
// comparison.
std::vector<std::uint8_t> Pattern(std::size_t n) {
    std::vector<std::uint8_t> v(n);
    for (std::size_t i = 0; i < n; ++i) v[i] = static_cast<std::uint8_t>(i * 7 + 3);
    return v;
}

// Writes one value per row in table order, then reads each back by name and by index. The final
// loop relies on that order: index i must be row i.
TEST_F(RegistryTest, ValueTypesRoundTripByteForByte) {
    // The multi row passes its length, 6, explicitly, since a plain C string would end at the
    // first NUL and lose all but the "a". The last row uses a type number that has no constant in
    // Registry.h, so types must be stored as plain numbers.
    const std::vector<TypeCase> cases = {
        {"none-empty", REG_NONE, {}},
        {"sz", REG_SZ, Sz("Kestrabel")},
        {"sz-empty", REG_SZ, Sz("")},
        {"sz-8bit", REG_SZ, Sz("Z\xC3\xBCrich \xE2\x82\xAC")},
        {"expand", REG_EXPAND_SZ, Sz("%HOME%\\data")},
        {"binary-zeros", REG_BINARY, {0, 1, 0, 255, 0}},
        {"dword", REG_DWORD, {0x78, 0x56, 0x34, 0x12}},
        {"dword-be", REG_DWORD_BIG_ENDIAN, {0x12, 0x34, 0x56, 0x78}},
        {"multi", REG_MULTI_SZ, Bytes(std::string_view("a\0bc\0\0", 6))},
        {"large", REG_BINARY, Pattern(70000)},
        {"other-type", 11, Pattern(8)},
    };
    HKey k = Create("Software\\Types");
    for (const auto& c : cases) {
        // For the none-empty row the vector's data() may be null with size 0; storing an empty
        // value must still succeed.
        ASSERT_EQ(SetValue(k, c.label, c.type, c.data.data(), static_cast<std::uint32_t>(c.data.size())),
                  ERROR_SUCCESS)
            << c.label;
    }
    // The handle k is kept across the close and used again below, so it must still lead to its key
    // once the file is reopened.
    CloseStore();  // read back from the file, not from anything kept in memory

    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        // No row has type 99 or 12345 bytes of data, so an output the call leaves unwritten fails
        // the comparison.
        ValueType type = 99;
        std::uint32_t size = 12345;
        // Size query without a buffer.
        ASSERT_EQ(QueryValue(k, c.label, &type, nullptr, &size), ERROR_SUCCESS);
        EXPECT_EQ(type, c.type);
        EXPECT_EQ(size, c.data.size());
        // Too small a buffer reports the size needed.
        if (!c.data.empty()) {
            std::vector<std::uint8_t> small(c.data.size());
            // The claimed capacity is one byte short while the vector itself has full size. For
            // the dword row 3 goes in and 4 comes back. For sz-empty, which is a single NUL, the
            // capacity is 0 with a non-null buffer, and that must count as too small rather than
            // as a size query.
            std::uint32_t smallSize = static_cast<std::uint32_t>(small.size() - 1);
            EXPECT_EQ(QueryValue(k, c.label, nullptr, small.data(), &smallSize), ERROR_MORE_DATA);
            EXPECT_EQ(smallSize, c.data.size());
        }
        // A buffer of the reported size gets the bytes.
        std::vector<std::uint8_t> buf(size + 1, 0xEE);
        // The size is the capacity on the way in and the data length on the way out. The spare
        // byte keeps the buffer pointer non-null even for the empty value, which would otherwise
        // turn this call into a size query.
        std::uint32_t bufSize = static_cast<std::uint32_t>(buf.size());
        ASSERT_EQ(QueryValue(k, c.label, &type, buf.data(), &bufSize), ERROR_SUCCESS);
        EXPECT_EQ(bufSize, c.data.size());
        // Cuts the 0xEE filler behind the data, so the comparison covers exactly the bytes
        // reported.
        buf.resize(bufSize);
        EXPECT_EQ(buf, c.data);
        EXPECT_EQ(type, c.type);
    }
    // Enumeration yields the same names, types and bytes.
    std::string name;
    ValueType type;
    std::vector<std::uint8_t> data;
    for (std::uint32_t i = 0; i < cases.size(); ++i) {
        ASSERT_EQ(EnumValue(k, i, &name, &type, &data), ERROR_SUCCESS);
        EXPECT_EQ(name, cases[i].label);
        EXPECT_EQ(type, cases[i].type);
        EXPECT_EQ(data, cases[i].data);
    }
    // With 11 rows the last index is 10, so index 11 is the first one past the end.
    EXPECT_EQ(EnumValue(k, static_cast<std::uint32_t>(cases.size()), &name, &type, &data), ERROR_NO_MORE_ITEMS);
}

TEST_F(RegistryTest, QueryValueArgumentsBehaveAsWindows) {
    HKey k = Create("Software\\Query");
    SetSz(k, "present", "x");
    EXPECT_EQ(QueryValue(k, "present", nullptr, nullptr, nullptr), ERROR_SUCCESS);  // existence test
    std::uint8_t buf[4];
    // A buffer without a size is refused, as the call could not know how much room there is.
    EXPECT_EQ(QueryValue(k, "present", nullptr, buf, nullptr), ERROR_INVALID_PARAMETER);
    std::uint32_t size = 0;
    EXPECT_EQ(QueryValue(k, "missing", nullptr, nullptr, &size), ERROR_FILE_NOT_FOUND);
    EXPECT_EQ(DeleteValue(k, "missing"), ERROR_FILE_NOT_FOUND);

    // The default value is the empty name.
    SetSz(k, "", "default text");
    std::vector<std::uint8_t> data;
    ASSERT_EQ(QueryValue(k, "", nullptr, &data), ERROR_SUCCESS);
    EXPECT_EQ(data, Sz("default text"));
    EXPECT_EQ(DeleteValue(k, ""), ERROR_SUCCESS);
    EXPECT_EQ(QueryValue(k, "", nullptr, &data), ERROR_FILE_NOT_FOUND);
    // Removing the default value must leave the named values of the key alone.
    EXPECT_EQ(QueryValue(k, "present", nullptr, &data), ERROR_SUCCESS);

    // Hive handles take values directly; unknown handles are refused.
    SetSz(HKEY_CURRENT_USER, "AtRoot", "r");
    EXPECT_EQ(QueryValue(HKEY_CURRENT_USER, "atroot", nullptr, &data), ERROR_SUCCESS);
    EXPECT_EQ(QueryValue(HKey{0x4242}, "x", nullptr, &data), ERROR_INVALID_HANDLE);
    HKey gone = Create("Software\\Closed");
    ASSERT_EQ(CloseKey(gone), ERROR_SUCCESS);
    // A closed handle counts as unknown, unlike a handle whose key was deleted, which yields
    // ERROR_KEY_DELETED.
    EXPECT_EQ(QueryValue(gone, "x", nullptr, &data), ERROR_INVALID_HANDLE);
    EXPECT_EQ(CloseKey(gone), ERROR_INVALID_HANDLE);
}

// The names are picked so that creation order differs from both byte order and case-insensitive
// order; a listing sorted either way would fail.
TEST_F(RegistryTest, EnumerationFollowsWriteOrderNotSortOrder) {
    HKey parent = Create("Software\\Order");
    for (const char* n : {"Zeta", "alpha", "Mid", "Item10", "Item2"}) Create(std::string("Software\\Order\\") + n);
    EXPECT_EQ(SubKeys(parent), (std::vector<std::string>{"Zeta", "alpha", "Mid", "Item10", "Item2"}));

    // This key is itself a sub-key of parent, created after the five above, which is why "List"
    // appears in the last expectation.
    HKey section = Create("Software\\Order\\List");
    std::vector<std::string> expected;
    // Counting to 12 matters: sorted as text, Item10 to Item12 would come before Item2.
    for (int i = 1; i <= 12; ++i) {
        expected.push_back(std::string("Item").append(std::to_string(i)));
        SetSz(section, expected.back(), std::string("file").append(std::to_string(i)));
    }
    EXPECT_EQ(ValueNames(section), expected);

    // Rewriting a value keeps its place; deleting and writing again moves it last.
    SetSz(section, "Item3", "changed");
    EXPECT_EQ(ValueNames(section), expected);
    ASSERT_EQ(DeleteValue(section, "Item2"), ERROR_SUCCESS);
    SetSz(section, "Item2", "back");
    // Position 1 holds Item2, so the expected order becomes Item1, Item3 to Item12, then Item2.
    expected.erase(expected.begin() + 1);
    expected.push_back("Item2");
    EXPECT_EQ(ValueNames(section), expected);

    // A key deleted and created again goes last too.
    ASSERT_EQ(DeleteKey(parent, "alpha"), ERROR_SUCCESS);
    // The new spelling shows that the deleted key is not revived: "Alpha" appears after "List",
    // and not as "alpha" in its old second place.
    Create("Software\\Order\\Alpha");
    EXPECT_EQ(SubKeys(parent), (std::vector<std::string>{"Zeta", "Mid", "Item10", "Item2", "List", "Alpha"}));
}

TEST_F(RegistryTest, NamesCompareCaseInsensitivelyAndKeepTheirCase) {
    HKey settings = Create("Software\\Pendrova\\Kestrabel\\Settings");
    SetSz(settings, "Width", "640");

    // A second handle to the same key under another spelling. Writes made through it below are
    // read back through the first handle.
    HKey other = Open(HKEY_CURRENT_USER, "SOFTWARE\\pendrova\\KESTRABEL\\settings", KEY_ALL_ACCESS);
    std::vector<std::uint8_t> data;
    ASSERT_EQ(QueryValue(other, "wIdTh", nullptr, &data), ERROR_SUCCESS);
    EXPECT_EQ(data, Sz("640"));

    HKey again{};
    Disposition d{};
    ASSERT_EQ(CreateKey(HKEY_CURRENT_USER, "software\\PENDROVA", KEY_ALL_ACCESS, &again, &d), ERROR_SUCCESS);
    // CreateKey is called directly here to get the disposition, so the handle is added to the
    // fixture's list by hand.
    open_.push_back(again);
    EXPECT_EQ(d, Disposition::OpenedExistingKey);
    // A single entry in its first spelling shows that the differently cased calls made no second
    // key.
    EXPECT_EQ(SubKeys(Open(HKEY_CURRENT_USER, "Software")), std::vector<std::string>{"Pendrova"});

    // Writing under another case replaces the value and keeps the first spelling.
    SetSz(other, "WIDTH", "800");
    EXPECT_EQ(ValueNames(settings), std::vector<std::string>{"Width"});
    ASSERT_EQ(QueryValue(settings, "width", nullptr, &data), ERROR_SUCCESS);
    EXPECT_EQ(data, Sz("800"));

    // Accented Latin letters fold too.
    HKey city = Create("Software\\Z\xC3\xBCrich");
    SetSz(city, "\xC3\x84nderung", "1");
    // The key was created with a lower-case u umlaut (bytes C3 BC) and is opened with the capital
    // one (C3 9C), so folding has to work on characters, not on single ASCII bytes.
    Open(HKEY_CURRENT_USER, "software\\Z\xC3\x9Crich");
    EXPECT_EQ(QueryValue(city, "\xC3\xA4NDERUNG", nullptr, &data), ERROR_SUCCESS);
    EXPECT_TRUE(NamesEqual("Eastern Standard Time", "EASTERN standard time"));
    // A name that is merely the start of another is not equal to it.
    EXPECT_FALSE(NamesEqual("Item1", "Item10"));

    EXPECT_EQ(DeleteValue(settings, "WIDTH"), ERROR_SUCCESS);
    EXPECT_TRUE(ValueNames(settings).empty());
}

// Keys have to be deleted from the leaf upwards. The test also follows a handle whose key is
// deleted under it and created again at the same path.
TEST_F(RegistryTest, DeleteKeyRefusesAKeyWithSubKeys) {
    HKey leaf = Create("Software\\Tree\\A\\B");
    SetSz(leaf, "v", "1");
    EXPECT_EQ(DeleteKey(HKEY_CURRENT_USER, "Software\\Tree\\A"), ERROR_ACCESS_DENIED);
    EXPECT_EQ(DeleteKey(HKEY_CURRENT_USER, "Software\\Tree"), ERROR_ACCESS_DENIED);
    HKey probe{};
    // Opening the leaf after both refusals shows that a refused delete removes nothing below the
    // key.
    ASSERT_EQ(OpenKey(HKEY_CURRENT_USER, "Software\\Tree\\A\\B", KEY_READ, &probe), ERROR_SUCCESS);
    CloseKey(probe);

    EXPECT_EQ(DeleteKey(HKEY_CURRENT_USER, "Software\\Tree\\A\\B"), ERROR_SUCCESS);
    EXPECT_EQ(DeleteKey(HKEY_CURRENT_USER, "Software\\Tree\\A\\B"), ERROR_FILE_NOT_FOUND);
    EXPECT_EQ(OpenKey(HKEY_CURRENT_USER, "Software\\Tree\\A\\B", KEY_READ, &probe), ERROR_FILE_NOT_FOUND);
    // A handle to a deleted key fails; the key's values do not come back with it.
    std::vector<std::uint8_t> data;
    EXPECT_EQ(QueryValue(leaf, "v", nullptr, &data), ERROR_KEY_DELETED);
    // Size 2 covers the letter and the NUL that ends the literal.
    EXPECT_EQ(SetValue(leaf, "v", REG_SZ, "x", 2), ERROR_KEY_DELETED);
    // The path is the same but the key is a new one: it starts without values.
    HKey reborn = Create("Software\\Tree\\A\\B");
    EXPECT_EQ(QueryValue(reborn, "v", nullptr, &data), ERROR_FILE_NOT_FOUND);
    EXPECT_EQ(DeleteKey(reborn, ""), ERROR_SUCCESS);  // an empty path names the key itself

    EXPECT_EQ(DeleteKey(HKEY_CURRENT_USER, "Software\\Tree\\A"), ERROR_SUCCESS);
    EXPECT_EQ(DeleteKey(HKEY_CURRENT_USER, "Software\\Tree"), ERROR_SUCCESS);
    // A hive itself cannot be deleted, although the empty path names it just as it named reborn
    // above.
    EXPECT_EQ(DeleteKey(HKEY_CURRENT_USER, ""), ERROR_ACCESS_DENIED);
}

// The longest value name carries short data and the longest data sits under a one-letter name, so
// each maximum must be taken on its own. "LongerName" gives 10 and "LongestValueName" gives 16.
TEST_F(RegistryTest, QueryInfoKeyReportsCountsAndLongestSizes) {
    HKey k = Create("Software\\Info");
    Create("Software\\Info\\Short");
    Create("Software\\Info\\LongerName");
    SetSz(k, "a", "123456789");
    SetSz(k, "LongestValueName", "1");
    std::uint8_t dw[4] = {1, 0, 0, 0};
    ASSERT_EQ(SetValue(k, "dw", REG_DWORD, dw, 4), ERROR_SUCCESS);
    KeyInfo info;
    ASSERT_EQ(QueryInfoKey(k, &info), ERROR_SUCCESS);
    EXPECT_EQ(info.subKeys, 2u);
    EXPECT_EQ(info.maxSubKeyLen, 10u);
    EXPECT_EQ(info.values, 3u);
    EXPECT_EQ(info.maxValueNameLen, 16u);
    EXPECT_EQ(info.maxValueLen, 10u);  // "123456789" and its NUL

    // The key exists already, so Create just opens it. The info struct still holds the figures of
    // the parent key, so the zeros below must be written by the call.
    HKey empty = Create("Software\\Info\\Short");
    ASSERT_EQ(QueryInfoKey(empty, &info), ERROR_SUCCESS);
    EXPECT_EQ(info.subKeys, 0u);
    EXPECT_EQ(info.values, 0u);
    EXPECT_EQ(info.maxValueLen, 0u);
}

// Rights belong to the handle, not to the key: ro and rw name the same key, and the same write
// fails through one and succeeds through the other.
TEST_F(RegistryTest, AccessRequestedAtOpenIsEnforced) {
    Create("Software\\Rights");
    HKey ro = Open(HKEY_CURRENT_USER, "Software\\Rights", KEY_READ);
    // Size 1 is the NUL of the empty literal, that is, a valid empty string.
    EXPECT_EQ(SetValue(ro, "x", REG_SZ, "", 1), ERROR_ACCESS_DENIED);
    // No value "x" exists at this point, yet the answer is access denied and not file not found:
    // rights are checked before the name is looked up.
    EXPECT_EQ(DeleteValue(ro, "x"), ERROR_ACCESS_DENIED);
    HKey sub{};
    EXPECT_EQ(CreateKey(ro, "Sub", KEY_ALL_ACCESS, &sub), ERROR_ACCESS_DENIED);
    HKey rw = Open(HKEY_CURRENT_USER, "Software\\Rights", KEY_ALL_ACCESS);
    EXPECT_EQ(SetValue(rw, "x", REG_SZ, "", 1), ERROR_SUCCESS);
}

TEST_F(RegistryTest, ValuesSurviveClosingTheStore) {
    HKey k = Create("Software\\Pendrova\\Kestrabel\\RecentFiles");
    SetSz(k, "Item1", "/data/a.lsd");
    SetSz(k, "Item2", "/data/b.lsd");
    CloseKey(k);
    // The handle was closed by hand just above, so it is dropped from the fixture's list. No
    // handle is carried over the close, and the key has to be found by its path again.
    open_.clear();
    CloseStore();

    HKey again = Open(HKEY_CURRENT_USER, "Software\\Pendrova\\Kestrabel\\RecentFiles");
    EXPECT_EQ(ValueNames(again), (std::vector<std::string>{"Item1", "Item2"}));
    std::vector<std::uint8_t> data;
    ASSERT_EQ(QueryValue(again, "Item2", nullptr, &data), ERROR_SUCCESS);
    EXPECT_EQ(data, Sz("/data/b.lsd"));
}

// The store's location is worked out again on later calls, so changing the variable switches
// stores without an explicit CloseStore.
TEST_F(RegistryTest, StoreFollowsKestrabelHome) {
    HKey k = Create("Software\\Home");
    SetSz(k, "where", "first");
    EXPECT_EQ(StorePath(), home_ + "/registry.sqlite");

    std::string second = home_ + "/nested/deeper/home";
    setenv("KESTRABEL_HOME", second.c_str(), 1);
    HKey probe{};
    // The lookup finds nothing, but it still creates the missing folders and an empty store file,
    // which the checks below examine.
    EXPECT_EQ(OpenKey(HKEY_CURRENT_USER, "Software\\Home", KEY_READ, &probe), ERROR_FILE_NOT_FOUND);
    // A handle into the other home's store is no longer valid.
    std::vector<std::uint8_t> data;
    EXPECT_EQ(QueryValue(k, "where", nullptr, &data), ERROR_INVALID_HANDLE);
    struct stat st {};
    ASSERT_EQ(stat(second.c_str(), &st), 0);
    // The folder's mode must be exactly 0700. For the store file the test asks just that group and
    // others have no rights.
    EXPECT_EQ(st.st_mode & 0777, 0700u);
    ASSERT_EQ(stat((second + "/registry.sqlite").c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0077, 0u);

    setenv("KESTRABEL_HOME", home_.c_str(), 1);
    // Handles do not come back with the old home, so the key is opened anew; its value shows that
    // the first store was left intact.
    HKey back = Open(HKEY_CURRENT_USER, "Software\\Home");
    ASSERT_EQ(QueryValue(back, "where", nullptr, &data), ERROR_SUCCESS);
    EXPECT_EQ(data, Sz("first"));
}

// Calls just the two path functions, with folders that need not exist. The checks are EXPECT
// rather than ASSERT because an early return would skip the loop that restores the environment.
TEST_F(RegistryTest, HomeDefaultsFollowXdgThenHome) {
    struct Env {
        const char* name;
        std::string saved;
        // Tells a variable that was unset from one that was set but empty, as saved is an empty
        // string in both cases.
        bool had;
    };
    std::vector<Env> env = {{"KESTRABEL_HOME", {}, false}, {"XDG_CONFIG_HOME", {}, false}, {"HOME", {}, false}};
    for (auto& e : env) {
        const char* v = std::getenv(e.name);
        e.had = v != nullptr;
        // The text is copied because the pointer from getenv may not survive the setenv and
        // unsetenv calls that follow.
        if (v) e.saved = v;
    }
    unsetenv("KESTRABEL_HOME");
    setenv("HOME", "/home/someone", 1);
    setenv("XDG_CONFIG_HOME", "/cfg", 1);
    EXPECT_EQ(HomeDirectory(), "/cfg/kestrabel");
    setenv("XDG_CONFIG_HOME", "relative/cfg", 1);  // not absolute: ignored
    EXPECT_EQ(HomeDirectory(), "/home/someone/.config/kestrabel");
    unsetenv("XDG_CONFIG_HOME");
    EXPECT_EQ(HomeDirectory(), "/home/someone/.config/kestrabel");
    setenv("KESTRABEL_HOME", "/elsewhere", 1);
    EXPECT_EQ(StorePath(), "/elsewhere/registry.sqlite");
    for (auto& e : env) {
        if (e.had)
            setenv(e.name, e.saved.c_str(), 1);
        else
            unsetenv(e.name);
    }
}

// ---- the read-only machine hive ----

class FakeProvider : public Provider {
public:
    // Maps a lower-case path to the names of its sub-keys as they are listed. Each sub-key needs
    // an entry of its own as well, even an empty one, because KeyExists looks at the map's keys
    // and not at the lists.
    std::map<std::string, std::vector<std::string>> keys = {
        {"", {"One", "Two"}}, {"one", {}}, {"two", {"Deep"}}, {"two\\deep", {}}};
    static std::string Lower(std::string_view s) {
        std::string r(s);
        // The cast to unsigned char is needed because tolower is undefined for negative values,
        // which bytes above 127 can be where char is signed.
        for (auto& c : r) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
        return r;
    }
    bool KeyExists(std::string_view path) override { return keys.count(Lower(path)) > 0; }
    std::vector<std::string> SubKeys(std::string_view path) override {
        // Uses find and not the [] operator, which would insert an unknown path and make KeyExists
        // report it from then on.
        auto it = keys.find(Lower(path));
        return it == keys.end() ? std::vector<std::string>{} : it->second;
    }
    // One key alone has values. GetValue is not overridden, so single lookups go through the base
    // class, which searches this list.
    std::vector<Value> Values(std::string_view path) override {
        if (Lower(path) != "one") return {};
        return {{"Text", REG_SZ, Sz("hello")}, {"Number", REG_DWORD, {42, 0, 0, 0}}};
    }
};

class MachineHiveTest : public regtest::FreshStore {
protected:
    void SetUp() override {
        FreshStore::SetUp();
        // The two mount points share just their first component, so the keys above them have to be
        // merged into one "Software" with two sub-keys.
        ASSERT_TRUE(RegisterProvider(HKEY_LOCAL_MACHINE, "Software\\Kestrabel Test\\Data", std::make_shared<FakeProvider>()));
        ASSERT_TRUE(RegisterProvider(HKEY_LOCAL_MACHINE, "Software\\Other\\Mount", std::make_shared<FakeProvider>()));
    }
    void TearDown() override {
        // One test unmounts this path itself, so unmounting a path that is no longer mounted has
        // to be harmless.
        UnregisterProvider(HKEY_LOCAL_MACHINE, "Software\\Kestrabel Test\\Data");
        UnregisterProvider(HKEY_LOCAL_MACHINE, "Software\\Other\\Mount");
        FreshStore::TearDown();
    }
};

// Reads through the mount, then the keys above it, and finally unmounts it while a handle into it
// is still open.
TEST_F(MachineHiveTest, ProviderServesKeysAndValues) {
    EXPECT_FALSE(RegisterProvider(HKEY_CURRENT_USER, "Software\\X", std::make_shared<FakeProvider>()));

    HKey one = Open(HKEY_LOCAL_MACHINE, "software\\KESTRABEL TEST\\data\\ONE");
    ValueType type = 0;
    std::uint32_t size = 0;
    ASSERT_EQ(QueryValue(one, "text", &type, nullptr, &size), ERROR_SUCCESS);
    EXPECT_EQ(type, REG_SZ);
    EXPECT_EQ(size, 6u);
    std::vector<std::uint8_t> data;
    ASSERT_EQ(QueryValue(one, "Number", &type, &data), ERROR_SUCCESS);
    EXPECT_EQ(data, (std::vector<std::uint8_t>{42, 0, 0, 0}));
    EXPECT_EQ(QueryValue(one, "Missing", &type, &data), ERROR_FILE_NOT_FOUND);
    EXPECT_EQ(ValueNames(one), (std::vector<std::string>{"Text", "Number"}));
    KeyInfo info;
    ASSERT_EQ(QueryInfoKey(one, &info), ERROR_SUCCESS);
    EXPECT_EQ(info.values, 2u);
    // The two sixes come from different values: "Number" is the longest name, while "hello" with
    // its NUL is the longest data.
    EXPECT_EQ(info.maxValueNameLen, 6u);
    EXPECT_EQ(info.maxValueLen, 6u);

    EXPECT_EQ(SubKeys(Open(HKEY_LOCAL_MACHINE, "Software\\Kestrabel Test\\Data")),
              (std::vector<std::string>{"One", "Two"}));
    HKey two = Open(HKEY_LOCAL_MACHINE, "Software\\Kestrabel Test\\Data\\Two");
    EXPECT_EQ(SubKeys(two), std::vector<std::string>{"Deep"});
    // Opens relative to a handle inside the mount, so the provider must receive the joined path
    // "two\deep" in some spelling.
    Open(two, "deep");
    // Keys above the mount points exist and list them.
    EXPECT_EQ(SubKeys(Open(HKEY_LOCAL_MACHINE, "Software")), (std::vector<std::string>{"Kestrabel Test", "Other"}));
    // Both mounts lie below "Software", which must be listed once and not once per mount.
    EXPECT_EQ(SubKeys(Open(HKEY_LOCAL_MACHINE, "")), std::vector<std::string>{"Software"});
    EXPECT_TRUE(ValueNames(Open(HKEY_LOCAL_MACHINE, "Software\\Kestrabel Test")).empty());

    HKey k{};
    EXPECT_EQ(OpenKey(HKEY_LOCAL_MACHINE, "Software\\Kestrabel Test\\Data\\Three", KEY_READ, &k), ERROR_FILE_NOT_FOUND);
    EXPECT_EQ(OpenKey(HKEY_LOCAL_MACHINE, "Software\\Nobody", KEY_READ, &k), ERROR_FILE_NOT_FOUND);
    // The machine hive is not in the store: a user key of the same path is a different key.
    Create("Software\\Kestrabel Test\\Data\\Three");
    EXPECT_EQ(OpenKey(HKEY_LOCAL_MACHINE, "Software\\Kestrabel Test\\Data\\Three", KEY_READ, &k), ERROR_FILE_NOT_FOUND);

    UnregisterProvider(HKEY_LOCAL_MACHINE, "Software\\Kestrabel Test\\Data");
    EXPECT_EQ(OpenKey(HKEY_LOCAL_MACHINE, "Software\\Kestrabel Test\\Data\\One", KEY_READ, &k), ERROR_FILE_NOT_FOUND);
    // The handle was opened before the unmount. It reports its key as deleted, not the handle as
    // invalid.
    EXPECT_EQ(QueryValue(one, "Text", &type, &data), ERROR_KEY_DELETED);
}

TEST_F(MachineHiveTest, WritesAreRefused) {
    const std::string path = "Software\\Kestrabel Test\\Data\\One";
    HKey k{};
    // The key exists and can be read, so the refusal comes from the write rights requested: it
    // happens at opening and not at the first write.
    EXPECT_EQ(OpenKey(HKEY_LOCAL_MACHINE, path, KEY_ALL_ACCESS, &k), ERROR_ACCESS_DENIED);
    EXPECT_EQ(OpenKey(HKEY_LOCAL_MACHINE, path, KEY_SET_VALUE, &k), ERROR_ACCESS_DENIED);
    EXPECT_EQ(CreateKey(HKEY_LOCAL_MACHINE, path, KEY_ALL_ACCESS, &k), ERROR_ACCESS_DENIED);
    EXPECT_EQ(CreateKey(HKEY_LOCAL_MACHINE, "Software\\Kestrabel", KEY_ALL_ACCESS, &k), ERROR_ACCESS_DENIED);
    // Read access does not help when the key is missing, since the call would have to create it.
    // The answer is therefore access denied and not file not found.
    EXPECT_EQ(CreateKey(HKEY_LOCAL_MACHINE, "Software\\Kestrabel", KEY_READ, &k), ERROR_ACCESS_DENIED);
    EXPECT_EQ(DeleteKey(HKEY_LOCAL_MACHINE, path), ERROR_ACCESS_DENIED);
    EXPECT_EQ(SetValue(HKEY_LOCAL_MACHINE, "x", REG_SZ, "", 1), ERROR_ACCESS_DENIED);

    HKey ro = Open(HKEY_LOCAL_MACHINE, path);
    EXPECT_EQ(SetValue(ro, "Text", REG_SZ, "", 1), ERROR_ACCESS_DENIED);
    EXPECT_EQ(DeleteValue(ro, "Text"), ERROR_ACCESS_DENIED);
    EXPECT_EQ(CreateKey(ro, "Sub", KEY_ALL_ACCESS, &k), ERROR_ACCESS_DENIED);
    EXPECT_EQ(DeleteKey(ro, ""), ERROR_ACCESS_DENIED);
    // An existing machine key may be "created" for reading, as on Windows.
    Disposition d{};
    ASSERT_EQ(CreateKey(HKEY_LOCAL_MACHINE, path, KEY_READ, &k, &d), ERROR_SUCCESS);
    open_.push_back(k);
    EXPECT_EQ(d, Disposition::OpenedExistingKey);
    std::vector<std::uint8_t> data;
    // After all the refused calls the value still has its first content.
    ASSERT_EQ(QueryValue(ro, "Text", nullptr, &data), ERROR_SUCCESS);
    EXPECT_EQ(data, Sz("hello"));
}

}  // namespace
