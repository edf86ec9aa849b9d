/*
 * Exercises one keyed collection through adds, removals and lookups, checking that positions, keys
 * and errors stay consistent as items shift.
 */
#include <gtest/gtest.h>

#include "platform/oleaut/Collection.h"

TEST(CollectionTest, OneBasedWithCaseInsensitiveKeys) {
    Collection c;
    c.Add(Variant(1), "Alpha");
    c.Add(Variant("two"));
    // The order is now 3.0, 1, "two", so "alpha" sits at position 2 and the third item has no key.
    c.Add(Variant(3.0), "gamma", 1);  // before the first
    ASSERT_EQ(c.Count(), 3);
    EXPECT_EQ(c.Item(1).ToDouble(), 3.0);
    EXPECT_EQ(c.Item("ALPHA").ToInt32(), 1);
    EXPECT_EQ(c.IndexOfKey("alpha"), 2);
    EXPECT_EQ(c.KeyAt(3), "");
    try {
        c.Add(Variant(4), "GAMMA");
        FAIL();
    } catch (const RuntimeError& e) {
        EXPECT_EQ(e.Number(), 457);
    }
    c.Remove("Gamma");
    EXPECT_EQ(c.Count(), 2);
    EXPECT_EQ(c.Item("alpha").ToInt32(), 1);
    EXPECT_FALSE(c.Exists("gamma"));
    EXPECT_THROW(c.Item(3), RuntimeError);
    EXPECT_THROW(c.Item(0), RuntimeError);
    // Zero leaves the before position unset; "alpha" stays first and 5 lands second.
    c.Add(Variant(5), "", 0, 1);  // after the first
    EXPECT_EQ(c.Item(2).ToInt32(), 5);
    EXPECT_EQ(c.IndexOfKey("alpha"), 1);
}

TEST(CollectionTest, NonAsciiKeysFoldCase) {
    Collection c;
    c.Add(Variant(1), "Ärger");
    EXPECT_TRUE(c.Exists("äRGER"));
}
