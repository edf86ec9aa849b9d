/*
 * Saves the open profiles as one native document, reads such a document back, and can tell from a
 * file's first bytes whether it is one. Write and Read mirror each other field by field, so a
 * change to the order or width of anything on one side needs the same change on the other. Read
 * goes from the header checks, which may put a question to the user, to the record loop. Whatever
 * RuntimeError arises there ends in one handler that picks the message, whereas Write raises its
 * failure to the caller.
 */
#include "app/io/GtlFile.h"

#include <algorithm>
#include <fstream>
#include <string_view>

#include "app/core/modFile.h"
#include "app/core/modVersion.h"
#include "app/model/RecordIO.h"
#include "app/model/clsLoadshape.h"
#include "platform/oleaut/RuntimeError.h"
#include "platform/oleaut/TextCase.h"
#include "platform/ui/Prompts.h"

namespace gtlfile {

namespace {

// Raised and recognised only inside Read, so that a foreign type name gets its own message box.
constexpr long UnknownType = 50000;

// n must not be 0; both callers sit in loops running from 1 to n, which ensures it. Item 3 of 4
// gives 75.
float percentOf(long i, long n) { return static_cast<float>(i) / static_cast<float>(n) * 100.0f; }

// The header as the file has it; nothing when the file ends first.
std::string headerLine(int fn) { return modFile::IsEOF(fn) ? std::string() : modFile::ReadToDelimiter(fn, "\r\n"); }

// One of the names anywhere in the line is enough, and upper and lower case must match.
bool looksLikeDocument(const std::string& title) {
    for (const char* word : {"Kestrabel", "Gantrel", "Vorlane"})
        if (title.find(word) != std::string::npos) return true;
    return false;
}

// Any answer other than Yes counts as a refusal.
bool askReadAnyway(const std::string& question) {
    return ui::prompts().MsgBox(question + "Should I attempt to read it anyway?", ui::mb::YesNo) == ui::mb::Yes;
}

}  // namespace

// Both header lines must end within the 256 bytes read, otherwise the answer is false. With a
// title of 20 characters and version "2.1.0", end1 is 20, the version starts at 22, end2 is 27 and
// the length comes to 27 - 20 - 2 = 5.
bool IsDocument(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    char buf[256];
    in.read(buf, sizeof buf);
    // A file that did not open gives a count of 0, hence an empty head in which no line end is
    // found.
    const std::string_view head(buf, static_cast<size_t>(std::max<std::streamsize>(in.gcount(), 0)));
    const size_t end1 = head.find("\r\n");
    if (end1 == std::string_view::npos || !looksLikeDocument(std::string(head.substr(0, end1)))) return false;
    const size_t end2 = head.find("\r\n", end1 + 2);
    // An empty version line has to be refused here, because the digits-and-dots test below would
    // accept it.
    if (end2 == std::string_view::npos || end2 == end1 + 2) return false;
    const std::string_view version = head.substr(end1 + 2, end2 - end1 - 2);
    return version.find_first_not_of("0123456789.") == std::string_view::npos;
}

void Write(const std::string& path, const ProfileSet& profiles, iocommon::Progress* progress) {
    const long n = profiles.Count();
    bool written = modFile::ReplaceFileAtomically(path, [&](int fn) {
        if (!modFile::PutText(fn, iocommon::ProgramTitle(), "\r\n")) return false;
        if (!modFile::PutText(fn, modVersion::GetVersionText(), "\r\n")) return false;
        // The width is fixed at 32 bits because long differs between platforms and Read fetches an
        // int32_t.
        modFile::PutValue<int32_t>(fn, static_cast<int32_t>(n));
        for (long i = 1; i <= n; ++i) {
            if (progress) {
                progress->Text("Saving " + std::to_string(i) + " of " + std::to_string(n));
                progress->Value(percentOf(i, n));
            }
            // The name goes ahead of the record so that Read can check the type before it reads
            // any profile data.
            if (!modFile::PutPrefixedString(fn, TypeName)) return false;
            profiles.Item(i)->AppendToFile(fn);
        }
        return true;
    });
    if (!written) throw RuntimeError(vberr::PathFileAccess, "The file '" + path + "' could not be written.");
}

ReadResult Read(const std::string& path, ProfileSet& out, iocommon::Progress* progress) {
    const std::string title = iocommon::ProgramTitle();
    // An empty path is never passed on for opening; it becomes file number 0 and ends in the same
    // message as a failed open.
    modFile::FileNumberGuard file(path.empty() ? 0 : modFile::OpenFileByMode(path, modFile::ModeBinary,
                                                                              modFile::AccessRead));
    const int fn = file.Number();
    if (fn <= 0) {
        ui::prompts().MsgBox("The file '" + path + "' could not be opened.", ui::mb::Exclamation);
        return ReadResult::Failed;
    }
    // Declared outside the try block because the handler quotes both lines in one of its messages.
    std::string line1, line2;
    try {
        line1 = headerLine(fn);
        line2 = headerLine(fn);
        bool checkVersion = true;
        if (!looksLikeDocument(line1)) {
            if (!askReadAnyway("The file does not appear to be a valid Vorlane file. ")) return ReadResult::Declined;
            // Someone who accepted a doubtful title is not asked again about the version, so a
            // file raises one question at most.
            checkVersion = false;
        }
        if (checkVersion) {
            bool newer = false, readable = true;
            // A version text that cannot be compared is caught here and becomes a question; in the
            // outer handler it would end the read as a failure.
            try {
                newer = modVersion::IsNewerVersion(line2, modVersion::GetVersionText(), false);
            } catch (const RuntimeError&) {
                readable = false;
            }
            if (!readable) {
                if (!askReadAnyway("The file does not appear to be a valid Vorlane file. "))
                    return ReadResult::Declined;
            } else if (newer) {
                if (!askReadAnyway("The file appears to have been created with a newer version of " + title + "."))
                    return ReadResult::Declined;
            }
        }
        int32_t n = 0;
        if (!modFile::GetValue(fn, n)) RecordIO::ThrowDamaged("the profile count is missing");
        if (n < 0) RecordIO::ThrowDamaged("the profile count is negative");
        for (int32_t i = 1; i <= n; ++i) {
            // A count above the entries present: the passes without data do nothing.
            if (RecordIO::Remaining(fn) <= 0) break;
            if (progress) progress->Value(percentOf(i, n));
            std::string typeName = RecordIO::GetText(fn);
            if (textcase::Upper(typeName).find("LOADSHAPE") == std::string::npos)
                throw RuntimeError(UnknownType, "unknown type " + typeName);
            // The profile joins `out` only after its record is read in full, so a record that
            // raises an error adds nothing.
            auto profile = std::make_shared<clsLoadshape>();
            profile->ReadFromFile(fn);
            out.Add(profile);
        }
        return ReadResult::Read;
    } catch (const RuntimeError& e) {
        // A BadRecord error carrying just its standard text leads to the advice to update the
        // program. One with a description of its own falls through to the general message, which
        // shows that description.
        if (e.Number() == UnknownType) {
            ui::prompts().MsgBox("The file contains objects of unknown type.", ui::mb::Exclamation);
        } else if (e.Number() == RecordIO::BadRecord &&
                   e.Description() == RuntimeError::StandardDescription(RecordIO::BadRecord)) {
            ui::prompts().MsgBox("The file was created with " + line1 + " " + line2 + ". You must update your version of " +
                                     title + " in order to open it correctly.",
                                 ui::mb::Exclamation);
        } else {
            ui::prompts().MsgBox("Error reading file: " + e.Description(), ui::mb::Exclamation, "Error");
        }
    } catch (const std::bad_alloc&) {
        ui::prompts().MsgBox("Error reading file: Out of memory", ui::mb::Exclamation, "Error");
    }
    return ReadResult::Failed;
}

}  // namespace gtlfile
