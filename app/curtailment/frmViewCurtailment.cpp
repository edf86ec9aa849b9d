#include "app/curtailment/frmViewCurtailment.h"

#include <QCalendarWidget>
#include <QCheckBox>
#include <QDateTimeEdit>
#include <QFocusEvent>
#include <QFormLayout>
#include <QGridLayout>
#include <QGroupBox>
#include <QInputMethodEvent>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QSpinBox>
#include <QTabWidget>
#include <QTextCharFormat>
#include <QTimer>
#include <QToolButton>
#include <QVBoxLayout>
#include <algorithm>
#include <cmath>
#include <functional>
#include <stdexcept>
#include <string>
#include <variant>

#include "app/chart/modChart.h"
#include "app/chart/modElastic.h"
#include "app/chart/modFlexGrid.h"
#include "app/charttools/ChartTools.h"
#include "app/core/AppCalendar.h"
#include "app/core/SettingsTable.h"
#include "app/core/clsCurtailment.h"
#include "app/core/modCommand.h"
#include "app/core/modCurtailment.h"
#include "app/core/modDate.h"
#include "app/core/modFormatting.h"
#include "app/curtailment/CalendarLists.h"
#include "app/curtailment/CurtailmentOptions.h"
#include "app/curtailment/EditorControls.h"
#include "app/curtailment/EditorText.h"
#include "app/curtailment/NYISOReport.h"
#include "app/curtailment/SaveOnClose.h"
#include "app/curtailment/SpecificDates.h"
#include "app/document/CommandProtocols.h"
#include "app/document/FormRegistry.h"
#include "app/document/modMain.h"
#include "app/model/AnalysisSettings.h"
#include "app/model/Missing.h"
#include "app/model/clsLoadshape.h"
#include "app/model/clsUnit.h"
#include "app/model/modLoadshape.h"
#include "app/views/frmViewFrame.h"
#include "platform/chart/Chart2D.h"
#include "platform/grid/FlexGrid.h"
#include "platform/oleaut/OleDate.h"
#include "platform/oleaut/RuntimeError.h"
#include "platform/oleaut/Strings.h"
#include "platform/ui/Clipboard.h"
#include "platform/ui/ImageList.h"
#include "platform/ui/ListControls.h"
#include "platform/ui/Prompts.h"
#include "platform/ui/SizerContainer.h"
#include "platform/ui/Twips.h"
#include "platform/ui/QtDate.h"
#include "platform/ui/Toolbar.h"

using namespace curtailment;

namespace {

constexpr int kGuidRole = Qt::UserRole + 1;

int32_t Code(const ui::ComboBox* c) {
    const int i = c->ListIndex();
    return i < 0 ? 0 : c->ItemData(i);
}

void SetCode(ui::ComboBox* c, int32_t value) {
    int found = -1;
    for (int i = 0; i < c->ListCount() && found < 0; ++i)
        if (c->ItemData(i) == value) found = i;
    c->setListIndex(found);
}

template <size_t N>
int32_t Index(QRadioButton* const (&group)[N]) {
    for (size_t i = 0; i < N; ++i)
        if (group[i]->isChecked()) return static_cast<int32_t>(i);
    return 0;
}

double TimeOf(const QDateTimeEdit* p) {
    const double v = PickerValue(p);
    return v - std::floor(v);
}

// A date box as wide as the widest day it can show: Qt sizes it by its least
// and greatest dates, and a "Wed" or "Thu" is wider than either.
void WidenToEveryDay(QDateTimeEdit* box) {
    const QFontMetrics fm(box->fontMetrics());
    const auto width = [&](const QDateTime& at) {
        return fm.horizontalAdvance(box->locale().toString(at, box->displayFormat()) + u' ');
    };
    int widest = 0;
    for (QDate d(2000, 1, 1); d.year() == 2000; d = d.addDays(1)) widest = std::max(widest, width(QDateTime(d, QTime())));
    const int sized = std::max(width(box->minimumDateTime()), width(box->maximumDateTime()));
    if (widest > sized) box->setMinimumWidth(box->sizeHint().width() + widest - sized);
}

// A time of day in the long time form, midnight included: an event from
// 12:00 AM to 12:00 AM is the whole day, not two empty places.
std::string MidnightTimeText(double time) {
    return modFormatting::FormatDateTimeText(Variant::Date(time), 3, modFormatting::kMissingValue, "");
}

// An end picker at 12:00 AM reads as the end of the day.
double EndTimeOf(const QDateTimeEdit* p) {
    const double t = TimeOf(p);
    return t == 0 ? 1.0 : t;
}

bool ReadText(const std::string& text, double& out) {
    try {
        out = CDbl(Variant(text));
        return true;
    } catch (...) {
        return false;
    }
}

// Whether a box's text is no number (an emptied box is 0).
bool Unreadable(const QLineEdit* box) {
    const std::string text = vbstr::Trim(box->text().toStdString());
    double v = 0;
    return !text.empty() && !ReadText(text, v);
}

// The number a box shows, currency included; 0 for an emptied box. A text that
// is no number leaves the value accepted before it in force.
double NumberOf(const QLineEdit* box, double accepted) {
    const std::string text = vbstr::Trim(box->text().toStdString());
    double v = 0;
    if (text.empty()) return 0;
    return ReadText(text, v) ? v : accepted;
}

curtailment::OptionAccess Access(frmViewCurtailment& f, const curtailment::OptionSpec& spec);

// A profile's identity in the lists: its GUID (its key when it has none).
std::string Identity(const clsLoadshape& p) { return p.GUID.empty() ? "key:" + p.Key : p.GUID; }

QLabel* Wrapped(QLabel* label) {
    label->setWordWrap(true);
    return label;
}

// A profile list keeps its width whatever the length of the profiles' names.
void ProfileList(ui::ComboBox* list) {
    list->setSizeAdjustPolicy(QComboBox::AdjustToMinimumContentsLengthWithIcon);
    list->setMinimumContentsLength(20);
}

}  // namespace

// ---- construction -----------------------------------------------------------------------

frmViewCurtailment::frmViewCurtailment() {
    setObjectName("frmViewCurtailment");
    setCaption("Load Curtailment");
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(2, 2, 2, 2);

    tbToolbar = new ui::Toolbar(this);
    tbToolbar->setObjectName("tbToolbar");
    imlIcons = viewframe::KeyImages(
        this, {"PREV", "NEXT", "EXPORT", "SHOWDATES", "HIDEDATES", "SHOWOPTIONS", "HIDEOPTIONS", "COPY"});
    tbToolbar->setImageList(imlIcons);
    tbToolbar->AddButton("PREV", "", ui::tbstyle::Default, "Previous Day");
    dtpCurtailmentDate = Picker(tbToolbar, "dtpCurtailmentDate", "ddd MMM d, yyyy");
    WidenToEveryDay(dtpCurtailmentDate);
    tbToolbar->addWidget(dtpCurtailmentDate);
    tbToolbar->AddButton("NEXT", "", ui::tbstyle::Default, "Next Day");
    dtpCurtailmentTime[0] = Picker(tbToolbar, "dtpCurtailmentTime0", "h:mm AP");
    dtpCurtailmentTime[1] = Picker(tbToolbar, "dtpCurtailmentTime1", "h:mm AP");
    tbToolbar->addWidget(dtpCurtailmentTime[0]);
    tbToolbar->addWidget(new QLabel(" to ", tbToolbar));
    tbToolbar->addWidget(dtpCurtailmentTime[1]);
    tbToolbar->AddButton("COPY", "", ui::tbstyle::Default, "Copy NYISO Report Info");
    tbToolbar->AddButton("SHOWOPTIONS", "", ui::tbstyle::Default, "Hide Curtailment Options");
    tbToolbar->AddButton("SHOWDATES", "", ui::tbstyle::Default, "Hide Curtailment Dates");
    for (const char* key : {"PREV", "NEXT", "COPY"}) tbToolbar->setButtonImage(tbToolbar->ButtonIndex(key), key);
    tbToolbar->setButtonImage(tbToolbar->ButtonIndex("SHOWOPTIONS"), "HIDEOPTIONS");
    tbToolbar->setButtonImage(tbToolbar->ButtonIndex("SHOWDATES"), "HIDEDATES");
    layout->addWidget(tbToolbar);

    // The options pane is the second row of vsMain, the event list the first
    // column of the row above it.
    MakePaneContainers(this, vsMain, vsTop);
    vsCurtailments = new QWidget(vsTop);
    auto* eventsLayout = new QVBoxLayout(vsCurtailments);
    eventsLayout->setContentsMargins(0, 0, 0, 0);
    auto* head = new QHBoxLayout;
    head->addWidget(Heading(vsCurtailments, "lblCurtailments", "CURTAILMENTS"));
    head->addStretch();
    picAdd = PictureButton(vsCurtailments, "picAdd", "ADD", "Add Day or Date Range...");
    picRemove = PictureButton(vsCurtailments, "picRemove", "REMOVE", "Remove Selected Day or Date Range");
    head->addWidget(picAdd);
    head->addWidget(picRemove);
    eventsLayout->addLayout(head);
    lstCurtailments = new ui::ListBox(vsCurtailments);
    lstCurtailments->setObjectName("lstCurtailments");
    eventsLayout->addWidget(lstCurtailments);

    // The results, with what the calculation could not do as asked beneath them.
    auto* results = new QWidget(vsTop);
    auto* resultsLayout = new QVBoxLayout(results);
    resultsLayout->setContentsMargins(0, 0, 0, 0);
    tabMain = new QTabWidget(results);
    lblNotes = new QLabel(results);
    lblNotes->setObjectName("lblNotes");
    lblNotes->setWordWrap(true);
    lblNotes->setVisible(false);
    resultsLayout->addWidget(tabMain, 1);
    resultsLayout->addWidget(lblNotes);
    chtCurtailment = new chart::Chart2D(tabMain);
    chtCurtailment->SetName("chtCurtailment");
    flxSummary = new grid::FlexGrid(tabMain);
    flxDetails = new grid::FlexGrid(tabMain);
    flxDays = new grid::FlexGrid(tabMain);
    flxSummary->setObjectName("flxSummary");
    flxDetails->setObjectName("flxDetails");
    flxDays->setObjectName("flxDays");
    tabMain->addTab(chtCurtailment, "Graph");
    tabMain->addTab(flxSummary, "Summary");
    tabMain->addTab(flxDetails, "Details");
    tabMain->addTab(flxDays, "Days");
    tabSettings = new QTabWidget(vsMain);
    BuildOptionsPane(tabSettings);
    for (const OptionSpec& spec : StoredOptions()) access_.push_back(Access(*this, spec));
    PlacePanes(*vsMain, *vsTop, vsCurtailments, results, tabSettings);
    layout->addWidget(vsMain, 1);

    tmrCalculate = new QTimer(this);
    tmrCalculate->setSingleShot(true);
    ConnectView();
    viewframe::FollowActivation(this);
}

// The toolbar, the event list, the timer, the chart and the grids.
void frmViewCurtailment::ConnectView() {
    connect(tmrCalculate, &QTimer::timeout, this,
            [this] { modCommand::Run("frmViewCurtailment.tmrCalculate_Timer", [this] { Recalculate(); }); });
    connect(tbToolbar, &ui::Toolbar::ButtonClick, this, [this](const QString& key) {
        modCommand::Run("frmViewCurtailment.tbToolbar_ButtonClick", [&] { tbToolbar_ButtonClick(key.toStdString()); });
    });
    connect(lstCurtailments, &ui::ListBox::Click, this, [this] {
        modCommand::Run("frmViewCurtailment.lstCurtailments_Click", [this] {
            if (!busy_) lstCurtailments_Click();
        });
    });
    connect(picAdd, &QToolButton::clicked, this,
            [this] { modCommand::Run("frmViewCurtailment.picAdd_Click", [this] { picAdd_Click(); }); });
    connect(picRemove, &QToolButton::clicked, this,
            [this] { modCommand::Run("frmViewCurtailment.picRemove_Click", [this] { picRemove_Click(); }); });
    connect(dtpCurtailmentDate, &QDateTimeEdit::dateTimeChanged, this, [this] {
        modCommand::Run("frmViewCurtailment.dtpCurtailmentDate_Change", [this] { dtpCurtailment_Change(-1); });
    });
    for (int i = 0; i < 2; ++i)
        connect(dtpCurtailmentTime[i], &QDateTimeEdit::dateTimeChanged, this, [this, i] {
            modCommand::Run("frmViewCurtailment.dtpCurtailmentTime_Change", [this, i] { dtpCurtailment_Change(i); });
        });
    connect(chtCurtailment, &chart::Chart2D::MouseDown, this, [this](int b, int s, float x, float y) {
        modCommand::Run("frmViewCurtailment.chtCurtailment_MouseDown", [&] { chtCurtailment_MouseDown(b, s, x, y); });
    });
    connect(chtCurtailment, &chart::Chart2D::MouseMove, this, [this](int b, int s, float x, float y) {
        modCommand::Run("frmViewCurtailment.chtCurtailment_MouseMove", [&] { chtCurtailment_MouseMove(b, s, x, y); });
    });
    connect(chtCurtailment, &chart::Chart2D::MouseUp, this, [this](int b, int s, float x, float y) {
        modCommand::Run("frmViewCurtailment.chtCurtailment_MouseUp", [&] { chtCurtailment_MouseUp(b, s, x, y); });
    });
    for (grid::FlexGrid* g : {flxSummary, flxDetails, flxDays})
        connect(g, &grid::FlexGrid::MouseUp, this, [this, g](int b, int, double, double) {
            modCommand::Run("frmViewCurtailment.flxResults_MouseUp", [&] { flxResults_MouseUp(g, b); });
        });
}

// ---- the options pane: its controls made from the options table ------------------------

namespace {

QWidget* Named(QWidget* w, const OptionSpec& spec) {
    w->setObjectName(spec.Control);
    return w;
}

ui::ComboBox* ListOf(const char* key, QWidget* parent) {
    const OptionSpec& spec = StoredOption(key);
    auto* c = new ui::ComboBox(parent);
    Named(c, spec);
    int32_t code = 0;
    for (const std::string& text : Captions(spec)) {
        c->AddItem(text);
        c->setItemData(c->NewIndex(), code++);
    }
    return c;
}

// A stored count's range and first value are its row's.
QSpinBox* UpDownOf(const char* key, QWidget* parent) {
    const OptionSpec& spec = StoredOption(key);
    auto* s = new QSpinBox(parent);
    Named(s, spec);
    s->setRange(spec.Min, spec.Max);
    s->setValue(static_cast<int>(spec.Default));
    return s;
}

// A check box starts as the view's first state, not at the stored default.
QCheckBox* CheckOf(const char* key, QWidget* parent, bool on) {
    const OptionSpec& spec = StoredOption(key);
    auto* c = new QCheckBox(QString::fromStdString(Captions(spec).at(0)), parent);
    Named(c, spec);
    c->setChecked(on);
    return c;
}

// Times of day in whole hours, days in the short form.
QDateTimeEdit* PickerOf(const char* key, QWidget* parent) {
    const OptionSpec& spec = StoredOption(key);
    return Picker(parent, spec.Control, spec.Kind == OptionKind::Date ? "M/d/yyyy" : "h AP");
}

template <size_t N>
void GroupOf(const char* key, QRadioButton* (&group)[N], QWidget* parent, QLayout* into = nullptr) {
    const OptionSpec& spec = StoredOption(key);
    const std::vector<std::string> captions = Captions(spec);
    for (size_t i = 0; i < N; ++i) {
        group[i] = new QRadioButton(QString::fromStdString(captions.at(i)), parent);
        group[i]->setObjectName(QString("%1_%2").arg(spec.Control).arg(i));
        if (into) into->addWidget(group[i]);
    }
}

QLabel* LabelOf(QWidget* page, const char* name, const char* text) {
    auto* l = new QLabel(text, page);
    l->setObjectName(name);
    return l;
}

}  // namespace

void frmViewCurtailment::BuildOptionsPane(QWidget* parent) {
    tabForecastingMethod = new QTabWidget(parent);
    tabForecastingMethod->setObjectName(StoredOption("ForecastingMethod").Control);
    BuildNDayPage();
    BuildSpecificDayPage();
    BuildFlatPage();
    BuildSameDayPage();
    BuildNYISOPage();
    const std::vector<std::string> pages = Captions(StoredOption("ForecastingMethod"));
    for (int i = 0; i < tabForecastingMethod->count(); ++i)
        tabForecastingMethod->setTabText(i, QString::fromStdString(pages.at(static_cast<size_t>(i))));
    tabSettings->addTab(tabForecastingMethod, "Forecasting Method");
    BuildForecastingOptionsPage(parent);
    BuildIncentivesPage(parent);
    for (ui::ComboBox* c : {cboAverageDayProfile, cboForecastProfile, cboNYISOGenerationProfile, cboIncentiveProfile})
        ProfileList(c);
    ConnectOptions();
}

void frmViewCurtailment::BuildNDayPage() {
    auto* nday = new QWidget(tabForecastingMethod);
    auto* ng = new QGridLayout(nday);
    ng->addWidget(Wrapped(new QLabel("This will calculate a customized average daily load profile for each day of "
                                     "the forecast using the following options to determine the days to average:",
                                     nday)),
                  0, 0, 1, 8);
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
    chkExcludeHolidays = CheckOf("ExcludeHolidays", nday, true);
    chkExcludeCurtailmentDays = CheckOf("ExcludeCurtailmentDays", nday, true);
    cmdEditHolidays = new QPushButton("Edit Holiday List...", nday);
    ng->addWidget(chkExcludeHolidays, 5, 0, 1, 2);
    ng->addWidget(chkExcludeCurtailmentDays, 5, 2, 1, 2);
    ng->addWidget(cmdEditHolidays, 5, 4, 1, 2);
    tabForecastingMethod->addTab(nday, "");
}

void frmViewCurtailment::BuildSpecificDayPage() {
    auto* spec = new QWidget(tabForecastingMethod);
    auto* sg = new QGridLayout(spec);
    mvwSpecificDate = new QCalendarWidget(spec);
    mvwSpecificDate->setObjectName(StoredOption("SpecificDate").Control);
    mvwSpecificDate->setToolTip("Double Click to Set/Unset");
    mvwSpecificDate->setMinimumDate(QDate(1753, 1, 1));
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
    GroupOf("FlatAverageMethod", optFlatAverageMethod, flat);
    dtpFlatAverageTime[0] = PickerOf("FlatAverageStartTime", flat);
    dtpFlatAverageTime[1] = PickerOf("FlatAverageEndTime", flat);
    updnFlatAverageIntervals = new QSpinBox(flat);
    updnFlatAverageIntervals->setObjectName("updnFlatAverageIntervals");
    updnFlatAverageIntervals->setRange(1, 50);
    updnFlatAverageIntervals->setValue(1);
    txtFlatAverageValue = new QLineEdit("0", flat);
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
    GroupOf("NYISOCustomerClass", optNYISOCustomerClass, classBox, cl);
    cmdInfo = new QPushButton("?", classBox);
    cl->addWidget(cmdInfo);
    auto* redBox = new QGroupBox("Reduction Method", nyiso);
    GroupOf("NYISOReductionMethod", optNYISOReductionMethod, redBox, new QVBoxLayout(redBox));
    auto* metBox = new QGroupBox("Load and Generation Metering Method", nyiso);
    auto* ml = new QVBoxLayout(metBox);
    GroupOf("NYISOMeteringMethod", optNYISOMeteringMethod, metBox, ml);
    ml->addWidget(new QLabel("Local Generation Profile:", metBox));
    cboNYISOGenerationProfile = new ui::ComboBox(metBox);
    ml->addWidget(cboNYISOGenerationProfile);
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
    line({new QLabel("during", fo), cboTrueupTimeMethod, dtpTrueupTime[0], lblTrueupTimeTo, dtpTrueupTime[1]}, 20);
    chkErrorCorrect = CheckOf("ErrorCorrect", fo, false);
    updnErrorCorrection = UpDownOf("ErrorCorrection", fo);
    updnErrorCorrection->setSuffix("%");
    line({chkErrorCorrect, updnErrorCorrection});
    cboAnalysisMethod = ListOf("AnalysisMethod", fo);
    line({new QLabel("Group the analysis hourly by", fo), cboAnalysisMethod});
    cboAverageDayMethod = ListOf("AverageDayMethod", fo);
    cboAverageDayMethod->setEnabled(false);
    line({new QLabel("For average baselines use the", fo), cboAverageDayMethod});
    ol->addStretch();
    tabSettings->addTab(fo, "Forecasting Options");
}

void frmViewCurtailment::BuildIncentivesPage(QWidget* parent) {
    auto* inc = new QWidget(parent);
    auto* ig = new QGridLayout(inc);
    GroupOf("IncentiveType", optIncentiveType, inc);
    optIncentiveType[0]->setChecked(true);
    optIncentiveType[1]->setEnabled(false);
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
    const auto run = [this](const char* where, auto body) {
        return [this, where, body] { modCommand::Run(where, [this, body] { body(); }); };
    };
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
    connect(cboAnalysisMethod, &ui::ComboBox::Click, this, changed("frmViewCurtailment.cboAnalysisMethod_Click"));
    for (QCheckBox* c : {chkExcludeHolidays, chkExcludeCurtailmentDays, chkNYISOWeatherTrueup, chkTrueupForecast,
                         chkErrorCorrect})
        connect(c, &QCheckBox::toggled, this, relaid("frmViewCurtailment.Check_Click"));
    for (QDateTimeEdit* p : {dtpAverageTime[0], dtpAverageTime[1], dtpAverageDayTime[0], dtpAverageDayTime[1],
                             dtpFlatAverageTime[0], dtpFlatAverageTime[1], dtpTrueupTime[0], dtpTrueupTime[1]})
        connect(p, &QDateTimeEdit::dateTimeChanged, this, changed("frmViewCurtailment.Picker_Change"));
    for (QLineEdit* t : {txtFlatAverageValue, txtIncentive[0], txtIncentive[1]})
        connect(t, &QLineEdit::textChanged, this, changed("frmViewCurtailment.Text_Change"));
    for (QSpinBox* s : {updnAverageDays, updnAverageLimit, updnFlatAverageIntervals, updnErrorCorrection})
        connect(s, &QSpinBox::valueChanged, this,
                run("frmViewCurtailment.UpDown_Change", [this] { OptionChanged(true); }));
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
    for (int i = 0; i < 2; ++i)
        whenOn(optNYISOCustomerClass[i], run("frmViewCurtailment.optNYISOCustomerClass_Click", [this, i] {
                   // Day Ahead DRP is load only; one recalculation either way.
                   {
                       const bool was = busy_;
                       busy_ = true;
                       if (i == 1) optNYISOReductionMethod[0]->setChecked(true);
                       busy_ = was;
                   }
                   UpdateLayout();
                   OptionChanged();
               }));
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
    connect(mvwSpecificDate, &QCalendarWidget::activated, this, [this](QDate d) {
        modCommand::Run("frmViewCurtailment.mvwSpecificDate_DblClick", [this, d] {
            mvwSpecificDate_DblClick(oledate::DateSerial(d.year(), d.month(), d.day()));
        });
    });
    connect(cmdClearSpecificDates, &QPushButton::clicked, this,
            run("frmViewCurtailment.cmdClearSpecificDates_Click", [this] { cmdClearSpecificDates_Click(); }));
}

// ---- options ----------------------------------------------------------------------------

int32_t frmViewCurtailment::ForecastingMethod() const {
    const int page = tabForecastingMethod->currentIndex();
    return page >= 1 && page <= 4 ? page : 0;
}
void frmViewCurtailment::setForecastingMethod(int32_t value) {
    tabForecastingMethod->setCurrentIndex(value >= 0 && value <= 4 ? value : 0);
}
int32_t frmViewCurtailment::AnalysisMethod() const {
    return ForecastingMethod() == fmNYISO ? 0 : Code(cboAnalysisMethod);
}
void frmViewCurtailment::setAnalysisMethod(int32_t value) { SetCode(cboAnalysisMethod, value); }
double frmViewCurtailment::CurtailmentDate() const { return std::floor(PickerValue(dtpCurtailmentDate)); }

BaselineOptions frmViewCurtailment::Options() const {
    BaselineOptions o;
    const std::vector<OptionSpec>& specs = StoredOptions();
    for (size_t i = 0; i < specs.size(); ++i)
        if (!std::holds_alternative<std::monostate>(specs[i].Field)) SetField(o, specs[i], access_[i].get());
    o.SpecificDates = SpecificDates::Shared().Dates();
    o.FlatAverageIntervals = updnFlatAverageIntervals->value();
    o.FlatAverageValue = FlatAverageValue();
    if (o.ForecastingMethod == fmNYISO) o.TrueupMethod = 0;
    return o;
}

const OptionAccess& frmViewCurtailment::StoredOptionAccess(const OptionSpec& Spec) const {
    const std::vector<OptionSpec>& specs = StoredOptions();
    for (size_t i = 0; i < specs.size(); ++i)
        if (std::string(specs[i].Key) == Spec.Key) return access_[i];
    throw std::out_of_range(std::string("no curtailment option ") + Spec.Key);
}

EventPeriod frmViewCurtailment::Period() const {
    const clsLoadshapeRef selected = modMain::SelectedProfile();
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
    float height = std::max(3435.0f, static_cast<float>(ui::TwipsFromPixels(needed)));
    SwitchPane(*vsMain, 0, 1, height, show);
    SetPaneSwitch(*tbToolbar, "SHOWOPTIONS", show, "Curtailment Options");
}

double frmViewCurtailment::EnergyIncentive() const { return NumberOf(txtIncentive[0], acceptedEnergy_); }
void frmViewCurtailment::setEnergyIncentive(double value) {
    txtIncentive[0]->setText(QString::fromStdString(modFormatting::FormatCurrencyText(Variant(value), 2)));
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
    acceptedFlat_ = FlatAverageValue();
}

void frmViewCurtailment::UpdateLayout() {
    const int32_t m = Code(cboAveragingMethod), t = Code(cboAverageDayTimeMethod);
    const bool ranked = m == 2 || m == 3;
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
    for (QWidget* w : std::initializer_list<QWidget*>{dtpAverageDayTime[0], dtpAverageDayTime[1], lblAverageDayTimeTo})
        w->setVisible(ranked && t == 0);
    const bool trueup = chkTrueupForecast->isChecked();
    for (QWidget* w : {static_cast<QWidget*>(cboTrueupMethod), static_cast<QWidget*>(cboTrueupTimeMethod),
                       static_cast<QWidget*>(dtpTrueupTime[0]), static_cast<QWidget*>(dtpTrueupTime[1])})
        w->setEnabled(trueup);
    for (QWidget* w : std::initializer_list<QWidget*>{dtpTrueupTime[0], dtpTrueupTime[1], lblTrueupTimeTo})
        w->setVisible(Code(cboTrueupTimeMethod) == 0);
    updnErrorCorrection->setEnabled(chkErrorCorrect->isChecked());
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
    const int32_t r = Index(optNYISOReductionMethod), g = Index(optNYISOMeteringMethod);
    optNYISOMeteringMethod[0]->setEnabled(r != 0);
    optNYISOMeteringMethod[1]->setEnabled(r != 0);
    optNYISOMeteringMethod[2]->setEnabled(r == 2);
    cboNYISOGenerationProfile->setEnabled(r == 1 || (r == 2 && g == 0));
    chkNYISOWeatherTrueup->setEnabled(r != 1);
    const bool nyiso = ForecastingMethod() == fmNYISO;
    tabSettings->setTabEnabled(1, !nyiso);
    tabSettings->setTabEnabled(2, !nyiso);
}

void frmViewCurtailment::OptionChanged(bool Spinner) {
    if (busy_) return;
    rateCheckArmed_ = true;
    if (Spinner) {
        tmrCalculate->start(1000);
        return;
    }
    Recalculate();
}

// ---- settings ---------------------------------------------------------------------------

namespace {

// Where each stored option lives in the view: the control its row names, read
// and written by the control's kind, or one of the view's own properties.
OptionAccess Access(frmViewCurtailment& f, const OptionSpec& spec) {
    const std::string key = spec.Key;
    const auto own = [&f](auto get, auto set) {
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
    if (key == "SpecificDate")
        return {[&f] {
                    const QDate d = f.mvwSpecificDate->selectedDate();
                    return oledate::DateSerial(d.year(), d.month(), d.day());
                },
                [&f](double d) {
                    f.mvwSpecificDate->setSelectedDate(QDate(oledate::Year(d), oledate::Month(d), oledate::Day(d)));
                }};
    const QString name = spec.Control ? spec.Control : "";
    QWidget* control = name.isEmpty() ? nullptr : f.findChild<QWidget*>(name);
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
        return {[p, kind = spec.Kind] { return kind == OptionKind::EndTime ? EndTimeOf(p) : TimeOf(p); },
                [p](double v) { SetPickerValue(p, v >= 1.0 ? 0.0 : v); }};
    }
    // An option group: the index of the first button chosen, 0 when none is.
    std::vector<QRadioButton*> group;
    const auto button = [&](size_t i) { return f.findChild<QRadioButton*>(QString("%1_%2").arg(name).arg(i)); };
    while (QRadioButton* b = name.isEmpty() ? nullptr : button(group.size())) group.push_back(b);
    if (!group.empty())
        return {[group] {
                    for (size_t i = 0; i < group.size(); ++i)
                        if (group[i]->isChecked()) return static_cast<double>(i);
                    return 0.0;
                },
                [group](double v) {
                    if (v >= 0 && v < static_cast<double>(group.size()))
                        group[static_cast<size_t>(v)]->setChecked(true);
                }};
    throw std::logic_error("the curtailment view holds no option " + key);
}

// A day with data to analyse: the day itself when a profile of the document
// covers it, else the last day of the selected profile (of the first profile
// with data when none is selected). Without data the day stays.
double DayOfTheData(double day) {
    const ProfileSet& profiles = modMain::Document().Profiles;
    const auto covers = [day](const clsLoadshape& p) {
        return p.NumPoints(true, true) > 0 && p.StartDate() <= day && day <= p.EndDate();
    };
    for (const auto& p : profiles)
        if (covers(*p)) return day;
    if (const clsLoadshapeRef selected = modMain::SelectedProfile(); selected && selected->NumPoints(true, true) > 0)
        return selected->EndDate();
    for (const auto& p : profiles)
        if (p->NumPoints(true, true) > 0) return p->EndDate();
    return day;
}

settingstable::Table CurtailmentTable(const frmViewCurtailment& f) {
    return OptionsTable([&f](const OptionSpec& spec) { return f.StoredOptionAccess(spec); }, modDate::Today());
}

}  // namespace

void frmViewCurtailment::Form_Load() {
    busy_ = true;
    // The panes take their sizes against the form's.
    layout()->activate();
    SpecificDates::Shared().Reload();
    CurtailmentTable(*this).Load();
    UpdateLayout();
    MarkSpecificDates();
    eventsAtLoad_ = appCalendar().Curtailments ? CopyCurtailments(*appCalendar().Curtailments) : nullptr;
    FillCurtailmentList();
    FillProfileLists();
    UpdateToolbar();
    busy_ = false;
    ShowEventTimes(modDate::Today(), 0, 0);
    const auto table = CurtailmentTable(*this);
    const double today = modDate::Today();
    double day = today;
    if (const settingstable::Row* row = table.Find("CurtailmentDate"))
        day = ReadStoredText(StoredOption("CurtailmentDate"), table.Read(*row).ToString(), today);
    setCurtailmentDate(DayOfTheData(std::floor(day)));
}

// The event file is rewritten only when the view changed the list; when it
// cannot be, the user may keep the view open and the edits with it (and the
// program with them, when it was closing).
void frmViewCurtailment::Form_QueryUnload(bool& cancel, int) {
    AppCalendar& cal = appCalendar();
    if (eventsChanged_ && cal.Curtailments && !SameCurtailments(cal.Curtailments.get(), eventsAtLoad_.get())) {
        const CollectionRef list = cal.Curtailments;
        std::string path = cal.CurtailmentFile;
        cancel = !WriteOnClose(
            {"curtailment", "curtailments", Caption()}, path,
            [&](const std::string& p) { return modCurtailment::WriteCurtailmentFile(*list, p); });
        if (!cancel) cal.CurtailmentFile = path;
    }
}

void frmViewCurtailment::Form_Unload(bool&) {
    CurtailmentTable(*this).Save();
    modMain::ClearStatusPanels();
}

// ---- the event list ---------------------------------------------------------------------

void frmViewCurtailment::FillCurtailmentList() {
    const bool was = busy_;
    busy_ = true;
    lstCurtailments->Clear();
    const CollectionRef& events = appCalendar().Curtailments;
    shownEvents_ = events.get();
    if (events)
        for (const auto& e : *events)
            if (auto c = e.value.As<clsCurtailment>()) lstCurtailments->AddItem(CurtailmentListText(*c));
    picRemove->setEnabled(false);
    busy_ = was;
}

void frmViewCurtailment::FollowEventList() {
    const CollectionRef& events = appCalendar().Curtailments;
    const long shown = lstCurtailments->ListCount();
    if (events.get() == shownEvents_ && (events ? events->Count() : 0) == shown) return;
    FillCurtailmentList();
}

void frmViewCurtailment::ShowEventTimes(double Date, double Start, double End) {
    const bool was = busy_;
    busy_ = true;
    SetPickerValue(dtpCurtailmentDate, Date);
    SetPickerValue(dtpCurtailmentTime[0], Start);
    SetPickerValue(dtpCurtailmentTime[1], End);
    busy_ = was;
}

void frmViewCurtailment::SelectEventRow(int Row) {
    const bool was = busy_;
    busy_ = true;
    lstCurtailments->setListIndex(Row);
    busy_ = was;
    lstCurtailments_Click();
}

void frmViewCurtailment::lstCurtailments_Click() {
    FollowEventList();
    const int k = lstCurtailments->ListIndex();
    picRemove->setEnabled(k >= 0);
    const CollectionRef& events = appCalendar().Curtailments;
    if (k >= 0 && events && k < events->Count()) {
        if (auto e = events->Item(k + 1).As<clsCurtailment>())
            ShowEventTimes(e->CurtailmentDate(), e->StartTime(), e->EndTime());
    }
    Recalculate();
}

// Only the user's own changes of a picker edit the selected event.
void frmViewCurtailment::dtpCurtailment_Change(int Index) {
    if (busy_) return;
    FollowEventList();
    const int k = lstCurtailments->ListIndex();
    const CollectionRef& events = appCalendar().Curtailments;
    if (k >= 0 && events && k < events->Count()) {
        if (auto e = events->Item(k + 1).As<clsCurtailment>()) {
            if (Index < 0)
                e->CurtailmentDate(PickerValue(dtpCurtailmentDate));
            else if (Index == 0)
                e->StartTime(PickerValue(dtpCurtailmentTime[0]));
            else
                e->EndTime(PickerValue(dtpCurtailmentTime[1]));
            lstCurtailments->setList(k, CurtailmentListText(*e));
            eventsChanged_ = true;
        }
    }
    Recalculate();
}

void frmViewCurtailment::picAdd_Click() {
    FollowEventList();
    AppCalendar& cal = appCalendar();
    if (!cal.Curtailments) cal.Curtailments = std::make_shared<Collection>();
    auto e = std::make_shared<clsCurtailment>();
    e->CurtailmentDate(PickerValue(dtpCurtailmentDate));
    e->StartTime(PickerValue(dtpCurtailmentTime[0]));
    e->EndTime(PickerValue(dtpCurtailmentTime[1]));
    cal.Curtailments->Add(Variant(e));
    eventsChanged_ = true;
    lstCurtailments->AddItem(CurtailmentListText(*e));
    SelectEventRow(lstCurtailments->ListCount() - 1);
}

void frmViewCurtailment::picRemove_Click() {
    FollowEventList();
    const int k = lstCurtailments->ListIndex();
    const CollectionRef& events = appCalendar().Curtailments;
    if (k < 0 || !events || k >= events->Count()) return;
    events->Remove(k + 1);
    eventsChanged_ = true;
    const bool was = busy_;
    busy_ = true;
    lstCurtailments->RemoveItem(k);
    busy_ = was;
    const int n = lstCurtailments->ListCount();
    if (n == 0) {
        lstCurtailments->setListIndex(-1);
        picRemove->setEnabled(false);
        ShowEventTimes(modDate::Today(), 0, 0);
        return;
    }
    SelectEventRow(std::min(n - 1, k));
}

void frmViewCurtailment::setCurtailmentDate(double value) {
    FollowEventList();
    const double day = std::floor(value);
    const bool was = busy_;
    busy_ = true;
    SetPickerValue(dtpCurtailmentDate, day);
    busy_ = was;
    int row = -1;
    const CollectionRef& events = appCalendar().Curtailments;
    if (events)
        for (long i = 1; i <= events->Count() && row < 0; ++i)
            if (auto e = events->Item(i).As<clsCurtailment>(); e && e->CurtailmentDate() == day)
                row = static_cast<int>(i - 1);
    if (row >= 0) {
        SelectEventRow(row);
        return;
    }
    busy_ = true;
    lstCurtailments->setListIndex(-1);
    busy_ = was;
    picRemove->setEnabled(false);
    Recalculate();
}

void frmViewCurtailment::cmdEditHolidays_Click() {
    const formreg::Entry* e = formreg::Dialogs().Find("frmEditHolidays");
    if (!e) return;
    ui::Form* editor = e->create();
    editor->Show(1);
    const auto* result = dynamic_cast<protocol::CancelledMember*>(editor);
    const bool accepted = !result || !result->Cancelled();
    ui::Unload(editor);
    if (accepted) Recalculate();
}

void frmViewCurtailment::MarkSpecificDates() {
    mvwSpecificDate->setDateTextFormat(QDate(), QTextCharFormat());
    QTextCharFormat bold;
    bold.setFontWeight(QFont::Bold);
    for (double d : SpecificDates::Shared().Dates())
        mvwSpecificDate->setDateTextFormat(QDate(oledate::Year(d), oledate::Month(d), oledate::Day(d)), bold);
    lblSpecificDays->setText(QString::number(SpecificDates::Shared().Dates().size()));
}

void frmViewCurtailment::mvwSpecificDate_DblClick(double Date) {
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
        const QString chosen = c->currentIndex() >= 0 ? c->itemData(c->currentIndex(), kGuidRole).toString() : "";
        c->Clear();
        if (c == cboForecastProfile) c->AddItem("the selected load profile");
        for (const auto& p : modMain::Document().Profiles) {
            c->AddItem(modLoadshape::ProfileLabel(*p, true));
            c->QComboBox::setItemData(c->NewIndex(), QString::fromStdString(Identity(*p)), kGuidRole);
        }
        const int keep = chosen.isEmpty() ? -1 : c->findData(chosen, kGuidRole);
        c->setCurrentIndex(keep);
    }
    busy_ = was;
    UpdateProfileChoices();
}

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
    for (ui::ComboBox* c : {cboAverageDayProfile, cboForecastProfile, cboIncentiveProfile, cboNYISOGenerationProfile}) {
        const clsLoadshape* current = ListProfile(*c);
        if (rememberedGUID_.empty() || (current && Identity(*current) == rememberedGUID_))
            c->setCurrentIndex(c->findData(QString::fromStdString(Identity(*selected)), kGuidRole));
    }
    rememberedGUID_ = Identity(*selected);
    busy_ = was;
}

// ---- calculation ------------------------------------------------------------------------

void frmViewCurtailment::CheckSampleRates(const clsLoadshape& Selected) {
    if (AnalysisMethod() != 0 || !rateCheckArmed_) return;
    const BaselineOptions o = Options();
    const auto differs = [&](const ui::ComboBox* list) {
        const clsLoadshape* p = ListProfile(*list);
        return p && p->SampleRate() != Selected.SampleRate();
    };
    std::string message;
    if (o.ForecastingMethod == fmSameDay && differs(cboForecastProfile))
        message = "The Actual and Forecasted profiles do not have the same sample rates. Calculations will be "
                  "done on an Hourly Average basis.";
    else if (o.ForecastingMethod == fmNDayAverage && (o.AveragingMethod == 2 || o.AveragingMethod == 3) &&
             differs(cboAverageDayProfile))
        message = "The Actual and Averaging profiles do not have the same sample rates. Calculations will be done "
                  "on an Hourly Average basis.";
    else if (Index(optIncentiveType) == 1 && differs(cboIncentiveProfile))
        message = "The Load and Pricing Profiles do not have the same sample rates. Calculations will be done on an "
                  "Hourly Average basis.";
    if (message.empty()) return;
    rateCheckArmed_ = false;
    ui::prompts().MsgBox(message, ui::mb::OKOnly);
    if (o.ForecastingMethod == fmNYISO) return;  // the grouping does not apply to the NYISO method
    const bool was = busy_;
    busy_ = true;
    setAnalysisMethod(3);
    busy_ = was;
}

void frmViewCurtailment::BatchUpdate(bool on) {
    chtCurtailment->SetIsBatched(on);
    for (grid::FlexGrid* g : {flxSummary, flxDetails, flxDays}) g->setRedraw(!on);
    busy_ = on;
}

void frmViewCurtailment::Recalculate(bool IgnoreExisting) {
    if (busy_) return;
    tmrCalculate->stop();
    const clsLoadshapeRef selected = modMain::SelectedProfile();
    if (!selected) return;
    if (IgnoreExisting && selected->Key == lastKey_) return;
    lastKey_ = selected->Key;
    modMain::ProgressScope progress(nullptr, "Plotting...");
    BatchUpdate(true);
    struct Finish {
        frmViewCurtailment* f;
        ~Finish() {
            f->UpdateToolbar();
            modMain::UpdateGraphToolsToolbar();
            f->BatchUpdate(false);
        }
    } finish{this};
    try {
        UpdateGrids();
        UpdateChartAxes();
        CheckSampleRates(*selected);
        UpdateProfileChoices();
        const int32_t analysis = AnalysisMethod();
        const BaselineOptions o = Options();
        const int32_t averageDay = Code(cboAverageDayMethod);
        ProfileDays selectedDays(*selected, analysis, averageDay);
        ProfileDays averaging(*ListProfile(*cboAverageDayProfile), analysis, averageDay);
        ProfileDays forecast(*ListProfile(*cboForecastProfile), analysis, averageDay);
        ProfileDays generation(*ListProfile(*cboNYISOGenerationProfile), analysis, averageDay);
        const std::vector<double> candidates = result_.NYISOCandidateDates;
        const std::vector<double> generationCandidates = result_.NYISOGenerationCandidateDates;
        result_ = Calculate({&selectedDays, &averaging, &forecast, &generation}, Period(), o, ProgramCalendar());
        if (o.ForecastingMethod != fmNYISO) {
            result_.NYISOCandidateDates = candidates;
            result_.NYISOGenerationCandidateDates = generationCandidates;
        }
        UpdateChart(*selected);
        UpdateSummary(*selected);
        UpdateDetails(*selected);
        UpdateDays();
        UpdateNotes();
    } catch (...) {
        modCommand::ReportCurrentError("frmViewCurtailment.UpdateData");
    }
}

// ---- display ----------------------------------------------------------------------------

// Without a chosen event the grids stay empty until a calculation completes.
void frmViewCurtailment::UpdateGrids() {
    if (lstCurtailments->ListIndex() >= 0) return;
    for (grid::FlexGrid* g : {flxSummary, flxDetails, flxDays}) {
        g->Clear();
        g->setRows(0);
        g->setCols(0);
    }
}

void frmViewCurtailment::UpdateChartAxes() {
    for (int g = 1; g <= 2; ++g) chtCurtailment->ChartGroups(g).Data().SetNumSeries(2);
    auto& area = chtCurtailment->ChartArea();
    auto& x = area.Axes(1);
    x.SetAnnotationMethod(chart::annotation::TimeLabels);
    x.TimeScale().SetBase(29221);
    x.TimeScale().SetUnit(chart::timeunit::Seconds);
    x.TimeScale().SetFormat("%I%p");
    x.SetNumberFormat(chart::numberformat::General);
    for (int a : {2, 3}) modChart::ValueAxis(area.Axes(a), false);
}

void frmViewCurtailment::UpdateChart(const clsLoadshape& Selected) {
    const BaselineOptions o = Options();
    const EventPeriod ev = Period();
    const int n = ev.PointsPerDay;
    DaySeries one = result_.BaselineValues, two = result_.ActualValues;
    std::string label1 = "Baseline", label2 = "Actual";
    const auto sum = [](const DaySeries& a, const DaySeries& b) {
        DaySeries s(a.size(), MISSING_VALUE);
        for (size_t i = 0; i < a.size() && i < b.size(); ++i)
            if (!IsMissing(a[i]) && !IsMissing(b[i])) s[i] = a[i] + b[i];
        return s;
    };
    if (o.ForecastingMethod == fmNYISO && o.NYISOReductionMethod == 1) {
        one = result_.GenerationValues, two = result_.GenerationBaselineValues;
        label1 = "Generation", label2 = "Generation Baseline";
    } else if (o.ForecastingMethod == fmNYISO && o.NYISOReductionMethod == 2 && o.NYISOMeteringMethod == 0) {
        one = sum(result_.BaselineValues, result_.GenerationValues);
        two = sum(result_.ActualValues, result_.GenerationBaselineValues);
        label1 = "Baseline + Generation", label2 = "Actual + Generation Baseline";
    }
    const auto hasMissing = [](const DaySeries& v) { return std::any_of(v.begin(), v.end(), IsMissing); };
    if (hasMissing(one)) label1 += " (MISSING DATA)";
    if (hasMissing(two)) label2 += " (MISSING DATA)";
    const auto limited = [&](DaySeries v) {
        for (int k = 1; k <= static_cast<int>(v.size()); ++k)
            if (k < ev.StartIndex - 1 || k > ev.EndIndex) v[static_cast<size_t>(k - 1)] = MISSING_VALUE;
        return v;
    };
    auto& area = chtCurtailment->ChartArea();
    area.Axes(1).Title().SetText(
        modFormatting::FormatDateTimeText(Variant::Date(ev.Date), 1, 0, "") + " " +
        MidnightTimeText(TimeOf(dtpCurtailmentTime[0])) + " to " + MidnightTimeText(TimeOf(dtpCurtailmentTime[1])));
    area.Axes(2).Title().SetText(Selected.Units() ? Selected.Units()->DemandUnit : "");
    chtCurtailment->Header().SetText("Curtailment Performance Graph\r\n" +
                                     modLoadshape::ProfileLabel(Selected, false));
    std::vector<double> xs(static_cast<size_t>(n));
    for (int k = 1; k <= n; ++k) xs[static_cast<size_t>(k - 1)] = k * ev.IntervalSeconds();
    for (int g = 1; g <= 2; ++g) {
        auto& group = chtCurtailment->ChartGroups(g);
        auto& data = group.Data();
        data.SetNumSeries(2);
        const DaySeries y1 = g == 1 ? one : limited(one), y2 = g == 1 ? two : limited(two);
        for (int s = 1; s <= 2; ++s) {
            data.SetNumPoints(s, n);
            data.CopyXVectorIn(s, xs);
            data.CopyYVectorIn(s, s == 1 ? y1 : y2);
        }
        auto& labels = group.SeriesLabels();
        labels.RemoveAll();
        if (g == 1) {
            labels.Add(label1);
            labels.Add(label2);
        } else {
            labels.Add("Energy Savings");
        }
    }
    const bool eventDay = modCurtailment::IsCurtailmentDay(ev.Date, appCalendar().Curtailments.get());
    for (int s = 1; s <= 2; ++s)
        chtCurtailment->ChartGroups(2).SetSeriesDisplay(s, eventDay ? chart::display::Show : chart::display::Hide);
}

void frmViewCurtailment::UpdateSummary(const clsLoadshape& Selected) {
    const std::string demand = Selected.Units() ? Selected.Units()->DemandUnit : "";
    const std::string energy = Selected.Units() ? Selected.Units()->ConsumptionUnit : "";
    const double start = TimeOf(dtpCurtailmentTime[0]), end = TimeOf(dtpCurtailmentTime[1]);
    const auto number = [](double v, const std::string& unit) {
        return modFormatting::FormatNumberText(Variant(v), -1, -2, -2, -2, MISSING_VALUE, "") +
               (IsMissing(v) ? "" : unit);
    };
    const auto percent = [](double v) { return modFormatting::FormatPercentText(Variant(v), -1, -2, -2, -2, MISSING_VALUE, ""); };
    const auto currency = [](double v) {
        return modFormatting::FormatCurrencyText(Variant(v), 2, -2, -2, -2, MISSING_VALUE, "");
    };
    const std::pair<const char*, std::string> rows[] = {
        {"Curtailment Date", modFormatting::FormatDateTimeText(Variant::Date(CurtailmentDate()), 1, 0, "")},
        {"Start Time", modFormatting::FormatDateTimeText(Variant::Date(start), 3, 0, "")},
        {"End Time", modFormatting::FormatDateTimeText(Variant::Date(end), 3, 0, "")},
        {"Event Length", modFormatting::FormatDateTimeText(Variant::Date(end - start), 4, 0, "")},
        {"Trueup Adjustment",
         Options().TrueupMethod == 0 ? percent(result_.TrueupAdjustment) : number(result_.TrueupAdjustment, demand)},
        {"Error Adjustment", percent(result_.ErrorAdjustment)},
        {"Minimum Reduction", number(result_.MinimumReduction, demand)},
        {"Maximum Reduction", number(result_.MaximumReduction, demand)},
        {"Average Reduction", number(result_.AverageReduction, demand)},
        {"Energy Savings", number(result_.EnergySavings, energy)},
        {"Rebate", currency(result_.Rebate)},
        {"Penalty", currency(result_.Penalty)},
    };
    flxSummary->Clear();
    flxSummary->setRows(12);
    flxSummary->setCols(2);
    flxSummary->setFixedRows(0);
    flxSummary->setFixedCols(1);
    flxSummary->setColAlignment(0, grid::align::CenterCenter);
    flxSummary->setColAlignment(1, grid::align::LeftCenter);
    for (int r = 0; r < 12; ++r) {
        flxSummary->setTextMatrix(r, 0, rows[r].first);
        flxSummary->setTextMatrix(r, 1, rows[r].second);
    }
    flxSummary->AutoSize(0, 1);
}

void frmViewCurtailment::UpdateDetails(const clsLoadshape& Selected) {
    const EventPeriod ev = Period();
    const int n = ev.PointsPerDay;
    const bool nyiso = ForecastingMethod() == fmNYISO;
    const std::string D = " (" + (Selected.Units() ? Selected.Units()->DemandUnit : std::string()) + ")";
    const std::string C = " (" + (Selected.Units() ? Selected.Units()->ConsumptionUnit : std::string()) + ")";
    const clsLoadshape* gen = ListProfile(*cboNYISOGenerationProfile);
    const std::string G = " (" + (gen && gen->Units() ? gen->Units()->DemandUnit : std::string()) + ")";
    flxDetails->Clear();
    flxDetails->setRows(n + 1);
    flxDetails->setCols(7);
    flxDetails->setFixedRows(1);
    flxDetails->setFixedCols(1);
    const std::string headings[] = {"Interval Ending",   "Baseline" + D,
                                    "Actual" + D,        "Generation" + G,
                                    "Generation Baseline" + G, (nyiso ? "Performance" : "Load Reduction") + D,
                                    "Energy Savings" + C};
    for (int c = 0; c < 7; ++c) {
        flxDetails->setTextMatrix(0, c, headings[c]);
        flxDetails->setFixedAlignment(c, grid::align::CenterCenter);
    }
    flxDetails->setColAlignment(0, grid::align::CenterCenter);
    const DaySeries* columns[] = {&result_.BaselineValues,   &result_.ActualValues,    &result_.GenerationValues,
                                  &result_.GenerationBaselineValues, &result_.ReductionValues, &result_.EnergySavingsValues};
    // Interval ends as general date-times: the last one, midnight, shows the date alone.
    std::vector<double> ends(static_cast<size_t>(n));
    for (int k = 1; k <= n; ++k)
        ends[static_cast<size_t>(k - 1)] = modDate::DateAddEx("s", k * ev.IntervalSeconds(), ev.Date);
    flxDetails->setRow(1);
    flxDetails->setCol(0);
    modFlexGrid::FillColumnDate(*flxDetails, ends, "");
    // Each column with the program's display digits and its largest value in bold.
    for (int c = 0; c < 6; ++c) {
        DaySeries values = *columns[c];
        values.resize(static_cast<size_t>(n), MISSING_VALUE);
        flxDetails->setRow(1);
        flxDetails->setCol(c + 1);
        modFlexGrid::FillColumnNumber(*flxDetails, values, true, analysisSettings().DisplayDigits);
    }
    flxDetails->AutoSize(0, 6);
    if (!nyiso) {
        flxDetails->setColWidth(3, 0);
        flxDetails->setColWidth(4, 0);
    }
}

// The days the baseline used: under the NYISO method with local generation
// those of the generation search, beside the load's when both are searched.
void frmViewCurtailment::UpdateDays() {
    const BaselineOptions o = Options();
    NYISOSearches searches;
    if (o.ForecastingMethod == fmNYISO) searches = NYISOSearchesOf(o);
    std::vector<std::pair<std::string, const std::vector<double>*>> lists;
    lists.emplace_back("Averaged Dates", searches.Load ? &result_.AveragedDates : &result_.GenerationAveragedDates);
    if (searches.Load && searches.Generation)
        lists.emplace_back("Generation Averaged Dates", &result_.GenerationAveragedDates);
    const size_t excluded = result_.ExcludedDates.size();
    size_t longest = excluded;
    for (const auto& list : lists) longest = std::max(longest, list.second->size());
    const int cols = static_cast<int>(lists.size()) + 1;
    flxDays->Clear();
    flxDays->setRows(std::max<int>(2, static_cast<int>(longest) + 1));
    flxDays->setCols(cols);
    flxDays->setFixedRows(1);
    flxDays->setFixedCols(0);
    for (int c = 0; c < cols; ++c) {
        flxDays->setColAlignment(c, grid::align::CenterCenter);
        flxDays->setFixedAlignment(c, grid::align::CenterCenter);
    }
    const auto date = [](double d) { return modFormatting::FormatDateTimeText(Variant::Date(d), 2, 0, ""); };
    for (int c = 0; c < cols - 1; ++c) {
        const auto& [heading, dates] = lists[static_cast<size_t>(c)];
        flxDays->setTextMatrix(0, c, heading);
        for (size_t i = 0; i < dates->size(); ++i)
            flxDays->setTextMatrix(static_cast<int>(i + 1), c, date((*dates)[i]));
    }
    flxDays->setTextMatrix(0, cols - 1, "Excluded Dates");
    for (size_t i = 0; i < excluded; ++i)
        flxDays->setTextMatrix(static_cast<int>(i + 1), cols - 1,
                               date(result_.ExcludedDates[i]) + " (" + result_.ExclusionReasons[i] + ")");
    flxDays->AutoSize(0, cols - 1);
}

void frmViewCurtailment::UpdateNotes() {
    std::string text;
    for (const std::string& note : result_.Notes) text += (text.empty() ? "" : "\n") + note;
    // A number box whose text does not read: the calculation keeps its earlier value.
    const struct {
        const QLineEdit* box;
        const char* name;
        std::string used;
    } boxes[] = {
        {txtIncentive[0], "energy incentive", modFormatting::FormatCurrencyText(Variant(acceptedEnergy_), 2)},
        {txtIncentive[1], "demand incentive", modFormatting::FormatCurrencyText(Variant(acceptedDemand_), 2)},
        {txtFlatAverageValue, "flat demand",
         modFormatting::FormatNumberText(Variant(acceptedFlat_), 0, -2, -2, -1)},
    };
    for (const auto& b : boxes)
        if (b.box->isEnabled() && Unreadable(b.box))
            text += std::string(text.empty() ? "" : "\n") + "The " + b.name + " \"" +
                    vbstr::Trim(b.box->text().toStdString()) + "\" is not a number: " + b.used + " is used.";
    lblNotes->setText(QString::fromStdString(text));
    lblNotes->setVisible(!text.empty());
}

// The ranges always come from this view's chart: X over both groups, Y over
// the full-day curves, the second Y over the event-period ones; hidden series
// count, holes do not, and an axis without any value gets 0 to 1.
void frmViewCurtailment::Autoscale(chart::Chart2D* Chart, int32_t& Axes) {
    double lo[4] = {0, MISSING_VALUE, MISSING_VALUE, MISSING_VALUE};
    double hi[4] = {0, -MISSING_VALUE, -MISSING_VALUE, -MISSING_VALUE};
    for (int g = 1; g <= 2; ++g) {
        const auto& group = chtCurtailment->ChartGroups(g);
        const auto& data = group.Data();
        for (int s = 1; s <= data.NumSeries(); ++s) {
            if (group.SeriesDisplay(s) == chart::display::Exclude) continue;
            const std::vector<double>& xs = data.XValues(s);
            const std::vector<double>& ys = data.YValues(s);
            for (size_t k = 0; k < ys.size() && k < xs.size(); ++k) {
                if (IsMissing(xs[k]) || IsMissing(ys[k])) continue;
                lo[1] = std::min(lo[1], xs[k]);
                hi[1] = std::max(hi[1], xs[k]);
                lo[g + 1] = std::min(lo[g + 1], ys[k]);
                hi[g + 1] = std::max(hi[g + 1], ys[k]);
            }
        }
    }
    chart::Chart2D* target = Chart ? Chart : chtCurtailment;
    for (int a = 1; a <= 3; ++a) {
        if (!(Axes & (1 << (a - 1)))) continue;
        double min = lo[a] == MISSING_VALUE ? 0 : lo[a], max = hi[a] == -MISSING_VALUE ? 1 : hi[a];
        if (a == 1 && !modMain::ParametricPlot()) min = 0, max = 86400;  // the whole day
        target->ChartArea().Axes(a).SetMin(min);
        target->ChartArea().Axes(a).SetMax(max);
    }
}

bool frmViewCurtailment::UpdateToolbar() {
    const bool any = !modMain::Document().Profiles.Empty();
    const bool visible = !modMain::VisibleProfiles().Empty();
    dtpCurtailmentDate->setEnabled(any && visible);
    dtpCurtailmentTime[0]->setEnabled(any && visible);
    dtpCurtailmentTime[1]->setEnabled(any && visible);
    vsCurtailments->setEnabled(any);
    tbToolbar->setButtonEnabled("PREV", any);
    tbToolbar->setButtonEnabled("NEXT", any);
    tbToolbar->setButtonEnabled("COPY", any && ForecastingMethod() == fmNYISO);
    tbToolbar->setButtonEnabled("SHOWOPTIONS", true);
    tbToolbar->setButtonEnabled("SHOWDATES", true);
    return true;
}

void frmViewCurtailment::tbToolbar_ButtonClick(const std::string& key) {
    if (key == "PREV")
        setCurtailmentDate(CurtailmentDate() - 1);
    else if (key == "NEXT")
        setCurtailmentDate(CurtailmentDate() + 1);
    else if (key == "COPY")
        CopyNYISOReportInfo();
    else if (key == "SHOWOPTIONS")
        setShowOptions(!ShowOptions());
    else if (key == "SHOWDATES")
        setShowDates(!ShowDates());
    else
        ui::prompts().Beep();
}

bool frmViewCurtailment::CopyNYISOReportInfo() {
    try {
        const clsLoadshapeRef selected = modMain::SelectedProfile();
        if (!selected) throw RuntimeError(91, "No profile is selected.");
        const std::string line = NYISOReportLine(selected->Title3, selected->AccountNumber, Period(), result_,
                                                 NYISOSearchesOf(Options()).GenerationOnly());
        ui::clipboard::Clear();
        ui::clipboard::SetText(line);
        ui::prompts().MsgBox("The curtailment summary has been copied to the clipboard.", ui::mb::OKOnly,
                             "NYISO Info");
        return true;
    } catch (const RuntimeError& e) {
        ui::prompts().MsgBox("Error #" + std::to_string(e.Number()) + ": " + e.Description(), ui::mb::OKOnly);
        return false;
    }
}

// ---- pointer ----------------------------------------------------------------------------

void frmViewCurtailment::chtCurtailment_MouseDown(int Button, int, float X, float Y) {
    int32_t group = 0, series = 0, point = 0, distance = 0;
    modChart::CoordToPoint(chtCurtailment, viewframe::PixelX(X), viewframe::PixelY(Y), chart::focus::XY, group,
                           series, point, distance);
    if (series <= 0 || Button != 1 || !modMain::AddLabelMode()) return;
    modChart::AddChartLabel(chtCurtailment, group, series, point);
    modMain::AddLabelMode(false);
}

// The crosshair and the status panels follow the nearest point of the full-day curves.
void frmViewCurtailment::chtCurtailment_MouseMove(int Button, int, float X, float Y) {
    if (modMain::VisibleProfiles().Empty() || Button != 0) return;
    const auto& curves = chtCurtailment->ChartGroups(1);
    long series = 0, point = 0, distance = 0;
    const long region = curves.CoordToDataIndex(viewframe::PixelX(X), viewframe::PixelY(Y), chart::focus::XY, series,
                                                point, distance);
    if (region != chart::region::ChartArea) {
        modChart::ClearMarkers(chtCurtailment);
        modMain::ClearStatusPanels();
        return;
    }
    if (point <= 0 || series <= 0) return;
    const clsLoadshapeRef selected = modMain::SelectedProfile();
    if (!selected) return;
    const auto& data = curves.Data();
    const int s = static_cast<int>(series), k = static_cast<int>(point);
    // The value is the one of the curve hit, so that it matches the label the status shows.
    const double vx = data.X(1, k), vy = data.Y(s, k);
    UpdateMarkers(vx, vy);
    UpdateStatus(*selected, vx, vy, s);
}

void frmViewCurtailment::chtCurtailment_MouseUp(int Button, int, float, float) {
    viewframe::RightButtonUp(Button, chtCurtailment);
}

void frmViewCurtailment::flxResults_MouseUp(grid::FlexGrid* Grid, int Button) { viewframe::RightButtonUp(Button, Grid); }

void frmViewCurtailment::UpdateMarkers(double X, double Y) {
    modChart::ShowMarkers(chtCurtailment, X, Y, 1);
}

void frmViewCurtailment::UpdateStatus(const clsLoadshape& Profile, double X, double Y, int32_t Series) {
    const auto& labels = chtCurtailment->ChartGroups(1).SeriesLabels();
    const std::string label = Series >= 1 && Series <= labels.Count() ? labels.Item(Series).Text() : "";
    // X counts seconds from midnight on the axis's time base.
    modMain::StatusText("TIME", modFormatting::FormatDateTimeText(Variant::Date(29221 + X / 86400.0), 3, 0, "") +
                                    ": " + label);
    std::string value;
    if (IsMissing(X) || IsMissing(Y)) {
        value = "Missing Data";
    } else {
        const ProfileDocument& doc = modMain::Document();
        const int32_t norm = doc.NormalizationMethod;
        if (norm == 1 || norm == 2) {
            X *= 100;
            Y *= 100;
        }
        const auto digits = [](double v) {
            return modFormatting::FormatNumberText(Variant(v), analysisSettings().DisplayDigits, -2, -2, -2,
                                                   MISSING_VALUE, "");
        };
        value = digits(Y) + Profile.DisplayUnits(-1, norm);
        if (modMain::ParametricPlot() && doc.XAxisProfile)
            value = "(" + digits(X) + doc.XAxisProfile->DisplayUnits(-1, norm) + ", " + value + ")";
    }
    modMain::StatusText("VALUE", value);
    modMain::StatusText("INFO", modLoadshape::ProfileLabel(Profile, true));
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
    return key;
}

void frmViewCurtailment::txtNumber_LostFocus(QLineEdit* Box) {
    const bool energy = Box == txtIncentive[0], demand = Box == txtIncentive[1];
    if (!energy && !demand && Box != txtFlatAverageValue) return;
    const std::string text = vbstr::Trim(Box->text().toStdString());
    double value = 0;  // an emptied box is 0
    const bool read = text.empty() || ReadText(text, value);
    if (!read) value = energy ? acceptedEnergy_ : demand ? acceptedDemand_ : acceptedFlat_;
    // Writing the option reformats the text; a changed text recalculates.
    if (energy)
        setEnergyIncentive(value);
    else if (demand)
        setDemandIncentive(value);
    else
        setFlatAverageValue(value);
    if (!read)
        ui::prompts().MsgBox("\"" + text + "\" is not a number. The earlier value is kept.",
                             ui::mb::OKOnly | ui::mb::Exclamation);
}

bool frmViewCurtailment::eventFilter(QObject* watched, QEvent* event) {
    auto* box = qobject_cast<QLineEdit*>(watched);
    if (box && (box == txtFlatAverageValue || box == txtIncentive[0] || box == txtIncentive[1])) {
        if (event->type() == QEvent::KeyPress) {
            const auto* k = static_cast<QKeyEvent*>(event);
            const QString t = k->text();
            // Editing and moving keys and shortcuts pass; typed characters are filtered.
            if (t.size() == 1 && t[0].isPrint() && !(k->modifiers() & (Qt::ControlModifier | Qt::AltModifier))) {
                int kept = 0;
                modCommand::Run("frmViewCurtailment.txtNumber_KeyPress",
                                [&] { kept = txtNumber_KeyPress(t[0].unicode()); });
                return kept == 0;
            }
        } else if (event->type() == QEvent::InputMethod) {
            // Characters composed by an input method pass the same filter as typed keys.
            const QString t = static_cast<QInputMethodEvent*>(event)->commitString();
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
    return ui::Form::eventFilter(watched, event);
}

// ---- ProfileSetListener -----------------------------------------------------------------

// The shell's calls report their own failures; the view stays usable.
void frmViewCurtailment::AddProfiles(const ProfileSet&) {
    modCommand::Run("frmViewCurtailment.AddProfiles", [this] {
        FillProfileLists();
        // A view opened before the data moves onto it.
        const double day = CurtailmentDate(), moved = DayOfTheData(day);
        if (moved != day) setCurtailmentDate(moved);
        else Recalculate();
    });
}
void frmViewCurtailment::RemoveProfiles(const ProfileSet&) {
    modCommand::Run("frmViewCurtailment.RemoveProfiles", [this] {
        FillProfileLists();
        Recalculate();
    });
}
// A calendar edit elsewhere arrives here: the rows follow the program's event list.
void frmViewCurtailment::UpdateData(const ProfileSet&) {
    modCommand::Run("frmViewCurtailment.UpdateData", [this] {
        FollowEventList();
        Recalculate();
    });
}
void frmViewCurtailment::UpdateDisplay(const ProfileSet&) {
    modCommand::Run("frmViewCurtailment.UpdateDisplay", [this] { Recalculate(); });
}
void frmViewCurtailment::UpdateSelection(const ProfileSet&) {
    modCommand::Run("frmViewCurtailment.UpdateSelection", [this] { Recalculate(true); });
}
