#pragma once
// Folders the program keeps its own files in.
#include <string>

namespace modAppPaths {
// $KESTRABEL_HOME, else $XDG_CONFIG_HOME/kestrabel, else ~/.config/kestrabel (created on demand).
std::string HomeFolder();
// The per-user data folder (units, holidays, seasons, curtailments, rates): HomeFolder()/data.
std::string UserDataFolder();
// The folder the running program lies in ("" when it cannot be told).
std::string ProgramFolder();
// The shared files of a program in programFolder: the first of
// <programFolder>/../share/kestrabel, one folder further up, and two further
// up, that exists (an installed program, and the program and the tests in the
// build tree); "" when none does.
std::string SharedFolderFor(const std::string& programFolder);
// The default data files shipped with the program: data in the shared files
// beside the running program ($KESTRABEL_DATA_DIR overrides).
std::string ProgramDataFolder();
// The path of a data file in the per-user folder; copies the shipped default
// there first when the user has none yet. Returns the per-user path either way.
std::string EnsureUserDataFile(const std::string& fileName);
}
