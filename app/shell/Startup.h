#pragma once
// The program's entry: instance decision and hand-off, splash, main window,
// update check, and the file of the command line or the last document.
#include <functional>
#include <string>
#include <vector>

namespace ui {
class Prompts;
}

namespace modMain {

struct StartOptions {
    // The prompts the program shows; null: the Qt dialogs.
    ui::Prompts* prompts = nullptr;
    // Told of the start-up's steps ("ready", "opened <path>" for a file opened
    // at start or handed over): how a test follows a running instance.
    std::function<void(const std::string&)> observer;
};

// The running instance's answer to a second start's request ("ACTIVATE",
// "OPEN <path>"), as the single-instance server takes it: "DONE", or "ERROR"
// without a main window.
std::string HandleRequest(const std::string& request);

// Runs the program; the process's exit code. "--help", "--version" and
// "--settings …" (SettingsCommand.h) are answered without a window system.
int Main(int argc, char** argv);
// The program in the application object the caller made: start-up, then the
// event loop until the main window is unloaded. args: the command line after
// the program's name.
int Run(const std::vector<std::string>& args, const StartOptions& options = {});
}
