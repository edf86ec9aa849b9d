// The two database downloads timed in a process of their own, so that a
// script can set them against bench/plain_read_client.c from outside, both
// processes connected first and nothing else running in either:
//   download_probe zentra [relay port]   the metering wizard, PostgreSQL at KB_PG_SOCKET_DIR
//   download_probe odbc                  the ODBC wizard, SQLite
// It makes the benchmark's databases (four meters of four channels; a hundred
// meters of one) and prints "plain <connect string>" and "plain-meters
// <connect string>" (and "plain-relay ..." and "plain-meters-relay ..."
// through the relay at the port given), then "ready". For each line
// "<channels> [relay]" (the first database) or "meters <n> [relay]" (n meters
// of the second) it reads, it logs in and browses as the wizard's pages
// before the last (not timed), prints "browsed", waits for a line, downloads
// and prints
//   download <channels> wall <s> cpu <s> samples <n>
// (CPU: this process's). A download that fails prints "failed <reason>".
// A line starting "wizard " does the same through the wizard itself
// (offscreen): its pages before the last filled in and passed, and the
// last Next timed, the whole range of each channel.
#include <time.h>

#include <QApplication>
#include <QCheckBox>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>

#include <algorithm>
#include <cstdio>
#include <fstream>
#include <iostream>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "app/core/modRegistry.h"
#include "app/document/modMain.h"
#include "app/download/DateRange.h"
#include "app/download/frmDLZentra.h"
#include "bench/OdbcBenchDatabase.h"
#include "bench/QuietHost.h"
#include "bench/TenYears.h"
#include "bench/ZentraBenchDatabase.h"
#include "platform/testing/TestDatabases.h"

namespace {

constexpr const char* LocalDsn = "KbProbePg";
constexpr const char* RelayDsn = "KbProbeRelay";

double Now(clockid_t clock) {
    timespec t{};
    clock_gettime(clock, &t);
    return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_nsec) / 1e9;
}

struct Timed {
    double wall = 0, cpu = 0;
    template <class F>
    explicit Timed(F&& f) {
        const double w = Now(CLOCK_MONOTONIC), c = Now(CLOCK_PROCESS_CPUTIME_ID);
        f();
        wall = Now(CLOCK_MONOTONIC) - w;
        cpu = Now(CLOCK_PROCESS_CPUTIME_ID) - c;
    }
};

void Print(int channels, const Timed& t, long long samples) {
    std::printf("download %d wall %.4f cpu %.4f samples %lld\n", channels, t.wall, t.cpu, samples);
    std::fflush(stdout);
}

void Failed(const std::string& why) {
    std::printf("failed %s\n", why.c_str());
    std::fflush(stdout);
}

// The metering wizard, offscreen, up to its last page: logged in through
// the data source, the meters' channel boxes ticked in a list of meters,
// the whole range. Null when a page before the last did not pass.
frmDLZentra* WizardAtItsLastPage(const std::string& file, const char* dsn, const zentrabench::ChannelList& channels) {
    modRegistry::SaveRegSetting("", zentra::Section, "DSN", Variant(std::string(dsn)));
    modRegistry::SaveRegSetting("", zentra::Section, "DBMain", Variant(file));
    modRegistry::SaveRegSetting("", zentra::Section, "DBID", Variant(file));
    zentra::Session() = {};
    auto* w = ui::Load<frmDLZentra>();
    w->SetStep(0);
    w->txtUserName->setText("postgres");
    w->txtPassword->setText("unused");
    std::string meters;
    std::vector<int> boxes;
    for (const auto& [r, c] : channels) {
        const std::string name = zentrabench::RecorderName(r);
        if (meters.find(name + "\n") == std::string::npos) meters += name + "\n";
        if (std::find(boxes.begin(), boxes.end(), c - 1) == boxes.end()) boxes.push_back(c - 1);
    }
    const auto step = [w] {
        const int before = w->CurrentStep();
        w->cmdNext->click();
        return w->CurrentStep() > before;
    };
    bool passed = step() && step();
    for (const int box : boxes) w->chkChannel[box]->setChecked(true);
    w->txtSourceList->setPlainText(QString::fromStdString(meters));
    if (!passed || !step()) {
        ui::Unload(w);
        return nullptr;
    }
    w->fraDownloadDates->setDateRangeMethod(dlrange::method::Entire);
    w->fraDownloadDates->setIsRefreshable(false);
    return w;
}

// The wizard's last Next: the samples of the profiles it made, -1 when any
// failed (its error text said).
long long WizardNext(frmDLZentra* w, size_t profiles) {
    w->cmdNext->click();
    if (!w->ErrorText().empty() || static_cast<size_t>(w->Loadshapes().Count()) != profiles) return -1;
    long long samples = 0;
    for (int i = 1; i <= w->Loadshapes().Count(); ++i) samples += w->Loadshapes().Item(i)->NumPoints(true, true);
    return samples;
}

int Zentra(const std::string& relayPort) {
    if (testsupport::PgSocketDir().empty()) {
        std::fprintf(stderr, "download_probe: set KB_PG_SOCKET_DIR (scripts/pg-test-server)\n");
        return 2;
    }
    // The driver manager reads the data sources once: both are written first.
    const std::string ini = std::string(std::getenv("KESTRABEL_HOME")) + "/odbc.ini";
    {
        std::ofstream out(ini);
        out << "[" << LocalDsn << "]\nDriver=PostgreSQL Unicode\nServername=" << testsupport::PgSocketDir()
            << "\nPort=5432\nUseDeclareFetch=0\n";
        if (!relayPort.empty())
            out << "[" << RelayDsn << "]\nDriver=PostgreSQL Unicode\nServername=127.0.0.1\nPort=" << relayPort
                << "\nUseDeclareFetch=0\n";
    }
    setenv("ODBCINI", ini.c_str(), 1);
    const zentrabench::Database db(testsupport::Backend::Postgres);
    const zentrabench::Database meters(testsupport::Backend::Postgres, false, 2, 100);
    const std::string server = "Servername=" + testsupport::PgSocketDir() + ";Port=5432;";
    for (const auto& [name, made] : {std::pair{"plain", &db}, std::pair{"plain-meters", &meters}}) {
        const std::string connect = made->f.ConnectString();
        std::printf("%s %s\n", name, connect.c_str());
        if (!relayPort.empty() && connect.find(server) != std::string::npos) {
            std::string relayed = connect;
            relayed.replace(relayed.find(server), server.size(), "Servername=127.0.0.1;Port=" + relayPort + ";");
            std::printf("%s-relay %s\n", name, relayed.c_str());
        }
    }
    std::printf("ready\n");
    std::fflush(stdout);
    for (std::string line; std::getline(std::cin, line);) {
        std::istringstream in(line);
        std::string word, through;
        if (!(in >> word)) continue;
        const bool wizard = word == "wizard";
        if (wizard && !(in >> word)) continue;
        const bool ofMeters = word == "meters";
        int n = 0;
        if (ofMeters ? !(in >> n) : !(std::istringstream(word) >> n)) continue;
        in >> through;
        const bool relay = through == "relay" && !relayPort.empty();
        const zentrabench::Database& from = ofMeters ? meters : db;
        const zentrabench::ChannelList channels = ofMeters ? zentrabench::Meters(n) : zentrabench::Channels(n);
        const char* dsn = relay ? RelayDsn : LocalDsn;
        zentra::Database d;
        frmDLZentra* w = wizard ? WizardAtItsLastPage(from.file, dsn, channels) : nullptr;
        if (wizard ? !w : !zentrabench::ConnectAndBrowse(d, from.file, dsn, true)) {
            Failed(wizard ? "a page before the last did not pass" : "the login or the customer tree failed");
            continue;
        }
        std::printf("browsed\n");
        std::fflush(stdout);
        if (!std::getline(std::cin, line)) break;
        long long samples = 0;
        const Timed t([&] { samples = w ? WizardNext(w, channels.size()) : zentrabench::Download(d, channels); });
        if (samples < 0)
            Failed("the download failed" + (w ? ": " + w->ErrorText() : std::string()));
        else
            Print(static_cast<int>(channels.size()), t, samples);
        if (w) {
            ui::Unload(w);
            modMain::ResetDocument();
        }
    }
    return 0;
}

int Odbc() {
    const std::unique_ptr<testsupport::FreshDatabase> fresh = odbcbench::MakeDatabase(0);
    const std::string cs = fresh->ConnectString();
    std::printf("plain %s\nready\n", cs.c_str());
    std::fflush(stdout);
    for (std::string line; std::getline(std::cin, line);) {
        int channels = 0;
        if (!(std::istringstream(line) >> channels)) continue;
        odbcdl::OdbcConnection conn({"bench", "bench", false},
                                    [cs](const std::string&) { return std::make_unique<dao::Database>(cs); });
        odbcdl::Failure failure;
        if (!conn.Open("", "", failure) || !conn.LoadFieldCatalogue(failure)) {
            Failed(failure.message);
            continue;
        }
        std::printf("browsed\n");
        std::fflush(stdout);
        if (!std::getline(std::cin, line)) break;
        std::string failed;
        const Timed t([&] { failed = odbcbench::RequestChannels(conn, channels); });
        if (!failed.empty())
            Failed(failed);
        else
            Print(channels, t, static_cast<long long>(odbcbench::Rows) * channels);
    }
    return 0;
}

}  // namespace

int main(int argc, char** argv) {
    const std::string kind = argc > 1 ? argv[1] : "";
    bench::UseScratchHome("download-probe");
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    bench::QuietHost host;
    setDocumentHost(&host);
    if (kind == "zentra") return Zentra(argc > 2 ? argv[2] : "");
    if (kind == "odbc") return Odbc();
    std::fprintf(stderr, "usage: download_probe zentra [relay port] | odbc\n");
    return 2;
}
