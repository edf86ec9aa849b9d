#pragma once
// OLE dates (days since 30 Dec 1899) to and from the Qt date-time the date
// and time editors show; whole seconds, no time zone.
class QDateTime;

namespace ui {
QDateTime ToQDateTime(double oleDate);
double FromQDateTime(const QDateTime& t);
}  // namespace ui
