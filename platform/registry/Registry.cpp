/*
 * Keeps a tree of keys and typed values in two hives: the user hive lives in an SQLite file, the
 * machine hive is read-only and answered by providers mounted at key paths. A call that works on a
 * key takes the mutex of the one shared State, checks which store file is current and resolves the
 * handle. It then either releases the lock and asks a provider, or runs a body inside a
 * transaction. SQLite errors travel as SqlError to the code that opens the store or runs the
 * transaction, which retries when busy and otherwise returns a Status. Notices queued on the way
 * reach the handler after the lock is released.
 */
#include "platform/registry/Registry.h"

#include <sqlite3.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <functional>
#include <map>
#include <mutex>
#include <random>
#include <thread>
#include <unordered_map>

#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

namespace reg {

// Builds the complete value list of the key and scans it, so one lookup costs as much as listing
// them all. The first name that matches without regard to case wins, and its entry is moved out of
// the list. A null `value` only asks whether the name exists.
bool Provider::GetValue(std::string_view path, std::string_view name, Value* value) {
    for (auto& v : Values(path)) {
        if (NamesEqual(v.name, name)) {
            if (value) *value = std::move(v);
            return true;
        }
    }
    return false;
}

namespace {

constexpr std::int64_t kUserRootId = 1;
// Asking for even one of these rights on a machine key is refused when the key is opened.
constexpr Access kWriteRights = KEY_SET_VALUE | KEY_CREATE_SUB_KEY | KEY_CREATE_LINK | KEY_DELETE |
                                0x00040000 /* WRITE_DAC */ | 0x00080000 /* WRITE_OWNER */;
// Bounds the retries on a busy store: attempts 0 to 39 back off and try again, so an operation
// runs at most 41 times.
constexpr int kMaxAttempts = 40;

// Case folding for names: ASCII and the Latin-1 letters, which is what settings and
// zone names use. Other characters compare exactly.
std::string Fold(std::string_view s) {
    // The result has as many bytes as the input, which NamesEqual relies on. For example, C3 89
    // (É) becomes C3 A9 (é), and a lone C3 at the end is copied as it is. Folded names are stored
    // in the `fold` columns, so a change to these rules would leave existing rows that lookups no
    // longer find.
    std::string out;
    out.reserve(s.size());
    for (std::size_t i = 0; i < s.size(); ++i) {
        unsigned char c = static_cast<unsigned char>(s[i]);
        if (c >= 'A' && c <= 'Z') {
            out += static_cast<char>(c + 32);
        } else if (c == 0xC3 && i + 1 < s.size()) {
            // U+00C0..U+00DE (except U+00D7) are encoded C3 80..C3 9E.
            unsigned char d = static_cast<unsigned char>(s[i + 1]);
            out += static_cast<char>(c);
            out += static_cast<char>((d >= 0x80 && d <= 0x9E && d != 0x97) ? d + 0x20 : d);
            ++i;
        } else {
            out += static_cast<char>(c);
        }
    }
    return out;
}


// Joins the parts from index `from` on: {"a", "b", "c"} from 1 gives "b\c", and `from` equal to
// the size gives an empty string, which is how a mount point's own key is named to its provider.
std::string JoinPath(const std::vector<std::string>& parts, std::size_t from = 0) {
    std::string out;
    for (std::size_t i = from; i < parts.size(); ++i) {
        if (!out.empty()) out += '\\';
        out += parts[i];
    }
    return out;
}

// Thrown by Connection and Stmt, and caught in EnsureOpen and RunTransaction, which turn it into a
// retry or a Status. Code that uses either class outside those two would let it escape to the
// caller.
struct SqlError {
    int rc;
};

// The low byte of an SQLite code is its primary code. An extended code such as 517
// (SQLITE_BUSY_SNAPSHOT) masks to 5, SQLITE_BUSY, and so counts as busy too.
bool IsBusy(int rc) {
    int primary = rc & 0xFF;
    return primary == SQLITE_BUSY || primary == SQLITE_LOCKED;
}

// One connection with its prepared statements.
struct Connection {
    sqlite3* db = nullptr;
    pid_t pid = 0;
    dev_t dev = 0;  // the file it opened, to notice a deleted or replaced store
    ino_t ino = 0;
    std::unordered_map<const char*, sqlite3_stmt*> statements;

    // The cache is keyed by the address of the text, not by its content. Callers must therefore
    // pass string literals: a buffer reused for other SQL would get back the statement prepared
    // for its earlier content.
    sqlite3_stmt* Prepare(const char* sql) {
        auto it = statements.find(sql);
        if (it != statements.end()) return it->second;
        sqlite3_stmt* s = nullptr;
        int rc = sqlite3_prepare_v3(db, sql, -1, SQLITE_PREPARE_PERSISTENT, &s, nullptr);
        if (rc != SQLITE_OK) throw SqlError{rc};
        statements.emplace(sql, s);
        return s;
    }
    void Exec(const char* sql) {
        int rc = sqlite3_exec(db, sql, nullptr, nullptr, nullptr);
        if (rc != SQLITE_OK) throw SqlError{rc};
    }
    void Close() {
        // Statements go first, because sqlite3_close_v2 keeps a connection alive in the background
        // while unfinalized statements remain, and the file would stay open.
        for (auto& [sql, s] : statements) sqlite3_finalize(s);
        statements.clear();
        if (db) sqlite3_close_v2(db);
        db = nullptr;
    }
    // A connection inherited through fork() must not be used or closed by the child.
    void Abandon() {
        statements.clear();
        db = nullptr;
    }
};

// A prepared statement in use; reset when it goes out of scope.
class Stmt {
public:
    // Two live Stmt objects built from the same literal share one sqlite3_stmt and would disturb
    // each other. Walk is fine because each FindChild destroys its Stmt before the next one
    // starts.
    Stmt(Connection& c, const char* sql) : s_(c.Prepare(sql)) {}
    // A SELECT that stopped at its first row still holds its read open until it is reset. The Stmt
    // objects are locals of the transaction body, so this happens before RunTransaction sends
    // COMMIT or ROLLBACK. The result of the reset is ignored because Step has already thrown that
    // error.
    ~Stmt() {
        sqlite3_reset(s_);
        sqlite3_clear_bindings(s_);
    }
    Stmt(const Stmt&) = delete;
    Stmt& operator=(const Stmt&) = delete;

    Stmt& Int(int i, std::int64_t v) {
        Check(sqlite3_bind_int64(s_, i, v));
        return *this;
    }
    // SQLITE_TRANSIENT makes SQLite copy the bytes during the call, so a temporary such as the
    // result of Fold may be passed.
    Stmt& Text(int i, std::string_view v) {
        Check(sqlite3_bind_text(s_, i, v.data(), static_cast<int>(v.size()), SQLITE_TRANSIENT));
        return *this;
    }
    // A null pointer given to sqlite3_bind_blob binds NULL, which the NOT NULL `data` column
    // rejects. An empty value therefore goes in as a blob of length zero.
    Stmt& Blob(int i, const void* data, std::uint32_t size) {
        if (size == 0)
            Check(sqlite3_bind_zeroblob(s_, i, 0));
        else
            Check(sqlite3_bind_blob(s_, i, data, static_cast<int>(size), SQLITE_TRANSIENT));
        return *this;
    }
    // True for a row, false when done.
    bool Step() {
        int rc = sqlite3_step(s_);
        if (rc == SQLITE_ROW) return true;
        if (rc == SQLITE_DONE) return false;
        throw SqlError{rc};
    }
    std::int64_t ColInt(int col) { return sqlite3_column_int64(s_, col); }
    // The text is fetched before its length: sqlite3_column_text may convert the value, and
    // sqlite3_column_bytes then reports the size of the converted form. NULL reads as an empty
    // string.
    std::string ColText(int col) {
        auto* p = reinterpret_cast<const char*>(sqlite3_column_text(s_, col));
        return p ? std::string(p, static_cast<std::size_t>(sqlite3_column_bytes(s_, col))) : std::string();
    }
    std::vector<std::uint8_t> ColBlob(int col) {
        // SQLite returns a null pointer for a blob of length zero, so an empty value comes back as
        // an empty vector.
        auto* p = static_cast<const std::uint8_t*>(sqlite3_column_blob(s_, col));
        int n = sqlite3_column_bytes(s_, col);
        return p ? std::vector<std::uint8_t>(p, p + n) : std::vector<std::uint8_t>();
    }

private:
    static void Check(int rc) {
        if (rc != SQLITE_OK) throw SqlError{rc};
    }
    sqlite3_stmt* s_;
};

enum class Where { User, Machine };

struct Handle {
    // Which fields count depends on `where`: a user key is a row id that means something only
    // within one store generation, a machine key is a path that is looked up again on each use.
    Where where = Where::User;
    std::int64_t keyId = 0;             // user hive
    std::uint64_t generation = 0;       // user hive: the store file it belongs to
    std::vector<std::string> path;      // machine hive: full path below the hive
    Access access = 0;
};

struct Mount {
    std::vector<std::string> path;
    std::shared_ptr<Provider> provider;
};

struct State {
    // Guards all the other members, including the single connection that all threads share. It is
    // not recursive, so neither a provider nor the notice handler may be called while it is held.
    std::mutex mutex;
    Connection conn;
    std::string file;                   // the store file the connection belongs to
    std::uint64_t generation = 0;
    std::map<std::uint32_t, Handle> handles;
    std::uint32_t nextHandle = 0x100;
    std::vector<Mount> mounts;
    NoticeHandler noticeHandler;
    std::vector<std::string> notices;   // waiting for delivery
    bool failedWriteTold = false;       // a failed write was told this session
};

State& GetState() {
    // Never destroyed: handles may be closed from other static destructors.
    static State* s = new State;
    return *s;
}

bool MakeDirs(const std::string& dir) {
    std::string partial;
    // Creates each leading part in turn: "/a/b" gives "" (skipped), "/a" and "/a/b". EEXIST is
    // accepted because the part may be there already or another process may have just made it.
    // EEXIST is also reported for a plain file, hence the final check that the result is a
    // directory.
    std::size_t pos = 0;
    while (pos <= dir.size()) {
        std::size_t next = dir.find('/', pos);
        if (next == std::string::npos) next = dir.size();
        partial = dir.substr(0, next);
        if (!partial.empty() && mkdir(partial.c_str(), 0700) != 0 && errno != EEXIST) return false;
        pos = next + 1;
    }
    struct stat st {};
    return stat(dir.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

void DropConnection(State& s) {
    if (!s.conn.db) return;
    if (s.conn.pid == getpid())
        s.conn.Close();
    else
        s.conn.Abandon();
}

// True while the open connection's file is the one at the path (it was not
// deleted, or replaced by another file).
bool SameFile(const State& s) {
    struct stat st {};
    return stat(s.file.c_str(), &st) == 0 && st.st_dev == s.conn.dev && st.st_ino == s.conn.ino;
}

// Follows a change of KESTRABEL_HOME and a store file deleted or replaced under
// the program: the next store access uses the file now at the path, and handles
// into the old one become invalid. Caller holds the mutex.
void RefreshFile(State& s) {
    // The environment is read again on each call. On the first one `s.file` is still empty, so the
    // path is set here, before EnsureOpen needs it.
    std::string file = StorePath();
    if (file == s.file) {
        // Without an open connection of this process there is no file to compare, and the
        // generation stays as it is. Handles therefore remain valid after CloseStore and in a
        // forked child, and EnsureOpen opens the file again.
        if (!s.conn.db || s.conn.pid != getpid() || SameFile(s)) return;
    }
    DropConnection(s);
    s.file = file;
    ++s.generation;
}

// Delivers waiting notices when the call that met them has let go of the lock:
// the handler may well call the store again.
class NoticeScope {
public:
    NoticeScope() = default;
    NoticeScope(const NoticeScope&) = delete;
    NoticeScope& operator=(const NoticeScope&) = delete;
    ~NoticeScope() {
        // This runs when the scope ends, so a NoticeScope must be declared before the lock in the
        // same function: locals are destroyed in reverse order, and the mutex is then already free
        // when it is taken again here.
        State& s = GetState();
        NoticeHandler handler;
        std::vector<std::string> notices;
        {
            std::lock_guard lock(s.mutex);
            // Without a handler the notices stay queued until one is set. Swapping the queue out
            // under the lock means that each notice is delivered once, even when several threads
            // finish together.
            if (s.notices.empty() || !s.noticeHandler) return;
            handler = s.noticeHandler;
            notices.swap(s.notices);
        }
        // The handler runs on the thread of the call that ends here. It must not throw, since an
        // exception that leaves a destructor terminates the program.
        for (const auto& n : notices) handler(n);
    }
};

// "20240131T120501Z": a name part that sorts by time and has no colons.
std::string TimeStamp() {
    std::time_t now = std::time(nullptr);
    std::tm utc {};
    gmtime_r(&now, &utc);
    char buf[32];
    std::strftime(buf, sizeof buf, "%Y%m%dT%H%M%SZ", &utc);
    return buf;
}

// Moves a file that is not a store out of the way, with its journal files.
// The new name; empty when it could not be moved.
std::string MoveAside(const std::string& file) {
    // A second damaged file within the same second gets "-2", the next "-3", because rename would
    // silently replace a file that already has the name.
    const std::string base = file + ".damaged-" + TimeStamp();
    std::string aside = base;
    for (int n = 2; access(aside.c_str(), F_OK) == 0; ++n) aside = base + "-" + std::to_string(n);
    if (rename(file.c_str(), aside.c_str()) != 0) return {};
    // The journals must not stay behind, or SQLite would take them for those of the new store
    // created at the old path. Either may be absent, so the results are ignored. The "-shm" file
    // is only an index that SQLite rebuilds from the "-wal" file.
    for (const char* suffix : {"-wal", "-journal"}) rename((file + suffix).c_str(), (aside + suffix).c_str());
    unlink((file + "-shm").c_str());
    return aside;
}

// Only these two codes say that the content itself is unusable. Other failures, such as an I/O
// error or a file that cannot be opened, leave the file where it is.
bool NotAStore(int rc) {
    int primary = rc & 0xFF;
    return primary == SQLITE_NOTADB || primary == SQLITE_CORRUPT;
}

void Backoff(int attempt) {
    // The seed mixes process and thread ids so that rivals for the same lock wait for different
    // times. The range grows with the attempt: 2 to 6 ms at attempt 0, 2 to 201 ms at attempt 39.
    // The callers hold the state mutex during the sleep.
    static thread_local std::minstd_rand rng(static_cast<unsigned>(getpid()) ^
                                             static_cast<unsigned>(std::hash<std::thread::id>{}(std::this_thread::get_id())));
    int ms = 2 + static_cast<int>(rng() % static_cast<unsigned>(5 + attempt * 5));
    std::this_thread::sleep_for(std::chrono::milliseconds(ms));
}

// AUTOINCREMENT keeps SQLite from giving the id of a deleted key to a new one, so a handle to a
// deleted key fails KeyAlive instead of reaching an unrelated key. The UNIQUE pairs allow one name
// per key regardless of case, and SetValue's ON CONFLICT depends on the second. Row 1 is the root
// that kUserRootId names. All statements can be repeated on an existing store without effect.
const char* kSchema =
    "CREATE TABLE IF NOT EXISTS keys("
    " id INTEGER PRIMARY KEY AUTOINCREMENT,"
    " parent INTEGER NOT NULL,"
    " name TEXT NOT NULL,"
    " fold TEXT NOT NULL,"
    " UNIQUE(parent, fold));"
    "CREATE TABLE IF NOT EXISTS vals("
    " id INTEGER PRIMARY KEY,"
    " key INTEGER NOT NULL,"
    " name TEXT NOT NULL,"
    " fold TEXT NOT NULL,"
    " type INTEGER NOT NULL,"
    " data BLOB NOT NULL,"
    " UNIQUE(key, fold));"
    "INSERT OR IGNORE INTO keys(id, parent, name, fold)"
    " VALUES(1, 0, 'HKEY_CURRENT_USER', 'hkey_current_user');";

// Opens the store file when needed. Caller holds the mutex.
Status EnsureOpen(State& s, bool movedAside = false) {
    if (s.conn.db && s.conn.pid == getpid()) return ERROR_SUCCESS;
    if (s.conn.db) s.conn.Abandon();

    std::string dir = HomeDirectory();
    if (!MakeDirs(dir)) return ERROR_REGISTRY_IO_FAILED;
    bool existed = access(s.file.c_str(), F_OK) == 0;
    sqlite3* db = nullptr;
    int rc = sqlite3_open_v2(s.file.c_str(), &db, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE, nullptr);
    if (rc != SQLITE_OK) {
        // sqlite3_open_v2 usually hands back a connection object even when it fails, and it has to
        // be closed all the same.
        sqlite3_close_v2(db);
        return ERROR_REGISTRY_IO_FAILED;
    }
    // The store holds passwords among the settings: keep it private.
    if (!existed) chmod(s.file.c_str(), 0600);
    // SQLite itself waits up to five seconds for a lock before a statement reports busy; Backoff
    // comes on top of that.
    sqlite3_busy_timeout(db, 5000);
    s.conn.db = db;
    s.conn.pid = getpid();
    s.conn.dev = 0;
    s.conn.ino = 0;
    // Opening does not read the file yet, so a damaged or foreign file shows itself only in these
    // statements. BEGIN IMMEDIATE takes the write lock before the schema is checked, so processes
    // that start together set it up one after the other.
    for (int attempt = 0;; ++attempt) {
        try {
            s.conn.Exec("PRAGMA journal_mode=WAL");
            s.conn.Exec("PRAGMA synchronous=NORMAL");
            s.conn.Exec("BEGIN IMMEDIATE");
            try {
                s.conn.Exec(kSchema);
                s.conn.Exec("COMMIT");
            } catch (const SqlError&) {
                sqlite3_exec(db, "ROLLBACK", nullptr, nullptr, nullptr);
                throw;
            }
            // Records which file this connection belongs to; SameFile compares it with the file at
            // the path on later calls.
            struct stat st {};
            if (stat(s.file.c_str(), &st) == 0) {
                s.conn.dev = st.st_dev;
                s.conn.ino = st.st_ino;
            }
            return ERROR_SUCCESS;
        } catch (const SqlError& e) {
            if (IsBusy(e.rc) && attempt < kMaxAttempts) {
                Backoff(attempt);
                continue;
            }
            s.conn.Close();
            // Settings that cannot be read are lost either way; without this
            // the program would never save a setting again.
            if (NotAStore(e.rc) && !movedAside) {
                const std::string aside = MoveAside(s.file);
                if (aside.empty()) return ERROR_REGISTRY_IO_FAILED;
                s.notices.push_back("The settings file \"" + s.file +
                                    "\" could not be read and was moved aside to \"" + aside +
                                    "\". Settings start again from their defaults.");
                // The fresh store numbers its keys anew, so ids held by older handles would point
                // at the wrong rows. The `true` below limits this to one move for each open.
                ++s.generation;
                return EnsureOpen(s, true);
            }
            return ERROR_REGISTRY_IO_FAILED;
        }
    }
}

// Runs `body` as one transaction on the store, retrying when another process holds
// the lock. A body that returns a failure is rolled back.
template <class F>
Status RunTransaction(State& s, bool write, F&& body) {
    // The body can run several times, once for each busy retry, so it must set its results afresh
    // on each run and have no effect outside the store that a second run would repeat.
    Status st = EnsureOpen(s);
    if (st != ERROR_SUCCESS) return st;
    for (int attempt = 0;; ++attempt) {
        bool open = false;
        try {
            s.conn.Exec(write ? "BEGIN IMMEDIATE" : "BEGIN");
            open = true;
            Status r = body();
            if (r == ERROR_SUCCESS) {
                s.conn.Exec("COMMIT");
            } else {
                s.conn.Exec("ROLLBACK");
            }
            return r;
        } catch (const SqlError& e) {
            // Some errors make SQLite roll back by itself, and a ROLLBACK without a transaction is
            // an error. Autocommit is off only while a transaction is still open, as after a
            // COMMIT that found the store busy.
            if (open && !sqlite3_get_autocommit(s.conn.db))
                sqlite3_exec(s.conn.db, "ROLLBACK", nullptr, nullptr, nullptr);
            if (IsBusy(e.rc) && attempt < kMaxAttempts) {
                Backoff(attempt);
                continue;
            }
            return ERROR_REGISTRY_IO_FAILED;
        }
    }
}

// The first write the store could not take in a session (a full disk, a file
// that cannot be written) becomes a notice: few callers look at the result,
// and settings would be lost without a word.
template <class F>
Status Transact(State& s, bool write, F&& body) {
    const Status st = RunTransaction(s, write, std::forward<F>(body));
    // Only I/O failures of writes count, not answers such as ERROR_FILE_NOT_FOUND. The flag keeps
    // a full disk from producing a notice for each setting, until RearmFailedWriteNotice clears
    // it.
    if (write && st == ERROR_REGISTRY_IO_FAILED && !s.failedWriteTold) {
        s.failedWriteTold = true;
        s.notices.push_back("Settings could not be saved to \"" + s.file +
                            "\": the disk may be full or the file may not be writable. Settings changed from now "
                            "on may be lost.");
    }
    return st;
}

// ---- user hive (store) primitives; called inside a transaction ----

bool KeyAlive(Connection& c, std::int64_t id) {
    Stmt q(c, "SELECT 1 FROM keys WHERE id=?1");
    q.Int(1, id);
    return q.Step();
}

// Returns 0 when there is no such child; row ids start at 1, so 0 is never a key.
std::int64_t FindChild(Connection& c, std::int64_t parent, std::string_view name) {
    Stmt q(c, "SELECT id FROM keys WHERE parent=?1 AND fold=?2");
    q.Int(1, parent).Text(2, Fold(name));
    return q.Step() ? q.ColInt(0) : 0;
}

std::int64_t Walk(Connection& c, std::int64_t start, const std::vector<std::string>& parts) {
    std::int64_t id = start;
    for (const auto& p : parts) {
        id = FindChild(c, id, p);
        if (!id) return 0;
    }
    return id;
}

bool HasChildren(Connection& c, std::int64_t id) {
    Stmt q(c, "SELECT 1 FROM keys WHERE parent=?1 LIMIT 1");
    q.Int(1, id);
    return q.Step();
}

// ---- handles ----

struct Target {
    // A copy of what the handle says, taken under the mutex, so it stays usable after the lock is
    // released or the handle is closed by another thread.
    Where where = Where::User;
    std::int64_t keyId = 0;
    std::vector<std::string> path;
    Access access = 0;
};

// Caller holds the mutex.
Status Resolve(State& s, HKey key, Target* t) {
    // The two roots need no table entry and cannot go stale. The machine root carries read rights
    // only.
    if (key == HKEY_CURRENT_USER) {
        *t = {Where::User, kUserRootId, {}, KEY_ALL_ACCESS};
        return ERROR_SUCCESS;
    }
    if (key == HKEY_LOCAL_MACHINE) {
        *t = {Where::Machine, 0, {}, KEY_READ};
        return ERROR_SUCCESS;
    }
    auto it = s.handles.find(static_cast<std::uint32_t>(key));
    if (it == s.handles.end()) return ERROR_INVALID_HANDLE;
    const Handle& h = it->second;
    // A key id from an earlier store file could match an unrelated row in the present one. Machine
    // handles hold no ids and outlive a change of store.
    if (h.where == Where::User && h.generation != s.generation) return ERROR_INVALID_HANDLE;
    *t = {h.where, h.keyId, h.path, h.access};
    return ERROR_SUCCESS;
}

// Every call starts here: the store follows KESTRABEL_HOME, then the handle is resolved.
Status Begin(State& s, HKey key, Target* t) {
    RefreshFile(s);
    return Resolve(s, key, t);
}

HKey AddHandle(State& s, Handle h) {
    std::uint32_t id;
    // Ids run from 0x100 to 0x7FFFFFFF and then start over, skipping those still open. A closed
    // handle's number is thus not reused until the counter has gone round, and until then using it
    // gives ERROR_INVALID_HANDLE.
    do {
        id = s.nextHandle++;
        if (s.nextHandle >= 0x80000000u) s.nextHandle = 0x100;
    } while (s.handles.count(id));
    s.handles.emplace(id, std::move(h));
    return HKey{id};
}

// ---- machine hive ----

struct MachineKey {
    // When `provider` is set this stays false until MachineExists asks it; LocateMachine fills it
    // in only for keys above the mount points.
    bool exists = false;
    std::shared_ptr<Provider> provider;  // null for a key above the mount points
    std::string rel;
    std::vector<std::string> children;   // keys above the mount points
};

bool PrefixOf(const std::vector<std::string>& prefix, const std::vector<std::string>& path) {
    if (prefix.size() > path.size()) return false;
    for (std::size_t i = 0; i < prefix.size(); ++i)
        if (!NamesEqual(prefix[i], path[i])) return false;
    return true;
}

// Caller holds the mutex; the provider is asked later, without it.
MachineKey LocateMachine(State& s, const std::vector<std::string>& path) {
    MachineKey k;
    // The longest matching mount wins. With mounts at Software\A and Software\A\B, the path
    // Software\A\B\C goes to the second with `rel` "C". The copied shared_ptr keeps the provider
    // alive after the lock is released, even if it is unregistered meanwhile.
    const Mount* best = nullptr;
    for (const auto& m : s.mounts)
        if (PrefixOf(m.path, path) && (!best || m.path.size() > best->path.size())) best = &m;
    if (best) {
        k.provider = best->provider;
        k.rel = JoinPath(path, best->path.size());
        return k;
    }
    // Keys above the mounts exist only because a mount lies below them: with a mount at
    // Software\A, the root lists "Software" and Software lists "A". Mounts that share a part list
    // it once, in the spelling registered first. The root exists even without mounts.
    for (const auto& m : s.mounts) {
        if (m.path.size() > path.size() && PrefixOf(path, m.path)) {
            const std::string& child = m.path[path.size()];
            bool seen = false;
            for (const auto& c : k.children) seen = seen || NamesEqual(c, child);
            if (!seen) k.children.push_back(child);
        }
    }
    k.exists = !k.children.empty() || path.empty();
    return k;
}

bool MachineExists(MachineKey& k) {
    if (k.provider) k.exists = k.provider->KeyExists(k.rel);
    return k.exists;
}

std::vector<std::string> Combine(const std::vector<std::string>& base, std::string_view sub) {
    std::vector<std::string> out = base;
    for (auto& p : SplitKeyPath(sub)) out.push_back(std::move(p));
    return out;
}

Status OpenOrCreate(HKey parent, std::string_view subKey, Access access, HKey* result,
                    Disposition* disposition, bool create) {
    if (!result) return ERROR_INVALID_PARAMETER;
    NoticeScope notices;
    State& s = GetState();
    std::unique_lock lock(s.mutex);
    Target t;
    if (Status st = Begin(s, parent, &t); st != ERROR_SUCCESS) return st;
    auto parts = SplitKeyPath(subKey);

    if (t.where == Where::Machine) {
        auto path = Combine(t.path, subKey);
        MachineKey k = LocateMachine(s, path);
        // The provider is asked without the mutex, so it may itself call this API without
        // deadlocking.
        lock.unlock();
        bool exists = MachineExists(k);
        // CreateKey on an existing machine key with read rights acts as a plain open. A missing
        // key gives ERROR_ACCESS_DENIED when creating, since it cannot be made, and
        // ERROR_FILE_NOT_FOUND when opening.
        if (create && (access & kWriteRights)) return ERROR_ACCESS_DENIED;
        if (!exists) return create ? ERROR_ACCESS_DENIED : ERROR_FILE_NOT_FOUND;
        if (access & kWriteRights) return ERROR_ACCESS_DENIED;
        lock.lock();
        Handle h;
        h.where = Where::Machine;
        // The path is kept rather than the provider, so later calls see mounts that were added,
        // replaced or removed after the key was opened.
        h.path = std::move(path);
        h.access = access;
        *result = AddHandle(s, std::move(h));
        if (disposition) *disposition = Disposition::OpenedExistingKey;
        return ERROR_SUCCESS;
    }

    // The right is tested before the path is looked up, so it is needed even when all the parts
    // exist already. An empty `subKey` makes nothing and just gives a further handle to the
    // parent.
    if (create && !(t.access & KEY_CREATE_SUB_KEY) && !parts.empty()) return ERROR_ACCESS_DENIED;
    std::int64_t id = 0;
    bool created = false;
    Status st = Transact(s, create, [&]() -> Status {
        // An earlier run may have inserted keys and then been rolled back. Without this reset, a
        // key that another process made in between would be reported as new.
        created = false;
        if (!KeyAlive(s.conn, t.keyId)) return ERROR_KEY_DELETED;
        id = t.keyId;
        // Missing parts in the middle are created too: "A\B\C" with only A present inserts B and
        // C. Both belong to one transaction, so a failure leaves neither.
        for (const auto& p : parts) {
            std::int64_t child = FindChild(s.conn, id, p);
            if (!child) {
                if (!create) return ERROR_FILE_NOT_FOUND;
                Stmt ins(s.conn, "INSERT INTO keys(parent, name, fold) VALUES(?1, ?2, ?3)");
                ins.Int(1, id).Text(2, p).Text(3, Fold(p));
                ins.Step();
                // The last row id belongs to the connection, and the mutex held here keeps other
                // threads from inserting through it in between.
                child = sqlite3_last_insert_rowid(s.conn.db);
                created = true;
            }
            id = child;
        }
        return ERROR_SUCCESS;
    });
    if (st != ERROR_SUCCESS) return st;
    Handle h;
    h.where = Where::User;
    h.keyId = id;
    // Read after the transaction, because opening the store may have moved a damaged file aside
    // and raised the generation.
    h.generation = s.generation;
    h.access = access;
    *result = AddHandle(s, std::move(h));
    if (disposition) *disposition = created ? Disposition::CreatedNewKey : Disposition::OpenedExistingKey;
    return ERROR_SUCCESS;
}

// A call that reads a key of either hive: the handle resolved and the access
// `need` checked, `machine` is asked about the machine hive's key (the lock
// released first), else `user` reads the store in a transaction, on the key
// while it is still there.
template <class Machine, class User>
Status ReadKey(HKey key, Access need, Machine&& machine, User&& user) {
    NoticeScope notices;
    State& s = GetState();
    std::unique_lock lock(s.mutex);
    Target t;
    if (Status st = Begin(s, key, &t); st != ERROR_SUCCESS) return st;
    if (!(t.access & need)) return ERROR_ACCESS_DENIED;
    if (t.where == Where::Machine) {
        MachineKey k = LocateMachine(s, t.path);
        lock.unlock();
        return machine(k);
    }
    // The check for the key and the read share one transaction, so another process cannot delete
    // the key between them.
    return Transact(s, false, [&]() -> Status {
        if (!KeyAlive(s.conn, t.keyId)) return ERROR_KEY_DELETED;
        return user(s.conn, t.keyId);
    });
}

// A call that changes a value of the store: the machine hive is never written.
template <class User>
Status WriteKey(HKey key, User&& user) {
    NoticeScope notices;
    State& s = GetState();
    std::lock_guard lock(s.mutex);
    Target t;
    if (Status st = Begin(s, key, &t); st != ERROR_SUCCESS) return st;
    if (t.where == Where::Machine || !(t.access & KEY_SET_VALUE)) return ERROR_ACCESS_DENIED;
    return Transact(s, true, [&]() -> Status {
        if (!KeyAlive(s.conn, t.keyId)) return ERROR_KEY_DELETED;
        return user(s.conn, t.keyId);
    });
}

// Reads one value of either hive. On success `out` holds it.
Status ReadValue(HKey key, std::string_view name, Value* out) {
    auto machine = [&](const MachineKey& k) -> Status {
        // A key above the mount points has no values. If its last mount has gone since the handle
        // was opened, it no longer exists and counts as deleted.
        if (!k.provider) return k.exists ? ERROR_FILE_NOT_FOUND : ERROR_KEY_DELETED;
        return k.provider->GetValue(k.rel, name, out) ? ERROR_SUCCESS : ERROR_FILE_NOT_FOUND;
    };
    return ReadKey(key, KEY_QUERY_VALUE, machine, [&](Connection& c, std::int64_t id) -> Status {
        Stmt q(c, "SELECT name, type, data FROM vals WHERE key=?1 AND fold=?2");
        q.Int(1, id).Text(2, Fold(name));
        if (!q.Step()) return ERROR_FILE_NOT_FOUND;
        out->name = q.ColText(0);
        out->type = static_cast<ValueType>(q.ColInt(1));
        out->data = q.ColBlob(2);
        return ERROR_SUCCESS;
    });
}

}  // namespace

bool NamesEqual(std::string_view a, std::string_view b) {
    if (a.size() != b.size()) return false;
    return a == b || Fold(a) == Fold(b);
}

std::string HomeDirectory() {
    // Variables that are set but empty count as unset, and a relative XDG_CONFIG_HOME is ignored.
    // The password database is asked only when HOME gives nothing.
    if (const char* h = std::getenv("KESTRABEL_HOME"); h && *h) return h;
    if (const char* x = std::getenv("XDG_CONFIG_HOME"); x && *x == '/') return std::string(x) + "/kestrabel";
    std::string home;
    if (const char* h = std::getenv("HOME"); h && *h) {
        home = h;
    } else if (const passwd* pw = getpwuid(getuid()); pw && pw->pw_dir) {
        home = pw->pw_dir;
    }
    return home + "/.config/kestrabel";
}

std::string StorePath() {
    // Trailing slashes are removed so that "/x" and "/x/" give the same string. RefreshFile
    // compares paths as text and would otherwise invalidate the open handles.
    std::string dir = HomeDirectory();
    while (dir.size() > 1 && dir.back() == '/') dir.pop_back();
    return dir + "/registry.sqlite";
}

void CloseStore() {
    State& s = GetState();
    std::lock_guard lock(s.mutex);
    DropConnection(s);
}

void RearmFailedWriteNotice() {
    State& s = GetState();
    std::lock_guard lock(s.mutex);
    s.failedWriteTold = false;
}

void SetNoticeHandler(NoticeHandler handler) {
    // Destroyed after the lock, when the new handler is already in place, so notices that were
    // waiting for one are delivered before this call returns.
    NoticeScope deliver;
    State& s = GetState();
    std::lock_guard lock(s.mutex);
    s.noticeHandler = std::move(handler);
}

Status OpenKey(HKey parent, std::string_view subKey, Access access, HKey* result) {
    return OpenOrCreate(parent, subKey, access, result, nullptr, false);
}

Status CreateKey(HKey parent, std::string_view subKey, Access access, HKey* result,
                 Disposition* disposition) {
    return OpenOrCreate(parent, subKey, access, result, disposition, true);
}

Status CloseKey(HKey key) {
    if (key == HKEY_CURRENT_USER || key == HKEY_LOCAL_MACHINE) return ERROR_SUCCESS;
    State& s = GetState();
    std::lock_guard lock(s.mutex);
    // A stale handle from an earlier store still has its table entry and closes with success; only
    // an unknown or already closed number is an error.
    return s.handles.erase(static_cast<std::uint32_t>(key)) ? ERROR_SUCCESS : ERROR_INVALID_HANDLE;
}

Status QueryValue(HKey key, std::string_view name, ValueType* type, std::uint8_t* data,
                  std::uint32_t* size) {
    if (data && !size) return ERROR_INVALID_PARAMETER;
    Value v;
    Status st = ReadValue(key, name, &v);
    if (st != ERROR_SUCCESS) return st;
    if (type) *type = v.type;
    auto needed = static_cast<std::uint32_t>(v.data.size());
    // Without a buffer the call only reports the size. With one that is too small, say 8 bytes for
    // a value of 12, `*size` becomes 12, the buffer stays untouched and the result is
    // ERROR_MORE_DATA. The type has been filled in by then in either case.
    if (!data) {
        if (size) *size = needed;
        return ERROR_SUCCESS;
    }
    if (*size < needed) {
        *size = needed;
        return ERROR_MORE_DATA;
    }
    // An empty vector may give a null pointer, which memcpy does not allow even for zero bytes.
    if (needed) std::memcpy(data, v.data.data(), needed);
    *size = needed;
    return ERROR_SUCCESS;
}

Status QueryValue(HKey key, std::string_view name, ValueType* type, std::vector<std::uint8_t>* data) {
    Value v;
    Status st = ReadValue(key, name, &v);
    if (st != ERROR_SUCCESS) return st;
    if (type) *type = v.type;
    if (data) *data = std::move(v.data);
    return ERROR_SUCCESS;
}

Status SetValue(HKey key, std::string_view name, ValueType type, const void* data, std::uint32_t size) {
    if (!data && size) return ERROR_INVALID_PARAMETER;
    return WriteKey(key, [&](Connection& c, std::int64_t id) -> Status {
        // An existing value keeps its place in the enumeration and its name's case.
        Stmt q(c,
               "INSERT INTO vals(key, name, fold, type, data) VALUES(?1, ?2, ?3, ?4, ?5)"
               " ON CONFLICT(key, fold) DO UPDATE SET type=excluded.type, data=excluded.data");
        q.Int(1, id).Text(2, name).Text(3, Fold(name)).Int(4, type).Blob(5, data, size);
        q.Step();
        return ERROR_SUCCESS;
    });
}

Status DeleteValue(HKey key, std::string_view name) {
    return WriteKey(key, [&](Connection& c, std::int64_t id) -> Status {
        Stmt q(c, "DELETE FROM vals WHERE key=?1 AND fold=?2");
        q.Int(1, id).Text(2, Fold(name));
        q.Step();
        // sqlite3_changes counts the rows of the DELETE that Step has just completed. When there
        // were none, the failure status merely rolls back a transaction that changed nothing.
        return sqlite3_changes(c.db) ? ERROR_SUCCESS : ERROR_FILE_NOT_FOUND;
    });
}

Status DeleteKey(HKey parent, std::string_view subKey) {
    NoticeScope notices;
    State& s = GetState();
    std::lock_guard lock(s.mutex);
    Target t;
    if (Status st = Begin(s, parent, &t); st != ERROR_SUCCESS) return st;
    if (t.where == Where::Machine) return ERROR_ACCESS_DENIED;
    auto parts = SplitKeyPath(subKey);
    // An empty `subKey` means the key of the handle itself, which may be deleted unless it is the
    // root.
    if (parts.empty() && t.keyId == kUserRootId) return ERROR_ACCESS_DENIED;
    return Transact(s, true, [&]() -> Status {
        if (!KeyAlive(s.conn, t.keyId)) return ERROR_KEY_DELETED;
        std::int64_t id = Walk(s.conn, t.keyId, parts);
        if (!id) return ERROR_FILE_NOT_FOUND;
        // Deletion is not recursive: a key with subkeys is refused and stays as it is. The values
        // need their own DELETE because the schema does not tie them to the key. Handles still
        // open on the key answer ERROR_KEY_DELETED from then on.
        if (HasChildren(s.conn, id)) return ERROR_ACCESS_DENIED;
        Stmt dv(s.conn, "DELETE FROM vals WHERE key=?1");
        dv.Int(1, id);
        dv.Step();
        Stmt dk(s.conn, "DELETE FROM keys WHERE id=?1");
        dk.Int(1, id);
        dk.Step();
        return ERROR_SUCCESS;
    });
}

Status EnumKey(HKey key, std::uint32_t index, std::string* name) {
    if (!name) return ERROR_INVALID_PARAMETER;
    auto machine = [&](const MachineKey& k) -> Status {
        std::vector<std::string> names = k.provider ? k.provider->SubKeys(k.rel) : k.children;
        if (index >= names.size()) return ERROR_NO_MORE_ITEMS;
        *name = std::move(names[index]);
        return ERROR_SUCCESS;
    };
    return ReadKey(key, KEY_ENUMERATE_SUB_KEYS, machine, [&](Connection& c, std::int64_t id) -> Status {
        // Ids grow with each insert, so keys come in the order they were created. The index counts
        // the rows present at this call: after deleting the key at index 0, the former index 1 is
        // at 0, so a loop that deletes as it goes must not advance.
        Stmt q(c, "SELECT name FROM keys WHERE parent=?1 ORDER BY id LIMIT 1 OFFSET ?2");
        q.Int(1, id).Int(2, index);
        if (!q.Step()) return ERROR_NO_MORE_ITEMS;
        *name = q.ColText(0);
        return ERROR_SUCCESS;
    });
}

Status EnumValue(HKey key, std::uint32_t index, std::string* name, ValueType* type,
                 std::vector<std::uint8_t>* data) {
    // Filled by whichever hive answers and handed to the caller only on success, so the outputs
    // keep their old content when the index is past the end.
    Value v;
    auto machine = [&](const MachineKey& k) -> Status {
        if (!k.provider) return ERROR_NO_MORE_ITEMS;
        auto values = k.provider->Values(k.rel);
        if (index >= values.size()) return ERROR_NO_MORE_ITEMS;
        v = std::move(values[index]);
        return ERROR_SUCCESS;
    };
    Status st = ReadKey(key, KEY_QUERY_VALUE, machine, [&](Connection& c, std::int64_t id) -> Status {
        Stmt q(c, "SELECT name, type, data FROM vals WHERE key=?1 ORDER BY id LIMIT 1 OFFSET ?2");
        q.Int(1, id).Int(2, index);
        if (!q.Step()) return ERROR_NO_MORE_ITEMS;
        v.name = q.ColText(0);
        v.type = static_cast<ValueType>(q.ColInt(1));
        v.data = q.ColBlob(2);
        return ERROR_SUCCESS;
    });
    if (st != ERROR_SUCCESS) return st;
    if (name) *name = std::move(v.name);
    if (type) *type = v.type;
    if (data) *data = std::move(v.data);
    return ERROR_SUCCESS;
}

Status QueryInfoKey(HKey key, KeyInfo* info) {
    if (!info) return ERROR_INVALID_PARAMETER;
    KeyInfo r;
    auto machine = [&](const MachineKey& k) -> Status {
        std::vector<std::string> names = k.provider ? k.provider->SubKeys(k.rel) : k.children;
        r.subKeys = static_cast<std::uint32_t>(names.size());
        for (const auto& n : names) r.maxSubKeyLen = std::max(r.maxSubKeyLen, static_cast<std::uint32_t>(n.size()));
        if (k.provider) {
            auto values = k.provider->Values(k.rel);
            r.values = static_cast<std::uint32_t>(values.size());
            for (const auto& v : values) {
                r.maxValueNameLen = std::max(r.maxValueNameLen, static_cast<std::uint32_t>(v.name.size()));
                r.maxValueLen = std::max(r.maxValueLen, static_cast<std::uint32_t>(v.data.size()));
            }
        }
        return ERROR_SUCCESS;
    };
    Status st = ReadKey(key, KEY_QUERY_VALUE, machine, [&](Connection& c, std::int64_t id) -> Status {
        // The cast makes length() count bytes, as size() does in the machine branch: "Größe" has 5
        // characters but 7 bytes. Over no rows max() is NULL, which coalesce turns into 0. An
        // aggregate without GROUP BY yields one row in any case, so Step's answer need not be
        // checked.
        Stmt k(c, "SELECT count(*), coalesce(max(length(CAST(name AS BLOB))), 0) FROM keys WHERE parent=?1");
        k.Int(1, id);
        k.Step();
        r.subKeys = static_cast<std::uint32_t>(k.ColInt(0));
        r.maxSubKeyLen = static_cast<std::uint32_t>(k.ColInt(1));
        Stmt v(c,
               "SELECT count(*), coalesce(max(length(CAST(name AS BLOB))), 0), coalesce(max(length(data)), 0)"
               " FROM vals WHERE key=?1");
        v.Int(1, id);
        v.Step();
        r.values = static_cast<std::uint32_t>(v.ColInt(0));
        r.maxValueNameLen = static_cast<std::uint32_t>(v.ColInt(1));
        r.maxValueLen = static_cast<std::uint32_t>(v.ColInt(2));
        return ERROR_SUCCESS;
    });
    if (st == ERROR_SUCCESS) *info = r;
    return st;
}

bool RegisterProvider(HKey hive, std::string_view path, std::shared_ptr<Provider> provider) {
    if (hive != HKEY_LOCAL_MACHINE || !provider) return false;
    // The hive root itself cannot be a mount point, so an empty path is refused.
    auto parts = SplitKeyPath(path);
    if (parts.empty()) return false;
    State& s = GetState();
    std::lock_guard lock(s.mutex);
    for (auto& m : s.mounts) {
        // Equal length plus PrefixOf means the same path without regard to case. Registering such
        // a path again replaces the provider, so there is never more than one mount for a path.
        if (m.path.size() == parts.size() && PrefixOf(m.path, parts)) {
            m.provider = std::move(provider);
            return true;
        }
    }
    s.mounts.push_back({std::move(parts), std::move(provider)});
    return true;
}

void UnregisterProvider(HKey hive, std::string_view path) {
    if (hive != HKEY_LOCAL_MACHINE) return;
    auto parts = SplitKeyPath(path);
    State& s = GetState();
    std::lock_guard lock(s.mutex);
    // Calls already talking to the provider hold their own shared_ptr and finish normally; later
    // ones no longer find it.
    std::erase_if(s.mounts, [&](const Mount& m) { return m.path.size() == parts.size() && PrefixOf(m.path, parts); });
}

std::vector<std::string> SplitKeyPath(std::string_view p) {
    std::vector<std::string> out;
    std::size_t start = 0;
    // Empty parts are dropped, so "\A\\B" gives {"A", "B"} and an empty path gives no parts. The
    // last part sets `end` to the size, which puts `start` past it and ends the loop.
    while (start <= p.size()) {
        std::size_t end = p.find('\\', start);
        if (end == std::string_view::npos) end = p.size();
        if (end > start) out.emplace_back(p.substr(start, end - start));
        start = end + 1;
    }
    return out;
}

}  // namespace reg
