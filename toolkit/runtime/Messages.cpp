// Message routing, the debug log, fatal ends, the library list and the
// compiled-in resources of modules.
#include <dlfcn.h>
#include <fcntl.h>
#include <link.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <string>
#include <vector>

#include "platform/ui/Prompts.h"
#include "toolkit/runtime/Internal.h"
#include "toolkit/runtime/Secrets.h"

namespace {

// The size of g_message, g_resource and g_libraries alike. FormatMessage, Redact, LoadFormat and
// AppendList bound their writes by this constant, so an array given another size needs its own
// bound there.
constexpr int kBuf = 1024;
constexpr int32_t kTaskModal = 0x2000;

// Two independent bits: 1 shows the message box and 2 calls g_callback, so a value of 3 does both.
int32_t g_routing = 1;
int32_t (*g_callback)(void*, const char*, const char*, int32_t) = nullptr;
// One buffer for formatted messages. The next message overwrites it, so a pointer to this text
// holds only until another function here formats something.
char g_message[kBuf];
char g_resource[kBuf];
char g_libraries[kBuf];
// The entries of the library list with the module each came from (null for
// tk_add_library_version), so that an unloaded library's entry can go.
struct LibraryEntry {
    TK_MODULE module;
    std::string text;
};
// This and the resource table are never destroyed: libraries unload after the
// process's static objects are gone, and take their entries away then.
std::vector<LibraryEntry>& LibraryEntries() {
    static auto* entries = new std::vector<LibraryEntry>;
    return *entries;
}
char g_moduleDir[4096];
int g_debugFd = -1;
// This flag and the next are latches. The failures they record are reported through a message box,
// so without them each further log call would open another box.
bool g_debugCreateFailed = false;
bool g_debugWriteFailed = false;
int32_t g_switches[2] = {0, 0};

struct ModuleResources {
    // Entries are copied in by value. tk_load_resource hands out pointers into this vector, and
    // adding entries for the same module may move them.
    std::vector<TK_RESOURCE> entries;
};
std::map<TK_MODULE, ModuleResources>& Resources() {
    static auto* r = new std::map<TK_MODULE, ModuleResources>;
    return *r;
}

// A format pointer with one of these small values is a code, not an address: passing 2 formats the
// argument as "%s". Other values are returned unchanged as real format strings.
const char* FormatCode(const char* format) {
    switch (reinterpret_cast<uintptr_t>(format)) {
    case 0: return "%d";
    case 1: return "%ld";
    case 2: return "%s";
    case 3: return "%f";
    case 5: return "%x";
    case 6: return "%lx";
    default: return format;
    }
}

// Callers may pass a number below 0x10000 where a string pointer is expected, and it then names a
// string resource. A null pointer counts as id 0.
bool IsId(const char* p) { return reinterpret_cast<uintptr_t>(p) < 0x10000; }

// Formats into g_message for the callers below, which pass that buffer on to ShowMessage,
// FatalText or the log. The last byte is set to zero so that even a text filling the buffer is
// terminated.
void FormatMessage(TK_MODULE module, const char* format, va_list args) {
    tk_vsnprintf_res(module, g_message, kBuf, format, args);
    g_message[kBuf - 1] = 0;
}

// Secrets never reach the log.
void Redact(char* text) {
    // The masked text is a separate string, so snprintf does not read from the buffer it is
    // writing. The argument must point to a buffer of kBuf bytes.
    const std::string masked = tk::MaskSecrets(text);
    snprintf(text, kBuf, "%s", masked.c_str());
}

// The debug log lives in the user's state folder, which only its owner may
// write: no shared fallback, where another user could plant a link.
std::string DefaultDebugPath() {
    std::string dir;
    if (const char* s = getenv("XDG_STATE_HOME"); s && *s) {
        dir = s;
    } else if (const char* h = getenv("HOME"); h && *h) {
        // mkdir makes one level at a time, so .local has to come before .local/state. The results
        // are ignored because an existing folder also reports failure; the lstat check below
        // decides.
        mkdir((std::string(h) + "/.local").c_str(), 0700);
        dir = std::string(h) + "/.local/state";
    } else {
        return {};
    }
    mkdir(dir.c_str(), 0700);
    // lstat looks at the path itself, so a symbolic link fails the directory test. With the
    // effective user as owner, mode 0755 passes, 0775 passes only if the folder's group is the
    // effective group, and 0777 is refused.
    struct stat st{};
    // Writable by its owner alone (or the owner's own group, as user-private groups have it).
    if (lstat(dir.c_str(), &st) != 0 || !S_ISDIR(st.st_mode) || st.st_uid != geteuid() || (st.st_mode & 002) != 0 ||
        ((st.st_mode & 020) != 0 && st.st_gid != getegid()))
        return {};
    return dir + "/TKdebug";
}

// Runs at the first log call. O_TRUNC starts the log afresh, O_NOFOLLOW refuses a link as the last
// path component, and O_CLOEXEC keeps the descriptor out of programs started with exec. An empty
// path leaves g_debugFd at -1 and takes the failure branch.
bool OpenDebugFile() {
    if (g_debugCreateFailed) return false;
    const char* env = getenv("TKDEBUGFILE");
    std::string path = env && *env ? std::string(env) : DefaultDebugPath();
    if (!path.empty()) g_debugFd = open(path.c_str(), O_CREAT | O_TRUNC | O_WRONLY | O_CLOEXEC | O_NOFOLLOW, 0600);
    if (g_debugFd < 0) {
        // Set before the box is shown, so that a message callback which logs gets a plain failure
        // instead of coming back here.
        g_debugCreateFailed = true;
        tk_error_box(nullptr, "Cannot create debug file.");
        return false;
    }
    return true;
}

// The trace functions cut these names apart: the first two letters are printed as separate columns
// and the rest is the operation. "AlNEW" gives 'A', 'l' and "NEW", so a new name needs two leading
// letters.
const char* TraceName(int32_t kind) {
    switch (kind) {
    case 1: return "AlNEW";
    case 2: return "AlNEWLIST";
    case 3: return "RlRENEWLIST";
    case 4: return "AlALLOC";
    case 5: return "RlREALLOC";
    case 6: return "FlFREE";
    case 7: return "AlNEWH";
    case 8: return "AlNEWLISTH";
    case 9: return "RlRENEWLISTH";
    case 10: return "AlALLOCH";
    case 11: return "RlREALLOCH";
    case 12: return "AlLOCKH";
    case 13: return "FlUNLOCKH";
    case 14: return "FlFREEH";
    case 64: return "AiBITMAP";
    case 65: return "AiFONT";
    case 66: return "AiPEN";
    case 67: return "FiDELETE";
    case 68: return "AiBRUSH";
    case 69: return "AiGETDC";
    case 70: return "FiRELEASEDC";
    case 128: return "FfFCLOSE";
    case 129: return "AfFCREATE";
    case 130: return "AfFOPEN";
    default: return "xxBADTYPE";
    }
}

}  // namespace

namespace tk {

// The callback runs before the box. When both are enabled the box's answer replaces the
// callback's, and when neither runs the result is 0.
int32_t ShowMessage(void* owner, const char* text, const char* caption, int32_t style) {
    int32_t result = 0;
    if ((g_routing & 2) && g_callback) result = g_callback(owner, text, caption, style);
    // The mask keeps the low twelve bits, so kTaskModal (0x2000) is dropped for the box, while the
    // callback above gets the whole style.
    if (g_routing & 1) result = ui::prompts().MsgBox(text ? text : "", style & 0x0FFF, caption ? caption : "");
    return result;
}

// Does not return. The text is written and flushed first, so it is out before the box waits for an
// answer. Only routing bit 1 matters here; the callback is not called.
void FatalText(const char* text) {
    fprintf(stderr, "%s\n", text);
    fflush(stderr);
    // As the system's fatal application exit shows it.
    if (g_routing & 1) ui::prompts().MsgBox(text, ui::mb::Critical, "Application Error");
    abort();
}

void Fatal(const char* format, ...) {
    va_list ap;
    va_start(ap, format);
    FormatMessage(nullptr, format, ap);
    va_end(ap);
    FatalText(g_message);
}

// The first match wins, so an id registered twice for a module keeps its earlier text. The result
// is the entry's own data, not a copy.
const char* FindString(TK_MODULE module, uint32_t id) {
    auto it = Resources().find(module);
    if (it == Resources().end()) return nullptr;
    for (const TK_RESOURCE& r : it->second.entries)
        if (r.type == TK_RT_STRING && r.id == id) return r.data;
    return nullptr;
}

}  // namespace tk

// The handle is the base address at which the object holding the address is mapped. It serves as
// the key of the resource table, and FindModulePath compares it with segment addresses. An address
// in no loaded object gives null.
TK_MODULE tk_module_of(const void* address) {
    Dl_info info{};
    if (!address || !dladdr(address, &info)) return nullptr;
    return info.dli_fbase;
}

// Further calls for the same module append to its entries. Even a count of 0 creates the module's
// record, so a later removal then returns 1.
int32_t tk_add_module_resources(TK_MODULE module, const TK_RESOURCE* table, int32_t count) {
    auto& m = Resources()[module];
    for (int32_t i = 0; i < count; ++i) m.entries.push_back(table[i]);
    return 1;
}

// Drops all tables added for the module at once, and with them the entries that tk_load_resource
// pointers refer to.
int32_t tk_remove_module_resources(TK_MODULE module) { return Resources().erase(module) ? 1 : 0; }

// The size includes the terminator and the result does not: "Hello" with size 4 stores "Hel" and
// returns 3. An unknown id empties the buffer and returns 0, just as an empty string does.
int32_t tk_load_string(TK_MODULE module, uint32_t id, char* buffer, int32_t size) {
    if (!buffer || size < 1) return 0;
    const char* s = tk::FindString(module, id);
    if (!s) {
        buffer[0] = 0;
        return 0;
    }
    int32_t n = static_cast<int32_t>(strnlen(s, size - 1));
    memcpy(buffer, s, n);
    buffer[n] = 0;
    return n;
}

int32_t tk_message_value(void* owner, const char* caption, const char* format, ...) {
    va_list ap;
    va_start(ap, format);
    FormatMessage(nullptr, FormatCode(format), ap);
    va_end(ap);
    return tk::ShowMessage(owner, g_message, caption, kTaskModal);
}

int32_t tk_debug_file(const char* format, ...) {
    if (g_debugWriteFailed) return 0;
    // The file is opened before formatting, because a failed open shows a box whose text goes
    // through g_message too.
    if (g_debugFd < 0 && !OpenDebugFile()) return 0;
    va_list ap;
    va_start(ap, format);
    FormatMessage(nullptr, FormatCode(format), ap);
    va_end(ap);
    // Masking follows formatting so that it also covers what the arguments brought in.
    Redact(g_message);
    // At most 1021 characters are kept, which puts the line end at indexes 1021 and 1022, inside
    // the buffer. The '\r' replaces the terminator, so the write goes by count.
    size_t n = strnlen(g_message, kBuf - 3);
    g_message[n] = '\r';
    g_message[n + 1] = '\n';
    ssize_t w = write(g_debugFd, g_message, n + 2);
    // A partial write counts as a failure too. The latch is set before the box, so a callback that
    // logs returns at once.
    if (w < static_cast<ssize_t>(n + 2)) {
        g_debugWriteFailed = true;
        tk_error_box(nullptr, "tk_debug_file: Error writing to debug file.");
        return 0;
    }
    // The count includes the line end: "ok" returns 4.
    return static_cast<int32_t>(w);
}

int32_t tk_error_box(void* owner, const char* format, ...) {
    va_list ap;
    va_start(ap, format);
    // A null format prints the next argument as an integer.
    FormatMessage(nullptr, format ? format : "%d", ap);
    va_end(ap);
    return tk::ShowMessage(owner, g_message, "ERROR", kTaskModal);
}

int32_t tk_message_box(void* owner, const char* caption, const char* format, ...) {
    va_list ap;
    va_start(ap, format);
    FormatMessage(nullptr, format, ap);
    va_end(ap);
    return tk::ShowMessage(owner, g_message, caption, kTaskModal);
}

// An unknown id yields an empty string, since tk_load_string clears the buffer. The result lies in
// g_resource and lasts until the next load.
static const char* LoadFormat(TK_MODULE module, uint32_t id) {
    tk_load_string(module, id, g_resource, kBuf);
    return g_resource;
}

int32_t tk_error_box_res(void* owner, TK_MODULE module, uint32_t id, ...) {
    std::string format = LoadFormat(module, id);
    va_list ap;
    va_start(ap, id);
    FormatMessage(module, format.c_str(), ap);
    va_end(ap);
    return tk::ShowMessage(owner, g_message, "ERROR", kTaskModal);
}

int32_t tk_message_box_res(void* owner, TK_MODULE module, const char* caption, uint32_t id, ...) {
    // The format gets its own copy because loading the caption below may fill g_resource again.
    std::string format = LoadFormat(module, id);
    va_list ap;
    va_start(ap, id);
    FormatMessage(module, format.c_str(), ap);
    va_end(ap);
    // The caption now points into g_resource, so no other string may be loaded before ShowMessage
    // has used it.
    if (IsId(caption)) caption = LoadFormat(module, static_cast<uint32_t>(reinterpret_cast<uintptr_t>(caption)));
    return tk::ShowMessage(owner, g_message, caption, kTaskModal);
}

int32_t tk_message_box_res_style(void* owner, TK_MODULE module, int32_t style, const char* caption,
                                 const char* format, ...) {
    // Either an id or a real string is accepted, and both end up as a local copy. A null format is
    // treated as id 0 and so never reaches the std::string constructor.
    std::string fmt = IsId(format) ? std::string(LoadFormat(module, static_cast<uint32_t>(
                                                                       reinterpret_cast<uintptr_t>(format))))
                                   : std::string(format);
    va_list ap;
    va_start(ap, format);
    FormatMessage(module, fmt.c_str(), ap);
    va_end(ap);
    if (IsId(caption)) caption = LoadFormat(module, static_cast<uint32_t>(reinterpret_cast<uintptr_t>(caption)));
    return tk::ShowMessage(owner, g_message, caption, style);
}

int32_t tk_message_box_style(void* owner, int32_t style, const char* caption, const char* format, ...) {
    va_list ap;
    va_start(ap, format);
    FormatMessage(nullptr, format, ap);
    va_end(ap);
    return tk::ShowMessage(owner, g_message, caption, style);
}

// Only the function pointer is taken from the record, and only when its kind is 1 and bit 2 is
// set. Clearing bit 2 later leaves the callback stored, so setting the bit again with a null
// record brings it back.
void tk_set_message_routing(int32_t flags, const TK_MESSAGE_CALLBACK* record) {
    g_routing = flags;
    if (record && record->kind == 1 && (flags & 2)) g_callback = record->callback;
}

int32_t tk_get_message_routing(void) { return g_routing; }

// The message is formatted only when the condition is zero, and the process then ends in
// FatalText.
void tk_assert(int32_t condition, const char* format, ...) {
    if (condition) return;
    va_list ap;
    va_start(ap, format);
    FormatMessage(nullptr, format, ap);
    va_end(ap);
    tk::FatalText(g_message);
}

// Returns its argument, so it can wrap an allocation directly. A null pointer ends the process
// with a fixed text that needs no formatting.
void* tk_check_alloc(void* p) {
    if (!p) tk::FatalText("Memory Allocation Error.  Closing Application.");
    return p;
}

void* tk_check_pointer(void* p) { return tk_check_alloc(p); }

// Keeps g_libraries terminated by cutting what does not fit. With 1020 characters present and 10
// to add, n becomes 3 and the terminator lands on index 1023.
static void AppendList(const char* text, size_t n) {
    size_t len = strlen(g_libraries);
    if (len + n >= kBuf) n = kBuf - 1 - len;
    memcpy(g_libraries + len, text, n);
    g_libraries[len + n] = 0;
}

// The entry keeps its full text even if the joined list had to cut it, so a later rebuild can show
// more of it once others are gone. The text must be appended before it is moved away.
static void AddEntry(TK_MODULE module, std::string text) {
    if (g_libraries[0]) AppendList(", ", 2);
    AppendList(text.data(), text.size());
    LibraryEntries().push_back({module, std::move(text)});
}

// Builds "name version" from the module's LIBVERSIONS text, which must be null-terminated. The
// name starts after the first blank and loses any extension: "$Id: marlix 5.24 " gives "marlix
// 5.24", and "$Id: tools.c 1.2 " would give "tools 1.2".
int32_t tk_register_library(TK_MODULE module) {
    void* res = tk_load_resource(module, "LIBVERSIONS", TK_RT_RCDATA);
    if (!res) return 0;
    const char* p = static_cast<const char*>(tk_lock_resource(res));
    const char* s = tk_strchr(p, ' ');
    // Without a blank, s points at the terminator, so the loops below stop at once.
    s = s ? s + 1 : p + strlen(p);
    const char* e = s;
    while (*e && *e != '.' && *e != ' ') ++e;
    std::string entry(s, e - s);
    entry += ' ';
    if (*e == '.') {
        while (*e && *e != ' ') ++e;
    }
    if (*e == ' ') ++e;
    const char* v = e;
    while (*v && *v != ' ') ++v;
    entry.append(e, v - e);
    tk_unlock_resource(res);
    tk_free_resource(res);
    AddEntry(module, std::move(entry));
    return 1;
}

int32_t tk_unregister_library(TK_MODULE module) {
    // Null marks the entries made by tk_add_library_version, so accepting it here would remove all
    // of those.
    if (!module) return 0;
    auto& entries = LibraryEntries();
    const size_t before = entries.size();
    std::erase_if(entries, [module](const LibraryEntry& e) { return e.module == module; });
    if (entries.size() == before) return 0;
    // The list is rebuilt as the remaining entries made it, cut where it was cut.
    g_libraries[0] = 0;
    // AddEntry appends to the same vector, so the remaining entries are first swapped out and then
    // added again in their old order.
    std::vector<LibraryEntry> kept;
    kept.swap(entries);
    for (LibraryEntry& e : kept) AddEntry(e.module, std::move(e.text));
    return 1;
}

int32_t tk_add_library_version(const char* name, const char* version) {
    AddEntry(nullptr, std::string(name) + ' ' + version);
    return 1;
}

// No size is passed, so the buffer must have room for kBuf bytes, the longest list with its
// terminator.
int32_t tk_get_library_versions(char* buffer) {
    strcpy(buffer, g_libraries);
    return 1;
}

// The result points into the module's table and holds until entries are added or removed for that
// module. A null name is refused, so id 0 cannot be looked up here.
void* tk_load_resource(TK_MODULE module, const char* name, int32_t type) {
    auto it = Resources().find(module);
    if (it == Resources().end() || !name) return nullptr;
    for (TK_RESOURCE& r : it->second.entries) {
        if (r.type != type) continue;
        // A numeric id matches only entries without a name; a string matches only named ones, with
        // case respected.
        if (IsId(name) ? !r.name && r.id == reinterpret_cast<uintptr_t>(name) : r.name && strcmp(r.name, name) == 0)
            return &r;
    }
    return nullptr;
}

// Hands out the entry's data without copying. The entry stays with the table, so the unlock and
// free calls below release nothing.
void* tk_lock_resource(void* resource) {
    return resource ? const_cast<char*>(static_cast<TK_RESOURCE*>(resource)->data) : nullptr;
}
int32_t tk_unlock_resource(void*) { return 1; }
int32_t tk_free_resource(void* resource) { return resource ? 1 : 0; }

// n does not count the terminator, so dest needs n + 1 bytes. With n = 3, "ab" followed by a zero
// byte returns the position after that zero, ready for the next packed field.
const char* tk_unpack_string(char* dest, int32_t n, const char* source) {
    if (n < 0 || !source) return source;
    int32_t i = 0;
    while (i < n && source[i]) {
        dest[i] = source[i];
        ++i;
    }
    dest[i] = 0;
    return source + i + 1;  // one past the character that stopped the copy
}

const char* tk_unpack_bytes(void* dest, int32_t n, const char* source) {
    if (n < 1 || !source) return source;
    memcpy(dest, source, n);
    return source + n;
}

// Returns the new handle whether or not tracing is on, so the call can wrap an allocation in an
// expression.
uint16_t tk_trace_alloc(int32_t kind, uint16_t oldHandle, uint16_t newHandle, const char* file, int32_t line,
                        int32_t enabled) {
    if (!enabled) return newHandle;
    const char* name = TraceName(kind);
    tk_debug_file(":%c:%-15s%5d %c %-12s%9X%9X", name[1], file, line, name[0], name + 2,
                  static_cast<uint32_t>(oldHandle), static_cast<uint32_t>(newHandle));
    return newHandle;
}

uint32_t tk_trace_global_alloc(int32_t kind, uint32_t oldHandle, uint32_t newHandle, const char* file,
                               int32_t line, int32_t enabled) {
    if (!enabled) return newHandle;
    const char* name = TraceName(kind);
    tk_debug_file(":g:%-13s%5d %c G%-11s%9lX%9lX", file, line, name[0], name + 2, oldHandle, newHandle);
    return newHandle;
}

// dl_iterate_phdr calls this for each loaded object. The segment at file offset 0 is mapped at the
// object's base, the address tk_module_of returns. Returning 1 stops the walk.
static int FindModulePath(struct dl_phdr_info* info, size_t, void* data) {
    auto* want = static_cast<std::pair<TK_MODULE, std::string>*>(data);
    const ElfW(Phdr)* ph = info->dlpi_phdr;
    for (int i = 0; i < info->dlpi_phnum; ++i) {
        if (ph[i].p_type == PT_LOAD && ph[i].p_offset == 0) {
            if (reinterpret_cast<void*>(info->dlpi_addr + ph[i].p_vaddr) == want->first) {
                want->second = info->dlpi_name;
                return 1;
            }
        }
    }
    return 0;
}

const char* tk_module_dir(TK_MODULE module) {
    std::string path;
    std::pair<TK_MODULE, std::string> want{module, {}};
    if (module) dl_iterate_phdr(FindModulePath, &want);
    path = want.second;
    // Reached for a null or unmatched module, and for the main program, whose entry has an empty
    // name. The path of the executable is used instead.
    if (path.empty()) {
        char exe[4096];
        // readlink adds no terminator, so the path is taken by its length.
        ssize_t n = readlink("/proc/self/exe", exe, sizeof exe - 1);
        if (n > 0) path.assign(exe, n);
    }
    snprintf(g_moduleDir, sizeof g_moduleDir, "%s", path.c_str());
    // "/opt/app/lib.so" becomes "/opt/app"; a path without a slash stays whole. The result is a
    // static buffer that the next call overwrites.
    if (char* slash = strrchr(g_moduleDir, '/')) *slash = 0;
    return g_moduleDir;
}

const char* tk_instance_dir(TK_MODULE module) { return tk_module_dir(module); }

void wl_use_font_metrics(int32_t) { g_switches[0] = 1; }
void wl_use_create_notice(int32_t) { g_switches[1] = 1; }
int32_t wl_get_switches(int32_t* first, int32_t* second) {
    *first = g_switches[0];
    *second = g_switches[1];
    return 1;
}
int32_t tk_init_module(int32_t) { return 1; }
void tk_reserved_90(int32_t) {}
void tk_reserved_91(int32_t) {}
void wl_reserved_455(int32_t) {}
void wl_reserved_456(int32_t) {}

// ---- load and unload ----------------------------------------------------------------

namespace {

const TK_RESOURCE kOwnResources[] = {
    {TK_RT_RCDATA, 0, "LIBVERSIONS", "$Id: marlix 5.24 ", -1},
};

TK_MODULE g_self = nullptr;
// Plain zero-filled storage, usable by load steps without waiting for a constructor.
char g_loadSteps[256];

// Runs when the library is loaded. g_self has to be set first because it is the key for the
// resources, and these must be in the table before tk_register_library looks for LIBVERSIONS.
__attribute__((constructor)) void LibraryLoad() {
    g_self = tk_module_of(reinterpret_cast<const void*>(&tk_library_module));
    tk::NoteLoadStep("load 1");
    tk_add_module_resources(g_self, kOwnResources, 1);
    tk_register_library(g_self);
    tk::NoteLoadStep("load 2");
    // Every library of the program is mapped before any load runs, and the
    // window steps touch no C++ object, so they run here in their place.
    if (auto steps = reinterpret_cast<void (*)()>(dlsym(RTLD_DEFAULT, "tk_window_load_steps"))) steps();
    // Comes after the window steps, so any switch they turned on is cleared again.
    g_switches[0] = g_switches[1] = 0;
    tk::NoteLoadStep("load 6");
}

}  // namespace

// Joins the steps with ", ". Once the buffer is full, snprintf has room for the terminator alone
// and further steps are dropped.
void tk::NoteLoadStep(const char* step) {
    size_t n = strlen(g_loadSteps);
    snprintf(g_loadSteps + n, sizeof g_loadSteps - n, "%s%s", n ? ", " : "", step);
}

const char* tk::LoadSteps() { return g_loadSteps; }

TK_MODULE tk_library_module(void) { return g_self; }
