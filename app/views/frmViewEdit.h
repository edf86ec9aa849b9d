#pragma once
// "Data Editor": the samples of the first selected profile in a grid, one
// row a sample with its time and its value in the chosen kind, a value box
// that writes a typed value to the selected rows, and the Edit menu's
// commands (clip, scale, offset, copy, paste, original, interpolated and
// missing values, the neighbouring values, select an entire interval). Every
// write is announced to the other forms with the edited profile alone.
#include <QString>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "app/document/Protocols.h"
#include "platform/ui/Forms.h"
#include "app/document/CommandProtocols.h"

class QLabel;
class QLineEdit;
class frmViewEditGrid;
namespace ui {
class ComboBox;
class ImageList;
class Toolbar;
}  // namespace ui

class frmViewEdit : public ui::Form,
                    public role::View,
                    public ProfileSetListener,
                    public protocol::SelectPointsMember,
                    public protocol::EditCommands,
                    public protocol::UndoMember {
public:
    frmViewEdit();

    // ---- ProfileSetListener (the collections are not read: the editor shows the selected profile)
    void AddProfiles(const ProfileSet& Loadshapes) override;
    void RemoveProfiles(const ProfileSet& Loadshapes) override;
    void UpdateData(const ProfileSet& Loadshapes) override { UpdateData(Loadshapes, false); }
    // With IgnoreExisting, nothing happens while the selected profile is the one shown.
    void UpdateData(const ProfileSet& Loadshapes, bool IgnoreExisting);
    void UpdateDisplay(const ProfileSet& Loadshapes) override;
    void UpdateSelection(const ProfileSet& Loadshapes) override;
    // ---- PointSelectionListener
    void SelectPoints(const clsLoadshape& Loadshape, int32_t StartPoint, int32_t EndPoint) override;

    // Writes one value to every selected row, or the values row by row (an
    // array onto one row fills downward; a shorter one repeats), then tells the
    // other forms. One write is one undo step.
    void UpdateEditData(double Value);
    void UpdateEditData(const std::vector<double>& Values);

    // ---- Edit menu
    void EditClip(int16_t Index) override;
    void EditCopy() override;
    void EditOffset() override;
    void EditPaste() override;
    void EditPasteNext(int16_t Index) override;
    void EditPasteOther(int16_t Index) override;
    void EditPastePrevious(int16_t Index) override;
    void EditScale() override;
    void EditSelectEntire(int16_t Index) override;
    // Takes back the last write that is still in the profile shown.
    void EditUndo() override;
    bool CanUndo() const override;

    int32_t PlotDemand() const;
    void PlotDemand(int32_t value);
    // The value box: the missing value when empty, 0 for a text that is no number.
    double EditValue() const;
    void EditValue(double value);
    const std::string& ShownKey() const { return shownKey_; }
    // The values the profile held when the editor first showed it, in the kind shown.
    std::vector<double> OriginalValues() const;
    bool EditHasFocus() const { return editHasFocus_; }

    // ---- event handlers (the controls reach them; tests call them directly)
    void flxEdit_KeyPress(int KeyAscii);
    void flxEdit_BeforeRowColChange(bool& Cancel);
    void flxEdit_AfterRowColChange();
    void flxEdit_MouseUp(int Button);
    void txtEdit_GotFocus();
    void txtEdit_LostFocus();
    // True when the key goes on to the box.
    bool txtEdit_KeyPress(int KeyAscii);
    void tbToolbar_ButtonClick(const std::string& Key);
    void cboPlotDemand_Click();

    ui::Toolbar* tbToolbar = nullptr;
    ui::ImageList* imlIcons = nullptr;
    QWidget* vsToolbar0 = nullptr;
    QWidget* vsToolbar1 = nullptr;
    ui::ComboBox* cboPlotDemand = nullptr;
    QLineEdit* txtEdit = nullptr;
    QLineEdit* txtUnits = nullptr;
    QLabel* lblUnits = nullptr;  // the units box's caption: the profile's label
    frmViewEditGrid* flxEdit = nullptr;

protected:
    void Form_Load() override;
    void Form_Unload(bool& cancel) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    // KeepInactive leaves inactive samples; KeepStored also leaves samples the
    // new values have no value for. `stored`: the values are in the stored units.
    enum class Write { All, KeepInactive, KeepStored };
    void write(const std::vector<double>& values, bool isArray, Write mode, bool stored = false);
    void MoveToNextPoint();
    void UpdateEditBox();
    void UpdateToolbar();
    // Commits the value box when its text is no longer the one loaded into it,
    // or fills a selection of several rows with the current row's value;
    // false (after a beep) when its text is no number.
    bool commitEditBox();
    void loadEditBox(const std::string& text);
    bool editedBox() const;
    void selection(int32_t& first, int32_t& last) const;
    double v(int32_t i) const;
    clsLoadshapeRef shown() const;
    // The next (+1) or previous (-1) sample (Index 0), day (1) or week (2) pasted over the selection.
    void pasteNeighbour(int16_t Index, int direction);

    struct Undo {
        std::weak_ptr<clsLoadshape> profile;
        int32_t first = 0;
        std::vector<double> raw;  // stored values of first.. before the write
    };
    struct Original {
        std::weak_ptr<clsLoadshape> profile;
        std::vector<double> raw;  // stored values, inactive ones included
    };

    std::weak_ptr<clsLoadshape> shown_;
    std::string shownKey_;
    bool SuppressEvents = false;
    bool editHasFocus_ = false;
    QString loadedText_;  // the value box's text as the editor last put it there
    bool writing_ = false;
    std::vector<Undo> undo_;
    std::vector<Original> originals_;
};
