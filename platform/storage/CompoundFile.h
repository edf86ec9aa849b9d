#pragma once
// Compound files (OLE structured storage): storages holding streams and further
// storages. A file is read into a tree when opened; the bytes of its streams live
// in one unlinked temporary file, so a large spill costs disk rather than memory.
// The compound file itself is written at Commit (a temporary file renamed over it).
//
// Element names compare case-insensitively and hold at most 31 characters, none
// of '/', '\\', ':' and '!'. One thread uses a file at a time.
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace compound {

struct Mode {
    bool read = true;
    bool write = false;
    bool create = false;          // create the element (or file); fails when it exists unless `replace`
    bool replace = false;         // with create: an existing one is replaced
    bool deleteOnRelease = false; // the element (or file) goes away when its last handle is released
};

struct ElementInfo {
    std::string name;
    bool storage = false;
    uint64_t size = 0;  // streams
};

class File;
struct Node;

class Stream {
public:
    ~Stream();
    Stream(const Stream&) = delete;
    Stream& operator=(const Stream&) = delete;

    // Bytes read or written at the position, which moves past them; -1 on failure.
    int64_t Read(void* buffer, int64_t length);
    int64_t Write(const void* data, int64_t length);
    // origin 0 start, 1 current, 2 end; the new position or -1 (a position before 0 fails).
    int64_t Seek(int64_t offset, int origin);
    int64_t Position() const { return position_; }
    int64_t Size() const;
    bool SetSize(uint64_t size);
    // Direct mode: the bytes are in place already; the file is written by its root's Commit.
    bool Commit() { return true; }

private:
    friend class Storage;
    Stream(std::shared_ptr<File> file, Node* node, Mode mode);
    std::shared_ptr<File> file_;
    Node* node_;
    Mode mode_;
    int64_t position_ = 0;
};

class Storage {
public:
    // A compound file on disk. Create fails when the file exists unless mode.replace.
    static std::unique_ptr<Storage> Create(const std::string& path, const Mode& mode);
    static std::unique_ptr<Storage> Open(const std::string& path, const Mode& mode);
    ~Storage();
    Storage(const Storage&) = delete;
    Storage& operator=(const Storage&) = delete;

    std::unique_ptr<Storage> CreateStorage(const std::string& name, const Mode& mode);
    std::unique_ptr<Storage> OpenStorage(const std::string& name, const Mode& mode);
    std::unique_ptr<Stream> CreateStream(const std::string& name, const Mode& mode);
    std::unique_ptr<Stream> OpenStream(const std::string& name, const Mode& mode);

    bool DestroyElement(const std::string& name);
    bool RenameElement(const std::string& oldName, const std::string& newName);
    // Copies the element under newName into dest (which may be another file). Fails
    // when dest already holds newName.
    bool CopyElementTo(const std::string& name, Storage& dest, const std::string& newName);
    bool Exists(const std::string& name) const;
    std::vector<ElementInfo> Elements() const;

    // Writes the whole compound file (any storage of it may ask). False when the
    // file was opened read-only or could not be written.
    bool Commit();
    bool IsRoot() const;
    const std::string& Path() const;

private:
    Storage(std::shared_ptr<File> file, Node* node, Mode mode);
    Node* NewElement(const std::string& name, bool storage, const Mode& mode);
    Node* OpenElement(const std::string& name, bool storage, const Mode& mode);
    std::shared_ptr<File> file_;
    Node* node_;
    Mode mode_;
};

bool ValidName(const std::string& name);

}  // namespace compound
