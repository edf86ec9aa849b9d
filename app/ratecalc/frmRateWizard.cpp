#include "app/ratecalc/frmRateWizard.h"

#include <QButtonGroup>
#include <QCheckBox>
#include <QDateEdit>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QLocale>
#include <QMouseEvent>
#include <QPainter>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QStackedWidget>
#include <QVBoxLayout>
#include <cmath>

#include "app/core/modCommand.h"
#include "app/tariff/CRateIO.h"
#include "platform/oleaut/OleDate.h"
#include "platform/dao/Dao.h"
#include "platform/oleaut/RuntimeError.h"
#include "platform/oleaut/Variant.h"
#include "platform/ui/ListControls.h"
#include "platform/ui/Prompts.h"
#include "platform/ui/Twips.h"

namespace ratecalc {

namespace {
double px(double twips) { return twips / ui::TwipsPerPixel; }
}  // namespace

class TouGrid : public QWidget {
public:
    TouGrid(QWidget* parent, frmRateWizard* form, int g) : QWidget(parent), form_(form), g_(g) {
        colors_.fill(frmRateWizard::White);
        setMinimumSize(static_cast<int>(px(1170 + 24 * 120 + 120)),
                       static_cast<int>(px(600 + 4 * 120 + 120)));
    }
    long color(int local) const { return colors_[static_cast<size_t>(local)]; }
    void setColor(int local, long c) {
        if (colors_[static_cast<size_t>(local)] == c) return;
        colors_[static_cast<size_t>(local)] = c;
        update();
    }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        const char* names[] = {"On Peak", "Mid Peak 1", "Mid Peak 2", "Off Peak"};
        for (int r = 0; r < 4; ++r) {
            p.drawText(QPointF(2, px(600 + r * 120 + 110)), names[r]);
            for (int h = 0; h < 24; ++h) {
                const long c = colors_[static_cast<size_t>(24 * r + h)];
                const QRectF sq(px(1170 + h * 120), px(600 + r * 120),
                                px(120), px(120));
                p.fillRect(sq, QColor(c & 0xFF, (c >> 8) & 0xFF, (c >> 16) & 0xFF));
                p.drawRect(sq);
            }
        }
        const char* hours[] = {"1 AM", "6 AM", "Noon", "6 PM", "Midnight"};
        const int at[] = {0, 5, 11, 17, 23};
        for (int i = 0; i < 5; ++i)
            p.drawText(QPointF(px(1170 + at[i] * 120), px(560)), hours[i]);
    }
    void mousePressEvent(QMouseEvent* e) override { send(e, true); }
    void mouseMoveEvent(QMouseEvent* e) override { send(e, false); }

private:
    void send(QMouseEvent* e, bool down) {
        const int button = (e->buttons() & Qt::LeftButton) ? 1 : (e->buttons() & Qt::RightButton) ? 2 : 0;
        const float x = static_cast<float>(e->position().x() * ui::TwipsPerPixel);
        const float y = static_cast<float>(e->position().y() * ui::TwipsPerPixel);
        modCommand::Run("frmRateWizard.fraGrid_Mouse", [&] {
            if (down)
                form_->fraGrid_MouseDown(g_, button, 0, x, y);
            else
                form_->fraGrid_MouseMove(g_, button, 0, x, y);
        });
    }
    frmRateWizard* form_;
    int g_;
    std::array<long, 96> colors_{};
};

namespace {

int dayOfYear(double date) {
    return static_cast<int>(oledate::DatePart(date) - oledate::DateSerial(oledate::Year(date), 1, 1)) + 1;
}

}  // namespace

std::string TariffProblem(const CRate& rate) {
    if (rate.s_UtilityName.empty() || rate.s_CityState.empty() || rate.s_RateName.empty() ||
        rate.s_EffectiveDate.empty())
        return "Please completely fill out the basic rate information before saving.";
    if (rate.s_ReferenceName.empty()) return "You must enter a reference name for this rate.";
    const int n = rate.NumberOfSeasons();
    if (n == 0) return "The rate has no season.";
    // Each season runs from its start to its end (over the turn of the year when
    // its end month comes before its start month) and the next begins the day
    // after; together they cover the year once.
    int covered = 0;
    for (int i = 0; i < n; ++i) {
        const CRateSeasonElement& s = *rate.o_SeasonRate(i);
        const int sm = oledate::Month(s.o_StartDate), em = oledate::Month(s.o_EndDate);
        const int start = dayOfYear(oledate::DateSerial(CRate::nReferenceYear, sm, oledate::Day(s.o_StartDate)));
        const int end = dayOfYear(oledate::DateSerial(CRate::nReferenceYear, em, oledate::Day(s.o_EndDate)));
        if (sm == em && start > end) return "Season definition is not correct. Please enter different dates.";
        covered += (end - start + 365) % 365 + 1;
        const CRateSeasonElement& next = *rate.o_SeasonRate((i + 1) % n);
        const int nextStart = dayOfYear(oledate::DateSerial(CRate::nReferenceYear, oledate::Month(next.o_StartDate),
                                                            oledate::Day(next.o_StartDate)));
        if (nextStart != end % 365 + 1) return "Season definition is not correct. Please enter different dates.";
    }
    if (covered != 365) return "Season definition is not correct. Please enter different dates.";
    for (int i = 0; i < n; ++i) {
        const CRateSeasonElement& s = *rate.o_SeasonRate(i);
        if (s.nGetLastTouIndex() < 0) return "A season of this rate has no time-of-use period.";
        for (int t = 0; t <= s.nGetLastTouIndex(); ++t) {
            const CRateTOUElement& p = *s.o_TouRate(t);
            if (p.nGetLastBlockIndex(false) < 0 || p.nGetLastBlockIndex(true) < 0)
                return "A time-of-use period of this rate has no energy or demand charge.";
        }
    }
    return {};
}

}  // namespace ratecalc

namespace {

using ratecalc::TouGrid;

std::string num(float v) { return CStr(Variant(v)); }
bool numeric(const QLineEdit* box) { return Variant(box->text().toStdString()).IsNumeric(); }
float value(const QLineEdit* box) { return static_cast<float>(Variant(box->text().toStdString()).ToDouble()); }
void setText(QLineEdit* box, const std::string& text) { box->setText(QString::fromStdString(text)); }
bool shown(const QWidget* w) { return !w->isHidden(); }
// The price of a block; 0 for a period that has none.
float price(const CRateBlockRef& b) { return b ? b->f_PricePerUnit : 0.0f; }
bool contains(const std::string& text, const char* part) { return text.find(part) != std::string::npos; }
int16_t flag(bool on) { return on ? -1 : 0; }
// Rounds half to even, as the grid's position rule asks.
int roundEven(double v) { return static_cast<int>(std::nearbyint(v)); }

const char* kRateTypes[30] = {"General Service",
                              "Time of Use",
                              "Time of Use (optional)",
                              "Time of Use (mandatory)",
                              "Time of Use / Standby / Supplemental",
                              "Time of Use / Interruptible",
                              "Time of Use / Space Heating",
                              "Air Conditioning",
                              "All Electric",
                              "Assistance",
                              "Assistance / All Electric",
                              "Buy-Back",
                              "CNG for Transportation",
                              "Conservation",
                              "Displacement",
                              "Economic Development",
                              "Interruptible",
                              "Load Management",
                              "Multi-Family",
                              "Procurement",
                              "Space Heating",
                              "Specific Incentives",
                              "Stand-By",
                              "Stand-By (Maintenance)",
                              "Stand-By (Supplementary)",
                              "Stand-By (Back-Up)",
                              "Surplus Power",
                              "Transportation",
                              "Transportation / Standby",
                              "Water Heating"};
const char* kRateClasses[5] = {"Residential", "Commercial", "Industrial", "Commercial / Industrial",
                               "Non-Utility Generators"};
const char* kTitles[10] = {"",
                           "Select a Rate to Edit",
                           "Enter Basic Rate Information",
                           "Enter Number of Seasons",
                           "Enter Time-Of-Use Periods",
                           "Enter Consumption Costs",
                           "Enter Demand Costs",
                           "Enter Additional Seasonal Charges",
                           "Enter Surcharge and Tax Rates",
                           "This rate has been successfully entered"};
const char* kComponents[7] = {"customer charge",        "energy charge",   "demand charge", "energy cost adjustment",
                              "first surcharge",        "second surcharge", "first tax"};
constexpr const char* kAddNew = "_<ADD NEW RATE>_";

QLineEdit* makeEdit(std::map<int, QLineEdit*>& boxes, const char* name, int i, QWidget* parent) {
    auto* e = new QLineEdit(parent);
    e->setObjectName(QString("%1_%2").arg(name).arg(i));
    e->setMaximumWidth(80);
    boxes[i] = e;
    return e;
}

QLabel* makeLabel(std::map<int, QLabel*>& labels, const char* name, int i, QWidget* parent) {
    auto* l = new QLabel(parent);
    l->setObjectName(QString("%1_%2").arg(name).arg(i));
    labels[i] = l;
    return l;
}

QRadioButton* makeOption(std::map<int, QRadioButton*>& opts, QButtonGroup* group, const char* name, int i,
                         const QString& caption, QWidget* parent) {
    auto* o = new QRadioButton(caption, parent);
    o->setObjectName(QString("%1_%2").arg(name).arg(i));
    group->addButton(o, i);
    opts[i] = o;
    return o;
}

QCheckBox* makeCheck(std::map<int, QCheckBox*>& boxes, const char* name, int i, const QString& caption,
                     QWidget* parent) {
    auto* c = new QCheckBox(caption, parent);
    c->setObjectName(QString("%1_%2").arg(name).arg(i));
    boxes[i] = c;
    return c;
}

QGroupBox* frame(const char* name, const char* title, QWidget* parent) {
    auto* f = new QGroupBox(title, parent);
    f->setObjectName(name);
    return f;
}

}  // namespace

frmRateWizard::frmRateWizard() {
    setObjectName("frmRateWizard");
    setCaption("Rate Wizard");
    buildPages();
    wire();
}

frmRateWizard::~frmRateWizard() = default;

void frmRateWizard::buildPages() {
    auto* layout = new QVBoxLayout(this);
    lblTitle = new QLabel(this);
    lblTitle->setObjectName("lblTitle");
    QFont bold = lblTitle->font();
    bold.setBold(true);
    lblTitle->setFont(bold);
    layout->addWidget(lblTitle);
    stkFrames = new QStackedWidget(this);
    layout->addWidget(stkFrames, 1);
    for (int p = 1; p <= 9; ++p) {
        auto* f = new QWidget(stkFrames);
        f->setObjectName(QString("fraFrame_%1").arg(p));
        fraFrame[p] = f;
        stkFrames->addWidget(f);
    }
    auto lead = [](QWidget* page, const char* text) {
        auto* l = new QLabel(text, page);
        l->setWordWrap(true);
        return l;
    };

    // Page 1: the stored rates.
    {
        auto* v = new QVBoxLayout(fraFrame[1]);
        v->addWidget(lead(fraFrame[1],
                          "This Rate Wizard will guide you through the process of entering all the information "
                          "necessary to describe an electric or gas rate.  "));
        v->addWidget(lead(fraFrame[1],
                          "The wizard is a multi-step process in which you answer questions and enter values "
                          "depending on the details of the rate you want to describe.  Use the Back and Next buttons "
                          "to navigate through the Wizard, or press the Finish button to go immediately to the end."));
        v->addWidget(lead(fraFrame[1], "Start the rate wizard by selecting a rate to edit (or select \"Add New Rate\" "
                                       "to add a new rate to the list)."));
        lstRates = new ui::ListBox(fraFrame[1]);
        lstRates->setObjectName("lstRates");
        v->addWidget(lstRates, 1);
    }
    // Page 2: basic information.
    {
        auto* g = new QGridLayout(fraFrame[2]);
        g->addWidget(lead(fraFrame[2], "Enter the basic information used to describe this rate."), 0, 0, 1, 3);
        auto row = [&](int r, const char* caption, QWidget* w) {
            g->addWidget(new QLabel(caption, fraFrame[2]), r, 0);
            g->addWidget(w, r, 1, 1, 2);
        };
        txtUtilityName = new QLineEdit(fraFrame[2]);
        txtUtilityName->setObjectName("txtUtilityName");
        txtCityState = new QLineEdit(fraFrame[2]);
        txtCityState->setObjectName("txtCityState");
        txtRateName = new QLineEdit(fraFrame[2]);
        txtRateName->setObjectName("txtRateName");
        txtRateName->setToolTip("Enter a description of the rate here (you can use letters and numbers)");
        txtEffectiveDate = new QLineEdit(fraFrame[2]);
        txtEffectiveDate->setObjectName("txtEffectiveDate");
        txtEffectiveDate->setToolTip("Enter the date (m/d/y) when this rate was initiated.");
        cboRateType = new ui::ComboBox(fraFrame[2]);
        cboRateType->setObjectName("cboRateType");
        cboRateType->setToolTip("Select the type of rate");
        cboRateClass = new ui::ComboBox(fraFrame[2]);
        cboRateClass->setObjectName("cboRateClass");
        cboRateClass->setToolTip("Select the class of rate");
        auto* service = new QWidget(fraFrame[2]);
        auto* sl = new QHBoxLayout(service);
        auto* sg = new QButtonGroup(this);
        sl->addWidget(makeOption(optServiceType, sg, "optServiceType", 0, "Electricity", service));
        sl->addWidget(makeOption(optServiceType, sg, "optServiceType", 1, "Natural gas", service));
        optServiceType[0]->setToolTip("Check this button if the rate is for electricity usage.");
        optServiceType[1]->setToolTip("Check this button if the rate is for natural gas usage.");
        row(1, "Utility Name", txtUtilityName);
        row(2, "City and State where utility is based", txtCityState);
        row(3, "Service Type", service);
        row(4, "Rate Name", txtRateName);
        row(5, "Effective Date", txtEffectiveDate);
        row(6, "Rate Type", cboRateType);
        row(7, "Rate Class", cboRateClass);
        g->setRowStretch(8, 1);
    }
    // Page 3: seasons.
    {
        auto* v = new QVBoxLayout(fraFrame[3]);
        v->addWidget(lead(fraFrame[3], "Sometimes the values used in rates change with the seasons.  Select the "
                                       "number of seasons that are used in this rate:"));
        auto* sg = new QButtonGroup(this);
        v->addWidget(makeOption(optNumberOfSeasons, sg, "optNumberOfSeasons", 1,
                                "One season (values are the same year-round)", fraFrame[3]));
        v->addWidget(makeOption(optNumberOfSeasons, sg, "optNumberOfSeasons", 2, "Two seasons (summer and winter)",
                                fraFrame[3]));
        v->addWidget(makeOption(optNumberOfSeasons, sg, "optNumberOfSeasons", 4,
                                "Four seasons (spring, summer, autumn, and winter)", fraFrame[3]));
        v->addWidget(makeOption(optNumberOfSeasons, sg, "optNumberOfSeasons", 12,
                                "Twelve \"seasons\" (rates change each month)", fraFrame[3]));
        lblStartDate = new QLabel("Please define the first day of each season:", fraFrame[3]);
        lblStartDate->setObjectName("lblStartDate");
        lblStartDate->setVisible(false);
        v->addWidget(lblStartDate);
        fraSeasonRows = new QWidget(fraFrame[3]);
        fraSeasonRows->setObjectName("fraSeasonRows");
        new QGridLayout(fraSeasonRows);
        v->addWidget(fraSeasonRows, 1);
    }
    auto seasonList = [&](int k, QWidget* page, QLayout* into, const char* caption) {
        auto* row = new QHBoxLayout;
        auto* l = new QLabel(caption, page);
        if (k == 4) {
            l->setObjectName("lblTOU_0");
            lblTOU0 = l;
        }
        row->addWidget(l);
        auto* c = new ui::ComboBox(page);
        c->setObjectName(QString("cboSeasonList_%1").arg(k));
        cboSeasonList[k] = c;
        row->addWidget(c);
        row->addStretch();
        static_cast<QBoxLayout*>(into)->addLayout(row);
    };
    // Page 4: time of use.
    {
        auto* v = new QVBoxLayout(fraFrame[4]);
        v->addWidget(lead(fraFrame[4], "Some rates are time-of-use rates where the price depends on the time of day "
                                       "that the energy was used.  Is this rate a time of day rate?"));
        auto* tg = new QButtonGroup(this);
        v->addWidget(makeOption(optTOU, tg, "optTOU", 0, "No, there are no time-of-use-components in this rate",
                                fraFrame[4]));
        v->addWidget(
            makeOption(optTOU, tg, "optTOU", 1, "Yes, this rate has time-of-use components", fraFrame[4]));
        seasonList(4, fraFrame[4], v, "Time-of-use periods are shown for");
        lblGridExplanation = new QLabel(
            "Click on the grid squares to assign time-of-use periods to specific hours of the day.", fraFrame[4]);
        lblGridExplanation->setObjectName("lblGridExplanation");
        v->addWidget(lblGridExplanation);
        for (int g = 0; g < 2; ++g) {
            v->addWidget(new QLabel(g == 0 ? "Weekdays" : "Weekends / Holidays", fraFrame[4]));
            auto* grid = new TouGrid(fraFrame[4], this, g);
            grid->setObjectName(QString("fraGrid_%1").arg(g));
            fraGrid[g] = grid;
            v->addWidget(grid);
        }
        v->addStretch();
    }
    // Pages 5 and 6: energy and demand charges.
    auto chargeFrames = [&](bool demand, QWidget* page, QVBoxLayout* v) {
        auto& cost = demand ? txtDemandCost : txtUseCost;
        auto& size = demand ? txtDemandBlockSize : txtUseBlockSize;
        auto& price = demand ? txtDemandBlockCost : txtUseBlockCost;
        auto& units = demand ? lblDemandUnits : lblUnits;
        auto& costUnits = demand ? lblDemandCostUnit : lblCostUnit;
        const char* costName = demand ? "txtDemandCost" : "txtUseCost";
        const char* sizeName = demand ? "txtDemandBlockSize" : "txtUseBlockSize";
        const char* priceName = demand ? "txtDemandBlockCost" : "txtUseBlockCost";
        const char* unitName = demand ? "lblDemandUnits" : "lblUnits";
        QGroupBox* single = frame(demand ? "fraDemandChargeWithoutToU" : "fraUseChargeWithoutToU",
                                  demand ? "Demand charge without time-of-use component" : "Energy consumption costs",
                                  page);
        {
            auto* g = new QGridLayout(single);
            g->addWidget(new QLabel(demand ? "Since you have specified no block or time-of-use components for this "
                                             "rate, you only need to enter a single demand charge for each season."
                                           : "Since you have specified no block or time-of-use components to this "
                                             "rate, you only need to enter a single consumption charge value for "
                                             "each season.",
                                    single),
                         0, 0, 1, 3);
            g->addWidget(makeEdit(cost, costName, 0, single), 1, 0);
            g->addWidget(makeLabel(units, unitName, 0, single), 1, 1);
        }
        QGroupBox* singleTou = frame(demand ? "fraDemandChargeWithToU" : "fraUseChargeWithToU",
                                     demand ? "Demand charge with time-of-use component" : "Energy consumption costs",
                                     page);
        {
            auto* g = new QGridLayout(singleTou);
            g->addWidget(lead(singleTou, demand ? "You only need to enter a single demand charge for each time-of-use "
                                                  "period for each season."
                                                : "Since you have specified no block components to this rate, you "
                                                  "only need to enter a single consumption charge value for each "
                                                  "time-of- use period for each season."),
                         0, 0, 1, 3);
            const char* names[] = {"On Peak", "Mid Peak 1", "Mid Peak 2", "Off Peak"};
            for (int k = 0; k < 4; ++k) {
                g->addWidget(new QLabel(names[k], singleTou), k + 1, 0);
                g->addWidget(makeEdit(cost, costName, 10 + k, singleTou), k + 1, 1);
                g->addWidget(makeLabel(units, unitName, 1 + k, singleTou), k + 1, 2);
            }
        }
        QGroupBox* blocks = frame(demand ? "fraDemandBlockWithoutToU" : "fraBlockChargeWithoutToU",
                                  demand ? "Demand block charges without time-of-use component"
                                         : "Block charges for consumption (no time-of-use periods)",
                                  page);
        QGroupBox* blocksTou = frame(demand ? "fraDemandBlockWithToU" : "fraBlockChargeWithToU",
                                     demand ? "Demand block charges with time-of-use component"
                                            : "Block charges with time-of-use periods",
                                     page);
        const char* rows[] = {"1st", "next", "next", "next", "over"};
        for (int tou = 0; tou < 2; ++tou) {
            QGroupBox* f = tou ? blocksTou : blocks;
            auto* outer = new QVBoxLayout(f);
            if (!tou)
                outer->addWidget(lead(f, demand ? "Because you have not specified time- of-use periods you only need "
                                                  "to enter a rate for each block size"
                                                : "Because you have not specified time- of-use periods you only need "
                                                  "to enter a rate for each block size."));
            auto* g = new QGridLayout;
            outer->addLayout(g);
            if (!tou && !demand) outer->addWidget(new QLabel("You can include up to 5 blocks.", f));
            g->addWidget(new QLabel("Block", f), 0, 0);
            g->addWidget(makeLabel(units, unitName, 5 + tou, f), 0, 1);
            if (!demand) g->addWidget(makeLabel(lblChargeIsPerKW, "lblChargeIsPerKW", tou, f), 0, 2);
            if (tou) {
                const char* heads[] = {"On-Peak", "Mid-Pk 1", "Mid-Pk 2", "Off-peak"};
                for (int k = 0; k < 4; ++k) {
                    g->addWidget(new QLabel(heads[k], f), 0, 3 + k);
                    g->addWidget(makeLabel(costUnits, demand ? "lblDemandCostUnit" : "lblCostUnit", k + 1, f), 6,
                                 3 + k);
                }
            }
            for (int b = 0; b < 5; ++b) {
                const int base = tou ? 10 : 0;
                g->addWidget(new QLabel(rows[b], f), b + 1, 0);
                g->addWidget(makeEdit(size, sizeName, base + b, f), b + 1, 1);
                if (!demand) {
                    QCheckBox* c = makeCheck(chkChargeIsPerKW, "chkChargeIsPerKW", base + b, "", f);
                    c->setToolTip("Some consumption rates are in kWh per peak kW for the billing period.  If this "
                                  "block uses such an adjustment, click here.");
                    g->addWidget(c, b + 1, 2);
                }
                if (!tou) {
                    g->addWidget(makeEdit(price, priceName, b, f), b + 1, 3);
                } else {
                    for (int t = 3; t >= 0; --t) g->addWidget(makeEdit(price, priceName, 10 * (4 - t) + b, f), b + 1, 6 - t);
                }
            }
        }
        for (int k = 7; k <= 11; ++k) makeLabel(units, unitName, k, page)->hide();
        v->addWidget(single);
        v->addWidget(singleTou);
        v->addWidget(blocks);
        v->addWidget(blocksTou);
        if (demand) {
            fraDemandChargeWithoutToU = single;
            fraDemandChargeWithToU = singleTou;
            fraDemandBlockWithoutToU = blocks;
            fraDemandBlockWithToU = blocksTou;
        } else {
            fraUseChargeWithoutToU = single;
            fraUseChargeWithToU = singleTou;
            fraBlockChargeWithoutToU = blocks;
            fraBlockChargeWithToU = blocksTou;
        }
    };
    {
        auto* v = new QVBoxLayout(fraFrame[5]);
        v->addWidget(lead(fraFrame[5], "Some rates include a charge based on the number of \"blocks\" of energy "
                                       "used.  Is this rate a block rate?"));
        seasonList(5, fraFrame[5], v, "Values shown are for ");
        auto* bg = new QButtonGroup(this);
        v->addWidget(makeOption(optBlockRate, bg, "optBlockRate", 0,
                                "No, this rate does not have a block rate for consumption", fraFrame[5]));
        v->addWidget(makeOption(optBlockRate, bg, "optBlockRate", 1, "Yes, this rate uses block rates for consumption",
                                fraFrame[5]));
        chargeFrames(false, fraFrame[5], v);
        v->addStretch();
    }
    {
        auto* v = new QVBoxLayout(fraFrame[6]);
        v->addWidget(lead(fraFrame[6], "Some rates include a demand charge based on the number of \"blocks\" of "
                                       "demand.  Does this rate have a demand block component?"));
        seasonList(6, fraFrame[6], v, "Values shown are for");
        auto* bg = new QButtonGroup(this);
        v->addWidget(makeOption(optDemandBlock, bg, "optDemandBlock", 0, "No, this rate does not use demand blocks ",
                                fraFrame[6]));
        v->addWidget(
            makeOption(optDemandBlock, bg, "optDemandBlock", 1, "Yes, this rate uses demand blocks", fraFrame[6]));
        chkDemandIsRatcheted =
            new QCheckBox("Check this box if the demand charge is ratcheted over the year.", fraFrame[6]);
        chkDemandIsRatcheted->setObjectName("chkDemandIsRatcheted");
        v->addWidget(chkDemandIsRatcheted);
        chargeFrames(true, fraFrame[6], v);
        fraRatchetSetup = frame("fraRatchetSetup", "Ratchet Demand Calculated based on Peak Demand in:", fraFrame[6]);
        auto* g = new QGridLayout(fraRatchetSetup);
        for (int m = 0; m < 12; ++m)
            g->addWidget(makeCheck(chkRatchet, "chkRatchet", m, QString::fromStdString(CRate::sMonthName(m)),
                                   fraRatchetSetup),
                         m % 6, m / 6);
        g->addWidget(new QLabel("The peak demand is calculated to be:", fraRatchetSetup), 6, 0, 1, 2);
        txtRatchetPercentage = new QLineEdit(fraRatchetSetup);
        txtRatchetPercentage->setObjectName("txtRatchetPercentage");
        g->addWidget(txtRatchetPercentage, 7, 0);
        g->addWidget(new QLabel("%", fraRatchetSetup), 7, 1);
        g->addWidget(new QLabel("of the peak demand during any of the checked ratchet months.", fraRatchetSetup), 8, 0,
                     1, 2);
        fraRatchetSetup->hide();
        v->addWidget(fraRatchetSetup);
        v->addStretch();
    }
    // Page 7: seasonal charges.
    {
        auto* v = new QVBoxLayout(fraFrame[7]);
        v->addWidget(lead(fraFrame[7], "Many rates include various seasonal charges that are added to the consumption "
                                       "and demand charges.  Enter any values that apply:"));
        seasonList(7, fraFrame[7], v, "Charges shown are for");
        auto* g = new QGridLayout;
        auto box = [&](int r, const char* caption, const char* name) {
            g->addWidget(new QLabel(caption, fraFrame[7]), r, 0);
            auto* e = new QLineEdit(fraFrame[7]);
            e->setObjectName(name);
            g->addWidget(e, r, 1);
            return e;
        };
        txtCustomerCharge = box(0, "Customer Charge", "txtCustomerCharge");
        txtMinimumCharge = box(1, "Minimum Charge", "txtMinimumCharge");
        txtCostAdjustment = box(2, "Energy Cost Adjustment", "txtCostAdjustment");
        lblAdjustmentUnits = new QLabel(fraFrame[7]);
        lblAdjustmentUnits->setObjectName("lblAdjustmentUnits");
        g->addWidget(lblAdjustmentUnits, 2, 2);
        txtReactiveDemandCharge = new QLineEdit(fraFrame[7]);
        txtReactiveDemandCharge->setObjectName("txtReactiveDemandCharge");
        txtReactiveDemandCharge->hide();
        v->addLayout(g);
        cmdApplyAllSeasons = new QPushButton("Click here to apply values to all seasons in rate", fraFrame[7]);
        cmdApplyAllSeasons->setObjectName("cmdApplyAllSeasons");
        v->addWidget(cmdApplyAllSeasons);
        v->addStretch();
    }
    // Page 8: surcharges and taxes.
    {
        auto* v = new QVBoxLayout(fraFrame[8]);
        v->addWidget(lead(fraFrame[8], "Practically all utility rates are subject to surcharges and taxes.  Enter the "
                                       "appropriate values below:"));
        seasonList(8, fraFrame[8], v, "The values shown are for");
        chkSecondCharge = new QCheckBox("Second Surcharge and Tax", fraFrame[8]);
        chkSecondCharge->setObjectName("chkSecondCharge");
        v->addWidget(chkSecondCharge);
        fraSurcharge = frame("fraSurcharge", "First Surcharge", fraFrame[8]);
        {
            auto* g = new QGridLayout(fraSurcharge);
            g->addWidget(new QLabel("Select the surcharge as:", fraSurcharge), 0, 0);
            auto* ag = new QButtonGroup(this);
            g->addWidget(makeOption(optAdjustInPercent, ag, "optAdjustInPercent", 0, "Percentage", fraSurcharge), 1, 0);
            g->addWidget(makeOption(optAdjustInPercent, ag, "optAdjustInPercent", 1, "$/kWh", fraSurcharge), 2, 0);
            txtSurchargePercent = new QLineEdit(fraSurcharge);
            txtSurchargePercent->setObjectName("txtSurchargePercent");
            g->addWidget(txtSurchargePercent, 3, 0);
            lblAdjustPercentOf = new QLabel("% of the following:", fraSurcharge);
            lblAdjustPercentOf->setObjectName("lblAdjustPercentOf");
            g->addWidget(lblAdjustPercentOf, 3, 1);
            for (int i = 1; i <= 5; ++i)
                g->addWidget(makeCheck(chkSurcharges, "chkSurcharges", i, kComponents[i - 1], fraSurcharge), 3 + i, 0);
        }
        v->addWidget(fraSurcharge);
        fraTax = frame("fraTax", "First Tax", fraFrame[8]);
        {
            auto* g = new QGridLayout(fraTax);
            g->addWidget(new QLabel("The tax rate is", fraTax), 0, 0);
            txtTaxRate = new QLineEdit(fraTax);
            txtTaxRate->setObjectName("txtTaxRate");
            g->addWidget(txtTaxRate, 0, 1);
            g->addWidget(new QLabel("Taxes are applied to:", fraTax), 1, 0);
            for (int i = 1; i <= 7; ++i)
                g->addWidget(makeCheck(chkTaxes, "chkTaxes", i, kComponents[i - 1], fraTax), 1 + i, 0);
        }
        v->addWidget(fraTax);
        cmdCopyTaxes = new QPushButton("Copy values to all seasons", fraFrame[8]);
        cmdCopyTaxes->setObjectName("cmdCopyTaxes");
        v->addWidget(cmdCopyTaxes);
        v->addStretch();
    }
    // Page 9: the name.
    {
        auto* v = new QVBoxLayout(fraFrame[9]);
        v->addWidget(lead(fraFrame[9], "You have just finished entering in all information needed to calculate the "
                                       "rate.  Please enter a name used to reference this rate in the future:"));
        v->addWidget(new QLabel("Description used to reference this rate", fraFrame[9]));
        txtReferenceName = new QLineEdit(fraFrame[9]);
        txtReferenceName->setObjectName("txtReferenceName");
        v->addWidget(txtReferenceName);
        v->addWidget(new QLabel("Enter any comments that are appropriate for this rate", fraFrame[9]));
        txtComments = new QPlainTextEdit(fraFrame[9]);
        txtComments->setObjectName("txtComments");
        v->addWidget(txtComments, 1);
    }
    auto* buttons = new QHBoxLayout;
    auto button = [&](const char* name, const char* caption) {
        auto* b = new QPushButton(caption, this);
        b->setObjectName(name);
        buttons->addWidget(b);
        return b;
    };
    cmdDeleteRate = button("cmdDeleteRate", "Delete Rate");
    buttons->addStretch();
    cmdExit = button("cmdExit", "Cancel");
    cmdFinish = button("cmdFinish", "Finish");
    cmdPrev = button("cmdPrev", "< Back");
    cmdNext = button("cmdNext", "Next >");
    cmdFinish->setEnabled(false);
    cmdPrev->setEnabled(false);
    layout->addLayout(buttons);
}

void frmRateWizard::wire() {
    auto run = [](const char* where, std::function<void()> body) {
        return [where, body = std::move(body)] { modCommand::Run(where, body); };
    };
    connect(cmdNext, &QPushButton::clicked, this, run("frmRateWizard.cmdNext_Click", [this] { cmdNext_Click(); }));
    connect(cmdPrev, &QPushButton::clicked, this, run("frmRateWizard.cmdPrev_Click", [this] { cmdPrev_Click(); }));
    connect(cmdFinish, &QPushButton::clicked, this,
            run("frmRateWizard.cmdFinish_Click", [this] { cmdFinish_Click(); }));
    connect(cmdExit, &QPushButton::clicked, this, run("frmRateWizard.cmdExit_Click", [this] { cmdExit_Click(); }));
    connect(cmdDeleteRate, &QPushButton::clicked, this,
            run("frmRateWizard.cmdDeleteRate_Click", [this] { cmdDeleteRate_Click(); }));
    connect(lstRates, &QListWidget::itemDoubleClicked, this,
            run("frmRateWizard.lstRates_DblClick", [this] { cmdNext_Click(); }));
    auto text = [this](QLineEdit* box, std::string CRate::*member, bool onChange) {
        auto store = [this, box, member] {
            if (m_oRate) m_oRate.get()->*member = box->text().toStdString();
        };
        if (onChange) connect(box, &QLineEdit::textChanged, this, store);
        connect(box, &QLineEdit::editingFinished, this, store);
    };
    text(txtUtilityName, &CRate::s_UtilityName, true);
    text(txtCityState, &CRate::s_CityState, true);
    text(txtRateName, &CRate::s_RateName, true);
    text(txtEffectiveDate, &CRate::s_EffectiveDate, false);
    text(txtReferenceName, &CRate::s_ReferenceName, true);
    connect(txtComments, &QPlainTextEdit::textChanged, this, [this] {
        if (m_oRate) m_oRate->s_Comments = txtComments->toPlainText().toStdString();
    });
    connect(cboRateType, &ui::ComboBox::Click, this, run("frmRateWizard.cboRateType_Click", [this] { cboRateType_Click(); }));
    connect(cboRateClass, &ui::ComboBox::Click, this,
            run("frmRateWizard.cboRateClass_Click", [this] { cboRateClass_Click(); }));
    auto options = [&](std::map<int, QRadioButton*>& opts, const char* where, void (frmRateWizard::*handler)(int)) {
        for (auto& [i, o] : opts) {
            const int index = i;
            connect(o, &QRadioButton::toggled, this, [this, where, handler, index](bool on) {
                if (on) modCommand::Run(where, [&] { (this->*handler)(index); });
            });
        }
    };
    options(optNumberOfSeasons, "frmRateWizard.optNumberOfSeasons_Click", &frmRateWizard::optNumberOfSeasons_Click);
    options(optTOU, "frmRateWizard.optTOU_Click", &frmRateWizard::optTOU_Click);
    options(optBlockRate, "frmRateWizard.optBlockRate_Click", &frmRateWizard::optBlockRate_Click);
    options(optDemandBlock, "frmRateWizard.optDemandBlock_Click", &frmRateWizard::optDemandBlock_Click);
    options(optAdjustInPercent, "frmRateWizard.optAdjustInPercent_Click", &frmRateWizard::optAdjustInPercent_Click);
    for (auto& [k, c] : cboSeasonList) {
        const int index = k;
        connect(c, &ui::ComboBox::Click, this,
                [this, index] { modCommand::Run("frmRateWizard.cboSeasonList_Click", [&] { cboSeasonList_Click(index); }); });
    }
    auto lostFocus = [&](std::map<int, QLineEdit*>& boxes, const char* where, void (frmRateWizard::*handler)(int)) {
        for (auto& [i, b] : boxes) {
            const int index = i;
            connect(b, &QLineEdit::editingFinished, this,
                    [this, where, handler, index] { modCommand::Run(where, [&] { (this->*handler)(index); }); });
        }
    };
    lostFocus(txtUseCost, "frmRateWizard.txtUseCost_LostFocus", &frmRateWizard::txtUseCost_LostFocus);
    lostFocus(txtDemandCost, "frmRateWizard.txtDemandCost_LostFocus", &frmRateWizard::txtDemandCost_LostFocus);
    lostFocus(txtUseBlockSize, "frmRateWizard.txtUseBlockSize_LostFocus", &frmRateWizard::txtUseBlockSize_LostFocus);
    lostFocus(txtDemandBlockSize, "frmRateWizard.txtDemandBlockSize_LostFocus",
              &frmRateWizard::txtDemandBlockSize_LostFocus);
    lostFocus(txtUseBlockCost, "frmRateWizard.txtUseBlockCost_LostFocus", &frmRateWizard::txtUseBlockCost_LostFocus);
    lostFocus(txtDemandBlockCost, "frmRateWizard.txtDemandBlockCost_LostFocus",
              &frmRateWizard::txtDemandBlockCost_LostFocus);
    auto checks = [&](std::map<int, QCheckBox*>& boxes, const char* where, void (frmRateWizard::*handler)(int)) {
        for (auto& [i, b] : boxes) {
            const int index = i;
            connect(b, &QCheckBox::toggled, this,
                    [this, where, handler, index] { modCommand::Run(where, [&] { (this->*handler)(index); }); });
        }
    };
    checks(chkChargeIsPerKW, "frmRateWizard.chkChargeIsPerKW_Click", &frmRateWizard::chkChargeIsPerKW_Click);
    checks(chkRatchet, "frmRateWizard.chkRatchet_Click", &frmRateWizard::chkRatchet_Click);
    checks(chkSurcharges, "frmRateWizard.chkSurcharges_Click", &frmRateWizard::chkSurcharges_Click);
    checks(chkTaxes, "frmRateWizard.chkTaxes_Click", &frmRateWizard::chkTaxes_Click);
    connect(chkDemandIsRatcheted, &QCheckBox::toggled, this,
            run("frmRateWizard.chkDemandIsRatcheted_Click", [this] { chkDemandIsRatcheted_Click(); }));
    connect(chkSecondCharge, &QCheckBox::toggled, this,
            run("frmRateWizard.chkSecondCharge_Click", [this] { chkSecondCharge_Click(); }));
    connect(txtRatchetPercentage, &QLineEdit::editingFinished, this,
            run("frmRateWizard.txtRatchetPercentage_LostFocus", [this] { txtRatchetPercentage_LostFocus(); }));
    connect(txtCustomerCharge, &QLineEdit::editingFinished, this,
            run("frmRateWizard.txtCustomerCharge_LostFocus", [this] { txtCustomerCharge_LostFocus(); }));
    connect(txtMinimumCharge, &QLineEdit::editingFinished, this,
            run("frmRateWizard.txtMinimumCharge_LostFocus", [this] { txtMinimumCharge_LostFocus(); }));
    connect(txtCostAdjustment, &QLineEdit::editingFinished, this,
            run("frmRateWizard.txtCostAdjustment_LostFocus", [this] { txtCostAdjustment_LostFocus(); }));
    connect(txtSurchargePercent, &QLineEdit::editingFinished, this,
            run("frmRateWizard.txtSurchargePercent_LostFocus", [this] { txtSurchargePercent_LostFocus(); }));
    connect(txtTaxRate, &QLineEdit::editingFinished, this,
            run("frmRateWizard.txtTaxRate_LostFocus", [this] { txtTaxRate_LostFocus(); }));
    connect(cmdApplyAllSeasons, &QPushButton::clicked, this,
            run("frmRateWizard.cmdApplyAllSeasons_Click", [this] { cmdApplyAllSeasons_Click(); }));
    connect(cmdCopyTaxes, &QPushButton::clicked, this,
            run("frmRateWizard.cmdCopyTaxes_Click", [this] { cmdCopyTaxes_Click(); }));
}

void frmRateWizard::Form_Load() { m_bRatchetView = false; }

void frmRateWizard::Form_QueryUnload(bool& cancel, int unloadMode) {
    if (unloadMode == ui::unloadmode::FormControlMenu) {
        cancel = true;
        Hide();
    }
}

// ---- opening, sequence, saving ------------------------------------------------------------

void frmRateWizard::ShowRateWizard(const std::string& sRateFile, bool bSave) {
    m_oRate = std::make_shared<CRate>();
    m_oRateIO = std::make_shared<CRateIO>();
    m_bSave = bSave;
    m_bFinished = false;
    m_sOldReferenceName.clear();
    m_oRateIO->SetRateDBName(sRateFile);
    m_sRateFile = sRateFile;
    m_oUnits = CUnitConversion();
    InitializeWizard();
    m_nPage = 1;
    bringToFront(1);
    m_bSecondCharges = false;
    Show(1);
    cmdDeleteRate->setVisible(true);
    struct Release {
        frmRateWizard* f;
        ~Release() {
            f->m_oRate.reset();
            f->m_oRateIO.reset();
        }
    } release{this};
    if (m_bSave && m_bFinished) SaveRate();
}

void frmRateWizard::InitializeWizard() {
    lstRates->Clear();
    lstRates->AddItem(kAddNew);
    dao::Database& db = m_oRateIO->Database();
    for (dao::Recordset rs = db.OpenRecordset("SELECT sReferenceName FROM GeneralData ORDER BY ID"); !rs.IsEOF();
         rs.MoveNext())
        lstRates->AddItem(CStr(rs.Field(0)));
    lstRates->setListIndex(0);
    cboRateType->Clear();
    for (int i = 0; i < 30; ++i) {
        m_asRateTypes[static_cast<size_t>(i)] = kRateTypes[i];
        cboRateType->AddItem(kRateTypes[i]);
    }
    cboRateClass->Clear();
    for (int i = 0; i < 5; ++i) {
        m_asRateClasses[static_cast<size_t>(i)] = kRateClasses[i];
        cboRateClass->AddItem(kRateClasses[i]);
    }
    m_alTouColors = {255, 33023, 65535, 65280};
    optServiceType[0]->setChecked(true);
    cmdPrev->setEnabled(false);
    cmdNext->setEnabled(true);
    cmdFinish->setText("Finish");
}

void frmRateWizard::bringToFront(int page) {
    stkFrames->setCurrentWidget(fraFrame[page]);
    lblTitle->setText(kTitles[page]);
}

int frmRateWizard::FrontFrame() const {
    for (const auto& [p, f] : fraFrame)
        if (stkFrames->currentWidget() == f) return p;
    return 0;
}

bool frmRateWizard::RatchetViewShown() const { return shown(fraRatchetSetup); }

bool frmRateWizard::showingSecondSet() const { return contains(fraSurcharge->title().toStdString(), "Second"); }

void frmRateWizard::cmdNext_Click() {
    switch (m_nPage) {
    case 1:
    case 2:
    case 3:
        if (nLeavePage(m_nPage) != 0) return;
        ShowPage(m_nPage + 1);
        break;
    case 4: ShowPage(5); break;
    case 5: ShowPage(61); break;
    case 6:
        if (!shown(fraRatchetSetup) && chkDemandIsRatcheted->isChecked()) {
            ShowPage(62);
            return;
        }
        ShowPage(7);
        break;
    case 7: ShowPage(81); break;
    case 8:
        if (contains(fraSurcharge->title().toStdString(), "irst") && chkSecondCharge->isChecked()) {
            ShowPage(82);
            return;
        }
        ShowPage(9);
        break;
    default: return;
    }
    m_nPage = std::min(m_nPage + 1, 9);
    bringToFront(m_nPage);
}

void frmRateWizard::cmdPrev_Click() {
    switch (m_nPage) {
    case 3:
        if (nLeavePage(3) != 0) return;
        ShowPage(2);
        break;
    case 4: ShowPage(3); break;
    case 5: ShowPage(4); break;
    case 6:
        if (shown(fraRatchetSetup)) {
            ShowPage(61);
            return;
        }
        ShowPage(5);
        break;
    case 7: {
        CRateSeasonElement* s = season(6);
        ShowPage(s && s->bIsRatcheted() ? 62 : 61);
        break;
    }
    case 8:
        if (contains(fraSurcharge->title().toStdString(), "econd")) {
            ShowPage(81);
            return;
        }
        ShowPage(7);
        break;
    case 9: ShowPage(seasonIndex(8) >= 0 && m_oRate->bHasSecondCharges(seasonIndex(8)) ? 82 : 81); break;
    default: return;
    }
    m_nPage = std::max(m_nPage - 1, 2);
    bringToFront(m_nPage);
}

void frmRateWizard::cmdFinish_Click() {
    if (cmdFinish->text() == "Finish") {
        // The page being left keeps its checks, so nothing it would refuse is kept.
        if (m_nPage >= 2 && m_nPage <= 3 && nLeavePage(m_nPage) != 0) return;
        m_nPage = 9;
        ShowPage(9);
        bringToFront(9);
        return;
    }
    const std::string name = txtReferenceName->text().toStdString();
    if (name.empty()) {
        ui::prompts().MsgBox("You must enter a reference name for this rate.", ui::mb::OKOnly, "Enter name");
        return;
    }
    if (contains(name, "\"")) {
        ui::prompts().MsgBox("You cannot use quotations for the reference name.", ui::mb::OKOnly, "Name error");
        return;
    }
    m_oRate->s_ReferenceName = name;
    const std::string problem = ratecalc::TariffProblem(*m_oRate);
    if (!problem.empty()) {
        ui::prompts().MsgBox(problem, ui::mb::OKOnly | ui::mb::Exclamation, "Rate not complete");
        return;
    }
    m_bFinished = true;
    Hide();
}

void frmRateWizard::cmdExit_Click() {
    if (m_bSave) {
        const int answer = ui::prompts().MsgBox(
            "You have not yet saved your changes.  Do you want to save \ryour changes before quitting the rate wizard?",
            ui::mb::YesNo | ui::mb::Exclamation, "Confirm");
        if (answer == ui::mb::Yes) {
            cmdFinish_Click();
            return;
        }
    }
    m_bFinished = false;
    Hide();
}

void frmRateWizard::cmdDeleteRate_Click() {
    const int index = lstRates->ListIndex();
    if (index < 0) {
        ui::prompts().MsgBox("You must select a rate to delete.", ui::mb::OKOnly, "Select rate");
        return;
    }
    const std::string name = lstRates->List(index);
    if (contains(name, "ADD NEW")) {
        ui::prompts().MsgBox("You cannot delete a non existing rate");
        return;
    }
    if (!m_bSave) {
        ui::prompts().MsgBox("The rate wizard was opened without saving: no rate is deleted.");
        return;
    }
    if (ui::prompts().MsgBox("Delete the rate \"" + name + "\" from the rates database?",
                             ui::mb::YesNo | ui::mb::Question | ui::mb::DefaultButton2, "Delete Rate") != ui::mb::Yes)
        return;
    if (m_oRateIO->nDeleteRateFromDatabase(name) < 0) {
        ui::prompts().MsgBox(
            "Unable to delete the selected rate - an entry with this \r(reference name does not exist.  Database may "
            "be corrupt)",
            ui::mb::OKOnly, "Enter value");
        return;
    }
    lstRates->RemoveItem(index);
    lstRates->setListIndex(-1);
}

int frmRateWizard::nLeavePage(int page) {
    if (page == 1) {
        const int index = lstRates->ListIndex();
        if (index < 0) {
            ui::prompts().MsgBox("You must select a rate to edit before continuing.", ui::mb::OKOnly, "Select rate");
            return -1;
        }
        const std::string text = lstRates->List(index);
        if (contains(text, "ADD NEW") || text.empty()) return 0;
        try {
            if (!m_oRateIO->Rate()) m_oRateIO->Rate(std::make_shared<CRate>());
            m_oRateIO->Rate()->s_ReferenceName = text;
            m_oRateIO->nGetRateValuesFromDatabase();
            m_oRate->nCopyRateFrom(*m_oRateIO->Rate());
        } catch (const RuntimeError& e) {
            ui::prompts().MsgBox("Could not proceed for the following reason:\r\n" + e.Description(),
                                 ui::mb::OKOnly | ui::mb::Critical);
            return -1;
        }
        m_oUnits.ConvertRateFromUS(*m_oRate);
        m_sOldReferenceName = m_oRate->s_ReferenceName;
        return 0;
    }
    if (page == 2) {
        if (txtUtilityName->text().isEmpty() || txtCityState->text().isEmpty() || txtRateName->text().isEmpty() ||
            txtEffectiveDate->text().isEmpty()) {
            ui::prompts().MsgBox("Please completely fill out this form before proceeding");
            return -1;
        }
        m_oRate->s_UtilityName = txtUtilityName->text().toStdString();
        m_oRate->s_CityState = txtCityState->text().toStdString();
        m_oRate->b_ElectricRate = flag(optServiceType[0]->isChecked());
        m_oRate->s_RateName = txtRateName->text().toStdString();
        m_oRate->s_EffectiveDate = txtEffectiveDate->text().toStdString();
        m_oRate->s_RateType = cboRateType->Text();
        m_oRate->s_RateClass = cboRateClass->Text();
        return 0;
    }
    if (page == 3) {
        const double y0 = oledate::DateSerial(CRate::nReferenceYear, 1, 1);
        if (optNumberOfSeasons[1]->isChecked()) {
            if (CRateSeasonElement* s = m_oRate->o_SeasonRate(0).get()) {
                s->o_StartDate = y0;
                s->o_EndDate = oledate::DateSerial(CRate::nReferenceYear, 12, 31);
            }
            return 0;
        }
        int n = 0;
        for (int k : {2, 4, 12})
            if (optNumberOfSeasons[k]->isChecked()) n = k;
        if (n == 0) return 0;
        auto startOf = [&](int i) {
            const QDate d = dtpStartDate[i]->date();
            return oledate::DateSerial(CRate::nReferenceYear, d.month(), d.day());
        };
        int behind = 0;
        for (int i = 1; i <= n; ++i)
            if (startOf(i) - startOf(i == 1 ? n : i - 1) < 1) ++behind;
        if (behind > 1) {
            ui::prompts().MsgBox("Season definition is not correct. Please enter different dates.", ui::mb::OKOnly,
                                 "Kestrabel");
            return -1;
        }
        for (int i = 1; i <= n; ++i) SetSeasonStartDate(i);
        return 0;
    }
    return 0;
}

bool frmRateWizard::RateReferenceNameExists(const std::string& name) {
    // The database, not the list read at the start: another window may have stored one since.
    const Variant n = m_oRateIO->Database().Scalar(
        "SELECT COUNT(*) FROM GeneralData WHERE lower(sReferenceName) = lower(?)", {Variant(name)});
    return n.ToDouble() > 0;
}

void frmRateWizard::SaveRate() {
    m_oUnits.ConvertRateToUS(*m_oRate);
    try {
        auto copy = std::make_shared<CRate>();
        copy->nCopyRateFrom(*m_oRate);
        m_oRateIO->Rate(copy);
    } catch (const RuntimeError&) {
        ui::prompts().MsgBox("Error processing the Rate data. Database might be corrupt.\r\nCannot save changes",
                             ui::mb::OKOnly | ui::mb::Critical);
        return;
    }
    auto same = [](const std::string& a, const std::string& b) {
        return QString::fromStdString(a).compare(QString::fromStdString(b), Qt::CaseInsensitive) == 0;
    };
    std::string name = m_oRate->s_ReferenceName;
    const bool loaded = !m_sOldReferenceName.empty();
    while (!(loaded && same(name, m_sOldReferenceName)) && RateReferenceNameExists(name)) {
        const std::string answer = ui::prompts().InputBox(
            "The reference name you have chosen for this rate is already in use.  Please select another.",
            "Select another reference name", name);
        if (answer.empty()) return;  // no name: nothing is stored
        if (contains(answer, "\"")) {
            ui::prompts().MsgBox("You cannot use quotations for the reference name.", ui::mb::OKOnly, "Name error");
            continue;
        }
        name = answer;
        m_oRate->s_ReferenceName = name;
        m_oRateIO->Rate()->s_ReferenceName = name;
    }
    m_oRateIO->nSaveRateToDatabase(loaded && same(name, m_sOldReferenceName));
}

// ---- seasons --------------------------------------------------------------------------------

int frmRateWizard::nPreviousSeason(int n) const { return n > 1 ? n - 1 : m_oRate->nGetLastSeasonIndex() + 1; }

void frmRateWizard::SetSeasonStartDate(int n) {
    auto it = dtpStartDate.find(n);
    if (it == dtpStartDate.end()) return;
    const QDate d = it->second->date();
    const double start = oledate::DateSerial(CRate::nReferenceYear, d.month(), d.day());
    if (CRateSeasonElement* s = m_oRate->o_SeasonRate(n - 1).get()) s->o_StartDate = start;
    const double before = start - 1;
    if (CRateSeasonElement* p = m_oRate->o_SeasonRate(nPreviousSeason(n) - 1).get())
        p->o_EndDate = oledate::DateSerial(CRate::nReferenceYear, oledate::Month(before), oledate::Day(before));
}

void frmRateWizard::dtpStartDate_Change(int i) { SetSeasonStartDate(i); }

void frmRateWizard::optNumberOfSeasons_Click(int n) {
    if (!m_oRate) return;
    for (auto& [k, c] : cboSeasonList) c->Clear();
    for (auto& [i, l] : lblSeasonName) delete l;
    for (auto& [i, d] : dtpStartDate) delete d;
    lblSeasonName.clear();
    dtpStartDate.clear();
    lblStartDate->setVisible(n != 1);
    auto* grid = static_cast<QGridLayout*>(fraSeasonRows->layout());
    if (n > 1) {
        for (int i = 1; i <= n; ++i) {
            auto* l = new QLabel(fraSeasonRows);
            l->setObjectName(QString("lblSeasonName_%1").arg(i));
            auto* d = new QDateEdit(fraSeasonRows);
            d->setObjectName(QString("dtpStartDate_%1").arg(i));
            d->setDisplayFormat("MMMM d");
            d->setDate(QDate(1980, 1, 1));
            const int row = (i - 1) % 6, col = (i - 1) / 6;
            grid->addWidget(l, row, 2 * col);
            grid->addWidget(d, row, 2 * col + 1);
            lblSeasonName[i] = l;
            dtpStartDate[i] = d;
            const int index = i;
            connect(d, &QDateEdit::dateChanged, this, [this, index] {
                modCommand::Run("frmRateWizard.dtpStartDate_Change", [&] { dtpStartDate_Change(index); });
            });
        }
    }
    const double y0 = oledate::DateSerial(CRate::nReferenceYear, 1, 1);
    const double y1 = oledate::DateSerial(CRate::nReferenceYear, 12, 31);
    while (m_oRate->NumberOfSeasons() < n) m_oRate->nAddSeason(y0, y1);
    while (m_oRate->NumberOfSeasons() > n) m_oRate->nDeleteLastSeason();
    std::vector<std::string> names;
    if (n == 1) {
        names = {"The entire year"};
        m_oRate->o_SeasonRate(0)->o_StartDate = y0;
        m_oRate->o_SeasonRate(0)->o_EndDate = y1;
    } else if (n == 2) {
        names = {"Winter", "Summer"};
    } else if (n == 4) {
        names = {"Winter", "Spring", "Summer", "Autumn"};
    } else {
        for (int i = 0; i < 12; ++i) {
            names.push_back(QLocale().standaloneMonthName(i + 1).toStdString());
            CRateSeasonElement& s = *m_oRate->o_SeasonRate(i);
            s.o_StartDate = oledate::DateSerial(CRate::nReferenceYear, i + 1, 1);
            s.o_EndDate = oledate::DateSerial(CRate::nReferenceYear, i + 1, CRate::nDaysInMonth(i));
        }
    }
    if (n > 1)
        for (int i = 1; i <= n; ++i) lblSeasonName[i]->setText(QString::fromStdString(names[static_cast<size_t>(i - 1)]));
    for (auto& [k, c] : cboSeasonList)
        for (const std::string& name : names) c->AddItem(name);
    m_nSeasons = n;
    for (auto& [k, c] : cboSeasonList) c->setListIndex(0);
    ShowPage(3);
}

// ---- time of use ----------------------------------------------------------------------------

void frmRateWizard::optTOU_Click(int index) {
    if (!m_oRate) return;
    const bool on = index != 0;
    for (auto& [g, grid] : fraGrid) grid->setVisible(on);
    lblGridExplanation->setVisible(on);
    lblTOU0->setVisible(on);
    cboSeasonList[4]->setVisible(on);
    const int last = on ? 3 : 0;
    for (int i = 0; i <= m_oRate->nGetLastSeasonIndex(); ++i) {
        CRateSeasonElement& s = *m_oRate->o_SeasonRate(i);
        while (s.nGetLastTouIndex() < last) {
            s.nAddTou();
            s.o_TouRate(s.nGetLastTouIndex())->n_TouID = s.nGetLastTouIndex();
        }
        while (s.nGetLastTouIndex() > last) s.nDeleteLastTou();
        if (!on) {
            CRateTOUElement& p = *s.o_TouRate(0);
            for (int h = 0; h < 24; ++h) {
                p.b_ActiveWeekday(h, -1);
                p.b_ActiveWeekend(h, -1);
            }
        }
    }
    PaintTouGrid();
    RefreshChargeFrames(seasonIndex(6));
}

void frmRateWizard::fraGrid_MouseDown(int g, int Button, int, float X, float Y) { AssignTouHour(g, Button, X, Y); }
void frmRateWizard::fraGrid_MouseMove(int g, int Button, int, float X, float Y) { AssignTouHour(g, Button, X, Y); }

void frmRateWizard::AssignTouHour(int g, int Button, float X, float Y) {
    if (Button != 1) return;
    const int h = roundEven((X - 1170.0) / 120.0 - 0.5);
    const int r = roundEven((Y - 600.0) / 120.0 - 0.5);
    if (h < 0 || h > 23 || r < 0 || r > 3) return;
    CRateSeasonElement* s = season(4);
    if (!s) return;
    for (int t = 0; t <= std::min(3, s->nGetLastTouIndex()); ++t) {
        if (g == 0)
            s->o_TouRate(t)->b_ActiveWeekday(h, 0);
        else
            s->o_TouRate(t)->b_ActiveWeekend(h, 0);
    }
    if (CRateTOUElement* p = s->o_TouRate(3 - r).get()) {
        if (g == 0)
            p->b_ActiveWeekday(h, -1);
        else
            p->b_ActiveWeekend(h, -1);
    }
    MarkTouCell(g, h, r);
}

void frmRateWizard::MarkTouCell(int g, int h, int r) {
    TouGrid* grid = fraGrid[g];
    for (int k = 0; k < 4; ++k) grid->setColor(24 * k + h, White);
    grid->setColor(24 * r + h, m_alTouColors[static_cast<size_t>(r)]);
}

long frmRateWizard::ShapeColor(int index) const { return fraGrid.at(index / 96)->color(index % 96); }

void frmRateWizard::PaintTouGrid() {
    CRateSeasonElement* s = season(4);
    if (!s) return;
    // An hour no period holds shows white, not what another season left there.
    for (auto& [g, grid] : fraGrid)
        for (int i = 0; i < 96; ++i) grid->setColor(i, White);
    for (int t = 0; t <= std::min(3, s->nGetLastTouIndex()); ++t) {
        const CRateTOUElement& p = *s->o_TouRate(t);
        for (int h = 0; h < 24; ++h) {
            if (p.b_ActiveWeekday(h) != 0) MarkTouCell(0, h, 3 - t);
            if (p.b_ActiveWeekend(h) != 0) MarkTouCell(1, h, 3 - t);
        }
    }
}

void frmRateWizard::RefreshChargeFrames(int s) {
    fraRatchetSetup->hide();
    m_bRatchetView = false;
    if (CRateSeasonElement* season = m_oRate->o_SeasonRate(std::max(s, 0)).get()) {
        bool any = false;
        for (int m = 0; m < 12; ++m) any = any || season->b_RatchetMonth(m) != 0;
        if (any) chkDemandIsRatcheted->setChecked(true);
    }
    const bool tou = optTOU[1]->isChecked(), blocks = optBlockRate[1]->isChecked(),
               demandBlocks = optDemandBlock[1]->isChecked();
    fraUseChargeWithoutToU->setVisible(!tou && !blocks);
    fraUseChargeWithToU->setVisible(tou && !blocks);
    fraBlockChargeWithoutToU->setVisible(!tou && blocks);
    fraBlockChargeWithToU->setVisible(tou && blocks);
    fraDemandChargeWithoutToU->setVisible(!tou && !demandBlocks);
    fraDemandChargeWithToU->setVisible(tou && !demandBlocks);
    fraDemandBlockWithoutToU->setVisible(!tou && demandBlocks);
    fraDemandBlockWithToU->setVisible(tou && demandBlocks);
    PaintTouGrid();
}

void frmRateWizard::cboSeasonList_Click(int k) {
    if (!m_oRate || cboSeasonList[k]->ListIndex() < 0) return;
    switch (k) {
    case 4: PaintTouGrid(); break;
    case 5: ShowConsumptionSeason(); break;
    case 6: ShowDemandSeason(); break;
    case 7: ShowSeasonalCharges(); break;
    case 8: ShowSurchargeSeason(); break;
    default: break;
    }
}

int frmRateWizard::seasonIndex(int k) const {
    auto it = cboSeasonList.find(k);
    return it == cboSeasonList.end() ? -1 : it->second->ListIndex();
}

CRateSeasonElement* frmRateWizard::season(int k) const {
    const int i = seasonIndex(k);
    if (!m_oRate || i < 0) return nullptr;
    return m_oRate->o_SeasonRate(i).get();
}

// ---- basic information --------------------------------------------------------------------

void frmRateWizard::cboRateType_Click() {
    const int i = cboRateType->ListIndex();
    if (m_oRate && i >= 0) m_oRate->s_RateType = m_asRateTypes[static_cast<size_t>(i)];
}

void frmRateWizard::cboRateClass_Click() {
    const int i = cboRateClass->ListIndex();
    if (m_oRate && i >= 0) m_oRate->s_RateClass = m_asRateClasses[static_cast<size_t>(i)];
}

// ---- page display -------------------------------------------------------------------------

void frmRateWizard::setUnitCaptions() {
    const bool electric = m_oRate->b_ElectricRate != 0;
    const std::string energy = electric ? "kWh" : m_oUnits.sUnitLabel(0);
    const std::string demand = electric ? "kW" : m_oUnits.sUnitLabel(0) + "/d";
    for (auto& [i, l] : lblUnits) l->setText(QString::fromStdString(energy));
    for (auto& [i, l] : lblCostUnit) l->setText(QString::fromStdString(energy));
    for (auto& [i, l] : lblDemandUnits) l->setText(QString::fromStdString(demand));
    for (auto& [i, l] : lblDemandCostUnit) l->setText(QString::fromStdString(demand));
    lblAdjustmentUnits->setText(QString::fromStdString(energy));
    optAdjustInPercent[1]->setText(QString::fromStdString("$/" + energy));
    for (auto& [i, l] : lblChargeIsPerKW) l->setVisible(electric);
    for (auto& [i, c] : chkChargeIsPerKW) c->setVisible(electric);
}

void frmRateWizard::FillEnergyBlocks() {
    for (int i = 0; i <= m_oRate->nGetLastSeasonIndex(); ++i) {
        CRateSeasonElement& s = *m_oRate->o_SeasonRate(i);
        for (int t = 0; t <= s.nGetLastTouIndex(); ++t) {
            CRateTOUElement& p = *s.o_TouRate(t);
            while (p.nGetLastBlockIndex(false) <= 3) {
                p.nAddEnergyBlockRate(0, 0, 0);
                p.o_EnergyBlockRate(p.nGetLastBlockIndex(false))->n_BlockID = p.nGetLastBlockIndex(false);
            }
        }
    }
}

void frmRateWizard::FillDemandBlocks() {
    CRateSeasonElement* s = season(6);
    if (!s) return;
    for (int t = 0; t <= s->nGetLastTouIndex(); ++t) {
        CRateTOUElement& p = *s->o_TouRate(t);
        while (p.nGetLastBlockIndex(true) <= 3) {
            p.nAddDemandBlockRate(0, 0);
            p.o_DemandBlockRate(p.nGetLastBlockIndex(true))->n_BlockID = p.nGetLastBlockIndex(true);
        }
    }
}

void frmRateWizard::ShowPage(int code) {
    CRate& rate = *m_oRate;
    switch (code) {
    case 2: {
        cmdDeleteRate->setVisible(false);
        cmdPrev->setEnabled(false);
        setText(txtUtilityName, rate.s_UtilityName);
        setText(txtCityState, rate.s_CityState);
        optServiceType[rate.b_ElectricRate != 0 ? 0 : 1]->setChecked(true);
        setText(txtRateName, rate.s_RateName);
        setText(txtEffectiveDate, rate.s_EffectiveDate);
        for (int i = 0; i < 30; ++i)
            if (m_asRateTypes[static_cast<size_t>(i)] == rate.s_RateType) cboRateType->setListIndex(i);
        for (int i = 0; i < 5; ++i)
            if (m_asRateClasses[static_cast<size_t>(i)] == rate.s_RateClass) cboRateClass->setListIndex(i);
        break;
    }
    case 3: {
        cmdPrev->setEnabled(true);
        cmdFinish->setEnabled(true);
        const int n = rate.NumberOfSeasons();
        if (n <= 1) {
            optNumberOfSeasons[1]->setChecked(true);
            if (m_nSeasons == 0) optNumberOfSeasons_Click(1);  // already chosen: lay out the lists all the same
            break;
        }
        auto it = optNumberOfSeasons.find(n);
        if (it == optNumberOfSeasons.end()) break;  // a stored count the page has no option for
        if (!it->second->isChecked())
            it->second->setChecked(true);
        else if (m_nSeasons != n)
            optNumberOfSeasons_Click(n);
        for (int j = 1; j <= n; ++j) {
            const double d = rate.o_SeasonRate(j - 1)->o_StartDate;
            QSignalBlocker block(dtpStartDate[j]);
            dtpStartDate[j]->setDate(QDate(1980, oledate::Month(d), oledate::Day(d)));
        }
        break;
    }
    case 4: {
        optTOU[1]->setVisible(true);
        CRateSeasonElement* s = season(4);
        if (!s || s->nGetLastTouIndex() < 1) {
            optTOU[0]->setChecked(true);
        } else {
            optTOU[1]->setChecked(true);
            PaintTouGrid();
        }
        break;
    }
    case 5: {
        CRateSeasonElement* s = season(5);
        if (!s || !s->o_TouRate(0)) break;
        const bool tou = s->nGetLastTouIndex() >= 1;
        const bool blocks = s->o_TouRate(0)->nGetLastBlockIndex(false) >= 1;
        auto only = [&](QWidget* w) {
            for (QWidget* f : {static_cast<QWidget*>(fraUseChargeWithoutToU), static_cast<QWidget*>(fraUseChargeWithToU),
                               static_cast<QWidget*>(fraBlockChargeWithoutToU),
                               static_cast<QWidget*>(fraBlockChargeWithToU)})
                f->setVisible(f == w);
        };
        if (!tou && !blocks) {
            optBlockRate[0]->setChecked(true);
            only(fraUseChargeWithoutToU);
            setText(txtUseCost[0], num(price(s->o_TouRate(0)->o_EnergyBlockRate(0))));
        } else if (!tou) {
            optBlockRate[1]->setChecked(true);
            only(fraBlockChargeWithoutToU);
            const CRateTOUElement& p = *s->o_TouRate(0);
            for (int k = 0; k <= p.nGetLastBlockIndex(false); ++k) {
                const CRateBlockElement& b = *p.o_EnergyBlockRate(k);
                if (b.n_BlockID < 0 || b.n_BlockID > 4) continue;
                chkChargeIsPerKW[b.n_BlockID]->setChecked(b.f_ExpansionMultiplier > 0);
                setText(txtUseBlockSize[b.n_BlockID], num(b.f_Limit));
                setText(txtUseBlockCost[b.n_BlockID], num(b.f_PricePerUnit));
            }
            blockSizeRule(false, 4);
        } else if (!blocks) {
            optBlockRate[0]->setChecked(true);
            only(fraUseChargeWithToU);
            for (int t = 0; t <= std::min(3, s->nGetLastTouIndex()); ++t)
                setText(txtUseCost[13 - t], num(price(s->o_TouRate(t)->o_EnergyBlockRate(0))));
        } else {
            FillEnergyBlocks();
            optBlockRate[1]->setChecked(true);
            only(fraBlockChargeWithToU);
            for (int t = 0; t <= std::min(3, s->nGetLastTouIndex()); ++t) {
                const CRateTOUElement& p = *s->o_TouRate(t);
                for (int k = 0; k <= p.nGetLastBlockIndex(false); ++k) {
                    const CRateBlockElement& b = *p.o_EnergyBlockRate(k);
                    if (b.n_BlockID < 0 || b.n_BlockID > 4) continue;
                    chkChargeIsPerKW[10 + b.n_BlockID]->setChecked(b.f_ExpansionMultiplier > 0);
                    setText(txtUseBlockSize[10 + b.n_BlockID], num(b.f_Limit));
                    setText(txtUseBlockCost[10 * (4 - t) + b.n_BlockID], num(b.f_PricePerUnit));
                }
            }
            blockSizeRule(false, 14);
        }
        setUnitCaptions();
        break;
    }
    case 61: {
        CRateSeasonElement* s = season(6);
        if (!s || !s->o_TouRate(0)) break;
        chkDemandIsRatcheted->setChecked(s->bIsRatcheted());
        fraRatchetSetup->hide();
        s = season(6);  // the box's handler may have reshaped the season
        if (!s || !s->o_TouRate(0)) break;
        const bool tou = s->nGetLastTouIndex() >= 1;
        const bool blocks = s->o_TouRate(0)->nGetLastBlockIndex(true) >= 1;
        auto only = [&](QWidget* w) {
            for (QWidget* f : {static_cast<QWidget*>(fraDemandChargeWithoutToU),
                               static_cast<QWidget*>(fraDemandChargeWithToU),
                               static_cast<QWidget*>(fraDemandBlockWithoutToU),
                               static_cast<QWidget*>(fraDemandBlockWithToU)})
                f->setVisible(f == w);
        };
        auto demandPrice = [](const CRateTOUElement& p) {
            const CRateBlockRef b = p.o_DemandBlockRate(0);
            return b ? b->f_PricePerUnit : 0.0f;
        };
        if (!tou && !blocks) {
            optDemandBlock[0]->setChecked(true);
            only(fraDemandChargeWithoutToU);
            setText(txtDemandCost[0], num(demandPrice(*s->o_TouRate(0))));
        } else if (!tou) {
            optDemandBlock[1]->setChecked(true);
            only(fraDemandBlockWithoutToU);
            const CRateTOUElement& p = *s->o_TouRate(0);
            for (int k = 0; k <= p.nGetLastBlockIndex(true); ++k) {
                const CRateBlockElement& b = *p.o_DemandBlockRate(k);
                if (b.n_BlockID < 0 || b.n_BlockID > 4) continue;
                setText(txtDemandBlockSize[b.n_BlockID], num(b.f_Limit));
                setText(txtDemandBlockCost[b.n_BlockID], num(b.f_PricePerUnit));
            }
        } else if (!blocks) {
            optDemandBlock[0]->setChecked(true);
            only(fraDemandChargeWithToU);
            for (int t = 0; t <= std::min(3, s->nGetLastTouIndex()); ++t)
                setText(txtDemandCost[13 - t], num(demandPrice(*s->o_TouRate(t))));
        } else {
            FillDemandBlocks();
            optDemandBlock[1]->setChecked(true);
            only(fraDemandBlockWithToU);
            for (int t = 0; t <= std::min(3, s->nGetLastTouIndex()); ++t) {
                const CRateTOUElement& p = *s->o_TouRate(t);
                for (int k = 0; k <= p.nGetLastBlockIndex(true); ++k) {
                    const CRateBlockElement& b = *p.o_DemandBlockRate(k);
                    if (b.n_BlockID < 0 || b.n_BlockID > 4) continue;
                    setText(txtDemandBlockSize[10 + b.n_BlockID], num(b.f_Limit));
                    setText(txtDemandBlockCost[10 * (4 - t) + b.n_BlockID], num(b.f_PricePerUnit));
                }
            }
            blockSizeRule(true, 14);
        }
        setUnitCaptions();
        break;
    }
    case 62: {
        CRateSeasonElement* s = season(6);
        chkDemandIsRatcheted->setChecked(true);
        fraRatchetSetup->show();
        fraRatchetSetup->raise();
        m_bRatchetView = true;
        if (!s) break;
        for (int m = 0; m < 12; ++m) chkRatchet[m]->setChecked(s->b_RatchetMonth(m) != 0);
        setText(txtRatchetPercentage, num(s->f_RatchetPercentOfPeakKW));
        break;
    }
    case 7: {
        if (CRateSeasonElement* s = season(7)) {
            setText(txtCustomerCharge, num(s->f_CustomerCharge));
            setText(txtMinimumCharge, num(s->f_MinimumBill));
            setText(txtCostAdjustment, num(s->f_SurchargeDollarsPerKWh));
        }
        txtReactiveDemandCharge->hide();
        setUnitCaptions();
        break;
    }
    case 81:
    case 82: {
        const bool second = code == 82;
        const int s = second ? 1 : 0;
        CRateSeasonElement* season8 = season(8);
        if (!second) {
            m_bSecondCharges = false;
            chkSurcharges[5]->hide();
            chkTaxes[6]->hide();
            chkTaxes[7]->hide();
            chkSecondCharge->setChecked(seasonIndex(8) >= 0 && rate.bHasSecondCharges(seasonIndex(8)));
            m_bSecondCharges = false;
            fraSurcharge->setTitle("First Surcharge");
            fraTax->setTitle("First Tax");
        } else {
            chkSecondCharge->setChecked(true);
            chkSurcharges[5]->show();
            chkTaxes[6]->show();
            chkTaxes[7]->show();
            m_bSecondCharges = true;
            fraSurcharge->setTitle("Second Surcharge");
            fraTax->setTitle("Second Tax");
        }
        setUnitCaptions();
        if (!season8) break;
        const bool percent = season8->bAdjustInPercent(s);
        optAdjustInPercent[percent ? 0 : 1]->setChecked(true);
        const std::string energy = rate.b_ElectricRate != 0 ? "kWh" : m_oUnits.sUnitLabel(0);
        lblAdjustPercentOf->setText(percent ? "% of the following:" : QString::fromStdString("$/" + energy));
        const int lastSurcharge = second ? 5 : 4;
        for (int i = 1; i <= lastSurcharge; ++i) chkSurcharges[i]->setVisible(percent);
        setText(txtSurchargePercent, num(season8->f_AdjustPercent(s)));
        for (int c = 0; c < lastSurcharge; ++c) chkSurcharges[c + 1]->setChecked(season8->bApplySurcharge(s, c) != 0);
        setText(txtTaxRate, num(season8->f_TaxRate(s)));
        for (int c = 0; c < (second ? 7 : 5); ++c) chkTaxes[c + 1]->setChecked(season8->bApplyTax(s, c) != 0);
        cmdNext->setEnabled(true);
        cmdFinish->setText("Finish");
        break;
    }
    case 9: {
        if (rate.s_ReferenceName.empty()) rate.s_ReferenceName = rate.s_UtilityName + " " + rate.s_RateName;
        const std::string name = rate.s_ReferenceName, comments = rate.s_Comments;
        setText(txtReferenceName, name);
        txtComments->setPlainText(QString::fromStdString(comments));
        cmdNext->setEnabled(false);
        cmdFinish->setText("Done");
        break;
    }
    default: break;
    }
}

// ---- consumption and demand -----------------------------------------------------------------

void frmRateWizard::optBlockRate_Click(int index) {
    if (!m_oRate) return;
    for (int i = 0; i <= m_oRate->nGetLastSeasonIndex(); ++i) {
        CRateSeasonElement& s = *m_oRate->o_SeasonRate(i);
        for (int t = 0; t <= s.nGetLastTouIndex(); ++t) {
            CRateTOUElement& p = *s.o_TouRate(t);
            auto add = [&] {
                p.nAddEnergyBlockRate(0, 0, 0);
                p.o_EnergyBlockRate(p.nGetLastBlockIndex(false))->n_BlockID = p.nGetLastBlockIndex(false);
            };
            if (index == 1) {
                while (p.nGetLastBlockIndex(false) < 4) add();
            } else {
                if (p.nGetLastBlockIndex(false) < 0) add();
                while (p.nGetLastBlockIndex(false) > 0) p.nDeleteLastBlock(false);
            }
        }
    }
    const bool tou = optTOU[1]->isChecked();
    fraUseChargeWithToU->setVisible(index == 0 && tou);
    fraUseChargeWithoutToU->setVisible(index == 0 && !tou);
    fraBlockChargeWithToU->setVisible(index == 1 && tou);
    fraBlockChargeWithoutToU->setVisible(index == 1 && !tou);
    ShowPage(5);
}

void frmRateWizard::optDemandBlock_Click(int index) {
    CRateSeasonElement* s = season(6);
    if (!s) return;
    for (int t = 0; t <= s->nGetLastTouIndex(); ++t) {
        CRateTOUElement& p = *s->o_TouRate(t);
        auto add = [&] {
            p.nAddDemandBlockRate(0, 0);
            p.o_DemandBlockRate(p.nGetLastBlockIndex(true))->n_BlockID = p.nGetLastBlockIndex(true);
        };
        if (index == 1) {
            while (p.nGetLastBlockIndex(true) < 4) add();
        } else {
            if (p.nGetLastBlockIndex(true) < 0) add();
            while (p.nGetLastBlockIndex(true) > 0) p.nDeleteLastBlock(true);
        }
    }
    const bool tou = optTOU[1]->isChecked();
    fraDemandChargeWithToU->setVisible(index == 0 && tou);
    fraDemandChargeWithoutToU->setVisible(index == 0 && !tou);
    fraDemandBlockWithToU->setVisible(index == 1 && tou);
    fraDemandBlockWithoutToU->setVisible(index == 1 && !tou);
    m_bRatchetView = false;
    ShowPage(61);
}

void frmRateWizard::txtUseCost_LostFocus(int i) {
    QLineEdit* box = txtUseCost[i];
    if (!numeric(box)) {
        ui::prompts().MsgBox("Input must be a numeric value ", ui::mb::OKOnly, "Enter value");
        box->setFocus();
        return;
    }
    CRateSeasonElement* s = season(5);
    const int t = i == 0 ? 0 : 13 - i;
    if (!s || !s->o_TouRate(t)) return;
    if (CRateBlockRef b = s->o_TouRate(t)->o_EnergyBlockRate(0)) {
        b->f_PricePerUnit = value(box);
        b->f_Limit = -1;
    }
}

void frmRateWizard::txtDemandCost_LostFocus(int i) {
    QLineEdit* box = txtDemandCost[i];
    if (!numeric(box)) {
        ui::prompts().MsgBox("Input must be a numeric value!", ui::mb::OKOnly, "Enter value");
        box->setFocus();
        return;
    }
    CRateSeasonElement* s = season(6);
    const int t = i == 0 ? 0 : 13 - i;
    if (!s || t > s->nGetLastTouIndex()) return;
    if (CRateBlockRef b = s->o_TouRate(t)->o_DemandBlockRate(0)) b->f_PricePerUnit = value(box);
}

void frmRateWizard::blockSizeRule(bool demand, int i) {
    auto& boxes = demand ? txtDemandBlockSize : txtUseBlockSize;
    QLineEdit* box = boxes[i];
    if (!numeric(box)) {
        ui::prompts().MsgBox("Block Sizes must be numeric values");
        box->setFocus();
        return;
    }
    CRateSeasonElement* s = season(demand ? 6 : 5);
    if (!s) return;
    auto blockAt = [demand](const CRateTOUElement& p, int k) {
        return demand ? p.o_DemandBlockRate(k) : p.o_EnergyBlockRate(k);
    };
    auto apply = [&](CRateTOUElement& p, int id) {
        const int last = std::min(4, p.nGetLastBlockIndex(demand));
        for (int k = 0; k <= last; ++k)
            if (blockAt(p, k)->n_BlockID == id) blockAt(p, k)->f_Limit = value(box);
        float sum = 0;
        for (int k = 0; k <= last; ++k)
            if (blockAt(p, k)->n_BlockID != 4) sum += blockAt(p, k)->f_Limit;
        for (int k = 0; k <= last; ++k)
            if (blockAt(p, k)->n_BlockID == 4) blockAt(p, k)->f_Limit = sum;
        return sum;
    };
    if (i >= 0 && i <= 4) {
        const float sum = apply(*s->o_TouRate(0), i);
        setText(boxes[4], num(sum));
    } else if (i >= 10 && i <= 14) {
        float sum = 0;
        for (int t = 0; t <= s->nGetLastTouIndex(); ++t) sum = apply(*s->o_TouRate(t), i - 10);
        setText(boxes[14], num(sum));
    }
}

void frmRateWizard::txtUseBlockSize_LostFocus(int i) { blockSizeRule(false, i); }
void frmRateWizard::txtDemandBlockSize_LostFocus(int i) { blockSizeRule(true, i); }

void frmRateWizard::txtUseBlockCost_LostFocus(int i) {
    QLineEdit* box = txtUseBlockCost[i];
    if (!numeric(box)) {
        ui::prompts().MsgBox("Input must be a numeric value ", ui::mb::OKOnly, "Enter value");
        box->setFocus();
        return;
    }
    CRateSeasonElement* s = season(5);
    const int t = i < 10 ? 0 : 4 - i / 10, b = i % 10;
    if (!s || !s->o_TouRate(t)) return;
    const CRateTOUElement& p = *s->o_TouRate(t);
    for (int k = 0; k <= p.nGetLastBlockIndex(false); ++k)
        if (p.o_EnergyBlockRate(k)->n_BlockID == b) p.o_EnergyBlockRate(k)->f_PricePerUnit = value(box);
}

void frmRateWizard::txtDemandBlockCost_LostFocus(int i) {
    QLineEdit* box = txtDemandBlockCost[i];
    if (!numeric(box)) {
        ui::prompts().MsgBox("Input must be a numeric value ", ui::mb::OKOnly, "Enter value");
        box->setFocus();
        return;
    }
    CRateSeasonElement* s = season(6);
    const int t = i < 10 ? 0 : 4 - i / 10, b = i % 10;
    if (!s || !s->o_TouRate(t)) return;
    const CRateTOUElement& p = *s->o_TouRate(t);
    for (int k = 0; k <= p.nGetLastBlockIndex(true); ++k)
        if (p.o_DemandBlockRate(k)->n_BlockID == b) p.o_DemandBlockRate(k)->f_PricePerUnit = value(box);
}

void frmRateWizard::chkChargeIsPerKW_Click(int i) {
    CRateSeasonElement* s = season(5);
    if (!s) return;
    const int b = i % 10;
    const float m = chkChargeIsPerKW[i]->isChecked() ? 1.0f : 0.0f;
    for (int t = 0; t <= s->nGetLastTouIndex(); ++t) {
        const CRateTOUElement& p = *s->o_TouRate(t);
        for (int k = 0; k <= p.nGetLastBlockIndex(false); ++k)
            if (p.o_EnergyBlockRate(k)->n_BlockID == b) p.o_EnergyBlockRate(k)->f_ExpansionMultiplier = m;
    }
}

void frmRateWizard::ShowConsumptionSeason() {
    CRateSeasonElement* s = season(5);
    if (!s || !s->o_TouRate(0)) return;
    const CRateTOUElement& p0 = *s->o_TouRate(0);
    const bool tou = s->nGetLastTouIndex() >= 1, blocks = p0.nGetLastBlockIndex(false) >= 1;
    if (!tou && blocks) {
        for (int k = 0; k <= p0.nGetLastBlockIndex(false); ++k) {
            const CRateBlockElement& b = *p0.o_EnergyBlockRate(k);
            if (b.n_BlockID < 0 || b.n_BlockID > 4) continue;
            setText(txtUseBlockSize[b.n_BlockID], num(b.f_Limit));
            chkChargeIsPerKW[b.n_BlockID]->setChecked(b.f_ExpansionMultiplier != 0);
            setText(txtUseBlockCost[b.n_BlockID], num(b.f_PricePerUnit));
        }
    } else if (!tou) {
        setText(txtUseCost[0], num(price(p0.o_EnergyBlockRate(0))));
    } else if (blocks) {
        for (int k = 0; k <= std::min(4, p0.nGetLastBlockIndex(false)); ++k) {
            const CRateBlockElement& b = *p0.o_EnergyBlockRate(k);
            if (b.n_BlockID < 0 || b.n_BlockID > 4) continue;
            setText(txtUseBlockSize[10 + b.n_BlockID], num(b.f_Limit));
            chkChargeIsPerKW[10 + b.n_BlockID]->setChecked(b.f_ExpansionMultiplier != 0);
            for (int t = 0; t <= std::min(3, s->nGetLastTouIndex()); ++t) {
                const CRateTOUElement& p = *s->o_TouRate(t);
                const int at = p.nGetBlockIndex(false, b.n_BlockID);
                if (at >= 0) setText(txtUseBlockCost[10 * (4 - t) + b.n_BlockID], num(p.o_EnergyBlockRate(at)->f_PricePerUnit));
            }
        }
    } else {
        for (int t = 0; t <= std::min(3, s->nGetLastTouIndex()); ++t)
            setText(txtUseCost[13 - t], num(price(s->o_TouRate(t)->o_EnergyBlockRate(0))));
    }
}

void frmRateWizard::ShowDemandSeason() { ShowPage(61); }

// ---- ratchet, seasonal charges, surcharges and taxes ---------------------------------------

void frmRateWizard::chkDemandIsRatcheted_Click() {
    if (!m_oRate) return;
    const int s = std::max(seasonIndex(6), 0);
    CRateSeasonElement* season = m_oRate->o_SeasonRate(s).get();
    if (!season) return;
    auto clearMonths = [&] {
        for (int m = 0; m < 12; ++m) season->b_RatchetMonth(m, 0);
    };
    if (chkDemandIsRatcheted->isChecked()) {
        if (season->nGetLastTouIndex() > 0) {
            ui::prompts().MsgBox("Error:  Time of Use Rates cannot use ratchets!", ui::mb::OKOnly,
                                 "Ferrow PRO Input Error Warning");
            clearMonths();
            RefreshChargeFrames(s);
        }
        return;
    }
    clearMonths();
    RefreshChargeFrames(s);
}

void frmRateWizard::chkRatchet_Click(int m) {
    if (CRateSeasonElement* s = season(6)) s->b_RatchetMonth(m, flag(chkRatchet[m]->isChecked()));
}

void frmRateWizard::txtRatchetPercentage_LostFocus() {
    if (!numeric(txtRatchetPercentage)) {
        ui::prompts().MsgBox("The input for percentage must be a numeric value");
        return;
    }
    const float v = value(txtRatchetPercentage);
    if (v < 0 || v > 100) {
        ui::prompts().MsgBox("The percentage number must be a value between 0 and 100");
        return;
    }
    if (CRateSeasonElement* s = season(6)) s->f_RatchetPercentOfPeakKW = v;
}

namespace {
// Stores a seasonal charge from its box, or refuses the text.
template <class Store>
void seasonalCharge(QLineEdit* box, CRateSeasonElement* s, Store store) {
    if (!numeric(box)) {
        ui::prompts().MsgBox("Input must be a numeric value!", ui::mb::OKOnly, "Enter value");
        box->setFocus();
        return;
    }
    if (s) store(*s, value(box));
}
}  // namespace

void frmRateWizard::txtCustomerCharge_LostFocus() {
    seasonalCharge(txtCustomerCharge, season(7), [](CRateSeasonElement& s, float v) { s.f_CustomerCharge = v; });
}
void frmRateWizard::txtMinimumCharge_LostFocus() {
    seasonalCharge(txtMinimumCharge, season(7), [](CRateSeasonElement& s, float v) { s.f_MinimumBill = v; });
}
void frmRateWizard::txtCostAdjustment_LostFocus() {
    seasonalCharge(txtCostAdjustment, season(7),
                   [](CRateSeasonElement& s, float v) { s.f_SurchargeDollarsPerKWh = v; });
}

void frmRateWizard::ShowSeasonalCharges() {
    if (CRateSeasonElement* s = season(7)) {
        setText(txtCustomerCharge, num(s->f_CustomerCharge));
        setText(txtMinimumCharge, num(s->f_MinimumBill));
        setText(txtCostAdjustment, num(s->f_SurchargeDollarsPerKWh));
    }
}

void frmRateWizard::cmdApplyAllSeasons_Click() {
    CRateSeasonElement* from = season(7);
    if (!from) return;
    for (int i = 0; i <= m_oRate->nGetLastSeasonIndex(); ++i) {
        CRateSeasonElement& s = *m_oRate->o_SeasonRate(i);
        s.f_CustomerCharge = from->f_CustomerCharge;
        s.f_MinimumBill = from->f_MinimumBill;
        s.f_SurchargeDollarsPerKWh = from->f_SurchargeDollarsPerKWh;
    }
}

void frmRateWizard::optAdjustInPercent_Click(int index) {
    CRateSeasonElement* s = season(8);
    if (!s) return;
    const int bit = m_bSecondCharges ? 1 : 0;
    const std::string energy = m_oRate->b_ElectricRate != 0 ? "kWh" : m_oUnits.sUnitLabel(0);
    const bool percent = index == 0;
    lblAdjustPercentOf->setText(percent ? "% of the following:" : QString::fromStdString("$/" + energy));
    s->bAdjustInPercent(bit, percent ? 1 : 0);
    for (int i = 1; i <= 4; ++i) chkSurcharges[i]->setVisible(percent);
    if (m_bSecondCharges) chkSurcharges[5]->setVisible(percent);
}

void frmRateWizard::txtSurchargePercent_LostFocus() {
    seasonalCharge(txtSurchargePercent, season(8),
                   [this](CRateSeasonElement& s, float v) { s.f_AdjustPercent(showingSecondSet() ? 1 : 0, v); });
}
void frmRateWizard::txtTaxRate_LostFocus() {
    seasonalCharge(txtTaxRate, season(8),
                   [this](CRateSeasonElement& s, float v) { s.f_TaxRate(showingSecondSet() ? 1 : 0, v); });
}

void frmRateWizard::chkSurcharges_Click(int i) {
    if (CRateSeasonElement* s = season(8))
        s->bApplySurcharge(showingSecondSet() ? 1 : 0, i - 1, chkSurcharges[i]->isChecked() ? 1 : 0);
}

void frmRateWizard::chkTaxes_Click(int i) {
    if (CRateSeasonElement* s = season(8))
        s->bApplyTax(showingSecondSet() ? 1 : 0, i - 1, chkTaxes[i]->isChecked() ? 1 : 0);
}

void frmRateWizard::chkSecondCharge_Click() {
    CRateSeasonElement* s = season(8);
    if (!s) return;
    if (!chkSecondCharge->isChecked()) {
        s->f_AdjustPercent(1, 0);
        s->f_TaxRate(1, 0);
    }
    ShowSurchargeSet(false);
}

void frmRateWizard::ShowSurchargeSeason() {
    const int i = seasonIndex(8);
    if (i < 0) return;
    chkSecondCharge->setChecked(m_oRate->bHasSecondCharges(i));  // a change runs its handler
    ShowSurchargeSet(showingSecondSet());
}

void frmRateWizard::ShowSurchargeSet(bool bSecond) {
    CRateSeasonElement* s = season(8);
    const int bit = bSecond ? 1 : 0;
    m_bSecondCharges = bSecond;
    fraSurcharge->setTitle(bSecond ? "Second Surcharge" : "First Surcharge");
    fraTax->setTitle(bSecond ? "Second Tax" : "First Tax");
    if (!s) return;
    setText(txtSurchargePercent, num(s->f_AdjustPercent(bit)));
    for (int c = 0; c <= 4; ++c) chkSurcharges[c + 1]->setChecked(s->bApplySurcharge(bit, c) != 0);
    setText(txtTaxRate, num(s->f_TaxRate(bit)));
    for (int c = 0; c <= 6; ++c) chkTaxes[c + 1]->setChecked(s->bApplyTax(bit, c) != 0);
}

void frmRateWizard::cmdCopyTaxes_Click() {
    CRateSeasonElement* from = season(8);
    if (!from) return;
    for (int i = 0; i <= m_oRate->nGetLastSeasonIndex(); ++i) {
        CRateSeasonElement& s = *m_oRate->o_SeasonRate(i);
        if (&s == from) continue;
        for (int k = 0; k < 2; ++k) {
            s.f_AdjustPercent(k, from->f_AdjustPercent(k));
            s.f_TaxRate(k, from->f_TaxRate(k));
        }
        for (int c = 0; c <= 4; ++c) s.n_ApplySurchargeTo(c, from->n_ApplySurchargeTo(c));
        for (int c = 0; c <= 6; ++c) s.n_ApplyTaxTo(c, from->n_ApplyTaxTo(c));
        s.n_AdjustInPercent(from->n_AdjustInPercent());
    }
}
