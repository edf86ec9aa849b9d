#pragma once
// Files by number, text lines, length-prefixed texts, path pieces.
//
// Text crosses this module as the program's UTF-8 and lies in files as
// windows-1252, one byte per character: ReadToDelimiter, PutText,
// PutPrefixedString and GetPrefixedString convert; callers pass and get UTF-8.
// ReadBytes/WriteBytes and ReplaceFileContents move bytes as they are.
//
// Replacing a data file (units, holidays, seasons, curtailments ...): write it
// through ReplaceFileAtomically (or ReplaceFileContents), never by deleting the
// old file and writing a new one in its place. The new contents go to a
// temporary file beside the old one, which is renamed over it only when
// everything was written, so a failure leaves the old file as it was:
//
//     bool ok = modFile::ReplaceFileAtomically(path, [&](int fn) {
//         for (const auto& line : lines)
//             if (!modFile::PutText(fn, line, "\r\n")) return false;
//         return true;
//     });
#include <cstdint>
#include <functional>
#include <string>
#include <type_traits>

namespace modFile {

// Open modes.
constexpr int ModeAppend = 0;  // sequential output at the end, created when missing
constexpr int ModeBinary = 1;  // bytes at the current position; created unless read-only; never emptied
constexpr int ModeInput = 2;   // sequential input; the file must exist
constexpr int ModeOutput = 3;  // sequential output; created or emptied
constexpr int ModeRandom = 4;  // records of 128 bytes; like ModeBinary here
// Access codes.
constexpr int AccessDefault = 0, AccessRead = 1, AccessWrite = 2, AccessReadWrite = 3;
// Lock codes: what other openers may do. 0 (the default) is Shared for every mode.
constexpr int LockDefault = 0, LockShared = 1, LockRead = 2, LockWrite = 3, LockReadWrite = 4;

// Opens the path under the lowest free file number (1..511) and returns it; 0
// when the file cannot be opened, another opener's lock forbids it, or the
// mode/access combination is not allowed (append or output with read-only
// access, input with write access). Locks hold between all openers that use
// this module, in this and other processes.
int OpenFileByMode(const std::string& path, int mode, int access = AccessDefault, int lock = LockDefault);
// Closes the number; false for a number of 0 or less (nothing is done).
bool CloseFile(int fileNumber);
// Closes a file number when the scope that opened it ends, however it ends, so
// an exception cannot leave the file open (and locked):
//
//     modFile::FileNumberGuard file(modFile::OpenFileByMode(path, modFile::ModeInput));
//     if (file.Number() <= 0) return false;
//     ... reads that may raise ...
class FileNumberGuard {
public:
    explicit FileNumberGuard(int fileNumber) noexcept : fileNumber_(fileNumber) {}
    ~FileNumberGuard() { CloseFile(fileNumber_); }
    FileNumberGuard(const FileNumberGuard&) = delete;
    FileNumberGuard& operator=(const FileNumberGuard&) = delete;
    int Number() const noexcept { return fileNumber_; }

private:
    int fileNumber_;
};
// True when no byte remains after the current position, and for a number that
// names no open file (so read loops on a failed open end at once).
bool IsEOF(int fileNumber);
// The text from the current position up to the delimiter (exact match), leaving
// the position just after it; without a following delimiter all the rest. Reads
// in blocks of at most 1,024 bytes. A failure shows its description in an
// "Error!" message box and gives "".
std::string ReadToDelimiter(int fileNumber, const std::string& delimiter);
// Writes the text and then the terminator at the current position.
bool PutText(int fileNumber, const std::string& text, const std::string& terminator);
// Writes a signed 32-bit little-endian byte count and then the text's bytes.
bool PutPrefixedString(int fileNumber, const std::string& text);
// Reads a text written by PutPrefixedString. On a failure (no such file, a
// negative count, a count beyond the end) the text keeps what it held or gets
// what could be read, and the result is false.
bool GetPrefixedString(int fileNumber, std::string& text);

// The file layer under the operations above, for record readers and writers.
// Positions count bytes from 1. Failures raise RuntimeError: 52 no such file
// number, 54 the file is not open for that, 63 a position below 1, 57 an I/O error.
int64_t FileLength(int fileNumber);
int64_t FilePosition(int fileNumber);  // of the next byte read or written
void SeekFile(int fileNumber, int64_t position);
// Writes at the current position (in append mode at the end) and moves past it.
void WriteBytes(int fileNumber, const void* data, size_t size);
// Reads up to size bytes from the current position; fewer at the end of the file.
size_t ReadBytes(int fileNumber, void* data, size_t size);
// A number in its little-endian bytes (the program's records store them so).
// The classic 16-bit logical is int16_t (-1 true, 0 false), so bool is refused.
template <class T>
void PutValue(int fileNumber, T value) {
    static_assert(std::is_arithmetic_v<T> && !std::is_same_v<T, bool>);
    WriteBytes(fileNumber, &value, sizeof value);
}
// False (value unchanged) when the file ends first.
template <class T>
bool GetValue(int fileNumber, T& value) {
    static_assert(std::is_arithmetic_v<T> && !std::is_same_v<T, bool>);
    T read{};
    if (ReadBytes(fileNumber, &read, sizeof read) != sizeof read) return false;
    value = read;
    return true;
}

// Writes a whole file anew: opens a temporary file beside `path` in binary
// mode for writing, hands its number to the writer (which must not close it),
// and renames it over `path` when the writer returns true and everything
// reached the disk. Otherwise the temporary file is removed, `path` stays as it
// was, and the result is false; an exception from the writer is passed on
// after the clean-up. The new file keeps the old one's permissions. The
// temporary file is created anew (never through a link); those a killed save
// of the same file left behind are removed.
bool ReplaceFileAtomically(const std::string& path, const std::function<bool(int fileNumber)>& writer);
// The same for contents already at hand: the bytes are written as they are.
bool ReplaceFileContents(const std::string& path, const std::string& bytes);

// True when the file or folder exists; a last path component with "*" or "?"
// is true when it matches an entry. A Windows drive root ("C:\") is false: this
// system has no drive letters. "/" exists.
bool FileExistsChecked(const std::string& path);
// Path pieces; "\" and "/" both separate folders.
// The name after the last separator (without one, after the last colon).
std::string GetFileName(const std::string& path);
// The path without its name, ending with its separator (or colon); "" for a bare name.
std::string GetFolder(const std::string& path);
// The process's working folder; "." when it cannot be read.
std::string CurrentFolder();
// The path without the extension of its name (from the name's last full stop on).
std::string StripExtension(const std::string& path);
// The extension of the name with its full stop, in lower case; "" when it has none.
std::string GetExtension(const std::string& path);
// The path shortened to at most maxLength - 1 characters with "..." in place of
// middle folders (or the end of a long name); unchanged when it has at most
// maxLength characters or fewer than 3; its first maxLength characters for a
// maximum of 1 to 3; "" for an empty path or a maximum below 1.
std::string CompactPath(const std::string& path, int maxLength);
// Asks the user for a folder ("Select the default data directory"); "" when cancelled.
std::string BrowseForFolder();
// Appends the text and CR LF to the file, after "<short date> <long time>: "
// when timeStamp is set. Failures are ignored.
void AppendLogLine(const std::string& path, const std::string& text, bool timeStamp);

}  // namespace modFile
