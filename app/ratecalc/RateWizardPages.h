#pragma once
// The rate wizard's pages and the way Back and Next walk them, without a
// window. Two frames show one of two views: the demand frame its charges or
// its ratchet months, the surcharge frame the first or the second set.
#include <optional>

namespace ratecalc {

// The nine frames, numbered as their controls are (fraFrame_1 … fraFrame_9).
enum class WizardPage {
    Rates = 1,
    Basics,
    Seasons,
    TimeOfUse,
    Energy,
    Demand,
    SeasonalCharges,
    Surcharges,
    Name,
};
constexpr int kFirstPage = 1, kLastPage = 9;
constexpr int PageNumber(WizardPage p) { return static_cast<int>(p); }
constexpr WizardPage PageFromNumber(int n) { return static_cast<WizardPage>(n); }

// The hour grids of the time-of-use page, in twips from a grid's corner: a
// row of hour squares for each period, on peak at the top.
struct TouGridGeometry {
    int left, top, cell;
    int hours, rows;
    constexpr int CellLeft(int hour) const { return left + hour * cell; }
    constexpr int CellTop(int row) const { return top + row * cell; }
    // The grid and a square's margin beyond it.
    constexpr int Width() const { return CellLeft(hours) + cell; }
    constexpr int Height() const { return CellTop(rows) + cell; }
};
inline constexpr TouGridGeometry kTouGrid{1170, 600, 120, 24, 4};

// What the front frame shows.
enum class WizardView {
    Rates,
    Basics,
    Seasons,
    TimeOfUse,
    Energy,
    Demand,
    Ratchet,
    SeasonalCharges,
    FirstSurcharge,
    SecondSurcharge,
    Name,
};

WizardPage PageOf(WizardView v);
// The title above a page.
const char* PageTitle(WizardPage p);

// What the buttons weigh besides the view shown.
struct WizardChoices {
    bool ratchetTicked = false;    // the demand page's ratchet box
    bool secondTicked = false;     // the surcharge page's second-set box
    bool seasonRatcheted = false;  // the demand page's season has ratchet months
    bool seasonHasSecond = false;  // the surcharge page's season has a second set
};

// The view Next or Back leads to; none where the button does nothing.
std::optional<WizardView> NextView(WizardView from, const WizardChoices& c);
std::optional<WizardView> PreviousView(WizardView from, const WizardChoices& c);

// Whether leaving the view checks and keeps the page's entries first (a
// refusal keeps the user on the page).
bool ChecksOnNext(WizardView from);
bool ChecksOnBack(WizardView from);

}  // namespace ratecalc
