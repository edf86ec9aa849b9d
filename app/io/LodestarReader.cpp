/*
 * Builds profiles from Lodestar text, one line at a time. Each line is cut into fixed character
 * columns, and its record type picks a branch of ReadFile. An accepted header makes a new profile
 * the current channel; the records after it fill in its details and append its samples until the
 * next header. The factors applied to the samples sit in locals of ReadFile, so the order of the
 * records decides what a raw value becomes. A step that fails throws a LineError, caught inside
 * the loop, so the user can go on with the next line or end the file.
 */
#include "app/io/LodestarReader.h"

#include <algorithm>
#include <cmath>
#include <vector>

#include "app/core/modFile.h"
#include "app/model/clsLoadshape.h"
#include "app/model/modUnit.h"
#include "platform/oleaut/OleDate.h"
#include "platform/oleaut/RuntimeError.h"
#include "platform/oleaut/Variant.h"
#include "platform/textreader/TextReader.h"
#include "platform/ui/Prompts.h"

namespace lodestar {

namespace {

// The number the dialog shows for failures this reader finds by its own checks; fields that do not
// parse carry the TypeMismatch number instead.
constexpr long HeaderError = 50000;

// A failing step of one line: its number and text for the line error dialog.
struct LineError {
    long number;
    std::string text;
};

// Columns from..to (1-based, inclusive) of a line, counted in characters.
class Columns {
public:
    // Only a reference to the line is kept, so the string must outlive the Columns object and stay
    // unchanged while it is used.
    explicit Columns(const std::string& line) : line_(line) {
        // A byte of the form 10xxxxxx continues a UTF-8 character, so only the other bytes begin a
        // column. Counting bytes would shift every field after an accented letter.
        for (size_t i = 0; i < line.size(); ++i)
            if ((static_cast<unsigned char>(line[i]) & 0xC0) != 0x80) starts_.push_back(i);
    }
    size_t Length() const { return starts_.size(); }
    std::string Get(size_t from, size_t to) const {
        // A field wholly past the end of a short line reads as empty, and one that runs over the
        // end is cut there. Callers depend on this and do not check the length first.
        if (from < 1 || from > starts_.size() || to < from) return {};
        const size_t b = starts_[from - 1];
        // starts_ counts from 0 and columns from 1, so starts_[to] is the character after the
        // field. Get(1, 4) of "0001ABC" takes bytes 0 to 3, "0001".
        const size_t e = to >= starts_.size() ? line_.size() : starts_[to];
        return line_.substr(b, e - b);
    }

private:
    const std::string& line_;
    std::vector<size_t> starts_;
};

// Does not return on a bad field: the throw abandons the rest of the line, so whatever the caller
// set before the call stays set.
int32_t strictInt(const Columns& c, size_t from, size_t to) {
    int32_t v = 0;
    if (!iocommon::ParseFixedInteger(c.Get(from, to), v)) throw LineError{vberr::TypeMismatch, "Type mismatch"};
    return v;
}

// The number at the start of the text ("." decimals), 0 when there is none.
double lenient(const std::string& text) {
    // Only the leading part that looks like a number is parsed: in "12.5 kW" n stops at 4 and
    // "12.5" is read. A comma or an exponent ends it too, so "1,200" gives 1.
    std::string_view t = iocommon::Trim(text);
    size_t n = 0;
    if (n < t.size() && (t[n] == '+' || t[n] == '-')) ++n;
    while (n < t.size() && t[n] >= '0' && t[n] <= '9') ++n;
    if (n < t.size() && t[n] == '.') {
        ++n;
        while (n < t.size() && t[n] >= '0' && t[n] <= '9') ++n;
    }
    double v = 0;
    return iocommon::ParseFixedNumber(t.substr(0, n), v) ? v : 0;
}

// Halves matter for some header rates: 32 intervals an hour give 3600 / 32 = 112.5 seconds, which
// becomes 112.
int32_t roundHalfEven(double x) {
    double r = std::nearbyint(x);  // the default rounding mode rounds halves to even
    return static_cast<int32_t>(r);
}

}  // namespace

bool ParseHeaderDate(const std::string& text, double& date) {
    if (text.size() != 10) return false;
    for (char c : text)
        if (c < '0' || c > '9') return false;
    // "0229240130" splits into month 2, day 29, year 24, hour 1 and minute 30. The check above
    // leaves digits only, so no part can be negative.
    auto two = [&](size_t at) { return (text[at] - '0') * 10 + (text[at + 1] - '0'); };
    const int mo = two(0), d = two(2), yy = two(4), h = two(6), mi = two(8);
    const int y = yy < 30 ? 2000 + yy : 1900 + yy;
    if (mo < 1 || mo > 12 || d < 1 || d > oledate::DaysInMonth(y, mo) || h > 23 || mi > 59) return false;
    // The time is added as a fraction of a day: 01:30 is 90 / 1440 = 0.0625. The date is written
    // only here, so a refused text leaves the caller's value alone.
    date = oledate::DateSerial(y, mo, d) + (h * 60 + mi) / 1440.0;
    return true;
}

FileResult ReadFile(const std::string& path, ProfileSet& out, iocommon::Progress* progress) {
    FileResult result;
    textreader::TextReader r;
    r.setFileType(textreader::filetype::Ansi);
    if (!r.Open(path)) return result;
    result.opened = true;

    clsLoadshapeRef current;
    bool refused = false;  // the current channel's header was refused
    // These belong to the file, not to a channel: a new header does not reset them, so a channel
    // without its own scaling or customer record uses the last one read.
    double scaling = 0, offset = 0, customerMultiplier = 0, multiplier = 0;
    int32_t selector = 0;
    int lastPercent = -1;
    // The multipliers start at 0: a channel whose data come before the record
    // of the multiplier it uses reads every value as the offset alone, which
    // is said, with the values it got and the line of its header (titles
    // need not differ).
    bool scalingRead = false, customerRead = false;
    struct Unscaled {
        std::string says;
        std::vector<double> values;  // each value imported, once
    };
    std::vector<Unscaled> unscaled;
    const clsLoadshape* unscaledChannel = nullptr;  // the channel of unscaled.back(), while its multiplier is unread
    long headerLine = 0;
    // A channel whose multiplier or offset cannot be read would hold wrong values only.
    auto refuse = [&](const char* record, long line) {
        // The profile must leave the set before current is reset, as it is found through that
        // pointer. With refused set, the channel's remaining records are passed over without a
        // dialog for each.
        out.Remove(current.get());
        --result.channels;
        current.reset();
        refused = true;
        throw LineError{HeaderError, std::string("The ") + record + " record on line " + std::to_string(line) +
                                         " cannot be read; the channel is not imported"};
    };
    while (r.ReadLine()) {
        const std::string& line = r.Line();
        if (line.empty()) break;
        const Columns c(line);
        try {
            const int32_t type = strictInt(c, 1, 4);
            // With no current channel, both this branch and the next take the line, so the code
            // below them can use current without a null check. Types that match no branch, such as
            // 5 to 999, are ignored.
            if (type >= 2 && type <= 4 && !current) {
                if (!refused) throw LineError{HeaderError, "The record comes before any channel header"};
            } else if (type >= 1000 && !current) {
                if (!refused) throw LineError{HeaderError, "The data come before any channel header"};
            } else if (type == 1) {
                // The channel counts as refused until its header has been read whole. A throw from
                // a check below then leaves no current channel, and later records cannot land in
                // the previous one.
                current.reset();
                refused = true;
                double start = 0;
                if (!ParseHeaderDate(c.Get(26, 35), start))
                    throw LineError{HeaderError, "Invalid start date in Lodestar header"};
                const int32_t perHour = strictInt(c, 46, 47);
                const int32_t unitCode = strictInt(c, 48, 49);
                selector = strictInt(c, 50, 50);
                if (selector != 0 && selector != 1) throw LineError{HeaderError, "Invalid flag in Lodestar header"};
                // Column 46 gives intervals per hour: 4 becomes 900 seconds and 0 stands for
                // hourly data. A negative count becomes 0, which the next check refuses.
                const int32_t rate = perHour == 0 ? 3600 : perHour > 0 ? roundHalfEven(3600.0 / perHour) : 0;
                if (rate <= 0) throw LineError{HeaderError, "Invalid interval in Lodestar header"};
                auto p = std::make_shared<clsLoadshape>();
                p->Title2 = std::string(iocommon::Trim(c.Get(5, 24)));
                p->Title3 = std::string(iocommon::Trim(c.Get(25, 25)));
                p->StartTime(start);
                p->MeasurementType(MeasurementTypeCode::EndOfInterval);
                p->SampleRate(rate);
                p->Units(modUnit::LodestarUnit(unitCode));
                out.Add(p);
                current = p;
                headerLine = r.LineNumber() + 1;
                refused = false;
                ++result.channels;
            } else if (type == 2) {
                // Only the multiplier and the offset are used; the other fields may hold anything.
                double m = 0, o = 0;
                if (!iocommon::ParseFixedNumber(c.Get(34, 48), m) || !iocommon::ParseFixedNumber(c.Get(65, 80), o))
                    refuse("scaling", r.LineNumber() + 1);
                // The field counts hundred-thousandths, so 50000 is a multiplier of 0.5; the
                // offset is stored the same way, 1000000 being 10.
                scaling = m * 0.00001;
                offset = o * 0.00001;
                scalingRead = true;
            } else if (type == 3) {
                current->Customer = std::string(iocommon::Trim(c.Get(5, 24)));
                current->ServiceAddress = std::string(iocommon::Trim(c.Get(25, 44)));
                current->Weight = lenient(c.Get(69, 80));
                double m = 0;
                const bool read = iocommon::ParseFixedNumber(c.Get(45, 59), m);
                // The channel's values are scaled by it: without it they would all be wrong.
                if (!read && selector == 1) refuse("customer", r.LineNumber() + 1);
                // With selector 0 the data do not use this multiplier, so the line is reported but
                // the channel stays, along with the customer, address and weight already stored.
                if (!read) throw LineError{vberr::TypeMismatch, "Type mismatch"};
                // The 15 columns hold a fraction: 500000000000000 becomes 0.5.
                customerMultiplier = m * 1e-15;
                customerRead = true;
            } else if (type == 4) {
                current->AccountNumber = std::string(iocommon::Trim(c.Get(5, 44)));
            } else if (type >= 1000) {
                // Only record 1000 chooses the multiplier; records with higher numbers go on with
                // that choice.
                if (type == 1000) {
                    multiplier = selector == 0 ? scaling : customerMultiplier;
                    unscaledChannel = nullptr;
                    if (!(selector == 0 ? scalingRead : customerRead)) {
                        unscaled.push_back({current->Title2 + ", channel header on line " + std::to_string(headerLine) +
                                                ": no " + (selector == 0 ? "scaling" : "customer") +
                                                " record comes before its data",
                                            {}});
                        unscaledChannel = current.get();
                    }
                }
                // After the 4 type columns come groups of 6: 5 for the value and 1 for its status.
                // Subtracting 3 rather than 4 still counts a last group whose blank status was
                // trimmed: 15 columns give 12 / 6 = 2 groups.
                const size_t groups = c.Length() >= 3 ? (c.Length() - 3) / 6 : 0;
                for (size_t k = 0; k < groups; ++k) {
                    const std::string status = c.Get(10 + 6 * k, 10 + 6 * k);
                    double v = MISSING_VALUE;
                    // Any other status makes the sample missing. It is still appended, since
                    // leaving it out would move every later sample to an earlier time.
                    if (status.empty() || status == " " || status == "A" || status == "J" || status == "L") {
                        // With a multiplier of 0.5 and an offset of 10, a field of 250 becomes
                        // 135. The offset comes from the scaling record even when the customer
                        // multiplier is used.
                        if (iocommon::ParseFixedNumber(c.Get(5 + 6 * k, 9 + 6 * k), v))
                            v = v * multiplier + offset;
                        else
                            v = MISSING_VALUE;
                    }
                    if (v != MISSING_VALUE && unscaledChannel == current.get()) {
                        std::vector<double>& got = unscaled.back().values;
                        // With a multiplier of 0 each value equals the offset, so the list grows
                        // only when a later scaling record changes the offset.
                        if (std::find(got.begin(), got.end(), v) == got.end()) got.push_back(v);
                    }
                    current->AppendData(v, DemandFlag::Raw);
                }
            }
        } catch (const LineError& e) {
            const int answer = ui::prompts().MsgBox("Error #" + std::to_string(e.number) + ": " + e.text +
                                                        "\r\nLine Contents: " + line,
                                                    ui::mb::OKCancel, "Error in Loadstar file");
            // Cancel leaves the profiles made so far in the set, and the message about missing
            // multipliers still appears.
            if (answer == ui::mb::Cancel) {
                result.stopped = true;
                break;
            }
        }
        if (progress && r.Percent() != lastPercent) {
            lastPercent = r.Percent();
            progress->Value(static_cast<float>(lastPercent));
        }
    }
    if (!unscaled.empty()) {
        std::string says;
        for (const Unscaled& u : unscaled) {
            says += "\r\n" + u.says;
            // Joins the values as a phrase: 2, 3 and 5 read "2, 3 and 5". A channel with no
            // readable value adds nothing after its title.
            for (size_t i = 0; i < u.values.size(); ++i)
                says += (i == 0 ? "; its values were imported as " : i + 1 == u.values.size() ? " and " : ", ") +
                        Variant(u.values[i]).ToString();
        }
        ui::prompts().MsgBox("Channels of " + modFile::GetFileName(path) +
                                 " have no multiplier; their values were imported as the offset alone:" + says,
                             ui::mb::OKOnly | ui::mb::Exclamation);
    }
    return result;
}

}  // namespace lodestar
