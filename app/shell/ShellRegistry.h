#pragma once
// The registries of the forms the main window opens by name: views, tools,
// import/export wizards, download wizards and the panes of subsystems above
// the shell. Each entry makes a new, loaded instance of its form; the caller
// unloads it when done. Forms register themselves from the program's start
// (app/main.cpp) as their folders land; entries keep the program's order of
// each registry whatever the order of registration.
#include <functional>
#include <string>
#include <vector>

namespace ui {
class Form;
}

namespace shellreg {

using FormFactory = std::function<ui::Form*()>;

struct Entry {
    std::string name;  // the form's name ("frmViewRaw")
    FormFactory create;
};

class FormRegistry {
public:
    explicit FormRegistry(std::vector<std::string> order) : order_(std::move(order)) {}
    // Adds or replaces the entry of a name; a name outside the order goes last.
    void Register(const std::string& name, FormFactory create);
    void Unregister(const std::string& name);
    const std::vector<Entry>& Entries() const { return entries_; }
    const Entry* Find(const std::string& name) const;
    // The place of a known name in the program's order (0-based), -1 when unknown.
    int IndexOf(const std::string& name) const;
    const std::vector<std::string>& Order() const { return order_; }
    void Clear() { entries_.clear(); }

private:
    std::vector<std::string> order_;
    std::vector<Entry> entries_;
};

// frmViewRaw ... frmViewCurtailment (the New View order).
FormRegistry& Views();
// frmToolInfo ... frmToolReconciliation (the Tools menu order).
FormRegistry& Tools();
// frmIOGtl, frmIOTextExcel, frmIOPGE, frmIOCMEP, frmIODOE2, frmIOLodestar.
FormRegistry& ImportWizards();
// frmDLZentra ... frmDLSDGE.
FormRegistry& DownloadWizards();
// frmHighlight, frmLegend, frmGraphTools (the profile list is the shell's own).
FormRegistry& Panes();

}  // namespace shellreg
