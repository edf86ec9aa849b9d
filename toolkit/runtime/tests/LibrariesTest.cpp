// A program that links the runtime alone draws nothing, so it loads no window,
// printing or X library: every library a program loads costs each test
// process its mapping and relocations at start.
#include <gtest/gtest.h>

#include <link.h>

#include <string>
#include <vector>

#include "toolkit/runtime/tk.h"

namespace {

std::vector<std::string> LoadedLibraries() {
    std::vector<std::string> names;
    dl_iterate_phdr(
        [](dl_phdr_info* info, size_t, void* data) {
            static_cast<std::vector<std::string>*>(data)->push_back(info->dlpi_name ? info->dlpi_name : "");
            return 0;
        },
        &names);
    return names;
}

TEST(RuntimeLibraries, TheRuntimeAloneLoadsNoWindowOrPrintingLibrary) {
    char list[1024] = {0};
    tk_get_library_versions(list);
    bool runtime = false;
    for (const std::string& name : LoadedLibraries()) {
        if (name.find("/libmarlix3.so") != std::string::npos) runtime = true;
        for (const char* window : {"libmarlix3w", "libQt6Widgets", "libQt6Gui", "libQt6PrintSupport", "libQt6SerialPort",
                                   "libcups", "libX11", "libxcb"})
            EXPECT_EQ(name.find(window), std::string::npos) << name;
    }
    EXPECT_TRUE(runtime);
}

}  // namespace
