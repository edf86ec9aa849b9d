/*
 * Builds a two-tab dialog and translates between its controls and plain values. Each custom format
 * is a tick box paired with a text field, and two shared helpers read and write the three pairs,
 * so a format counts only while its box is ticked. A caller sets the values, shows the dialog and,
 * once it is gone, asks Cancelled() before reading them back. OK only hides the window, while
 * Cancel and closing the window also raise the cancelled flag.
 */
#include "app/io/frmOptionsText.h"

#include <QCheckBox>
#include <QCloseEvent>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QTabWidget>
#include <QVBoxLayout>

#include "app/core/modCommand.h"

frmOptionsText::frmOptionsText() {
    setObjectName("frmOptionsText");
    setWindowFlags(Qt::Dialog | Qt::MSWindowsFixedSizeDialogHint);
    setCaption("Advanced Options...");
    auto* outer = new QVBoxLayout(this);
    tabMain = new QTabWidget(this);
    outer->addWidget(tabMain);

    auto* formats = new QWidget(tabMain);
    auto* g = new QGridLayout(formats);
    auto* intro = new QLabel(
        "Normally Kestrabel will do its best to interpret date and time values from the input file. If the conversion "
        "is not working correctly, you can specify custom formats here:",
        formats);
    intro->setObjectName("lblMain_0");
    intro->setWordWrap(true);
    g->addWidget(intro, 0, 0, 1, 2);
    auto* heading = new QLabel("Use a custom format for values designated as:", formats);
    heading->setObjectName("lblFormat");
    g->addWidget(heading, 1, 0, 1, 2);
    chkCustomDate = new QCheckBox("Date", formats);
    chkCustomTime = new QCheckBox("Time", formats);
    chkCustomDateTime = new QCheckBox("Date and Time", formats);
    // These texts are starting suggestions. They are not reported as chosen formats, because the
    // getters return "" while the box is not ticked.
    txtDateFormat = new QLineEdit("MM/DD/YYYY", formats);
    txtTimeFormat = new QLineEdit("HH:NN:SS TT", formats);
    txtDateTimeFormat = new QLineEdit("MM/DD/YYYY HH:NN:SS TT", formats);
    // Rows 0 and 1 hold the introduction and the heading. The three pairs take rows 2 to 4, which
    // leaves row at 5 for the date labels and 6 for the time labels.
    int row = 2;
    for (auto [box, text] : {std::pair{chkCustomDate, txtDateFormat}, std::pair{chkCustomTime, txtTimeFormat},
                             std::pair{chkCustomDateTime, txtDateTimeFormat}}) {
        // The boxes start unticked and toggled fires only on a change, so the first state of the
        // field has to be set by hand.
        text->setEnabled(false);
        g->addWidget(box, row, 0);
        g->addWidget(text, row++, 1);
        // A plain copy of the pointer, because a structured binding cannot be captured by a lambda
        // before C++20.
        QLineEdit* t = text;
        // toggled also fires when code changes the box, unlike clicked, so setFormat() opens and
        // closes the field the same way as the user does.
        connect(box, &QCheckBox::toggled, this, [this, t](bool on) {
            modCommand::Run("frmOptionsText.chkCustom_Click", [&] { t->setEnabled(on); });
        });
    }
    auto* dateLabels = new QLabel("Valid Date Labels: (D)ay, (M)onth, (Y)ear", formats);
    dateLabels->setObjectName("lblDateLabels");
    auto* timeLabels = new QLabel("Valid Time Labels: (H)our, mi(N)ute, (S)econd, (T)=AM/PM", formats);
    timeLabels->setObjectName("lblTimeLabels");
    g->addWidget(dateLabels, row++, 0, 1, 2);
    g->addWidget(timeLabels, row, 0, 1, 2);
    tabMain->addTab(formats, "Date and Time Formatting");

    auto* preview = new QWidget(tabMain);
    auto* v = new QVBoxLayout(preview);
    auto* about = new QLabel(
        "When exporting data to a delimited text file, determine how you would like to see the file previewed (this "
        "setting has no effect when importing data or when exporting Excel files).",
        preview);
    about->setObjectName("lblMain_1");
    about->setWordWrap(true);
    v->addWidget(about);
    // The array index is the preview mode. Both buttons have the same parent, so Qt lets only one
    // of them be on at a time.
    optExportPreviewMode[0] = new QRadioButton(
        "Show the data to export as raw text lines, including delimiters and any custom formatting", preview);
    optExportPreviewMode[1] = new QRadioButton("Show the data to export as rows and columns of a spreadsheet", preview);
    // Neither is selected until the mode is set; a click on the selected one keeps it.
    for (QRadioButton* o : optExportPreviewMode) v->addWidget(o);
    // Takes up the spare height, which keeps the text and the two buttons together at the top.
    v->addStretch(1);
    tabMain->addTab(preview, "Export Preview");

    auto* buttons = new QHBoxLayout;
    buttons->addStretch(1);
    cmdOK = new QPushButton("OK", this);
    cmdOK->setDefault(true);
    cmdCancel = new QPushButton("Cancel", this);
    buttons->addWidget(cmdOK);
    buttons->addWidget(cmdCancel);
    outer->addLayout(buttons);
    // OK hides the window instead of closing it, because a close goes through closeEvent() and
    // would count as a cancel.
    connect(cmdOK, &QPushButton::clicked, this, [this] { modCommand::Run("frmOptionsText.cmdOK_Click", [&] { Hide(); }); });
    connect(cmdCancel, &QPushButton::clicked, this, [this] {
        modCommand::Run("frmOptionsText.cmdCancel_Click", [&] {
            // The flag is raised before hiding, so it is already set when a caller waiting for the
            // window goes on.
            cancelled_ = true;
            Hide();
        });
    });
}

// Closing the window is a cancel: the caller takes nothing back.
void frmOptionsText::closeEvent(QCloseEvent* e) {
    cancelled_ = true;
    ui::Form::closeEvent(e);
}

namespace {
// A ticked box with an empty field also gives "", so a caller sees it the same way as a box that
// is not ticked.
std::string formatOf(const QCheckBox* box, const QLineEdit* text) {
    return box->checkState() != Qt::Unchecked ? text->text().toStdString() : std::string();
}
// An empty format unticks the box but leaves the text in the field. After "YYYY-MM-DD" and then
// "", the getter returns "", and ticking the box again brings "YYYY-MM-DD" back.
void setFormat(QCheckBox* box, QLineEdit* text, const std::string& format) {
    if (format.empty()) {
        box->setChecked(false);
        return;
    }
    box->setChecked(true);
    text->setText(QString::fromStdString(format));
}
}  // namespace

std::string frmOptionsText::DateFormat() const { return formatOf(chkCustomDate, txtDateFormat); }
void frmOptionsText::setDateFormat(const std::string& f) { setFormat(chkCustomDate, txtDateFormat, f); }
std::string frmOptionsText::TimeFormat() const { return formatOf(chkCustomTime, txtTimeFormat); }
void frmOptionsText::setTimeFormat(const std::string& f) { setFormat(chkCustomTime, txtTimeFormat, f); }
std::string frmOptionsText::DateTimeFormat() const { return formatOf(chkCustomDateTime, txtDateTimeFormat); }
void frmOptionsText::setDateTimeFormat(const std::string& f) { setFormat(chkCustomDateTime, txtDateTimeFormat, f); }

// With neither button selected the answer is 0, raw text lines.
int frmOptionsText::ExportPreviewMode() const { return optExportPreviewMode[1]->isChecked() ? 1 : 0; }

void frmOptionsText::setExportPreviewMode(int mode) {
    // The test keeps the index inside the two-element array; another value leaves the selection as
    // it was.
    if (mode == 0 || mode == 1) optExportPreviewMode[mode]->setChecked(true);
}
