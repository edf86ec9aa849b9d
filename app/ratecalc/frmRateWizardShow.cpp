// What a page shows when it comes to the front: its boxes filled from the rate,
// its captions in the rate's units.
#include "app/ratecalc/frmRateWizard.h"

#include <QCheckBox>
#include <QDateEdit>
#include <QPlainTextEdit>
#include <QPushButton>

#include "app/ratecalc/frmRateWizardInternal.h"
#include "platform/oleaut/OleDate.h"
#include "platform/ui/ListControls.h"

// Electric rates have a fixed unit; other rates take the label of the chosen unit. The captions
// built in setUnitCaptions and the surcharge pages rest on this text.
std::string frmRateWizard::energyUnit() const {
    return m_oRate->b_ElectricRate != 0 ? "kWh" : m_oUnits.sUnitLabel(0);
}

// Without electricity, demand is the energy unit per day: a label of therm would read therm/d.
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
        // One map holds both sorts of label: indexes up to kLastPriceUnitLabel stand beside
        // prices, the higher ones beside block sizes.
        for (auto& [i, l] : g.units) l->setText(i <= ratecalc::kLastPriceUnitLabel ? price : size);
        for (auto& [i, l] : g.costUnits) l->setText(price);
    }
    const QString energyPrice = QString::fromStdString("$/" + energyUnit());
    lblAdjustmentUnits->setText(energyPrice);
    optAdjustInPercent[1]->setText(energyPrice);
    for (auto& [i, l] : lblChargeIsPerKW) l->setVisible(electric);
    for (auto& [i, c] : chkChargeIsPerKW) c->setVisible(electric);
}

// The reach depends on the kind: demand visits the periods of the season selected on the demand
// page, energy those of all seasons in the rate. False means there was nothing to visit, because
// the rate or the selected season is missing.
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
    // A stored type that is not among the thirty leaves the list's selection as it was; the
    // classes below work the same way.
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
    // A rate with no season yet is treated like one with a single season. There are no date
    // pickers to fill in that case, hence the early return.
    if (n <= 1) {
        optNumberOfSeasons[1]->setChecked(true);
        if (m_nSeasons == 0) optNumberOfSeasons_Click(1);  // already chosen: lay out the lists all the same
        return;
    }
    auto it = optNumberOfSeasons.find(n);
    if (it == optNumberOfSeasons.end()) return;  // a stored count the page has no option for
    // Checking the option lays out the rows through its click handler. An option that is already
    // checked reports no change, so the handler is called directly when the rows were built for
    // another count.
    if (!it->second->isChecked())
        it->second->setChecked(true);
    else if (m_nSeasons != n)
        optNumberOfSeasons_Click(n);
    // Relies on pickers 1 to n existing, which the handler above has built.
    for (int j = 1; j <= n; ++j) {
        const double d = rate.o_SeasonRate(j - 1)->o_StartDate;
        // Without the blocker, setDate would report a change, and SetSeasonStartDate would rewrite
        // the end of the preceding season merely because the page is shown.
        QSignalBlocker block(dtpStartDate[j]);
        dtpStartDate[j]->setDate(QDate(1980, oledate::Month(d), oledate::Day(d)));
    }
}

void frmRateWizard::showTimeOfUse() {
    optTOU[1]->setVisible(true);
    CRateSeasonElement* s = season(WizardPage::TimeOfUse);
    // A season with one period has no time of use, so an index below 1 selects the plain option.
    if (!s || s->nGetLastTouIndex() < 1) {
        optTOU[0]->setChecked(true);
        return;
    }
    optTOU[1]->setChecked(true);
    PaintTouGrid();
}

void frmRateWizard::showRatchet() {
    CRateSeasonElement* s = season(WizardPage::Demand);
    // The box is ticked before the panel is shown, because its handler can end in
    // RefreshChargeFrames, which hides the panel and clears m_bRatchetView.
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
    // Number of the set in the season's surcharge and tax data: 0 for the first, 1 for the second.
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
    // Set again after the box above, since chkSecondCharge_Click ends in ShowSurchargeSet(false)
    // and would leave the flag on the first set.
    m_bSecondCharges = second;
    fraSurcharge->setTitle(second ? "Second Surcharge" : "First Surcharge");
    fraTax->setTitle(second ? "Second Tax" : "First Tax");
    setUnitCaptions();
    if (!surchargeSeason) return;
    const bool percent = surchargeSeason->bAdjustInPercent(s);
    optAdjustInPercent[percent ? 0 : 1]->setChecked(true);
    lblAdjustPercentOf->setText(percent ? "% of the following:" : QString::fromStdString("$/" + energyUnit()));
    const int lastSurcharge = second ? 5 : 4;
    // The boxes name what a percentage is taken of, so they are hidden when the surcharge is an
    // amount per unit.
    for (int i = 1; i <= lastSurcharge; ++i) chkSurcharges[i]->setVisible(percent);
    setText(txtSurchargePercent, num(surchargeSeason->f_AdjustPercent(s)));
    // Boxes count from 1 and stored charges from 0, so box 5 shows charge 4, which is reached for
    // the second set alone.
    for (int c = 0; c < lastSurcharge; ++c) chkSurcharges[c + 1]->setChecked(surchargeSeason->bApplySurcharge(s, c) != 0);
    setText(txtTaxRate, num(surchargeSeason->f_TaxRate(s)));
    for (int c = 0; c < (second ? 7 : 5); ++c) chkTaxes[c + 1]->setChecked(surchargeSeason->bApplyTax(s, c) != 0);
    cmdNext->setEnabled(true);
    cmdFinish->setText("Finish");
}

void frmRateWizard::showName() {
    CRate& rate = *m_oRate;
    // An empty reference name is filled in and stored in the rate just by showing the page, from
    // the utility's and the rate's name with a space between.
    if (rate.s_ReferenceName.empty()) rate.s_ReferenceName = rate.s_UtilityName + " " + rate.s_RateName;
    // The copies keep both texts fixed while the boxes are filled, even if a signal from the first
    // box writes to the rate.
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
    // The season's first period decides for the whole page whether blocks are shown; time of use
    // shows from two periods on.
    const bool tou = s->nGetLastTouIndex() >= 1;
    const bool blocks = ratecalc::LastBlock(*s->o_TouRate(0), kind) >= 1;
    // Blocks with time of use are made whole first; the choice, once changed, runs its handler.
    if (tou && blocks) forEachPeriod(kind, [kind](CRateTOUElement& p) { ratecalc::SetBlocks(p, kind, true); });
    g.choice[blocks ? 1 : 0]->setChecked(true);
    g.showFrame(tou, blocks);
    // Without time of use only period 0 is shown; with it, no more periods than the page has boxes
    // for.
    const int lastPeriod = tou ? std::min(ratecalc::kLastPeriod, s->nGetLastTouIndex()) : 0;
    for (int t = 0; t <= lastPeriod; ++t) {
        const CRateTOUElement& p = *s->o_TouRate(t);
        if (!blocks) {
            setText(g.cost[CostBox({tou, t, 0})], num(ratecalc::SingleCharge(p, kind)));
            continue;
        }
        for (int k = 0; k <= ratecalc::LastBlock(p, kind); ++k) {
            const CRateBlockElement& b = *ratecalc::Block(p, kind, k);
            // The block's ID and not its position k picks the boxes, so an ID outside 0 to
            // kOverBlock has no box and is passed over.
            if (b.n_BlockID < 0 || b.n_BlockID > ratecalc::kOverBlock) continue;
            const ChargeCell cell{tou, t, b.n_BlockID};
            // For the kind that has the per-kW boxes, a positive multiplier is what marks a block
            // as sized per kW of peak.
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
