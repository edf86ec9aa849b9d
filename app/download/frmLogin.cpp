/*
 * Shows a modal login prompt and hands back what was typed. Ask loads the form, presets both
 * fields and shows it modally. OK, Cancel, Escape and the close box only record the answer in
 * cancelled_ and hide the form, so Ask can still read the flag and the fields before it unloads
 * the form.
 */
#include "app/download/frmLogin.h"

#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QShortcut>

#include "app/core/modCommand.h"
#include "app/download/DownloadWizardFrame.h"

frmLogin::frmLogin() {
    setObjectName("frmLogin");
    setWindowFlags(Qt::Dialog | Qt::MSWindowsFixedSizeDialogHint | Qt::WindowTitleHint | Qt::WindowCloseButtonHint);
    setCaption("Login");
    auto* g = new QGridLayout(this);
    txtUserName = new QLineEdit(this);
    txtUserName->setObjectName("txtUserName");
    txtPassword = new QLineEdit(this);
    txtPassword->setObjectName("txtPassword");
    txtPassword->setEchoMode(QLineEdit::Password);
    auto* lblUser = new QLabel("&User Name:", this);
    lblUser->setObjectName("lblLabels_0");
    lblUser->setBuddy(txtUserName);
    auto* lblPassword = new QLabel("&Password:", this);
    lblPassword->setObjectName("lblLabels_1");
    lblPassword->setBuddy(txtPassword);
    g->addWidget(lblUser, 0, 0);
    g->addWidget(txtUserName, 0, 1);
    g->addWidget(lblPassword, 1, 0);
    g->addWidget(txtPassword, 1, 1);
    // The row helper supplies cmdOK and cmdCancel, so it has to run before the connects below use
    // them.
    g->addLayout(dlwizard::OkCancelRow(this, cmdOK, cmdCancel), 2, 0, 1, 2);
    connect(cmdOK, &QPushButton::clicked, this, [this] {
        modCommand::Run("frmLogin.cmdOK_Click", [this] {
            cancelled_ = false;
            Hide();
        });
    });
    auto cancel = [this] {
        modCommand::Run("frmLogin.cmdCancel_Click", [this] {
            cancelled_ = true;
            Hide();
        });
    };
    connect(cmdCancel, &QPushButton::clicked, this, cancel);
    connect(new QShortcut(QKeySequence(Qt::Key_Escape), this), &QShortcut::activated, this, cancel);
}

std::string frmLogin::Username() const { return txtUserName->text().toStdString(); }
void frmLogin::setUsername(const std::string& text) { txtUserName->setText(QString::fromStdString(text)); }
std::string frmLogin::Password() const { return txtPassword->text().toStdString(); }
void frmLogin::setPassword(const std::string& text) { txtPassword->setText(QString::fromStdString(text)); }

void frmLogin::showEvent(QShowEvent* e) {
    ui::Form::showEvent(e);
    // The order matters: the user name is tested last, so with both fields empty it gets the
    // focus, while a preset name with an empty password starts in the password field.
    if (txtPassword->text().isEmpty()) txtPassword->setFocus();
    if (txtUserName->text().isEmpty()) txtUserName->setFocus();
}

// Closing by the box during a modal show is turned into a hide, because Ask still reads the form
// afterwards. Other unloads go ahead.
void frmLogin::Form_QueryUnload(bool& cancel, int unloadMode) {
    if (unloadMode != ui::unloadmode::FormControlMenu || !IsModalShown()) return;
    cancel = true;
    cancelled_ = true;
    Hide();
}

// On cancel the caller's two strings stay as they were passed in.
bool frmLogin::Ask(const std::string& wizardName, std::string& username, std::string& password) {
    frmLogin* f = ui::Load<frmLogin>();
    f->setCaption("Login - " + wizardName);
    f->setUsername(username);
    f->setPassword(password);
    f->Show(1);
    const bool ok = !f->Cancelled();
    if (ok) {
        username = f->Username();
        password = f->Password();
    }
    // The typed password goes with the form.
    f->txtPassword->clear();
    ui::Unload(f);
    return ok;
}
