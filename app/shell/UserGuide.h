#pragma once
// The user guide shipped with the program (help/USER-GUIDE.md in the shared
// files), shown in a window of the program's own.
#include <string>

class QWidget;

namespace userguide {
// The guide in the shared files of a program in programFolder; "" when there is none.
std::string GuideFileFor(const std::string& programFolder);
// Shows the guide of the running program in its window beside owner (raised
// when already open); false when the guide is not installed.
bool Show(QWidget* owner);
}
