/*
 * Adjusts one profile, interval by interval, by scale and offset, by size, or to known usage and
 * demand. setLoadshapes picks the profile and loads the stored settings, then starts a short timer
 * whose timeout calls UpdateIntervalDisplay. That method matches the number of rows to the
 * intervals of the profile; each row has its boxes on all three tabs, so one index means the same
 * interval everywhere. OK validates the boxes, gathers them into an Inputs value, runs Trueup on
 * the profile or a copy, then saves the settings and publishes the result. The loading_ flag keeps
 * the controls from triggering redisplays while they are being filled.
 */
#include "app/tools/frmToolTrueup.h"
#include "platform/ui/QtText.h"

#include <QCheckBox>
#include <QComboBox>
#include <QFormLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QScrollArea>
#include <QSpinBox>
#include <QTabWidget>
#include <QTimer>
#include <QVBoxLayout>
#include <optional>

#include "app/core/SettingsTable.h"
#include "app/core/modCommand.h"
#include "app/core/modFormatting.h"
#include "app/core/modRegistry.h"
#include "app/document/modMain.h"
#include "app/model/Missing.h"
#include "app/model/clsLoadshape.h"
#include "app/model/clsUnit.h"
#include "app/model/modAggregate.h"
#include "app/model/modInterval.h"
#include "app/model/modLoadshape.h"
#include "app/model/modNumeric.h"
#include "app/tools/ToolTrueup.h"
#include "app/tools/ToolsSecondSet.h"
#include "platform/oleaut/RuntimeError.h"
#include "platform/oleaut/Variant.h"
#include "platform/ui/Prompts.h"

namespace {
using ui::qs;
const char* const TrueupSection = "TrueupSettings";
// List position -> interval type.
const int32_t IntervalTypes[] = {0, 1, 2, 3, 5, 6, 7};

std::string trueupNumber(double v) { return modFormatting::FormatNumberText(Variant(v), -1); }
bool numeric(const QLineEdit* box) { return Variant(box->text().toStdString()).IsNumeric(); }
// Text that is no number reads as 0. CheckInputs tests with numeric first, so that a typing error
// does not pass as a zero.
double value(const QLineEdit* box) {
    Variant v(box->text().toStdString());
    return v.IsNumeric() ? v.ToDouble() : 0;
}
std::string read(const std::string& key, const std::string& fallback) {
    return modRegistry::GetRegSetting("", TrueupSection, key, fallback);
}
}  // namespace

frmToolTrueup::frmToolTrueup() {
    setObjectName("frmToolTrueup");
    setWindowFlags(Qt::Dialog | Qt::MSWindowsFixedSizeDialogHint);
    auto* layout = new QVBoxLayout(this);
    auto* interval = new QGroupBox("Interval", this);
    auto* il = new QHBoxLayout(interval);
    il->addWidget(new QLabel("True Up:", interval));
    cboTrueupInterval = new QComboBox(interval);
    cboTrueupInterval->setObjectName("cboTrueupInterval");
    for (const char* t : {"by Day", "by Week", "by Calendar Month", "by Billing Month", "by Quarter", "by Year",
                          "by Total"})
        cboTrueupInterval->addItem(t);
    il->addWidget(cboTrueupInterval);
    il->addWidget(new QLabel("Read Date:", interval));
    lblReadDate = new QLabel("None", interval);
    lblReadDate->setObjectName("lblReadDate");
    lblReadDate->setFrameShape(QFrame::Panel);
    il->addWidget(lblReadDate);
    updnReadDate = new QSpinBox(interval);
    updnReadDate->setObjectName("updnReadDate");
    updnReadDate->setRange(0, 31);
    il->addWidget(updnReadDate);
    layout->addWidget(interval);

    tabMethod = new QTabWidget(this);
    tabMethod->setObjectName("tabMethod");
    const char* tabs[] = {"Scale and Offset", "True-Up to Size", "Usage and Demand"};
    for (int t = 0; t < 3; ++t) {
        auto* page = new QWidget(tabMethod);
        auto* pl = new QVBoxLayout(page);
        auto* head = new QHBoxLayout;
        if (t == 0) {
            head->addWidget(new QLabel("Linearly adjust the data in:", page));
            cboScaleMethod = new QComboBox(page);
            cboScaleMethod->setObjectName("cboScaleMethod");
            // The number attached to each entry, not its list position, is what gets saved, looked
            // up again and passed to the calculation.
            cboScaleMethod->addItem("Demand Units", -1);
            cboScaleMethod->addItem("Consumption Units", 0);
            cboScaleMethod->addItem("Raw Units", -2);
            head->addWidget(cboScaleMethod);
        } else if (t == 1) {
            head->addWidget(new QLabel("Scale the data  from:", page));
            txtOldSize = new QLineEdit(page);
            txtOldSize->setObjectName("txtOldSize");
            head->addWidget(txtOldSize);
            head->addWidget(new QLabel("to:", page));
            cboSizeUnit = new QComboBox(page);
            cboSizeUnit->setObjectName("cboSizeUnit");
            cboSizeUnit->setEditable(true);
            for (const char* u : {"ft²", "mi²", "m²", "acres", "people", "chickens", "tamales"}) cboSizeUnit->addItem(u);
            head->addWidget(cboSizeUnit);
        } else {
            head->addWidget(new QLabel("True up the data to the following known determinants:", page));
            chkMatchUsage = new QCheckBox("Match Usage", page);
            chkMatchUsage->setObjectName("chkMatchUsage");
            chkMatchDemand = new QCheckBox("Match Demand", page);
            chkMatchDemand->setObjectName("chkMatchDemand");
            chkMatchUsage->setChecked(true);
            chkMatchDemand->setChecked(true);
            head->addWidget(chkMatchUsage);
            head->addWidget(chkMatchDemand);
        }
        pl->addLayout(head);
        auto* headings = new QHBoxLayout;
        lblInterval_[t] = new QLabel(page);
        headings->addWidget(lblInterval_[t]);
        if (t == 0) {
            headings->addWidget(new QLabel("Multiplier", page));
            headings->addWidget(new QLabel("Offset", page));
        } else if (t == 1) {
            headings->addWidget(new QLabel("New Size", page));
        }
        pl->addLayout(headings);
        auto* scroll = new QScrollArea(page);
        scroll->setObjectName(qs("fsInterval(" + std::to_string(t) + ")"));
        scroll->setWidgetResizable(true);
        auto* inner = new QWidget(scroll);
        rowLayouts_[t] = new QVBoxLayout(inner);
        // The stretch stays the last layout item, which keeps the rows packed at the top. addRow
        // relies on it when it inserts at count - 1.
        rowLayouts_[t]->addStretch();
        scroll->setWidget(inner);
        pl->addWidget(scroll);
        tabMethod->addTab(page, tabs[t]);
    }
    layout->addWidget(tabMethod);
    auto* options = new QGroupBox("Options", this);
    auto* ol = new QVBoxLayout(options);
    chkTrimToZero = new QCheckBox(" Do not allow negative results (trim to zero)", options);
    chkTrimToZero->setObjectName("chkTrimToZero");
    ol->addWidget(chkTrimToZero);
    layout->addWidget(options);
    tools::secondset::AddDialogFoot(this, layout, "Save the results to a new profile", chkNewProfile, cmdOK, cmdCancel);
    tmrUpdateIntervalDisplay = new QTimer(this);
    // Starting a running timer restarts it, so a burst of changes within 10 ms ends in a single
    // rebuild of the rows.
    tmrUpdateIntervalDisplay->setSingleShot(true);
    tmrUpdateIntervalDisplay->setInterval(10);

    auto later = [this] {
        if (!loading_) tmrUpdateIntervalDisplay->start();
    };
    connect(cboTrueupInterval, &QComboBox::currentIndexChanged, this, later);
    connect(cboScaleMethod, &QComboBox::currentIndexChanged, this, later);
    connect(cboSizeUnit, &QComboBox::currentTextChanged, this, later);
    // The label follows the box even during loading, because just the redisplay is held back by
    // loading_. Day 0 stands for no read day.
    connect(updnReadDate, &QSpinBox::valueChanged, this, [this, later](int v) {
        lblReadDate->setText(v == 0 ? QString("None") : qs(modNumeric::OrdinalText(v, 0)));
        later();
    });
    connect(tmrUpdateIntervalDisplay, &QTimer::timeout, this, [this] {
        // A redisplay that fails stops where it failed, without a message.
        modCommand::Quietly("frmToolTrueup.tmrUpdateIntervalDisplay_Timer", [this] {
            if (!loading_) UpdateIntervalDisplay();
        });
    });
    // Trimming is offered for the scale tab and the usage and demand tab, and greyed out for the
    // size tab at index 1.
    connect(tabMethod, &QTabWidget::currentChanged, this, [this](int t) { chkTrimToZero->setEnabled(t != 1); });
    // The clicked signal answers to the user and not to setChecked. Loading the settings, or
    // re-ticking a box in matchClicked, therefore does not call the handler again.
    connect(chkMatchUsage, &QCheckBox::clicked, this, [this] { matchClicked(chkMatchUsage); });
    connect(chkMatchDemand, &QCheckBox::clicked, this, [this] { matchClicked(chkMatchDemand); });
    connect(cmdOK, &QPushButton::clicked, this,
            [this] { modCommand::Run("frmToolTrueup.cmdOK_Click", [this] { cmdOK_Click(); }); });
    connect(cmdCancel, &QPushButton::clicked, this,
            [this] { modCommand::Run("frmToolTrueup.cmdCancel_Click", [this] { ui::Unload(this); }); });
}

void frmToolTrueup::Form_Load() {
    setCaption("True-Up Profile");
    tabMethod->setCurrentIndex(0);
    // Setting the tab index to its present value emits no currentChanged, so the state belonging
    // to the first tab is set by hand.
    chkTrimToZero->setEnabled(true);
}

// Position and type differ from the fifth entry on, as type 4 is not in the table: "by Quarter" at
// position 4 gives 5. An empty selection gives 2, the same as "by Calendar Month".
int32_t frmToolTrueup::intervalType() const {
    const int i = cboTrueupInterval->currentIndex();
    return i >= 0 && i < 7 ? IntervalTypes[i] : 2;
}

void frmToolTrueup::setLoadshapes(const ProfileSet& Loadshapes) {
    loadshapes_ = Loadshapes;
    // The selected profile takes precedence over the set passed in. Whatever the size of the set,
    // the display and the calculation work on profile_ alone.
    profile_ = modMain::SelectedProfile();
    if (!profile_ && !Loadshapes.Empty()) profile_ = Loadshapes.Item(1);
    if (!profile_) return;
    if (loadshapes_.Count() <= 1) loadshapes_ = ProfileSet{profile_};
    setCaption("True-Up Profile - [" + modLoadshape::ProfileLabel(*profile_, true) + "]");
    // A live profile is never changed in place.
    if (tools::secondset::IsLive(*profile_)) {
        chkNewProfile->setChecked(true);
        chkNewProfile->setEnabled(false);
    }
    // Each setter below can emit a change signal. Without the flag these would start the timer
    // while the other controls still hold old values.
    loading_ = true;
    cboTrueupInterval->setCurrentIndex(settingstable::ParseInt(read("TrueupInterval", "2"), 2, 0, 6));
    updnReadDate->setValue(std::clamp<int>(profile_->ReadDate, 0, 31));
    chkTrimToZero->setChecked(settingstable::ParseBool(read("TrimToZero", "-1"), true));
    const int32_t scale = settingstable::ParseInt(read("ScaleMethod", "-1"), -1, -2, 0);
    // The stored value is matched against the entry data: -2 finds the third entry. A value
    // without an entry falls back to the first.
    const int si = cboScaleMethod->findData(scale);
    cboScaleMethod->setCurrentIndex(si < 0 ? 0 : si);
    // No rows exist yet, so the two factors wait in members until the first display writes them
    // into the boxes.
    storedMultiplier_ = modNumeric::TextToNumber(read("Multiplier", "1"), false);
    storedOffset_ = modNumeric::TextToNumber(read("Offset", "0"), false);
    txtOldSize->setText(qs(trueupNumber(profile_->Size)));
    cboSizeUnit->setEditText(qs(profile_->SizeUnit));
    chkMatchDemand->setChecked(settingstable::ParseBool(read("MatchDemand", "-1"), true));
    chkMatchUsage->setChecked(settingstable::ParseBool(read("MatchUsage", "-1"), true));
    // At least one determinant has to be ticked, the rule matchClicked keeps later. Settings with
    // both switched off come up with demand ticked.
    if (!chkMatchDemand->isChecked() && !chkMatchUsage->isChecked()) chkMatchDemand->setChecked(true);
    loading_ = false;
    // The signals were suppressed during loading, so the first display has to be requested here.
    tmrUpdateIntervalDisplay->start();
}

// Adds the boxes of one interval to all three tabs. Object names count from 1 while rows_ counts
// from 0, so rows_[0] holds txtMultiplier(1).
void frmToolTrueup::addRow() {
    Row r;
    const int i = static_cast<int>(rows_.size()) + 1;
    auto box = [&](QWidget* parent, const char* name) {
        auto* b = new QLineEdit(parent);
        b->setObjectName(qs(std::string(name) + "(" + std::to_string(i) + ")"));
        return b;
    };
    for (int t = 0; t < 3; ++t) {
        auto* c = new QWidget;
        auto* l = new QHBoxLayout(c);
        l->setContentsMargins(0, 0, 0, 0);
        r.container[t] = c;
        r.label[t] = new QLabel(c);
        l->addWidget(r.label[t]);
        if (t == 0) {
            r.txtMultiplier = box(c, "txtMultiplier");
            r.txtOffset = box(c, "txtOffset");
            r.lblScaleUnits = new QLabel(c);
            l->addWidget(r.txtMultiplier);
            l->addWidget(r.txtOffset);
            l->addWidget(r.lblScaleUnits);
        } else if (t == 1) {
            r.txtNewSize = box(c, "txtNewSize");
            l->addWidget(r.txtNewSize);
        } else {
            r.txtUsage = box(c, "txtUsage");
            r.lblUsageUnits = new QLabel(c);
            r.txtDemand = box(c, "txtDemand");
            r.lblDemandUnits = new QLabel(c);
            l->addWidget(r.txtUsage);
            l->addWidget(r.lblUsageUnits);
            l->addWidget(r.txtDemand);
            l->addWidget(r.lblDemandUnits);
        }
        // With two rows present the layout counts three items, and the new row goes in at index 2,
        // just before the stretch. Inserting also gives the container its parent, which then owns
        // it.
        rowLayouts_[t]->insertWidget(rowLayouts_[t]->count() - 1, c);
    }
    rows_.push_back(r);
}

// Deleting a container deletes its labels and boxes and takes it out of the layout. The pointers
// in the Row are dead from then on, so the Row goes at once. rows_ must not be empty; the caller
// guarantees this by keeping at least one row.
void frmToolTrueup::removeLastRow() {
    for (QWidget* c : rows_.back().container) delete c;
    rows_.pop_back();
}

// A missing value becomes an empty, disabled box rather than a 0, which would read as a real
// target. A present value can be edited while its match box is ticked.
void frmToolTrueup::setUsage(Row& r, double v) {
    r.txtUsage->setText(v == MISSING_VALUE ? QString() : qs(trueupNumber(v)));
    r.txtUsage->setEnabled(v != MISSING_VALUE && chkMatchUsage->isChecked());
}

void frmToolTrueup::setDemand(Row& r, double v) {
    r.txtDemand->setText(v == MISSING_VALUE ? QString() : qs(trueupNumber(v)));
    r.txtDemand->setEnabled(v != MISSING_VALUE && chkMatchDemand->isChecked());
}

// Rebuilds the rows for the chosen interval type and overwrites what was typed in them. It needs a
// profile and does nothing during loading.
void frmToolTrueup::UpdateIntervalDisplay() {
    if (loading_ || !profile_) return;
    const bool billing = cboTrueupInterval->currentIndex() == 3;
    lblReadDate->setEnabled(billing);
    updnReadDate->setEnabled(billing);
    const int32_t type = intervalType();
    // The read day shown is the one the rows and the calculation use.
    const int16_t readDate = profile_->ReadDate;
    profile_->ReadDate = static_cast<int16_t>(updnReadDate->value());
    // The destructor puts the profile's own read day back on every way out, including an exception
    // from the calls below. With 15 in the profile and 20 in the box, the rows are built for 20
    // and the profile holds 15 again afterwards.
    struct Restore {
        clsLoadshape& p;
        int16_t r;
        ~Restore() { p.ReadDate = r; }
    } restore{*profile_, readDate};
    // At least one row is kept even if the count comes back as 0, so the tabs have something to
    // show. Surplus rows go from the end, and rows that stay are reused.
    const int32_t n = std::max(1, modInterval::IntervalCount(type, *profile_));
    while (RowCount() > n) removeLastRow();
    while (RowCount() < n) addRow();
    for (QLabel* l : lblInterval_) l->setText(qs(modInterval::IntervalTypeName(type, false)));
    std::vector<double> starts, consumption, missing, maxDemand, maxTime, minDemand, average, lf, range;
    modAggregate::IntervalStatistics(type, *profile_, starts, consumption, missing, maxDemand, maxTime, minDemand,
                                     average, lf, range, false, false);
    // A profile may have no unit. The pointer is tested before each use and the unit labels are
    // then empty.
    const clsUnit* u = profile_->Units().get();
    const std::string demandUnit = u ? u->DemandUnit : "", consumptionUnit = u ? u->ConsumptionUnit : "";
    const int scale = cboScaleMethod->currentData().toInt();
    // The offset is in the unit being scaled: demand for -1, consumption for 0. Raw (-2) follows
    // the profile's own kind, so a demand unit of "kW" gives "kW/point".
    const std::string offsetUnit =
        (scale == -1 || (scale == -2 && u && u->IsDemand) ? demandUnit : consumptionUnit) + "/point";
    // Intervals count from 1 and the vectors from 0. An interval beyond the end of a result counts
    // as missing instead of reading past it.
    auto at = [](const std::vector<double>& v, int i) {
        return static_cast<size_t>(i) <= v.size() ? v[static_cast<size_t>(i - 1)] : MISSING_VALUE;
    };
    for (int i = 1; i <= n; ++i) {
        Row& r = rows_[static_cast<size_t>(i - 1)];
        const QString label = qs(modInterval::IntervalLabel(type, profile_.get(), i, true));
        for (QLabel* l : r.label) l->setText(label);
        // The stored multiplier and offset fill the rows once, when the dialog opens.
        r.txtMultiplier->setText(qs(trueupNumber(firstDisplay_ ? storedMultiplier_ : 1)));
        r.txtOffset->setText(qs(trueupNumber(firstDisplay_ ? storedOffset_ : 0)));
        r.lblScaleUnits->setText(qs(offsetUnit));
        r.txtNewSize->setText(qs(trueupNumber(profile_->Size)));
        const double c = at(consumption, i);
        // A unit that is not consumable has no usage to match, so that box stays empty and
        // disabled. Without a unit the computed consumption is shown.
        setUsage(r, u && !u->IsConsumable ? MISSING_VALUE : c);
        r.lblUsageUnits->setText(qs(consumptionUnit));
        setDemand(r, at(maxDemand, i));
        r.lblDemandUnits->setText(qs(demandUnit));
    }
    // Cleared after a full pass, so a first display that throws leaves the stored factors for the
    // next try. Later redisplays start from multiplier 1 and offset 0, which change nothing.
    firstDisplay_ = false;
}

// Handles a click on either match box, given as the argument. Unticking the last ticked one is
// undone, and since the boxes then match their earlier state the rows need no update.
void frmToolTrueup::matchClicked(QCheckBox* box) {
    if (!chkMatchUsage->isChecked() && !chkMatchDemand->isChecked()) {
        box->setChecked(true);
        ui::prompts().MsgBox("You must true up to at least ONE parameter", ui::mb::Exclamation);
        return;
    }
    for (Row& r : rows_) {
        QLineEdit* b = box == chkMatchUsage ? r.txtUsage : r.txtDemand;
        // Empty text marks an interval without a target, so ticking the box does not open it for
        // editing.
        b->setEnabled(box->isChecked() && !b->text().isEmpty());
    }
}

bool frmToolTrueup::CheckInputs() {
    std::vector<QLineEdit*> boxes{txtOldSize};
    // The boxes of all three tabs are collected, so a bad entry on a hidden tab also stops OK.
    // Disabled boxes are left out because the user could not correct them.
    for (const Row& r : rows_)
        for (QLineEdit* b : {r.txtMultiplier, r.txtOffset, r.txtNewSize, r.txtUsage, r.txtDemand})
            if (b->isEnabled()) boxes.push_back(b);
    auto target = [this](const QLineEdit* b) {
        for (const Row& r : rows_)
            if (b == r.txtUsage || b == r.txtDemand) return true;
        return false;
    };
    // Stops at the first bad box and selects its text, so the user can type over it.
    for (QLineEdit* b : boxes) {
        // An empty usage or demand box is an interval without a target; an empty factor is no number.
        if ((b->text().isEmpty() && target(b)) || numeric(b)) continue;
        ui::prompts().MsgBox("Be sure to enter a numeric value", ui::mb::Exclamation);
        b->setFocus();
        b->selectAll();
        return false;
    }
    // Zero is refused on the size tab alone; the other methods accept any number in this box.
    if (tabMethod->currentIndex() == 1 && value(txtOldSize) == 0) {
        ui::prompts().MsgBox("The old size can not be zero!", ui::mb::OKOnly);
        return false;
    }
    return true;
}

// The vectors run parallel to rows_, so interval i is found at index i - 1 in each. The fields of
// all three methods are filled, and Method tells which tab was chosen.
tooltrueup::Inputs frmToolTrueup::ReadInputs() const {
    tooltrueup::Inputs in;
    in.IntervalType = intervalType();
    in.Method = tabMethod->currentIndex();
    in.ScaleMethod = cboScaleMethod->currentData().toInt();
    in.OldSize = value(txtOldSize);
    in.MatchUsage = chkMatchUsage->isChecked();
    in.MatchDemand = chkMatchDemand->isChecked();
    in.TrimToZero = chkTrimToZero->isChecked();
    for (const Row& r : rows_) {
        in.Multiplier.push_back(value(r.txtMultiplier));
        in.Offset.push_back(value(r.txtOffset));
        in.NewSize.push_back(value(r.txtNewSize));
        // Usage and demand do not go through value, which would turn an empty box into a target of
        // 0.
        in.Usage.push_back(modNumeric::TextToNumber(r.txtUsage->text().toStdString(), true));
        in.Demand.push_back(modNumeric::TextToNumber(r.txtDemand->text().toStdString(), true));
    }
    return in;
}

void frmToolTrueup::saveSettings() const {
    auto save = [](const char* key, const Variant& v) { modRegistry::SaveRegSetting("", TrueupSection, key, v); };
    save("TrueupInterval", Variant(static_cast<int32_t>(cboTrueupInterval->currentIndex())));
    save("TrimToZero", Variant(chkTrimToZero->isChecked()));
    save("ScaleMethod", Variant(static_cast<int32_t>(cboScaleMethod->currentData().toInt())));
    // The first row stands for all: with multipliers 1.05 and 0.9 in two rows, the next dialog
    // opens with 1.05 in each. std::to_string keeps six decimals, so 1.23456789 is stored as
    // 1.234568.
    if (!rows_.empty()) {
        // "." decimals whatever the locale.
        save("Multiplier", Variant(std::to_string(value(rows_[0].txtMultiplier))));
        save("Offset", Variant(std::to_string(value(rows_[0].txtOffset))));
    }
    save("MatchDemand", Variant(chkMatchDemand->isChecked()));
    save("MatchUsage", Variant(chkMatchUsage->isChecked()));
}

void frmToolTrueup::cmdOK_Click() {
    if (!profile_ || !CheckInputs()) return;
    // The inputs are read before any copy is made, and the calculation works from this fixed set
    // rather than from the boxes.
    const tooltrueup::Inputs in = ReadInputs();
    const bool newProfile = chkNewProfile->isChecked();
    clsLoadshapeRef target = profile_;
    if (newProfile) {
        // If no copy comes back the dialog closes with the profile untouched and the settings
        // unsaved.
        target = modLoadshape::CopyProfile(*profile_, true, false);
        if (!target) {
            ui::Unload(this);
            return;
        }
    } else if (tools::secondset::IsLive(*profile_)) {
        // setLoadshapes already forces the new-profile box for a live profile; this guards the
        // in-place path itself. The dialog stays open here.
        ui::prompts().MsgBox("Live profiles can not be trued up", ui::mb::Exclamation, "Error");
        return;
    }
    // Held in an optional so the progress display can be ended before a message box appears.
    // Leaving the method in another way ends it too.
    std::optional<modMain::ProgressScope> progress(std::in_place, this, "Calculating...");
    const int16_t readDate = target->ReadDate;
    // The calculation has to see the read day that the rows were built for. The target gets its
    // own day back both after success and after a RuntimeError.
    target->ReadDate = static_cast<int16_t>(updnReadDate->value());
    tooltrueup::Outcome out;
    try {
        tooltrueup::Trueup(*target, in, out, [](int32_t i, int32_t n) {
            modMain::ProgressText("Calculating Interval " + std::to_string(i) + " of " + std::to_string(n));
            // Interval 3 of 12 shows as 25 percent.
            modMain::ProgressValue(static_cast<float>(i) / static_cast<float>(n) * 100.0f);
        });
    } catch (const RuntimeError& e) {
        target->ReadDate = readDate;
        progress.reset();
        std::string text = e.Description();
        // The interval label is put in front when error 50000 comes with a failed interval.
        // Intervals count from 1, so 0 means that none was named.
        if (e.Number() == 50000 && out.failedInterval > 0)
            text = modInterval::IntervalLabel(in.IntervalType, target.get(), out.failedInterval, true) + ": " + text;
        ui::prompts().MsgBox(text, ui::mb::Exclamation, "Error");
        // A failed run closes the dialog before the settings are saved, and a new copy is dropped
        // without being added to the document.
        ui::Unload(this);
        return;
    }
    target->ReadDate = readDate;
    saveSettings();
    progress.reset();
    // Intervals without a target do not count as an error. They are listed by label after the
    // progress display is gone, and the result is kept.
    if (!out.unchanged.empty()) {
        std::string list;
        for (int32_t i : out.unchanged) list += modInterval::IntervalLabel(in.IntervalType, target.get(), i, true) + "\r\n";
        ui::prompts().MsgBox("These intervals have no target and were left unchanged:\r\n\r\n" + list,
                             ui::mb::Information, "True-Up Profile");
    }
    // A copy is new to the document and has to be added, while a profile changed in place is
    // already there and its users are told to update.
    if (newProfile)
        modMain::AddProfiles(ProfileSet{target});
    else
        modMain::BroadcastUpdateData(ProfileSet{target}, nullptr, true);
    ui::Unload(this);
}
