#pragma once
// A throwaway CUPS scheduler of our own (scripts/cups-test-server) with the
// file-device queues Alpha and Beta (the default), and a second one without
// queues; the print tests point libcups at either.
#include <dlfcn.h>
#include <gtest/gtest.h>
#include <stdlib.h>

#include <cstdio>
#include <filesystem>
#include <string>

#include "appkit/alprint.h"
#include "platform/testing/SpinUntil.h"

namespace printtest {

inline std::string Output(const std::string& command) {
    std::string out;
    if (FILE* p = popen(command.c_str(), "r")) {
        char buffer[4096];
        size_t n;
        while ((n = fread(buffer, 1, sizeof buffer, p)) > 0) out.append(buffer, n);
        pclose(p);
    }
    return out;
}

class Scheduler : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        char pattern[] = "/tmp/kb-alprint-XXXXXX";
        root_ = mkdtemp(pattern);
        // The scheduler runs its filter as its own user when we are root.
        namespace fs = std::filesystem;
        fs::permissions(root_, fs::perms::owner_all | fs::perms::group_read | fs::perms::group_exec |
                                   fs::perms::others_read | fs::perms::others_exec);
        const std::string script = std::string(KB_SOURCE_DIR) + "/scripts/cups-test-server";
        const std::string ppd = std::string(KB_SOURCE_DIR) + "/toolkit/window/tests/fixtures/file-printer.ppd";
        full_ = root_ + "/full";
        empty_ = root_ + "/empty";
        started_ = std::system((script + " start " + full_ + " " + ppd).c_str()) == 0 &&
                   std::system((script + " start " + empty_).c_str()) == 0;
    }
    static void TearDownTestSuite() {
        const std::string script = std::string(KB_SOURCE_DIR) + "/scripts/cups-test-server";
        std::system((script + " stop " + full_).c_str());
        std::system((script + " stop " + empty_).c_str());
        std::filesystem::remove_all(root_);
    }
    void SetUp() override {
        ASSERT_TRUE(started_) << "the test scheduler did not start";
        Use(full_);
        *al_get_print_settings(0) = al_print_settings{0, 1, 1, 0, 0, 1, 1, 0, {0}, 1};
    }
    void TearDown() override {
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

    static std::string Lpstat(const std::string& args) {
        return Output("CUPS_SERVER=" + full_ + "/cups.sock lpstat " + args + " 2>/dev/null");
    }

    // Waits until the queue has no job left that is not completed, and reads
    // its last output back as text.
    static std::string PrintedText(const std::string& queue) {
        EXPECT_TRUE(uitest::spinUntil([&] {
            return Lpstat("-W completed -o " + queue).find(queue + "-") != std::string::npos &&
                   Lpstat("-o " + queue).empty();
        }));
        return Output("pdftotext -layout " + full_ + "/out/" + queue + ".pdf - 2>&1");
    }

    static inline std::string root_, full_, empty_;
    static inline bool started_ = false;
};

}  // namespace printtest
