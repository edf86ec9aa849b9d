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

#include <sys/stat.h>
#include <sys/wait.h>

#include <filesystem>

#include "app/shell/SingleInstance.h"
#include "platform/testing/SpinUntil.h"
#include "platform/testing/TestHome.h"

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

// Sets an environment variable for one scope.
class EnvGuard {
public:
    EnvGuard(const char* name, const std::string* value) : name_(name) {
        if (const char* old = std::getenv(name)) old_ = old, had_ = true;
        if (value) ::setenv(name, value->c_str(), 1);
        else ::unsetenv(name);
    }
    ~EnvGuard() {
        if (had_) ::setenv(name_, old_.c_str(), 1);
        else ::unsetenv(name_);
    }

private:
    const char* name_;
    std::string old_;
    bool had_ = false;
};

// A folder with a short path (in /tmp), whatever the temp folder's is.
class ShortFolder {
public:
    ShortFolder() {
        char name[] = "/tmp/kb-XXXXXX";
        if (::mkdtemp(name)) path = name;
    }
    ~ShortFolder() {
        std::error_code ignored;
        if (!path.empty()) std::filesystem::remove_all(path, ignored);
    }
    ShortFolder(const ShortFolder&) = delete;
    ShortFolder& operator=(const ShortFolder&) = delete;
    std::string path;
};

TEST(SingleInstance, ALongHomePutsTheSocketInAFolderNoOtherUserReaches) {
    namespace fs = std::filesystem;
    const std::string base = testing_home::makeTempDir("inst");
    const std::string home = base + "/" + std::string(110, 'h');
    fs::create_directories(home);
    EnvGuard homeVar("KESTRABEL_HOME", &home);

    const ShortFolder folders;
    ASSERT_FALSE(folders.path.empty());
    const std::string runtime = folders.path + "/run";
    fs::create_directories(runtime);
    ::chmod(runtime.c_str(), 0700);
    {
        EnvGuard runtimeVar("XDG_RUNTIME_DIR", &runtime);
        EXPECT_EQ(fs::path(singleinstance::ServerName()).parent_path(), fs::path(runtime));
        ::chmod(runtime.c_str(), 0755);  // a runtime folder others may enter is passed over
        EXPECT_NE(fs::path(singleinstance::ServerName()).parent_path(), fs::path(runtime));
    }
    const std::string tmp = folders.path + "/tmp";
    fs::create_directories(tmp);
    EnvGuard tmpVar("TMPDIR", &tmp);
    EnvGuard noRuntime("XDG_RUNTIME_DIR", nullptr);
    const fs::path name = singleinstance::ServerName();
    const fs::path folder = tmp + "/kestrabel-" + std::to_string(::getuid());
    EXPECT_EQ(name.parent_path(), folder);
    EXPECT_EQ(fs::status(folder).permissions() & fs::perms::all, fs::perms::owner_all);
    {
        singleinstance::Server server([](const std::string&) { return std::string("DONE"); });
        ASSERT_TRUE(server.Listen());
        EXPECT_TRUE(server.IsListening());
    }
    // A folder of that name opened to others is not used: no socket at all.
    ::chmod(folder.c_str(), 0777);
    EXPECT_EQ(singleinstance::ServerName(), "");
    std::string reply = "<untouched>";
    EXPECT_FALSE(singleinstance::Send("OPEN x.gtl", reply, 300, 300));
    singleinstance::Server alone([](const std::string&) { return std::string("DONE"); });
    EXPECT_TRUE(alone.Listen());
    EXPECT_FALSE(alone.IsListening());
}

// Temp and runtime folders of paths too long for a socket: the socket goes
// in /tmp, and still serves.
TEST(SingleInstance, ALongTempFolderPutsTheSocketInTmp) {
    namespace fs = std::filesystem;
    const std::string base = testing_home::makeTempDir("inst");
    const std::string home = base + "/" + std::string(110, 'h');
    const std::string tmp = base + "/" + std::string(80, 't');
    fs::create_directories(home);
    fs::create_directories(tmp);
    EnvGuard homeVar("KESTRABEL_HOME", &home);
    EnvGuard tmpVar("TMPDIR", &tmp);
    EnvGuard runtimeVar("XDG_RUNTIME_DIR", &tmp);
    const fs::path name = singleinstance::ServerName();
    EXPECT_EQ(name.parent_path(), fs::path("/tmp/kestrabel-" + std::to_string(::getuid())));
    EXPECT_LT(name.string().size(), sizeof(sockaddr_un{}.sun_path));
    singleinstance::Server server([](const std::string&) { return std::string("DONE"); });
    ASSERT_TRUE(server.Listen());
    EXPECT_TRUE(server.IsListening());
    EXPECT_TRUE(singleinstance::Running());
}

TEST(SingleInstance, NothingIsSentToAListenerOfAnotherUser) {
    if (::geteuid() != 0) GTEST_SKIP() << "needs to run a listener as another user";
    const std::string path = singleinstance::ServerName();
    ::unlink(path.c_str());
    int fd = ::socket(AF_UNIX, SOCK_STREAM, 0);
    sockaddr_un addr{};
    addr.sun_family = AF_UNIX;
    std::snprintf(addr.sun_path, sizeof addr.sun_path, "%s", path.c_str());
    ASSERT_EQ(::bind(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr), 0);
    int counted[2], ready[2];
    ASSERT_EQ(::pipe(counted), 0);
    ASSERT_EQ(::pipe(ready), 0);
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        // The listener's owner is who listens: another user.
        if (::setgid(65534) != 0 || ::setuid(65534) != 0 || ::listen(fd, 1) != 0) ::_exit(2);
        (void)!::write(ready[1], "L", 1);
        int c = ::accept(fd, nullptr, nullptr);
        long total = 0;
        char buf[256];
        for (ssize_t n; (n = ::read(c, buf, sizeof buf)) > 0;) total += n;
        (void)!::write(counted[1], &total, sizeof total);
        ::_exit(0);
    }
    ::close(counted[1]);
    ::close(ready[1]);
    char listening = 0;
    ASSERT_EQ(::read(ready[0], &listening, 1), 1);
    std::string reply = "<untouched>";
    EXPECT_FALSE(singleinstance::Send("OPEN secret.gtl", reply, 300, 300));
    EXPECT_EQ(reply, "<untouched>");
    long total = -1;
    EXPECT_EQ(::read(counted[0], &total, sizeof total), static_cast<ssize_t>(sizeof total));
    EXPECT_EQ(total, 0) << "bytes the other user's listener received";
    int status = 0;
    ::waitpid(child, &status, 0);
    EXPECT_EQ(WEXITSTATUS(status), 0);
    ::close(counted[0]);
    ::close(ready[0]);
    ::close(fd);
    ::unlink(path.c_str());
}

}  // namespace
