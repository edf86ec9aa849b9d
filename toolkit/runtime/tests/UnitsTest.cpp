/*
 * Checks the tk_unit_* functions: names, parsing, kinds, paired units, conversion factors and code
 * mapping. The expectations are literal codes and numbers, so an edit to a unit table that touches
 * one of them fails here. The name suffix is state inside the library that outlives a call, so the
 * tests change it only through a guard object that resets it at the end of its scope.
 */
#include <gtest/gtest.h>

#include <string>

#include "toolkit/runtime/tk.h"

namespace {

// Takes the code first so that the flags can default to 0, the reverse of tk_unit_name_ex. A null
// answer becomes "(none)", since a std::string must not be built from a null pointer.
std::string Name(int32_t code, int32_t flags = 0) {
    const char* n = tk_unit_name_ex(flags, code);
    return n ? n : "(none)";
}

// Sets the suffix for one scope. The reset in the destructor also runs on an early exit, so later
// names do not carry the suffix.
struct Suffix {
    explicit Suffix(const char* s) { tk_unit_set_suffix(s); }
    ~Suffix() { tk_unit_set_suffix(nullptr); }
};

TEST(Units, Names) {
    EXPECT_EQ(Name(1), "kWh");
    EXPECT_EQ(tk_unit_name(127), nullptr);
    EXPECT_EQ(Name(-1), "Unknown");
    EXPECT_EQ(Name(255), "Unknown");  // the low 8 bits count
    // The low 8 bits of -71 are 185, and 185 - 128 = 57, the number in the text.
    EXPECT_EQ(Name(-71), "Unk. Unit 57");
    EXPECT_EQ(Name(5), "\u00b0F");
    EXPECT_EQ(Name(77), "\u00a2");
    EXPECT_EQ(Name(5, 1), "Fahren");
    EXPECT_EQ(Name(1, 1), "kWh");
    EXPECT_EQ(Name(126), "Avg \u00b0F");
    {
        Suffix s("interval");
        EXPECT_EQ(Name(1), "kWh / interval");
        // The suffix goes on kWh but not on this unit, so a suffix that is set does not reach
        // every name.
        EXPECT_EQ(Name(5), "\u00b0F");
        EXPECT_EQ(Name(56, 2), "Gallon");
    }
    EXPECT_EQ(Name(1), "kWh");
}

TEST(Units, ParseRows) {
    struct Row {
        const char* text;
        int32_t code;
    } rows[] = {
        {"  kwh / 15 min", 1}, {"fahren", 5},  {"Unknown", -1}, {"kWh ", -1},     {"\u00b0F", 5},
        {"\u00b0f", 5},        {"kw", 2},      {"Watts", 120},  {"MMBTU", 115},   {"kQh(45)", 9},
        {"User Defined", -1},  {"", -1},       {"\tGPH", 99},   {"kW / interval", 2},
    };
    // Leading blanks and tabs, letter case and a " / ..." ending do not matter, but a lone
    // trailing blank makes "kWh " fail with -1.
    for (const Row& r : rows) EXPECT_EQ(tk_unit_parse(r.text), r.code) << r.text;
    EXPECT_EQ(tk_unit_parse(nullptr), -1);
}

TEST(Units, KindsAndPairs) {
    EXPECT_EQ(tk_unit_kind(1), 1);
    EXPECT_EQ(tk_unit_kind(2), 2);
    EXPECT_EQ(tk_unit_kind(5), 3);
    EXPECT_EQ(tk_unit_kind(0), 0);
    EXPECT_EQ(tk_unit_kind(127), 0);
    EXPECT_EQ(tk_unit_quantity_of(2), 1);
    EXPECT_EQ(tk_unit_quantity_of(1), 1);
    // The answer for "no such unit" differs by function: 255 here and from tk_unit_pair, -1 from
    // tk_unit_partner, 0 from tk_unit_kind.
    EXPECT_EQ(tk_unit_quantity_of(5), 255);
    EXPECT_EQ(tk_unit_rate_of(88), 95);
    EXPECT_EQ(tk_unit_rate_of(2), 2);
    EXPECT_EQ(tk_unit_partner(1), 2);
    EXPECT_EQ(tk_unit_partner(2), 1);
    EXPECT_EQ(tk_unit_partner(-5), -1);
    // Picks the member of the pair {1, 2} that has the wanted kind; kind 3 is not in that pair,
    // hence 255 below.
    EXPECT_EQ(tk_unit_pair(2, 1), 1);
    EXPECT_EQ(tk_unit_pair(1, 2), 2);
    EXPECT_EQ(tk_unit_pair(1, 3), 255);
    EXPECT_EQ(tk_unit_none(), 127);
}

TEST(Units, Factors) {
    double r = -1;
    EXPECT_EQ(tk_unit_group_factor(78, 1, &r), 1);
    EXPECT_EQ(r, 1000);
    EXPECT_EQ(tk_unit_group_factor(48, 1, &r), 1);
    // This is 1/3413.
    EXPECT_DOUBLE_EQ(r, 0.0002929973630237328);
    EXPECT_EQ(tk_unit_group_factor(1, 2, &r), 0);
    EXPECT_EQ(tk_unit_group_factor(2, 20, &r), 0);
    EXPECT_EQ(tk_unit_group_factor(20, 2, &r), 1);
    // A ratio of 0 can come with an answer of 1, so success must be read from the return value.
    EXPECT_EQ(r, 0);
    EXPECT_EQ(tk_unit_group_factor(1, 78, nullptr), 1);
    EXPECT_EQ(tk_unit_pair_factor(1, 121, &r), 1);
    EXPECT_EQ(r, 1000);
    EXPECT_EQ(tk_unit_pair_factor(121, 1, &r), 1);
    EXPECT_DOUBLE_EQ(r, 0.001);
    EXPECT_EQ(tk_unit_pair_factor(1, 1, &r), 1);
    EXPECT_EQ(r, 1.0);
    EXPECT_EQ(tk_unit_pair_factor(1, 5, &r), 0);
    // A failed call overwrites the 1.0 left by the call before with 0.
    EXPECT_EQ(r, 0.0);
}

// The group factors agree with the pair table wherever both speak.
TEST(Units, GroupFactorsAgreeWithThePairTable) {
    const int32_t pairs[][2] = {{115, 48}, {115, 49}, {115, 114}, {114, 49}, {48, 49}, {48, 114},
                                {63, 57},  {117, 105}, {117, 118}, {117, 116}, {116, 118}, {105, 118},
                                {78, 1},   {79, 2},    {1, 121},   {2, 120}};
    for (const auto& p : pairs) {
        double group = 0, pair = 0;
        ASSERT_EQ(tk_unit_group_factor(p[0], p[1], &group), 1) << p[0] << "->" << p[1];
        ASSERT_EQ(tk_unit_pair_factor(p[0], p[1], &pair), 1);
        // Dividing makes the tolerance relative, so large and tiny factors are held to the same
        // precision.
        EXPECT_NEAR(group / pair, 1.0, 1e-9) << p[0] << "->" << p[1];
    }
    double mcf = 0;
    ASSERT_EQ(tk_unit_group_factor(109, 57, &mcf), 1);  // a thousand cubic feet
    EXPECT_NEAR(mcf, 1000, 1e-9);
}

TEST(Units, Mapping) {
    EXPECT_EQ(tk_unit_map(2, 53), 40);
    EXPECT_EQ(tk_unit_map(3, 40), 53);
    // Negative answers are valid: 50 + 128 - 256 = -78, and mode 3 turns it back into 50. Only 255
    // means no mapping.
    EXPECT_EQ(tk_unit_map(2, 50), -78);
    EXPECT_EQ(tk_unit_map(3, -78), 50);
    EXPECT_EQ(tk_unit_map(0, 0), 255);
    EXPECT_EQ(tk_unit_map(6, 1), 255);
    EXPECT_EQ(tk_unit_map(0, 9), 76);
    EXPECT_EQ(tk_unit_map(1, 76), 9);
    EXPECT_EQ(tk_unit_map(0, 14), 255);
    EXPECT_EQ(tk_unit_map(5, 0), 80);
    EXPECT_EQ(tk_unit_map(4, 40), 56);
    EXPECT_EQ(tk_unit_map(1, 127), 255);
}

}  // namespace
