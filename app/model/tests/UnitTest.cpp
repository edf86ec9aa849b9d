// Units of measure: the unit, the units file and the lookups.
#include <gtest/gtest.h>

#include <fstream>
#include <sstream>

#include "app/model/ModelServices.h"
#include "app/model/modUnit.h"
#include "platform/testing/TestHome.h"
#include "platform/ui/ScriptedPrompts.h"
#include "platform/testing/TestPaths.h"

namespace {

// Sets the name, the demand flag and the aliases in the given order. Other fields keep what the
// constructor gave them, so a test that needs them fills them in itself.
clsUnitRef makeUnit(const std::string& name, std::vector<std::string> aliases, bool isDemand = true) {
    auto u = std::make_shared<clsUnit>();
    u->Name = name;
    u->IsDemand = isDemand;
    for (const auto& a : aliases) u->UnitArray->Add(Variant(a));
    return u;
}

// The list refers to the same unit objects as the caller, which lets tests compare a lookup's
// result with the unit they put in.
CollectionRef listOf(std::initializer_list<clsUnitRef> units) {
    auto c = std::make_shared<Collection>();
    for (const auto& u : units) c->Add(Variant(u));
    return c;
}

// Binary mode keeps the CR LF pairs in the text as they are on every platform; readFile opens in
// binary for the same reason.
std::string writeFile(const std::string& name, const std::string& bytes) {
    std::string path = testing_home::makeTempDir("units") + "/" + name;
    std::ofstream(path, std::ios::binary) << bytes;
    return path;
}

std::string readFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

// Installs a unit list for one test and restores the default afterwards.
class UnitList : public ::testing::Test {
protected:
    // The list is held by the shared services object, so without this step a test's units would
    // still be in force for the tests that run after it.
    void TearDown() override { modelServices().SetUnits(nullptr); }
    void use(CollectionRef units) { modelServices().SetUnits(std::move(units)); }
};

std::vector<std::string> aliases(const clsUnit& u) {
    std::vector<std::string> out;
    for (const auto& e : *u.UnitArray) out.push_back(e.value.ToString());
    return out;
}

}  // namespace

TEST(UnitTest, DisplayUnits) {
    clsUnit u;
    u.ConsumptionUnit = "kWh";
    u.DemandUnit = "kW";
    u.IsDemand = true;
    // -2 leaves the choice to the unit's own IsDemand flag: it gives the demand text here and the
    // consumption text once the flag is cleared below.
    EXPECT_EQ(u.DisplayUnits(-2), "kW");
    EXPECT_EQ(u.DisplayUnits(-1), "kW");
    EXPECT_EQ(u.DisplayUnits(0), "kWh");
    // A selector outside the known ones gives an empty text, not an error.
    EXPECT_EQ(u.DisplayUnits(3), "");
    u.IsDemand = false;
    EXPECT_EQ(u.DisplayUnits(-2), "kWh");
    clsUnit fresh;
    EXPECT_EQ(fresh.DemandSampleRate, 0);
    EXPECT_FALSE(fresh.IsDemand);
    EXPECT_EQ(fresh.UnitArray->Count(), 0);
}

TEST_F(UnitList, FindUnitLastMatchWins) {
    auto kW = makeUnit("kW", {"kW", "KW*"});
    auto kWh = makeUnit("kWh", {"kWh"});
    use(listOf({kW, kWh}));
    // Aliases are patterns compared without regard to case, so "kwh" fits both "KW*" and "kWh".
    // The later unit in the list wins, and swapping the two units below changes the answer to kW.
    EXPECT_EQ(modUnit::FindUnit("kwh"), kWh);
    // Blanks around the text are ignored in the comparison.
    EXPECT_EQ(modUnit::FindUnit(" kw "), kW);
    EXPECT_EQ(modUnit::FindUnit("None"), kW);  // no match: the first unit
    use(listOf({kWh, kW}));
    EXPECT_EQ(modUnit::FindUnit("kwh"), kW);
    EXPECT_EQ(modUnit::FindUnit("None"), kWh);
}

TEST_F(UnitList, EmptyListGivesFallbackUnit) {
    use(std::make_shared<Collection>());
    clsUnitRef u = modUnit::FindUnit("kW");
    ASSERT_TRUE(u);
    EXPECT_EQ(u->Name, "Unknown");
    EXPECT_EQ(u->DemandSampleRate, 0);
    // The fallback is one shared object: the text lookup and both code lookups return the same
    // unit, not equal copies.
    EXPECT_EQ(u, modUnit::FallbackUnit());
    EXPECT_EQ(modUnit::LodestarUnit(2), u);
    EXPECT_EQ(modUnit::ZentraUnit(2), u);
}

TEST(UnitTest, CodeTables) {
    struct Case { int32_t code; const char* lodestar; const char* zentra; };
    // Codes with no entry give "kW" from the first table and "Unknown" from the second, also for
    // negative codes and those past the end. Code 2 gives "KW" in capitals, which tells a real
    // entry from that default. The bytes C2 A2 are the cent sign in UTF-8.
    for (const Case& c : {Case{0, "kW", "Unknown"}, Case{1, "KWH", "kWh"}, Case{2, "KW", "kW"}, Case{7, "kW", "V2H"},
                          Case{56, "KVARH", "Gallons"}, Case{87, "&/MWH", "MW Out"}, Case{92, "GAL", "Leading MVARh Out"},
                          Case{93, "kW", "Lagging MVARh"}, Case{111, "kW", "\xC2\xA2/kWh"}, Case{125, "kW", "kVAh RMSEnd Select"},
                          Case{126, "kW", "Unknown"}, Case{-3, "kW", "Unknown"}}) {
        EXPECT_EQ(modUnit::LodestarUnitText(c.code), c.lodestar) << c.code;
        EXPECT_EQ(modUnit::ZentraUnitText(c.code), c.zentra) << c.code;
    }
}

TEST(UnitTest, ReadUnitFile) {
    // A line needs at least seven fields, so the blank line and the six-field "short" line are
    // dropped and three of five remain. Blanks around fields are trimmed.
    std::string path = writeFile("units.txt",
                                 " kW , kWh , kW , 3600 , True , true ,ignored, KWD ,kW, KWD\r\n"
                                 "\r\n"
                                 "short,a,b,0,False,False\r\n"
                                 "Seven,c,d,900,0,-1,anything\r\n"
                                 "Therms,Therms,Therms/Hr,3600,FALSE,1,Therms,THM");  // no final CR LF
    CollectionRef units = modUnit::ReadUnitFile(path);
    ASSERT_EQ(units->Count(), 3);
    auto kW = units->Item(1).As<clsUnit>();
    EXPECT_EQ(kW->Name, "kW");
    EXPECT_EQ(kW->ConsumptionUnit, "kWh");
    EXPECT_EQ(kW->DemandUnit, "kW");
    EXPECT_EQ(kW->DemandSampleRate, 3600);
    EXPECT_TRUE(kW->IsDemand);
    EXPECT_TRUE(kW->IsConsumable);
    // The first alias is the unit's name; the seventh field is passed over, and aliases are taken
    // from the eighth on. Repeats are dropped, so "KWD ,kW, KWD" adds just KWD.
    EXPECT_EQ(aliases(*kW), (std::vector<std::string>{"kW", "KWD"}));
    auto seven = units->Item(2).As<clsUnit>();
    EXPECT_EQ(aliases(*seven), (std::vector<std::string>{"Seven"}));
    // Flags may be words in any case or numbers: 0 is false, while -1 and 1 are both true.
    EXPECT_FALSE(seven->IsDemand);
    EXPECT_TRUE(seven->IsConsumable);
    auto therms = units->Item(3).As<clsUnit>();
    EXPECT_EQ(aliases(*therms), (std::vector<std::string>{"Therms", "THM"}));
}

TEST(UnitTest, ReadUnitFileBadFieldsRaiseTypeMismatch) {
    // One bad field per line: a sample rate that is no number, a flag that is neither a truth word
    // nor a number, and an empty flag. An empty flag isn't read as false.
    for (const char* line : {"kW,kWh,kW,hour,True,True,kW\r\n", "kW,kWh,kW,3600,Yes,True,kW\r\n",
                             "kW,kWh,kW,3600,True,,kW\r\n"}) {
        std::string path = writeFile("bad.txt", line);
        try {
            modUnit::ReadUnitFile(path);
            // Reached when no error was raised, which would mean the bad line had been accepted.
            ADD_FAILURE() << line;
        } catch (const RuntimeError& e) {
            EXPECT_EQ(e.Number(), 13) << line;
        }
    }
}

TEST(UnitTest, MissingFileAsksForAnother) {
    std::string other = writeFile("other.txt", "kW,kWh,kW,3600,True,True,kW\r\n");
    ui::ScriptedPrompts prompts;
    // Answers are queued before the call, because the reader asks while it runs.
    prompts.answerFiles({other}, 2);
    std::string path = "/nonexistent/Units.txt";
    CollectionRef units = modUnit::ReadUnitFile(path);
    EXPECT_EQ(units->Count(), 1);
    // The path is passed by reference and now names the file the user chose, so the caller knows
    // which file was read.
    EXPECT_EQ(path, other);
    // The message comes first and the file dialog second; stopping here on a wrong count keeps the
    // indexing below within range.
    ASSERT_EQ(prompts.shown().size(), 2u);
    EXPECT_EQ(prompts.shown()[0].title, "File not found!");
    EXPECT_EQ(prompts.shown()[0].style, ui::mb::Exclamation);
    EXPECT_EQ(prompts.shown()[0].text,
              "The unit file, \"/nonexistent/Units.txt\", can not be found.\r\n"
              "Please use the following dialog box to locate and open it.");
    const ui::FileDialogRequest& r = prompts.shown()[1].request;
    EXPECT_EQ(r.title, "Open Unit File");
    EXPECT_EQ(r.filter, "All Files (*.*)|*.*|Text Files (*.txt)|*.txt");
    EXPECT_EQ(r.filterIndex, 2);
    EXPECT_FALSE(r.cancelError);

    prompts.answerMsgBox(ui::mb::OK);
    // Cancelling the dialog isn't an error: the result is an empty list and the caller's path
    // stays as it was.
    prompts.cancelFileDialog();
    std::string gone = "/nonexistent/Units.txt";
    EXPECT_EQ(modUnit::ReadUnitFile(gone)->Count(), 0);
    EXPECT_EQ(gone, "/nonexistent/Units.txt");
}

TEST(UnitTest, WriteAndReadBack) {
    // The old text must be gone afterwards, which shows that writing replaces the file and doesn't
    // append to it.
    std::string path = writeFile("units.txt", "old contents\r\n");
    auto a = makeUnit("kW", {"kW", "KWD"});
    a->ConsumptionUnit = "kWh";
    a->DemandUnit = "kW";
    a->DemandSampleRate = 3600;
    a->IsConsumable = true;
    auto b = makeUnit("Degrees F", {"Degrees F"}, false);
    ASSERT_TRUE(modUnit::WriteUnitFile(listOf({a, b}), path));
    // Aliases start at the seventh field. The first one equals the name here, so nothing is lost
    // when the reader skips that field and uses the name. Empty texts leave empty fields, which
    // keeps the column positions.
    EXPECT_EQ(readFile(path),
              "kW,kWh,kW,3600,True,True,kW,KWD\r\n"
              "Degrees F,,,0,False,False,Degrees F\r\n");
    // The reader may change the path it is given, so it gets a copy and the original stays usable
    // below.
    std::string again = path;
    CollectionRef back = modUnit::ReadUnitFile(again);
    ASSERT_EQ(back->Count(), 2);
    auto a2 = back->Item(1).As<clsUnit>();
    EXPECT_EQ(a2->Name, "kW");
    EXPECT_EQ(a2->DemandSampleRate, 3600);
    EXPECT_TRUE(a2->IsDemand);
    EXPECT_EQ(aliases(*a2), aliases(*a));
    EXPECT_TRUE(modUnit::WriteUnitFile(back, path + ".2"));
    // Writing what was read gives the same bytes again, so a load and save doesn't alter the file.
    EXPECT_EQ(readFile(path + ".2"), readFile(path));

    // A file that cannot be written leaves false and nothing else.
    EXPECT_FALSE(modUnit::WriteUnitFile(listOf({a}), "/nonexistent/dir/units.txt"));
}

TEST(UnitTest, DefaultUnitFileIsTheShippedOneCopiedForTheUser) {
    std::string path = modUnit::DefaultUnitFile();
    // rfind with start 0 can match only at the beginning, so this tests for a prefix without
    // searching the whole path.
    EXPECT_EQ(path.rfind(testing_home::path(), 0), 0u) << path;  // in the (test's) per-user folder
    EXPECT_EQ(readFile(path), readFile(std::string(KB_SOURCE_DIR) + "/data/units.txt"));
}

TEST_F(UnitList, ShippedUnitsFile) {
    std::string path = std::string(KB_SOURCE_DIR) + "/data/units.txt";
    CollectionRef units = modUnit::ReadUnitFile(path);
    ASSERT_GT(units->Count(), 20);
    // The lookups below use the installed list, so it must be set before the first FindUnit.
    use(units);
    struct Case { const char* text; const char* unit; };
    for (const Case& c : {Case{"KWH", "kWh"}, Case{"kw", "kW"}, Case{"KVARH", "kVARh"}, Case{"kVAR", "kVAR"},
                          Case{"KVA", "kVA"}, Case{"THERMS", "Therms"}, Case{"DTH", "Decatherms"}, Case{"CF", "CF"},
                          Case{"Cubic Feet", "CF"}, Case{"Hundred Cubic Feet", "CCF"}, Case{"GAL", "Gallons"},
                          Case{"DEGREES F", "Degrees F"}, Case{"temp (c)", "Degrees C"}, Case{"w", "W"},
                          Case{"MWh", "MWh"}, Case{"%", "Percent"}, Case{"Unknown", "Unknown"},
                          Case{"None", "kW"}, Case{"kilowatt hours", "kWh"}})
        EXPECT_EQ(modUnit::FindUnit(c.text)->Name, c.unit) << c.text;
    // Every Lodestar code's text is known to the shipped list.
    for (int32_t code = 0; code <= 93; ++code) {
        std::string text = modUnit::LodestarUnitText(code);
        if (text == "AMPLITUDE" || text == "FLOW") continue;
        clsUnitRef u = modUnit::LodestarUnit(code);
        // A text with no match comes back as the first unit, so a kW result counts as a real match
        // just when the text itself is kW or KW. "KVARH" for code 56 must therefore find another
        // unit, while code 7, whose text is the default "kW", passes.
        EXPECT_TRUE(u->Name == "kW" ? (text == "kW" || text == "KW") : true) << code << " " << text;
    }
    auto kW = modUnit::FindUnit("kW");
    EXPECT_TRUE(kW->IsDemand);
    EXPECT_EQ(kW->DemandSampleRate, 3600);
    auto kWh = modUnit::FindUnit("kWh");
    EXPECT_FALSE(kWh->IsDemand);
    // A consumption unit still names the demand unit it converts to, although its own IsDemand is
    // false.
    EXPECT_EQ(kWh->DemandUnit, "kW");
}
