/*
 * Asks the user for a line of text, a longer text or a password, optionally with a font. InputBox
 * drives it: Prepare fills the fields, the modal show waits, and the answer is read from the box
 * before it is unloaded. For that reason OK, Cancel and the close box only hide the window and
 * record the outcome in cancelled_. password_ decides which of the two text fields is in use, and
 * font_ holds the font to hand back.
 */
#include "app/shell/frmInputBox.h"

#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPointer>
#include <QPushButton>

#include "app/core/modCommand.h"
#include "app/document/modMain.h"
#include "platform/ui/Fonts.h"
#include "platform/ui/Twips.h"

frmInputBox::frmInputBox() {
    setObjectName("frmInputBox");
    setWindowFlags(Qt::Dialog | Qt::WindowTitleHint | Qt::WindowCloseButtonHint);
    setFixedSize(ui::PixelsFromTwips(3810) - 8, ui::PixelsFromTwips(1830) - 30);
    lblPrompt = new QLabel(this);
    lblPrompt->setObjectName("lblPrompt");
    lblPrompt->setWordWrap(true);
    ui::Move(*lblPrompt, 60, 60, 3570, 255);
    txtInputBox = new QPlainTextEdit(this);
    txtInputBox->setObjectName("txtInputBox");
    txtInputBox->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    ui::Move(*txtInputBox, 60, 330, 3570, 750);
    // The text box would take Enter as a new line itself, so the default button would not get it;
    // the filter sees the key first.
    txtInputBox->installEventFilter(this);
    txtPassword = new QLineEdit(this);
    txtPassword->setObjectName("txtPassword");
    txtPassword->setEchoMode(QLineEdit::Password);
    // Same place as the text box but one line high; Prepare shows one of the two.
    ui::Move(*txtPassword, 60, 330, 3570, 315);
    txtPassword->hide();
    cmdSetFont = new QPushButton("Set Font...", this);
    cmdSetFont->setObjectName("cmdSetFont");
    ui::Move(*cmdSetFont, 60, 1140, 1095, 345);
    cmdSetFont->hide();
    cmdOK = new QPushButton("OK", this);
    cmdOK->setObjectName("cmdOK");
    cmdOK->setDefault(true);
    ui::Move(*cmdOK, 1380, 1140, 1095, 345);
    cmdCancel = new QPushButton("Cancel", this);
    cmdCancel->setObjectName("cmdCancel");
    cmdCancel->setShortcut(QKeySequence(Qt::Key_Escape));
    ui::Move(*cmdCancel, 2535, 1140, 1095, 345);
    connect(cmdOK, &QPushButton::clicked, this, [this] {
        // Hiding ends the modal show but keeps the box alive, so InputBox can still read the text
        // and the font.
        cancelled_ = false;
        Hide();
    });
    connect(cmdCancel, &QPushButton::clicked, this, [this] {
        cancelled_ = true;
        Hide();
    });
    connect(cmdSetFont, &QPushButton::clicked, this, [this] { setFont(); });
}

bool frmInputBox::eventFilter(QObject* watched, QEvent* event) {
    // Enter presses OK; Ctrl+Enter types a new line.
    if (watched == txtInputBox && event->type() == QEvent::KeyPress) {
        auto* key = static_cast<QKeyEvent*>(event);
        // Key_Return is the main key, Key_Enter the one on the number pad. Without Ctrl, other
        // modifiers make no difference: Shift+Enter also presses OK.
        if (key->key() == Qt::Key_Return || key->key() == Qt::Key_Enter) {
            if (key->modifiers() & Qt::ControlModifier)
                txtInputBox->insertPlainText("\n");
            else
                cmdOK->click();
            // The key is used up here; passed on, it would also reach the text box and add a line
            // of its own.
            return true;
        }
    }
    return ui::Form::eventFilter(watched, event);
}

void frmInputBox::Prepare(const std::string& Prompt, const std::string& Title, const std::string& Default,
                          bool AllowFontChange, const ui::FontSpec& Font, const std::string& PasswordChar) {
    setCaption(Title);
    lblPrompt->setText(QString::fromStdString(Prompt));
    password_ = !PasswordChar.empty();
    if (password_) {
        QString mask = QString::fromStdString(PasswordChar).left(1);
        // The style sheet wants the character's code as a number: "*" becomes 42. Only the first
        // character of PasswordChar counts.
        txtPassword->setStyleSheet(QString("lineedit-password-character: %1").arg(mask.at(0).unicode()));
        txtPassword->setText(QString::fromStdString(Default));
        txtPassword->show();
        txtInputBox->hide();
    } else {
        txtInputBox->setPlainText(QString::fromStdString(Default));
    }
    if (AllowFontChange) {
        font_ = Font;
        txtInputBox->setFont(ui::ToQFont(Font));
        txtPassword->setFont(ui::ToQFont(Font));
        cmdSetFont->show();
    } else {
        // The Font passed in is not applied here. font_ takes the text box's present font, which
        // InputBox hands to the caller on OK.
        font_ = ui::FromQFont(txtInputBox->font());
    }
    // Cancelled until OK says otherwise, so a box that goes away by another route does not count
    // as confirmed.
    cancelled_ = true;
}

std::string frmInputBox::Text() const {
    return (password_ ? txtPassword->text() : txtInputBox->toPlainText()).toStdString();
}

void frmInputBox::setFont() {
    // No colour to choose here: the text keeps its colour.
    ui::FontRequest request;
    request.title = "Set Font...";
    request.font = font_;  // the text box's font, by the name it was given
    try {
        if (!ui::prompts().FontDialog(request)) return;
    } catch (...) {
        modCommand::ReportCurrentError(__func__);
        return;
    }
    // Reached only when a font was chosen; a cancelled or failed dialog leaves font_ and both
    // fields as they were.
    font_ = request.font;
    txtInputBox->setFont(ui::ToQFont(font_));
    txtPassword->setFont(ui::ToQFont(font_));
}

std::string frmInputBox::InputBox(const std::string& Prompt, const std::string& Title, const std::string& Default,
                                  bool AllowFontChange, ui::FontSpec& Font, const std::string& PasswordChar,
                                  bool& Cancelled) {
    auto* box = ui::Load<frmInputBox>();
    QPointer<frmInputBox> guard(box);
    box->Prepare(Prompt, Title, Default, AllowFontChange, Font, PasswordChar);
    box->Show(1);
    // The guard turns null if the box was destroyed while it was shown. box would then dangle, so
    // this counts as a cancel and Font stays unchanged.
    if (!guard) {
        Cancelled = true;
        return {};
    }
    std::string result;
    Cancelled = box->CancelledFlag();
    if (!Cancelled) {
        result = box->Text();
        Font = box->ChosenFont();
    }
    ui::Unload(box);
    return result;
}

void frmInputBox::Form_QueryUnload(bool& cancel, int unloadMode) {
    // The close box cancels; InputBox itself unloads the box.
    if (unloadMode == ui::unloadmode::FormControlMenu) {
        // Refuses the unload and hides instead, so the box still exists when Show returns and
        // InputBox reads the flag.
        cancel = true;
        cancelled_ = true;
        Hide();
    }
}
