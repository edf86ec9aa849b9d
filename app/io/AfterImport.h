#pragma once
// What happens to a file once it has been imported: left, deleted or moved
// into a folder. Only files that imported cleanly are handed here, after the
// program has taken their profiles.
#include <string>

namespace afterimport {

namespace option {
constexpr int Leave = 0, Delete = 1, Move = 2;
}

// The folder a move goes to by default: "Processed" in the current folder.
std::string DefaultMoveFolder();

// Deletes or moves the file as the option says (any other option leaves it).
// A delete fails for a file the user may not write, as the program never
// forces one. A move keeps the file's name inside the folder, fails when a
// file of that name is there already, and does nothing when the folder does
// not exist. False with the reason in `error` when the action failed, and in
// `number` the error number a file-system call gives for it (58 a name already
// there, 70 no permission, 52 a bad name, 75 any other).
bool Apply(const std::string& path, int option, const std::string& moveFolder, std::string& error,
           long* number = nullptr);

}  // namespace afterimport
