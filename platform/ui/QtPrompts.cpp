/*
 * Shows the program's prompts as modal Qt dialogs and turns their outcome into plain values. The
 * dialogs are owned by dialogParent(), and their widgets are read after exec() returns, while the
 * dialog still exists. Requests, fonts and colours passed by reference change only after
 * acceptance. A cancel comes back through the return value, or as a thrown RuntimeError where a
 * file or printer request sets cancelError. The helpers at the top convert colours, buttons and
 * titles, draw icons and watch window events for the methods below.
 */
#include "platform/ui/QtPrompts.h"

#include <QApplication>
#include <QColorDialog>
#include <QComboBox>
#include <QDialogButtonBox>
#include <QFormLayout>
#include <QLabel>
#include <QLineEdit>
#include <QSpinBox>
#include <QEvent>
#include <QFileDialog>
#include <QFileInfo>
#include <QFontDialog>
#include <QFontInfo>
#include <QIcon>
#include <QPixmap>
#include <QInputDialog>
#include <QMessageBox>
#include <QPainter>
#include <QPainterPath>
#include <QPrintDialog>
#include <QPrinter>
#include <QPushButton>
#include <QStyle>
#include <QTimer>
#include <QVBoxLayout>
#include <functional>
#include <utility>

#include "platform/oleaut/RuntimeError.h"
#include "platform/ui/Fonts.h"
#include "platform/ui/PrintTarget.h"
#include "platform/ui/Forms.h"
#include "platform/ui/QtText.h"

namespace ui {
namespace {

// An empty title falls back to the application's title, so a dialog using this does not depend on
// Qt for its caption.
QString titleOr(const std::string& title) { return qs(title.empty() ? applicationTitle() : title); }

// A message box's picture with a pixel for every device pixel: the style's
// own where it has one that large (a desktop theme's), else drawn here. Qt's
// built-in pictures are 32-pixel bitmaps, blurred when a scale enlarges them.
QPixmap sharpIcon(const QMessageBox& box, QMessageBox::Icon kind) {
    QStyle* style = box.style();
    // The side is in logical pixels, ratio in device pixels per logical one: a side of 32 at ratio
    // 2 needs a bitmap of 64 by 64.
    const int side = style->pixelMetric(QStyle::PM_MessageBoxIconSize, nullptr, &box);
    const qreal ratio = box.devicePixelRatioF();
    const QStyle::StandardPixmap standard = kind == QMessageBox::Critical  ? QStyle::SP_MessageBoxCritical
                                            : kind == QMessageBox::Warning ? QStyle::SP_MessageBoxWarning
                                            : kind == QMessageBox::Question
                                                ? QStyle::SP_MessageBoxQuestion
                                                : QStyle::SP_MessageBoxInformation;
    const QPixmap styled = style->standardIcon(standard, nullptr, &box).pixmap(QSize(side, side), ratio);
    // The style may hand back a smaller bitmap than was asked for. Both the pixel size and the
    // ratio must match exactly, or the picture is drawn below instead.
    if (styled.size() == QSize(side, side) * ratio && styled.devicePixelRatio() == ratio) return styled;

    QPixmap drawn(QSize(side, side) * ratio);
    // Set before the painter is opened, so that the drawing below can use logical coordinates from
    // 0 to side whatever the scale.
    drawn.setDevicePixelRatio(ratio);
    // A new pixmap has undefined contents; without the fill the corners around the shape would
    // show them.
    drawn.fill(Qt::transparent);
    QPainter p(&drawn);
    p.setRenderHint(QPainter::Antialiasing);
    // The margin of one leaves room for the outline, which is centred on the path: at side 32 the
    // triangle's pen is about 1.3 wide, so 0.7 falls outside it.
    const QRectF r(1, 1, side - 2, side - 2);
    QFont mark = box.font();
    mark.setBold(true);
    // Integer arithmetic: a side of 32 gives 96 / 5 = 19 pixels.
    mark.setPixelSize(side * 3 / 5);
    p.setFont(mark);
    if (kind == QMessageBox::Warning) {
        QPainterPath triangle;
        triangle.moveTo(r.center().x(), r.top());
        triangle.lineTo(r.right(), r.bottom());
        triangle.lineTo(r.left(), r.bottom());
        triangle.closeSubpath();
        p.setPen(QPen(QColor(0x8f, 0x59, 0x02), side / 24.0));
        p.setBrush(QColor(0xed, 0xd4, 0x00));
        p.drawPath(triangle);
        p.setPen(Qt::black);
        // Lowering the top edge by a sixth moves the centred mark down by a twelfth of the side,
        // about 2.7 at side 32, into the wide part of the triangle.
        p.drawText(r.adjusted(0, side / 6.0, 0, 0), Qt::AlignCenter, "!");
        return drawn;
    }
    p.setPen(Qt::NoPen);
    p.setBrush(kind == QMessageBox::Critical ? QColor(0xcc, 0x00, 0x00) : QColor(0x34, 0x65, 0xa4));
    p.drawEllipse(r);
    p.setPen(QPen(Qt::white, side / 10.0, Qt::SolidLine, Qt::RoundCap));
    if (kind == QMessageBox::Critical) {
        // The cross keeps 32 percent of the side free at each end: at side 32 its strokes run from
        // 10.24 to 21.76, inside the circle.
        const qreal in = side * 0.32;
        p.drawLine(QPointF(in, in), QPointF(side - in, side - in));
        p.drawLine(QPointF(side - in, in), QPointF(in, side - in));
    } else {
        p.drawText(r, Qt::AlignCenter, kind == QMessageBox::Question ? "?" : "i");
    }
    return drawn;
}

// The font dialog on `font`; false, with `font` as it was, when cancelled.
QColor fromBgr(uint32_t c) { return QColor(c & 0xFF, (c >> 8) & 0xFF, (c >> 16) & 0xFF); }
// Packs red into the lowest byte, then green, then blue, the reverse of the usual RGB order; alpha
// is dropped. Red 0x34, green 0x65, blue 0xa4 becomes 0x00a46534, and fromBgr reads it back the
// same way.
uint32_t toBgr(const QColor& c) {
    return static_cast<uint32_t>(c.red()) | (static_cast<uint32_t>(c.green()) << 8) |
           (static_cast<uint32_t>(c.blue()) << 16);
}

QIcon swatch(const QColor& colour) {
    QPixmap pm(16, 16);
    pm.fill(colour);
    return QIcon(pm);
}

// Runs the font dialog on the request's font, with an optional colour button beside the dialog's
// own buttons. False on cancel, with the request untouched, even if a colour had been picked
// meanwhile.
bool pickFont(FontRequest& request, QWidget* parent) {
    // Qt's own dialog, so the title holds and a colour button can join its buttons.
    QFontDialog dlg(parent);
    // Must come before the search for the button box below: a native dialog offers no Qt button
    // box to add to.
    dlg.setOption(QFontDialog::DontUseNativeDialog, true);
    // The dialog lists real families only: a name that stands for one (the
    // desktop's "Sans Serif") starts it on the family it resolves to, or it
    // opens on its own first font, plain.
    QFont initial = ToQFont(request.font);
    initial.setFamily(QFontInfo(initial).family());
    dlg.setCurrentFont(initial);
    if (!request.title.empty()) dlg.setWindowTitle(QString::fromStdString(request.title));
    // A working copy that the button's handler changes by reference; it reaches the request only
    // after the dialog is accepted.
    QColor colour = fromBgr(request.color);
    if (request.offerColor) {
        // If no button box is found the dialog still works, without the colour button, and the
        // colour goes back as it came.
        if (auto* buttons = dlg.findChild<QDialogButtonBox*>()) {
            QPushButton* pick = buttons->addButton("Color...", QDialogButtonBox::ActionRole);
            pick->setObjectName("cmdColor");
            // Dialog buttons are auto-default otherwise, and Enter could then open the colour
            // dialog instead of accepting the font.
            pick->setAutoDefault(false);
            pick->setIcon(swatch(colour));
            QObject::connect(pick, &QPushButton::clicked, &dlg, [&colour, pick, &dlg] {
                const QColor c = QColorDialog::getColor(colour, &dlg);
                // An invalid colour means the colour dialog was cancelled: the earlier choice and
                // its swatch stay.
                if (!c.isValid()) return;
                colour = c;
                pick->setIcon(swatch(colour));
            });
        }
    }
    if (dlg.exec() != QDialog::Accepted) return false;
    request.font = FromQFont(dlg.selectedFont());
    if (request.offerColor) request.color = toBgr(colour);
    return true;
}

// The plain form for callers with just a font. offerColor is not set here, and the font is copied
// back only on acceptance.
bool pickFont(FontSpec& font, const std::string& title, QWidget* parent) {
    FontRequest request;
    request.title = title;
    request.font = font;
    if (!pickFont(request, parent)) return false;
    font = request.font;
    return true;
}

// Maps an mb answer to Qt's button. MsgBox uses it both to create the buttons and to find the one
// clicked, so the two steps must share this mapping. A value outside the list becomes Ok.
QMessageBox::StandardButton buttonFor(int answer) {
    switch (answer) {
    case mb::OK: return QMessageBox::Ok;
    case mb::Cancel: return QMessageBox::Cancel;
    case mb::Abort: return QMessageBox::Abort;
    case mb::Retry: return QMessageBox::Retry;
    case mb::Ignore: return QMessageBox::Ignore;
    case mb::Yes: return QMessageBox::Yes;
    case mb::No: return QMessageBox::No;
    }
    return QMessageBox::Ok;
}

// Calls back once, when the window shows.
class OnShow : public QObject {
public:
    explicit OnShow(std::function<void()> f) : f_(std::move(f)) {}

protected:
    bool eventFilter(QObject*, QEvent* e) override {
        // The exchange empties f_ before the call, so a further Show event, even one raised inside
        // the callback, finds nothing to call. Returning false lets the event go on to the window.
        if (e->type() == QEvent::Show && f_) std::exchange(f_, nullptr)();
        return false;
    }

private:
    std::function<void()> f_;
};

// Calls back once, at the window's first move to a place other than where it
// stood once it had shown: the dialog's own placing as it shows is no move.
class OnFirstMove : public QObject {
public:
    OnFirstMove(QWidget* window, std::function<void()> f) : window_(window), f_(std::move(f)) {}
    // Moves count from when the showing is over.
    void armAfterShow() {
        // A zero timer fires when control is back in the event loop, after the current show
        // handling. With this as its context, the timer is dropped if the object is destroyed
        // first.
        QTimer::singleShot(0, this, [this] {
            from_ = window_->frameGeometry().topLeft();
            armed_ = true;
        });
    }

protected:
    bool eventFilter(QObject*, QEvent* e) override {
        // Comparing positions, not just event types, ignores a Move event that leaves the window
        // where it stood. As in OnShow, the callback is emptied before it runs.
        if (armed_ && e->type() == QEvent::Move && f_ && window_->frameGeometry().topLeft() != from_)
            std::exchange(f_, nullptr)();
        return false;
    }

private:
    // Not owned; the window must outlive this object, because the timer and the filter read its
    // geometry.
    QWidget* window_;
    std::function<void()> f_;
    QPoint from_;
    bool armed_ = false;
};

}  // namespace

// Splits at the bars, then joins the parts in pairs. "Text|*.txt;*.log|All Files (*.*)|*.*" gives
// "Text (*.txt *.log)" and "All Files (*.*)".
std::vector<std::string> QtNameFilters(const std::string& filter) {
    std::vector<std::string> parts;
    size_t start = 0;
    // With <= an empty part after a final bar is kept, so "All|" has two parts and still makes a
    // pair. An empty filter has one empty part, hence no pair and an empty result.
    while (start <= filter.size()) {
        size_t bar = filter.find('|', start);
        if (bar == std::string::npos) bar = filter.size();
        parts.push_back(filter.substr(start, bar - start));
        start = bar + 1;
    }
    std::vector<std::string> out;
    // The test on i + 1 drops a last description that has no pattern.
    for (size_t i = 0; i + 1 < parts.size(); i += 2) {
        std::string pattern;
        for (char c : parts[i + 1]) {
            // Semicolons and blanks are treated alike, and a blank is added only after a
            // non-blank, so "; *.txt; *.log" becomes "*.txt *.log".
            if (c == ';' || c == ' ') c = ' ';
            if (c != ' ' || (!pattern.empty() && pattern.back() != ' ')) pattern += c;
        }
        while (!pattern.empty() && pattern.back() == ' ') pattern.pop_back();
        // A description that ends in its own patterns ("All Files (*.*)") gives
        // them up for Qt's form, which reads the last parentheses.
        std::string desc = parts[i];
        // Needs both a closing parenthesis at the end and a star inside: "Text (ANSI)" keeps its
        // parentheses, "Text (*.txt)" loses them.
        if (!desc.empty() && desc.back() == ')') {
            const size_t open = desc.rfind('(');
            if (open != std::string::npos && desc.find('*', open) != std::string::npos) {
                desc.erase(open);
                while (!desc.empty() && desc.back() == ' ') desc.pop_back();
            }
        }
        out.push_back(desc + " (" + pattern + ")");
    }
    return out;
}

// Shows the box and returns the mb value of the button clicked. msgBoxAnswers(style) decides which
// buttons exist, and the same list is used to read the result.
int QtPrompts::MsgBox(const std::string& prompt, int style, const std::string& title) {
    QMessageBox box(dialogParent());
    box.setWindowTitle(titleOr(title));
    box.setText(qs(prompt));
    // Only the bits under 0x70 select the picture, and they are compared as one value, not bit by
    // bit; other values show none.
    switch (style & 0x70) {
    case mb::Critical: box.setIcon(QMessageBox::Critical); break;
    case mb::Question: box.setIcon(QMessageBox::Question); break;
    case mb::Exclamation: box.setIcon(QMessageBox::Warning); break;
    case mb::Information: box.setIcon(QMessageBox::Information); break;
    default: box.setIcon(QMessageBox::NoIcon); break;
    }
    // setIcon has to come first, since box.icon() picks the drawing here. The label is found by
    // the name Qt gives it; without it, the picture from setIcon stays.
    if (box.icon() != QMessageBox::NoIcon)
        if (auto* picture = box.findChild<QLabel*>("qt_msgboxex_icon_label"))
            picture->setPixmap(sharpIcon(box, box.icon()));
    auto answers = msgBoxAnswers(style);
    QMessageBox::StandardButtons buttons;
    for (int a : answers) buttons |= buttonFor(a);
    box.setStandardButtons(buttons);
    box.setDefaultButton(buttonFor(msgBoxDefaultAnswer(style)));
    box.exec();
    // Null when no button was recorded as clicked; the loop below then matches nothing.
    QAbstractButton* clicked = box.clickedButton();
    for (int a : answers)
        if (clicked && clicked == box.button(buttonFor(a))) return a;
    // Closed without a button: the cancel answer where there is one.
    for (int a : answers)
        if (a == mb::Cancel) return a;
    // A lone button stands for closing the box. With several buttons and no Cancel among them the
    // result is still mb::Cancel, so callers can receive a value that no button carries.
    return answers.size() == 1 ? answers[0] : mb::Cancel;
}

// Cancel and an accepted empty text both return an empty string; callers that must tell them apart
// use InputText.
std::string QtPrompts::InputBox(const std::string& prompt, const std::string& title,
                                const std::string& defaultText) {
    std::string answer;
    return InputText(prompt, title, defaultText, answer) ? answer : std::string();
}

bool QtPrompts::InputText(const std::string& prompt, const std::string& title, const std::string& defaultText,
                          std::string& answer) {
    // getText returns an empty string on cancel as well, so ok is what separates cancel from an
    // empty entry.
    bool ok = false;
    QString text = QInputDialog::getText(dialogParent(), titleOr(title), qs(prompt), QLineEdit::Normal,
                                         qs(defaultText), &ok);
    answer = ok ? text.toStdString() : std::string();
    return ok;
}

// An input box whose text line is shown in a font the user can change. On cancel the answer is
// cleared and the font stays, even if a new one was picked in between.
bool QtPrompts::InputTextWithFont(const std::string& prompt, const std::string& title,
                                  const std::string& defaultText, std::string& answer, FontSpec& font) {
    QDialog dlg(dialogParent());
    dlg.setObjectName("frmInputBox");
    dlg.setWindowTitle(titleOr(title));
    auto* layout = new QVBoxLayout(&dlg);
    auto* label = new QLabel(qs(prompt), &dlg);
    label->setWordWrap(true);
    layout->addWidget(label);
    auto* text = new QLineEdit(qs(defaultText), &dlg);
    text->setObjectName("txtInput");
    text->setFont(ToQFont(font));
    layout->addWidget(text);
    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, &dlg);
    QPushButton* setFont = buttons->addButton("Set Font...", QDialogButtonBox::ActionRole);
    setFont->setObjectName("cmdFont");
    // Keeps Enter in the text line for OK rather than opening the font dialog.
    setFont->setAutoDefault(false);
    layout->addWidget(buttons);
    // Font picks collect here, so a second press of the button starts from the last pick, not from
    // the caller's font.
    FontSpec working = font;
    // Capturing by reference is sound because the handler runs inside exec(), while these locals
    // are alive.
    QObject::connect(setFont, &QPushButton::clicked, &dlg, [&] {
        if (pickFont(working, "Set Font...", &dlg)) text->setFont(ToQFont(working));
    });
    QObject::connect(buttons, &QDialogButtonBox::accepted, &dlg, &QDialog::accept);
    QObject::connect(buttons, &QDialogButtonBox::rejected, &dlg, &QDialog::reject);
    // The default text starts selected, so typing replaces it at once.
    text->selectAll();
    text->setFocus();
    if (dlg.exec() != QDialog::Accepted) {
        answer.clear();
        return false;
    }
    answer = text->text().toStdString();
    font = working;
    return true;
}

// Runs an open or save dialog and reports Shown, Moved and Help events to the request's callback
// while it is up. Filter indexes count from 1 in the request and in the result.
FileDialogResult QtPrompts::FileDialog(const FileDialogRequest& request) {
    QFileDialog dlg(dialogParent(), qs(request.title), qs(request.initDir));
    dlg.setAcceptMode(request.save ? QFileDialog::AcceptSave : QFileDialog::AcceptOpen);
    if (request.save)
        dlg.setFileMode(QFileDialog::AnyFile);
    else if (request.multiSelect)
        dlg.setFileMode(QFileDialog::ExistingFiles);
    else
        dlg.setFileMode(request.allowNewName && !request.fileMustExist ? QFileDialog::AnyFile
                                                                        : QFileDialog::ExistingFile);
    // Qt's option is the negative of the request's flag, hence the inversion.
    dlg.setOption(QFileDialog::DontConfirmOverwrite, !request.overwritePrompt);
    QStringList filters;
    for (const auto& f : QtNameFilters(request.filter)) filters << qs(f);
    if (!filters.isEmpty()) {
        dlg.setNameFilters(filters);
        int idx = request.filterIndex - 1;
        // filterIndex 2 selects filters[1]; an index of 0 or past the end leaves Qt's own starting
        // filter.
        if (idx >= 0 && idx < filters.size()) dlg.selectNameFilter(filters[idx]);
    }
    std::string ext = request.defaultExt;
    // Takes one leading dot off, so ".txt" and "txt" give the same suffix; a bare "." sets none.
    if (!ext.empty() && ext[0] == '.') ext.erase(0, 1);
    if (!ext.empty()) dlg.setDefaultSuffix(qs(ext));
    if (!request.fileName.empty()) dlg.selectFile(qs(request.fileName));
    if (request.helpButton) {
        // Qt's own dialog, which has a button box to add the button to.
        dlg.setOption(QFileDialog::DontUseNativeDialog, true);
        if (auto* buttons = dlg.findChild<QDialogButtonBox*>()) {
            // The Help button has neither the accept nor the reject role, so the dialog stays open
            // when it is pressed.
            QPushButton* help = buttons->addButton(QDialogButtonBox::Help);
            QObject::connect(help, &QPushButton::clicked, &dlg, [&request, &dlg] {
                if (request.onEvent) request.onEvent(&dlg, FileDialogEvent::Help);
            });
        }
    }
    // Declared before the OnShow object, whose callback arms it.
    OnFirstMove moved(&dlg, [&request, &dlg] {
        if (request.onEvent) request.onEvent(&dlg, FileDialogEvent::Moved);
    });
    // The Shown handler runs first, and the starting position is taken afterwards, so placing done
    // by that handler does not count as the user's move.
    OnShow shown([&request, &dlg, &moved] {
        if (request.onEvent) request.onEvent(&dlg, FileDialogEvent::Shown);
        moved.armAfterShow();
    });
    // An event filter is not owned by the dialog. Both objects are declared after dlg and so are
    // destroyed before it, and Qt drops a destroyed filter by itself.
    dlg.installEventFilter(&shown);
    dlg.installEventFilter(&moved);

    FileDialogResult r;
    // A cancelled result hands back the filter index that was asked for.
    r.filterIndex = request.filterIndex;
    if (dlg.exec() != QDialog::Accepted || dlg.selectedFiles().isEmpty()) {
        // Where the request wants it, cancel arrives as a RuntimeError and no result is returned.
        if (request.cancelError) throw RuntimeError(vberr::DialogCancel, "Cancel was selected.");
        return r;
    }
    r.cancelled = false;
    for (const QString& f : dlg.selectedFiles()) r.files.push_back(f.toStdString());
    // indexOf gives -1 when no filters were set; the index from the request then stays in the
    // result.
    int chosen = filters.indexOf(dlg.selectedNameFilter());
    if (chosen >= 0) r.filterIndex = chosen + 1;
    return r;
}

// Returns an empty string on cancel, because Qt gives a null string then.
std::string QtPrompts::BrowseForFolder(const std::string& prompt) {
    return QFileDialog::getExistingDirectory(dialogParent(), qs(prompt)).toStdString();
}

bool QtPrompts::ChooseColor(uint32_t& color, const std::string& title) {
    // Qt's colour dialog starts on white of its own accord.
    const QColor initial = color == kNoColor ? QColor(Qt::white) : fromBgr(color);
    // Cancel yields an invalid colour. The caller's value then stays as it was, kNoColor included.
    QColor c = QColorDialog::getColor(initial, dialogParent(), qs(title));
    if (!c.isValid()) return false;
    color = toBgr(c);
    return true;
}

// The empty title makes pickFont leave the dialog's own caption in place.
bool QtPrompts::ChooseFont(FontSpec& font) { return pickFont(font, {}, dialogParent()); }
bool QtPrompts::FontDialog(FontRequest& request) { return pickFont(request, dialogParent()); }

bool QtPrompts::ChoosePrinter(PrinterRequest& request) {
    QPrinter printer;
    QPrintDialog dlg(&printer, dialogParent());
    dlg.setWindowTitle(QString::fromStdString(request.title));
    // Starts from the dialog's current options and changes two flags, so the others keep their
    // defaults.
    QAbstractPrintDialog::PrintDialogOptions options = dlg.options();
    options.setFlag(QAbstractPrintDialog::PrintPageRange, false);
    options.setFlag(QAbstractPrintDialog::PrintSelection, request.allowSelection);
    dlg.setOptions(options);
    // Where a selection may be printed it is also the starting choice.
    if (request.allowSelection) dlg.setPrintRange(QAbstractPrintDialog::Selection);
    if (dlg.exec() != QDialog::Accepted) {
        if (request.cancelError) throw RuntimeError(vberr::DialogCancel);
        return false;
    }
    // The dialog writes the user's choices into printer, so they are read from there, and only
    // after acceptance.
    request.printerName = printer.printerName().toStdString();
    request.outputFile = printer.outputFileName().toStdString();
    // Qt's "Print to File (PDF)" keeps the home folder as the file until one
    // is named: that is the PDF printer, which asks for the file.
    if (printer.outputFormat() == QPrinter::PdfFormat &&
        (request.outputFile.empty() || request.outputFile.back() == '/' || QFileInfo(printer.outputFileName()).isDir())) {
        // A folder such as "/home/" is no usable file name. Clearing it tells the caller that the
        // file is still to be asked for.
        request.printerName = kPdfPrinterName;
        request.outputFile.clear();
    }
    request.printSelection = printer.printRange() == QPrinter::Selection;
    request.copies = printer.copyCount();
    return true;
}

// Builds a small form from the request and writes the choices back on OK. Paper and two-sided rows
// appear only when there is something to choose from.
bool QtPrompts::PrinterSettings(PrinterSettingsRequest& request) {
    QDialog dlg(dialogParent());
    dlg.setObjectName(QStringLiteral("dlgPrinterSettings"));
    dlg.setWindowTitle(qs(request.title));
    auto* form = new QFormLayout(&dlg);
    auto* printer = new QLabel(qs(request.printerName), &dlg);
    printer->setObjectName(QStringLiteral("lblPrinter"));
    form->addRow(QObject::tr("Printer:"), printer);
    auto* orientation = new QComboBox(&dlg);
    orientation->setObjectName(QStringLiteral("cboOrientation"));
    orientation->addItems({QObject::tr("Portrait"), QObject::tr("Landscape")});
    orientation->setCurrentIndex(request.landscape ? 1 : 0);
    form->addRow(QObject::tr("&Orientation:"), orientation);
    auto* paper = new QComboBox(&dlg);
    paper->setObjectName(QStringLiteral("cboPaper"));
    // The visible name and the key travel together; the key is what findData looks for and what
    // goes back to the request.
    for (const PaperChoice& p : request.papers) paper->addItem(qs(p.name), qs(p.key));
    // An unknown paper gives index -1, which shows no choice, and unless the user picks one
    // request.paper is left alone below.
    paper->setCurrentIndex(paper->findData(qs(request.paper)));
    if (!request.papers.empty()) form->addRow(QObject::tr("Paper &size:"), paper);
    else paper->hide();
    auto* copies = new QSpinBox(&dlg);
    copies->setObjectName(QStringLiteral("spnCopies"));
    // The range is set before the value, which the spin box clamps: a request for 0 copies shows
    // 1, and OK writes 1 back.
    copies->setRange(1, 999);
    copies->setValue(request.copies);
    form->addRow(QObject::tr("&Copies:"), copies);
    auto* duplex = new QComboBox(&dlg);
    duplex->setObjectName(QStringLiteral("cboDuplex"));
    static const char* const kSides[] = {"Off", "Long Edge", "Short Edge"};
    // Modes 1 to 3 index kSides at mode - 1, so 2 shows "Long Edge"; other modes are skipped, as
    // they have no label. The mode itself is stored as the item's data.
    for (int mode : request.duplexModes)
        if (mode >= 1 && mode <= 3) duplex->addItem(QObject::tr(kSides[mode - 1]), mode);
    // A current mode that is not offered leaves the box without a choice, and request.duplex then
    // survives OK unchanged.
    duplex->setCurrentIndex(duplex->findData(request.duplex));
    if (duplex->count() > 0) form->addRow(QObject::tr("&Two-sided:"), duplex);
    else duplex->hide();
    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, &dlg);
    QObject::connect(buttons, &QDialogButtonBox::accepted, &dlg, &QDialog::accept);
    QObject::connect(buttons, &QDialogButtonBox::rejected, &dlg, &QDialog::reject);
    form->addRow(buttons);
    if (dlg.exec() != QDialog::Accepted) return false;
    // Index 1 is Landscape, by the order in which the items were added above.
    request.landscape = orientation->currentIndex() == 1;
    if (paper->currentIndex() >= 0) request.paper = paper->currentData().toString().toStdString();
    request.copies = copies->value();
    if (duplex->currentIndex() >= 0) request.duplex = duplex->currentData().toInt();
    return true;
}

void QtPrompts::Beep() { QApplication::beep(); }

// Registers a function, not an object, so the check for a QApplication is made when the function
// is called. The cast gives null for a console application or none at all, and the single
// QtPrompts is built on first use.
void offerQtPromptsByDefault() {
    setDesktopPrompts([]() -> Prompts* {
        static QtPrompts desktop;
        return qobject_cast<QApplication*>(QCoreApplication::instance()) ? &desktop : nullptr;
    });
}

}  // namespace ui
