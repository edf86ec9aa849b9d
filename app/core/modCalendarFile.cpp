/*
 * Holds what the calendar file modules share on both sides of a file: ReadLines feeds the lines to
 * the caller's parser and reports the bad ones, and TextsFit checks the texts before a writer
 * touches the file. Neither knows the meaning of a field; the caller gives the parser, the labels
 * and the word for the file's kind.
 */
#include "app/core/modCalendarFile.h"

#include <cstdio>
#include <set>

#include "app/core/AppCalendar.h"
#include "app/core/modFile.h"
#include "platform/oleaut/Cp1252.h"
#include "platform/oleaut/RuntimeError.h"
#include "platform/oleaut/Strings.h"
#include "platform/oleaut/TextCase.h"
#include "platform/ui/Prompts.h"

namespace modCalendarFile {

void ReadLines(std::string& Path, const std::string& what, const std::string& dialogTitle,
               const std::function<bool(const std::vector<std::string>& fields)>& readLine) {
    // The dialog may replace Path, so the test is repeated below; if there is still no file, the
    // function ends without calling LoadFinished.
    if (!modFile::FileExistsChecked(Path)) calendarfiles::LocateMissingFile(what, dialogTitle, Path);
    if (!modFile::FileExistsChecked(Path)) return;

    std::vector<long> badLines;
    {
        modFile::FileNumberGuard file(
            modFile::OpenFileByMode(Path, modFile::ModeBinary, modFile::AccessRead, modFile::LockDefault));
        const int fn = file.Number();
        // No usable file number means the file did not open. That is reported with false as the
        // last argument, so it differs from a file with no bad lines.
        if (fn <= 0) {
            calendarfiles::LoadFinished(what, Path, {}, false);
            return;
        }
        long lineNo = 0;
        while (!modFile::IsEOF(fn)) {
            const std::string line = modFile::ReadToDelimiter(fn, "\r\n");
            // Blank lines are counted before they are skipped, so the reported numbers match those
            // in a text editor.
            ++lineNo;
            if (line.find_first_not_of(" \t") == std::string::npos) continue;
            bool read = false;
            // A RuntimeError from the parser leaves read false and costs just this line; the loop
            // goes on. Other exceptions leave the function, and the guard goes out of scope on the
            // way.
            try {
                read = readLine(vbstr::Split(line, ","));
            } catch (const RuntimeError&) {
            }
            if (!read) badLines.push_back(lineNo);
        }
    }  // closed before the report, which may wait on the user
    calendarfiles::LoadFinished(what, Path, badLines);
}

bool TextsFit(const std::string& what, const std::vector<FieldText>& texts) {
    const std::string title = "The " + what + " file was not saved";
    for (const FieldText& f : texts) {
        // A line break is refused in every field because it would split the entry in two; a comma
        // is refused only where reading would not join it back.
        const char* cannot = f.text.find_first_of("\r\n") != std::string::npos ? "a line break"
                             : !f.commasKept && f.text.find(',') != std::string::npos ? "a comma"
                                                                                       : nullptr;
        if (!cannot) continue;
        ui::prompts().MsgBox("The " + f.label + " holds " + cannot + ", which the " + what +
                                 " file cannot keep. Remove it and save again.",
                             ui::mb::OKOnly | ui::mb::Exclamation, title);
        return false;
    }
    // Characters the file's windows-1252 cannot hold, each named once with where it is.
    std::string lost;
    std::set<char32_t> named;
    for (const FieldText& f : texts) {
        for (char32_t cp : textcase::DecodeUtf8(f.text)) {
            std::string one;
            textcase::AppendUtf8(one, cp);
            // A result of "?" marks a character without a place in the code page, so a real
            // question mark must be let through first. The insert stands last, so the set holds
            // only lost characters, each once.
            if (cp == U'?' || cp == 0xFFFD || cp1252::FromUtf8(one) != "?" || !named.insert(cp).second) continue;
            // The set goes on counting past ten while the list stops: 13 different characters give
            // ten lines and "and 3 more".
            if (named.size() > 10) continue;
            char code[16];
            std::snprintf(code, sizeof code, "U+%04X", static_cast<unsigned>(cp));
            lost += "\r\n  \"" + one + "\" (" + code + ") in the " + f.label;
        }
    }
    if (lost.empty()) return true;
    if (named.size() > 10) lost += "\r\n  and " + std::to_string(named.size() - 10) + " more";
    return ui::prompts().MsgBox("The " + what + " file cannot hold these characters; they would be written as \"?\":" +
                                    lost + "\r\n\r\nSave them as \"?\"?",
                                ui::mb::OKCancel | ui::mb::Exclamation, "Characters the " + what + " file cannot hold") ==
           ui::mb::OK;
}

}  // namespace modCalendarFile
