/*
 * Reads an hourly simulation report into one profile for each chosen column. A data line is three
 * leading words followed by values, and the lines run in blocks of HoursPerBlock rows; each
 * further block brings more columns for the same year. ReadFile matches columns by position
 * against the layout in its options, whose codes the end-use table turns into titles and units.
 * ParseLayout builds such a column list from text. Bad input raises a RuntimeError, and profiles
 * made before that are already in the caller's set.
 */
#include "app/io/Doe2Reader.h"

#include "app/core/modFile.h"
#include "app/model/clsLoadshape.h"
#include "app/model/modUnit.h"
#include "platform/oleaut/OleDate.h"
#include "platform/oleaut/RuntimeError.h"
#include "platform/textreader/TextReader.h"

namespace doe2 {

namespace {

// One row of the table below, found by its code. Several rows share a unit, so the unit does not
// identify an end use.
struct EndUse {
    int code;
    const char* longName;
    const char* shortName;
    const char* unit;
};

// The search goes by code, so rows may stand in any order, but a repeated code would hide the
// later row. The degree sign is written as UTF-8 bytes in a literal of its own, since a following
// F would be read as part of the hex escape.
const EndUse kEndUses[] = {
    {1, "Area Lighting Electric", "Area Lights", "kW"},
    {2, "Task Lighting Electric", "Task Lights", "kW"},
    {3, "Equipment Electric", "Equipment", "kW"},
    {4, "Source Electric", "Source", "kW"},
    {5, "Heating Electric", "Heating", "kW"},
    {6, "Cooling Electric", "Cooling", "kW"},
    {7, "Heat Rejection Electric", "Heat Rejct", "kW"},
    {8, "Auxiliary Electric (pumps)", "Aux (pumps)", "kW"},
    {9, "Ventilation Electric", "Ventilation", "kW"},
    {10, "Refrigeration Electric", "Refrig", "kW"},
    {11, "HP Supplementary Heating Electric", "HP Sup Heat", "kW"},
    {12, "DHW Electric", "DHW", "kW"},
    {13, "Unused Electric", "Unused", "kW"},
    {14, "Source Fuel", "Source Fuel", "Btu/hr"},
    {15, "Heating Fuel", "Heat Fuel", "Btu/hr"},
    {16, "Cooling Fuel", "Cooling Fuel", "Btu/hr"},
    {17, "HP Supplementary Heating Fuel", "HP Sup Heat Fuel", "Btu/hr"},
    {18, "DHW Fuel", "DHW Fuel", "Btu/hr"},
    {19, "Unused Fuel", "Unused Fuel", "Btu/hr"},
    {20, "Exterior Lighting Electric", "Ext Lights", "kW"},
    {21, "Exterior Miscellaneous Electric", "Ext Misc", "kW"},
    {22, "Exterior Miscellaneous Fuel", "Ext Misc Fuel", "Btu/hr"},
    {23, "Total Electric Meter #1", "Total", "kW"},
    {24, "Total Electric Meter #2", "Total 2", "kW"},
    {25, "Total Electric Meter #3", "Total 3", "kW"},
    {26, "Total Electric Meter #4", "Total 4", "kW"},
    {27, "Total Electric Meter #5", "Total 5", "kW"},
    {28, "Total Fuel Meter #1", "Tot Fuel", "Therms/hr"},
    {29, "Total Fuel Meter #2", "Tot Fuel 2", "Therms/hr"},
    {30, "Total Fuel Meter #3", "Tot Fuel 3", "Therms/hr"},
    {31, "Total Fuel Meter #4", "Tot Fuel 4", "Therms/hr"},
    {32, "Total Fuel Meter #5", "Tot Fuel 5", "Therms/hr"},
    {101, "Dry Bulb Temperature", "DB Temp", "\xC2\xB0" "F"},
    {102, "Wet Bulb Temperature", "WB Temp", "\xC2\xB0" "F"},
    {103, "Relative Humidity", "Rel Hum", "%"},
    {104, "Cloud Cover", "Clouds", "%"},
};

const EndUse* find(int code) {
    for (const EndUse& e : kEndUses)
        if (e.code == code) return &e;
    return nullptr;
}

// Runs of separators give no empty words. The returned views point into the given line and are
// valid only as long as its text is.
std::vector<std::string_view> words(std::string_view line) {
    std::vector<std::string_view> out;
    size_t i = 0;
    auto blank = [](char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\b'; };
    while (i < line.size()) {
        while (i < line.size() && blank(line[i])) ++i;
        size_t b = i;
        while (i < line.size() && !blank(line[i])) ++i;
        if (i > b) out.push_back(line.substr(b, i - b));
    }
    return out;
}

}  // namespace

// A code outside the table, such as the 0 that ReadFile uses for a column without a layout entry,
// gives "Unknown".
std::string EndUseName(int code, bool shortName) {
    const EndUse* e = find(code);
    return e ? (shortName ? e->shortName : e->longName) : "Unknown";
}

std::string EndUseUnit(int code) {
    const EndUse* e = find(code);
    return e ? e->unit : "";
}

// The first item is the layout's name and the others are column codes: "Brindle, 23, 5" gives the
// name "Brindle" and ticked columns 23 and 5. Empty text gives no columns.
std::vector<Column> ParseLayout(const std::string& layout, std::string* name) {
    std::vector<Column> out;
    size_t start = 0;
    bool first = true;
    for (;;) {
        size_t comma = layout.find(',', start);
        std::string item = layout.substr(start, comma == std::string::npos ? std::string::npos : comma - start);
        if (first) {
            if (name) *name = std::string(iocommon::Trim(item));
            first = false;
        } else {
            int32_t code = 0;
            // An unreadable code becomes 0 instead of being dropped, because dropping it would
            // shift the columns after it to the wrong data.
            if (!iocommon::ParseFixedInteger(item, code)) code = 0;
            out.push_back(Column{code, true});
        }
        if (comma == std::string::npos) break;
        start = comma + 1;
    }
    return out;
}

const std::vector<std::string>& DefaultLayouts() {
    static const std::vector<std::string> layouts = {
        "JVT Standard, 23, 6, 8, 7, 5, 11, 9, 10, 12, 20, 21, 1, 2, 3, 4, 0",
        "Brindle, 23, 5, 11, 6, 7, 1, 2, 10, 8, 9, 12, 20, 21, 3, 4",
        "Sorrance, 23, 6, 8, 7, 5, 11, 9, 10, 12, 20, 21, 1, 2, 3, 4",
    };
    return layouts;
}

void ReadFile(const std::string& path, const Options& o, ProfileSet& out, iocommon::Progress* progress) {
    textreader::TextReader r;
    r.setFileType(textreader::filetype::Ansi);
    if (!r.Open(path)) throw RuntimeError(vberr::FileNotFound, "File not found: " + path);
    const bool leap = oledate::IsLeap(o.year);
    // Hours through 28 February; in a leap year the next hour is 1 March 01:00.
    const int32_t beforeLeapDay = 59 * 24;
    // The report's blocks have no leap day, so a leap year gets 24 more samples, which stay
    // missing.
    const int32_t samples = HoursPerBlock + (leap ? 24 : 0);
    const std::string fileName = modFile::GetFileName(path);

    std::vector<clsLoadshapeRef> made;
    // base counts the profiles made by finished blocks, and offset the file columns those blocks
    // held. They drift apart when columns are unticked.
    size_t base = 0, offset = 0;
    int32_t row = 1;
    int lastPercent = -1;
    while (r.ReadLine()) {
        const std::vector<std::string_view> w = words(r.Line());
        // Fewer than four words leave no room for a value, so such a line is skipped and does not
        // count as an hour.
        if (w.size() < 4) continue;
        const size_t m = w.size() - 3;
        // Checked before the line makes its profiles, so ordinary text with long lines is refused
        // instead of turning each word into a column.
        if (m > static_cast<size_t>(MaxColumnsPerLine))
            throw RuntimeError(vberr::InvalidCall, "The file " + fileName + " is not a DOE-2 hourly report: line " +
                                                       std::to_string(r.LineNumber() + 1) + " has " + std::to_string(m) +
                                                       " values, and a report holds at most " +
                                                       std::to_string(MaxColumnsPerLine) + " columns.");
        size_t n = 0;
        // k counts the columns on the line and n the ones kept. With offset 8, k = 2 takes the
        // tenth layout entry. A column past the layout's end is kept with code 0, as happens to
        // every column when allColumns is set.
        for (size_t k = 1; k <= m; ++k) {
            int code = 0;
            if (!o.allColumns && offset + k <= o.columns.size()) {
                const Column& c = o.columns[offset + k - 1];
                if (!c.ticked) continue;
                code = c.code;
            }
            ++n;
            // A column's profile is made on the row where it first appears; later rows find it at
            // base + n - 1. As n grows one at a time, at most one profile is lacking here.
            if (made.size() < base + n) {
                auto p = std::make_shared<clsLoadshape>();
                p->Title1 = fileName;
                p->Title2 = "DOE 2.1 Output";
                p->Title3 = EndUseName(code, true);
                p->ObserveDST(o.observeDST);
                p->MeasurementType(MeasurementTypeCode::EndOfInterval);
                // Hours not in the file (a short last block, the leap day) are missing.
                p->CopyYVectorIn(std::vector<double>(static_cast<size_t>(samples), MISSING_VALUE), DemandFlag::Raw,
                                 true);
                // Samples are stamped at the end of their hour, so the first falls at 01:00 on 1
                // January.
                p->StartTime(oledate::DateSerial(o.year, 1, 1) + 1.0 / 24);
                p->SampleRate(3600);
                p->Units(modUnit::FindUnit(EndUseUnit(code)));
                made.push_back(p);
                out.Add(p);
            }
            double v = 0;
            // The values start at the fourth word, so k = 1 reads w[3].
            if (!iocommon::ParseFixedNumber(w[k + 2], v))
                throw RuntimeError(vberr::TypeMismatch, "Type mismatch: '" + std::string(w[k + 2]) + "' on line " +
                                                            std::to_string(r.LineNumber() + 1) + " is not a number");
            // In a leap year row 1416 keeps its place and row 1417 goes to 1441, stepping over the
            // 24 hours of 29 February.
            int32_t index = leap && row > beforeLeapDay ? row + 24 : row;
            made[base + n - 1]->Data(index, DemandFlag::Raw, false, v);
        }
        // A block ends by its row count alone. After a block of 8 columns with 2 unticked, offset
        // grows by 8 and base by 6, so the next block starts at the right layout entry and makes
        // new profiles.
        if (row == HoursPerBlock) {
            offset += m;
            base = made.size();
            row = 1;
        } else {
            ++row;
        }
        // Progress is sent only when the whole percentage changes; starting from -1 lets 0 be
        // reported too.
        if (progress && r.Percent() != lastPercent) progress->Value(static_cast<float>(lastPercent = r.Percent()));
    }
}

}  // namespace doe2
