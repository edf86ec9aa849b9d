#pragma once
// What the text and Excel wizard decides from its choices and the preview's
// cells, without a window: the counts of the row and column contents, their
// labels, the start and sample rate the file's stamps propose, and the step
// checks. The wizard's form fills a WizardSetup from its pages and shows the verdict;
// tests call the same checks on a table of cells.
#include <array>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "app/io/TextImport.h"
#include "app/model/ProfileSet.h"

namespace textwizard {

// The wizard's pages; the import steps are drawn from the first nine.
namespace page {
constexpr int Setups = 0, Delimiters = 1, Worksheet = 2, Orientation = 3, Contents = 4, TimeStamps = 5, TimeZone = 6,
              MissingData = 7, ImportMode = 8;
}

// The preview's cells as the grid shows them: row 0 and column 0 are its headers.
struct Cells {
    int rows = 1, cols = 1;
    std::function<std::string(int row, int col)> text;
    // A table given row by row, headers included.
    static Cells Of(std::vector<std::vector<std::string>> table);
};

// How many preview rows and columns hold data, dates (or days) and times.
struct Counts {
    int dataRows = 0, dataColumns = 0, dateColumns = 0, timeColumns = 0;
};
// Over rows 1..rows-1 and columns 1..cols-1 of the preview.
Counts CountContents(const textimport::Options& contents, bool horizontal, int rows, int cols);

// Whether the contents name the columns the stamps are read from: a date and a
// time column or a combined one (vertical), a day column (horizontal).
bool StampsNamed(const Counts& counts, bool horizontal);

// The header label of a content code; a counter above 0 numbers data rows and columns and counts on.
std::string ContentLabel(int32_t code, bool row, bool horizontal, int& counter);

// The start and sample rate (seconds) the first data rows' stamps give (0: none),
// or failed when a stamp in the marked columns does not read.
struct StampProposal {
    double start = 0, rate = 0;
    bool failed = false;
};
// Reads the date and time columns (vertical) or the day column (horizontal) with
// the options' custom formats.
StampProposal ProposeStamps(const textimport::Options& options, const Counts& counts, const Cells& preview);

// A step check's answer: passed, or refused with the message to show (none
// when the check asked the user itself) and the control that takes the focus.
struct Verdict {
    enum class Focus { None, StartTime, ObserveDST };
    bool ok = true;
    std::string message;
    int buttons = 0;  // the message box's ui::mb flags
    Focus focus = Focus::None;
};

// The import choices the step checks read.
struct WizardSetup {
    textimport::Options options;  // the pages' choices with the row and column contents
    Counts counts;                // of the contents over the preview, as last shown
    Cells preview;
    int32_t importMode = 0;  // 0 new profiles, 1 append by matchProperty, 2 append to one profile
    int32_t matchProperty = 0;

    // The check of an import page before the wizard leaves it.
    Verdict Check(int page) const;
};

// The column keys of an append by a property: the data cells of the first row holding it.
std::array<std::string, textimport::MaxColumnCodes + 1> PropertyKeys(const textimport::Options& options, int32_t property,
                                                                     const Cells& preview);

// The export's one check: the profiles fit into one file of that orientation.
Verdict CheckExport(const ProfileSet& profiles, int orientation);

}  // namespace textwizard
