/*
 * Works out what the text import wizard may do next from the content codes, their counts and the
 * preview's cell text. CountContents turns the codes into Counts, and WizardSetup::Check picks the
 * test for the page being left. That test relies on the counts stored in the setup, so they have
 * to be taken again after a change to the codes or the preview. ProposeStamps, ContentLabel and
 * PropertyKeys read the same codes to suggest stamps, label headers and gather append keys. A
 * refusal comes back as a Verdict, with or without a message.
 */
#include "app/io/TextWizardSetup.h"

#include <algorithm>
#include <cmath>
#include <memory>

#include "app/core/modTimeZone.h"
#include "app/io/TextExport.h"
#include "app/model/modLoadshape.h"
#include "platform/ui/Prompts.h"

namespace textwizard {

namespace {

Verdict refuse(const std::string& message, int buttons = ui::mb::OKOnly | ui::mb::Exclamation) {
    Verdict v;
    v.ok = false;
    v.message = message;
    v.buttons = buttons;
    return v;
}

Verdict refuseQuietly(Verdict::Focus focus) {
    Verdict v;
    v.ok = false;
    v.focus = focus;
    return v;
}

// The zero checks come first because the horizontal branch divides by the number of data columns.
// There 24 columns give 86400 / 24 = 3600 seconds, and the page passes if the standard rates hold
// exactly that value.
Verdict checkContents(const Counts& counts, bool horizontal) {
    if (counts.dataRows == 0) return refuse("No data rows are defined.");
    if (counts.dataColumns == 0) return refuse("No data columns are defined.");
    if (horizontal) {
        bool standard = false;
        const double rate = 86400.0 / counts.dataColumns;
        const CollectionRef standardRates = modLoadshape::GetStandardSampleRates();
        for (const auto& e : *standardRates) standard = standard || e.value.ToDouble() == rate;
        if (!standard)
            return refuse("You have specified " + std::to_string(counts.dataColumns) +
                          " data columns, which does not divide evenly into a single day. "
                          "One or more of the columns should be marked as containing other information before proceeding.");
    }
    if (counts.dateColumns > 1) return refuse("Too many date columns are defined.");
    if (counts.timeColumns >= 2) return refuse("Too many time columns are defined.");
    // Both counts are 0 or 1 by now, so unequal counts mean a date without a time or the reverse.
    // A combined column was counted as both and passes.
    if (!horizontal && counts.dateColumns != counts.timeColumns)
        return refuse("You must define one date and one time column, a combined date/time column, or neither.");
    return {};
}

// Appending by a property needs that property's values unique across the data columns.
Verdict checkUniqueKeys(const WizardSetup& s) {
    const textimport::Options& o = s.options;
    const int32_t prop = s.matchProperty;
    int keyRow = 0;
    // The first row with the property's code wins, and keyRow ends the loop. Row 0 is the header,
    // so 0 can stand for "no such row"; the column loop is then skipped and the check passes.
    for (int r = 1; r < std::min(s.preview.rows, textimport::MaxRowCodes + 1) && !keyRow; ++r)
        if (o.rowContents[static_cast<size_t>(r)] == prop) keyRow = r;
    std::vector<std::string> seen;
    for (int c = 1; keyRow && c < std::min(s.preview.cols, textimport::MaxColumnCodes + 1); ++c) {
        if (o.columnContents[static_cast<size_t>(c)] != 0) continue;
        std::string k = s.preview.text(keyRow, c);
        // Blank keys are left out, so several columns without a value do not count as duplicates.
        if (k.empty()) continue;
        if (std::find(seen.begin(), seen.end(), k) != seen.end())
            return refuse("The '" + modLoadshape::PropertyName(prop, false) +
                          "' values are not unique so data can not be appended.\r\nYou should chose to 'Add' the "
                          "profiles rather than appending them,\r\nor edit the file to assure that the values are unique.");
        seen.push_back(k);
    }
    return {};
}

}  // namespace

// The widest row sets the column count, and shorter rows read as empty text beyond their end. The
// table is held by a shared pointer, so copies of the function read one table that outlives this
// call. The row index is not checked and must stay below rows.
Cells Cells::Of(std::vector<std::vector<std::string>> table) {
    Cells c;
    c.rows = static_cast<int>(table.size());
    for (const auto& row : table) c.cols = std::max(c.cols, static_cast<int>(row.size()));
    auto t = std::make_shared<std::vector<std::vector<std::string>>>(std::move(table));
    c.text = [t](int row, int col) {
        const auto& r = (*t)[static_cast<size_t>(row)];
        return static_cast<size_t>(col) < r.size() ? r[static_cast<size_t>(col)] : std::string();
    };
    return c;
}

Counts CountContents(const textimport::Options& contents, bool horizontal, int rows, int cols) {
    Counts n;
    for (int r = 1; r < rows; ++r)
        if (contents.RowCode(r) == 0) ++n.dataRows;
    for (int c = 1; c < cols; ++c) {
        // Columns past the last code slot take the code of that slot, so a wide file still gets a
        // full count.
        const int32_t code = c <= textimport::MaxColumnCodes ? contents.columnContents[static_cast<size_t>(c)] : contents.columnContents.back();
        if (code == 0) ++n.dataColumns;
        // Code 3 is date and time in one column and raises both counts, which lets StampsNamed and
        // checkContents treat it like a separate pair.
        if (!horizontal && (code == 1 || code == 3)) ++n.dateColumns;
        if (!horizontal && (code == 2 || code == 3)) ++n.timeColumns;
        if (horizontal && code == textimport::content::Day) ++n.dateColumns;
    }
    return n;
}

bool StampsNamed(const Counts& counts, bool horizontal) {
    return horizontal ? counts.dateColumns > 0 : counts.dateColumns > 0 && counts.timeColumns > 0;
}

std::string ContentLabel(int32_t code, bool row, bool horizontal, int& counter) {
    using namespace textimport::content;
    if (code == Multiple) return "(multiple selections)";
    if (code == Skip) return "Skip (do not import)";
    // A counter of 0 gives the bare label and stays 0. A counter of 3 on a vertical data column
    // gives "Data (Profile 3)" and leaves 4 for the next call.
    if (code == Data) {
        if (counter == 0) return "Data";
        const char* what = row ? (horizontal ? "Day" : "Point") : (horizontal ? "Point" : "Profile");
        return "Data (" + std::string(what) + " " + std::to_string(counter++) + ")";
    }
    if (!row && !horizontal) {
        if (code == Date) return "Date";
        if (code == Time) return "Time";
        if (code == DateTime) return "Date and Time";
        return {};
    }
    if (!row && code == Day) return "Date (day)";
    if (row && horizontal) return "Unknown";
    return modLoadshape::PropertyName(code, false);
}

// A horizontal file yields start and rate from its first data row. A vertical file needs two: the
// first sets the start, the next one the rate. Zero means "not found yet", so the loop runs until
// both are nonzero, a stamp fails to read or the preview rows run out.
StampProposal ProposeStamps(const textimport::Options& o, const Counts& counts, const Cells& preview) {
    const bool horizontal = o.orientation == 1;
    double start = 0, rate = 0;
    bool failed = false;
    for (int r = 1; r < std::min(preview.rows, 129) && !(start && rate) && !failed; ++r) {
        if (o.RowCode(r) != 0) continue;
        if (horizontal && counts.dateColumns == 1 && counts.dataColumns > 0) {
            for (int c = 1; c < std::min(preview.cols, 257); ++c) {
                if (o.columnContents[static_cast<size_t>(c)] != textimport::content::Day) continue;
                double d;
                if (!textimport::StringToDate(preview.text(r, c), o.dateFormat, d)) {
                    failed = true;
                    break;
                }
                // Integer division: 24 data columns give 3600, and 7 give 12342 with the fraction
                // dropped.
                rate = 86400 / counts.dataColumns;  // whole seconds, as the day's points are
                // The first stamp lies one interval into the day, so at 3600 seconds the start is
                // d + 1/24.
                start = d + rate / 86400.0;
            }
        } else if (!horizontal && counts.dateColumns == 1 && counts.timeColumns == 1) {
            double t = 0;
            for (int c = 1; c < std::min(preview.cols, 257) && !failed; ++c) {
                const int32_t code = o.columnContents[static_cast<size_t>(c)];
                const std::string& fmt = code == 1 ? o.dateFormat : code == 2 ? o.timeFormat : o.dateTimeFormat;
                if (code < 1 || code > 3) continue;
                double part;
                // Separate date and time columns add up in days: a date of 36526 and a time of
                // 0.25 make 36526.25. A combined value replaces the sum.
                if (!textimport::StringToDate(preview.text(r, c), fmt, part)) failed = true;
                else t = code == 3 ? part : t + part;
            }
            if (failed) break;
            // The difference is in days; rounding to whole seconds removes floating-point residue,
            // so stamps 15 minutes apart give 900. Two equal stamps leave the rate at 0, and the
            // next data row is tried.
            if (start) rate = std::round((t - start) * 86400.0);
            else start = t;
        } else {
            break;
        }
    }
    return {start, rate, failed};
}

Verdict WizardSetup::Check(int p) const {
    const bool horizontal = options.orientation == 1;
    switch (p) {
    case page::Delimiters:
        if (options.delimiters.empty()) return refuse("Select at least one column delimiter!");
        break;
    case page::Contents: return checkContents(counts, horizontal);
    case page::TimeStamps:
        // Stamps are parsed here when method 0 is chosen; the start and rate check below runs for
        // the other methods too.
        if (options.timeStampMethod == 0 && ProposeStamps(options, counts, preview).failed)
            return refuse(horizontal ? "A start date can not be parsed from the specified date column. If\r\nthe data is "
                                       "contiguous, you can chose to calculate, rather than read\r\nthese values, or click "
                                       "'Advanced' to identify any custom formatting."
                                     : "Time stamps can not be parsed from the specified date and time columns.\r\nIf the "
                                       "data is contiguous, you can chose to calculate, rather than read\r\nthese values, "
                                       "or click 'Advanced' to identify any custom formatting.");
        if (!modLoadshape::ValidateSampleRate(options.startTime, options.sampleRate)) return refuseQuietly(Verdict::Focus::StartTime);
        break;
    case page::TimeZone:
        if (options.timeZone && !modTimeZone::ConfirmDSTOverride(*options.timeZone, options.observeDST))
            return refuseQuietly(Verdict::Focus::ObserveDST);
        break;
    case page::ImportMode:
        // Keys matter just for a vertical append by property; other modes and horizontal files
        // pass without a look at the cells.
        if (importMode == 1 && !horizontal) return checkUniqueKeys(*this);
        break;
    default: break;
    }
    return {};
}

// Keys keep their column number as index and are not packed: with data in columns 2 and 4, slots 2
// and 4 are filled and the rest stay empty. The search stops at the first row with the property.
std::array<std::string, textimport::MaxColumnCodes + 1> PropertyKeys(const textimport::Options& o, int32_t property,
                                                                     const Cells& preview) {
    std::array<std::string, textimport::MaxColumnCodes + 1> keys;
    for (int r = 1; r < std::min(preview.rows, 129); ++r)
        if (o.rowContents[static_cast<size_t>(r)] == property) {
            for (int c = 1; c < std::min(preview.cols, 257); ++c)
                if (o.columnContents[static_cast<size_t>(c)] == 0) keys[static_cast<size_t>(c)] = preview.text(r, c);
            break;
        }
    return keys;
}

Verdict CheckExport(const ProfileSet& profiles, int orientation) {
    const std::string m = textexport::Incompatible(profiles, orientation);
    return m.empty() ? Verdict{} : refuse(m, ui::mb::OKOnly);
}

}  // namespace textwizard
