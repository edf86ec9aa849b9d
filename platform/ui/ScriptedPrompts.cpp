/*
 * Stands in for the desktop's dialogs by answering prompts from a queue filled beforehand. While
 * an object lives it is the installed Prompts; each prompt is first recorded in shown_, then takes
 * its answer from the front of answers_. Answers must therefore be queued in the order the prompts
 * appear, and a missing or mismatched one throws std::logic_error. Button presses inside a dialog
 * are queue entries too, placed before the answer that closes it. A beep is recorded but needs no
 * answer.
 */
#include "platform/ui/ScriptedPrompts.h"

#include <stdexcept>
#include <utility>

#include "platform/oleaut/RuntimeError.h"

namespace ui {

const char* kindName(ScriptedPrompts::Kind kind) {
    switch (kind) {
    case ScriptedPrompts::Kind::MsgBox: return "MsgBox";
    case ScriptedPrompts::Kind::InputBox: return "InputBox";
    case ScriptedPrompts::Kind::FileDialog: return "FileDialog";
    case ScriptedPrompts::Kind::Folder: return "Folder";
    case ScriptedPrompts::Kind::Color: return "Color";
    case ScriptedPrompts::Kind::Font: return "Font";
    case ScriptedPrompts::Kind::Printer: return "Printer";
    case ScriptedPrompts::Kind::PrinterSettings: return "PrinterSettings";
    case ScriptedPrompts::Kind::Beep: return "Beep";
    }
    return "?";
}

// Remembers the prompts installed before, then installs itself; the destructor puts them back.
ScriptedPrompts::ScriptedPrompts() : previous_(installedPrompts()) { setPrompts(this); }

ScriptedPrompts::~ScriptedPrompts() {
    // Restores only while this object is still the installed one, so prompts that someone else
    // installed later are not replaced.
    if (installedPrompts() == this) setPrompts(previous_);
}

// Appends an entry and returns it for the caller to fill in at once; fields left alone keep their
// defaults.
ScriptedPrompts::Answer& ScriptedPrompts::queue(Kind kind) {
    Answer a;
    a.kind = kind;
    answers_.push_back(a);
    return answers_.back();
}

void ScriptedPrompts::answerMsgBox(int answer) { queue(Kind::MsgBox).button = answer; }
void ScriptedPrompts::answerInput(const std::string& text) { queue(Kind::InputBox).text = text; }
void ScriptedPrompts::cancelInput() { queue(Kind::InputBox).cancelled = true; }
// Queues a step, not an answer. A full script is pressSetFont, then answerFont or cancelFont, then
// answerInput or cancelInput.
void ScriptedPrompts::pressSetFont() { queue(Kind::InputBox).setFont = true; }
void ScriptedPrompts::answerFiles(const std::vector<std::string>& files, int filterIndex) {
    Answer& a = queue(Kind::FileDialog);
    a.files = files;
    a.filterIndex = filterIndex;
}
void ScriptedPrompts::cancelFileDialog() { queue(Kind::FileDialog).cancelled = true; }
// A step to be queued ahead of answerFiles or cancelFileDialog; the dialog stays open after it.
void ScriptedPrompts::pressHelp() { queue(Kind::FileDialog).help = true; }
// The window must not be null: a non-null pointer is what marks the entry as a move, and it is
// passed on to the event callback.
void ScriptedPrompts::moveFileDialog(void* window) { queue(Kind::FileDialog).moved = window; }
void ScriptedPrompts::answerFolder(const std::string& folder) { queue(Kind::Folder).text = folder; }
void ScriptedPrompts::answerColor(uint32_t color) { queue(Kind::Color).color = color; }
void ScriptedPrompts::cancelColor() { queue(Kind::Color).cancelled = true; }
void ScriptedPrompts::answerFont(const FontSpec& font) { queue(Kind::Font).font = font; }
void ScriptedPrompts::answerFont(const FontSpec& font, uint32_t color) {
    Answer& a = queue(Kind::Font);
    a.font = font;
    a.color = color;
    // Records that a colour was given, so FontDialog can leave the request's colour alone after
    // the other overload.
    a.hasColor = true;
}
void ScriptedPrompts::cancelFont() { queue(Kind::Font).cancelled = true; }
void ScriptedPrompts::answerPrinter(bool ok) { queue(Kind::Printer).cancelled = !ok; }
void ScriptedPrompts::answerPrinterToFile(const std::string& outputFile, bool printSelection) {
    Answer& a = queue(Kind::Printer);
    // The file list is reused to carry the one output file; ChoosePrinter reads its first element.
    a.files = {outputFile};
    a.printSelection = printSelection;
}
// The function edits the request as a user would edit the form, and runs when the dialog is shown.
void ScriptedPrompts::answerPrinterSettings(std::function<void(PrinterSettingsRequest&)> choose) {
    queue(Kind::PrinterSettings).choose = std::move(choose);
}
void ScriptedPrompts::cancelPrinterSettings() { queue(Kind::PrinterSettings).cancelled = true; }
void ScriptedPrompts::answerPrinter(const std::string& printerName, bool printSelection) {
    Answer& a = queue(Kind::Printer);
    a.text = printerName;
    a.printSelection = printSelection;
}

std::vector<std::string> ScriptedPrompts::texts() const {
    std::vector<std::string> out;
    for (const auto& s : shown_) out.push_back(s.text);
    return out;
}

const ScriptedPrompts::Shown& ScriptedPrompts::last() const {
    // Guards back(), which is undefined on an empty container.
    if (shown_.empty()) throw std::logic_error("no prompt was shown");
    return shown_.back();
}

int ScriptedPrompts::count(Kind kind) const {
    int n = 0;
    for (const auto& s : shown_)
        if (s.kind == kind) ++n;
    return n;
}

// Drops leftover answers and the record; the object stays installed.
void ScriptedPrompts::clear() {
    answers_.clear();
    shown_.clear();
}

// Removes and returns the front answer if it is of the kind being shown. Both checks throw before
// the pop, so a mismatch leaves the queue as it was.
ScriptedPrompts::Answer ScriptedPrompts::take(Kind kind, const std::string& what) {
    if (answers_.empty())
        throw std::logic_error(std::string("no scripted answer for ") + kindName(kind) + ": " + what);
    if (answers_.front().kind != kind)
        throw std::logic_error(std::string("scripted answer is for ") + kindName(answers_.front().kind) +
                               " but " + kindName(kind) + " was shown: " + what);
    // Copied out first, since pop_front destroys the element.
    Answer a = answers_.front();
    answers_.pop_front();
    return a;
}

// Runs before the answer is taken, so a prompt without an answer is still found in shown_. The
// returned entry lets callers add details of their own kind.
ScriptedPrompts::Shown& ScriptedPrompts::record(Kind kind, const std::string& text,
                                                const std::string& title, int style) {
    Shown s;
    s.kind = kind;
    s.text = text;
    s.title = title.empty() ? applicationTitle() : title;
    s.style = style;
    shown_.push_back(s);
    return shown_.back();
}

int ScriptedPrompts::MsgBox(const std::string& prompt, int style, const std::string& title) {
    record(Kind::MsgBox, prompt, title, style);
    // With a lone OK, a queued Yes stays in the queue for a later box and OK is returned; a queued
    // OK is used up. A box with several buttons always needs an answer.
    auto answers = msgBoxAnswers(style);
    // A box whose only button is OK takes a scripted answer only when it is OK.
    if (answers.size() == 1 &&
        (answers_.empty() || answers_.front().kind != Kind::MsgBox || answers_.front().button != answers[0]))
        return answers[0];
    int answer = take(Kind::MsgBox, prompt).button;
    for (int a : answers)
        if (a == answer) return answer;
    // Reached when the queued value is not among the buttons this style shows; that answer has
    // already been taken from the queue.
    throw std::logic_error("scripted message-box answer " + std::to_string(answer) +
                           " is not a button of: " + prompt);
}

std::string ScriptedPrompts::InputBox(const std::string& prompt, const std::string& title,
                                      const std::string& defaultText) {
    std::string answer;
    return InputText(prompt, title, defaultText, answer) ? answer : std::string();
}

bool ScriptedPrompts::InputText(const std::string& prompt, const std::string& title, const std::string& defaultText,
                                std::string& answer) {
    record(Kind::InputBox, prompt, title).defaultText = defaultText;
    // A font press fits only InputTextWithFont. Without this check it would be taken as the
    // closing answer.
    if (!answers_.empty() && answers_.front().kind == Kind::InputBox && answers_.front().setFont)
        throw std::logic_error("the input box has no \"Set Font...\" to press: " + prompt);
    const Answer a = take(Kind::InputBox, prompt);
    answer = a.cancelled ? std::string() : a.text;
    return !a.cancelled;
}

bool ScriptedPrompts::InputTextWithFont(const std::string& prompt, const std::string& title,
                                        const std::string& defaultText, std::string& answer, FontSpec& font) {
    // The entry is filled in before the loop, because ChooseFont adds an entry of its own to
    // shown_.
    Shown& shown = record(Kind::InputBox, prompt, title);
    shown.defaultText = defaultText;
    shown.fontChange = true;
    shown.font = font;
    FontSpec working = font;
    while (!answers_.empty() && answers_.front().kind == Kind::InputBox && answers_.front().setFont) {
        // The press is removed first so that ChooseFont finds the font answer at the front.
        answers_.pop_front();
        ChooseFont(working);  // a cancelled font dialog keeps the font
    }
    const Answer a = take(Kind::InputBox, prompt);
    answer = a.cancelled ? std::string() : a.text;
    // The picked font reaches the caller only when the input box itself is accepted.
    if (!a.cancelled) font = working;
    return !a.cancelled;
}

FileDialogResult ScriptedPrompts::FileDialog(const FileDialogRequest& request) {
    // Stores a copy of the request, so later checks can see what was asked for.
    record(Kind::FileDialog, request.title, request.title).request = request;
    bool moved = false;
    // Plays the queued Help and Moved steps until an entry that is neither; that one closes the
    // dialog below.
    while (!answers_.empty() && answers_.front().kind == Kind::FileDialog &&
           (answers_.front().help || answers_.front().moved)) {
        const Answer step = answers_.front();
        answers_.pop_front();
        if (step.help) {
            if (!request.helpButton)
                throw std::logic_error("the file dialog has no Help button to press: " + request.title);
            // No real window exists, so this object's address stands for it.
            if (request.onEvent) request.onEvent(this, FileDialogEvent::Help);
        } else if (!std::exchange(moved, true) && request.onEvent) {
            // Reached for the first move alone: the exchange sets the flag even without a
            // callback, and further moves are swallowed.
            request.onEvent(step.moved, FileDialogEvent::Moved);
        }
    }
    Answer a = take(Kind::FileDialog, request.title);
    FileDialogResult r;
    r.filterIndex = a.cancelled ? request.filterIndex : a.filterIndex;
    // An answer with no files counts as a cancel, and cancelError then throws just as for
    // cancelFileDialog.
    if (a.cancelled || a.files.empty()) {
        if (request.cancelError) throw RuntimeError(vberr::DialogCancel, "Cancel was selected.");
        return r;
    }
    r.cancelled = false;
    r.files = a.files;
    // A dialog for one file keeps the first: three scripted files become one.
    if (!request.multiSelect && r.files.size() > 1) r.files.resize(1);
    return r;
}

std::string ScriptedPrompts::BrowseForFolder(const std::string& prompt) {
    record(Kind::Folder, prompt, {});
    // There is no cancel call for folders; an empty scripted folder plays that part.
    return take(Kind::Folder, prompt).text;
}

bool ScriptedPrompts::ChooseColor(uint32_t& color, const std::string& title) {
    Shown& shown = record(Kind::Color, title, title);
    // record() has put the application's title in place of an empty one; this restores the title
    // exactly as passed.
    shown.title = title;  // none: the desktop's own
    shown.color = color;
    Answer a = take(Kind::Color, "colour");
    if (a.cancelled) return false;
    color = a.color;
    return true;
}

bool ScriptedPrompts::ChooseFont(FontSpec& font) {
    record(Kind::Font, font.name, {});
    Answer a = take(Kind::Font, "font");
    if (a.cancelled) return false;
    // Any scripted colour is ignored, as this form has no place to return one.
    font = a.font;
    return true;
}

bool ScriptedPrompts::FontDialog(FontRequest& request) {
    Shown& shown = record(Kind::Font, request.font.name, request.title);
    shown.title = request.title;  // none: the desktop's own
    shown.font = request.font;
    shown.color = request.color;
    shown.colorChoice = request.offerColor;
    Answer a = take(Kind::Font, "font");
    if (a.cancelled) return false;
    request.font = a.font;
    // The colour changes only if the request offered the choice and the script gave one; otherwise
    // the caller's colour stays.
    if (request.offerColor && a.hasColor) request.color = a.color;
    return true;
}

bool ScriptedPrompts::ChoosePrinter(PrinterRequest& request) {
    // Recorded before the changes below, so the entry shows the request as it came in.
    record(Kind::Printer, request.title, request.title).printer = request;
    Answer a = take(Kind::Printer, "printer");
    if (a.cancelled) {
        if (request.cancelError) throw RuntimeError(vberr::DialogCancel);
        return false;
    }
    // Overwritten on every acceptance: an answer that named no printer puts its own text here,
    // while outputFile changes only if a file was scripted.
    request.printerName = a.text;
    if (!a.files.empty()) request.outputFile = a.files.front();
    // A scripted selection is ignored where the request does not allow one.
    request.printSelection = a.printSelection && request.allowSelection;
    return true;
}

bool ScriptedPrompts::PrinterSettings(PrinterSettingsRequest& request) {
    record(Kind::PrinterSettings, request.title, request.title).printerSettings = request;
    Answer a = take(Kind::PrinterSettings, request.title);
    if (a.cancelled) return false;
    // Without a function the dialog is accepted with its values unchanged.
    if (a.choose) a.choose(request);
    return true;
}

void ScriptedPrompts::Beep() { record(Kind::Beep, {}, {}); }

}  // namespace ui
