// A form's settings table: one row per key serves load, save and reset; a
// stored text that does not read gives the row's default; numbers clamp.
#include <gtest/gtest.h>

#include "app/core/SettingsTable.h"
#include "app/core/modRegistry.h"

namespace {

struct FormState {
    bool Flag = true;
    int32_t Count = 5;
    int32_t Kind = 10;
    std::string Name = "first";
};

FormState& state() {
    static FormState s;
    return s;
}

settingstable::Table table() {
    settingstable::Table t("TableTest");
    t.Bool("Flag", &state, &FormState::Flag)
        .Int("Count", &state, &FormState::Count, 1, 60)
        .Int("Kind", &state, &FormState::Kind, INT32_MIN, INT32_MAX)
        .OneOf({0, 1, 7, 10})
        .Text("Name", &state, &FormState::Name);
    return t;
}

class SettingsTable : public ::testing::Test {
protected:
    void SetUp() override {
        modRegistry::DeleteRegKeyTree("", "TableTest");
        state() = FormState{};
    }
    static void store(const char* key, const char* text) {
        modRegistry::SaveRegSetting("", "TableTest", key, Variant(std::string(text)));
    }
};

TEST_F(SettingsTable, StoredTextsReadOrFallBackToTheDefault) {
    struct Case {
        const char* key;
        const char* stored;
        bool flag;
        int32_t count, kind;
    };
    const Case cases[] = {
        {"Flag", "False", false, 5, 10},  {"Flag", "0", false, 5, 10},   {"Flag", "maybe", true, 5, 10},
        {"Count", "17", true, 17, 10},    {"Count", "999", true, 60, 10}, {"Count", "-3", true, 1, 10},
        {"Count", "2.5", true, 2, 10},    {"Count", "many", true, 5, 10}, {"Kind", "7", true, 5, 7},
        {"Kind", "8", true, 5, 10},
    };
    for (const Case& c : cases) {
        SetUp();
        store(c.key, c.stored);
        table().Load();
        EXPECT_EQ(state().Flag, c.flag) << c.key << "=" << c.stored;
        EXPECT_EQ(state().Count, c.count) << c.key << "=" << c.stored;
        EXPECT_EQ(state().Kind, c.kind) << c.key << "=" << c.stored;
    }
}

TEST_F(SettingsTable, SaveWritesEveryRowInOrderAndResetRestoresTheDefaults) {
    state() = FormState{false, 42, 1, "second"};
    table().Save();
    auto names = std::make_shared<Collection>();
    auto values = std::make_shared<Collection>();
    modRegistry::EnumRegValues(reg::HKEY_CURRENT_USER, modRegistry::SettingsKeyPath("", "TableTest"), names, values);
    std::vector<std::string> keys, texts;
    for (const auto& e : *names) keys.push_back(e.value.ToString());
    for (const auto& e : *values) texts.push_back(e.value.ToString());
    EXPECT_EQ(keys, (std::vector<std::string>{"Flag", "Count", "Kind", "Name"}));
    EXPECT_EQ(texts, (std::vector<std::string>{"False", "42", "1", "second"}));

    table().Reset();
    EXPECT_TRUE(state().Flag);
    EXPECT_EQ(state().Count, 5);
    EXPECT_EQ(state().Name, "first");

    table().Load();  // what was saved reads back
    EXPECT_FALSE(state().Flag);
    EXPECT_EQ(state().Count, 42);
    EXPECT_EQ(state().Kind, 1);
    EXPECT_EQ(state().Name, "second");
}

// A text row over a getter and a setter: the stored text reaches the setter as
// it is, a missing one gives the default, and saving writes what the getter says.
// A row that loads apart is saved and reset but left alone by Load.
TEST_F(SettingsTable, TextRowsOverAGetterAndASetter) {
    std::string shown = "shown", later = "later";
    const auto rows = [&] {
        settingstable::Table t("TableTest");
        t.Text("Label", "plain", [&] { return shown; }, [&](const std::string& v) { shown = v; })
            .Text("Later", "kept", [&] { return later; }, [&](const std::string& v) { later = v; })
            .LoadsApart();
        return t;
    };
    rows().Load();
    EXPECT_EQ(shown, "plain");
    EXPECT_EQ(later, "later");

    store("Label", " two words ");
    store("Later", "stored");
    rows().Load();
    EXPECT_EQ(shown, " two words ");
    EXPECT_EQ(later, "later");
    const settingstable::Table t = rows();
    EXPECT_EQ(t.Read(*t.Find("Later")).ToString(), "stored");

    shown = "saved";
    later = "too";
    rows().Save();
    EXPECT_EQ(modRegistry::GetRegSetting("", "TableTest", "Label", ""), "saved");
    EXPECT_EQ(modRegistry::GetRegSetting("", "TableTest", "Later", ""), "too");

    rows().Reset();
    EXPECT_EQ(shown, "plain");
    EXPECT_EQ(later, "kept");
}

}  // namespace
