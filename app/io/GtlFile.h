#pragma once
// The native document: the program's title line and version line (each ended
// by CR LF), a 32-bit profile count, and per profile its type name (a
// length-prefixed text) and its profile record.
#include <string>

#include "app/io/IOCommon.h"
#include "app/model/ProfileSet.h"

namespace gtlfile {

constexpr const char* TypeName = "clsLoadshape";

// Writes the profiles to a temporary file beside `path` and renames it over
// `path` once all is written; a failure raises RuntimeError and leaves an old
// file as it was.
void Write(const std::string& path, const ProfileSet& profiles, iocommon::Progress* progress);

// True when the file begins as a document does: a title line naming the
// program and a version line of digits and dots, each ended by CR LF. Reads
// only the first bytes; a file that cannot be read is no document.
bool IsDocument(const std::string& path);

enum class ReadResult {
    Read,      // read to its end
    Declined,  // the user chose not to read a doubtful file
    Failed     // not opened, or stopped by a failure (reported)
};

// Reads one document, adding its profiles (without keys) to `out`. Asks about a
// file that does not look like a document or names a newer version, and
// reports every failure; the profiles read before a failure stay in `out`.
ReadResult Read(const std::string& path, ProfileSet& out, iocommon::Progress* progress);

}  // namespace gtlfile
