// The curtailment view's options pane: the baseline method's pages, the
// forecasting options and the incentives, their controls made from the options
// table and wired to recalculate.
#include "app/curtailment/frmViewCurtailment.h"

#include <QCalendarWidget>
#include <QCheckBox>
#include <QDateTimeEdit>
#include <QGridLayout>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QSpinBox>
#include <QTabWidget>
#include <QVBoxLayout>
#include <functional>
#include <string>

#include "app/core/modCommand.h"
#include "app/curtailment/CurtailmentOptions.h"
#include "app/curtailment/EditorControls.h"
#include "app/curtailment/frmViewCurtailmentInternal.h"
#include "platform/oleaut/OleDate.h"
#include "platform/ui/ListControls.h"
#include "platform/ui/Prompts.h"

using namespace curtailment;

// ---- the options pane: its controls made from the options table ------------------------

namespace {

// Returns the widget it was given, so a call can be nested in another expression. The name comes
// from the option's row, which ties the control to its entry in the table.
QWidget* Named(QWidget* w, const OptionSpec& spec) {
    w->setObjectName(spec.Control);
    return w;
}

// Fills a list from the captions in the option's row. The captions' order matters, because it
// decides the code each entry carries.
ui::ComboBox* ListOf(const char* key, QWidget* parent) {
    const OptionSpec& spec = StoredOption(key);
    auto* c = new ui::ComboBox(parent);
    Named(c, spec);
    int32_t code = 0;
    for (const std::string& text : Captions(spec)) {
        c->AddItem(text);
        // NewIndex points at the entry just added, so the code has to be attached before the next
        // AddItem. Codes count from 0 in caption order: with three captions the entries carry 0, 1
        // and 2, and moving a caption in the row changes the code it stands for.
        c->setItemData(c->NewIndex(), code++);
    }
    return c;
}

// A stored count's range and first value are its row's.
QSpinBox* UpDownOf(const char* key, QWidget* parent) {
    const OptionSpec& spec = StoredOption(key);
    auto* s = new QSpinBox(parent);
    Named(s, spec);
    // The range has to come before the value. A new QSpinBox accepts 0 to 99 and clamps what it is
    // given, so a default of 120 set first would become 99 and stay there after the range was
    // widened.
    s->setRange(spec.Min, spec.Max);
    s->setValue(static_cast<int>(spec.Default));
    return s;
}

// A check box starts as the view's first state, not at the stored default.
QCheckBox* CheckOf(const char* key, QWidget* parent, bool on) {
    const OptionSpec& spec = StoredOption(key);
    // A check box uses the first caption of its row. at() throws if the row has none, so a missing
    // caption shows up when the pane is built.
    auto* c = new QCheckBox(QString::fromStdString(Captions(spec).at(0)), parent);
    Named(c, spec);
    c->setChecked(on);
    return c;
}

// Times of day in whole hours, days in the short form.
QDateTimeEdit* PickerOf(const char* key, QWidget* parent) {
    const OptionSpec& spec = StoredOption(key);
    // The row's kind picks the format: a Date row shows 3 July 2024 as 7/3/2024, and any other
    // kind shows 14:00 as 2 PM, with the minutes left out of the display.
    return Picker(parent, spec.Control, spec.Kind == OptionKind::Date ? "M/d/yyyy" : "h AP");
}

// N is deduced from the member array, so the array's size decides how many buttons are made. The
// row needs at least N captions, since at() throws beyond the last one, and further captions are
// ignored. Radio buttons exclude each other among siblings, so each group needs a parent of its
// own. None is checked here; a page that wants a first choice checks it afterwards.
template <size_t N>
void GroupOf(const char* key, QRadioButton* (&group)[N], QWidget* parent, QLayout* into = nullptr) {
    const OptionSpec& spec = StoredOption(key);
    const std::vector<std::string> captions = Captions(spec);
    for (size_t i = 0; i < N; ++i) {
        group[i] = new QRadioButton(QString::fromStdString(captions.at(i)), parent);
        // The position goes into the object name, so the buttons of one option stay distinct: the
        // control's name followed by _0, _1 and so on.
        group[i]->setObjectName(QString("%1_%2").arg(spec.Control).arg(i));
        // Without a layout the buttons have a parent but no place, and the caller must position
        // them. The flat and incentive pages do so because their buttons share a grid with other
        // inputs.
        if (into) into->addWidget(group[i]);
    }
}

// Used for the connecting words whose labels are kept in members, so that they can be reached
// after the page is built. Fixed words use a plain QLabel instead.
QLabel* LabelOf(QWidget* page, const char* name, const char* text) {
    auto* l = new QLabel(text, page);
    l->setObjectName(name);
    return l;
}

// Hands the label back so it can be wrapped inside an addWidget call. Without wrapping, a long
// sentence would ask for its full length as the minimum width of the page.
QLabel* Wrapped(QLabel* label) {
    label->setWordWrap(true);
    return label;
}

// A profile list keeps its width whatever the length of the profiles' names.
void ProfileList(ui::ComboBox* list) {
    // With this policy the size hint comes from the minimum contents length, here 20 characters
    // plus an icon, instead of from the entries. Filling the list later therefore does not widen
    // the pane.
    list->setSizeAdjustPolicy(QComboBox::AdjustToMinimumContentsLengthWithIcon);
    list->setMinimumContentsLength(20);
}

}  // namespace

// Needs tabSettings to exist already, as the finished pages are added to it. The order inside
// matters too: pages first, then their titles, then the settings shared by the profile lists, and
// the signals last.
void frmViewCurtailment::BuildOptionsPane(QWidget* parent) {
    tabForecastingMethod = new QTabWidget(parent);
    tabForecastingMethod->setObjectName(StoredOption("ForecastingMethod").Control);
    // The order of these five calls fixes the tab positions, from 0 for the N-day page to 4 for
    // the NYISO page. It must match the order of the ForecastingMethod captions, because titles
    // are handed out by position.
    BuildNDayPage();
    BuildSpecificDayPage();
    BuildFlatPage();
    BuildSameDayPage();
    BuildNYISOPage();
    const std::vector<std::string> pages = Captions(StoredOption("ForecastingMethod"));
    // Runs over the tabs that were added, not over the captions. A page added without a caption of
    // its own makes at() throw here, while a spare caption goes unnoticed.
    for (int i = 0; i < tabForecastingMethod->count(); ++i)
        tabForecastingMethod->setTabText(i, QString::fromStdString(pages.at(static_cast<size_t>(i))));
    tabSettings->addTab(tabForecastingMethod, "Forecasting Method");
    BuildForecastingOptionsPage(parent);
    BuildIncentivesPage(parent);
    // These four lists are created empty on three different pages and the incentives tab, not by
    // ListOf, so this loop can run only after all of those have been built.
    for (ui::ComboBox* c : {cboAverageDayProfile, cboForecastProfile, cboNYISOGenerationProfile, cboIncentiveProfile})
        ProfileList(c);
    // Comes last for two reasons. The connections use the member pointers the page builders fill
    // in, and the starting values set while building would otherwise set off recalculations on a
    // half-built pane.
    ConnectOptions();
}

void frmViewCurtailment::BuildNDayPage() {
    auto* nday = new QWidget(tabForecastingMethod);
    auto* ng = new QGridLayout(nday);
    ng->addWidget(Wrapped(new QLabel("This will calculate a customized average daily load profile for each day of "
                                     "the forecast using the following options to determine the days to average:",
                                     nday)),
                  0, 0, 1, 8);
    // From here the grid reads as a sentence, one clause a row: which days to average and out of
    // how many, between which dates, what the choice is based on, and during which hours. Every
    // control is placed whatever the current choice, so each needs a cell of its own.
    cboAveragingMethod = ListOf("AveragingMethod", nday);
    updnAverageDays = UpDownOf("AverageDays", nday);
    updnAverageLimit = UpDownOf("AverageLimit", nday);
    cboAverageDayType = ListOf("AverageDayType", nday);
    lblOfThePrior = LabelOf(nday, "lblOfThePrior", "of the prior");
    ng->addWidget(new QLabel("Average", nday), 1, 0);
    ng->addWidget(cboAveragingMethod, 1, 1);
    ng->addWidget(updnAverageDays, 1, 2);
    ng->addWidget(lblOfThePrior, 1, 3);
    ng->addWidget(updnAverageLimit, 1, 4);
    ng->addWidget(cboAverageDayType, 1, 5);
    // Index 0 is the start and index 1 the end, as in the other picker pairs. The display format
    // follows the kind in the option's row, not the word Time in the member's name.
    dtpAverageTime[0] = PickerOf("AverageStartDate", nday);
    dtpAverageTime[1] = PickerOf("AverageEndDate", nday);
    lblFrom = LabelOf(nday, "lblFrom", "from");
    lblAverageTimeTo = LabelOf(nday, "lblAverageTimeTo", "to");
    ng->addWidget(lblFrom, 2, 0);
    ng->addWidget(dtpAverageTime[0], 2, 1);
    ng->addWidget(lblAverageTimeTo, 2, 2);
    ng->addWidget(dtpAverageTime[1], 2, 3);
    cboSimilarDayMethod = ListOf("SimilarDayMethod", nday);
    cboHighestDayMethod = ListOf("HighestDayMethod", nday);
    cboAverageDayProfile = new ui::ComboBox(nday);
    lblBasedOn = LabelOf(nday, "lblBasedOn", "Based on");
    lblOf = LabelOf(nday, "lblOf", "of");
    ng->addWidget(lblBasedOn, 3, 0);
    ng->addWidget(cboSimilarDayMethod, 3, 1);
    ng->addWidget(cboHighestDayMethod, 3, 2);
    ng->addWidget(lblOf, 3, 3);
    ng->addWidget(cboAverageDayProfile, 3, 4, 1, 2);
    cboAverageDayTimeMethod = ListOf("AverageDayTimeMethod", nday);
    dtpAverageDayTime[0] = PickerOf("AverageDayStartTime", nday);
    dtpAverageDayTime[1] = PickerOf("AverageDayEndTime", nday);
    lblDuring = LabelOf(nday, "lblDuring", "During");
    lblAverageDayTimeTo = LabelOf(nday, "lblAverageDayTimeTo", "to");
    ng->addWidget(lblDuring, 4, 0);
    ng->addWidget(cboAverageDayTimeMethod, 4, 1);
    ng->addWidget(dtpAverageDayTime[0], 4, 2);
    ng->addWidget(lblAverageDayTimeTo, 4, 3);
    ng->addWidget(dtpAverageDayTime[1], 4, 4);
    // Both exclusions start on. That is a choice made here, independent of the default in the
    // options table.
    chkExcludeHolidays = CheckOf("ExcludeHolidays", nday, true);
    chkExcludeCurtailmentDays = CheckOf("ExcludeCurtailmentDays", nday, true);
    cmdEditHolidays = new QPushButton("Edit Holiday List...", nday);
    ng->addWidget(chkExcludeHolidays, 5, 0, 1, 2);
    ng->addWidget(chkExcludeCurtailmentDays, 5, 2, 1, 2);
    ng->addWidget(cmdEditHolidays, 5, 4, 1, 2);
    // The title is left blank because BuildOptionsPane sets it from the captions once all the
    // method pages exist.
    tabForecastingMethod->addTab(nday, "");
}

void frmViewCurtailment::BuildSpecificDayPage() {
    auto* spec = new QWidget(tabForecastingMethod);
    auto* sg = new QGridLayout(spec);
    mvwSpecificDate = new QCalendarWidget(spec);
    // The calendar is not made by one of the helpers above, so it takes its name from the options
    // table by hand.
    mvwSpecificDate->setObjectName(StoredOption("SpecificDate").Control);
    mvwSpecificDate->setToolTip("Double Click to Set/Unset");
    // Sets the earliest day the calendar lets the user reach; earlier dates cannot be selected.
    mvwSpecificDate->setMinimumDate(QDate(1753, 1, 1));
    // The count is plain text that starts at 0 and does not follow the calendar by itself, so code
    // that changes the set of marked days has to update it.
    lblSpecificDays = new QLabel("0", spec);
    cmdClearSpecificDates = new QPushButton("Clear All", spec);
    sg->addWidget(mvwSpecificDate, 0, 0, 3, 1);
    sg->addWidget(new QLabel("Num. Days Selected:", spec), 0, 1);
    sg->addWidget(lblSpecificDays, 0, 2);
    sg->addWidget(cmdClearSpecificDates, 1, 1);
    auto* specText = new QLabel("This will calculate a single average day profile to be used for each day of the "
                                "forecast. Select one or more days to average. Double click to mark or unmark a "
                                "particular day. Marked days are shown in bold.",
                                spec);
    specText->setWordWrap(true);
    sg->addWidget(specText, 2, 1, 1, 2);
    tabForecastingMethod->addTab(spec, "");
}

void frmViewCurtailment::BuildFlatPage() {
    auto* flat = new QWidget(tabForecastingMethod);
    auto* fg = new QGridLayout(flat);
    fg->addWidget(Wrapped(new QLabel("This will calculate a flat demand forecast for each day based upon the "
                                     "average demand value determined using the options below:",
                                     flat)),
                  0, 0, 1, 5);
    // No layout is passed because each of the three buttons begins a grid row that also holds its
    // own inputs: a pair of times, a number of intervals, or a value in kW.
    GroupOf("FlatAverageMethod", optFlatAverageMethod, flat);
    dtpFlatAverageTime[0] = PickerOf("FlatAverageStartTime", flat);
    dtpFlatAverageTime[1] = PickerOf("FlatAverageEndTime", flat);
    // Unlike the spinners made by UpDownOf, this one has its name, range and first value written
    // here, so a change to its 1 to 50 limits belongs here and not in the options table.
    updnFlatAverageIntervals = new QSpinBox(flat);
    updnFlatAverageIntervals->setObjectName("updnFlatAverageIntervals");
    updnFlatAverageIntervals->setRange(1, 50);
    updnFlatAverageIntervals->setValue(1);
    txtFlatAverageValue = new QLineEdit("0", flat);
    // Lets the form's eventFilter see the box's events before the box handles them. The incentive
    // boxes are set up the same way.
    txtFlatAverageValue->installEventFilter(this);
    fg->addWidget(optFlatAverageMethod[0], 1, 0);
    fg->addWidget(dtpFlatAverageTime[0], 1, 1);
    fg->addWidget(new QLabel("to", flat), 1, 2);
    fg->addWidget(dtpFlatAverageTime[1], 1, 3);
    fg->addWidget(optFlatAverageMethod[1], 2, 0);
    fg->addWidget(updnFlatAverageIntervals, 2, 1);
    fg->addWidget(new QLabel("interval(s) prior to the curtailment period.", flat), 2, 2, 1, 3);
    fg->addWidget(optFlatAverageMethod[2], 3, 0);
    fg->addWidget(txtFlatAverageValue, 3, 1);
    fg->addWidget(new QLabel("kW", flat), 3, 2);
    tabForecastingMethod->addTab(flat, "");
}

void frmViewCurtailment::BuildSameDayPage() {
    auto* same = new QWidget(tabForecastingMethod);
    auto* smg = new QGridLayout(same);
    cboForecastProfile = new ui::ComboBox(same);
    smg->addWidget(new QLabel("Base the forecast on", same), 0, 0);
    smg->addWidget(cboForecastProfile, 0, 1);
    auto* sameText = new QLabel("The actual demand is determined by the load of the selected profile (on the "
                                "curtailment day). The forecasted demand will be based on the actual demand of the  "
                                "following loadshape (on the curtailment day) with adjustments made for trueups if "
                                "specified.",
                                same);
    sameText->setObjectName("lblSameDay");
    sameText->setWordWrap(true);
    smg->addWidget(sameText, 1, 0, 1, 2);
    tabForecastingMethod->addTab(same, "");
}

void frmViewCurtailment::BuildNYISOPage() {
    auto* nyiso = new QWidget(tabForecastingMethod);
    auto* nyg = new QGridLayout(nyiso);
    auto* classBox = new QGroupBox("Customer Class", nyiso);
    auto* cl = new QVBoxLayout(classBox);
    // The buttons are children of the group box, not of the page. With the page as common parent,
    // the three groups would form one exclusive set, and picking a reduction method would clear
    // the customer class.
    GroupOf("NYISOCustomerClass", optNYISOCustomerClass, classBox, cl);
    cmdInfo = new QPushButton("?", classBox);
    cl->addWidget(cmdInfo);
    auto* redBox = new QGroupBox("Reduction Method", nyiso);
    // A layout constructed with the box as its argument installs itself there and belongs to the
    // box, so no variable is needed to keep it.
    GroupOf("NYISOReductionMethod", optNYISOReductionMethod, redBox, new QVBoxLayout(redBox));
    auto* metBox = new QGroupBox("Load and Generation Metering Method", nyiso);
    auto* ml = new QVBoxLayout(metBox);
    GroupOf("NYISOMeteringMethod", optNYISOMeteringMethod, metBox, ml);
    ml->addWidget(new QLabel("Local Generation Profile:", metBox));
    cboNYISOGenerationProfile = new ui::ComboBox(metBox);
    ml->addWidget(cboNYISOGenerationProfile);
    // Gives the metering group a first choice. The signals are not connected yet, so this starts
    // no recalculation.
    optNYISOMeteringMethod[0]->setChecked(true);
    chkNYISOWeatherTrueup = CheckOf("NYISOWeatherTrueup", nyiso, false);
    nyg->addWidget(classBox, 0, 0);
    nyg->addWidget(redBox, 0, 1);
    nyg->addWidget(metBox, 0, 2);
    nyg->addWidget(chkNYISOWeatherTrueup, 1, 0, 1, 3);
    tabForecastingMethod->addTab(nyiso, "");
}

// One sentence a line, the true-up's in two, so the pane fits beside the side
// panes of a 1600 x 1000 screen.
void frmViewCurtailment::BuildForecastingOptionsPage(QWidget* parent) {
    auto* fo = new QWidget(parent);
    auto* ol = new QVBoxLayout(fo);
    // Lays one sentence out as a row. The closing stretch packs the widgets to the left, and the
    // optional indent, in pixels, sets a continuation line in from the margin. addLayout hands the
    // row to the page's layout, which then owns it.
    const auto line = [ol](std::initializer_list<QWidget*> widgets, int indent = 0) {
        auto* row = new QHBoxLayout;
        if (indent) row->addSpacing(indent);
        for (QWidget* w : widgets) row->addWidget(w);
        row->addStretch();
        ol->addLayout(row);
    };
    chkTrueupForecast = CheckOf("TrueupForecast", fo, false);
    cboTrueupMethod = ListOf("TrueupMethod", fo);
    cboTrueupTimeMethod = ListOf("TrueupTimeMethod", fo);
    dtpTrueupTime[0] = PickerOf("TrueupStartTime", fo);
    dtpTrueupTime[1] = PickerOf("TrueupEndTime", fo);
    lblTrueupTimeTo = LabelOf(fo, "lblTrueupTimeTo", "to");
    line({chkTrueupForecast, cboTrueupMethod,
          new QLabel("based upon the averages of the forecasted and actual loads", fo)});
    // The second half of the true-up sentence, indented by 20 so that it reads as belonging to the
    // check box above.
    line({new QLabel("during", fo), cboTrueupTimeMethod, dtpTrueupTime[0], lblTrueupTimeTo, dtpTrueupTime[1]}, 20);
    chkErrorCorrect = CheckOf("ErrorCorrect", fo, false);
    updnErrorCorrection = UpDownOf("ErrorCorrection", fo);
    // The suffix is display only: a value of 10 shows as 10%, and value() still returns 10.
    updnErrorCorrection->setSuffix("%");
    line({chkErrorCorrect, updnErrorCorrection});
    cboAnalysisMethod = ListOf("AnalysisMethod", fo);
    line({new QLabel("Group the analysis hourly by", fo), cboAnalysisMethod});
    cboAverageDayMethod = ListOf("AverageDayMethod", fo);
    // Starts disabled, which blocks the user but not code: the choice can still be read and set.
    cboAverageDayMethod->setEnabled(false);
    line({new QLabel("For average baselines use the", fo), cboAverageDayMethod});
    // Takes up the spare height, so the lines stay together at the top of the page.
    ol->addStretch();
    tabSettings->addTab(fo, "Forecasting Options");
}

void frmViewCurtailment::BuildIncentivesPage(QWidget* parent) {
    auto* inc = new QWidget(parent);
    auto* ig = new QGridLayout(inc);
    GroupOf("IncentiveType", optIncentiveType, inc);
    // The rate per kWh and kW is the starting choice. The second type and its profile list start
    // disabled together, so the user cannot pick a profile incentive until both have been enabled.
    optIncentiveType[0]->setChecked(true);
    optIncentiveType[1]->setEnabled(false);
    // Index 0 is the energy rate per kWh and index 1 the demand rate per kW. The grid below relies
    // on that order to put each box beside its unit.
    for (int i = 0; i < 2; ++i) {
        txtIncentive[i] = new QLineEdit("0", inc);
        txtIncentive[i]->setObjectName(StoredOption(i == 0 ? "EnergyIncentive" : "DemandIncentive").Control);
        txtIncentive[i]->installEventFilter(this);
    }
    cboIncentiveProfile = new ui::ComboBox(inc);
    cboIncentiveProfile->setEnabled(false);
    ig->addWidget(optIncentiveType[0], 0, 0, 1, 4);
    ig->addWidget(txtIncentive[0], 1, 0);
    ig->addWidget(new QLabel("per kWh (energy), plus", inc), 1, 1);
    ig->addWidget(txtIncentive[1], 1, 2);
    ig->addWidget(new QLabel("per kW (demand) savings.", inc), 1, 3);
    ig->addWidget(optIncentiveType[1], 2, 0, 1, 4);
    ig->addWidget(cboIncentiveProfile, 3, 0, 1, 2);
    tabSettings->addTab(inc, "Incentives");
}

// Lists, checks, pickers and texts recalculate at once; spinners a second after the last step.
void frmViewCurtailment::ConnectOptions() {
    // Turns a body into a slot that runs through modCommand::Run under the given handler name. The
    // slot takes no arguments, and Qt drops those a signal sends, so one shape fits text, date,
    // number and button signals. The name is captured as a bare pointer and must outlive the
    // connection, as string literals do.
    const auto run = [this](const char* where, auto body) {
        return [this, where, body] { modCommand::Run(where, [this, body] { body(); }); };
    };
    // For choices that can affect the layout as well as the result. UpdateLayout runs first, so
    // the controls are already arranged for the new choice when OptionChanged starts.
    const auto relaid = [this, run](const char* where) {
        return run(where, [this] {
            UpdateLayout();
            OptionChanged();
        });
    };
    const auto changed = [this, run](const char* where) { return run(where, [this] { OptionChanged(); }); };
    for (ui::ComboBox* c : {cboAverageDayType, cboAverageDayProfile, cboForecastProfile, cboHighestDayMethod,
                            cboIncentiveProfile, cboNYISOGenerationProfile, cboSimilarDayMethod, cboTrueupMethod,
                            cboAverageDayMethod, cboAveragingMethod, cboAverageDayTimeMethod, cboTrueupTimeMethod})
        connect(c, &ui::ComboBox::Click, this, relaid("frmViewCurtailment.Option_Click"));
    // Kept out of the loop above because this choice recalculates without going through
    // UpdateLayout.
    connect(cboAnalysisMethod, &ui::ComboBox::Click, this, changed("frmViewCurtailment.cboAnalysisMethod_Click"));
    // toggled also fires when code changes a check box, not just on a click, so setting these from
    // code runs the same handler. The same holds for the pickers, texts and spinners below.
    for (QCheckBox* c : {chkExcludeHolidays, chkExcludeCurtailmentDays, chkNYISOWeatherTrueup, chkTrueupForecast,
                         chkErrorCorrect})
        connect(c, &QCheckBox::toggled, this, relaid("frmViewCurtailment.Check_Click"));
    for (QDateTimeEdit* p : {dtpAverageTime[0], dtpAverageTime[1], dtpAverageDayTime[0], dtpAverageDayTime[1],
                             dtpFlatAverageTime[0], dtpFlatAverageTime[1], dtpTrueupTime[0], dtpTrueupTime[1]})
        connect(p, &QDateTimeEdit::dateTimeChanged, this, changed("frmViewCurtailment.Picker_Change"));
    for (QLineEdit* t : {txtFlatAverageValue, txtIncentive[0], txtIncentive[1]})
        connect(t, &QLineEdit::textChanged, this, changed("frmViewCurtailment.Text_Change"));
    // Passing true asks for the delayed recalculation. Stepping from 3 to 8 sends five signals,
    // and the delay lets them end in one recalculation instead of five.
    for (QSpinBox* s : {updnAverageDays, updnAverageLimit, updnFlatAverageIntervals, updnErrorCorrection})
        connect(s, &QSpinBox::valueChanged, this,
                run("frmViewCurtailment.UpDown_Change", [this] { OptionChanged(true); }));
    // Changing a radio choice sends two signals. Going from button 0 to button 2, button 0 reports
    // false and button 2 reports true; acting on true alone makes the body run once per choice.
    const auto whenOn = [this](QRadioButton* b, std::function<void()> body) {
        connect(b, &QRadioButton::toggled, this, [body](bool on) {
            if (on) body();
        });
    };
    for (QRadioButton* b : {optFlatAverageMethod[0], optFlatAverageMethod[1], optFlatAverageMethod[2],
                            optIncentiveType[0], optIncentiveType[1], optNYISOReductionMethod[0],
                            optNYISOReductionMethod[1], optNYISOReductionMethod[2], optNYISOMeteringMethod[0],
                            optNYISOMeteringMethod[1], optNYISOMeteringMethod[2]})
        whenOn(b, relaid("frmViewCurtailment.Option_Click"));
    // The body runs long after the loop has ended, so i is captured by value to let each button
    // keep its own index.
    for (int i = 0; i < 2; ++i)
        whenOn(optNYISOCustomerClass[i], run("frmViewCurtailment.optNYISOCustomerClass_Click", [this, i] {
                   // Day Ahead DRP is load only; one recalculation either way.
                   {
                       // setChecked runs the reduction button's own handler before it returns, and
                       // that handler also asks for a recalculation. busy_ is raised around the
                       // call so that only the OptionChanged below counts. The earlier value is
                       // put back rather than false, so a caller that had already raised busy_
                       // keeps its hold.
                       const bool was = busy_;
                       busy_ = true;
                       // Index 1 is the day-ahead class, which moves the reduction method to its
                       // first button. If that button is already checked, no signal is sent.
                       if (i == 1) optNYISOReductionMethod[0]->setChecked(true);
                       busy_ = was;
                   }
                   UpdateLayout();
                   OptionChanged();
               }));
    // A QTabWidget also sends currentChanged when its first page is added. Connecting after the
    // pages are in place keeps that signal from reaching this handler.
    connect(tabForecastingMethod, &QTabWidget::currentChanged, this,
            relaid("frmViewCurtailment.tabForecastingMethod_Click"));
    connect(cmdEditHolidays, &QPushButton::clicked, this,
            run("frmViewCurtailment.cmdEditHolidays_Click", [this] { cmdEditHolidays_Click(); }));
    connect(cmdInfo, &QPushButton::clicked, this, run("frmViewCurtailment.cmdInfo_Click", [] {
                ui::prompts().MsgBox("EDRP customer baseline calculation based on NYISO Emergency Demand "
                                     "Response Program Manual: Rev 6.1 - June 2010\r\n"
                                     "DADRP customer baseline calculation based on NYISO Day-Ahead Demand "
                                     "Response Program Manual: Rev - 07.25.2003",
                                     ui::mb::Information);
            }));
    // Written out instead of using run, because the handler needs the date that run would drop.
    // activated fires on a double click and also on Enter, so the keyboard can mark days too.
    connect(mvwSpecificDate, &QCalendarWidget::activated, this, [this](QDate d) {
        modCommand::Run("frmViewCurtailment.mvwSpecificDate_DblClick", [this, d] {
            // The day is passed on as an OLE date, which counts days from 30 December 1899: 1
            // January 2000 is 36526.
            mvwSpecificDate_DblClick(oledate::DateSerial(d.year(), d.month(), d.day()));
        });
    });
    connect(cmdClearSpecificDates, &QPushButton::clicked, this,
            run("frmViewCurtailment.cmdClearSpecificDates_Click", [this] { cmdClearSpecificDates_Click(); }));
}
