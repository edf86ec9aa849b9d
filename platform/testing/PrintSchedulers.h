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
#include <sys/un.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>

#include "platform/testing/SpinUntil.h"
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

    // Waits until a queue (of the full scheduler unless another folder is
    // named) has finished every job it was given: "" when each completed,
    // else why not, in the scheduler's own words where it stopped the queue
    // or a filter failed.
    static std::string Finish(const std::string& queue, const std::string& folder = Full()) {
        std::string why;
        const bool over = uitest::spinUntil([&] {
            const std::string state = Lpstat("-p " + queue, folder);
            if (state.find(" disabled ") != std::string::npos || state.find("failed") != std::string::npos) {
                why = "the scheduler stopped the queue: " + state + Output("grep -E 'denied|failed|stopped with' '" + folder + "/log/error_log' | tail -n 4");
                return true;
            }
            return Lpstat("-W completed -o " + queue, folder).find(queue + "-") != std::string::npos &&
                   Lpstat("-o " + queue, folder).empty();
        });
        if (!over)
            why = "the queue did not finish its jobs in time: " + Lpstat("-o " + queue, folder) +
                  Lpstat("-p " + queue, folder);
        return why;
    }
    static std::string Lpstat(const std::string& args, const std::string& folder = Full()) {
        return Output("CUPS_SERVER='" + folder + "/cups.sock' lpstat " + args + " 2>/dev/null");
    }
    static std::string Output(const std::string& command) {
        std::string out;
        if (FILE* p = popen(command.c_str(), "r")) {
            char buffer[4096];
            size_t n;
            while ((n = fread(buffer, 1, sizeof buffer, p)) > 0) out.append(buffer, n);
            pclose(p);
        }
        return out;
    }
    // A field of pdfinfo's report on a file ("Pages", "Page size"); "" when
    // the file is no PDF.
    static std::string PdfInfo(const std::string& file, const std::string& name) {
        const std::string info = Output("pdfinfo '" + file + "' 2>/dev/null");
        const size_t at = info.find(name + ":");
        if (at == std::string::npos) return {};
        const size_t from = info.find_first_not_of(' ', at + name.size() + 1);
        return info.substr(from, info.find('\n', from) - from);
    }
    // Starts or stops a scheduler with the file-device queues in a folder of
    // the test's own.
    static bool Start(const std::string& folder) {
        return std::system((Script() + " start '" + folder + "' '" + KB_SOURCE_DIR +
                            "/toolkit/window/tests/fixtures/file-printer.ppd'").c_str()) == 0;
    }
    static void Stop(const std::string& folder) { std::system((Script() + " stop '" + folder + "'").c_str()); }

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
            // Below TMPDIR, private or not (the script keeps the schedulers
            // where their filters' user reaches them), or below /tmp where
            // TMPDIR's path leaves no room for the sockets' names.
            const char* tmp = std::getenv("TMPDIR");
            for (const std::string& base : {std::string(tmp && *tmp ? tmp : "/tmp"), std::string("/tmp")}) {
                std::string pattern = base + "/kb-cups-XXXXXX";
                if ((pattern + "/empty/cups.sock").size() >= sizeof(sockaddr_un{}.sun_path)) continue;
                if (mkdtemp(pattern.data())) own = pattern;
                break;
            }
            if (own.empty()) return;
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
