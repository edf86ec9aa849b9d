#include "app/shell/frmAbout.h"

#include <QFrame>
#include <QLabel>
#include <QLinearGradient>
#include <QPainter>
#include <QProcess>
#include <QPushButton>

#include "app/core/modFile.h"
#include "app/core/modFormatting.h"
#include "app/core/modRegistry.h"
#include "app/core/modVersion.h"
#include "app/shell/ProgramInfo.h"
#include "platform/ui/Prompts.h"
#include "platform/ui/Twips.h"

namespace {

QPixmap aboutPicture(int w, int h) {
    QPixmap pm(w, h);
    QPainter p(&pm);
    QLinearGradient g(0, 0, 0, h);
    g.setColorAt(0, QColor(30, 60, 120));
    g.setColorAt(1, QColor(90, 150, 210));
    p.fillRect(pm.rect(), g);
    p.setPen(QPen(QColor(255, 210, 80), 2));
    QPolygon curve;
    for (int x = 0; x < w; x += 4) curve << QPoint(x, h / 2 + static_cast<int>((h / 4) * std::sin(x / 9.0)));
    p.drawPolyline(curve);
    return pm;
}

}  // namespace

frmAbout::frmAbout() {
    setObjectName("frmAbout");
    setWindowFlags(Qt::Dialog | Qt::WindowTitleHint | Qt::WindowCloseButtonHint);
    setFixedSize(ui::PixelsFromTwips(6720) - 8, ui::PixelsFromTwips(4620) - 30);
    imgAbout = new QLabel(this);
    imgAbout->setObjectName("imgAbout");
    imgAbout->setFrameStyle(QFrame::Box);
    ui::Move(*imgAbout, 120, 120, 1215, 2535);
    imgAbout->setPixmap(aboutPicture(ui::PixelsFromTwips(1215), ui::PixelsFromTwips(2535)));
    auto label = [&](const char* name, double top, double height) {
        auto* l = new QLabel(this);
        l->setObjectName(name);
        l->setWordWrap(true);
        ui::Move(*l, 1500, top, 5000, height);
        return l;
    };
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
    lblVersion->setText(QString::fromStdString(
        "Version " + modVersion::GetVersionText() +
        modFormatting::FormatAnyText(Variant::Date(programinfo::ReleaseDate), " (DD MMMM YYYY)")));
    lblDisclaimer->setText(
        "Warning: This computer program is protected by copyright law and international treaties. Unauthorized "
        "reproduction or distribution of this program, or any portion of it, may result in severe civil and "
        "criminal penalties, and will be prosecuted to the maximum extent possible under the law.");
}

void frmAbout::StartSysInfo() {
    try {
        Variant path;
        if (modRegistry::ReadRegValue(reg::HKEY_LOCAL_MACHINE, "SOFTWARE\\Microsoft\\Shared Tools\\MSINFO",
                                      "PATH", path) &&
            QProcess::startDetached(QString::fromStdString(path.ToString()), {}))
            return;
        Variant folder;
        if (modRegistry::ReadRegValue(reg::HKEY_LOCAL_MACHINE, "SOFTWARE\\Microsoft\\Shared Tools Location",
                                      "MSINFO", folder)) {
            std::string exe = folder.ToString() + "\\MSINFO32.EXE";
            if (modFile::FileExistsChecked(exe) && QProcess::startDetached(QString::fromStdString(exe), {})) return;
        }
    } catch (...) {
    }
    ui::prompts().MsgBox("System Information Is Unavailable At This Time");
}
