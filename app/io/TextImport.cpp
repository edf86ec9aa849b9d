/*
 * Turns lines of delimited text or worksheet rows into samples and properties of load profiles.
 * ReadText, ReadSheet and ReadWorksheet start a fresh result, wrap one record at a time in a Row
 * and pass it to row(), which picks vertical() or horizontal() by the orientation. Those two get
 * the target profile from ProfileMatch, read stamps and values, and set up the clock of a profile
 * that has no start yet. A column's profile, last sample and last time stay in the Reader between
 * rows, so a row builds on the ones before it. Rows that cannot be placed are counted with their
 * numbers, not thrown.
 */
#include "app/io/TextImport.h"

#include <algorithm>
#include <cctype>
#include <charconv>
#include <cstring>
#include <cstdio>
#include <cmath>
#include <memory>
#include <string_view>

#include "app/core/clsTimeZone.h"
#include "app/core/modDate.h"
#include "app/model/Missing.h"
#include "app/model/modLoadshape.h"
#include "platform/oleaut/Locale.h"
#include "platform/oleaut/OleDate.h"
#include "platform/oleaut/TextCase.h"
#include "platform/oleaut/Variant.h"
#include "app/io/TextExport.h"
#include "platform/textreader/TextReader.h"
#include "platform/xlsx/Workbook.h"

namespace textimport {

// One record seen through one of three sources: views from the quick splitter, the text-field
// reader, or a worksheet. It owns none of them, so it holds good only while the source stands on
// that record. Columns count from 1 here and from 0 in the worksheet, hence the c - 1.
struct Reader::Row {
    int count = 0;
    const std::string_view* views = nullptr;
    const textreader::TextReader* text = nullptr;
    const xlsx::Sheet* sheet = nullptr;
    int sheetRow = 0;

    // For a worksheet this gives text cells only; a number or date cell comes back empty, so
    // callers that need those must look at cell() or fieldText().
    std::string_view field(int c) const {
        if (sheet) {
            const xlsx::Cell& cell = sheet->at(sheetRow, c - 1);
            return cell.kind == xlsx::Kind::Text ? std::string_view(cell.text) : std::string_view();
        }
        if (text) return text->FieldView(c);
        // An empty line has no fields (and its list may have no storage).
        return c >= 1 && c <= count ? views[c - 1] : std::string_view();
    }
    // The cell of a worksheet; null for text.
    const xlsx::Cell* cell(int c) const { return sheet ? &sheet->at(sheetRow, c - 1) : nullptr; }
    // The field as text (worksheet numbers and dates in their regional form).
    std::string fieldText(int c) const {
        const xlsx::Cell* x = cell(c);
        if (!x) return std::string(field(c));
        switch (x->kind) {
        case xlsx::Kind::Number: return DoubleToText(x->number);
        case xlsx::Kind::Date:
        case xlsx::Kind::Time: return Variant::Date(x->number).ToString();
        case xlsx::Kind::Bool: return x->number != 0 ? "True" : "False";
        case xlsx::Kind::Empty: return {};
        default: return x->text;
        }
    }
    // A label's text; a text file's without the apostrophe the export's formula guard put in front.
    std::string propertyText(int c) const {
        return sheet ? fieldText(c) : textexport::TextGuardRemoved(fieldText(c));
    }
};

namespace {

// The locale-aware number conversion, with a quick path for the plain form
// when the region writes "." and groups with something else.
bool toNumber(std::string_view s, double& v) {
    // The separators are looked at again only when Current() gives another object. Being per
    // thread, the two variables need no lock.
    static thread_local const Locale* cached = nullptr;
    static thread_local bool plainDot = false;
    const Locale& loc = Locale::Current();
    if (cached != &loc) {
        cached = &loc;
        plainDot = loc.decimalSep == "." && loc.groupSep != "." && loc.minusSign == "-";
    }
    if (plainDot && !s.empty()) {
        const char* b = s.data();
        const char* e = b + s.size();
        // from_chars takes no leading plus sign, so it is stepped over here.
        if (*b == '+') ++b;
        // The test of the first character keeps words such as "inf" and "nan" from from_chars;
        // "-inf" gets past it and is stopped by isfinite.
        if (b < e && ((*b >= '0' && *b <= '9') || *b == '-' || *b == '.')) {
            auto r = std::from_chars(b, e, v);
            // The whole field must be used up. "12.5" is done here, while "1,234" stops at the
            // comma and goes on to the general conversion.
            if (r.ec == std::errc() && r.ptr == e && std::isfinite(v)) return true;
        }
    }
    if (s.empty()) return false;
    return ParseNumber(std::string(s), v);
}

// An on or off text of event data: equal but for ASCII letter case and the
// blanks around the field. An empty event text matches nothing.
bool sameEventText(std::string_view field, const std::string& event) {
    auto trim = [](std::string_view t) {
        while (!t.empty() && (t.front() == ' ' || t.front() == '\t')) t.remove_prefix(1);
        while (!t.empty() && (t.back() == ' ' || t.back() == '\t')) t.remove_suffix(1);
        return t;
    };
    field = trim(field);
    const std::string_view e = trim(event);
    if (e.empty() || field.size() != e.size()) return false;
    for (size_t i = 0; i < e.size(); ++i) {
        const unsigned char a = static_cast<unsigned char>(field[i]), b = static_cast<unsigned char>(e[i]);
        // Bytes from 0x80 up must be identical, so letters outside ASCII are compared with their
        // case.
        if (a != b && !(a < 0x80 && b < 0x80 && std::tolower(a) == std::tolower(b))) return false;
    }
    return true;
}

// A worksheet cell read as a date or time: a number beyond the calendar's
// years 100 to 9999 is none, as a text that does not read is none.
bool sheetStamp(const xlsx::Cell& x, double& value) {
    // Written as a negated range so that a NaN, for which both comparisons are false, is refused
    // too.
    if (!(x.number >= oledate::MinDate && x.number <= oledate::MaxDate)) return false;
    value = x.number;
    return true;
}

}  // namespace

// False means only that the text is not in one of the plain forms; StringToDate then asks the
// general reader. `value` is written on success alone. With month first, "3/14/2024 13:30" gives
// the serial of that day plus 48600 / 86400 = 0.5625.
bool QuickRegionalDate(std::string_view s, double& value) {
    const Locale& loc = Locale::Current();
    if (loc.dateSep.size() != 1 || loc.timeSep.size() != 1) return false;
    const char ds = loc.dateSep[0], ts = loc.timeSep[0];
    size_t i = 0;
    // Reads digits from position i and returns how many there were, which is how the callers tell
    // a 4-digit year from a 2-digit day. Stopping at five keeps v from overflowing and still shows
    // that a number is too long.
    auto num = [&](int& v) {
        int digits = 0;
        v = 0;
        while (i < s.size() && s[i] >= '0' && s[i] <= '9' && digits < 5) v = v * 10 + (s[i++] - '0'), ++digits;
        return digits;
    };
    double date = 0;
    int a, b, c;
    int da = num(a);
    // If date and time share one separator, the first number cannot be told for a day or an hour;
    // the date part is then passed over and the text can only read as a time.
    if (da > 0 && i < s.size() && s[i] == ds && ds != ts) {
        ++i;
        int db = num(b);
        if (db < 1 || db > 2 || i >= s.size() || s[i] != ds) return false;
        ++i;
        int dc = num(c);
        int y, m, d;
        switch (loc.dateOrder) {
        case Locale::DateOrder::MDY:
            // Two-digit years are left to the general reader, which has to choose the century.
            if (da > 2 || dc != 4) return false;
            m = a, d = b, y = c;
            break;
        case Locale::DateOrder::DMY:
            if (da > 2 || dc != 4) return false;
            d = a, m = b, y = c;
            break;
        default:
            if (da != 4 || dc < 1 || dc > 2) return false;
            y = a, m = b, d = c;
            break;
        }
        // From 1900 on the serial is positive, so the time of day can simply be added below. In a
        // negative OLE date the fraction counts away from zero, and the plain sum would be wrong.
        if (y < 1900 || m < 1 || m > 12 || d < 1 || d > oledate::DaysInMonth(y, m)) return false;
        date = oledate::DateSerial(y, m, d);
        if (i == s.size()) {
            value = date;
            return true;
        }
        if (s[i] != ' ') return false;
        ++i;
        // The hour goes into the same variables as the first number, so the time check below
        // serves both "date time" and a time alone. For a time alone `date` is still 0 and the
        // result is just the fraction of a day.
        da = num(a);
    }
    // The time of day: H:mm or H:mm:ss on the 24-hour clock.
    if (da < 1 || da > 2 || i >= s.size() || s[i] != ts) return false;
    ++i;
    if (num(b) != 2) return false;
    c = 0;
    if (i < s.size()) {
        if (s[i] != ts) return false;
        ++i;
        // Nothing may follow the seconds, so a text with an AM or PM mark is not taken here.
        if (num(c) != 2 || i != s.size()) return false;
    }
    if (a > 23 || b > 59 || c > 59) return false;
    value = date + (a * 3600 + b * 60 + c) / 86400.0;
    return true;
}

// A given format is the only one tried: a text that does not fit it fails and is not read in the
// regional form instead. ParseDatePattern reports failure by throwing, which becomes false here.
bool StringToDate(const std::string& text, const std::string& format, double& value) {
    if (!format.empty()) {
        try {
            value = modDate::ParseDatePattern(text, format);
            return true;
        } catch (const std::exception&) {
            return false;
        }
    }
    // The regional short forms are read directly; the general reader takes the rest.
    if (QuickRegionalDate(text, value)) return true;
    return Locale::Current().ParseDateTime(text, value);
}

// ---------------------------------------------------------------- matching

ProfileMatch::ProfileMatch(int mode, int32_t matchProperty, ProfileSet open, clsLoadshapeRef chosen)
    : mode_(mode), matchProperty_(matchProperty), open_(std::move(open)), chosen_(std::move(chosen)) {}

// Mode 1 compares the chosen property with the key, mode 2 gives the chosen profile whatever the
// key. When neither yields one, a profile made earlier under the same key is used again, else a
// new one is made. The property is read afresh on each call, so one set by an earlier row already
// counts.
clsLoadshapeRef ProfileMatch::Get(const std::string& key) {
    if (mode_ == 1) {
        auto same = [&](const clsLoadshapeRef& p) {
            Variant v = modLoadshape::GetPropertyValue(*p, matchProperty_);
            return v.ToString() == key;
        };
        // Profiles made in this import come first, so they win over an open profile with the same
        // property value.
        for (const auto& p : created_)
            if (same(p)) return p;
        for (const auto& p : open_)
            if (same(p)) return opened(p);
    } else if (mode_ == 2) {
        if (chosen_) return opened(chosen_);
    }
    // An empty key is never looked up, so a call that gets this far with one makes a new profile
    // each time.
    if (!key.empty())
        if (clsLoadshapeRef p = created_.Find(key)) return p;
    auto p = std::make_shared<clsLoadshape>();
    created_.Add(p, key);
    return p;
}

// Get may return the same open profile for row after row; the test keeps it in the list once.
clsLoadshapeRef ProfileMatch::opened(const clsLoadshapeRef& p) {
    if (!appended_.Contains(p.get())) appended_.Add(p);
    return p;
}

// In a vertical file a data column's key is its own number, "3" for column 3, so two data columns
// never share a new profile. The keys stay empty for a horizontal file, where horizontal() makes
// the key from the row. Entry 0 is unused.
std::array<std::string, MaxColumnCodes + 1> NewProfileKeys(const Options& options, int columns) {
    std::array<std::string, MaxColumnCodes + 1> keys;
    if (options.orientation != 0) return keys;
    for (int c = 1; c <= std::min(columns, MaxColumnCodes); ++c)
        if (options.columnContents[static_cast<size_t>(c)] == content::Data) keys[static_cast<size_t>(c)] = std::to_string(c);
    return keys;
}

// ---------------------------------------------------------------- reading

Reader::Reader(const Options& options, ProfileMatch& match, std::array<std::string, MaxColumnCodes + 1> columnKeys)
    : o_(options), match_(match), keys_(std::move(columnKeys)) {
    // The marker is read once, by the same conversion as the values. A marker text that is no
    // number leaves hasMarker_ false, and no value is then taken for it.
    if (o_.missingData) hasMarker_ = toNumber(o_.missingDataValue, marker_);
    events_ = o_.eventData && o_.orientation == 0;
}

// Reads a date or time through a small table of earlier results, one table per format so that the
// same text under two formats is kept apart.
bool Reader::stamp(std::string_view text, const std::string& format, double& value) {
    // The format is told by its address, not its text, so the caller must pass the option's own
    // string for the first two slots; anything else falls into the third.
    const size_t slot = &format == &o_.dateFormat ? 0 : &format == &o_.timeFormat ? 1 : 2;
    // The dates and times of day of a file recur row after row; a small
    // table keeps the ones read (a clash only costs a fresh read).
    uint32_t h = 2166136261u;
    for (char c : text) h = (h ^ static_cast<unsigned char>(c)) * 16777619u;
    // The mask picks an entry in the table's range only if StampCacheSize is a power of two.
    StampCache& e = stamps_[slot][h & (StampCacheSize - 1)];
    if (e.used && e.text == text) {
        value = e.value;
        return true;
    }
    key_.assign(text);
    // A text that fails is not kept, so it is tried again whenever it recurs.
    if (!StringToDate(key_, format, value)) return false;
    e.used = true;
    e.text = key_;
    e.value = value;
    return true;
}

// Puts one value of column c at time t, by one of three ways: appended as the next interval,
// placed by the clock with daylight saving, or handed to StoreValues. lastSample_ and lastTime_
// change only when the value was stored.
Reader::Stored Reader::store(int c, clsLoadshape& p, double t, double v) {
    const size_t i = static_cast<size_t>(c);
    // The usual case: the next interval after the last value stored, on a
    // clock without daylight saving.
    const int32_t next = lastSample_[i] + 1;
    // The profile must also end at the last sample this column wrote, or an append would land on
    // the wrong interval. At a rate of 900 s, 10:15 after 10:00 passes; the millisecond of slack
    // takes up the rounding of day fractions.
    if (lastSample_[i] > 0 && !p.ObserveDST() && next == p.NumPoints(true, true) + 1 &&
        std::abs((t - lastTime_[i]) * 86400.0 - p.SampleRate()) < 0.001) {
        p.AppendData(v, DemandFlag::Raw);
        lastSample_[i] = next;
        lastTime_[i] = t;
        return Stored::Yes;
    }
    if (p.ObserveDST()) {
        // A time of the repeated hour: its second reading is the later instant.
        const std::optional<int32_t> at = passes_.Sample(p, t);
        if (!at) return Stored::Repeated;
        int32_t index = *at;
        const int64_t n = p.NumPoints(true, true);
        // The span the profile would cover after the store, from the earlier of sample 1 and the
        // index to the later of the end and the index. With 100 samples, index 300 gives 300 and
        // index -4 gives 100 + 4 + 1 = 105. The 64-bit sum cannot overflow.
        if (std::max<int64_t>(n, index) - std::min<int64_t>(1, index) + 1 > iocommon::MaxSamples) return Stored::NoSample;
        p.Data(index, DemandFlag::Raw, false, v);
        lastSample_[i] = index;
        lastTime_[i] = t;
        return Stored::Yes;
    }
    if (!iocommon::StoreValues(p, t, &v, 1)) return Stored::NoSample;
    // Asked after the store, so the number fits the profile as it now stands; the next row's
    // append test builds on it.
    lastSample_[i] = p.SampleNum(t, false);
    lastTime_[i] = t;
    return Stored::Yes;
}

// Gives every value its own stamp, k intervals after the first, and asks the profile for its
// sample number, so the run follows the profile's clock across a daylight saving change. On false,
// values placed before the refused one stay.
bool Reader::storeByClock(clsLoadshape& p, double time, const std::vector<double>& values) {
    const int32_t rate = p.SampleRate();
    if (rate <= 0) return false;
    for (size_t k = 0; k < values.size(); ++k) {
        int32_t index = p.SampleNum(time + static_cast<double>(k) * rate / 86400.0, false);
        const int64_t n = p.NumPoints(true, true);
        // The same limit on the profile's span as in store().
        if (std::max<int64_t>(n, index) - std::min<int64_t>(1, index) + 1 > iocommon::MaxSamples) return false;
        p.Data(index, DemandFlag::Raw, false, values[k]);
    }
    return true;
}

// Whatever cannot be read becomes MISSING_VALUE and not an error, so the interval keeps its place.
// Event texts are tried before numbers, and their values are returned without the marker test.
double Reader::value(const Row& fields, int c) const {
    double v;
    if (events_) {
        const std::string_view text = fields.field(c);  // a worksheet's text cells only
        if (sameEventText(text, o_.offString)) return o_.offValue;
        if (sameEventText(text, o_.onString)) return o_.onValue;
    }
    if (const xlsx::Cell* x = fields.cell(c)) {
        // Only number cells and text cells that read as numbers give a value; dates, booleans and
        // empty cells in a data column count as missing.
        if (x->kind == xlsx::Kind::Number) v = x->number;
        else if (x->kind != xlsx::Kind::Text || !toNumber(x->text, v)) return MISSING_VALUE;
    } else if (!toNumber(fields.field(c), v)) {
        return MISSING_VALUE;
    }
    // Exact equality is enough because both sides went through a number conversion: a marker of
    // "-999" also matches a field "-999.0".
    if (hasMarker_ && v == marker_) return MISSING_VALUE;
    return v;
}

// Callers come here only while the profile's start time is 0, so a profile that already has a
// start keeps its own settings.
void Reader::start(clsLoadshape& p, double time) const {
    if (o_.timeZone) p.TimeZone(o_.timeZone);
    p.StartTime(time);
    // In a vertical file with stamps the rate is not known yet; vertical() takes it from the
    // distance between stamps.
    if (o_.timeStampMethod == 1 || o_.orientation == 1) p.SampleRate(o_.sampleRate);
    p.MeasurementType(o_.measurementType);
    p.ObserveDST(o_.observeDST);
}

// The count goes on without limit, while only the first row numbers are kept to be shown.
void Reader::skip(long r) {
    ++result_.skipped;
    if (result_.firstSkipped.size() < FileResult::Shown) result_.firstSkipped.push_back(r);
}

void Reader::repeat(long r) {
    ++result_.repeated;
    if (result_.firstRepeated.size() < FileResult::Shown) result_.firstRepeated.push_back(r);
}

void Reader::row(long r, const Row& fields) {
    ++result_.rows;
    if (o_.orientation == 0) vertical(r, fields);
    else horizontal(r, fields);
}

// The row's code decides first: skipped, a property of each data column's profile, or data. For
// data, all stamp columns are read before the first value is stored, so a row whose stamp fails
// changes no profile.
void Reader::vertical(long r, const Row& fields) {
    const int32_t code = o_.RowCode(r);
    if (code == content::Skip) return;
    // The per-column arrays end at MaxColumnCodes; fields beyond that are not looked at.
    const int last = std::min(fields.count, MaxColumnCodes);
    // The profile is fetched at the column's first use and then kept, so the matching runs once
    // per column and not once per row.
    auto profileOf = [&](int c) -> clsLoadshape& {
        clsLoadshapeRef& p = columnProfile_[static_cast<size_t>(c)];
        if (!p) p = match_.Get(keys_[static_cast<size_t>(c)]);
        return *p;
    };
    if (code != content::Data) {
        for (int c = 1; c <= last; ++c)
            if (o_.ColumnCode(c) == content::Data) modLoadshape::SetPropertyValue(profileOf(c), code, Variant(fields.propertyText(c)));
        return;
    }
    const bool read = o_.timeStampMethod == 0;
    double t = 0;
    if (read) {
        for (int c = 1; c <= last; ++c) {
            const int32_t cc = o_.ColumnCode(c);
            if (cc != content::Date && cc != content::Time && cc != content::DateTime) continue;
            double part;
            const xlsx::Cell* x = fields.cell(c);
            // A plain number cell is taken as a day serial too.
            if (x && (x->kind == xlsx::Kind::Date || x->kind == xlsx::Kind::Number)) {
                if (!sheetStamp(*x, part)) return skip(r);
            } else {
                const std::string& fmt = cc == content::Date ? o_.dateFormat : cc == content::Time ? o_.timeFormat : o_.dateTimeFormat;
                // The temporary string made for a worksheet cell lives until the end of this full
                // expression, so the view on it holds for the whole call.
                if (!stamp(x ? std::string_view(fields.fieldText(c)) : fields.field(c), fmt, part)) return skip(r);
            }
            // Date and time columns add up, 45000 and 0.5 giving 45000.5, in either order. A
            // date-time column replaces what the columns before it gave.
            if (cc == content::DateTime) t = part;
            else t += part;
        }
    }
    for (int c = 1; c <= last; ++c) {
        if (o_.ColumnCode(c) != content::Data) continue;
        clsLoadshape& p = profileOf(c);
        const double v = value(fields, c);
        if (!read) {
            // A start time of 0 marks a profile not yet started. Without stamps the values just
            // follow one another, so a missing value is appended as well to keep the later ones on
            // their intervals.
            if (p.StartTime() == 0) start(p, o_.startTime);
            p.AppendData(v, DemandFlag::Raw);
            continue;
        }
        // The first value becomes sample 1 directly, since no rate may be known yet for store() to
        // place it by.
        if (p.StartTime() == 0) {
            start(p, t);
            int32_t one = 1;
            p.Data(one, DemandFlag::Raw, false, v);
            lastSample_[static_cast<size_t>(c)] = 1;
            lastTime_[static_cast<size_t>(c)] = t;
            // The first value may be the first reading of a repeated hour's time.
            if (p.ObserveDST()) passes_.Count(p, t);
            continue;
        }
        if (p.SampleRate() == 0) {
            // Rounding takes out the error of day fractions: stamps 1/96 of a day apart give 900
            // s. A second stamp at or before the start, or more than 366 days after it, skips the
            // row and leaves the rate at 0, so the next row tries again. The bounds also keep the
            // cast within range.
            const double secs = std::round((t - p.StartTime()) * 86400.0);
            if (secs < 1 || secs > 86400.0 * 366) return skip(r);
            p.SampleRate(static_cast<int32_t>(secs));
        }
        switch (store(c, p, t, v)) {
        case Stored::Yes: break;
        case Stored::NoSample: return skip(r);
        case Stored::Repeated: return repeat(r);
        }
    }
}

// One row holds a stamp and the values that follow from it at the set rate. The profile is asked
// for again on each row, by the key in the row or by one fixed key for the whole file.
void Reader::horizontal(long r, const Row& fields) {
    // An empty line holds no day.
    if (o_.RowCode(r) != content::Data || fields.count == 0) return;
    const int last = std::min(fields.count, MaxColumnCodes);
    const bool read = o_.timeStampMethod == 0;
    double t = 0;
    if (read) {
        bool found = false;
        // Only the first day column counts; later ones are passed over here and in the value loop.
        for (int c = 1; c <= last && !found; ++c) {
            if (o_.ColumnCode(c) != content::Day) continue;
            found = true;
            const xlsx::Cell* x = fields.cell(c);
            if (x && (x->kind == xlsx::Kind::Date || x->kind == xlsx::Kind::Number)) {
                if (!sheetStamp(*x, t)) return skip(r);
            } else if (!stamp(fields.fieldText(c), o_.dateFormat, t)) {
                return skip(r);
            }
        }
        if (o_.measurementType == 1) {
            // The day's first stamp closes its first interval; the calendar's last day has none after it.
            if (t + o_.sampleRate / 86400.0 > oledate::MaxDate) return skip(r);
            // With a rate of 900 s, a day stamped 00:00 puts its first value at 00:15.
            t = modDate::DateAddEx("s", o_.sampleRate, t);
        }
    }
    const std::string key = o_.multipleHorizontal ? fields.fieldText(o_.newProfileColumn) : std::string("NEW");
    clsLoadshapeRef p = match_.Get(key);
    // A run of the row's values goes in at once.
    std::vector<double> run;
    double runStart = t;
    auto flush = [&]() {
        if (run.empty()) return true;
        // With daylight saving the values must be placed one by one by the clock; otherwise one
        // call stores them as a block.
        bool ok = p->ObserveDST() ? storeByClock(*p, runStart, run) : iocommon::StoreValues(*p, runStart, run.data(), run.size());
        run.clear();
        return ok;
    };
    for (int c = 1; c <= last; ++c) {
        const int32_t code = o_.ColumnCode(c);
        if (code == content::Skip || code == content::Day) continue;
        // A property column between data columns does not break the run: the value after it still
        // takes the next interval.
        if (code != content::Data) {
            modLoadshape::SetPropertyValue(*p, code, Variant(fields.propertyText(c)));
            continue;
        }
        // An empty or unreadable field enters the run as missing, so the values after it keep
        // their time. At a rate of 3600 s the third value lies 2 hours after the row's stamp.
        const double v = value(fields, c);
        if (p->StartTime() == 0) start(*p, read ? t : o_.startTime);
        if (!read) {
            p->AppendData(v, DemandFlag::Raw);
            continue;
        }
        // The row's values follow each other from its stamp, so they go in as one run.
        run.push_back(v);
    }
    if (!flush()) skip(r);
}

namespace {

// Whether the quick splitter gives exactly what the text-field reader gives:
// plain ASCII, no quotes, ASCII separators and no over-long line.
bool plainFile(std::string_view bytes, const std::string& separators) {
    // readLines() marks separators in a table of 128 entries, so this test also keeps its index in
    // range.
    for (char c : separators)
        if (static_cast<unsigned char>(c) >= 0x80) return false;
    const char* p = bytes.data();
    const size_t n = bytes.size();
    if (std::memchr(p, '"', n) || std::memchr(p, '\'', n)) return false;
    // All bytes are joined by OR, eight at a time; a high bit left in any of the eight places
    // means a byte outside ASCII. The memcpy allows reads at any alignment.
    uint64_t high = 0;
    size_t i = 0;
    for (; i + 8 <= n; i += 8) {
        uint64_t w;
        std::memcpy(&w, p + i, 8);
        high |= w;
    }
    for (; i < n; ++i) high |= static_cast<unsigned char>(p[i]);
    if (high & 0x8080808080808080ull) return false;
    // Line lengths by LF; a longer stretch may still hold CR line ends, which
    // the text-field reader then handles.
    const char* b = p;
    const char* end = p + n;
    while (b < end) {
        const char* e = static_cast<const char*>(std::memchr(b, '\n', static_cast<size_t>(end - b)));
        if (!e) e = end;
        if (static_cast<size_t>(e - b) > textreader::MaxLineChars) return false;
        b = e + 1;
    }
    return true;
}

// A file's bytes, read at once into memory that is not cleared first.
struct FileBytes {
    std::unique_ptr<char[]> data;
    size_t size = 0;
    std::string_view view() const { return {data.get(), size}; }
};

// False only if the file does not open. The size asked for is a first guess: if it cannot be had,
// the capacity stays 0 and the loop below reads everything.
bool readWhole(const std::string& path, FileBytes& bytes) {
    std::FILE* f = std::fopen(path.c_str(), "rb");
    if (!f) return false;
    size_t capacity = 0;
    if (std::fseek(f, 0, SEEK_END) == 0) {
        const long size = std::ftell(f);
        if (size > 0) capacity = static_cast<size_t>(size);
        std::rewind(f);
    }
    // At least one byte is allocated, so an empty file still gives a valid pointer to the view.
    bytes.data = std::make_unique_for_overwrite<char[]>(std::max<size_t>(capacity, 1));
    bytes.size = std::fread(bytes.data.get(), 1, capacity, f);
    // Whatever a size could not tell (a pipe, a growing file).
    char buf[1 << 16];
    size_t n;
    while ((n = std::fread(buf, 1, sizeof buf, f)) > 0) {
        if (bytes.size + n > capacity) {
            // Doubling keeps the copying in proportion to the file's size; the second term covers
            // a block larger than that, as when the capacity is still 0.
            capacity = std::max(capacity * 2, bytes.size + n);
            auto grown = std::make_unique_for_overwrite<char[]>(capacity);
            std::memcpy(grown.get(), bytes.data.get(), bytes.size);
            bytes.data = std::move(grown);
        }
        std::memcpy(bytes.data.get() + bytes.size, buf, n);
        bytes.size += n;
    }
    std::fclose(f);
    return true;
}

}  // namespace

// Splits without copying: the fields are views into `bytes`, which must outlive the call. It
// relies on plainFile() having accepted the bytes and separators, since quotes are not treated
// here.
void Reader::readLines(std::string_view bytes, iocommon::Progress* progress) {
    bool sep[128] = {};
    for (char c : o_.delimiters) sep[static_cast<unsigned char>(c)] = true;
    const bool noSeps = o_.delimiters.empty();
    std::vector<std::string_view> views;
    Row fields;
    const char* p = bytes.data();
    const char* end = p + bytes.size();
    long line = 0;
    int sent = 0;
    // One pass over each line: a separator ends a field, CR or LF the line.
    uint8_t kind[256] = {};
    for (int c = 0; c < 128; ++c) kind[c] = sep[c] && !noSeps ? 1 : 0;
    // Set after the separators, so CR and LF end a line even if they are listed as delimiters.
    kind[static_cast<unsigned char>('\n')] = 2;
    kind[static_cast<unsigned char>('\r')] = 2;
    while (p < end) {
        const char* b = p;
        const char* f = b;
        views.clear();
        uint8_t k = 0;
        while (p < end && (k = kind[static_cast<unsigned char>(*p)]) != 2) {
            if (k == 1) {
                views.emplace_back(f, static_cast<size_t>(p - f));
                f = p + 1;
            }
            ++p;
        }
        const char* e = p;
        // The rest after the last separator is a field even when empty, so "a,b," has three
        // fields, while an empty line has none.
        if (e > b) views.emplace_back(f, static_cast<size_t>(e - f));
        // CR followed by LF is one line end; a CR or LF alone is one as well.
        if (p < end) p += (*p == '\r' && p + 1 < end && p[1] == '\n') ? 2 : 1;
        fields.views = views.data();
        fields.count = static_cast<int>(views.size());
        row(++line, fields);
        if (progress) {
            int pct = static_cast<int>((p - bytes.data()) * 100 / static_cast<std::ptrdiff_t>(bytes.size()));
            if (pct != sent) {
                sent = pct;
                progress->Value(static_cast<float>(pct));
            }
        }
    }
}

// Plain files take the quick splitter; any other is opened again by the text-field reader, which
// knows quotes and file types. Both number the lines alike for row().
FileResult Reader::ReadText(const std::string& path, iocommon::Progress* progress) {
    result_ = FileResult();
    passes_.Clear();
    FileBytes file;
    if (!readWhole(path, file)) return result_;
    result_.opened = true;
    std::string_view bytes = file.view();
    // A byte-order mark is not part of the first line.
    const bool bom = bytes.size() >= 3 && bytes.substr(0, 3) == "\xEF\xBB\xBF" &&
                     (o_.fileTypeSetting == textreader::filetype::Text || o_.fileTypeSetting == textreader::filetype::Unicode);
    if (bom) bytes.remove_prefix(3);
    if (plainFile(bytes, o_.delimiters)) {
        readLines(bytes, progress);
        return result_;
    }
    // Frees the whole file's bytes before the reader opens it a second time.
    file = FileBytes();

    textreader::TextReader tr;
    tr.setSeparators(o_.delimiters);
    tr.setMatchQuotes(o_.matchQuotes);
    tr.setFilterQuotes(o_.filterQuotes);
    tr.setFileType(o_.fileTypeSetting);
    if (!tr.Open(path)) {
        result_.opened = false;
        return result_;
    }
    Row fields;
    fields.text = &tr;
    int sent = 0;
    while (tr.ReadLine()) {
        fields.count = tr.FieldCount();
        row(tr.LineNumber() + 1, fields);
        if (progress) {
            int pct = tr.Percent();
            if (pct != sent) {
                sent = pct;
                progress->Value(static_cast<float>(pct));
            }
        }
    }
    tr.Close();
    return result_;
}

namespace {

// Tells the bar the percent as it changes.
struct SharePercent {
    iocommon::Progress* progress;
    int sent = 0;
    void operator()(int pct) {
        if (!progress) return;
        if (pct != sent) {
            sent = pct;
            progress->Value(static_cast<float>(pct));
        }
    }
};

}  // namespace

// Reads a worksheet already in memory. Each row has the sheet's full width, so a blank row still
// has fields, all of them empty.
FileResult Reader::ReadSheet(const xlsx::Sheet& sheet, iocommon::Progress* progress) {
    result_ = FileResult();
    passes_.Clear();
    result_.opened = true;
    Row fields;
    fields.sheet = &sheet;
    fields.count = sheet.cols;
    SharePercent told{progress};
    for (int r = 0; r < sheet.rows; ++r) {
        fields.sheetRow = r;
        row(r + 1, fields);
        told(static_cast<int>(static_cast<float>(r + 1) / static_cast<float>(sheet.rows) * 100.0f));
    }
    return result_;
}

// Takes the rows one at a time as ReadRows delivers them, so the sheet is not held here. The cells
// passed in are read at their row 0, while r is the row's place in the worksheet and gives the
// number that is reported.
FileResult Reader::ReadWorksheet(const std::string& path, const xlsx::SheetRef& ref, iocommon::Progress* progress) {
    result_ = FileResult();
    passes_.Clear();
    result_.opened = true;
    Row fields;
    SharePercent told{progress};
    xlsx::ReadRows(path, ref, [&](int r, const xlsx::Sheet& cells, double done) {
        fields.sheet = &cells;
        fields.sheetRow = 0;
        fields.count = cells.cols;
        row(r + 1, fields);
        told(static_cast<int>(done * 100.0));
        return true;
    });
    return result_;
}

}  // namespace textimport
