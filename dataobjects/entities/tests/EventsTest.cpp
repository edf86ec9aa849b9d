// The event log and the event queue on both back ends: selections with a
// quote and a percent sign in their texts, the message cut to its column,
// rows reached by a text key.
#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "dataobjects/core/DataEngine.h"
#include "dataobjects/core/testing/Schema.h"
#include "dataobjects/entities/Events.gen.h"
#include "dataobjects/entities/tests/WalkItems.h"
#include "platform/testing/TestDatabases.h"

using namespace tessor;
using com::Counted;
using com::Ptr;
using testsupport::Backend;

namespace {

// Fills the event log and the event queue with texts that hold quotes and percent signs, then
// selects, changes and adds rows through the engine's collections. Collection turns an engine
// getter's result into an interface pointer, and Messages or Ids walks it into one string, so a
// single comparison checks both which rows came and their order. What a test writes is read back
// with plain SQL over a connection of its own, not through the objects that wrote it.
class EventsTest : public ::testing::TestWithParam<Backend> {
protected:
    void SetUp() override {
        std::string error;
        db_ = tessor::testing::FreshSchemaDatabase(GetParam(), "kb_entities_events", 135, {}, &error);
        ASSERT_TRUE(db_) << error;
        dao::Database& d = db_->Sql();
        // A doubled quote is how SQL writes one quote inside a literal, so rows 1 and 4 share the
        // category it's 100%.
        d.Execute("insert into EventLog (eventid, category, uimessage) values (1, 'it''s 100%', 'a'), "
                  "(2, 'it_s 1000', 'b'), (3, 'plain', 'c'), (4, 'it''s 100%', 'd')");
        // Rows 10 and 12 share a command but not a type, and rows 10 and 11 a type but not a
        // status. A selection that loses one of its two conditions therefore returns a row too
        // many.
        d.Execute("insert into EventQueue (qid, type, status, command) values (10, 1, 0, 'run \"x\" it''s 5%'), "
                  "(11, 1, 1, 'other'), (12, 2, 0, 'run \"x\" it''s 5%'), (13, 1, 0, 'run')");
        engine_ = Counted<DataEngine>::Create();
        ASSERT_EQ(engine_->put_MainConnectString(db_->ConnectString()), com::S_OK);
    }
    void TearDown() override {
        engine_.Reset();
        db_.reset();
    }
    // The pointer is only borrowed. Where a call passes Get() of a temporary Ptr, that Ptr lives
    // until the end of the whole expression, which covers the walk.
    static std::string Messages(IEventLogs* logs) {
        return entitytest::WalkItems<IEventLog>(logs, [](IEventLog* e) {
            Variant v;
            e->get_UIMessage(&v);
            return v.ToString();
        });
    }
    static std::string Ids(IEventQueues* queue) {
        return entitytest::WalkItems<IEventQueue>(queue, [](IEventQueue* e) {
            Variant v;
            e->get_QueueID(&v);
            return v.ToString();
        });
    }
    // The getter hands over a counted reference, which Attach takes without adding another. The
    // callable lets getters with selection arguments share this path with those that have none.
    template <class Itf, class Get>
    Ptr<Itf> Collection(Get get) {
        com::IDispatch* d = nullptr;
        EXPECT_EQ(get(&d), com::S_OK);
        return Ptr<com::IDispatch>::Attach(d).As<Itf>();
    }

    std::unique_ptr<testsupport::FreshDatabase> db_;
    Ptr<Counted<DataEngine>> engine_;
};

TEST_P(EventsTest, SelectionsBindTheirTexts) {
    EXPECT_EQ(Messages(Collection<IEventLogs>([&](auto o) { return engine_->get_EventLogs(o); }).Get()), "a;b;c;d;");
    EXPECT_EQ(Messages(Collection<IEventLogs>([&](auto o) {
                  return engine_->get_EventLogsByCategory(Variant("it's 100%"), o);
              }).Get()),
              "a;d;");
    // The number 5 is not compared as the text "5", which would match no row: the condition is
    // dropped and all four rows come back.
    EXPECT_EQ(Messages(Collection<IEventLogs>([&](auto o) {
                  return engine_->get_EventLogsByCategory(Variant(std::int32_t{5}), o);
              }).Get()),
              "a;b;c;d;")
        << "a category that is no text";
    struct Case {
        const char* what;
        Variant type, second;
        int kind;  // 0 by type, 1 and command, 2 and status
        const char* ids;
    };
    // A status of -1 drops only the status condition, but a type of -1 drops both: row 11 has
    // status 1 and is still listed when type -1 is asked with status 0.
    const Case cases[] = {
        {"type", Variant(std::int32_t{1}), Variant(), 0, "10;11;13;"},
        {"type and a command with quotes and %", Variant(std::int32_t{1}), Variant("run \"x\" it's 5%"), 1, "10;"},
        {"a command that is no text", Variant(std::int32_t{1}), Variant(std::int32_t{3}), 1, "10;11;13;"},
        {"type and status", Variant(std::int32_t{1}), Variant(std::int32_t{0}), 2, "10;13;"},
        {"status -1", Variant(std::int32_t{1}), Variant(std::int32_t{-1}), 2, "10;11;13;"},
        {"type -1", Variant(std::int32_t{-1}), Variant(std::int32_t{0}), 2, "10;11;12;13;"},
    };
    for (const Case& c : cases) {
        Ptr<IEventQueues> q = Collection<IEventQueues>([&](auto o) {
            return c.kind == 0   ? engine_->get_EventQueuesByType(c.type, o)
                   : c.kind == 1 ? engine_->get_EventQueuesByTypeAndCommand(c.type, c.second, o)
                                 : engine_->get_EventQueuesByTypeAndStatus(c.type, c.second, o);
        });
        EXPECT_EQ(Ids(q.Get()), c.ids) << c.what;
    }
    com::IDispatch* d = nullptr;
    // An empty type is refused, whereas -1 selects every type, so a caller who wants them all has
    // to pass -1.
    EXPECT_EQ(engine_->get_EventQueuesByType(Variant(), &d), DBO_E_BADVALUE);
    EXPECT_EQ(engine_->get_EventQueuesByTypeAndCommand(Variant(), Variant("run"), &d), DBO_E_BADVALUE);
}

// The message column holds 255 bytes (its buffer 256 with the terminator).
TEST_P(EventsTest, AMessageLongerThanItsColumnIsCut) {
    Ptr<IEventLogs> logs = Collection<IEventLogs>([&](auto o) { return engine_->get_EventLogs(o); });
    std::string accented;  // two bytes a letter: never cut inside one
    accented.reserve(400);
    // These two bytes are one letter in UTF-8, so the text has 200 letters in 400 bytes. Byte 255
    // is the first half of the 128th letter, and the cut falls back to 127 whole letters, 254
    // bytes.
    for (int i = 0; i < 200; ++i) accented += "\xC3\xA9";
    struct Case {
        std::int32_t id;
        Variant message;
        std::string stored;
    };
    // Row 1 serves twice, so each case must be checked before the next one writes. A number is
    // stored as its digits.
    const Case cases[] = {
        {1, Variant(std::string(256, 'x')), std::string(255, 'x')},
        {2, Variant(std::string(255, 'y')), std::string(255, 'y')},
        {3, Variant(std::string(300, 'z')), std::string(255, 'z')},
        {4, Variant(std::int32_t{42}), "42"},
        {1, Variant(accented), accented.substr(0, 254)},
    };
    for (const Case& c : cases) {
        Ptr<IEventLog> e;
        ASSERT_EQ(logs->get_Item(Variant(c.id), e.Put()), com::S_OK);
        ASSERT_EQ(e->Edit(), com::S_OK);
        ASSERT_EQ(e->put_UIMessage(c.message), com::S_OK);
        ASSERT_EQ(e->Update(), com::S_OK) << c.id;
        // A new connection sees only what Update has really stored, not a value still held by the
        // record.
        EXPECT_EQ(dao::Database(db_->ConnectString())
                      .Scalar("select uimessage from EventLog where eventid = ?", {Variant(c.id)})
                      .ToString(),
                  c.stored)
            << c.id;
    }
}

TEST_P(EventsTest, ARowByATextKey) {
    Ptr<IEventLogs> logs = Collection<IEventLogs>([&](auto o) { return engine_->get_EventLogs(o); });
    Ptr<IEventLog> e;
    ASSERT_EQ(logs->get_Item(Variant("3"), e.Put()), com::S_OK);
    Variant v;
    e->get_UIMessage(&v);
    EXPECT_EQ(v.ToString(), "c");
    // The text is neither shortened to its leading 3, which would find row 3, nor run as part of
    // the SQL.
    EXPECT_EQ(logs->get_Item(Variant("3 or 1=1"), e.Put()), DBO_E_NORECORD) << "a text that is no number";
    Ptr<IEventQueues> q = Collection<IEventQueues>([&](auto o) { return engine_->get_EventQueues(o); });
    Ptr<IEventQueue> item;
    // Row 12 is the only one of type 2, so the type read below proves which row the text key
    // reached.
    ASSERT_EQ(q->get_Item(Variant("12"), item.Put()), com::S_OK);
    item->get_Type(&v);
    EXPECT_EQ(v.ToInt32(), 2);
}

TEST_P(EventsTest, AddNewOnAFreshLogIteratorOpensItsOwnCursor) {
    Ptr<IEventLogs> logs = Collection<IEventLogs>([&](auto o) { return engine_->get_EventLogs(o); });
    Ptr<IIterator> it;
    ASSERT_EQ(logs->get_NewIterator(it.Put()), com::S_OK);
    // No Begin comes before this call, so the iterator has no cursor yet and must open one for the
    // new row.
    ASSERT_EQ(it->AddNew(), com::S_OK);
    com::IDispatch* d = nullptr;
    ASSERT_EQ(it->get_Item(&d), com::S_OK);
    Ptr<IEventLog> e = Ptr<com::IDispatch>::Attach(d).As<IEventLog>();
    // The item taken after AddNew is the new row. Its key is put by hand, 50 being unused by the
    // seeded rows, and the iterator's Update writes it.
    ASSERT_EQ(e->put_UID(50), com::S_OK);
    ASSERT_EQ(e->put_UIMessage(Variant("new")), com::S_OK);
    ASSERT_EQ(it->Update(), com::S_OK);
    EXPECT_EQ(dao::Database(db_->ConnectString()).Scalar("select uimessage from EventLog where eventid = 50").ToString(),
              "new");
    Ptr<IEventQueues> q = Collection<IEventQueues>([&](auto o) { return engine_->get_EventQueues(o); });
    Ptr<IIterator> qi;
    ASSERT_EQ(q->get_NewIterator(qi.Put()), com::S_OK);
    // The queue's iterator refuses the same call, so adding through a fresh iterator is not
    // something every collection offers.
    EXPECT_EQ(qi->AddNew(), DBO_E_FAIL);
}

INSTANTIATE_TEST_SUITE_P(Backends, EventsTest, ::testing::Values(Backend::Sqlite, Backend::Postgres),
                         [](const auto& info) { return std::string(testsupport::BackendName(info.param)); });

}  // namespace
