// The storage library's load and unload: the process opens libsulkan3.so
// itself, closes it, and opens it again.
#include <gtest/gtest.h>

#include <dlfcn.h>
#include <sqlite3.h>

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

}  // namespace
