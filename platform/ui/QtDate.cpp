/*
 * Moves the six date and time fields between Qt and oledate::Parts, leaving the day arithmetic to
 * Split and Join; milliseconds of a Qt time are not read.
 */
#include "platform/ui/QtDate.h"

#include <QDateTime>

#include "platform/oleaut/OleDate.h"

namespace ui {

QDateTime ToQDateTime(double oleDate) {
    oledate::Parts p = oledate::Split(oleDate);
    return QDateTime(QDate(p.year, p.month, p.day), QTime(p.hour, p.minute, p.second));
}

double FromQDateTime(const QDateTime& t) {
    oledate::Parts p;
    p.year = t.date().year();
    p.month = t.date().month();
    p.day = t.date().day();
    p.hour = t.time().hour();
    p.minute = t.time().minute();
    p.second = t.time().second();
    return oledate::Join(p);
}

}  // namespace ui
