/*
 * Presents the selected profile's samples as grid rows and carries edits back into the profile.
 * UpdateData rebuilds the grid for a profile and leaves a callback that makes the cell texts on
 * demand. The value box and the menu commands that change data work out new values for the
 * selected rows and hand them to write, which keeps the old stored values as an undo step, stores
 * the new ones and broadcasts the change; EditUndo puts such a step back directly. SuppressEvents
 * and writing_ keep the form's own changes to its controls from being taken for user actions. Grid
 * row numbers equal sample numbers, with row 0 holding the headings.
 */
#include "app/views/frmViewEdit.h"

#include <QEvent>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QVBoxLayout>
#include <algorithm>
#include <cmath>

#include "app/chart/modControl.h"
#include "app/chart/modTextBox.h"
#include "app/core/SettingsTable.h"
#include "app/core/modCommand.h"
#include "app/core/modDate.h"
#include "app/core/modFormatting.h"
#include "app/document/modMain.h"
#include "app/model/AnalysisSettings.h"
#include "app/model/clsLoadshape.h"
#include "app/model/modInterval.h"
#include "app/model/modLoadshape.h"
#include "app/model/modNumeric.h"
#include "app/views/frmViewEditGrid.h"
#include "app/views/frmViewEditPaste.h"
#include "app/views/frmViewFrame.h"
#include "platform/oleaut/RuntimeError.h"
#include "platform/ui/Clipboard.h"
#include "platform/ui/ListControls.h"
#include "platform/ui/Prompts.h"
#include "platform/ui/Toolbar.h"

namespace {

using modFormatting::kMissingValue;

// The missing value turns into an empty text, which EditValue and commitEditBox read back as
// missing. The grid passes the configured display digits, while the box, prompts and clipboard
// pass -1.
std::string valueText(double v, int32_t digits) {
    return modFormatting::FormatNumberText(Variant(v), digits, -2, -2, -2, kMissingValue, "");
}

bool parse(const std::string& text, double& value) { return editpaste::ParseValue(text, value); }

// One table serves both Form_Load and Form_Unload, so the setting's name, default (-1, Demand) and
// range cannot differ between reading and saving.
settingstable::Table settingsOf(frmViewEdit* form) {
    settingstable::Table t("EditorSettings");
    t.Int("PlotDemand", -1, INT32_MIN, INT32_MAX, [form] { return form->PlotDemand(); },
          [form](int32_t v) { form->PlotDemand(v); });
    return t;
}

}  // namespace

frmViewEdit::frmViewEdit() {
    setObjectName("frmViewEdit");
    setCaption("Data Editor");
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    auto* bar = new QHBoxLayout;
    tbToolbar = new ui::Toolbar(this);
    tbToolbar->setObjectName("tbToolbar");
    tbToolbar->AddButton("CANCEL", "", ui::tbstyle::Default, "Cancel");
    tbToolbar->AddButton("ENTER", "", ui::tbstyle::Default, "Enter");
    imlIcons = viewframe::KeyImages(this, {"CANCEL", "ENTER"});
    modControl::SetToolbarImages(*tbToolbar, *imlIcons);
    // The box panel beside the toolbar takes all the stretch, so the minimum width keeps the two
    // buttons from being squeezed.
    tbToolbar->setMinimumWidth(tbToolbar->sizeHint().width());
    vsToolbar0 = new QWidget(this);
    vsToolbar0->setObjectName("vsToolbar0");
    auto* p0 = new QHBoxLayout(vsToolbar0);
    p0->setContentsMargins(0, 0, 0, 0);
    p0->addWidget(new QLabel("Display:", vsToolbar0));
    cboPlotDemand = new ui::ComboBox(vsToolbar0);
    cboPlotDemand->setObjectName("cboPlotDemand");
    // The codes are handed unchanged to the profile's Data, DisplayUnits and ConversionRatio and
    // are also what the settings store, so they must not be renumbered. The order of the entries
    // matters to the list alone.
    const std::pair<const char*, int32_t> kinds[] = {{"Demand", -1}, {"Consumption", 0}, {"Raw Units", -2}};
    for (const auto& [text, code] : kinds) {
        cboPlotDemand->AddItem(text);
        // NewIndex refers to the item just added, so this has to follow its AddItem directly.
        cboPlotDemand->setItemData(cboPlotDemand->NewIndex(), code);
    }
    p0->addWidget(cboPlotDemand);
    vsToolbar1 = new QWidget(this);
    vsToolbar1->setObjectName("vsToolbar1");
    auto* p1 = new QHBoxLayout(vsToolbar1);
    p1->setContentsMargins(0, 0, 0, 0);
    txtEdit = new QLineEdit(vsToolbar1);
    txtEdit->setObjectName("txtEdit");
    txtEdit->setFixedWidth(140);
    // Stays disabled until UpdateToolbar finds a visible profile.
    txtEdit->setEnabled(false);
    lblUnits = new QLabel(vsToolbar1);
    lblUnits->setObjectName("lblUnits");
    txtUnits = new QLineEdit(vsToolbar1);
    txtUnits->setObjectName("txtUnits");
    txtUnits->setReadOnly(true);
    p1->addWidget(txtEdit);
    p1->addWidget(lblUnits);
    p1->addWidget(txtUnits);
    bar->addWidget(vsToolbar0);
    bar->addWidget(tbToolbar);
    bar->addWidget(vsToolbar1, 1);
    layout->addLayout(bar);
    flxEdit = new frmViewEditGrid(this);
    flxEdit->setObjectName("flxEdit");
    layout->addWidget(flxEdit, 1);
    viewframe::FollowActivation(this);

    // Wraps handlers that do no error reporting of their own. The toolbar and combo handlers call
    // viewframe::Reported themselves and are therefore connected without it.
    auto run = [](const char* where, const std::function<void()>& f) { modCommand::Run(where, f); };
    connect(flxEdit, &frmViewEditGrid::KeyPress, this,
            [this, run](int key) { run("frmViewEdit.flxEdit_KeyPress", [&] { flxEdit_KeyPress(key); }); });
    // The cancel flag is a reference into the grid's emitting call, so the connection has to be
    // direct: the grid reads the answer as soon as the signal returns.
    connect(flxEdit, &frmViewEditGrid::BeforeRowColChange, this, [this, run](int, int, bool& cancel) {
        run("frmViewEdit.flxEdit_BeforeRowColChange", [&] { flxEdit_BeforeRowColChange(cancel); });
    });
    connect(flxEdit, &frmViewEditGrid::AfterRowColChange, this, [this, run](int, int) {
        run("frmViewEdit.flxEdit_AfterRowColChange", [&] { flxEdit_AfterRowColChange(); });
    });
    connect(flxEdit, &frmViewEditGrid::MouseUp, this, [this, run](int button, int, double, double) {
        run("frmViewEdit.flxEdit_MouseUp", [&] { flxEdit_MouseUp(button); });
    });
    // QLineEdit has no signals for gaining focus or for single key presses, so both are picked up
    // in eventFilter.
    txtEdit->installEventFilter(this);
    connect(tbToolbar, &ui::Toolbar::ButtonClick, this,
            [this](const QString& key) { tbToolbar_ButtonClick(key.toStdString()); });
    connect(cboPlotDemand, &ui::ComboBox::Click, this, [this] { cboPlotDemand_Click(); });
}

void frmViewEdit::Form_Load() {
    // Restoring the display kind changes the combo box. With SuppressEvents set, a Click raised by
    // that returns at once instead of building the grid during loading.
    viewframe::Suppressed(SuppressEvents, [&] { settingsOf(this).Load(); });
    UpdateToolbar();
}

void frmViewEdit::Form_Unload(bool&) {
    settingsOf(this).Save();
    modMain::ClearStatusPanels();
}

bool frmViewEdit::eventFilter(QObject* watched, QEvent* event) {
    if (watched == txtEdit) {
        switch (event->type()) {
        case QEvent::FocusIn: txtEdit_GotFocus(); break;
        case QEvent::FocusOut: txtEdit_LostFocus(); break;
        // Key events are turned into character codes: 13, 27 and 8 for Enter, Escape and
        // Backspace, otherwise the first printable character. The handler's answer is inverted on
        // return, because a filter returns true to swallow an event.
        case QEvent::KeyPress: {
            auto* k = static_cast<QKeyEvent*>(event);
            int key = 0;
            if (k->key() == Qt::Key_Return || k->key() == Qt::Key_Enter)
                key = 13;
            else if (k->key() == Qt::Key_Escape)
                key = 27;
            else if (k->key() == Qt::Key_Backspace)
                key = 8;
            else if (!k->text().isEmpty() && k->text().at(0).isPrint())
                key = k->text().at(0).unicode();
            if (!key) break;  // caret keys and the like
            bool pass = false;
            modCommand::Run("frmViewEdit.txtEdit_KeyPress", [&] { pass = txtEdit_KeyPress(key); });
            return !pass;
        }
        default: break;
        }
    }
    return ui::Form::eventFilter(watched, event);
}

// ---------------------------------------------------------------- properties

int32_t frmViewEdit::PlotDemand() const { return viewframe::ComboCode(*cboPlotDemand); }
void frmViewEdit::PlotDemand(int32_t value) { viewframe::SetComboCode(*cboPlotDemand, value); }

// Text that does not parse becomes 0 here and can't be told from a typed 0. For that reason
// commitEditBox parses the text itself before writing.
double frmViewEdit::EditValue() const {
    const std::string t = txtEdit->text().toStdString();
    if (t.empty()) return kMissingValue;
    double v = 0;
    return parse(t, v) ? v : 0;
}

// Goes through loadEditBox, so a value set this way counts as unedited and is not written when the
// cell moves.
void frmViewEdit::EditValue(double value) { loadEditBox(valueText(value, -1)); }

void frmViewEdit::loadEditBox(const std::string& text) {
    txtEdit->setText(QString::fromStdString(text));
    // Read back from the control rather than copied from the argument, so that the comparison in
    // editedBox starts out equal whatever the control does to the text.
    loadedText_ = txtEdit->text();
}

// Compares texts instead of tracking keystrokes: a value typed over and then typed back exactly
// counts as untouched.
bool frmViewEdit::editedBox() const { return txtEdit->text() != loadedText_; }

// Asks the document for its current selection. The member shown_ instead remembers which profile
// the grid was last built for and serves UpdateData's early exit.
clsLoadshapeRef frmViewEdit::shown() const { return modMain::SelectedProfile(); }

double frmViewEdit::v(int32_t i) const {
    const clsLoadshapeRef p = shown();
    return p ? p->Data(i, PlotDemand(), false) : kMissingValue;
}

// Row is where the selection began and RowSel where it ended, so an upward drag has Row above
// RowSel in number. Row 9 with RowSel 4 gives first 4 and last 9.
void frmViewEdit::selection(int32_t& first, int32_t& last) const {
    first = std::min(flxEdit->Row(), flxEdit->RowSel());
    last = std::max(flxEdit->Row(), flxEdit->RowSel());
}

std::vector<double> frmViewEdit::OriginalValues() const {
    const clsLoadshapeRef p = shown();
    std::vector<double> out;
    if (!p) return out;
    for (const auto& o : originals_)
        if (o.profile.lock() == p) {
            // The originals are kept in stored units and converted at each call, so a change of
            // display kind needs no new capture. With a ratio of 4, a stored 2.5 comes out as 10.
            const double ratio = p->ConversionRatio(PlotDemand());
            out.reserve(o.raw.size());
            for (size_t i = 0; i < o.raw.size(); ++i) {
                // Element i belongs to sample i + 1. Whether a sample is inactive is judged now,
                // not as it was when the originals were taken.
                const bool inactive = p->DataInactive(static_cast<int32_t>(i + 1));
                out.push_back(o.raw[i] == kMissingValue || inactive ? kMissingValue : o.raw[i] * ratio);
            }
        }
    return out;
}

// ---------------------------------------------------------------- frame members

void frmViewEdit::AddProfiles(const ProfileSet& Loadshapes) {
    viewframe::Reported("frmViewEdit.AddProfiles", [&] { UpdateData(Loadshapes, false); });
}

void frmViewEdit::RemoveProfiles(const ProfileSet&) {
    viewframe::Reported("frmViewEdit.RemoveProfiles", [&] {
        // Profiles that left the document take their originals and undo steps with them.
        std::erase_if(originals_, [](const Original& o) {
            auto p = o.profile.lock();
            // An expired pointer is not the sole sign of removal: another owner may still hold the
            // profile, so membership in the document is tested too.
            return !p || !modMain::Document().Profiles.Contains(p.get());
        });
        std::erase_if(undo_, [](const Undo& u) {
            auto p = u.profile.lock();
            return !p || !modMain::Document().Profiles.Contains(p.get());
        });
        UpdateData(modMain::Document().Profiles, false);
    });
}

// A display change can alter the texts of the profile already shown, so the grid is rebuilt
// regardless. A selection change that leaves the same profile in place keeps the grid, its
// selection and its scroll position.
void frmViewEdit::UpdateDisplay(const ProfileSet& Loadshapes) { UpdateData(Loadshapes, false); }
void frmViewEdit::UpdateSelection(const ProfileSet& Loadshapes) { UpdateData(Loadshapes, true); }

void frmViewEdit::UpdateData(const ProfileSet&, bool IgnoreExisting) {
    viewframe::Reported("frmViewEdit.UpdateData", [&] {
        const clsLoadshapeRef p = modMain::SelectedProfile();
        if (!p) return;
        // By the profile itself: after New a new profile takes key A again.
        if (IgnoreExisting && shown_.lock() == p) return;
        shown_ = p;
        shownKey_ = p->Key;
        const int pointer = MousePointer();
        setMousePointer(ui::pointer::Hourglass);
        modMain::ProgressVisible(true);
        modMain::ProgressText("Creating raw data table...");
        // Runs on the normal and the throwing path alike. Without it a failure would leave the
        // hourglass and progress bar up and SuppressEvents set, and the grid and combo handlers
        // would go on ignoring the user.
        auto restore = [&] {
            flxEdit->setRedraw(true);
            SuppressEvents = false;
            setMousePointer(pointer);
            modMain::ProgressText("");
            modMain::ProgressVisible(false);
            modMain::ProgressValue(0);
        };
        try {
            SuppressEvents = true;
            const int32_t kind = PlotDemand();
            // Originals are captured the first time a profile is shown. Capturing again on a later
            // rebuild would replace them with edited values, and pasting originals would then
            // restore nothing.
            bool known = false;
            for (const auto& o : originals_) known = known || o.profile.lock() == p;
            if (!known) {
                Original o;
                o.profile = p;
                o.raw = p->RawValues();
                originals_.push_back(std::move(o));
            }
            const int32_t n = p->NumPoints(true, true);
            const std::string heading = p->MeasurementType() != 0 ? "Interval Ending" : "Interval Beginning";
            const std::string units = p->DisplayUnits(kind, 0);
            const int32_t digits = analysisSettings().DisplayDigits;
            // The grid keeps the callback beyond this call. A weak pointer lets a removed profile
            // be freed, and its cells then come out empty.
            std::weak_ptr<clsLoadshape> weak = p;
            // Texts are made when a row is drawn.
            flxEdit->Reset(n, heading, units, [weak, kind, digits](int32_t row, int32_t col) -> std::string {
                const auto q = weak.lock();
                if (!q) return {};
                if (col == 0)
                    return modFormatting::FormatAnyText(Variant::Date(q->SampleTime(row)), viewframe::SampleTimeFormat,
                                                        1, 1, Variant::Missing(), "");
                return valueText(q->Data(row, kind, false), digits);
            });
            // A profile without samples leaves just the heading row, so there is no first value to
            // load into the box.
            if (n < 1) {
                loadEditBox("");
                txtUnits->clear();
                lblUnits->clear();
            } else {
                flxEdit->setTopRow(1);
                EditValue(p->Data(1, kind, false));
                txtUnits->setText(QString::fromStdString(units));
                lblUnits->setText(QString::fromStdString(modLoadshape::ProfileLabel(*p, true)));
            }
            UpdateToolbar();
        } catch (...) {
            restore();
            throw;
        }
        restore();
    });
}

// ---------------------------------------------------------------- selection and the value box

void frmViewEdit::SelectPoints(const clsLoadshape& Loadshape, int32_t StartPoint, int32_t EndPoint) {
    const clsLoadshapeRef p = modMain::SelectedProfile();
    // Points of a profile other than the selected one are ignored, since their numbers would mean
    // different rows here. Fewer than two rows means there is nothing below the headings.
    if (!p || p.get() != &Loadshape || flxEdit->Rows() < 2) return;
    // An end of 0 stands for a single point.
    if (EndPoint == 0) EndPoint = StartPoint;
    const int32_t last = flxEdit->Rows() - 1;
    // Reversed ends are put in order and both are held to the data rows. With 100 samples, a
    // request for 120 selects row 100, which also makes MoveToNextPoint stay put on the last row.
    const int32_t row = modNumeric::ClampLong(std::min(StartPoint, EndPoint), 1, last);
    const int32_t rowSel = modNumeric::ClampLong(std::max(StartPoint, EndPoint), 1, last);
    flxEdit->setRow(row);
    flxEdit->setRowSel(rowSel);
    // Scrolls as little as possible. With rows 10 to 29 in view and 28 to 33 selected, the
    // selection fits, so the top becomes 10 + 33 - 29 = 14 and row 33 comes in at the bottom. A
    // selection too long for the window is shown from its first row.
    const int32_t top = flxEdit->TopRow(), bottom = flxEdit->BottomRow();
    if (row < top)
        flxEdit->setTopRow(row);
    else if (bottom >= rowSel)
        ;
    else if (rowSel - row < bottom - top)
        flxEdit->setTopRow(top + rowSel - bottom);
    else
        flxEdit->setTopRow(row);
}

void frmViewEdit::MoveToNextPoint() {
    const clsLoadshapeRef p = modMain::SelectedProfile();
    // Counts from the end of the selection and collapses it to one row: after a downward selection
    // of 5 to 8, row 9 is next.
    if (p) SelectPoints(*p, flxEdit->RowSel() + 1, flxEdit->RowSel() + 1);
}

// Abandons what was typed: the box takes the grid's text for the current row again, a selection of
// several rows shrinks to that row, and the focus returns to the grid.
void frmViewEdit::UpdateEditBox() {
    loadEditBox(flxEdit->TextMatrix(flxEdit->Row(), 1));
    flxEdit->setRowSel(flxEdit->Row());
    flxEdit->setFocus();
}

bool frmViewEdit::commitEditBox() {
    // The box shows the current row's value rounded: untouched, its text is not
    // written. One row keeps its value; several rows are filled with the value itself.
    if (!editedBox()) {
        int32_t first, last;
        selection(first, last);
        const clsLoadshapeRef p = shown();
        // Reads and writes in stored units, so the filled rows get the current row's exact value,
        // free of the box's rounding and of any unit conversion.
        if (p && first != last) write({p->Data(flxEdit->Row(), DemandFlag::Raw, false)}, false, Write::All, true);
        return true;
    }
    const std::string t = txtEdit->text().toStdString();
    // An emptied box keeps this value and so writes missing readings over the selection; it is not
    // treated as a bad number.
    double value = kMissingValue;
    if (!t.empty() && !parse(t, value)) {
        ui::prompts().Beep();
        // The text stays in the box for correction, and the false result tells callers not to move
        // on.
        txtEdit->setFocus();
        return false;
    }
    UpdateEditData(value);
    return true;
}

void frmViewEdit::flxEdit_KeyPress(int KeyAscii) {
    // Enter in the grid moves without writing; in the value box the same key commits first.
    if (KeyAscii == 13) return MoveToNextPoint();
    if (KeyAscii == 27) return UpdateEditBox();
    const int16_t key = modTextBox::NumericKeyPress(static_cast<int16_t>(KeyAscii), true, false);
    if (!key) {
        ui::prompts().Beep();
        return;
    }
    // The first key typed in the grid replaces the box's content, and the cursor goes behind it so
    // that typing continues there. Using setText instead of loadEditBox leaves loadedText_ alone,
    // which is what marks the box as edited.
    txtEdit->setText(QString(QChar(key)));
    txtEdit->setCursorPosition(1);
    txtEdit->setFocus();
    // Set by hand because Qt delivers the focus event only once the window is active.
    editHasFocus_ = true;
}

void frmViewEdit::flxEdit_BeforeRowColChange(bool& Cancel) {
    // Only a box edited since it was loaded writes; the focus may already have
    // gone to the grid when the click that moves the cell arrives.
    if (!editedBox() || SuppressEvents || writing_) return;
    // The grid has not moved yet, so the value goes to the old selection. Cancelling keeps that
    // selection while the text is not a number.
    if (!commitEditBox()) Cancel = true;
}

void frmViewEdit::flxEdit_AfterRowColChange() {
    // During a write the box is left alone here, because write and EditUndo load it themselves
    // once the rows are final.
    if (SuppressEvents || writing_) return;
    EditValue(v(flxEdit->Row()));
}

void frmViewEdit::flxEdit_MouseUp(int Button) { viewframe::RightButtonUp(Button, flxEdit); }

void frmViewEdit::txtEdit_GotFocus() { editHasFocus_ = true; }
void frmViewEdit::txtEdit_LostFocus() { editHasFocus_ = false; }

bool frmViewEdit::txtEdit_KeyPress(int KeyAscii) {
    if (KeyAscii == 13) {
        // The move happens only after a successful commit. By then write has reloaded the box, so
        // the row change finds it unedited and does not write a second time.
        if (commitEditBox()) MoveToNextPoint();
        return false;
    }
    if (KeyAscii == 27) {
        UpdateEditBox();
        return false;
    }
    return modTextBox::NumericKeyPress(static_cast<int16_t>(KeyAscii), true, false) != 0;
}

void frmViewEdit::tbToolbar_ButtonClick(const std::string& Key) {
    viewframe::Reported("frmViewEdit.tbToolbar_ButtonClick", [&] {
        if (Key == "CANCEL") return UpdateEditBox();
        if (Key == "ENTER") {
            // Unlike the Enter key, the button stays on the rows it has written, so the result of
            // the commit is not needed.
            commitEditBox();
            return;
        }
        ui::prompts().Beep();
    });
}

void frmViewEdit::cboPlotDemand_Click() {
    if (SuppressEvents) return;
    // The profile is the same but its texts and units differ in the new kind, so the rebuild must
    // not be skipped as already shown.
    viewframe::Reported("frmViewEdit.cboPlotDemand_Click", [&] { UpdateData(modMain::Document().Profiles, false); });
}

void frmViewEdit::UpdateToolbar() {
    const bool enabled = !modMain::VisibleProfiles().Empty();
    for (QWidget* w : std::initializer_list<QWidget*>{vsToolbar0, vsToolbar1, cboPlotDemand, txtEdit, txtUnits})
        w->setEnabled(enabled);
    tbToolbar->setButtonEnabled("CANCEL", enabled);
    tbToolbar->setButtonEnabled("ENTER", enabled);
}

// ---------------------------------------------------------------- write-back

void frmViewEdit::UpdateEditData(double Value) { write({Value}, false, Write::All); }
void frmViewEdit::UpdateEditData(const std::vector<double>& Values) { write(Values, true, Write::All); }

// Values are taken to be in the display kind unless stored is set. With isArray false, the first
// value goes to each selected row.
void frmViewEdit::write(const std::vector<double>& values, bool isArray, Write mode, bool stored) {
    const clsLoadshapeRef p = modMain::SelectedProfile();
    if (!p || values.empty() || flxEdit->Rows() < 2) return;
    const int pointer = MousePointer();
    setMousePointer(ui::pointer::Hourglass);
    viewframe::Reported("frmViewEdit.UpdateEditData", [&] {
        // Setting the row and selection below would otherwise reach the row-change handlers, which
        // would commit the box that is still marked as edited.
        viewframe::Suppressed(writing_, [&] {
            flxEdit->setRedraw(false);
            // The destructor turns drawing back on even when a write throws, so the grid cannot
            // stay frozen.
            struct Redraw {
                frmViewEditGrid* g;
                ~Redraw() { g->setRedraw(true); }
            } redraw{flxEdit};
            int32_t first, last;
            selection(first, last);
            // A single selected row is just the starting point: four values at row 10 cover rows
            // 10 to 13, cut off at the last grid row.
            if (isArray && first == last)
                last = std::min<int32_t>(first + static_cast<int32_t>(values.size()) - 1, flxEdit->Rows() - 1);
            Undo step;
            step.profile = p;
            step.first = first;
            // Old values are taken for the whole range before anything changes, including rows
            // skipped below. The step is thus contiguous, and EditUndo can find each row as first
            // plus its position.
            for (int32_t r = first; r <= last; ++r) step.raw.push_back(p->Data(r, -2, true));
            const int32_t kind = PlotDemand();
            bool any = false;
            for (int32_t r = first; r <= last; ++r) {
                // A short array repeats: two values a, b over five rows give a, b, a, b, a.
                const double value = isArray ? values[static_cast<size_t>(r - first) % values.size()] : values[0];
                // Value commands leave inactive samples, and readings they have no value for, as they are.
                if (mode != Write::All && p->DataInactive(r)) continue;
                if (mode == Write::KeepStored && value == kMissingValue) continue;
                // A copy is passed so that the call cannot disturb the loop counter.
                int32_t index = r;
                p->Data(index, stored ? DemandFlag::Raw : kind, false, value);
                any = true;
            }
            // If each row was skipped, no step is kept, so that Undo does not offer to take back
            // nothing.
            if (any) undo_.push_back(std::move(step));
            flxEdit->RowsChanged(first, last);
            flxEdit->setRow(first);
            flxEdit->setRowSel(last);
            flxEdit->setRowsItalic(first, last);
            EditValue(p->Data(first, kind, false));
        });
        flxEdit->setFocus();
    });
    editHasFocus_ = false;
    setMousePointer(pointer);
    // Announced after the grid, box and flags have been updated, so a listener that queries the
    // editor finds its new state.
    modMain::BroadcastUpdateData(ProfileSet{p}, this, true);
}

bool frmViewEdit::CanUndo() const {
    const clsLoadshapeRef p = shown();
    // Just the newest step counts. After edits to A and then B, nothing can be undone while A is
    // selected; undoing with B selected brings A's step to the top.
    return p && !undo_.empty() && undo_.back().profile.lock() == p;
}

void frmViewEdit::EditUndo() {
    viewframe::ReportedSpaced("frmViewEdit.EditUndo", [&] {
        if (!CanUndo()) {
            ui::prompts().Beep();
            return;
        }
        const clsLoadshapeRef p = shown();
        // Copied, not referenced, because pop_back destroys the element.
        const Undo step = undo_.back();
        undo_.pop_back();
        for (size_t i = 0; i < step.raw.size(); ++i) {
            int32_t index = step.first + static_cast<int32_t>(i);
            // Uses the same kind and flag as the capture in write, so stored values return without
            // conversion, those of inactive samples included.
            p->Data(index, -2, true, step.raw[i]);
        }
        const int32_t last = step.first + static_cast<int32_t>(step.raw.size()) - 1;
        flxEdit->RowsChanged(step.first, last);
        viewframe::Suppressed(writing_, [&] {
            flxEdit->setRow(step.first);
            flxEdit->setRowSel(last);
        });
        // The row-change handler was held off above, so the box has to be loaded here.
        EditValue(v(step.first));
        modMain::BroadcastUpdateData(ProfileSet{p}, this, true);
    });
}

// ---------------------------------------------------------------- Edit menu

void frmViewEdit::EditClip(int16_t Index) {
    viewframe::ReportedSpaced("frmViewEdit.EditClip", [&] {
        if (!shown()) return;
        int32_t first, last;
        selection(first, last);
        // Starts at the extreme opposite to the one sought, so the first real reading replaces it.
        // If it is unchanged after the loop, the selection holds no readings and the command ends
        // without a prompt.
        double level = Index == 0 ? -kMissingValue : kMissingValue;
        for (int32_t r = first; r <= last; ++r) {
            const double x = v(r);
            if (x == kMissingValue) continue;
            level = Index == 0 ? std::max(level, x) : std::min(level, x);
        }
        if (std::abs(level) == kMissingValue) return;
        const std::string prompt =
            std::string("Clip the ") + (Index == 0 ? "maximum" : "minimum") + " of the selected data points to:";
        double x;
        // The present extreme is offered as the default. A reply that does not parse ends the
        // command with nothing written.
        if (!parse(ui::prompts().InputBox(prompt, "Clip Maximum", valueText(level, -1)), x)) return;
        std::vector<double> out;
        for (int32_t r = first; r <= last; ++r) {
            const double y = v(r);
            // Clipping the maximum to 80 turns 75, 92, missing into 75, 80, missing. The missing
            // entry holds its place so that later values stay on their rows, and KeepStored then
            // skips it.
            out.push_back(y == kMissingValue ? kMissingValue : Index == 0 ? std::min(y, x) : std::max(y, x));
        }
        write(out, true, Write::KeepStored);
    });
}

void frmViewEdit::EditScale() {
    viewframe::ReportedSpaced("frmViewEdit.EditScale", [&] {
        if (!shown()) return;
        double f;
        if (!parse(ui::prompts().InputBox("Multiply selected data points by:", "Scale", valueText(1, -1)), f)) return;
        int32_t first, last;
        selection(first, last);
        std::vector<double> out;
        // The missing value is an ordinary number in memory. Multiplying it would yield something
        // that no longer compares as missing and would be stored as a reading.
        for (int32_t r = first; r <= last; ++r) out.push_back(v(r) == kMissingValue ? kMissingValue : v(r) * f);
        write(out, true, Write::KeepStored);
    });
}

void frmViewEdit::EditOffset() {
    viewframe::ReportedSpaced("frmViewEdit.EditOffset", [&] {
        if (!shown()) return;
        // The prompt names the units because the offset is added to values in the display kind,
        // and write converts from that same kind.
        const std::string prompt =
            "Add the following offset to the selected data (" + txtUnits->text().toStdString() + "):";
        double f;
        if (!parse(ui::prompts().InputBox(prompt, "Offset", valueText(0, -1)), f)) return;
        int32_t first, last;
        selection(first, last);
        std::vector<double> out;
        for (int32_t r = first; r <= last; ++r) out.push_back(v(r) == kMissingValue ? kMissingValue : v(r) + f);
        write(out, true, Write::KeepStored);
    });
}

void frmViewEdit::EditCopy() {
    viewframe::ReportedSpaced("frmViewEdit.EditCopy", [&] {
        int32_t first, last;
        selection(first, last);
        // Row 0 is the heading row, which has no sample to copy.
        if (first <= 0 || !shown()) return;
        std::string text;
        for (int32_t r = first; r <= last; ++r) {
            // Separators go between rows, with none after the last. A missing reading becomes an
            // empty line, so the lines still match the rows.
            if (r > first) text += "\r\n";
            text += valueText(v(r), -1);
        }
        ui::clipboard::Clear();
        ui::clipboard::SetText(text);
    });
}

void frmViewEdit::EditPaste() {
    viewframe::ReportedSpaced("frmViewEdit.EditPaste", [&] {
        if (!shown()) return;
        std::string text = ui::clipboard::GetText();
        if (text.empty()) return;
        std::vector<double> values;
        size_t bad = 0;
        // The whole text is parsed before anything is written, so one bad line leaves the profile
        // untouched instead of half pasted.
        if (!editpaste::ParseLines(text, values, bad))
            throw RuntimeError(vberr::TypeMismatch,
                               "Line " + std::to_string(bad) + " of the clipboard text is not a number");
        write(values, true, Write::All);
    });
}

void frmViewEdit::EditPasteOther(int16_t Index) {
    viewframe::ReportedSpaced("frmViewEdit.EditPasteOther", [&] {
        const clsLoadshapeRef p = shown();
        if (!p) return;
        int32_t first, last;
        selection(first, last);
        const int32_t n = p->NumPoints(true, true);
        switch (Index) {
        case 0: {
            const std::vector<double> original = OriginalValues();
            // The array starts at sample 1, so its size is the last row that has an original. A
            // range reaching beyond it is refused as a whole.
            if (original.empty() || first < 1 || last > static_cast<int32_t>(original.size())) return;
            // KeepInactive rather than KeepStored: a sample that was missing originally has to
            // become missing again, which KeepStored would skip.
            write(modNumeric::SubArray(original, first, last), true, Write::KeepInactive);
            return;
        }
        case 1: {
            const double a = v(first - 1), b = v(last + 1);
            // Interpolation needs a real reading on both sides, so a selection touching either end
            // of the data just beeps.
            if (last < n && first > 1 && a != kMissingValue && b != kMissingValue) {
                const int32_t count = last - first + 1;
                // The span between the neighbours has one step more than there are selected rows.
                // With 10 before and 40 after two rows, the step is 30 / 3 = 10 and the rows get
                // 20 and 30.
                const double step = (b - a) / (count + 1);
                write(modNumeric::LinearSequence(a + step, step, count), true, Write::All);
            } else {
                ui::prompts().Beep();
            }
            return;
        }
        // Write::All is needed, since KeepStored would skip the very value being written.
        case 2: write({kMissingValue}, false, Write::All); return;
        case 3:
        case 4: return;
        default: ui::prompts().Beep();
        }
    });
}

namespace {
// The values of the same times one day or week away (Index 1, 2), or of the
// neighbouring sample (Index 0).
bool neighbourValues(const clsLoadshape& p, int32_t kind, int16_t Index, int direction, int32_t first, int32_t last,
                     std::vector<double>& out, bool& single) {
    const int32_t n = p.NumPoints(true, true);
    single = Index == 0;
    if (Index == 0) {
        // Taken from just outside the selection: for rows 5 to 8, the next sample is 9 and the
        // previous one 4. At either end of the data there is none and the caller beeps.
        const int32_t k = direction > 0 ? last + 1 : first - 1;
        if (k < 1 || k > n) return false;
        out = {p.Data(k, kind, false)};
        return true;
    }
    if (Index != 1 && Index != 2) return false;
    for (int32_t r = first; r <= last; ++r) {
        // Works by date rather than by a fixed count of rows, so no sample interval has to be
        // assumed: the time is shifted a day or week and then looked up as a sample number.
        const double t = modDate::DateAddEx(Index == 1 ? "d" : "ww", direction, p.SampleTime(r));
        const int32_t k = p.SampleNum(t, false);
        // Rows whose shifted time falls outside the data get a missing value, which keeps the
        // array aligned and makes pasteNeighbour's KeepStored write leave them as they are.
        out.push_back(k >= 1 && k <= n ? p.Data(k, kind, false) : kMissingValue);
    }
    return true;
}
}  // namespace

void frmViewEdit::pasteNeighbour(int16_t Index, int direction) {
    const clsLoadshapeRef p = shown();
    if (!p) return;
    int32_t first, last;
    selection(first, last);
    std::vector<double> out;
    bool single;
    if (!neighbourValues(*p, PlotDemand(), Index, direction, first, last, out, single)) return ui::prompts().Beep();
    // A lone neighbouring value fills the whole selection, while day and week values go row by
    // row.
    write(out, !single, Write::KeepStored);
}

void frmViewEdit::EditPasteNext(int16_t Index) {
    viewframe::ReportedSpaced("frmViewEdit.EditPasteNext", [&] { pasteNeighbour(Index, +1); });
}

void frmViewEdit::EditPastePrevious(int16_t Index) {
    viewframe::ReportedSpaced("frmViewEdit.EditPastePrevious", [&] { pasteNeighbour(Index, -1); });
}

void frmViewEdit::EditSelectEntire(int16_t Index) {
    viewframe::ReportedSpaced("frmViewEdit.EditSelectEntire", [&] {
        const clsLoadshapeRef p = shown();
        if (!p || flxEdit->Row() <= 0 || flxEdit->Rows() < 2) return ui::prompts().Beep();
        const double t = p->SampleTime(flxEdit->Row());
        // Index 0, and any index without a case below, selects the day.
        int32_t type = modInterval::itDay;
        switch (Index) {
        case 1: type = modInterval::itWeek; break;
        case 2: type = modInterval::itMonth; break;
        case 3: type = modInterval::itYear; break;
        case 4: type = modInterval::itOverall; break;
        default: break;
        }
        // The interval is the one containing the time of Row, whatever else is selected.
        // SelectPoints then limits the range to the grid and scrolls it into view.
        SelectPoints(*p, modInterval::IntervalStartSample(type, *p, t), modInterval::IntervalEndSample(type, *p, t));
    });
}
