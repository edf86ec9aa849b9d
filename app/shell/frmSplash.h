#pragma once
// The splash window shown while the main window loads.
#include "platform/ui/Forms.h"

class QLabel;

class frmSplash : public ui::Form {
    Q_OBJECT
public:
    frmSplash();
    QLabel* picBackground = nullptr;
    QLabel* lblVersion = nullptr;

protected:
    void Form_Load() override;
};
