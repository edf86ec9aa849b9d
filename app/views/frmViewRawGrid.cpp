// The raw view's information grid: a column of statistics per profile.
#include "app/views/frmViewRaw.h"

#include <QTabWidget>
#include <map>

#include "app/chart/modChart.h"
#include "app/core/clsTimeZone.h"
#include "app/core/modFormatting.h"
#include "app/document/modMain.h"
#include "app/model/AnalysisSettings.h"
#include "app/model/clsLoadshape.h"
#include "app/model/clsUnit.h"
#include "app/model/modLoadshape.h"
#include "app/views/frmViewFrame.h"
#include "app/views/frmViewRawTime.h"
#include "platform/grid/FlexGrid.h"

namespace {

using modFormatting::kMissingValue;
using rawview::timeText;

// These 19 headings label rows 5 to 23, looked up as r - 5, so "Units of Measure" lands in row 5
// and "Modified" in row 23. Their order must match the row numbers written in UpdateProfileGrid.
const char* const kRowHeadings[] = {"Units of Measure",  "Start Time",    "End Time",       "Date Range",
                                    "Data Points",       "Sample Rate",   "Measurement",    "Timezone",
                                    "Observe DST Shift", "Total Consumption", "Minimum Demand", "Minimum At",
                                    "Maximum Demand",    "Maximum At",    "Average Demand", "Load Factor",
                                    "EUI",               "Created",       "Modified"};

// Bounded as the chart's value axis is, so no statistic pushes the others out of sight.
std::string digitsText(double v) {
    return modChart::BoundedValueText(v, modChart::ValueForm::Number, analysisSettings().DisplayDigits);
}
std::string dateText(double d) { return modFormatting::FormatDateTimeText(Variant::Date(d), 0, 0, ""); }

}  // namespace

// ---------------------------------------------------------------- information grid

void frmViewRaw::UpdateGridLayout() {
    const bool redraw = flxSummary->Redraw();
    flxSummary->setRedraw(false);
    // Restores the redraw state on every way out, including the early return for an empty document
    // and an exception.
    struct Restore {
        grid::FlexGrid* g;
        bool r;
        ~Restore() { g->setRedraw(r); }
    } restore{flxSummary, redraw};
    const ProfileSet& profiles = modMain::Document().Profiles;
    if (profiles.Empty()) {
        flxSummary->setRows(0);
        flxSummary->setCols(0);
        return;
    }
    const int n = static_cast<int>(profiles.Count());
    // Columns of profiles that stay keep their texts: only the profiles added
    // are filled again by the refill that follows.
    std::map<std::string, std::vector<std::string>> kept;
    // A grid with 24 rows already has the full layout, so its columns can be saved. After the
    // empty case above the row count is 0 and there is nothing to keep.
    if (flxSummary->Rows() == 24)
        for (int c = 1; c < flxSummary->Cols(); ++c) {
            // Saved under the profile key from row 0. The text of row r goes to index r - 1, which
            // the copy back below relies on.
            auto& texts = kept[flxSummary->TextMatrix(0, c)];
            for (int r = 1; r < 24; ++r) texts.push_back(flxSummary->TextMatrix(r, c));
        }
    flxSummary->Clear();
    flxSummary->setRows(24);
    flxSummary->setCols(n + 1);
    flxSummary->setFixedRows(1);
    flxSummary->setFixedCols(1);
    flxSummary->setTextMatrix(0, 0, "");
    // Rows 1 to 4 take Title1 to Title4, but PropertyName is asked by these ids and not by row
    // number: row 3 passes 4 and row 4 passes 8.
    const int ids[] = {1, 2, 4, 8};
    for (int r = 1; r <= 4; ++r) flxSummary->setTextMatrix(r, 0, modLoadshape::PropertyName(ids[r - 1], false));
    for (int r = 5; r <= 23; ++r) flxSummary->setTextMatrix(r, 0, kRowHeadings[r - 5]);
    int c = 1;
    for (const auto& p : profiles) {
        flxSummary->setTextMatrix(0, c, p->Key);
        // A hidden profile's column stays hidden while others come and go.
        flxSummary->setColHidden(c, !p->Visible());
        // A key without saved texts leaves its column blank below the heading until
        // UpdateProfileGrid writes it.
        if (auto it = kept.find(p->Key); it != kept.end())
            for (int r = 1; r < 24; ++r) flxSummary->setTextMatrix(r, c, it->second[static_cast<size_t>(r - 1)]);
        ++c;
    }
    flxSummary->AutoSize(0);
}

// Writes the columns that UpdateProfileGrid put off while another tab was in front. Profiles
// destroyed in the meantime no longer lock and are skipped.
void frmViewRaw::FillPendingColumns() {
    std::vector<std::weak_ptr<clsLoadshape>> pending;
    // The list is emptied before the loop because UpdateProfileGrid may append to pendingColumns_
    // again, which would otherwise change the vector being walked.
    pending.swap(pendingColumns_);
    const bool redraw = flxSummary->Redraw();
    flxSummary->setRedraw(false);
    for (const auto& w : pending)
        if (const clsLoadshapeRef p = w.lock())
            viewframe::Reported("frmViewRaw.UpdateProfile", [&] { UpdateProfileGrid(*p); });
    flxSummary->setRedraw(redraw);
}

// Fills the column whose row 0 holds the profile's key. While the grid's tab is not current, the
// work is queued for FillPendingColumns instead. The layout must already have a column for the
// key, otherwise nothing is written.
void frmViewRaw::UpdateProfileGrid(const clsLoadshape& P) {
    if (tabMain->currentWidget() != flxSummary) {
        const clsLoadshapeRef p = modMain::Document().Profiles.Find(P.Key);
        // The queue needs the document's own reference to this very object. A profile that the
        // document does not hold under its key is written at once.
        if (p.get() == &P) {
            // A profile already waiting is not queued twice, since the later fill reads its values
            // fresh anyway.
            for (const auto& w : pendingColumns_)
                if (w.lock() == p) return;
            pendingColumns_.push_back(p);
            return;
        }
    }
    // Column 0 holds the headings, so 0 can stand for "not found".
    int c = 0;
    for (int k = 1; k < flxSummary->Cols(); ++k)
        if (flxSummary->TextMatrix(0, k) == P.Key) {
            c = k;
            break;
        }
    if (!c) return;
    // A profile may have no unit; the unit row and the suffixes after the numbers are then blank.
    const clsUnit* u = P.Units().get();
    const std::string demandUnit = u ? u->DemandUnit : "", consumptionUnit = u ? u->ConsumptionUnit : "";
    auto set = [&](int r, const std::string& t) { flxSummary->setTextMatrix(r, c, t); };
    set(1, P.Title1);
    set(2, P.Title2);
    set(3, P.Title3);
    set(4, P.Title4);
    set(5, u ? u->Name : "");
    set(6, dateText(P.StartTime()));
    set(7, dateText(P.EndTime()));
    set(8, P.DateRange());
    set(9, std::to_string(P.NumPoints(true, true)) + " (" +
               modFormatting::FormatPercentText(Variant(P.PercentMissing()), -1, -2, -2, -2, kMissingValue, "") +
               " missing)");
    set(10, modLoadshape::SampleRateName(P.SampleRate()));
    set(11, P.MeasurementType() == 0 ? "Start of Interval" : "End of Interval");
    // Without a zone the name is blank. The DST row shows the profile's own Yes or No only if the
    // zone observes DST, and N/A otherwise.
    const auto zone = P.TimeZone();
    set(12, zone ? zone->StandardName : "");
    set(13, zone && zone->ObserveDST(0) ? (P.ObserveDST() ? "Yes" : "No") : "N/A");
    set(14, digitsText(P.Total(0)) + consumptionUnit);
    set(15, digitsText(P.Min(-1)) + demandUnit);
    set(16, timeText(P.MinTime()));
    // Kept as numbers because the load factor below needs them unformatted. An average of 40
    // against a peak of 80 gives 0.5; a missing value or a zero peak gives kMissingValue, so there
    // is no division by zero.
    const double peak = P.Peak(-1), average = P.AverageValue(-1);
    set(17, digitsText(peak) + demandUnit);
    set(18, timeText(P.PeakTime()));
    set(19, digitsText(average) + demandUnit);
    // The load factor from the two above, as the profile computes it.
    const double loadFactor = average == kMissingValue || peak == kMissingValue || peak == 0 ? kMissingValue : average / peak;
    set(20, modChart::BoundedValueText(loadFactor, modChart::ValueForm::Percent, analysisSettings().DisplayDigits));
    set(21, P.Size != 0 ? digitsText(P.EUI(0)) + P.EUIUnits(0) : "No Size Specified");
    set(22, dateText(P.CreationDate));
    set(23, dateText(P.ModificationDate));
    flxSummary->AutoSize(c);
}
