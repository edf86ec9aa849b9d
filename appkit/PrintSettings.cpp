// The process's print settings: kept in the current-user hive or in a caller's
// file, and the current printer they choose.
#include <cstring>

#include "appkit/PrintPages.h"
#include "appkit/alprint.h"

namespace {

// Holds the one settings record of the process and the printer chosen from it. The record passes
// to and from the registry or a caller's file, and other code edits it directly through
// al_get_print_settings. al_current_printer picks a printer at first need and keeps it, so a
// changed device name counts only after that printer is freed or replaced.
al_print_settings g_settings = {0, 1, 1, 0, 0, 1, 1, 0, {0}, 1};
// Owned here: callers of al_current_printer must not free it.
TK_PRINTER* g_current = nullptr;

constexpr int32_t kMachine = 0x8, kUser = 0x10;

// One 16-bit setting through a 32-bit registry value.
bool Word(TK_HKEY key, int32_t flags, const char* name, int16_t& value) {
    // The registry call takes a 32-bit value, so the setting passes through a wider copy and stays
    // unchanged on failure.
    int32_t wide = value;
    if (!tk_reg_dword(key, flags, name, &wide)) return false;
    value = static_cast<int16_t>(wide);
    return true;
}

// group points to the first of four consecutive 16-bit fields, so fit, maxrows, maxcols and
// printlater must stay adjacent and in this order in al_print_settings. The first failure skips
// the rest.
bool Group(TK_HKEY parent, int32_t flags, const char* name, int16_t* group) {
    TK_HKEY key = tk_reg_open_path(parent, flags, name);
    if (!key) return false;
    bool ok = Word(key, flags, "fit", group[0]) && Word(key, flags, "maxrows", group[1]) &&
              Word(key, flags, "maxcols", group[2]) && Word(key, flags, "printlater", group[3]);
    tk_reg_close(key);
    return ok;
}

// Runs when the library is unloaded or the process ends, and frees a printer still held.
__attribute__((destructor)) void FreeAtUnload() { al_current_printer_free(); }

}  // namespace

al_print_settings* al_get_print_settings(int32_t) { return &g_settings; }

int32_t al_print_settings_registry(int32_t flags, const char* application) {
    // With neither flag given both are set, and the machine flag is then dropped: 0 becomes 0x18,
    // then 0x10. The machine flag alone returns 1 without touching the registry.
    if (!(flags & (kMachine | kUser))) flags |= kMachine | kUser;
    if (!(flags & kUser)) return 1;  // only the current user's settings are kept
    flags &= ~kMachine;
    TK_HKEY app = tk_reg_open_app(flags, application);
    if (!app) return 0;
    bool ok = false;
    if (TK_HKEY appl = tk_reg_open_path(app, flags, "ZQAppl")) {
        ok = tk_reg_dword(appl, flags, "landscape", &g_settings.landscape);
        if (ok) {
            // Terminated before and after the call, so the name always ends inside its buffer.
            g_settings.device[sizeof g_settings.device - 1] = 0;
            ok = tk_reg_string(appl, flags, "device", g_settings.device, sizeof g_settings.device);
            g_settings.device[sizeof g_settings.device - 1] = 0;
        }
        ok = ok && Group(appl, flags, "Report", &g_settings.report_fit);
        ok = ok && Group(appl, flags, "Table", &g_settings.table_fit);
        tk_reg_close(appl);
    }
    tk_reg_close(app);
    return ok ? 1 : 0;
}

int32_t al_print_settings_write(TK_MODULE, TK_FILE file) {
    // The lambda only supplies the file access; WritePrintSettings decides what is written and in
    // which order.
    return al::WritePrintSettings(g_settings, [file](const void* data, int32_t length) {
               return tk_file_write_all(data, length, file) == 1;
           })
               ? 1
               : 0;
}

int32_t al_print_settings_read(TK_MODULE, TK_FILE file) {
    return al::ReadPrintSettings(g_settings, [file](void* buffer, int32_t length) {
               return tk_file_read_all(buffer, length, file) == 1;
           })
               ? 1
               : 0;
}

TK_PRINTER* al_current_printer(void) {
    if (!g_current) {
        // The device named in the settings comes first, and the general choice is used only when
        // that name is empty or not found.
        if (g_settings.device[0]) g_current = tk_printer_find(g_settings.device, 0);
        if (!g_current) g_current = tk_printer_get(-1, 0);
    }
    // Applied on each call, so a changed landscape setting also reaches a printer that was chosen
    // earlier.
    if (g_current)
        tk_printer_set_orientation(g_current, g_settings.landscape ? TK_DMORIENT_LANDSCAPE : TK_DMORIENT_PORTRAIT);
    return g_current;
}

void al::SetCurrentPrinter(TK_PRINTER* printer) {
    // The comparison keeps a printer from being freed when it is set again.
    if (g_current && g_current != printer) tk_printer_free(g_current);
    g_current = printer;
}

void al_current_printer_free(void) {
    if (g_current) tk_printer_free(g_current);
    // Cleared so that the call at unload does not free it twice and a later al_current_printer
    // chooses afresh.
    g_current = nullptr;
}
