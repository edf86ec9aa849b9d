#include "app/core/modCalendarFile.h"

#include "app/core/AppCalendar.h"
#include "app/core/modFile.h"
#include "platform/oleaut/RuntimeError.h"
#include "platform/oleaut/Strings.h"

namespace modCalendarFile {

void ReadLines(std::string& Path, const std::string& what, const std::string& dialogTitle,
               const std::function<bool(const std::vector<std::string>& fields)>& readLine) {
    if (!modFile::FileExistsChecked(Path)) calendarfiles::LocateMissingFile(what, dialogTitle, Path);
    if (!modFile::FileExistsChecked(Path)) return;

    std::vector<long> badLines;
    {
        modFile::FileNumberGuard file(
            modFile::OpenFileByMode(Path, modFile::ModeBinary, modFile::AccessRead, modFile::LockDefault));
        const int fn = file.Number();
        if (fn <= 0) {
            calendarfiles::LoadFinished(what, Path, {}, false);
            return;
        }
        long lineNo = 0;
        while (!modFile::IsEOF(fn)) {
            const std::string line = modFile::ReadToDelimiter(fn, "\r\n");
            ++lineNo;
            if (line.find_first_not_of(" \t") == std::string::npos) continue;
            bool read = false;
            try {
                read = readLine(vbstr::Split(line, ","));
            } catch (const RuntimeError&) {
            }
            if (!read) badLines.push_back(lineNo);
        }
    }  // closed before the report, which may wait on the user
    calendarfiles::LoadFinished(what, Path, badLines);
}

}  // namespace modCalendarFile
