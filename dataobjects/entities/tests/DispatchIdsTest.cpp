// The dispatch numbers and member order of the interfaces a scripting client
// reaches by number: each member answers its number through GetIDsOfNames and
// stands at its place in the interface, and a call by number runs that member.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "dataobjects/entities/ClassTable.h"
#include "dataobjects/entities/ExportQueues.gen.h"
#include "dataobjects/entities/GenSupport.h"
#include "dataobjects/entities/Rates.gen.h"
#include "dataobjects/entities/tests/DispatchIdsTable.h"
#include "dataobjects/entities/tests/EngineFixture.h"

using namespace tessor;
using com::Ptr;

namespace {

using dispatchids::DispatchRow;
using dispatchids::kRows;

const gen::ClassInfo* ClassNamed(const std::string& name) {
    for (const gen::ClassInfo* c : gen::EntityClasses())
        if (name == c->name) return c;
    return nullptr;
}

// The member names of the class's interface in order, a get and a put of one name once.
std::vector<std::string> MemberNames(const gen::ClassInfo& info) {
    std::vector<std::string> names;
    for (size_t i = 0; i < info.memberCount; ++i)
        if (std::find(names.begin(), names.end(), info.members[i].name) == names.end())
            names.push_back(info.members[i].name);
    return names;
}

// A new object of the class through its factory: a generated class's, or the
// class table's for one written by hand.
Ptr<com::IDispatch> NewObject(const std::string& cls) {
    Ptr<com::IClassFactory> factory;
    if (const gen::ClassInfo* info = ClassNamed(cls)) {
        factory = info->factory(nullptr);
    } else {
        for (const ClassTableRow& r : ClassTable())
            if (cls == r.name && r.factory) factory = r.factory(nullptr);
    }
    Ptr<com::IDispatch> object;
    if (factory) factory->CreateInstance(nullptr, com::IDispatch::kIid, object.PutVoid());
    return object;
}

TEST(DispatchIds, EveryMemberAnswersItsNumberAtItsPlace) {
    for (const DispatchRow& row : kRows) {
        SCOPED_TRACE(std::string(row.cls) + "." + row.member);
        Ptr<com::IDispatch> object = NewObject(row.cls);
        ASSERT_TRUE(object);
        com::DISPID id = -99;
        ASSERT_EQ(object->GetIDsOfNames(row.member, &id), com::S_OK);
        EXPECT_EQ(id, row.id);
        const gen::ClassInfo* info = ClassNamed(row.cls);
        if (row.position < 0 || !info) continue;
        const std::vector<std::string> names = MemberNames(*info);
        const auto at = std::find(names.begin(), names.end(), row.member);
        EXPECT_EQ(at - names.begin(), row.position);
    }
}

// The table holds every generated interface whole: each record interface's
// members and each collection's own.
TEST(DispatchIds, EveryGeneratedInterfaceHasItsRows) {
    const auto rowsOf = [](const std::string& cls) {
        std::vector<std::string> names;
        for (const DispatchRow& r : kRows)
            if (cls == r.cls) names.push_back(r.member);
        return names;
    };
    for (const gen::ClassInfo* info : gen::EntityClasses()) {
        SCOPED_TRACE(info->name);
        const std::vector<std::string> listed = rowsOf(info->name);
        const std::vector<std::string> names = MemberNames(*info);
        for (const std::string& name : names)
            EXPECT_NE(std::find(listed.begin(), listed.end(), name), listed.end()) << name;
        if (!info->isCollection) EXPECT_EQ(listed.size(), names.size());
        else EXPECT_GE(listed.size(), names.size() + 4) << "the template's members too";
    }
    EXPECT_EQ(rowsOf("IntervalDay").size(), 28u);
}

// Every form of dispatch interface of the library answers from one member
// table the same way: names in any case, DISPID_UNKNOWN for a name it lacks,
// DISP_E_MEMBERNOTFOUND for an unknown number and for a put on a member that
// has none.
TEST(DispatchIds, EveryKindOfObjectLooksUpItsMembersAlike) {
    const struct {
        const char* cls;      // a class-table name; "iterator": a collection's iterator
        const char* name;     // as a client may spell it
        const char* member;   // as the interface declares it
    } kCases[] = {
        {"Rate", "rAtEiD", "RateID"},                 // a generated record's column property
        {"Rate", "update", "Update"},                 // a template member
        {"Rates", "cOUNT", "Count"},                  // a collection
        {"IntervalDay", "getINTERVALS", "GetIntervals"},
        {"IntervalDay", "uid", "UID"},
        {"IntervalDays", "maxintervalcount", "MaxIntervalCount"},
        {"TimeConverter", "NOWGMT", "NowGMT"},
        {"DataEngine", "lastresult", "LastResult"},   // the engine's own member
        {"DataEngine", "ACCOUNTS", "Accounts"},       // one of its collection getters
        {"iterator", "eof", "EOF"},
    };
    for (const auto& c : kCases) {
        SCOPED_TRACE(std::string(c.cls) + "." + c.name);
        Ptr<com::IDispatch> object;
        if (std::string(c.cls) == "iterator")
            object = Ptr<com::IDispatch>::Attach(static_cast<IIterator*>(new com::Counted<DboIterator<Rate>>()));
        else
            object = NewObject(c.cls);
        ASSERT_TRUE(object);
        com::DISPID spelled = -99, declared = -98;
        ASSERT_EQ(object->GetIDsOfNames(c.name, &spelled), com::S_OK);
        ASSERT_EQ(object->GetIDsOfNames(c.member, &declared), com::S_OK);
        EXPECT_EQ(spelled, declared);
        com::DISPID unknown = 7;
        EXPECT_EQ(object->GetIDsOfNames("NoSuchMember", &unknown), com::DISP_E_UNKNOWNNAME);
        EXPECT_EQ(unknown, -1) << "DISPID_UNKNOWN";
        EXPECT_EQ(object->Invoke(0x7ffffff0, com::IID_NULL, 0, com::DISPATCH_PROPERTYGET, com::DispParams::InOrder({}),
                                 nullptr),
                  com::DISP_E_MEMBERNOTFOUND);
        if (std::string(c.member) != "RateID" && std::string(c.member) != "UID") {
            EXPECT_EQ(object->Invoke(declared, com::IID_NULL, 0, com::DISPATCH_PROPERTYPUT,
                                     com::DispParams::InOrder({Variant(std::int32_t{1})}), nullptr),
                      com::DISP_E_MEMBERNOTFOUND)
                << "no put";
        }
    }
}

// A client calling a loaded queue by number: 106 clears its groups and keeps
// the queue, 104 deletes it.
class DispatchByNumber : public entitytest::EngineFixture {};

TEST_P(DispatchByNumber, AQueueClearsItsGroupsAt106AndIsDeletedAt104) {
    Run("insert into ExportQueue (eqid, name, includeall) values (130, 'all', 1), (140, 'kept', 0)");
    Run("insert into ExportQueueGroup (eqid, gid) values (130, 500), (130, 501), (140, 502)");
    Ptr<IExportQueues> queues = Got<IExportQueues>(&DataEngine::get_ExportQueues);
    ASSERT_TRUE(queues);
    Ptr<IExportQueue> queue;
    ASSERT_EQ(queues->get_Item(Variant(std::int32_t{130}), queue.Put()), com::S_OK);
    Ptr<com::IDispatch> d = queue.As<com::IDispatch>();
    ASSERT_EQ(d->Invoke(106, com::IID_NULL, 0, com::DISPATCH_METHOD, com::DispParams::InOrder({}), nullptr),
              com::S_OK);
    EXPECT_EQ(Scalar("select count(*) from ExportQueueGroup where eqid = 130"), "0");
    EXPECT_EQ(Scalar("select count(*) from ExportQueueGroup where eqid = 140"), "1");
    EXPECT_EQ(Scalar("select count(*) from ExportQueue where eqid = 130"), "1");
    ASSERT_EQ(d->Invoke(104, com::IID_NULL, 0, com::DISPATCH_METHOD, com::DispParams::InOrder({}), nullptr),
              com::S_OK);
    EXPECT_EQ(Scalar("select count(*) from ExportQueue where eqid = 130"), "0");
    EXPECT_EQ(Scalar("select count(*) from ExportQueue where eqid = 140"), "1");
}

INSTANTIATE_TEST_SUITE_P(Backends, DispatchByNumber,
                         ::testing::Values(testsupport::Backend::Sqlite, testsupport::Backend::Postgres),
                         entitytest::BackendName);

}  // namespace
