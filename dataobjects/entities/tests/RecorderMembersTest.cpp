// A recorder's own members on both back ends: its zone's conversions, its
// virtual channels, its holiday definition, the version gate of GroupTag, and
// new recorders and edits written into both of its tables or into neither.
#include <gtest/gtest.h>

#include <cstdint>
#include <memory>
#include <string>

#include "dataobjects/core/DataEngine.h"
#include "dataobjects/entities/Channels.gen.h"
#include "dataobjects/entities/Recorders.gen.h"
#include "dataobjects/entities/VirtualChannels.gen.h"
#include "dataobjects/entities/tests/ChannelsFixture.h"
#include "dataobjects/entities/tests/WalkItems.h"
#include "platform/oleaut/OleDate.h"

using namespace tessor;
using com::Ptr;
using testsupport::Backend;
using tessor::testing::ChannelsFixture;
using tessor::testing::ChannelsFixtureOptions;
using tessor::testing::Make;

namespace {

// An OLE date counts days, so a minute is 1/1440 of one; the comparisons below use kMinute / 60, a
// tolerance of one second.
constexpr double kMinute = 1.0 / 1440;

// Adds the day's serial and the fraction of the day: noon on a date is its serial plus 0.5. The
// plain sum holds for the dates used here; before 30 December 1899 an OLE date counts its fraction
// away from zero.
double At(int year, int month, int day, int hour, int minute = 0) {
    return oledate::DateSerial(year, month, day) + oledate::TimeSerial(hour, minute, 0);
}

// Walks the collection in its own order and ends each expression with a semicolon, so one string
// comparison checks the members, their order and their number. An empty collection gives an empty
// string.
std::string Expressions(IVirtualChannels* c) {
    return entitytest::WalkItems<IVirtualChannel>(c, [](IVirtualChannel* v) {
        Variant e;
        v->get_Expression(&e);
        return e.ToString();
    });
}

// Each test builds its own database and engine on the back end that GetParam() names, so the SQL
// in the tests has to suit both, or branch as the delete test does.
class RecorderMembersTest : public ::testing::TestWithParam<Backend> {
protected:
    // Customer 1 with account 10 and recorders 100 and 101; customer 2 with
    // account 20 and recorder 200.
    std::unique_ptr<ChannelsFixture> Fixture(ChannelsFixtureOptions o = {}) {
        // The schema is settled by the options before the first row goes in. Customers come before
        // recorders because a recorder row names its account, and the account its customer.
        auto f = std::make_unique<ChannelsFixture>(GetParam(), o);
        f->AddCustomerAccount(1, 10, "C1", "A10");
        f->AddCustomerAccount(2, 20, "C2", "A20");
        f->AddRecorder(100, 10, "R100");
        f->AddRecorder(101, 10, "R101");
        f->AddRecorder(200, 20, "R200");
        return f;
    }
    // Looks the recorder up through a collection made for this call. ASSERT macros need a function
    // returning void, so a failed lookup is only recorded here and the pointer returned as it is;
    // a caller about to use it should assert it first.
    static Ptr<IRecorder> RecorderOf(DataEngine* engine, std::int32_t rid) {
        Ptr<Recorders> recorders = Make<Recorders>(engine);
        Ptr<IRecorder> r;
        EXPECT_EQ(recorders->get_Item(Variant(rid), r.Put()), com::S_OK);
        return r;
    }
    // Zone 5 (the fixture's recorders'): US Eastern in 2002 and 2003; in the zone
    // tables from 135, in the daylight-saving table before.
    static void AddEastern(dao::Database& d, std::int32_t version) {
        // The gate of the zone cache itself decides which layout is filled, so 118 gets one row
        // per year and 135 gets one row per change of offset.
        if (version < TimeZoneCache::kZoneTablesVersion) {
            // Offsets are in seconds: -18000 is five hours behind GMT, the standard offset. These
            // rows name only the days of change, yet the cases expect the same minute of change as
            // the newer tables give.
            d.Execute("insert into DaylightSavings (timechgid, year, localoffset, doesdst, springdate, falldate, "
                      "tzname) values (5, 2002, -18000, 1, '2002-04-07', '2002-10-27', 'Eastern'), "
                      "(5, 2003, -18000, 1, '2003-04-06', '2003-10-26', 'Eastern')");
            return;
        }
        // -18000 and -14400 are five and four hours behind GMT. Zone 7 has the same offset, seven
        // hours behind, in both columns and its doesdst is 0, which gives the test without
        // daylight time its zone.
        d.Execute("insert into TimeZone (timeid, doesdst, tzname, stdoffset, dstoffset) values "
                  "(5, 1, 'Eastern', -18000, -14400), (7, 0, 'Mountain', -25200, -25200)");
        // Each row holds from its GMT start until the zone's next row. The spring row at 07:00 GMT
        // is 2:00 at the old offset of -5 hours, and the fall row at 06:00 GMT is 2:00 at the old
        // offset of -4 hours.
        d.Execute("insert into TimeZoneOffset (timeid, startgmt, localoffset, isdst) values "
                  "(5, '2002-10-27 06:00:00', -18000, 0), (5, '2003-04-06 07:00:00', -14400, 1), "
                  "(5, '2003-10-26 06:00:00', -18000, 0), (7, '1970-01-01 00:00:00', -25200, 0)");
    }
};

// One list of cases runs over both table layouts, so a recorder's times must convert alike
// whichever tables the version keeps its zones in.
TEST_P(RecorderMembersTest, ARecordersTimesConvertInItsOwnZoneBothWays) {
    for (const std::int32_t version : {118, 135}) {
        SCOPED_TRACE(version);
        auto f = Fixture({.version = version});
        AddEastern(f->Db(), version);
        // Done before the recorder is loaded, so that 101 is read with no zone at all, while 100
        // keeps zone 5.
        f->Db().Execute("update Recorder set timeid = NULL where rid = 101");
        auto engine = f->Engine();
        Ptr<IRecorder> r = RecorderOf(engine.Get(), 100);
        ASSERT_TRUE(r);
        // Each pair is checked in both directions, so it must be reversible. At the spring change
        // 6:59 GMT less five hours is 1:59, and 7:00 less four hours is 3:00; no local time from
        // 2:00 to 2:59 exists. In fall, local 1:30 happens at 5:30 and again at 6:30 GMT. The way
        // back picks 6:30, the standard reading, so a case for 5:30 GMT could not return to
        // itself.
        const struct {
            const char* what;
            double gmt, local;
        } cases[] = {
            {"winter: five hours behind", At(2003, 1, 15, 12), At(2003, 1, 15, 7)},
            {"summer: four hours behind", At(2003, 7, 1, 12), At(2003, 7, 1, 8)},
            {"the last standard minute before spring", At(2003, 4, 6, 6, 59), At(2003, 4, 6, 1, 59)},
            {"the first daylight minute", At(2003, 4, 6, 7), At(2003, 4, 6, 3)},
            {"the repeated hour reads as standard time", At(2003, 10, 26, 6, 30), At(2003, 10, 26, 1, 30)},
        };
        for (const auto& c : cases) {
            SCOPED_TRACE(c.what);
            double out = -1;
            ASSERT_EQ(r->get_LocalFromGMT(c.gmt, &out), com::S_OK);
            // Sums of day fractions are not exact in a double, so equality within a second is
            // asked for instead of an exact match.
            EXPECT_NEAR(out, c.local, kMinute / 60);
            ASSERT_EQ(r->get_GMTFromLocal(c.local, &out), com::S_OK);
            EXPECT_NEAR(out, c.gmt, kMinute / 60);
        }
        Variant dst;
        ASSERT_EQ(r->get_DoesDST(&dst), com::S_OK);
        EXPECT_EQ(dst.ToInt32(), 1);

        // A recorder without a zone, and one not loaded, have nothing to convert by.
        Ptr<IRecorder> none = RecorderOf(engine.Get(), 101);
        // The -1 has to survive all three failing conversions below; it is compared once, after
        // the last of them.
        double out = -1;
        EXPECT_EQ(none->get_LocalFromGMT(At(2003, 1, 15, 12), &out), DBO_E_FAIL);
        EXPECT_EQ(none->get_GMTFromLocal(At(2003, 1, 15, 12), &out), DBO_E_FAIL);
        // The variant still holds the 1 read from recorder 100. A failing get_DoesDST empties it,
        // unlike the conversions, which leave the caller's double alone.
        EXPECT_EQ(none->get_DoesDST(&dst), DBO_E_FAIL);
        EXPECT_TRUE(dst.IsEmpty());
        // Made directly and given no row, so it has no zone for a different reason than 101, yet
        // fails with the same code.
        Ptr<Recorder> unloaded = Make<Recorder>(engine.Get());
        EXPECT_EQ(unloaded->get_LocalFromGMT(At(2003, 1, 15, 12), &out), DBO_E_FAIL);
        EXPECT_EQ(unloaded->get_DoesDST(&dst), DBO_E_FAIL);
        EXPECT_EQ(out, -1) << "nothing written on failure";
    }
}

TEST_P(RecorderMembersTest, AZoneWithoutDaylightTimeSaysSo) {
    auto f = Fixture();
    // Passing 135 fills the newer zone tables, so this test relies on the fixture's default schema
    // having them.
    AddEastern(f->Db(), 135);
    f->Db().Execute("update Recorder set timeid = 7 where rid = 100");
    auto engine = f->Engine();
    Ptr<IRecorder> r = RecorderOf(engine.Get(), 100);
    Variant dst;
    // A zone without daylight time is a success with the value 0, not the failure that a recorder
    // without a zone gives.
    ASSERT_EQ(r->get_DoesDST(&dst), com::S_OK);
    EXPECT_EQ(dst.ToInt32(), 0);
    double out = 0;
    ASSERT_EQ(r->get_LocalFromGMT(At(2003, 7, 1, 12), &out), com::S_OK);
    // Noon GMT less seven hours is 5:00 even in July; a daylight hour wrongly added would give
    // 6:00.
    EXPECT_NEAR(out, At(2003, 7, 1, 5), kMinute / 60);
}

// Each column is tried at the version just below its gate and at the gate itself, through pointers
// to its getter and putter, so one body covers both properties and both sides.
TEST_P(RecorderMembersTest, GroupTagFromVersion119AndNoRegisterFrom153AreReadAndSavedOnlyThere) {
    using Get = HRESULT (IRecorder::*)(Variant*);
    using Put = HRESULT (IRecorder::*)(const Variant&);
    const struct {
        std::int32_t version;
        const char* column;
        Get get;
        Put put;
        bool gated;  // the version has no such column
    } cases[] = {
        {118, "grouptag", &IRecorder::get_GroupTag, &IRecorder::put_GroupTag, true},
        {119, "grouptag", &IRecorder::get_GroupTag, &IRecorder::put_GroupTag, false},
        {152, "noregister", &IRecorder::get_NoRegister, &IRecorder::put_NoRegister, true},
        {153, "noregister", &IRecorder::get_NoRegister, &IRecorder::put_NoRegister, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(::testing::Message() << c.column << " at " << c.version);
        // With the column present even below its gate, an empty read or an unsaved value can come
        // only from the version check and not from a column the table lacks.
        auto f = Fixture({.version = c.version, .newerColumns = true});  // the table holds the column
        // There is no where clause, so all three recorders start at 1; the group tag lookup at the
        // end counts on 101 and 200 keeping it.
        f->Db().Execute(std::string("update Recorder set ") + c.column + " = 1");
        auto engine = f->Engine();
        Ptr<IRecorder> r = RecorderOf(engine.Get(), 100);
        ASSERT_TRUE(r);
        Variant value;
        ((*r.Get()).*c.get)(&value);
        // Below the gate the stored 1 is not seen: the value reads as empty.
        if (c.gated) {
            EXPECT_TRUE(value.IsEmpty());
        } else {
            EXPECT_EQ(value.ToInt32(), 1);
        }
        ASSERT_EQ(r->Edit(0), com::S_OK);
        // The put succeeds below the gate too, and so does the update; the new value is just not
        // written to the table.
        ASSERT_EQ(((*r.Get()).*c.put)(Variant(std::int32_t{0})), com::S_OK);
        ASSERT_EQ(r->Update(), com::S_OK);
        // Read from the table and not through the recorder, since the property would hide the
        // column below its gate. The stored 1 remains when gated; otherwise the 0 has replaced it.
        EXPECT_EQ(f->Db().Scalar(std::string("select ") + c.column + " from Recorder where rid = 100").ToInt32(),
                  c.gated ? 1 : 0);
        // The recorders of a group tag are selected by it from 119.
        if (c.version == 119) {
            // Recorder 100 was set to 0 just above, so tag 1 now selects 101 and 200, which belong
            // to different accounts: the lookup spans accounts.
            com::IDispatch* d = nullptr;
            ASSERT_EQ(engine->get_RecordersByGroupTag(Variant(std::int32_t{1}), &d), com::S_OK);
            // Attach takes over the reference the getter handed out, so it is released once and
            // not counted a second time.
            Ptr<IRecorders> tagged = Ptr<com::IDispatch>::Attach(d).As<IRecorders>();
            EXPECT_EQ(entitytest::WalkItems<IRecorder>(tagged.Get(),
                                                       [](IRecorder* x) {
                                                           Variant rid;
                                                           x->get_RID(&rid);
                                                           return std::to_string(rid.ToInt32());
                                                       }),
                      "101;200;");
        }
    }
}

TEST_P(RecorderMembersTest, VirtualChannelsOfARecorderAndOfOneOfItsChannels) {
    auto f = Fixture();
    f->AddChannel(100, 1);
    f->AddChannel(100, 2);
    // The rows go in out of order and with one of another recorder among them, so neither
    // insertion order nor a missing filter could give the expected strings.
    f->Db().Execute("insert into VirtualChannel (rid, channel, datestart, is_group, expr) values "
                    "(100, 2, '2021-01-01 00:00:00', 0, 'b2'), (100, 1, '2020-01-01 00:00:00', 0, 'a1'), "
                    "(100, 2, '2020-01-01 00:00:00', 0, 'a2'), (101, 1, '2020-01-01 00:00:00', 0, 'c1')");
    auto engine = f->Engine();
    Ptr<IRecorder> r = RecorderOf(engine.Get(), 100);
    Ptr<IVirtualChannels> own;
    ASSERT_EQ(r->get_VirtualChannels(own.Put()), com::S_OK);
    // Ordered by channel and then by start date: a1 is on channel 1, a2 and b2 are on channel 2
    // from 2020 and 2021. c1 belongs to recorder 101 and stays out.
    EXPECT_EQ(Expressions(own.Get()), "a1;a2;b2;");
    Ptr<IVirtualChannels> again;
    ASSERT_EQ(r->get_VirtualChannels(again.Put()), com::S_OK);
    EXPECT_EQ(again.Get(), own.Get()) << "made once";

    Ptr<IChannels> channels;
    ASSERT_EQ(r->get_Channels(channels.Put()), com::S_OK);
    Ptr<IChannel> second;
    // Here 1 is a position counted from 0 and not a channel number: the item it gives has the
    // virtual channels of channel 2.
    ASSERT_EQ(channels->get_Item(Variant(std::int32_t{1}), second.Put()), com::S_OK);
    Ptr<IVirtualChannels> ofChannel;
    ASSERT_EQ(second->get_VirtualChannels(ofChannel.Put()), com::S_OK);
    EXPECT_EQ(Expressions(ofChannel.Get()), "a2;b2;");

    // An iterator loads its one item row after row: each recorder's own rows.
    Ptr<Recorders> ofAccount = Make<Recorders>(engine.Get());
    // Account 10 owns recorders 100 and 101, so the walk passes over two rows and leaves out
    // recorder 200.
    ofAccount->SetAccountID(10);
    // The inner walk ends each expression with a semicolon and the outer one ends each recorder
    // with another, so 100 gives "a1;a2;b2;" plus ";" and 101 gives "c1;" plus ";". A collection
    // kept from the first row would repeat the first string.
    EXPECT_EQ(entitytest::WalkItems<IRecorder>(ofAccount.Get(),
                                               [](IRecorder* x) {
                                                   Ptr<IVirtualChannels> v;
                                                   EXPECT_EQ(x->get_VirtualChannels(v.Put()), com::S_OK);
                                                   return Expressions(v.Get());
                                               }),
              "a1;a2;b2;;c1;;");

    // Without a row there is no recorder to select by: the call reports DBO_E_NOTSET and the out
    // pointer stays null.
    Ptr<Recorder> unloaded = Make<Recorder>(engine.Get());
    Ptr<IVirtualChannels> none;
    EXPECT_EQ(unloaded->get_VirtualChannels(none.Put()), DBO_E_NOTSET);
    EXPECT_FALSE(none);
}

// The sources are tried in a fixed order, and the first that names a definition wins: the
// recorder's attribute, the account's cycle on the date, the customer's cycle, then the
// configuration. A 0 in either an attribute or a cycle names none and passes the search on.
TEST_P(RecorderMembersTest, TheHolidayDefinitionOfTheAttributeTheAccountsCycleTheCustomersOrTheSystems) {
    auto f = Fixture();
    dao::Database& d = f->Db();
    d.Execute("insert into Cycle (cycleid, cycname, holdefid) values (3, 'Account cycle', 8), "
              "(4, 'Customer cycle', 9), (5, 'No holidays', 0)");
    // Account 10 in cycle 3 from 2020, customer 1 in cycle 4 from 2010;
    // account 20 in a cycle without a definition, customer 2 in none.
    d.Execute("insert into ENTITYCYCLE (eid, cycleid, datestart, dateend) values "
              "(10, 3, '2020-01-01 00:00:00', NULL), (1, 4, '2010-01-01 00:00:00', NULL), "
              "(20, 5, '2010-01-01 00:00:00', NULL)");
    // Both recorders have an attribute row, but 101 holds 0, which separates an attribute that is
    // present from one that names a definition.
    d.Execute("insert into entityattribute (namespace, eid, groupnum, majid, minid, value) values "
              "('holiday', 100, -1, 1, 0, '7'), ('holiday', 101, -1, 1, 0, '0')");
    auto engine = f->Engine();
    const Variant in2021 = Variant::Date(oledate::DateSerial(2021, 6, 1));
    const Variant in2015 = Variant::Date(oledate::DateSerial(2015, 6, 1));
    // Midnight of the day cycle 3 starts: the date equals datestart exactly, and the cycle must
    // already count.
    const Variant onTheStart = Variant::Date(oledate::DateSerial(2020, 1, 1));
    // Recorder 101 in 2021 skips its attribute of 0 and gets 8 from cycle 3; in 2015 that cycle
    // has not begun, so customer 1's cycle 4 gives 9. Recorder 200 has no attribute, its account's
    // cycle holds 0 and its customer has no cycle, which leaves 11. The two cases that fall back
    // to today stay stable because cycle 3 has no end date.
    const struct {
        const char* what;
        std::int32_t rid;
        bool ownAttribute;
        Variant date;
        std::int32_t expected;
    } cases[] = {
        {"the recorder's own attribute", 100, true, in2021, 7},
        {"an attribute of 0 names none: the account's cycle", 101, true, in2021, 8},
        {"the default leaves the attribute out", 100, false, in2021, 8},
        {"before the account's cycle: the customer's", 101, false, in2015, 9},
        {"a cycle in force one second after the date: on its start day", 101, false, onTheStart, 8},
        {"no date: today, in the account's open cycle", 101, false, Variant(), 8},
        {"a date that is no date: today", 101, true, Variant("soon"), 8},
        {"neither has one: the system's", 200, true, in2021, 11},
    };
    d.Execute("insert into configuration (name, majid, minid, cvalue) values ('holiday', 0, 0, '11')");
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        Ptr<IRecorder> r = RecorderOf(engine.Get(), c.rid);
        Variant id;
        // The two getters differ in where they start: the default one begins at the account's
        // cycle, so recorder 100 gives 8 there, against 7 from its own attribute.
        ASSERT_EQ(c.ownAttribute ? r->get_HolidayDefinitionID(c.date, &id) : r->get_DefaultHolidayDefinitionID(c.date, &id),
                  com::S_OK);
        EXPECT_EQ(id.ToInt32(), c.expected);
    }
    // Takes away the last source recorder 200 had. The engine is the one that just answered 11, so
    // the -1 below also shows that the configured value is looked up again.
    d.Execute("delete from configuration where name = 'holiday'");
    Ptr<IRecorder> r = RecorderOf(engine.Get(), 200);
    Variant id;
    ASSERT_EQ(r->get_HolidayDefinitionID(in2021, &id), com::S_OK);
    EXPECT_EQ(id.ToInt32(), -1) << "no definition anywhere";
    Ptr<Recorder> unloaded = Make<Recorder>(engine.Get());
    EXPECT_EQ(unloaded->get_HolidayDefinitionID(in2021, &id), DBO_E_NOTSET);
    EXPECT_EQ(unloaded->get_DefaultHolidayDefinitionID(in2021, &id), DBO_E_NOTSET);
}

// get_NewRecorder writes its rows at once: both tables are checked before any Edit or Update is
// called.
TEST_P(RecorderMembersTest, ANewRecorderIsWrittenIntoBothTablesAndLoaded) {
    auto f = Fixture();
    dao::Database& d = f->Db();
    d.Execute("insert into configuration (name, majid, minid, cvalue) values ('Import', 0, 62, '7')");
    // Read before the call, because making the recorder moves the counter on.
    const std::int32_t next = d.Scalar("select next from uniqueid where uid = 3").ToInt32();
    auto engine = f->Engine();
    Ptr<Recorders> recorders = Make<Recorders>(engine.Get());
    Ptr<IRecorder> r;
    ASSERT_EQ(recorders->get_NewRecorder(r.Put()), com::S_OK);
    ASSERT_TRUE(r);
    Variant rid, key, count, zone;
    r->get_RID(&rid);
    r->get_ExternalID(&key);
    r->get_NumChan(&count);
    r->get_TimeID(&zone);
    // One number from the counter serves as RID, as ExternalID, as recid in recs and as rid in
    // Recorder.
    EXPECT_EQ(rid.ToInt32(), next);
    EXPECT_EQ(key.ToInt32(), next);
    EXPECT_EQ(count.ToInt32(), 0);
    EXPECT_EQ(zone.ToInt32(), 7) << "the import zone";
    EXPECT_EQ(d.Scalar("select count(*) from recs where recid = ?", {Variant(next)}).ToInt32(), 1);
    EXPECT_EQ(d.Scalar("select nchans from recs where recid = ?", {Variant(next)}).ToInt32(), 0);
    EXPECT_EQ(d.Scalar("select timeid from Recorder where rid = ?", {Variant(next)}).ToInt32(), 7);

    // Edited and saved like any other.
    ASSERT_EQ(r->Edit(0), com::S_OK);
    // The text id is stored twice under different names, as recid in Recorder and as rname in
    // recs; the recid column of recs holds the number instead. Update has to bring both copies
    // along.
    r->put_RecorderID(Variant("R-new"));
    r->put_AID(Variant(std::int32_t{20}));
    ASSERT_EQ(r->Update(), com::S_OK);
    EXPECT_EQ(d.Scalar("select recid from Recorder where rid = ?", {Variant(next)}).ToString(), "R-new");
    EXPECT_EQ(d.Scalar("select rname from recs where recid = ?", {Variant(next)}).ToString(), "R-new");
}

TEST_P(RecorderMembersTest, ANewRecorderWhoseSecondRowIsRefusedWritesNeither) {
    auto f = Fixture();
    dao::Database& d = f->Db();
    const std::int32_t next = d.Scalar("select next from uniqueid where uid = 3").ToInt32();
    // A recorder row already holds the id the counter gives next.
    d.Execute("insert into Recorder (rid, recid, aid, timeid) values (?, 'stray', 10, 5)", {Variant(next)});
    auto engine = f->Engine();
    Ptr<Recorders> recorders = Make<Recorders>(engine.Get());
    Ptr<IRecorder> r;
    EXPECT_EQ(recorders->get_NewRecorder(r.Put()), com::E_FAIL);
    EXPECT_FALSE(r);
    EXPECT_EQ(d.Scalar("select count(*) from recs where recid = ?", {Variant(next)}).ToInt32(), 0)
        << "the dictionary's row went back with the refused one";
    // The three recorders of the fixture are all that remain.
    EXPECT_EQ(d.Scalar("select count(*) from recs").ToInt32(), 3);

    // The next call takes the next id and succeeds.
    ASSERT_EQ(recorders->get_NewRecorder(r.Put()), com::S_OK);
    Variant rid;
    r->get_RID(&rid);
    EXPECT_EQ(rid.ToInt32(), next + 1);
}

TEST_P(RecorderMembersTest, WithoutADictionaryNoRecorderIsMade) {
    auto f = Fixture({.dictionary = false});
    auto engine = f->Engine();
    Ptr<Recorders> recorders = Make<Recorders>(engine.Get());
    Ptr<IRecorder> r;
    EXPECT_EQ(recorders->get_NewRecorder(r.Put()), DBO_E_FAIL);
    EXPECT_FALSE(r);
    // The recorder table still holds the fixture's three rows, so nothing was written to it on its
    // own.
    EXPECT_EQ(f->Db().Scalar("select count(*) from Recorder").ToInt32(), 3);
}

// The channel counts: a recorder without channel rows has none to count,
// and the count stays as the caller had it.
TEST_P(RecorderMembersTest, AChannelCountNeedsChannelRows) {
    auto f = Fixture();
    f->AddChannel(100, 1);
    // Inactive, so recorder 100 has one active channel and two in all, which tells the two getters
    // apart.
    f->AddChannel(100, 2, {.active = 0});
    auto engine = f->Engine();
    struct Case {
        std::int32_t rid;
        bool all;
        HRESULT expected;
        std::int32_t count;
    };
    // Recorder 101 has no channel rows, and that is reported as DBO_E_NORECORD instead of a count
    // of 0.
    const Case cases[] = {{100, false, com::S_OK, 1},
                          {100, true, com::S_OK, 2},
                          {101, false, DBO_E_NORECORD, 77},
                          {101, true, DBO_E_NORECORD, 77}};
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.rid) + (c.all ? " all" : " active"));
        Ptr<IRecorder> r = RecorderOf(engine.Get(), c.rid);
        ASSERT_TRUE(r);
        // No recorder here has 77 channels, so finding it afterwards proves that the failing
        // getter wrote nothing.
        std::int32_t n = 77;
        EXPECT_EQ(c.all ? r->get_NumAllChannels(&n) : r->get_NumChannels(&n), c.expected);
        EXPECT_EQ(n, c.count);
    }
}

TEST_P(RecorderMembersTest, AnEditOrDeleteTheSecondTableRefusesChangesNeither) {
    auto f = Fixture();
    dao::Database& d = f->Db();
    // Makes Recorder refuse a repeated recid, while rname in recs may still repeat: the edit
    // passes one table and fails in the other.
    d.Execute("create unique index recorder_recid on Recorder (recid)");
    auto engine = f->Engine();
    Ptr<IRecorder> r = RecorderOf(engine.Get(), 100);
    ASSERT_EQ(r->Edit(0), com::S_OK);
    r->put_RecorderID(Variant("R101"));  // taken in Recorder, not in the dictionary's table
    // A second changed field, kept in recs as nchans, so that the checks can tell a dictionary row
    // left alone from one partly changed.
    r->put_NumChan(Variant(std::int32_t{9}));
    // The back ends may report the refusal differently, so just the lack of success is asserted.
    EXPECT_NE(r->Update(), com::S_OK);
    EXPECT_EQ(d.Scalar("select rname from recs where recid = 100").ToString(), "R100");
    EXPECT_EQ(d.Scalar("select nchans from recs where recid = 100").ToInt32(), 0);
    EXPECT_EQ(d.Scalar("select recid from Recorder where rid = 100").ToString(), "R100");

    // A delete the recorder table refuses leaves the dictionary's row.
    if (GetParam() == Backend::Sqlite) {
        d.Execute("create trigger keep_recorder before delete on Recorder when old.rid = 101 "
                  "begin select raise(abort, 'kept'); end");
    } else {
        d.Execute("create table recorder_user (rid integer references Recorder (rid))");
        // The reference to recorder 101 is what blocks its deletion; an empty table would let it
        // through.
        d.Execute("insert into recorder_user (rid) values (101)");
    }
    Ptr<IRecorder> other = RecorderOf(engine.Get(), 101);
    ASSERT_TRUE(other);
    EXPECT_NE(other->Delete(), com::S_OK);
    // Either both rows are gone or both stay. A missing recs row here would mean that the
    // dictionary's delete was kept although the recorder's had failed.
    EXPECT_EQ(d.Scalar("select count(*) from recs where recid = 101").ToInt32(), 1);
    EXPECT_EQ(d.Scalar("select count(*) from Recorder where rid = 101").ToInt32(), 1);
}

// Names the runs by back end, so a failure shows which database it came from.
INSTANTIATE_TEST_SUITE_P(Backends, RecorderMembersTest, ::testing::Values(Backend::Sqlite, Backend::Postgres),
                         [](const auto& info) { return testsupport::BackendName(info.param); });

}  // namespace
