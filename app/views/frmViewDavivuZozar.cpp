/*
 * Shows one energy print per profile in a scroll container and keeps its style, colour scale,
 * position and selection in step with the document. New profiles get a print and a picture, then
 * pass through UpdateData, which sets the scale, redraws and ends in UpdateDisplay, where the
 * visible prints are placed. Style and scale commands re-enter at UpdateData, while an alignment
 * change or a removal needs UpdateDisplay alone. The fixed scale lives in scaleMin_ and scaleMax_
 * and counts only while autoscaleOn_ is false. A drag runs from MouseDown through MouseMove to
 * MouseUp and shares selectionRect_, anchorPoint_ and dragging_ between them.
 */
#include "app/views/frmViewDavivuZozar.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QVBoxLayout>
#include <algorithm>
#include <cmath>

#include "app/chart/modControl.h"
#include "app/charttools/clsDavivuZozar.h"
#include "app/charttools/frmSetDavivuZozarScale.h"
#include "app/core/SettingsTable.h"
#include "app/core/modCollection.h"
#include "app/core/modCommand.h"
#include "app/core/modFormatting.h"
#include "app/document/modMain.h"
#include "app/model/AnalysisSettings.h"
#include "app/model/clsLoadshape.h"
#include "app/model/modInterval.h"
#include "app/model/modLoadshape.h"
#include "app/model/modNumeric.h"
#include "app/views/frmViewFrame.h"
#include "platform/oleaut/RuntimeError.h"
#include "platform/ui/ListControls.h"
#include "platform/ui/Prompts.h"
#include "platform/ui/ScrollContainer.h"
#include "platform/ui/Toolbar.h"
#include "platform/ui/Twips.h"

using charttools::clsDavivuZozar;
using charttools::PictureBox;

namespace {

using modFormatting::kMissingValue;

// Binds each stored value to a getter and setter of the form, so Load and Save both work through
// the combo boxes and no second copy of the settings exists. The default 34 is the code of "Small
// Vertical".
settingstable::Table settingsOf(frmViewDavivuZozar* form) {
    settingstable::Table t("DavivuZozarSettings");
    t.Bool("EPAlignTime", true, [form] { return form->EPAlignTime(); }, [form](bool v) { form->EPAlignTime(v); })
        .Int("EPStyle", 34, INT32_MIN, INT32_MAX, [form] { return form->EPStyle(); },
             [form](int32_t v) { form->EPStyle(v); });
    return t;
}

const char* const kCaption[] = {"frmViewDavivuZozar.AddProfiles", "frmViewDavivuZozar.UpdateData",
                                "frmViewDavivuZozar.UpdateDisplay"};

}  // namespace

frmViewDavivuZozar::frmViewDavivuZozar() {
    setObjectName("frmViewDavivuZozar");
    setCaption("Energy Prints");
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    auto* bar = new QHBoxLayout;
    tbToolbar = new ui::Toolbar(this);
    tbToolbar->setObjectName("tbToolbar");
    tbToolbar->AddButton("AUTOSCALE", "", ui::tbstyle::Default, "Autoscale");
    tbToolbar->AddButton("SETSCALE", "", ui::tbstyle::DropDown, "Set Scale...");
    tbToolbar->AddButtonMenu("SETSCALE", "MINMAX", "Scale to Min/Max of Selected Profiles");
    tbToolbar->AddButtonMenu("SETSCALE", "MINMAXROUND", "Scale to Rounded Min/Max of Selected Profiles");
    tbToolbar->AddButtonMenu("SETSCALE", "ZEROMAX", "Scale Zero to Max of Selected Profiles");
    tbToolbar->AddButtonMenu("SETSCALE", "EXPAND", "Expand Scale 10%");
    tbToolbar->AddButtonMenu("SETSCALE", "CONTRACT", "Contract Scale 10%");
    imlIcons = viewframe::KeyImages(this, {"AUTOSCALE", "SETSCALE"});
    modControl::SetToolbarImages(*tbToolbar, *imlIcons);
    bar->addWidget(tbToolbar);
    vsToolbar = new QWidget(this);
    vsToolbar->setObjectName("vsToolbar");
    auto* vs = new QHBoxLayout(vsToolbar);
    vs->setContentsMargins(0, 0, 0, 0);
    vs->addWidget(new QLabel("Style:", vsToolbar));
    cboEPStyle = new ui::ComboBox(vsToolbar);
    cboEPStyle->setObjectName("cboEPStyle");
    // The codes are sums of flags: 32 is vertical and 16 horizontal, 2 is small and 1 large, so 34
    // = 32 + 2 and 17 = 16 + 1. UpdateDisplay tests 32 and 2, the mouse handlers test 16.
    const std::pair<const char*, int32_t> styles[] = {
        {"Small Vertical", 34}, {"Small Horizontal", 18}, {"Large Vertical", 33}, {"Large Horizontal", 17}};
    for (const auto& [text, code] : styles) {
        cboEPStyle->AddItem(text);
        cboEPStyle->setItemData(cboEPStyle->NewIndex(), code);
    }
    vs->addWidget(cboEPStyle);
    vs->addWidget(new QLabel("Alignment:", vsToolbar));
    cboEPAlignment = new ui::ComboBox(vsToolbar);
    cboEPAlignment->setObjectName("cboEPAlignment");
    // The order of these two items matters: EPAlignTime reads and sets the list position, with 1
    // meaning timescales, and does not look at the item data.
    cboEPAlignment->AddItem("Align Edges");
    cboEPAlignment->setItemData(0, 0);
    cboEPAlignment->AddItem("Align Timescales");
    cboEPAlignment->setItemData(1, 1);
    vs->addWidget(cboEPAlignment);
    bar->addWidget(vsToolbar);
    bar->addStretch();
    layout->addLayout(bar);
    fsMain = new ui::ScrollContainer(this);
    fsMain->setObjectName("fsMain");
    layout->addWidget(fsMain, 1);
    viewframe::FollowActivation(this);

    connect(tbToolbar, &ui::Toolbar::ButtonClick, this,
            [this](const QString& key) { tbToolbar_ButtonClick(key.toStdString()); });
    connect(tbToolbar, &ui::Toolbar::ButtonMenuClick, this,
            [this](const QString&, const QString& key) { tbToolbar_ButtonMenuClick(key.toStdString()); });
    connect(cboEPStyle, &ui::ComboBox::Click, this, [this] { cboEPStyle_Click(); });
    connect(cboEPAlignment, &ui::ComboBox::Click, this, [this] { cboEPAlignment_Click(); });
}

frmViewDavivuZozar::~frmViewDavivuZozar() = default;

void frmViewDavivuZozar::Form_Load() {
    // The scale mode is not among the stored settings, so a loaded form starts with autoscale on.
    autoscaleOn_ = true;
    // Setting the combo boxes can raise their Click events. With LoadingSettings raised the two
    // handlers return at once, so loading triggers no redraw.
    viewframe::Suppressed(LoadingSettings, [&] { settingsOf(this).Load(); });
    UpdateToolbar();
    prints_.clear();
}

void frmViewDavivuZozar::Form_Unload(bool&) {
    settingsOf(this).Save();
    modMain::ClearStatusPanels();
}

int32_t frmViewDavivuZozar::EPStyle() const { return viewframe::ComboCode(*cboEPStyle); }
void frmViewDavivuZozar::EPStyle(int32_t value) { viewframe::SetComboCode(*cboEPStyle, value); }
// No selection (-1) also reads as false, that is, edges aligned.
bool frmViewDavivuZozar::EPAlignTime() const { return cboEPAlignment->ListIndex() == 1; }
void frmViewDavivuZozar::EPAlignTime(bool value) { cboEPAlignment->setListIndex(value ? 1 : 0); }

// The print stays owned by prints_. The pointer survives growth of the vector, because the entry
// holds the print by unique_ptr, but not RemoveProfiles for that key.
clsDavivuZozar* frmViewDavivuZozar::Print(const std::string& Key) const {
    for (const auto& e : prints_)
        if (e.key == Key) return e.print.get();
    return nullptr;
}

PictureBox* frmViewDavivuZozar::picEPrint(int Index) const {
    for (const auto& e : prints_)
        if (modCollection::ProfileNumberFromKey(e.key) == Index) return e.picture;
    return nullptr;
}

// Used by the mouse handlers, which cannot go on without a print: a number with no entry raises an
// error where Print would return null.
clsDavivuZozar& frmViewDavivuZozar::printOf(int Index) const {
    clsDavivuZozar* p = Print(modCollection::ProfileKeyFromNumber(Index));
    if (!p) throw RuntimeError(vberr::ObjectVarNotSet);
    return *p;
}

// ---------------------------------------------------------------- listener members

void frmViewDavivuZozar::AddProfiles(const ProfileSet& Loadshapes) {
    viewframe::Reported(
        "frmViewDavivuZozar.AddProfiles",
        [&] {
            for (const auto& p : Loadshapes) {
                // A profile that already has a print is skipped, so adding it again makes no
                // second picture; it is still redrawn by the UpdateData call at the end.
                if (Print(p->Key)) continue;
                Entry e;
                e.key = p->Key;
                // The picture is a child widget of the scroll content and the entry keeps only a
                // plain pointer to it, which is why RemoveProfiles deletes it explicitly.
                e.picture = new PictureBox(fsMain->Content());
                e.picture->setObjectName(QString("picEPrint%1").arg(modCollection::ProfileNumberFromKey(p->Key)));
                e.print = std::make_unique<clsDavivuZozar>();
                e.print->Picture(e.picture);
                e.print->Loadshape(p);
                // The handlers capture the profile number and look the print up at each event. A
                // reference to the entry would go stale when prints_ grows or an element is
                // erased.
                const int index = modCollection::ProfileNumberFromKey(p->Key);
                auto run = [](const char* where, const std::function<void()>& f) { modCommand::Run(where, f); };
                connect(e.picture, &PictureBox::MouseDown, this, [this, index, run](int b, int s, int x, int y) {
                    run("frmViewDavivuZozar.picEPrint_MouseDown", [&] { picEPrint_MouseDown(index, b, s, x, y); });
                });
                connect(e.picture, &PictureBox::MouseMove, this, [this, index, run](int b, int s, int x, int y) {
                    run("frmViewDavivuZozar.picEPrint_MouseMove", [&] { picEPrint_MouseMove(index, b, s, x, y); });
                });
                connect(e.picture, &PictureBox::MouseUp, this, [this, index, run](int b, int s, int x, int y) {
                    run("frmViewDavivuZozar.picEPrint_MouseUp", [&] { picEPrint_MouseUp(index, b, s, x, y); });
                });
                prints_.push_back(std::move(e));
            }
            // Runs after the loop so that scaling and drawing see the complete set of new prints.
            UpdateData(Loadshapes);
        },
        kCaption[0]);
}

void frmViewDavivuZozar::RemoveProfiles(const ProfileSet& Loadshapes) {
    viewframe::Reported("frmViewDavivuZozar.RemoveProfiles", [&] {
        for (const auto& p : Loadshapes) {
            auto it = std::find_if(prints_.begin(), prints_.end(), [&](const Entry& e) { return e.key == p->Key; });
            if (it == prints_.end()) continue;
            // The pointer is copied first because erase destroys the entry. The print, which was
            // given this picture, goes before the picture itself; deleting the widget also ends
            // its signal connections.
            PictureBox* pic = it->picture;
            prints_.erase(it);
            delete pic;
        }
        // Lays out the remaining prints again, which closes the gap left by the removed ones.
        UpdateDisplay(modMain::Document().Profiles);
    });
}

void frmViewDavivuZozar::UpdateData(const ProfileSet& Loadshapes) {
    const int pointer = MousePointer();
    // Puts the mouse pointer back and clears the progress panel. It is called on both the normal
    // and the failing path, and on failure the exception travels on to Reported.
    auto restore = [&] {
        setMousePointer(pointer);
        modMain::ProgressText("");
        modMain::ProgressVisible(false);
        modMain::ProgressValue(0);
    };
    viewframe::Reported(
        "frmViewDavivuZozar.UpdateData",
        [&] {
            try {
                setMousePointer(ui::pointer::Hourglass);
                modMain::ProgressValue(0);
                modMain::ProgressVisible(true);
                modMain::ProgressText("Redrawing...");
                // Style and colour range must reach the prints before they are redrawn, or the
                // pictures would show the previous settings.
                UpdateScale();
                viewframe::PlotEach(
                    Loadshapes,
                    [&](const clsLoadshape& p) {
                        if (clsDavivuZozar* print = Print(p.Key)) print->Redraw(-1);
                    },
                    "Redrawing");
                // Placement comes last because it advances by the width or height of each print.
                UpdateDisplay(Loadshapes);
            } catch (...) {
                restore();
                throw;
            }
            restore();
        },
        kCaption[1]);
}

void frmViewDavivuZozar::UpdateScale() {
    // Equal bounds span no colour range, so they are replaced by the extent of the data over all
    // prints, selected or not. Prints with data from 2 to 9 and from 5 to 14 give 2 to 14.
    if (!autoscaleOn_ && scaleMin_ == scaleMax_) {
        // Starting at kMissingValue and its negative lets the same values mean "nothing found"
        // after the loop. This relies on kMissingValue lying above every real reading.
        double lo = kMissingValue, hi = -kMissingValue;
        for (const auto& e : prints_) {
            const double mn = e.print->DataMin(-1), mx = e.print->DataMax(-1);
            if (mn != kMissingValue && mn < lo) lo = mn;
            if (mx != kMissingValue && mx > hi) hi = mx;
        }
        // Without data the scale stays as it is.
        if (lo != kMissingValue) scaleMin_ = lo;
        if (hi != -kMissingValue) scaleMax_ = hi;
    }
    for (const auto& e : prints_) {
        e.print->Style(EPStyle());
        if (autoscaleOn_) {
            const double mn = e.print->DataMin(-1), mx = e.print->DataMax(-1);
            // A print without data keeps the range it had, since the missing-value marker must not
            // become a bound of the scale.
            if (mn != kMissingValue) e.print->Min(mn);
            if (mx != kMissingValue) e.print->Max(mx);
        } else {
            e.print->Min(scaleMin_);
            e.print->Max(scaleMax_);
        }
    }
}

void frmViewDavivuZozar::UpdateDisplay(const ProfileSet& Loadshapes) {
    viewframe::Reported(
        "frmViewDavivuZozar.UpdateDisplay",
        [&] {
            // Only the profiles passed in get their selected and visible state refreshed; the
            // placement below goes through the sorted profiles of the document whatever was
            // passed.
            for (const auto& p : Loadshapes) {
                if (clsDavivuZozar* print = Print(p->Key)) {
                    print->Selected(p->Selected());
                    print->Visible(p->Visible());
                }
            }
            if (modMain::VisibleProfiles().Empty()) return;
            const double px = ui::TwipsPerPixelX(), py = ui::TwipsPerPixelY();
            const int32_t style = EPStyle();
            const bool align = EPAlignTime();
            // Zero stands for "not set yet". The search covers hidden profiles too, so hiding one
            // does not move the others along the time axis.
            double earliest = 0;
            if (align)
                for (const auto& p : modMain::Document().Profiles)
                    if (earliest == 0 || p->StartTime() < earliest) earliest = p->StartTime();
            // Pixels per day along the time direction: 1 in the small styles, 2 in the large ones.
            // A profile starting 10 days after the earliest is placed at 2 * 10 + 1 = 21 pixels in
            // a large style and at 11 in a small one.
            const double cell = (style & 2) ? 1 : 2;
            auto daysAfter = [&](const clsLoadshape& p) {
                // Both starts are cut to whole days before subtracting. Starts of 10.25 and 12.75
                // lie 2 days apart, not 2.5, so each print begins on a full day cell.
                return std::floor(p.StartTime()) - std::floor(earliest);
            };
            double x = px, y = py;
            // The sorted order decides which print comes first; prints_ itself stays in the order
            // of addition.
            for (const auto& p : modMain::SortedProfiles()) {
                if (!p->Visible()) continue;
                clsDavivuZozar* print = Print(p->Key);
                if (!print) continue;
                // Vertical styles advance across by the print's width plus a one-pixel gap, and
                // date alignment shifts only y. The other branch is the mirror image, with x
                // shifted and y advancing.
                if (style & 32) {
                    y = align ? cell * daysAfter(*p) * py + py : py;
                    // Content coordinates: the container keeps its scroll position.
                    fsMain->Place(print->Picture(), x, y);
                    x += print->Width() + px;
                } else {
                    x = align ? cell * daysAfter(*p) * px + px : px;
                    // Content coordinates: the container keeps its scroll position.
                    fsMain->Place(print->Picture(), x, y);
                    y += print->Height() + py;
                }
            }
            UpdateToolbar();
            // Called after the last Place, so the content is fitted to the final positions.
            fsMain->fitContent();
        },
        kCaption[2]);
}

void frmViewDavivuZozar::UpdateSelection(const ProfileSet& Loadshapes) {
    viewframe::Reported("frmViewDavivuZozar.UpdateSelection", [&] {
        // A selection change touches only the flag of each print; scale and layout do not depend
        // on it.
        for (const auto& p : Loadshapes)
            if (clsDavivuZozar* print = Print(p->Key)) print->Selected(p->Selected());
    });
}

bool frmViewDavivuZozar::UpdateToolbar() {
    const bool visible = !modMain::VisibleProfiles().Empty();
    const bool any = !modMain::Document().Profiles.Empty();
    // The two combo boxes sit inside vsToolbar, and a disabled parent widget disables its
    // children. They are therefore usable only while at least one profile is visible, even though
    // their own flag asks for any profile.
    vsToolbar->setEnabled(visible);
    cboEPStyle->setEnabled(any);
    cboEPAlignment->setEnabled(any);
    tbToolbar->setButtonEnabled("AUTOSCALE", any);
    tbToolbar->setButtonEnabled("SETSCALE", any);
    return true;
}

// ---------------------------------------------------------------- scale

void frmViewDavivuZozar::SetScale(int32_t Mode) {
    // The selected prints supply the figures from which the new bounds are worked out, and
    // profiles collects their loadshapes for the redraw at the end.
    std::vector<clsDavivuZozar*> chosen;
    ProfileSet profiles;
    for (const auto& e : prints_)
        if (e.print->Selected()) {
            chosen.push_back(e.print.get());
            profiles.Add(e.print->Loadshape());
        }
    // Without a selection every print contributes and the whole document is redrawn.
    if (chosen.empty()) {
        for (const auto& e : prints_) chosen.push_back(e.print.get());
        profiles = modMain::Document().Profiles;
    }
    // Two extents are gathered: curMin and curMax from the scales now in use, needed to expand or
    // contract, and dataLo and dataHi from the samples, needed for modes 1 to 3.
    double curMin = kMissingValue, curMax = -kMissingValue, dataLo = kMissingValue, dataHi = -kMissingValue;
    for (clsDavivuZozar* p : chosen) {
        curMin = std::min(curMin, p->Min());
        curMax = std::max(curMax, p->Max());
        const double mn = p->DataMin(-1), mx = p->DataMax(-1);
        if (mn != kMissingValue) dataLo = std::min(dataLo, mn);
        if (mx != kMissingValue) dataHi = std::max(dataHi, mx);
    }
    double lo, hi;
    switch (Mode) {
    case 0: {
        bool ok;
        if (scaleDialog) {
            ok = scaleDialog(chosen, lo, hi);
        } else {
            auto* dlg = ui::Load<frmSetDavivuZozarScale>();
            // Unloads the dialog however the block is left, by exception too. The bounds are
            // copied out before that happens.
            struct Unload {
                frmSetDavivuZozarScale* d;
                ~Unload() { ui::Unload(d); }
            } unload{dlg};
            dlg->ShowSetScale(chosen, -1);
            ok = !dlg->Cancelled();
            if (ok) {
                lo = dlg->YAxisMin();
                hi = dlg->YAxisMax();
            }
        }
        // After a cancel lo and hi may hold nothing, so the method must leave before they are
        // read.
        if (!ok) return;
        break;
    }
    case 1:
    case 2:
    case 3:
        // With no data the scale stays as it is.
        if (dataLo == kMissingValue || dataHi == -kMissingValue) return;
        // With data from 2.4 to 9.6, mode 1 gives 2.4 to 9.6, mode 2 gives 2 to 10 and mode 3
        // gives 0 to 9.6. In the default rounding mode nearbyint takes halves to the even number,
        // so 2.5 becomes 2.
        lo = Mode == 3 ? 0 : Mode == 2 ? std::nearbyint(dataLo) : dataLo;
        hi = Mode == 2 ? std::nearbyint(dataHi) : dataHi;
        break;
    case 4:
    case 5: {
        if (chosen.empty()) return;
        // Each end moves by a tenth of the present span: 0 to 100 expands to -10 to 110 and
        // contracts to 10 to 90. The two do not cancel out, since contracting -10 to 110 moves
        // each end by 12 and gives 2 to 98.
        const double d = 0.1 * std::abs(curMax - curMin) * (Mode == 4 ? 1 : -1);
        lo = curMin - d;
        hi = curMax + d;
        break;
    }
    default: return;
    }
    // All three must be set before UpdateData, because UpdateScale reads them there. Every early
    // return above leaves the previous scale and mode untouched.
    scaleMin_ = lo;
    scaleMax_ = hi;
    autoscaleOn_ = false;
    UpdateData(profiles);
}

void frmViewDavivuZozar::Autoscale() {
    // The fixed bounds are left as they are; UpdateScale ignores them while this flag is on.
    autoscaleOn_ = true;
    UpdateData(modMain::Document().Profiles);
}

void frmViewDavivuZozar::tbToolbar_ButtonClick(const std::string& Key) {
    viewframe::Reported("frmViewDavivuZozar.tbToolbar_ButtonClick", [&] {
        if (Key == "AUTOSCALE") return Autoscale();
        if (Key == "SETSCALE") return SetScale(0);
        ui::prompts().Beep();
    });
}

void frmViewDavivuZozar::tbToolbar_ButtonMenuClick(const std::string& Key) {
    viewframe::Reported("frmViewDavivuZozar.tbToolbar_ButtonMenuClick", [&] {
        // The position in this array plus one is the mode, so "EXPAND" at index 3 becomes mode 4.
        // The order must match the cases in SetScale and the keys those added in the constructor.
        const char* keys[] = {"MINMAX", "MINMAXROUND", "ZEROMAX", "EXPAND", "CONTRACT"};
        for (int i = 0; i < 5; ++i)
            if (Key == keys[i]) return SetScale(i + 1);
        ui::prompts().Beep();
    });
}

void frmViewDavivuZozar::cboEPStyle_Click() {
    if (LoadingSettings) return;
    // A new style changes the drawing itself and needs the full redraw; the alignment handler
    // below only moves finished pictures and calls UpdateDisplay.
    viewframe::Reported("frmViewDavivuZozar.cboEPStyle_Click", [&] { UpdateData(modMain::Document().Profiles); });
}

void frmViewDavivuZozar::cboEPAlignment_Click() {
    if (LoadingSettings) return;
    viewframe::Reported("frmViewDavivuZozar.cboEPAlignment_Click",
                        [&] { UpdateDisplay(modMain::Document().Profiles); });
}

// ---------------------------------------------------------------- mouse

void frmViewDavivuZozar::invertBand(PictureBox* pic) {
    // Exclusive-or with white flips the colours, so a second call with the same rectangle restores
    // the picture. Callers must pair the calls and leave selectionRect_ alone between them. An
    // empty band draws nothing in either call, which keeps the pair balanced.
    const auto& r = selectionRect_;
    const int l = std::min(r[0], r[2]), t = std::min(r[1], r[3]);
    const int w = std::abs(r[2] - r[0]), h = std::abs(r[3] - r[1]);
    if (w <= 0 || h <= 0) return;
    QPainter p(&pic->Image());
    p.setCompositionMode(QPainter::RasterOp_SourceXorDestination);
    p.fillRect(l, t, w, h, Qt::white);
    p.end();
    pic->update();
}

void frmViewDavivuZozar::picEPrint_MouseDown(int Index, int Button, int Shift, float X, float Y) {
    if (Button != 1) return;
    const std::string key = modCollection::ProfileKeyFromNumber(Index);
    // The lookup comes before the selection, so an event without a print fails while the selected
    // profile is still unchanged.
    clsDavivuZozar& print = printOf(Index);
    modMain::SelectProfile(Variant(key), static_cast<int16_t>(Shift), nullptr);
    const int32_t x = static_cast<int32_t>(std::nearbyint(X)), y = static_cast<int32_t>(std::nearbyint(Y));
    // In horizontal styles the band covers the full plot height and grows sideways; in vertical
    // styles it covers the full width and grows up or down. It starts with no extent at the
    // pressed position, clamped into the plot area.
    if (print.Style() & 16) {
        const int32_t cx = modNumeric::ClampLong(x, print.PlotAreaLeft(), print.PlotAreaRight());
        // The extra 1 makes the last pixel row part of the band: top 5 and bottom 100 give 101 - 5
        // = 96 rows. It is taken off again when the anchor point is looked up.
        selectionRect_ = {cx, print.PlotAreaTop(), cx, print.PlotAreaBottom() + 1};
        print.CoordToDataIndex(selectionRect_[0], selectionRect_[3] - 1, anchorPoint_);
    } else {
        const int32_t cy = modNumeric::ClampLong(y, print.PlotAreaTop(), print.PlotAreaBottom());
        selectionRect_ = {print.PlotAreaLeft(), cy, print.PlotAreaRight() + 1, cy};
        print.CoordToDataIndex(selectionRect_[0], selectionRect_[1], anchorPoint_);
    }
    dragging_ = true;
}

void frmViewDavivuZozar::picEPrint_MouseMove(int Index, int Button, int, float X, float Y) {
    clsDavivuZozar& print = printOf(Index);
    const clsLoadshapeRef p = print.Loadshape();
    const int32_t x = static_cast<int32_t>(std::nearbyint(X)), y = static_cast<int32_t>(std::nearbyint(Y));
    if (Button == 0) {
        int32_t point = -1;
        print.CoordToDataIndex(x, y, point);
        // Only positive points are samples. The marker broadcast further down is sent in either
        // case, so listeners also hear when the pointer has left the samples.
        if (point > 0) {
            modMain::StatusText("TIME", modFormatting::FormatAnyText(Variant::Date(p->SampleTime(point)),
                                                                     viewframe::SampleTimeFormat, 1, 1));
            modMain::StatusText(
                "VALUE", modFormatting::FormatNumberText(Variant(p->Data(point, -1, true)),
                                                         analysisSettings().DisplayDigits, -2, -2, -2, kMissingValue, "") +
                             p->DisplayUnits(-1, modMain::Document().NormalizationMethod));
            modMain::StatusText("INFO", modLoadshape::ProfileLabel(*p, true));
        }
        modMain::BroadcastUpdatePointMarker(*p, point, nullptr);
    } else if (Button == 1 && dragging_) {
        // Removes the old band, moves the free edge, then draws the new band. On the first move
        // the old band is still empty and the first call does nothing.
        invertBand(print.Picture());
        if (print.Style() & 16)
            selectionRect_[2] = modNumeric::ClampLong(x, print.PlotAreaLeft(), print.PlotAreaRight());
        else
            selectionRect_[3] = modNumeric::ClampLong(y, print.PlotAreaTop(), print.PlotAreaBottom());
        invertBand(print.Picture());
    }
}

void frmViewDavivuZozar::picEPrint_MouseUp(int Index, int Button, int, float X, float Y) {
    clsDavivuZozar& print = printOf(Index);
    if (Button == 2) {
        modMain::ShowPopupMenu(print.Picture());
        return;
    }
    // A release counts only after a left press that this form saw, since MouseDown is what sets
    // dragging_.
    if (Button != 1 || !dragging_) return;
    dragging_ = false;
    // Takes away the last band before any listener reacts to the new selection.
    invertBand(print.Picture());
    const clsLoadshapeRef p = print.Loadshape();
    if (print.Style() & 16)
        print.CoordToDataIndex(selectionRect_[2], selectionRect_[1], releasePoint_);
    else
        print.CoordToDataIndex(selectionRect_[0], selectionRect_[3], releasePoint_);
    // A drag becomes a range only if both ends hit a sample and they lie on different days.
    // Otherwise it counts as a click and selects the single sample under the release position,
    // with 0 as the second point.
    const bool days = anchorPoint_ > 0 && releasePoint_ > 0 &&
                      modInterval::IntervalsBetween(modInterval::itDay, p->SampleTime(anchorPoint_),
                                                    p->SampleTime(releasePoint_), p.get(), p.get()) != 0;
    if (days) {
        modMain::BroadcastSelectPoints(*p, anchorPoint_, releasePoint_, nullptr);
    } else {
        int32_t point = -1;
        print.CoordToDataIndex(static_cast<int32_t>(std::nearbyint(X)), static_cast<int32_t>(std::nearbyint(Y)), point);
        if (point > 0) modMain::BroadcastSelectPoints(*p, point, 0, nullptr);
    }
}
