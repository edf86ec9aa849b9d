// The web-directory wizard: a 10,000-entry listing filled into its list and
// sorted by name, against the same texts in a plain QTableWidget (goal: within
// 2x); and 100 MB streamed from the loopback into the download folder, against
// bare libcurl writing the same body to a file (goal: at least half its speed,
// memory flat: rss_growth_mb stays near 0 after the first run).
#include <benchmark/benchmark.h>
#include <curl/curl.h>
#include <sys/resource.h>

#include <QApplication>
#include <QPixmap>
#include <QTableWidget>
#include <cstdio>
#include <cstdlib>
#include <filesystem>

#include "app/download/HttpDirectory.h"
#include "app/download/HttpDirectoryTransfer.h"
#include "app/download/MeterSmartReplies.h"
#include "app/download/frmDLHTTP.h"
#include "app/core/modFormatting.h"
#include "platform/oleaut/Locale.h"
#include "platform/oleaut/OleDate.h"
#include "platform/testing/LocalHttpServer.h"
#include "platform/ui/ImageList.h"
#include "platform/ui/ListView.h"
#include "platform/ui/TreeView.h"

namespace fs = std::filesystem;

namespace {

QApplication& App() {
    static int argc = 1;
    static char name[] = "http_directory_bench";
    static char* argv[] = {name, nullptr};
    if (!std::getenv("QT_QPA_PLATFORM")) setenv("QT_QPA_PLATFORM", "offscreen", 1);
    static const std::string home = [] {
        char tmpl[] = "/tmp/kb-http-bench-XXXXXX";
        const char* made = mkdtemp(tmpl);
        return std::string(made ? made : "/tmp");
    }();
    setenv("KESTRABEL_HOME", home.c_str(), 1);
    static QApplication a(argc, argv);
    Locale::SetCurrent("en_US");
    return a;
}

long maxRssKb() {
    rusage u{};
    getrusage(RUSAGE_SELF, &u);
    return u.ru_maxrss;
}

httpdir::Listing Entries(int n) {
    httpdir::Listing l;
    for (int i = 0; i < n; ++i) {
        httpdir::Entry e;
        e.name = "meter" + std::to_string((i * 7919) % n) + ".cmep";
        e.size = (i * 104729) % 5000000;
        e.modified = oledate::DateSerial(2005, 1, 1) + i * 0.01;
        l.entries.push_back(e);
    }
    return l;
}

void BM_ListingIntoWizard(benchmark::State& state) {
    App();
    const httpdir::Listing l = Entries(static_cast<int>(state.range(0)));
    frmDLHTTP w;
    for (auto _ : state) {
        w.ShowListing(l);
        w.SortBy(1);  // a click on Name: descending
        w.SortBy(1);  // again: ascending
    }
}
BENCHMARK(BM_ListingIntoWizard)->Arg(10000)->Unit(benchmark::kMillisecond);

// A listing of n files ("fNNNNNNN.cmep,1234,20200101120000", CR LF; 1,000,000
// lines is 33 MB) read and shown in the wizard, once. Goal: time linear (the
// 2,000,000 row about twice the 1,000,000 one) and peak memory at most about
// 20 x the listing's size plus 100 MB. peak_mb is the process's peak: run each
// size on its own (--benchmark_filter=BM_HugeListing/1000000$).
void BM_HugeListing(benchmark::State& state) {
    App();
    const long n = static_cast<long>(state.range(0));
    std::string body;
    body.reserve(static_cast<size_t>(n) * 33);
    char line[48];
    for (long i = 0; i < n; ++i) {
        std::snprintf(line, sizeof line, "f%07ld.cmep,1234,20200101120000\r\n", i);
        body += line;
    }
    for (auto _ : state) {
        frmDLHTTP w;
        w.ShowListing(httpdir::ParseListing(body));
        benchmark::DoNotOptimize(w.SelectedFiles().size());
    }
    state.counters["listing_mb"] = static_cast<double>(body.size()) / (1024.0 * 1024.0);
    state.counters["peak_mb"] = static_cast<double>(maxRssKb()) / 1024.0;
}
BENCHMARK(BM_HugeListing)->Arg(1000000)->Arg(2000000)->Iterations(1)->Unit(benchmark::kMillisecond);

// The MeterSmart account tree: an account reply of one site with n channel
// records ("n|Channel n|3|1001|2|0", CR LF between lines) read and put in a
// tree with pictures, as the wizard shows it at Next. 33,000 channels is
// about 1 MB; goal: linear (the 33,000 row about twice the 16,500 one), under 5 s.
void BM_MeterSmartAccountTree(benchmark::State& state) {
    App();
    const long n = static_cast<long>(state.range(0));
    std::string reply = "1001|Plant|2||1 Main St|Oakland|CA|94607|USA|Y|-120|4|01/01/2019|06/30/2020|3||";
    for (long i = 1; i <= n; ++i) reply += "\r\n" + std::to_string(i) + "|Channel " + std::to_string(i) + "|3|1001|2|0";
    ui::ImageList images;
    QPixmap pixel(16, 16);
    pixel.fill(Qt::blue);
    images.Add("METER", QIcon(pixel));
    images.Add("CHANNEL", QIcon(pixel));
    for (auto _ : state) {
        const std::vector<metersmart::Node> nodes = metersmart::ParseAccounts(reply);
        ui::TreeView tree;
        tree.setImageList(&images);
        tree.setCheckboxes(true);
        for (const metersmart::Node& node : nodes) {
            const bool site = node.NodeType == metersmart::nodetype::Site;
            tree.AddNode(node.Key(), node.Name, site ? "" : "MS_" + node.ParentID, site ? "METER" : "CHANNEL");
            if (!site) tree.setForeColor(node.Key(), 0x000000FF);
        }
        tree.setChecked("MS_1001", true);
        benchmark::DoNotOptimize(tree.Exists("MS_1001.1"));
    }
    state.counters["bytes"] = static_cast<double>(reply.size());
}
BENCHMARK(BM_MeterSmartAccountTree)->Arg(16500)->Arg(33000)->Unit(benchmark::kMillisecond);

void BM_ListingIntoTableWidget(benchmark::State& state) {
    App();
    const httpdir::Listing l = Entries(static_cast<int>(state.range(0)));
    QTableWidget t(0, 4);
    QFont bold = t.font();
    bold.setBold(true);
    for (auto _ : state) {
        t.setRowCount(0);
        t.setRowCount(static_cast<int>(l.entries.size()));
        int r = 0;
        for (const httpdir::Entry& e : l.entries) {
            auto* name = new QTableWidgetItem(QString::fromStdString(e.name));
            name->setCheckState(Qt::Checked);
            name->setFont(bold);
            t.setItem(r, 0, name);
            t.setItem(r, 1, new QTableWidgetItem(QString::fromStdString(httpdir::SizeText(e.size))));
            t.setItem(r, 2, new QTableWidgetItem(QString::fromStdString(httpdir::TypeText(e.name))));
            t.setItem(r, 3, new QTableWidgetItem(QString::fromStdString(
                                modFormatting::FormatDateTimeText(Variant::Date(e.modified), 0))));
            ++r;
        }
        t.resizeColumnsToContents();
        t.sortItems(0, Qt::DescendingOrder);
        t.sortItems(0, Qt::AscendingOrder);
    }
}
BENCHMARK(BM_ListingIntoTableWidget)->Arg(10000)->Unit(benchmark::kMillisecond);

constexpr long long StreamBytes = 100LL * 1024 * 1024;

testhttp::LocalHttpServer& Server() {
    static testhttp::LocalHttpServer s([](const std::string&) {
        static const std::string body(static_cast<size_t>(StreamBytes), 'x');
        return testhttp::Reply{200, body};
    });
    return s;
}

fs::path Folder() {
    static const fs::path f = [] {
        fs::path p = fs::temp_directory_path() / ("kb-http-stream-" + std::to_string(getpid()));
        fs::create_directories(p);
        return p;
    }();
    return f;
}

void BM_StreamThroughWizardTransfer(benchmark::State& state) {
    App();
    const httpdir::Server srv{Server().base() + "/d", "", ""};
    const httpdir::Fetcher get = [](const inet::Request& r) { return inet::Get(r); };
    long first = 0;
    for (auto _ : state) {
        const httpdir::SaveResult r = httpdir::SaveFile(srv, Folder().string(), "big.csv", 1LL << 30, get);
        if (r.outcome != httpdir::Outcome::Saved || r.bytes != StreamBytes) state.SkipWithError(r.message.c_str());
        if (first == 0) first = maxRssKb();
    }
    state.SetBytesProcessed(state.iterations() * StreamBytes);
    state.counters["rss_growth_mb"] = static_cast<double>(maxRssKb() - first) / 1024.0;
}
BENCHMARK(BM_StreamThroughWizardTransfer)->Unit(benchmark::kMillisecond)->UseRealTime();

size_t toFile(char* data, size_t size, size_t n, void* user) {
    return std::fwrite(data, size, n, static_cast<FILE*>(user));
}

void BM_StreamBareLibcurl(benchmark::State& state) {
    App();
    const std::string url = Server().base() + "/d/big.csv";
    const std::string path = (Folder() / "bare.csv").string();
    for (auto _ : state) {
        FILE* f = std::fopen(path.c_str(), "wb");
        CURL* h = curl_easy_init();
        curl_easy_setopt(h, CURLOPT_URL, url.c_str());
        curl_easy_setopt(h, CURLOPT_WRITEFUNCTION, toFile);
        curl_easy_setopt(h, CURLOPT_WRITEDATA, f);
        if (curl_easy_perform(h) != CURLE_OK) state.SkipWithError("curl failed");
        curl_easy_cleanup(h);
        std::fflush(f);
        fsync(fileno(f));
        std::fclose(f);
    }
    state.SetBytesProcessed(state.iterations() * StreamBytes);
}
BENCHMARK(BM_StreamBareLibcurl)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace
