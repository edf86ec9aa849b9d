/*
 * Holds the one calendar state and guards its text files against being overwritten after a partial
 * read. A reader reports its outcome to LoadFinished, which remembers an incomplete file under its
 * normalised path; a writer asks MayReplace before saving and calls Written once it has succeeded,
 * which forgets the entry. The record is one mutex-protected map that lasts as long as the
 * process.
 */
#include "app/core/AppCalendar.h"

#include <algorithm>
#include <filesystem>
#include <map>
#include <mutex>

#include "app/core/modAppPaths.h"
#include "platform/ui/Prompts.h"

AppCalendar& appCalendar() {
    static AppCalendar calendar;
    return calendar;
}

namespace calendarfiles {

std::string DefaultHolidayFile() { return modAppPaths::EnsureUserDataFile("holidays.txt"); }

std::string DefaultCurtailmentFile() { return modAppPaths::EnsureUserDataFile("curtailments.txt"); }

namespace {

// Files read with lines skipped (or not read at all), by normalised path, with
// the numbers of the lines that failed (empty: the file could not be opened).
struct Incomplete {
    // Held just for map access: message boxes open after it is released, because this mutex is not
    // recursive and a prompt can stay open for long.
    std::mutex lock;
    std::map<std::string, std::vector<long>> files;
};

Incomplete& incomplete() {
    static Incomplete state;
    return state;
}

// Makes differently spelled paths share one key: "data/../a.txt" and "a.txt" match. The work is on
// the text alone, so symbolic links and letter case are not reconciled.
std::string Normalised(const std::string& path) {
    std::error_code ec;
    auto abs = std::filesystem::absolute(path, ec);
    return (ec ? std::filesystem::path(path) : abs).lexically_normal().string();
}

// "line 3", "lines 3 and 7", "lines 3, 7 and 9"; long lists are cut.
std::string LineList(const std::vector<long>& lines) {
    constexpr size_t kShown = 10;
    std::string text = lines.size() == 1 ? "line " : "lines ";
    size_t shown = std::min(lines.size(), kShown);
    for (size_t i = 0; i < shown; ++i) {
        // The final " and " joins the last number only when nothing is cut. Twelve lines give ten
        // numbers joined by commas, then " and 2 more".
        if (i > 0) text += (i + 1 == shown && lines.size() <= kShown) ? " and " : ", ";
        text += std::to_string(lines[i]);
    }
    if (lines.size() > kShown) text += " and " + std::to_string(lines.size() - kShown) + " more";
    return text;
}

}  // namespace

void LocateMissingFile(const std::string& what, const std::string& dialogTitle, std::string& Path) {
    ui::prompts().MsgBox("The " + what + " file, \"" + Path + "\", can not be found.\r\n" +
                             "Please use the following dialog box to locate and open it.",
                         ui::mb::OKOnly | ui::mb::Exclamation, "File not found!");
    ui::FileDialogRequest request;
    request.title = dialogTitle;
    request.filter = "All Files (*.*)|*.*|Text Files (*.txt)|*.txt";
    request.filterIndex = 2;
    request.cancelError = false;
    ui::FileDialogResult result = ui::prompts().FileDialog(request);
    // A cancelled or empty choice leaves Path as it was, so the caller may still hold the missing
    // file's name.
    if (!result.cancelled && !result.files.empty() && !result.files.front().empty())
        Path = result.files.front();
}

void LoadFinished(const std::string& what, const std::string& Path, const std::vector<long>& badLines,
                  bool opened) {
    std::string key = Normalised(Path);
    {
        std::lock_guard<std::mutex> guard(incomplete().lock);
        // A complete read clears an earlier failure for the same path and shows nothing.
        if (opened && badLines.empty()) {
            incomplete().files.erase(key);
            return;
        }
        // An empty list marks a file that did not open; MayReplace words its question by that.
        incomplete().files[key] = opened ? badLines : std::vector<long>{};
    }
    std::string text = "The " + what + " file, \"" + Path + "\", ";
    if (!opened) {
        text += "can not be opened for reading.";
    } else if (badLines.size() == 1) {
        text += "holds a line that can not be read: " + LineList(badLines) +
                ". It was skipped; the rest of the file was loaded.";
    } else {
        text += "holds lines that can not be read: " + LineList(badLines) +
                ". They were skipped; the rest of the file was loaded.";
    }
    text += "\r\nThe file will not be replaced without asking you first.";
    ui::prompts().MsgBox(text, ui::mb::OKOnly | ui::mb::Exclamation, "File not read completely");
}

bool MayReplace(const std::string& what, const std::string& Path) {
    std::vector<long> lines;
    {
        std::lock_guard<std::mutex> guard(incomplete().lock);
        auto it = incomplete().files.find(Normalised(Path));
        // No entry means the last reported read was complete, the file was written since, or no
        // read was reported.
        if (it == incomplete().files.end()) return true;
        lines = it->second;
    }
    std::string text = "The " + what + " file, \"" + Path + "\", was not read completely (";
    text += lines.empty() ? std::string("it could not be opened") : LineList(lines) + " could not be read";
    text += "). Saving replaces the whole file, and what was not read will be lost.\r\n"
            "Do you want to replace it?";
    // No is the preselected button, and any answer but Yes refuses the replacement.
    return ui::prompts().MsgBox(text, ui::mb::YesNo | ui::mb::Exclamation | ui::mb::DefaultButton2,
                                "Replace file?") == ui::mb::Yes;
}

void Written(const std::string& Path) {
    std::lock_guard<std::mutex> guard(incomplete().lock);
    incomplete().files.erase(Normalised(Path));
}

}  // namespace calendarfiles
