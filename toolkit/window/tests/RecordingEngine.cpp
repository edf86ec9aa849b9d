// A report engine for the tests: it answers from a script (EngineSet) and
// records the calls that matter with their values (EngineCalls), one line each.
// Job 1 is the report; its subreports are jobs 2, 3, ...
#include <cstdint>
#include <cstring>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "toolkit/window/Printers.h"
#include "toolkit/window/ReportEngine.h"

using namespace tk::report;

namespace {

// Read afresh at each call, so a test can change an answer between two calls of the engine.
std::map<std::string, std::string> g_script;
std::vector<std::string> g_calls;
// Holds the text EngineCalls returns, because the caller gets a bare pointer into it.
std::string g_joined;
std::vector<std::string> g_texts;  // the text handles handed out

std::string Get(const std::string& key, const std::string& fallback = "") {
    // The fallback stands in only for a key that was never set; a key set to "" gives the empty
    // text.
    auto it = g_script.find(key);
    return it == g_script.end() ? fallback : it->second;
}
void Record(const std::string& line) { g_calls.push_back(line); }
std::string Job(int16_t job) { return std::to_string(job); }

// Empty text gives no items, which is how an unset list counts as 0. "a||b" gives three items with
// an empty one in the middle, and a "|" at the end adds none.
std::vector<std::string> Split(const std::string& text) {
    std::vector<std::string> out;
    std::stringstream in(text);
    for (std::string item; std::getline(in, item, '|');) out.push_back(item);
    return out;
}
// A job's own script value: "key" for the report, "key.2" for job 2 and so on.
std::string For(int16_t job, const std::string& key, const std::string& fallback = "") {
    return job == 1 ? Get(key, fallback) : Get(key + "." + Job(job), fallback);
}
// The handle is the text's position counted from 1, so no handle given out is null, and the length
// includes the closing zero: "abc" as the first text gives handle 1 and length 4.
int32_t GiveText(const std::string& text, TextHandle* handle, int16_t* length) {
    g_texts.push_back(text);
    *handle = reinterpret_cast<TextHandle>(g_texts.size());
    *length = static_cast<int16_t>(text.size() + 1);
    return 1;
}
// Starts at 2 because the report is job 1. Only EngineReset sets it back, so subreports opened for
// a second report go on from the last number and read their script under it.
int16_t g_nextSub = 2;
// "fail" names the functions that fail, joined by "|".
bool Fails(const char* function) {
    // Names must match whole, and only functions that ask Fails can be made to fail; naming
    // another one changes nothing.
    for (const std::string& f : Split(Get("fail")))
        if (f == function) return true;
    return false;
}

}  // namespace

extern "C" {

void EngineSet(const char* key, const char* value) { g_script[key] = value; }
// Text handles given out before a reset must not be used after it, since their numbers are handed
// out again for new texts. The string last returned by EngineCalls is left alone.
void EngineReset() {
    g_script.clear();
    g_calls.clear();
    g_texts.clear();
    g_nextSub = 2;
}
// The pointer lasts until the next call, which rebuilds the same string, so a caller that compares
// two logs must copy the first.
const char* EngineCalls() {
    g_joined.clear();
    for (const auto& c : g_calls) g_joined += c + "\n";
    return g_joined.c_str();
}

int32_t PEOpenEngine() {
    Record("PEOpenEngine");
    return 1;
}
void PECloseEngine() { Record("PECloseEngine"); }
int16_t PEOpenPrintJob(const char* path) {
    // Recorded before the failure is decided, so the log shows a failed attempt too.
    Record(std::string("PEOpenPrintJob ") + path);
    return Fails("PEOpenPrintJob") ? 0 : 1;
}
int16_t PEGetNTables(int16_t job) {
    Record("PEGetNTables " + Job(job));
    return static_cast<int16_t>(Split(For(job, "tables")).size());
}
int32_t PESetNthTableLogOnInfo(int16_t job, int16_t table, LogOnInfo* info, int32_t propagate) {
    Record("PESetNthTableLogOnInfo " + Job(job) + " " + std::to_string(table) + " propagate=" +
           std::to_string(propagate) + " size=" + std::to_string(info->size) + " server=" + info->server +
           " database=" + info->database + " user=" + info->user + " password=" + info->password);
    return Fails("PESetNthTableLogOnInfo") ? 0 : 1;
}
int32_t PEGetNthTableLocation(int16_t job, int16_t table, TableLocation* location) {
    auto tables = Split(For(job, "tables"));
    // Table numbers start at 0, and one past the scripted list throws. The copy never writes the
    // last byte of the field, so a name that fills it ends properly only if the caller zeroed the
    // structure.
    strncpy(location->location, tables.at(static_cast<size_t>(table)).c_str(), sizeof location->location - 1);
    return 1;
}
int32_t PESetNthTableLocation(int16_t job, int16_t table, TableLocation* location) {
    Record("PESetNthTableLocation " + Job(job) + " " + std::to_string(table) + " " + location->location);
    return 1;
}
int32_t PEGetSelectionFormula(int16_t job, TextHandle* text, int16_t* length) {
    if (Fails("PEGetSelectionFormula")) return 0;
    return GiveText(For(job, "selection", "{T.a} > 0"), text, length);
}
int32_t PESetSelectionFormula(int16_t job, const char* text) {
    // Setting only records: a later PEGetSelectionFormula still answers from the script, and the
    // query pair below works the same way.
    Record("PESetSelectionFormula " + Job(job) + " " + text);
    return 1;
}
int32_t PEGetSQLQuery(int16_t job, TextHandle* text, int16_t* length) {
    return GiveText(For(job, "query"), text, length);
}
int32_t PESetSQLQuery(int16_t job, const char* text) {
    Record("PESetSQLQuery " + Job(job) + " " + text);
    return 1;
}
int32_t PEGetHandleString(TextHandle text, char* buffer, int16_t length) {
    size_t i = reinterpret_cast<size_t>(text);
    // Checked before the copy because a length below 1 would put the closing zero outside the
    // buffer. Text that is too long is cut: "abcdef" with length 4 gives "abc".
    if (i < 1 || i > g_texts.size() || length < 1) return 0;
    strncpy(buffer, g_texts[i - 1].c_str(), static_cast<size_t>(length) - 1);
    buffer[length - 1] = 0;
    return 1;
}
// The scripted value must be a number, since std::stoi throws on other text.
int16_t PEGetNFormulas(int16_t job) { return static_cast<int16_t>(std::stoi(For(job, "formulas", "0"))); }
int32_t PESetFormula(int16_t job, const char* name, const char* text) {
    Record("PESetFormula " + Job(job) + " " + name + " " + text);
    return 1;
}
int32_t PEGetFormula(int16_t job, const char* name, TextHandle* text, int16_t* length) {
    // Looked up directly so that a missing formula, which answers 0, differs from one scripted as
    // empty text. Subreports have no formulas by name.
    auto it = g_script.find(std::string("formula:") + name);
    return job == 1 && it != g_script.end() ? GiveText(it->second, text, length) : 0;
}
// Subreports have no sections, so a caller walking down through them stops after one level.
int16_t PEGetNSections(int16_t job) { return job == 1 ? 2 : 0; }
int16_t PEGetSectionCode(int16_t, int16_t index) { return static_cast<int16_t>(1000 * (index + 1)); }
int16_t PEGetNSubreportsInSection(int16_t, int16_t section) {
    // Every subreport sits in the second section.
    return section == 2000 ? static_cast<int16_t>(Split(Get("subreports")).size()) : 0;
}
uint32_t PEGetNthSubreportInSection(int16_t, int16_t section, int16_t index) {
    // The id carries its position: in section 2000 the second subreport is 2001, and
    // PEGetSubreportInfo subtracts 2000 to find its name again.
    return static_cast<uint32_t>(section + index);
}
int32_t PEGetSubreportInfo(int16_t, uint32_t subreport, SubreportInfo* info) {
    auto names = Split(Get("subreports"));
    strncpy(info->name, names.at(subreport - 2000).c_str(), sizeof info->name - 1);
    return 1;
}
int16_t PEOpenSubreport(int16_t parent, const char* name) {
    Record("PEOpenSubreport " + Job(parent) + " " + name);
    // Numbers follow the order of opening, not the order of the scripted names, so "tables.2"
    // belongs to whichever subreport is opened first.
    return g_nextSub++;
}
int32_t PELogOnSQLServerWithPrivateInfo(const char* dll, void* info) {
    // Only whether a connection was passed is recorded, as its address would differ from run to
    // run.
    Record(std::string("PELogOnSQLServerWithPrivateInfo ") + dll + (info ? " connection" : " none"));
    return Fails("PELogOnSQLServerWithPrivateInfo") ? 0 : 1;
}
int32_t PELogOffServer(const char* dll, LogOnInfo* info) {
    Record(std::string("PELogOffServer ") + dll + " " + info->database);
    return 1;
}
int32_t PEOutputToWindow(int16_t job, const char* title, int32_t left, int32_t top, int32_t width, int32_t height,
                         uint32_t style, void* parent) {
    // One value other than kUseDefault is enough for the window to be logged as placed.
    bool defaults = left == kUseDefault && top == kUseDefault && width == kUseDefault && height == kUseDefault;
    Record("PEOutputToWindow " + Job(job) + " " + title + (defaults ? " default" : " placed") + " style=" +
           std::to_string(style) + (parent ? " parent" : " no-parent"));
    return 1;
}
int32_t PEOutputToPrinter(int16_t job, int16_t copies) {
    Record("PEOutputToPrinter " + Job(job) + " copies=" + std::to_string(copies));
    return Fails("PEOutputToPrinter") ? 0 : 1;
}
int32_t PESelectPrinter(int16_t job, const char* driver, const char* device, const char* port, void* devMode) {
    auto* dm = static_cast<TK_DEVMODE*>(devMode);
    // The orientation is read during the call, so the log keeps the value passed even if the
    // caller later changes or frees the block.
    Record("PESelectPrinter " + Job(job) + " " + device + " driver=" + driver + " port=" + port +
           " orientation=" + (dm ? std::to_string(dm->orientation) : "none"));
    return 1;
}
int32_t PEStartPrintJob(int16_t job, int32_t wait) {
    Record("PEStartPrintJob " + Job(job) + " wait=" + std::to_string(wait));
    return 1;
}
// A fixed value that is not null and points to no window; it can be compared but not used.
void* PEGetWindowHandle(int16_t) { return reinterpret_cast<void*>(0x5150); }
void PEClosePrintJob(int16_t job) { Record("PEClosePrintJob " + Job(job)); }
// The same code for every job, whether or not a call has failed.
int16_t PEGetErrorCode(int16_t) { return 523; }

}  // extern "C"
