#pragma once
// Every service the layers below ask of the program, installed in one place:
// the prompts, what the model asks (units, default unit, display mode), what
// the chart helpers ask (the document, the information window), the document's
// host (progress, status, active view, popup menu) and the filter rules' view
// of the document. The program's start calls Install before any form loads;
// the tests install the same set.
namespace ui {
class Prompts;
}

namespace shellservices {

// Installs every service. Prompts: the given one, or the Qt dialogs when null.
void Install(ui::Prompts* prompts = nullptr);
// Removes them again (the prompts fall back to the headless default).
void Uninstall();
// Registers the forms of the folders above the document layer (panes, views,
// tools, wizards) in the form table; the program's start calls it once.
void RegisterForms();

}  // namespace shellservices
