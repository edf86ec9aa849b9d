/*
 * Shows and edits the properties of one or several profiles, driven by a table of fields that tie
 * a control to functions for loading, showing, comparing and writing one property. The constructor
 * builds the controls and then the table, Form_Load fills the pick lists, and setLoadshapes loads
 * a template profile and disables the fields on which the profiles disagree. A click on a disabled
 * field unlocks it, and OK writes the enabled fields to the whole set. A second group of methods
 * sets line styles directly, or opens the appearance page when no value is given. The busy_ flag
 * holds back preview updates during loading and broadcasts during a reset.
 */
#include "app/tools/frmToolInfo.h"

#include <algorithm>
#include <cmath>

#include <QCheckBox>
#include <QComboBox>
#include <QDateEdit>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPushButton>
#include <QSpinBox>
#include <QTabWidget>
#include <QTimeEdit>
#include <QVBoxLayout>

#include "app/charttools/ChartTools.h"
#include "app/core/clsTimeZone.h"
#include "app/core/modCommand.h"
#include "app/core/modFormatting.h"
#include "app/core/modTimeZone.h"
#include "app/document/modMain.h"
#include "app/model/ModelServices.h"
#include "app/model/clsLoadshape.h"
#include "app/model/modLoadshape.h"
#include "app/model/modNumeric.h"
#include "app/tools/ToolsFirstSetCommon.h"
#include "app/tools/frmToolCropCalc.h"
#include "platform/chart/Chart2D.h"
#include "platform/oleaut/OleDate.h"
#include "platform/ui/Twips.h"
#include "platform/oleaut/RuntimeError.h"
#include "platform/ui/Prompts.h"

namespace {

using namespace modLoadshape;

// A field that fails at write-back is reported with a blank after the colon.
std::string WriteBackErrorText(long number, const std::string& description) {
    return "Error #" + std::to_string(number) + ": " + description;
}

QString Q(const std::string& s) { return QString::fromStdString(s); }
std::string S(const QString& s) { return s.toStdString(); }

// The item data is a plain 0 because these lists feed editable boxes, whose text is stored rather
// than a code. The UTF-8 conversion matters for entries such as ft².
void addItems(QComboBox* c, std::initializer_list<const char*> items) {
    for (const char* t : items) c->addItem(QString::fromUtf8(t), 0);
}

// Clearing first lets the list be refilled without duplicates. The item data is what the write
// functions use later: the rate itself for sample rates, and a position counted from 1 for units
// and time zones.
void fill(QComboBox* c, int32_t id) {
    c->clear();
    for (const auto& e : modLoadshapeControls::PropertyValueEntries(id)) c->addItem(Q(e.text), e.itemData);
}

// Returns -1 when no item carries the code. Passed on to setCurrentIndex, that leaves the box
// without a selection, which hasSelection later recognizes.
int indexOfData(const QComboBox* c, int data) {
    for (int i = 0; i < c->count(); ++i)
        if (c->itemData(i).toInt() == data) return i;
    return -1;
}

// Used both to fill a number box and to produce the text a profile is compared by, so the two
// sides share one rounding and an unchanged number matches its box.
std::string infoNumberText(double v) { return modFormatting::FormatNumberText(Variant(v), -1, -2, -2, -2, MISSING_VALUE, ""); }

// Time of day as whole seconds, and the date part, as the pickers show them.
long secondsOf(double t) { return std::lround((t - std::floor(t)) * 86400.0) % 86400; }
// Flooring drops the time of day, so two starts on one date agree here even when their hours
// differ. The hours are compared separately through secondsOf.
std::string dateKey(double t) { return std::to_string(static_cast<long>(std::floor(t))); }

// Positions count from 1, as stored in the time zone list's item data. A missing list or a
// position out of range gives an empty name.
std::string zoneName(int position) {
    const CollectionRef names = modTimeZone::GetTimeZoneNames();
    if (!names || position < 1 || position > names->Count()) return {};
    return names->Item(position).ToString();
}

// The lookup behind the units list, again by a position from 1. The result is null when the
// position is out of range or the entry is not a clsUnit.
clsUnitRef unitAt(int position) {
    const CollectionRef units = modelServices().Units();
    if (!units || position < 1 || position > units->Count()) return nullptr;
    return std::dynamic_pointer_cast<clsUnit>(units->Item(position).RawObject());
}

}  // namespace

// Builds pages, frames, controls and signals in that order. The preview signals are connected
// after the style lists are filled, so adding items does not trigger a preview, and buildFields
// comes last because its functions capture the control pointers.
frmToolInfo::frmToolInfo() {
    setObjectName("frmToolInfo");
    auto* layout = new QHBoxLayout(this);
    tabProperties = new QTabWidget(this);
    layout->addWidget(tabProperties);
    auto* buttons = new QVBoxLayout;
    cmdOK = new QPushButton("OK", this);
    cmdOK->setDefault(true);
    cmdCancel = new QPushButton("Cancel", this);
    buttons->addWidget(cmdOK);
    buttons->addWidget(cmdCancel);
    buttons->addStretch();
    layout->addLayout(buttons);

    const char* captions[] = {"User Definable Properties", "Start Time, Sample Rate, etc.", "Customer Information",
                              "Rate Class, etc.",          "Type, Location, etc.",          "Graph Style"};
    QWidget* pages[4];
    const char* pageNames[] = {"&General", "&Account", "&Building", "Ap&pearance"};
    for (int i = 0; i < 4; ++i) {
        pages[i] = new QWidget;
        new QVBoxLayout(pages[i]);
        tabProperties->addTab(pages[i], pageNames[i]);
    }
    QGridLayout* grids[6];
    // Maps the six frames onto the four pages: the first two pages hold two frames each. The frame
    // numbers used here are the same ones stored in the fields, and EnableField depends on frame 1
    // being the time-related one.
    static const int pageOf[] = {0, 0, 1, 1, 2, 3};
    for (int i = 0; i < 6; ++i) {
        fraProperties[i] = new QGroupBox(captions[i], pages[pageOf[i]]);
        grids[i] = new QGridLayout(fraProperties[i]);
        // A disabled control does not handle a mouse press itself, so the frame around it watches
        // for the press and uses it to unlock the control.
        fraProperties[i]->installEventFilter(this);
        pages[pageOf[i]]->layout()->addWidget(fraProperties[i]);
    }
    // Appends below whatever the grid already holds, so the order of the calls is the order on
    // screen. An empty label leaves the first column blank and keeps the control aligned with
    // those above.
    auto row = [&](int frame, const QString& label, QWidget* w, QWidget* w2 = nullptr) {
        QGridLayout* g = grids[frame];
        const int r = g->rowCount();
        if (!label.isEmpty()) g->addWidget(new QLabel(label, fraProperties[frame]), r, 0);
        g->addWidget(w, r, 1);
        if (w2) g->addWidget(w2, r, 2);
    };
    auto line = [&](int frame) { return new QLineEdit(fraProperties[frame]); };
    auto combo = [&](int frame, bool editable) {
        auto* c = new QComboBox(fraProperties[frame]);
        c->setEditable(editable);
        // Qt would otherwise add typed text to the drop-down when Enter is pressed; the typed
        // value belongs to the profile, not to the list of suggestions.
        if (editable) c->setInsertPolicy(QComboBox::NoInsert);
        return c;
    };
    auto spin = [&](int frame, int lo, int hi) {
        auto* s = new QSpinBox(fraProperties[frame]);
        s->setRange(lo, hi);
        return s;
    };

    txtTitle1 = line(0);
    txtTitle2 = line(0);
    cboTitle3 = combo(0, true);
    addItems(cboTitle3, {"Total Load", "Area Lighting", "Equipment", "Heating", "Cooling", "HVAC", "Exterior Lights",
                         "Dry Bulb Temperature", "Wet Bulb Temperature", "Relative Humidity", "Cloud Cover"});
    cboTitle4 = combo(0, true);
    addItems(cboTitle4, {"Electricity", "Natural Gas", "Steam", "Chilled Water", "Temperature"});
    row(0, Q(PropertyName(lpTitle1, false)) + ":", txtTitle1);
    row(0, Q(PropertyName(lpTitle2, false)) + ":", txtTitle2);
    row(0, Q(PropertyName(lpTitle3, false)) + ":", cboTitle3);
    row(0, Q(PropertyName(lpTitle4, false)) + ":", cboTitle4);

    cboUnits = combo(1, false);
    dtpStartDate = new QDateEdit(fraProperties[1]);
    dtpStartDate->setCalendarPopup(true);
    dtpStartTime = new QTimeEdit(fraProperties[1]);
    dtpStartTime->setDisplayFormat("h:mm:ss AP");
    cboSampleRate = combo(1, false);
    cboMeasurement = combo(1, false);
    // The item data is the measurement code written to the profile, so the captions can change
    // freely but the numbers cannot.
    cboMeasurement->addItem("Beginning of Interval", 0);
    cboMeasurement->addItem("End of Interval", 1);
    cboTimeZone = combo(1, false);
    chkObserveDST = new QCheckBox("Observe Daylight Saving Time Shift", fraProperties[1]);
    row(1, "Units of Measure:", cboUnits);
    row(1, "Start Time:", dtpStartDate, dtpStartTime);
    row(1, "Sample Rate:", cboSampleRate);
    row(1, "Time Stamp:", cboMeasurement);
    row(1, "Time Zone:", cboTimeZone);
    row(1, "", chkObserveDST);

    txtAccountNumber = line(2);
    txtMeterNumber = line(2);
    txtCustomer = line(2);
    txtServiceAddress = line(2);
    txtCity = line(2);
    txtState = line(2);
    txtZipcode = line(2);
    row(2, "Account Number:", txtAccountNumber);
    row(2, "Meter Number:", txtMeterNumber);
    row(2, "Customer Name:", txtCustomer);
    row(2, "Service Address:", txtServiceAddress);
    row(2, "City/State/Zip:", txtCity, txtState);
    row(2, "", txtZipcode);

    cboRateClass = combo(3, true);
    updnStratum = spin(3, 0, 100);
    txtWeight = line(3);
    // The range starts at 0 because 0 stands for no read date and is labelled "None".
    updnReadDate = spin(3, 0, 31);
    lblReadDate = new QLabel("None", fraProperties[3]);
    updnBillingDate = spin(3, 0, 31);
    lblBillingDate = new QLabel("None", fraProperties[3]);
    row(3, "Rate Class:", cboRateClass);
    row(3, "Stratum/Weight:", updnStratum, txtWeight);
    row(3, "Read Date:", updnReadDate, lblReadDate);
    row(3, "Billing Date:", updnBillingDate, lblBillingDate);
    // Returns a handler bound to one label, so both spin boxes share the wording. The labels are
    // created with "None" because a spin box starting at 0 sends no change signal that would set
    // it.
    auto ordinal = [](QLabel* l) {
        return [l](int v) {
            l->setText(v == 0 ? QString("None") : Q(modNumeric::OrdinalText(v, 0) + " of each month."));
        };
    };
    connect(updnReadDate, qOverload<int>(&QSpinBox::valueChanged), this, ordinal(lblReadDate));
    connect(updnBillingDate, qOverload<int>(&QSpinBox::valueChanged), this, ordinal(lblBillingDate));

    cboBuildingType = combo(4, true);
    addItems(cboBuildingType, {"Apartment", "Fast Food Restaurant", "Hospital", "Large Hotel", "Large Office (12 hr)",
                               "Large Office (24hr)", "Large Retail", "Prison", "Small Hotel/Motel",
                               "Sit-Down Restaurant", "Supermarket (18hr)", "Supermarket (24hr)", "Secondary School",
                               "Other"});
    txtSize = line(4);
    cboSizeUnit = combo(4, true);
    addItems(cboSizeUnit, {"ft²", "mi²", "m²", "acres", "people", "chickens", "tamales"});
    cboVintage = combo(4, true);
    addItems(cboVintage, {"New (1979 or newer)", "Old (pre 1979)"});
    cboWeatherZone = combo(4, true);
    row(4, "Building Type:", cboBuildingType);
    row(4, "Size*/Units:", txtSize, cboSizeUnit);
    row(4, "Vintage:", cboVintage);
    row(4, "Weather Zone:", cboWeatherZone);
    auto* note = new QLabel("*Data can be optionally normalized by this parameter (see \"Calculations\" tab in the "
                            "\"Options...\" dialog)",
                            pages[2]);
    note->setWordWrap(true);
    pages[2]->layout()->addWidget(note);

    cmdLineColor = new QPushButton("Click to Change...", fraProperties[5]);
    cboLinePattern = combo(5, false);
    // Codes follow the order of the captions, counting from 1: None is 1, Solid is 2, Dash Dot is
    // 7. They are stored in the profile, so inserting or reordering captions would change the
    // meaning of stored values.
    int code = 0;
    for (const char* t : {"None", "Solid", "Long Dash", "Dotted", "Short Dash", "Long-Short-Long Dash", "Dash Dot"})
        cboLinePattern->addItem(t, ++code);
    updnLineWidth = spin(5, 1, 10);
    chkShowSymbols = new QCheckBox("Show symbols on line graphs", fraProperties[5]);
    cboSymbolShape = combo(5, false);
    // Restarts the count for the second list. Without it the shapes would begin at 8 instead of 1
    // and no longer match the codes handed to the chart.
    code = 0;
    for (const char* t : {"None", "Dot", "Box", "Triangle", "Diamond", "Star", "Vertical Line", "Horizontal Line",
                          "Cross", "Circle", "Square", "Inverted Triangle", "Diagonal Cross", "Open Triangle",
                          "Open Diamond", "Open Inverted Triangle"})
        cboSymbolShape->addItem(t, ++code);
    updnSymbolSize = spin(5, 1, 10);
    row(5, "Line/Symbol Color:", cmdLineColor);
    row(5, "Line Pattern:", cboLinePattern);
    row(5, "Line Width:", updnLineWidth, new QLabel("pixel(s)", fraProperties[5]));
    row(5, "", chkShowSymbols);
    row(5, "Symbol Shape:", cboSymbolShape);
    row(5, "Symbol Size:", updnSymbolSize);

    chtExample = new chart::Chart2D(fraProperties[5]->parentWidget());
    chtExample->setObjectName("chtExample");
    chtExample->setMinimumHeight(ui::PixelsFromTwips(1800));
    fraProperties[5]->parentWidget()->layout()->addWidget(chtExample);
    chtExample->Header().SetText("Examples:");
    {
        chart::ChartGroup& g = chtExample->ChartGroups(1);
        // Two sample series share the same x values: the first shows how line graphs look, the
        // second how parametric plots look. The second has its line switched off for good, so just
        // its symbols are drawn.
        g.Data().SetNumSeries(2);
        g.SeriesLabels().RemoveAll();
        g.SeriesLabels().Add("Line graphs will appear like this");
        g.SeriesLabels().Add("Parametric plots (X vs Y) will appear like this");
        const std::vector<double> x = {1, 2, 3, 4, 5, 6, 7, 8};
        g.Data().CopyXVectorIn(1, x);
        g.Data().CopyYVectorIn(1, {3, 5, 4, 7, 6, 8, 7, 9});
        g.Data().CopyYVectorIn(2, {1, 2.5, 2, 3.5, 3, 4.5, 4, 5.5});
        g.Styles(2).Line().SetPattern(chart::linepattern::None);
    }
    // Loading a profile changes several style controls in turn. The busy_ test suppresses a redraw
    // for each of them, and setLoadshapes updates the preview once at the end.
    auto example = [this] {
        if (!busy_) modCommand::Run("frmToolInfo.UpdateExample", [&] { UpdateExample(); });
    };
    connect(cboLinePattern, qOverload<int>(&QComboBox::currentIndexChanged), this, example);
    connect(cboSymbolShape, qOverload<int>(&QComboBox::currentIndexChanged), this, example);
    connect(chkShowSymbols, &QCheckBox::toggled, this, example);
    connect(updnLineWidth, qOverload<int>(&QSpinBox::valueChanged), this, example);
    connect(updnSymbolSize, qOverload<int>(&QSpinBox::valueChanged), this, example);

    connect(cmdLineColor, &QPushButton::clicked, this,
            [this] { modCommand::Run("frmToolInfo.cmdLineColor_Click", [&] { ColorClick(); }); });
    connect(cmdOK, &QPushButton::clicked, this,
            [this] { modCommand::Run("frmToolInfo.cmdOK_Click", [&] { OK_Click(); }); });
    connect(cmdCancel, &QPushButton::clicked, this,
            [this] { modCommand::Run("frmToolInfo.cmdCancel_Click", [&] { ui::Unload(this); }); });
    buildFields();
}

// Entries list the control, its frame, and four functions: load from a profile, text shown by the
// control, text of a profile's value, and write to a profile. A last flag marks the time-related
// fields. Agreement is judged by comparing the two texts, so both must format the same value
// identically.
void frmToolInfo::buildFields() {
    auto text = [&](QLineEdit* w, int frame, std::string clsLoadshape::*m) {
        fields_.push_back({w, frame, [w, m](const clsLoadshape& p) { w->setText(Q(p.*m)); },
                           [w] { return S(w->text()); }, [m](const clsLoadshape& p) { return p.*m; },
                           [w, m](clsLoadshape& p) { p.*m = S(w->text()); }});
    };
    // Uses the edit text rather than a list index, so a stored value that is not among the
    // suggestions is still shown and kept.
    auto edit = [&](QComboBox* w, int frame, std::string clsLoadshape::*m) {
        fields_.push_back({w, frame, [w, m](const clsLoadshape& p) { w->setEditText(Q(p.*m)); },
                           [w] { return S(w->currentText()); }, [m](const clsLoadshape& p) { return p.*m; },
                           [w, m](clsLoadshape& p) { p.*m = S(w->currentText()); }});
    };
    // Compares list indexes. A value that is not in the list yields -1 on both sides, so the field
    // stays enabled but hasSelection stops OK from writing it. The lists must therefore be filled
    // before a profile is loaded.
    auto list = [&](QComboBox* w, int frame, std::function<int(const clsLoadshape&)> index,
                    std::function<void(clsLoadshape&, int)> write, bool timeBase) {
        fields_.push_back({w, frame, [w, index](const clsLoadshape& p) { w->setCurrentIndex(index(p)); },
                           [w] { return std::to_string(w->currentIndex()); },
                           [index](const clsLoadshape& p) { return std::to_string(index(p)); },
                           [w, write](clsLoadshape& p) { write(p, w->currentIndex()); }, timeBase});
    };
    auto spinField = [&](QSpinBox* w, int frame, std::function<int(const clsLoadshape&)> get,
                         std::function<void(clsLoadshape&, int)> set) {
        // A value the up-down cannot show compares as the value it shows instead.
        fields_.push_back({w, frame, [w, get](const clsLoadshape& p) { w->setValue(get(p)); },
                           [w] { return std::to_string(w->value()); },
                           [w, get](const clsLoadshape& p) {
                               // With a range of 0 to 100, a stratum of 150 is shown as 100 and
                               // must also compare as 100. Without the clamp a profile would
                               // disagree with the control it was just loaded into, and the field
                               // would open disabled.
                               return std::to_string(std::clamp(get(p), w->minimum(), w->maximum()));
                           },
                           [w, set](clsLoadshape& p) { set(p, w->value()); }});
    };
    auto check = [&](QCheckBox* w, int frame, std::function<bool(const clsLoadshape&)> get,
                     std::function<void(clsLoadshape&, bool)> set, bool timeBase) {
        fields_.push_back({w, frame, [w, get](const clsLoadshape& p) { w->setChecked(get(p)); },
                           [w] { return std::string(w->isChecked() ? "1" : "0"); },
                           [get](const clsLoadshape& p) { return std::string(get(p) ? "1" : "0"); },
                           [w, set](clsLoadshape& p) { set(p, w->isChecked()); }, timeBase});
    };
    auto number = [&](QLineEdit* w, int frame, double clsLoadshape::*m) {
        fields_.push_back({w, frame, [w, m](const clsLoadshape& p) { w->setText(Q(infoNumberText(p.*m))); },
                           [w] { return S(w->text()); }, [m](const clsLoadshape& p) { return infoNumberText(p.*m); },
                           [w, m](clsLoadshape& p) {
                               double v = 0;
                               // OK_Click parses the same boxes before it changes anything, so
                               // this error is a second barrier that keeps an unreadable number
                               // from being stored.
                               if (!ParseNumber(S(w->text()), v)) throw RuntimeError(vberr::TypeMismatch);
                               p.*m = v;
                           }});
    };

    text(txtTitle1, 0, &clsLoadshape::Title1);
    text(txtTitle2, 0, &clsLoadshape::Title2);
    edit(cboTitle3, 0, &clsLoadshape::Title3);
    edit(cboTitle4, 0, &clsLoadshape::Title4);

    // The index finds the unit by its exact name, whereas the write goes through the item data to
    // the unit's position, so it does not depend on where the entry stands in the list.
    list(cboUnits, 1, [this](const clsLoadshape& p) { return cboUnits->findText(Q(p.Units()->Name), Qt::MatchExactly | Qt::MatchCaseSensitive); },
         [this](clsLoadshape& p, int i) { p.Units(unitAt(cboUnits->itemData(i).toInt())); }, true);
    // Date and time of day are two controls for one property. Neither has a write function,
    // because writing one alone would need the other's value; OK_Click joins them and sets the
    // start time itself.
    fields_.push_back({dtpStartDate, 1,
                       [this](const clsLoadshape& p) {
                           dtpStartDate->setDate(charttools::ToQDateTime(std::floor(p.StartTime())).date());
                       },
                       [this] { return dateKey(charttools::FromQDateTime(QDateTime(dtpStartDate->date(), QTime(0, 0)))); },
                       [](const clsLoadshape& p) { return dateKey(p.StartTime()); }, nullptr, true});
    // The time is compared in whole seconds since midnight, so 6:30 is 23400 on both sides.
    // Fractions of a second, which the picker does not show, cannot make two profiles look
    // different.
    fields_.push_back({dtpStartTime, 1,
                       [this](const clsLoadshape& p) {
                           dtpStartTime->setTime(QTime(0, 0).addSecs(static_cast<int>(secondsOf(p.StartTime()))));
                       },
                       [this] { return std::to_string(QTime(0, 0).secsTo(dtpStartTime->time())); },
                       [](const clsLoadshape& p) { return std::to_string(secondsOf(p.StartTime())); }, nullptr, true});
    list(cboSampleRate, 1, [this](const clsLoadshape& p) { return indexOfData(cboSampleRate, p.SampleRate()); },
         [this](clsLoadshape& p, int i) { p.SampleRate(cboSampleRate->itemData(i).toInt()); }, true);
    list(cboMeasurement, 1, [this](const clsLoadshape& p) { return indexOfData(cboMeasurement, p.MeasurementType()); },
         [this](clsLoadshape& p, int i) { p.MeasurementType(cboMeasurement->itemData(i).toInt()); }, true);
    // Zones are matched by display name, and a profile without a zone gives no selection. Writing
    // loads the zone again from its name, found by the position in the item data.
    list(cboTimeZone, 1,
         [this](const clsLoadshape& p) {
             return p.TimeZone() ? cboTimeZone->findText(Q(p.TimeZone()->DisplayName), Qt::MatchExactly | Qt::MatchCaseSensitive) : -1;
         },
         [this](clsLoadshape& p, int i) { p.TimeZone(modTimeZone::LoadTimeZone(zoneName(cboTimeZone->itemData(i).toInt()))); },
         true);
    check(chkObserveDST, 1, [](const clsLoadshape& p) { return p.ObserveDST(); },
          [](clsLoadshape& p, bool v) { p.ObserveDST(v); }, true);

    text(txtAccountNumber, 2, &clsLoadshape::AccountNumber);
    text(txtMeterNumber, 2, &clsLoadshape::MeterNumber);
    text(txtCustomer, 2, &clsLoadshape::Customer);
    text(txtServiceAddress, 2, &clsLoadshape::ServiceAddress);
    text(txtCity, 2, &clsLoadshape::ServiceCity);
    text(txtState, 2, &clsLoadshape::ServiceState);
    text(txtZipcode, 2, &clsLoadshape::ServiceZipcode);
    edit(cboRateClass, 3, &clsLoadshape::RateClass);
    spinField(updnStratum, 3, [](const clsLoadshape& p) { return static_cast<int>(p.Stratum); },
              [](clsLoadshape& p, int v) { p.Stratum = v; });
    number(txtWeight, 3, &clsLoadshape::Weight);
    // The spin box allows 0 to 31, so narrowing the value to 16 bits cannot lose anything.
    spinField(updnReadDate, 3, [](const clsLoadshape& p) { return static_cast<int>(p.ReadDate); },
              [](clsLoadshape& p, int v) { p.ReadDate = static_cast<int16_t>(v); });
    spinField(updnBillingDate, 3, [](const clsLoadshape& p) { return static_cast<int>(p.BillingDate); },
              [](clsLoadshape& p, int v) { p.BillingDate = static_cast<int16_t>(v); });
    edit(cboBuildingType, 4, &clsLoadshape::BuildingType);
    number(txtSize, 4, &clsLoadshape::Size);
    edit(cboSizeUnit, 4, &clsLoadshape::SizeUnit);
    edit(cboVintage, 4, &clsLoadshape::Vintage);
    edit(cboWeatherZone, 4, &clsLoadshape::Weather);

    // A button has no value of its own, so pendingColor_ plays that part: loading sets it,
    // ColorClick changes it, and the profiles receive it on OK.
    fields_.push_back({cmdLineColor, 5, [this](const clsLoadshape& p) { pendingColor_ = p.LineColor; },
                       [this] { return std::to_string(pendingColor_); },
                       [](const clsLoadshape& p) { return std::to_string(p.LineColor); },
                       [this](clsLoadshape& p) { p.LineColor = pendingColor_; }});
    list(cboLinePattern, 5, [this](const clsLoadshape& p) { return indexOfData(cboLinePattern, p.LinePattern); },
         [this](clsLoadshape& p, int i) { p.LinePattern = cboLinePattern->itemData(i).toInt(); }, false);
    spinField(updnLineWidth, 5, [](const clsLoadshape& p) { return static_cast<int>(p.LineWidth); },
              [](clsLoadshape& p, int v) { p.LineWidth = v; });
    check(chkShowSymbols, 5, [](const clsLoadshape& p) { return p.ShowSymbols; },
          [](clsLoadshape& p, bool v) { p.ShowSymbols = v; }, false);
    list(cboSymbolShape, 5, [this](const clsLoadshape& p) { return indexOfData(cboSymbolShape, p.SymbolShape); },
         [this](clsLoadshape& p, int i) { p.SymbolShape = cboSymbolShape->itemData(i).toInt(); }, false);
    spinField(updnSymbolSize, 5, [](const clsLoadshape& p) { return static_cast<int>(p.SymbolSize); },
              [](clsLoadshape& p, int v) { p.SymbolSize = v; });
}

// Must run before setLoadshapes loads any field, because the pick lists filled here are searched
// to find the index for a profile's value. The set is emptied so nothing remains from an earlier
// use.
void frmToolInfo::Form_Load() {
    setCaption("Profile Info");
    set_ = ProfileSet();
    fill(cboSampleRate, lpSampleRate);
    fill(cboUnits, lpUnits);
    fill(cboTimeZone, lpTimeZone);
    cboRateClass->clear();
    busy_ = false;
}

// One live profile is enough to lock the time-related fields for the whole set, since OK writes
// the same value to every profile in it.
bool frmToolInfo::anyLive() const {
    for (const auto& p : set_)
        if (crop::IsLive(*p)) return true;
    return false;
}

// False just for a pick list with nothing selected. Other controls, editable boxes included,
// always have something to write, even if it is empty text.
bool frmToolInfo::hasSelection(const Field& f) const {
    auto* c = qobject_cast<QComboBox*>(f.control);
    return !c || c->isEditable() || c->currentIndex() >= 0;
}

// The selected profile supplies the displayed values, or the first of the set when none is
// selected. A set with fewer than two profiles is replaced by that template, so a single edit
// applies to the selected profile. With no profile at all the form stays as it is.
void frmToolInfo::setLoadshapes(const ProfileSet& Loadshapes) {
    set_ = Loadshapes;
    template_ = modMain::SelectedProfile();
    if (!template_ && !set_.Empty()) template_ = set_.Item(1);
    if (set_.Count() < 2) {
        set_ = ProfileSet();
        if (template_) tools::AddKeyed(set_, template_);
    }
    if (!template_) return;
    setCaption(set_.Count() < 2 ? "Profile Info - [" + ProfileLabel(*template_, true) + "]"
                                : "Profile Info - [" + std::to_string(set_.Count()) + " Profiles]");
    busy_ = true;
    for (auto& f : fields_) {
        f.load(*template_);
        // Enabled again before the comparison below, so that fields disabled for an earlier set do
        // not stay locked for this one.
        f.control->setEnabled(true);
    }
    busy_ = false;
    const bool live = anyLive();
    // Runs after the loading loop because it compares what the controls now show. If three
    // profiles have two different customers, the customer box is disabled and OK leaves all three
    // names alone unless the user unlocks it.
    for (auto& f : fields_) {
        if (f.timeBase && live) {
            f.control->setEnabled(false);
            continue;
        }
        for (const auto& p : set_)
            if (f.of(*p) != f.shown()) f.control->setEnabled(false);
    }
    UpdateExample();
}

// Unlocks a field on which the profiles disagree. From then on OK writes its value to the whole
// set, which replaces the differing values. A control that is not in the table, or is already
// enabled, is ignored.
void frmToolInfo::EnableField(QWidget* control) {
    const Field* field = nullptr;
    for (const auto& f : fields_)
        if (f.control == control) field = &f;
    if (!field || control->isEnabled()) return;
    // The frame test is enough to find the time-related fields, because the fields in frame 1 are
    // exactly those marked as such. For live profiles they stay locked and the user is told why.
    if (field->frame == 1 && anyLive()) {
        ui::prompts().MsgBox(set_.Count() <= 1 ? "The selected profile is 'Live'. These values can not be edited."
                                               : "One or more of the selected profiles is 'Live'. These values can "
                                                 "not be edited.",
                             ui::mb::Exclamation, "Can not edit live data");
        return;
    }
    control->setEnabled(true);
    // The date and the time of day are applied together.
    if (control == dtpStartDate) dtpStartTime->setEnabled(true);
    // The reverse of the line above: OK applies the start time when both pickers are enabled, so
    // unlocking one without the other would have no effect.
    if (control == dtpStartTime) dtpStartDate->setEnabled(true);
    control->setFocus();
}

// Turns a press on a disabled control into a call to EnableField. The event is then passed to the
// base class rather than consumed, so normal handling continues.
bool frmToolInfo::eventFilter(QObject* watched, QEvent* event) {
    if (event->type() == QEvent::MouseButtonPress) {
        auto* me = static_cast<QMouseEvent*>(event);
        for (auto* frame : fraProperties) {
            if (watched != frame) continue;
            // Just a plain left click unlocks a field; other buttons, or a click with Shift or
            // Ctrl held, end the search.
            if (me->button() != Qt::LeftButton || me->modifiers() != Qt::NoModifier) break;
            // A control's geometry is relative to its parent, and the press position is relative
            // to the watched frame. The two can be compared because the parent is checked to be
            // that same frame first.
            for (const auto& f : fields_)
                if (f.control->parentWidget() == frame && f.control->geometry().contains(me->position().toPoint()))
                    modCommand::Run("frmToolInfo.fraProperties_MouseDown", [&] { EnableField(f.control); });
        }
    }
    return ui::Form::eventFilter(watched, event);
}

// The dialog starts from the pending colour, or from 0 when the template holds -2, the value
// SetLineColor treats as "take it from the palette" and not as a colour. Cancelling changes
// nothing; accepting updates the preview, while the profiles wait for OK.
void frmToolInfo::ColorClick() {
    uint32_t color = template_ && template_->LineColor != -2 ? static_cast<uint32_t>(pendingColor_) : 0;
    if (!ui::prompts().ChooseColor(color, "Set Line Color")) return;
    pendingColor_ = static_cast<int32_t>(color);
    UpdateExample();
}

// Redraws the sample chart from the controls rather than from a profile, so it shows settings that
// have not been applied yet.
void frmToolInfo::UpdateExample() {
    chart::ChartGroup& g = chtExample->ChartGroups(1);
    chart::ChartStyle& line = g.Styles(1);
    chart::ChartStyle& points = g.Styles(2);
    const int pattern = cboLinePattern->currentData().toInt();
    const int shape = cboSymbolShape->currentData().toInt();
    // Each setting on its own: one that fails leaves the others applied.
    auto apply = [](auto&& f) { modCommand::Quietly("frmToolInfo.UpdateExample", f); };
    apply([&] { line.Line().SetColor(pendingColor_); });
    apply([&] { line.Line().SetPattern(pattern); });
    apply([&] { line.Line().SetWidth(updnLineWidth->value()); });
    // The check box governs symbols on the line graph alone. The parametric series below keeps its
    // symbols either way, as it has no line to show.
    if (chkShowSymbols->isChecked()) {
        apply([&] { line.Symbol().SetColor(pendingColor_); });
        apply([&] { line.Symbol().SetShape(shape); });
        apply([&] { line.Symbol().SetSize(updnSymbolSize->value()); });
    } else {
        apply([&] { line.Symbol().SetShape(chart::symbolshape::None); });
    }
    apply([&] { points.Symbol().SetColor(pendingColor_); });
    apply([&] { points.Symbol().SetShape(shape); });
    apply([&] { points.Symbol().SetSize(updnSymbolSize->value()); });
    chtExample->update();
}

// Works in two stages: checks that may send the user back to a control, then the writing.
// Returning from a check leaves the form open and the profiles untouched, so a set is not left
// half changed by a rejected value.
void frmToolInfo::OK_Click() {
    if (!template_) return;
    auto enabled = [](const Field& f) { return f.control->isEnabled(); };
    // Disabled pickers mean the profiles start at different times. In that case they keep their
    // own start times.
    const bool applyStart = dtpStartDate->isEnabled() && dtpStartTime->isEnabled();
    // Joins the two pickers into one date value, with the time as a fraction of a day: 6:30 adds
    // 23400 / 86400, about 0.2708.
    const double start = charttools::FromQDateTime(QDateTime(dtpStartDate->date(), QTime(0, 0))) +
                         QTime(0, 0).secsTo(dtpStartTime->time()) / 86400.0;

    // Everything is checked before any profile changes.
    bool relabel = false;
    // Finds out whether an enabled time-related field would really change at least one profile.
    // The result decides whether the checks below are needed, so pressing OK with nothing changed
    // there does not raise the daylight saving question.
    for (const auto& f : fields_) {
        if (!enabled(f) || !f.timeBase) continue;
        if (f.control != chkObserveDST && !hasSelection(f)) continue;
        for (const auto& p : set_)
            if (f.of(*p) != f.shown() && (f.control == dtpStartDate || f.control == dtpStartTime ? applyStart : true))
                relabel = true;
    }
    // The rate is checked against the start time the profiles are about to get, or against the
    // template's when the start is not being applied. On failure the focus returns to the rate.
    if (cboSampleRate->isEnabled() && cboSampleRate->currentIndex() >= 0 &&
        (relabel || applyStart) &&
        !modLoadshape::ValidateSampleRate(applyStart ? start : template_->StartTime(),
                                          cboSampleRate->currentData().toInt())) {
        cboSampleRate->setFocus();
        return;
    }
    // Asks about daylight saving when zone and check box are both enabled and something
    // time-related changes. Declining returns to the check box with nothing written.
    if (cboTimeZone->isEnabled() && cboTimeZone->currentIndex() >= 0 && chkObserveDST->isEnabled() && relabel) {
        const auto zone = modTimeZone::LoadTimeZone(zoneName(cboTimeZone->currentData().toInt()));
        if (zone && !modTimeZone::ConfirmDSTOverride(*zone, chkObserveDST->isChecked())) {
            chkObserveDST->setFocus();
            return;
        }
    }
    // These are the two boxes whose text must parse as a number. Testing them here reports the
    // error before the write loop, where the same failure would interrupt the set after some
    // profiles had changed.
    for (auto* number : {txtWeight, txtSize}) {
        double v = 0;
        if (number->isEnabled() && !ParseNumber(S(number->text()), v)) {
            ui::prompts().MsgBox(
                WriteBackErrorText(vberr::TypeMismatch, RuntimeError::StandardDescription(vberr::TypeMismatch)));
            number->setFocus();
            return;
        }
    }

    for (const auto& p : set_) {
        // Stamped on every profile in the set, whether or not one of its values differs from
        // before.
        p->ModificationDate = oledate::Now();
        for (const auto& f : fields_) {
            // Skips fields that are locked, the two start pickers, which have no write function,
            // and pick lists without a selection. A locked field thus keeps each profile's own
            // value.
            if (!enabled(f) || !f.write || !hasSelection(f)) continue;
            f.write(*p);
        }
        // Set once from the joined value, after the other fields of the profile, including sample
        // rate and time zone, have been written.
        if (applyStart) p->StartTime(start);
    }
    modMain::BroadcastUpdateData(set_, nullptr, true);
    ui::Unload(this);
}

// The common ending of the style setters. While busy_ is set it does nothing, so ResetLineSettings
// can call several setters without a broadcast each time or the form being unloaded in between.
void frmToolInfo::finishLineStyle(const ProfileSet& Loadshapes) {
    if (busy_) return;
    modMain::BroadcastUpdateData(Loadshapes, nullptr, true);
    ui::Unload(this);
}

// The fallback when a style setter is called without a value: the user chooses on the form
// instead. Index 3 is the appearance page, the fourth tab added in the constructor.
void frmToolInfo::openAppearance(const ProfileSet& Loadshapes) {
    setLoadshapes(Loadshapes);
    tabProperties->setCurrentIndex(3);
    Show(1);
}

// Accepts three kinds of request: no colour asks the user, -2 gives each profile the palette
// colour for its place in the document, and any other value is stored as it is. An empty set just
// unloads the form.
void frmToolInfo::SetLineColor(const ProfileSet& Loadshapes, std::optional<int32_t> Color) {
    if (Loadshapes.Empty()) {
        ui::Unload(this);
        return;
    }
    if (!Color) {
        const auto& first = Loadshapes.Item(1);
        // Starts the dialog at the first profile's colour; -2 is a marker rather than a colour, so
        // 0 is used in its place.
        uint32_t c = first->LineColor != -2 ? static_cast<uint32_t>(first->LineColor) : 0;
        if (!ui::prompts().ChooseColor(c, "Set Line Color")) {
            // Cancelling leaves the profiles unchanged, so there is nothing to broadcast and the
            // form is simply unloaded, unless a larger operation is still using it.
            if (!busy_) ui::Unload(this);
            return;
        }
        Color = static_cast<int32_t>(c);
    }
    const ProfileDocument& d = modMain::Document();
    for (const auto& p : Loadshapes) {
        if (*Color != -2) {
            p->LineColor = *Color;
            continue;
        }
        // Position 0 means the profile was not found in the document. Such a profile keeps the
        // colour it has.
        long position = 0;
        for (long i = 1; i <= d.Profiles.Count(); ++i)
            if (d.Profiles.Item(i) == p) position = i;
        // Palette entries are numbered 1 to 8 and repeat. Position 8 gives 7 % 8 + 1 = 8, and
        // position 9 gives 8 % 8 + 1 = 1, so the ninth profile shares the first one's colour.
        if (position > 0) p->LineColor = d.Palette[static_cast<size_t>((position - 1) % 8 + 1)];
    }
    finishLineStyle(Loadshapes);
}

// Follows the pattern shared with the width and fill setters: an empty set unloads the form, a
// missing value opens the appearance page, and a given value is applied to the whole set and
// announced.
void frmToolInfo::SetLinePattern(const ProfileSet& Loadshapes, std::optional<int32_t> Pattern) {
    if (Loadshapes.Empty()) return void(ui::Unload(this));
    if (!Pattern) return openAppearance(Loadshapes);
    for (const auto& p : Loadshapes) p->LinePattern = *Pattern;
    finishLineStyle(Loadshapes);
}

// The width is stored as given. The 1 to 10 limit belongs to the spin box on the form and is not
// applied to a value passed in here.
void frmToolInfo::SetLineWidth(const ProfileSet& Loadshapes, std::optional<int32_t> Width) {
    if (Loadshapes.Empty()) return void(ui::Unload(this));
    if (!Width) return openAppearance(Loadshapes);
    for (const auto& p : Loadshapes) p->LineWidth = *Width;
    finishLineStyle(Loadshapes);
}

// Takes the same route as the other setters so callers can treat the styles alike, although the
// value itself is not stored.
void frmToolInfo::SetFillPattern(const ProfileSet& Loadshapes, std::optional<int32_t> FillPattern) {
    if (Loadshapes.Empty()) return void(ui::Unload(this));
    if (!FillPattern) return openAppearance(Loadshapes);
    // Profiles keep no fill pattern: only the broadcast follows.
    finishLineStyle(Loadshapes);
}

void frmToolInfo::ResetLineSettings(const ProfileSet& Loadshapes) {
    if (Loadshapes.Empty()) return;  // nothing to reset, and no broadcast that would clear the changed flag
    // With busy_ set, the four setters below change the profiles silently. The broadcast at the
    // end then announces the finished result once instead of four partial ones.
    busy_ = true;
    SetFillPattern(Loadshapes, 2);
    // Every setter is given a value, so none of them opens the form or a dialog. Here -2 restores
    // the palette colours, pattern 2 is Solid in the pattern list, and the width returns to 1.
    // Symbol settings are not touched.
    SetLineColor(Loadshapes, -2);
    SetLinePattern(Loadshapes, 2);
    SetLineWidth(Loadshapes, 1);
    busy_ = false;
    modMain::BroadcastUpdateData(Loadshapes, nullptr, true);
}
