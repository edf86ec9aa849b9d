#pragma once
// Shared by the readers' libFuzzer targets: the input as a file, prompts that
// answer every question with its first button (so reading goes on), and the
// model's services without the program's shell.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "app/model/ModelServices.h"
#include "platform/ui/Prompts.h"
#include "platform/testing/FuzzScratch.h"

namespace fuzzsupport {

inline void Check(bool ok) {
    if (!ok) std::abort();
}

class FirstAnswer : public ui::Prompts {
public:
    int MsgBox(const std::string&, int style, const std::string&) override { return ui::msgBoxAnswers(style).front(); }
    std::string InputBox(const std::string&, const std::string&, const std::string&) override { return {}; }
    ui::FileDialogResult FileDialog(const ui::FileDialogRequest&) override { return {}; }
    std::string BrowseForFolder(const std::string&) override { return {}; }
    bool ChooseColor(uint32_t&, const std::string&) override { return false; }
    bool ChooseFont(ui::FontSpec&) override { return false; }
    bool ChoosePrinter(ui::PrinterRequest&) override { return false; }
    bool PrinterSettings(ui::PrinterSettingsRequest&) override { return false; }
    void Beep() override {}
};

// Installs the prompts and services once; writes the input to this process's file.
inline std::string InputFile(const uint8_t* data, size_t size, const char* extension) {
    static ModelServices services;
    static FirstAnswer answers;
    static const bool installed = [] {
        setModelServices(&services);
        ui::setPrompts(&answers);
        return true;
    }();
    (void)installed;
    const std::string path = fuzzscratch::Path("kestrabel_fuzz", extension);
    std::FILE* f = std::fopen(path.c_str(), "wb");
    Check(f != nullptr);
    if (size) std::fwrite(data, 1, size, f);
    std::fclose(f);
    return path;
}

}  // namespace fuzzsupport
