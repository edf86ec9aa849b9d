// The settings store over the registry layer. The tests with more than one
// process start this executable again with KB_CORE_REGISTRY_CHILD set; the
// child does its job while static objects are initialised and exits.
#include <gtest/gtest.h>

#include "platform/testing/ChildProcess.h"

#include <chrono>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <thread>

#include "app/core/modRegistry.h"
#include "platform/oleaut/RuntimeError.h"
#include "platform/oleaut/Variant.h"
#include "platform/oleaut/Locale.h"
#include "platform/oleaut/OleDate.h"
#include "platform/registry/Registry.h"
#include "platform/testing/TestHome.h"
#include "platform/testing/TestSupport.h"


namespace {

// Empty fields inside the text are kept, so "a||b" gives three parts. A trailing empty field is
// lost, "a|b|" giving two, because getline stops at the end of the stream; an empty text gives no
// parts.
std::vector<std::string> SplitAt(const std::string& s, char sep) {
    std::vector<std::string> out;
    std::stringstream ss(s);
    std::string part;
    while (std::getline(ss, part, sep)) out.push_back(part);
    return out;
}

// "read|app|section|key|text": exits 0 when the setting reads as text.
// "write|app|section|count|go file": waits for the go file, then saves count
// values Value0… into the section and as many into section "Shared", one call each.
int ChildJob(const std::string& job) {
    // The field count is checked with the verb, so a job whose texts contain the separator is
    // refused with 2. The other exit codes tell the parent what went wrong: 3 no go file in time,
    // 4 or 5 a failed save, 7 a different text.
    auto f = SplitAt(job, '|');
    if (f.size() == 5 && f[0] == "read") return modRegistry::GetRegSetting(f[1], f[2], f[3], "<none>") == f[4] ? 0 : 7;
    if (f.size() == 5 && f[0] == "write") {
        // The limit keeps a child from waiting forever when its parent stops before creating the
        // go file. A steady clock is used so that a change of the system time does not alter the
        // wait.
        auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
        while (!std::filesystem::exists(f[4])) {
            if (std::chrono::steady_clock::now() > deadline) return 3;
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
        int count = std::stoi(f[3]);
        for (int i = 0; i < count; ++i) {
            // The section name is part of the text, as in "P1-0". It also serves as the value name
            // in "Shared", so two writers with different sections do not overwrite each other
            // there.
            std::string value = f[2] + "-" + std::to_string(i);
            if (!modRegistry::SaveRegSetting(f[1], f[2], "Value" + std::to_string(i), Variant(value))) return 4;
            if (!modRegistry::SaveRegSetting(f[1], "Shared", value, Variant(value))) return 5;
        }
        // Closed explicitly because the process leaves through _Exit, which runs no destructors or
        // exit handlers.
        reg::CloseStore();
        return 0;
    }
    return 2;
}

// In the parent the variable is not set and the result is 0. In a child the initialiser does not
// return, so the child does not go on to run the tests itself.
const int kChildStatus = [] {
    const char* job = std::getenv("KB_CORE_REGISTRY_CHILD");
    if (!job) return 0;
    std::_Exit(ChildJob(job));
}();

pid_t Spawn(const std::string& job) { return testsupport::SpawnSelf("KB_CORE_REGISTRY_CHILD", job); }
int Wait(pid_t pid) { return testsupport::WaitChild(pid); }

// Values are added without keys; the names Item1, Item2 and so on come from SaveRegSection when
// the collection is stored.
CollectionRef Items(std::initializer_list<Variant> values) {
    auto col = std::make_shared<Collection>();
    for (const Variant& v : values) col->Add(v);
    return col;
}

// Raw access to what the store holds.
struct RawKey {
    reg::HKey h{};
    bool ok = false;
    explicit RawKey(const std::string& path, bool create = false) {
        // Without create, an absent key leaves ok false and the tree unchanged. The tests use
        // create to set up keys that the settings functions did not make.
        ok = (create ? reg::CreateKey(reg::HKEY_CURRENT_USER, path, reg::KEY_ALL_ACCESS, &h)
                     : reg::OpenKey(reg::HKEY_CURRENT_USER, path, reg::KEY_ALL_ACCESS, &h)) == reg::ERROR_SUCCESS;
    }
    // The object owns its handle and closes it only if the open succeeded. Tests put it in a block
    // of its own when the key should be closed before the code under test runs.
    ~RawKey() {
        if (ok) reg::CloseKey(h);
    }
    std::vector<std::string> ValueNames() const {
        std::vector<std::string> names;
        std::string name;
        // Enumeration goes by index from 0 until the first status other than success, so names
        // arrive in the order the store lists them.
        for (std::uint32_t i = 0; reg::EnumValue(h, i, &name, nullptr, nullptr) == reg::ERROR_SUCCESS; ++i)
            names.push_back(name);
        return names;
    }
    // Hands back the stored bytes unchanged, including the closing NUL of a text, which is why
    // expected values spell it out. On failure data keeps its old content.
    bool Get(const std::string& name, reg::ValueType& type, std::string& data) const {
        std::vector<std::uint8_t> bytes;
        if (reg::QueryValue(h, name, &type, &bytes) != reg::ERROR_SUCCESS) return false;
        data.assign(bytes.begin(), bytes.end());
        return true;
    }
    // The size is passed as it is and no NUL is added, so callers build texts with an explicit
    // length, such as std::string("1\0", 2). The assertion leaves only this helper when it fails;
    // the calling test goes on.
    void Set(const std::string& name, reg::ValueType type, const std::string& data) const {
        ASSERT_EQ(reg::SetValue(h, name, type, data.data(), static_cast<std::uint32_t>(data.size())),
                  reg::ERROR_SUCCESS);
    }
};

// Each test works under an application name of its own.
class modRegistryTest : public ::testing::Test {
protected:
    void SetUp() override {
        // The test name makes the key, for example RegTest_DeleteRegSetting, so tests do not see
        // each other's values and can run in any order.
        app_ = std::string("RegTest_") + ::testing::UnitTest::GetInstance()->current_test_info()->name();
    }
    std::string Key(const std::string& section) const { return modRegistry::SettingsKeyPath(app_, section); }
    std::string app_;
};

TEST_F(modRegistryTest, SettingsKeyPath) {
    // An empty application name falls back on a built-in one, and an empty section yields the
    // application key without a trailing backslash.
    EXPECT_EQ(modRegistry::SettingsKeyPath("", "Settings"), "Software\\Pendrova\\Kestrabel\\Settings");
    EXPECT_EQ(modRegistry::SettingsKeyPath("Other", ""), "Software\\Pendrova\\Other");
}

TEST_F(modRegistryTest, SettingsAreTextsInUtf8) {
    EXPECT_TRUE(modRegistry::SaveRegSetting(app_, "Settings", "Flag", Variant(true)));
    EXPECT_TRUE(modRegistry::SaveRegSetting(app_, "Settings", "Digits", Variant(int32_t(3))));
    EXPECT_TRUE(modRegistry::SaveRegSetting(app_, "Settings", "Ratio", Variant(1.5)));
    EXPECT_TRUE(modRegistry::SaveRegSetting(app_, "Settings", "City", Variant("Zürich")));
    // Saved as "Flag" and read as "flag": value names ignore case. The boolean comes back as the
    // word, not as a number.
    EXPECT_EQ(modRegistry::GetRegSetting(app_, "Settings", "flag", "x"), "True");
    EXPECT_EQ(modRegistry::GetRegSetting(app_, "Settings", "Digits"), "3");
    EXPECT_EQ(modRegistry::GetRegSetting(app_, "Settings", "Ratio"), "1.5");
    RawKey k(Key("Settings"));
    ASSERT_TRUE(k.ok);
    reg::ValueType type = 0;
    std::string data;
    ASSERT_TRUE(k.Get("City", type, data));
    EXPECT_EQ(type, reg::REG_SZ);
    // Seven bytes of UTF-8, with ü taking two, plus the closing NUL make 8.
    EXPECT_EQ(data, std::string("Z\xC3\xBCrich\0", 8));
    // Null has no text form, and this raises an error where other failures return false.
    EXPECT_THROW(modRegistry::SaveRegSetting(app_, "Settings", "Nothing", Variant::Null()), RuntimeError);
}

TEST_F(modRegistryTest, MissingAndEmptySettingsReadAsTheDefault) {
    EXPECT_EQ(modRegistry::GetRegSetting(app_, "Settings", "Missing", "dflt"), "dflt");
    EXPECT_TRUE(modRegistry::SaveRegSetting(app_, "Settings", "Empty", Variant("")));
    // A stored empty text cannot be told apart from a missing setting through this call; a caller
    // that needs the difference has to look at the raw value.
    EXPECT_EQ(modRegistry::GetRegSetting(app_, "Settings", "Empty", "dflt"), "dflt");
    EXPECT_EQ(modRegistry::GetRegSetting(app_, "NoSection", "Missing", "dflt"), "dflt");
    // The text ends at its first NUL.
    RawKey k(Key("Settings"));
    // Six bytes with a NUL in the middle: reading stops after "ab", although the store holds the
    // rest.
    k.Set("Nul", reg::REG_SZ, std::string("ab\0cd\0", 6));
    EXPECT_EQ(modRegistry::GetRegSetting(app_, "Settings", "Nul"), "ab");
}

TEST_F(modRegistryTest, StarNamesTheDefaultValue) {
    EXPECT_TRUE(modRegistry::SaveRegSetting(app_, "Section", "*", Variant("default text")));
    RawKey k(Key("Section"));
    reg::ValueType type = 0;
    std::string data;
    // The registry's default value has the empty name, so "*" is translated and is not stored
    // under that character.
    ASSERT_TRUE(k.Get("", type, data));
    EXPECT_EQ(data, std::string("default text\0", 13));
    // Changed behind the settings functions to show that reading "*" goes to this same value.
    k.Set("", reg::REG_SZ, std::string("changed\0", 8));
    EXPECT_EQ(modRegistry::GetRegSetting(app_, "Section", "*"), "changed");
    EXPECT_TRUE(modRegistry::DeleteRegSetting(app_, "Section", "*"));
    // The key itself is still open and present; only its default value is gone.
    EXPECT_FALSE(k.Get("", type, data));
}

TEST_F(modRegistryTest, DeleteRegSetting) {
    modRegistry::SaveRegSetting(app_, "ZentraSettings", "Password", Variant("secret"));
    EXPECT_TRUE(modRegistry::DeleteRegSetting(app_, "ZentraSettings", "Password"));
    EXPECT_EQ(modRegistry::GetRegSetting(app_, "ZentraSettings", "Password", "none"), "none");
    // The second call finds nothing to delete and reports false, as does a section that does not
    // exist.
    EXPECT_FALSE(modRegistry::DeleteRegSetting(app_, "ZentraSettings", "Password"));
    EXPECT_FALSE(modRegistry::DeleteRegSetting(app_, "NoSuchSection", "Password"));
}

TEST_F(modRegistryTest, TwelveItemsReadBackInOrder) {
    auto items = std::make_shared<Collection>();
    // Twelve items are enough to expose sorting by name, which would put Item10 to Item12 directly
    // after Item1.
    for (int i = 1; i <= 12; ++i) items->Add(Variant("file" + std::to_string(i) + ".gtl"));
    EXPECT_TRUE(modRegistry::SaveRegSection(app_, "RecentFiles", items));
    auto back = modRegistry::GetRegSection(app_, "RecentFiles", vtString);
    ASSERT_EQ(back->Count(), 12);
    for (long i = 1; i <= 12; ++i) {
        EXPECT_EQ(back->KeyAt(i), "Item" + std::to_string(i));
        EXPECT_EQ(back->Item(i).ToString(), "file" + std::to_string(i) + ".gtl");
    }
    // Lookup by key ignores case as well.
    EXPECT_EQ(back->Item("ITEM10").ToString(), "file10.gtl");
}

TEST_F(modRegistryTest, ThreeSavedOverFiveLeaveExactlyThree) {
    // Five names are stored first so that Item4 and Item5 would show up if the second save only
    // overwrote what it needs.
    modRegistry::SaveRegSection(app_, "VisibleProperties", Items({"a", "b", "c", "d", "e"}));
    EXPECT_TRUE(modRegistry::SaveRegSection(app_, "VisibleProperties", Items({"x", "y", "z"})));
    RawKey k(Key("VisibleProperties"));
    // Read from the raw key, so leftovers of a type the section reader passes over would be
    // noticed too.
    EXPECT_EQ(k.ValueNames(), (std::vector<std::string>{"Item1", "Item2", "Item3"}));
    auto back = modRegistry::GetRegSection(app_, "VisibleProperties");
    ASSERT_EQ(back->Count(), 3);
    EXPECT_EQ(back->Item(3).ToString(), "z");
    // An empty collection leaves an empty section.
    EXPECT_TRUE(modRegistry::SaveRegSection(app_, "VisibleProperties", std::make_shared<Collection>()));
    EXPECT_EQ(modRegistry::GetRegSection(app_, "VisibleProperties")->Count(), 0);
}

TEST_F(modRegistryTest, SaveRegSectionWritesTheRestAfterAFailure) {
    auto obj = std::make_shared<Object>();
    // The object has no text form. Its place is skipped but the numbering goes on, so "c" is
    // stored as Item3, and the result is false although two values were written.
    EXPECT_FALSE(modRegistry::SaveRegSection(app_, "Mixed", Items({"a", Variant(obj), "c"})));
    auto back = modRegistry::GetRegSection(app_, "Mixed");
    ASSERT_EQ(back->Count(), 2);
    EXPECT_EQ(back->KeyAt(1), "Item1");
    EXPECT_EQ(back->KeyAt(2), "Item3");
    // A null collection is refused with false, unlike the empty one, which clears the section and
    // succeeds.
    EXPECT_FALSE(modRegistry::SaveRegSection(app_, "Mixed", nullptr));
}

TEST_F(modRegistryTest, GetRegSectionConvertsByTypeCode) {
    {
        // The section is written raw to hold what a save would not produce, such as a number typed
        // value. The block closes the key before the reads.
        RawKey k(Key("Numbers"), true);
        k.Set("Item1", reg::REG_SZ, std::string("1\0", 2));
        k.Set("Item2", reg::REG_SZ, std::string("abc\0", 4));
        k.Set("Item3", reg::REG_SZ, std::string("3\0", 2));
        k.Set("Item4", reg::REG_DWORD, std::string("\x04\0\0\0", 4));  // not text: passed over
    }
    auto longs = modRegistry::GetRegSection(app_, "Numbers", vtLong);
    // "abc" does not convert to a Long and is left out without an error, so two remain out of
    // three texts.
    ASSERT_EQ(longs->Count(), 2);
    EXPECT_EQ(longs->Item(1).Type(), vtLong);
    // Entries keep their stored names, so Item3 is still found by key although it is now second in
    // position.
    EXPECT_EQ(longs->Item("Item3").RawInt32(), 3);
    EXPECT_EQ(modRegistry::GetRegSection(app_, "Numbers", vtString)->Count(), 3);
    EXPECT_EQ(modRegistry::GetRegSection(app_, "Numbers", 17)->Count(), 0);  // not a settings type code
    EXPECT_EQ(modRegistry::GetRegSection(app_, "Missing", vtString)->Count(), 0);
}

TEST_F(modRegistryTest, DelimitedLists) {
    // Each item is followed by the delimiter and the last delimiter is then cut: "a,b," becomes
    // "a,b". The cut needs a text longer than the delimiter, so a single empty item stays as ",".
    struct Row {
        CollectionRef items;
        std::string delimiter;
        std::string stored;
    } rows[] = {
        {std::make_shared<Collection>(), ",", ""},
        {Items({""}), ",", ","},  // not longer than the delimiter: nothing is cut
        {Items({"a", "b"}), ",", "a,b"},
        {Items({Variant(int32_t(1)), Variant(true), Variant(2.5)}), "||", "1||True||2.5"},
    };
    for (const Row& r : rows) {
        EXPECT_TRUE(modRegistry::SaveRegList(app_, "Lists", "List", r.items, r.delimiter));
        RawKey k(Key("Lists"));
        reg::ValueType type = 0;
        std::string data;
        // Read raw because GetRegSetting would answer the empty list of the first row with its
        // default.
        ASSERT_TRUE(k.Get("List", type, data));
        EXPECT_EQ(data, r.stored + std::string(1, '\0'));
    }
}

TEST_F(modRegistryTest, GetRegListKeepsEmptyElements) {
    modRegistry::SaveRegSetting(app_, "Lists", "Days", Variant("1,,3"));
    auto texts = modRegistry::GetRegList(app_, "Lists", "Days", vtString, ",");
    ASSERT_EQ(texts->Count(), 3);
    EXPECT_EQ(texts->Item(1).ToString(), "1");
    EXPECT_EQ(texts->Item(2).ToString(), "");
    EXPECT_EQ(texts->Item(3).ToString(), "3");
    auto numbers = modRegistry::GetRegList(app_, "Lists", "Days", vtInteger, ",");
    ASSERT_EQ(numbers->Count(), 2);  // the empty element does not convert
    // With the empty element dropped, "3" moves up to position 2, so positions in a converted list
    // need not match those in the stored text.
    EXPECT_EQ(numbers->Item(2).RawInt16(), 3);
    EXPECT_EQ(modRegistry::GetRegList(app_, "Lists", "Missing", vtString, ",")->Count(), 0);

    // Written and read back with a delimiter of several characters.
    modRegistry::SaveRegList(app_, "Lists", "Colors", Items({"255", "65280", "0"}), "; ");
    // The whole delimiter "; " is matched; splitting at the semicolon alone would leave a space
    // before each later number.
    auto colors = modRegistry::GetRegList(app_, "Lists", "Colors", vtLong, "; ");
    ASSERT_EQ(colors->Count(), 3);
    EXPECT_EQ(colors->Item(2).RawInt32(), 65280);
}

// Values are stored in the text form of the user's locale and read back by the
// type codes of the section reader with the same rules.
TEST_F(modRegistryTest, TextFormsFollowTheLocaleAndReadBackByTypeCode) {
    // Whole days plus a fraction of a day; the row with the date alone shows that no time is
    // written at midnight.
    const double when = oledate::DateSerial(2005, 1, 31) + oledate::TimeSerial(18, 30, 5);
    struct Row {
        Variant value;
        int typeCode;
        const char* us;
        const char* de;
    } rows[] = {
        {Variant(true), vtBoolean, "True", "True"},
        {Variant(false), vtBoolean, "False", "False"},
        {Variant(int16_t(-7)), vtInteger, "-7", "-7"},
        {Variant(int32_t(123456)), vtLong, "123456", "123456"},
        {Variant(1.5f), vtSingle, "1.5", "1,5"},
        {Variant(-1234.5678), vtDouble, "-1234.5678", "-1234,5678"},
        {Variant(Currency::FromDouble(12.3456)), vtCurrency, "12.3456", "12,3456"},
        {Variant::Date(when), vtDate, "1/31/2005 6:30:05 PM", "31.01.2005 18:30:05"},
        {Variant::Date(oledate::DateSerial(2005, 1, 31)), vtDate, "1/31/2005", "31.01.2005"},
        {Variant("Zürich; a,b"), vtString, "Zürich; a,b", "Zürich; a,b"},
    };
    for (const char* locale : {"en_US", "de_DE"}) {
        // The guard covers both saving and reading, since "1,5" only converts back to 1.5 under
        // the rules that wrote it.
        testsupport::LocaleGuard guard(locale);
        const bool german = std::string(locale) == "de_DE";
        // One section per locale, so the second pass cannot pass on texts left by the first.
        const std::string section = std::string("Forms_") + locale;
        long n = 0;
        for (const Row& r : rows) {
            std::string name = "Item" + std::to_string(++n);
            ASSERT_TRUE(modRegistry::SaveRegSetting(app_, section, name, r.value));
            EXPECT_EQ(modRegistry::GetRegSetting(app_, section, name), german ? r.de : r.us) << locale << " " << name;
        }
        // The section is read again for each row with that row's type code. Rows that do not fit
        // the type are missing from the result, so the value is looked up by name and not by
        // position.
        for (long i = 1; i <= n; ++i) {
            const Row& r = rows[i - 1];
            auto back = modRegistry::GetRegSection(app_, section, r.typeCode);
            ASSERT_TRUE(back->Exists("Item" + std::to_string(i))) << locale << " row " << i;
            const Variant& v = back->Item("Item" + std::to_string(i));
            EXPECT_EQ(v.Type(), r.typeCode) << locale << " row " << i;
            // Compared with the original value, so the text form must lose nothing, including all
            // four decimals of the currency amount.
            EXPECT_TRUE(v == r.value) << locale << " row " << i << ": " << v.ToString();
        }
    }
}

TEST_F(modRegistryTest, GetRegListTakesEveryArrayTypeCode) {
    modRegistry::SaveRegSetting(app_, "Lists", "Widths", Variant("1,255,256,-1,x"));
    auto bytes = modRegistry::GetRegList(app_, "Lists", "Widths", vtByte, ",");
    // A Byte holds 0 to 255, so 255 is the last number accepted and 256 is left out, not wrapped
    // round.
    ASSERT_EQ(bytes->Count(), 2);  // 256, -1 and x do not convert
    EXPECT_EQ(bytes->Item(2).Type(), vtByte);
    EXPECT_EQ(bytes->Item(2).ToInt32(), 255);
    // Type code 12 converts nothing, so even "x" is kept and all five elements return.
    auto raw = modRegistry::GetRegList(app_, "Lists", "Widths", 12, ",");
    ASSERT_EQ(raw->Count(), 5);
    EXPECT_EQ(raw->Item(5).ToString(), "x");
    auto decimals = modRegistry::GetRegList(app_, "Lists", "Widths", vtDecimal, ",");
    // Decimal accepts 256 and -1 as well; only "x" falls out.
    ASSERT_EQ(decimals->Count(), 4);
    EXPECT_EQ(decimals->Item(4).Type(), vtDecimal);
    EXPECT_EQ(modRegistry::GetRegList(app_, "Lists", "Widths", 9, ",")->Count(), 0);  // no type code
}

TEST_F(modRegistryTest, DeleteRegKeyTreeRemovesEveryLevel) {
    // Siblings and a chain of five levels, so a delete that handles only direct sub-keys would
    // fail. Each key is made in one call, together with its missing parents.
    for (const char* sub : {"A\\B\\C", "A\\B2", "D", "E\\F\\G\\H\\I"}) {
        RawKey k(Key("Tree\\") + sub, true);
        k.Set("v", reg::REG_SZ, std::string("x\0", 2));
    }
    // A value directly on the section, next to its sub-keys, goes with the tree; the section
    // "Kept" beside it must stay.
    modRegistry::SaveRegSetting(app_, "Tree", "top", Variant("x"));
    modRegistry::SaveRegSetting(app_, "Kept", "k", Variant("x"));
    EXPECT_TRUE(modRegistry::DeleteRegKeyTree(app_, "Tree"));
    EXPECT_FALSE(modRegistry::RegKeyExists(reg::HKEY_CURRENT_USER, Key("Tree")));
    EXPECT_TRUE(modRegistry::RegKeyExists(reg::HKEY_CURRENT_USER, Key("Kept")));
    EXPECT_FALSE(modRegistry::DeleteRegKeyTree(app_, "Tree"));  // gone already
}

TEST_F(modRegistryTest, EnumRegSubkeysInWriteOrder) {
    // Mixed case and unsorted, so both alphabetical sorting and a change of case would show.
    for (const char* sub : {"Zeta", "alpha", "Mid"}) RawKey k(Key("Parent\\") + sub, true);
    CollectionRef names;
    EXPECT_TRUE(modRegistry::EnumRegSubkeys(reg::HKEY_CURRENT_USER, Key("Parent"), names));
    ASSERT_TRUE(names);
    ASSERT_EQ(names->Count(), 3);
    EXPECT_EQ(names->Item(1).ToString(), "Zeta");
    EXPECT_EQ(names->Item(2).ToString(), "alpha");
    EXPECT_EQ(names->Item(3).ToString(), "Mid");

    CollectionRef leaf;
    // False covers two cases: a key without sub-keys, and one that cannot be opened. The
    // collection argument tells them apart.
    EXPECT_FALSE(modRegistry::EnumRegSubkeys(reg::HKEY_CURRENT_USER, Key("Parent\\Mid"), leaf));
    ASSERT_TRUE(leaf);  // opened: a new empty collection
    EXPECT_EQ(leaf->Count(), 0);
    // Both names refer to one collection, so the comparison below is of pointers and shows whether
    // the argument was replaced.
    CollectionRef kept = names;
    EXPECT_FALSE(modRegistry::EnumRegSubkeys(reg::HKEY_CURRENT_USER, Key("Nowhere"), kept));
    EXPECT_EQ(kept, names);  // not opened: untouched
}

TEST_F(modRegistryTest, EnumRegValuesAddsTextValues) {
    {
        RawKey k(Key("Values"), true);
        k.Set("One", reg::REG_SZ, std::string("1\0", 2));
        k.Set("Bin", reg::REG_BINARY, "xyz");
        // Six bytes with text after the NUL; only "2" counts.
        k.Set("Two", reg::REG_SZ, std::string("2\0junk", 6));
    }
    // Starts with one entry to show that names are appended to what the caller passes in. That
    // makes three names against two values.
    auto names = Items({"earlier"});
    auto values = std::make_shared<Collection>();
    EXPECT_TRUE(modRegistry::EnumRegValues(reg::HKEY_CURRENT_USER, Key("Values"), names, values));
    ASSERT_EQ(names->Count(), 3);
    EXPECT_EQ(names->Item(2).ToString(), "One");
    EXPECT_EQ(names->Item(3).ToString(), "Two");
    ASSERT_EQ(values->Count(), 2);
    // Each value is keyed by its name, again without regard to case.
    EXPECT_EQ(values->Item("two").ToString(), "2");
    EXPECT_FALSE(modRegistry::EnumRegValues(reg::HKEY_CURRENT_USER, Key("Nowhere"), names, values));
}

TEST_F(modRegistryTest, ReadRegValueByType) {
    RawKey k(Key("Raw"), true);
    k.Set("Sz", reg::REG_SZ, std::string("text\0", 5));
    k.Set("Expand", reg::REG_EXPAND_SZ, std::string("%HOME%\\x\0", 9));
    k.Set("Multi", reg::REG_MULTI_SZ, std::string("a\0b\0\0", 5));
    // Four little-endian bytes, 0xFFFFFFFE, which read as a signed Long give -2.
    k.Set("Dword", reg::REG_DWORD, std::string("\xFE\xFF\xFF\xFF", 4));
    std::string blob;
    // Bytes 1 to 44, each one more than its index, so a shifted array would be noticed.
    for (int i = 0; i < 44; ++i) blob += static_cast<char>(i + 1);
    k.Set("Blob", reg::REG_BINARY, blob);

    Variant v;
    ASSERT_TRUE(modRegistry::ReadRegValue(reg::HKEY_CURRENT_USER, Key("Raw"), "Sz", v));
    EXPECT_EQ(v.Type(), vtString);
    EXPECT_EQ(v.ToString(), "text");
    ASSERT_TRUE(modRegistry::ReadRegValue(reg::HKEY_CURRENT_USER, Key("Raw"), "Expand", v));
    EXPECT_EQ(v.ToString(), "%HOME%\\x");  // not expanded
    ASSERT_TRUE(modRegistry::ReadRegValue(reg::HKEY_CURRENT_USER, Key("Raw"), "Multi", v));
    // Of the two closing NULs one is removed: five stored bytes give a text of four, with the
    // separators still inside.
    EXPECT_EQ(v.ToString(), std::string("a\0b\0", 4));
    ASSERT_TRUE(modRegistry::ReadRegValue(reg::HKEY_CURRENT_USER, Key("Raw"), "Dword", v));
    EXPECT_EQ(v.Type(), vtLong);
    EXPECT_EQ(v.RawInt32(), -2);
    ASSERT_TRUE(modRegistry::ReadRegValue(reg::HKEY_CURRENT_USER, Key("Raw"), "Blob", v));
    ASSERT_TRUE(v.IsArray());
    const SafeArrayRef& arr = v.RawArray();
    EXPECT_EQ(arr->LBound(), 0);
    // The upper bound equals the byte count, so the array has 45 elements for 44 bytes and the
    // extra last one is 0. Code that loops to UBound reads this additional element.
    EXPECT_EQ(arr->UBound(), 44);
    EXPECT_EQ(arr->At(0).ToByte(), 1);
    EXPECT_EQ(arr->At(43).ToByte(), 44);
    EXPECT_EQ(arr->At(44).ToByte(), 0);

    // Filled beforehand because a failed read must leave the caller's Variant as it was, so a
    // default can be put there first.
    Variant untouched("same");
    EXPECT_FALSE(modRegistry::ReadRegValue(reg::HKEY_CURRENT_USER, Key("Raw"), "Missing", untouched));
    EXPECT_FALSE(modRegistry::ReadRegValue(reg::HKEY_CURRENT_USER, Key("NoKey"), "Sz", untouched));
    EXPECT_EQ(untouched.ToString(), "same");
}

TEST_F(modRegistryTest, KeysExistAndDelete) {
    // The temporary closes its handle at once, so only the keys remain: Exists and its sub-key
    // Leaf.
    RawKey(Key("Exists\\Leaf"), true);
    EXPECT_TRUE(modRegistry::RegKeyExists(reg::HKEY_CURRENT_USER, Key("Exists")));
    // Unlike DeleteRegKeyTree, this call does not go down into sub-keys; the leaf has to be
    // deleted first.
    EXPECT_FALSE(modRegistry::DeleteRegKey(reg::HKEY_CURRENT_USER, Key("Exists")));  // has a sub-key
    EXPECT_TRUE(modRegistry::DeleteRegKey(reg::HKEY_CURRENT_USER, Key("Exists\\Leaf")));
    EXPECT_FALSE(modRegistry::RegKeyExists(reg::HKEY_CURRENT_USER, Key("Exists\\Leaf")));
    EXPECT_TRUE(modRegistry::IsWinNT());
}

TEST_F(modRegistryTest, MigrationCopiesTextValuesOnlyOnce) {
    const std::string old = "Software\\VB and VBA Program Settings\\" + app_;
    {
        // The block builds one value for each rule: two sections with texts to copy, and a binary
        // value, a value outside any section and a key below a section, which are to be left out.
        RawKey a(old + "\\Settings", true);
        a.Set("DisplayDigits", reg::REG_SZ, std::string("3\0", 2));
        a.Set("Binary", reg::REG_BINARY, "xx");
        a.Set("AutoRefresh", reg::REG_SZ, std::string("True\0", 5));
        RawKey b(old + "\\RecentFiles", true);
        b.Set("Item1", reg::REG_SZ, std::string("C:\\a.gtl\0", 9));
        RawKey top(old, true);
        top.Set("Loose", reg::REG_SZ, std::string("no\0", 3));
        RawKey deeper(old + "\\Settings\\Deeper", true);
        deeper.Set("Hidden", reg::REG_SZ, std::string("no\0", 3));
    }
    modRegistry::MigrateOldSettings(app_);
    EXPECT_EQ(modRegistry::GetRegSetting(app_, "Settings", "DisplayDigits"), "3");
    EXPECT_EQ(modRegistry::GetRegSetting(app_, "Settings", "AutoRefresh"), "True");
    EXPECT_EQ(modRegistry::GetRegSetting(app_, "RecentFiles", "Item1"), "C:\\a.gtl");
    // The exact list shows that the binary value was not copied and that the order of the old
    // section was kept.
    EXPECT_EQ(RawKey(Key("Settings")).ValueNames(), (std::vector<std::string>{"DisplayDigits", "AutoRefresh"}));
    // An empty section name reads from the application key itself, where the loose value would
    // have ended up.
    EXPECT_EQ(modRegistry::GetRegSetting(app_, "", "Loose", "absent"), "absent");
    EXPECT_FALSE(modRegistry::RegKeyExists(reg::HKEY_CURRENT_USER, Key("Settings\\Deeper")));
    EXPECT_TRUE(modRegistry::RegKeyExists(reg::HKEY_CURRENT_USER, old + "\\Settings"));  // left as it was

    // The application key exists now: later starts copy nothing, unless forced.
    {
        // The old value changes to 5 so that a second copy could be told from the first.
        RawKey a(old + "\\Settings", true);
        a.Set("DisplayDigits", reg::REG_SZ, std::string("5\0", 2));
    }
    modRegistry::MigrateOldSettings(app_);
    EXPECT_EQ(modRegistry::GetRegSetting(app_, "Settings", "DisplayDigits"), "3");
    // The second argument forces the copy, which then overwrites the 3 already stored.
    modRegistry::MigrateOldSettings(app_, true);
    EXPECT_EQ(modRegistry::GetRegSetting(app_, "Settings", "DisplayDigits"), "5");
}

TEST_F(modRegistryTest, MigrationWithoutOlderSettingsCreatesNothing) {
    modRegistry::MigrateOldSettings(app_);
    // Creating an empty application key here would do harm: its existence is what makes later
    // starts skip the copy.
    EXPECT_FALSE(modRegistry::RegKeyExists(reg::HKEY_CURRENT_USER, Key("")));
}

TEST_F(modRegistryTest, ValuesSurviveARestartOfTheProcess) {
    // Confirms that this process took the path without a job, so the children below are started by
    // a real parent.
    ASSERT_EQ(kChildStatus, 0);
    ASSERT_TRUE(modRegistry::SaveRegSetting(app_, "Settings", "CurrentFile", Variant("/srv/ä.gtl")));
    pid_t good = Spawn("read|" + app_ + "|Settings|CurrentFile|/srv/ä.gtl");
    ASSERT_GT(good, 0);
    EXPECT_EQ(Wait(good), 0);
    // The counter-check: code 7 shows that the child did compare the text, and that the 0 above
    // was not the exit of a child that did nothing.
    pid_t bad = Spawn("read|" + app_ + "|Settings|CurrentFile|/elsewhere");
    ASSERT_GT(bad, 0);
    EXPECT_EQ(Wait(bad), 7);

    // And what a finished process wrote is here.
    std::string go = testing_home::makeTempDir("go") + "/go";
    { std::ofstream(go).put('1'); }
    // The go file exists already, so the writer starts without waiting. A count of 3 gives Value0
    // to Value2.
    pid_t writer = Spawn("write|" + app_ + "|Child|3|" + go);
    ASSERT_GT(writer, 0);
    ASSERT_EQ(Wait(writer), 0);
    // This process had the store in use before the child wrote to it, so it is closed to make the
    // next read open it again.
    reg::CloseStore();
    EXPECT_EQ(modRegistry::GetRegSetting(app_, "Child", "Value2"), "Child-2");
}

TEST_F(modRegistryTest, TwoProcessesWritingAtOnceLoseNothing) {
    constexpr int kCount = 150;
    // Only the path is made here. Both children are started first and wait for the file, so that
    // their writes overlap as much as possible.
    std::string go = testing_home::makeTempDir("go") + "/go";
    pid_t a = Spawn("write|" + app_ + "|P1|" + std::to_string(kCount) + "|" + go);
    pid_t b = Spawn("write|" + app_ + "|P2|" + std::to_string(kCount) + "|" + go);
    ASSERT_GT(a, 0);
    ASSERT_GT(b, 0);
    { std::ofstream(go).put('1'); }
    // 0 means that each save of that child reported success; 4 or 5 would point to a failed one.
    EXPECT_EQ(Wait(a), 0);
    EXPECT_EQ(Wait(b), 0);

    for (const std::string section : {"P1", "P2"}) {
        auto values = modRegistry::GetRegSection(app_, section);
        ASSERT_EQ(values->Count(), kCount) << section;
        for (long i = 1; i <= kCount; ++i) {
            // Positions count from 1 and value names from 0. Each section has a single writer, so
            // its order is fixed even though the other process writes in between.
            EXPECT_EQ(values->KeyAt(i), "Value" + std::to_string(i - 1));
            EXPECT_EQ(values->Item(i).ToString(), section + "-" + std::to_string(i - 1));
        }
    }
    auto shared = modRegistry::GetRegSection(app_, "Shared");
    // Two times 150 gives 300, as the names differ between writers. Their order depends on how the
    // processes interleave, so the values are looked up by name.
    EXPECT_EQ(shared->Count(), 2 * kCount);
    for (const std::string section : {"P1", "P2"})
        for (int i = 0; i < kCount; ++i) {
            std::string name = section + "-" + std::to_string(i);
            EXPECT_EQ(modRegistry::GetRegSetting(app_, "Shared", name), name);
        }
}

}  // namespace
