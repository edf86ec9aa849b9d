// The modal helper: each action reaches the window it waits for, inside that
// window's loop, and whatever goes wrong fails the test instead of hanging it.
#include <gtest/gtest-spi.h>
#include <gtest/gtest.h>

#include <QDialog>
#include <QEventLoop>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QThread>
#include <cstdlib>
#include <fstream>
#include <functional>
#include <sstream>
#include <stdexcept>
#include <string>
#include <vector>

#include "platform/testing/ChildProcess.h"
#include "platform/testing/Modal.h"
#include "platform/testing/TestHome.h"

namespace {

// The two WhenModalChild tests skip themselves unless this variable is set, so a run that includes
// disabled tests passes over them outside the child process that the last test starts.
constexpr const char* kChildVar = "KB_MODAL_CHILD";

// The failures the call reported, kept out of the running test.
std::vector<std::string> failuresOf(const std::function<void()>& call) {
    testing::TestPartResultArray results;
    {
        // Interception lasts as long as this object lives. The inner block ends it before the
        // messages are read, so later checks report to the running test again. Failures raised on
        // another thread are not caught here.
        testing::ScopedFakeTestPartResultReporter reporter(
            testing::ScopedFakeTestPartResultReporter::INTERCEPT_ONLY_CURRENT_THREAD, &results);
        call();
    }
    std::vector<std::string> messages;
    for (int i = 0; i < results.size(); ++i) messages.push_back(results.GetTestPartResult(i).message());
    return messages;
}

bool contains(const std::string& text, const std::string& part) { return text.find(part) != std::string::npos; }

int loopLevel() { return QThread::currentThread()->loopLevel(); }

TEST(WhenModal, TheActionRunsInsideTheWindowsOwnLoop) {
    QDialog dlg;
    const int outside = loopLevel();
    QWidget* seen = nullptr;
    // No loop level is negative, so an action that did not run leaves a value that cannot match
    // outside + 1. The main runs the tests without app.exec(), which makes the levels 0 outside
    // and 1 inside.
    int inside = -1;
    // The action has to be registered before exec(), because exec() blocks until something closes
    // the dialog, and here that is the action itself.
    uitest::whenModal([&](QWidget* w) {
        seen = w;
        inside = loopLevel();
        static_cast<QDialog*>(w)->accept();
    });
    EXPECT_EQ(dlg.exec(), QDialog::Accepted);
    EXPECT_EQ(seen, &dlg);
    EXPECT_EQ(inside, outside + 1);
}

// A window shown modally with a loop of its own, as the forms runtime does.
class LoopWindow : public QWidget {
public:
    void showModal() {
        setWindowModality(Qt::ApplicationModal);
        show();
        // If show() already led to the window being hidden, hideEvent called quit() on a loop that
        // was not running yet, which has no effect. Starting the loop then would block with
        // nothing left to end it.
        if (isVisible()) loop_.exec(QEventLoop::DialogExec);
    }

protected:
    void hideEvent(QHideEvent* e) override {
        QWidget::hideEvent(e);
        loop_.quit();
    }

private:
    QEventLoop loop_;
};

TEST(WhenModal, ActionsServeNestedWindowsInTurn) {
    QDialog outer;
    outer.setObjectName("outer");
    std::vector<std::string> order;
    // This action is still on the stack while the inner window runs its loop, so the second action
    // must be served from that nested loop. The order is therefore outer, inner, then the rest of
    // the outer action once hide() has ended showModal().
    uitest::whenModal([&](QWidget* w) {
        order.push_back("outer:" + w->objectName().toStdString());
        LoopWindow inner;
        inner.setObjectName("inner");
        inner.showModal();
        order.push_back("outer again");
        static_cast<QDialog*>(w)->accept();
    });
    uitest::whenModal([&](QWidget* w) {
        order.push_back("inner:" + w->objectName().toStdString());
        w->hide();
    });
    EXPECT_EQ(outer.exec(), QDialog::Accepted);
    EXPECT_EQ(order, (std::vector<std::string>{"outer:outer", "inner:inner", "outer again"}));
}

TEST(WhenModal, AnUnexpectedModalWindowFailsAndIsHidden) {
    QDialog dlg;
    dlg.setObjectName("surprise");
    // The start value differs from both Rejected (0) and Accepted (1), so the check also shows
    // that exec() returned and was not merely skipped.
    int result = -1;
    auto failures = failuresOf([&] { result = dlg.exec(); });
    EXPECT_EQ(result, QDialog::Rejected);
    ASSERT_EQ(failures.size(), 1u);
    EXPECT_TRUE(contains(failures[0], "no whenModal action waited for: QDialog surprise")) << failures[0];
}

// Each case lists the expected message parts in the order they are reported: first what went wrong
// in the action, then the window it left open. The ASSERT_EQ case gives two because a failed
// assertion returns from the lambda alone, with the dialog still showing.
TEST(WhenModal, AnActionThatFailsOrLeavesItsWindowOpenFailsAndTheWindowIsHidden) {
    struct Case {
        const char* name;
        std::function<void(QWidget*)> action;
        std::vector<std::string> failures;
    } cases[] = {
        {"does nothing", [](QWidget*) {}, {"left QDialog \"box\" open"}},
        {"asserts", [](QWidget* w) { ASSERT_EQ(w, nullptr); }, {"Expected equality", "left QDialog \"box\" open"}},
        {"throws", [](QWidget*) { throw std::runtime_error("broken"); },
         {"threw: broken", "left QDialog \"box\" open"}},
    };
    for (const Case& c : cases) {
        QDialog dlg;
        dlg.setWindowTitle("box");
        int result = -1;
        auto failures = failuresOf([&] {
            uitest::whenModal(c.action);
            result = dlg.exec();
        });
        EXPECT_EQ(result, QDialog::Rejected) << c.name;
        // This has to be an ASSERT, as the loop below indexes both lists by the same counter.
        ASSERT_EQ(failures.size(), c.failures.size()) << c.name;
        for (size_t i = 0; i < failures.size(); ++i)
            EXPECT_TRUE(contains(failures[i], c.failures[i])) << c.name << ": " << failures[i];
    }
}

// These two run only in the child process of the next test, in this order.
TEST(WhenModalChild, DISABLED_AnActionWaitsForAWindowThatNeverShows) {
    if (!std::getenv(kChildVar)) GTEST_SKIP();
    // No window opens in this test, so the action is still waiting when the test ends. That must
    // be reported as a failure of this test, which the parent looks for in the report.
    uitest::whenModal([](QWidget* w) { static_cast<QDialog*>(w)->reject(); });
}

TEST(WhenModalChild, DISABLED_TheNextTestGetsOnlyItsOwnAction) {
    if (!std::getenv(kChildVar)) GTEST_SKIP();
    QDialog dlg;
    bool own = false;
    // If the action left over from the test before were still queued, it would get this dialog
    // first and reject it. Both the result and the flag would then be wrong.
    uitest::whenModal([&](QWidget* w) {
        own = true;
        static_cast<QDialog*>(w)->accept();
    });
    EXPECT_EQ(dlg.exec(), QDialog::Accepted);
    EXPECT_TRUE(own);
}

TEST(WhenModal, AnActionLeftWaitingFailsItsOwnTestAndNoOther) {
    const std::string dir = testing_home::makeTempDir("child");
    const std::string report = dir + "/report.json";
    // GoogleTest takes the defaults of its flags from these variables. Shuffle and repeat are
    // fixed as well, so that settings of the caller cannot change the order of the two child tests
    // or run them twice.
    const std::vector<std::pair<const char*, std::string>> flags = {{"GTEST_FILTER", "WhenModalChild.*"},
                                                                    {"GTEST_ALSO_RUN_DISABLED_TESTS", "1"},
                                                                    {"GTEST_SHUFFLE", "0"},
                                                                    {"GTEST_REPEAT", "1"},
                                                                    {"GTEST_OUTPUT", "json:" + report}};
    for (const auto& [name, value] : flags) setenv(name, value.c_str(), 1);
    const pid_t pid = testsupport::SpawnSelf(kChildVar, "1", dir + "/output.txt");
    // Cleared before the first ASSERT, which could otherwise return early and leave the flags to
    // programs that later tests start.
    for (const auto& flag : flags) unsetenv(flag.first);
    ASSERT_GT(pid, 0);
    // RUN_ALL_TESTS returns 1 when a test failed, and the child is meant to have one failing test.
    EXPECT_EQ(testsupport::WaitChild(pid), 1);

    std::ifstream in(report);
    std::stringstream text;
    text << in.rdbuf();
    const QJsonArray suites =
        QJsonDocument::fromJson(QByteArray::fromStdString(text.str())).object()["testsuites"].toArray();
    ASSERT_EQ(suites.size(), 1);
    const QJsonArray tests = suites[0].toObject()["testsuite"].toArray();
    ASSERT_EQ(tests.size(), 2);
    const QJsonArray first = tests[0].toObject()["failures"].toArray();
    ASSERT_EQ(first.size(), 1);
    EXPECT_TRUE(contains(first[0].toObject()["failure"].toString().toStdString(),
                         "no modal window showed for this whenModal action"));
    // A passing test has no "failures" entry in the report. A missing key reads as an empty array,
    // so this holds exactly when nothing failed.
    EXPECT_TRUE(tests[1].toObject()["failures"].toArray().isEmpty())
        << QJsonDocument(tests[1].toObject()).toJson().toStdString();
}

}  // namespace
