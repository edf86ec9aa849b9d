#include <gtest/gtest.h>

#include "platform/inet/Inet.h"
#include "platform/inet/tests/LocalHttpServer.h"
#include "platform/oleaut/RuntimeError.h"

namespace {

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

TEST(Inet, GetAnswersTheBodyWhateverTheStatus) {
    LoopbackHttp on;
    testhttp::LocalHttpServer server([](const std::string& target) {
        if (target == "/missing") return testhttp::Reply{404, "404 Not Found"};
        return testhttp::Reply{200, "line1\r\nline2\r\n"};
    });
    EXPECT_EQ(inet::OpenURL(server.base() + "/kestrabel.inf?Version=5.4.5", 5), "line1\r\nline2\r\n");
    EXPECT_EQ(inet::OpenURL(server.base() + "/missing", 5), "404 Not Found");
    ASSERT_EQ(server.targets().size(), 2u);
    EXPECT_EQ(server.targets()[0], "/kestrabel.inf?Version=5.4.5");
}

TEST(Inet, PlainHttpIsRefusedUnlessTheLoopbackHookIsOn) {
    testhttp::LocalHttpServer server([](const std::string&) { return testhttp::Reply{200, "x"}; });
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
}

TEST(Inet, ASilentServerGivesTheTimeOutError) {
    LoopbackHttp on;
    testhttp::LocalHttpServer server([](const std::string&) {
        testhttp::Reply r;
        r.hang = true;
        return r;
    });
    EXPECT_EQ(errorOf([&] { inet::OpenURL(server.base() + "/slow", 1); }), inet::ErrTimeout);
}

TEST(Inet, NobodyListeningIsAConnectFailure) {
    LoopbackHttp on;
    int port;
    {
        testhttp::LocalHttpServer server([](const std::string&) { return testhttp::Reply{}; });
        port = server.port();
    }
    EXPECT_EQ(errorOf([&] { inet::OpenURL("http://127.0.0.1:" + std::to_string(port) + "/", 5); }),
              inet::ErrConnect);
}

TEST(Inet, HttpsToAServerWithoutTlsFailsToConnect) {
    testhttp::LocalHttpServer server([](const std::string&) { return testhttp::Reply{200, "plain"}; });
    long e = errorOf([&] { inet::OpenURL("https://127.0.0.1:" + std::to_string(server.port()) + "/", 5); });
    EXPECT_TRUE(e == inet::ErrConnect || e == inet::ErrReceive) << e;
}

}  // namespace
