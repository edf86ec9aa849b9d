// Virtual channel rows of a recorder by channel, on both back ends.
#include <gtest/gtest.h>

#include <string>

#include "dataobjects/entities/VirtualChannels.gen.h"
#include "dataobjects/entities/tests/EngineFixture.h"
#include "dataobjects/entities/tests/WalkItems.h"
#include "platform/oleaut/OleDate.h"

using namespace tessor;
using com::Ptr;

namespace {

class VirtualChannelsTest : public entitytest::EngineFixture {
protected:
    void SetUp() override {
        EngineFixture::SetUp();
        // Inserted out of key order, so the order the tests expect has to come from the
        // collection. The letter of an expression tells recorder and year (a and b are recorder 5
        // in 2020 and 2021, c is recorder 6) and the digit is the channel. Row a1 alone has the
        // group flag set.
        Run("insert into VirtualChannel (rid, channel, datestart, is_group, expr) values "
            "(5, 2, '2021-01-01 00:00:00.000', 0, 'b2'), (5, 1, '2020-01-01 00:00:00.000', 1, 'a1'), "
            "(5, 2, '2020-01-01 00:00:00.000', 0, 'a2'), (6, 1, '2020-01-01 00:00:00.000', 0, 'c1')");
    }
    static std::string Expressions(IVirtualChannels* c) {
        return entitytest::WalkItems<IVirtualChannel>(c, [](IVirtualChannel* v) {
            Variant e;
            v->get_Expression(&e);
            return e.ToString();
        });
    }
    std::string ByRidChan(const Variant& rid, const Variant& chan) {
        com::IDispatch* d = nullptr;
        EXPECT_EQ(engine_->get_VirtualChannelsByRidChan(rid, chan, &d), com::S_OK);
        // The temporaries last until the return expression is done, so the bare pointer from Get
        // stays valid for the whole walk.
        return Expressions(Ptr<com::IDispatch>::Attach(d).As<IVirtualChannels>().Get());
    }
};

TEST_P(VirtualChannelsTest, TheRowsOfARecorderByChannelInKeyOrder) {
    EXPECT_EQ(ByRidChan(Variant(std::int32_t{5}), Variant(std::int32_t{2})), "a2;b2;");
    EXPECT_EQ(ByRidChan(Variant(std::int32_t{5}), Variant()), "a1;a2;b2;") << "no channel: the recorder's rows";
    // The channel is not applied on its own: asking for channel 2 without a recorder still gives
    // a1 and c1, which are on channel 1.
    EXPECT_EQ(ByRidChan(Variant(), Variant(std::int32_t{2})), "a1;a2;b2;c1;") << "no recorder: every row";
    EXPECT_EQ(Expressions(Got<IVirtualChannels>(&DataEngine::get_VirtualChannels).Get()), "a1;a2;b2;c1;");
}

TEST_P(VirtualChannelsTest, ARowIsFoundByItsKeyTripleAndSavedKeepingItsGroupFlag) {
    Ptr<IVirtualChannels> all = Got<IVirtualChannels>(&DataEngine::get_VirtualChannels);
    // The start is turned into a date variant, as the third part of the key is matched as a date;
    // text that is no date is refused further down.
    const Variant start = Variant(oledate::DateSerial(2020, 1, 1)).ChangeType(vtDate);
    Ptr<IVirtualChannel> v;
    ASSERT_EQ(all->get_ItemByRidChanSdate(Variant(std::int32_t{5}), Variant(std::int32_t{1}), start, v.Put()), com::S_OK);
    Variant e;
    v->get_Expression(&e);
    EXPECT_EQ(e.ToString(), "a1");
    // The flag cannot be read through the object, so SQL checks it below. This row is used because
    // its flag is 1: a save that wrote a zero over it would be noticed, which a row holding 0
    // could not show.
    EXPECT_EQ(v->get_IsGroup(&e), DBO_E_UNIMP);
    ASSERT_EQ(v->Edit(), com::S_OK);
    ASSERT_EQ(v->put_Expression(Variant(std::string("a1 * 2"))), com::S_OK);
    ASSERT_EQ(v->Update(), com::S_OK);
    EXPECT_EQ(Scalar("select expr from VirtualChannel where rid = 5 and channel = 1"), "a1 * 2");
    EXPECT_EQ(Scalar("select is_group from VirtualChannel where rid = 5 and channel = 1"), "1") << "kept as stored";

    Ptr<IVirtualChannel> none;
    // Recorder 5 has no channel 3. A well-formed key without a row gives the no-record code and
    // leaves the out-pointer empty, while a start that does not convert gives a different code.
    EXPECT_EQ(all->get_ItemByRidChanSdate(Variant(std::int32_t{5}), Variant(std::int32_t{3}), start, none.Put()),
              DBO_E_NORECORD);
    EXPECT_FALSE(none);
    EXPECT_EQ(all->get_ItemByRidChanSdate(Variant(std::int32_t{5}), Variant(std::int32_t{1}),
                                          Variant(std::string("no date")), none.Put()),
              DBO_E_BADVALUE);
    EXPECT_EQ(all->get_Item(Variant(std::int32_t{5}), none.Put()), DBO_E_FAIL) << "a recorder alone is no key";
}

INSTANTIATE_TEST_SUITE_P(Backends, VirtualChannelsTest,
                         ::testing::Values(testsupport::Backend::Sqlite, testsupport::Backend::Postgres),
                         entitytest::BackendName);

}  // namespace
