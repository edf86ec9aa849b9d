#pragma once
// The program's entry: instance decision and hand-off, splash, main window,
// update check, and the file of the command line or the last document.
namespace modMain {
// Runs the program; the process's exit code.
int Main(int argc, char** argv);
}
