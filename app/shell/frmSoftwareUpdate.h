#pragma once
// The update check: fetches the update-information file over HTTPS, compares
// its release with the running version and the skipped one, and offers a
// newer release. It never runs or opens anything it downloads; "Download
// Update" only hands an https address to the web browser.
#include <string>

#include "platform/ui/Forms.h"

class QLabel;
class QPushButton;
class QTextEdit;

class frmSoftwareUpdate : public ui::Form {
    Q_OBJECT
public:
    frmSoftwareUpdate();
    // Loads the form, checks and unloads it; true only when the user chose "Download Update".
    static bool Run(const std::string& INFFileURL, bool FinalOnly, bool NotifyUpToDate);
    bool SoftwareUpdate(const std::string& INFFileURL, bool FinalOnly, bool NotifyUpToDate);

    // Seconds a request may take (tests shorten it).
    static long TimeoutSeconds;

    QLabel* lblTitle = nullptr;
    QLabel* lblMessage = nullptr;
    QTextEdit* txtReleaseNotes = nullptr;
    QPushButton* cmdSkip = nullptr;
    QPushButton* cmdRemind = nullptr;
    QPushButton* cmdDownload = nullptr;

    std::string ReleaseVersion, DownloadAddress, NotesAddress;

protected:
    void Form_QueryUnload(bool& cancel, int unloadMode) override;

private:
    bool UpdateChosen = false;
};
