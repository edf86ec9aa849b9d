#pragma once
// Small helpers the calendar editors and views share: the picker values, the
// add and remove buttons, the bold list headings, the pane switches.
#include <cstdint>
#include <string>

class QDateTimeEdit;
class QLabel;
class QToolButton;
class QWidget;
namespace ui {
class SizerContainer;
class Toolbar;
}

namespace curtailment {

QLabel* Heading(QWidget* parent, const char* name, const std::string& text);
QToolButton* SmallButton(QWidget* parent, const char* name, const char* glyph, const std::string& toolTip);
// The same with the picture of a key ("ADD", "REMOVE") in place of a caption.
QToolButton* PictureButton(QWidget* parent, const char* name, const char* picture, const std::string& toolTip);
// A picker of dates or times of day in a display format.
QDateTimeEdit* Picker(QWidget* parent, const char* name, const char* format);
double PickerValue(const QDateTimeEdit* picker);
void SetPickerValue(QDateTimeEdit* picker, double value);
// A toolbar's switch of a pane (key "SHOW…") in the pane's state: while it is
// shown, the "HIDE…" image and "Hide <pane>"; else "SHOW…" and "Show <pane>".
void SetPaneSwitch(ui::Toolbar& bar, const std::string& key, bool shown, const std::string& pane);
// A view's pane containers: vsMain, two rows (vsTop, then the options pane),
// and vsTop in its first row, two columns (the side pane, then the results).
void MakePaneContainers(QWidget* view, ui::SizerContainer*& vsMain, ui::SizerContainer*& vsTop);
// Puts the panes into their cells; the side pane starts as wide as it asks.
// Keeps a sized row of the container to at most `share` of its height, so the
// rows above keep theirs on a small screen; the row grows back to the height
// last given it when there is room again.
void CapRowShare(ui::SizerContainer& container, int row, double share);
void PlacePanes(ui::SizerContainer& vsMain, ui::SizerContainer& vsTop, QWidget* side, QWidget* results,
                QWidget* options);
// Shows or hides a view's pane, a column (Horizontal non-zero) or a row of its
// sizer container, with modElastic::AnimatePane and its Proportion: drawn in
// steps while the document holds fewer than 50 profiles and the view is on
// screen, else at once. A container without a size yet only hides the pane.
void SwitchPane(ui::SizerContainer& container, int32_t horizontal, int16_t pane, float& proportion, bool show);

}  // namespace curtailment
