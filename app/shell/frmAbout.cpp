/*
 * Shows the program's name, version, legal texts and a drawn picture, with a button that starts
 * the desktop's system-information program. The constructor creates the controls at designed
 * places given in twips, Form_Load fills in the texts, and arrange() then measures the wrapped
 * texts, moves whatever they push down and sets the final height. That order matters, because the
 * heights depend on the texts and on the fonts in use.
 */
#include "app/shell/frmAbout.h"

#include <QFrame>
#include <QLabel>
#include <QLinearGradient>
#include <QPainter>
#include <QProcess>
#include <QPushButton>
#include <QStandardPaths>
#include <algorithm>
#include <cmath>
#include <utility>

#include "app/chart/modPlaySound.h"
#include "app/core/modFormatting.h"
#include "app/core/modVersion.h"
#include "app/core/ProgramInfo.h"
#include "platform/ui/Prompts.h"
#include "platform/ui/Twips.h"

namespace {

// Drawn at the device's pixel density and smoothed, so it stays sharp on a
// high-density screen.
QPixmap aboutPicture(QSize size, qreal ratio) {
    // The pixmap has size times ratio real pixels, but once its ratio is set the painter works in
    // logical units. A picture of 80 by 160 at ratio 2 holds 160 by 320 pixels and is still drawn
    // with x from 0 to 80.
    QPixmap pm(size * ratio);
    pm.setDevicePixelRatio(ratio);
    const double w = size.width(), h = size.height();
    QPainter p(&pm);
    p.setRenderHint(QPainter::Antialiasing);
    QLinearGradient g(0, 0, 0, h);
    g.setColorAt(0, QColor(30, 60, 120));
    g.setColorAt(1, QColor(90, 150, 210));
    p.fillRect(QRectF(0, 0, w, h), g);
    p.setPen(QPen(QColor(255, 210, 80), 2));
    QPolygonF curve;
    // One point for each logical pixel across. The wave swings a quarter of the height around the
    // middle, so it stays between h/4 and 3h/4, and repeats about every 57 units (2 pi times 9).
    for (double x = 0; x <= w; x += 1) curve << QPointF(x, h / 2 + (h / 4) * std::sin(x / 9.0));
    p.drawPolyline(curve);
    return pm;
}

}  // namespace

frmAbout::frmAbout() {
    setObjectName("frmAbout");
    setWindowFlags(Qt::Dialog | Qt::WindowTitleHint | Qt::WindowCloseButtonHint);
    // The height is a starting value; arrange() sets it again and uses this same figure as the
    // minimum.
    setFixedSize(ui::PixelsFromTwips(6720) - 8, ui::PixelsFromTwips(4620) - 30);
    imgAbout = new QLabel(this);
    imgAbout->setObjectName("imgAbout");
    imgAbout->setFrameStyle(QFrame::Box);
    ui::Move(*imgAbout, 120, 120, 1215, 2535);
    // The labels of the right column share left edge and width. Word wrap makes a long text grow
    // downwards, which arrange() allows for.
    auto label = [&](const char* name, double top, double height) {
        auto* l = new QLabel(this);
        l->setObjectName(name);
        l->setWordWrap(true);
        ui::Move(*l, 1500, top, 5000, height);
        return l;
    };
    // arrange() lists the tops of these five labels again and places them by its own figures, so a
    // changed top has to be changed there too.
    lblProductName = label("lblProductName", 120, 600);
    QFont big = lblProductName->font();
    big.setBold(true);
    big.setPointSizeF(big.pointSizeF() * 1.4);
    lblProductName->setFont(big);
    lblVersion = label("lblVersion", 780, 300);
    lblLegalCopyright = label("lblLegalCopyright", 1140, 300);
    lblLegalTrademarks = label("lblLegalTrademarks", 1500, 300);
    lblComments = label("lblComments", 1860, 600);
    auto* line1 = new QFrame(this);
    // arrange() finds the line by this name and uses the result without a null check, so the two
    // names must agree.
    line1->setObjectName("line1");
    line1->setFrameShape(QFrame::HLine);
    line1->setFrameShadow(QFrame::Sunken);
    ui::Move(*line1, 120, 2760, 6360, 30);
    lblDisclaimer = new QLabel(this);
    lblDisclaimer->setObjectName("lblDisclaimer");
    lblDisclaimer->setWordWrap(true);
    ui::Move(*lblDisclaimer, 120, 2880, 4800, 1080);
    cmdOK = new QPushButton("OK", this);
    cmdOK->setObjectName("cmdOK");
    cmdOK->setDefault(true);
    // Escape closes the form through the same clicked handler as the mouse. Setting the button's
    // text after this would clear the shortcut.
    cmdOK->setShortcut(QKeySequence(Qt::Key_Escape));
    ui::Move(*cmdOK, 5100, 2940, 1260, 345);
    cmdSysInfo = new QPushButton("&System Info...", this);
    cmdSysInfo->setObjectName("cmdSysInfo");
    ui::Move(*cmdSysInfo, 5100, 3420, 1260, 345);
    connect(cmdOK, &QPushButton::clicked, this, [this] { ui::Unload(this); });
    connect(cmdSysInfo, &QPushButton::clicked, this, [this] { StartSysInfo(); });
}

void frmAbout::Form_Load() {
    setCaption(std::string("About ") + ui::applicationTitle());
    lblProductName->setText(QString::fromStdString(std::string(programinfo::ProductName) + "\r\n" +
                                                   programinfo::FileDescription));
    lblLegalCopyright->setText(programinfo::LegalCopyright);
    lblLegalTrademarks->setText(programinfo::LegalTrademarks);
    lblComments->setText(programinfo::Comments);
    // The date pattern brings its own leading space and brackets, so it is appended directly to
    // the version.
    lblVersion->setText(QString::fromStdString(
        "Version " + modVersion::GetVersionText() +
        modFormatting::FormatAnyText(Variant::Date(programinfo::ReleaseDate), " (DD MMMM YYYY)")));
    lblDisclaimer->setText(
        "Warning: This computer program is protected by copyright law and international treaties. Unauthorized "
        "reproduction or distribution of this program, or any portion of it, may result in severe civil and "
        "criminal penalties, and will be prosecuted to the maximum extent possible under the law.");
    // Has to follow the last setText, since it measures the texts.
    arrange();
    modPlaySound::PlaySystemSound(5);
}

void frmAbout::arrange() {
    // The contents rectangle leaves out the frame, so the picture fits inside the box.
    imgAbout->setPixmap(aboutPicture(imgAbout->contentsRect().size(), devicePixelRatioF()));
    // Gives a label the height its text needs at its present width and returns the first free row
    // below it. QRect's bottom() is the last row inside, hence the + 1: top 8 and height 40 give
    // 48.
    auto fit = [](QLabel* l, int top) {
        // Applies the style and its font before measuring, as the form may not have been shown
        // yet.
        l->ensurePolished();
        l->setGeometry(l->x(), top, l->width(), l->heightForWidth(l->width()));
        return l->geometry().bottom() + 1;
    };
    // The right column keeps its designed places unless a text above needs the room.
    const std::pair<QLabel*, double> column[] = {{lblProductName, 120},
                                                 {lblVersion, 780},
                                                 {lblLegalCopyright, 1140},
                                                 {lblLegalTrademarks, 1500},
                                                 {lblComments, 1860}};
    int bottom = 0;
    // Each label starts at its designed top or at the end of the one above, whichever is lower
    // down. At 15 twips a pixel the version belongs at 52: a product name ending at 48 leaves it
    // there, one ending at 68 moves it to 68.
    for (const auto& [label, top] : column) bottom = fit(label, std::max(ui::PixelsFromTwips(top), bottom));
    bottom = std::max(bottom, imgAbout->geometry().bottom() + 1);
    auto* line1 = findChild<QFrame*>("line1");
    // The line stays below both the texts and the picture. The picture ends at 120 + 2535 = 2655
    // twips, so the gap of 105 gives just the designed 2760 when no text runs longer.
    line1->move(line1->x(), std::max(ui::PixelsFromTwips(2760), bottom + ui::PixelsFromTwips(105)));
    const int disclaimerTop = line1->y() + ui::PixelsFromTwips(120);
    const int disclaimerBottom = fit(lblDisclaimer, disclaimerTop);
    // These offsets repeat the constructor's distances: 2760 + 120 = 2880 for the disclaimer, + 60
    // = 2940 for OK, + 480 = 3420 for System Info. The buttons thus move down together with the
    // disclaimer.
    cmdOK->move(cmdOK->x(), disclaimerTop + ui::PixelsFromTwips(60));
    cmdSysInfo->move(cmdSysInfo->x(), cmdOK->y() + ui::PixelsFromTwips(480));
    // Either the disclaimer or the lower button may reach further down; the margin goes below
    // whichever does.
    const int content = std::max(disclaimerBottom, cmdSysInfo->geometry().bottom() + 1) + ui::PixelsFromTwips(120);
    setFixedSize(width(), std::max(ui::PixelsFromTwips(4620) - 30, content));
}

void frmAbout::StartSysInfo() {
    // The desktops' own system-information programs, found on the PATH and started without a shell.
    struct Program {
        const char* name;
        QStringList arguments;
    };
    // Tried in this order, and the first one that starts ends the search.
    const Program programs[] = {{"kinfocenter", {}}, {"gnome-control-center", {"info-overview"}}, {"hardinfo", {}}};
    for (const Program& p : programs) {
        const QString path = QStandardPaths::findExecutable(p.name);
        // A program that is found but fails to start does not end the search. A detached one keeps
        // running after this program closes.
        if (!path.isEmpty() && QProcess::startDetached(path, p.arguments)) return;
    }
    ui::prompts().MsgBox("System Information Is Unavailable At This Time");
}
