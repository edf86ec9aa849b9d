/*
 * Checks how rows of the profile type and override tables become parameter structs. Each test
 * fills the columns of an in-memory Row and passes its reader, with a database version, to one of
 * the two read functions. Many fields carry a value together with a null flag, so that an unset
 * column can be told from a zero, while masks such as dtinover are plain numbers with a default in
 * place of null. For overrides the version also decides which columns are read.
 */
#include <gtest/gtest.h>

#include <map>
#include <string>

#include "dataobjects/calc/ProfileDefs.h"
#include "dataobjects/calc/tests/ProfileRow.h"

using namespace tessor;

namespace {

using tessor::testing::Row;

// A database version that has every column of a profile type.
constexpr std::int32_t kEveryColumn = 200;

TEST(ProfileDefs, NullColumnsTakeTheirDefaults) {
    Row row;
    for (const char* name : {"numinclude", "dtinsel", "dtexsel", "dtinmaxlook", "outiter", "outmin", "fixedtouend",
                             "numskip", "adjustmin"})
        row.columns[name] = Variant::Null();
    ProfileTypeParameters p = ReadProfileTypeParameters(row.reader(), kEveryColumn);
    EXPECT_EQ(p.numinclude, 0);
    EXPECT_EQ(p.dtinsel, PC_DT_MASK_EVERYDAY);  // every day may be selected
    EXPECT_EQ(p.dtexsel, 0);                    // nothing excluded
    EXPECT_EQ(p.dtinmaxlook, PC_DT_MASK_EVERYDAY);
    EXPECT_TRUE(p.outiter.null);
    EXPECT_TRUE(p.outmin.null);
    EXPECT_TRUE(p.fixedtouend.null);
    EXPECT_TRUE(p.numskip.null);
    EXPECT_TRUE(p.adjustmin.null);
}

TEST(ProfileDefs, PresentValuesConvert) {
    struct Case {
        Variant outiter;
        std::int32_t expected;
    };
    // Text is read by its leading number, so "7x" gives 7 and "abc" gives 0, and neither counts as
    // null. 2.5 gives 3, where rounding halves to even would give 2, and true gives 1 rather than
    // the -1 of an automation boolean.
    for (const Case& c : {Case{Variant(std::int32_t{3}), 3}, Case{Variant("abc"), 0}, Case{Variant("7x"), 7},
                          Case{Variant(2.5), 3}, Case{Variant(true), 1}}) {
        Row row;
        row.columns["outiter"] = c.outiter;
        ProfileTypeParameters p = ReadProfileTypeParameters(row.reader(), kEveryColumn);
        EXPECT_FALSE(p.outiter.null);
        EXPECT_EQ(p.outiter.value, c.expected);
    }
    Row row;
    row.columns["numinclude"] = Variant(std::int32_t{10});
    row.columns["dtinsel"] = Variant(std::int32_t{PC_DT_MASK_WEEKDAY});
    // The column holds seconds after midnight and the field a fraction of a day: 28800 / 86400 =
    // 1/3.
    row.columns["fixedtoustart"] = Variant(std::int32_t{28800});
    row.columns["outmax"] = Variant(1.5);
    row.columns["numskip"] = Variant(std::int32_t{2});
    row.columns["adjustmax"] = Variant(1.2);
    ProfileTypeParameters p = ReadProfileTypeParameters(row.reader(), kEveryColumn);
    EXPECT_EQ(p.numinclude, 10);
    EXPECT_EQ(p.dtinsel, PC_DT_MASK_WEEKDAY);
    ASSERT_FALSE(p.fixedtoustart.null);
    EXPECT_DOUBLE_EQ(p.fixedtoustart.value, 1.0 / 3.0);  // 08:00
    EXPECT_TRUE(p.fixedtouend.null);                     // left to the calculation
    EXPECT_DOUBLE_EQ(p.outmax.value, 1.5);
    EXPECT_EQ(p.numskip.value, 2);
    EXPECT_FALSE(p.numskip.null);
    EXPECT_DOUBLE_EQ(p.adjustmax.value, 1.2);
}

// Each column that the version test looks at has a value here, so a field that reads as null there
// can only be due to the version.
Row FullOverride() {
    Row row;
    for (const char* name : {"numinclude", "numselect", "maxlook", "dtinsel", "dtexsel", "dtinmaxlook", "dtexmaxlook",
                             "outtype", "seltype", "selmethod", "selorder", "calctype", "outiter", "outsec", "numskip",
                             "outseed", "firmoffset", "firmsec", "faillevel"})
        row.columns[name] = Variant(std::int32_t{5});
    row.columns["outmin"] = Variant(0.5);
    row.columns["outmax"] = Variant(2.0);
    return row;
}

TEST(ProfileDefs, OverrideColumnsFollowTheSchemaVersion) {
    struct Case {
        int version;
        bool outtype, seltype, faillevel, firm;
    };
    Row row = FullOverride();
    // Each step opens one more group: outtype by 120, seltype with outmin and outseed by 146,
    // faillevel by 182, firmsec by 184. The cases only bracket the change; outtype, for one,
    // starts somewhere after 109 and no later than 120. numinclude and dtexmaxlook are read even
    // at 109.
    for (const Case& c : {Case{109, false, false, false, false}, Case{120, true, false, false, false},
                          Case{146, true, true, false, false}, Case{182, true, true, true, false},
                          Case{184, true, true, true, true}}) {
        ProfileOverrideRow r = ReadProfileOverrideRow(row.reader(), c.version);
        EXPECT_FALSE(r.numinclude.null) << c.version;
        EXPECT_FALSE(r.dtexmaxlook.null) << c.version;
        EXPECT_EQ(r.outtype.null, !c.outtype) << c.version;
        EXPECT_EQ(r.seltype.null, !c.seltype) << c.version;
        EXPECT_EQ(r.outmin.null, !c.seltype) << c.version;
        EXPECT_EQ(r.outseed.null, !c.seltype) << c.version;
        EXPECT_EQ(r.faillevel.null, !c.faillevel) << c.version;
        EXPECT_EQ(r.firmsec.null, !c.firm) << c.version;
    }
}

TEST(ProfileDefs, OverrideDayMasks) {
    Row row;
    row.columns["dtinover"] = Variant::Null();
    row.columns["faillevel"] = Variant::Null();
    ProfileOverrideRow r = ReadProfileOverrideRow(row.reader(), 200);
    EXPECT_EQ(r.dtinover, PC_DT_MASK_EVERYDAY);  // applies to every day type
    EXPECT_EQ(r.dtexover, 0);
    EXPECT_TRUE(r.faillevel.null);  // applied when the result days are prepared
    // This row has no numinclude column at all, and an absent column reads as null just as a null
    // one does.
    EXPECT_TRUE(r.numinclude.null);

    row.columns["dtinover"] = Variant("not a mask");
    row.columns["dtexover"] = Variant(std::int32_t{PC_DT_HOLIDAY});
    r = ReadProfileOverrideRow(row.reader(), 200);
    // Text without a number gives -1 for this mask, unlike outiter above, where such text gives 0.
    // That keeps it apart from null, which means every day type.
    EXPECT_EQ(r.dtinover, -1);
    EXPECT_EQ(r.dtexover, PC_DT_HOLIDAY);
}

}  // namespace
