#pragma once
// The test schedulers (platform/testing/PrintSchedulers.h): one with the
// file-device queues Alpha and Beta (the default), and one without queues;
// the print tests point libcups at either.
#include <dlfcn.h>
#include <gtest/gtest.h>
#include <stdlib.h>

#include <QAbstractButton>
#include <QWidget>
#include <cstdio>
#include <deque>
#include <filesystem>
#include <functional>
#include <map>
#include <string>

#include "appkit/alprint.h"
#include "appkit/alreport.h"
#include "appkit/tests/GridTestSupport.h"
#include "platform/testing/PrintSchedulers.h"
#include "platform/testing/SpinUntil.h"
#include "toolkit/window/WindowState.h"

namespace printtest {

// A report written by `write` and ended.
inline al_report* Ended(const std::function<void(al_report*)>& write) {
    al_report* r = al_report_open(0);
    write(r);
    EXPECT_EQ(al_report_end(r), 1);
    return r;
}

// Answers the library's modal windows as a user would: when a window of a
// title opens, the next script queued for that title runs inside its loop. A
// window without a script fails the test and is cancelled, so nothing hangs.
class Dialogs {
public:
    using Script = std::function<void(HWND)>;
    static void On(const std::string& title, Script script) { Scripts()[title].push_back(std::move(script)); }
    static int Opened(const std::string& title) { return Counts()[title]; }
    static void Install() {
        Scripts().clear();
        Counts().clear();
        wl_add_message_hook(WL_CREATE_NOTICE, Opening);
        wl_add_message_hook(kRun, Run);
    }
    static void Uninstall() {
        wl_remove_message_hook(WL_CREATE_NOTICE, Opening);
        wl_remove_message_hook(kRun, Run);
        for (auto& [title, left] : Scripts()) EXPECT_TRUE(left.empty()) << left.size() << " unused for " << title;
        Scripts().clear();
    }
    static void Click(HWND dialog, int id) {
        auto* b = qobject_cast<QAbstractButton*>(wl_get_dlg_item(dialog, id));
        ASSERT_NE(b, nullptr) << id;
        b->click();
    }
    static bool Shown(HWND dialog, int id) { return !wl_get_dlg_item(dialog, id)->isHidden(); }
    static bool Enabled(HWND dialog, int id) { return wl_get_dlg_item(dialog, id)->isEnabled(); }
    static std::string Text(HWND dialog, int id) { return wl::Text(wl_get_dlg_item(dialog, id)).toStdString(); }
    static void SetText(HWND dialog, int id, const std::string& text) {
        wl::SetText(wl_get_dlg_item(dialog, id), QString::fromStdString(text));
    }

private:
    static constexpr uint32_t kRun = WM_USER + 0x377;
    static std::map<std::string, std::deque<Script>>& Scripts() {
        static std::map<std::string, std::deque<Script>> s;
        return s;
    }
    static std::map<std::string, int>& Counts() {
        static std::map<std::string, int> c;
        return c;
    }
    static std::map<HWND, Script>& Pending() {
        static std::map<HWND, Script> p;
        return p;
    }
    static LRESULT Opening(HWND w, uint32_t, WPARAM, LPARAM, int32_t* passOn) {
        *passOn = 1;
        const std::string title = w->windowTitle().toStdString();
        ++Counts()[title];
        auto& queue = Scripts()[title];
        if (queue.empty()) {
            if (title == "Cancel Requested") return 0;  // the progress tests answer it themselves
            ADD_FAILURE() << "a window nobody expected: " << title;
            wl_post_message(w, WM_COMMAND, 2, 0);
            return 0;
        }
        Pending()[w] = std::move(queue.front());
        queue.pop_front();
        wl_post_message(w, kRun, 0, 0);
        return 0;
    }
    static LRESULT Run(HWND w, uint32_t, WPARAM, LPARAM, int32_t* passOn) {
        *passOn = 0;
        auto it = Pending().find(w);
        if (it == Pending().end()) return 0;
        Script script = std::move(it->second);
        Pending().erase(it);
        script(w);
        return 0;
    }
};

// A report window of 300 x 200 over a report (null when it cannot be made).
inline HWND ReportWindow(al_report* r, const char* title) {
    al_report_window_desc d{};
    d.title = title;
    d.window_style = WS_POPUP | WS_CAPTION;
    d.width = 300;
    d.height = 200;
    d.report = r;
    return al_report_window_create(&d);
}

inline std::string Output(const std::string& command) { return testsupport::PrintSchedulers::Output(command); }

class Scheduler : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        started_ = testsupport::PrintSchedulers::Ready();
        full_ = testsupport::PrintSchedulers::Full();
        empty_ = testsupport::PrintSchedulers::Empty();
    }
    static void TearDownTestSuite() {
        // The suites after this one see no scheduler, as when they run alone.
        al_current_printer_free();
        testsupport::PrintSchedulers::Use("");
        tk_printer_list_free();
    }
    void SetUp() override {
        ASSERT_TRUE(started_) << "the test scheduler did not start";
        // The pair serves the whole run: each test starts from its queues as made.
        ASSERT_TRUE(testsupport::PrintSchedulers::Reset()) << "the test scheduler could not be reset";
        Use(full_);
        *al_get_print_settings(0) = al_print_settings{0, 1, 1, 0, 0, 1, 1, 0, {0}, 1};
        Dialogs::Install();
    }
    void TearDown() override {
        Dialogs::Uninstall();
        al_current_printer_free();
        tk_printer_list_free();
    }

    // Points libcups at a scheduler; it keeps the server it first used, so it
    // is told again each time.
    static void Use(const std::string& scheduler) {
        al_current_printer_free();
        const std::string socket = scheduler + "/cups.sock";
        setenv("CUPS_SERVER", socket.c_str(), 1);
        static void* cups = dlopen("libcups.so.2", RTLD_NOW | RTLD_GLOBAL);
        if (cups)
            if (auto set = reinterpret_cast<void (*)(const char*)>(dlsym(cups, "cupsSetServer"))) set(socket.c_str());
        tk_printer_list_free();
    }

    static std::string Lpstat(const std::string& args) { return testsupport::PrintSchedulers::Lpstat(args); }

    // Waits until the queue has no job left that is not completed, and reads
    // its last output back as text.
    static std::string PrintedText(const std::string& queue) {
        EXPECT_EQ(testsupport::PrintSchedulers::Finish(queue), "");
        return Output("pdftotext -layout " + full_ + "/out/" + queue + ".pdf - 2>&1");
    }

    // Jobs the queue was given so far, done or not.
    static int Jobs(const std::string& queue) {
        const std::string out = Lpstat("-W all -o " + queue);
        int n = 0;
        for (size_t at = out.find(queue + "-"); at != std::string::npos; at = out.find(queue + "-", at + 1)) ++n;
        return n;
    }

    // A temporary folder of its own while it lives (TMPDIR points there).
    class TempFolder {
    public:
        TempFolder() {
            char pattern[] = "/tmp/kb-alspool-XXXXXX";
            path_ = mkdtemp(pattern);
            const char* before = getenv("TMPDIR");
            had_ = before != nullptr;
            if (had_) before_ = before;
            setenv("TMPDIR", path_.c_str(), 1);
        }
        ~TempFolder() {
            if (had_) setenv("TMPDIR", before_.c_str(), 1);
            else unsetenv("TMPDIR");
            std::filesystem::remove_all(path_);
        }
        bool Empty() const { return std::filesystem::is_empty(path_); }
        const std::string& Path() const { return path_; }

    private:
        std::string path_, before_;
        bool had_ = false;
    };

    // Jobs the queue has completed so far.
    static int Completed(const std::string& queue) {
        const std::string out = Lpstat("-W completed -o " + queue);
        int n = 0;
        for (size_t at = out.find(queue + "-"); at != std::string::npos; at = out.find(queue + "-", at + 1)) ++n;
        return n;
    }
    // OK in the next print dialog of a title.
    static void AnswerOk(const std::string& title) { Dialogs::On(title, [](HWND d) { Dialogs::Click(d, 1); }); }

    static inline std::string full_, empty_;
    static inline bool started_ = false;
};

// The scheduler and grids whose texts come from a test owner; the grids are
// closed after each test.
class GridScheduler : public Scheduler {
protected:
    void SetUp() override {
        Scheduler::SetUp();
        gridtest::CurrentOwner() = &owner;
    }
    void TearDown() override {
        for (HWND w : made)
            if (wl_is_window(w)) wl_close_window(w);
        made.clear();
        gridtest::CurrentOwner() = nullptr;
        Scheduler::TearDown();
    }
    HWND Grid(int rows, int cols, const char* title = "Meter readings") {
        al_table_desc d = gridtest::GridDesc(rows, cols);
        d.title = title;
        HWND w = al_table_create(&d);
        if (w) made.push_back(w);
        return w;
    }
    gridtest::Owner owner;
    std::vector<HWND> made;
};

}  // namespace printtest
