/*
 * Holds the wizard's page order as plain switches over the view shown, with no state of its own.
 * NextView and PreviousView pick the neighbouring view from the caller's WizardChoices, PageOf
 * turns that view into the frame to show, and PageTitle gives its heading. ChecksOnNext and
 * ChecksOnBack tell the caller whether to check the entries before it moves.
 */
#include "app/ratecalc/RateWizardPages.h"

namespace ratecalc {

WizardPage PageOf(WizardView v) {
    switch (v) {
    case WizardView::Rates: return WizardPage::Rates;
    case WizardView::Basics: return WizardPage::Basics;
    case WizardView::Seasons: return WizardPage::Seasons;
    case WizardView::TimeOfUse: return WizardPage::TimeOfUse;
    case WizardView::Energy: return WizardPage::Energy;
    case WizardView::Demand:
    case WizardView::Ratchet: return WizardPage::Demand;
    case WizardView::SeasonalCharges: return WizardPage::SeasonalCharges;
    case WizardView::FirstSurcharge:
    case WizardView::SecondSurcharge: return WizardPage::Surcharges;
    case WizardView::Name: return WizardPage::Name;
    }
    // Reached only by a value outside the enum; the switch has no default, so a compiler can warn
    // when a new view is left out.
    return WizardPage::Rates;
}

const char* PageTitle(WizardPage p) {
    switch (p) {
    case WizardPage::Rates: return "Select a Rate to Edit";
    case WizardPage::Basics: return "Enter Basic Rate Information";
    case WizardPage::Seasons: return "Enter Number of Seasons";
    case WizardPage::TimeOfUse: return "Enter Time-Of-Use Periods";
    case WizardPage::Energy: return "Enter Consumption Costs";
    case WizardPage::Demand: return "Enter Demand Costs";
    case WizardPage::SeasonalCharges: return "Enter Additional Seasonal Charges";
    case WizardPage::Surcharges: return "Enter Surcharge and Tax Rates";
    case WizardPage::Name: return "This rate has been successfully entered";
    }
    // PageFromNumber casts any number, so a page outside 1 to 9 can get here and has an empty
    // title.
    return "";
}

std::optional<WizardView> NextView(WizardView from, const WizardChoices& c) {
    switch (from) {
    case WizardView::Rates: return WizardView::Basics;
    case WizardView::Basics: return WizardView::Seasons;
    case WizardView::Seasons: return WizardView::TimeOfUse;
    case WizardView::TimeOfUse: return WizardView::Energy;
    case WizardView::Energy: return WizardView::Demand;
    // Going forward, the ticked box decides whether the ratchet months are shown.
    case WizardView::Demand: return c.ratchetTicked ? WizardView::Ratchet : WizardView::SeasonalCharges;
    case WizardView::Ratchet: return WizardView::SeasonalCharges;
    case WizardView::SeasonalCharges: return WizardView::FirstSurcharge;
    case WizardView::FirstSurcharge: return c.secondTicked ? WizardView::SecondSurcharge : WizardView::Name;
    case WizardView::SecondSurcharge: return WizardView::Name;
    case WizardView::Name: return std::nullopt;
    }
    return std::nullopt;
}

std::optional<WizardView> PreviousView(WizardView from, const WizardChoices& c) {
    switch (from) {
    // Basics does not lead back to the rate list, so the choice of rate cannot be reopened with
    // Back.
    case WizardView::Rates:
    case WizardView::Basics: return std::nullopt;
    case WizardView::Seasons: return WizardView::Basics;
    case WizardView::TimeOfUse: return WizardView::Seasons;
    case WizardView::Energy: return WizardView::TimeOfUse;
    case WizardView::Demand: return WizardView::Energy;
    case WizardView::Ratchet: return WizardView::Demand;
    // Going back, the season's own data decides, not the tick box: with the box ticked but no
    // ratchet months in the season, Next passes through Ratchet while Back skips to Demand.
    case WizardView::SeasonalCharges: return c.seasonRatcheted ? WizardView::Ratchet : WizardView::Demand;
    case WizardView::FirstSurcharge: return WizardView::SeasonalCharges;
    case WizardView::SecondSurcharge: return WizardView::FirstSurcharge;
    // Same rule as for the ratchet: the second set is revisited only if the season has one.
    case WizardView::Name: return c.seasonHasSecond ? WizardView::SecondSurcharge : WizardView::FirstSurcharge;
    }
    return std::nullopt;
}

bool ChecksOnNext(WizardView from) {
    return from == WizardView::Rates || from == WizardView::Basics || from == WizardView::Seasons;
}

// Seasons is the one view checked in both directions; Rates and Basics have no way back.
bool ChecksOnBack(WizardView from) { return from == WizardView::Seasons; }

}  // namespace ratecalc
