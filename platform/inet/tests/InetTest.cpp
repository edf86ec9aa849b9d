#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QTimer>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <thread>

#include <filesystem>
#include <fstream>
#include <sstream>

#include "platform/inet/Inet.h"
#include "platform/oleaut/RuntimeError.h"
#include "platform/testing/LocalHttpServer.h"
#include "platform/testing/TestHome.h"

namespace {

using testhttp::LocalHttpServer;
using testhttp::Reply;

long errorOf(const std::function<void()>& f) {
    try {
        f();
    } catch (const RuntimeError& e) {
        return e.Number();
    }
    return 0;
}

struct LoopbackHttp {
    LoopbackHttp() { inet::AllowPlainHttpOnLoopback(true); }
    ~LoopbackHttp() { inet::AllowPlainHttpOnLoopback(false); }
};

// Trusts one test authority for the test's length; short time-outs.
struct TrustedTls {
    explicit TrustedTls(const testhttp::TestAuthority& ca, inet::Timeouts t = {5000, 5000}) {
        inet::TrustAuthorityForTests(ca.CaPem());
        before = inet::SetTimeouts(t);
    }
    ~TrustedTls() {
        inet::TrustAuthorityForTests("");
        inet::SetTimeouts(before);
    }
    inet::Timeouts before;
};

const testhttp::TestAuthority& authority() {
    static testhttp::TestAuthority ca;
    return ca;
}

Reply hang() {
    Reply r;
    r.hang = true;
    return r;
}

// ---- OpenURL, the update check's GET

TEST(Inet, GetAnswersTheBodyWhateverTheStatus) {
    LoopbackHttp on;
    LocalHttpServer server([](const std::string& target) {
        if (target == "/missing") return Reply{404, "404 Not Found"};
        return Reply{200, "line1\r\nline2\r\n"};
    });
    EXPECT_EQ(inet::OpenURL(server.base() + "/kestrabel.inf?Version=5.4.5", 5), "line1\r\nline2\r\n");
    EXPECT_EQ(inet::OpenURL(server.base() + "/missing", 5), "404 Not Found");
    ASSERT_EQ(server.targets().size(), 2u);
    EXPECT_EQ(server.targets()[0], "/kestrabel.inf?Version=5.4.5");
}

TEST(Inet, PlainHttpIsRefusedUnlessTheLoopbackHookIsOn) {
    LocalHttpServer server([](const std::string&) { return Reply{200, "x"}; });
    EXPECT_EQ(errorOf([&] { inet::OpenURL(server.base() + "/", 5); }), inet::ErrProtocol);
    EXPECT_TRUE(server.targets().empty());
    LoopbackHttp on;
    // The hook opens 127.0.0.1 only, not other names of this machine.
    EXPECT_EQ(errorOf([&] { inet::OpenURL("http://localhost:" + std::to_string(server.port()) + "/", 5); }),
              inet::ErrProtocol);
    EXPECT_EQ(errorOf([] { inet::OpenURL("http://example.com/", 5); }), inet::ErrProtocol);
    EXPECT_EQ(errorOf([] { inet::OpenURL("ftp://127.0.0.1/x", 5); }), inet::ErrProtocol);
    EXPECT_EQ(errorOf([] { inet::OpenURL("file:///etc/passwd", 5); }), inet::ErrProtocol);
}

TEST(Inet, MalformedAndEmptyAddresses) {
    EXPECT_EQ(errorOf([] { inet::OpenURL("", 5); }), inet::ErrUrlMalformed);
    EXPECT_EQ(errorOf([] { inet::OpenURL("::not a url::", 5); }), inet::ErrUrlMalformed);
    EXPECT_EQ(errorOf([] { inet::Url u("::not a url::"); }), inet::ErrUrlMalformed);
    EXPECT_EQ(errorOf([] { inet::Url u("/relative/path"); }), inet::ErrUrlMalformed);
}

TEST(Inet, ASilentServerGivesTheTimeOutError) {
    LoopbackHttp on;
    LocalHttpServer server([](const std::string&) { return hang(); });
    EXPECT_EQ(errorOf([&] { inet::OpenURL(server.base() + "/slow", 1); }), inet::ErrTimeout);
}

TEST(Inet, AnotherThreadCancelsTheCheckWithinItsTimeLimit) {
    LoopbackHttp on;
    inet::Transfer t;
    // The server's own thread cancels once the request is in; the time limit
    // is far away, so only the cancel can end the call soon.
    LocalHttpServer silent([&](const std::string&) {
        t.Cancel();
        return hang();
    });
    EXPECT_EQ(errorOf([&] { inet::OpenURL(silent.base() + "/kestrabel.inf", 30, &t); }), inet::ErrCancelled);
    EXPECT_EQ(silent.targets().size(), 1u);
    // Cancelled before it starts, a check is not sent.
    EXPECT_EQ(errorOf([&] { inet::OpenURL(silent.base() + "/again", 30, &t); }), inet::ErrCancelled);
    EXPECT_EQ(silent.targets().size(), 1u);
}

TEST(Inet, NobodyListeningIsAConnectFailure) {
    int port;
    {
        LocalHttpServer server([](const std::string&) { return Reply{}; });
        port = server.port();
    }
    LoopbackHttp on;
    EXPECT_EQ(errorOf([&] { inet::OpenURL("http://127.0.0.1:" + std::to_string(port) + "/", 5); }),
              inet::ErrConnect);
    EXPECT_EQ(errorOf([&] { inet::Get(inet::Request(inet::Url("http://127.0.0.1:" + std::to_string(port) + "/"))); }),
              inet::ErrConnect);
}

TEST(Inet, HttpsToAServerWithoutTlsFailsToConnect) {
    LocalHttpServer server([](const std::string&) { return Reply{200, "plain"}; });
    long e = errorOf([&] { inet::OpenURL("https://127.0.0.1:" + std::to_string(server.port()) + "/", 5); });
    EXPECT_TRUE(e == inet::ErrConnect || e == inet::ErrReceive) << e;
}

// ---- Get, the downloaders' GET

TEST(InetGet, QueryValuesArriveIntactAndAddNoParameter) {
    LocalHttpServer server([](const std::string&) { return Reply{200, "ok"}; });
    const std::string nasty = "a&b#c+d%e f";
    inet::Url url(server.base() + "/svc/");
    url.AddPath("/cgi-bin/ppdx.exe/GetAll").Add("UID", "ü ser=1").Add("PWD", nasty).Add("X", "");
    EXPECT_EQ(inet::Get(inet::Request(url)).body, "ok");
    ASSERT_EQ(server.targets().size(), 1u);
    const std::string target = server.targets()[0];
    EXPECT_EQ(target.substr(0, target.find('?')), "/svc/cgi-bin/ppdx.exe/GetAll");
    EXPECT_EQ(testhttp::QueryKeys(target), (std::vector<std::string>{"UID", "PWD", "X"}));
    EXPECT_EQ(testhttp::QueryValue(target, "PWD"), nasty);
    EXPECT_EQ(testhttp::QueryValue(target, "UID"), "ü ser=1");
    // Nothing but the unreserved characters goes out as it is.
    EXPECT_NE(target.find("PWD=a%26b%23c%2Bd%25e%20f"), std::string::npos) << target;
}

TEST(InetGet, AShownAddressNeverHoldsTheSecret) {
    inet::Url url("https://user:hunter2@example.com/x?a=1");
    url.Add("UID", "me").AddSecret("PWD", "s3cret&more");
    EXPECT_TRUE(url.HasSecret());
    const std::string shown = url.Shown();
    EXPECT_EQ(shown.find("hunter2"), std::string::npos) << shown;
    EXPECT_EQ(shown.find("s3cret"), std::string::npos) << shown;
    EXPECT_NE(shown.find("UID=me&PWD=***"), std::string::npos) << shown;
    EXPECT_FALSE(inet::Url("https://example.com/").HasSecret());
}

TEST(InetGet, ARequestWithASecretOverHttpIsRefusedUnsent) {
    LocalHttpServer server([](const std::string&) { return Reply{200, "ok"}; });
    inet::Url secretQuery(server.base() + "/");
    secretQuery.Add("UID", "me").AddSecret("PWD", "pw");
    inet::Request basic{inet::Url(server.base() + "/")};
    basic.username = "me";
    basic.password = "pw";
    std::vector<int> states;
    inet::Transfer t;
    t.OnState = [&](int s) { states.push_back(s); };
    EXPECT_EQ(errorOf([&] { inet::Get(inet::Request(secretQuery), &t); }), inet::ErrProtocol);
    EXPECT_EQ(errorOf([&] { inet::Get(basic, &t); }), inet::ErrProtocol);
    EXPECT_TRUE(server.targets().empty());
    EXPECT_TRUE(states.empty());
    // Without a secret, plain http goes.
    EXPECT_EQ(inet::Get(inet::Request(inet::Url(server.base() + "/open"))).body, "ok");
    EXPECT_EQ(server.targets(), std::vector<std::string>{"/open"});
    // Other schemes never.
    EXPECT_EQ(errorOf([] { inet::Get(inet::Request(inet::Url("ftp://127.0.0.1/x"))); }), inet::ErrProtocol);
}

TEST(InetGet, HttpsWithBasicAuthenticationToATrustedServer) {
    TrustedTls trust(authority());
    testhttp::Options o;
    o.tls = &authority();
    o.basicUser = "meter";
    o.basicPassword = "p:w d";
    LocalHttpServer server(o, [](const testhttp::Request& r) { return Reply{200, "hello " + r.user}; });
    inet::Request good{inet::Url(server.base() + "/data")};
    good.username = "meter";
    good.password = "p:w d";
    EXPECT_EQ(inet::Get(good).body, "hello meter");

    inet::Request wrong = good;
    wrong.password = "nope";
    inet::Transfer t;
    EXPECT_EQ(errorOf([&] { inet::Get(wrong, &t); }), inet::ErrHttpStatus);
    EXPECT_EQ(t.ResponseCode(), 401);
    EXPECT_EQ(t.ResponseInfo(), "Unauthorized");
}

TEST(InetGet, AnUnknownCertificateIsRefused) {
    testhttp::TestAuthority stranger;
    TrustedTls trust(authority());
    testhttp::Options o;
    o.tls = &stranger;
    bool reached = false;
    LocalHttpServer server(o, [&](const testhttp::Request&) {
        reached = true;
        return Reply{200, "ok"};
    });
    EXPECT_EQ(errorOf([&] { inet::Get(inet::Request(inet::Url(server.base() + "/"))); }), inet::ErrConnect);
    // The system's authorities do not know ours either.
    inet::TrustAuthorityForTests("");
    EXPECT_EQ(errorOf([&] { inet::Get(inet::Request(inet::Url(server.base() + "/"))); }), inet::ErrConnect);
    EXPECT_FALSE(reached);
    EXPECT_EQ(server.waitForFailedHandshakes(2), 2);
}

TEST(InetGet, AStatusOutsideTwoHundredsFails) {
    LocalHttpServer server([](const std::string& target) {
        if (target == "/gone") return Reply{404, "<html>not here</html>"};
        return Reply{503, "busy"};
    });
    inet::Transfer t;
    std::vector<int> states;
    t.OnState = [&](int s) { states.push_back(s); };
    try {
        inet::Get(inet::Request(inet::Url(server.base() + "/gone")), &t);
        FAIL() << "no failure";
    } catch (const RuntimeError& e) {
        EXPECT_EQ(e.Number(), inet::ErrHttpStatus);
        EXPECT_EQ(e.Description(), "The server answered 404 Not Found");
    }
    EXPECT_EQ(t.ResponseCode(), 404);
    EXPECT_EQ(t.ResponseInfo(), "Not Found");
    ASSERT_FALSE(states.empty());
    EXPECT_EQ(states.back(), inet::state::Error);
    EXPECT_EQ(errorOf([&] { inet::Get(inet::Request(inet::Url(server.base() + "/busy")), &t); }), inet::ErrHttpStatus);
    EXPECT_EQ(t.ResponseCode(), 503);
}

TEST(InetGet, TheStatesPassInOrder) {
    TrustedTls trust(authority());
    testhttp::Options o;
    o.tls = &authority();
    LocalHttpServer server(o, [](const testhttp::Request&) { return Reply{200, "body"}; });
    inet::Transfer t;
    std::vector<int> states;
    t.OnState = [&](int s) { states.push_back(s); };
    EXPECT_EQ(inet::Get(inet::Request(inet::Url(server.base() + "/")), &t).body, "body");
    EXPECT_EQ(states, (std::vector<int>{1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 12}));
    EXPECT_EQ(t.ResponseCode(), 200);
}

TEST(InetGet, ASilentServerTimesOut) {
    inet::Timeouts before = inet::SetTimeouts({2000, 200});
    LocalHttpServer silent([](const std::string&) { return hang(); });
    // Silent from the start, and silent after part of the reply.
    LocalHttpServer stalling([](const std::string&) {
        Reply r{200, std::string(1000, 'x')};
        r.stallAfter = 120;
        return r;
    });
    inet::Transfer t;
    std::vector<int> states;
    t.OnState = [&](int s) { states.push_back(s); };
    EXPECT_EQ(errorOf([&] { inet::Get(inet::Request(inet::Url(silent.base() + "/")), &t); }), inet::ErrTimeout);
    EXPECT_EQ(states.back(), inet::state::Error);
    EXPECT_EQ(errorOf([&] { inet::Get(inet::Request(inet::Url(stalling.base() + "/"))); }), inet::ErrTimeout);
    inet::SetTimeouts(before);
    EXPECT_EQ(inet::CurrentTimeouts().connectMs, 15000);
    EXPECT_EQ(inet::CurrentTimeouts().idleMs, 30000);
}

TEST(InetGet, CancelAbortsARunningRequestAndTheWindowKeepsItsEvents) {
    // The idle time-out is far away: only Cancel can end this request soon.
    inet::Timeouts before = inet::SetTimeouts({60000, 60000});
    inet::Transfer t;
    // Once the request is in, the server asks this thread's event loop to
    // press Cancel: it only happens if the loop turns while the request runs,
    // as a window's Cancel button needs.
    LocalHttpServer silent([&](const std::string&) {
        QMetaObject::invokeMethod(QCoreApplication::instance(), [&] { t.Cancel(); }, Qt::QueuedConnection);
        return hang();
    });
    std::vector<int> states;
    t.OnState = [&](int s) { states.push_back(s); };
    EXPECT_EQ(errorOf([&] { inet::GetOnWorker(inet::Request(inet::Url(silent.base() + "/")), t); }),
              inet::ErrCancelled);
    // The states reached this thread; none after the request went out.
    EXPECT_EQ(states, (std::vector<int>{1, 2, 3, 4, 5, 6}));
    EXPECT_EQ(silent.targets().size(), 1u);
    // Cancelled stays cancelled: the next request is not sent.
    EXPECT_EQ(errorOf([&] { inet::GetOnWorker(inet::Request(inet::Url(silent.base() + "/2")), t); }),
              inet::ErrCancelled);
    EXPECT_EQ(silent.targets().size(), 1u);
    t.Reset();
    inet::SetTimeouts(before);
}

TEST(InetGet, QuittingTheApplicationEndsARunningRequest) {
    // The idle time-out is far away: only the quit can end this request soon.
    inet::Timeouts before = inet::SetTimeouts({60000, 60000});
    LocalHttpServer silent([](const std::string&) { return hang(); });
    inet::Transfer t;
    // A call that never returns would hold the test program for ever: after
    // 10 s the watchdog ends it with a word.
    std::atomic<bool> returned{false};
    std::thread watchdog([&] {
        for (int i = 0; i < 200 && !returned; ++i) std::this_thread::sleep_for(std::chrono::milliseconds(50));
        if (returned) return;
        std::fprintf(stderr, "GetOnWorker did not return after the application quit\n");
        std::_Exit(1);
    });
    long error = 0;
    // As a window's command would: the request runs inside the application's
    // loop, and the application is told to quit while it runs.
    QTimer::singleShot(0, [&] {
        QTimer::singleShot(100, [] { QCoreApplication::quit(); });
        error = errorOf([&] { inet::GetOnWorker(inet::Request(inet::Url(silent.base() + "/")), t); });
        returned = true;
    });
    QCoreApplication::exec();
    returned = true;
    watchdog.join();
    EXPECT_EQ(error, inet::ErrCancelled);
    EXPECT_TRUE(t.Cancelled());  // the loops above it stop as on Cancel
    t.Reset();
    inet::SetTimeouts(before);
}

TEST(InetGet, ATricklingReplyIsGivenUpAtTheTimeLimit) {
    // The head at once, then a byte every 500 ms: never idle, never done.
    LocalHttpServer trickling([](const std::string&) {
        Reply r{200, std::string(40, 'x')};
        r.trickleMs = 500;
        return r;
    });
    const std::string dir = testing_home::makeTempDir("inet-trickle");
    struct Case {
        bool toFile;
        const char* text;
    } cases[] = {
        {false, "The server did not finish its reply within 2 seconds."},
        {true, "The server sent less than 1 KB a second for 2 seconds."},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        inet::Request r{inet::Url(trickling.base() + "/")};
        r.limitSeconds = 2;
        if (c.toFile) r.toFile = dir + "/reply.csv";
        try {
            inet::Get(r);
            ADD_FAILURE() << "no failure";
        } catch (const RuntimeError& e) {
            EXPECT_EQ(e.Number(), inet::ErrTimeLimit);
            EXPECT_EQ(e.Description(), c.text);
        }
    }
    // Neither the file nor its temporary is left.
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(dir), std::filesystem::directory_iterator()), 0);
}

TEST(InetGet, GetOnWorkerAnswersAsGetDoes) {
    LocalHttpServer server([](const std::string&) { return Reply{200, "from the worker"}; });
    inet::Transfer t;
    std::vector<int> states;
    t.OnState = [&](int s) { states.push_back(s); };
    EXPECT_EQ(inet::GetOnWorker(inet::Request(inet::Url(server.base() + "/")), t).body, "from the worker");
    EXPECT_EQ(states, (std::vector<int>{1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 12}));
    EXPECT_EQ(errorOf([&] { inet::GetOnWorker(inet::Request(inet::Url(server.base() + "/").AddSecret("K", "v")), t); }),
              inet::ErrProtocol);
}

TEST(InetGet, Redirects) {
    TrustedTls trust(authority());
    testhttp::Options o;
    o.tls = &authority();
    LocalHttpServer plain([](const std::string&) { return Reply{200, "plain target"}; });
    LocalHttpServer other(o, [](const testhttp::Request&) { return Reply{200, "other host"}; });
    LocalHttpServer server(o, [&](const testhttp::Request& r) {
        Reply moved{302, ""};
        if (r.target.rfind("/to-http", 0) == 0) moved.headers.emplace_back("Location", plain.base() + "/x");
        else if (r.target.rfind("/to-other", 0) == 0) moved.headers.emplace_back("Location", other.base() + "/y");
        else if (r.target.rfind("/to-self", 0) == 0) moved.headers.emplace_back("Location", "/final");
        else if (r.target.rfind("/loop", 0) == 0) moved.headers.emplace_back("Location", "/loop");
        else return Reply{200, "final"};
        return moved;
    });
    auto get = [&](const std::string& path, bool secret) {
        inet::Url u(server.base() + path);
        if (secret) u.AddSecret("PWD", "pw");
        return inet::Get(inet::Request(u)).body;
    };
    // Never from https to http, secret or not.
    EXPECT_EQ(errorOf([&] { get("/to-http", false); }), inet::ErrProtocol);
    EXPECT_TRUE(plain.targets().empty());
    // A secret stays with its host.
    EXPECT_EQ(errorOf([&] { get("/to-other", true); }), inet::ErrRedirect);
    EXPECT_TRUE(other.targets().empty());
    EXPECT_EQ(get("/to-other", false), "other host");
    EXPECT_EQ(get("/to-self", true), "final");
    EXPECT_EQ(errorOf([&] { get("/loop", false); }), inet::ErrRedirect);
}

TEST(InetGet, StreamsToAFileReplacedOnlyWhenComplete) {
    const std::string dir = testing_home::makeTempDir("inet-file");
    const std::string path = dir + "/reply.csv";
    {
        std::ofstream old(path);
        old << "old";
    }
    LocalHttpServer server([](const std::string& target) {
        if (target == "/bad") return Reply{500, "broken"};
        return Reply{200, std::string(300000, 'v')};
    });
    inet::Request r{inet::Url(server.base() + "/good")};
    r.toFile = path;
    inet::Reply reply = inet::Get(r);
    EXPECT_TRUE(reply.body.empty());
    EXPECT_EQ(reply.bytes, 300000);
    EXPECT_EQ(std::filesystem::file_size(path), 300000u);

    inet::Request bad{inet::Url(server.base() + "/bad")};
    bad.toFile = path;
    EXPECT_EQ(errorOf([&] { inet::Get(bad); }), inet::ErrHttpStatus);
    EXPECT_EQ(std::filesystem::file_size(path), 300000u);
    // No temporary file is left behind.
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(dir), std::filesystem::directory_iterator()), 1);
}

TEST(InetGet, AReplyOverSixtyFourMegabytesIsRefused) {
    LocalHttpServer server([](const std::string&) {
        return Reply{200, std::string(static_cast<size_t>(inet::MaxMemoryReplyBytes) + 1, 'z')};
    });
    try {
        inet::Get(inet::Request(inet::Url(server.base() + "/")));
        FAIL() << "no failure";
    } catch (const RuntimeError& e) {
        EXPECT_EQ(e.Number(), inet::ErrReceive);
        EXPECT_EQ(e.Description(), "The reply is too large");
    }
}

}  // namespace
