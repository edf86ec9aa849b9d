// The library's load and unload: the process opens libdovren3.so itself,
// closes it, and opens it again.
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QEvent>
#include <dlfcn.h>

#include <cstring>
#include <string>
#include <vector>

#include "appkit/al.h"
#include "platform/testing/TestPaths.h"

namespace {

LRESULT Quiet(HWND w, uint32_t message, WPARAM wParam, LPARAM lParam) {
    return wl_default_window_proc(w, message, wParam, lParam);
}

// Whether a window of the class can be made (its own procedure stands in for the class's).
bool Registered(const char* name) {
    WL_WINDOW_DESC d{};
    d.class_name = name;
    d.style = WS_POPUP;
    d.width = d.height = 10;
    d.wnd_proc = Quiet;
    HWND w = wl_create_window(&d);
    if (!w) return false;
    wl_close_window(w);
    return true;
}

std::string Libraries() {
    char list[1024] = {0};
    tk_get_library_versions(list);
    return list;
}

// How often the library list names the entry.
int Entries(const std::string& entry) {
    int n = 0;
    const std::string list = Libraries();
    for (size_t at = list.find(entry); at != std::string::npos; at = list.find(entry, at + 1)) ++n;
    return n;
}

void* Open() { return dlopen(KB_DOVREN3, RTLD_NOW | RTLD_LOCAL); }

TK_MODULE ModuleOf(void* library) {
    auto module = reinterpret_cast<TK_MODULE (*)()>(dlsym(library, "al_library_module"));
    return module ? module() : nullptr;
}

// The load address of the code or data a pointer points into.
TK_MODULE Home(const void* p) {
    Dl_info info{};
    return p && dladdr(p, &info) ? info.dli_fbase : nullptr;
}

// The library's text 6 ("Table") as the runtime finds it for the module; the
// lookup by number reads nothing of the library itself.
const TK_RESOURCE* TableText(TK_MODULE module) {
    return static_cast<const TK_RESOURCE*>(tk_load_resource(module, reinterpret_cast<const char*>(6), TK_RT_STRING));
}

// A grid made through the opened library, then closed and gone.
bool GridWorks(void* library) {
    auto create = reinterpret_cast<HWND (*)(const al_table_desc*)>(dlsym(library, "al_table_create"));
    if (!create) return false;
    al_table_desc d{};
    d.version = 1;
    d.window_style = WS_POPUP | WS_CAPTION;
    d.rows = d.cols = 2;
    d.drows = d.dcols = 2;
    d.char_width = 4;
    HWND grid = create(&d);
    if (!grid) return false;
    wl_close_window(grid);
    // Windows go at the next turn of the loop; their code must still be there.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    return true;
}

TEST(LibraryLoad, TheUnloadTakesAwayTheClassesAndALoadAfterItWorksAgain) {
    const char* const kClasses[] = {"DOVRENTABLE", "DOVRENREPORT", "DOVRENVLIST"};
    for (const char* c : kClasses) ASSERT_FALSE(Registered(c)) << c;
    ASSERT_EQ(Entries("dovren"), 0) << Libraries();
    void* library = Open();
    ASSERT_NE(library, nullptr) << dlerror();
    for (const char* c : kClasses) EXPECT_TRUE(Registered(c)) << c;
    EXPECT_EQ(Libraries(), "marlix 5.24, dovren 4.55i");
    EXPECT_EQ(Entries("dovren 4.55i"), 1) << Libraries();
    EXPECT_TRUE(GridWorks(library));
    const TK_MODULE first = ModuleOf(library);
    ASSERT_NE(first, nullptr);
    ASSERT_NE(TableText(first), nullptr);

    ASSERT_EQ(dlclose(library), 0);
    ASSERT_EQ(dlopen(KB_DOVREN3, RTLD_NOW | RTLD_NOLOAD), nullptr) << "the library stayed in the process";
    for (const char* c : kClasses) EXPECT_FALSE(Registered(c)) << c;
    // Nothing of the closed library is left to find: its texts were in its own pages.
    EXPECT_EQ(TableText(first), nullptr);
    EXPECT_EQ(Entries("dovren"), 0) << Libraries();
    EXPECT_EQ(Libraries().rfind("marlix 5.24", 0), 0u) << Libraries();

    library = Open();
    ASSERT_NE(library, nullptr) << dlerror();
    for (const char* c : kClasses) EXPECT_TRUE(Registered(c)) << c;
    EXPECT_TRUE(GridWorks(library));
    EXPECT_EQ(Libraries(), "marlix 5.24, dovren 4.55i");
    EXPECT_EQ(Entries("dovren 4.55i"), 1) << Libraries();
    const TK_MODULE second = ModuleOf(library);
    ASSERT_NE(second, nullptr);
    char table[16] = {0};
    tk_load_string(second, 6, table, sizeof table);
    EXPECT_STREQ(table, "Table");
    void* versions = tk_load_resource(second, "LIBVERSIONS", TK_RT_RCDATA);
    ASSERT_NE(versions, nullptr);
    EXPECT_EQ(Home(tk_lock_resource(versions)), second) << "the entry points into another load";
    ASSERT_NE(TableText(second), nullptr);
    EXPECT_EQ(Home(TableText(second)->data), second);
    EXPECT_EQ(dlclose(library), 0);
    EXPECT_EQ(Entries("dovren"), 0) << Libraries();
}

}  // namespace
