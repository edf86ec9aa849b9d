/*
 * Decides which Prompts object answers the program's dialogs, and works out message-box answers
 * from the style bits. A lookup tries the installed service, then the desktop source, then a
 * built-in object that answers without showing anything.
 */
#include "platform/ui/Prompts.h"

#include "platform/oleaut/RuntimeError.h"

namespace ui {
namespace {

// Without a GUI every prompt takes its default or cancel answer.
class DefaultPrompts final : public Prompts {
public:
    int MsgBox(const std::string&, int style, const std::string&) override {
        return msgBoxDefaultAnswer(style);
    }
    std::string InputBox(const std::string&, const std::string&, const std::string&) override {
        return {};
    }
    FileDialogResult FileDialog(const FileDialogRequest& request) override {
        if (request.cancelError) throw RuntimeError(vberr::DialogCancel, "Cancel was selected.");
        // The result starts out as cancelled with no files, so only the filter index is filled in.
        FileDialogResult r;
        r.filterIndex = request.filterIndex;
        return r;
    }
    std::string BrowseForFolder(const std::string&) override { return {}; }
    bool ChooseColor(uint32_t&, const std::string&) override { return false; }
    bool ChooseFont(FontSpec&) override { return false; }
    bool ChoosePrinter(PrinterRequest& r) override {
        if (r.cancelError) throw RuntimeError(vberr::DialogCancel);
        return false;
    }
    bool PrinterSettings(PrinterSettingsRequest&) override { return false; }
    void Beep() override {}
};

DefaultPrompts g_default;
Prompts* g_current = nullptr;
DesktopPrompts g_desktop = nullptr;
std::string g_title = "Kestrabel";

}  // namespace

Prompts& prompts() {
    if (g_current) return *g_current;
    // The source is asked anew on each call that gets here, so a GUI that starts later is picked
    // up.
    if (Prompts* desktop = g_desktop ? g_desktop() : nullptr) return *desktop;
    return g_default;
}
void setPrompts(Prompts* p) { g_current = p; }
Prompts* installedPrompts() { return g_current; }
void setDesktopPrompts(DesktopPrompts source) { g_desktop = source; }
Prompts& headlessPrompts() { return g_default; }

const std::string& applicationTitle() { return g_title; }
void setApplicationTitle(const std::string& title) { g_title = title; }

std::vector<int> msgBoxAnswers(int style) {
    // The low three bits choose the buttons: 36 is 4 + 32, so Yes and No. The values 0, 6 and 7
    // give OK alone.
    switch (style & 7) {
    case mb::OKCancel: return {mb::OK, mb::Cancel};
    case mb::AbortRetryIgnore: return {mb::Abort, mb::Retry, mb::Ignore};
    case mb::YesNoCancel: return {mb::Yes, mb::No, mb::Cancel};
    case mb::YesNo: return {mb::Yes, mb::No};
    case mb::RetryCancel: return {mb::Retry, mb::Cancel};
    default: return {mb::OK};
    }
}

int msgBoxDefaultAnswer(int style) {
    auto answers = msgBoxAnswers(style);
    // Bits 8 to 11 hold the default button, counted from 0: 259 is 3 + 256, giving 1 and so No. A
    // number past the buttons falls back to the first, as 513 does with OK and Cancel.
    size_t which = static_cast<size_t>((style & 0xF00) >> 8);
    if (which >= answers.size()) which = 0;
    return answers[which];
}

}  // namespace ui
