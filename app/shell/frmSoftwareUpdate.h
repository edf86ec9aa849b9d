#pragma once
// The update check: fetches the update-information file over HTTPS, compares
// its release with the running version and the skipped one, and offers a
// newer release. It never runs or opens anything it downloads; "Download
// Update" only hands an https address to the web browser.
//
// The transfers run on a thread of their own, so the windows keep painting and
// answering; what they bring is handled on the GUI thread. Unloading the form
// or quitting the application cancels a transfer still running and waits for
// its thread, so none outlives the program.
#include <QPointer>
#include <functional>
#include <memory>
#include <string>

#include "platform/ui/Forms.h"

class QLabel;
class QPushButton;
class QTextEdit;
class QThread;
struct UpdateFetch;

class frmSoftwareUpdate : public ui::Form {
    Q_OBJECT
public:
    frmSoftwareUpdate();
    ~frmSoftwareUpdate() override;
    // Loads the form, checks and unloads it; true only when the user chose
    // "Download Update" and the download page was handed to the browser.
    static bool Run(const std::string& INFFileURL, bool FinalOnly, bool NotifyUpToDate);
    // The same without waiting: returns at once, and done gets Run's result on
    // the GUI thread once the check is over and the form unloaded (never, when
    // something else unloads the form first).
    static void Start(const std::string& INFFileURL, bool FinalOnly, bool NotifyUpToDate,
                      std::function<void(bool)> done);
    // Checks and waits, the event loop running meanwhile; Run's result.
    bool SoftwareUpdate(const std::string& INFFileURL, bool FinalOnly, bool NotifyUpToDate);
    // Starts the check; done gets the result on the GUI thread. A manual check
    // (NotifyUpToDate) shows the busy pointer until it has its answer.
    void Check(const std::string& INFFileURL, bool FinalOnly, bool NotifyUpToDate, std::function<void(bool)> done);

    // Seconds a request may take (tests shorten it).
    static long TimeoutSeconds;
    // Transfers of any check whose thread has not ended yet (for tests).
    static int TransfersRunning();

    QLabel* lblTitle = nullptr;
    QLabel* lblMessage = nullptr;
    QTextEdit* txtReleaseNotes = nullptr;
    QPushButton* cmdSkip = nullptr;
    QPushButton* cmdRemind = nullptr;
    QPushButton* cmdDownload = nullptr;

    std::string ReleaseVersion, DownloadAddress, NotesAddress;

protected:
    void Form_QueryUnload(bool& cancel, int unloadMode) override;
    void Form_Unload(bool& cancel) override;

private:
    using Step = void (frmSoftwareUpdate::*)(const UpdateFetch&);
    void fetch(const std::string& url, Step then);
    void deliver(std::shared_ptr<UpdateFetch> result, Step then);
    void infoArrived(const UpdateFetch& f);
    void notesArrived(const UpdateFetch& f);
    void offer(const std::string& notes);
    void failed(const UpdateFetch& f);
    void finish();
    void setBusy(bool busy);
    void stopTransfer();

    bool UpdateChosen = false;
    bool FinalOnly_ = false;
    bool NotifyUpToDate_ = false;
    bool busy_ = false;
    std::string running_;
    std::function<void(bool)> done_;
    // The latest transfer and its thread (which deletes itself when over).
    std::shared_ptr<UpdateFetch> fetching_;
    QPointer<QThread> thread_;
    // The modal window the check was started from, if any: the answer waits
    // for any other one to close.
    QPointer<QWidget> startModal_;
};
