#include "app/io/TextExport.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <map>
#include <stdexcept>
#include <unordered_map>

#include "app/core/modFile.h"
#include "app/core/modFormatting.h"
#include "app/model/Missing.h"
#include "app/model/clsUnit.h"
#include "app/model/modInterval.h"
#include "app/model/modLoadshape.h"
#include "platform/oleaut/Locale.h"
#include "platform/oleaut/OleDate.h"
#include "platform/oleaut/RuntimeError.h"
#include "platform/textreader/TextReader.h"
#include "platform/xlsx/Workbook.h"

namespace textexport {

namespace {

Field text(std::string t) { return {Field::Text, std::move(t), 0}; }

// The regional decimal sign and minus sign put into a number written with "." and "-".
void appendRegional(std::string& out, const char* first, const char* last, const Locale& L) {
    if (L.decimalSep == "." && L.minusSign == "-") {
        out.append(first, last);
        return;
    }
    for (const char* c = first; c != last; ++c) {
        if (*c == '.') out += L.decimalSep;
        else if (*c == '-' && c == first) out += L.minusSign;
        else out += *c;
    }
}

void appendShortest(std::string& out, double value, const Locale& L) {
    if (value == 0) {  // also -0
        out += '0';
        return;
    }
    char buf[64];
    // Plain decimals unless they grow long (tiny or huge values), then an exponent.
    auto r = std::to_chars(buf, buf + sizeof buf, value, std::chars_format::fixed);
    if (r.ec != std::errc() || r.ptr - buf > 24) r = std::to_chars(buf, buf + sizeof buf, value);
    appendRegional(out, buf, r.ptr, L);
}

// The regional number with `digits` decimals, no grouping, as the formatter
// writes it (15 significant digits, then rounded half away from zero), without
// its allocations: an export writes a few million of them.
void appendFixed(std::string& out, double value, int digits, const Locale& L) {
    digits = std::clamp(digits, 0, 20);
    char sci[32];
    const auto r = std::to_chars(sci, sci + sizeof sci, std::fabs(value), std::chars_format::scientific, 14);
    const char* e = static_cast<const char*>(std::memchr(sci, 'e', static_cast<size_t>(r.ptr - sci)));
    int exp = 0;
    std::from_chars(e + (e[1] == '+' ? 2 : 1), r.ptr, exp);
    // all: the digits with the point after pointPos, one spare place in front for a carry.
    char all[400];
    char* d = all + 1;
    int pointPos = exp + 1, n = 0;
    if (pointPos <= 0) {
        for (int i = 0; i < -pointPos; ++i) d[n++] = '0';
        pointPos = 0;
    }
    for (const char* c = sci; c != e; ++c)
        if (*c != '.') d[n++] = *c;
    while (n < pointPos) d[n++] = '0';
    const int keep = pointPos + digits;
    if (n > keep) {
        const bool up = d[keep] >= '5';
        n = keep;
        if (up) {
            int i = keep - 1;
            for (; i >= 0 && d[i] == '9'; --i) d[i] = '0';
            if (i >= 0) {
                ++d[i];
            } else {
                *--d = '1';
                ++n;
                ++pointPos;
            }
        }
    } else {
        while (n < keep) d[n++] = '0';
    }
    int lead = 0;
    while (lead < pointPos && d[lead] == '0') ++lead;
    const bool noInt = lead == pointPos;
    bool zero = noInt;
    for (int i = pointPos; zero && i < n; ++i) zero = d[i] == '0';
    if (value < 0 && !zero) out += L.minusSign;
    if (!noInt) out.append(d + lead, d + pointPos);
    else if (L.leadingZero || digits == 0) out += '0';
    if (digits > 0) {
        out += L.decimalSep;
        out.append(d + pointPos, d + n);
    }
}

void setValue(Field& f, double v, const Options& o, const Locale& L) {
    f.text.clear();
    if (std::abs(v) >= MISSING_VALUE) {
        f.kind = Field::Missing;
        f.text += o.missingText;
        f.number = 0;
        return;
    }
    f.kind = Field::Number;
    f.number = v;
    if (!std::isfinite(v)) f.text = modFormatting::FormatNumberText(Variant(v), o.digits < 0 ? -1 : o.digits, -2, -2, 0);
    else if (o.digits < 0) appendShortest(f.text, v, L);
    else appendFixed(f.text, v, o.digits, L);
}

// Sample times are whole seconds; the sum that builds them is not quite.
double toSecond(double t) { return std::round(t * 86400.0) / 86400.0; }

// The date and time fields of sample times. Consecutive samples share their
// day and a day has few times of its own: their texts are made once.
class Stamps {
public:
    void date(Field& f, double t) {
        t = toSecond(t);
        f.kind = Field::Date;
        f.number = std::floor(t);
        if (t < 0) {  // before 1900 a serial's day is not its floor
            f.text = modFormatting::FormatDateTimeText(Variant::Date(t), 2);
            return;
        }
        if (f.number != day_) {
            day_ = f.number;
            dayText_ = modFormatting::FormatDateTimeText(Variant::Date(t), 2);
        }
        f.text.assign(dayText_);
    }
    void time(Field& f, double t) {
        t = toSecond(t);
        // The fraction from whole seconds: t - floor(t) keeps the error of the day count.
        const double secs = std::round((t - std::floor(t)) * 86400.0);
        f.kind = Field::Time;
        f.number = secs / 86400.0;
        if (t < 0) {
            f.text = modFormatting::FormatDateTimeText(Variant::Date(t), 4);
            return;
        }
        const auto key = static_cast<int32_t>(secs);
        auto it = times_.find(key);
        if (it == times_.end()) it = times_.emplace(key, modFormatting::FormatDateTimeText(Variant::Date(t), 4)).first;
        f.text.assign(it->second);
    }

private:
    double day_ = -1;
    std::string dayText_;
    std::unordered_map<int32_t, std::string> times_;
};

// The next field of a line that is filled in place, its texts' room kept.
Field& next(Line& line, size_t& k) {
    if (k == line.size()) line.emplace_back();
    return line[k++];
}

std::string headerValue(const clsLoadshape& p, int32_t id, int32_t demand) {
    if (id == modLoadshape::lpUnits) {
        const clsUnitRef& u = p.Units();
        if (!u) return {};
        std::string t = demand == -2 ? u->Name : demand == -1 ? u->DemandUnit : u->ConsumptionUnit;
        return std::string(iocommon::Trim(t));
    }
    // A unit or a zone is an object: its name, as the labels show it.
    return modLoadshape::PropertyText(modLoadshape::GetPropertyValue(p, id));
}

// The number behind a header value that shows one; false for the others.
bool headerNumber(const clsLoadshape& p, int32_t id, double& v) {
    switch (id) {
    case modLoadshape::lpSampleRate: v = p.SampleRate(); break;
    case modLoadshape::lpPeakDemand: v = p.Peak(DemandFlag::Demand); break;
    case modLoadshape::lpAverageDemand: v = p.AverageValue(DemandFlag::Demand); break;
    case modLoadshape::lpLoadFactor: v = p.LoadFactor(DemandFlag::Demand); break;
    case modLoadshape::lpTotalUsage: v = p.Total(DemandFlag::Consumption); break;
    case modLoadshape::lpStratum: v = p.Stratum; break;
    case modLoadshape::lpWeight: v = p.Weight; break;
    case modLoadshape::lpSize: v = p.Size; break;
    default: return false;
    }
    return std::isfinite(v) && std::abs(v) < MISSING_VALUE;
}

// A header field: numbers stay numbers (a workbook cell of its own), written
// in a text file as the labels show them.
Field header(const clsLoadshape& p, int32_t id, int32_t demand) {
    std::string t = headerValue(p, id, demand);
    double v = 0;
    if (!t.empty() && headerNumber(p, id, v)) return {Field::Number, std::move(t), v};
    return text(std::move(t));
}

class Percent {
public:
    explicit Percent(iocommon::Progress* p) : p_(p) {}
    void operator()(double share) {
        if (!p_) return;
        int v = static_cast<int>(share * 100);
        if (v != last_) p_->Value(static_cast<float>(last_ = v));
    }

private:
    iocommon::Progress* p_;
    int last_ = 0;
};

}  // namespace

std::string ShortestText(double value) {
    if (!std::isfinite(value)) return modFormatting::FormatNumberText(Variant(value), -1, -2, -2, 0);
    std::string out;
    appendShortest(out, value, Locale::Current());
    return out;
}

std::string Incompatible(const ProfileSet& profiles, int orientation) {
    if (profiles.Empty()) return {};
    const clsLoadshape& first = *profiles.Item(1);
    for (const auto& p : profiles) {
        if (orientation != 0) {
            if (p->SampleRate() != first.SampleRate())
                return "To export to a horizontal file, all profiles must have the same sample rate.";
        } else if (p->StartTime() != first.StartTime() || p->SampleRate() != first.SampleRate() ||
                   p->NumPoints() != first.NumPoints() || p->ObserveDST() != first.ObserveDST()) {
            return "To export to a vertical file, all profiles must have the same start time, end time, sample rate, "
                   "time zone and DST rules.";
        }
    }
    return {};
}

void WriteVertical(const ProfileSet& profiles, const Options& o, const LineSink& sink, iocommon::Progress* progress) {
    int32_t rows = 0;
    clsLoadshapeRef timeProfile;
    // The first profile of the most samples gives the time stamps.
    for (const auto& p : profiles) {
        const int32_t n = p->NumPoints(true, true);
        if (!timeProfile || n > rows) {
            rows = n;
            timeProfile = p;
        }
    }
    Line line;
    if (o.header) {
        for (int32_t id : o.visibleProperties) {
            line.clear();
            if (o.timestamp) line.insert(line.end(), {text(""), text("")});
            for (const auto& p : profiles) line.push_back(header(*p, id, o.demand));
            if (!sink(line)) return;
        }
    }
    if (o.units) {
        line.clear();
        if (o.timestamp) line.insert(line.end(), {text(""), text("")});
        for (const auto& p : profiles) line.push_back(text(p->DisplayUnits(o.demand, 0)));
        if (!sink(line)) return;
    }
    Percent pct(progress);
    const Locale& L = Locale::Current();
    Stamps stamps;
    std::vector<int32_t> counts;
    for (const auto& p : profiles) counts.push_back(p->NumPoints(true, true));
    for (int32_t f = 1; f <= rows; ++f) {
        size_t k = 0;
        if (o.timestamp) {
            const double t = timeProfile->SampleTime(f);
            stamps.date(next(line, k), t);
            stamps.time(next(line, k), t);
        }
        size_t i = 0;
        for (const auto& p : profiles)
            setValue(next(line, k), f <= counts[i++] ? p->Data(f, o.demand, false) : MISSING_VALUE, o, L);
        line.resize(k);
        if (!sink(line)) return;
        pct(static_cast<double>(f) / rows);
    }
}

void WriteHorizontal(const ProfileSet& profiles, const Options& o, const LineSink& sink, iocommon::Progress* progress) {
    Percent pct(progress);
    long done = 0;
    Line line;
    const Locale& L = Locale::Current();
    Stamps stamps;
    for (const auto& ref : profiles) {
        const clsLoadshape& p = *ref;
        const int32_t n = p.NumPoints(true, true);
        auto data = [&](int32_t i) { return i >= 1 && i <= n ? p.Data(i, o.demand, false) : MISSING_VALUE; };
        const int32_t rate = p.SampleRate();
        const int32_t sph = rate > 0 ? 3600 / rate : 0;
        // Daylight-saving folding only where whole samples make up the hour.
        const bool fold = p.ObserveDST() && sph >= 1 && 3600 % rate == 0;
        std::map<int, std::pair<int32_t, int32_t>> points;  // year -> (spring, autumn)
        auto changes = [&](int year) {
            auto it = points.find(year);
            if (it == points.end()) it = points.emplace(year, std::make_pair(p.DSTStartPoint(year), p.DSTEndPoint(year))).first;
            return it->second;
        };
        std::vector<Field> head;
        for (int32_t id : o.header ? o.visibleProperties : std::vector<int32_t>()) head.push_back(header(p, id, o.demand));
        const std::string units = p.DisplayUnits(o.demand, 0);
        const int32_t days = modInterval::IntervalCount(0, p);
        int32_t cur = modInterval::IntervalStartSample(0, p, p.StartTime());
        int32_t s = 0;
        for (int32_t day = 0; day < days; ++day) {
            const double t = p.SampleTime(cur);
            const int32_t g = modInterval::IntervalStartSample(0, p, t);
            const int32_t h = modInterval::IntervalEndSample(0, p, t);
            size_t k = 0;
            for (const Field& f : head) next(line, k) = f;
            if (o.units) next(line, k) = text(units);
            if (o.timestamp) stamps.date(next(line, k), t);
            // The day's own year gives its change points.
            const auto [e, c] = fold ? changes(oledate::Year(t)) : std::make_pair(0, 0);
            for (cur = g; cur <= h; ++cur) {
                double v;
                if (fold && e > 0 && cur - s == e) {
                    v = MISSING_VALUE;  // the skipped spring hour
                    if (++s == sph) cur -= sph;
                } else if (fold && c > 0 && cur - s == c - sph) {
                    // The repeated autumn hour: both passes averaged, missing when either is.
                    double a = data(cur), b = data(cur + sph);
                    v = std::abs(a) >= MISSING_VALUE || std::abs(b) >= MISSING_VALUE ? MISSING_VALUE : (a + b) / 2;
                    if (++s == sph) cur += sph;
                } else {
                    v = data(cur);
                    s = 0;
                }
                setValue(next(line, k), v, o, L);
            }
            cur = std::max(cur, h + 1);
            line.resize(k);
            if (!sink(line)) return;
        }
        pct(static_cast<double>(++done) / profiles.Count());
    }
}

namespace {

// Whether a text reads as a formula to a spreadsheet once the apostrophes
// in front of it are taken away.
bool formulaBehindApostrophes(const std::string& t) {
    const size_t at = t.find_first_not_of('\'');
    return at != std::string::npos && (t[at] == '=' || t[at] == '+' || t[at] == '-' || t[at] == '@');
}

}  // namespace

int AppendTextLine(std::string& out, const Line& line, const std::string& delimiter) {
    int changed = 0;
    bool first = true;
    std::string repaired;
    for (const Field& f : line) {
        if (!first) out += delimiter;
        first = false;
        const std::string* t = &f.text;
        bool guard = false, quote = false;
        if (f.kind == Field::Text) {
            // Bytes that are no UTF-8 go as the windows-1252 characters they stand for, so the file is UTF-8.
            if (textreader::RepairUtf8(f.text, repaired)) {
                ++changed;
                t = &repaired;
            }
            guard = formulaBehindApostrophes(*t);
            // A field that begins with an apostrophe is quoted, as the import takes ' for a quote.
            quote = delimiter.empty() || guard || (!t->empty() && (*t)[0] == '\'');
        }
        quote = quote || t->find_first_of("\"\r\n") != std::string::npos ||
                (!delimiter.empty() && t->find(delimiter) != std::string::npos);
        if (!quote) {
            out += *t;
            continue;
        }
        out += '"';
        if (guard) out += '\'';
        for (char c : *t) {
            if (c == '"') out += '"';
            out += c;
        }
        out += '"';
    }
    return changed;
}

std::string TextLine(const Line& line, const std::string& delimiter) {
    std::string out;
    AppendTextLine(out, line, delimiter);
    return out;
}

std::string TextGuardRemoved(std::string text) {
    if (text.size() > 1 && text[0] == '\'' && formulaBehindApostrophes(text)) text.erase(0, 1);
    return text;
}

xlsx::WriteReport WriteTextFile(const std::string& path, const ProfileSet& profiles, const Options& o,
                                iocommon::Progress* progress) {
    // The document save's routine: a fresh temporary beside the file (never a
    // link), synced, renamed over it, keeping its permissions.
    std::string chunk;
    bool written = false;
    xlsx::WriteReport report;
    try {
        written = modFile::ReplaceFileAtomically(path, [&](int fn) {
            chunk.reserve(1u << 17);
            int64_t lines = 0;
            LineSink sink = [&](const Line& line) {
                ++lines;
                if (const int changed = AppendTextLine(chunk, line, o.delimiter)) {
                    if (report.changedTexts == 0) report.firstChanged = "line " + std::to_string(lines);
                    report.changedTexts += changed;
                }
                chunk += "\r\n";
                if (chunk.size() >= (1u << 16)) {
                    modFile::WriteBytes(fn, chunk.data(), chunk.size());
                    chunk.clear();
                }
                return true;
            };
            if (o.orientation == 1) WriteHorizontal(profiles, o, sink, progress);
            else WriteVertical(profiles, o, sink, progress);
            modFile::WriteBytes(fn, chunk.data(), chunk.size());
            return true;
        });
    } catch (const RuntimeError& e) {
        throw RuntimeError(e.Number(), "The file " + path + " cannot be written (" + e.Description() + ").");
    }
    if (!written) throw RuntimeError(vberr::PathFileAccess, "The file " + path + " cannot be written.");
    return report;
}

namespace {
// One stage of a longer run: its own 0 to 100 as `from` to `to` of the bar.
class Stage : public iocommon::Progress {
public:
    Stage(iocommon::Progress* whole, float from, float to) : whole_(whole), from_(from), to_(to) {}
    void Text(const std::string& text) override {
        if (whole_) whole_->Text(text);
    }
    void Value(float percent) override {
        if (whole_) whole_->Value(from_ + (to_ - from_) * percent / 100.0f);
    }

private:
    iocommon::Progress* whole_;
    float from_, to_;
};
}  // namespace

xlsx::WriteReport WriteWorkbook(const std::string& path, const ProfileSet& profiles, const Options& o, iocommon::Progress* progress) {
    // The rows it takes are known before anything is written; a vertical
    // layout's columns too, which the worksheet then records as its size.
    int64_t rows = 0, cols = -1;
    if (o.orientation == 1) {
        for (const auto& p : profiles) rows += modInterval::IntervalCount(0, *p);
    } else {
        int32_t samples = 0;
        for (const auto& p : profiles) samples = std::max(samples, p->NumPoints(true, true));
        rows = (o.header ? static_cast<int64_t>(o.visibleProperties.size()) : 0) + (o.units ? 1 : 0) + samples;
        cols = (o.timestamp ? 2 : 0) + profiles.Count();
    }
    auto refuse = [&](int64_t width) {
        throw xlsx::Error(xlsx::Error::TooLarge,
                          "The export needs " + std::to_string(rows) + " rows and " + std::to_string(width) +
                              (width == 1 ? " column" : " columns") + "; an Excel worksheet holds at most " +
                              std::to_string(xlsx::MaxRows) + " rows and " + std::to_string(xlsx::MaxCols) + " columns.");
    };
    if (rows > xlsx::MaxRows || cols > xlsx::MaxCols) refuse(std::max<int64_t>(cols, 0));
    // The marker the user chose for missing values: none is an empty cell, a number a number.
    xlsx::Cell missing;
    if (!o.missingText.empty()) {
        const Variant marker(o.missingText);
        missing = marker.IsNumeric() ? xlsx::Cell{xlsx::Kind::Number, marker.ToDouble(), {}}
                                     : xlsx::Cell{xlsx::Kind::Text, 0, o.missingText};
    }
    // Each row goes into the worksheet as it is made; nothing of the sheet is held.
    xlsx::SheetWriter sheet(path, "", cols < 0 ? -1 : static_cast<int>(rows), static_cast<int>(cols));
    std::vector<xlsx::Cell> cells;
    LineSink sink = [&](const Line& line) {
        if (line.size() > static_cast<size_t>(xlsx::MaxCols)) refuse(static_cast<int64_t>(line.size()));
        cells.resize(line.size());
        for (size_t c = 0; c < line.size(); ++c) {
            const Field& f = line[c];
            xlsx::Cell& cell = cells[c];
            cell.text.clear();
            switch (f.kind) {
            case Field::Number: cell.kind = xlsx::Kind::Number, cell.number = f.number; break;
            case Field::Date: cell.kind = xlsx::Kind::Date, cell.number = f.number; break;
            case Field::Time: cell.kind = xlsx::Kind::Time, cell.number = f.number; break;
            case Field::Missing: cell = missing; break;
            case Field::Text:
                cell.kind = f.text.empty() ? xlsx::Kind::Empty : xlsx::Kind::Text;
                cell.text = f.text;
                break;
            }
        }
        sheet.AddRow(cells.data(), static_cast<int>(cells.size()));
        return true;
    };
    // The bar follows the rows made and written; 100 once the file is in place.
    Stage making(progress, 0, 99);
    if (o.orientation == 1) WriteHorizontal(profiles, o, sink, &making);
    else WriteVertical(profiles, o, sink, &making);
    const xlsx::WriteReport report = sheet.Finish();
    if (progress) progress->Value(100);
    return report;
}

}  // namespace textexport
