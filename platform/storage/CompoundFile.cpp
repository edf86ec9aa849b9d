/*
 * Reads a whole compound file through libgsf into a tree of nodes, lets callers edit that tree
 * through handles, and writes it back as a whole. Open runs Load, which gives each stream pages of
 * a backing file with Resize and fills them with Transfer; Commit runs WriteFile, whose Save walks
 * the tree the other way. Storage and Stream handles share one File and point straight into its
 * tree, so the handle counts on the nodes decide what may be destroyed or renamed. Edits stay in
 * the tree and the backing file until a Commit, and are lost if the last handle goes first.
 */
#include "platform/storage/CompoundFile.h"
#include "platform/storage/FileMode.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>

#include <gsf/gsf-infile-msole.h>
#include <gsf/gsf-infile.h>
#include <gsf/gsf-input-stdio.h>
#include <gsf/gsf-outfile-msole.h>
#include <gsf/gsf-outfile.h>
#include <gsf/gsf-output-stdio.h>
#include <gsf/gsf-utils.h>

namespace compound {

namespace {

// The unit in which the backing file is handed out: page p starts at byte p * 512, and a stream of
// 513 bytes takes two pages.
constexpr uint32_t kPage = 512;

// Gives the key under which a child is stored, so "Data" and "DATA" are one element. Only ASCII
// letters are folded; bytes of other letters stay as they are and must match exactly.
std::string Fold(const std::string& s) {
    std::string r = s;
    for (char& c : r)
        if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 32);
    return r;
}

std::string TempDir() {
    const char* t = getenv("TMPDIR");
    return t && *t ? t : "/tmp";
}

}  // namespace

bool ValidName(const std::string& name) {
    if (name.empty() || name.size() > 31) return false;
    // The c > 0 test keeps bytes from 0x80 up, which are negative where char is signed, from being
    // taken for control characters.
    for (char c : name)
        if (c == '/' || c == '\\' || c == ':' || c == '!' || (c > 0 && c < 32)) return false;
    return true;
}

// A node is either a storage, which uses children, or a stream, which uses size and pages. The
// parent's map owns it through a unique_ptr, so its address holds when the map changes or the
// element is renamed, and handles can keep plain pointers to it.
struct Node {
    std::string name;
    bool storage = false;
    uint64_t size = 0;
    // Entry i holds the stream's bytes from i * 512 on. The page numbers need be neither adjacent
    // nor ascending.
    std::vector<uint32_t> pages;                     // streams: pages of the backing file
    std::map<std::string, std::unique_ptr<Node>> children;  // storages, by folded name
    // Null for the root alone, which is how DropHandle knows not to erase it.
    Node* parent = nullptr;
    // Counts the open handles on this very node; Busy also looks at those below it.
    int handles = 0;
    bool deleteOnRelease = false;
};

// One compound file: the tree, the backing file of stream bytes and the free pages.
class File {
public:
    std::string path;
    bool writable = false;
    bool deleteOnRelease = false;
    Node root;
    int backing = -1;
    // The number of the next fresh page. It only grows, as pages given up go to freePages instead.
    uint32_t pageCount = 0;
    std::vector<uint32_t> freePages;

    // Runs when the last handle lets go of its shared_ptr. It saves nothing.
    ~File() {
        if (backing >= 0) close(backing);
        if (deleteOnRelease && !path.empty()) unlink(path.c_str());
    }

    bool OpenBacking() {
        std::string tmpl = TempDir() + "/cfbXXXXXX";
        // mkstemp writes the chosen name into its argument, so it needs a changeable,
        // null-terminated buffer.
        std::vector<char> name(tmpl.begin(), tmpl.end());
        name.push_back(0);
        backing = mkstemp(name.data());
        if (backing < 0) return false;
        unlink(name.data());  // the bytes live as long as the descriptor
        return true;
    }

    // Prefers the page freed last. Such a page still holds its former stream's bytes, which is why
    // Resize writes zeros over whatever it adds.
    uint32_t NewPage() {
        if (!freePages.empty()) {
            uint32_t p = freePages.back();
            freePages.pop_back();
            return p;
        }
        return pageCount++;
    }

    // Hands the pages of a stream, or of every stream below a storage, back for reuse. The nodes
    // stay in the tree; the caller erases them afterwards.
    void Release(Node& n) {
        if (n.storage) {
            for (auto& c : n.children) Release(*c.second);
        } else {
            freePages.insert(freePages.end(), n.pages.begin(), n.pages.end());
            n.pages.clear();
            n.size = 0;
        }
    }

    // Sets the page list first, then zeroes what was added, then records the size. Going from 500
    // to 1000 bytes needs (1000 + 511) / 512 = 2 pages and writes 12 zeros at 500 and 488 at 512.
    // Zeroing starts at the old end, not at the next page, because shortening a stream leaves old
    // bytes in its last page. If a write fails, size keeps its old value.
    bool Resize(Node& n, uint64_t size) {
        size_t need = static_cast<size_t>((size + kPage - 1) / kPage);
        while (n.pages.size() > need) {
            freePages.push_back(n.pages.back());
            n.pages.pop_back();
        }
        while (n.pages.size() < need) n.pages.push_back(NewPage());
        if (size > n.size) {
            // zero the bytes between the old end and the new one
            std::vector<char> zeros(kPage, 0);
            uint64_t at = n.size;
            while (at < size) {
                uint64_t inPage = at % kPage;
                uint64_t chunk = std::min<uint64_t>(kPage - inPage, size - at);
                off_t off = static_cast<off_t>(n.pages[at / kPage]) * kPage + static_cast<off_t>(inPage);
                if (pwrite(backing, zeros.data(), chunk, off) != static_cast<ssize_t>(chunk)) return false;
                at += chunk;
            }
        }
        n.size = size;
        return true;
    }

    // Reads or writes bytes of a stream, joining runs of adjacent pages into one call.
    int64_t Transfer(Node& n, uint64_t pos, char* buf, uint64_t len, bool write) {
        // The range must already lie within the stream's pages, since the list is indexed
        // unchecked: callers clamp to size or call Resize first.
        uint64_t done = 0;
        while (done < len) {
            uint64_t at = pos + done;
            size_t page = static_cast<size_t>(at / kPage);
            uint64_t inPage = at % kPage;
            uint64_t chunk = std::min<uint64_t>(kPage - inPage, len - done);
            size_t next = page + 1;
            // With pages 7, 8, 9, 20, pos 100 and len 1600, the chunk grows from 412 to 924 to
            // 1436 and stops at page 20. One call moves 1436 bytes at offset 3684, a second the
            // other 164 at offset 10240.
            while (done + chunk < len && next < n.pages.size() && n.pages[next] == n.pages[next - 1] + 1) {
                chunk = std::min<uint64_t>(chunk + kPage, len - done);
                ++next;
            }
            off_t off = static_cast<off_t>(n.pages[page]) * kPage + static_cast<off_t>(inPage);
            ssize_t r = write ? pwrite(backing, buf + done, chunk, off) : pread(backing, buf + done, chunk, off);
            // A short count is a failure too; runs moved before it stay moved.
            if (r != static_cast<ssize_t>(chunk)) return -1;
            done += chunk;
        }
        return static_cast<int64_t>(done);
    }

    // Fills the tree depth first, copying every stream's bytes into the backing file. On failure
    // the tree is left partly filled, and Open throws the File away.
    bool Load(GsfInfile* in, Node& into) {
        int n = gsf_infile_num_children(in);
        for (int i = 0; i < n; ++i) {
            const char* name = gsf_infile_name_by_index(in, i);
            GsfInput* child = gsf_infile_child_by_index(in, i);
            if (!child || !name) {
                if (child) g_object_unref(child);
                return false;
            }
            auto node = std::make_unique<Node>();
            node->name = name;
            node->parent = &into;
            bool ok = true;
            // libgsf's children of a compound file are infiles even when they are streams, so the
            // count tells them apart: negative for a stream, 0 for an empty storage.
            if (GSF_IS_INFILE(child) && gsf_infile_num_children(GSF_INFILE(child)) >= 0) {
                node->storage = true;
                ok = Load(GSF_INFILE(child), *node);
            } else {
                gsf_off_t size = gsf_input_size(child);
                ok = size >= 0 && Resize(*node, static_cast<uint64_t>(size));
                std::vector<char> buf(64 * 1024);
                uint64_t at = 0;
                while (ok && at < static_cast<uint64_t>(size)) {
                    size_t chunk = static_cast<size_t>(std::min<uint64_t>(buf.size(), size - at));
                    if (!gsf_input_read(child, chunk, reinterpret_cast<guint8*>(buf.data())) ||
                        Transfer(*node, at, buf.data(), chunk, true) < 0)
                        ok = false;
                    at += chunk;
                }
            }
            // Our reference is dropped before the result is looked at, so a failed child is
            // released too.
            g_object_unref(child);
            if (!ok) return false;
            into.children[Fold(node->name)] = std::move(node);
        }
        return true;
    }

    // Writes children in the order of their folded names, and closes each child before the next is
    // begun.
    bool Save(GsfOutfile* out, const Node& from) {
        for (const auto& entry : from.children) {
            const Node& n = *entry.second;
            GsfOutput* child = gsf_outfile_new_child(out, n.name.c_str(), n.storage);
            if (!child) return false;
            bool ok = true;
            if (n.storage) {
                ok = Save(GSF_OUTFILE(child), n);
            } else {
                std::vector<char> buf(64 * 1024);
                uint64_t at = 0;
                while (ok && at < n.size) {
                    size_t chunk = static_cast<size_t>(std::min<uint64_t>(buf.size(), n.size - at));
                    // Transfer takes a changeable node because it can also write; with false it
                    // only reads, so the cast changes nothing.
                    ok = Transfer(const_cast<Node&>(n), at, buf.data(), chunk, false) >= 0 &&
                         gsf_output_write(child, chunk, reinterpret_cast<const guint8*>(buf.data()));
                    at += chunk;
                }
            }
            // The close comes first in the expression so that it happens even after a failed
            // write.
            ok = gsf_output_close(child) && ok;
            g_object_unref(child);
            if (!ok) return false;
        }
        return true;
    }

    // Builds the new file beside the target, since rename works only within one file system. The
    // target keeps its old content until the rename puts the complete new file in its place; a
    // failure before that removes the temporary.
    bool WriteFile() {
        std::string dir = ".";
        size_t slash = path.rfind('/');
        // For "/a" the slash is at 0 and substr would give an empty folder, so "/" is named
        // outright; a path without a slash uses the current folder.
        if (slash != std::string::npos) dir = slash == 0 ? "/" : path.substr(0, slash);
        std::string tmpl = dir + "/.cfbXXXXXX";
        std::vector<char> name(tmpl.begin(), tmpl.end());
        name.push_back(0);
        int fd = mkstemp(name.data());
        if (fd < 0) return false;
        // mkstemp serves only to claim a unique name; libgsf opens the file again by that name.
        close(fd);
        GError* err = nullptr;
        GsfOutput* sink = gsf_output_stdio_new(name.data(), &err);
        if (!sink) {
            if (err) g_error_free(err);
            unlink(name.data());
            return false;
        }
        GsfOutfile* out = gsf_outfile_msole_new(sink);
        bool ok = out && Save(out, root);
        if (out) {
            ok = gsf_output_close(GSF_OUTPUT(out)) && ok;
            g_object_unref(out);
        }
        // The sink is closed only if closing the outfile has not done so. Its result counts, as
        // buffered bytes may fail to reach the disk only at this point.
        if (!gsf_output_is_closed(sink)) ok = gsf_output_close(sink) && ok;
        g_object_unref(sink);
        // The file keeps its permissions; a new one gets the usual ones.
        if (ok) chmod(name.data(), filemode::ForReplacement(path));
        if (!ok || rename(name.data(), path.c_str()) != 0) {
            unlink(name.data());
            return false;
        }
        return true;
    }
};

namespace {

void Quiet(const gchar*, GLogLevelFlags, const gchar*, gpointer) {}

void Init() {
    static bool done = false;
    if (!done) {
        gsf_init();
        // A damaged file fails the open; libgsf's own complaints about it stay off stderr.
        for (const char* domain : {"libgsf", "libgsf:msole", "libgsf:utils"})
            g_log_set_handler(domain, static_cast<GLogLevelFlags>(G_LOG_LEVEL_CRITICAL | G_LOG_LEVEL_WARNING |
                                                                  G_LOG_LEVEL_MESSAGE | G_LOG_LEVEL_INFO |
                                                                  G_LOG_LEVEL_DEBUG),
                              Quiet, nullptr);
        done = true;
    }
}

Node* Child(Node* n, const std::string& name) {
    auto it = n->children.find(Fold(name));
    return it == n->children.end() ? nullptr : it->second.get();
}

// A handle's end: the last one of an element marked to go takes it away.
void DropHandle(File& file, Node* node) {
    // The count falls whatever the other tests say. The root's removal is left to ~File, which
    // unlinks the file itself. After the erase the node no longer exists.
    if (--node->handles == 0 && node->deleteOnRelease && node->parent) {
        file.Release(*node);
        node->parent->children.erase(Fold(node->name));
    }
}

// A new element is open for writing whatever mode asks.
Mode Written(Mode m) {
    m.write = true;
    return m;
}

// A storage is in use while anything below it is open: erasing it would destroy nodes that those
// handles still point to.
bool Busy(const Node& n) {
    if (n.handles > 0) return true;
    for (const auto& c : n.children)
        if (Busy(*c.second)) return true;
    return false;
}

// Builds the copy detached from any tree, and the caller links it in once it is complete. A
// storage can therefore be copied into itself without the walk meeting its own copy. Only the top
// element takes the given name; handle counts and delete marks start afresh.
std::unique_ptr<Node> CopyTree(File& from, const Node& src, File& to, Node* parent, const std::string& name) {
    auto n = std::make_unique<Node>();
    n->name = name;
    n->storage = src.storage;
    n->parent = parent;
    if (src.storage) {
        for (const auto& c : src.children) {
            auto child = CopyTree(from, *c.second, to, n.get(), c.second->name);
            if (!child) return nullptr;
            n->children[c.first] = std::move(child);
        }
    } else {
        if (!to.Resize(*n, src.size)) return nullptr;
        std::vector<char> buf(64 * 1024);
        for (uint64_t at = 0; at < src.size; at += buf.size()) {
            size_t chunk = static_cast<size_t>(std::min<uint64_t>(buf.size(), src.size - at));
            if (from.Transfer(const_cast<Node&>(src), at, buf.data(), chunk, false) < 0 ||
                to.Transfer(*n, at, buf.data(), chunk, true) < 0)
                return nullptr;
        }
    }
    return n;
}

}  // namespace

// ---- Stream ---------------------------------------------------------------------------

Stream::Stream(std::shared_ptr<File> file, Node* node, Mode mode) : file_(std::move(file)), node_(node), mode_(mode) {
    // The shared_ptr keeps the whole tree alive, so a stream may outlive the Storage that opened
    // it.
    ++node_->handles;
}

// The body runs before file_ is released, so the File still exists while DropHandle changes the
// tree.
Stream::~Stream() { DropHandle(*file_, node_); }

// At or past the end it returns 0, not -1. With size 1000 and position 900, a request for 200
// bytes gives 100.
int64_t Stream::Read(void* buffer, int64_t length) {
    if (!mode_.read || length < 0) return -1;
    if (position_ >= static_cast<int64_t>(node_->size)) return 0;
    int64_t n = std::min<int64_t>(length, static_cast<int64_t>(node_->size) - position_);
    int64_t r = file_->Transfer(*node_, static_cast<uint64_t>(position_), static_cast<char*>(buffer),
                                static_cast<uint64_t>(n), false);
    if (r > 0) position_ += r;
    return r;
}

// Writing past the end grows the stream first, and Resize zeroes the gap: with size 100 and
// position 600, 10 bytes make the size 610 and bytes 100 to 599 read as zero. The position moves
// only on success.
int64_t Stream::Write(const void* data, int64_t length) {
    if (!mode_.write || length < 0) return -1;
    uint64_t end = static_cast<uint64_t>(position_) + static_cast<uint64_t>(length);
    if (end > node_->size && !file_->Resize(*node_, end)) return -1;
    int64_t r = file_->Transfer(*node_, static_cast<uint64_t>(position_),
                                const_cast<char*>(static_cast<const char*>(data)), static_cast<uint64_t>(length), true);
    if (r > 0) position_ += r;
    return r;
}

// A position past the end is allowed and changes no size until a Write. An origin other than 1 or
// 2 counts from the start, and a failed call leaves the position alone.
int64_t Stream::Seek(int64_t offset, int origin) {
    int64_t base = origin == 1 ? position_ : origin == 2 ? static_cast<int64_t>(node_->size) : 0;
    int64_t p = base + offset;
    if (p < 0) return -1;
    position_ = p;
    return p;
}

int64_t Stream::Size() const { return static_cast<int64_t>(node_->size); }

// The position stays put, so after a cut it may lie past the end, where Read returns 0.
bool Stream::SetSize(uint64_t size) { return mode_.write && file_->Resize(*node_, size); }

// ---- Storage --------------------------------------------------------------------------

Storage::Storage(std::shared_ptr<File> file, Node* node, Mode mode) : file_(std::move(file)), node_(node), mode_(mode) {
    ++node_->handles;
}

Storage::~Storage() { DropHandle(*file_, node_); }

// Writes an empty compound file at once, so with replace the old content is gone from disk before
// any Commit.
std::unique_ptr<Storage> Storage::Create(const std::string& path, const Mode& mode) {
    Init();
    struct stat st {};
    if (stat(path.c_str(), &st) == 0 && !mode.replace) return nullptr;
    auto f = std::make_shared<File>();
    f->path = path;
    f->writable = true;
    if (!f->OpenBacking()) return nullptr;
    f->root.storage = true;
    if (!f->WriteFile()) return nullptr;  // the file exists from now on
    // Set only after the write succeeded; otherwise a failed Create would have ~File unlink a file
    // that was there before.
    f->deleteOnRelease = mode.deleteOnRelease;
    Mode m = mode;
    m.write = true;
    // The constructor is private, which rules out make_unique.
    return std::unique_ptr<Storage>(new Storage(f, &f->root, m));
}

std::unique_ptr<Storage> Storage::Open(const std::string& path, const Mode& mode) {
    Init();
    GError* err = nullptr;
    GsfInput* input = gsf_input_stdio_new(path.c_str(), &err);
    if (!input) {
        if (err) g_error_free(err);
        return nullptr;
    }
    GsfInfile* in = gsf_infile_msole_new(input, &err);
    // The infile holds a reference of its own to the input, so ours can go whether or not it was
    // made.
    g_object_unref(input);
    if (!in) {
        if (err) g_error_free(err);
        return nullptr;
    }
    auto f = std::make_shared<File>();
    f->path = path;
    f->writable = mode.write;
    f->deleteOnRelease = mode.deleteOnRelease;
    f->root.storage = true;
    bool ok = f->OpenBacking() && f->Load(in, f->root);
    g_object_unref(in);
    if (!ok) {
        // ~File runs on this return, and a file that merely failed to load must not be deleted by
        // it.
        f->deleteOnRelease = false;
        return nullptr;
    }
    return std::unique_ptr<Storage>(new Storage(f, &f->root, mode));
}

// The node of a new element (a storage or a stream) of this storage, in place
// of one of that name when mode.replace allows and that one is not in use;
// null when it cannot be made.
Node* Storage::NewElement(const std::string& name, bool storage, const Mode& mode) {
    if (!mode_.write || !ValidName(name)) return nullptr;
    if (Node* old = Child(node_, name)) {
        if (!mode.replace || Busy(*old)) return nullptr;
        // Its result needs no check: the conditions it tests, write access, existence and not
        // being busy, have just been met.
        DestroyElement(name);
    }
    auto n = std::make_unique<Node>();
    n->name = name;
    n->storage = storage;
    n->parent = node_;
    n->deleteOnRelease = mode.deleteOnRelease;
    Node* raw = n.get();
    node_->children[Fold(name)] = std::move(n);
    return raw;
}

// The node of an element of that kind, to be opened as `mode` asks; null when
// there is none or the file cannot be written.
Node* Storage::OpenElement(const std::string& name, bool storage, const Mode& mode) {
    Node* n = Child(node_, name);
    if (!n || n->storage != storage || (mode.write && !file_->writable)) return nullptr;
    // The mark is only added, so opening without it does not clear an earlier one. It takes effect
    // when the last handle of the element goes, whichever that is.
    if (mode.deleteOnRelease) n->deleteOnRelease = true;
    return n;
}

std::unique_ptr<Storage> Storage::CreateStorage(const std::string& name, const Mode& mode) {
    Node* n = NewElement(name, true, mode);
    return n ? std::unique_ptr<Storage>(new Storage(file_, n, Written(mode))) : nullptr;
}

std::unique_ptr<Storage> Storage::OpenStorage(const std::string& name, const Mode& mode) {
    Node* n = OpenElement(name, true, mode);
    return n ? std::unique_ptr<Storage>(new Storage(file_, n, mode)) : nullptr;
}

std::unique_ptr<Stream> Storage::CreateStream(const std::string& name, const Mode& mode) {
    Node* n = NewElement(name, false, mode);
    return n ? std::unique_ptr<Stream>(new Stream(file_, n, Written(mode))) : nullptr;
}

std::unique_ptr<Stream> Storage::OpenStream(const std::string& name, const Mode& mode) {
    Node* n = OpenElement(name, false, mode);
    return n ? std::unique_ptr<Stream>(new Stream(file_, n, mode)) : nullptr;
}

bool Storage::DestroyElement(const std::string& name) {
    Node* n = Child(node_, name);
    if (!n || !mode_.write || Busy(*n)) return false;
    // The pages must be handed back before the erase, which destroys the list of them.
    file_->Release(*n);
    node_->children.erase(Fold(name));
    return true;
}

bool Storage::RenameElement(const std::string& oldName, const std::string& newName) {
    Node* n = Child(node_, oldName);
    if (!n || !mode_.write || !ValidName(newName) || Busy(*n)) return false;
    // A change of case only, "data" to "Data", finds the element itself under the new name and is
    // allowed.
    if (Child(node_, newName) && Fold(oldName) != Fold(newName)) return false;
    auto owned = std::move(node_->children[Fold(oldName)]);
    // Erasing comes before storing: when both names fold to one key, the other order would delete
    // the element just renamed.
    node_->children.erase(Fold(oldName));
    owned->name = newName;
    node_->children[Fold(newName)] = std::move(owned);
    return true;
}

// The source may be open, and its uncommitted bytes are copied too; only dest needs write access.
// Nothing appears in dest unless the whole copy succeeds.
bool Storage::CopyElementTo(const std::string& name, Storage& dest, const std::string& newName) {
    Node* n = Child(node_, name);
    if (!n || !dest.mode_.write || !ValidName(newName) || Child(dest.node_, newName)) return false;
    auto copy = CopyTree(*file_, *n, *dest.file_, dest.node_, newName);
    if (!copy) return false;
    dest.node_->children[Fold(newName)] = std::move(copy);
    return true;
}

bool Storage::Exists(const std::string& name) const { return Child(node_, name) != nullptr; }

// A snapshot sorted by folded name, not in the file's own order; storages report size 0.
std::vector<ElementInfo> Storage::Elements() const {
    std::vector<ElementInfo> out;
    for (const auto& c : node_->children) out.push_back({c.second->name, c.second->storage, c.second->size});
    return out;
}

// Saves from the root down, including what open streams have written so far, and rewrites
// everything each time.
bool Storage::Commit() { return file_->writable && file_->WriteFile(); }

bool Storage::IsRoot() const { return node_ == &file_->root; }

const std::string& Storage::Path() const { return file_->path; }

}  // namespace compound
