/*
 * Writes a list through a callback and, on failure, leads the user through prompts until the list
 * is written or the user decides otherwise. The loop carries one variable, target, from round to
 * round: Retry keeps it and a chosen file replaces it, after which the write is tried again.
 */
#include "app/curtailment/SaveOnClose.h"

#include "platform/ui/Prompts.h"

namespace curtailment {

bool WriteOnClose(const ListFile& File, std::string& Path, const std::function<bool(const std::string&)>& Write) {
    std::string target = Path;
    for (;;) {
        if (Write(target)) {
            // Path changes only after a successful write, so a failed or abandoned attempt at
            // another file leaves the caller's path as it was.
            Path = target;
            return true;
        }
        const int again = ui::prompts().MsgBox("The " + File.What + " file \"" + target +
                                                   "\" could not be written, so the changes to the " + File.Items +
                                                   " are not saved.",
                                               ui::mb::RetryCancel | ui::mb::Exclamation, File.Title);
        if (again == ui::mb::Retry) continue;
        const int choice = ui::prompts().MsgBox("Do you want to save the " + File.Items +
                                                    " in another file?\r\n\r\nChoose No to close without saving "
                                                    "the changes, or Cancel to keep the view open with them.",
                                                ui::mb::YesNoCancel | ui::mb::Question, File.Title);
        if (choice == ui::mb::No) return true;
        // Cancel returns false, and so does any answer other than Yes or No, so edits are dropped
        // only on an explicit No.
        if (choice != ui::mb::Yes) return false;
        ui::FileDialogRequest request;
        request.save = true;
        request.title = "Save " + File.What + " file as";
        request.filter = "Text Files (*.txt)|*.txt|All Files (*.*)|*.*";
        request.fileName = target;
        request.defaultExt = "txt";
        request.overwritePrompt = true;
        const ui::FileDialogResult chosen = ui::prompts().FileDialog(request);
        // A cancelled dialog goes back to the first question.
        if (!chosen.cancelled && !chosen.files.empty()) target = chosen.files.front();
    }
}

}  // namespace curtailment
