// Channel cuts, their header lines and data cuts on both back ends.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "dataobjects/entities/Recorders.gen.h"
#include "dataobjects/entities/tests/ChannelsFixture.h"
#include "dataobjects/entities/tests/TestDays.h"
#include "platform/oleaut/OleDate.h"

using namespace tessor;
using com::Ptr;
using testsupport::Backend;
using tessor::testing::ChannelsFixture;

namespace {

using entitytest::Day;

// A column of every row an iterator walks, in its order.
std::string WalkColumn(com::IDispatch* collection, const char* column) {
    // Members are called by name through IDispatch, so one helper serves channel cuts, header
    // lines and data cuts alike.
    std::string s;
    Variant it;
    // "?" marks a collection that gave no iterator, which an empty result couldn't show.
    if (com::InvokeByName(collection, "NewIterator", com::DISPATCH_PROPERTYGET, {}, &it) != com::S_OK) return "?";
    Ptr<IIterator> i = Ptr<com::IDispatch>(VariantDispatch(it)).As<IIterator>();
    // A failing Begin gives the same "" as a walk over no rows, so callers can't tell the two
    // apart.
    if (i->Begin(0) != com::S_OK) return s;
    Ptr<com::IDispatch> item;
    // The item is fetched once and then read after each MoveNext: the iterator loads the next row
    // into the same object. A caller that kept it would see its values change.
    i->get_Item(item.Put());
    std::int32_t eof = 0;
    while (i->get_EOF(&eof) == com::S_OK && !eof) {
        Variant v;
        com::InvokeByName(item.Get(), column, com::DISPATCH_PROPERTYGET, {}, &v);
        s += v.ToString() + " ";
        i->MoveNext();
    }
    i->End();
    return s;
}

// Recorder 100 has two channels, three channel cuts and three data cuts, chosen so that each
// filter under test leaves out at least one row. The tests start from recorder_ or the engine and
// go down through the child collections, comparing the ids that a walk gives.
class CutsTest : public ::testing::TestWithParam<Backend> {
protected:
    void SetUp() override {
        f_ = std::make_unique<ChannelsFixture>(GetParam());
        f_->AddCustomerAccount(1, 10, "C1", "A10");
        f_->AddRecorder(100, 10, "R100");
        f_->AddChannel(100, 1);
        f_->AddChannel(100, 2);
        dao::Database& d = f_->Db();
        // Dates bound as the library binds them, so the server keeps one form.
        const Variant mar1 = Day(2024, 3, 1), mar15 = Day(2024, 3, 15), mar31 = Day(2024, 3, 31),
                      feb1 = Day(2024, 2, 1), jan1 = Day(2024, 1, 1);
        const char* cut = "insert into ChannelCut (rid, channel, dcid, datestart, dateend, ccid, status) "
                          "values (100, ?, ?, ?, ?, ?, 0)";
        // The values are channel, data cut, start, end and cut id. Cuts 77 and 78 belong to
        // channel 1, cut 79 to channel 2; 77 and 79 share data cut 5.
        d.Execute(cut, {Variant(std::int16_t(1)), Variant(5), mar1, mar31, Variant(77)});
        d.Execute(cut, {Variant(std::int16_t(1)), Variant(6), feb1, mar15, Variant(78)});
        d.Execute(cut, {Variant(std::int16_t(2)), Variant(5), mar1, mar31, Variant(79)});
        d.Execute("insert into ChanCutHdr (ccid, num) values (77, 1), (77, 2), (78, 1)");
        const char* data = "insert into DataCut (rid, datestart, dcid, status, cyccutid) values (100, ?, ?, 0, ?)";
        // Data cuts 5, 6 and 7 name cycle cuts 0, 9 and 3. Only 3 gets a row below, so 7 is
        // assigned while 5 and 6 are not: a number without a cycle cut behind it counts as
        // unassigned.
        d.Execute(data, {jan1, Variant(5), Variant(0)});
        d.Execute(data, {feb1, Variant(6), Variant(9)});
        d.Execute(data, {mar1, Variant(7), Variant(3)});
        d.Execute("insert into CycleCut (rid, dateend, cyccutid) values (100, ?, 3)", {mar31});
        engine_ = f_->Engine();
        Recorders* slot = nullptr;
        ASSERT_EQ(CreateChild<Recorders>(engine_.Get(), &slot, nullptr), com::S_OK);
        Ptr<Recorders> recorders = Ptr<Recorders>::Attach(slot);
        Ptr<IRecorder> r;
        ASSERT_EQ(recorders->get_Item(Variant(std::int32_t(100)), r.Put()), com::S_OK);
        recorder_ = Ptr<Recorder>(static_cast<Recorder*>(r.Get()));
    }
    // Item 0 is channel 1, so the key is a position here and not a channel number. The checks are
    // EXPECT because an ASSERT can't be used in a function that returns a value.
    Ptr<IChannel> ChannelOne() {
        Ptr<IChannels> channels;
        EXPECT_EQ(recorder_->get_Channels(channels.Put()), com::S_OK);
        Ptr<IChannel> c;
        EXPECT_EQ(channels->get_Item(Variant(std::int32_t(0)), c.Put()), com::S_OK);
        return c;
    }
    std::unique_ptr<ChannelsFixture> f_;
    Ptr<com::Counted<DataEngine>> engine_;
    Ptr<Recorder> recorder_;
};

TEST_P(CutsTest, AChannelsCutsByStartAndThoseWhollyInsideARange) {
    Ptr<IChannel> c = ChannelOne();
    Ptr<IChannelCuts> cuts;
    ASSERT_EQ(c->get_ChannelCuts(cuts.Put()), com::S_OK);
    // Cut 78 starts on 1 February and 77 on 1 March, so the order is by start and not by id.
    EXPECT_EQ(WalkColumn(cuts.Get(), "ChannelCutID"), "78 77 ");
    Ptr<IChannelCuts> ranged;
    // Cut 78 overlaps the range but starts before it, so it drops out. Cut 77 starts exactly on
    // the first day and stays, so the lower bound is inclusive.
    ASSERT_EQ(c->get_ChannelCutsByDateRange(Day(2024, 3, 1), Day(2024, 4, 1), ranged.Put()), com::S_OK);
    EXPECT_EQ(ranged.Get(), cuts.Get()) << "one child";
    // The walk uses the pointer obtained before the range was set: both calls return one
    // collection, so a range set through either changes what earlier holders see.
    EXPECT_EQ(WalkColumn(cuts.Get(), "ChannelCutID"), "77 ");
    // The range stays for later calls.
    ASSERT_EQ(c->get_ChannelCuts(cuts.Put()), com::S_OK);
    EXPECT_EQ(WalkColumn(cuts.Get(), "ChannelCutID"), "77 ");
}

TEST_P(CutsTest, TheEnginesChannelCutsSelectNothingUntilASetterNamesThem) {
    Ptr<com::IDispatch> d;
    ASSERT_EQ(engine_->get_ChannelCuts(d.Put()), com::S_OK);
    EXPECT_EQ(WalkColumn(d.Get(), "ChannelCutID"), "");
    // No recorder or channel limits this collection, so data cut 5 brings in cuts from both
    // channels, 77 and 79.
    static_cast<ChannelCuts*>(static_cast<IChannelCuts*>(d.As<IChannelCuts>().Get()))->SetDataCut(5);
    EXPECT_EQ(WalkColumn(d.Get(), "ChannelCutID"), "77 79 ");
}

TEST_P(CutsTest, HeaderLinesByLineNumberShareTheirCutsUid) {
    Ptr<IChannel> c = ChannelOne();
    Ptr<IChannelCuts> cuts;
    ASSERT_EQ(c->get_ChannelCuts(cuts.Put()), com::S_OK);
    Ptr<IChannelCut> cut;
    // Here the key is the cut's id, unlike the position used for channels.
    ASSERT_EQ(cuts->get_Item(Variant(std::int32_t(77)), cut.Put()), com::S_OK);
    Ptr<IChanCutHdrs> lines;
    ASSERT_EQ(cut->get_ChanCutHdrs(lines.Put()), com::S_OK);
    Ptr<IChanCutHdr> line;
    ASSERT_EQ(lines->get_Item(Variant(std::int32_t(2)), line.Put()), com::S_OK);
    std::int32_t uid = 0;
    line->get_UID(&uid);
    EXPECT_EQ(uid, 77);
    Variant num;
    line->get_num(&num);
    EXPECT_EQ(num.ToInt32(), 2);
    // Cut 77 has just two lines: a number beyond them finds no record, while an Empty key is
    // rejected as a value.
    EXPECT_EQ(lines->get_Item(Variant(std::int32_t(3)), line.Put()), DBO_E_NORECORD);
    EXPECT_EQ(lines->get_Item(Variant(), line.Put()), DBO_E_BADVALUE);
    EXPECT_EQ(WalkColumn(lines.Get(), "num"), "1 2 ");
}

TEST_P(CutsTest, DataCutsUnassignedByKeyAndTheirChannelCuts) {
    Ptr<IDataCuts> unassigned;
    ASSERT_EQ(recorder_->get_UnassignedDataCuts(unassigned.Put()), com::S_OK);
    EXPECT_EQ(WalkColumn(unassigned.Get(), "DataCutID"), "5 6 ");
    Ptr<IDataCuts> all;
    ASSERT_EQ(recorder_->get_DataCuts(all.Put()), com::S_OK);
    EXPECT_EQ(WalkColumn(all.Get(), "DataCutID"), "5 6 7 ");
    Ptr<IDataCut> cut;
    ASSERT_EQ(all->get_Item(Variant(std::int32_t(6)), cut.Put()), com::S_OK);
    std::int32_t uid = 0;
    cut->get_UID(&uid);
    EXPECT_EQ(uid, 100) << "a data cut's uid is its recorder";
    auto* typed = static_cast<DataCuts*>(all.Get());
    // Recorder and start date together find data cut 5, the one starting on 1 January. It replaces
    // cut 6 in the variable, and the channel cuts below are those that name data cut 5.
    ASSERT_EQ(typed->get_ItemByRecorderIDDateStart(Variant(std::int32_t(100)), oledate::DateSerial(2024, 1, 1),
                                                   cut.Put()),
              com::S_OK);
    Ptr<IChannelCuts> cuts;
    ASSERT_EQ(cut->get_ChannelCuts(cuts.Put()), com::S_OK);
    EXPECT_EQ(WalkColumn(cuts.Get(), "ChannelCutID"), "77 79 ");
    EXPECT_EQ(typed->get_ItemByRecorderIDDateStart(Variant(), oledate::DateSerial(2024, 1, 1), cut.Put()), DBO_E_FAIL);
    // The variable held data cut 5 before the failing call, so an empty pointer shows that the old
    // object isn't left in place.
    EXPECT_FALSE(cut);
}

TEST_P(CutsTest, ADataCutAnIteratorLoadedSavesIntoItsOwnRow) {
    Ptr<IDataCuts> all;
    ASSERT_EQ(recorder_->get_DataCuts(all.Put()), com::S_OK);
    Ptr<IIterator> it;
    ASSERT_EQ(all->get_NewIterator(it.Put()), com::S_OK);
    ASSERT_EQ(it->Begin(0), com::S_OK);
    // The walk begins at data cut 5, so one step leads to 6, the row that the save must hit.
    ASSERT_EQ(it->MoveNext(), com::S_OK);
    Ptr<com::IDispatch> d;
    ASSERT_EQ(it->get_Item(d.Put()), com::S_OK);
    Ptr<IDataCut> second = d.As<IDataCut>();
    ASSERT_EQ(second->Edit(0), com::S_OK);
    second->put_Status(Variant(std::int32_t(4)));
    ASSERT_EQ(second->Update(), com::S_OK);
    // The walk ends only after the update, as the edited item belongs to the iterator that loaded
    // it.
    it->End();
    EXPECT_EQ(f_->Db().Scalar("select status from DataCut where dcid = 6").ToInt32(), 4);
    // All statuses were seeded as 0, so a sum of 4 means that row 6 alone changed; an update that
    // reached all three rows would give 12.
    EXPECT_EQ(f_->Db().Scalar("select sum(status) from DataCut").ToInt32(), 4);
}

INSTANTIATE_TEST_SUITE_P(Backends, CutsTest, ::testing::Values(Backend::Sqlite, Backend::Postgres),
                         [](const auto& info) { return testsupport::BackendName(info.param); });

}  // namespace
