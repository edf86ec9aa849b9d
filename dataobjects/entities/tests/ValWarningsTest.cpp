// Validation warnings of a cut's recorder channel, on both back ends.
#include <gtest/gtest.h>

#include <string>

#include "dataobjects/entities/ValWarnings.gen.h"
#include "dataobjects/entities/tests/EngineFixture.h"
#include "dataobjects/entities/tests/WalkItems.h"
#include "platform/oleaut/OleDate.h"

using namespace tessor;
using com::Ptr;

namespace {

class ValWarningsTest : public entitytest::EngineFixture {
protected:
    void SetUp() override {
        EngineFixture::SetUp();
        // Rows 1 and 2 sit exactly on the ends of the period asked for in Messages and row 3 a day
        // past it. Rows 4 and 5 fall inside the period but differ in channel or recorder, so a
        // filter that is dropped or off by a day shows up as an extra message.
        Run("insert into ValidationWarning (vwid, rid, channel, datestart, wmessage) values "
            "(1, 5, 1, '2020-01-01 00:00:00.000', 'at start'), (2, 5, 1, '2020-01-31 00:00:00.000', 'at end'), "
            "(3, 5, 1, '2020-02-01 00:00:00.000', 'after'), (4, 5, 2, '2020-01-10 00:00:00.000', 'other channel'), "
            "(5, 6, 1, '2020-01-10 00:00:00.000', 'other recorder')");
    }
    std::string Messages(std::int32_t rid, std::int16_t channel) {
        Ptr<IValWarnings> w = Make<ValWarnings, IValWarnings>();
        // The selection goes in through the concrete class and has to be set before the walk,
        // which reads the rows by it. The period is the same for each call: 1 to 31 January 2020.
        static_cast<ValWarnings*>(w.Get())->SetSelection(rid, channel, oledate::DateSerial(2020, 1, 1),
                                                         oledate::DateSerial(2020, 1, 31));
        return entitytest::WalkItems<IValWarning>(w.Get(), [](IValWarning* x) {
            Variant v;
            x->get_WarningMessage(&v);
            return v.ToString();
        });
    }
};

TEST_P(ValWarningsTest, TheWarningsOfACutsChannelStartWithinItsPeriod) {
    EXPECT_EQ(Messages(5, 1), "at start;at end;") << "both ends included";
    EXPECT_EQ(Messages(5, 2), "other channel;");
    EXPECT_EQ(Messages(5, -1), "") << "a channel that does not convert selects nothing";
    // With recorder and channel both -1 the period does not narrow either: "after", of 1 February,
    // comes back too.
    EXPECT_EQ(Messages(-1, -1), "at start;at end;after;other channel;other recorder;");
}

TEST_P(ValWarningsTest, AWarningIsFoundByItsIdAsNumberOrTextAndSaved) {
    Ptr<IValWarnings> all = Got<IValWarnings>(&DataEngine::get_ValWarnings);
    Ptr<IValWarning> w;
    ASSERT_EQ(all->get_Item(Variant(std::string("3")), w.Put()), com::S_OK);
    Variant v;
    w->get_WarningMessage(&v);
    EXPECT_EQ(v.ToString(), "after");
    // Text that merely begins with a number is no id: it finds no record, neither warning 3 nor,
    // through its "or" part, the whole table.
    EXPECT_EQ(all->get_Item(Variant(std::string("3' or '1'='1")), w.Put()), DBO_E_NORECORD);
    ASSERT_EQ(all->get_Item(Variant(std::int32_t{2}), w.Put()), com::S_OK);
    ASSERT_EQ(w->Edit(), com::S_OK);
    ASSERT_EQ(w->put_Status(Variant(std::int32_t{4})), com::S_OK);
    ASSERT_EQ(w->Update(), com::S_OK);
    // Read back by SQL, so the check is on the stored row and not on what the object holds after
    // Update.
    EXPECT_EQ(Scalar("select status from ValidationWarning where vwid = 2"), "4");
    ASSERT_EQ(w->Delete(), com::S_OK);
    EXPECT_EQ(Scalar("select count(*) from ValidationWarning where vwid = 2"), "0");
}

INSTANTIATE_TEST_SUITE_P(Backends, ValWarningsTest, ::testing::Values(testsupport::Backend::Sqlite, testsupport::Backend::Postgres),
                         entitytest::BackendName);

}  // namespace
