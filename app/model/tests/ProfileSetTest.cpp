// The typed profile set: order, keys without regard to case, the errors of
// the classic collection, and the conversion at a Collection boundary.
#include <gtest/gtest.h>

#include "app/model/ProfileSet.h"
#include "app/model/clsLoadshape.h"
#include "platform/testing/TestSupport.h"

using testsupport::ErrorNumberOf;

namespace {

// Sets only the profile's own Key; whether a set can find it by that text depends on adding it
// with AddKeyed or passing a key to Add.
clsLoadshapeRef keyedProfile(const std::string& key) {
    auto p = std::make_shared<clsLoadshape>();
    p->Key = key;
    return p;
}

TEST(ProfileSet, KeepsOrderAndFindsKeysWithoutRegardToCase) {
    auto a = keyedProfile("A"), b = keyedProfile("B"), c = keyedProfile("C");
    ProfileSet s;
    s.AddKeyed(a);
    s.Add(b, "bb");
    s.Add(c);  // no key
    ASSERT_EQ(s.Count(), 3);
    EXPECT_EQ(s.Item(1), a);
    EXPECT_EQ(s.Item(3), c);
    EXPECT_EQ(s.Item("BB"), b);
    EXPECT_EQ(s.Find("a"), a);
    EXPECT_EQ(s.Find("C"), nullptr);  // C was added without a key
    EXPECT_TRUE(s.Contains(c.get()));

    // Removing position 1 moves b from 2 to 1 and c from 3 to 2, so the key "bb" must now lead to
    // position 1.
    s.Remove("A");
    EXPECT_EQ(s.Item(1), b);
    EXPECT_EQ(s.Item("bb"), b);  // positions after a removal still find their keys
    s.Remove(c.get());
    EXPECT_EQ(s.Count(), 1);
}

TEST(ProfileSet, ClassicErrors) {
    // Two profiles, the second under "K": position 3 is the first past the end, and adding under
    // "k" collides because case is ignored.
    ProfileSet s{keyedProfile("A")};
    s.AddKeyed(keyedProfile("K"));
    struct Case {
        const char* name;
        std::function<void()> call;
        long error;
    };
    const Case cases[] = {
        {"position 0", [&] { s.Item(0); }, vberr::SubscriptRange},
        {"position past the end", [&] { s.Item(3); }, vberr::SubscriptRange},
        {"absent key", [&] { s.Item("Z"); }, vberr::InvalidCall},
        {"duplicate key", [&] { s.Add(keyedProfile("x"), "k"); }, vberr::KeyInUse},
        {"null profile", [&] { s.Add(nullptr); }, vberr::ObjectVarNotSet},
        {"remove absent key", [&] { s.Remove("Z"); }, vberr::InvalidCall},
    };
    // The calls share one set by reference, so a failed call must leave it unchanged; a duplicate
    // that got in would make the count 3.
    for (const Case& c : cases) EXPECT_EQ(ErrorNumberOf(c.call), c.error) << c.name;
    EXPECT_EQ(s.Count(), 2);
}

TEST(ProfileSet, ConvertsAtACollectionBoundary) {
    ProfileSet s;
    s.AddKeyed(keyedProfile("A"));
    s.Add(keyedProfile("B"));
    CollectionRef c = s.ToCollection();
    ASSERT_EQ(c->Count(), 2);
    EXPECT_EQ(c->KeyAt(1), "A");
    // Compares references, so the collection must hold the same profile object, not an equal copy.
    EXPECT_EQ(c->Item(2).As<clsLoadshape>(), s.Item(2));

    ProfileSet back = ProfileSet::FromCollection(c);
    EXPECT_EQ(back.Item("A"), s.Item(1));
    EXPECT_EQ(ProfileSet::FromCollection(CollectionRef{}).Count(), 0);

    // An element that is no profile must stop the conversion with an error, not be skipped.
    Collection wrong;
    wrong.Add(Variant(int32_t(3)));
    EXPECT_EQ(ErrorNumberOf([&] { ProfileSet::FromCollection(wrong); }), vberr::TypeMismatch);
}

}  // namespace
