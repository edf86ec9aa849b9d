#pragma once
// A message window for long texts, with optional Print... and Save As...
#include <string>

#include "platform/ui/Forms.h"

class QPushButton;
class QTextEdit;

class frmInfoBox : public ui::Form {
    Q_OBJECT
public:
    // Style bits.
    static constexpr int StylePrint = 1, StyleSave = 2, StyleRandomClose = 16;

    frmInfoBox();
    // Loads the box, shows Prompt modally and returns when it has been closed.
    static void InfoBox(const std::string& Prompt, int InfoBoxStyle = 0, const std::string& Title = {});
    // Fills the loaded box without showing it (InfoBox does this, then shows).
    void Prepare(const std::string& Prompt, int InfoBoxStyle, const std::string& Title);

    QTextEdit* rtbInfo = nullptr;
    QPushButton* cmdClose = nullptr;
    QPushButton* cmdPrint = nullptr;
    QPushButton* cmdSave = nullptr;

protected:
    void Form_Load() override;
    void Form_Unload(bool& cancel) override;

private:
    void print();
    void saveAs();
};
