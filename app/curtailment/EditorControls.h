#pragma once
// Small helpers the calendar editors share: the picker values, the add and
// remove buttons, the bold list headings.
#include <string>

class QDateTimeEdit;
class QLabel;
class QToolButton;
class QWidget;

namespace curtailment {

QLabel* Heading(QWidget* parent, const char* name, const std::string& text);
QToolButton* SmallButton(QWidget* parent, const char* name, const char* glyph, const std::string& toolTip);
// A picker of dates or times of day in a display format.
QDateTimeEdit* Picker(QWidget* parent, const char* name, const char* format);
double PickerValue(const QDateTimeEdit* picker);
void SetPickerValue(QDateTimeEdit* picker, double value);

}  // namespace curtailment
