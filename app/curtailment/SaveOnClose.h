#pragma once
// A calendar list a view changed is written back as the view closes. A write
// that fails is said, and the user chooses: try again, save the list in
// another file, close without saving, or keep the view open with the edits.
#include <functional>
#include <string>

namespace curtailment {

struct ListFile {
    std::string What;   // the file's kind in messages: "season"
    std::string Items;  // what it holds: "seasons"
    std::string Title;  // the view's caption, the title of the messages
};

// Write(path) writes the list; Path is the file, and becomes the file the user
// chose instead when the list was saved there. True when the view may close:
// the list was written, or the user chose to close without saving it. False
// keeps the view open, also when the program is closing: the main window then
// stays too.
bool WriteOnClose(const ListFile& File, std::string& Path, const std::function<bool(const std::string&)>& Write);

}  // namespace curtailment
