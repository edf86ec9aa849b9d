#pragma once
// The forms the main window opens by name, in one table: views, tools,
// import/export wizards, download wizards, docked panes and the dialogs of
// other folders that the menus open, each kind in the
// program's order (the New View, Tools and toolbar order). Forms register a
// factory for their name from the program's start as their folders land; a
// name that is not registered is known but not built, and the commands that
// reach it say so. Each factory makes a new, loaded instance; the caller
// unloads it when done.
#include <functional>
#include <string>
#include <vector>

namespace ui {
class Form;
}

namespace formreg {

enum class Kind { View, Tool, ImportWizard, DownloadWizard, Pane, Dialog };

// One row of the table.
struct FormInfo {
    const char* name;     // the form's name ("frmViewRaw")
    Kind kind;
    const char* key;      // its toolbar button key ("RAW"); panes: the pane key ("QV_LEGEND")
    // Views: the New View item; tools: the Tools item; panes: the dock's
    // title; dialogs: the menu item that opens them; wizards: empty.
    const char* caption;
    const char* toolTip = "";  // views and tools: the toolbar button's tooltip
};

// Every form the program knows, kinds in the order above, each kind in its own order.
const std::vector<FormInfo>& Catalogue();
// The row of a name; null when unknown.
const FormInfo* Info(const std::string& name);

using FormFactory = std::function<ui::Form*()>;

struct Entry {
    std::string name;
    FormFactory create;
};

// The registered forms of one kind.
class FormRegistry {
public:
    explicit FormRegistry(Kind kind);
    // Adds or replaces the entry of a name; a name outside the table goes last.
    void Register(const std::string& name, FormFactory create);
    void Unregister(const std::string& name);
    const std::vector<Entry>& Entries() const { return entries_; }
    const Entry* Find(const std::string& name) const;
    // The place of a known name in the kind's order (0-based), -1 when unknown.
    int IndexOf(const std::string& name) const;
    // The kind's names in order, registered or not.
    const std::vector<std::string>& Order() const { return order_; }
    // The name with that toolbar (or pane) key; "" when none.
    std::string NameOfKey(const std::string& key) const;
    void Clear() { entries_.clear(); }

private:
    Kind kind_;
    std::vector<std::string> order_;
    std::vector<Entry> entries_;
};

FormRegistry& Views();
FormRegistry& Tools();
FormRegistry& ImportWizards();
FormRegistry& DownloadWizards();
FormRegistry& Panes();
FormRegistry& Dialogs();
FormRegistry& Registry(Kind kind);

// Shows a registered dialog modally and unloads it: 1 when it was left with OK
// (or offers no Cancelled member), 0 when cancelled, -1 when no dialog of that
// name is registered.
int ShowDialog(const std::string& name);

}  // namespace formreg
