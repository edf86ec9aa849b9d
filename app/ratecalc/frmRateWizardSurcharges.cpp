// The demand ratchet, the seasonal charges, and the surcharges and taxes page.
#include "app/ratecalc/frmRateWizard.h"

#include <QCheckBox>

#include "app/ratecalc/frmRateWizardInternal.h"
#include "platform/ui/Prompts.h"

// Ticking the box stores nothing by itself; the months come from chkRatchet_Click. With more than
// one period the tick is refused with a message, and both the refusal and an untick clear the
// twelve months.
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
    // The months are cleared first, because RefreshChargeFrames ticks the box again as long as one
    // month is set.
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
    // Both ends, 0 and 100, are accepted. A refused value leaves the stored percentage as it was,
    // while the box keeps the typed text.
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
    // Text that is not a number stores nothing and brings the focus back to the box. A valid
    // number is dropped without a message when no season is selected.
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
    // With no season selected the three boxes keep the text they had.
    if (CRateSeasonElement* s = season(WizardPage::SeasonalCharges)) {
        setText(txtCustomerCharge, num(s->f_CustomerCharge));
        setText(txtMinimumCharge, num(s->f_MinimumBill));
        setText(txtCostAdjustment, num(s->f_SurchargeDollarsPerKWh));
    }
}

void frmRateWizard::cmdApplyAllSeasons_Click() {
    CRateSeasonElement* from = season(WizardPage::SeasonalCharges);
    if (!from) return;
    // The loop also meets the season it copies from, where writing its own values back changes
    // nothing.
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
    // Picks the set being edited, 0 or 1. The option's index works the other way round: 0 is
    // percent and 1 an amount per unit.
    const int bit = m_bSecondCharges ? 1 : 0;
    const bool percent = index == 0;
    lblAdjustPercentOf->setText(percent ? "% of the following:" : QString::fromStdString("$/" + energyUnit()));
    s->bAdjustInPercent(bit, percent ? 1 : 0);
    for (int i = 1; i <= 4; ++i) chkSurcharges[i]->setVisible(percent);
    // The fifth box belongs to the second set, so for the first set its visibility is left alone.
    if (m_bSecondCharges) chkSurcharges[5]->setVisible(percent);
}

void frmRateWizard::txtSurchargePercent_LostFocus() {
    // The set is looked up inside the lambda, at the moment a valid number is stored, so the value
    // goes to the set then showing.
    seasonalCharge(txtSurchargePercent, season(WizardPage::Surcharges),
                   [this](CRateSeasonElement& s, float v) { s.f_AdjustPercent(showingSecondSet() ? 1 : 0, v); });
}
void frmRateWizard::txtTaxRate_LostFocus() {
    seasonalCharge(txtTaxRate, season(WizardPage::Surcharges),
                   [this](CRateSeasonElement& s, float v) { s.f_TaxRate(showingSecondSet() ? 1 : 0, v); });
}

void frmRateWizard::chkSurcharges_Click(int i) {
    // The box number counts from 1 and the charge from 0, hence i - 1; chkTaxes_Click does the
    // same for taxes.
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
    // Unticking wipes the second set's two rates but not its ticked charges. Either way the page
    // then goes to the first set.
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
    // Asked after the box has been set, because a change of the box ends on the first set and the
    // answer may then differ from before.
    ShowSurchargeSet(showingSecondSet());
}

void frmRateWizard::ShowSurchargeSet(bool bSecond) {
    CRateSeasonElement* s = season(WizardPage::Surcharges);
    const int bit = bSecond ? 1 : 0;
    // The flag must change before the boxes are filled: the handlers of the tick boxes write to
    // the set that is showing, and the old flag would send the new ticks to the other set.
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
        // Unlike cmdApplyAllSeasons_Click, this one leaves out the source season.
        if (&s == from) continue;
        // Rates are copied for both sets, whichever of them is showing.
        for (int k = 0; k < 2; ++k) {
            s.f_AdjustPercent(k, from->f_AdjustPercent(k));
            s.f_TaxRate(k, from->f_TaxRate(k));
        }
        // These calls take no set number, unlike bApplySurcharge and bApplyTax: the value kept for
        // a charge is copied whole.
        for (int c = 0; c <= 4; ++c) s.n_ApplySurchargeTo(c, from->n_ApplySurchargeTo(c));
        for (int c = 0; c <= 6; ++c) s.n_ApplyTaxTo(c, from->n_ApplyTaxTo(c));
        s.n_AdjustInPercent(from->n_AdjustInPercent());
    }
}
