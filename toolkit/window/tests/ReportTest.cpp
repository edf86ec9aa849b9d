// The report bridge against a recording engine (RecordingEngine.cpp) and two
// SQLite databases through unixODBC.
#include <dlfcn.h>
#include <gtest/gtest.h>
#include <stdlib.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "platform/ui/ScriptedPrompts.h"
#include "toolkit/window/InstallSettings.h"
#include "toolkit/window/Printers.h"
#include "toolkit/window/Report.h"
#include "platform/testing/TestPaths.h"

namespace odbctest {
// Connections travel as void*, so the tests need no ODBC header. One taken from Connect stays the
// test's own and must go back through Disconnect, after the report that borrowed it is closed.
void* Connect(const std::string& connect);
bool Alive(void* connection);
void Disconnect(void* connection);
}  // namespace odbctest

namespace {

// Controls of the recording engine, looked up by name at run time. The casts in SetUp check
// nothing, so these signatures must match the library's exports exactly.
struct Engine {
    // Takes a key and its value before a start. Lists are parted by "|". A key ending in ".2" or
    // ".3" describes the report opened as that job; without a suffix it means the main report, job
    // 1.
    void (*set)(const char*, const char*);
    void (*reset)();
    const char* (*calls)();
};

// Gives each test a reset engine and a recorder for messages. A test calls Install before its
// first start, because the bridge learns from the settings which engine to load.
class Report : public ::testing::Test {
protected:
    void SetUp() override {
        // The process id keeps test processes that run at the same time out of each other's
        // databases and settings.
        dir_ = std::filesystem::temp_directory_path() / ("kb-report-" + std::to_string(getpid()));
        std::filesystem::create_directories(dir_);
        // No print queues: the report goes to no printer of its own.
        setenv("CUPS_SERVER", (dir_ / "no-scheduler.sock").c_str(), 1);
        // Comes after the environment change, so that a printer list built from here on is built
        // under it.
        tk_printer_list_free();
        // Install is given this same path, and the loader keeps one copy of a library per process.
        // What a test sets here is therefore what the bridge's engine calls see, and their log is
        // readable here.
        library_ = dlopen(KB_RECORDING_ENGINE, RTLD_NOW);
        // A failure here skips the test body but not TearDown, which is why TearDown checks
        // library_ before closing it.
        ASSERT_NE(library_, nullptr) << dlerror();
        engine_.set = reinterpret_cast<void (*)(const char*, const char*)>(dlsym(library_, "EngineSet"));
        engine_.reset = reinterpret_cast<void (*)()>(dlsym(library_, "EngineReset"));
        engine_.calls = reinterpret_cast<const char* (*)()>(dlsym(library_, "EngineCalls"));
        engine_.reset();
        ui::setPrompts(&prompts_);
    }
    // The order matters: the report bridge ends while the engine library is still loaded, and the
    // prompts are detached before prompts_ is destroyed with the fixture.
    void TearDown() override {
        tk_report_end();
        ui::setPrompts(nullptr);
        if (library_) dlclose(library_);
        std::filesystem::remove_all(dir_);
    }
    // The stream is a temporary, so the file is flushed and closed at the end of its statement,
    // before it is mounted. The reports folder is put before relative report names: "monthly.rpt"
    // becomes /srv/reports/monthly.rpt, while "/abs/r.rpt" stays as it is.
    void Install(const std::string& engine) {
        std::ofstream(dir_ / "install.ini") << "[install]\nreports=/srv/reports\nreportengine=" << engine << "\n";
        tk::MountInstallSettings((dir_ / "install.ini").string());
    }
    // Each name is a file of its own in the test folder, so two names give two databases that can
    // be told apart in the rewritten SQL.
    std::string Db(const char* name) { return "DRIVER=SQLite3;Database=" + (dir_ / name).string(); }

    std::filesystem::path dir_;
    void* library_ = nullptr;
    Engine engine_{};
    ui::ScriptedPrompts prompts_;
};

}  // namespace

TEST_F(Report, TheEngineSeesEachCallInOrderWithItsValues) {
    Install(KB_RECORDING_ENGINE);
    TK_HKEY crystal = tk_reg_open_path(0x80000001u, 0x30, "Software\\seagate software\\crystal Reports\\DatabaseOptions");
    // A known value goes in first, so the check at the end can tell that the old setting came back
    // and was not merely removed.
    char no[] = "No";
    ASSERT_EQ(tk_reg_string(crystal, 0x20, "UseStarEqualForSqlSrv", no, sizeof no), 1);

    tk_report_init(1);
    EXPECT_EQ(tk_report_init(0), 0);  // options once set stay
    char value[16] = {};
    tk_reg_string(crystal, 0x40, "UseStarEqualForSqlSrv", value, sizeof value);
    EXPECT_STREQ(value, "Yes");

    // The second location has no owner. It still ends up as the HR file followed by ".dbo.U",
    // because the rewriting puts dbo in.
    engine_.set("tables", "Sales.dbo.T|HR.U");
    engine_.set("query", "SELECT T.a\nFROM \"Sales\".\"dbo\".\"T\" T, \"HR\".\"dbo\".\"U\" U\nWHERE T.a = U.a");
    // Matches the two formulas of the first selection below; with a smaller number here none of
    // them would be set.
    engine_.set("formulas", "2");
    engine_.set("subreports", "Detail");
    engine_.set("tables.2", "HR.dbo.U");
    engine_.set("query.2", "SELECT U.x\nFROM \"HR\".\"dbo\".\"U\" U");

    // Only the first connect string has a password. The log shows it in capitals for the sales
    // table and empty for both HR tables.
    const std::string sales = Db("sales.db") + ";PWD=secret", hr = Db("hr.db");
    const char* connects[] = {sales.c_str(), hr.c_str()};
    // With the second member 0 the bridge makes its own connections from the strings; with 1 it
    // uses handles given by the caller.
    TK_REPORT_DESC desc{0, 0, 2, connects, nullptr};
    TK_REPORT report = tk_report_open(&desc);
    ASSERT_NE(report, nullptr);
    EXPECT_EQ(tk_report_set_connection(report, 0, nullptr), 0);  // not the caller's handles

    // Flag 0x20 compares these with the first part of a table location, ignoring case:
    // "Sales.dbo.T" picks connection 0 and "HR.U" picks connection 1.
    const char* qualifiers[] = {"sales", "hr"};
    TK_REPORT_JOB job{1, 0x20 | 0x80, 2, nullptr, "Sales", "monthly.rpt", qualifiers, {}, "", ""};
    const char* names[] = {"Title", "Year"};
    const char* texts[] = {"'West'", "2024"};
    // Entry 0 goes to the main report and entry 1 to the subreport. The main query has a WHERE, so
    // its condition is and-ed; the subreport's query has none, so " where U.x = 1" is added after
    // its FROM clause.
    TK_REPORT_SELECTION sets[2] = {{"T.region = 'W'", 2, names, texts, {}}, {"U.x = 1", 0, nullptr, nullptr, {}}};
    ASSERT_EQ(tk_report_start(report, &job, sets, nullptr), 1) << engine_.calls();
    // Report first, bridge second. The log is compared only after both, so that it includes the
    // log-offs and the closing of the engine.
    EXPECT_EQ(tk_report_close(report), 1);
    EXPECT_EQ(tk_report_end(), 1);

    // SQLite's database name is its file; it has no data source or user name.
    const std::string salesDb = (dir_ / "sales.db").string(), hrDb = (dir_ / "hr.db").string();
    auto logOn = [](const std::string& db) { return " size=514 server= database=" + db + " user="; };
    // The whole log is one string, so an extra, missing or swapped call fails the test. Each table
    // is logged on before its location changes, and the SQL follows once all locations are set.
    // The old WHERE text is put in brackets so that an "or" inside it could not weaken the added
    // condition.
    const std::string expected =
        "PEOpenEngine\n"
        "PELogOnSQLServerWithPrivateInfo p2sodbc.dll connection\n"
        "PELogOnSQLServerWithPrivateInfo p2sodbc.dll connection\n"
        "PEOpenPrintJob /srv/reports/monthly.rpt\n"
        "PEGetNTables 1\n"
        "PESetNthTableLogOnInfo 1 0 propagate=0" + logOn(salesDb) + " password=SECRET\n"
        "PESetNthTableLocation 1 0 " + salesDb + ".dbo.T\n"
        "PESetNthTableLogOnInfo 1 1 propagate=0" + logOn(hrDb) + " password=\n"
        "PESetNthTableLocation 1 1 " + hrDb + ".dbo.U\n"
        "PESetSQLQuery 1 SELECT T.a\nFROM  \"" + salesDb + "\".\"dbo\".\"T\" T, \"" + hrDb +
        "\".\"dbo\".\"U\" U\n\nWHERE( T.a = U.a) and (T.region = 'W')\n"
        "PESetFormula 1 Title 'West'\n"
        "PESetFormula 1 Year 2024\n"
        "PESetSelectionFormula 1 {T.a} > 0\n"
        "PEOpenSubreport 1 Detail\n"
        "PEGetNTables 2\n"
        "PESetNthTableLogOnInfo 2 0 propagate=0" + logOn(hrDb) + " password=\n"
        "PESetNthTableLocation 2 0 " + hrDb + ".dbo.U\n"
        "PESetSQLQuery 2 SELECT U.x\nFROM  \"" + hrDb + "\".\"dbo\".\"U\" U\n where U.x = 1\n"
        "PESetSelectionFormula 2 {T.a} > 0\n"
        "PEOutputToPrinter 1 copies=1\n"
        "PEStartPrintJob 1 wait=1\n"
        "PEClosePrintJob 1\n"
        "PELogOffServer p2sodbc.dll " + salesDb + "\n"
        "PELogOffServer p2sodbc.dll " + hrDb + "\n"
        "PECloseEngine\n";
    // One side is a std::string, so this compares the text and not the pointers.
    EXPECT_EQ(engine_.calls(), expected);
    EXPECT_TRUE(prompts_.shown().empty());

    EXPECT_EQ(tk_reg_string(crystal, 0x40, "UseStarEqualForSqlSrv", value, sizeof value), 1);
    EXPECT_STREQ(value, "No");  // restored at the end
    tk_reg_close(crystal);
}

// Starts one report twice: first into a window, then to the printer with a call made to fail.
TEST_F(Report, PreviewAndTheFailureMessage) {
    Install(KB_RECORDING_ENGINE);
    tk_report_init(1);
    engine_.set("tables", "T");
    engine_.set("query", "");
    engine_.set("formulas", "1");
    const std::string db = Db("one.db");
    const char* connects[] = {db.c_str()};
    TK_REPORT_DESC desc{0, 0, 1, connects, nullptr};
    TK_REPORT report = tk_report_open(&desc);
    const char* names[] = {"A", "B"};
    const char* texts[] = {"1", "2"};
    TK_REPORT_SELECTION set{"x = 1", 2, names, texts, {}};  // more formulas than the report has: none set
    // Flag 0x02 sends the output to a window; without it, as in the second start below, it goes to
    // the printer.
    TK_REPORT_JOB job{0, 0x02, 1, nullptr, "Preview", "/abs/r.rpt", nullptr, {}, nullptr, nullptr};
    TK_REPORT_OUTPUT out{};
    ASSERT_EQ(tk_report_start(report, &job, &set, &out), 1) << engine_.calls();
    // The handle comes from the engine and has to reach the caller's output structure unchanged.
    EXPECT_EQ(out.window, reinterpret_cast<void*>(0x5150));
    std::string calls = engine_.calls();
    EXPECT_NE(calls.find("PEOpenPrintJob /abs/r.rpt\n"), std::string::npos) << calls;
    EXPECT_NE(calls.find("PESetNthTableLogOnInfo 1 0 propagate=1"), std::string::npos) << calls;  // one connection
    EXPECT_EQ(calls.find("PESetFormula"), std::string::npos) << calls;
    EXPECT_EQ(calls.find("PESetSQLQuery"), std::string::npos) << calls;  // an empty query is left alone
    EXPECT_NE(calls.find("PEOutputToWindow 1 Preview default style=0 no-parent\n"), std::string::npos) << calls;

    // Names the engine call that is to fail; several names are parted by "|".
    engine_.set("fail", "PEOutputToPrinter");
    job.flags = 0;
    EXPECT_EQ(tk_report_start(report, &job, &set, nullptr), 0);
    // This must stop the test when the count is wrong, since the next line indexes the list.
    ASSERT_EQ(prompts_.shown().size(), 1u);
    // The first sentence is common to failed starts and names the report; the text after the line
    // break belongs to the step that failed.
    EXPECT_EQ(prompts_.shown()[0].text, "Error 523 starting report '/abs/r.rpt'.  \nCannot output to printer");
    tk_report_close(report);
}

// A log-on for all tables that fails leaves its text behind: the tables are
// logged on one by one, and a later failure without a text of its own tells it.
TEST_F(Report, AFailedLogOnForAllTablesIsToldByALaterFailureWithoutText) {
    Install(KB_RECORDING_ENGINE);
    engine_.set("tables", "T");
    engine_.set("query", "");
    // Both names are needed: the log-on leaves the text, and the selection formula is the step
    // that stops the start and reports it.
    engine_.set("fail", "PESetNthTableLogOnInfo|PEGetSelectionFormula");
    const std::string db = Db("one.db");
    const char* connects[] = {db.c_str()};
    TK_REPORT_DESC desc{0, 0, 1, connects, nullptr};
    TK_REPORT report = tk_report_open(&desc);
    TK_REPORT_JOB job{0, 0, 1, nullptr, "", "/abs/r.rpt", nullptr, {}, nullptr, nullptr};
    EXPECT_EQ(tk_report_start(report, &job, nullptr, nullptr), 0);
    ASSERT_EQ(prompts_.shown().size(), 1u);
    EXPECT_EQ(prompts_.shown()[0].text, "Error 523 starting report '/abs/r.rpt'.  \nFailure logging on for all tables.");

    // Without the log-on failure the same start says only that the report could not be set.
    engine_.set("fail", "PEGetSelectionFormula");
    // The same report is started again, so this also shows that the text left by the first start
    // does not leak into the second.
    EXPECT_EQ(tk_report_start(report, &job, nullptr, nullptr), 0);
    // The recorder keeps earlier messages, so the new one is at index 1.
    ASSERT_EQ(prompts_.shown().size(), 2u);
    EXPECT_EQ(prompts_.shown()[1].text, "Error 523 starting report '/abs/r.rpt'.  \nCannot set report");
    tk_report_close(report);
}

// One selection serves a main report with subreports. Without flag 0x40 its condition reaches the
// subreports, jobs 2 and 3; with the flag it stays with job 1.
TEST_F(Report, TheMainReportsOnlyConditionAndEntryZeroForEverySubreport) {
    Install(KB_RECORDING_ENGINE);
    engine_.set("tables", "T");
    engine_.set("query", "SELECT a\nFROM T");
    engine_.set("subreports", "One|Two");
    engine_.set("tables.2", "T");
    engine_.set("query.2", "SELECT b\nFROM U");
    engine_.set("tables.3", "T");
    engine_.set("query.3", "SELECT c\nFROM V");
    const std::string db = Db("one.db");
    const char* connects[] = {db.c_str()};
    TK_REPORT_DESC desc{0, 0, 1, connects, nullptr};
    TK_REPORT report = tk_report_open(&desc);
    TK_REPORT_SELECTION set{"k = 1", 0, nullptr, nullptr, {}};
    TK_REPORT_JOB job{0, 0, 1, nullptr, "", "/abs/r.rpt", nullptr, {}, nullptr, nullptr};
    ASSERT_EQ(tk_report_start(report, &job, &set, nullptr), 1);
    std::string log = engine_.calls();
    EXPECT_NE(log.find("PESetSQLQuery 2 SELECT b\nFROM  U where k = 1\n"), std::string::npos) << log;
    EXPECT_NE(log.find("PESetSQLQuery 3 SELECT c\nFROM  V where k = 1\n"), std::string::npos) << log;

    // The reset drops the settings as well, so each one is given again. Job numbers also start
    // over, which makes "One" job 2 once more.
    engine_.reset();
    engine_.set("tables", "T");
    engine_.set("query", "SELECT a\nFROM T");
    engine_.set("subreports", "One");
    engine_.set("tables.2", "T");
    engine_.set("query.2", "SELECT b\nFROM U");
    job.flags = 0x40;
    ASSERT_EQ(tk_report_start(report, &job, &set, nullptr), 1);
    log = engine_.calls();
    EXPECT_NE(log.find("PESetSQLQuery 1 SELECT a\nFROM  T where k = 1\n"), std::string::npos) << log;
    // The line break right after U is the proof: with a condition added, " where k = 1" would
    // stand there.
    EXPECT_NE(log.find("PESetSQLQuery 2 SELECT b\nFROM  U\n"), std::string::npos) << log;
    tk_report_close(report);
}

TEST_F(Report, TheCallersOwnConnectionsAreUsedAndLeftOpen) {
    Install(KB_RECORDING_ENGINE);
    engine_.set("tables", "x.dbo.T|y.dbo.U");
    engine_.set("query", "SELECT a\nFROM \"x\".\"dbo\".\"T\" T, \"y\".\"dbo\".\"U\" U");
    void* first = odbctest::Connect(Db("first.db"));
    void* second = odbctest::Connect(Db("second.db"));
    ASSERT_TRUE(first && second);
    // Both places start with the first connection, so the replacement of entry 1 below shows up as
    // a different database in the log.
    TK_SQLHDBC handles[] = {first, first};
    TK_REPORT_DESC desc{0, 1, 2, nullptr, handles};
    TK_REPORT report = tk_report_open(&desc);
    // Two connections allow the indexes 0 and 1; one past the end and a negative index are refused
    // and change nothing.
    EXPECT_EQ(tk_report_set_connection(report, 2, second), 0);
    EXPECT_EQ(tk_report_set_connection(report, -1, second), 0);
    EXPECT_EQ(tk_report_set_connection(report, 1, second), 1);
    // The capital Y still matches the location "y.dbo.U", as the comparison ignores case.
    const char* qualifiers[] = {"x", "Y"};
    TK_REPORT_JOB job{0, 0x20, 1, nullptr, "", "/abs/r.rpt", qualifiers, {}, nullptr, nullptr};
    ASSERT_EQ(tk_report_start(report, &job, nullptr, nullptr), 1) << engine_.calls();
    std::string log = engine_.calls();
    const std::string firstDb = (dir_ / "first.db").string(), secondDb = (dir_ / "second.db").string();
    EXPECT_NE(log.find("PESetNthTableLocation 1 0 " + firstDb + ".dbo.T\n"), std::string::npos) << log;
    EXPECT_NE(log.find("PESetNthTableLocation 1 1 " + secondDb + ".dbo.U\n"), std::string::npos) << log;
    EXPECT_EQ(tk_report_close(report), 1);
    EXPECT_TRUE(odbctest::Alive(first));  // the caller's, so not disconnected
    EXPECT_TRUE(odbctest::Alive(second));
    // Closing the report did not end these, so the test has to.
    odbctest::Disconnect(first);
    odbctest::Disconnect(second);
}

TEST_F(Report, AConnectionThatCannotBeMadeIsToldWithoutItsPassword) {
    Install(KB_RECORDING_ENGINE);
    tk_report_init(1);
    // The password stands in the middle, which shows that only its value is masked: "secret"
    // becomes four stars, and the driver and user around it stay readable.
    const char* connects[] = {"DRIVER=NoSuchDriver;PWD=secret;UID=me"};
    TK_REPORT_DESC desc{0, 0, 1, connects, nullptr};
    TK_REPORT report = tk_report_open(&desc);
    TK_REPORT_JOB job{0, 0, 1, nullptr, "", "/abs/r.rpt", nullptr, {}, nullptr, nullptr};
    EXPECT_EQ(tk_report_start(report, &job, nullptr, nullptr), 0);
    ASSERT_EQ(prompts_.shown().size(), 1u);
    EXPECT_EQ(prompts_.shown()[0].text, "Couldn't make connection 0 on  DRIVER=NoSuchDriver;PWD=****;UID=me");
    EXPECT_EQ(prompts_.shown()[0].title, "Report Error");
    tk_report_close(report);
}

// Tries an empty name, a bare file name and a full path to no file. In each case the caller learns
// of the failure from the result 0 alone.
TEST_F(Report, WithoutAnEngineAStartFailsWithoutAMessage) {
    for (const char* engine : {"", "librecording.so", "/no/such/engine.so"}) {
        // Writes and mounts the settings anew, so each turn runs with its own engine name.
        Install(engine);
        const std::string db = Db("one.db");
        const char* connects[] = {db.c_str()};
        TK_REPORT_DESC desc{0, 0, 1, connects, nullptr};
        TK_REPORT report = tk_report_open(&desc);
        TK_REPORT_JOB job{0, 0, 1, nullptr, "", "/abs/r.rpt", nullptr, {}, nullptr, nullptr};
        EXPECT_EQ(tk_report_start(report, &job, nullptr, nullptr), 0) << engine;
        // A report whose start failed still has to be closed.
        tk_report_close(report);
    }
    EXPECT_TRUE(prompts_.shown().empty());
    // The fixture has the recording engine loaded all along; the empty log shows that the bridge
    // did not fall back on it.
    EXPECT_STREQ(engine_.calls(), "");
}

// Needs no engine or database, hence no fixture. Callers that look functions up by number depend
// on these pairs, so a number must keep its function.
TEST(ReportOrdinals, AnsweredThroughTheLibrary) {
    EXPECT_EQ(tk_ordinal(239), reinterpret_cast<void*>(&tk_report_open));
    EXPECT_EQ(tk_ordinal(250), reinterpret_cast<void*>(&tk_report_start));
    EXPECT_EQ(tk_ordinal(257), reinterpret_cast<void*>(&tk_report_set_connection));
}
