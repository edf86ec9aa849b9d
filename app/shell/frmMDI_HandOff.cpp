// Files handed over by another start of the program: opened now, or held
// while data is downloaded or refreshed and opened once that is over.
#include <QPushButton>
#include <filesystem>

#include "app/shell/frmMDI.h"
#include "app/core/modCollection.h"
#include "app/core/modString.h"
#include "platform/ui/Prompts.h"
#include "platform/ui/QtText.h"

using ui::qs;

void frmMDI::HandOffFile(const std::string& path, std::function<void()> handled) {
    if (busy_ > 0) {
        handedOver_.emplace_back(path, std::move(handled));
        return;
    }
    cmdFileOpen->setText(qs(path));
    cmdFileOpen->click();
    if (handled) handled();
}

// What was handed over during the work, now that it is over; with Exit agreed
// meanwhile the program closes instead, and says what it leaves unopened.
void frmMDI::openHandedOver() {
    auto files = std::move(handedOver_);
    handedOver_.clear();
    if (!exitAgreed_) {
        for (auto& [path, handled] : files) HandOffFile(path, std::move(handled));
        return;
    }
    if (files.empty()) return;
    std::string names;
    for (const auto& f : files) names += "\r\n\"" + f.first + "\"";
    ui::prompts().MsgBox("The program is closing: " + std::string(files.size() == 1 ? "this file" : "these files") +
                             ", handed over while data was downloaded or refreshed, " +
                             (files.size() == 1 ? "was" : "were") + " not opened:" + names,
                         ui::mb::OKOnly | ui::mb::Exclamation);
}

void frmMDI::cmdFileOpen_Click() {
    const std::string caption = cmdFileOpen->text().toStdString();
    if (caption == cmdFileOpen->objectName().toStdString()) return;
    std::error_code ec;
    // Only an existing regular file is opened; the user learns why anything else is not.
    if (std::filesystem::is_regular_file(caption, ec))
        OpenFiles(modCollection::SingleItemCollection(Variant(caption)));
    else if (std::filesystem::is_directory(caption, ec))
        ui::prompts().MsgBox("\"" + caption + "\" is a folder, not a file.", ui::mb::OKOnly | ui::mb::Exclamation);
    else
        ui::prompts().MsgBox("The file \"" + caption + "\" can not be found.", ui::mb::OKOnly | ui::mb::Exclamation);
    cmdFileOpen->setText("cmdFileOpen");
}
