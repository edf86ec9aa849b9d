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
#include <optional>

#include "app/chart/modControl.h"
#include "app/core/modCommand.h"
#include "app/ratecalc/RateWizardSeasons.h"
#include "app/tariff/CRateIO.h"
#include "app/tariff/TariffCheck.h"
#include "platform/dao/Dao.h"
#include "platform/oleaut/OleDate.h"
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
        setMinimumSize(static_cast<int>(px(kTouGrid.Width())), static_cast<int>(px(kTouGrid.Height())));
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
        const TouGridGeometry& g = kTouGrid;
        for (int r = 0; r < g.rows; ++r) {
            p.drawText(QPointF(2, px(g.CellTop(r + 1) - 10)), names[r]);
            for (int h = 0; h < g.hours; ++h) {
                const long c = colors_[static_cast<size_t>(g.hours * r + h)];
                const QRectF sq(px(g.CellLeft(h)), px(g.CellTop(r)), px(g.cell), px(g.cell));
                p.fillRect(sq, QColor(c & 0xFF, (c >> 8) & 0xFF, (c >> 16) & 0xFF));
                p.drawRect(sq);
            }
        }
        const char* hours[] = {"1 AM", "6 AM", "Noon", "6 PM", "Midnight"};
        const int at[] = {0, 5, 11, 17, 23};
        for (int i = 0; i < 5; ++i)
            p.drawText(QPointF(px(g.CellLeft(at[i])), px(g.top - 40)), hours[i]);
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

// The controls of one charge kind's page, by reference to the form's own.
struct ChargeGrid {
    ChargeKind kind;
    WizardPage page;
    std::map<int, QRadioButton*>& choice;  // 0 a single charge, 1 blocks
    std::map<int, QLineEdit*>& cost;
    std::map<int, QLineEdit*>& size;
    std::map<int, QLineEdit*>& price;
    std::map<int, QLabel*>& units;
    std::map<int, QLabel*>& costUnits;
    QGroupBox*& single;
    QGroupBox*& singleTou;
    QGroupBox*& blocks;
    QGroupBox*& blocksTou;

    // Shows the one frame that takes the charges chosen.
    void showFrame(bool tou, bool withBlocks) const {
        single->setVisible(!tou && !withBlocks);
        singleTou->setVisible(tou && !withBlocks);
        blocks->setVisible(!tou && withBlocks);
        blocksTou->setVisible(tou && withBlocks);
    }
};

}  // namespace ratecalc

using ratecalc::ChargeCell;
using ratecalc::ChargeGrid;
using ratecalc::ChargeKind;
using ratecalc::CostBox;
using ratecalc::PriceBox;
using ratecalc::SizeBox;
using ratecalc::WizardPage;
using ratecalc::WizardView;

namespace {

using ratecalc::TouGrid;

std::string num(float v) { return CStr(Variant(v)); }
bool numeric(const QLineEdit* box) { return Variant(box->text().toStdString()).IsNumeric(); }
float value(const QLineEdit* box) { return static_cast<float>(Variant(box->text().toStdString()).ToDouble()); }
void setText(QLineEdit* box, const std::string& text) { box->setText(QString::fromStdString(text)); }
bool shown(const QWidget* w) { return !w->isHidden(); }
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

QLabel* lead(QWidget* page, const char* text) {
    auto* l = new QLabel(text, page);
    l->setWordWrap(true);
    return l;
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
    for (int p = ratecalc::kFirstPage; p <= ratecalc::kLastPage; ++p) {
        auto* f = new QWidget(stkFrames);
        f->setObjectName(QString("fraFrame_%1").arg(p));
        fraFrame[p] = f;
        stkFrames->addWidget(f);
    }
    buildRatesPage();
    buildBasicsPage();
    buildSeasonsPage();
    buildTimeOfUsePage();
    buildChargePage(ChargeKind::Energy)->addStretch();
    buildDemandPage();
    buildSeasonalChargesPage();
    buildSurchargesPage();
    buildNamePage();
    layout->addLayout(buildButtons());
}

QWidget* frmRateWizard::frameOf(WizardPage page) const { return fraFrame.at(ratecalc::PageNumber(page)); }

void frmRateWizard::buildRatesPage() {
    QWidget* const page = frameOf(WizardPage::Rates);
    auto* v = new QVBoxLayout(page);
    v->addWidget(lead(page,
                      "This Rate Wizard will guide you through the process of entering all the information "
                      "necessary to describe an electric or gas rate.  "));
    v->addWidget(lead(page,
                      "The wizard is a multi-step process in which you answer questions and enter values "
                      "depending on the details of the rate you want to describe.  Use the Back and Next buttons "
                      "to navigate through the Wizard, or press the Finish button to go immediately to the end."));
    v->addWidget(lead(page,
                      "Start the rate wizard by selecting a rate to edit (or select \"Add New Rate\" "
                      "to add a new rate to the list)."));
    lstRates = new ui::ListBox(page);
    lstRates->setObjectName("lstRates");
    v->addWidget(lstRates, 1);
}

void frmRateWizard::buildBasicsPage() {
    QWidget* const page = frameOf(WizardPage::Basics);
    auto* g = new QGridLayout(page);
    g->addWidget(lead(page, "Enter the basic information used to describe this rate."), 0, 0, 1, 3);
    auto row = [&](int r, const char* caption, QWidget* w) {
        g->addWidget(new QLabel(caption, page), r, 0);
        g->addWidget(w, r, 1, 1, 2);
    };
    const auto box = [page](const char* name) {
        auto* e = new QLineEdit(page);
        e->setObjectName(name);
        return e;
    };
    txtUtilityName = box("txtUtilityName");
    txtCityState = box("txtCityState");
    txtRateName = box("txtRateName");
    txtRateName->setToolTip("Enter a description of the rate here (you can use letters and numbers)");
    txtEffectiveDate = box("txtEffectiveDate");
    txtEffectiveDate->setToolTip("Enter the date (m/d/y) when this rate was initiated.");
    cboRateType = new ui::ComboBox(page);
    cboRateType->setObjectName("cboRateType");
    cboRateType->setToolTip("Select the type of rate");
    cboRateClass = new ui::ComboBox(page);
    cboRateClass->setObjectName("cboRateClass");
    cboRateClass->setToolTip("Select the class of rate");
    auto* service = new QWidget(page);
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

void frmRateWizard::buildSeasonsPage() {
    QWidget* const page = frameOf(WizardPage::Seasons);
    auto* v = new QVBoxLayout(page);
    v->addWidget(lead(page,
                      "Sometimes the values used in rates change with the seasons.  Select the "
                      "number of seasons that are used in this rate:"));
    auto* sg = new QButtonGroup(this);
    v->addWidget(makeOption(optNumberOfSeasons, sg, "optNumberOfSeasons", 1,
                            "One season (values are the same year-round)", page));
    v->addWidget(makeOption(optNumberOfSeasons, sg, "optNumberOfSeasons", 2, "Two seasons (summer and winter)", page));
    v->addWidget(makeOption(optNumberOfSeasons, sg, "optNumberOfSeasons", 4,
                            "Four seasons (spring, summer, autumn, and winter)", page));
    v->addWidget(makeOption(optNumberOfSeasons, sg, "optNumberOfSeasons", 12,
                            "Twelve \"seasons\" (rates change each month)", page));
    lblStartDate = new QLabel("Please define the first day of each season:", page);
    lblStartDate->setObjectName("lblStartDate");
    lblStartDate->setVisible(false);
    v->addWidget(lblStartDate);
    fraSeasonRows = new QWidget(page);
    fraSeasonRows->setObjectName("fraSeasonRows");
    new QGridLayout(fraSeasonRows);
    v->addWidget(fraSeasonRows, 1);
}

// The season list of a page, named by the page's number.
void frmRateWizard::addSeasonList(WizardPage p, QVBoxLayout* into, const char* caption) {
    QWidget* const page = frameOf(p);
    const int k = ratecalc::PageNumber(p);
    auto* row = new QHBoxLayout;
    auto* l = new QLabel(caption, page);
    if (p == WizardPage::TimeOfUse) {
        l->setObjectName("lblTOU_0");
        lblTOU0 = l;
    }
    row->addWidget(l);
    auto* c = new ui::ComboBox(page);
    c->setObjectName(QString("cboSeasonList_%1").arg(k));
    cboSeasonList[k] = c;
    row->addWidget(c);
    row->addStretch();
    into->addLayout(row);
}

void frmRateWizard::buildTimeOfUsePage() {
    QWidget* const page = frameOf(WizardPage::TimeOfUse);
    auto* v = new QVBoxLayout(page);
    v->addWidget(lead(page,
                      "Some rates are time-of-use rates where the price depends on the time of day "
                      "that the energy was used.  Is this rate a time of day rate?"));
    auto* tg = new QButtonGroup(this);
    v->addWidget(makeOption(optTOU, tg, "optTOU", 0, "No, there are no time-of-use-components in this rate", page));
    v->addWidget(makeOption(optTOU, tg, "optTOU", 1, "Yes, this rate has time-of-use components", page));
    addSeasonList(WizardPage::TimeOfUse, v, "Time-of-use periods are shown for");
    lblGridExplanation =
        new QLabel("Click on the grid squares to assign time-of-use periods to specific hours of the day.", page);
    lblGridExplanation->setObjectName("lblGridExplanation");
    v->addWidget(lblGridExplanation);
    for (int g = 0; g < 2; ++g) {
        v->addWidget(new QLabel(g == 0 ? "Weekdays" : "Weekends / Holidays", page));
        auto* grid = new TouGrid(page, this, g);
        grid->setObjectName(QString("fraGrid_%1").arg(g));
        fraGrid[g] = grid;
        v->addWidget(grid);
    }
    v->addStretch();
}

// Pages 5 to 8 open with their lead text and the season they show.
QVBoxLayout* frmRateWizard::seasonPage(WizardPage p, const char* text, const char* seasonCaption) {
    QWidget* const page = frameOf(p);
    auto* v = new QVBoxLayout(page);
    v->addWidget(lead(page, text));
    addSeasonList(p, v, seasonCaption);
    return v;
}

// Pages 5 and 6: a question, a season list and the choice of blocks over one
// grid of charges each.
QVBoxLayout* frmRateWizard::buildChargePage(ChargeKind kind) {
    const ChargeGrid g = charges(kind);
    const ratecalc::ChargeTexts& t = ratecalc::Texts(kind);
    QVBoxLayout* v = seasonPage(g.page, t.question, t.seasonCaption);
    QWidget* const page = frameOf(g.page);
    auto* bg = new QButtonGroup(this);
    v->addWidget(makeOption(g.choice, bg, t.choiceOption, 0, t.singleCaption, page));
    v->addWidget(makeOption(g.choice, bg, t.choiceOption, 1, t.blocksCaption, page));
    if (kind == ChargeKind::Demand) {
        chkDemandIsRatcheted = new QCheckBox("Check this box if the demand charge is ratcheted over the year.", page);
        chkDemandIsRatcheted->setObjectName("chkDemandIsRatcheted");
        v->addWidget(chkDemandIsRatcheted);
    }
    buildSingleCharges(kind);
    buildBlockCharges(kind);
    for (int k = 7; k <= 11; ++k) makeLabel(g.units, t.unitLabel, k, page)->hide();
    v->addWidget(g.single);
    v->addWidget(g.singleTou);
    v->addWidget(g.blocks);
    v->addWidget(g.blocksTou);
    return v;
}

void frmRateWizard::buildSingleCharges(ChargeKind kind) {
    const ChargeGrid g = charges(kind);
    const ratecalc::ChargeTexts& t = ratecalc::Texts(kind);
    QWidget* const page = frameOf(g.page);
    g.single = frame(t.singleFrame, t.singleTitle, page);
    auto* l = new QGridLayout(g.single);
    l->addWidget(new QLabel(t.singleText, g.single), 0, 0, 1, 3);
    l->addWidget(makeEdit(g.cost, t.costBox, CostBox({}), g.single), 1, 0);
    l->addWidget(makeLabel(g.units, t.unitLabel, 0, g.single), 1, 1);
    g.singleTou = frame(t.singleTouFrame, t.singleTouTitle, page);
    auto* lt = new QGridLayout(g.singleTou);
    lt->addWidget(lead(g.singleTou, t.singleTouText), 0, 0, 1, 3);
    const char* names[] = {"On Peak", "Mid Peak 1", "Mid Peak 2", "Off Peak"};
    for (int k = 0; k < 4; ++k) {
        const int period = ratecalc::PeriodOfRow(k);
        lt->addWidget(new QLabel(names[k], g.singleTou), k + 1, 0);
        lt->addWidget(makeEdit(g.cost, t.costBox, CostBox({true, period, 0}), g.singleTou), k + 1, 1);
        lt->addWidget(makeLabel(g.units, t.unitLabel, 1 + k, g.singleTou), k + 1, 2);
    }
}

// The block tables without and with time of use: a row a block, a price
// column a period (on peak first) with time of use.
void frmRateWizard::buildBlockCharges(ChargeKind kind) {
    const ChargeGrid g = charges(kind);
    const ratecalc::ChargeTexts& t = ratecalc::Texts(kind);
    QWidget* const page = frameOf(g.page);
    g.blocks = frame(t.blockFrame, t.blockTitle, page);
    g.blocksTou = frame(t.blockTouFrame, t.blockTouTitle, page);
    const char* rows[] = {"1st", "next", "next", "next", "over"};
    for (int tou = 0; tou < 2; ++tou) {
        QGroupBox* f = tou ? g.blocksTou : g.blocks;
        auto* outer = new QVBoxLayout(f);
        if (!tou) outer->addWidget(lead(f, t.blockText));
        auto* l = new QGridLayout;
        outer->addLayout(l);
        if (!tou && *t.blockNote) outer->addWidget(new QLabel(t.blockNote, f));
        l->addWidget(new QLabel("Block", f), 0, 0);
        l->addWidget(makeLabel(g.units, t.unitLabel, 5 + tou, f), 0, 1);
        if (t.perPeakKW) {
            QLabel* perKW = makeLabel(lblChargeIsPerKW, "lblChargeIsPerKW", tou, f);
            perKW->setText("per kW");
            l->addWidget(perKW, 0, 2);
        }
        if (tou) {
            const char* heads[] = {"On-Peak", "Mid-Pk 1", "Mid-Pk 2", "Off-peak"};
            for (int k = 0; k < 4; ++k) {
                l->addWidget(new QLabel(heads[k], f), 0, 3 + k);
                l->addWidget(makeLabel(g.costUnits, t.costUnitLabel, k + 1, f), 6, 3 + k);
            }
        }
        for (int b = 0; b < 5; ++b) {
            const ChargeCell cell{tou != 0, 0, b};
            l->addWidget(new QLabel(rows[b], f), b + 1, 0);
            l->addWidget(makeEdit(g.size, t.sizeBox, SizeBox(cell), f), b + 1, 1);
            if (t.perPeakKW) {
                QCheckBox* c = makeCheck(chkChargeIsPerKW, "chkChargeIsPerKW", SizeBox(cell), "", f);
                c->setToolTip("Some consumption rates are in kWh per peak kW for the billing period.  If this "
                              "block uses such an adjustment, click here.");
                l->addWidget(c, b + 1, 2);
            }
            if (!tou) {
                l->addWidget(makeEdit(g.price, t.priceBox, PriceBox(cell), f), b + 1, 3);
                continue;
            }
            // Columns from on peak (period 3) to off peak (period 0).
            for (int period = 3; period >= 0; --period)
                l->addWidget(makeEdit(g.price, t.priceBox, PriceBox({true, period, b}), f), b + 1, 6 - period);
        }
    }
}

void frmRateWizard::buildDemandPage() {
    QVBoxLayout* v = buildChargePage(ChargeKind::Demand);
    QWidget* const page = frameOf(WizardPage::Demand);
    fraRatchetSetup = frame("fraRatchetSetup", "Ratchet Demand Calculated based on Peak Demand in:", page);
    auto* g = new QGridLayout(fraRatchetSetup);
    for (int m = 0; m < 12; ++m)
        g->addWidget(
            makeCheck(chkRatchet, "chkRatchet", m, QString::fromStdString(CRate::sMonthName(m)), fraRatchetSetup),
            m % 6, m / 6);
    g->addWidget(new QLabel("The peak demand is calculated to be:", fraRatchetSetup), 6, 0, 1, 2);
    txtRatchetPercentage = new QLineEdit(fraRatchetSetup);
    txtRatchetPercentage->setObjectName("txtRatchetPercentage");
    g->addWidget(txtRatchetPercentage, 7, 0);
    g->addWidget(new QLabel("%", fraRatchetSetup), 7, 1);
    g->addWidget(new QLabel("of the peak demand during any of the checked ratchet months.", fraRatchetSetup), 8, 0, 1,
                 2);
    fraRatchetSetup->hide();
    v->addWidget(fraRatchetSetup);
    v->addStretch();
}

void frmRateWizard::buildSeasonalChargesPage() {
    QVBoxLayout* v = seasonPage(WizardPage::SeasonalCharges,
                                "Many rates include various seasonal charges that are added to the consumption "
                                "and demand charges.  Enter any values that apply:",
                                "Charges shown are for");
    QWidget* const page = frameOf(WizardPage::SeasonalCharges);
    auto* g = new QGridLayout;
    auto box = [&](int r, const char* caption, const char* name) {
        g->addWidget(new QLabel(caption, page), r, 0);
        auto* e = new QLineEdit(page);
        e->setObjectName(name);
        g->addWidget(e, r, 1);
        return e;
    };
    txtCustomerCharge = box(0, "Customer Charge", "txtCustomerCharge");
    txtMinimumCharge = box(1, "Minimum Charge", "txtMinimumCharge");
    txtCostAdjustment = box(2, "Energy Cost Adjustment", "txtCostAdjustment");
    lblAdjustmentUnits = new QLabel(page);
    lblAdjustmentUnits->setObjectName("lblAdjustmentUnits");
    g->addWidget(lblAdjustmentUnits, 2, 2);
    txtReactiveDemandCharge = new QLineEdit(page);
    txtReactiveDemandCharge->setObjectName("txtReactiveDemandCharge");
    txtReactiveDemandCharge->hide();
    v->addLayout(g);
    cmdApplyAllSeasons = new QPushButton("Click here to apply values to all seasons in rate", page);
    cmdApplyAllSeasons->setObjectName("cmdApplyAllSeasons");
    v->addWidget(cmdApplyAllSeasons);
    v->addStretch();
}

void frmRateWizard::buildSurchargesPage() {
    QVBoxLayout* v = seasonPage(WizardPage::Surcharges,
                                "Practically all utility rates are subject to surcharges and taxes.  Enter the "
                                "appropriate values below:",
                                "The values shown are for");
    QWidget* const page = frameOf(WizardPage::Surcharges);
    chkSecondCharge = new QCheckBox("Second Surcharge and Tax", page);
    chkSecondCharge->setObjectName("chkSecondCharge");
    v->addWidget(chkSecondCharge);
    fraSurcharge = frame("fraSurcharge", "First Surcharge", page);
    auto* sg = new QGridLayout(fraSurcharge);
    sg->addWidget(new QLabel("Select the surcharge as:", fraSurcharge), 0, 0);
    auto* ag = new QButtonGroup(this);
    sg->addWidget(makeOption(optAdjustInPercent, ag, "optAdjustInPercent", 0, "Percentage", fraSurcharge), 1, 0);
    sg->addWidget(makeOption(optAdjustInPercent, ag, "optAdjustInPercent", 1, "$/kWh", fraSurcharge), 2, 0);
    txtSurchargePercent = new QLineEdit(fraSurcharge);
    txtSurchargePercent->setObjectName("txtSurchargePercent");
    sg->addWidget(txtSurchargePercent, 3, 0);
    lblAdjustPercentOf = new QLabel("% of the following:", fraSurcharge);
    lblAdjustPercentOf->setObjectName("lblAdjustPercentOf");
    sg->addWidget(lblAdjustPercentOf, 3, 1);
    for (int i = 1; i <= 5; ++i)
        sg->addWidget(makeCheck(chkSurcharges, "chkSurcharges", i, kComponents[i - 1], fraSurcharge), 3 + i, 0);
    v->addWidget(fraSurcharge);
    fraTax = frame("fraTax", "First Tax", page);
    auto* tg = new QGridLayout(fraTax);
    tg->addWidget(new QLabel("The tax rate is", fraTax), 0, 0);
    txtTaxRate = new QLineEdit(fraTax);
    txtTaxRate->setObjectName("txtTaxRate");
    tg->addWidget(txtTaxRate, 0, 1);
    tg->addWidget(new QLabel("Taxes are applied to:", fraTax), 1, 0);
    for (int i = 1; i <= 7; ++i)
        tg->addWidget(makeCheck(chkTaxes, "chkTaxes", i, kComponents[i - 1], fraTax), 1 + i, 0);
    v->addWidget(fraTax);
    cmdCopyTaxes = new QPushButton("Copy values to all seasons", page);
    cmdCopyTaxes->setObjectName("cmdCopyTaxes");
    v->addWidget(cmdCopyTaxes);
    v->addStretch();
}

void frmRateWizard::buildNamePage() {
    QWidget* const page = frameOf(WizardPage::Name);
    auto* v = new QVBoxLayout(page);
    v->addWidget(lead(page,
                      "You have just finished entering in all information needed to calculate the "
                      "rate.  Please enter a name used to reference this rate in the future:"));
    v->addWidget(new QLabel("Description used to reference this rate", page));
    txtReferenceName = new QLineEdit(page);
    txtReferenceName->setObjectName("txtReferenceName");
    v->addWidget(txtReferenceName);
    v->addWidget(new QLabel("Enter any comments that are appropriate for this rate", page));
    txtComments = new QPlainTextEdit(page);
    txtComments->setObjectName("txtComments");
    v->addWidget(txtComments, 1);
}

QHBoxLayout* frmRateWizard::buildButtons() {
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
    return buttons;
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
    m_sToldReadFailure.clear();
    m_oRateIO->SetRateDBName(sRateFile);
    m_sRateFile = sRateFile;
    m_oUnits = CUnitConversion();
    InitializeWizard();
    m_page = WizardPage::Rates;
    bringToFront(m_page);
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
    modControl::AddCollectionItems(lstRates, *m_oRateIO->sGetAllRateNames(), false);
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

void frmRateWizard::bringToFront(WizardPage page) {
    stkFrames->setCurrentWidget(fraFrame[ratecalc::PageNumber(page)]);
    lblTitle->setText(ratecalc::PageTitle(page));
}

int frmRateWizard::FrontFrame() const {
    for (const auto& [p, f] : fraFrame)
        if (stkFrames->currentWidget() == f) return p;
    return 0;
}

bool frmRateWizard::RatchetViewShown() const { return shown(fraRatchetSetup); }

bool frmRateWizard::showingSecondSet() const { return contains(fraSurcharge->title().toStdString(), "Second"); }

WizardView frmRateWizard::shownView() const {
    switch (m_page) {
    case WizardPage::Rates: return WizardView::Rates;
    case WizardPage::Basics: return WizardView::Basics;
    case WizardPage::Seasons: return WizardView::Seasons;
    case WizardPage::TimeOfUse: return WizardView::TimeOfUse;
    case WizardPage::Energy: return WizardView::Energy;
    case WizardPage::Demand: return shown(fraRatchetSetup) ? WizardView::Ratchet : WizardView::Demand;
    case WizardPage::SeasonalCharges: return WizardView::SeasonalCharges;
    case WizardPage::Surcharges: return showingSecondSet() ? WizardView::SecondSurcharge : WizardView::FirstSurcharge;
    case WizardPage::Name: return WizardView::Name;
    }
    return WizardView::Rates;
}

ratecalc::WizardChoices frmRateWizard::choices() const {
    ratecalc::WizardChoices c;
    c.ratchetTicked = chkDemandIsRatcheted->isChecked();
    c.secondTicked = chkSecondCharge->isChecked();
    const CRateSeasonElement* demand = season(WizardPage::Demand);
    c.seasonRatcheted = demand && demand->bIsRatcheted();
    const int surcharges = seasonIndex(WizardPage::Surcharges);
    c.seasonHasSecond = m_oRate && surcharges >= 0 && m_oRate->bHasSecondCharges(surcharges);
    return c;
}

void frmRateWizard::cmdNext_Click() {
    const WizardView from = shownView();
    if (ratecalc::ChecksOnNext(from) && nLeavePage(m_page) != 0) return;
    const std::optional<WizardView> to = ratecalc::NextView(from, choices());
    if (!to) return;
    ShowView(*to);
    m_page = ratecalc::PageOf(*to);
    bringToFront(m_page);
}

void frmRateWizard::cmdPrev_Click() {
    const WizardView from = shownView();
    const std::optional<WizardView> to = ratecalc::PreviousView(from, choices());
    if (!to) return;
    if (ratecalc::ChecksOnBack(from) && nLeavePage(m_page) != 0) return;
    ShowView(*to);
    m_page = ratecalc::PageOf(*to);
    bringToFront(m_page);
}

void frmRateWizard::cmdFinish_Click() {
    if (cmdFinish->text() == "Finish") {
        // The page being left keeps its checks, so nothing it would refuse is kept.
        if ((m_page == WizardPage::Basics || m_page == WizardPage::Seasons) && nLeavePage(m_page) != 0) return;
        m_page = WizardPage::Name;
        ShowView(WizardView::Name);
        bringToFront(m_page);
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
    const std::string problem = tariffcheck::TariffProblem(*m_oRate);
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

int frmRateWizard::nLeavePage(WizardPage page) {
    if (page == WizardPage::Rates) {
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
            m_sToldReadFailure = e.Description();
            ui::prompts().MsgBox("Could not proceed for the following reason:\r\n" + e.Description(),
                                 ui::mb::OKOnly | ui::mb::Critical);
            return -1;
        }
        m_oUnits.ConvertRateFromUS(*m_oRate);
        m_sOldReferenceName = m_oRate->s_ReferenceName;
        return 0;
    }
    if (page == WizardPage::Basics) {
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
    if (page == WizardPage::Seasons) {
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
        std::vector<double> starts;
        for (int i = 1; i <= n; ++i) {
            const QDate d = dtpStartDate[i]->date();
            starts.push_back(oledate::DateSerial(CRate::nReferenceYear, d.month(), d.day()));
        }
        if (const auto problem = ratecalc::SeasonStartsOutOfOrder(starts)) {
            ui::prompts().MsgBox("Season definition is not correct. Please enter different dates.\r\n\r\n" +
                                     seasonAdvice(*problem),
                                 ui::mb::OKOnly, "Kestrabel");
            return -1;
        }
        for (int i = 1; i <= n; ++i) SetSeasonStartDate(i);
        return 0;
    }
    return 0;
}

// Which box to change and to what, in the page's own names and date form.
std::string frmRateWizard::seasonAdvice(const ratecalc::SeasonStartProblem& p) const {
    const auto name = [this](int i) {
        return "Season " + std::to_string(i) + " (" + lblSeasonName.at(i)->text().toStdString() + ")";
    };
    const auto day = [](double d) {
        return QLocale().toString(QDate(1980, oledate::Month(d), oledate::Day(d)), "MMMM d").toStdString();
    };
    const std::string season = lblSeasonName.at(p.season)->text().toStdString();
    std::string text = name(p.season) + " must start after " + name(p.previous) + ", which starts on " +
                       day(p.previousStart) + ".";
    if (p.suggestion)
        return text + " Set the first day of " + season + " to a date such as " + day(*p.suggestion) + ".";
    const int after = p.season % static_cast<int>(lblSeasonName.size()) + 1;
    return text + " No day is left before " + name(after) + " starts: change its first day too.";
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
    ShowView(WizardView::Seasons);
}

// ---- time of use ----------------------------------------------------------------------------

void frmRateWizard::optTOU_Click(int index) {
    if (!m_oRate) return;
    const bool on = index != 0;
    for (auto& [g, grid] : fraGrid) grid->setVisible(on);
    lblGridExplanation->setVisible(on);
    lblTOU0->setVisible(on);
    cboSeasonList[ratecalc::PageNumber(WizardPage::TimeOfUse)]->setVisible(on);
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
    RefreshChargeFrames(seasonIndex(WizardPage::Demand));
}

void frmRateWizard::fraGrid_MouseDown(int g, int Button, int, float X, float Y) { AssignTouHour(g, Button, X, Y); }
void frmRateWizard::fraGrid_MouseMove(int g, int Button, int, float X, float Y) { AssignTouHour(g, Button, X, Y); }

void frmRateWizard::AssignTouHour(int g, int Button, float X, float Y) {
    if (Button != 1) return;
    const ratecalc::TouGridGeometry& grid = ratecalc::kTouGrid;
    const int h = roundEven((X - grid.left) / static_cast<double>(grid.cell) - 0.5);
    const int r = roundEven((Y - grid.top) / static_cast<double>(grid.cell) - 0.5);
    if (h < 0 || h >= grid.hours || r < 0 || r >= grid.rows) return;
    CRateSeasonElement* s = season(WizardPage::TimeOfUse);
    if (!s) return;
    for (int t = 0; t <= std::min(ratecalc::kLastPeriod, s->nGetLastTouIndex()); ++t) {
        if (g == 0)
            s->o_TouRate(t)->b_ActiveWeekday(h, 0);
        else
            s->o_TouRate(t)->b_ActiveWeekend(h, 0);
    }
    if (CRateTOUElement* p = s->o_TouRate(ratecalc::PeriodOfRow(r)).get()) {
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
    CRateSeasonElement* s = season(WizardPage::TimeOfUse);
    if (!s) return;
    // An hour no period holds shows white, not what another season left there.
    for (auto& [g, grid] : fraGrid)
        for (int i = 0; i < 96; ++i) grid->setColor(i, White);
    for (int t = 0; t <= std::min(ratecalc::kLastPeriod, s->nGetLastTouIndex()); ++t) {
        const CRateTOUElement& p = *s->o_TouRate(t);
        for (int h = 0; h < 24; ++h) {
            if (p.b_ActiveWeekday(h) != 0) MarkTouCell(0, h, ratecalc::RowOfPeriod(t));
            if (p.b_ActiveWeekend(h) != 0) MarkTouCell(1, h, ratecalc::RowOfPeriod(t));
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
    const bool tou = optTOU[1]->isChecked();
    for (ChargeKind kind : {ChargeKind::Energy, ChargeKind::Demand}) {
        const ChargeGrid g = charges(kind);
        g.showFrame(tou, g.choice[1]->isChecked());
    }
    PaintTouGrid();
}

void frmRateWizard::cboSeasonList_Click(int k) {
    if (!m_oRate || cboSeasonList[k]->ListIndex() < 0) return;
    switch (ratecalc::PageFromNumber(k)) {
    case WizardPage::TimeOfUse: PaintTouGrid(); break;
    case WizardPage::Energy: ShowConsumptionSeason(); break;
    case WizardPage::Demand: ShowDemandSeason(); break;
    case WizardPage::SeasonalCharges: ShowSeasonalCharges(); break;
    case WizardPage::Surcharges: ShowSurchargeSeason(); break;
    default: break;
    }
}

int frmRateWizard::seasonIndex(WizardPage page) const {
    auto it = cboSeasonList.find(ratecalc::PageNumber(page));
    return it == cboSeasonList.end() ? -1 : it->second->ListIndex();
}

CRateSeasonElement* frmRateWizard::season(WizardPage page) const {
    const int i = seasonIndex(page);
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

std::string frmRateWizard::energyUnit() const {
    return m_oRate->b_ElectricRate != 0 ? "kWh" : m_oUnits.sUnitLabel(0);
}

std::string frmRateWizard::demandUnit() const {
    return m_oRate->b_ElectricRate != 0 ? "kW" : m_oUnits.sUnitLabel(0) + "/d";
}

// Prices read as dollars per unit, block sizes as units.
void frmRateWizard::setUnitCaptions() {
    const bool electric = m_oRate->b_ElectricRate != 0;
    for (ChargeKind kind : {ChargeKind::Energy, ChargeKind::Demand}) {
        const ChargeGrid g = charges(kind);
        const std::string unit = kind == ChargeKind::Energy ? energyUnit() : demandUnit();
        const QString price = QString::fromStdString("$/" + unit), size = QString::fromStdString(unit);
        for (auto& [i, l] : g.units) l->setText(i <= ratecalc::kLastPriceUnitLabel ? price : size);
        for (auto& [i, l] : g.costUnits) l->setText(price);
    }
    const QString energyPrice = QString::fromStdString("$/" + energyUnit());
    lblAdjustmentUnits->setText(energyPrice);
    optAdjustInPercent[1]->setText(energyPrice);
    for (auto& [i, l] : lblChargeIsPerKW) l->setVisible(electric);
    for (auto& [i, c] : chkChargeIsPerKW) c->setVisible(electric);
}

bool frmRateWizard::forEachPeriod(ChargeKind kind, const std::function<void(CRateTOUElement&)>& body) {
    if (kind == ChargeKind::Demand) {
        CRateSeasonElement* s = season(WizardPage::Demand);
        if (!s) return false;
        for (int t = 0; t <= s->nGetLastTouIndex(); ++t) body(*s->o_TouRate(t));
        return true;
    }
    if (!m_oRate) return false;
    for (int i = 0; i <= m_oRate->nGetLastSeasonIndex(); ++i) {
        CRateSeasonElement& s = *m_oRate->o_SeasonRate(i);
        for (int t = 0; t <= s.nGetLastTouIndex(); ++t) body(*s.o_TouRate(t));
    }
    return true;
}

void frmRateWizard::ShowView(WizardView view) {
    switch (view) {
    case WizardView::Basics: showBasics(); break;
    case WizardView::Seasons: showSeasons(); break;
    case WizardView::TimeOfUse: showTimeOfUse(); break;
    case WizardView::Energy: ShowCharges(ChargeKind::Energy); break;
    case WizardView::Demand: ShowCharges(ChargeKind::Demand); break;
    case WizardView::Ratchet: showRatchet(); break;
    case WizardView::SeasonalCharges:
        ShowSeasonalCharges();
        txtReactiveDemandCharge->hide();
        setUnitCaptions();
        break;
    case WizardView::FirstSurcharge: showSurcharges(false); break;
    case WizardView::SecondSurcharge: showSurcharges(true); break;
    case WizardView::Name: showName(); break;
    case WizardView::Rates: break;
    }
}

void frmRateWizard::showBasics() {
    const CRate& rate = *m_oRate;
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
}

void frmRateWizard::showSeasons() {
    const CRate& rate = *m_oRate;
    cmdPrev->setEnabled(true);
    cmdFinish->setEnabled(true);
    const int n = rate.NumberOfSeasons();
    if (n <= 1) {
        optNumberOfSeasons[1]->setChecked(true);
        if (m_nSeasons == 0) optNumberOfSeasons_Click(1);  // already chosen: lay out the lists all the same
        return;
    }
    auto it = optNumberOfSeasons.find(n);
    if (it == optNumberOfSeasons.end()) return;  // a stored count the page has no option for
    if (!it->second->isChecked())
        it->second->setChecked(true);
    else if (m_nSeasons != n)
        optNumberOfSeasons_Click(n);
    for (int j = 1; j <= n; ++j) {
        const double d = rate.o_SeasonRate(j - 1)->o_StartDate;
        QSignalBlocker block(dtpStartDate[j]);
        dtpStartDate[j]->setDate(QDate(1980, oledate::Month(d), oledate::Day(d)));
    }
}

void frmRateWizard::showTimeOfUse() {
    optTOU[1]->setVisible(true);
    CRateSeasonElement* s = season(WizardPage::TimeOfUse);
    if (!s || s->nGetLastTouIndex() < 1) {
        optTOU[0]->setChecked(true);
        return;
    }
    optTOU[1]->setChecked(true);
    PaintTouGrid();
}

void frmRateWizard::showRatchet() {
    CRateSeasonElement* s = season(WizardPage::Demand);
    chkDemandIsRatcheted->setChecked(true);
    fraRatchetSetup->show();
    fraRatchetSetup->raise();
    m_bRatchetView = true;
    if (!s) return;
    for (int m = 0; m < 12; ++m) chkRatchet[m]->setChecked(s->b_RatchetMonth(m) != 0);
    setText(txtRatchetPercentage, num(s->f_RatchetPercentOfPeakKW));
}

// The first set hides the boxes only the second set has.
void frmRateWizard::showSurcharges(bool second) {
    const int s = second ? 1 : 0;
    CRateSeasonElement* surchargeSeason = season(WizardPage::Surcharges);
    if (!second) {
        m_bSecondCharges = false;
        const int i = seasonIndex(WizardPage::Surcharges);
        chkSecondCharge->setChecked(i >= 0 && m_oRate->bHasSecondCharges(i));
    } else {
        chkSecondCharge->setChecked(true);
    }
    chkSurcharges[5]->setVisible(second);
    chkTaxes[6]->setVisible(second);
    chkTaxes[7]->setVisible(second);
    m_bSecondCharges = second;
    fraSurcharge->setTitle(second ? "Second Surcharge" : "First Surcharge");
    fraTax->setTitle(second ? "Second Tax" : "First Tax");
    setUnitCaptions();
    if (!surchargeSeason) return;
    const bool percent = surchargeSeason->bAdjustInPercent(s);
    optAdjustInPercent[percent ? 0 : 1]->setChecked(true);
    lblAdjustPercentOf->setText(percent ? "% of the following:" : QString::fromStdString("$/" + energyUnit()));
    const int lastSurcharge = second ? 5 : 4;
    for (int i = 1; i <= lastSurcharge; ++i) chkSurcharges[i]->setVisible(percent);
    setText(txtSurchargePercent, num(surchargeSeason->f_AdjustPercent(s)));
    for (int c = 0; c < lastSurcharge; ++c) chkSurcharges[c + 1]->setChecked(surchargeSeason->bApplySurcharge(s, c) != 0);
    setText(txtTaxRate, num(surchargeSeason->f_TaxRate(s)));
    for (int c = 0; c < (second ? 7 : 5); ++c) chkTaxes[c + 1]->setChecked(surchargeSeason->bApplyTax(s, c) != 0);
    cmdNext->setEnabled(true);
    cmdFinish->setText("Finish");
}

void frmRateWizard::showName() {
    CRate& rate = *m_oRate;
    if (rate.s_ReferenceName.empty()) rate.s_ReferenceName = rate.s_UtilityName + " " + rate.s_RateName;
    const std::string name = rate.s_ReferenceName, comments = rate.s_Comments;
    setText(txtReferenceName, name);
    txtComments->setPlainText(QString::fromStdString(comments));
    cmdNext->setEnabled(false);
    cmdFinish->setText("Done");
}

void frmRateWizard::ShowCharges(ChargeKind kind) {
    const ChargeGrid g = charges(kind);
    CRateSeasonElement* s = season(g.page);
    if (!s || !s->o_TouRate(0)) return;
    if (kind == ChargeKind::Demand) {
        chkDemandIsRatcheted->setChecked(s->bIsRatcheted());
        fraRatchetSetup->hide();
        s = season(g.page);  // the box's handler may have reshaped the season
        if (!s || !s->o_TouRate(0)) return;
    }
    const bool tou = s->nGetLastTouIndex() >= 1;
    const bool blocks = ratecalc::LastBlock(*s->o_TouRate(0), kind) >= 1;
    // Blocks with time of use are made whole first; the choice, once changed, runs its handler.
    if (tou && blocks) forEachPeriod(kind, [kind](CRateTOUElement& p) { ratecalc::SetBlocks(p, kind, true); });
    g.choice[blocks ? 1 : 0]->setChecked(true);
    g.showFrame(tou, blocks);
    const int lastPeriod = tou ? std::min(ratecalc::kLastPeriod, s->nGetLastTouIndex()) : 0;
    for (int t = 0; t <= lastPeriod; ++t) {
        const CRateTOUElement& p = *s->o_TouRate(t);
        if (!blocks) {
            setText(g.cost[CostBox({tou, t, 0})], num(ratecalc::SingleCharge(p, kind)));
            continue;
        }
        for (int k = 0; k <= ratecalc::LastBlock(p, kind); ++k) {
            const CRateBlockElement& b = *ratecalc::Block(p, kind, k);
            if (b.n_BlockID < 0 || b.n_BlockID > ratecalc::kOverBlock) continue;
            const ChargeCell cell{tou, t, b.n_BlockID};
            if (ratecalc::Texts(kind).perPeakKW)
                chkChargeIsPerKW[SizeBox(cell)]->setChecked(b.f_ExpansionMultiplier > 0);
            setText(g.size[SizeBox(cell)], num(b.f_Limit));
            setText(g.price[PriceBox(cell)], num(b.f_PricePerUnit));
        }
    }
    // The over block shows the sum of the others; the demand page without time
    // of use shows it as stored.
    if (blocks && (tou || kind == ChargeKind::Energy)) blockSizeRule(kind, SizeBox({tou, 0, ratecalc::kOverBlock}));
    setUnitCaptions();
}

// ---- consumption and demand -----------------------------------------------------------------

ChargeGrid frmRateWizard::charges(ChargeKind kind) {
    if (kind == ChargeKind::Demand)
        return {kind,
                WizardPage::Demand,
                optDemandBlock,
                txtDemandCost,
                txtDemandBlockSize,
                txtDemandBlockCost,
                lblDemandUnits,
                lblDemandCostUnit,
                fraDemandChargeWithoutToU,
                fraDemandChargeWithToU,
                fraDemandBlockWithoutToU,
                fraDemandBlockWithToU};
    return {kind,
            WizardPage::Energy,
            optBlockRate,
            txtUseCost,
            txtUseBlockSize,
            txtUseBlockCost,
            lblUnits,
            lblCostUnit,
            fraUseChargeWithoutToU,
            fraUseChargeWithToU,
            fraBlockChargeWithoutToU,
            fraBlockChargeWithToU};
}

void frmRateWizard::chooseBlocks(ChargeKind kind, int index) {
    const bool fiveBlocks = index == 1;
    if (!forEachPeriod(kind, [&](CRateTOUElement& p) { ratecalc::SetBlocks(p, kind, fiveBlocks); })) return;
    charges(kind).showFrame(optTOU[1]->isChecked(), fiveBlocks);
    if (kind == ChargeKind::Demand) {
        m_bRatchetView = false;
        ShowView(WizardView::Demand);
    } else {
        ShowView(WizardView::Energy);
    }
}

void frmRateWizard::optBlockRate_Click(int index) { chooseBlocks(ChargeKind::Energy, index); }
void frmRateWizard::optDemandBlock_Click(int index) { chooseBlocks(ChargeKind::Demand, index); }

void frmRateWizard::chargeCostRule(ChargeKind kind, int i) {
    const ChargeGrid g = charges(kind);
    QLineEdit* box = g.cost[i];
    if (!numeric(box)) {
        ui::prompts().MsgBox(ratecalc::Texts(kind).notNumeric, ui::mb::OKOnly, "Enter value");
        box->setFocus();
        return;
    }
    CRateSeasonElement* s = season(g.page);
    const int t = ratecalc::CostCell(i).period;
    if (!s || !s->o_TouRate(t)) return;
    ratecalc::SetSingleCharge(*s->o_TouRate(t), kind, value(box));
}

void frmRateWizard::txtUseCost_LostFocus(int i) { chargeCostRule(ChargeKind::Energy, i); }
void frmRateWizard::txtDemandCost_LostFocus(int i) { chargeCostRule(ChargeKind::Demand, i); }

void frmRateWizard::blockSizeRule(ChargeKind kind, int i) {
    const ChargeGrid g = charges(kind);
    QLineEdit* box = g.size[i];
    if (!numeric(box)) {
        ui::prompts().MsgBox("Block Sizes must be numeric values");
        box->setFocus();
        return;
    }
    CRateSeasonElement* s = season(g.page);
    if (!s) return;
    const ChargeCell cell = ratecalc::SizeCell(i);
    if (cell.block > ratecalc::kOverBlock) return;
    // Without time of use the first period holds the blocks; with it, every period has the same sizes.
    float sum = 0;
    const int lastPeriod = cell.tou ? s->nGetLastTouIndex() : 0;
    for (int t = 0; t <= lastPeriod; ++t) sum = ratecalc::SetBlockLimit(*s->o_TouRate(t), kind, cell.block, value(box));
    setText(g.size[SizeBox({cell.tou, 0, ratecalc::kOverBlock})], num(sum));
}

void frmRateWizard::txtUseBlockSize_LostFocus(int i) { blockSizeRule(ChargeKind::Energy, i); }
void frmRateWizard::txtDemandBlockSize_LostFocus(int i) { blockSizeRule(ChargeKind::Demand, i); }

void frmRateWizard::blockPriceRule(ChargeKind kind, int i) {
    const ChargeGrid g = charges(kind);
    QLineEdit* box = g.price[i];
    if (!numeric(box)) {
        ui::prompts().MsgBox("Input must be a numeric value ", ui::mb::OKOnly, "Enter value");
        box->setFocus();
        return;
    }
    CRateSeasonElement* s = season(g.page);
    const ChargeCell cell = ratecalc::PriceCell(i);
    if (!s || !s->o_TouRate(cell.period)) return;
    ratecalc::SetBlockPrice(*s->o_TouRate(cell.period), kind, cell.block, value(box));
}

void frmRateWizard::txtUseBlockCost_LostFocus(int i) { blockPriceRule(ChargeKind::Energy, i); }
void frmRateWizard::txtDemandBlockCost_LostFocus(int i) { blockPriceRule(ChargeKind::Demand, i); }

void frmRateWizard::chkChargeIsPerKW_Click(int i) {
    CRateSeasonElement* s = season(WizardPage::Energy);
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
    CRateSeasonElement* s = season(WizardPage::Energy);
    if (!s || !s->o_TouRate(0)) return;
    const CRateTOUElement& p0 = *s->o_TouRate(0);
    const bool tou = s->nGetLastTouIndex() >= 1, blocks = p0.nGetLastBlockIndex(false) >= 1;
    if (!tou && blocks) {
        for (int k = 0; k <= p0.nGetLastBlockIndex(false); ++k) {
            const CRateBlockElement& b = *p0.o_EnergyBlockRate(k);
            if (b.n_BlockID < 0 || b.n_BlockID > 4) continue;
            const ChargeCell cell{false, 0, b.n_BlockID};
            setText(txtUseBlockSize[SizeBox(cell)], num(b.f_Limit));
            chkChargeIsPerKW[SizeBox(cell)]->setChecked(b.f_ExpansionMultiplier != 0);
            setText(txtUseBlockCost[PriceBox(cell)], num(b.f_PricePerUnit));
        }
    } else if (!tou) {
        setText(txtUseCost[CostBox({})], num(ratecalc::SingleCharge(p0, ChargeKind::Energy)));
    } else if (blocks) {
        for (int k = 0; k <= std::min(4, p0.nGetLastBlockIndex(false)); ++k) {
            const CRateBlockElement& b = *p0.o_EnergyBlockRate(k);
            if (b.n_BlockID < 0 || b.n_BlockID > 4) continue;
            setText(txtUseBlockSize[SizeBox({true, 0, b.n_BlockID})], num(b.f_Limit));
            chkChargeIsPerKW[SizeBox({true, 0, b.n_BlockID})]->setChecked(b.f_ExpansionMultiplier != 0);
            for (int t = 0; t <= std::min(ratecalc::kLastPeriod, s->nGetLastTouIndex()); ++t) {
                const CRateTOUElement& p = *s->o_TouRate(t);
                const int at = p.nGetBlockIndex(false, b.n_BlockID);
                if (at >= 0)
                    setText(txtUseBlockCost[PriceBox({true, t, b.n_BlockID})],
                            num(p.o_EnergyBlockRate(at)->f_PricePerUnit));
            }
        }
    } else {
        for (int t = 0; t <= std::min(ratecalc::kLastPeriod, s->nGetLastTouIndex()); ++t)
            setText(txtUseCost[CostBox({true, t, 0})],
                    num(ratecalc::SingleCharge(*s->o_TouRate(t), ChargeKind::Energy)));
    }
}

void frmRateWizard::ShowDemandSeason() { ShowView(WizardView::Demand); }

// ---- ratchet, seasonal charges, surcharges and taxes ---------------------------------------

void frmRateWizard::chkDemandIsRatcheted_Click() {
    if (!m_oRate) return;
    const int s = std::max(seasonIndex(WizardPage::Demand), 0);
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
    if (CRateSeasonElement* s = season(WizardPage::Demand)) s->b_RatchetMonth(m, flag(chkRatchet[m]->isChecked()));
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
    if (CRateSeasonElement* s = season(WizardPage::Demand)) s->f_RatchetPercentOfPeakKW = v;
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
    seasonalCharge(txtCustomerCharge, season(WizardPage::SeasonalCharges),
                   [](CRateSeasonElement& s, float v) { s.f_CustomerCharge = v; });
}
void frmRateWizard::txtMinimumCharge_LostFocus() {
    seasonalCharge(txtMinimumCharge, season(WizardPage::SeasonalCharges),
                   [](CRateSeasonElement& s, float v) { s.f_MinimumBill = v; });
}
void frmRateWizard::txtCostAdjustment_LostFocus() {
    seasonalCharge(txtCostAdjustment, season(WizardPage::SeasonalCharges),
                   [](CRateSeasonElement& s, float v) { s.f_SurchargeDollarsPerKWh = v; });
}

void frmRateWizard::ShowSeasonalCharges() {
    if (CRateSeasonElement* s = season(WizardPage::SeasonalCharges)) {
        setText(txtCustomerCharge, num(s->f_CustomerCharge));
        setText(txtMinimumCharge, num(s->f_MinimumBill));
        setText(txtCostAdjustment, num(s->f_SurchargeDollarsPerKWh));
    }
}

void frmRateWizard::cmdApplyAllSeasons_Click() {
    CRateSeasonElement* from = season(WizardPage::SeasonalCharges);
    if (!from) return;
    for (int i = 0; i <= m_oRate->nGetLastSeasonIndex(); ++i) {
        CRateSeasonElement& s = *m_oRate->o_SeasonRate(i);
        s.f_CustomerCharge = from->f_CustomerCharge;
        s.f_MinimumBill = from->f_MinimumBill;
        s.f_SurchargeDollarsPerKWh = from->f_SurchargeDollarsPerKWh;
    }
}

void frmRateWizard::optAdjustInPercent_Click(int index) {
    CRateSeasonElement* s = season(WizardPage::Surcharges);
    if (!s) return;
    const int bit = m_bSecondCharges ? 1 : 0;
    const bool percent = index == 0;
    lblAdjustPercentOf->setText(percent ? "% of the following:" : QString::fromStdString("$/" + energyUnit()));
    s->bAdjustInPercent(bit, percent ? 1 : 0);
    for (int i = 1; i <= 4; ++i) chkSurcharges[i]->setVisible(percent);
    if (m_bSecondCharges) chkSurcharges[5]->setVisible(percent);
}

void frmRateWizard::txtSurchargePercent_LostFocus() {
    seasonalCharge(txtSurchargePercent, season(WizardPage::Surcharges),
                   [this](CRateSeasonElement& s, float v) { s.f_AdjustPercent(showingSecondSet() ? 1 : 0, v); });
}
void frmRateWizard::txtTaxRate_LostFocus() {
    seasonalCharge(txtTaxRate, season(WizardPage::Surcharges),
                   [this](CRateSeasonElement& s, float v) { s.f_TaxRate(showingSecondSet() ? 1 : 0, v); });
}

void frmRateWizard::chkSurcharges_Click(int i) {
    if (CRateSeasonElement* s = season(WizardPage::Surcharges))
        s->bApplySurcharge(showingSecondSet() ? 1 : 0, i - 1, chkSurcharges[i]->isChecked() ? 1 : 0);
}

void frmRateWizard::chkTaxes_Click(int i) {
    if (CRateSeasonElement* s = season(WizardPage::Surcharges))
        s->bApplyTax(showingSecondSet() ? 1 : 0, i - 1, chkTaxes[i]->isChecked() ? 1 : 0);
}

void frmRateWizard::chkSecondCharge_Click() {
    CRateSeasonElement* s = season(WizardPage::Surcharges);
    if (!s) return;
    if (!chkSecondCharge->isChecked()) {
        s->f_AdjustPercent(1, 0);
        s->f_TaxRate(1, 0);
    }
    ShowSurchargeSet(false);
}

void frmRateWizard::ShowSurchargeSeason() {
    const int i = seasonIndex(WizardPage::Surcharges);
    if (i < 0) return;
    chkSecondCharge->setChecked(m_oRate->bHasSecondCharges(i));  // a change runs its handler
    ShowSurchargeSet(showingSecondSet());
}

void frmRateWizard::ShowSurchargeSet(bool bSecond) {
    CRateSeasonElement* s = season(WizardPage::Surcharges);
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
    CRateSeasonElement* from = season(WizardPage::Surcharges);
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
