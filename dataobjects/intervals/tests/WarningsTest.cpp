/*
 * Checks what happens to open validation warnings when the data under them changes, and how event
 * log rows are written, on SQLite and on PostgreSQL. A change that overlaps a warning supersedes
 * it and resolves its validation event. For validation type 0, the parts of the warning outside
 * the change live on as new warnings with ids and events of their own. An event refers to its
 * warning through applogid, which holds the warning's vwid. The ids must be at hand before
 * anything is superseded, or the outer parts would be lost.
 */
#include <gtest/gtest.h>

#include "dataobjects/intervals/ChannelFactorsRead.h"
#include "dataobjects/intervals/EngineRows.h"
#include "dataobjects/intervals/tests/RangeMergeFixture.h"

namespace {

using intervals::ValidationStatusRequest;
using intervalstest::Jan;

// Warnings, events and changes made through these helpers all concern recorder 5, so a test names
// just the channel, the type and the dates.
class WarningsTest : public intervalstest::StoreFixture {
protected:
    void SetUp() override {
        StoreFixture::SetUp();
        CreateWarningTables();
        // The writer looks up the recorder's text here by its id and puts it in the idtext of a
        // new event.
        rows_[5].text = "REC5";
    }
    // Stores an open warning: status 0 and not superseded. An update can turn it into a superseded
    // one or leave it as it is, which the tests read from is_superseded.
    void Warning(int vwid, int chan, int type, double start, double end, int wtype = 1) {
        main_->Execute("insert into validationwarning (vwid, priority, rid, channel, datestart, dateend, wtype, "
                       "wmessage, status, is_superseded, validationtype) values (?, 2, 5, ?, ?, ?, ?, 'w', 0, 0, ?)",
                       {Variant(vwid), Variant(chan), Variant::Date(start), Variant::Date(end), Variant(wtype),
                        Variant(type)});
    }
    // Stores an unresolved event. It belongs to a warning if applogid equals that warning's vwid
    // and the category is Validation.
    void Event(int applogid, const char* category) {
        main_->Execute("insert into eventlog (severity, category, applogid, resolved) values ('W', ?, ?, 0)",
                       {Variant(std::string(category)), Variant(applogid)});
    }
    // Sends the ranges as one batch in the given order. The order can matter, since a later range
    // also meets the pieces that an earlier one left.
    com::HRESULT Change(std::vector<std::pair<double, double>> ranges, int type = 0, int chan = 1) {
        std::vector<ValidationStatusRequest> requests;
        for (auto [s, e] : ranges) {
            ValidationStatusRequest q;
            q.rid.Set(5);
            q.channel.Set(chan);
            q.validationtype = type;
            q.start.Set(s);
            q.end.Set(e);
            requests.push_back(q);
        }
        return store_.writer.update_validation_warnings(requests, rows_);
    }
    // vwid, start, end, is_superseded, status, wtype of every warning by id.
    std::vector<std::vector<double>> Warnings() {
        return Rows("select vwid, datestart, dateend, is_superseded, status, wtype from validationwarning order by vwid");
    }
    intervals::ResultRowMap rows_;
};

// The warning runs from January 1 to 10 and the change from 4 to 6, which leaves the pieces 1-4
// and 6-10.
TEST_P(WarningsTest, AChangeInsideAnOpenWarningSupersedesItAndKeepsItsOuterParts) {
    Warning(7, 1, 0, Jan(1), Jan(10));
    Warning(8, 1, 0, Jan(20), Jan(21), 999);  // outside the change
    Event(7, "Validation");
    // Has the same applogid but another category. It must stay unresolved, as ids of different
    // kinds of record can coincide.
    Event(7, "Edit");
    store_.settings.sourceName = "BATCHINTERVALS";
    store_.context.userName = "ann";
    ASSERT_EQ(Change({{Jan(4), Jan(6)}}), com::S_OK);
    const auto w = Warnings();
    // Two stored warnings and two pieces. New ids start at 10000, so in id order the pieces come
    // at indexes 2 and 3.
    ASSERT_EQ(w.size(), 4u);
    EXPECT_EQ(w[0][0], 7);
    EXPECT_EQ(w[0][3], 1) << "superseded";
    EXPECT_EQ(w[2][0], 10000) << "ids from the validation-warning counter";
    EXPECT_NEAR(w[2][1], Jan(1), 1e-8);
    EXPECT_NEAR(w[2][2], Jan(4), 1e-8);
    EXPECT_EQ(w[3][0], 10001);
    EXPECT_NEAR(w[3][1], Jan(6), 1e-8);
    EXPECT_NEAR(w[3][2], Jan(10), 1e-8);
    for (int i : {2, 3}) {
        EXPECT_EQ(w[i][3], 0);
        EXPECT_EQ(w[i][4], 0);
        EXPECT_EQ(w[i][5], 1) << "the pieces are copies of the warning";
    }
    // Two ids were used, 10000 and 10001, so the next free one is 10002.
    EXPECT_EQ(Scalar("select next from uniqueid where uid = 21").ToInt32(), 10002);
    EXPECT_EQ(Scalar("select resolved from eventlog where applogid = 7 and category = 'Validation'").ToInt32(), 1);
    EXPECT_EQ(Scalar("select resolved from eventlog where applogid = 7 and category = 'Edit'").ToInt32(), 0);
    // The stored events have applogid 7, so this limit picks out the events of the new pieces.
    dao::Recordset events =
        main_->Execute("select severity, source, category, eventcode, uimessage, username, applogid, idkey, idtext, "
                       "resolved from eventlog where applogid >= 10000 order by applogid");
    ASSERT_EQ(events.RecordCount(), 2);
    EXPECT_EQ(events.Field("severity").ToString(), "W");
    EXPECT_EQ(events.Field("source").ToString(), "BATCHINTERVALS");
    EXPECT_EQ(events.Field("category").ToString(), "Validation");
    EXPECT_EQ(events.Field("eventcode").ToInt32(), 10);
    // The message gives the piece's own range, January 1 to 4, and not that of the warning it was
    // cut from.
    EXPECT_EQ(events.Field("uimessage").ToString(), "Missing Data (chan. 1): " + intervals::FormatDate(Jan(1), false) +
                                                        " - " + intervals::FormatDate(Jan(4), false));
    EXPECT_EQ(events.Field("username").ToString(), "ann");
    EXPECT_EQ(events.Field("idkey").ToInt32(), 5);
    EXPECT_EQ(events.Field("idtext").ToString(), "REC5");
    EXPECT_EQ(events.Field("resolved").ToInt32(), 0);
}

// A recordset that takes no new rows: each refused step says which it was.
TEST_P(WarningsTest, ARefusedAddSaysItWasPreparingToAdd) {
    // A warning without an id is superseded without resolving anything, so
    // nothing is written before its pieces are added.
    Exec("drop table validationwarning");
    // The table is built again without a key on vwid, so that it can hold a warning whose id is
    // null.
    Exec("create table validationwarning (vwid integer, priority integer, rid integer, datecycleend timestamp, "
         "channel integer, datestart timestamp, dateend timestamp, wtype integer, wmessage varchar(80), status "
         "integer, is_superseded integer, cyclemax double precision, real1 double precision, real2 double precision, "
         "validationtype integer)");
    main_->Execute("insert into validationwarning (priority, rid, channel, datestart, dateend, wtype, wmessage, "
                   "status, is_superseded, validationtype) values (2, 5, 1, ?, ?, 1, 'w', 0, 0, 0)",
                   {Variant::Date(Jan(1)), Variant::Date(Jan(10))});
    // The recordsets are opened read-only, so the refusal comes when a new row is begun, before
    // there is anything to insert.
    store_.settings.lockType = ado::adLockReadOnly;
    EXPECT_NE(Change({{Jan(4), Jan(6)}}), com::S_OK);
    // Tells whether some logged text ends with the given words. The length is compared first
    // because the subtraction is unsigned and would wrap around for a shorter text.
    auto said = [&](const std::string& action) {
        for (const auto& m : log_)
            if (m.text.size() >= action.size() && m.text.compare(m.text.size() - action.size(), action.size(), action) == 0)
                return true;
        return false;
    };
    EXPECT_TRUE(said("while preparing to add validation warning record"));
    EXPECT_TRUE(said("while preparing to add event log record"));
    // The failure must be reported for the step where it happened, and the insert was never
    // reached.
    EXPECT_FALSE(said("while inserting validation warning record"));
}

// The same dates as in the first test but with type 2: the whole warning is superseded, and no
// pieces are made for 1-4 and 6-10.
TEST_P(WarningsTest, OtherValidationTypesAreSupersededWhole) {
    Warning(7, 1, 2, Jan(1), Jan(10));
    Event(7, "Validation");
    ASSERT_EQ(Change({{Jan(4), Jan(6)}}, 2), com::S_OK);
    const auto w = Warnings();
    ASSERT_EQ(w.size(), 1u);
    EXPECT_EQ(w[0][3], 1);
    // The stored event is still the only one, now resolved; without pieces there is nothing new to
    // announce.
    EXPECT_EQ(Scalar("select count(*) from eventlog").ToInt32(), 1);
    EXPECT_EQ(Scalar("select resolved from eventlog").ToInt32(), 1);
}

TEST_P(WarningsTest, TouchingWithinHalfASecondIsNoOverlap) {
    // This is 0.4 seconds in days. Warning 7 ends that much after the change begins and warning 8
    // starts that much before it ends, so both overlap it by less than half a second.
    const double h = 0.4 / 86400;
    Warning(7, 1, 0, Jan(1), Jan(4) + h);
    Warning(8, 1, 0, Jan(6) - h, Jan(8));
    ASSERT_EQ(Change({{Jan(4), Jan(6)}}), com::S_OK);
    const auto w = Warnings();
    ASSERT_EQ(w.size(), 2u);
    EXPECT_EQ(w[0][3], 0);
    EXPECT_EQ(w[1][3], 0);
}

TEST_P(WarningsTest, APieceSupersededAgainInTheBatchIsNeverInserted) {
    Warning(7, 1, 0, Jan(1), Jan(10), 999);
    // The first range cuts 1-10 into 1-4 and 6-10; the second covers 1-4 completely. That piece is
    // dropped before it reaches the table, and 6-10 is left.
    ASSERT_EQ(Change({{Jan(4), Jan(6)}, {Jan(1), Jan(4)}}), com::S_OK);
    const auto w = Warnings();
    ASSERT_EQ(w.size(), 2u);
    EXPECT_EQ(w[1][0], 10000) << "the one piece left takes the only id";
    EXPECT_NEAR(w[1][1], Jan(6), 1e-8);
    // Ids go to the pieces that remain at the end, so the dropped one leaves no gap: the counter
    // moves by one, to 10001.
    EXPECT_EQ(Scalar("select next from uniqueid where uid = 21").ToInt32(), 10001);
    dao::Recordset events = main_->Execute("select eventcode, uimessage from eventlog");
    // The test stored no event, so the single row belongs to the remaining piece.
    ASSERT_EQ(events.RecordCount(), 1);
    EXPECT_EQ(events.Field("eventcode").ToInt32(), 0) << "a type without a message";
    EXPECT_EQ(events.Field("uimessage").ToString(), "");
}

TEST_P(WarningsTest, WarningsAtOrAboveTheCeilingStay) {
    Warning(50, 1, 2, Jan(1), Jan(10));
    // The warning's id 50 is above the ceiling of 40, so the change passes it by.
    store_.settings.warningIdCeiling = 40;
    ASSERT_EQ(Change({{Jan(4), Jan(6)}}, 2), com::S_OK);
    EXPECT_EQ(Warnings()[0][3], 0);
    // The warning is still open after the first attempt, so the same change can now supersede it.
    store_.settings.warningIdCeiling = 0;
    ASSERT_EQ(Change({{Jan(4), Jan(6)}}, 2), com::S_OK);
    EXPECT_EQ(Warnings()[0][3], 1) << "no ceiling at 0";
}

TEST_P(WarningsTest, WithoutIdsNothingChanges) {
    intervals::IntervalDataStore noIds;
    // The null third argument leaves the store without the connection it takes ids from, while the
    // warning tables stay writable.
    noIds.init(main_.Get(), main_.Get(), nullptr, nullptr, &intervalstest::CaptureLog, &log_, false, 207);
    Warning(7, 1, 0, Jan(1), Jan(10));
    Event(7, "Validation");
    ValidationStatusRequest q;
    q.rid.Set(5);
    q.channel.Set(1);
    q.start.Set(Jan(4));
    q.end.Set(Jan(6));
    // The change would leave two pieces that need ids. The call has to fail before the old warning
    // is marked or its event resolved, otherwise January 1-4 and 6-10 would no longer have an open
    // warning.
    EXPECT_EQ(noIds.writer.update_validation_warnings({q}, rows_), com::E_FAIL);
    EXPECT_EQ(Warnings().size(), 1u);
    EXPECT_EQ(Warnings()[0][3], 0);
    EXPECT_EQ(Scalar("select resolved from eventlog").ToInt32(), 0) << "nothing resolved either";
}

TEST_P(WarningsTest, AnEventsIdComesFromItsOwnInsert) {
    // Another table's insert in the same statement would move a session-wide last id.
    if (Postgres()) {
        Exec("create table audit (id serial primary key, note varchar(10))");
        // The next audit id is 5001, far from the event ids, so a mix-up of the two shows in the
        // result. After the trigger has run, lastval() in PostgreSQL would return the audit id.
        Exec("select setval('audit_id_seq', 5000)");
        Exec("create function audit_event() returns trigger as $$ begin insert into audit (note) values ('e'); "
             "return new; end $$ language plpgsql");
        Exec("create trigger event_audit after insert on eventlog for each row execute function audit_event()");
    } else {
        Exec("create table audit (id integer primary key autoincrement, note varchar(10))");
        // SQLite continues an autoincrement key from the highest id used, so the audit rows go on
        // from 5001 here too.
        Exec("insert into audit (id, note) values (5000, 'x')");
        Exec("create trigger event_audit after insert on eventlog begin insert into audit (note) values ('e'); end");
    }
    // Takes event id 1, so the row inserted below has to come back with 2.
    Event(1, "Validation");
    intervals::EventLogRow row;
    row.severity.Set('I');
    row.category = "Edit";
    // Longer than the message may be: 300 characters are cut to 254 and the insert still succeeds.
    // SQLite does not enforce varchar lengths, so it would not refuse the longer text.
    row.uimessage = std::string(300, 'x');
    row.idtext = "O'Neil";
    ASSERT_EQ(store_.writer.insert_event_log_row(row, true), com::S_OK);
    // The insert writes back into the row it was given: the new id, and the time if that was null.
    EXPECT_EQ(row.eventid.value, 2);
    EXPECT_FALSE(row.eventid.null);
    EXPECT_FALSE(row.eventtime.null) << "the current time when none was given";
    EXPECT_EQ(Scalar("select length(uimessage) from eventlog where eventid = 2").ToInt32(), 254);
    EXPECT_EQ(Scalar("select idtext from eventlog where eventid = 2").ToString(), "O'Neil");
}

// The event is put together from three sources: recorder id and name from the day, the channel
// number from the channel, and the dates and the version id from the version row.
TEST_P(WarningsTest, ADataEditEventNamesTheRecorderChannelAndRange) {
    intervals::DayEntry day;
    day.rid.Set(5);
    day.texts[0] = "REC5";
    intervals::ChannelEntry channel;
    channel.logicalchan.Set(3);
    intervals::IntervalVersionLogRow version;
    version.versionid.Set(77);
    version.updatestart.Set(Jan(2));
    version.updateend.Set(Jan(3));
    ASSERT_EQ(store_.writer.log_data_edit_event(day, channel, version, 5), com::S_OK);
    // The last argument is the activity and decides the wording: 5 gives the category Edit and
    // "Edited", 1 gives Data Update and "Updated".
    ASSERT_EQ(store_.writer.log_data_edit_event(day, channel, version, 1), com::S_OK);
    dao::Recordset events =
        main_->Execute("select severity, category, uimessage, applogid, idkey, resolved from eventlog order by eventid");
    ASSERT_EQ(events.RecordCount(), 2);
    EXPECT_EQ(events.Field("severity").ToString(), "I");
    EXPECT_EQ(events.Field("category").ToString(), "Edit");
    EXPECT_EQ(events.Field("uimessage").ToString(), "Edited REC5 chan. 3: " + intervals::FormatDate(Jan(2), false) +
                                                        " - " + intervals::FormatDate(Jan(3), false));
    EXPECT_EQ(events.Field("applogid").ToInt32(), 77);
    // An edit event leaves resolved null, whereas the event of an open warning starts at 0.
    EXPECT_TRUE(events.Field("resolved").IsNull());
    events.MoveNext();
    EXPECT_EQ(events.Field("category").ToString(), "Data Update");
    // Searching backwards from position 0 can match only at the start, so this checks that the
    // message begins with the text.
    EXPECT_EQ(events.Field("uimessage").ToString().rfind("Updated REC5", 0), 0u);
}

INSTANTIATE_TEST_SUITE_P(Backends, WarningsTest,
                         ::testing::Values(testsupport::Backend::Sqlite, testsupport::Backend::Postgres),
                         [](const auto& info) { return testsupport::BackendName(info.param); });

}  // namespace
