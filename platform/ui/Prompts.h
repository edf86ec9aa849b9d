#pragma once
// Every modal prompt of the program goes through one Prompts service, so that
// tests can answer them. The Qt implementation shows real dialogs; the
// scripted double (ScriptedPrompts.h) answers from a script and records.
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

namespace ui {

// Message-box style bits, as the classic MsgBox takes them.
namespace mb {
constexpr int OKOnly = 0, OKCancel = 1, AbortRetryIgnore = 2, YesNoCancel = 3, YesNo = 4,
              RetryCancel = 5;
constexpr int Critical = 16, Question = 32, Exclamation = 48, Information = 64;
constexpr int DefaultButton1 = 0, DefaultButton2 = 256, DefaultButton3 = 512;
// Answers.
constexpr int OK = 1, Cancel = 2, Abort = 3, Retry = 4, Ignore = 5, Yes = 6, No = 7;
}

// What a file dialog tells the caller while it is open.
enum class FileDialogEvent { Shown, Help, Moved };

struct FileDialogRequest {
    bool save = false;
    std::string title;
    std::string filter;        // "desc|pattern|desc|pattern"
    int filterIndex = 1;       // 1-based
    std::string initDir;
    std::string fileName;
    std::string defaultExt;
    bool multiSelect = false;
    bool overwritePrompt = false;
    bool fileMustExist = false;
    bool allowNewName = false;  // an open dialog also takes a name that does not exist yet
    bool cancelError = false;  // cancel raises RuntimeError 32755
    bool helpButton = false;   // a Help button, which leaves the dialog open
    // Told with the dialog's window (QWidget*) once it shows, each time Help is
    // pressed, and the first time it moves after it shows (not by its own
    // placing at Shown); the scripted prompts tell Help and Moved only, with
    // stand-in windows.
    std::function<void(void* dialog, FileDialogEvent event)> onEvent;
};

struct FileDialogResult {
    bool cancelled = true;
    std::vector<std::string> files;
    int filterIndex = 1;
};

// The printer dialog: what it offers, and the printer the user chose.
struct PrinterRequest {
    std::string title = "Print";
    bool allowSelection = false;   // offer "Selection" as the range, preselected
    bool cancelError = false;      // cancel raises RuntimeError 32755
    // Results.
    std::string printerName;       // empty: the default printer; "Print to PDF": a PDF file, not yet named
    std::string outputFile;        // set when printing to a file
    bool printSelection = false;
    int copies = 1;
};

// A printer's own settings dialog, for the printer named. The settings go in as
// the printer's record holds them and come back as the user left them; the
// dialog offers only what the printer offers.
struct PaperChoice {
    std::string key;   // as the desktop keys page sizes ("A4", "Letter")
    std::string name;  // as the user reads it ("US Letter")
};
struct PrinterSettingsRequest {
    std::string title;
    std::string printerName;
    std::vector<PaperChoice> papers;  // empty: no paper choice
    std::vector<int> duplexModes;     // offered, of the codes below; empty: no two-sided choice
    // In and out.
    bool landscape = false;
    std::string paper;  // a key of papers
    int copies = 1;
    int duplex = 1;  // 1 one-sided, 2 long edge, 3 short edge
};

// No colour: a colour dialog given it starts on its own start colour.
constexpr uint32_t kNoColor = 0xFFFFFFFFu;

struct FontSpec {
    std::string name = "MS Sans Serif";
    double size = 8.25;
    bool bold = false, italic = false, underline = false, strikethrough = false;
};

// A font dialog: its title (empty: the desktop's own), the font it starts on
// and, when offered, a colour choice beside the font.
struct FontRequest {
    std::string title;
    FontSpec font;            // in and out
    bool offerColor = false;
    uint32_t color = 0;       // 0x00BBGGRR, in and out; without the choice it comes back as given
};

class Prompts {
public:
    virtual ~Prompts() = default;
    // Returns one of mb::OK ... mb::No. An empty title means the application title.
    virtual int MsgBox(const std::string& prompt, int style = mb::OKOnly,
                       const std::string& title = {}) = 0;
    // Cancel gives "".
    virtual std::string InputBox(const std::string& prompt, const std::string& title = {},
                                 const std::string& defaultText = {}) = 0;
    // As InputBox, telling Cancel (false) from an empty answer (true with "").
    virtual bool InputText(const std::string& prompt, const std::string& title, const std::string& defaultText,
                           std::string& answer) {
        answer = InputBox(prompt, title, defaultText);
        return !answer.empty();
    }
    // An input box whose text shows in `font`, with a "Set Font..." button
    // through which the user changes it. OK writes the font, changed or not,
    // back into `font`; Cancel (false, answer "") leaves it as given.
    virtual bool InputTextWithFont(const std::string& prompt, const std::string& title,
                                   const std::string& defaultText, std::string& answer, FontSpec& font) {
        (void)font;
        return InputText(prompt, title, defaultText, answer);
    }
    // With cancelError set a cancel throws RuntimeError(32755).
    virtual FileDialogResult FileDialog(const FileDialogRequest& request) = 0;
    // The chosen folder, "" when cancelled.
    virtual std::string BrowseForFolder(const std::string& prompt) = 0;
    // Colour as 0x00BBGGRR, in (where the dialog starts; kNoColor: on the
    // dialog's own start colour) and out; false when cancelled. An empty title
    // is the desktop's own.
    virtual bool ChooseColor(uint32_t& color, const std::string& title) = 0;
    bool ChooseColor(uint32_t& color) { return ChooseColor(color, {}); }
    virtual bool ChooseFont(FontSpec& font) = 0;
    // False when cancelled (the request is then as given).
    virtual bool FontDialog(FontRequest& request) { return ChooseFont(request.font); }
    // False when cancelled (or RuntimeError 32755 with cancelError).
    virtual bool ChoosePrinter(PrinterRequest& request) = 0;
    bool ChoosePrinter() {
        PrinterRequest r;
        return ChoosePrinter(r);
    }
    // False when cancelled (the request's settings are then as given).
    virtual bool PrinterSettings(PrinterSettingsRequest& request) = 0;
    virtual void Beep() = 0;
};

// The service in force: the one installed, else the desktop's where a library
// offers them and a GUI runs (the Qt dialogs), else a Prompts that answers
// every question with its cancel/default answer.
Prompts& prompts();
// Installs a service (not owned); nullptr restores the default.
void setPrompts(Prompts* p);
// The service installed; null where the default serves.
Prompts* installedPrompts();
// The desktop's prompts where none is installed: the function answers them,
// or null where no GUI runs (then the headless ones serve).
using DesktopPrompts = Prompts* (*)();
void setDesktopPrompts(DesktopPrompts source);
// The default: every prompt takes its default or cancel answer (a program run
// without anyone to answer, such as a test driving it as a process).
Prompts& headlessPrompts();

// The title used where a message box has none.
const std::string& applicationTitle();
void setApplicationTitle(const std::string& title);

// The answers a message-box style offers, in button order, and the answer of
// its default button.
std::vector<int> msgBoxAnswers(int style);
int msgBoxDefaultAnswer(int style);

}  // namespace ui
