// The curtailment view's options: the properties read from and written to the
// pane's controls, where each stored option lives, the pane's layout as the
// choices change, its calendars, its profile lists and its number boxes.
#include "app/curtailment/frmViewCurtailment.h"

#include <QCalendarWidget>
#include <QCheckBox>
#include <QDateTimeEdit>
#include <QFocusEvent>
#include <QInputMethodEvent>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QRadioButton>
#include <QSpinBox>
#include <QTabWidget>
#include <QTextCharFormat>
#include <QTimer>
#include <algorithm>
#include <cmath>
#include <stdexcept>
#include <string>
#include <variant>

#include "app/chart/modElastic.h"
#include "app/charttools/ChartTools.h"
#include "app/core/modCommand.h"
#include "app/core/modFormatting.h"
#include "app/curtailment/CurtailmentOptions.h"
#include "app/curtailment/EditorControls.h"
#include "app/curtailment/SpecificDates.h"
#include "app/curtailment/ViewCommon.h"
#include "app/curtailment/frmViewCurtailmentInternal.h"
#include "app/document/modMain.h"
#include "app/model/clsLoadshape.h"
#include "app/model/modLoadshape.h"
#include "platform/oleaut/OleDate.h"
#include "platform/oleaut/Strings.h"
#include "platform/ui/ListControls.h"
#include "platform/ui/Prompts.h"
#include "platform/ui/SizerContainer.h"
#include "platform/ui/Toolbar.h"
#include "platform/ui/Twips.h"

using namespace curtailment;

namespace {

// The profile's identity string is kept under a role of its own, apart from Qt::UserRole.
constexpr int kGuidRole = Qt::UserRole + 1;

// Chooses the first entry that carries the code. A code no entry carries leaves the list with
// nothing chosen, which Code then reads as 0.
void SetCode(ui::ComboBox* c, int32_t value) {
    int found = -1;
    for (int i = 0; i < c->ListCount() && found < 0; ++i)
        if (c->ItemData(i) == value) found = i;
    c->setListIndex(found);
}

// An end picker at 12:00 AM reads as the end of the day.
double EndTimeOf(const QDateTimeEdit* p) {
    // An event from 6:00 PM to midnight thus runs from 0.75 to 1.0 instead of back to 0. The
    // writer in ViewOptionAccess turns 1.0 into 12:00 AM again, so the value survives being stored
    // and read.
    const double t = TimeOf(p);
    return t == 0 ? 1.0 : t;
}

// The number a box shows, currency included; 0 for an emptied box. A text that
// is no number leaves the value accepted before it in force.
double NumberOf(const QLineEdit* box, double accepted) {
    const std::string text = vbstr::Trim(box->text().toStdString());
    double v = 0;
    if (text.empty()) return 0;
    return ReadText(text, v) ? v : accepted;
}

// A profile's identity in the lists: its GUID (its key when it has none).
std::string Identity(const clsLoadshape& p) { return p.GUID.empty() ? "key:" + p.Key : p.GUID; }

}  // namespace

// ---- options ----------------------------------------------------------------------------

int32_t frmViewCurtailment::ForecastingMethod() const {
    // The page index is itself the method's code; an index outside 1 to 4, such as the -1 of a tab
    // widget without pages, reads as 0.
    const int page = tabForecastingMethod->currentIndex();
    return page >= 1 && page <= 4 ? page : 0;
}
void frmViewCurtailment::setForecastingMethod(int32_t value) {
    tabForecastingMethod->setCurrentIndex(value >= 0 && value <= 4 ? value : 0);
}
int32_t frmViewCurtailment::AnalysisMethod() const {
    // Under fmNYISO the list's choice is passed over but not changed, so it counts again once
    // another method is chosen. The setter writes the list all the same, so a value set meanwhile
    // is not what this returns.
    return ForecastingMethod() == fmNYISO ? 0 : Code(cboAnalysisMethod);
}
void frmViewCurtailment::setAnalysisMethod(int32_t value) { SetCode(cboAnalysisMethod, value); }
double frmViewCurtailment::CurtailmentDate() const { return std::floor(PickerValue(dtpCurtailmentDate)); }

BaselineOptions frmViewCurtailment::Options() const {
    BaselineOptions o;
    const std::vector<OptionSpec>& specs = StoredOptions();
    // access_ runs parallel to the options table, so one index serves both. Rows whose Field is
    // monostate have no place in BaselineOptions and are skipped.
    for (size_t i = 0; i < specs.size(); ++i)
        if (!std::holds_alternative<std::monostate>(specs[i].Field)) SetField(o, specs[i], access_[i].get());
    o.SpecificDates = SpecificDates::Shared().Dates();
    o.FlatAverageIntervals = updnFlatAverageIntervals->value();
    o.FlatAverageValue = FlatAverageValue();
    // Must follow the loop, which could otherwise put a stored true-up method back.
    if (o.ForecastingMethod == fmNYISO) o.TrueupMethod = 0;
    return o;
}

// Finds the row by the text of its key, so a copy of a table row serves as well as the row itself.
// The answer refers into access_ and holds only while that vector is left alone; a key the table
// lacks throws.
const OptionAccess& frmViewCurtailment::StoredOptionAccess(const OptionSpec& Spec) const {
    const std::vector<OptionSpec>& specs = StoredOptions();
    for (size_t i = 0; i < specs.size(); ++i)
        if (std::string(specs[i].Key) == Spec.Key) return access_[i];
    throw std::out_of_range(std::string("no curtailment option ") + Spec.Key);
}

EventPeriod frmViewCurtailment::Period() const {
    const clsLoadshapeRef selected = modMain::SelectedProfile();
    // With no profile selected a sample rate of 3600 stands in, so that a period can still be
    // made.
    const int32_t points = PointsPerDay(selected ? selected->SampleRate() : 3600, AnalysisMethod());
    return MakePeriod(CurtailmentDate(), TimeOf(dtpCurtailmentTime[0]), TimeOf(dtpCurtailmentTime[1]), points);
}

bool frmViewCurtailment::ShowDates() const { return modElastic::IsPaneVisible(*vsTop, 1, 0); }
void frmViewCurtailment::setShowDates(bool show) {
    SwitchPane(*vsTop, 1, 0, datesShare_, show);
    SetPaneSwitch(*tbToolbar, "SHOWDATES", show, "Curtailment Dates");
}
bool frmViewCurtailment::ShowOptions() const { return modElastic::IsPaneVisible(*vsMain, 0, 1); }
void frmViewCurtailment::setShowOptions(bool show) {
    // 3435 twips, asked afresh each time; more where the desktop's font needs it.
    const int needed = tabSettings->minimumSizeHint().height();
    // The larger of the two wins: a hint of 3750 twips gives 3750, one of 3000 gives 3435. The
    // height is a local, so unlike datesShare_ it is not remembered between calls.
    float height = std::max(3435.0f, static_cast<float>(ui::TwipsFromPixels(needed)));
    SwitchPane(*vsMain, 0, 1, height, show);
    SetPaneSwitch(*tbToolbar, "SHOWOPTIONS", show, "Curtailment Options");
}

double frmViewCurtailment::EnergyIncentive() const { return NumberOf(txtIncentive[0], acceptedEnergy_); }
void frmViewCurtailment::setEnergyIncentive(double value) {
    txtIncentive[0]->setText(QString::fromStdString(modFormatting::FormatCurrencyText(Variant(value), 2)));
    // The accepted value is read back from the formatted text, so it equals what the box shows:
    // 12.3 is written with two decimals and read as 12.3, while digits beyond the second are gone
    // from both.
    acceptedEnergy_ = EnergyIncentive();
}
double frmViewCurtailment::DemandIncentive() const { return NumberOf(txtIncentive[1], acceptedDemand_); }
void frmViewCurtailment::setDemandIncentive(double value) {
    txtIncentive[1]->setText(QString::fromStdString(modFormatting::FormatCurrencyText(Variant(value), 2)));
    acceptedDemand_ = DemandIncentive();
}
double frmViewCurtailment::FlatAverageValue() const { return NumberOf(txtFlatAverageValue, acceptedFlat_); }
void frmViewCurtailment::setFlatAverageValue(double value) {
    txtFlatAverageValue->setText(QString::fromStdString(modFormatting::FormatNumberText(Variant(value), 0, -2, -2, -1)));
    // Read back as for the incentives, but the text has no decimals, so a fraction given here does
    // not survive in the option.
    acceptedFlat_ = FlatAverageValue();
}

// Everything is worked out from the present state of the controls, so the order in which options
// changed does not matter. Controls that belong to another choice are hidden or disabled; their
// values are left alone.
void frmViewCurtailment::UpdateLayout() {
    const int32_t m = Code(cboAveragingMethod), t = Code(cboAverageDayTimeMethod);
    const bool ranked = m == 2 || m == 3;
    // Averaging code 1 shows just the two times with their labels; 2 and 3 show the day count, the
    // limit and the day-selection controls, and differ in which method list appears; other codes
    // keep the day count alone.
    updnAverageDays->setVisible(m != 1);
    updnAverageLimit->setVisible(ranked);
    lblOfThePrior->setVisible(ranked);
    for (QWidget* w : std::initializer_list<QWidget*>{dtpAverageTime[0], dtpAverageTime[1], lblFrom, lblAverageTimeTo})
        w->setVisible(m == 1);
    cboSimilarDayMethod->setVisible(m == 2);
    cboHighestDayMethod->setVisible(m == 3);
    for (QWidget* w : std::initializer_list<QWidget*>{cboAverageDayProfile, cboAverageDayTimeMethod, lblBasedOn, lblOf,
                                                      lblDuring})
        w->setVisible(ranked);
    // The times need both a ranked method and time method 0. Code also answers 0 for a list with
    // nothing chosen, so they show then too.
    for (QWidget* w : std::initializer_list<QWidget*>{dtpAverageDayTime[0], dtpAverageDayTime[1], lblAverageDayTimeTo})
        w->setVisible(ranked && t == 0);
    const bool trueup = chkTrueupForecast->isChecked();
    for (QWidget* w : {static_cast<QWidget*>(cboTrueupMethod), static_cast<QWidget*>(cboTrueupTimeMethod),
                       static_cast<QWidget*>(dtpTrueupTime[0]), static_cast<QWidget*>(dtpTrueupTime[1])})
        w->setEnabled(trueup);
    // Two separate rules meet on these pickers: the check box above enables them, the time method
    // here shows them. They can therefore be visible and disabled at once.
    for (QWidget* w : std::initializer_list<QWidget*>{dtpTrueupTime[0], dtpTrueupTime[1], lblTrueupTimeTo})
        w->setVisible(Code(cboTrueupTimeMethod) == 0);
    updnErrorCorrection->setEnabled(chkErrorCorrect->isChecked());
    // One input at a time is live: the times for button 0, the interval count for 1, the typed
    // value for 2.
    const int32_t f = Index(optFlatAverageMethod);
    dtpFlatAverageTime[0]->setEnabled(f == 0);
    dtpFlatAverageTime[1]->setEnabled(f == 0);
    updnFlatAverageIntervals->setEnabled(f == 1);
    txtFlatAverageValue->setEnabled(f == 2);
    const bool fixed = Index(optIncentiveType) == 0;
    txtIncentive[0]->setEnabled(fixed);
    txtIncentive[1]->setEnabled(fixed);
    cboIncentiveProfile->setEnabled(!fixed);
    const bool dayAhead = Index(optNYISOCustomerClass) == 1;
    optNYISOReductionMethod[1]->setEnabled(!dayAhead);
    optNYISOReductionMethod[2]->setEnabled(!dayAhead);
    // Reduction 0 disables all three metering buttons, 1 enables the first two, and 2 enables all
    // three. The generation profile is open for reduction 1 whatever the metering, but for
    // reduction 2 only with metering button 0.
    const int32_t r = Index(optNYISOReductionMethod), g = Index(optNYISOMeteringMethod);
    optNYISOMeteringMethod[0]->setEnabled(r != 0);
    optNYISOMeteringMethod[1]->setEnabled(r != 0);
    optNYISOMeteringMethod[2]->setEnabled(r == 2);
    cboNYISOGenerationProfile->setEnabled(r == 1 || (r == 2 && g == 0));
    chkNYISOWeatherTrueup->setEnabled(r != 1);
    // Goes with AnalysisMethod and Options, which under this method answer 0 for the analysis and
    // the true-up whatever the controls hold.
    const bool nyiso = ForecastingMethod() == fmNYISO;
    tabSettings->setTabEnabled(1, !nyiso);
    tabSettings->setTabEnabled(2, !nyiso);
}

void frmViewCurtailment::OptionChanged(bool Spinner) {
    // Controls filled by code under busy_ start no calculation of their own.
    if (busy_) return;
    // Armed ahead of the spinner's return, so the delayed calculation may show the rate message as
    // well.
    rateCheckArmed_ = true;
    if (Spinner) {
        // Starting a running timer begins its wait anew: steps at 0, 0.4 and 0.8 seconds lead to
        // one timeout at 1.8 seconds.
        tmrCalculate->start(1000);
        return;
    }
    Recalculate();
}

// ---- stored options ---------------------------------------------------------------------

namespace curtailment {

// Where each stored option lives in the view: the control its row names, read
// and written by the control's kind, or one of the view's own properties.
OptionAccess ViewOptionAccess(frmViewCurtailment& f, const OptionSpec& spec) {
    // The view's own properties are matched by key first, then the named control by its kind, and
    // last a group of radio buttons. Controls are looked up by object name, so they must exist
    // before this is called. The accessors hold a reference to the view or bare pointers to its
    // controls and must not outlive them.
    const std::string key = spec.Key;
    const auto own = [&f](auto get, auto set) {
        // Stored options travel as double; the writer casts to the getter's own type, so 1.0
        // becomes true for ShowDates and code 1 for AnalysisMethod.
        return OptionAccess{[&f, get] { return static_cast<double>((f.*get)()); },
                            [&f, set](double v) { (f.*set)(static_cast<decltype((f.*get)())>(v)); }};
    };
    if (key == "AnalysisMethod")
        return own(&frmViewCurtailment::AnalysisMethod, &frmViewCurtailment::setAnalysisMethod);
    if (key == "ForecastingMethod")
        return own(&frmViewCurtailment::ForecastingMethod, &frmViewCurtailment::setForecastingMethod);
    if (key == "DemandIncentive")
        return own(&frmViewCurtailment::DemandIncentive, &frmViewCurtailment::setDemandIncentive);
    if (key == "EnergyIncentive")
        return own(&frmViewCurtailment::EnergyIncentive, &frmViewCurtailment::setEnergyIncentive);
    if (key == "ShowDates") return own(&frmViewCurtailment::ShowDates, &frmViewCurtailment::setShowDates);
    if (key == "ShowOptions") return own(&frmViewCurtailment::ShowOptions, &frmViewCurtailment::setShowOptions);
    // Read in a step of its own, after the list is filled.
    if (key == "CurtailmentDate") return {[&f] { return f.CurtailmentDate(); }, [](double) {}};
    // This calendar deals in QDate, so the day is taken apart and rebuilt as a date number in both
    // directions.
    if (key == "SpecificDate")
        return {[&f] {
                    const QDate d = f.mvwSpecificDate->selectedDate();
                    return oledate::DateSerial(d.year(), d.month(), d.day());
                },
                [&f](double d) {
                    f.mvwSpecificDate->setSelectedDate(QDate(oledate::Year(d), oledate::Month(d), oledate::Day(d)));
                }};
    const QString name = spec.Control ? spec.Control : "";
    // An empty name must not reach findChild, which could answer with an unrelated widget.
    QWidget* control = name.isEmpty() ? nullptr : f.findChild<QWidget*>(name);
    // qobject_cast gives null for a missing control as for one of another kind, so each test that
    // fails falls through to the next.
    if (auto* c = qobject_cast<ui::ComboBox*>(control))
        return {[c] { return static_cast<double>(Code(c)); }, [c](double v) { SetCode(c, static_cast<int32_t>(v)); }};
    if (auto* c = qobject_cast<QCheckBox*>(control))
        return {[c] { return c->isChecked() ? 1.0 : 0.0; }, [c](double v) { c->setChecked(v != 0); }};
    if (auto* s = qobject_cast<QSpinBox*>(control))
        return {[s] { return static_cast<double>(s->value()); }, [s](double v) { s->setValue(static_cast<int>(v)); }};
    // A picker's day, or its time of day (an end at 12:00 AM reads as the end of the day).
    if (auto* p = qobject_cast<QDateTimeEdit*>(control)) {
        if (spec.Kind == OptionKind::Date)
            return {[p] { return std::floor(PickerValue(p)); }, [p](double v) { SetPickerValue(p, std::floor(v)); }};
        // The writer puts 1.0 on the picker as 12:00 AM, because a time of day has no 24:00; for
        // an EndTime row the reader makes it 1.0 again.
        return {[p, kind = spec.Kind] { return kind == OptionKind::EndTime ? EndTimeOf(p) : TimeOf(p); },
                [p](double v) { SetPickerValue(p, v >= 1.0 ? 0.0 : v); }};
    }
    // An option group: the index of the first button chosen, 0 when none is.
    std::vector<QRadioButton*> group;
    // Buttons are named with the group's name, an underscore and a number from 0. The search stops
    // at the first number not found, so a gap would cut off the buttons behind it.
    const auto button = [&](size_t i) { return f.findChild<QRadioButton*>(QString("%1_%2").arg(name).arg(i)); };
    while (QRadioButton* b = name.isEmpty() ? nullptr : button(group.size())) group.push_back(b);
    if (!group.empty())
        return {[group] {
                    for (size_t i = 0; i < group.size(); ++i)
                        if (group[i]->isChecked()) return static_cast<double>(i);
                    return 0.0;
                },
                [group](double v) {
                    // A value outside the group, such as 3 for three buttons, leaves the present
                    // choice standing.
                    if (v >= 0 && v < static_cast<double>(group.size()))
                        group[static_cast<size_t>(v)]->setChecked(true);
                }};
    // A table row that matches nothing fails here, when its accessor is made, and not later when
    // the option is first read or written.
    throw std::logic_error("the curtailment view holds no option " + key);
}

}  // namespace curtailment

// ---- the pane's calendars ----------------------------------------------------------------

void frmViewCurtailment::cmdEditHolidays_Click() {
    // Recalculates only when EditHolidays answers true, and directly rather than through
    // OptionChanged, so the rate message is not armed again.
    if (EditHolidays()) Recalculate();
}

void frmViewCurtailment::MarkSpecificDates() {
    // A null date clears the formats of all days at once; without this, days taken off the list
    // would stay bold.
    mvwSpecificDate->setDateTextFormat(QDate(), QTextCharFormat());
    QTextCharFormat bold;
    bold.setFontWeight(QFont::Bold);
    for (double d : SpecificDates::Shared().Dates())
        mvwSpecificDate->setDateTextFormat(QDate(oledate::Year(d), oledate::Month(d), oledate::Day(d)), bold);
    lblSpecificDays->setText(QString::number(SpecificDates::Shared().Dates().size()));
}

void frmViewCurtailment::mvwSpecificDate_DblClick(double Date) {
    // The shared list is changed in place, and Options reads the same list, so the calculation
    // started below already sees the new day.
    SpecificDates::Shared().Toggle(Date);
    MarkSpecificDates();
    OptionChanged();
}

void frmViewCurtailment::cmdClearSpecificDates_Click() {
    SpecificDates::Shared().Clear();
    MarkSpecificDates();
    OptionChanged();
}

// ---- profile lists ----------------------------------------------------------------------

// The lists hold profile GUIDs, so a removal never shifts an entry onto another profile.
void frmViewCurtailment::FillProfileLists() {
    const bool was = busy_;
    busy_ = true;
    for (ui::ComboBox* c : {cboAverageDayProfile, cboForecastProfile, cboNYISOGenerationProfile, cboIncentiveProfile}) {
        // Read before Clear, which discards the entries together with their identities.
        const QString chosen = c->currentIndex() >= 0 ? c->itemData(c->currentIndex(), kGuidRole).toString() : "";
        c->Clear();
        // This entry gets no identity, so ListProfile falls through to the selected profile for
        // it.
        if (c == cboForecastProfile) c->AddItem("the selected load profile");
        for (const auto& p : modMain::Document().Profiles) {
            c->AddItem(modLoadshape::ProfileLabel(*p, true));
            c->QComboBox::setItemData(c->NewIndex(), QString::fromStdString(Identity(*p)), kGuidRole);
        }
        // A chosen profile that has left the document is not found and leaves the list without a
        // choice; ListProfile then answers with the selected profile.
        const int keep = chosen.isEmpty() ? -1 : c->findData(chosen, kGuidRole);
        c->setCurrentIndex(keep);
    }
    busy_ = was;
    UpdateProfileChoices();
}

// Returns a bare pointer that does not keep the profile alive, so it should not be held across a
// removal. It is null when the list names no profile and none is selected.
clsLoadshape* frmViewCurtailment::ListProfile(const ui::ComboBox& List) const {
    const int i = List.currentIndex();
    const std::string guid = i >= 0 ? List.itemData(i, kGuidRole).toString().toStdString() : "";
    if (!guid.empty())
        for (const auto& p : modMain::Document().Profiles)
            if (Identity(*p) == guid) return p.get();
    return modMain::SelectedProfile().get();
}

void frmViewCurtailment::UpdateProfileChoices() {
    const clsLoadshapeRef selected = modMain::SelectedProfile();
    if (!selected) return;
    const bool was = busy_;
    busy_ = true;
    // A list moves along only if it stood on the profile selected before. With A remembered, one
    // list on A and one on B, selecting C moves the first to C and leaves the second on B. On the
    // first call nothing is remembered and all four take the selected profile.
    for (ui::ComboBox* c : {cboAverageDayProfile, cboForecastProfile, cboIncentiveProfile, cboNYISOGenerationProfile}) {
        const clsLoadshape* current = ListProfile(*c);
        if (rememberedGUID_.empty() || (current && Identity(*current) == rememberedGUID_))
            c->setCurrentIndex(c->findData(QString::fromStdString(Identity(*selected)), kGuidRole));
    }
    // Replaced only after the loop, which still needs the earlier profile's identity for its
    // comparison.
    rememberedGUID_ = Identity(*selected);
    busy_ = was;
}

// ---- number boxes -----------------------------------------------------------------------

// A refused key is said beneath the results as well as by the beep.
int frmViewCurtailment::txtNumber_KeyPress(int KeyAscii) {
    const int key = charttools::NumericKey(KeyAscii, true);
    if (!key) {
        ui::prompts().Beep();
        lblNotes->setText("\"" + QString(QChar(KeyAscii)) +
                          "\" cannot be typed here: a number box takes digits, a sign and a decimal point.");
        lblNotes->setVisible(true);
    }
    // A 0 makes eventFilter swallow the key, so the character never reaches the box.
    return key;
}

void frmViewCurtailment::txtNumber_LostFocus(QLineEdit* Box) {
    const bool energy = Box == txtIncentive[0], demand = Box == txtIncentive[1];
    if (!energy && !demand && Box != txtFlatAverageValue) return;
    const std::string text = vbstr::Trim(Box->text().toStdString());
    double value = 0;  // an emptied box is 0
    const bool read = text.empty() || ReadText(text, value);
    // Only a text that is neither empty nor a number gets here; the value is then the one read
    // back when this box was last written.
    if (!read) value = energy ? acceptedEnergy_ : demand ? acceptedDemand_ : acceptedFlat_;
    // Writing the option reformats the text; a changed text recalculates.
    if (energy)
        setEnergyIncentive(value);
    else if (demand)
        setDemandIncentive(value);
    else
        setFlatAverageValue(value);
    // The message comes after the box has been rewritten, so the refused text is already gone
    // while it is shown. The text quoted is the copy taken at the start.
    if (!read)
        ui::prompts().MsgBox("\"" + text + "\" is not a number. The earlier value is kept.",
                             ui::mb::OKOnly | ui::mb::Exclamation);
}

// Returning true swallows an event, so a refused character never arrives. Events of other widgets
// go straight to the base class.
bool frmViewCurtailment::eventFilter(QObject* watched, QEvent* event) {
    auto* box = qobject_cast<QLineEdit*>(watched);
    if (box && (box == txtFlatAverageValue || box == txtIncentive[0] || box == txtIncentive[1])) {
        if (event->type() == QEvent::KeyPress) {
            const auto* k = static_cast<QKeyEvent*>(event);
            const QString t = k->text();
            // Editing and moving keys and shortcuts pass; typed characters are filtered.
            if (t.size() == 1 && t[0].isPrint() && !(k->modifiers() & (Qt::ControlModifier | Qt::AltModifier))) {
                // Starts as refused: if the command ends without giving an answer, the key is
                // dropped.
                int kept = 0;
                modCommand::Run("frmViewCurtailment.txtNumber_KeyPress",
                                [&] { kept = txtNumber_KeyPress(t[0].unicode()); });
                return kept == 0;
            }
        } else if (event->type() == QEvent::InputMethod) {
            // Characters composed by an input method pass the same filter as typed keys.
            const QString t = static_cast<QInputMethodEvent*>(event)->commitString();
            // A composed text is taken or refused as a whole: for \"12a\" nothing enters the box,
            // and only the first bad character, the a, is reported.
            bool refused = false;
            modCommand::Run("frmViewCurtailment.txtNumber_KeyPress", [&] {
                for (const QChar c : t)
                    if (!refused && charttools::NumericKey(c.unicode(), true) == 0) {
                        refused = true;
                        txtNumber_KeyPress(c.unicode());
                    }
            });
            if (refused) return true;
        } else if (event->type() == QEvent::FocusOut) {
            // The box's own context menu or another window taking the focus do not leave the box.
            const Qt::FocusReason reason = static_cast<QFocusEvent*>(event)->reason();
            if (reason == Qt::PopupFocusReason || reason == Qt::ActiveWindowFocusReason)
                return ui::Form::eventFilter(watched, event);
            modCommand::Run("frmViewCurtailment.txtNumber_LostFocus", [&] { txtNumber_LostFocus(box); });
        }
    }
    // Also reached after txtNumber_LostFocus, so the box still receives its own focus event and
    // can finish leaving.
    return ui::Form::eventFilter(watched, event);
}
