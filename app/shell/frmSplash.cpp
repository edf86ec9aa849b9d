/*
 * Paints a fixed splash picture once, in the constructor, and fills in the version text when the
 * form loads. Form_Load then centres the window and puts it on the screen before returning to its
 * caller.
 */
#include "app/shell/frmSplash.h"

#include <QApplication>
#include <QLabel>
#include <QLinearGradient>
#include <QPainter>
#include <QScreen>

#include "app/core/modVersion.h"
#include "app/core/ProgramInfo.h"

frmSplash::frmSplash() {
    setObjectName("frmSplash");
    setWindowFlags(Qt::SplashScreen | Qt::FramelessWindowHint);
    setFixedSize(500, 313);
    picBackground = new QLabel(this);
    picBackground->setObjectName("picBackground");
    picBackground->setGeometry(0, 0, 500, 313);
    QPixmap pm(500, 313);
    QPainter p(&pm);
    QLinearGradient g(0, 0, 500, 313);
    g.setColorAt(0, QColor(20, 40, 90));
    g.setColorAt(1, QColor(70, 120, 190));
    p.fillRect(pm.rect(), g);
    QFont f = p.font();
    f.setPixelSize(44);
    f.setBold(true);
    p.setFont(f);
    p.setPen(QColor(240, 240, 240));
    p.drawText(QRect(30, 40, 440, 60), Qt::AlignLeft | Qt::AlignVCenter, programinfo::ProductName);
    f.setPixelSize(14);
    f.setBold(false);
    p.setFont(f);
    p.drawText(QRect(32, 100, 440, 24), Qt::AlignLeft | Qt::AlignVCenter, programinfo::FileDescription);
    // The painter has to let go of the pixmap before the label takes it.
    p.end();
    picBackground->setPixmap(pm);
    lblVersion = new QLabel(picBackground);
    lblVersion->setObjectName("lblVersion");
    lblVersion->setAlignment(Qt::AlignRight);
    lblVersion->setStyleSheet("color: rgb(230, 230, 230); background: transparent;");
    QFont vf("Tahoma");
    vf.setPointSizeF(8.25);
    vf.setBold(true);
    lblVersion->setFont(vf);
}

void frmSplash::Form_Load() {
    lblVersion->setText(QString::fromStdString("Version " + modVersion::GetVersionText()));
    lblVersion->adjustSize();
    // Holds the right edge at x = 475 of the picture whatever the text, so adjustSize must come
    // first: a label 60 wide starts at 415.
    lblVersion->move(420 + 55 - lblVersion->width(), 104);
    if (QScreen* s = QGuiApplication::primaryScreen()) move(s->geometry().center() - rect().center());
    setWindowOpacity(240.0 / 255.0);
    show();
    // Paints at once instead of waiting for the event loop, which may be held up while loading
    // goes on.
    repaint();
    QApplication::processEvents();
}
