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

}  // namespace modCalendarFile
