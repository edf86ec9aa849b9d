#pragma once
// The program's entry: instance decision and hand-off, splash, main window,
// update check, and the file of the command line or the last document.
#include <string>
#include <vector>

namespace modMain {
// Runs the program; the process's exit code. "--help" and "--version" are
// answered without a window system.
int Main(int argc, char** argv);
// The program in the application object the caller made: start-up, then the
// event loop until the main window is unloaded. args: the command line after
// the program's name.
int Run(const std::vector<std::string>& args);
}
