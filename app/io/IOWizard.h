#pragma once
// The frame every file wizard shares: the ImportExportWizard members, the
// page list with "< Back", "Next >" and "Cancel", the caption, the file
// dialogs asked when no path was given, and the progress display.
#include <QWidget>
#include <functional>
#include <string>
#include <vector>

#include "app/document/Protocols.h"
#include "app/document/modMain.h"
#include "app/io/IOCommon.h"
#include "platform/oleaut/Collection.h"
#include "platform/ui/Forms.h"

class QPushButton;
class QStackedWidget;
class QLabel;
class QVBoxLayout;
class WizardProgress;

class IOWizard : public ui::Form, public ImportExportWizard {
    Q_OBJECT
public:
    // name: the form's name; lastButton: the Next caption on the last page in
    // import mode ("Import"; "Open" for the document).
    IOWizard(const std::string& name, std::string importButton, std::string exportButton);

    // ---- ImportExportWizard
    void setFilenames(const CollectionRef& Filenames) override;
    CollectionRef Filenames() const override { return filenames_; }
    bool Cancelled() const override { return cancelled_; }
    ProfileSet Loadshapes() const override { return loadshapes_; }
    void setLoadshapes(const ProfileSet& Loadshapes) override { loadshapes_ = Loadshapes; }
    bool RefreshData(const ProfileSet&) override { return false; }

    // ---- the frame
    QPushButton* cmdBack;
    QPushButton* cmdNext;
    QPushButton* cmdCancel;
    bool ExportMode() const { return exportMode_; }
    int CurrentPage() const { return current_; }
    // Clamps the index to the page list and brings that page to the front.
    void SetFrame(int index);

protected:
    // A page of the wizard (index = its number in the page list).
    int AddPage(QWidget* page);
    void SetPages(const std::vector<int>& pages);
    void SetExportMode(bool on) { exportMode_ = on; }
    void SetCancelled(bool on) { cancelled_ = on; }
    ProfileSet& Results() { return loadshapes_; }

    // Adds one path asked with the open dialog ("Import File", or the title
    // given) when no path was set; a cancelled dialog adds nothing and sets
    // Cancelled, as there is nothing to read.
    void AskForImportFile(const std::string& title, const std::string& filter);
    // The same with the save dialog ("Export File"), overwrite prompt on.
    void AskForExportFile(const std::string& title);
    // Reads each path of Filenames in turn, "Importing file i of n" on the
    // progress; the first failure ends the run with its text in a box.
    void ImportEachFile(WizardProgress& progress, const std::function<void(const std::string& path)>& read);

    // The check before leaving a page; false keeps the wizard there.
    virtual bool FrameValid(int page) { (void)page; return true; }
    // Run by Next on the last page, after the form is hidden.
    virtual void DoImport() {}
    virtual void DoExport() {}
    // The Next action: checks the page, and on the last one hides the form and
    // imports or exports; elsewhere moves on.
    void NextAction();

    QVBoxLayout* body() const { return body_; }

private:
    std::string importButton_, exportButton_;
    CollectionRef filenames_;
    ProfileSet loadshapes_;
    bool cancelled_ = false;
    bool exportMode_ = false;
    std::vector<int> pages_{0};
    int current_ = 0;
    QStackedWidget* stack_;
    QVBoxLayout* body_;
};

// Shows the progress on the main window while a wizard reads or writes, with
// the hourglass over the form; puts both back as they were when it ends.
class WizardProgress : public iocommon::Progress {
public:
    explicit WizardProgress(ui::Form* form) : scope_(form) {}
    void Text(const std::string& text) override;
    void Value(float percent) override;

private:
    modMain::ProgressScope scope_;
};
