/*
 * Builds the option dialogs of the database download sources and passes their values through
 * getters and setters. The base class lays out the shared rows on one grid, with row_ as the next
 * free row. A derived constructor adds its own rows after the DSN row and then calls FinishLayout,
 * which adds the missing-data rows and the buttons. Closing by button, Escape or close box hides
 * the dialog, so the caller can still read the controls and the cancelled flag afterwards.
 */
#include "app/download/DownloadOptions.h"

#include <QButtonGroup>
#include <QCheckBox>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QShortcut>
#include <QSpinBox>
#include <QVBoxLayout>

#include "app/core/modBinary.h"
#include "app/core/modCommand.h"
#include "app/download/DownloadWizardFrame.h"
#include "app/model/modNumeric.h"

DownloadOptionsDialog::DownloadOptionsDialog(const std::string& formName, const std::string& caption) {
    setObjectName(QString::fromStdString(formName));
    setWindowFlags(Qt::Dialog | Qt::MSWindowsFixedSizeDialogHint | Qt::WindowTitleHint | Qt::WindowCloseButtonHint);
    setCaption(caption);
    grid_ = new QGridLayout(this);
    txtDSN = AddTextRow("txtDSN", "Data Source Name (DSN):");
}

// Appends at row_ and moves it on, so the order of the calls is the order on screen. The parent
// dialog owns both widgets.
QLineEdit* DownloadOptionsDialog::AddTextRow(const char* name, const char* label) {
    auto* box = new QLineEdit(this);
    box->setObjectName(name);
    auto* l = new QLabel(label, this);
    l->setBuddy(box);
    grid_->addWidget(l, row_, 0);
    grid_->addWidget(box, row_, 1, 1, 3);
    ++row_;
    return box;
}

// To be called once, at the end of a derived constructor: the missing-data controls and the
// buttons do not exist before it, so their getters and setters must wait for it. lastRow, when
// given, goes between the alert row and the buttons.
void DownloadOptionsDialog::FinishLayout(QWidget* lastRow) {
    txtMissingDataFlag = AddTextRow("txtMissingDataFlag", "Missing Data Flag Mask:");
    // One binary digit for each bit of the 32-bit mask.
    txtMissingDataFlag->setMaxLength(32);
    chkMissingDataAlert = new QCheckBox("Alert me when more than", this);
    chkMissingDataAlert->setObjectName("chkMissingDataAlert");
    updnMissingDataPercent = new QSpinBox(this);
    updnMissingDataPercent->setObjectName("updnMissingDataPercent");
    updnMissingDataPercent->setRange(0, 100);
    updnMissingDataPercent->setValue(0);
    // The up-down's own box stays out of sight: the label shows its value.
    updnMissingDataPercent->setButtonSymbols(QAbstractSpinBox::UpDownArrows);
    updnMissingDataPercent->setFixedWidth(18);
    // Starts at the spin box's initial value, because the handler that updates the label is
    // connected further down.
    lblMissingDataPercent = new QLabel("0%", this);
    lblMissingDataPercent->setObjectName("lblMissingDataPercent");
    lblMissingDataPercent->setMinimumWidth(36);
    lblMissingDataPercent->setEnabled(false);
    auto* alert = new QHBoxLayout;
    alert->addWidget(chkMissingDataAlert);
    alert->addWidget(lblMissingDataPercent);
    alert->addWidget(updnMissingDataPercent);
    alert->addWidget(new QLabel("missing data.", this));
    alert->addStretch(1);
    grid_->addLayout(alert, row_++, 0, 1, 4);
    if (lastRow) grid_->addWidget(lastRow, row_++, 0, 1, 4);
    connect(chkMissingDataAlert, &QCheckBox::toggled, this, [this] {
        modCommand::Run(Name() + ".chkMissingDataAlert_Click", [this] { applyAlert(); });
    });
    connect(updnMissingDataPercent, &QSpinBox::valueChanged, this, [this](int v) {
        modCommand::Run(Name() + ".updnMissingDataPercent_Change",
                        [this, v] { lblMissingDataPercent->setText(QString::number(v) + "%"); });
    });

    grid_->addLayout(dlwizard::OkCancelRow(this, cmdOK, cmdCancel), row_++, 0, 1, 4);
    // OK just hides the dialog and leaves cancelled_ alone; the caller then reads the values from
    // the controls.
    connect(cmdOK, &QPushButton::clicked, this, [this] { modCommand::Run(Name() + ".cmdOK_Click", [this] { Hide(); }); });
    // Shared by the Cancel button and the Escape key, so both set the flag before the dialog
    // hides.
    auto cancel = [this] {
        modCommand::Run(Name() + ".cmdCancel_Click", [this] {
            cancelled_ = true;
            Hide();
        });
    };
    connect(cmdCancel, &QPushButton::clicked, this, cancel);
    connect(new QShortcut(QKeySequence(Qt::Key_Escape), this), &QShortcut::activated, this, cancel);
}

// Refusing the unload keeps the controls alive for the caller, who still reads them after the
// modal call. Other unload reasons, and a form not shown modally, go through unhindered.
void DownloadOptionsDialog::Form_QueryUnload(bool& cancel, int unloadMode) {
    // The close box of the shown dialog answers as Cancel.
    if (unloadMode != ui::unloadmode::FormControlMenu || !IsModalShown()) return;
    cancel = true;
    cancelled_ = true;
    Hide();
}

// Keeps the percentage label and its arrows usable just while the alert box is ticked.
void DownloadOptionsDialog::applyAlert() {
    const bool on = chkMissingDataAlert->isChecked();
    lblMissingDataPercent->setEnabled(on);
    updnMissingDataPercent->setEnabled(on);
}

std::string DownloadOptionsDialog::DSN() const { return txtDSN->text().toStdString(); }
void DownloadOptionsDialog::setDSN(const std::string& text) { txtDSN->setText(QString::fromStdString(text)); }

int32_t DownloadOptionsDialog::MissingDataFlag() const {
    try {
        return modBinary::FromBinaryText(txtMissingDataFlag->text().toStdString());
    } catch (...) {
        // Text that does not read as a binary number counts as no flag bits, so the caller gets no
        // exception.
        return 0;
    }
}

void DownloadOptionsDialog::setMissingDataFlag(int32_t mask) {
    // Padded to the full 32 digits, so a mask of 5 shows as 29 zeros followed by 101.
    txtMissingDataFlag->setText(QString::fromStdString(modBinary::ZeroPad(modBinary::ToBinaryText(mask), 32)));
}

bool DownloadOptionsDialog::MissingDataAlert() const { return chkMissingDataAlert->isChecked(); }

void DownloadOptionsDialog::setMissingDataAlert(bool on) {
    if (on) chkMissingDataAlert->setChecked(true);
    // Called directly because Qt emits toggled on a change alone: a box that stays unticked would
    // otherwise leave the arrows enabled.
    applyAlert();
}

int32_t DownloadOptionsDialog::MissingDataPercent() const { return updnMissingDataPercent->value(); }

void DownloadOptionsDialog::setMissingDataPercent(int32_t percent) {
    // Values outside the range are pulled to its nearest end: 150 becomes 100.
    updnMissingDataPercent->setValue(modNumeric::ClampLong(percent, 0, 100));
}

// ---------------------------------------------------------------- ODBC

frmOptionsODBC::frmOptionsODBC() : DownloadOptionsDialog("frmOptionsODBC", "ODBC Options") {
    // The base constructor has already placed the DSN row, so this one comes second.
    txtDatabaseName = AddTextRow("txtDatabaseName", "Main Database Name:");
    auto* modeBox = new QVBoxLayout;
    modeBox->addWidget(new QLabel("SQL Query Mode:", this));
    modes_ = new QButtonGroup(this);
    modes_->setExclusive(false);  // "none chosen" must stay possible
    const char* captions[3] = {"ANSI-89 (default for MS Access 2002 and earlier)",
                               "ANSI-92 (MS Access 2003+ and most others)", "Oracle (all versions)"};
    // The loop index serves as button id and as the mode number that SQLQueryMode returns, so the
    // captions must keep their order.
    for (int i = 0; i < 3; ++i) {
        optSQLQueryMode[i] = new QRadioButton(captions[i], this);
        optSQLQueryMode[i]->setObjectName(QString("optSQLQueryMode_%1").arg(i));
        // Radio buttons with the same parent exclude each other by default, even with a
        // non-exclusive group, so this has to be switched off as well.
        optSQLQueryMode[i]->setAutoExclusive(false);
        modes_->addButton(optSQLQueryMode[i], i);
        modeBox->addWidget(optSQLQueryMode[i]);
    }
    // With exclusivity off, the handler itself clears the other two buttons and ticks the clicked
    // one again if the click unticked it. Qt emits idClicked for clicks but not for setChecked, so
    // the handler does not call itself.
    connect(modes_, &QButtonGroup::idClicked, this, [this](int id) {
        modCommand::Run("frmOptionsODBC.optSQLQueryMode_Click", [this, id] { setSQLQueryMode(id); });
    });
    grid_->addLayout(modeBox, row_++, 0, 1, 4);
    chkDebugMode = new QCheckBox("Debug mode (show all database queries)", this);
    chkDebugMode->setObjectName("chkDebugMode");
    // The debug box is passed in so that it lands below the missing-data alert instead of above
    // it.
    FinishLayout(chkDebugMode);
}

std::string frmOptionsODBC::DatabaseName() const { return txtDatabaseName->text().toStdString(); }
void frmOptionsODBC::setDatabaseName(const std::string& text) {
    txtDatabaseName->setText(QString::fromStdString(text));
}

// With no button chosen the result is 0, the same as for ANSI-89, so a caller cannot tell the two
// apart.
int32_t frmOptionsODBC::SQLQueryMode() const {
    for (int i = 0; i < 3; ++i)
        if (optSQLQueryMode[i]->isChecked()) return i;
    return 0;
}

// A mode outside 0 to 2 clears all three buttons, which is the "none chosen" state.
void frmOptionsODBC::setSQLQueryMode(int32_t mode) {
    for (int i = 0; i < 3; ++i) optSQLQueryMode[i]->setChecked(i == mode);
}

bool frmOptionsODBC::DebugMode() const { return chkDebugMode->isChecked(); }
void frmOptionsODBC::setDebugMode(bool on) {
    if (on) chkDebugMode->setChecked(true);
}

// ---------------------------------------------------------------- Zentra

frmOptionsZentra::frmOptionsZentra() : DownloadOptionsDialog("frmOptionsZentra", "Zentra Options") {
    // Both database rows go between the DSN row and the missing-data rows; with no extra widget
    // passed, the buttons follow the alert row directly.
    txtDBMain = AddTextRow("txtDBMain", "Main Database Name:");
    txtDBID = AddTextRow("txtDBID", "ID Database Name:");
    FinishLayout();
}

std::string frmOptionsZentra::DBMain() const { return txtDBMain->text().toStdString(); }
void frmOptionsZentra::setDBMain(const std::string& text) { txtDBMain->setText(QString::fromStdString(text)); }
std::string frmOptionsZentra::DBID() const { return txtDBID->text().toStdString(); }
void frmOptionsZentra::setDBID(const std::string& text) { txtDBID->setText(QString::fromStdString(text)); }
