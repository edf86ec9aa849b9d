// The library's load and unload: the process opens libdovren3.so itself,
// closes it, and opens it again.
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QEvent>
#include <dlfcn.h>

#include <cstring>
#include <string>

#include "appkit/al.h"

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

void* Open() { return dlopen(KB_DOVREN3, RTLD_NOW | RTLD_LOCAL); }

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
    void* library = Open();
    ASSERT_NE(library, nullptr) << dlerror();
    for (const char* c : kClasses) EXPECT_TRUE(Registered(c)) << c;
    EXPECT_NE(Libraries().find("dovren 5.24"), std::string::npos) << Libraries();
    EXPECT_TRUE(GridWorks(library));

    ASSERT_EQ(dlclose(library), 0);
    ASSERT_EQ(dlopen(KB_DOVREN3, RTLD_NOW | RTLD_NOLOAD), nullptr) << "the library stayed in the process";
    for (const char* c : kClasses) EXPECT_FALSE(Registered(c)) << c;

    library = Open();
    ASSERT_NE(library, nullptr) << dlerror();
    for (const char* c : kClasses) EXPECT_TRUE(Registered(c)) << c;
    EXPECT_TRUE(GridWorks(library));
    auto module = reinterpret_cast<TK_MODULE (*)()>(dlsym(library, "al_library_module"));
    ASSERT_NE(module, nullptr);
    char table[16] = {0};
    tk_load_string(module(), 6, table, sizeof table);
    EXPECT_STREQ(table, "Table");
    EXPECT_EQ(dlclose(library), 0);
}

}  // namespace
