// Contract parameters on both back ends: the value of a parameter in force at
// a date, its strict bounds (also after a save through the class), and a
// contract's parameters.
#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

#include "dataobjects/core/DataEngine.h"
#include "dataobjects/core/testing/Schema.h"
#include "dataobjects/core/tests/FactorArrays.h"
#include "dataobjects/entities/Bills.gen.h"
#include "dataobjects/entities/ContractParams.gen.h"
#include "dataobjects/entities/Rates.gen.h"
#include "dataobjects/entities/tests/WalkItems.h"
#include "platform/testing/TestDatabases.h"

using namespace tessor;
using com::Counted;
using com::Ptr;
using factortest::Date;
using testsupport::Backend;

namespace {

// A fresh database per test holds parameter periods of contracts 5 and 6, and params_ is a
// collection bound to contract 5. Tests ask it for the period around a date, save changes through
// the objects it returns, or bind it anew with SetParentKey; contract 6's value of 60 shows up
// wherever the binding to a contract is lost or changed.
class ContractParamsTest : public ::testing::TestWithParam<Backend> {
protected:
    void SetUp() override {
        std::string error;
        db_ = tessor::testing::FreshSchemaDatabase(GetParam(), "kb_entities_contractparams", 135, {}, &error);
        ASSERT_TRUE(db_) << error;
        dao::Database& db = db_->Sql();
        // The test schema makes the key a primary key, which PostgreSQL keeps
        // from a Null start; the metering databases' table has none.
        if (GetParam() == Backend::Postgres) {
            // The constraint has to go first: PostgreSQL refuses to drop NOT NULL from a column
            // that is still part of a primary key.
            db.Execute("alter table CONTRACTPARAM drop constraint contractparam_pkey");
            db.Execute("alter table CONTRACTPARAM alter column datestart drop not null");
        }
        // Contract 5's parameter 2 in three periods meeting on 1 March and 1 June.
        db.Execute("insert into CONTRACTPARAM (contid, paramid, datestart, dateend, cvalue, uom) values "
                     "(5, 2, NULL, '2006-03-01', 1, 0), (5, 2, '2006-03-01', '2006-06-01', 2, 0), "
                     "(5, 2, '2006-06-01', NULL, 3, 0), (5, 3, '2006-01-01', NULL, 30, 0), "
                     "(6, 2, NULL, NULL, 60, 0)");
        engine_ = Counted<DataEngine>::Create();
        ASSERT_EQ(engine_->put_MainConnectString(db_->ConnectString()), com::S_OK);
        com::IDispatch* d = nullptr;
        // The collection is made straight from its class description and the engine, without a
        // parent object, so the contract has to be set by hand below.
        ASSERT_EQ(ContractParams::Info().create(engine_.Get(), &d), com::S_OK);
        params_ = Ptr<com::IDispatch>::Attach(d).As<IContractParams>();
        // The downcast holds because the object was created from the description of ContractParams
        // itself; SetParentKey is called on the class and not through the interface.
        static_cast<ContractParams*>(params_.Get())->SetParentKey(5);
    }
    void TearDown() override {
        // Collection, engine and database go in this order so that no object is left using the
        // database when it is given up.
        params_.Reset();
        engine_.Reset();
        db_.reset();
    }
    // The value in force at the date, or the failure.
    std::string ValueAt(const Variant& param, const Variant& date) {
        Ptr<IContractParam> p;
        const HRESULT hr = params_->get_ItemByParamDate(param, date, p.Put());
        // The expected failures become words, so a case can state a value or a failure in one
        // column. Any other code reads "failed", which no case expects.
        if (hr != com::S_OK) return hr == DBO_E_NORECORD ? "none" : hr == DBO_E_BADVALUE ? "bad" : "failed";
        Variant v;
        p->get_ContValue(&v);
        return v.ToString();
    }

    std::unique_ptr<testsupport::FreshDatabase> db_;
    Ptr<Counted<DataEngine>> engine_;
    Ptr<IContractParams> params_;
};

TEST_P(ContractParamsTest, TheValueInForceAtADateWithStrictBounds) {
    struct Case {
        const char* name;
        Variant param, date;
        const char* value;
    };
    const Variant two(std::int32_t{2});
    // A period is in force only where start < date < end, and a missing bound doesn't limit.
    // Midnight on 1 March equals the end of the first period and the start of the second, so
    // neither holds; at noon the second one does and gives 2.
    const Case cases[] = {
        {"no start, ending later", two, Variant::Date(Date(2006, 2, 1, 0, 0)), "1"},
        {"the day one ends and the next starts", two, Variant::Date(Date(2006, 3, 1, 0, 0)), "none"},
        {"later that day", two, Variant::Date(Date(2006, 3, 1, 12, 0)), "2"},
        {"the last minute before an end", two, Variant::Date(Date(2006, 5, 31, 23, 59)), "2"},
        {"at a start", two, Variant::Date(Date(2006, 6, 1, 0, 0)), "none"},
        {"a minute after it", two, Variant::Date(Date(2006, 6, 1, 0, 1)), "3"},
        {"no end", two, Variant::Date(Date(2010, 1, 1, 0, 0)), "3"},
        {"another parameter", Variant(std::int32_t{3}), Variant::Date(Date(2006, 1, 2, 0, 0)), "30"},
        {"an empty parameter", Variant(), Variant::Date(Date(2006, 2, 1, 0, 0)), "bad"},
        {"no date", two, Variant("x"), "bad"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(ValueAt(c.param, c.date), c.value);
    }
    Ptr<IContractParam> p;
    // A row is told apart by contract, parameter and start, so a contract number can't single one
    // out.
    EXPECT_EQ(params_->get_Item(Variant(std::int32_t{5}), p.Put()), DBO_E_FAIL) << "a contract alone finds no row";
}

TEST_P(ContractParamsTest, AnEndSavedThroughTheClassKeepsTheBoundStrict) {
    Ptr<IContractParam> p;
    // 1 April lies in the period from 1 March to 1 June, whose value is 2.
    ASSERT_EQ(params_->get_ItemByParamDate(Variant(std::int32_t{2}), Variant::Date(Date(2006, 4, 1, 0, 0)), p.Put()),
              com::S_OK);
    ASSERT_EQ(p->Edit(), com::S_OK);
    // The seeded ends were written as plain date text, while this one is written by the class. The
    // strict comparison has to hold for both, or midnight on 1 May would still find the row.
    ASSERT_EQ(p->put_DateEnd(Variant::Date(Date(2006, 5, 1, 0, 0))), com::S_OK);
    ASSERT_EQ(p->put_ContValue(Variant(2.5)), com::S_OK);
    ASSERT_EQ(p->Update(), com::S_OK);
    const Variant two(std::int32_t{2});
    EXPECT_EQ(ValueAt(two, Variant::Date(Date(2006, 4, 30, 12, 0))), "2.5");
    EXPECT_EQ(ValueAt(two, Variant::Date(Date(2006, 5, 1, 0, 0))), "none") << "the saved end is not in force";
    // The start was not edited, so the early hours of 1 March still belong to this period and show
    // the new value.
    EXPECT_EQ(ValueAt(two, Variant::Date(Date(2006, 3, 1, 6, 0))), "2.5");
}

TEST_P(ContractParamsTest, AContractsParametersAndEveryOne) {
    // Turns a walk into text that doesn't depend on row order, so one expected string serves both
    // back ends.
    const auto values = [](IContractParams* c) {
        std::string walked = entitytest::WalkItems<IContractParam>(c, [](IContractParam* p) {
            Variant v;
            p->get_ContValue(&v);
            return v.ToString();
        });
        // Where a Null start sorts differs between the back ends.
        std::vector<std::string> parts;
        // Cuts the text at each semicolon; as the walk ends every value with one, nothing is left
        // over after the last.
        for (size_t at = 0, next; (next = walked.find(';', at)) != std::string::npos; at = next + 1)
            parts.push_back(walked.substr(at, next - at));
        // The sort is by text, not by number: "3" comes before "30" and "30" before "60", which
        // happens to match the numeric order of these values.
        std::sort(parts.begin(), parts.end());
        std::string out;
        for (const std::string& s : parts) out += s + ";";
        return out;
    };
    EXPECT_EQ(values(params_.Get()), "1;2;3;30;");
    // A parent key of -1 lifts the limit to one contract, so contract 6's 60 joins the list.
    static_cast<ContractParams*>(params_.Get())->SetParentKey(-1);
    EXPECT_EQ(values(params_.Get()), "1;2;3;30;60;");
}

TEST_P(ContractParamsTest, ARateAssignmentGivesItsContractsParametersAndItsCalculationGroup) {
    dao::Database db(db_->ConnectString());
    // The assignment of 9 points to contract 6 and calculation group 4. Its start is bound as a
    // date and not written as text.
    db.Execute("insert into RateAssignment (eid, datestart, billrateid, contid, cgroup) values (9, ?, 1, 6, 4)",
               {Variant::Date(Date(2006, 1, 1, 0, 0))});
    db.Execute("insert into CalcGroup (cgroup, description, calctype) values (4, 'Peak''s', 2), (5, 'Other', 1)");
    com::IDispatch* d = nullptr;
    ASSERT_EQ(RateAssignments::Info().create(engine_.Get(), &d), com::S_OK);
    Ptr<IRateAssignments> assignments = Ptr<com::IDispatch>::Attach(d).As<IRateAssignments>();
    static_cast<RateAssignments*>(assignments.Get())->SetParentKey(9);
    Ptr<IRateAssignment> a;
    // The collection is keyed by date here: 1 February falls after the assignment's start on 1
    // January, and no end was stored.
    ASSERT_EQ(assignments->get_Item(Variant::Date(Date(2006, 2, 1, 0, 0)), a.Put()), com::S_OK);
    Ptr<IContractParams> params;
    ASSERT_EQ(a->get_ContractParams(params.Put()), com::S_OK);
    Ptr<IContractParams> again;
    ASSERT_EQ(a->get_ContractParams(again.Put()), com::S_OK);
    EXPECT_EQ(params.Get(), again.Get()) << "the assignment keeps its collection";
    Ptr<IContractParam> p;
    // The same parameter and date under contract 5 would give 1, so the 60 below proves that the
    // assignment passed on its own contract.
    ASSERT_EQ(params->get_ItemByParamDate(Variant(std::int32_t{2}), Variant::Date(Date(2006, 2, 1, 0, 0)), p.Put()),
              com::S_OK);
    Variant v;
    ASSERT_EQ(p->get_ContValue(&v), com::S_OK);
    EXPECT_EQ(v.ToString(), "60") << "contract 6's parameter";

    Ptr<ICalcGroup> group;
    ASSERT_EQ(a->get_CalcGroup(group.Put()), com::S_OK);
    ASSERT_EQ(group->get_Description(&v), com::S_OK);
    EXPECT_EQ(v.ToString(), "Peak's");
    ASSERT_EQ(group->Edit(), com::S_OK);
    ASSERT_EQ(group->put_CalcType(Variant(std::int32_t{3})), com::S_OK);
    ASSERT_EQ(group->Update(), com::S_OK);
    // A new connection reads the table, so the value must have been stored and not merely be held
    // by the group object. Group 5 keeping its 1 shows that the update was limited to its row.
    EXPECT_EQ(dao::Database(db_->ConnectString()).Scalar("select calctype from CalcGroup where cgroup = 4").ToString(),
              "3");
    EXPECT_EQ(dao::Database(db_->ConnectString()).Scalar("select calctype from CalcGroup where cgroup = 5").ToString(),
              "1");
}

INSTANTIATE_TEST_SUITE_P(Backends, ContractParamsTest, ::testing::Values(Backend::Sqlite, Backend::Postgres),
                         [](const auto& info) { return std::string(testsupport::BackendName(info.param)); });

}  // namespace
