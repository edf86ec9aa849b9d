#pragma once
// The line reading shared by the calendar files (holidays, curtailments,
// seasons): text lines of comma-separated fields, one entry a line.
#include <functional>
#include <string>
#include <vector>

namespace modCalendarFile {

// Hands each line of the file that is not blank (only blanks and tabs) to
// readLine, cut at every comma (fields untrimmed). readLine returns false, or
// raises a RuntimeError, for a line that does not read; those lines are
// skipped and their numbers reported once the file is read. A missing file is
// announced first with an open dialog (dialogTitle) whose choice replaces Path;
// `what` names the file's kind in messages ("holiday").
void ReadLines(std::string& Path, const std::string& what, const std::string& dialogTitle,
               const std::function<bool(const std::vector<std::string>& fields)>& readLine);

// One text a writer puts into a field of its line.
struct FieldText {
    std::string label;          // what it is, for messages: "comment of the curtailment on 2005-07-04"
    std::string text;
    bool commasKept = false;    // the line's last field, read back with its commas
};

// Checks the texts before a file is written. A line break, or a comma in a
// field that is not read back with its commas, cannot be kept: the write is
// refused with a message naming the entry. Characters outside windows-1252
// are named, and written as "?" only when the user agrees. True: write.
bool TextsFit(const std::string& what, const std::vector<FieldText>& texts);

}  // namespace modCalendarFile
