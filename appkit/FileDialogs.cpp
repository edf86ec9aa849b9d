// The Open and Save As dialogs, asked through the prompts service so that tests
// answer them. Names come back as chosen: Linux names are case-sensitive.
#include <cstdarg>
#include <cstring>
#include <string>
#include <utility>
#include <vector>

#include "appkit/ControlsInternal.h"
#include "appkit/al.h"
#include "platform/ui/Prompts.h"

namespace {

constexpr size_t kSelectLimit = 2047;  // characters of a select result
constexpr size_t kNameLimit = 255;     // characters of a save-as name

// Pairs of NUL-terminated description and pattern, ended by an empty string.
std::string FilterFromPairs(const char* pairs) {
    std::string out;
    for (const char* p = pairs; p && *p;) {
        const char* pattern = p + strlen(p) + 1;
        if (!out.empty()) out.push_back('|');
        out.append(p);
        out.push_back('|');
        out.append(pattern);
        if (!*pattern) break;
        p = pattern + strlen(pattern) + 1;
    }
    return out;
}

std::string BaseName(const std::string& path) {
    size_t slash = path.find_last_of('/');
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

std::string DirName(const std::string& path) {
    size_t slash = path.find_last_of('/');
    return slash == std::string::npos ? std::string(".") : slash == 0 ? std::string("/") : path.substr(0, slash);
}

// What a call keeps for its dialog's hook: only one file dialog is open at a time.
struct Block {
    Block(HWND o, int32_t f, const char* t, char* r) : owner(o), flags(f), title(t), result(r) {}
    HWND owner;
    int32_t flags;
    const char* title;
    char* result;
    int32_t extra[4] = {0, 0, 0, 0};  // the first is the help message id
};
Block* g_block = nullptr;

// Centres the dialog on its owner when it starts; keeps it on the screen once
// more at its first move; sends the help message id to the owner, with the
// dialog, when Help is pressed (where the flags asked for the button).
LRESULT Hook(HWND dialog, uint32_t message, WPARAM wParam) {
    if (!g_block) return 0;
    if (message == WM_INITDIALOG) {
        wl_place_window(dialog, g_block->owner, 50, 50, -1, -1, 1, WL_PL_PERCENT | WL_PL_HCENTRE | WL_PL_VMIDDLE);
        wl_keep_on_screen(dialog);
    } else if (message == WM_MOVE) {
        wl_keep_on_screen(dialog);
    } else if (message == WM_COMMAND && wParam == AL_FD_HELP && (g_block->flags & 0x10) && g_block->owner) {
        wl_send_message(g_block->owner, static_cast<uint32_t>(g_block->extra[0]), reinterpret_cast<WPARAM>(dialog), 0);
    }
    return 0;
}

// Asks the prompts service with the hook attached for the call's lifetime.
ui::FileDialogResult Ask(ui::FileDialogRequest& q, Block& block, WL_WNDPROC hook) {
    q.helpButton = (block.flags & 0x10) != 0;
    q.onEvent = [hook](void* dialog, ui::FileDialogEvent event) {
        switch (event) {
        case ui::FileDialogEvent::Shown: hook(static_cast<HWND>(dialog), WM_INITDIALOG, 0, 0); break;
        case ui::FileDialogEvent::Moved: hook(static_cast<HWND>(dialog), WM_MOVE, 0, 0); break;
        case ui::FileDialogEvent::Help: hook(static_cast<HWND>(dialog), WM_COMMAND, AL_FD_HELP, 0); break;
        }
    };
    struct Current {
        Block* before;
        explicit Current(Block& b) : before(std::exchange(g_block, &b)) {}
        ~Current() { g_block = before; }
    } current(block);
    return ui::prompts().FileDialog(q);
}

}  // namespace

LRESULT al_file_select_hook(HWND dialog, uint32_t message, WPARAM wParam, LPARAM) {
    return Hook(dialog, message, wParam);
}

LRESULT al_file_save_as_hook(HWND dialog, uint32_t message, WPARAM wParam, LPARAM) {
    return Hook(dialog, message, wParam);
}

namespace alc {

ui::FileDialogRequest SelectRequest(const char* title, const char* spec, int32_t flags) {
    ui::FileDialogRequest q;
    q.title = title ? title : "";
    q.fileMustExist = true;
    q.multiSelect = (flags & 0x1000) != 0;
    q.filterIndex = 1;
    q.initDir = std::string(1, '.');
    if (flags & 0x80) {
        q.filter = FilterFromPairs(spec);
    } else {
        std::string s = spec ? spec : "";
        size_t cut = s.find_last_of("/\\");
        if (cut != std::string::npos) q.initDir = s.substr(0, cut);
        std::string pattern = cut == std::string::npos ? s : s.substr(cut + 1);
        for (char& c : pattern)
            if (c == ',') c = ';';
        q.filter = "Files|";
        q.filter += pattern;
    }
    return q;
}

}  // namespace alc

int32_t al_file_select(HWND owner, const char* title, const char* spec, char* result, int32_t flags, ...) {
    Block block(owner, flags, title, result);
    va_list ap;
    va_start(ap, flags);
    int extras = (flags & 0x2) ? 3 : (flags & 0x10) ? 1 : 0;
    if (flags & 0x4) ++extras;
    for (int i = 0; i < extras; ++i) block.extra[i] = va_arg(ap, int32_t);
    va_end(ap);
    ui::FileDialogRequest q = alc::SelectRequest(title, spec, flags);
    for (;;) {
        ui::FileDialogResult a = Ask(q, block, al_file_select_hook);
        if (a.cancelled || a.files.empty()) return 0;
        // One name: the path or the name alone; several: the folder, then each name.
        std::vector<std::string> parts;
        if (a.files.size() == 1) {
            parts.push_back((flags & 0x20) ? a.files[0] : BaseName(a.files[0]));
        } else {
            parts.push_back(DirName(a.files[0]));
            for (const std::string& f : a.files) parts.push_back(BaseName(f));
        }
        size_t total = 0;
        for (const std::string& p : parts) total += p.size() + 1;
        if (total + 1 > kSelectLimit + 1) {
            tk_error_box_res(owner, al_library_module(), alc::kStrNamesTooLong);
            continue;
        }
        if (!result) return 1;
        char* out = result;
        for (const std::string& p : parts) {
            memcpy(out, p.c_str(), p.size() + 1);
            out += p.size() + 1;
        }
        *out = '\0';
        return 1;
    }
}

int32_t al_file_save_as(HWND owner, const char* title, const char* filter, const char* initialDir, char* name,
                        int32_t flags, ...) {
    Block block(owner, flags, title, name);
    va_list ap;
    va_start(ap, flags);
    if (flags & 0x10) block.extra[0] = va_arg(ap, int32_t);
    const char* extension = (flags & 0x400) ? va_arg(ap, const char*) : nullptr;
    va_end(ap);
    ui::FileDialogRequest q;
    q.save = true;
    q.title = title ? title : "";
    q.filter = FilterFromPairs(filter);
    q.filterIndex = 1;
    q.initDir = initialDir ? initialDir : "";
    q.fileName = name ? name : "";
    if (extension) q.defaultExt = extension;
    q.overwritePrompt = (flags & 0x100) != 0;
    ui::FileDialogResult a = Ask(q, block, al_file_save_as_hook);
    if (a.cancelled || a.files.empty() || a.files[0].empty()) return 0;
    std::string chosen = (flags & 0x200) ? BaseName(a.files[0]) : a.files[0];
    if (chosen.size() > kNameLimit) {
        // Cut, the name would point at another file.
        tk_error_box_res(owner, al_library_module(), alc::kStrNameTooLong, static_cast<int>(kNameLimit));
        return 0;
    }
    if (name) memcpy(name, chosen.c_str(), chosen.size() + 1);
    return 1;
}
