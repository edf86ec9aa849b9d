/*
 * Runs the forecast dialog: it gathers the averaging, flat demand, true-up and exclusion choices,
 * passes them to forecast::Run and adds the result as a new profile. Form_Load fills the controls
 * from the stored settings through one table of rows, and Form_Unload writes them back through the
 * same table. UpdateControls then shows or enables the controls that suit the current choices. The
 * marked dates live in a list shared with other code and are written as soon as they change, not
 * on OK. OK_Click takes a snapshot of the controls and calculates from that.
 */
#include "app/curtailment/SpecificDates.h"
#include "app/chart/modFormSize.h"
#include "app/document/FormRegistry.h"
#include "app/model/AnalysisSettings.h"
#include "app/tools/frmToolForecast.h"

#include <algorithm>
#include <cmath>

#include <QButtonGroup>
#include <QCalendarWidget>
#include <QCheckBox>
#include <QComboBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QSpinBox>
#include <QTabWidget>
#include <QTextCharFormat>
#include <QTimeEdit>
#include <QVBoxLayout>

#include "app/charttools/ChartDialog.h"
#include "app/charttools/ChartTools.h"
#include "app/core/AppCalendar.h"
#include "app/core/SettingsTable.h"
#include "app/core/modCommand.h"
#include "app/core/modDate.h"
#include "app/core/modFormatting.h"
#include "app/core/modRegistry.h"
#include "app/document/modMain.h"
#include "app/model/clsLoadshape.h"
#include "app/model/modLoadshape.h"
#include "app/tools/ToolsFirstSetCommon.h"
#include "app/tools/ToolsSecondSet.h"
#include "platform/oleaut/OleDate.h"
#include "platform/oleaut/RuntimeError.h"
#include "platform/ui/Prompts.h"

namespace {

// Shared by the settings table and the comparison profile's GUID, which is read and saved
// separately.
const char* const kSection = "ForecastSettings";


QTimeEdit* hourPicker(QWidget* parent) {
    auto* t = new QTimeEdit(parent);
    t->setDisplayFormat("h AP");
    return t;
}

// Gives the time as a fraction of a day, so 6 PM is 64800 / 86400 = 0.75. A picker cannot show
// 24:00, so 12 AM in an end picker is read as 1.0, the end of the day; otherwise a range from 12
// AM to 12 AM would be empty instead of a full day.
double TimeOf(const QTimeEdit* t, bool end) {
    const double v = QTime(0, 0).secsTo(t->time()) / 86400.0;
    return end && v == 0 ? 1.0 : v;
}
// Whole days are dropped, so 1.0 shows as 12 AM and TimeOf turns it back into 1.0 for an end
// picker. The remainder after rounding is needed because a fraction just under 1 can round up to
// 86400 seconds, which is not a time of day.
void SetTime(QTimeEdit* t, double v) {
    const long s = std::lround((v - std::floor(v)) * 86400.0) % 86400;
    t->setTime(QTime(0, 0).addSecs(static_cast<int>(s)));
}

// Stored as "hh:mm:ss"; an end picker at 12 AM is "24:00:00".
void TimeRow(settingstable::Table& t, const char* key, bool end, QTimeEdit* e) {
    t.Text(key, end ? "24:00:00" : "00:00:00", [e, end] { return modDate::StoredTime(TimeOf(e, end)); },
           [e](const std::string& s) {
               double x = 0;
               // Text that cannot be read leaves the picker at the time it already has.
               if (modDate::ReadStoredTime(s, x, modDate::BadIsoTime::Fails)) SetTime(e, x);
           });
}
void BoolRow(settingstable::Table& t, const char* key, bool def, QCheckBox* box) {
    t.Bool(key, def, [box] { return box->isChecked(); }, [box](bool v) { box->setChecked(v); });
}

}  // namespace

namespace forecastdates {
// Reloads before reading, so marks changed elsewhere since the last call are included.
std::vector<double> Read() {
    curtailment::SpecificDates& shared = curtailment::SpecificDates::Shared();
    shared.Reload();
    return shared.Dates();
}
void Write(const std::vector<double>& dates) { curtailment::SpecificDates::Shared().Set(dates); }
}  // namespace forecastdates

// Builds the three pages, the shared options and the buttons first and connects the signals last.
// The handlers read controls from several pages, so they must not run while some of those pointers
// are still unset.
frmToolForecast::frmToolForecast() {
    setObjectName("frmToolForecast");
    auto* layout = new QVBoxLayout(this);
    tabForecastingMethod = new QTabWidget(this);
    layout->addWidget(tabForecastingMethod);
    // The position of an item is what gets stored and passed to the forecast, so reordering a list
    // changes the meaning of saved settings. UpdateControls also tests these positions directly.
    auto combo = [](QWidget* parent, std::initializer_list<const char*> items) {
        auto* c = new QComboBox(parent);
        for (const char* t : items) c->addItem(t);
        return c;
    };
    auto spin = [](QWidget* parent, int lo, int hi, int value) {
        auto* s = new QSpinBox(parent);
        // The range goes first because a new spin box is limited to 0 to 99 and would cut a larger
        // starting value.
        s->setRange(lo, hi);
        s->setValue(value);
        return s;
    };

    // Created without a parent; addTab below hands ownership to the tab widget. The order of the
    // addTab calls fixes the method numbers: 0 for N-day, 1 for specific days, 2 for flat.
    auto* nday = new QWidget;
    auto* ng = new QGridLayout(nday);
    auto* intro = new QLabel("This will calculate a customized average daily load profile for each day of the forecast "
                             "using the following options to determine the days to average:",
                             nday);
    intro->setWordWrap(true);
    ng->addWidget(intro, 0, 0, 1, 4);
    cboAveragingMethod = combo(nday, {"all the", "the previous", "the most similar"});
    updnAverageDays = spin(nday, 1, 28, 10);
    updnAverageLimit = spin(nday, 1, 365, 30);
    cboAverageDayType = combo(nday, {"days", "weekdays/weekends", "same days"});
    cboSimilarDayMethod = combo(nday, {"days with the closest average value", "days with the least RMS difference"});
    cboAverageDayTimeMethod = combo(nday, {"the hours of", "the entire day"});
    dtpAverageDayTime[0] = hourPicker(nday);
    dtpAverageDayTime[1] = hourPicker(nday);
    // Left empty here; setLoadshapes fills it once the profiles are known.
    cboAverageDayProfile = new QComboBox(nday);
    // The page reads as one sentence; UpdateControls shows the parts the chosen method uses.
    auto label = [nday](const char* text) { return new QLabel(text, nday); };
    auto line = [&ng](int row, std::initializer_list<QWidget*> parts) {
        auto* l = new QHBoxLayout;
        for (QWidget* w : parts) l->addWidget(w);
        l->addStretch();
        ng->addLayout(l, row, 0, 1, 4);
    };
    lblOfThePrior_ = label("of the prior");
    lblEntireProfile_ = label("of the entire profile.");
    lblBasedOn_ = label("based on");
    lblForecastDay_ = label("to the forecast day");
    lblDuring_ = label("during");
    lblAverageDayTo_ = label("to");
    lblUsing_ = label("using");
    lblForComparison_ = label("for comparison.");
    line(1, {label("Average"), cboAveragingMethod, updnAverageDays, lblOfThePrior_, updnAverageLimit, cboAverageDayType,
             lblEntireProfile_});
    line(2, {lblBasedOn_, cboSimilarDayMethod, lblForecastDay_});
    line(3, {lblDuring_, cboAverageDayTimeMethod, dtpAverageDayTime[0], lblAverageDayTo_, dtpAverageDayTime[1]});
    line(4, {lblUsing_, cboAverageDayProfile, lblForComparison_});
    ng->setRowStretch(5, 1);
    tabForecastingMethod->addTab(nday, "N-Day Average");

    auto* specific = new QWidget;
    auto* sg = new QVBoxLayout(specific);
    mvwSpecificDate = new QCalendarWidget(specific);
    mvwSpecificDate->setToolTip("Double Click to Set/Unset");
    sg->addWidget(mvwSpecificDate);
    auto* srow = new QHBoxLayout;
    srow->addWidget(new QLabel("Num. Days Selected:", specific));
    lblSpecificDays = new QLabel("0", specific);
    srow->addWidget(lblSpecificDays);
    cmdClearSpecificDates = new QPushButton("Clear All", specific);
    srow->addWidget(cmdClearSpecificDates);
    sg->addLayout(srow);
    auto* sintro = new QLabel("This will calculate a single average day profile to be used for each day of the forecast. "
                              "Select one or more days to average. Double click to mark or unmark a particular day. "
                              "Marked days are shown in bold.",
                              specific);
    sintro->setWordWrap(true);
    sg->addWidget(sintro);
    tabForecastingMethod->addTab(specific, "Specific Day Average");

    auto* flat = new QWidget;
    auto* fg = new QGridLayout(flat);
    auto* fintro = new QLabel("This will calculate a flat demand forecast for each day based upon the average demand "
                              "value determined using the options below:",
                              flat);
    fintro->setWordWrap(true);
    fg->addWidget(fintro, 0, 0, 1, 4);
    // The group makes the three buttons exclusive and reports their changes through one signal,
    // with ids that match the array positions.
    auto* flatGroup = new QButtonGroup(this);
    optFlatAverageMethod[0] = new QRadioButton("Average the actual load from", flat);
    optFlatAverageMethod[1] = new QRadioButton("Use the average demand from the previous", flat);
    optFlatAverageMethod[2] = new QRadioButton("Use the following demand", flat);
    for (int i = 0; i < 3; ++i) flatGroup->addButton(optFlatAverageMethod[i], i);
    optFlatAverageMethod[0]->setChecked(true);
    dtpFlatAverageTime[0] = hourPicker(flat);
    dtpFlatAverageTime[1] = hourPicker(flat);
    updnFlatAverageDays = spin(flat, 1, 28, 1);
    txtFlatDemandValue = new QLineEdit("0", flat);
    fg->addWidget(optFlatAverageMethod[0], 1, 0);
    fg->addWidget(dtpFlatAverageTime[0], 1, 1);
    fg->addWidget(new QLabel("to", flat), 1, 2);
    fg->addWidget(dtpFlatAverageTime[1], 1, 3);
    fg->addWidget(optFlatAverageMethod[1], 2, 0);
    fg->addWidget(updnFlatAverageDays, 2, 1);
    fg->addWidget(new QLabel("day(s)", flat), 2, 2);
    fg->addWidget(optFlatAverageMethod[2], 3, 0);
    fg->addWidget(txtFlatDemandValue, 3, 1);
    fg->addWidget(new QLabel("kW", flat), 3, 2);
    tabForecastingMethod->addTab(flat, "Flat Average");

    auto* fra = new QGroupBox("Options", this);
    auto* tg = new QGridLayout(fra);
    chkTrueupForecast = new QCheckBox("True-up the forecast by", fra);
    cboTrueupMethod = combo(fra, {"performing a ratio adjustment", "adding a constant offset"});
    dtpTrueupTime[0] = hourPicker(fra);
    dtpTrueupTime[1] = hourPicker(fra);
    chkExcludeHolidays = new QCheckBox("Exclude &holidays from averages", fra);
    chkExcludeCurtailmentDays = new QCheckBox("Exclude &curtailment days from averages", fra);
    chkExcludeHolidays->setChecked(true);
    chkExcludeCurtailmentDays->setChecked(true);
    cmdEditHolidays = new QPushButton("&Edit Holidays...", fra);
    cmdEditCurtailments = new QPushButton("Edit Curtailments...", fra);
    // The editors are there when their folder registered them.
    cmdEditHolidays->setEnabled(formreg::Dialogs().Find("frmEditHolidays") != nullptr);
    cmdEditCurtailments->setEnabled(formreg::Dialogs().Find("frmEditCurtailments") != nullptr);
    connect(cmdEditHolidays, &QPushButton::clicked, this,
            [] { modCommand::Run("frmToolForecast.cmdEditHolidays_Click", [] { formreg::ShowDialog("frmEditHolidays"); }); });
    connect(cmdEditCurtailments, &QPushButton::clicked, this, [] {
        modCommand::Run("frmToolForecast.cmdEditCurtailments_Click",
                        [] { formreg::ShowDialog("frmEditCurtailments"); });
    });
    tg->addWidget(chkTrueupForecast, 0, 0);
    tg->addWidget(cboTrueupMethod, 0, 1, 1, 3);
    tg->addWidget(new QLabel("equal to the difference between the average of the forecasted and actual loads", fra),
                  1, 0, 1, 4);
    tg->addWidget(new QLabel("between the hours of", fra), 2, 0);
    tg->addWidget(dtpTrueupTime[0], 2, 1);
    tg->addWidget(new QLabel("to", fra), 2, 2);
    tg->addWidget(dtpTrueupTime[1], 2, 3);
    tg->addWidget(chkExcludeHolidays, 3, 0, 1, 2);
    tg->addWidget(cmdEditHolidays, 3, 2, 1, 2);
    tg->addWidget(chkExcludeCurtailmentDays, 4, 0, 1, 2);
    tg->addWidget(cmdEditCurtailments, 4, 2, 1, 2);
    layout->addWidget(fra);
    auto* buttons = new QHBoxLayout;
    chkNewProfile = new QCheckBox("Save the results to a new profile", this);
    // Fixed on: OK_Click puts its result in a copy and never changes the source profile.
    chkNewProfile->setChecked(true);
    chkNewProfile->setEnabled(false);
    buttons->addWidget(chkNewProfile);
    tools::secondset::AddOkCancel(this, buttons, cmdOK, cmdCancel);
    layout->addLayout(buttons);

    auto update = [this] { UpdateControls(); };
    connect(cboAveragingMethod, qOverload<int>(&QComboBox::currentIndexChanged), this, update);
    connect(cboAverageDayTimeMethod, qOverload<int>(&QComboBox::currentIndexChanged), this, update);
    connect(chkTrueupForecast, &QCheckBox::toggled, this, update);
    // Switching buttons raises this twice, once for the button going off and once for the one
    // coming on. That does no harm, since UpdateControls works everything out again from the
    // current state.
    connect(flatGroup, &QButtonGroup::idToggled, this, update);
    connect(tabForecastingMethod, &QTabWidget::currentChanged, this, [this](int page) {
        modCommand::Run("frmToolForecast.tabForecastingMethod_Click", [this, page] {
            // The height follows the page; the width stays.
            static const double heights[] = {5850, 6090, 5490};
            if (page >= 0 && page < 3) modForm::AnimateFormSize(*this, Width(), heights[page], true);
            UpdateControls();
        });
    });
    // Qt raises this on a double click and also on Enter, so the keyboard can mark a day too. The
    // date is passed on as midnight, without a time part.
    connect(mvwSpecificDate, &QCalendarWidget::activated, this, [this](QDate d) {
        modCommand::Run("frmToolForecast.mvwSpecificDate_DateDblClick",
                        [&] { ToggleSpecificDate(charttools::FromQDateTime(QDateTime(d, QTime(0, 0)))); });
    });
    connect(cmdClearSpecificDates, &QPushButton::clicked, this, [this] {
        modCommand::Run("frmToolForecast.cmdClearSpecificDates_Click", [&] {
            // The shared list is emptied at once, so cancelling the dialog afterwards does not
            // bring the marks back.
            dates_.clear();
            forecastdates::Write(dates_);
            ShowDates();
        });
    });
    charttools::AcceptNumberKeysOnly(txtFlatDemandValue);
    // Rewrites the text from its parsed value when editing ends, so an entry that is not a number
    // becomes a formatted zero.
    connect(txtFlatDemandValue, &QLineEdit::editingFinished, this, [this] {
        txtFlatDemandValue->setText(QString::fromStdString(
            modFormatting::FormatNumberText(Variant(FlatDemandValue()), 0, -2, -2, -2, MISSING_VALUE, "")));
    });
    connect(cmdOK, &QPushButton::clicked, this, [this] { modCommand::Run("frmToolForecast.cmdOK_Click", [&] { OK_Click(); }); });
    connect(cmdCancel, &QPushButton::clicked, this,
            [this] { modCommand::Run("frmToolForecast.cmdCancel_Click", [&] { ui::Unload(this); }); });
}

namespace {
// Describes each stored setting once, with its key, default, limits, getter and setter, so that
// loading and saving cannot drift apart. The rows hold pointers to the form's controls, so a table
// must not outlive the form; Form_Load and Form_Unload each build a fresh one. A new control needs
// a row here to be remembered.
settingstable::Table table(frmToolForecast& f) {
    settingstable::Table t(kSection);
    auto index = [](QComboBox* c) {
        return std::pair<std::function<int32_t()>, std::function<void(int32_t)>>{
            [c] { return static_cast<int32_t>(c->currentIndex()); }, [c](int32_t v) { c->setCurrentIndex(v); }};
    };
    auto value = [](QSpinBox* s) {
        return std::pair<std::function<int32_t()>, std::function<void(int32_t)>>{
            [s] { return static_cast<int32_t>(s->value()); }, [s](int32_t v) { s->setValue(v); }};
    };
    auto add = [&t](const char* key, int32_t def, int32_t lo, int32_t hi,
                    std::pair<std::function<int32_t()>, std::function<void(int32_t)>> gs) {
        t.Int(key, def, lo, hi, std::move(gs.first), std::move(gs.second));
    };
    TimeRow(t, "AverageDayEndTime", true, f.dtpAverageDayTime[1]);
    add("AverageDays", 10, 1, 28, value(f.updnAverageDays));
    TimeRow(t, "AverageDayStartTime", false, f.dtpAverageDayTime[0]);
    add("AverageDayTimeMethod", 1, 0, 1, index(f.cboAverageDayTimeMethod));
    add("AverageDayType", 1, 0, 2, index(f.cboAverageDayType));
    add("AverageLimit", 30, 1, 365, value(f.updnAverageLimit));
    add("AveragingMethod", 1, 0, 2, index(f.cboAveragingMethod));
    BoolRow(t, "ExcludeCurtailmentDays", true, f.chkExcludeCurtailmentDays);
    BoolRow(t, "ExcludeHolidays", true, f.chkExcludeHolidays);
    add("FlatAverageDays", 2, 1, 28, value(f.updnFlatAverageDays));
    TimeRow(t, "FlatAverageEndTime", true, f.dtpFlatAverageTime[1]);
    // The limits 0 to 2 matter more here than in other rows, because the setter uses the number
    // directly as an index into the array of three buttons.
    add("FlatAverageMethod", 0, 0, 2,
        {[&f] {
             for (int32_t i = 0; i < 3; ++i)
                 if (f.optFlatAverageMethod[i]->isChecked()) return i;
             return int32_t{0};
         },
         [&f](int32_t v) { f.optFlatAverageMethod[v]->setChecked(true); }});
    TimeRow(t, "FlatAverageStartTime", false, f.dtpFlatAverageTime[0]);
    // Restoring a page other than the current one raises the tab signal, so the form is resized
    // during loading while UpdateControls is still held back.
    add("ForecastingMethod", 0, 0, 2, {[&f] { return static_cast<int32_t>(f.tabForecastingMethod->currentIndex()); },
                                        [&f](int32_t v) { f.tabForecastingMethod->setCurrentIndex(v); }});
    add("SimilarDayMethod", 0, 0, 1, index(f.cboSimilarDayMethod));
    // This is the day selected in the calendar, not the marked days, which are kept through
    // forecastdates.
    t.Text("SpecificDate", "",
           [&f] {
               return oledate::IsoDate(
                   charttools::FromQDateTime(QDateTime(f.mvwSpecificDate->selectedDate(), QTime(0, 0))));
           },
           [&f](const std::string& s) {
               double d = 0;
               if (modDate::ReadStoredDate(s, d, modDate::BadIsoDate::Rolls))
                   f.mvwSpecificDate->setSelectedDate(charttools::ToQDateTime(std::floor(d)).date());
           });
    TimeRow(t, "TrueupEndTime", true, f.dtpTrueupTime[1]);
    BoolRow(t, "TrueupForecast", true, f.chkTrueupForecast);
    add("TrueupMethod", 0, 0, 1, index(f.cboTrueupMethod));
    TimeRow(t, "TrueupStartTime", false, f.dtpTrueupTime[0]);
    return t;
}
}  // namespace

void frmToolForecast::Form_Load() {
    setCaption("Forecast Profile");
    // Setting the controls raises their change signals, and this flag makes UpdateControls return
    // at once until everything is in place. It has to be cleared before the call at the end, or
    // that call would do nothing as well.
    loading_ = true;
    // These choices are set before the stored ones are loaded, so loading has the last word.
    cboAveragingMethod->setCurrentIndex(1);
    cboAverageDayType->setCurrentIndex(1);
    cboAverageDayTimeMethod->setCurrentIndex(1);
    cboSimilarDayMethod->setCurrentIndex(0);
    cboTrueupMethod->setCurrentIndex(0);
    chkTrueupForecast->setChecked(true);
    table(*this).Load();
    dates_ = forecastdates::Read();
    loading_ = false;
    ShowDates();
    UpdateControls();
}

// Both OK and Cancel end by unloading the form, so the choices are kept even when the dialog is
// cancelled.
void frmToolForecast::Form_Unload(bool&) {
    modCommand::Quietly("frmToolForecast.Form_Unload", [&] {
        // Saves the GUID and not the list position, since the same position can mean another
        // profile in the next set. The entry for the selected profile has number 0 and is saved as
        // an empty GUID; an empty list also reads as 0.
        const int item = cboAverageDayProfile->currentData().toInt();
        const std::string guid = item > 0 && item <= set_.Count() ? set_.Item(item)->GUID : std::string();
        modRegistry::SaveRegSetting("", kSection, "AverageDayProfile", Variant(guid));
    });
    modCommand::Quietly("frmToolForecast.Form_Unload", [&] { table(*this).Save(); });
}

// Prefers the profile selected in the application and falls back to the first of the set. The
// caption set here replaces the plain one from Form_Load, so the profile's name stays visible only
// if this runs after loading.
void frmToolForecast::setLoadshapes(const ProfileSet& Loadshapes) {
    profile_ = modMain::SelectedProfile();
    if (!profile_ && !Loadshapes.Empty()) profile_ = Loadshapes.Item(1);
    set_ = Loadshapes;
    // A set of one or none is replaced by just the profile being forecast, which may differ from
    // the one passed in. Larger sets are kept whole so their members can be offered for
    // comparison.
    if (set_.Count() <= 1) {
        set_ = ProfileSet();
        if (profile_) tools::AddKeyed(set_, profile_);
    }
    if (!profile_) return;
    setCaption("Forecast Profile - [" + modLoadshape::ProfileLabel(*profile_, true) + "]");
    cboAverageDayProfile->clear();
    // Item data 0 stands for the selected profile; the other entries carry their 1-based position
    // in set_. Positions are needed because the filter below leaves gaps: if only profiles 2 and 5
    // qualify, list rows 1 and 2 carry 2 and 5.
    cboAverageDayProfile->addItem("the selected load profile", 0);
    long position = 0;
    for (const auto& p : set_) {
        ++position;
        // Offers only profiles whose demand unit contains a degree sign, written here as its UTF-8
        // bytes. Profiles without units are skipped.
        if (p->Units() && p->Units()->DemandUnit.find("\xC2\xB0") != std::string::npos)
            cboAverageDayProfile->addItem(QString::fromStdString(modLoadshape::ProfileLabel(*p, true)),
                                          static_cast<int>(position));
    }
    const std::string guid = modRegistry::GetRegSetting("", kSection, "AverageDayProfile", "");
    int chosen = 0;
    // Row 0 is skipped because its data is no position in the set. If the stored GUID is blank or
    // not in the list, the choice stays at row 0.
    for (int i = 1; i < cboAverageDayProfile->count(); ++i)
        if (set_.Item(cboAverageDayProfile->itemData(i).toInt())->GUID == guid && !guid.empty()) chosen = i;
    cboAverageDayProfile->setCurrentIndex(chosen);
}

// Text that is not a number counts as 0, so callers need no error path.
double frmToolForecast::FlatDemandValue() const {
    double v = 0;
    return ParseNumber(txtFlatDemandValue->text().toStdString(), v) ? v : 0;
}

// Copies the state of the controls, including those that are disabled or hidden, so the
// calculation has to go by the method numbers to know which values apply.
forecast::Options frmToolForecast::CurrentOptions() const {
    forecast::Options o;
    o.ForecastingMethod = tabForecastingMethod->currentIndex();
    o.AveragingMethod = cboAveragingMethod->currentIndex();
    o.AverageDays = updnAverageDays->value();
    o.AverageLimit = updnAverageLimit->value();
    o.AverageDayType = cboAverageDayType->currentIndex();
    o.SimilarDayMethod = cboSimilarDayMethod->currentIndex();
    o.AverageDayTimeMethod = cboAverageDayTimeMethod->currentIndex();
    o.AverageDayStartTime = TimeOf(dtpAverageDayTime[0], false);
    o.AverageDayEndTime = TimeOf(dtpAverageDayTime[1], true);
    const int item = cboAverageDayProfile->currentData().toInt();
    // With the first entry chosen, AverageDayProfile is left as Options creates it.
    if (item > 0 && item <= set_.Count()) o.AverageDayProfile = set_.Item(item);
    o.ExcludeHolidays = chkExcludeHolidays->isChecked();
    o.ExcludeCurtailmentDays = chkExcludeCurtailmentDays->isChecked();
    for (int i = 0; i < 3; ++i)
        if (optFlatAverageMethod[i]->isChecked()) o.FlatAverageMethod = i;
    o.FlatAverageStartTime = TimeOf(dtpFlatAverageTime[0], false);
    o.FlatAverageEndTime = TimeOf(dtpFlatAverageTime[1], true);
    o.FlatAverageDays = updnFlatAverageDays->value();
    o.FlatDemandValue = FlatDemandValue();
    o.TrueupForecast = chkTrueupForecast->isChecked();
    o.TrueupMethod = cboTrueupMethod->currentIndex();
    o.TrueupStartTime = TimeOf(dtpTrueupTime[0], false);
    o.TrueupEndTime = TimeOf(dtpTrueupTime[1], true);
    o.SpecificDates = dates_;
    return o;
}

// Combines the application calendar with two analysis settings into one value for the calculation.
// It is built anew for each run, so holidays or curtailments edited from this dialog are picked
// up.
forecast::Calendar frmToolForecast::CurrentCalendar() const {
    forecast::Calendar c;
    const AppCalendar& cal = appCalendar();
    c.HolidayDayType = cal.HolidayDayType;
    c.HolidayFlag = cal.HolidayFlag;
    c.UseObservedHolidays = cal.UseObservedHolidays;
    c.Holidays = cal.Holidays;
    c.Curtailments = cal.Curtailments;
    // The shell keeps these two in its own settings; the stored values are read here.
    c.AverageDayMethod = analysisSettings().AverageDayMethod;
    c.IncludeCurtailments = analysisSettings().IncludeCurtailments;
    return c;
}

void frmToolForecast::ToggleSpecificDate(double date) {
    // Dates are matched by exact equality, so the time part must go first: 45000.75 becomes 45000
    // and finds an existing mark for that day instead of adding a second one.
    date = std::floor(date);
    // The list is read again first, so edits made elsewhere are kept.
    dates_ = forecastdates::Read();
    auto it = std::find(dates_.begin(), dates_.end(), date);
    if (it != dates_.end()) dates_.erase(it);
    else dates_.push_back(date);
    forecastdates::Write(dates_);
    ShowDates();
}

void frmToolForecast::ShowDates() {
    // A null date clears the formats of all days in Qt. This has to come before the loop, or a day
    // just unmarked would stay bold.
    mvwSpecificDate->setDateTextFormat(QDate(), QTextCharFormat());
    QTextCharFormat bold;
    bold.setFontWeight(QFont::Bold);
    for (double d : dates_) mvwSpecificDate->setDateTextFormat(charttools::ToQDateTime(d).date(), bold);
    lblSpecificDays->setText(QString::number(dates_.size()));
}

// Depends only on the current state of the controls, so it can be called at any time and in any
// order. On the averaging line, parts that do not fit the sentence are hidden; elsewhere they are
// greyed out, so the page keeps its shape.
void frmToolForecast::UpdateControls() {
    if (loading_) return;
    const int method = cboAveragingMethod->currentIndex();
    const bool similar = method == 2;
    // "all the days of the entire profile", "the previous 10 days",
    // "the most similar 10 of the prior 30 days".
    updnAverageDays->setVisible(method != 0);
    lblOfThePrior_->setVisible(similar);
    updnAverageLimit->setVisible(similar);
    lblEntireProfile_->setVisible(method == 0);
    for (QWidget* w : std::initializer_list<QWidget*>{lblBasedOn_, cboSimilarDayMethod, lblForecastDay_, lblDuring_,
                                                      cboAverageDayTimeMethod, lblUsing_, cboAverageDayProfile,
                                                      lblForComparison_})
        w->setEnabled(similar);
    // The hour pickers need two choices at once: the most similar days, and "the hours of" instead
    // of the entire day.
    const bool hours = similar && cboAverageDayTimeMethod->currentIndex() == 0;
    for (auto* t : dtpAverageDayTime) t->setEnabled(hours);
    lblAverageDayTo_->setEnabled(hours);
    for (auto* t : dtpFlatAverageTime) t->setEnabled(optFlatAverageMethod[0]->isChecked());
    updnFlatAverageDays->setEnabled(optFlatAverageMethod[1]->isChecked());
    txtFlatDemandValue->setEnabled(optFlatAverageMethod[2]->isChecked());
    const bool trueup = chkTrueupForecast->isChecked();
    cboTrueupMethod->setEnabled(trueup);
    for (auto* t : dtpTrueupTime) t->setEnabled(trueup);
    // On the specific days page the user names the days directly, so the exclusions are greyed out
    // there. Their check marks stay as they were.
    const bool specific = tabForecastingMethod->currentIndex() == 1;
    chkExcludeHolidays->setEnabled(!specific);
    chkExcludeCurtailmentDays->setEnabled(!specific);
}

void frmToolForecast::OK_Click() {
    if (!profile_) return;
    const forecast::Options o = CurrentOptions();
    // An empty message means the comparison fits. The test comes before the title prompt, so the
    // user is not asked to name a profile that cannot be calculated, and the dialog stays open to
    // change the choice.
    if (const std::string m = forecast::ComparisonMismatch(*profile_, o); !m.empty()) {
        ui::prompts().MsgBox(m, ui::mb::Exclamation);
        return;
    }
    // A cancelled title leaves the dialog as it was.
    auto copy = modLoadshape::CopyProfile(*profile_, true, false);
    if (!copy) return;
    std::vector<double> values;
    try {
        modMain::ProgressScope progress(this, "Calculating...");
        // Calculates from the source profile, while the copy waits to receive the values. The
        // progress display belongs to the try block, so it has ended before the handler shows its
        // message.
        values = forecast::Run(*profile_, o, CurrentCalendar(), true);
    } catch (const RuntimeError& e) {
        ui::prompts().MsgBox(e.Description(), ui::mb::Exclamation, "Error");
        // A failed calculation closes the dialog, and the copy is dropped without having been
        // added.
        ui::Unload(this);
        return;
    }
    // The copy is added only after it holds the forecast, so the application never receives it
    // with the source's values.
    copy->CopyYVectorIn(values, DemandFlag::Demand, true);
    modMain::AddProfiles(ProfileSet{copy});
    ui::Unload(this);
}
