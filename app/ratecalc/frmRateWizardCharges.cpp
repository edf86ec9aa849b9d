// The energy and demand pages: a single charge or blocks, with or without time
// of use, and the checks of their boxes.
#include "app/ratecalc/frmRateWizard.h"

#include <QCheckBox>

#include "app/ratecalc/frmRateWizardInternal.h"
#include "platform/ui/Prompts.h"

// Stores what is typed on the energy and demand pages in the chosen season's periods and fills the
// energy boxes from them again. This function picks one kind's controls, so the cost, size and
// price rules are written once and the LostFocus handlers just name their kind. A rule refuses
// text that is not numeric, turns the box index into a period and block, and writes to the working
// tariff; ShowConsumptionSeason goes the other way. Without a chosen season the rules store
// nothing.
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

// Index 1 chooses five blocks, any other index a single charge. The periods are changed first,
// then the matching frame is shown and its boxes are refilled from the changed tariff; with no
// period to change, the page stays as it is.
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

// Text that is not numeric is not stored, and the focus goes back to the box; the tariff keeps its
// former charge.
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
    // Period 0 alone is changed without time of use, so the loop then runs once.
    const int lastPeriod = cell.tou ? s->nGetLastTouIndex() : 0;
    for (int t = 0; t <= lastPeriod; ++t) sum = ratecalc::SetBlockLimit(*s->o_TouRate(t), kind, cell.block, value(box));
    // Shows the figure SetBlockLimit returned in the box of the block above the limits. The last
    // period's figure serves for the rest, because they all took the same size.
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
    // A price belongs to one period, so unlike a block size it is written to that period alone.
    if (!s || !s->o_TouRate(cell.period)) return;
    ratecalc::SetBlockPrice(*s->o_TouRate(cell.period), kind, cell.block, value(box));
}

void frmRateWizard::txtUseBlockCost_LostFocus(int i) { blockPriceRule(ChargeKind::Energy, i); }
void frmRateWizard::txtDemandBlockCost_LostFocus(int i) { blockPriceRule(ChargeKind::Demand, i); }

void frmRateWizard::chkChargeIsPerKW_Click(int i) {
    CRateSeasonElement* s = season(WizardPage::Energy);
    if (!s) return;
    // The last digit of the box index is the block: boxes 3 and 13 both mean block 3.
    const int b = i % 10;
    const float m = chkChargeIsPerKW[i]->isChecked() ? 1.0f : 0.0f;
    for (int t = 0; t <= s->nGetLastTouIndex(); ++t) {
        // Blocks are matched by n_BlockID, not by position, and the multiplier is set in every
        // period of the season, so the tick holds whatever the time of use.
        const CRateTOUElement& p = *s->o_TouRate(t);
        for (int k = 0; k <= p.nGetLastBlockIndex(false); ++k)
            if (p.o_EnergyBlockRate(k)->n_BlockID == b) p.o_EnergyBlockRate(k)->f_ExpansionMultiplier = m;
    }
}

void frmRateWizard::ShowConsumptionSeason() {
    CRateSeasonElement* s = season(WizardPage::Energy);
    if (!s || !s->o_TouRate(0)) return;
    const CRateTOUElement& p0 = *s->o_TouRate(0);
    // Both calls return a last index, so 1 or more means at least two periods or blocks. The first
    // period alone decides whether the season counts as having blocks.
    const bool tou = s->nGetLastTouIndex() >= 1, blocks = p0.nGetLastBlockIndex(false) >= 1;
    if (!tou && blocks) {
        for (int k = 0; k <= p0.nGetLastBlockIndex(false); ++k) {
            const CRateBlockElement& b = *p0.o_EnergyBlockRate(k);
            // The page has boxes for blocks 0 to 4; another number would look up a box that does
            // not exist.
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
                // The same block may sit at another position in this period, so it is looked up by
                // its number. A negative result means the period lacks it, and the price box keeps
                // its former text.
                const int at = p.nGetBlockIndex(false, b.n_BlockID);
                if (at >= 0)
                    setText(txtUseBlockCost[PriceBox({true, t, b.n_BlockID})],
                            num(p.o_EnergyBlockRate(at)->f_PricePerUnit));
            }
        }
    } else {
        // The cap at kLastPeriod keeps a season with more periods from reaching past the boxes of
        // the page.
        for (int t = 0; t <= std::min(ratecalc::kLastPeriod, s->nGetLastTouIndex()); ++t)
            setText(txtUseCost[CostBox({true, t, 0})],
                    num(ratecalc::SingleCharge(*s->o_TouRate(t), ChargeKind::Energy)));
    }
}

void frmRateWizard::ShowDemandSeason() { ShowView(WizardView::Demand); }
