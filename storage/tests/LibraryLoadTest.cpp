// The storage library's load and unload: the process opens libsulkan3.so
// itself, closes it, and opens it again.
#include <gtest/gtest.h>

#include <dlfcn.h>
#include <sqlite3.h>
#include <sys/wait.h>
#include <unistd.h>

#include <string>

#include "toolkit/runtime/tk.h"
#include "platform/testing/TestPaths.h"

namespace {

int Entries(const std::string& entry) {
    char list[1024] = {0};
    tk_get_library_versions(list);
    const std::string text = list;
    int n = 0;
    for (size_t at = text.find(entry); at != std::string::npos; at = text.find(entry, at + 1)) ++n;
    return n;
}

void* Open() { return dlopen(KB_SULKAN3, RTLD_NOW | RTLD_LOCAL); }

// sl_initialize() by its C++ name.
TK_MODULE ModuleOf(void* library) {
    void* f = dlsym(library, "_Z13sl_initializev");
    return f ? tk_module_of(f) : nullptr;
}

TEST(StorageLibraryLoad, TheUnloadTakesItsEntryAndResourcesAndALoadAfterItHasOneEntry) {
    ASSERT_EQ(Entries("sulkan"), 0);
    void* library = Open();
    ASSERT_NE(library, nullptr) << dlerror();
    EXPECT_EQ(Entries("sulkan 4.43"), 1);
    const TK_MODULE first = ModuleOf(library);
    ASSERT_NE(first, nullptr);
    // The library names itself first, then the toolkit libraries it was built against.
    void* version = tk_load_resource(first, "LIBVERSIONS", TK_RT_RCDATA);
    ASSERT_NE(version, nullptr);
    EXPECT_STREQ(static_cast<const char*>(tk_lock_resource(version)),
                 "$Id: sulkan 4.43 $Id: marlix 5.11 $Id: dovren 4.55 ");
    tk_unlock_resource(version);
    tk_free_resource(version);

    ASSERT_EQ(dlclose(library), 0);
    ASSERT_EQ(dlopen(KB_SULKAN3, RTLD_NOW | RTLD_NOLOAD), nullptr) << "the library stayed in the process";
    EXPECT_EQ(Entries("sulkan"), 0);
    EXPECT_EQ(tk_load_resource(first, "LIBVERSIONS", TK_RT_RCDATA), nullptr);

    library = Open();
    ASSERT_NE(library, nullptr) << dlerror();
    EXPECT_EQ(Entries("sulkan 4.43"), 1);
    EXPECT_EQ(dlclose(library), 0);
    EXPECT_EQ(Entries("sulkan"), 0);
}

// The database layer beneath the library has SQLite guard every connection it
// opens; once the layer is gone a connection opened in this process (SQLite
// stays, the process holds it) must not call into it.
TEST(StorageLibraryLoad, SqliteOpensAfterTheUnload) {
    void* library = Open();
    ASSERT_NE(library, nullptr) << dlerror();
    ASSERT_EQ(dlclose(library), 0);
    sqlite3* db = nullptr;
    ASSERT_EQ(sqlite3_open(":memory:", &db), SQLITE_OK);
    EXPECT_EQ(sqlite3_exec(db, "select 1", nullptr, nullptr, nullptr), SQLITE_OK);
    sqlite3_close(db);
}

// Whether SQL's load_extension() is refused on a connection that may load
// extensions, as the SQLite driver's may (where it runs, loading a module
// that is not there fails otherwise).
bool LoadExtensionRefused(sqlite3* db) {
    sqlite3_enable_load_extension(db, 1);
    char* message = nullptr;
    sqlite3_exec(db, "select load_extension('/nonexistent/kb_no_module')", nullptr, nullptr, &message);
    const bool refused = message && std::string(message).find("not authorized") != std::string::npos;
    sqlite3_free(message);
    return refused;
}

// A client's own SQLite connections, opened while the library was loaded and
// after it was unloaded, run on and never load a module by SQL: the database
// layer beneath the library, whose guard they carry, stays in the process.
// In a child, so that a crash is this test's failure alone.
TEST(StorageLibraryLoad, SqliteConnectionsOpenedWhileOrAfterTheLibraryWasLoadedStayGuarded) {
    const pid_t pid = fork();
    ASSERT_GE(pid, 0);
    if (pid == 0) {
        void* library = Open();
        if (!library) _exit(10);
        sqlite3* during = nullptr;
        if (sqlite3_open(":memory:", &during) != SQLITE_OK) _exit(11);
        if (dlclose(library) != 0) _exit(12);
        sqlite3* after = nullptr;
        if (sqlite3_open(":memory:", &after) != SQLITE_OK) _exit(13);
        int code = 0;
        if (sqlite3_exec(during, "select 1", nullptr, nullptr, nullptr) != SQLITE_OK) code |= 1;
        if (!LoadExtensionRefused(during)) code |= 2;
        if (!LoadExtensionRefused(after)) code |= 4;
        sqlite3_close(during);
        sqlite3_close(after);
        _exit(code);
    }
    int status = 0;
    ASSERT_EQ(waitpid(pid, &status, 0), pid);
    ASSERT_FALSE(WIFSIGNALED(status)) << "the child died of signal " << WTERMSIG(status);
    ASSERT_TRUE(WIFEXITED(status));
    const int code = WEXITSTATUS(status);
    EXPECT_LT(code, 10) << "the library did not load or unload";
    EXPECT_EQ(code & 1, 0) << "a statement failed on the connection opened while the library was loaded";
    EXPECT_EQ(code & 2, 0) << "load_extension() ran on the connection opened while the library was loaded";
    EXPECT_EQ(code & 4, 0) << "load_extension() ran on a connection opened after the unload";
}

}  // namespace
