/*
 * Keeps a process-wide table of open files under small numbers and builds reading, writing, text
 * conversion, whole-file replacement and path handling around it. Opening yields a descriptor,
 * takes the sharing locks and registers a record; later calls look the number up, work from the
 * position stored in that record and move it on. The table's mutex covers lookup, insertion and
 * removal but not the records, so threads that share one number must order their own calls. The
 * low-level helpers raise RuntimeError, which the text functions turn into a false or empty result
 * and the byte functions pass on. Replacing a file registers its temporary in the same table, so a
 * writer callback uses the ordinary calls.
 */
#include "app/core/modFile.h"

#include <dirent.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <climits>
#include <cstring>
#include <filesystem>
#include <map>
#include <memory>
#include <mutex>
#include <set>
#include <vector>

#include "app/core/modFormatting.h"
#include "platform/oleaut/Cp1252.h"
#include "platform/oleaut/OleDate.h"
#include "platform/oleaut/RuntimeError.h"
#include "platform/oleaut/TextCase.h"
#include "platform/oleaut/Variant.h"
#include "platform/storage/TempFiles.h"
#include "platform/ui/Prompts.h"

namespace modFile {
namespace {

constexpr int kMaxFileNumber = 511;
constexpr long kBadRecordNumber = 63;
constexpr long kDeviceIO = 57;
constexpr long kDiskFull = 61;

// The record owns both descriptors. It is held by shared_ptr, so a call still using the file keeps
// it open even when another thread closes the number meanwhile.
struct OpenFile {
    int fd = -1;
    int lockFd = -1;  // a second descriptor that holds the sharing locks, when fd cannot
    int mode = ModeBinary;
    bool canRead = false;
    bool canWrite = false;
    // Reads and non-append writes pass this offset to pread and pwrite, so the kernel's own file
    // offset plays no part in them.
    int64_t pos = 0;  // 0-based offset of the next byte
    ~OpenFile() {
        // Closing the descriptor is also what gives up its locks; nothing here unlocks explicitly.
        if (lockFd >= 0) ::close(lockFd);
        if (fd >= 0) ::close(fd);
    }
};
using FileRef = std::shared_ptr<OpenFile>;

std::mutex g_mutex;
std::map<int, FileRef> g_files;

// Returns a copy of the shared pointer, made under the mutex, so the record outlives a CloseFile
// that runs right after the lookup.
FileRef Find(int fileNumber) {
    std::lock_guard<std::mutex> lock(g_mutex);
    auto it = g_files.find(fileNumber);
    return it == g_files.end() ? nullptr : it->second;
}

FileRef Need(int fileNumber) {
    FileRef f = Find(fileNumber);
    if (!f) throw RuntimeError(vberr::BadFileNumber);
    return f;
}

// Files a descriptor under the lowest free number; 0 when all are taken.
int Register(FileRef f) {
    std::lock_guard<std::mutex> lock(g_mutex);
    // Numbers are reused from the bottom: with 1 and 3 open, the next file gets 2. When all are
    // taken, the reference passed in dies with the parameter, which closes the file unless the
    // caller kept another reference.
    for (int n = 1; n <= kMaxFileNumber; ++n) {
        if (!g_files.count(n)) {
            g_files.emplace(n, std::move(f));
            return n;
        }
    }
    return 0;
}

// Asks the system on each call instead of caching, so growth or truncation by another opener is
// seen.
int64_t Length(const OpenFile& f) {
    struct stat st {};
    if (::fstat(f.fd, &st) != 0) throw RuntimeError(kDeviceIO);
    return static_cast<int64_t>(st.st_size);
}

// Sharing between openers: open-file-description locks on two bytes far past any
// real data. Reading takes a shared lock on the read byte, writing on the write
// byte; denying others reading or writing takes the exclusive lock instead, so
// it fails while others read or write, and keeps them out afterwards. Such locks
// need a descriptor open for reading (shared) or writing (exclusive), so they
// are taken on a read-write descriptor of the file when the file's own is not one.
constexpr off_t kReadByte = LLONG_MAX - 2;
constexpr off_t kWriteByte = LLONG_MAX - 1;

bool LockByte(int fd, off_t where, short type) {
    // The braces zero l_pid too, which the F_OFD_ commands require; they reject a request with any
    // other value.
    struct flock fl {};
    fl.l_type = type;
    fl.l_whence = SEEK_SET;
    fl.l_start = where;
    fl.l_len = 1;
    // F_OFD_SETLK does not wait: a conflicting lock makes it fail at once, and the open is then
    // refused.
    if (::fcntl(fd, F_OFD_SETLK, &fl) == 0) return true;
    // A file we may only read cannot carry our exclusive lock; open it without.
    return errno == EBADF;
}

// Example: a reader that asks for LockWrite takes a shared lock on the read byte and an exclusive
// one on the write byte. Further readers still get in, while a writer fails on its shared lock for
// the write byte. If the second lock fails the first is still held, so the caller must close the
// descriptor.
bool TakeLocks(int fd, bool reads, bool writes, int lock) {
    bool denyRead = lock == LockRead || lock == LockReadWrite;
    bool denyWrite = lock == LockWrite || lock == LockReadWrite;
    if (denyRead || reads)
        if (!LockByte(fd, kReadByte, denyRead ? F_WRLCK : F_RDLCK)) return false;
    if (denyWrite || writes)
        if (!LockByte(fd, kWriteByte, denyWrite ? F_WRLCK : F_RDLCK)) return false;
    return true;
}

// O_CLOEXEC keeps a started program from inheriting the descriptor, and with it the locks. The
// permission bits matter only when the flags create the file.
int OpenFd(const std::string& path, int flags) { return ::open(path.c_str(), flags | O_CLOEXEC, 0666); }

// Loops because one system call may write less than asked. The position moves only after the last
// byte, so after an error it is unchanged although part of the data may already be in the file.
void WriteAll(OpenFile& f, const char* data, size_t size) {
    if (!f.canWrite) throw RuntimeError(vberr::BadFileMode);
    size_t done = 0;
    while (done < size) {
        // Append mode leaves the place to O_APPEND, which puts each write at the current end even
        // if another opener has extended the file. That is why the position is then taken from the
        // file's length rather than added up.
        ssize_t n = f.mode == ModeAppend
                        ? ::write(f.fd, data + done, size - done)
                        : ::pwrite(f.fd, data + done, size - done, static_cast<off_t>(f.pos + static_cast<int64_t>(done)));
        if (n < 0) {
            if (errno == EINTR) continue;
            throw RuntimeError(errno == ENOSPC ? kDiskFull : kDeviceIO);
        }
        done += static_cast<size_t>(n);
    }
    if (f.mode == ModeAppend) f.pos = Length(f);
    else f.pos += static_cast<int64_t>(size);
}

// Repeats short reads until the request is filled or the file ends, so a result below size means
// end of file. On an error the position stays where it was.
size_t ReadAt(OpenFile& f, char* data, size_t size) {
    if (!f.canRead) throw RuntimeError(vberr::BadFileMode);
    size_t done = 0;
    while (done < size) {
        ssize_t n = ::pread(f.fd, data + done, size - done, static_cast<off_t>(f.pos + static_cast<int64_t>(done)));
        if (n < 0) {
            if (errno == EINTR) continue;
            throw RuntimeError(kDeviceIO);
        }
        if (n == 0) break;
        done += static_cast<size_t>(n);
    }
    f.pos += static_cast<int64_t>(done);
    return done;
}

bool IsSeparator(char c) { return c == '\\' || c == '/'; }

// Byte offset where the name part begins (after the last separator, else after
// the last colon, else 0).
size_t NameStart(const std::string& path) {
    size_t p = path.find_last_of("\\/");
    if (p == std::string::npos) p = path.find_last_of(':');
    return p == std::string::npos ? 0 : p + 1;
}

// Windows wildcards: "*" any run, "?" any one character.
bool WildMatch(const char* p, const char* s) {
    while (*p) {
        if (*p == '*') {
            while (*p == '*') ++p;
            if (!*p) return true;
            // Tries the rest of the pattern at each remaining place. For "a*c" against "abc", "c"
            // fails at "bc" and matches at "c". The empty tail needs no try, because the rest of
            // the pattern begins with something other than "*" and so needs a character.
            for (; *s; ++s)
                if (WildMatch(p, s)) return true;
            return false;
        }
        if (!*s) return false;
        if (*p != '?' && *p != *s) return false;
        ++p;
        ++s;
    }
    return !*s;
}

std::vector<std::string> Utf8Chars(const std::string& s) {
    std::vector<std::string> out;
    for (char c : s) {
        // A byte of the form 10xxxxxx continues the current character, so the two bytes C3 A9
        // become one element. The out.empty() test gives a stray continuation byte at the very
        // start an element to go into.
        if ((static_cast<unsigned char>(c) & 0xC0) != 0x80 || out.empty()) out.emplace_back();
        out.back() += c;
    }
    return out;
}

std::string Join(const std::vector<std::string>& chars, size_t from, size_t to) {
    std::string out;
    for (size_t i = from; i < to && i < chars.size(); ++i) out += chars[i];
    return out;
}

std::string Timestamp() { return modFormatting::FormatDateTimeText(Variant::Date(oledate::Now()), 0); }

}  // namespace

// Works in a fixed order: flags from mode and access, open, refuse folders, lock, empty, register.
// Each early return drops the only reference to the record, which closes its descriptors and
// releases any lock already taken.
int OpenFileByMode(const std::string& path, int mode, int access, int lock) {
    if (path.empty() || lock < LockDefault || lock > LockReadWrite) return 0;
    auto f = std::make_shared<OpenFile>();
    f->mode = mode;
    int flags = 0;
    bool truncate = false;
    switch (mode) {
    case ModeAppend:
        if (access == AccessDefault || access == AccessWrite) flags = O_WRONLY | O_CREAT | O_APPEND;
        else if (access == AccessReadWrite) flags = O_RDWR | O_CREAT | O_APPEND;
        else return 0;
        break;
    case ModeBinary:
    case ModeRandom:
        if (access == AccessRead) flags = O_RDONLY;
        else if (access == AccessWrite) flags = O_WRONLY | O_CREAT;
        else if (access == AccessReadWrite || access == AccessDefault) flags = O_RDWR | O_CREAT;
        else return 0;
        break;
    case ModeInput:
        if (access == AccessDefault || access == AccessRead) flags = O_RDONLY;
        else return 0;
        break;
    case ModeOutput:
        if (access == AccessDefault || access == AccessWrite) flags = O_WRONLY | O_CREAT;
        else return 0;
        truncate = true;  // after the locks, so a refused open empties nothing
        break;
    default:
        return 0;
    }
    f->fd = OpenFd(path, flags);
    // The errno test must directly follow the failed open. The retries leave out O_CREAT, so when
    // the first failure came from being unable to create the file, they fail as well and the
    // result is 0.
    if (f->fd < 0 && access == AccessDefault && (mode == ModeBinary || mode == ModeRandom) &&
        (errno == EACCES || errno == EROFS || errno == EISDIR)) {
        // The default access takes what the file allows: read and write, else read, else write.
        flags = O_RDONLY;
        f->fd = OpenFd(path, flags);
        if (f->fd < 0 && errno == EACCES) {
            flags = O_WRONLY;
            f->fd = OpenFd(path, flags);
        }
    }
    if (f->fd < 0) return 0;
    struct stat st {};
    // Opening a folder read-only succeeds, for instance on the retry after EISDIR, so folders have
    // to be turned away here.
    if (::fstat(f->fd, &st) != 0 || S_ISDIR(st.st_mode)) return 0;
    int accmode = flags & O_ACCMODE;
    f->canRead = accmode == O_RDONLY || accmode == O_RDWR;
    f->canWrite = accmode == O_WRONLY || accmode == O_RDWR;
    int lockFd = f->fd;
    // A shared lock needs a descriptor open for reading and an exclusive one a descriptor open for
    // writing. A ModeInput file with LockWrite, or any write-only file, therefore needs the second
    // descriptor.
    if (accmode != O_RDWR) {
        f->lockFd = OpenFd(path, O_RDWR);
        if (f->lockFd < 0) f->lockFd = OpenFd(path, O_RDONLY);  // shared locks only
        lockFd = f->lockFd;
    }
    // Where no lock descriptor could be had, as for a file that permits writing only, the open
    // goes on without locks.
    if (lockFd >= 0 && !TakeLocks(lockFd, f->canRead, f->canWrite, lock)) return 0;
    if (truncate && ::ftruncate(f->fd, 0) != 0) return 0;
    if (mode == ModeAppend) f->pos = static_cast<int64_t>(st.st_size);
    return Register(std::move(f));
}

bool CloseFile(int fileNumber) {
    if (fileNumber <= 0) return false;
    // Declared outside the locked block so that the last reference, and with it the close call,
    // goes after the mutex is released. A positive number that is not open also gives true.
    FileRef f;
    {
        std::lock_guard<std::mutex> lock(g_mutex);
        auto it = g_files.find(fileNumber);
        if (it != g_files.end()) {
            f = std::move(it->second);
            g_files.erase(it);
        }
    }
    return true;  // the descriptor closes with the last reference
}

// A length that cannot be read counts as the end, so a loop on IsEOF stops instead of repeating a
// failing read.
bool IsEOF(int fileNumber) {
    FileRef f = Find(fileNumber);
    if (!f) return true;
    try {
        return f->pos >= Length(*f);
    } catch (const RuntimeError&) {
        return true;
    }
}

// Reads ahead in blocks and then sets the position back to just after the delimiter. With "ab", CR
// LF, "cd" from offset 0, all 6 bytes are read, the delimiter is found at 2, the position becomes
// 4 and "ab" is returned. The search runs on windows-1252 bytes, hence the converted delimiter.
std::string ReadToDelimiter(int fileNumber, const std::string& delimiter) {
    try {
        FileRef f = Need(fileNumber);
        // ReadAt makes the same check, but at the end of the file the loop never reaches it; a
        // file not open for reading must fail there too.
        if (!f->canRead) throw RuntimeError(vberr::BadFileMode);
        const std::string delim = cp1252::FromUtf8(delimiter);
        const int64_t start = f->pos;
        const int64_t length = Length(*f);
        std::string text;
        size_t searchFrom = 0;
        while (f->pos < length) {
            size_t block = static_cast<size_t>(std::min<int64_t>(1024, length - f->pos));
            size_t had = text.size();
            text.resize(had + block);
            size_t got = ReadAt(*f, text.data() + had, block);
            text.resize(had + got);
            if (got == 0) break;
            // An empty delimiter would be found at once at offset 0 and nothing would be consumed;
            // skipping the search makes it read all the rest.
            if (!delim.empty()) {
                size_t at = text.find(delim, searchFrom);
                if (at != std::string::npos) {
                    f->pos = start + static_cast<int64_t>(at + delim.size());
                    return cp1252::ToUtf8(text.substr(0, at));
                }
                // A delimiter may begin in this block and end in the next.
                searchFrom = text.size() >= delim.size() ? text.size() - delim.size() + 1 : 0;
            }
        }
        return cp1252::ToUtf8(text);
    } catch (const RuntimeError& e) {
        ui::prompts().MsgBox(e.Description(), ui::mb::Exclamation, "Error!");
        return {};
    }
}

bool PutText(int fileNumber, const std::string& text, const std::string& terminator) {
    try {
        // Text and terminator are joined first, so they go to WriteAll as one piece.
        std::string bytes = cp1252::FromUtf8(text) + cp1252::FromUtf8(terminator);
        WriteAll(*Need(fileNumber), bytes.data(), bytes.size());
        return true;
    } catch (const RuntimeError&) {
        return false;
    }
}

// The count is of windows-1252 bytes, not of UTF-8 bytes or of the count itself: "é" is stored as
// 01 00 00 00 E9.
bool PutPrefixedString(int fileNumber, const std::string& text) {
    try {
        std::string bytes = cp1252::FromUtf8(text);
        // GetPrefixedString reads the count as signed and refuses negative ones, so a larger size
        // could not be read back.
        if (bytes.size() > static_cast<size_t>(INT32_MAX)) return false;
        uint32_t n = static_cast<uint32_t>(bytes.size());
        std::string record(4, '\0');
        for (int i = 0; i < 4; ++i) record[static_cast<size_t>(i)] = static_cast<char>((n >> (8 * i)) & 0xFF);
        record += bytes;
        WriteAll(*Need(fileNumber), record.data(), record.size());
        return true;
    } catch (const RuntimeError&) {
        return false;
    }
}

// The position moves past whatever was read, also when the result is false. A count of 10 with 6
// bytes left reads those 6 into the text and returns false because 6 is not 10.
bool GetPrefixedString(int fileNumber, std::string& text) {
    try {
        FileRef f = Need(fileNumber);
        unsigned char count[4];
        if (ReadAt(*f, reinterpret_cast<char*>(count), 4) != 4) return false;
        int32_t n = static_cast<int32_t>(static_cast<uint32_t>(count[0]) | static_cast<uint32_t>(count[1]) << 8 |
                                         static_cast<uint32_t>(count[2]) << 16 | static_cast<uint32_t>(count[3]) << 24);
        if (n < 0) return false;
        // A damaged count must not make us allocate more than the file holds.
        int64_t remaining = std::max<int64_t>(0, Length(*f) - f->pos);
        size_t want = static_cast<size_t>(std::min<int64_t>(n, remaining));
        std::string bytes(want, '\0');
        size_t got = ReadAt(*f, bytes.data(), want);
        bytes.resize(got);
        text = cp1252::ToUtf8(bytes);
        return got == static_cast<size_t>(n);
    } catch (const RuntimeError&) {
        return false;
    }
}

int64_t FileLength(int fileNumber) { return Length(*Need(fileNumber)); }

int64_t FilePosition(int fileNumber) { return Need(fileNumber)->pos + 1; }

// A position past the end is accepted: a read there gives 0 bytes, and a write leaves a gap that
// reads as zeros. In append mode the next write still goes to the end.
void SeekFile(int fileNumber, int64_t position) {
    FileRef f = Need(fileNumber);
    if (position < 1) throw RuntimeError(kBadRecordNumber);
    f->pos = position - 1;
}

void WriteBytes(int fileNumber, const void* data, size_t size) {
    WriteAll(*Need(fileNumber), static_cast<const char*>(data), size);
}

size_t ReadBytes(int fileNumber, void* data, size_t size) {
    return ReadAt(*Need(fileNumber), static_cast<char*>(data), size);
}

namespace {

// The temporaries this process is writing now, so a sweep leaves them alone.
std::mutex g_tempMutex;
std::set<std::string> g_activeTemps;

// Removes what a killed save of `target` left behind; ours still being written stay.
void removeStaleTemporaries(const std::filesystem::path& folder, const std::string& name) {
    tempfiles::RemoveStale(folder, name, [](const std::string& path) {
        std::lock_guard<std::mutex> lock(g_tempMutex);
        // Paths are compared as exact strings, so they must be spelled the way CreateBeside
        // returned them to be recognised as ours.
        return g_activeTemps.count(path) == 0;
    });
}

}  // namespace

// The temporary lies in the target's own folder because rename cannot cross file systems. Until
// the rename succeeds the target is untouched; every failure before that removes the temporary.
bool ReplaceFileAtomically(const std::string& path, const std::function<bool(int fileNumber)>& writer) {
    namespace fs = std::filesystem;
    if (path.empty()) return false;
    std::error_code ec;
    fs::path target(path);
    // Replace what a link points at, not the link.
    if (fs::is_symlink(target, ec)) {
        fs::path resolved = fs::canonical(target, ec);
        if (!ec) target = resolved;
    }
    fs::path folder = target.parent_path();
    if (folder.empty()) folder = ".";

    std::string temp;
    const int fd = tempfiles::CreateBeside(folder, target.filename().string(), temp);
    if (fd < 0) return false;
    {
        std::lock_guard<std::mutex> lock(g_tempMutex);
        // Must come before the sweep below, which would otherwise take the file just created for a
        // leftover.
        g_activeTemps.insert(temp);
    }
    // Takes the name off the active list on every way out, including an exception from the writer.
    // As a local of the whole function it does so only after the rename or removal.
    struct TempGuard {
        std::string name;
        ~TempGuard() {
            std::lock_guard<std::mutex> lock(g_tempMutex);
            g_activeTemps.erase(name);
        }
    } active{temp};
    removeStaleTemporaries(folder, target.filename().string());
    struct stat old {};
    // The mode is set on the descriptor before the rename, so the new file never appears under the
    // target's name with other permissions. The mask drops the file type bits. Without an old file
    // the temporary keeps the mode it was created with.
    if (::stat(target.c_str(), &old) == 0) (void)::fchmod(fd, old.st_mode & 07777);

    // The record's defaults give binary mode without read access, so the writer can seek and write
    // but a read raises BadFileMode. No sharing locks are taken on the temporary.
    auto f = std::make_shared<OpenFile>();
    f->fd = fd;
    f->canWrite = true;
    // Passes a copy and keeps f, so that CloseFile below removes only the table's reference and
    // the descriptor stays open for the checked close.
    int fn = Register(f);
    if (fn == 0) {
        f.reset();
        ::unlink(temp.c_str());
        return false;
    }
    bool ok = false;
    try {
        ok = writer(fn);
    } catch (...) {
        CloseFile(fn);
        f.reset();
        ::unlink(temp.c_str());
        throw;
    }
    // The data must reach the disk before the rename; otherwise a crash could leave the target's
    // name on a file with missing contents.
    ok = ok && ::fsync(fd) == 0;
    CloseFile(fn);
    // Close now to see a failure to write back.
    int raw = f->fd;
    // Takes the descriptor away from the record, whose destructor would otherwise close the same
    // number a second time, perhaps after another thread had been given it.
    f->fd = -1;
    f.reset();
    // The close stands first in the condition so that it runs even when ok is already false.
    ok = ::close(raw) == 0 && ok;
    if (!ok || ::rename(temp.c_str(), target.c_str()) != 0) {
        ::unlink(temp.c_str());
        return false;
    }
    // Make the rename itself durable.
    int dir = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    // The new file is in place by now, so a folder that cannot be opened or synced does not change
    // the result.
    if (dir >= 0) {
        (void)::fsync(dir);
        ::close(dir);
    }
    return true;
}

bool ReplaceFileContents(const std::string& path, const std::string& bytes) {
    return ReplaceFileAtomically(path, [&](int fn) {
        try {
            WriteBytes(fn, bytes.data(), bytes.size());
            // Errors become false here, so ReplaceFileAtomically takes its ordinary failure path
            // and no exception reaches the caller.
            return true;
        } catch (const RuntimeError&) {
            return false;
        }
    });
}

bool FileExistsChecked(const std::string& path) {
    if (path.size() >= 2 && path.compare(path.size() - 2, 2, ":\\") == 0) return false;
    if (path.empty()) return false;
    size_t nameAt = path.find_last_of('/');
    std::string name = nameAt == std::string::npos ? path : path.substr(nameAt + 1);
    if (name.find_first_of("*?") == std::string::npos) {
        struct stat st {};
        return ::stat(path.c_str(), &st) == 0;
    }
    // The slash stays with the folder so that "/a*" searches "/" and not an empty path.
    std::string folder = nameAt == std::string::npos ? "." : path.substr(0, nameAt + 1);
    if (folder.find_first_of("*?") != std::string::npos) return false;
    // On Windows "*.*" means every name, but WildMatch would insist on a full stop in it.
    if (name == "*.*") name = "*";
    DIR* dir = ::opendir(folder.c_str());
    if (!dir) return false;
    bool found = false;
    while (dirent* e = ::readdir(dir)) {
        // Every folder has these two entries; counting them would make "*" true for an empty
        // folder.
        if (std::strcmp(e->d_name, ".") == 0 || std::strcmp(e->d_name, "..") == 0) continue;
        if (WildMatch(name.c_str(), e->d_name)) {
            found = true;
            break;
        }
    }
    ::closedir(dir);
    return found;
}

std::string GetFileName(const std::string& path) { return path.substr(NameStart(path)); }

// Cuts at the same place as GetFileName, so the two results joined give the path back:
// "C:data.txt" splits into "C:" and "data.txt".
std::string GetFolder(const std::string& path) { return path.substr(0, NameStart(path)); }

std::string CurrentFolder() {
    std::error_code ec;
    auto p = std::filesystem::current_path(ec);
    return ec ? std::string(".") : p.string();
}

std::string StripExtension(const std::string& path) {
    size_t dot = path.rfind('.');
    // A full stop before the name belongs to a folder: in "dir.v1/file" it is at 3 and the name
    // starts at 7, so nothing is cut. One that begins the name does count, so ".profile" gives "".
    if (dot == std::string::npos || dot < NameStart(path)) return path;
    return path.substr(0, dot);
}

std::string GetExtension(const std::string& path) {
    size_t dot = path.rfind('.');
    if (dot == std::string::npos || dot < NameStart(path)) return {};
    return textcase::Lower(path.substr(dot));
}

// Counts characters, not bytes. "C:\projects\data\file.txt" has 25; with a maximum of 20 the room
// is 19, the tail "\file.txt" takes 9 and the dots 3, which leaves 7 for the front:
// "C:\proj...\file.txt".
std::string CompactPath(const std::string& path, int maxLength) {
    if (maxLength <= 0 || path.empty()) return {};
    std::vector<std::string> chars = Utf8Chars(path);
    size_t n = chars.size();
    size_t max = static_cast<size_t>(maxLength);
    if (n <= max || n < 3) return path;
    // Also guards the unsigned subtractions below: from here on max is at least 4, so room is at
    // least 3 and taking off the ellipsis cannot wrap.
    if (max <= 3) return Join(chars, 0, max);
    // Room for max - 1 characters, as a buffer of max characters with its NUL.
    size_t room = max - 1;
    const std::string ellipsis = "...";
    size_t sep = n;
    for (size_t i = n; i-- > 0;)
        if (chars[i].size() == 1 && IsSeparator(chars[i][0])) {
            sep = i;
            break;
        }
    if (sep < n) {
        // Keep the front of the path and the separator with the name.
        size_t tail = n - sep;
        // With a maximum of 10 the same path has room for 9; its tail of 9 plus 3 does not fit, so
        // the result is "file.t...".
        if (tail + ellipsis.size() <= room) {
            size_t head = room - tail - ellipsis.size();
            return Join(chars, 0, head) + ellipsis + Join(chars, sep, n);
        }
        // The name alone is too long: its beginning and an ellipsis.
        return Join(chars, sep + 1, sep + 1 + (room - ellipsis.size())) + ellipsis;
    }
    return Join(chars, 0, room - ellipsis.size()) + ellipsis;
}

std::string BrowseForFolder() { return ui::prompts().BrowseForFolder("Select the default data directory"); }

void AppendLogLine(const std::string& path, const std::string& text, bool timeStamp) {
    // The file is open only for this call, and the guard closes it on return. A failed open gives
    // 0, for which CloseFile does nothing.
    FileNumberGuard file(OpenFileByMode(path, ModeAppend, AccessDefault, LockDefault));
    if (file.Number() == 0) return;
    if (timeStamp) PutText(file.Number(), Timestamp() + ": ", "");
    PutText(file.Number(), text, "\r\n");
}

}  // namespace modFile
