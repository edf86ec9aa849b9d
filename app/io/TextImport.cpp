#include "app/io/TextImport.h"

#include <charconv>
#include <cmath>
#include <string_view>

#include "app/core/clsTimeZone.h"
#include "app/core/modDate.h"
#include "app/model/Missing.h"
#include "app/model/modLoadshape.h"
#include "platform/oleaut/Locale.h"
#include "platform/oleaut/TextCase.h"
#include "platform/oleaut/Variant.h"
#include "platform/textreader/TextReader.h"
#include "platform/xlsx/Workbook.h"

namespace textimport {

struct Reader::Row {
    int count = 0;
    const textreader::TextReader* text = nullptr;
    const xlsx::Sheet* sheet = nullptr;
    int sheetRow = 0;

    std::string_view field(int c) const {
        if (text) return text->FieldView(c);
        const xlsx::Cell& cell = sheet->at(sheetRow, c - 1);
        return cell.kind == xlsx::Kind::Text ? std::string_view(cell.text) : std::string_view();
    }
    // The cell of a worksheet; null for text.
    const xlsx::Cell* cell(int c) const { return sheet ? &sheet->at(sheetRow, c - 1) : nullptr; }
    // The field as text (worksheet numbers and dates in their regional form).
    std::string fieldText(int c) const {
        const xlsx::Cell* x = cell(c);
        if (!x) return std::string(field(c));
        switch (x->kind) {
        case xlsx::Kind::Number: return DoubleToText(x->number);
        case xlsx::Kind::Date: return Variant::Date(x->number).ToString();
        case xlsx::Kind::Bool: return x->number != 0 ? "True" : "False";
        case xlsx::Kind::Empty: return {};
        default: return x->text;
        }
    }
};

namespace {

// The locale-aware number conversion, with a quick path for the plain form
// when the region writes "." and groups with something else.
bool toNumber(std::string_view s, double& v) {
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
        if (*b == '+') ++b;
        if (b < e && ((*b >= '0' && *b <= '9') || *b == '-' || *b == '.')) {
            auto r = std::from_chars(b, e, v);
            if (r.ec == std::errc() && r.ptr == e && std::isfinite(v)) return true;
        }
    }
    if (s.empty()) return false;
    return ParseNumber(std::string(s), v);
}

}  // namespace

bool StringToDate(const std::string& text, const std::string& format, double& value) {
    if (!format.empty()) {
        try {
            value = modDate::ParseDatePattern(text, format);
            return true;
        } catch (const std::exception&) {
            return false;
        }
    }
    return Locale::Current().ParseDateTime(text, value);
}

// ---------------------------------------------------------------- matching

ProfileMatch::ProfileMatch(int mode, int32_t matchProperty, ProfileSet open, clsLoadshapeRef chosen)
    : mode_(mode), matchProperty_(matchProperty), open_(std::move(open)), chosen_(std::move(chosen)) {}

clsLoadshapeRef ProfileMatch::Get(const std::string& key) {
    if (mode_ == 1) {
        auto same = [&](const clsLoadshapeRef& p) {
            Variant v = modLoadshape::GetPropertyValue(*p, matchProperty_);
            return v.ToString() == key;
        };
        for (const auto& p : created_)
            if (same(p)) return p;
        for (const auto& p : open_)
            if (same(p)) return p;
    } else if (mode_ == 2) {
        if (chosen_) return chosen_;
    }
    if (!key.empty())
        if (clsLoadshapeRef p = created_.Find(key)) return p;
    auto p = std::make_shared<clsLoadshape>();
    created_.Add(p, key);
    return p;
}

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
    if (o_.missingData) hasMarker_ = toNumber(o_.missingDataValue, marker_);
}

bool Reader::stamp(const std::string& text, const std::string& format, double& value) {
    // Slot by format kind: the same texts recur row after row.
    size_t slot = &format == &o_.dateFormat ? 0 : &format == &o_.timeFormat ? 1 : 2;
    if (lastOk_[slot] && lastText_[slot] == text) {
        value = lastValue_[slot];
        return true;
    }
    if (!StringToDate(text, format, value)) return false;
    lastText_[slot] = text;
    lastValue_[slot] = value;
    lastOk_[slot] = true;
    return true;
}

double Reader::value(const Row& fields, int c) const {
    double v;
    if (const xlsx::Cell* x = fields.cell(c)) {
        if (x->kind == xlsx::Kind::Number) v = x->number;
        else if (x->kind != xlsx::Kind::Text || !toNumber(x->text, v)) return MISSING_VALUE;
    } else if (!toNumber(fields.field(c), v)) {
        return MISSING_VALUE;
    }
    if (hasMarker_ && v == marker_) return MISSING_VALUE;
    return v;
}

void Reader::start(clsLoadshape& p, double time) const {
    if (o_.timeZone) p.TimeZone(o_.timeZone);
    p.StartTime(time);
    if (o_.timeStampMethod == 1 || o_.orientation == 1) p.SampleRate(o_.sampleRate);
    p.MeasurementType(o_.measurementType);
    p.ObserveDST(o_.observeDST);
}

void Reader::skip(long r) {
    ++result_.skipped;
    if (result_.firstSkipped.size() < FileResult::Shown) result_.firstSkipped.push_back(r);
}

void Reader::row(long r, const Row& fields) {
    ++result_.rows;
    if (o_.orientation == 0) vertical(r, fields);
    else horizontal(r, fields);
}

void Reader::vertical(long r, const Row& fields) {
    const int32_t code = o_.RowCode(r);
    if (code == content::Skip) return;
    const int last = std::min(fields.count, MaxColumnCodes);
    auto profileOf = [&](int c) -> clsLoadshape& {
        clsLoadshapeRef& p = columnProfile_[static_cast<size_t>(c)];
        if (!p) p = match_.Get(keys_[static_cast<size_t>(c)]);
        return *p;
    };
    if (code != content::Data) {
        for (int c = 1; c <= last; ++c)
            if (o_.ColumnCode(c) == content::Data) modLoadshape::SetPropertyValue(profileOf(c), code, Variant(fields.fieldText(c)));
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
            if (x && (x->kind == xlsx::Kind::Date || x->kind == xlsx::Kind::Number)) {
                part = x->number;
            } else {
                const std::string& fmt = cc == content::Date ? o_.dateFormat : cc == content::Time ? o_.timeFormat : o_.dateTimeFormat;
                if (!stamp(fields.fieldText(c), fmt, part)) return skip(r);
            }
            if (cc == content::DateTime) t = part;
            else t += part;
        }
    }
    for (int c = 1; c <= last; ++c) {
        if (o_.ColumnCode(c) != content::Data) continue;
        clsLoadshape& p = profileOf(c);
        const double v = value(fields, c);
        if (!read) {
            if (p.StartTime() == 0) start(p, o_.startTime);
            p.AppendData(v, DemandFlag::Raw);
            continue;
        }
        if (p.StartTime() == 0) {
            start(p, t);
            int32_t one = 1;
            p.Data(one, DemandFlag::Raw, false, v);
            continue;
        }
        if (p.SampleRate() == 0) {
            const double secs = std::round((t - p.StartTime()) * 86400.0);
            if (secs < 1 || secs > 86400.0 * 366) return skip(r);
            p.SampleRate(static_cast<int32_t>(secs));
        }
        if (!iocommon::StoreValues(p, t, &v, 1)) return skip(r);
    }
}

void Reader::horizontal(long r, const Row& fields) {
    if (o_.RowCode(r) != content::Data) return;
    const int last = std::min(fields.count, MaxColumnCodes);
    const bool read = o_.timeStampMethod == 0;
    double t = 0;
    if (read) {
        bool found = false;
        for (int c = 1; c <= last && !found; ++c) {
            if (o_.ColumnCode(c) != content::Day) continue;
            found = true;
            const xlsx::Cell* x = fields.cell(c);
            if (x && (x->kind == xlsx::Kind::Date || x->kind == xlsx::Kind::Number)) t = x->number;
            else if (!stamp(fields.fieldText(c), o_.dateFormat, t)) return skip(r);
        }
        if (o_.measurementType == 1) t = modDate::DateAddEx("s", o_.sampleRate, t);
    }
    const std::string key = o_.multipleHorizontal ? fields.fieldText(o_.newProfileColumn) : std::string("NEW");
    clsLoadshapeRef p = match_.Get(key);
    // A run of the row's values goes in at once.
    std::vector<double> run;
    double runStart = t;
    auto flush = [&]() {
        if (run.empty()) return true;
        bool ok = iocommon::StoreValues(*p, runStart, run.data(), run.size());
        run.clear();
        return ok;
    };
    for (int c = 1; c <= last; ++c) {
        const int32_t code = o_.ColumnCode(c);
        if (code == content::Skip || code == content::Day) continue;
        if (code != content::Data) {
            modLoadshape::SetPropertyValue(*p, code, Variant(fields.fieldText(c)));
            continue;
        }
        const double v = value(fields, c);
        if (p->StartTime() == 0) start(*p, read ? t : o_.startTime);
        if (!read) {
            p->AppendData(v, DemandFlag::Raw);
            continue;
        }
        if (run.empty()) runStart = t;
        run.push_back(v);
        t = modDate::DateAddEx("s", p->SampleRate(), t);
    }
    if (!flush()) skip(r);
}

FileResult Reader::ReadText(const std::string& path, iocommon::Progress* progress) {
    result_ = FileResult();
    textreader::TextReader tr;
    tr.setSeparators(o_.delimiters);
    tr.setMatchQuotes(o_.matchQuotes);
    tr.setFilterQuotes(o_.filterQuotes);
    tr.setFileType(o_.fileTypeSetting);
    if (!tr.Open(path)) return result_;
    result_.opened = true;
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

FileResult Reader::ReadSheet(const xlsx::Sheet& sheet, iocommon::Progress* progress) {
    result_ = FileResult();
    result_.opened = true;
    Row fields;
    fields.sheet = &sheet;
    fields.count = sheet.cols;
    int sent = 0;
    for (int r = 0; r < sheet.rows; ++r) {
        fields.sheetRow = r;
        row(r + 1, fields);
        if (progress) {
            int pct = static_cast<int>(static_cast<float>(r + 1) / static_cast<float>(sheet.rows) * 100.0f);
            if (pct != sent) {
                sent = pct;
                progress->Value(static_cast<float>(pct));
            }
        }
    }
    return result_;
}

}  // namespace textimport
