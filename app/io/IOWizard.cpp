/*
 * Drives a wizard dialog through its pages and, on the last one, hides it and runs the import or
 * export. Derived wizards add their pages, choose the sequence with SetPages and supply
 * FrameValid, DoImport and DoExport. current_ is a position in pages_, whose entries are page
 * numbers in the widget stack, so a sequence can leave pages out. SetPages only resets the
 * position; SetFrame has to follow before the page, caption and buttons agree with it.
 */
#include "app/io/IOWizard.h"

#include <QApplication>
#include <QHBoxLayout>
#include <QPushButton>
#include <QStackedWidget>
#include <QVBoxLayout>

#include "app/core/modCommand.h"
#include "app/document/modMain.h"
#include "platform/oleaut/RuntimeError.h"
#include "platform/ui/Prompts.h"

// Builds the frame without pages. Captions and button states are not set up here but by the first
// SetFrame, once the derived wizard has its pages and mode.
IOWizard::IOWizard(const std::string& name, std::string importButton, std::string exportButton)
    : importButton_(std::move(importButton)), exportButton_(std::move(exportButton)),
      filenames_(std::make_shared<Collection>()) {
    setObjectName(QString::fromStdString(name));
    setWindowFlags(Qt::Dialog | Qt::MSWindowsFixedSizeDialogHint);
    auto* outer = new QVBoxLayout(this);
    stack_ = new QStackedWidget(this);
    body_ = outer;
    outer->addWidget(stack_, 1);
    auto* buttons = new QHBoxLayout;
    buttons->addStretch(1);
    cmdBack = new QPushButton("< Back", this);
    cmdBack->setObjectName("cmdBack");
    cmdNext = new QPushButton("Next >", this);
    cmdNext->setObjectName("cmdNext");
    cmdNext->setDefault(true);
    cmdCancel = new QPushButton("Cancel", this);
    cmdCancel->setObjectName("cmdCancel");
    buttons->addWidget(cmdBack);
    buttons->addWidget(cmdNext);
    buttons->addWidget(cmdCancel);
    outer->addLayout(buttons);
    connect(cmdBack, &QPushButton::clicked, this, [this] {
        modCommand::Run(Name() + ".cmdBack_Click", [this] { SetFrame(current_ - 1); });
    });
    connect(cmdNext, &QPushButton::clicked, this,
            [this] { modCommand::Run(Name() + ".cmdNext_Click", [this] { NextAction(); }); });
    connect(cmdCancel, &QPushButton::clicked, this, [this] {
        modCommand::Run(Name() + ".cmdCancel_Click", [this] {
            // The form is only hidden, so its owner can still ask Cancelled afterwards.
            cancelled_ = true;
            Hide();
        });
    });
}

// A null collection is replaced by an empty one, because the other methods use filenames_ without
// a check. A given collection is shared, so a path added later by a file dialog appears in the
// caller's collection too.
void IOWizard::setFilenames(const CollectionRef& Filenames) {
    filenames_ = Filenames ? Filenames : std::make_shared<Collection>();
}

// The number returned is the one to put in the list for SetPages.
int IOWizard::AddPage(QWidget* page) { return stack_->addWidget(page); }

// An empty list becomes the single page 0, so pages_ always has an entry for SetFrame and
// NextAction to index. With {0, 2} the second step shows stack page 2.
void IOWizard::SetPages(const std::vector<int>& pages) {
    pages_ = pages.empty() ? std::vector<int>{0} : pages;
    current_ = 0;
}

void IOWizard::SetFrame(int index) {
    const int last = static_cast<int>(pages_.size()) - 1;
    // Out-of-range steps are pulled back: with three pages, -1 gives 0 and 3 gives 2. Back and
    // Next can therefore pass current_ - 1 or current_ + 1 unchecked.
    current_ = index < 0 ? 0 : index > last ? last : index;
    const bool onLast = current_ == last;
    cmdNext->setText(QString::fromStdString(onLast ? (exportMode_ ? exportButton_ : importButton_) : "Next >"));
    cmdBack->setEnabled(onLast || current_ > 0);
    cmdNext->setEnabled(true);
    cmdCancel->setEnabled(true);
    setCaption(WizardName() + (exportMode_ ? " Export Wizard - Step " : " Import Wizard - Step ") +
               std::to_string(current_ + 1) + " of " + std::to_string(pages_.size()));
    const int page = pages_[static_cast<size_t>(current_)];
    // A number with no page in the stack leaves the page shown before in place.
    if (page >= 0 && page < stack_->count()) stack_->setCurrentIndex(page);
}

void IOWizard::NextAction() {
    if (!FrameValid(pages_[static_cast<size_t>(current_)])) return;
    if (current_ == static_cast<int>(pages_.size()) - 1) {
        if (isVisible()) Hide();
        // Lets the screen repaint where the form was before the long work starts. User input is
        // held back so that a click cannot start another action in the meantime.
        QApplication::processEvents(QEventLoop::ExcludeUserInputEvents);
        if (exportMode_)
            DoExport();
        else
            DoImport();
    }
    // After an import or export the step is clamped, so the wizard stays on its last page.
    SetFrame(current_ + 1);
}

void IOWizard::AskForImportFile(const std::string& title, const std::string& filter) {
    // A path set beforehand makes the dialog unnecessary, so the wizard can run on files chosen
    // elsewhere.
    if (filenames_->Count() > 0) return;
    ui::FileDialogRequest r;
    r.title = title;
    r.filter = filter;
    r.fileMustExist = true;
    ui::FileDialogResult res = ui::prompts().FileDialog(r);
    if (!res.cancelled && !res.files.empty())
        filenames_->Add(Variant(res.files.front()));
    else
        cancelled_ = true;  // nothing to read
}

void IOWizard::AskForExportFile(const std::string& title) {
    // A path that is already set skips the dialog and with it the overwrite prompt.
    if (filenames_->Count() > 0) return;
    ui::FileDialogRequest r;
    r.save = true;
    r.title = title;
    r.overwritePrompt = true;
    ui::FileDialogResult res = ui::prompts().FileDialog(r);
    if (!res.cancelled && !res.files.empty()) filenames_->Add(Variant(res.files.front()));
}

void IOWizard::ImportEachFile(WizardProgress& progress, const std::function<void(const std::string& path)>& read) {
    CollectionRef paths = Filenames();
    const long n = paths->Count();
    // The try block surrounds the whole loop, so a failure in file 2 of 5 means files 3 to 5 are
    // not read. Nothing is undone here for the files read before it.
    try {
        for (long i = 1; i <= n; ++i) {
            progress.Text("Importing file " + std::to_string(i) + " of " + std::to_string(n));
            progress.Value(0);
            read(paths->Item(i).ToString());
        }
    } catch (const std::exception& e) {
        // A RuntimeError shows its own description; other exceptions show their what() text.
        const auto* re = dynamic_cast<const RuntimeError*>(&e);
        ui::prompts().MsgBox("Error reading file: " + (re ? re->Description() : std::string(e.what())),
                             ui::mb::Exclamation, "Error");
    }
}

void WizardProgress::Text(const std::string& text) { modMain::ProgressText(text); }
void WizardProgress::Value(float percent) { modMain::ProgressValue(percent); }
