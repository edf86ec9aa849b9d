#pragma once
// The about box.
#include "platform/ui/Forms.h"

class QLabel;
class QPushButton;

class frmAbout : public ui::Form {
    Q_OBJECT
public:
    frmAbout();
    QLabel* imgAbout = nullptr;
    QLabel* lblProductName = nullptr;
    QLabel* lblLegalCopyright = nullptr;
    QLabel* lblLegalTrademarks = nullptr;
    QLabel* lblComments = nullptr;
    QLabel* lblVersion = nullptr;
    QLabel* lblDisclaimer = nullptr;
    QPushButton* cmdOK = nullptr;
    QPushButton* cmdSysInfo = nullptr;

protected:
    void Form_Load() override;

private:
    void StartSysInfo();
    // Places the texts as tall as their font needs, and the picture at the
    // screen's pixel density.
    void arrange();
};
