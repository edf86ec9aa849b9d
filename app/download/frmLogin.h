#pragma once
// The login prompt of the download wizards: a user name and a password,
// returned as typed. It keeps nothing: no setting, no file.
#include <string>

#include "platform/ui/Forms.h"

class QLineEdit;
class QPushButton;

class frmLogin : public ui::Form {
    Q_OBJECT
public:
    frmLogin();

    QLineEdit* txtUserName;
    QLineEdit* txtPassword;
    QPushButton* cmdOK;
    QPushButton* cmdCancel;

    std::string Username() const;
    void setUsername(const std::string& text);
    std::string Password() const;
    void setPassword(const std::string& text);
    // True after Cancel, False after OK or when neither was used.
    bool Cancelled() const { return cancelled_; }

    // The callers' pattern: caption "Login - <wizard>", the values preset, shown
    // modally; false when cancelled, else the values are read back.
    static bool Ask(const std::string& wizardName, std::string& username, std::string& password);

protected:
    void showEvent(QShowEvent* e) override;
    // The window's close box answers as Cancel.
    void Form_QueryUnload(bool& cancel, int unloadMode) override;

private:
    bool cancelled_ = false;
};
