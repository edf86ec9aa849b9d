#pragma once
// A text prompt with an optional font choice.
#include <string>

#include "platform/ui/Forms.h"
#include "platform/ui/Prompts.h"

class QLabel;
class QLineEdit;
class QPlainTextEdit;
class QPushButton;

class frmInputBox : public ui::Form {
    Q_OBJECT
public:
    frmInputBox();
    // The text typed when OK was pressed, "" when cancelled. On OK, Font gets the
    // text box's font (the one given or the one chosen with "Set Font...").
    static std::string InputBox(const std::string& Prompt, const std::string& Title, const std::string& Default,
                                bool AllowFontChange, ui::FontSpec& Font, const std::string& PasswordChar,
                                bool& Cancelled);
    // The box's steps before and after its modal show, for the static member and tests.
    void Prepare(const std::string& Prompt, const std::string& Title, const std::string& Default,
                 bool AllowFontChange, const ui::FontSpec& Font, const std::string& PasswordChar);
    std::string Text() const;
    bool CancelledFlag() const { return cancelled_; }
    const ui::FontSpec& ChosenFont() const { return font_; }

    QLabel* lblPrompt = nullptr;
    QPlainTextEdit* txtInputBox = nullptr;
    QLineEdit* txtPassword = nullptr;  // stands in for the text box when a password character is set
    QPushButton* cmdSetFont = nullptr;
    QPushButton* cmdOK = nullptr;
    QPushButton* cmdCancel = nullptr;

protected:
    void Form_QueryUnload(bool& cancel, int unloadMode) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void setFont();
    bool cancelled_ = true;
    bool password_ = false;
    ui::FontSpec font_;
};
