// Metered reads and meter points on both back ends: reads by range, by date
// and by whole key, the columns of the database's version, and the meter
// points of a recorder.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <tuple>

#include "dataobjects/core/DataEngine.h"
#include "dataobjects/core/testing/Schema.h"
#include "dataobjects/core/tests/FactorArrays.h"
#include "dataobjects/entities/MeteredReads.gen.h"
#include "dataobjects/entities/tests/WalkItems.h"
#include "platform/testing/TestDatabases.h"

using namespace tessor;
using com::Counted;
using com::Ptr;
using factortest::Date;
using testsupport::Backend;

namespace {

// Checks metered reads and meter points against databases of several schema versions, on each back
// end. Open builds a database of a given version with an engine on it, and SetUp fills one with
// reads that differ in one key part or another, so that each filter and each sort key has a row to
// expose it. The tests select by range, by date and by whole key, edit through the interfaces, and
// verify with SQL. These dates are shared between the seeded rows and the expected results.
const double kMay1 = Date(2006, 5, 1, 0, 0), kMay10 = Date(2006, 5, 10, 0, 0), kMay15 = Date(2006, 5, 15, 0, 0),
             kMay20 = Date(2006, 5, 20, 0, 0), kMay31 = Date(2006, 5, 31, 0, 0), kJun1 = Date(2006, 6, 1, 0, 0);

// Holds one database and one engine at a time. Entities obtained before a call to Open belong to
// the engine it drops.
class MeteredReadsTest : public ::testing::TestWithParam<Backend> {
protected:
    // Can be called again in mid-test to change the schema version, which discards the earlier
    // rows. Its assertions return only from Open, so the caller goes on after a failure.
    void Open(std::int32_t version) {
        engine_.Reset();
        db_.reset();  // its name is the next one's
        std::string error;
        db_ = tessor::testing::FreshSchemaDatabase(GetParam(), "kb_entities_meteredreads", version, {}, &error);
        ASSERT_TRUE(db_) << error;
        engine_ = Counted<DataEngine>::Create();
        ASSERT_EQ(engine_->put_MainConnectString(db_->ConnectString()), com::S_OK);
    }
    void SetUp() override {
        // 135 lies below the versions that add the status and peak time columns, so reads here
        // have neither.
        Open(135);
        // Recorder 12's reads, out of order; a unit above 127; another recorder's read.
        for (const auto& [eid, date, uom, channel, desc, value] :
             {std::tuple{12, kMay31, 1, 2, 1, 31.0}, std::tuple{12, kMay1, 1, 2, 1, 1.0},
              std::tuple{12, kJun1, 1, 2, 1, 61.0}, std::tuple{12, kMay15, 1, 2, 1, 15.0},
              std::tuple{12, kMay10, 1, 3, 1, 103.0}, std::tuple{12, kMay10, 2, 2, 1, 202.0},
              std::tuple{12, kMay10, 1, 2, 2, 122.0}, std::tuple{12, kMay20, 200, 2, 1, 200.0},
              std::tuple{13, kMay10, 1, 2, 1, 13.0}})
            Insert(eid, date, uom, channel, desc, value);
        // Inserted out of order, and with a row for recorder 14 whose multiplier 9 must not show
        // up among recorder 12's.
        d().Execute("insert into MeterPoint (rid, mpnum, uom, multiplier) values (12, 3, 1, 3.5), "
                    "(12, 1, 2, 1.5), (12, 1, 1, 1.25), (14, 1, 1, 9)");
    }
    void TearDown() override {
        engine_.Reset();
        db_.reset();
    }
    dao::Database& d() { return db_->Sql(); }
    // Binds the date as a date variant and narrows unit, channel and descriptor to 16 bits, which
    // holds the unit 200 unchanged.
    void Insert(std::int32_t eid, double date, std::int32_t uom, std::int32_t channel, std::int32_t desc,
                double value) {
        d().Execute("insert into MeteredData (eid, metereddate, uom, channel, valuedescriptor, meteredvalue) values "
                    "(?, ?, ?, ?, ?, ?)",
                    {Variant(eid), Variant::Date(date), Variant(static_cast<std::int16_t>(uom)),
                     Variant(static_cast<std::int16_t>(channel)), Variant(static_cast<std::int16_t>(desc)),
                     Variant(value)});
    }
    std::string Scalar(const std::string& sql) { return d().Scalar(sql).ToString(); }
    // Without an argument it asks for the reads of every entity; an id limits them to that entity.
    Ptr<IMeteredReads> Reads(const Variant& rid = Variant::Missing()) {
        com::IDispatch* o = nullptr;
        EXPECT_EQ(engine_->get_MeteredReads(rid, &o), com::S_OK);
        return Ptr<com::IDispatch>::Attach(o).As<IMeteredReads>();
    }
    // Joins the metered values in collection order. The seeded values are distinct, so each one
    // identifies its row; an empty collection gives (none).
    static std::string Values(IMeteredReads* reads) {
        return entitytest::WalkItems<IMeteredRead>(reads, [](IMeteredRead* r) {
            Variant v;
            r->get_MeteredValue(&v);
            return v.ToString();
        });
    }

    std::unique_ptr<testsupport::FreshDatabase> db_;
    Ptr<Counted<DataEngine>> engine_;
};

TEST_P(MeteredReadsTest, ARangeSelectsOneUnitChannelAndDescriptorBetweenTheDatesBothIncluded) {
    struct Case {
        const char* name;
        // 200 would become -56 in a signed 8-bit number, which is why a unit above 127 has a case
        // of its own.
        Variant uom;
        double first, last;
        const char* values;
    };
    // In the first case 1, 15 and 31 qualify, the outer two lying exactly on the limits. 61 falls
    // on June 1, 202 and 200 have other units, 122 has descriptor 2, 103 is on channel 3, and 13
    // belongs to another entity.
    const Case cases[] = {
        {"May, unit 1", Variant(std::int32_t{1}), kMay1, kMay31, "1;15;31;"},
        {"one day", Variant(std::int32_t{1}), kMay15, kMay15, "15;"},
        {"a unit above 127 keeps its number", Variant(std::int32_t{200}), kMay1, kMay31, "200;"},
        {"no unit selects nothing", Variant::Missing(), kMay1, kMay31, "(none)"},
        {"255 is no unit", Variant(std::int32_t{255}), kMay1, kMay31, "(none)"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        com::IDispatch* o = nullptr;
        // Channel 2 and descriptor 1 stay fixed, so only the unit and the dates decide between the
        // cases.
        ASSERT_EQ(engine_->get_MeteredReadsByRidDateRange(Variant(std::int32_t{12}), Variant::Date(c.first),
                                                          Variant::Date(c.last), c.uom, Variant(std::int32_t{2}),
                                                          Variant(std::int32_t{1}), &o),
                  com::S_OK);
        EXPECT_EQ(Values(Ptr<com::IDispatch>::Attach(o).As<IMeteredReads>().Get()), c.values);
    }
}

TEST_P(MeteredReadsTest, AnEntitysReadsAtADateOrAllOfThemInDateDescriptorAndChannelOrder) {
    // May 10 has three reads. 202 and 103 have descriptor 1 on channels 2 and 3, and 122 has
    // descriptor 2 on channel 2. Sorting by channel before descriptor would put 122 ahead of 103.
    EXPECT_EQ(Values(Reads(Variant(std::int32_t{12})).Get()), "1;202;103;122;15;200;31;61;");
    Ptr<IMeteredReads> all = Reads();
    // -1 asks for the same thing as a missing id, and all keeps the first collection alive for the
    // comparison.
    EXPECT_EQ(all.Get(), Reads(Variant(std::int32_t{-1})).Get()) << "the engine keeps the collection of every read";
    // 13 is dated May 10 but comes last, as entity 13 follows all the reads of entity 12.
    EXPECT_EQ(Values(all.Get()), "1;202;103;122;15;200;31;61;13;") << "by entity first";
    Ptr<IMeteredReads> atDate = Reads(Variant(std::int32_t{12}));
    // Called on the concrete class, so the cast relies on the engine handing out MeteredReads
    // objects. The same collection then lists only the reads of that date.
    static_cast<MeteredReads*>(atDate.Get())->SetRecorderDate(12, kMay10);
    EXPECT_EQ(Values(atDate.Get()), "202;103;122;");
}

TEST_P(MeteredReadsTest, AWholeKeyFindsOneReadWhoseEditSavesIntoItsOwnRow) {
    Ptr<IMeteredReads> reads = Reads();
    // Fixes channel 2 and descriptor 1, leaving the entity, the date and the unit to vary.
    const auto key = [&](const Variant& rid, const Variant& date, const Variant& uom, IMeteredRead** out) {
        return reads->get_ItemByWholeKey(rid, date, uom, Variant(std::int32_t{2}), Variant(std::int32_t{1}), out);
    };
    Ptr<IMeteredRead> none;
    // An incomplete key is a bad argument, not a search without result: May 15 does have a read
    // that the other parts match.
    EXPECT_EQ(key(Variant(std::int32_t{12}), Variant::Date(kMay15), Variant::Missing(), none.Put()), DBO_E_BADVALUE);
    EXPECT_EQ(none.Get(), nullptr);
    // The key is complete, but the only read on May 20 has unit 200, so no record matches unit 1.
    EXPECT_EQ(key(Variant(std::int32_t{12}), Variant::Date(kMay20), Variant(std::int32_t{1}), none.Put()),
              DBO_E_NORECORD);
    EXPECT_EQ(none.Get(), nullptr);

    Ptr<IMeteredRead> read;
    ASSERT_EQ(key(Variant(std::int32_t{12}), Variant::Date(kMay15), Variant(std::int32_t{1}), read.Put()), com::S_OK);
    Variant v, status;
    std::int32_t uid = 0;
    ASSERT_EQ(read->get_MeteredValue(&v), com::S_OK);
    EXPECT_EQ(v.ToDouble(), 15.0);
    ASSERT_EQ(read->get_UID(&uid), com::S_OK);
    // The UID is the entity id, which other reads of entity 12 share. It can't single out a row,
    // so saving has to go by more than the UID.
    EXPECT_EQ(uid, 12);
    ASSERT_EQ(read->get_MeteredStatus(&status), com::S_OK);
    EXPECT_TRUE(status.IsNull()) << "a database below version 162 has no status";
    ASSERT_EQ(read->Edit(), com::S_OK);
    ASSERT_EQ(read->put_MeteredValue(Variant(15.5)), com::S_OK);
    ASSERT_EQ(read->Update(), com::S_OK);
    // The bounds exclude the old value 15, so the query finds a row only if the new value was
    // saved under the same key.
    EXPECT_EQ(Scalar("select meteredvalue from MeteredData where eid = 12 and uom = 1 and channel = 2 and "
                     "valuedescriptor = 1 and meteredvalue > 15 and meteredvalue < 16"),
              "15.5");
    EXPECT_EQ(Scalar("select count(*) from MeteredData where meteredvalue = 15.5"), "1") << "no other row changed";
}

TEST_P(MeteredReadsTest, StatusAndPeakTimeAreReadAndWrittenOnlyWhereTheVersionHasThem) {
    struct Case {
        std::int32_t version;
        bool status, peak;
    };
    // 161 and 162 stand on either side of the step that adds the status; 162 still lacks the peak
    // time, and 189 has both.
    for (const Case c : {Case{161, false, false}, Case{162, true, false}, Case{189, true, true}}) {
        SCOPED_TRACE(c.version);
        // Replaces the database SetUp filled. The read inserted next is its only one, so the
        // updates and queries below need no condition.
        Open(c.version);
        Insert(5, kMay1, 1, 1, 1, 1.0);
        if (c.status) d().Execute("update MeteredData set meteredstatus = 7");
        if (c.peak)
            d().Execute("update MeteredData set peaktime = ?", {Variant::Date(Date(2006, 5, 1, 14, 15))});
        // Declared inside the loop, so it is released before the next pass calls Open.
        Ptr<IMeteredRead> read;
        ASSERT_EQ(Reads()->get_ItemByWholeKey(Variant(std::int32_t{5}), Variant::Date(kMay1), Variant(std::int32_t{1}),
                                              Variant(std::int32_t{1}), Variant(std::int32_t{1}), read.Put()),
                  com::S_OK);
        Variant status, peak;
        // A column the version lacks reads as a null with success, so callers need not know the
        // version.
        ASSERT_EQ(read->get_MeteredStatus(&status), com::S_OK);
        ASSERT_EQ(read->get_PeakTime(&peak), com::S_OK);
        EXPECT_EQ(status.IsNull(), !c.status);
        if (c.status) {
            EXPECT_EQ(status.ToInt32(), 7);
        }
        EXPECT_EQ(peak.IsNull(), !c.peak);
        if (c.peak) {
            EXPECT_DOUBLE_EQ(peak.ToDouble(), Date(2006, 5, 1, 14, 15));
        }
        ASSERT_EQ(read->Edit(), com::S_OK);
        // The setter accepts a status on each version, 161 included. Setting the value along with
        // it shows that Update leaves out just the absent column and still saves the rest.
        ASSERT_EQ(read->put_MeteredStatus(Variant(std::int32_t{9})), com::S_OK);
        ASSERT_EQ(read->put_MeteredValue(Variant(2.5)), com::S_OK);
        ASSERT_EQ(read->Update(), com::S_OK) << "a column the database lacks is not written";
        EXPECT_EQ(Scalar("select meteredvalue from MeteredData"), "2.5");
        if (c.status) {
            EXPECT_EQ(Scalar("select meteredstatus from MeteredData"), "9");
        }
    }
}

TEST_P(MeteredReadsTest, ARecordersMeterPointsByNumberAndTheFirstByANullIndex) {
    Ptr<IMeterPoints> points;
    {
        com::IDispatch* o = nullptr;
        // Comes from the factory and not from a recorder, so it starts without a parent key.
        ASSERT_EQ(MeterPoints::Info().create(engine_.Get(), &o), com::S_OK);
        points = Ptr<com::IDispatch>::Attach(o).As<IMeterPoints>();
    }
    // Captures points by reference and walks it afresh on each call, so it can be used before and
    // after the parent key is set.
    const auto multipliers = [&] {
        return entitytest::WalkItems<IMeterPoint>(points.Get(), [](IMeterPoint* p) {
            Variant v;
            p->get_Multiplier(&v);
            return v.ToString();
        });
    };
    EXPECT_EQ(multipliers(), "(none)") << "no recorder, no meter points";
    static_cast<MeterPoints*>(points.Get())->SetParentKey(12);
    // Number 1 comes first with units 1 and 2, giving 1.25 and 1.5, then number 3 with 3.5.
    EXPECT_EQ(multipliers(), "1.25;1.5;3.5;") << "by number, then unit";

    Ptr<IMeterPoint> point;
    // For a meter point the whole key is recorder and number, without the unit. Number 3 has one
    // row, so the result is unambiguous.
    ASSERT_EQ(points->get_ItemByWholeKey(Variant(std::int32_t{12}), Variant(std::int32_t{3}), point.Put()), com::S_OK);
    Variant m;
    ASSERT_EQ(point->get_Multiplier(&m), com::S_OK);
    EXPECT_EQ(m.ToDouble(), 3.5);
    // Recorder 12 has numbers 1 and 3 only, so this complete key matches nothing.
    EXPECT_EQ(points->get_ItemByWholeKey(Variant(std::int32_t{12}), Variant(std::int32_t{2}), point.Put()),
              DBO_E_NORECORD);
    EXPECT_EQ(points->get_ItemByWholeKey(Variant(std::int32_t{12}), Variant::Missing(), point.Put()), DBO_E_BADVALUE);
    // The recorder does have a meter point number 1, so the refusal is about the kind of key and
    // not about a missing row.
    EXPECT_EQ(points->get_Item(Variant(std::int32_t{1}), point.Put()), DBO_E_BADVALUE);
    // A null key opens the first meter point of the recorder set above.
    ASSERT_EQ(points->get_Item(Variant::Null(), point.Put()), com::S_OK);
    Variant rid;
    ASSERT_EQ(point->get_RecorderID(&rid), com::S_OK);
    EXPECT_EQ(rid.ToInt32(), 12);
    std::int32_t first = 0;
    EXPECT_EQ(points->get_NewIDs(1, &first), DBO_E_FAIL) << "meter points draw no ids";
}

// Both back ends run each test, including the passes that rebuild the database for another
// version.
INSTANTIATE_TEST_SUITE_P(Backends, MeteredReadsTest, ::testing::Values(Backend::Sqlite, Backend::Postgres),
                         [](const auto& info) { return std::string(testsupport::BackendName(info.param)); });

}  // namespace
