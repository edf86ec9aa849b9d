#pragma once
// A Prompts for tests: answers come from a queue filled beforehand, and every
// prompt shown is recorded so a test can assert on its texts.
//
// Answers are taken in order and must match the kind of prompt asked; a prompt
// without a matching answer throws std::logic_error, so an unexpected prompt
// fails the test. A message box whose only button is OK needs no answer (a
// scripted OK is taken when it is next in the queue). A file dialog's request is
// recorded whole (filter, allowNewName ...); scripted names are not checked
// against the disk, so a test asserts on the request what the real dialog enforces.
#include <cstdint>
#include <deque>
#include <functional>
#include <string>
#include <vector>

#include "platform/ui/Prompts.h"

namespace ui {

class ScriptedPrompts : public Prompts {
public:
    enum class Kind { MsgBox, InputBox, FileDialog, Folder, Color, Font, Printer, PrinterSettings, Beep };

    struct Shown {
        Kind kind = Kind::MsgBox;
        std::string text;   // prompt text (message, input prompt, dialog title)
        std::string title;  // window title as shown (the application title when none was given)
        int style = 0;      // message-box style
        std::string defaultText;   // input box
        bool fontChange = false;   // input box: offers "Set Font..."
        FontSpec font;             // input box with "Set Font...": the font it opened with
        FileDialogRequest request;  // file dialog
        PrinterRequest printer;     // printer dialog, as asked
        PrinterSettingsRequest printerSettings;  // a printer's own settings dialog, as asked
        uint32_t color = 0;         // colour dialog: the colour it starts on; font dialog: its colour
        bool colorChoice = false;   // font dialog: offers a colour
    };

    // Installs itself as the prompts service for its lifetime.
    ScriptedPrompts();
    ~ScriptedPrompts() override;
    ScriptedPrompts(const ScriptedPrompts&) = delete;
    ScriptedPrompts& operator=(const ScriptedPrompts&) = delete;

    // Script.
    void answerMsgBox(int answer);
    // An input box's answer; InputBox takes "" as Cancel, InputText as an empty answer.
    void answerInput(const std::string& text);
    void cancelInput();
    // The user presses the input box's "Set Font..." before the answer that
    // follows; the font dialog it opens takes the next answer (answerFont or
    // cancelFont). A box without the button fails with std::logic_error.
    void pressSetFont();
    void answerFiles(const std::vector<std::string>& files, int filterIndex = 1);
    void cancelFileDialog();
    // The user presses the file dialog's Help button before the answer that
    // follows; a dialog without one fails with std::logic_error.
    void pressHelp();
    // The user moves the file dialog before the answer that follows; `window`
    // (a window the test has placed) stands for the dialog in the notice. Only
    // a dialog's first move is told, as Moved.
    void moveFileDialog(void* window);
    void answerFolder(const std::string& folder);  // "" stands for Cancel
    void answerColor(uint32_t color);
    void cancelColor();
    void answerFont(const FontSpec& font);
    // A font dialog's answer with the colour chosen in it (kept only where
    // the dialog offers a colour).
    void answerFont(const FontSpec& font, uint32_t color);
    void cancelFont();
    void answerPrinter(bool ok);
    // The printer chosen: its name and whether the selection is to be printed.
    void answerPrinter(const std::string& printerName, bool printSelection);
    // The user chose to print into a file (a PDF).
    void answerPrinterToFile(const std::string& outputFile, bool printSelection);
    // OK in a printer's own settings dialog, after `choose` has changed the
    // settings as the user would.
    void answerPrinterSettings(std::function<void(PrinterSettingsRequest&)> choose);
    void cancelPrinterSettings();

    // What was shown, in order.
    const std::vector<Shown>& shown() const { return shown_; }
    std::vector<std::string> texts() const;
    const Shown& last() const;
    int count(Kind kind) const;
    size_t pendingAnswers() const { return answers_.size(); }
    void clear();

    int MsgBox(const std::string& prompt, int style, const std::string& title) override;
    std::string InputBox(const std::string& prompt, const std::string& title,
                         const std::string& defaultText) override;
    bool InputText(const std::string& prompt, const std::string& title, const std::string& defaultText,
                   std::string& answer) override;
    bool InputTextWithFont(const std::string& prompt, const std::string& title, const std::string& defaultText,
                           std::string& answer, FontSpec& font) override;
    FileDialogResult FileDialog(const FileDialogRequest& request) override;
    std::string BrowseForFolder(const std::string& prompt) override;
    using Prompts::ChooseColor;
    bool ChooseColor(uint32_t& color, const std::string& title) override;
    bool ChooseFont(FontSpec& font) override;
    bool FontDialog(FontRequest& request) override;
    using Prompts::ChoosePrinter;
    bool ChoosePrinter(PrinterRequest& request) override;
    bool PrinterSettings(PrinterSettingsRequest& request) override;
    void Beep() override;

private:
    struct Answer {
        Kind kind = Kind::MsgBox;
        bool cancelled = false;
        int button = 0;
        std::string text;
        std::vector<std::string> files;
        int filterIndex = 1;
        uint32_t color = 0;
        bool hasColor = false;
        FontSpec font;
        bool printSelection = false;
        bool help = false;
        bool setFont = false;  // a press of the input box's "Set Font..."
        void* moved = nullptr;  // the stand-in of a move
        std::function<void(PrinterSettingsRequest&)> choose;
    };
    Answer& queue(Kind kind);
    Answer take(Kind kind, const std::string& what);
    Shown& record(Kind kind, const std::string& text, const std::string& title, int style = 0);

    std::deque<Answer> answers_;
    std::vector<Shown> shown_;
    Prompts* previous_ = nullptr;
};

const char* kindName(ScriptedPrompts::Kind kind);

}  // namespace ui
