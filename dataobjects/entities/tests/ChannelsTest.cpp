// Recorders and channels on both back ends: the road a download walks
// (an account's recorders, then each recorder's channels by position), the
// interval length in every unit and in either table, keys of loaded rows and
// new channels.
#include <gtest/gtest.h>

#include <cstdio>
#include <functional>
#include <memory>
#include <tuple>
#include <type_traits>
#include <string>
#include <vector>

#include "dataobjects/entities/ChannelFactors.h"
#include "dataobjects/entities/ExportQueues.gen.h"
#include "dataobjects/entities/ChannelTypes.gen.h"
#include "dataobjects/entities/Customers.gen.h"
#include "dataobjects/entities/MeteredReads.gen.h"
#include "dataobjects/entities/CycleCuts.gen.h"
#include "dataobjects/entities/Recorders.gen.h"
#include "dataobjects/entities/ChannelsRules.h"
#include "dataobjects/entities/KeptRowsCursors.h"
#include "dataobjects/core/DataEngine.h"
#include "dataobjects/core/tests/OutsideConnection.h"
#include "dataobjects/entities/tests/ChannelsFixture.h"
#include "dataobjects/entities/tests/WalkItems.h"
#include "platform/ado/Ado.h"
#include "platform/dao/Dao.h"
#include "platform/ado/Recordset.h"
#include "platform/oleaut/OleDate.h"
#include "storage/sulkan3.h"
#include "toolkit/runtime/tk.h"

using namespace tessor;
using com::Ptr;
using testsupport::Backend;
using tessor::testing::ChannelRow;
using tessor::testing::ChannelsFixture;
using tessor::testing::Make;
using tessor::testing::ChannelsFixtureOptions;

namespace {

// Calls a getter through a member pointer and hands back what it wrote, so a property can be read
// inside a larger expression. It returns a value, so it can use EXPECT but not ASSERT, which needs
// a void function. After a failed getter the test is marked failed, yet v is still returned and
// the caller goes on with it.
Variant Get(IChannel* c, HRESULT (IChannel::*get)(Variant*)) {
    Variant v;
    EXPECT_EQ((c->*get)(&v), com::S_OK);
    return v;
}

std::int32_t Int(const Variant& v) { return v.ToInt32(); }

// Runs its TEST_P bodies once per back end, as listed in the instantiation at the end. The static
// helpers take the engine as an argument and keep nothing between calls, so a test can use them
// with whichever fixture it has just built.
class ChannelsTest : public ::testing::TestWithParam<Backend> {
protected:
    // Selects by recorder alone: -1 leaves the account open and the two -1.0 leave the dates open.
    // The mirror case is SetSelection(10, -1, ...), used further down, which takes an account and
    // leaves the recorder open.
    static Ptr<Channels> ActiveChannelsOf(DataEngine* engine, std::int32_t recorder) {
        Ptr<Channels> channels = Make<Channels>(engine);
        channels->SetSelection(-1, recorder, false, -1.0, -1.0);
        return channels;
    }
    // Builds a separate fixture per call, so a test that loops over cases calls this inside the
    // loop and starts each case from its own rows. Tests declare the fixture before the engine;
    // locals are destroyed in reverse, so their reference to the engine goes first and the fixture
    // after it.
    std::unique_ptr<ChannelsFixture> Fixture(ChannelsFixtureOptions o = {}) {
        return std::make_unique<ChannelsFixture>(GetParam(), o);
    }
    // The recorders of an account, as an iterator walks them.
    static std::vector<Ptr<Recorder>> RecordersOf(DataEngine* engine, std::int32_t account) {
        Ptr<Recorders> recorders = Make<Recorders>(engine);
        recorders->SetAccountID(account);
        std::vector<Ptr<Recorder>> out;
        Ptr<IIterator> it;
        EXPECT_EQ(recorders->get_NewIterator(it.Put()), com::S_OK);
        // A walk that cannot begin gives an empty list, not a failure of its own. Callers
        // therefore check the size before they index into the result.
        if (!it || it->Begin(0) != com::S_OK) return out;
        std::int32_t eof = 0;
        // A failing get_EOF ends the loop just as the end of the rows does, so an iterator that
        // has gone wrong cannot keep the test running for ever.
        while (it->get_EOF(&eof) == com::S_OK && !eof) {
            Ptr<com::IDispatch> d;
            EXPECT_EQ(it->get_Item(d.Put()), com::S_OK);
            // Each recorder again by its key, as the wizard keeps them.
            Variant rid;
            EXPECT_EQ(d.As<IRecorder>()->get_RID(&rid), com::S_OK);
            Ptr<IRecorder> one;
            EXPECT_EQ(recorders->get_Item(rid, one.Put()), com::S_OK);
            // The tests need the concrete class for what they call later. The cast is unchecked,
            // so it holds only while this collection makes Recorder objects.
            out.push_back(Ptr<Recorder>(static_cast<Recorder*>(one.Get())));
            it->MoveNext();
        }
        it->End();
        return out;
    }
    // "logical/physical" of the channels at positions 0 … until one fails.
    static std::string Positions(IChannels* channels) {
        // Builds one string from logical and physical numbers so that order, filtering and count
        // are checked by a single comparison. Three active channels give three pairs at positions
        // 0, 1 and 2, and position 3 must then fail.
        std::string s;
        for (std::int32_t i = 0;; ++i) {
            // Declared inside the loop so that it starts out null at each position. The check
            // after the failing call then proves that the call itself handed nothing back, which a
            // pointer left over from the previous position would hide.
            Ptr<IChannel> c;
            const HRESULT hr = channels->get_Item(Variant(i), c.Put());
            if (hr != com::S_OK) {
                EXPECT_EQ(hr, DBO_E_FAIL);
                EXPECT_FALSE(c);
                break;
            }
            s += std::to_string(Int(Get(c.Get(), &IChannel::get_LogicalNumber))) + "/" +
                 std::to_string(Int(Get(c.Get(), &IChannel::get_PhysicalNumber))) + " ";
        }
        return s;
    }
};

// Follows one account from its recorders to their channels. Account 20 with recorder 200 is there
// as a row that must stay out: the list for account 10 has exactly two recorders, 100 before 101,
// although 101 was added first.
TEST_P(ChannelsTest, AnAccountsRecordersThenTheirChannelsByPositionInRecorderAndChannelOrder) {
    auto f = Fixture();
    f->AddCustomerAccount(1, 10, "C1", "A10");
    f->AddCustomerAccount(2, 20, "C2", "A20");
    // Added out of order: positions must not follow the order rows were added in.
    f->AddRecorder(101, 10, "R101");
    f->AddRecorder(100, 10, "R100");
    f->AddRecorder(200, 20, "R200");
    f->AddChannel(100, 3, {.physical = 13});
    f->AddChannel(101, 1, {.physical = 21});
    f->AddChannel(100, 1, {.physical = 11});
    f->AddChannel(100, 2, {.physical = 12, .active = 0});
    f->AddChannel(100, 4, {.physical = 14});
    f->AddChannel(200, 1, {.physical = 31});
    auto engine = f->Engine();

    std::vector<Ptr<Recorder>> recorders = RecordersOf(engine.Get(), 10);
    ASSERT_EQ(recorders.size(), 2u);
    Recorder& r = *recorders[0].Get();
    Variant v;
    ASSERT_EQ(r.get_RID(&v), com::S_OK);
    EXPECT_EQ(Int(v), 100);
    r.get_RecorderID(&v);
    EXPECT_EQ(v.ToString(), "R100");
    // The recorder answers the account's text id, not the numeric key 10 that SetAccountID takes.
    // The customer behaves the same way: get_CustomerID gives the text and get_CID the number.
    r.get_AccountID(&v);
    EXPECT_EQ(v.ToString(), "A10");
    r.get_CustomerID(&v);
    EXPECT_EQ(v.ToString(), "C1");
    r.get_CID(&v);
    EXPECT_EQ(Int(v), 1);
    r.get_ExternalID(&v);
    EXPECT_EQ(Int(v), 100);
    r.get_Description(&v);
    EXPECT_EQ(v.ToString(), "meter");
    // This is the number stored with the recorder, not a count of its channel rows: it reads 0
    // here although four channels were added. The two counting calls below give the real figures.
    r.get_NumChan(&v);
    EXPECT_EQ(Int(v), 0);
    recorders[1]->get_RID(&v);
    EXPECT_EQ(Int(v), 101);

    // Four rows were added for recorder 100 and channel 2 is inactive, so the two counts must
    // differ by one. Equal counts would mean that the active flag is not applied.
    std::int32_t n = 0;
    ASSERT_EQ(r.get_NumAllChannels(&n), com::S_OK);
    EXPECT_EQ(n, 4);
    ASSERT_EQ(r.get_NumChannels(&n), com::S_OK);
    EXPECT_EQ(n, 3);

    Ptr<IChannels> active, all;
    ASSERT_EQ(r.get_Channels(active.Put()), com::S_OK);
    ASSERT_EQ(r.get_AllChannels(all.Put()), com::S_OK);
    // The inactive channel 2 is invisible to the active ones and in its place among all.
    EXPECT_EQ(Positions(active.Get()), "1/11 3/13 4/14 ");
    EXPECT_EQ(Positions(all.Get()), "1/11 2/12 3/13 4/14 ");
    ASSERT_EQ(active->get_Count(&n), com::S_OK);
    EXPECT_EQ(n, 3);
    // The same child on every call.
    Ptr<IChannels> again;
    r.get_Channels(again.Put());
    EXPECT_EQ(again.Get(), active.Get());

    Ptr<IChannel> c;
    // Position 1 among the active channels is logical channel 3, since channel 2 is skipped. The
    // values checked next are mostly the fixture's defaults, so a change to those defaults shows
    // up here.
    ASSERT_EQ(active->get_Item(Variant(std::int32_t(1)), c.Put()), com::S_OK);
    EXPECT_EQ(Int(Get(c.Get(), &IChannel::get_UOM)), 1);
    EXPECT_EQ(Int(Get(c.Get(), &IChannel::get_IntervalLength)), 900);
    EXPECT_EQ(Int(Get(c.Get(), &IChannel::get_IsActive)), 1);
    EXPECT_EQ(Int(Get(c.Get(), &IChannel::get_IsVirtual)), 0);
    EXPECT_EQ(Int(Get(c.Get(), &IChannel::get_RecID)), 100);
    EXPECT_EQ(Get(c.Get(), &IChannel::get_Description).ToString(), "channel");
    EXPECT_DOUBLE_EQ(Get(c.Get(), &IChannel::get_PulseMultiplier).ToDouble(), 1.5);
    EXPECT_EQ(Get(c.Get(), &IChannel::get_FirstTimeStamp).Type(), vtDate);
    std::int32_t uid = -1;
    c->get_UID(&uid);
    EXPECT_EQ(uid, 1);  // a position-keyed channel keeps its position
    // A logical channel of one recorder, inactive ones only from all channels.
    Ptr<Channels> typed(static_cast<Channels*>(active.Get()));
    EXPECT_EQ(typed->get_ItemByRecIDLogChan(100, 2, c.Put()), DBO_E_FAIL);
    Ptr<Channels> allTyped(static_cast<Channels*>(all.Get()));
    ASSERT_EQ(allTyped->get_ItemByRecIDLogChan(100, 2, c.Put()), com::S_OK);
    EXPECT_EQ(Int(Get(c.Get(), &IChannel::get_PhysicalNumber)), 12);
}

// Two recorders of one account share logical channel number 1, so a save that picked its row by
// the logical number alone would change both rows or the wrong one. The row is right only if the
// recorder's key takes part as well.
TEST_P(ChannelsTest, AChannelLoadedByAnIteratorIsSavedIntoItsOwnRow) {
    auto f = Fixture();
    f->AddCustomerAccount(1, 10, "C1", "A10");
    f->AddRecorder(100, 10, "R100");
    f->AddRecorder(101, 10, "R101");
    f->AddChannel(100, 1, {.physical = 11});
    f->AddChannel(101, 1, {.physical = 21});
    auto engine = f->Engine();
    // Every channel of the account: both have logical channel 1.
    Ptr<Channels> channels = Make<Channels>(engine.Get());
    channels->SetSelection(10, -1, false, -1.0, -1.0);
    Ptr<IIterator> it;
    ASSERT_EQ(channels->get_NewIterator(it.Put()), com::S_OK);
    ASSERT_EQ(it->Begin(0), com::S_OK);
    // Begin already stands on the first row, so a single move reaches the second, which belongs to
    // recorder 101. The recid check below confirms this before anything is written.
    ASSERT_EQ(it->MoveNext(), com::S_OK);
    Ptr<com::IDispatch> d;
    ASSERT_EQ(it->get_Item(d.Put()), com::S_OK);
    Ptr<IChannel> second = d.As<IChannel>();
    ASSERT_EQ(Int(Get(second.Get(), &IChannel::get_RecID)), 101);
    ASSERT_EQ(second->Edit(0), com::S_OK);
    ASSERT_EQ(second->put_Description(Variant("second")), com::S_OK);
    ASSERT_EQ(second->Update(), com::S_OK);
    it->End();
    dao::Database& db = f->Db();
    // Both rows are read back: the first query shows that the edit arrived, the second that the
    // row with the same logical number under recorder 100 kept its text.
    EXPECT_EQ(db.Scalar("select descr from chans where recid = 101 and logchan = 1").ToString(), "second");
    EXPECT_EQ(db.Scalar("select descr from chans where recid = 100 and logchan = 1").ToString(), "channel");
}

// The rule under test is that a length in seconds is converted to the stored unit only if
// converting it back gives the same seconds. Where that is impossible the conversion gives no
// value, and a caller must treat this as a refusal and not as zero.
TEST(ChannelRules, IntervalLengthsStoreOnlyWhatReadsBackTheSame) {
    struct Case {
        std::int32_t seconds, unit;
        std::optional<std::int32_t> stored;
    };
    // In intervals per hour, 900 s is 3600 / 900 = 4. The refused rows show the edges: 420 does
    // not divide 3600, 7200 would come to less than one per hour, 90 s is one and a half minutes,
    // and zero, negative lengths and the unknown unit 7 give nothing. 86400 s is the longest that
    // intervals per day can hold, as 1.
    const Case cases[] = {
        {900, kSecPerInt, 900}, {900, kMinPerInt, 15},   {900, kIntPerHour, 4},   {900, kIntPerDay, 96},
        {420, kIntPerHour, {}}, {7200, kIntPerHour, {}}, {90, kMinPerInt, {}},    {0, kSecPerInt, {}},
        {-5, kMinPerInt, {}},   {86400, kIntPerDay, 1},  {172800, kIntPerDay, {}}, {900, 7, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.seconds) + " s, unit " + std::to_string(c.unit));
        EXPECT_EQ(IntervalLengthStored(c.seconds, c.unit), c.stored);
        // The way back is checked only where a value was stored, since dereferencing an empty
        // optional is undefined. For example 96 intervals a day comes back as 86400 / 96 = 900 s.
        if (c.stored) {
            EXPECT_EQ(IntervalLengthSeconds(*c.stored, c.unit), c.seconds);
        }
    }
}

// Callers work in seconds whatever unit the database uses. The channel starts with the unit's own
// figure for 900 s, must read as 900, and after being set to 300 s must be stored as the unit's
// figure for 300 s.
TEST_P(ChannelsTest, TheIntervalLengthReadsAndSavesInTheDictionarysUnit) {
    struct Case {
        const char* unit;
        std::int32_t stored;       // for 900 s
        std::int32_t storedFor300;
    };
    // Two units grow with the length and two shrink: from 900 s to 300 s the minutes fall from 15
    // to 5, while the intervals per hour rise from 4 to 12 and those per day from 96 to 288. A
    // conversion applied the wrong way round fails on at least one of them.
    const Case cases[] = {{"SECPERINT", 900, 300}, {"MINPERINT", 15, 5}, {"INTPERHOUR", 4, 12}, {"INTPERDAY", 96, 288}};
    for (const Case& k : cases) {
        SCOPED_TRACE(k.unit);
        // The unit is a setting of the fixture's dictionary, fixed when the fixture is built, so
        // each unit needs its own fixture and engine. It also leaves a single row in chans, which
        // is why the query at the end needs no condition.
        auto f = Fixture({.unit = k.unit});
        f->AddCustomerAccount(1, 10, "C1", "A10");
        f->AddRecorder(100, 10, "R100");
        f->AddChannel(100, 1, {.ilen = k.stored});
        auto engine = f->Engine();
        Ptr<Channels> channels = ActiveChannelsOf(engine.Get(), 100);
        Ptr<IChannel> c;
        ASSERT_EQ(channels->get_Item(Variant(std::int32_t(0)), c.Put()), com::S_OK);
        EXPECT_EQ(Int(Get(c.Get(), &IChannel::get_IntervalLength)), 900);
        ASSERT_EQ(c->Edit(0), com::S_OK);
        ASSERT_EQ(c->put_IntervalLength(Variant(std::int32_t(300))), com::S_OK);
        ASSERT_EQ(c->Update(), com::S_OK);
        EXPECT_EQ(f->Db().Scalar("select ilen from chans").ToInt32(), k.storedFor300);
    }
}

// A refused length must refuse the whole save. The description is changed along with the length in
// each round, so a save that wrote the good column and dropped the bad one would be caught.
TEST_P(ChannelsTest, ALengthTheUnitCannotHoldWritesNothing) {
    auto f = Fixture({.unit = "INTPERHOUR"});
    f->AddCustomerAccount(1, 10, "C1", "A10");
    f->AddRecorder(100, 10, "R100");
    f->AddChannel(100, 1, {.ilen = 4});
    f->AddChannel(100, 2, {.ilen = 0});
    auto engine = f->Engine();
    Ptr<Channels> channels = ActiveChannelsOf(engine.Get(), 100);
    Ptr<IChannel> c;
    ASSERT_EQ(channels->get_Item(Variant(std::int32_t(0)), c.Put()), com::S_OK);
    // With intervals per hour, 420 s does not divide the hour, 7200 s is longer than it, and 0 s
    // is no length. Update must answer DBO_E_BADVALUE for the three of them and leave 4 and the
    // old description in the row.
    for (std::int32_t seconds : {420, 7200, 0}) {
        SCOPED_TRACE(seconds);
        // Each round opens its own edit and sets both properties again, so a round does not depend
        // on what the refused Update before it left behind.
        ASSERT_EQ(c->Edit(0), com::S_OK);
        c->put_Description(Variant("changed"));
        c->put_IntervalLength(Variant(seconds));
        EXPECT_EQ(c->Update(), DBO_E_BADVALUE);
        EXPECT_EQ(f->Db().Scalar("select ilen from chans where logchan = 1").ToInt32(), 4);
        EXPECT_EQ(f->Db().Scalar("select descr from chans where logchan = 1").ToString(), "channel");
    }
    // A stored count of none an hour is no length.
    Ptr<IChannel> none;
    EXPECT_EQ(channels->get_Item(Variant(std::int32_t(1)), none.Put()), DBO_E_BADVALUE);
    EXPECT_FALSE(none);
}

// When the length lives with the recorder, reading, saving and sharing must all use that table.
// The channel rows carry an ilen of 1, which would read as 60 s in minutes per interval, so a read
// from the wrong table shows at once against the expected 15 * 60 = 900.
TEST_P(ChannelsTest, ALengthInTheRecorderTableIsEveryChannelsOfThatRecorder) {
    auto f = Fixture({.unit = "MINPERINT", .lengthInRecorderTable = true});
    f->AddCustomerAccount(1, 10, "C1", "A10");
    f->AddRecorder(100, 10, "R100", 15);
    f->AddRecorder(101, 10, "R101", 15);
    f->AddChannel(100, 1, {.ilen = 1});
    f->AddChannel(100, 2, {.ilen = 1});
    f->AddChannel(101, 1, {.ilen = 1});
    auto engine = f->Engine();
    Ptr<Channels> channels = ActiveChannelsOf(engine.Get(), 100);
    Ptr<IChannel> c;
    ASSERT_EQ(channels->get_Item(Variant(std::int32_t(0)), c.Put()), com::S_OK);
    EXPECT_EQ(Int(Get(c.Get(), &IChannel::get_IntervalLength)), 900);
    ASSERT_EQ(c->Edit(0), com::S_OK);
    c->put_IntervalLength(Variant(std::int32_t(300)));
    ASSERT_EQ(c->Update(), com::S_OK);
    // 300 s is 5 minutes, stored once for recorder 100. Recorder 101 keeps 15, and the three
    // channel rows keep their 1, so the save touched one row of one table.
    EXPECT_EQ(f->Db().Scalar("select ilen from recs where recid = 100").ToInt32(), 5);
    EXPECT_EQ(f->Db().Scalar("select ilen from recs where recid = 101").ToInt32(), 15);
    EXPECT_EQ(f->Db().Scalar("select count(*) from chans where ilen = 1").ToInt32(), 3);
    // Channel 2 was not edited itself, but it takes its length from the same recorder row, so it
    // must now read 5 * 60 = 300. Changing one channel's length changes it for its siblings too.
    Ptr<IChannel> other;
    ASSERT_EQ(channels->get_Item(Variant(std::int32_t(1)), other.Put()), com::S_OK);
    EXPECT_EQ(Int(Get(other.Get(), &IChannel::get_IntervalLength)), 300);
}

// Adding a channel touches two tables: a new row in chans and the nchans counter in recs. Both
// must happen or neither, which the second half checks by making the row fail.
TEST_P(ChannelsTest, ANewChannelRaisesTheCounterAndAddsTheRowTogether) {
    auto f = Fixture();
    f->AddCustomerAccount(1, 10, "C1", "A10");
    f->AddRecorder(100, 10, "R100", 900, 7);
    f->AddChannel(100, 1);
    // The duplicate added further down has to be refused by the table itself. Without this index
    // the second insert of recorder 100, channel 5 would be accepted and the test would have no
    // failing insert to look at.
    f->Db().Execute("create unique index chans_key on chans (recid, logchan)");
    auto engine = f->Engine();
    Ptr<Channels> channels = Make<Channels>(engine.Get());
    Ptr<IChannel> c;
    ASSERT_EQ(channels->get_NewChannel(Variant(std::int32_t(100)), Variant(std::int32_t(5)), c.Put()), com::S_OK);
    EXPECT_EQ(Int(Get(c.Get(), &IChannel::get_LogicalNumber)), 5);
    EXPECT_EQ(Int(Get(c.Get(), &IChannel::get_IsActive)), 1);
    // The counter goes from the 7 set above to 8, although the recorder has just two channel rows.
    // It is raised by one and not recounted, so a stored figure that differs from the rows keeps
    // its difference.
    EXPECT_EQ(f->Db().Scalar("select nchans from recs where recid = 100").ToInt32(), 8);
    // Its length is not known until the caller gives one; a save before that is refused.
    EXPECT_TRUE(Get(c.Get(), &IChannel::get_IntervalLength).IsNull());
    // Edit and Update without a length must be refused, and the edit is then opened again before
    // the length is set. A caller that adds a channel has to follow this order: new channel, Edit,
    // put_IntervalLength, Update.
    ASSERT_EQ(c->Edit(0), com::S_OK);
    EXPECT_EQ(c->Update(), DBO_E_BADVALUE);
    ASSERT_EQ(c->Edit(0), com::S_OK);
    c->put_IntervalLength(Variant(std::int32_t(300)));
    ASSERT_EQ(c->Update(), com::S_OK);
    EXPECT_EQ(f->Db().Scalar("select ilen from chans where logchan = 5").ToInt32(), 300);
    // A row the table refuses leaves the counter as it was.
    Ptr<IChannel> twice;
    EXPECT_EQ(channels->get_NewChannel(Variant(std::int32_t(100)), Variant(std::int32_t(5)), twice.Put()),
              com::E_FAIL);
    EXPECT_FALSE(twice);
    // After the refused duplicate the counter is still 8 and the table holds the two rows for
    // channels 1 and 5. A counter raised ahead of the insert and not taken back would read 9.
    EXPECT_EQ(f->Db().Scalar("select nchans from recs where recid = 100").ToInt32(), 8);
    EXPECT_EQ(f->Db().Scalar("select count(*) from chans").ToInt32(), 2);
    // Recorder 999 has no row, so there is no counter to raise and the call must fail instead of
    // leaving a channel without a recorder.
    EXPECT_EQ(channels->get_NewChannel(Variant(std::int32_t(999)), Variant(std::int32_t(1)), twice.Put()),
              com::E_FAIL);
}

// Which channel columns exist for the objects depends on the database version. The effective dates
// come with version 93 and the channel type with 124, so the cases sit on both sides of each step:
// 92 and 93, then 123 and 124.
TEST_P(ChannelsTest, EffectiveDatesFromVersion93AndTheChannelTypeFrom124) {
    struct Case {
        std::int32_t version;
        bool effective, type;
    };
    const Case cases[] = {{92, false, false}, {93, true, false}, {123, true, false}, {124, true, true}};
    for (const Case& k : cases) {
        SCOPED_TRACE(k.version);
        auto f = Fixture({.version = k.version});
        f->AddCustomerAccount(1, 10, "C1", "A10");
        f->AddRecorder(100, 10, "R100");
        // The type is put into the row at each version, also below 124, where the objects must not
        // use it. That is what lets the test tell an ignored column from an empty one.
        f->AddChannel(100, 1, {.chanType = 1});
        if (k.version >= 125) {
            f->Db().Execute("insert into ChannelType (channeltypeid, name, canbebenchmarked, commodity) "
                            "values (1, 'load', 1, 1)");
        } else {
            f->Db().Execute("insert into ChannelType (channeltypeid, name, canbebenchmarked) values (1, 'load', 1)");
        }
        auto engine = f->Engine();
        Ptr<Channels> channels = ActiveChannelsOf(engine.Get(), 100);
        Ptr<IChannel> c;
        ASSERT_EQ(channels->get_Item(Variant(std::int32_t(0)), c.Put()), com::S_OK);
        // Empty and NULL mean different things here. An empty Variant says that the column is not
        // read at this version, whereas NULL would be a value read from the row.
        EXPECT_EQ(Get(c.Get(), &IChannel::get_EffectiveStart).IsEmpty(), !k.effective);
        EXPECT_EQ(Get(c.Get(), &IChannel::get_ChanTypeID).IsEmpty(), !k.type);
        Variant benchmarked;
        // The question is answered with success at each version. Below 124 the answer is 0, even
        // though the row has type 1 and that type is marked as able to be benchmarked, because the
        // type is not read.
        ASSERT_EQ(c->GetCanBeBenchmarked(&benchmarked), com::S_OK);
        EXPECT_EQ(benchmarked.ToInt32(), k.type ? 1 : 0);
        ASSERT_EQ(c->Edit(0), com::S_OK);
        // Setting a property that the version does not have is no error, and the Update still
        // succeeds; the value is just not written. So below 124 chantype stays 1 and below 93 no
        // row has an effective end past 2030, while from those versions on the new values are
        // stored.
        c->put_EffectiveEnd(Variant::Date(oledate::DateSerial(2031, 1, 1)));
        c->put_ChanTypeID(Variant(std::int32_t(7)));
        ASSERT_EQ(c->Update(), com::S_OK);
        EXPECT_EQ(f->Db().Scalar("select chantype from chans").ToInt32(), k.type ? 7 : 1);
        EXPECT_EQ(f->Db().Scalar("select count(*) from chans where effend > '2030-06-01'").ToInt32(), k.effective ? 1 : 0);
    }
}

// A recorder's id is free text and must be matched as a whole value. This one has a quote that
// would end a literal, a percent sign that a pattern match would expand, and words that would make
// a condition true for every row. Each lookup must find recorder 100 and leave 101 out.
TEST_P(ChannelsTest, ARecorderIdTextWithQuotesFindsItsRowAndNoOther) {
    auto f = Fixture();
    f->AddCustomerAccount(1, 10, "C1", "A10");
    const std::string odd = "R'1%] or 1=1 --";
    f->AddRecorder(100, 10, odd);
    f->AddRecorder(101, 10, "R101");
    auto engine = f->Engine();
    Ptr<com::IDispatch> d;
    ASSERT_EQ(engine->get_RecordersByRecorderID(Variant(odd), d.Put()), com::S_OK);
    auto* byId = static_cast<Recorders*>(static_cast<IRecorders*>(d.As<IRecorders>().Get()));
    Ptr<IIterator> it;
    ASSERT_EQ(byId->get_NewIterator(it.Put()), com::S_OK);
    ASSERT_EQ(it->Begin(0), com::S_OK);
    Ptr<com::IDispatch> item;
    ASSERT_EQ(it->get_Item(item.Put()), com::S_OK);
    Variant rid;
    item.As<IRecorder>()->get_RID(&rid);
    EXPECT_EQ(rid.ToInt32(), 100);
    // One step after the first item must reach the end. Had the text widened the selection,
    // recorder 101 would come next.
    it->MoveNext();
    std::int32_t eof = 0;
    it->get_EOF(&eof);
    EXPECT_TRUE(eof) << "one recorder";
    it->End();
    // Keyed by the text, within its account.
    Ptr<Recorders> ofAccount = Make<Recorders>(engine.Get());
    ofAccount->SetAccountID(10);
    Ptr<IRecorder> r;
    ASSERT_EQ(ofAccount->get_Item(Variant(odd), r.Put()), com::S_OK);
    r->get_RID(&rid);
    EXPECT_EQ(rid.ToInt32(), 100);
    // Read as part of a condition this text would match any row. Taken as a value it equals no
    // recorder id, so the keyed lookup must fail.
    EXPECT_EQ(ofAccount->get_Item(Variant("R' or '1'='1"), r.Put()), DBO_E_FAIL);
}

// One recorder object is spread over two tables: the description, the account and the virtual flag
// are in Recorder, the channel counter in recs. A single Update must write both, and only for this
// recorder, which the unchanged description of 101 confirms.
TEST_P(ChannelsTest, ARecordersSaveGoesIntoBothOfItsTables) {
    auto f = Fixture();
    f->AddCustomerAccount(1, 10, "C1", "A10");
    f->AddCustomerAccount(2, 20, "C2", "A20");
    f->AddRecorder(100, 10, "R100");
    f->AddRecorder(101, 10, "R101");
    auto engine = f->Engine();
    Ptr<Recorders> recorders = Make<Recorders>(engine.Get());
    Ptr<IRecorder> r;
    ASSERT_EQ(recorders->get_Item(Variant(std::int32_t(100)), r.Put()), com::S_OK);
    ASSERT_EQ(r->Edit(0), com::S_OK);
    r->put_Description(Variant("renamed"));
    r->put_IsVirtual(Variant(std::int16_t(1)));
    r->put_NumChan(Variant(std::int32_t(6)));
    // The account is given by its text id and looked up on assignment; the row gets the numeric
    // key, here 20 for A20. The last line of the test shows the other outcome: an unknown id is
    // refused by the setter itself, before any Update.
    ASSERT_EQ(r->put_AccountID(Variant("A20")), com::S_OK);
    ASSERT_EQ(r->Update(), com::S_OK);
    dao::Database& db = f->Db();
    EXPECT_EQ(db.Scalar("select description from Recorder where rid = 100").ToString(), "renamed");
    EXPECT_EQ(db.Scalar("select aid from Recorder where rid = 100").ToInt32(), 20);
    EXPECT_EQ(db.Scalar("select nchans from recs where recid = 100").ToInt32(), 6);
    EXPECT_EQ(db.Scalar("select description from Recorder where rid = 101").ToString(), "meter");
    EXPECT_EQ(db.Scalar("select is_virtual from Recorder where rid = 100").ToInt32(), 1);
    // Loads the recorder again so that the flag is read from the database and not from the object
    // that was just edited.
    ASSERT_EQ(recorders->get_Item(Variant(std::int32_t(100)), r.Put()), com::S_OK);
    Variant v;
    r->get_IsVirtual(&v);
    EXPECT_EQ(v.ToInt32(), 1) << "read back from the recorder table";
    EXPECT_EQ(r->put_AccountID(Variant("no such account")), DBO_E_FAIL);
}

// Reaching a channel by its position must not cost a query for each channel before it. The test
// loads the last of 64 and counts statements, once with the length in the channel row and once
// with it in the recorder table, where one more is allowed.
TEST_P(ChannelsTest, TheLastOfSixtyFourChannelsTakesOneStatementAndOneMoreForALengthInTheRecorderTable) {
    for (const bool inRecorders : {false, true}) {
        SCOPED_TRACE(inRecorders ? "length in the recorder table" : "length in the channel table");
        auto f = Fixture({.lengthInRecorderTable = inRecorders});
        f->AddCustomerAccount(1, 10, "C1", "A10");
        f->AddRecorder(100, 10, "R100");
        // One transaction around the 64 inserts saves a commit for each of them. It is finished
        // before the engine is made, so the engine sees the complete set.
        f->Db().BeginTrans();
        for (std::int32_t i = 1; i <= 64; ++i) f->AddChannel(100, i, {.physical = i});
        f->Db().CommitTrans();
        auto engine = f->Engine();
        Ptr<Recorders> recorders = Make<Recorders>(engine.Get());
        Ptr<IRecorder> r;
        ASSERT_EQ(recorders->get_Item(Variant(std::int32_t(100)), r.Put()), com::S_OK);
        Ptr<IChannels> channels;
        ASSERT_EQ(r->get_Channels(channels.Put()), com::S_OK);
        Ptr<IChannel> c;
        ASSERT_EQ(channels->get_Item(Variant(std::int32_t(0)), c.Put()), com::S_OK);  // the dictionary is read
        const SL_STATEMENT_COUNTS before = sl_statement_counts();
        ASSERT_EQ(channels->get_Item(Variant(std::int32_t(63)), c.Put()), com::S_OK);
        const SL_STATEMENT_COUNTS after = sl_statement_counts();
        EXPECT_EQ(Int(Get(c.Get(), &IChannel::get_PhysicalNumber)), 64);
        // Probes are counted among the executed statements, so they are taken off to leave the
        // statements that do the work. Both counters are compared with a snapshot taken after
        // position 0 was read; otherwise the one-time reading of the dictionary would be charged
        // to position 63.
        const unsigned long statements = (after.executed - before.executed) - (after.probes - before.probes);
        // This is an upper limit and not an exact figure. It lies far under the number that
        // reading position by position would need.
        EXPECT_LE(statements, inRecorders ? 3u : 2u);
        std::printf("get_Item(63), %s: %lu statements, %lu probes\n",
                    inRecorders ? "recorder table" : "channel table", statements, after.probes - before.probes);
    }
}

// Each node of the download tree, as an iterator gives it.
template <class Itf, class F>
void EachOf(com::IDispatch* collection, F f) {
    // The iterator is fetched by name through the dispatch side, so one template serves the
    // customers, accounts, recorders and channels without a shared interface for them. A failed
    // ASSERT leaves only this function: the caller carries on, with the failure recorded.
    Variant got;
    ASSERT_EQ(com::InvokeByName(collection, "NewIterator", com::DISPATCH_PROPERTYGET, {}, &got), com::S_OK);
    Ptr<IIterator> it = Ptr<com::IDispatch>(VariantDispatch(got)).As<IIterator>();
    ASSERT_TRUE(it);
    ASSERT_EQ(it->Begin(0), com::S_OK);
    for (std::int32_t eof = 0; it->get_EOF(&eof) == com::S_OK && !eof; it->MoveNext()) {
        Ptr<com::IDispatch> d;
        ASSERT_EQ(it->get_Item(d.Put()), com::S_OK);
        // The pointer passed to f is borrowed: the references behind it end with this round. A
        // callback that wants to keep the object must take a reference of its own.
        f(d.As<Itf>().Get());
    }
}

// Customers → accounts → recorders → channels, as a download walks them;
// answers "custid/acctid/rid/logical" of each channel reached, in walk order.
// atChannel runs at every channel, before it is read.
std::vector<std::string> WalkTree(DataEngine* engine, const std::function<void(IChannel*)>& atChannel = {}) {
    // Nests one EachOf per level, so the walk goes depth first: a recorder's channels are finished
    // before the next recorder is loaded. An ASSERT inside a lambda leaves that lambda alone, so
    // one broken branch does not stop its siblings, and the shorter list then fails the caller's
    // size check.
    std::vector<std::string> leaves;
    com::IDispatch* got = nullptr;
    EXPECT_EQ(engine->get_Customers(&got), com::S_OK);
    // get_Customers hands over a reference through a plain pointer. Attach takes that reference as
    // it is, so it is released once when customers goes away.
    const Ptr<com::IDispatch> customers = Ptr<com::IDispatch>::Attach(got);
    if (!customers) return leaves;
    EachOf<ICustomer>(customers.Get(), [&](ICustomer* c) {
        Variant custid;
        c->get_ID(&custid);
        Ptr<IAccounts> accounts;
        ASSERT_EQ(c->get_Accounts(accounts.Put()), com::S_OK);
        EachOf<IAccount>(accounts.Get(), [&](IAccount* a) {
            Variant acctid;
            a->get_ID(&acctid);
            Ptr<IRecorders> recorders;
            ASSERT_EQ(a->get_Recorders(recorders.Put()), com::S_OK);
            EachOf<IRecorder>(recorders.Get(), [&](IRecorder* r) {
                Variant rid;
                r->get_RID(&rid);
                Ptr<IChannels> channels;
                ASSERT_EQ(r->get_Channels(channels.Put()), com::S_OK);
                EachOf<IChannel>(channels.Get(), [&](IChannel* ch) {
                    // The hook runs before the channel's number is read and while the iterators of
                    // all four levels are open. That makes it the place to write in the middle of
                    // a walk and see what the rest of the walk finds.
                    if (atChannel) atChannel(ch);
                    leaves.push_back(custid.ToString() + "/" + acctid.ToString() + "/" +
                                     std::to_string(rid.ToInt32()) + "/" +
                                     std::to_string(Int(Get(ch, &IChannel::get_LogicalNumber))));
                });
            });
        });
    });
    return leaves;
}

// A negative number keeps its sign, so Named("A", -20) is "A-20". The test with the reversed key
// order uses this to get ids that sort before the others.
std::string Named(const char* prefix, std::int32_t n) {
    std::string s = prefix;
    s += std::to_string(n);
    return s;
}

// Customers 1 and 2, accounts c*10 and c*10+1, recorders aid*10 and
// aid*10+1, channels 1 and 2 each: 16 channels.
void AddTree(ChannelsFixture& f) {
    // The keys are built from their parents, so a key tells its place: customer 2 with a = 1 gives
    // account 21, which gives recorders 210 and 211. Expected leaves such as C2/A21/211/2 can be
    // worked out from this alone.
    for (std::int32_t c = 1; c <= 2; ++c)
        for (std::int32_t a = 0; a < 2; ++a) {
            const std::int32_t aid = c * 10 + a;
            // The fixture's helper adds a customer together with an account, so it can serve only
            // the first account of a customer. The second account is inserted on its own; the same
            // call again would add the customer twice.
            if (a == 0) {
                f.AddCustomerAccount(c, aid, Named("C", c), Named("A", aid));
            } else {
                f.Db().Execute("insert into Account (aid, cid, acctid) values (?, ?, ?)",
                               {Variant(aid), Variant(c), Variant(Named("A", aid))});
            }
            for (std::int32_t r = 0; r < 2; ++r) {
                const std::int32_t rid = aid * 10 + r;
                f.AddRecorder(rid, aid, Named("R", rid));
                for (std::int32_t ch = 1; ch <= 2; ++ch) f.AddChannel(rid, ch, {.physical = ch});
            }
        }
}

// A walk reads each level below the customers by two selects: the first
// collection of the level its own rows, the second the rows of the whole
// walk, which every later collection of the level moves over. Probes: the
// customers (on SQLite; PostgreSQL lays them out by their select), the two
// account selects and the two recorder selects (whose
// probe is their read; the account selects' too, but on SQLite, which reads
// them again for the exact bits of their doubles). The customer and account
// selects' columns depend on the database's version, read once a login: by
// the first walk.
TEST_P(ChannelsTest, WalkingATreeReadsEachLevelOnceForTheWholeWalkAfterItsFirstCollection) {
    // Compares the statement counters around a second walk with exact figures, so an extra query
    // per recorder or per account fails the test. The number of selects must depend on the number
    // of levels and not on the size of the tree.
    auto f = Fixture();
    AddTree(*f);
    auto engine = f->Engine();
    ASSERT_EQ(WalkTree(engine.Get()).size(), 16u);  // the first walk reads the dictionary
    const SL_STATEMENT_COUNTS before = sl_statement_counts();
    const std::vector<std::string> leaves = WalkTree(engine.Get());
    const SL_STATEMENT_COUNTS after = sl_statement_counts();
    ASSERT_EQ(leaves.size(), 16u);
    EXPECT_EQ(leaves.front(), "C1/A10/100/1");
    // Each recorder gives two leaves, so 0 and 1 belong to recorder 100, 2 and 3 to 101, and 4 and
    // 5 to 110. Index 5 is therefore the second channel of 110, the first recorder of account 11.
    EXPECT_EQ(leaves[5], "C1/A11/110/2");
    EXPECT_EQ(leaves.back(), "C2/A21/211/2");
    const unsigned long probes = after.probes - before.probes;
    const unsigned long accounts = GetParam() == Backend::Sqlite ? 2u : 0u;
    // The parts are one select for the customers, the accounts read again on SQLite, and two for
    // the channels. That makes 1 + 2 + 2 = 5 on SQLite and 1 + 0 + 2 = 3 on PostgreSQL, with the
    // probes checked apart on the next line.
    EXPECT_EQ(after.executed - before.executed - probes, 1u + accounts + 2u);
    EXPECT_EQ(probes, (GetParam() == Backend::Sqlite ? 1u : 0u) + 2u + 2u);
    // Reading a tree must not write. A write would also make rows kept for the walk useless, as
    // the later tests on writes show.
    EXPECT_EQ(after.writes, before.writes);
}

// Every property of each channel a walk of the collection loads, each value
// exactly as it came (its type, and a double's every digit).
std::string EveryProperty(IChannels* channels) {
    using Getter = HRESULT (IChannel::*)(Variant*);
    // The order of this table is the order of the values in the text, so two texts from this
    // function can be compared directly. A new property of the interface is compared only once it
    // is added here.
    const Getter getters[] = {
        &IChannel::get_PhysicalNumber, &IChannel::get_UOM,         &IChannel::get_IntervalLength,
        &IChannel::get_RecID,          &IChannel::get_PulseMultiplier, &IChannel::get_PulseOffset,
        &IChannel::get_LogicalNumber,  &IChannel::get_MeterMultiplier, &IChannel::get_IsActive,
        &IChannel::get_BillSet,        &IChannel::get_Description, &IChannel::get_IsVirtual,
        &IChannel::get_FirstTimeStamp, &IChannel::get_LastTimeStamp, &IChannel::get_EffectiveStart,
        &IChannel::get_EffectiveEnd,   &IChannel::get_Commodity,   &IChannel::get_ChanTypeID};
    return entitytest::WalkItems<IChannel>(channels, [&](IChannel* c) {
        std::string text;
        for (const Getter g : getters) {
            const Variant v = Get(c, g);
            char exact[40] = "";
            // Seventeen significant digits are enough to tell any two different doubles apart, so
            // 0.1 appears as 0.10000000000000001. A shorter form would let values pass as equal
            // that differ in their last bits. For other types the buffer stays empty and the plain
            // text is used.
            if (v.Type() == vtDouble || v.Type() == vtDate) std::snprintf(exact, sizeof exact, "%.17g", v.ToDouble());
            // The type number goes in front of the value so that a 1 read as a short and a 1 read
            // as a long do not compare equal, and NULL is spelled out so that it cannot be taken
            // for an empty text.
            text += std::to_string(static_cast<int>(v.Type())) + ":" +
                    (v.IsNull() ? "null" : exact[0] ? std::string(exact) : v.ToString()) + " ";
        }
        return text;
    });
}

// The logical channels an iterator stands on after next, first and last.
std::string Moves(IChannels* channels) {
    // Records where an iterator stands after each kind of move. With logical channels 1 and 3 the
    // result is "1 3 1 3 ": the start, one step on, back to the first, then to the last.
    Ptr<IIterator> it;
    EXPECT_EQ(channels->get_NewIterator(it.Put()), com::S_OK);
    EXPECT_EQ(it->Begin(0), com::S_OK);
    std::string out;
    auto at = [&] {
        Ptr<com::IDispatch> d;
        std::int32_t eof = 0;
        it->get_EOF(&eof);
        // The end, a failing item and a missing object are all written as "eof", so the position
        // is recorded without stopping the sequence, and an unexpected end shows up in the
        // comparison of the two texts.
        if (eof || it->get_Item(d.Put()) != com::S_OK || !d) return out += "eof ";
        return out += std::to_string(Int(Get(d.As<IChannel>().Get(), &IChannel::get_LogicalNumber))) + " ";
    };
    at();
    it->MoveNext();
    at();
    it->MoveFirst();
    at();
    it->MoveLast();
    at();
    it->End();
    return out;
}

// Within one call of the engine a recorder's channel list walked to its end
// serves the same select again: every property as the select read it, NULLs
// too, the interval length from either table. Active and all channels are
// apart; a walk left part way keeps nothing; moves other than next answer
// as the select; a channel loaded from kept rows is saved into its own row,
// and the next walk sees it.
TEST_P(ChannelsTest, WithinACallARecordersChannelListServesTheSameSelectAgain) {
    for (const bool inRecorderTable : {false, true}) {
        SCOPED_TRACE(inRecorderTable ? "length in the recorder table" : "length in the channel table");
        auto f = Fixture({.lengthInRecorderTable = inRecorderTable});
        f->AddCustomerAccount(1, 10, "C1", "A10");
        // The length of 300 in the recorder row differs from the one in the channel rows' default,
        // so the two rounds of the loop read different lengths if each uses its own table.
        f->AddRecorder(100, 10, "R100", 300);
        f->AddChannel(100, 1, {.physical = 11});
        f->AddChannel(100, 2, {.physical = 12, .active = 0});
        f->AddChannel(100, 3, {.physical = 13});
        // Puts NULLs into a text, a date and a number of channel 3, which is active and so part of
        // both lists. The check for ":null" below makes sure that they really reach the
        // comparison.
        f->Db().Execute("update chans set descr = NULL, lastdata = NULL, pulseoffset = NULL where logchan = 3");
        auto engine = f->Engine();
        Ptr<IRecorder> r;
        ASSERT_EQ(Make<Recorders>(engine.Get())->get_Item(Variant(std::int32_t(100)), r.Put()), com::S_OK);
        Ptr<IChannels> active, all;
        ASSERT_EQ(r->get_Channels(active.Put()), com::S_OK);
        ASSERT_EQ(r->get_AllChannels(all.Put()), com::S_OK);
        // Statements other than the tables' probes, and what the walk read.
        std::string read;
        // Returns the number of statements and leaves the text in read as a side effect. The next
        // walk overwrites it, so the text has to be copied or compared before walking again.
        auto walk = [&read](IChannels* channels) {
            const SL_STATEMENT_COUNTS before = sl_statement_counts();
            read = EveryProperty(channels);
            const SL_STATEMENT_COUNTS after = sl_statement_counts();
            return (after.executed - before.executed) - (after.probes - before.probes);
        };
        walk(active.Get());  // the dictionary and the definitions
        // Taken outside a call, where nothing is kept, and after a first walk has paid for the
        // definitions. This is the normal price of a walk, and the figures inside a call are
        // measured against it.
        const unsigned long activeWalk = walk(active.Get());
        const std::string activeRead = read;
        const unsigned long allWalk = walk(all.Get());
        const std::string allRead = read;
        ASSERT_NE(activeRead.find(":null"), std::string::npos) << activeRead;
        ASSERT_NE(allRead, activeRead);
        const std::string moves = Moves(active.Get());

        // The first walk in a call costs the full price and keeps the rows it read. The second
        // costs one statement less, because the select for the list itself is not sent; what else
        // a walk sends is sent again.
        engine->BeginCall();
        EXPECT_EQ(walk(active.Get()), activeWalk);
        EXPECT_EQ(walk(active.Get()), activeWalk - 1) << "the list is not read again";
        EXPECT_EQ(read, activeRead);
        // The list with inactive channels differs from the active one by its selection, so it must
        // pay the full price once although the active rows are already kept. Serving it from those
        // rows would lose channel 2.
        EXPECT_EQ(walk(all.Get()), allWalk) << "all channels are another select";
        EXPECT_EQ(walk(all.Get()), allWalk - 1);
        EXPECT_EQ(read, allRead);
        engine->EndCall();

        // Starts a new call in which the lists kept by the call before must no longer count. The
        // walk that stops at its first row is closed on purpose before the counted one.
        engine->BeginCall();
        {
            Ptr<IIterator> it;
            ASSERT_EQ(active->get_NewIterator(it.Put()), com::S_OK);
            ASSERT_EQ(it->Begin(0), com::S_OK);
            it->End();
        }
        // A list is kept only once a walk has reached its end. If the broken-off walk had kept its
        // one row, this walk would be cheaper and would miss channel 3.
        EXPECT_EQ(walk(active.Get()), activeWalk) << "a walk left part way keeps nothing";
        EXPECT_EQ(walk(active.Get()), activeWalk - 1);
        EXPECT_EQ(Moves(active.Get()), moves) << "other moves go on on the select";
        // Steps with MoveNext only, because that is the move the kept rows serve. Among the active
        // channels one step leads from logical channel 1 to 3, so the object edited below was
        // filled from kept rows.
        Ptr<IIterator> it;
        ASSERT_EQ(active->get_NewIterator(it.Put()), com::S_OK);
        ASSERT_EQ(it->Begin(0), com::S_OK);
        ASSERT_EQ(it->MoveNext(), com::S_OK);
        Ptr<com::IDispatch> d;
        ASSERT_EQ(it->get_Item(d.Put()), com::S_OK);
        it->End();
        const Ptr<IChannel> third = d.As<IChannel>();
        ASSERT_EQ(Int(Get(third.Get(), &IChannel::get_LogicalNumber)), 3);
        ASSERT_EQ(third->Edit(0), com::S_OK);
        ASSERT_EQ(third->put_Description(Variant("edited")), com::S_OK);
        ASSERT_EQ(third->Update(), com::S_OK);
        EXPECT_EQ(f->Db().Scalar("select descr from chans where logchan = 3").ToString(), "edited");
        EXPECT_EQ(f->Db().Scalar("select descr from chans where logchan = 1").ToString(), "channel");
        // The save must drop the kept list, so the price is the full one again and the text shows
        // the new description. Staying at one statement less would mean that the call serves rows
        // from before its own write.
        EXPECT_EQ(walk(active.Get()), activeWalk) << "read again after the write";
        EXPECT_NE(read.find(":edited"), std::string::npos) << read;
        engine->EndCall();
    }
}

// The statements a recorder asked by its id text sends, and the walk of its
// active channels after it, with what the walk read.
unsigned long RecorderLookups(DataEngine* engine, const char* recid, std::string* read) {
    // Unlike the walk helper above, this counts probes as well: the difference of the executed
    // counter is returned whole. That suits tests that ask what is sent in total.
    const SL_STATEMENT_COUNTS before = sl_statement_counts();
    Ptr<IRecorder> r;
    EXPECT_EQ(Make<Recorders>(engine)->get_Item(Variant(recid), r.Put()), com::S_OK);
    Ptr<IChannels> active;
    // EXPECT does not stop the function, so a recorder that was not found has to be guarded here.
    // In that case, or without channels, the text stays empty and the caller's comparison fails
    // instead of the program.
    if (r) {
        EXPECT_EQ(r->get_Channels(active.Put()), com::S_OK);
    }
    *read = active ? EveryProperty(active.Get()) : std::string();
    return sl_statement_counts().executed - before.executed;
}

// Each column of each row as a Variant, exactly (type, NULL, a double's
// every digit), and the raw bytes of a column that is no text.
std::string TableRows(const std::vector<SL_TABLE*>& rows) {
    // Turns table rows into one text for comparison, with column names, types and values. It takes
    // bare pointers and does not own the rows, so the caller must keep them alive during the call.
    std::string out;
    for (SL_TABLE* t : rows) {
        for (unsigned short i = 0; i < t->get_numcols(); ++i) {
            Variant v;
            t->get(i, SL_C_VARIANT, &v);
            char exact[40] = "";
            if (v.Type() == vtDouble || v.Type() == vtDate) std::snprintf(exact, sizeof exact, "%.17g", v.ToDouble());
            out += std::string(t->get_colname(i)) + "=" + std::to_string(static_cast<int>(v.Type())) + ":" +
                   (t->is_null(i) ? "null" : exact[0] ? std::string(exact) : v.ToString());
            // The conversion to a Variant can make different stored forms look the same. For
            // columns other than text the raw bytes are therefore added one by one, which catches
            // a value kept in another width or with other bits.
            if (t->get_coltype(i) != SL_C_CHAR && !t->is_null(i)) {
                std::vector<char> raw(t->get_size(i));
                t->get(i, raw.data());
                for (const char b : raw) out += std::to_string(static_cast<unsigned char>(b)) + ".";
            }
            out += " ";
        }
        out += "\n";
    }
    return out;
}

// Within a call, on a server that answers several selects at once, a
// recorder asked by its id text reads its rows and its active channels in
// one text: the walk of its channels then sends nothing, and the rows kept
// for it read column by column as the channel table's own select reads
// them. SQLite, and every read outside a call, go as before.
TEST_P(ChannelsTest, WithinACallARecordersRowsAndItsChannelsGoInOneText) {
    // Two recorders with the same channels are needed: looking up 100 reads the definitions, so
    // that the figure for 200 is free of one-time costs. This is done once outside the call and
    // once inside it.
    auto f = Fixture();
    f->AddCustomerAccount(1, 10, "C1", "A10");
    for (const std::int32_t rid : {100, 200}) {
        f->AddRecorder(rid, 10, "R" + std::to_string(rid), 300);
        f->AddChannel(rid, 1, {.physical = 11});
        f->AddChannel(rid, 2, {.physical = 12, .active = 0});
        f->AddChannel(rid, 3, {.physical = 13});
    }
    f->Db().Execute("update chans set descr = NULL, lastdata = NULL, pulseoffset = NULL where logchan = 3");
    // Doubles that a trip through shortened text would spoil: 0.1 has no exact binary form and
    // 1e-300 is far from the usual range. They make the exact comparisons below meaningful.
    f->Db().Execute("update chans set pulsemult = 0.1, metermult = 1e-300 where logchan = 1");
    auto engine = f->Engine();
    std::string read;
    RecorderLookups(engine.Get(), "R100", &read);
    const unsigned long outside = RecorderLookups(engine.Get(), "R200", &read);
    const std::string apart = read;
    ASSERT_NE(apart.find(":null"), std::string::npos) << apart;

    engine->BeginCall();
    RecorderLookups(engine.Get(), "R100", &read);  // the definitions, once a call
    // The recorder, its rows, its channels: all three together.
    EXPECT_EQ(RecorderLookups(engine.Get(), "R200", &read), GetParam() == Backend::Postgres ? 1u : 3u);
    EXPECT_EQ(read, apart);
    // The rows kept for the channel select, against that select's own rows.
    Ptr<Channels> made = Make<Channels>(engine.Get());
    const DboLink& link = *made.Get();
    const ChannelAccess a = AccessChannels(link);
    SL_TABLECACHE* cache = a.Cache(link, kRoleChannelTable);
    // Looks up the kept rows under the same recorder and the same flag for inactive channels that
    // the select below is opened with. It may find nothing, which is why kept is tested before its
    // rows are used.
    std::shared_ptr<const KeptRows> kept = engine->KeptRows()->Find(ChannelRowsKey(a, cache, 200, false));
    bool found = false;
    std::unique_ptr<DictionaryTable> own = OpenChannelRows(link, a, 0, -1, 200, false, &found);
    ASSERT_TRUE(own && found);
    std::vector<std::unique_ptr<DictionaryTable>> ownRows;
    // The opened table already stands on its first row, so the row is copied before moving on. The
    // copies are needed because the table object is the same for each row and next replaces what
    // it holds.
    for (bool more = true; more; more = own->next()) ownRows.push_back(CallRows::CopyRow(*own, cache));
    std::vector<SL_TABLE*> expected, replayed;
    for (const auto& row : ownRows) expected.push_back(row.get());
    if (kept)
        for (const auto& row : kept->rows) replayed.push_back(row.get());
    // Channels 1 and 3 of recorder 200 are active and channel 2 is not, so the select must give
    // two rows. Checking this first keeps two empty lists from passing as equal.
    ASSERT_EQ(expected.size(), 2u);
    // Only PostgreSQL reads the channels along with the recorder, so the comparison is made there.
    // If nothing was kept, replayed is empty and the comparison fails.
    if (GetParam() == Backend::Postgres) {
        EXPECT_EQ(TableRows(replayed), TableRows(expected));
    }
    engine->EndCall();

    EXPECT_EQ(RecorderLookups(engine.Get(), "R200", &read), outside) << "outside a call as before";
    EXPECT_EQ(read, apart);
}

// A channel select that fails where it goes with its recorder's rows (its
// table dropped since the call read the table's definition) fails as on its
// own: the recorder reads, its channels do not.
TEST_P(ChannelsTest, AChannelSelectFailingWithItsRecordersRowsFailsAsOnItsOwn) {
    // Two recorders again: 100 loads the channel table's definition within the call, and 200 is
    // asked for after the table is gone. Without the first lookup the failure would come from
    // reading the definition and not from the select.
    auto f = Fixture();
    f->AddCustomerAccount(1, 10, "C1", "A10");
    for (const std::int32_t rid : {100, 200}) {
        f->AddRecorder(rid, 10, "R" + std::to_string(rid), 900);
        f->AddChannel(rid, 1, {.physical = 11});
    }
    auto engine = f->Engine();
    engine->BeginCall();
    std::string read;
    RecorderLookups(engine.Get(), "R100", &read);
    ASSERT_EQ(read.empty(), false);
    // Dropped while the call is open, so the engine still holds the definition and builds its
    // select for a table that no longer exists.
    f->Db().Execute("drop table chans");
    Ptr<IRecorder> r;
    ASSERT_EQ(Make<Recorders>(engine.Get())->get_Item(Variant("R200"), r.Put()), com::S_OK);
    Variant rid;
    EXPECT_EQ(r->get_RID(&rid), com::S_OK);
    EXPECT_EQ(Int(rid), 200);
    Ptr<IChannels> active;
    ASSERT_EQ(r->get_Channels(active.Put()), com::S_OK);
    // Getting the collection succeeds, since that alone reads no rows; the failure appears on
    // walking it, which gives no channel. The recorder's own rows, read in the same text on
    // PostgreSQL, must not be lost along with the failing part.
    EXPECT_EQ(entitytest::WalkItems<IChannel>(active.Get(), [](IChannel*) { return std::string("a channel"); }),
              "(none)");
    engine->EndCall();
}

// Within a call nothing read before a write the libraries send, on any
// connection of the process, answers a read after it: a channel added and a
// description changed through ADO (statements, a recordset's rows, a
// transaction's commit), sulkan3 (statements, a transaction ended by its
// commit or by turning autocommit back on) or the database layer itself
// (statements, a transaction) are walked and counted alike, after a walk or
// after the channels were read with their recorder. Written through a
// connection of no library of the program, they are seen once the call has
// ended.
TEST_P(ChannelsTest, WithinACallEveryReadAfterAWriteOfTheLibrariesSeesIt) {
    // Runs the same two writes through each way the program's libraries offer, and after each asks
    // whether the open call still answers with old rows. The reader is one recorder object kept
    // for the whole test, and its own engine is not the one that writes.
    auto f = Fixture();
    f->AddCustomerAccount(1, 10, "C1", "A10");
    f->AddRecorder(100, 10, "R100", 900);
    f->AddChannel(100, 1, {.physical = 11});
    auto engine = f->Engine();
    Ptr<IRecorder> r;
    ASSERT_EQ(Make<Recorders>(engine.Get())->get_Item(Variant(std::int32_t(100)), r.Put()), com::S_OK);
    Ptr<IChannels> active;
    ASSERT_EQ(r->get_Channels(active.Put()), com::S_OK);
    // "logical:description" of each channel walked, then the recorder's count.
    auto reads = [&] {
        // Reads in both ways that could be stale, the walked list and the count, and joins them
        // into one text. With the original row alone that is "1:channel; 1".
        std::string s = entitytest::WalkItems<IChannel>(active.Get(), [](IChannel* c) {
            return std::to_string(Int(Get(c, &IChannel::get_LogicalNumber))) + ":" +
                   Get(c, &IChannel::get_Description).ToString();
        });
        std::int32_t n = -1;
        EXPECT_EQ(r->get_NumChannels(&n), com::S_OK);
        return s + " " + std::to_string(n);
    };
    // The second text needs both writes: the changed description of channel 1 and the added
    // channel 2. A state with only one of them equals neither text, so a half-seen change is
    // caught too.
    const std::string before = "1:channel; 1", after = "1:edited;2:added; 2";
    const char* add = "insert into chans (recid, logchan, physchan, uom, ilen, active, descr, isvirtual) values "
                      "(100, 2, 12, 1, 900, 1, 'added', 0)";
    const char* edit = "update chans set descr = 'edited' where recid = 100 and logchan = 1";
    // Opens three more connections to the fixture's database, one for each way of writing. Since
    // they are not the engine's connection, the engine can learn of their writes only if they are
    // noted for the whole process.
    com::Ptr<ado::Connection> ado = ado::Connection::Create();
    ado->Open(f->ConnectString());
    SL_ENVIRON env;
    env.display_errors(0);
    SL_CONNECT sl(&env);
    ASSERT_TRUE(sl.connect(f->ConnectString().c_str())) << env.get_error_text();
    // A connection of the database layer beneath both.
    dao::Database layer(f->ConnectString());
    // The two writes in a sulkan3 transaction, ended by a commit or by turning autocommit on.
    auto slTransaction = [&](bool commit) {
        // The argument 2 opens the transaction, 3 commits it and 1 turns autocommit back on. The
        // last is sent in both variants: it ends the transaction when nothing was committed
        // before, and it leaves the connection in autocommit for the next case.
        ASSERT_TRUE(sl.transact(2));
        {
            // The inner block ends the statement before the transaction is read around and closed,
            // so no open statement hangs on the connection by then.
            SL_STATEMENT st(&sl, 0, 1, 0);
            ASSERT_TRUE(st.execute_direct(add));
            ASSERT_TRUE(st.execute_direct(edit));
        }
        // Before the commit the reader must still see the old rows. It also makes the test harder:
        // this read happens after the statements, so rows it keeps would be out of date once the
        // commit comes, and the commit itself has to drop them.
        EXPECT_EQ(reads(), before) << "not committed yet";
        if (commit) {
            ASSERT_TRUE(sl.transact(3));
        }
        ASSERT_TRUE(sl.transact(1));
    };
    struct Case {
        const char* what;
        std::function<void()> write;
    };
    // The writes capture the connections by reference and run in the loop below, so the
    // connections have to outlive the table; being declared earlier in the same function, they do.
    const Case cases[] = {
        {"ADO statements",
         [&] {
             ado->Execute(add);
             ado->Execute(edit);
         }},
        {"an ADO recordset's rows",
         [&] {
             // At this point recorder 100 has just channel 1, so the opened recordset stands on
             // that row and the first Update changes its description. AddNew then fills a second
             // row in the order of the selected columns, with the same values as the insert text.
             com::Ptr<ado::Recordset> rs = ado::Recordset::Create();
             rs->Open("select recid, logchan, physchan, uom, ilen, active, descr, isvirtual from chans where "
                      "recid = 100",
                      ado.Get(), ado::adOpenKeyset, ado::adLockOptimistic, ado::adCmdText);
             rs->Fields("descr").put_Value(Variant(std::string("edited")));
             rs->Update();
             rs->AddNew();
             const Variant values[] = {Variant(std::int32_t(100)), Variant(std::int16_t(2)), Variant(std::int16_t(12)),
                                       Variant(std::int16_t(1)),   Variant(std::int32_t(900)), Variant(std::int16_t(1)),
                                       Variant(std::string("added")), Variant(std::int16_t(0))};
             for (int i = 0; i < 8; ++i) rs->Fields(i).put_Value(values[i]);
             rs->Update();
             rs->Close();
         }},
        {"an ADO transaction",
         [&] {
             ado->BeginTrans();
             ado->Execute(add);
             ado->Execute(edit);
             EXPECT_EQ(reads(), before) << "not committed yet";
             ado->CommitTrans();
         }},
        {"sulkan3 statements",
         [&] {
             SL_STATEMENT st(&sl, 0, 1, 0);
             ASSERT_TRUE(st.execute_direct(add));
             ASSERT_TRUE(st.execute_direct(edit));
         }},
        {"a sulkan3 transaction committed", [&] { slTransaction(true); }},
        {"a sulkan3 transaction ended by autocommit", [&] { slTransaction(false); }},
        {"database layer statements",
         [&] {
             layer.Execute(add);
             layer.Execute(edit);
         }},
        {"a database layer statement prepared",
         [&] {
             // One write goes through a prepared statement and the other through a statement with
             // a parameter, so these routes are covered as well as plain text.
             layer.Prepare(add)->Execute();
             layer.Execute("update chans set descr = ? where recid = 100 and logchan = 1", {Variant("edited")});
         }},
        {"a database layer transaction",
         [&] {
             layer.BeginTrans();
             layer.Execute(add);
             layer.Execute(edit);
             EXPECT_EQ(reads(), before) << "not committed yet";
             layer.CommitTrans();
         }},
    };
    for (const Case& c : cases) {
        // Walked twice before the write, or read with the recorder by its id text just before it.
        for (const bool withRecorder : {false, true}) {
            SCOPED_TRACE(std::string(c.what) + (withRecorder ? ", read with the recorder" : ", walked"));
            // Puts the table back to its one original row before each round. This happens before
            // BeginCall, so the cleaning is not itself one of the writes whose effect is being
            // tested.
            f->Db().Execute("delete from chans where logchan = 2");
            f->Db().Execute("update chans set descr = 'channel'");
            engine->BeginCall();
            // In this variant nothing is walked before the write. The channels may have been read
            // along with the recorder, and the first walk after the write must not be served from
            // them.
            if (withRecorder) {
                Ptr<IRecorder> again;
                ASSERT_EQ(Make<Recorders>(engine.Get())->get_Item(Variant("R100"), again.Put()), com::S_OK);
            } else {
                // The first walk reads the list and keeps it, the second is answered from the kept
                // rows. This makes sure that there is something stale to drop when the write
                // comes.
                EXPECT_EQ(reads(), before);
                EXPECT_EQ(reads(), before);
            }
            c.write();
            EXPECT_EQ(reads(), after);
            engine->EndCall();
        }
    }

    f->Db().Execute("delete from chans where logchan = 2");
    f->Db().Execute("update chans set descr = 'channel'");
    engine->BeginCall();
    EXPECT_EQ(reads(), before);
    {
        // The connection has its own block, so it is closed before the call ends. Nothing is
        // asserted between this write and EndCall: inside the call the old rows may still be
        // served, and only the read after it has to show the change.
        tessor::testing::OutsideConnection outside(f->ConnectString());
        outside.Execute(add);
        outside.Execute(edit);
    }
    engine->EndCall();
    EXPECT_EQ(reads(), after) << "written by no library: seen after the call";
}

// Rows read for the whole walk are not served after a write: a channel
// added through the objects in the middle of a walk, to a recorder the walk
// has not reached, is walked, and so is one added between two walks.
TEST_P(ChannelsTest, AWriteDuringOrBetweenWalksIsSeenByTheSelectionsAfterIt) {
    // The first walk here only confirms the tree's 16 channels. The writes come in the second walk
    // and between the second and the third, and each one adds a leaf.
    auto f = Fixture();
    AddTree(*f);
    auto engine = f->Engine();
    std::vector<std::string> leaves = WalkTree(engine.Get());
    ASSERT_EQ(leaves.size(), 16u);
    bool added = false;
    leaves = WalkTree(engine.Get(), [&](IChannel* ch) {
        // By recorder 110 each level below the customers reads the whole walk.
        if (added || Int(Get(ch, &IChannel::get_RecID)) != 110) return;
        added = true;
        Ptr<IChannel> made;
        // Recorder 211 is the last of the tree, so its channels are still ahead when the row is
        // added. The walk must then give 17 leaves with the new one at the end, though rows for
        // the whole walk may already have been read.
        ASSERT_EQ(ActiveChannelsOf(engine.Get(), 211)->get_NewChannel(Variant(std::int32_t(211)),
                                                                      Variant(std::int32_t(3)), made.Put()),
                  com::S_OK);
    });
    ASSERT_TRUE(added);
    ASSERT_EQ(leaves.size(), 17u);
    EXPECT_EQ(leaves.back(), "C2/A21/211/3");
    // Between two walks, through another connection.
    f->AddChannel(200, 3, {.physical = 3});
    leaves = WalkTree(engine.Get());
    ASSERT_EQ(leaves.size(), 18u);
    // Customer 1 has eight leaves, 0 to 7, and recorder 200 follows with channels 1 and 2 at 8 and
    // 9. The new channel 3 therefore stands at 10, and the leaf added under 211 brings the total
    // to 18.
    EXPECT_EQ(leaves[10], "C2/A20/200/3");
}

// Customers whose custid order is the reverse of their cid order: the
// levels meet parents out of key order and read those rows on their own.
TEST_P(ChannelsTest, AWalkOutOfKeyOrderReadsTheSameRows) {
    // The text ids run against the keys at two levels. Customer 3 becomes C7 and is walked first,
    // and its accounts are 30 as A70 and 31 as A-20, so 31 comes before 30. Rows read ahead in key
    // order cannot simply be followed here.
    auto f = Fixture();
    for (std::int32_t c = 1; c <= 3; ++c) {
        const std::int32_t aid = c * 10;
        f->AddCustomerAccount(c, aid, Named("C", 10 - c), Named("A", 100 - aid));
        f->Db().Execute("insert into Account (aid, cid, acctid) values (?, ?, ?)",
                        {Variant(aid + 1), Variant(c), Variant(Named("A", 10 - aid))});
        for (std::int32_t a : {aid, aid + 1})
            for (std::int32_t r = 0; r < 2; ++r) {
                f->AddRecorder(a * 10 + r, a, Named("R", a * 10 + r));
                f->AddChannel(a * 10 + r, 1, {.physical = 1});
            }
    }
    auto engine = f->Engine();
    const std::vector<std::string> leaves = WalkTree(engine.Get());
    // Worked out by hand from the ids: C7 is cid 3, whose account 31 has recorders 310 and 311 and
    // comes first. A level that lost or repeated rows on meeting a parent out of order would
    // change this list.
    const std::vector<std::string> expected = {
        "C7/A-20/310/1", "C7/A-20/311/1", "C7/A70/300/1", "C7/A70/301/1",  // acctid "A-20" < "A70"
        "C8/A-10/210/1", "C8/A-10/211/1", "C8/A80/200/1", "C8/A80/201/1",
        "C9/A0/110/1",   "C9/A0/111/1",   "C9/A90/100/1", "C9/A90/101/1",
    };
    EXPECT_EQ(leaves, expected);
}

// An account edited through the iterator of a customer's accounts that a
// walk's shared rows serve is saved to its own row.
TEST_P(ChannelsTest, AnAccountEditedInAWalkIsSaved) {
    // The edit goes through the iterator, with Edit and Update called on it and the name set on
    // the item it gave. The iterator must know which row it stands on even when its rows come from
    // a set shared by the whole walk.
    auto f = Fixture();
    AddTree(*f);
    auto engine = f->Engine();
    com::IDispatch* got = nullptr;
    ASSERT_EQ(engine->get_Customers(&got), com::S_OK);
    const Ptr<com::IDispatch> customers = Ptr<com::IDispatch>::Attach(got);
    int customer = 0;
    EachOf<ICustomer>(customers.Get(), [&](ICustomer* c) {
        Ptr<IAccounts> accounts;
        ASSERT_EQ(c->get_Accounts(accounts.Put()), com::S_OK);
        Ptr<IIterator> it;
        ASSERT_EQ(accounts->get_NewIterator(it.Put()), com::S_OK);
        ASSERT_EQ(it->Begin(0), com::S_OK);
        // For the first customer the accounts are only opened and then left. That uses up the
        // first collection of the level, which reads just its own rows, so the second customer's
        // accounts are the ones served from the shared rows.
        if (++customer == 1) return;
        ASSERT_EQ(it->MoveNext(), com::S_OK);  // A21
        Ptr<com::IDispatch> d;
        ASSERT_EQ(it->get_Item(d.Put()), com::S_OK);
        ASSERT_EQ(it->Edit(), com::S_OK);
        ASSERT_EQ(d.As<IAccount>()->put_Name(Variant("Renamed")), com::S_OK);
        ASSERT_EQ(it->Update(), com::S_OK);
        // Asks for the item again after the save: the iterator must still stand on A21 and must
        // not have gone back to the first account.
        Ptr<com::IDispatch> after;
        ASSERT_EQ(it->get_Item(after.Put()), com::S_OK);
        Variant id;
        after.As<IAccount>()->get_ID(&id);
        EXPECT_EQ(id.ToString(), "A21");
    });
    EXPECT_EQ(f->Db().Scalar("select name from Account where aid = 21").ToString(), "Renamed");
    // Account 20 is the first row of the same collection. Its name is still NULL, so the save did
    // not land on the row where the iterator began.
    EXPECT_TRUE(f->Db().Scalar("select name from Account where aid = 20").IsNull());
}

// A recorder's cycle cuts: its own only, in a cached child that follows
// the loaded recorder; one by its end date through that child.
TEST_P(ChannelsTest, ARecordersCycleCutsAndItsCutByEndDate) {
    auto f = Fixture();
    f->AddCustomerAccount(1, 10, "C1", "A10");
    f->AddRecorder(100, 10, "R100");
    f->AddRecorder(101, 10, "R101");
    const double apr = oledate::DateSerial(2005, 4, 30), may = oledate::DateSerial(2005, 5, 31);
    // Cuts 1 and 3 end on the same day but belong to different recorders. A search by date alone
    // could return either, so they show that the recorder takes part in the lookup.
    for (const auto& [cut, rid, end] : {std::tuple{1, 100, apr}, std::tuple{2, 100, may}, std::tuple{3, 101, apr}})
        f->Db().Execute("insert into CycleCut (rid, dateend, cyccutid, cycleid, status) values (?, ?, ?, 3, 0)",
                        {Variant(rid), Variant::Date(end), Variant(cut)});
    auto engine = f->Engine();
    Ptr<Recorders> recorders = Make<Recorders>(engine.Get());
    recorders->SetAccountID(10);
    Ptr<IIterator> it;
    ASSERT_EQ(recorders->get_NewIterator(it.Put()), com::S_OK);
    ASSERT_EQ(it->Begin(0), com::S_OK);
    Ptr<com::IDispatch> d;
    ASSERT_EQ(it->get_Item(d.Put()), com::S_OK);
    Ptr<IRecorder> r = d.As<IRecorder>();
    Ptr<ICycleCuts> cuts;
    ASSERT_EQ(r->get_CycleCuts(cuts.Put()), com::S_OK);
    // Walks the cuts with an iterator of its own and writes their ids in order. A collection that
    // cannot begin gives "(none)", which no list of ids can equal.
    auto ids = [](ICycleCuts* c) {
        std::string out;
        Ptr<IIterator> walk;
        EXPECT_EQ(c->get_NewIterator(walk.Put()), com::S_OK);
        if (walk->Begin(0) != com::S_OK) return std::string("(none)");
        for (std::int32_t eof = 0; walk->get_EOF(&eof) == com::S_OK && !eof; walk->MoveNext()) {
            Ptr<com::IDispatch> item;
            walk->get_Item(item.Put());
            Variant v;
            item.As<ICycleCut>()->get_CycleCutID(&v);
            out += v.ToString() + ";";
        }
        return out;
    };
    EXPECT_EQ(ids(cuts.Get()), "1;2;");
    Ptr<ICycleCut> cut;
    ASSERT_EQ(r->get_CycleCut(Variant::Date(may), cut.Put()), com::S_OK);
    Variant id;
    ASSERT_EQ(cut->get_CycleCutID(&id), com::S_OK);
    EXPECT_EQ(Int(id), 2);
    // A text that is no date must be refused as not found and not turned into some default day.
    EXPECT_EQ(r->get_CycleCut(Variant("no date"), cut.Put()), DBO_E_FAIL);
    ASSERT_EQ(it->MoveNext(), com::S_OK);  // recorder 101 loads into the same record
    Ptr<ICycleCuts> same;
    ASSERT_EQ(r->get_CycleCuts(same.Put()), com::S_OK);
    // The recorder keeps one child and points it at whichever recorder is loaded. A caller that
    // holds on to the collection must expect it to change when the iterator moves.
    EXPECT_EQ(same.Get(), cuts.Get());
    // The same date gave cut 1 for recorder 100; now that 101 is loaded it must give cut 3.
    // Getting 1 would mean that the child still selects for the recorder before.
    ASSERT_EQ(r->get_CycleCut(Variant::Date(apr), cut.Put()), com::S_OK);
    ASSERT_EQ(cut->get_CycleCutID(&id), com::S_OK);
    EXPECT_EQ(Int(id), 3);
    // A recorder object made without loading a row has no key to select by, so asking for its cuts
    // is answered with DBO_E_NOTSET.
    Ptr<Recorder> unloaded = Make<Recorder>(engine.Get());
    EXPECT_EQ(unloaded->get_CycleCuts(cuts.Put()), DBO_E_NOTSET);
}

// A recorder's metered reads (plain, then by date through the same child)
// and meter points select by its rid as the collections do.
TEST_P(ChannelsTest, ARecordersExportQueuesAreNewOnEveryCallAndItsChannelFactorsLoadForItsZone) {
    auto f = Fixture();
    f->AddCustomerAccount(1, 10, "C1", "A10");
    f->AddRecorder(100, 10, "R100");
    auto engine = f->Engine();
    Ptr<Recorders> recorders = Make<Recorders>(engine.Get());
    Ptr<IRecorder> r;
    ASSERT_EQ(recorders->get_Item(Variant(std::int32_t(100)), r.Put()), com::S_OK);
    Ptr<IExportQueues> first, second;
    ASSERT_EQ(r->get_ExportQueues(first.Put()), com::S_OK);
    ASSERT_EQ(r->get_ExportQueues(second.Put()), com::S_OK);
    // Two calls give two objects, unlike the cached children such as the channels. Setting up one
    // of them cannot disturb the other, and the next line shows that it already carries the
    // recorder's key.
    EXPECT_NE(first.Get(), second.Get());
    EXPECT_EQ(static_cast<ExportQueues*>(first.Get())->Recorder(), 100);

    Variant zone;
    ASSERT_EQ(r->get_TimeID(&zone), com::S_OK);
    com::IDispatch* made = nullptr;
    // Makes the factors directly, with the recorder's key and zone spelled out, and uses the
    // result as the yardstick for the property below. A recorder without a zone passes -1, so the
    // property has to treat NULL the same way.
    const com::HRESULT direct = MakeChannelFactors(engine.Get(), 100, 1, zone.IsNull() ? -1 : zone.ToInt32(), &made);
    Ptr<com::IDispatch> expected = Ptr<com::IDispatch>::Attach(made);
    com::IDispatch* got = nullptr;
    EXPECT_EQ(r->get_ChannelFactors(Variant(std::int32_t{1}), &got), direct);
    Ptr<com::IDispatch> factors = Ptr<com::IDispatch>::Attach(got);
    EXPECT_TRUE(factors);

    Ptr<Recorder> unloaded = Make<Recorder>(engine.Get());
    com::IDispatch* none = nullptr;
    // An unloaded recorder must fail and leave the output pointer null; a caller that attached it
    // would otherwise release something it does not own.
    EXPECT_EQ(unloaded->get_ChannelFactors(Variant(std::int32_t{1}), &none), DBO_E_NOTSET);
    EXPECT_EQ(none, nullptr);
}

// Rows of recorder 101 sit beside those of 100 in both tables. The expected lists come from
// collections set up by hand with key 100, so the recorder's properties are held to the same
// selection as a collection used directly.
TEST_P(ChannelsTest, ARecordersMeteredReadsAndMeterPoints) {
    auto f = Fixture();
    f->AddCustomerAccount(1, 10, "C1", "A10");
    f->AddRecorder(100, 10, "R100");
    f->Db().Execute("insert into MeteredData (eid, metereddate, uom, channel, valuedescriptor, meteredvalue) values "
                    "(100, {ts '2005-05-31 00:00:00'}, 1, 1, 1, 31.5), (100, {ts '2005-06-30 00:00:00'}, 1, 1, 1, "
                    "30.5), (101, {ts '2005-05-31 00:00:00'}, 1, 1, 1, 1.5)");
    f->Db().Execute("insert into MeterPoint (rid, mpnum, uom, multiplier) values (100, 1, 1, 2.5), (101, 1, 1, 9)");
    auto engine = f->Engine();
    auto readValues = [](auto* reads) {
        return entitytest::WalkItems<IMeteredRead>(reads, [](IMeteredRead* x) {
            Variant v;
            x->get_MeteredValue(&v);
            return v.ToString();
        });
    };
    Ptr<Recorders> recorders = Make<Recorders>(engine.Get());
    Ptr<IRecorder> r;
    ASSERT_EQ(recorders->get_Item(Variant(std::int32_t(100)), r.Put()), com::S_OK);
    Ptr<IMeteredReads> reads;
    ASSERT_EQ(r->get_MeteredReads(reads.Put()), com::S_OK);
    Ptr<MeteredReads> expected = Make<MeteredReads>(engine.Get());
    expected->SetParentKey(100);
    // Taken before the query by date, because that query works on the same child object and
    // changes what reads gives from then on.
    const std::string all = readValues(reads.Get());
    EXPECT_EQ(all, readValues(expected.Get()));
    EXPECT_NE(all, "");
    const double may = oledate::DateSerial(2005, 5, 31);
    Ptr<IMeteredReads> byDate;
    ASSERT_EQ(r->get_MeteredReadsByDate(Variant::Date(may), byDate.Put()), com::S_OK);
    // The same object comes back with a narrower selection. Code that needs the full list and the
    // list of one day at the same time cannot get both from one recorder this way.
    EXPECT_EQ(byDate.Get(), reads.Get());
    expected->SetRecorderDate(100, may);
    EXPECT_EQ(readValues(byDate.Get()), readValues(expected.Get()));
    EXPECT_EQ(r->get_MeteredReadsByDate(Variant("no date"), byDate.Put()), DBO_E_FAIL);
    Ptr<IMeterPoints> points;
    ASSERT_EQ(r->get_MeterPoints(points.Put()), com::S_OK);
    EXPECT_EQ(entitytest::WalkItems<IMeterPoint>(points.Get(),
                                                 [](IMeterPoint* x) {
                                                     Variant v;
                                                     x->get_Multiplier(&v);
                                                     return v.ToString();
                                                 }),
              "2.5;");
    // The metered reads, the reads by date and the meter points all need the loaded recorder's
    // key. Without one they must answer DBO_E_NOTSET and not select for some default recorder.
    Ptr<Recorder> unloaded = Make<Recorder>(engine.Get());
    EXPECT_EQ(unloaded->get_MeteredReads(reads.Put()), DBO_E_NOTSET);
    EXPECT_EQ(unloaded->get_MeteredReadsByDate(Variant::Date(may), reads.Put()), DBO_E_NOTSET);
    EXPECT_EQ(unloaded->get_MeterPoints(points.Put()), DBO_E_NOTSET);
}

// The first and last data dates of an account's and a recorder's active
// channels, through the interface and through the dispatch side with two
// reference Variants.
TEST_P(ChannelsTest, TheIntervalRangeOfAnAccountAndOfARecorder) {
    // The rows are laid out so that each end of the range comes from a different recorder: the
    // earliest start from channel 2 of 100 and the latest end from channel 2 of 101. The 2001 date
    // sits on an inactive channel and would win if that channel counted.
    auto f = Fixture();
    f->AddCustomerAccount(1, 10, "C1", "A10");
    f->AddCustomerAccount(2, 20, "C2", "A20");
    f->AddRecorder(100, 10, "R100");
    f->AddRecorder(101, 10, "R101");
    f->AddRecorder(200, 20, "R200");
    f->AddRecorder(300, 20, "R300");
    f->AddChannel(100, 1);  // 2020-01-01 to 2026-01-01
    f->AddChannel(100, 2);
    f->AddChannel(101, 1, {.active = 0});
    f->AddChannel(101, 2);
    f->AddChannel(200, 1);
    dao::Database& db = f->Db();
    db.Execute("update chans set firstdata = {ts '2019-06-01 00:00:00'} where recid = 100 and logchan = 2");
    db.Execute("update chans set firstdata = {ts '2001-01-01 00:00:00'} where recid = 101 and logchan = 1");
    db.Execute("update chans set lastdata = {ts '2027-03-01 12:00:00'} where recid = 101 and logchan = 2");
    db.Execute("update chans set firstdata = NULL, lastdata = NULL where recid = 200");
    auto engine = f->Engine();
    Ptr<Accounts> accounts = Make<Accounts>(engine.Get());
    Ptr<IAccount> a10, a20;
    ASSERT_EQ(accounts->get_Item(Variant(std::int32_t(10)), a10.Put()), com::S_OK);
    ASSERT_EQ(accounts->get_Item(Variant(std::int32_t(20)), a20.Put()), com::S_OK);
    const double june2019 = oledate::DateSerial(2019, 6, 1);
    // Dates are counted in days, so noon on 1 March is the day plus 0.5.
    const double march2027 = oledate::DateSerial(2027, 3, 1) + 0.5;
    // Starting at 7.0 lets the test tell an output that was written from one that was left alone,
    // which differs between the account and the recorder below.
    double start = 7.0, end = 7.0;
    ASSERT_EQ(a10->FetchIntervalRange(&start, &end, 0), com::S_OK);
    EXPECT_DOUBLE_EQ(start, june2019);
    EXPECT_DOUBLE_EQ(end, march2027);
    Variant s(7.0), e(7.0);
    // The dispatch call must write through the two references and turn the plain doubles into
    // dates, which is why the type is checked along with the value.
    ASSERT_EQ(com::InvokeByName(a10.Get(), "FetchIntervalRange", com::DISPATCH_METHOD,
                                {Variant::ByRef(&s), Variant::ByRef(&e)}, nullptr),
              com::S_OK);
    EXPECT_EQ(s.Type(), vtDate);
    EXPECT_DOUBLE_EQ(s.ToDouble(), june2019);
    EXPECT_DOUBLE_EQ(e.ToDouble(), march2027);
    // Values that are no references take nothing back.
    EXPECT_EQ(com::InvokeByName(a10.Get(), "FetchIntervalRange", com::DISPATCH_METHOD, {Variant(1.0), Variant(2.0)},
                                nullptr),
              com::S_OK);
    EXPECT_EQ(a10->FetchIntervalRange(&start, &end, 5), DBO_E_UNIMP);
    // No zone for the recorders: no local time to give.
    EXPECT_EQ(a10->FetchIntervalRange(&start, &end, -99), DBO_E_FAIL);
    // Rows without dates: both outputs -1.0.
    ASSERT_EQ(a20->FetchIntervalRange(&start, &end, 0), DBO_E_NOTSET);
    EXPECT_EQ(start, -1.0);
    EXPECT_EQ(end, -1.0);

    Ptr<Recorders> recorders = Make<Recorders>(engine.Get());
    Ptr<IRecorder> r;
    ASSERT_EQ(recorders->get_Item(Variant(std::int32_t(101)), r.Put()), com::S_OK);
    ASSERT_EQ(r->FetchIntervalRange(&start, &end, 0), com::S_OK);
    EXPECT_DOUBLE_EQ(start, oledate::DateSerial(2020, 1, 1));  // the inactive channel's 2001 does not count
    EXPECT_DOUBLE_EQ(end, march2027);
    EXPECT_EQ(r->FetchIntervalRange(&start, &end, 1), DBO_E_UNIMP);
    ASSERT_EQ(recorders->get_Item(Variant(std::int32_t(200)), r.Put()), com::S_OK);
    start = end = 7.0;
    EXPECT_EQ(r->FetchIntervalRange(&start, &end, 0), DBO_E_NOTSET);
    EXPECT_EQ(start, 7.0) << "untouched";
    ASSERT_EQ(recorders->get_Item(Variant(std::int32_t(300)), r.Put()), com::S_OK);
    // No channel rows at all is a different answer from rows without dates: DBO_E_FAIL for
    // recorder 300 against DBO_E_NOTSET for 200.
    EXPECT_EQ(r->FetchIntervalRange(&start, &end, 0), DBO_E_FAIL);  // no channel rows
}

// Each collection draws its new ids from the counter of its own table number. The counters start
// at different values, so a collection that used the wrong number would be known by the id it
// returns.
TEST_P(ChannelsTest, NewIdsComeFromEachCollectionsTableNumber) {
    auto f = Fixture();
    auto engine = f->Engine();
    struct Case {
        const char* collection;
        std::function<HRESULT(std::int32_t*)> newIds;
        HRESULT hr;
        std::int32_t first;  // the fixture's uniqueid rows: 3 → 5000, 5 → 6000, 9 → 7000, 20 → 8000, 23 → 9000, 51 → 10000
    };
    DataEngine* e = engine.Get();
    // Turns a collection type into a function that makes such a collection and asks it for two
    // ids. The type travels in a std::type_identity tag, so no collection is made until the
    // function runs.
    auto ids = [e](auto tag) {
        using T = typename decltype(tag)::type;
        return [e](std::int32_t* out) { return Make<T>(e)->get_NewIDs(2, out); };
    };
    const Case cases[] = {
        {"Recorders", ids(std::type_identity<Recorders>{}), com::S_OK, 5000},
        {"DataCuts", ids(std::type_identity<DataCuts>{}), com::S_OK, 6000},
        {"ChannelCuts", ids(std::type_identity<ChannelCuts>{}), com::S_OK, 7000},
        {"ChanCutHdrs", ids(std::type_identity<ChanCutHdrs>{}), com::S_OK, 8000},
        {"Channels", ids(std::type_identity<Channels>{}), com::S_OK, 9000},
        {"ChannelValidations", ids(std::type_identity<ChannelValidations>{}), com::S_OK, 10000},
        {"ChannelTypes (no table number)", ids(std::type_identity<ChannelTypes>{}), DBO_E_FAIL, -1},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.collection);
        // Starts at 0 so that the failing case is visible: a collection without a table number
        // must set the output to -1 itself and not just leave it.
        std::int32_t first = 0;
        EXPECT_EQ(k.newIds(&first), k.hr);
        EXPECT_EQ(first, k.first);
    }
}

namespace {
// At file level because the callback below is a plain function without a capture and has no other
// place to leave what it receives. The test clears it before use, so texts of an earlier run on
// the other back end do not count.
std::vector<std::string> g_boxes;
// Records the message and answers at once, so the test can go on without anyone there to close a
// box.
std::int32_t Answer(void*, const char* text, const char*, std::int32_t) {
    g_boxes.push_back(text);
    return 1;
}
}  // namespace

TEST_P(ChannelsTest, WithoutADictionaryNoChannelIsAddedAndNoneIsCounted) {
    // Static, because the toolkit is given its address and not a copy made here; as a plain local
    // it would be gone once the test returned.
    static const TK_MESSAGE_CALLBACK route{1, Answer};
    // The routing belongs to the whole process, so the old value is put back on the last line. The
    // test uses EXPECT throughout for that reason too: a failed ASSERT would return early and
    // leave later tests with this callback.
    const std::int32_t saved = tk_get_message_routing();
    tk_set_message_routing(2, &route);
    g_boxes.clear();
    auto f = Fixture({.dictionary = false});
    f->AddCustomerAccount(1, 10, "C1", "A10");
    f->AddRecorder(100, 10, "R100", 900, 7);
    auto engine = f->Engine();
    Ptr<Channels> channels = ActiveChannelsOf(engine.Get(), 100);
    Ptr<IChannel> c;
    EXPECT_EQ(channels->get_NewChannel(Variant(std::int32_t(100)), Variant(std::int32_t(1)), c.Put()), DBO_E_FAIL);
    EXPECT_FALSE(c);
    EXPECT_EQ(engine->LastResult(), DBO_E_FAIL);
    std::int32_t n = -1;
    // The count succeeds with 0 where the lookup by position fails. A caller that looks at the
    // count alone therefore sees an empty recorder, not an error.
    EXPECT_EQ(channels->get_Count(&n), com::S_OK);
    EXPECT_EQ(n, 0);
    EXPECT_EQ(channels->get_Item(Variant(std::int32_t(0)), c.Put()), DBO_E_FAIL);
    // The counter is still the 7 given above, so the refused channel did not raise it on the way.
    EXPECT_EQ(f->Db().Scalar("select nchans from recs").ToInt32(), 7);
    EXPECT_FALSE(g_boxes.empty()) << "the dictionary's reading error was shown";
    tk_set_message_routing(saved, nullptr);
}

// A fresh record has one column that is not empty: the interval length is the long integer -1.
// Code that checks for an unset length has to test for that value, since IsEmpty tells it nothing
// for this column.
TEST(ChannelRecord, ANewChannelsIntervalLengthIsTheIntegerMinusOne) {
    Ptr<com::Counted<Channel>> channel = com::Counted<Channel>::Create();
    const Variant* columns = channel->Columns();
    EXPECT_EQ(columns[2].Type(), vtLong) << "IntervalLength";
    EXPECT_EQ(columns[2].ToInt32(), -1);
    for (unsigned short i = 0; i < channel->ColumnCount(); ++i) {
        if (i != 2) {
            EXPECT_TRUE(columns[i].IsEmpty()) << "column " << i << " starts empty";
        }
    }
}

// Names each instance after its back end, so a failure shows at once which of the two it came
// from. Tests written with plain TEST use no database and run once.
INSTANTIATE_TEST_SUITE_P(Backends, ChannelsTest, ::testing::Values(Backend::Sqlite, Backend::Postgres),
                         [](const auto& info) { return testsupport::BackendName(info.param); });

}  // namespace
