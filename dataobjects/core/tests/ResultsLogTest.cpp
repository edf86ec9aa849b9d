/*
 * Checks how the engine reports trouble: by result codes, through its log and with ZQ_EXCEPTION.
 * The log tests connect two recording sinks to one connection point and give that point to an
 * EngineLog. Messages sent directly, through the fixed class forms or through the storage callback
 * then arrive at the sinks as events, provided that the level set beforehand admits their class.
 * The exception tests stand alone and follow the location numbers that catchers add to the trail,
 * up to its limit and into a buffer.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "dataobjects/core/Exception.h"
#include "dataobjects/core/Log.h"
#include "dataobjects/core/Results.h"
#include "platform/testing/TestDatabases.h"
#include "storage/sulkan3.h"

using namespace tessor;
using com::Counted;
using com::Guid;
using com::Ptr;

namespace {

// ---- Result codes

struct CodeCase {
    const char* name;
    HRESULT value;
    std::uint32_t expected;
};
// Makes the name and the value from the same token, so the name shown in a failure is that of the
// constant tested.
#define CODE(n, v) CodeCase{#n, n, v}

TEST(ResultCodes, EveryCodeHasItsValue) {
    const CodeCase cases[] = {
        CODE(DBO_E_FAIL, 0x80040300), CODE(DBO_E_NOSTATEMENT, 0x80040301), CODE(DBO_E_NOEND, 0x80040302),
        CODE(DBO_E_NORECORD, 0x80040303), CODE(DBO_E_NOCURSOR, 0x80040304), CODE(DBO_E_NOTSET, 0x80040305),
        CODE(DBO_E_READONLY, 0x80040306), CODE(DBO_E_UNIMP, 0x80040307), CODE(DBO_E_NOTUPDATED, 0x80040308),
        CODE(DBO_E_BADVALUE, 0x80040309), CODE(DBO_E_AUTHENTICATIONFAILED, 0x8004030A),
        CODE(DBO_E_NOTAVAILABLE, 0x8004030B), CODE(DBO_E_DATABASEVERSION, 0x8004030C),
        CODE(DBO_E_BADSTAGENUM, 0x8004030D), CODE(DBO_E_CALC_TYPE, 0x8004030E), CODE(DBO_E_SPEC_STR, 0x8004030F),
        CODE(DBO_E_RECID_NOT_FOUND, 0x80040310), CODE(DBO_E_RECID_NOT_UNIQUE, 0x80040311),
        CODE(DBO_E_DOES_DST_VARIES, 0x80040312), CODE(DBO_E_ILEN_VARIES, 0x80040313),
        CODE(DBO_E_INVALID_ILEN, 0x80040314), CODE(DBO_E_CHAN_NOT_FOUND, 0x80040315), CODE(DBO_E_DATES, 0x80040316),
        CODE(DBO_E_LOCALE, 0x80040317), CODE(DBO_E_DOES_DST_UNKNOWN, 0x80040318),
        CODE(DBO_E_NO_CHAN_SPEC, 0x80040319), CODE(DBO_E_EXPR_PARSE, 0x8004031A),
        CODE(DBO_E_EXPR_RECURSIVE, 0x8004031B), CODE(DBO_E_EXPR_ILEN, 0x8004031C),
        CODE(DBO_E_RECID_REQUIRED, 0x8004031D), CODE(DBO_E_UNEXPECTED_DATA, 0x8004031E),
        CODE(DBO_E_EXPR_EXIST, 0x8004031F),
    };
    // The codes run without a gap from 0x80040300 to 0x8004031F, and 0x1F is 31, which makes 32
    // with the first. A new code needs this number raised too.
    ASSERT_EQ(std::size(cases), 32u);
    for (const CodeCase& c : cases) {
        SCOPED_TRACE(c.name);
        // Compared as unsigned, because a failing HRESULT has its top bit set and is negative as a
        // signed number.
        EXPECT_EQ(static_cast<std::uint32_t>(c.value), c.expected);
        EXPECT_TRUE(com::Failed(c.value));
    }
    // Differs from DBO_E_NORECORD in the top bit alone, which makes it a success. As it is not
    // S_OK either, a caller that compares with S_OK would take it for a failure.
    EXPECT_EQ(DBO_S_NORECORD, 0x00040303);
    EXPECT_TRUE(com::Succeeded(DBO_S_NORECORD));
    EXPECT_NE(DBO_S_NORECORD, com::S_OK);
}
#undef CODE

// ---- Log

const Guid kLogEvents{0x5E1A7C01, 0x2B3D, 0x4E5F, {0x81, 0x92, 0xA3, 0xB4, 0xC5, 0xD6, 0xE7, 0xF8}};

// What an engine is to its log: the container of the event's connection point.
class Host : public com::IConnectionPointContainer {
public:
    Host() : point(this, kLogEvents) {}
    HRESULT EnumConnectionPoints(std::vector<Ptr<com::IConnectionPoint>>* points) override {
        points->clear();
        points->emplace_back(&point);
        return com::S_OK;
    }
    // Clears the result first, so a refused id leaves the caller with null and not with an old
    // pointer.
    HRESULT FindConnectionPoint(const Guid& iid, com::IConnectionPoint** out) override {
        *out = nullptr;
        if (!(iid == kLogEvents)) return com::CONNECT_E_NOCONNECTION;
        // The caller receives a reference of its own and has to release it, by the usual COM rule
        // for returned interfaces.
        point.AddRef();
        *out = &point;
        return com::S_OK;
    }
    com::ConnectionPoint point;

protected:
    // The cast comes before the conversion to void*, which carries no type: the address has to be
    // that of the interface asked for. An unknown id gives null.
    void* InterfaceFor(const Guid& iid) {
        if (iid == com::IUnknown::kIid || iid == com::IConnectionPointContainer::kIid)
            return static_cast<com::IConnectionPointContainer*>(this);
        return nullptr;
    }
};

// The five arguments of a log event in the order they arrive. The tests expect 0 in the fourth.
struct Event {
    std::string source;
    std::int32_t owner;
    std::int32_t cls;
    std::int32_t zero;
    std::string text;
};

// A client's sink: records every log event, and fails it, which must not stop
// the next sink.
class Sink : public com::IDispatch {
public:
    HRESULT GetIDsOfNames(const std::string&, com::DISPID*) override { return com::DISP_E_UNKNOWNNAME; }
    // Checks the id, the flags and the count and types of the arguments before reading them, so
    // the Raw reads find the types they name. An event of another shape is counted in malformed
    // and not recorded.
    HRESULT Invoke(com::DISPID id, const Guid&, std::uint32_t, std::uint16_t flags, const com::DispParams& p,
                   Variant*) override {
        if (id != kLogEventDispid || flags != com::DISPATCH_METHOD || p.Count() != 5 || !p.Arg(0).IsString() ||
            p.Arg(1).Type() != vtLong || p.Arg(2).Type() != vtLong || p.Arg(3).Type() != vtLong ||
            !p.Arg(4).IsString()) {
            ++malformed;
            return com::E_FAIL;
        }
        events.push_back({p.Arg(0).RawString(), p.Arg(1).RawInt32(), p.Arg(2).RawInt32(), p.Arg(3).RawInt32(),
                          p.Arg(4).RawString()});
        return com::E_FAIL;
    }
    std::vector<Event> events;
    int malformed = 0;

protected:
    void* InterfaceFor(const Guid& iid) {
        // The event interface is answered with the IDispatch pointer, because the events are
        // delivered through Invoke.
        if (iid == com::IUnknown::kIid || iid == com::IDispatch::kIid || iid == kLogEvents)
            return static_cast<com::IDispatch*>(this);
        return nullptr;
    }
};

// Two sinks share one connection point, so the tests can see that the failure returned by the
// first does not keep the event from the second.
class LogTest : public ::testing::Test {
protected:
    void SetUp() override {
        std::uint32_t cookie = 0;
        // The second Advise overwrites the cookie; the tests do not disconnect a sink, so neither
        // value is needed later.
        ASSERT_EQ(host_->point.Advise(first_.Get(), &cookie), com::S_OK);
        ASSERT_EQ(host_->point.Advise(second_.Get(), &cookie), com::S_OK);
    }
    std::vector<std::int32_t> Classes(const Sink& s) const {
        std::vector<std::int32_t> r;
        for (const Event& e : s.events) r.push_back(e.cls);
        return r;
    }
    Ptr<Counted<Host>> host_ = Counted<Host>::Create();
    Ptr<Counted<Sink>> first_ = Counted<Sink>::Create();
    Ptr<Counted<Sink>> second_ = Counted<Sink>::Create();
    // Has to stay below host_: members are built in order, and this one takes the address of the
    // host's connection point. Being last, it is also destroyed before the host.
    EngineLog log_{&host_->point};
};

TEST_F(LogTest, ASinkSeesExactlyWhatItsLevelAdmits) {
    // Small class numbers stand beside single bits. 0 and 9999 are sent as well, though no level
    // below admits them.
    const std::vector<std::int32_t> classes = {0, 1, 2, 3, 4, 9999, 0x10, 0x20, 0x100, 0x1000, 0x2000, 0x10000};
    struct Case {
        std::int32_t level;
        std::vector<std::int32_t> admitted;
    };
    // Level 3 adds class 3 alone to level 2, and level 4 adds 4, 0x100 and 0x10000. Level 9999 is
    // not taken as a mask: it is 0x270F, whose bits 0x100 and 0x2000 would otherwise admit those
    // two classes.
    const Case cases[] = {
        {0, {}},
        {9999, {}},
        {1, {1, 0x10, 0x1000}},
        {2, {1, 2, 0x10, 0x20, 0x1000, 0x2000}},
        {3, {1, 2, 3, 0x10, 0x20, 0x1000, 0x2000}},
        {4, {1, 2, 3, 4, 0x10, 0x20, 0x100, 0x1000, 0x2000, 0x10000}},
        // A raw mask: the small class 2 carries the bit 0x20.
        {0x20, {2, 0x20}},
        {0x10100, {4, 0x100, 0x10000}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.level);
        first_->events.clear();
        second_->events.clear();
        log_.SetLevel(c.level);
        // Changes with each case, for example to 11 at level 4, so an owner value left from the
        // case before would be noticed.
        log_.SetOwnerData(c.level + 7);
        for (std::int32_t cls : classes) {
            const bool admitted = std::find(c.admitted.begin(), c.admitted.end(), cls) != c.admitted.end();
            // The return value tells whether the level admitted the message, not whether a sink
            // took it: both sinks fail every event and the result is still true.
            EXPECT_EQ(log_.LogMessage(cls, "class %d", cls), admitted) << cls;
        }
        EXPECT_EQ(Classes(*first_.Get()), c.admitted);
        EXPECT_EQ(Classes(*second_.Get()), c.admitted);  // the first sink's failure stopped nothing
        for (const Event& e : first_->events) {
            EXPECT_EQ(e.source, "DataEngine");
            EXPECT_EQ(e.owner, c.level + 7);
            EXPECT_EQ(e.zero, 0);
            EXPECT_EQ(e.text, "class " + std::to_string(e.cls));
        }
    }
    EXPECT_EQ(first_->malformed, 0);
}

TEST_F(LogTest, TheFixedClassFormsAndTextsSentAsTheyStand) {
    log_.SetLevel(4);
    EXPECT_TRUE(log_.LogErrorMessage("error %d", 1));
    EXPECT_TRUE(log_.LogWarningMessage("warning %s", "two"));
    EXPECT_TRUE(log_.LogInfoMessage("info"));
    // The %s has no argument to match it, so running this text through a formatter would read one
    // that does not exist.
    EXPECT_TRUE(log_.SendLogMessage(kLogAmbiguous, "100% sure %s"));  // not a format
    ASSERT_EQ(first_->events.size(), 4u);
    EXPECT_EQ(Classes(*first_.Get()), (std::vector<std::int32_t>{0x10, 0x20, 0x100, 0x2000}));
    EXPECT_EQ(first_->events[0].text, "error 1");
    EXPECT_EQ(first_->events[1].text, "warning two");
    EXPECT_EQ(first_->events[2].text, "info");
    EXPECT_EQ(first_->events[3].text, "100% sure %s");

    log_.SetLevel(1);
    EXPECT_FALSE(log_.LogWarningMessage("not admitted"));
    EXPECT_FALSE(log_.SendLogMessage(kLogInfo, "not admitted"));
    // A refused message returns false and reaches no sink, so the count stays at the 4 sent before
    // the level was lowered.
    EXPECT_EQ(first_->events.size(), 4u);
}

// One place of the buffer goes to the terminator, so kBufferSize - 1 of the 5000 characters
// arrive. The call still returns true, and the caller is not told of the cut.
TEST_F(LogTest, ALongMessageIsCutToTheBuffer) {
    log_.SetLevel(1);
    const std::string longText(5000, 'x');
    EXPECT_TRUE(log_.LogErrorMessage("%s", longText.c_str()));
    ASSERT_EQ(first_->events.size(), 1u);
    EXPECT_EQ(first_->events[0].text, std::string(EngineLog::kBufferSize - 1, 'x'));
}

// Sends passwords through a formatted message, a text sent as it stands and both kinds of driver
// message, since each route has to mask for itself or share a step that does.
TEST_F(LogTest, PasswordsAreMaskedInEveryLine) {
    log_.SetLevel(4);
    const char* connect = "DSN=metering;UID=meter;PWD=hunter2;Database=main";
    log_.LogInfoMessage("%s", connect);
    log_.SendLogMessage(kLogError, "connect failed: Password = {se;cret}");
    OdbcLogCallback(&log_, SL_LOG_INFO, SL_ERR_NONE, nullptr, 0, connect);
    OdbcLogCallback(&log_, SL_LOG_ERROR, SL_ERR_ODBC, "28000", 18456, "login with pwd='hunter2' failed");
    ASSERT_EQ(first_->events.size(), 4u);
    for (const Event& e : first_->events) {
        SCOPED_TRACE(e.text);
        EXPECT_EQ(e.text.find("hunter2"), std::string::npos);
        // The braces make the semicolon part of the value. A mask that stopped at the semicolon
        // would leave "cret}" in the line.
        EXPECT_EQ(e.text.find("cret"), std::string::npos);
        EXPECT_NE(e.text.find("*****"), std::string::npos);
    }
    EXPECT_EQ(first_->events[0].text, "DSN=metering;UID=meter;PWD=*****;Database=main");
}

// Information from the driver passes as plain text, %s included. Warnings and errors get the SQL
// state and the native code in front, the code in hexadecimal: 208 is 13 * 16, printed as D0.
TEST_F(LogTest, DriverMessagesArriveByKind) {
    log_.SetLevel(4);
    OdbcLogCallback(&log_, SL_LOG_INFO, SL_ERR_NONE, nullptr, 0, "Driver=SQLite3;Database=%s");
    OdbcLogCallback(&log_, SL_LOG_WARNING, SL_ERR_OPTION_CHANGED, "01S02", 0x1F, "Option value changed");
    OdbcLogCallback(&log_, SL_LOG_ERROR, SL_ERR_TABLE_NOT_FOUND, "42S02", 208, "no such table: x");
    // 7 is none of the kinds handled, so the message is dropped even at level 4 and three events
    // remain.
    OdbcLogCallback(&log_, static_cast<SL_LOGTYPE>(7), SL_ERR_NONE, "HY000", 1, "ignored");
    ASSERT_EQ(first_->events.size(), 3u);
    EXPECT_EQ(Classes(*first_.Get()), (std::vector<std::int32_t>{0x100, 0x20, 0x10}));
    EXPECT_EQ(first_->events[0].text, "Driver=SQLite3;Database=%s");
    EXPECT_EQ(first_->events[1].text, "SQL Error State:01S02, Native Error Code: 1F, ODBC Error: Option value changed");
    EXPECT_EQ(first_->events[2].text, "SQL Error State:42S02, Native Error Code: D0, ODBC Error: no such table: x");

    // At level 1 only the error passes.
    first_->events.clear();
    log_.SetLevel(1);
    OdbcLogCallback(&log_, SL_LOG_INFO, SL_ERR_NONE, nullptr, 0, "x");
    OdbcLogCallback(&log_, SL_LOG_WARNING, SL_ERR_OPTION_CHANGED, "01S02", 0, "x");
    OdbcLogCallback(&log_, SL_LOG_ERROR, SL_ERR_ODBC, "HY000", 0, "x");
    EXPECT_EQ(Classes(*first_.Get()), (std::vector<std::int32_t>{0x10}));
}

TEST_F(LogTest, TheStorageEnvironmentReportsThroughTheCallback) {
    log_.SetLevel(4);
    SL_ENVIRON env;
    env.display_errors(0);
    env.display_warnings(0);
    env.display_info(0);
    // Set before the connection is made, because the first event expected is the one about
    // connecting. The log goes along as the pointer that the callback gets back.
    env.set_log_callback(&log_, &OdbcLogCallback);
    // Declared before the connection, so on leaving the test the statement and the connection are
    // gone before the database is.
    testsupport::FreshDatabase db(testsupport::Backend::Sqlite, "kb_tessor_log");
    SL_CONNECT conn(&env);
    ASSERT_EQ(conn.connect((db.ConnectString() + ";PWD=hunter2").c_str()), 1) << env.get_error_text();
    SL_STATEMENT st(&conn, 0, 1, 0);
    EXPECT_EQ(st.execute("select * from no_such_table"), 0);
    // The number of events in between depends on the driver, so the test looks at the first and
    // the last alone.
    ASSERT_GE(first_->events.size(), 2u);
    EXPECT_EQ(first_->events.front().cls, kLogInfo);
    EXPECT_EQ(first_->events.front().text.find("hunter2"), std::string::npos);
    EXPECT_NE(first_->events.front().text.find("PWD=*****"), std::string::npos);
    EXPECT_EQ(first_->events.back().cls, kLogError);
    EXPECT_NE(first_->events.back().text.find("no_such_table"), std::string::npos);
}

// ---- Exception

TEST(ZqException, ConstructorsAndTheTrail) {
    const ZQ_EXCEPTION none;
    EXPECT_EQ(none.depth, 0);
    EXPECT_STREQ(none.text, "");
    EXPECT_EQ(none.code, 0u);

    const ZQ_EXCEPTION at(100);
    EXPECT_EQ(at.depth, 1);
    EXPECT_EQ(at.trail[0], 100);
    EXPECT_STREQ(at.text, "");

    const ZQ_EXCEPTION nullText(5, nullptr);
    EXPECT_STREQ(nullText.text, "");
    const std::string longText(400, 'm');
    // Of 400 characters 255 are kept, and the cut text is still terminated.
    const ZQ_EXCEPTION cut(5, longText.c_str());
    EXPECT_EQ(std::string(cut.text), std::string(255, 'm'));

    // The constructor already enters location 0, so 63 more fill the trail at 64. Another one is
    // dropped without an error, which keeps the places nearest the throw: the last entry stays 63.
    ZQ_EXCEPTION full(0);
    for (int i = 1; i < 64; ++i) full.PushLocation(i);
    EXPECT_EQ(full.depth, 64);
    full.PushLocation(999);
    EXPECT_EQ(full.depth, 64);
    EXPECT_EQ(full.trail[63], 63);
}

TEST(ZqException, TrailPassesEachCatcherOnTheWayOut) {
    auto inner = [] { throw ZQ_EXCEPTION(100, "stage failed"); };
    auto middle = [&] {
        try {
            inner();
        } catch (ZQ_EXCEPTION& e) {
            // The exception is caught by reference and rethrown with a bare throw, so the next
            // catcher sees this entry. Caught by value, the number would go onto a copy and be
            // lost.
            e.PushLocation(2);
            throw;
        }
    };
    try {
        try {
            middle();
        } catch (ZQ_EXCEPTION& e) {
            e.PushLocation(31);
            throw;
        }
    } catch (const ZQ_EXCEPTION& e) {
        char buffer[64];
        // The result is the length without the terminator. The trail reads from the throw
        // outwards: 100 where it was thrown, then 2, then 31.
        EXPECT_EQ(e.FormatTrail(buffer, sizeof buffer), 8);
        EXPECT_STREQ(buffer, "100.2.31");
        EXPECT_STREQ(e.text, "stage failed");
        return;
    }
    FAIL() << "not thrown";
}

TEST(ZqException, FormatTrailCases) {
    struct Case {
        std::vector<int> trail;
        int length;
        const char* text;
        int written;
    };
    // Length 4 holds three characters and the terminator, so "100" stays and ".2" is left out
    // whole. Length 6 is just enough for "100.2". A first number that does not fit is cut, 123456
    // to "123".
    const Case cases[] = {
        {{100, 2, 31}, 64, "100.2.31", 8},
        {{}, 64, "", 0},
        {{100, 2}, 4, "100", 3},
        {{100, 2}, 6, "100.2", 5},
        {{123456}, 4, "123", 3},
        {{-5, 7}, 64, "-5.7", 4},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        ZQ_EXCEPTION e;
        for (int l : c.trail) e.PushLocation(l);
        char buffer[64];
        // The filler shows any write at or beyond the length that was passed, even though the real
        // array is larger.
        std::memset(buffer, '#', sizeof buffer);
        EXPECT_EQ(e.FormatTrail(buffer, c.length), c.written);
        EXPECT_STREQ(buffer, c.text);
        for (int i = c.length; i < 64; ++i) ASSERT_EQ(buffer[i], '#') << "written past the buffer at " << i;
    }
    ZQ_EXCEPTION damaged(1);
    // The trail has 64 places, so formatting by this depth would read past its end. The call gives
    // an empty text instead, and a null buffer gives 0 without being written.
    damaged.depth = 65;
    char buffer[8] = "x";
    EXPECT_EQ(damaged.FormatTrail(buffer, sizeof buffer), 0);
    EXPECT_STREQ(buffer, "");
    EXPECT_EQ(damaged.FormatTrail(nullptr, 8), 0);
}

TEST(ZqException, CodeNames) {
    struct Case {
        std::uint32_t code;
        const char* name;
    };
    // Code 0, which an exception has until one is set, has a name of its own. 0xC0000007 lies
    // between two known codes and is still unknown, so the match is exact and not by range.
    const Case cases[] = {
        {0, "Software Exception"},
        {0x80000001, "Guard Page"},
        {0x80000002, "Datatype Misalignment"},
        {0x80000003, "Breakpoint"},
        {0x80000004, "Single Step"},
        {0xC0000005, "Access Violation"},
        {0xC0000006, "Paging Error"},
        {0xC0000008, "Invalid Handle"},
        {0xC000001D, "Illegal Instruction"},
        {0xC0000025, "Noncontinuable Exception"},
        {0xC0000026, "Invalid Disposition"},
        {0xC000008C, "Array Bounds Exceeded"},
        {0xC000008D, "Float Denormal Operand"},
        {0xC000008E, "Float Divide By Zero"},
        {0xC000008F, "Float Inexact Result"},
        {0xC0000090, "Float Invalid Operation"},
        {0xC0000091, "Float Overflow"},
        {0xC0000092, "Float Stack Check"},
        {0xC0000093, "Float Underflow"},
        {0xC0000094, "Int Divide By Zero"},
        {0xC0000095, "Int Overflow"},
        {0xC0000096, "Op Not Allowed"},
        {0xC00000FD, "Stack Overflow"},
        {0xC0000007, "Unknown Exception"},
        {1, "Unknown Exception"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ZQ_EXCEPTION e;
        // SetCode takes an int, and most of these codes are above its largest value. The cast
        // keeps the 32 bits, so the lookup finds the same code.
        e.SetCode(static_cast<int>(c.code));
        char buffer[64];
        e.CodeName(buffer, sizeof buffer);
        EXPECT_STREQ(buffer, c.name);
    }
    ZQ_EXCEPTION e;
    e.SetCode(static_cast<int>(0xC0000005));
    // Seven bytes take the six letters of "Access" and the terminator; the rest of the name is
    // cut.
    char small[7];
    e.CodeName(small, sizeof small);
    EXPECT_STREQ(small, "Access");
}

}  // namespace
