// One file handle for plain files (binary or text-mode descriptors), compound
// files, their storages and their streams, with an optional 64-byte user header
// that positions skip.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "platform/storage/CompoundFile.h"
#include "toolkit/runtime/FileHelpers.h"
#include "toolkit/runtime/Internal.h"

namespace {

constexpr uint32_t kCreateNew = 0x00010000, kOpenAlways = 0x00020000, kTemporary = 0x00080000,
                   kDescriptor = 0x00200000, kStream = tk::kFileStream, kStorage = 0x00800000,
                   kReplace = tk::kFileReplace, kWrite = tk::kFileWrite, kRead = tk::kFileRead;
constexpr int kHeader = 64;
const char kHeaderStream[] = "__tkheader";

// Selects which member of TkFile is in use: fd for Descriptor and Plain, storage for StorageKind,
// stream for StreamKind.
enum Kind { Descriptor = 0, StorageKind = 2, StreamKind = 3, Plain = 4 };

// Sharing modes as advisory locks: every open takes shared OFD locks on
// bytes far past any data, one per access it has (read, write) and one per
// access it refuses others; an open first tests the bytes that would conflict.
// Open-description locks tell apart two opens of one process as well as
// opens of two processes. Programs that do not take them are not stopped.
struct Share {
    bool read = false, write = false;
    int share = 0;  // 1 others read and write, 2 others read, 3 others write, else none
    int fd = -1;    // holds the locks
};

constexpr off_t kShareBase = off_t{1} << 62;
// The first two bytes say what an open does, the next two what it denies others. kGate is held
// only while TakeShare tests and marks.
enum : off_t { kReading = 0, kWriting = 1, kDenyRead = 2, kDenyWrite = 3, kGate = 4 };

bool Lock(int fd, off_t at, short type, int command) {
    // The zero initialization matters: open-description lock commands require l_pid to be 0.
    struct flock l {};
    l.l_type = type;
    l.l_whence = SEEK_SET;
    l.l_start = kShareBase + at;
    l.l_len = 1;
    return fcntl(fd, command, &l) == 0;
}

// Whether an open other than `fd`'s holds a lock on the byte.
bool Held(int fd, off_t at) {
    struct flock l {};
    // A write lock conflicts with shared and exclusive locks alike, so probing with one finds the
    // shared marks too. The kernel sets l_type to F_UNLCK when nothing stands in the way. A failed
    // query counts as not held.
    l.l_type = F_WRLCK;
    l.l_whence = SEEK_SET;
    l.l_start = kShareBase + at;
    l.l_len = 1;
    return fcntl(fd, F_OFD_GETLK, &l) == 0 && l.l_type != F_UNLCK;
}

// Tells whether a sharing mode denies others the given access, which is kReading or kWriting. Mode
// 2 denies writing but not reading; mode 0 denies both.
bool Refuses(int share, off_t access) {
    return access == kReading ? !(share == 1 || share == 2) : !(share == 1 || share == 3);
}

// The marks are shared locks, so several compatible opens can hold the same byte at once. A shared
// lock needs a descriptor open for reading, which is why the locks have their own descriptor
// instead of using one that may be write-only.
void Mark(const Share& s) {
    if (s.read) Lock(s.fd, kReading, F_RDLCK, F_OFD_SETLK);
    if (s.write) Lock(s.fd, kWriting, F_RDLCK, F_OFD_SETLK);
    if (Refuses(s.share, kReading)) Lock(s.fd, kDenyRead, F_RDLCK, F_OFD_SETLK);
    if (Refuses(s.share, kWriting)) Lock(s.fd, kDenyWrite, F_RDLCK, F_OFD_SETLK);
}

// The locks of an open of `path`; false when another open conflicts. A file
// that cannot be opened for reading takes no locks.
bool TakeShare(const std::string& path, bool read, bool write, int share, Share& out) {
    out = Share{read, write, share, -1};
    // The gate is an exclusive lock and needs a writable descriptor. A file that can only be read
    // is still tested and marked, but without the gate.
    int fd = open(path.c_str(), O_RDWR | O_CLOEXEC);
    const bool gate = fd >= 0;
    if (fd < 0) fd = open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) return true;
    // One open at a time tests and marks.
    if (gate) Lock(fd, kGate, F_WRLCK, F_OFD_SETLKW);
    // Checks both directions: what this open wants against what others deny, and what this open
    // denies against what others do. Opening for reading with mode 2 while another open has write
    // access conflicts through the last term.
    const bool conflict = (read && Held(fd, kDenyRead)) || (write && Held(fd, kDenyWrite)) ||
                          (Refuses(share, kReading) && Held(fd, kReading)) ||
                          (Refuses(share, kWriting) && Held(fd, kWriting));
    // Mark locks through out.fd, so it is set before the outcome is acted on and put back to -1 on
    // a conflict.
    out.fd = fd;
    if (!conflict) Mark(out);
    if (gate) Lock(fd, kGate, F_UNLCK, F_OFD_SETLK);
    if (conflict) {
        close(fd);
        out.fd = -1;
        return false;
    }
    return true;
}

// Closing the descriptor releases its locks. Setting fd to -1 makes a second call harmless, which
// matters because tk_file_close drops the share and the TkFile destructor then does so again.
void DropShare(Share& s) {
    if (s.fd >= 0) close(s.fd);
    s.fd = -1;
}

// A compound file is written anew and renamed over the old one: its locks
// move to the new file.
void MoveShare(Share& s, const std::string& path) {
    // Locks belong to the opened file, not to its path, so after a rename the old descriptor no
    // longer guards what the path names. If the new file cannot be opened, the old descriptor and
    // its locks are kept.
    if (s.fd < 0) return;
    int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) return;
    close(s.fd);
    s.fd = fd;
    Mark(s);
}

// State behind one TK_FILE handle. The destructor releases the share locks, and the unique_ptr
// members release storage and stream, but fd is closed only by tk_file_close.
struct TkFile {
    uint32_t flags = 0;  // bit 0: has a user header
    uint32_t openFlags = 0;
    int kind = Plain;
    int fd = -1;
    std::unique_ptr<compound::Storage> storage;
    std::unique_ptr<compound::Stream> stream;
    std::string path;
    bool unlinkAtClose = false;
    Share share;
    ~TkFile() { DropShare(share); }
    bool commitAtClose = false;  // a compound file opened or created writable
    bool eofMark = false;  // text mode met Ctrl-Z
};

// A handle is the address of its TkFile, and both 0 and -1 mean no file. A handle must not be used
// after tk_file_close, since the object it points to has been deleted.
TkFile* F(TK_FILE h) { return h == -1 || h == 0 ? nullptr : reinterpret_cast<TkFile*>(h); }
TK_FILE FileHandle(TkFile* f) { return reinterpret_cast<TK_FILE>(f); }

// mkstemp fills in the X characters in place, hence the writable copy, and creates the file. The
// returned name therefore already exists as an empty file, which callers must allow for. An empty
// string means failure.
std::string MakeTempName() {
    std::string tmpl = tk::TempDir() + "/VQFCXXXXXX";
    std::vector<char> name(tmpl.begin(), tmpl.end());
    name.push_back(0);
    int fd = mkstemp(name.data());
    if (fd < 0) return {};
    close(fd);
    return name.data();
}

compound::Mode ModeOf(uint32_t flags, bool creating) {
    compound::Mode m;
    bool r = flags & kRead, w = flags & kWrite;
    // With neither access flag the mode is read-only. Creating grants write access even without
    // kWrite, and kCreateNew takes precedence over kReplace, so the two together do not replace.
    m.read = r || !w;
    m.write = w || creating;
    m.create = creating;
    m.replace = (flags & kReplace) && !(flags & kCreateNew);
    m.deleteOnRelease = flags & kTemporary;
    return m;
}

// Reads at the current physical position, the user header included if the position is inside it.
// Errors come back as 0, the same as end of file.
int64_t RawRead(TkFile* f, void* buf, int64_t len) {
    switch (f->kind) {
    case Plain: {
        ssize_t r = read(f->fd, buf, static_cast<size_t>(len));
        return r < 0 ? 0 : r;
    }
    case Descriptor: {
        // text mode: CR LF reads as LF, Ctrl-Z ends the file
        if (f->eofMark) return 0;
        char* out = static_cast<char*>(buf);
        int64_t n = 0;
        while (n < len) {
            char c;
            if (read(f->fd, &c, 1) != 1) break;
            if (c == 26) {
                f->eofMark = true;
                // Steps back onto the Ctrl-Z so the reported position stays in front of it. The
                // mark keeps further reads at 0 until a seek clears it.
                lseek(f->fd, -1, SEEK_CUR);
                break;
            }
            if (c == '\r') {
                // Only a CR followed by LF is folded; after a lone CR the byte read ahead is given
                // back by seeking. The four bytes "a", CR, LF, "b" return three: "a", LF, "b". A
                // CR that ends the file is returned as it is.
                char next;
                if (read(f->fd, &next, 1) == 1) {
                    if (next == '\n') c = '\n';
                    else lseek(f->fd, -1, SEEK_CUR);
                }
            }
            out[n++] = c;
        }
        return n;
    }
    case StreamKind: {
        int64_t r = f->stream->Read(buf, len);
        return r < 0 ? 0 : r;
    }
    default: return 0;
    }
}

int64_t RawWrite(TkFile* f, const void* data, int64_t len) {
    switch (f->kind) {
    case Plain: {
        ssize_t r = write(f->fd, data, static_cast<size_t>(len));
        return r < 0 ? 0 : r;
    }
    case Descriptor: {
        const char* in = static_cast<const char*>(data);
        std::string out;
        out.reserve(static_cast<size_t>(len) + 16);
        for (int64_t i = 0; i < len; ++i) {
            // Reverses the conversion made by RawRead: each LF goes out as CR LF.
            if (in[i] == '\n') out += '\r';
            out += in[i];
        }
        ssize_t r = write(f->fd, out.data(), out.size());
        // Reports the caller's length, not the bytes on disk: "a" and LF put three bytes in the
        // file and return 2. A partial write counts as 0, because the converted count does not map
        // back simply to input bytes.
        return r == static_cast<ssize_t>(out.size()) ? len : 0;
    }
    case StreamKind: {
        int64_t r = f->stream->Write(data, len);
        return r < 0 ? 0 : r;
    }
    default: return 0;
    }
}

// Reads or writes the user header, returning 1 on success. A storage keeps it in a stream of its
// own; the other kinds keep it in their first 64 bytes. A write covers the full block, with zeros
// after the given length.
int32_t HeaderIo(TkFile* f, void* data, int32_t length, bool write) {
    if (!(f->flags & 1) || length < 0 || length > kHeader) return 0;
    char block[kHeader] = {0};
    if (f->kind == StorageKind) {
        if (write) {
            memcpy(block, data, length);
            compound::Mode m;
            m.write = m.create = m.replace = true;
            auto s = f->storage->CreateStream(kHeaderStream, m);
            return s && s->Write(block, kHeader) == kHeader ? 1 : 0;
        }
        auto s = f->storage->OpenStream(kHeaderStream, compound::Mode{});
        return s && s->Read(data, length) == length ? 1 : 0;
    }
    if (tk_file_seek_raw(FileHandle(f), 0, 0) != 0) return 0;
    if (write) {
        memcpy(block, data, length);
        return RawWrite(f, block, kHeader) == kHeader ? 1 : 0;
    }
    int32_t ok = RawRead(f, data, length) == length ? 1 : 0;
    // The caller may ask for fewer than 64 bytes, so the position is moved past the whole block to
    // where the data begins.
    tk_file_seek_raw(FileHandle(f), kHeader, 0);
    return ok;
}

// Last step of every open; it hands ownership of the TkFile to the caller as a handle. A null
// header or a length of 0xFFFF means no user header, and positions are then physical ones.
TK_FILE Finish(std::unique_ptr<TkFile> f, void* header, int32_t headerLength, uint32_t flags) {
    if (header && headerLength != 0xFFFF) {
        // Set before HeaderIo, which refuses files without this bit.
        f->flags |= 1;
        if (headerLength > kHeader) headerLength = kHeader;
        if (flags & kReplace) HeaderIo(f.get(), header, headerLength, true);
        else HeaderIo(f.get(), header, headerLength, false);
    }
    return FileHandle(f.release());
}

TK_FILE OpenStorageFile(const char* name, void* header, int32_t headerLength, uint32_t flags) {
    if (!name || !*name) return -1;
    bool creating = flags & (kReplace | kCreateNew);
    compound::Mode mode = ModeOf(flags, creating);
    auto f = std::make_unique<TkFile>();
    f->kind = StorageKind;
    f->openFlags = flags;
    f->path = name;
    // Bits 24 to 26 carry the sharing mode: 0x02000000 gives 2, others may only read.
    int share = static_cast<int>((flags >> 24) & 7);
    // The sharing is checked before an existing file is replaced or read.
    struct stat st {};
    // TakeShare has to open the path, so a file that exists is locked before it is touched, and a
    // new one only after it has been created.
    const bool existed = stat(name, &st) == 0;
    if (existed && !TakeShare(name, mode.read, mode.write, share, f->share)) return -1;
    if (creating) {
        f->storage = compound::Storage::Create(name, mode);
    } else {
        f->storage = compound::Storage::Open(name, mode);
    }
    // Returning destroys f, and its destructor releases any locks taken above.
    if (!f->storage) return -1;
    // Written at close whenever it may be written: a created file has write
    // access without the write flag.
    f->commitAtClose = mode.write && !(flags & kTemporary);
    if (!existed && !TakeShare(name, mode.read, mode.write, share, f->share)) {
        if (creating) f->storage.reset();
        return -1;
    }
    if (existed && creating) MoveShare(f->share, name);  // the file was written anew
    return Finish(std::move(f), header, headerLength, flags);
}

}  // namespace

TK_FILE tk_file_open(const char* name, void* header, int32_t headerLength, uint32_t flags) {
    // Drops the top two bits, so they affect neither the choices below nor the stored openFlags.
    flags &= 0x3FFFFFFFu;
    if (flags & kStream) return -1;  // a stream needs a parent storage
    if (flags & kStorage) return OpenStorageFile(name, header, headerLength, flags);
    std::string path;
    bool temp = flags & kTemporary;
    if (!name || !*name) {
        if (!temp) return -1;
        // MakeTempName has already created this file, so the sharing check below treats it as an
        // existing one.
        path = MakeTempName();
        if (path.empty()) return -1;
    } else {
        path = name;
    }
    bool creating = flags & (kCreateNew | kReplace);
    // An existing file is opened for reading even without kRead, and a created one for writing
    // even without kWrite. kCreateNew alone thus gives O_WRONLY, and kCreateNew with kRead gives
    // O_RDWR.
    bool read = creating ? (flags & kRead) != 0 : true;
    bool write = creating ? true : (flags & kWrite) != 0;
    int oflags = O_CLOEXEC | (read && write ? O_RDWR : write ? O_WRONLY : O_RDONLY);
    // The order is a precedence: kCreateNew fails on an existing file even when kReplace is also
    // set, kReplace truncates, and kOpenAlways creates a missing file but keeps existing contents.
    if (flags & kCreateNew) oflags |= O_CREAT | O_EXCL;
    else if (flags & kReplace) oflags |= O_CREAT | O_TRUNC;
    else if (flags & kOpenAlways) oflags |= O_CREAT;
    if ((!name || !*name) && (flags & kCreateNew)) oflags &= ~O_EXCL;  // the name was made for us
    int share = static_cast<int>((flags >> 24) & 7);
    // Check the sharing before truncating anything.
    struct stat st {};
    Share taken;
    bool existed = stat(path.c_str(), &st) == 0;
    if (existed && !TakeShare(path, read, write, share, taken)) return -1;
    int fd = open(path.c_str(), oflags, 0666);
    if (fd < 0) {
        // Share has no destructor of its own, so the locks must be dropped by hand until a TkFile
        // holds them.
        DropShare(taken);
        return -1;
    }
    if (!existed && !TakeShare(path, read, write, share, taken)) {
        // Another open took the new file in between.
        close(fd);
        return -1;
    }
    auto f = std::make_unique<TkFile>();
    f->kind = (flags & kDescriptor) ? Descriptor : Plain;
    f->openFlags = flags;
    f->fd = fd;
    f->path = path;
    f->unlinkAtClose = temp;
    // From here the TkFile owns the lock descriptor; taken must not be dropped as well.
    f->share = taken;
    return Finish(std::move(f), header, headerLength, flags);
}

// Opens a storage or stream inside an open storage. A parent of -1 falls back to tk_file_open,
// while 0 fails. Children take no share locks, and commitAtClose stays false, so closing a child
// does not commit the compound file.
TK_FILE tk_file_open_in(TK_FILE parent, const char* name, void* header, int32_t headerLength, uint32_t flags) {
    if (parent == -1) return tk_file_open(name, header, headerLength, flags);
    TkFile* p = F(parent);
    flags &= 0x3FFFFFFFu;
    if (!p || p->kind != StorageKind || !name || !*name) return -1;
    bool creating = flags & (kReplace | kCreateNew);
    compound::Mode mode = ModeOf(flags, creating);
    auto f = std::make_unique<TkFile>();
    f->openFlags = flags;
    // kStorage is tested first and wins if both kind flags are set; with neither, the open fails.
    if (flags & kStorage) {
        f->kind = StorageKind;
        f->storage = creating ? p->storage->CreateStorage(name, mode) : p->storage->OpenStorage(name, mode);
        if (!f->storage) return -1;
    } else if (flags & kStream) {
        f->kind = StreamKind;
        f->stream = creating ? p->storage->CreateStream(name, mode) : p->storage->OpenStream(name, mode);
        if (!f->stream) return -1;
    } else {
        return -1;
    }
    return Finish(std::move(f), header, headerLength, flags);
}

// Releases everything behind the handle, even when closing or committing fails; the result then is
// 0. A failed unlink does not change the result.
int32_t tk_file_close(TK_FILE h) {
    TkFile* f = F(h);
    if (!f) return 0;
    int32_t result = 1;
    switch (f->kind) {
    case Plain:
    case Descriptor:
        result = close(f->fd) == 0 ? 1 : 0;
        if (f->unlinkAtClose) unlink(f->path.c_str());
        break;
    case StorageKind:
        // a temporary compound file goes away unwritten
        if (f->commitAtClose && f->storage->IsRoot()) result = f->storage->Commit() ? 1 : 0;
        f->storage.reset();
        break;
    case StreamKind:
        f->stream.reset();
        break;
    }
    // The locks go last, after the commit, so a conflicting open cannot get in while the file is
    // still being written.
    DropShare(f->share);
    delete f;
    return result;
}

// Returns the number of bytes stored, which may be less than length. A bad handle, a negative
// length, an error and end of file all give 0; tk_file_eof helps to tell them apart.
int32_t tk_file_read(void* buffer, int32_t length, TK_FILE h) {
    TkFile* f = F(h);
    if (!f || length < 0) return 0;
    return static_cast<int32_t>(RawRead(f, buffer, length));
}

int32_t tk_file_read_all(void* buffer, int32_t length, TK_FILE h) {
    return tk_file_read(buffer, length, h) == length ? 1 : 0;
}

// Reads one byte at a time so the position stops right after the terminator. The buffer needs
// maximum + 1 bytes: with maximum 3 and "abc" stored, three characters are read, a terminator is
// added at index 3, and the stored one stays unread. End of file before the first byte returns 0.
int32_t tk_file_read_string(char* buffer, int32_t maximum, TK_FILE h) {
    TkFile* f = F(h);
    if (!f || maximum < 0) return 0;
    int32_t n = 0;
    while (n < maximum) {
        char c;
        if (RawRead(f, &c, 1) != 1) break;
        buffer[n++] = c;
        if (c == 0) return 1;
    }
    buffer[n] = 0;
    return n > 0 ? 1 : 0;
}

int32_t tk_file_write(const void* data, int32_t length, TK_FILE h) {
    TkFile* f = F(h);
    if (!f || length < 0) return 0;
    return static_cast<int32_t>(RawWrite(f, data, length));
}

int32_t tk_file_write_all(const void* data, int32_t length, TK_FILE h) {
    return tk_file_write(data, length, h) == length ? 1 : 0;
}

int32_t tk_file_write_string(const char* text, TK_FILE h) {
    // Writes the terminator too, which tk_file_read_string looks for: "abc" takes 4 bytes.
    return tk_file_write_all(text, static_cast<int32_t>(strlen(text)) + 1, h);
}

// Replaces the whole 64-byte block, so bytes beyond length become zero. On success a plain file is
// left positioned at the start of its data, not where it was before.
int32_t tk_file_write_header(const void* data, int32_t length, TK_FILE h) {
    TkFile* f = F(h);
    if (!f) return 0;
    return HeaderIo(f, const_cast<void*>(data), length, true);
}

// Seeks by physical offset, header included. An origin other than 1 or 2 counts from the start,
// and storages have no position.
int64_t tk_file_seek_raw(TK_FILE h, int64_t offset, int32_t origin) {
    TkFile* f = F(h);
    if (!f) return -1;
    int whence = origin == 1 ? SEEK_CUR : origin == 2 ? SEEK_END : SEEK_SET;
    switch (f->kind) {
    case Plain:
    case Descriptor: {
        // After a move, reading may go on, so the Ctrl-Z mark is forgotten; a read that meets the
        // character again sets it again.
        f->eofMark = false;
        off_t r = lseek(f->fd, offset, whence);
        return r < 0 ? -1 : r;
    }
    case StreamKind: return f->stream->Seek(offset, origin == 1 ? 1 : origin == 2 ? 2 : 0);
    default: return -1;
    }
}

int64_t tk_file_tell_raw(TK_FILE h) {
    TkFile* f = F(h);
    if (!f) return -1;
    if (f->kind == StreamKind) return f->stream->Position();
    if (f->kind == StorageKind) return -1;
    off_t r = lseek(f->fd, 0, SEEK_CUR);
    return r < 0 ? -1 : r;
}

// Seeks in data positions, where 0 is the first byte after the user header. Without a header it is
// the same as the raw seek.
int64_t tk_file_seek(TK_FILE h, int64_t offset, int32_t origin) {
    TkFile* f = F(h);
    if (!f) return -1;
    if (!(f->flags & 1)) return tk_file_seek_raw(h, offset, origin);
    int64_t before = tk_file_tell_raw(h);
    // Origin 3 goes to the header itself and ignores the offset; tk_file_tell then reports -64.
    if (origin == 3) return tk_file_seek_raw(h, 0, 0) == 0 ? 0 : -1;
    // Only offsets from the start need shifting, since those from the current position or the end
    // already refer to physical places.
    if (origin == 0) offset += kHeader;
    int64_t r = tk_file_seek_raw(h, offset, origin);
    if (r == -1) return -1;
    if (r >= kHeader) return r - kHeader;
    // The target lies inside the header, so the old position is restored. In a 100-byte file,
    // offset -50 from the end lands on 50, below 64, and returns -1.
    tk_file_seek_raw(h, before, 0);
    return -1;
}

int64_t tk_file_tell(TK_FILE h) {
    TkFile* f = F(h);
    int64_t r = tk_file_tell_raw(h);
    // An error stays -1 and is not shifted by the header size.
    return f && (f->flags & 1) && r != -1 ? r - kHeader : r;
}

// Gives the data length without the header: a 100-byte file with a header returns 36. In text mode
// this counts bytes on disk, so it can exceed what reading returns.
int64_t tk_file_length(TK_FILE h) {
    TkFile* f = F(h);
    if (!f) return -1;
    int64_t len;
    switch (f->kind) {
    case StreamKind: len = f->stream->Size(); break;
    case StorageKind: return -1;
    default: {
        struct stat st {};
        if (fstat(f->fd, &st) != 0) return -1;
        len = st.st_size;
    }
    }
    return (f->flags & 1) ? len - kHeader : len;
}

int32_t tk_file_eof(TK_FILE h) {
    TkFile* f = F(h);
    if (!f) return -1;
    if (f->kind == StorageKind) return 0;
    // Ctrl-Z ends a text file even with bytes after it, so the mark is checked before the
    // position.
    if (f->kind == Descriptor && f->eofMark) return 1;
    int64_t pos = tk_file_tell_raw(h);
    int64_t len = f->kind == StreamKind ? f->stream->Size() : -1;
    if (f->kind != StreamKind) {
        struct stat st {};
        if (fstat(f->fd, &st) != 0) return 0;
        len = st.st_size;
    }
    // Both values are physical, so the header needs no correction here.
    return pos >= len ? 1 : 0;
}

int32_t tk_file_flush(TK_FILE h) {
    TkFile* f = F(h);
    if (!f) return 0;
    switch (f->kind) {
    case Plain: return fsync(f->fd) == 0 ? 1 : 0;
    case Descriptor: return 1;
    case StorageKind: {
        // Only the root writes the compound file; flushing an inner storage succeeds without doing
        // anything.
        if (!f->storage->IsRoot()) return 1;
        const bool ok = f->storage->Commit();
        if (ok) MoveShare(f->share, f->path);
        return ok ? 1 : 0;
    }
    default: return f->stream->Commit() ? 1 : 0;
    }
}

int32_t tk_storage_delete(TK_FILE storage, const char* name) {
    TkFile* f = F(storage);
    if (!f || f->kind != StorageKind || !name) return 0;
    return f->storage->DestroyElement(name) ? 1 : 0;
}

int32_t tk_storage_rename(TK_FILE storage, const char* newName, const char* oldName) {
    TkFile* f = F(storage);
    // Note the argument order: the new name comes first here, but second in RenameElement.
    if (!f || f->kind != StorageKind || !newName || !oldName) return 0;
    return f->storage->RenameElement(oldName, newName) ? 1 : 0;
}

int32_t tk_storage_copy_element(TK_FILE source, TK_FILE dest, const char* name, const char* newName,
                                int32_t replace) {
    TkFile* s = F(source);
    TkFile* d = F(dest);
    if (!s || !d || s->kind != StorageKind || d->kind != StorageKind || !name || !newName) return 0;
    // The first attempt leaves an existing target element alone. Only when it fails, and replace
    // is set, is the old element destroyed and the copy tried again.
    if (s->storage->CopyElementTo(name, *d->storage, newName)) return 1;
    if (replace && d->storage->Exists(newName) && d->storage->DestroyElement(newName))
        return s->storage->CopyElementTo(name, *d->storage, newName) ? 1 : 0;
    return 0;
}

int32_t tk_file_delete(const char* path) { return path && unlink(path) == 0 ? 1 : 0; }

int32_t tk_file_rename(const char* oldPath, const char* newPath) {
    if (!oldPath || !newPath) return 0;
    struct stat st {};
    if (stat(newPath, &st) == 0) return 0;  // never replaces another file
    return rename(oldPath, newPath) == 0 ? 1 : 0;
}

namespace {

// The next free numbered name: the digits that end the stem count up, the stem
// keeping 8 characters when it has them. False when the number is exhausted.
bool NextNumberedName(std::string& path) {
    size_t nameStart = path.find_last_of("\\/");
    // The stem starts after the last slash or backslash, or after a drive prefix such as "C:".
    nameStart = nameStart == std::string::npos ? (path.size() > 1 && path[1] == ':' ? 2 : 0) : nameStart + 1;
    size_t dot = path.rfind('.');
    // A dot in a directory name does not count: in "a.b/file" the stem runs to the end of the
    // path.
    size_t stemEnd = dot != std::string::npos && dot >= nameStart ? dot : path.size();
    std::string ext = path.substr(stemEnd, 5);
    size_t digits = stemEnd;
    while (digits > nameStart && path[digits - 1] >= '0' && path[digits - 1] <= '9') --digits;
    unsigned long number = digits < stemEnd ? strtoul(path.substr(digits, stemEnd - digits).c_str(), nullptr, 10) : 0;
    // Keeps the next number within eight digits, so it fits an eight-character stem. strtoul
    // returns its maximum on overflow, which is refused here too.
    if (number >= 99999999ul) return false;
    std::string next = std::to_string(number + 1);
    // Without trailing digits the last character of the stem gives way: "file.txt" becomes
    // "fil1.txt". With digits, the number is replaced and leading zeros are lost: "file007.txt"
    // becomes "file8.txt".
    size_t from = digits < stemEnd ? digits : (stemEnd > nameStart ? stemEnd - 1 : stemEnd);
    size_t stemLength = stemEnd - nameStart;
    // When the number gains a digit in an eight-character stem, it takes over a letter:
    // "REPORT99.txt" becomes "REPOR100.txt". Shorter stems grow instead, "file9" to "file10".
    if (next.size() > stemEnd - from && stemLength == 8 && from > nameStart) from = stemEnd - next.size();
    path = path.substr(0, from) + next + ext;
    return true;
}

bool Exists(const std::string& p) {
    struct stat st {};
    return stat(p.c_str(), &st) == 0;
}

}  // namespace

// Copies source to target. Flag 1 shows error boxes, flag 2 keeps an existing target and picks
// another name, and flag 4 makes that name a temporary one instead of a numbered one. Each pass of
// the naming loop tries dest or chooses the next candidate.
int32_t tk_file_copy(void* window, int32_t flags, const char* source, char* target) {
    bool show = flags & 1;
    // Opened as a plain file without a header, so text is not converted and a user header is
    // copied along with the data.
    TK_FILE in = tk_file_open(source, nullptr, 0xFFFF, kRead);
    if (in == -1) {
        if (show) tk_error_box(window, "Cannot open source file '%s'", source ? source : "");
        return 0;
    }
    std::string dest = target ? target : "";
    TK_FILE out = -1;
    for (;;) {
        if (!dest.empty()) {
            bool exists = Exists(dest);
            if (!(exists && (flags & 2))) {
                out = tk_file_open(dest.c_str(), nullptr, 0xFFFF, kReplace | kWrite);
                if (out != -1) break;
                if (show)
                    tk_error_box(window, exists ? "Cannot open destination file '%s' for writing"
                                                : "Cannot create destination file '%s'",
                                 dest.c_str());
                tk_file_close(in);
                return 0;
            }
        } else if (!(flags & 2)) {  // a temporary name is a kind of free name: flag 4 needs 2
            if (show) tk_error_box(window, "No name given for destination file '%s'", source);
            tk_file_close(in);
            return 0;
        }
        if (flags & 4) {
            dest = MakeTempName();
            if (dest.empty()) {
                tk_file_close(in);
                return 0;
            }
            // The temporary file already exists, so with flag 2 still set the next pass would
            // reject it and make another, without end.
            flags &= ~2;
            continue;
        }
        // With no target name, numbering starts from the source's own name. The source is not null
        // here, because tk_file_open fails on a null name.
        if (dest.empty()) dest = source;
        do {
            if (!NextNumberedName(dest)) {
                tk_file_close(in);
                return 0;
            }
        } while (Exists(dest));
    }
    // Hands back the name really used, which may be longer than the one passed in; the caller's
    // buffer must have room for it.
    if (target) strcpy(target, dest.c_str());
    char* block = static_cast<char*>(tk_check_alloc(malloc(1024)));
    int32_t ok = 1;
    for (;;) {
        int32_t n = tk_file_read(block, 1024, in);
        if (n <= 0) break;
        if (tk_file_write(block, n, out) <= 0) {
            if (show) tk_error_box(window, "Cannot write file '%s'.  The disk may be full.", dest.c_str());
            ok = 0;
            break;
        }
    }
    free(block);
    tk_file_close(out);
    tk_file_close(in);
    return ok;
}
