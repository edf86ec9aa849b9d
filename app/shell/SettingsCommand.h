#pragma once
// The settings store from the command line, the Linux user's registry editor:
//   kestrabel --settings list [KEY]
//   kestrabel --settings get KEY NAME
//   kestrabel --settings set KEY NAME VALUE
// A KEY is a section of the program's settings as the program names it
// ("Settings", "MeterSmartSettings", "a\b" for a key below another), under
// HKEY_CURRENT_USER\Software\Pendrova\Kestrabel; NAME "*" is a key's default
// value. A text holding a control character or bytes that are not UTF-8 shows
// in quotes with C escapes, one line a value. Runs without a display and never
// reaches a running instance; reading never makes a store.
#include <iosfwd>
#include <string>
#include <vector>

namespace settingscommand {

// args: what follows "--settings". The process's exit code: 0 done, 1 a key or
// value not found or a value refused, 2 a command line that does not read.
int Run(const std::vector<std::string>& args, std::ostream& out, std::ostream& err);

}  // namespace settingscommand
