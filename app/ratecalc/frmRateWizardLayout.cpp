// The rate wizard's nine pages laid out as controls, and the controls' signals
// wired to their handlers.
#include "app/ratecalc/frmRateWizard.h"

#include <QButtonGroup>
#include <QCheckBox>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QStackedWidget>
#include <QVBoxLayout>

#include "app/ratecalc/frmRateWizardInternal.h"
#include "platform/ui/ListControls.h"

namespace {

// Builds the wizard's widgets page by page into pointers and numbered maps held by the form, then
// connects their signals to the form's handlers. buildPages makes an empty frame for each page
// number first, because the page builders look their frame up by page. The energy and demand pages
// come from the same code, steered by a ChargeGrid and a ChargeTexts. wire uses the pointers and
// walks the maps, so it has to run after buildPages, and a control put into a map later gets no
// handler from it. Most handlers run through modCommand::Run, while the descriptive text boxes
// write straight into the current rate.
const char* kComponents[7] = {"customer charge",        "energy charge",   "demand charge", "energy cost adjustment",
                              "first surcharge",        "second surcharge", "first tax"};

// The number i is both the map key and the end of the object name, so name "box" with 3 gives
// "box_3" stored at boxes[3]. The parent widget owns the box and the map only points to it. Using
// a number twice would replace the map entry and leave the earlier box on the page, out of reach
// of wire.
QLineEdit* makeEdit(std::map<int, QLineEdit*>& boxes, const char* name, int i, QWidget* parent) {
    auto* e = new QLineEdit(parent);
    e->setObjectName(QString("%1_%2").arg(name).arg(i));
    // A line edit grows to fill its layout cell; the cap keeps the price columns of the block
    // tables narrow enough to stand side by side.
    e->setMaximumWidth(80);
    boxes[i] = e;
    return e;
}

// The label starts without text, so a caller or later code has to set it, as buildBlockCharges
// does for "per kW".
QLabel* makeLabel(std::map<int, QLabel*>& labels, const char* name, int i, QWidget* parent) {
    auto* l = new QLabel(parent);
    l->setObjectName(QString("%1_%2").arg(name).arg(i));
    labels[i] = l;
    return l;
}

// The group makes its buttons exclusive whatever parent they have, and it knows each button by the
// same number as the map. The group does not own the buttons; their parent does.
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

// Without word wrap the long sentences would set the minimum width of the whole page.
QLabel* lead(QWidget* page, const char* text) {
    auto* l = new QLabel(text, page);
    l->setWordWrap(true);
    return l;
}

}  // namespace

// The title stands on top, the stack takes the spare height through its stretch of 1, and the
// button row comes last. The frame loop must stay ahead of the page builders, which all start from
// frameOf.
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
        // The stack starts empty and takes the frames in ascending order, so page p lands at index
        // p - kFirstPage.
        stkFrames->addWidget(f);
    }
    buildRatesPage();
    buildBasicsPage();
    buildSeasonsPage();
    buildTimeOfUsePage();
    // buildChargePage returns its layout without a closing stretch. The energy page is closed
    // here, while buildDemandPage first adds its ratchet frame and then a stretch of its own.
    buildChargePage(ChargeKind::Energy)->addStretch();
    buildDemandPage();
    buildSeasonalChargesPage();
    buildSurchargesPage();
    buildNamePage();
    layout->addLayout(buildButtons());
}

// at() throws for a page that has no frame, where the [] of a map would quietly add a null entry.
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
    // The caption goes into column 0 and the control spans columns 1 and 2, matching the three
    // columns of the lead text. That text holds row 0, so rows count from 1.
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
    // Both radio buttons sit in one widget so that row() can place the pair as a single control.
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
    // Row 8 is empty; its stretch takes the spare height and keeps the seven rows above it
    // together.
    g->setRowStretch(8, 1);
}

void frmRateWizard::buildSeasonsPage() {
    QWidget* const page = frameOf(WizardPage::Seasons);
    auto* v = new QVBoxLayout(page);
    v->addWidget(lead(page,
                      "Sometimes the values used in rates change with the seasons.  Select the "
                      "number of seasons that are used in this rate:"));
    auto* sg = new QButtonGroup(this);
    // The option's number is the count of seasons itself, 1, 2, 4 or 12, and not its place in the
    // list. wire hands that number to optNumberOfSeasons_Click, so choosing the monthly option
    // passes 12.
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
    // A layout constructed with a widget as its parent installs itself there, so no pointer is
    // kept. It is left empty here and can be reached through fraSeasonRows->layout().
    new QGridLayout(fraSeasonRows);
    v->addWidget(fraSeasonRows, 1);
}

// The season list of a page, named by the page's number.
void frmRateWizard::addSeasonList(WizardPage p, QVBoxLayout* into, const char* caption) {
    QWidget* const page = frameOf(p);
    // The page number keys the list in cboSeasonList and ends its object name. wire passes it to
    // cboSeasonList_Click, which is how the handler learns which page's list was used, so a page
    // can have only one such list.
    const int k = ratecalc::PageNumber(p);
    auto* row = new QHBoxLayout;
    auto* l = new QLabel(caption, page);
    // Only this page's caption is kept in a field, so the form can reach it later; on the other
    // pages it is an unnamed label.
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
    // The number is the answer: optTOU_Click gets 0 for no and 1 for yes.
    v->addWidget(makeOption(optTOU, tg, "optTOU", 0, "No, there are no time-of-use-components in this rate", page));
    v->addWidget(makeOption(optTOU, tg, "optTOU", 1, "Yes, this rate has time-of-use components", page));
    // The list is added directly, not through seasonPage, because here the two options stand
    // between the lead text and the list.
    addSeasonList(WizardPage::TimeOfUse, v, "Time-of-use periods are shown for");
    lblGridExplanation =
        new QLabel("Click on the grid squares to assign time-of-use periods to specific hours of the day.", page);
    lblGridExplanation->setObjectName("lblGridExplanation");
    v->addWidget(lblGridExplanation);
    for (int g = 0; g < 2; ++g) {
        v->addWidget(new QLabel(g == 0 ? "Weekdays" : "Weekends / Holidays", page));
        // The grid keeps g, 0 for weekdays and 1 for weekends and holidays, and gives it back with
        // each mouse call to the form. The same number indexes fraGrid, so the two have to stay in
        // step.
        auto* grid = new TouGrid(page, this, g);
        grid->setObjectName(QString("fraGrid_%1").arg(g));
        fraGrid[g] = grid;
        v->addWidget(grid);
    }
    v->addStretch();
}

// Pages 5 to 8 open with their lead text and the season they show.
QVBoxLayout* frmRateWizard::seasonPage(WizardPage p, const char* text, const char* seasonCaption) {
    // The layout is returned open, with no stretch at its end, so that the caller can go on adding
    // below the season list.
    QWidget* const page = frameOf(p);
    auto* v = new QVBoxLayout(page);
    v->addWidget(lead(page, text));
    addSeasonList(p, v, seasonCaption);
    return v;
}

// Pages 5 and 6: a question, a season list and the choice of blocks over one
// grid of charges each.
QVBoxLayout* frmRateWizard::buildChargePage(ChargeKind kind) {
    // g is const, yet its members are references to the form's own maps and frame pointers. What
    // is stored through it therefore lands in the form, and a second call of charges(kind) in the
    // builders below reaches the same controls.
    const ChargeGrid g = charges(kind);
    const ratecalc::ChargeTexts& t = ratecalc::Texts(kind);
    QVBoxLayout* v = seasonPage(g.page, t.question, t.seasonCaption);
    QWidget* const page = frameOf(g.page);
    auto* bg = new QButtonGroup(this);
    v->addWidget(makeOption(g.choice, bg, t.choiceOption, 0, t.singleCaption, page));
    v->addWidget(makeOption(g.choice, bg, t.choiceOption, 1, t.blocksCaption, page));
    // Only the demand page has this box, so chkDemandIsRatcheted is set only once that page is
    // built; wire connects it without a check.
    if (kind == ChargeKind::Demand) {
        chkDemandIsRatcheted = new QCheckBox("Check this box if the demand charge is ratcheted over the year.", page);
        chkDemandIsRatcheted->setObjectName("chkDemandIsRatcheted");
        v->addWidget(chkDemandIsRatcheted);
    }
    // These two calls create the four frames and assign g.single, g.singleTou, g.blocks and
    // g.blocksTou, so they have to come before the addWidget calls that read those pointers.
    buildSingleCharges(kind);
    buildBlockCharges(kind);
    // The two builders make unit labels 0 to 6; these five carry the run on to 11, so g.units has
    // an entry for each number from 0 to 11. They join no layout, and without hide() they would
    // appear in the page's top left corner.
    for (int k = 7; k <= 11; ++k) makeLabel(g.units, t.unitLabel, k, page)->hide();
    // All four frames are stacked in the page. A layout gives hidden widgets no room, so once
    // ChargeGrid::showFrame leaves one of them visible, it always appears directly under the
    // controls above.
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
    // The box's number comes from CostBox and not from its place in the grid, so code that asks
    // CostBox for the same cell finds this box.
    l->addWidget(makeEdit(g.cost, t.costBox, CostBox({}), g.single), 1, 0);
    l->addWidget(makeLabel(g.units, t.unitLabel, 0, g.single), 1, 1);
    g.singleTou = frame(t.singleTouFrame, t.singleTouTitle, page);
    auto* lt = new QGridLayout(g.singleTou);
    lt->addWidget(lead(g.singleTou, t.singleTouText), 0, 0, 1, 3);
    const char* names[] = {"On Peak", "Mid Peak 1", "Mid Peak 2", "Off Peak"};
    for (int k = 0; k < 4; ++k) {
        // Box and unit label are numbered differently. The box goes by the period that PeriodOfRow
        // gives for the row, while the label goes by the row itself: rows 0 to 3 use labels 1 to
        // 4. Changing the order of names alone would put captions beside the wrong boxes.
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
    // One body builds both tables, and tou also serves as a number: the unit labels become 5 and
    // 6, and the "per kW" labels 0 and 1. In either table, grid row 0 holds the heads and rows 1
    // to 5 the blocks.
    for (int tou = 0; tou < 2; ++tou) {
        QGroupBox* f = tou ? g.blocksTou : g.blocks;
        auto* outer = new QVBoxLayout(f);
        if (!tou) outer->addWidget(lead(f, t.blockText));
        auto* l = new QGridLayout;
        outer->addLayout(l);
        // The test reads the first character, so a kind without a note needs an empty string here;
        // a null pointer would crash.
        if (!tou && *t.blockNote) outer->addWidget(new QLabel(t.blockNote, f));
        l->addWidget(new QLabel("Block", f), 0, 0);
        l->addWidget(makeLabel(g.units, t.unitLabel, 5 + tou, f), 0, 1);
        // Column 2 is kept for the per kW controls. Where a kind has none it stays empty and takes
        // no width of its own, so the prices can start at column 3 either way.
        if (t.perPeakKW) {
            QLabel* perKW = makeLabel(lblChargeIsPerKW, "lblChargeIsPerKW", tou, f);
            perKW->setText("per kW");
            l->addWidget(perKW, 0, 2);
        }
        if (tou) {
            const char* heads[] = {"On-Peak", "Mid-Pk 1", "Mid-Pk 2", "Off-peak"};
            for (int k = 0; k < 4; ++k) {
                // Heads 0 to 3 fill columns 3 to 6. The price boxes below use column 6 - period,
                // so period 3 falls in column 3 under "On-Peak" and period 0 in column 6 under
                // "Off-peak". Reordering the heads means changing that formula too.
                l->addWidget(new QLabel(heads[k], f), 0, 3 + k);
                // Row 6 lies just below the five block rows, so each cost unit closes its own
                // price column.
                l->addWidget(makeLabel(g.costUnits, t.costUnitLabel, k + 1, f), 6, 3 + k);
            }
        }
        for (int b = 0; b < 5; ++b) {
            // The period is fixed at 0 because this cell only numbers what a block has once: its
            // size box and its per kW box. With time of use, the four prices of a row share that
            // one size.
            const ChargeCell cell{tou != 0, 0, b};
            l->addWidget(new QLabel(rows[b], f), b + 1, 0);
            l->addWidget(makeEdit(g.size, t.sizeBox, SizeBox(cell), f), b + 1, 1);
            if (t.perPeakKW) {
                // The check box takes the number of the size box in its row, so the index given to
                // chkChargeIsPerKW_Click also names that size box. Both tables put their boxes
                // into the same map, which works only while SizeBox gives them different numbers.
                QCheckBox* c = makeCheck(chkChargeIsPerKW, "chkChargeIsPerKW", SizeBox(cell), "", f);
                c->setToolTip("Some consumption rates are in kWh per peak kW for the billing period.  If this "
                              "block uses such an adjustment, click here.");
                l->addWidget(c, b + 1, 2);
            }
            // Without time of use a block has a single price, placed in column 3, and the loop
            // over the periods is skipped.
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
    // The charge frames are already in the returned layout, so the ratchet frame added below lands
    // under them.
    QVBoxLayout* v = buildChargePage(ChargeKind::Demand);
    QWidget* const page = frameOf(WizardPage::Demand);
    fraRatchetSetup = frame("fraRatchetSetup", "Ratchet Demand Calculated based on Peak Demand in:", page);
    auto* g = new QGridLayout(fraRatchetSetup);
    // The months run down two columns of six: month 7 goes to row 7 % 6 = 1 and column 7 / 6 = 1.
    // The same number, counted from 0, picks the month's name and is later passed to
    // chkRatchet_Click.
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
    // An explicit hide() lasts even when the page itself is shown, so the frame stays out of sight
    // until code shows it.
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
    // The helper places caption and box in one row and returns the box, so each field is assigned
    // where its row is laid out.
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
    // Row 2 is the row of the energy cost adjustment, so the unit stands right beside that box;
    // the two row numbers have to change together.
    g->addWidget(lblAdjustmentUnits, 2, 2);
    txtReactiveDemandCharge = new QLineEdit(page);
    txtReactiveDemandCharge->setObjectName("txtReactiveDemandCharge");
    // This box joins no layout, so without hide() it would be drawn over the page's top left
    // corner.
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
    // The boxes are numbered from 1 and the names from 0, so box 4 reads kComponents[3], the
    // energy cost adjustment. Only the first five names are offered here, ending with the first
    // surcharge. They fill grid rows 4 to 8, below the percentage box in row 3.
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
    // Taxes offer all seven names, adding the second surcharge and the first tax as numbers 6 and
    // 7. Handlers get the number and not the caption, so reordering kComponents would change what
    // each number says on screen without changing what the handlers receive.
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

// The row is returned without a parent and buildPages puts it into the form's layout. The buttons
// are children of the form and not of a page, so they stay in view whichever page the stack shows.
QHBoxLayout* frmRateWizard::buildButtons() {
    auto* buttons = new QHBoxLayout;
    auto button = [&](const char* name, const char* caption) {
        auto* b = new QPushButton(caption, this);
        b->setObjectName(name);
        buttons->addWidget(b);
        return b;
    };
    cmdDeleteRate = button("cmdDeleteRate", "Delete Rate");
    // The stretch leaves the delete button alone at the left and pushes the other four to the
    // right.
    buttons->addStretch();
    cmdExit = button("cmdExit", "Cancel");
    cmdFinish = button("cmdFinish", "Finish");
    cmdPrev = button("cmdPrev", "< Back");
    cmdNext = button("cmdNext", "Next >");
    // A disabled button emits no clicked signal, so neither Finish nor Back can start its handler
    // until code enables it.
    cmdFinish->setEnabled(false);
    cmdPrev->setEnabled(false);
    return buttons;
}

void frmRateWizard::wire() {
    // Wraps a body into a slot that runs it through modCommand::Run under the given name.
    // Everything is captured by value because wire has returned long before a signal fires; where
    // is a bare pointer, so it has to be a string literal or something else that lives as long.
    // The slot takes no arguments, and Qt then drops those the signal carries.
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
    // A double click on a rate goes the same way as the Next button, but under its own name.
    connect(lstRates, &QListWidget::itemDoubleClicked, this,
            run("frmRateWizard.lstRates_DblClick", [this] { cmdNext_Click(); }));
    // Ties a box to one string field of CRate through a member pointer. m_oRate is looked up when
    // the signal fires, so the text goes to whichever rate is current then and is dropped if there
    // is none.
    auto text = [this](QLineEdit* box, std::string CRate::*member, bool onChange) {
        auto store = [this, box, member] {
            if (m_oRate) m_oRate.get()->*member = box->text().toStdString();
        };
        // textChanged also fires when code sets the text. Filling the boxes from a rate therefore
        // writes back at once, so m_oRate has to be that same rate by then, or the text would
        // overwrite fields of another one.
        if (onChange) connect(box, &QLineEdit::textChanged, this, store);
        connect(box, &QLineEdit::editingFinished, this, store);
    };
    text(txtUtilityName, &CRate::s_UtilityName, true);
    text(txtCityState, &CRate::s_CityState, true);
    text(txtRateName, &CRate::s_RateName, true);
    // The date is stored only when editing ends, so a half typed date such as "1/" does not reach
    // the rate at each key.
    text(txtEffectiveDate, &CRate::s_EffectiveDate, false);
    text(txtReferenceName, &CRate::s_ReferenceName, true);
    // QPlainTextEdit has no editingFinished signal, so the comments are stored at each change.
    connect(txtComments, &QPlainTextEdit::textChanged, this, [this] {
        if (m_oRate) m_oRate->s_Comments = txtComments->toPlainText().toStdString();
    });
    connect(cboRateType, &ui::ComboBox::Click, this, run("frmRateWizard.cboRateType_Click", [this] { cboRateType_Click(); }));
    connect(cboRateClass, &ui::ComboBox::Click, this,
            run("frmRateWizard.cboRateClass_Click", [this] { cboRateClass_Click(); }));
    auto options = [&](std::map<int, QRadioButton*>& opts, const char* where, void (frmRateWizard::*handler)(int)) {
        for (auto& [i, o] : opts) {
            // The key is copied because C++17 does not let a lambda capture a structured binding.
            const int index = i;
            connect(o, &QRadioButton::toggled, this, [this, where, handler, index](bool on) {
                // Choosing an option toggles two buttons, the new one on and the old one off. The
                // test lets only the one turned on call the handler, so a choice runs it once.
                // Checking an option from code runs it as well, unless the option was already on.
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
    // Despite the LostFocus names, editingFinished also fires on Return or Enter. It does not fire
    // when code sets the text, so filling these boxes from a rate does not call the handlers,
    // unlike the boxes wired with textChanged.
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
    // There is no test of the new state here, so the handler runs on ticking and on unticking and
    // has to read the box itself. A setChecked from code that changes the state runs it too.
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
    // Where buttons take the focus on a click, pressing this one first ends the edit in progress,
    // so the edited box's own handler runs before this one.
    connect(cmdApplyAllSeasons, &QPushButton::clicked, this,
            run("frmRateWizard.cmdApplyAllSeasons_Click", [this] { cmdApplyAllSeasons_Click(); }));
    connect(cmdCopyTaxes, &QPushButton::clicked, this,
            run("frmRateWizard.cmdCopyTaxes_Click", [this] { cmdCopyTaxes_Click(); }));
}
