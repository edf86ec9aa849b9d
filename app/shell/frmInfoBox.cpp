/*
 * Shows a long text in a small modal window that the user can close, print or save to a file.
 * InfoBox loads the box, has Prepare fill in the text and choose the buttons, then shows it. print
 * and saveAs read the text back from rtbInfo. Close unloads the box at once, while printing and
 * saving unload it only at their end, so an error or an early return leaves the text on screen.
 */
#include "app/shell/frmInfoBox.h"

#include <QPrinter>
#include <QPushButton>
#include <QRandomGenerator>
#include <QTextEdit>
#include <QTime>

#include "app/core/modCommand.h"
#include "app/core/modFile.h"
#include "app/shell/modForm.h"
#include "app/document/modMain.h"
#include "platform/ui/PrintTarget.h"
#include "platform/ui/Prompts.h"
#include "platform/ui/Twips.h"

frmInfoBox::frmInfoBox() {
    setObjectName("frmInfoBox");
    setWindowFlags(Qt::Dialog | Qt::WindowTitleHint | Qt::WindowCloseButtonHint);
    setFixedSize(ui::PixelsFromTwips(5310) - 8, ui::PixelsFromTwips(2970) - 30);
    rtbInfo = new QTextEdit(this);
    rtbInfo->setObjectName("rtbInfo");
    rtbInfo->setReadOnly(true);
    rtbInfo->setAcceptRichText(false);
    ui::Move(*rtbInfo, 60, 60, 5070, 2040);
    cmdClose = new QPushButton("Close", this);
    cmdClose->setObjectName("cmdClose");
    cmdClose->setDefault(true);
    // The buttons stand 1260 twips apart, 1095 of width plus 165 of gap: Save As... at 1560,
    // Print... at 2820, Close at 4080.
    ui::Move(*cmdClose, 4080, 2160, 1095, 375);
    cmdPrint = new QPushButton("Print...", this);
    cmdPrint->setObjectName("cmdPrint");
    ui::Move(*cmdPrint, 2820, 2160, 1095, 375);
    cmdSave = new QPushButton("Save As...", this);
    cmdSave->setObjectName("cmdSave");
    ui::Move(*cmdSave, 1560, 2160, 1095, 375);
    connect(cmdClose, &QPushButton::clicked, this, [this] { ui::Unload(this); });
    connect(cmdPrint, &QPushButton::clicked, this, [this] { print(); });
    connect(cmdSave, &QPushButton::clicked, this, [this] { saveAs(); });
}

void frmInfoBox::Form_Load() { modForm::LoadWindowPlacement(*this, ui::winstate::Normal); }

void frmInfoBox::Form_Unload(bool&) {
    modCommand::Quietly("frmInfoBox", [&] { modForm::SaveWindowPlacement(*this); });
}

void frmInfoBox::Prepare(const std::string& Prompt, int InfoBoxStyle, const std::string& Title) {
    auto step = [](auto&& f) { modCommand::Quietly("frmInfoBox", f); };
    step([&] { setCaption(Title.empty() ? ui::applicationTitle() : Title); });
    step([&] { rtbInfo->setPlainText(QString::fromStdString(Prompt)); });
    step([&] {
        // The bits combine: style 3 shows both buttons, style 0 leaves just Close.
        cmdPrint->setVisible((InfoBoxStyle & StylePrint) != 0);
        cmdSave->setVisible((InfoBoxStyle & StyleSave) != 0);
    });
    step([&] {
        // Save takes Print's place when it stands alone, so style 2 leaves no gap beside Close.
        // The test is isVisibleTo because the box is not shown yet, and isVisible would be false
        // for both buttons.
        if (cmdSave->isVisibleTo(this) && !cmdPrint->isVisibleTo(this)) cmdSave->move(cmdPrint->pos());
    });
    step([&] {
        if (InfoBoxStyle & StyleRandomClose) {
            QRandomGenerator gen(static_cast<quint32>(QTime::currentTime().msecsSinceStartOfDay()));
            // generateDouble stays below 1, so n runs from 0 to 9. 0 to 5 pick a caption (0.37
            // gives 3, "Dang") and 6 to 9 keep "Close".
            int n = static_cast<int>(gen.generateDouble() * 10);
            const char* captions[] = {"Darn", "Whatever", "Oh Well", "Dang", "Yee Haw", "Hmmm"};
            cmdClose->setText(n < 6 ? captions[n] : "Close");
        }
    });
}

void frmInfoBox::InfoBox(const std::string& Prompt, int InfoBoxStyle, const std::string& Title) {
    auto* box = ui::Load<frmInfoBox>();
    box->Prepare(Prompt, InfoBoxStyle, Title);
    // The buttons unload the box during this call, so box must not be used after it.
    box->Show(1);
}

void frmInfoBox::print() {
    try {
        QTextCursor sel = rtbInfo->textCursor();
        ui::PrinterRequest request;
        request.title = "Print";
        request.cancelError = true;
        request.allowSelection = sel.hasSelection();
        ui::prompts().ChoosePrinter(request);
        repaint();
        // Print on the printer the user chose, not the default one; the PDF
        // printer asks for its file, and a cancel there leaves the box open.
        ui::PrintTarget target;
        if (!target.Open(request.printerName, request.outputFile)) return;
        QPrinter& printer = target.printer();
        printer.setCopyCount(request.copies);
        QTextDocument doc;
        // selectedText parts paragraphs with U+2029 instead of a newline; setPlainText turns
        // either into a paragraph break.
        doc.setPlainText(request.printSelection ? sel.selectedText() : rtbInfo->toPlainText());
        doc.print(&printer);
        target.Finish();
        ui::Unload(this);
    } catch (...) {
        modCommand::ReportCurrentError(__func__);
    }
}

void frmInfoBox::saveAs() {
    try {
        ui::FileDialogRequest r;
        r.save = true;
        r.title = "Save As";
        r.filter = "Text File (*.txt)|*.txt";
        r.cancelError = true;
        ui::FileDialogResult res = ui::prompts().FileDialog(r);
        if (res.cancelled || res.files.empty()) return;
        repaint();
        const std::string text = rtbInfo->toPlainText().toStdString();
        bool ok = modFile::ReplaceFileAtomically(res.files.front(),
                                                 [&](int fn) { return modFile::PutText(fn, text, ""); });
        // A false result becomes an exception, so it takes the same path to the error report as
        // any other failure and skips the unload below.
        if (!ok) throw RuntimeError(75, "Path/File access error");
        ui::Unload(this);
    } catch (...) {
        modCommand::ReportCurrentError(__func__);
    }
}
