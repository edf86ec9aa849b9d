#pragma once
// The pair of throwaway CUPS schedulers the print tests use
// (scripts/cups-test-server): "full", with the file-device queues Alpha
// (into <full>/out/Alpha.pdf) and Beta (the default), and "empty", without
// queues. Under ctest one pair serves the whole run: the fixture kb_cups
// starts it (its folder in KB_CUPS_DIR) and every test of a program that
// prints holds the lock kb_cups, so no two see each other's jobs. A program
// run any other way starts a pair of its own, stopped when it ends.
#include <dlfcn.h>
#include <stdlib.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <string>
#include "platform/testing/TestPaths.h"

namespace testsupport {

class PrintSchedulers {
public:
    // Whether both schedulers answer (the pair is started on first use).
    static bool Ready() { return Pair().ready; }
    // Their folders; CUPS_SERVER=<folder>/cups.sock points libcups at one.
    static const std::string& Full() { return Pair().full; }
    static const std::string& Empty() { return Pair().empty; }

    // The full scheduler as it was started: no job, done or not, no queue
    // but Alpha and Beta, Beta the default, and no output left.
    static bool Reset() {
        const Schedulers& p = Pair();
        if (!p.ready) return false;
        const std::string command = "export CUPS_SERVER='" + p.full + "/cups.sock'; cancel -a -x 2>/dev/null; "
                                    "for q in $(lpstat -e 2>/dev/null); do case $q in Alpha|Beta) ;; "
                                    "*) lpadmin -x \"$q\" 2>/dev/null;; esac; done; "
                                    "rm -f '" + p.full + "'/out/*; lpadmin -d Beta 2>/dev/null";
        return std::system(command.c_str()) == 0;
    }

    // Points libcups at the scheduler of the folder, or (empty) back at the
    // one it finds by itself, as a program that never met the pair would;
    // libcups keeps the server it first used, so it is told each time.
    static void Use(const std::string& folder) {
        const std::string socket = folder.empty() ? std::string() : folder + "/cups.sock";
        if (socket.empty()) unsetenv("CUPS_SERVER");
        else setenv("CUPS_SERVER", socket.c_str(), 1);
        static void* cups = dlopen("libcups.so.2", RTLD_NOW | RTLD_GLOBAL);
        if (cups)
            if (auto set = reinterpret_cast<void (*)(const char*)>(dlsym(cups, "cupsSetServer")))
                set(socket.empty() ? nullptr : socket.c_str());
    }

private:
    struct Schedulers {
        std::string own, full, empty;
        bool ready = false;
        Schedulers() {
            if (const char* shared = std::getenv("KB_CUPS_DIR"); shared && *shared) {
                full = std::string(shared) + "/full";
                empty = std::string(shared) + "/empty";
                ready = std::filesystem::exists(full + "/cups.sock") && std::filesystem::exists(empty + "/cups.sock");
                return;
            }
            char pattern[] = "/tmp/kb-cups-XXXXXX";
            if (!mkdtemp(pattern)) return;
            own = pattern;
            // The scheduler runs its filter as its own user when we are root.
            namespace fs = std::filesystem;
            fs::permissions(own, fs::perms::owner_all | fs::perms::group_read | fs::perms::group_exec |
                                     fs::perms::others_read | fs::perms::others_exec);
            full = own + "/full";
            empty = own + "/empty";
            ready = std::system((Script() + " start-pair " + own).c_str()) == 0;
        }
        ~Schedulers() {
            if (own.empty()) return;
            std::system((Script() + " stop-pair " + own).c_str());
            std::filesystem::remove_all(own);
        }
    };
    static std::string Script() { return std::string(KB_SOURCE_DIR) + "/scripts/cups-test-server"; }
    static Schedulers& Pair() {
        static Schedulers pair;
        return pair;
    }
};

}  // namespace testsupport
