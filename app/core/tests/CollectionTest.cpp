/*
 * Pins the helpers of modCollection: profile numbers to letter keys and back, arrays turned into
 * collections through a type code, and searches for an item by value or by object identity.
 * ArrayToCollection leaves out what does not convert, and ConvertByTypeCode is tested on its own
 * to fix which inputs those are. Conversions of numbers and dates depend on the current locale, so
 * the test that relies on it sets one first.
 */
#include <gtest/gtest.h>

#include "app/core/modCollection.h"
#include "platform/oleaut/RuntimeError.h"
#include "platform/testing/TestSupport.h"

namespace {

using testsupport::ErrorNumberOf;
using testsupport::LocaleGuard;
const auto ErrorOf = ErrorNumberOf;

TEST(modCollectionTest, ProfileKeysOfTheRangeLimits) {
    struct Row {
        // Keys count like spreadsheet columns, with A as 1, Z as 26 and no digit for zero. AZZ is
        // 1 * 676 + 26 * 26 + 26 = 1378, and the next number, 1379, carries into BAA.
        int number;
        const char* key;
    } rows[] = {{1, "A"},      {26, "Z"},     {27, "AA"},    {52, "AZ"},     {53, "BA"},
                {702, "ZZ"},   {703, "AAA"},  {1378, "AZZ"}, {1379, "BAA"},  {18278, "ZZZ"}};
    for (const Row& r : rows) {
        EXPECT_EQ(modCollection::ProfileKeyFromNumber(r.number), r.key) << r.number;
        EXPECT_EQ(modCollection::ProfileNumberFromKey(r.key), r.number) << r.key;
    }
}

TEST(modCollectionTest, ProfileKeysRoundTripAndAscend) {
    // The empty start value makes the first key, "A", pass through the branch for a growing
    // length.
    std::string previous;
    // Walking the whole range proves that the keys are unique and that sorting them by length and
    // then by letter gives the order of the numbers.
    for (int n = 1; n <= modCollection::MaxProfileNumber; ++n) {
        std::string key = modCollection::ProfileKeyFromNumber(n);
        ASSERT_EQ(modCollection::ProfileNumberFromKey(key), n) << key;
        // Alphabetical within each length, and lengths grow with the number.
        if (key.size() == previous.size()) ASSERT_LT(previous, key);
        else ASSERT_GT(key.size(), previous.size());
        previous = key;
    }
}

TEST(modCollectionTest, ProfileKeysOutsideTheRangeAreEmpty) {
    // Numbers outside 1 to 18278 give an empty key and no error, so a caller has to test for the
    // empty text.
    for (int n : {0, -1, 18279, 32767, -32768}) EXPECT_EQ(modCollection::ProfileKeyFromNumber(n), "") << n;
}

TEST(modCollectionTest, ProfileNumberFromKeyDoesNotCheckItsInput) {
    // The letter value is the character code minus 64, so lower-case "a" gives 97 - 64 = 33.
    EXPECT_EQ(modCollection::ProfileNumberFromKey("a"), 33);
    EXPECT_EQ(modCollection::ProfileNumberFromKey("ZZZZ"), 18278);  // a fourth letter is ignored
    EXPECT_EQ(ErrorOf([] { modCollection::ProfileNumberFromKey(""); }), 5);
    // Each z counts as 58, and 58 * 676 = 39208 is already above 32767, hence the overflow error
    // 6.
    EXPECT_EQ(ErrorOf([] { modCollection::ProfileNumberFromKey("zzz"); }), 6);  // beyond 16 bits
}

TEST(modCollectionTest, ArrayToCollectionConvertsAndSkips) {
    // The array starts at 5 to show that its bounds do not carry over: the collection numbers its
    // items from 1.
    auto arr = SafeArray::Create1D(vtVariant, 5, 8);
    arr->At(5) = Variant("1");
    arr->At(6) = Variant("x");
    arr->At(7) = Variant("3");
    arr->At(8) = Variant("");
    // "x" and the empty text are no numbers and are dropped without leaving a gap, so the "3" at
    // array index 7 becomes item 2.
    auto longs = modCollection::ArrayToCollection(Variant(arr), vtLong);
    ASSERT_EQ(longs->Count(), 2);
    EXPECT_EQ(longs->Item(1).Type(), vtLong);
    EXPECT_EQ(longs->Item(1).RawInt32(), 1);
    EXPECT_EQ(longs->Item(2).RawInt32(), 3);

    // As text everything in this array converts, so the empty string stays as an item of its own.
    auto texts = modCollection::ArrayToCollection(Variant(arr), vtString);
    ASSERT_EQ(texts->Count(), 4);
    EXPECT_EQ(texts->Item(2).ToString(), "x");
    EXPECT_EQ(texts->Item(4).ToString(), "");

    EXPECT_EQ(modCollection::ArrayToCollection(Variant(arr), 9)->Count(), 0);  // not a type code of the table
    // A value that is not an array gives an empty collection; the text is not split at its comma.
    EXPECT_EQ(modCollection::ArrayToCollection(Variant("1,2"), vtString)->Count(), 0);

    auto flags = SafeArray::Create1D(vtVariant, 0, 2);
    flags->At(0) = Variant("True");
    flags->At(1) = Variant("False");
    flags->At(2) = Variant("maybe");
    auto bools = modCollection::ArrayToCollection(Variant(flags), vtBoolean);
    ASSERT_EQ(bools->Count(), 2);
    EXPECT_TRUE(bools->Item(1).ToBool());
    EXPECT_FALSE(bools->Item(2).ToBool());
}

TEST(modCollectionTest, ArrayToCollectionKeepsObjectsUnderCode13) {
    auto obj = std::make_shared<Object>();
    auto arr = SafeArray::Create1D(vtVariant, 0, 0);
    arr->At(0) = Variant(obj);
    auto col = modCollection::ArrayToCollection(Variant(arr), 13);
    ASSERT_EQ(col->Count(), 1);
    // The collection must hold the same object, not a copy, which is why the pointers are
    // compared.
    EXPECT_EQ(col->Item(1).RawObject(), obj);
}

// The conversions of the type codes follow the classic rules: integers round
// half to even, out-of-range numbers and unreadable texts are left out.
TEST(modCollectionTest, TypeCodesConvertByTheClassicRules) {
    // The locale decides how "1,234.5" and "1/31/2005" read: here the comma groups digits and the
    // month comes first.
    LocaleGuard guard("en_US");
    // Ties go to the even neighbour: "2.5" gives 2 and "3.5" gives 4, and "255.5" would give 256,
    // too large for a byte. The currency inputs 1.03125 and 1.09375 are exact in binary, so they
    // are true ties at the fifth place. Code 12 leaves the value in its own type, which is why "7"
    // stays a string.
    struct Row {
        Variant in;
        int code;
        bool converts;
        int type;       // of the result
        double number;  // the result as a number (texts: unused)
    } rows[] = {
        {Variant("2.5"), vtInteger, true, vtInteger, 2},
        {Variant("3.5"), vtInteger, true, vtInteger, 4},
        {Variant("40000"), vtInteger, false, 0, 0},
        {Variant("-2147483648"), vtLong, true, vtLong, -2147483648.0},
        {Variant("2147483648"), vtLong, false, 0, 0},
        {Variant("1,234.5"), vtLong, true, vtLong, 1234},
        {Variant("0.1"), vtSingle, true, vtSingle, 0.1f},
        {Variant("1e39"), vtSingle, false, 0, 0},
        {Variant("1E+308"), vtDouble, true, vtDouble, 1e308},
        {Variant(""), vtDouble, false, 0, 0},
        {Variant("1.03125"), vtCurrency, true, vtCurrency, 1.0312},  // four places, half to even
        {Variant("1.09375"), vtCurrency, true, vtCurrency, 1.0938},
        {Variant("1/31/2005"), vtDate, true, vtDate, 38383},
        {Variant("1/31/2005 6:00:00 AM"), vtDate, true, vtDate, 38383.25},
        {Variant("31 x"), vtDate, false, 0, 0},
        {Variant(38383.25), vtDate, true, vtDate, 38383.25},
        {Variant("-1"), vtBoolean, true, vtBoolean, -1},
        {Variant("false"), vtBoolean, true, vtBoolean, 0},
        {Variant("yes"), vtBoolean, false, 0, 0},
        {Variant("0.1"), vtDecimal, true, vtDecimal, 0.1},
        {Variant("255.4"), vtByte, true, vtByte, 255},
        {Variant("255.5"), vtByte, false, 0, 0},
        {Variant(int32_t(-1)), vtByte, false, 0, 0},
        {Variant(true), vtByte, false, 0, 0},  // True is -1
        {Variant(2.5), 12, true, vtDouble, 2.5},
        {Variant("7"), 12, true, vtString, 7},
        {Variant::Null(), vtString, false, 0, 0},
        {Variant(1.5), 9, false, 0, 0},
        {Variant(1.5), 0, false, 0, 0},
    };
    for (const Row& r : rows) {
        Variant out;
        bool ok = modCollection::ConvertByTypeCode(r.in, r.code, out);
        EXPECT_EQ(ok, r.converts) << r.in.ToString() << " code " << r.code;
        // A refused conversion leaves no result to compare, and a disagreement with the table has
        // already been reported above.
        if (!ok || !r.converts) continue;
        EXPECT_EQ(out.Type(), r.type) << r.in.ToString() << " code " << r.code;
        // The nearest float to 0.1 differs from the double 0.1, so singles are compared as floats.
        if (r.type == vtSingle) EXPECT_EQ(out.ToSingle(), static_cast<float>(r.number));
        else EXPECT_DOUBLE_EQ(out.ToDouble(), r.number) << r.in.ToString() << " code " << r.code;
    }
    // Texts: the classic text form of each kind.
    struct Text {
        Variant in;
        const char* out;
    } texts[] = {
        {Variant(true), "True"},
        {Variant(false), "False"},
        {Variant(2.5), "2.5"},
        {Variant(1e-7), "1E-07"},
        {Variant(Currency::FromDouble(-0.5)), "-0.5"},
        {Variant::Date(38383.25), "1/31/2005 6:00:00 AM"},
        {Variant::Date(38383), "1/31/2005"},
        {Variant::Date(0.75), "6:00:00 PM"},
        {Variant::Date(0), "12:00:00 AM"},  // the zero day shows as a time
        {Variant(), ""},
    };
    // The fraction of a date is its time of day: .25 is 6:00 AM and .75 is 6:00 PM. A whole day
    // shows no time, and an empty Variant converts to empty text instead of being refused.
    for (const Text& t : texts) {
        Variant out;
        ASSERT_TRUE(modCollection::ConvertByTypeCode(t.in, vtString, out));
        EXPECT_EQ(out.RawString(), t.out);
    }
    // From here the dot groups and the comma marks decimals, both for reading "1.234,5" and for
    // writing 2.25.
    LocaleGuard german("de_DE");
    Variant out;
    ASSERT_TRUE(modCollection::ConvertByTypeCode(Variant("1.234,5"), vtDouble, out));
    EXPECT_EQ(out.ToDouble(), 1234.5);
    ASSERT_TRUE(modCollection::ConvertByTypeCode(Variant(Currency::FromDouble(2.25)), vtString, out));
    EXPECT_EQ(out.RawString(), "2,25");
}

TEST(modCollectionTest, IndexOfItemComparesValues) {
    auto col = std::make_shared<Collection>();
    col->Add(Variant(int16_t(1)));
    col->Add(Variant("a"));
    col->Add(Variant(2.5));
    // Numbers match across types, so the 16-bit 1 is found by the double 1.0. The result counts
    // from 1, and 0 means not found.
    EXPECT_EQ(modCollection::IndexOfItem(col, Variant(1.0)), 1);
    EXPECT_EQ(modCollection::IndexOfItem(col, Variant("a")), 2);
    EXPECT_EQ(modCollection::IndexOfItem(col, Variant(2.5)), 3);
    // Texts match with regard to case, and the text "1" does not match the number 1.
    EXPECT_EQ(modCollection::IndexOfItem(col, Variant("A")), 0);
    EXPECT_EQ(modCollection::IndexOfItem(col, Variant("1")), 0);
}

struct Thing : Object {
    int value = 7;
};

TEST(modCollectionTest, ContainsItemComparesObjectsByIdentity) {
    auto a = std::make_shared<Thing>();
    auto b = std::make_shared<Thing>();  // equal properties, another object
    auto col = modCollection::SingleObjectCollection(a);
    EXPECT_TRUE(modCollection::ContainsItem(col, Variant(a)));
    EXPECT_FALSE(modCollection::ContainsItem(col, Variant(b)));
    // A null collection counts as holding nothing, so callers need no check of their own.
    EXPECT_FALSE(modCollection::ContainsItem(nullptr, Variant(a)));
    col->Add(Variant(int32_t(3)));
    EXPECT_TRUE(modCollection::ContainsItem(col, Variant(3.0)));
    EXPECT_FALSE(modCollection::ContainsItem(col, Variant(int32_t(4))));
}

TEST(modCollectionTest, SingleCollections) {
    auto one = modCollection::SingleItemCollection(Variant("x"));
    ASSERT_EQ(one->Count(), 1);
    EXPECT_EQ(one->Item(1).ToString(), "x");
    // The item is added without a key, which KeyAt reports as an empty text.
    EXPECT_EQ(one->KeyAt(1), "");
    // A null object gives an empty collection, not a collection with one empty item.
    EXPECT_EQ(modCollection::SingleObjectCollection(nullptr)->Count(), 0);
    // Every call builds a new collection.
    EXPECT_NE(modCollection::SingleItemCollection(Variant(1.0)), modCollection::SingleItemCollection(Variant(1.0)));
}

}  // namespace
