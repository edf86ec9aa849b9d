#pragma once
// The Prompts the program shows on the desktop: Qt dialogs owned by the
// active modal window or the main window.
#include <string>
#include <vector>

#include "platform/ui/Prompts.h"

namespace ui {

class QtPrompts : public Prompts {
public:
    int MsgBox(const std::string& prompt, int style, const std::string& title) override;
    std::string InputBox(const std::string& prompt, const std::string& title,
                         const std::string& defaultText) override;
    bool InputText(const std::string& prompt, const std::string& title, const std::string& defaultText,
                   std::string& answer) override;
    bool InputTextWithFont(const std::string& prompt, const std::string& title, const std::string& defaultText,
                           std::string& answer, FontSpec& font) override;
    FileDialogResult FileDialog(const FileDialogRequest& request) override;
    std::string BrowseForFolder(const std::string& prompt) override;
    using Prompts::ChooseColor;
    bool ChooseColor(uint32_t& color, const std::string& title) override;
    bool ChooseFont(FontSpec& font) override;
    bool FontDialog(FontRequest& request) override;
    using Prompts::ChoosePrinter;
    bool ChoosePrinter(PrinterRequest& request) override;
    bool PrinterSettings(PrinterSettingsRequest& request) override;
    void Beep() override;
};

// Makes the Qt dialogs the prompts of a program that installs none, while a
// widget application runs (a library's windows ask through them).
void offerQtPromptsByDefault();

// "Text Files (*.txt)|*.txt|All Files|*.*" as Qt name filters, one per
// description/pattern pair ("Text Files (*.txt)", "All Files (*.*)").
// Patterns separated by ";" become blank-separated; patterns the description
// already ends with are not repeated.
std::vector<std::string> QtNameFilters(const std::string& filter);

}  // namespace ui
