#pragma once
// What the chart dialogs share: Cancelled, OK and Cancel buttons, the close
// box taken as Cancel, and number boxes that drop keys that cannot belong to
// a number.
#include <string>

#include "platform/ui/Forms.h"

class QLineEdit;
class QPushButton;
class QBoxLayout;

namespace charttools {

// Lets a box take a number's keys only: digits, signs and the decimal
// separator; editing keys and shortcuts pass.
void AcceptNumberKeysOnly(QLineEdit* box);

class ChartDialog : public ui::Form {
    Q_OBJECT
public:
    bool Cancelled() const { return cancelled_; }

    QPushButton* cmdOK = nullptr;
    QPushButton* cmdCancel = nullptr;

protected:
    ChartDialog(const std::string& name, const std::string& caption);
    // Adds the OK and Cancel buttons on a row of their own; Esc is Cancel
    // unless escapeCancels is false.
    void AddButtons(QBoxLayout* layout, bool escapeCancels = true);
    // Number box: digits, signs, backspace and the decimal separator.
    static void NumberBox(QLineEdit* box);
    virtual void OK_Click();
    virtual void Cancel_Click();
    void Form_QueryUnload(bool& cancel, int unloadMode) override;

    bool cancelled_ = false;
};

}  // namespace charttools
