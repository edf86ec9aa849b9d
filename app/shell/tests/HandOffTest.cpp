// Two starts of the built program: the second hands its file to the first,
// which opens it, and exits only after that.
#include <gtest/gtest.h>

#include <QProcess>
#include <QProcessEnvironment>
#include <QThread>
#include <sys/stat.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "app/shell/SingleInstance.h"
#include "platform/testing/TestHome.h"
#include "platform/testing/TestPaths.h"

namespace {

// The instance socket of a start with this home: in it unless its path is
// too long for a socket (a long temp folder).
std::string socketOf(const std::string& home) {
    const std::string before = std::getenv("KESTRABEL_HOME") ? std::getenv("KESTRABEL_HOME") : "";
    ::setenv("KESTRABEL_HOME", home.c_str(), 1);
    const std::string path = singleinstance::ServerName();
    ::setenv("KESTRABEL_HOME", before.c_str(), 1);
    return path;
}

std::string readFile(const std::string& path) {
    std::ifstream in(path);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

class HandOff : public ::testing::Test {
protected:
    void SetUp() override {
        home = testing_home::makeTempDir("handoff");
        log = home + "/log.txt";
        env = QProcessEnvironment::systemEnvironment();
        env.insert("KESTRABEL_HOME", QString::fromStdString(home));
        env.insert("QT_QPA_PLATFORM", "offscreen");
        env.insert("KESTRABEL_TEST_LOG", QString::fromStdString(log));
    }
    void TearDown() override {
        if (first.state() != QProcess::NotRunning) {
            first.kill();
            first.waitForFinished(10000);
        }
    }
    void start(QProcess& p, const QStringList& args) {
        p.setProcessEnvironment(env);
        p.setWorkingDirectory(QString::fromStdString(home));
        p.start(KB_TESTHOST_BINARY, args);
        ASSERT_TRUE(p.waitForStarted(10000));
    }
    // Waits (without a time limit of its own) until the log holds the line.
    bool waitForLine(const std::string& line, int seconds = 60) {
        for (int i = 0; i < seconds * 20; ++i) {
            if (readFile(log).find(line + "\n") != std::string::npos) return true;
            QThread::msleep(50);
        }
        return false;
    }
    std::string home, log;
    QProcessEnvironment env;
    QProcess first;
};

TEST_F(HandOff, TheSecondStartHandsItsFileToTheFirst) {
    start(first, {});
    ASSERT_TRUE(waitForLine("ready")) << readFile(log);
    struct stat st{};
    ASSERT_EQ(::stat(socketOf(home).c_str(), &st), 0);
    EXPECT_TRUE(S_ISSOCK(st.st_mode));
    EXPECT_EQ(st.st_mode & 0777, 0600u);

    const std::string file = home + "/profiles.gtl";
    std::ofstream(file) << "data";
    QProcess second;
    start(second, {"\"profiles.gtl\""});  // quoted and relative to the second start's folder
    ASSERT_TRUE(second.waitForFinished(60000));
    EXPECT_EQ(second.exitCode(), 0);
    // The first instance wrote its line after the open, before it answered.
    const std::string text = readFile(log);
    EXPECT_NE(text.find("opened " + file + "\n"), std::string::npos) << text;
    EXPECT_EQ(text.find("ready"), text.rfind("ready")) << "the second start loaded no window";
    EXPECT_EQ(first.state(), QProcess::Running);

    // A start without a file activates the first and ends as well.
    QProcess third;
    start(third, {});
    ASSERT_TRUE(third.waitForFinished(60000));
    EXPECT_EQ(third.exitCode(), 0);
    EXPECT_EQ(readFile(log).find("ready"), readFile(log).rfind("ready"));
}

TEST_F(HandOff, ASocketLeftByACrashedInstanceIsTakenOver) {
    start(first, {});
    ASSERT_TRUE(waitForLine("ready"));
    first.kill();
    first.waitForFinished(10000);
    std::filesystem::remove(log);
    QProcess again;
    start(again, {});
    EXPECT_TRUE(waitForLine("ready"));
    again.kill();
    again.waitForFinished(10000);
}

}  // namespace
