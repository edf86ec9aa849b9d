// The instance socket's two ends: a sender that goes away while the running
// instance is still busy with its request, and a sender that waits only so long.
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QEventLoop>
#include <QLocalSocket>
#include <QPointer>
#include <QTimer>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <thread>

#include "app/shell/SingleInstance.h"
#include "platform/testing/SpinUntil.h"

namespace {

using uitest::spinUntil;

TEST(SingleInstance, ASenderGoneWhileTheRequestIsHandledIsNotAnswered) {
    QLocalSocket sender;
    int handled = 0;
    singleinstance::Server* serverPtr = nullptr;
    singleinstance::Server server([&](const std::string& request) -> std::string {
        ++handled;
        if (request == "OPEN gone.gtl") {
            // As while a message box waits for the user: the sender is stopped
            // meanwhile, and its connection is cleared up in the box's loop.
            QPointer<QLocalSocket> peer = serverPtr->findChild<QLocalSocket*>();
            QEventLoop messageBox;
            QObject::connect(peer, &QObject::destroyed, &messageBox, &QEventLoop::quit);
            QTimer::singleShot(20000, &messageBox, &QEventLoop::quit);
            sender.abort();
            if (peer) messageBox.exec();
            EXPECT_TRUE(peer.isNull());
        }
        return "DONE";
    });
    serverPtr = &server;
    ASSERT_TRUE(server.Listen());

    sender.connectToServer(QString::fromStdString(singleinstance::ServerName()));
    ASSERT_TRUE(sender.waitForConnected(5000));
    sender.write("OPEN gone.gtl\n");
    sender.flush();
    ASSERT_TRUE(spinUntil([&] { return handled == 1; }));
    QCoreApplication::processEvents();

    // The instance goes on answering the next start.
    std::string reply;
    std::atomic<bool> sent{false}, ok{false};
    std::thread next([&] {
        ok = singleinstance::Send("ACTIVATE", reply);
        sent = true;
    });
    EXPECT_TRUE(spinUntil([&] { return sent.load(); }));
    next.join();
    EXPECT_TRUE(ok);
    EXPECT_EQ(reply, "DONE");
    EXPECT_EQ(handled, 2);
}

// A stand-in for a running instance on the socket, on a thread of its own:
// it takes one connection, reads the request and then does what it is told.
class FakeInstance {
public:
    enum class Then { Nothing, Accept, AcceptAndClose, Answer };

    explicit FakeInstance(Then then) {
        const std::string path = singleinstance::ServerName();
        ::unlink(path.c_str());
        fd_ = ::socket(AF_UNIX, SOCK_STREAM, 0);
        sockaddr_un addr{};
        addr.sun_family = AF_UNIX;
        std::snprintf(addr.sun_path, sizeof addr.sun_path, "%s", path.c_str());
        EXPECT_EQ(::bind(fd_, reinterpret_cast<sockaddr*>(&addr), sizeof addr), 0);
        EXPECT_EQ(::listen(fd_, 4), 0);
        thread_ = std::thread([this, then] {
            int c = ::accept(fd_, nullptr, nullptr);
            if (c < 0) return;
            std::string request;
            char ch;
            while (::read(c, &ch, 1) == 1 && ch != '\n') request += ch;
            auto say = [c](const char* text) { (void)!::write(c, text, std::strlen(text)); };
            if (then == Then::Accept || then == Then::Answer || then == Then::AcceptAndClose) say("ACCEPTED\n");
            if (then == Then::Answer) say("DONE\n");
            if (then != Then::AcceptAndClose) {
                while (!release_) std::this_thread::sleep_for(std::chrono::milliseconds(5));
            }
            ::close(c);
        });
    }
    ~FakeInstance() {
        release_ = true;
        ::shutdown(fd_, SHUT_RDWR);
        thread_.join();
        ::close(fd_);
        ::unlink(singleinstance::ServerName().c_str());
    }

private:
    int fd_ = -1;
    std::atomic<bool> release_{false};
    std::thread thread_;
};

TEST(SingleInstance, TheSenderWaitsOnlySoLong) {
    struct Case {
        const char* label;
        FakeInstance::Then then;
        bool sent;
        const char* reply;
    };
    const Case cases[] = {
        {"an instance that never takes the request", FakeInstance::Then::Nothing, false, "<untouched>"},
        {"an instance that took it but gives no answer", FakeInstance::Then::Accept, true, ""},
        {"an instance gone after taking it", FakeInstance::Then::AcceptAndClose, true, ""},
        {"an instance that answers", FakeInstance::Then::Answer, true, "DONE"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        FakeInstance instance(c.then);
        std::string reply = "<untouched>";
        const auto start = std::chrono::steady_clock::now();
        EXPECT_EQ(singleinstance::Send("OPEN x.gtl", reply, 300, 300), c.sent);
        EXPECT_EQ(reply, c.reply);
        EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(10));
    }
}

}  // namespace
