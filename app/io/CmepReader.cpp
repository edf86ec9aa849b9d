/*
 * Turns comma-separated metering records into profiles, one for each meter identifier. ReadFile
 * scans the file and hands each matching line to parse, which checks it and fills a Record without
 * touching the profiles. After a successful scan, apply merges the collected records into the
 * importer's profiles. Those profiles and the map from meter to profile outlive a single call, so
 * a meter met again in a later file continues the same profile. Refused or shortened records
 * become problems of the file and do not stop the reading.
 */
#include "app/io/CmepReader.h"

#include <cstring>

#include "app/core/modFile.h"
#include "app/core/modTimeZone.h"
#include "app/model/clsLoadshape.h"
#include "app/model/modUnit.h"
#include "platform/oleaut/OleDate.h"
#include "platform/oleaut/TextCase.h"
#include "platform/textreader/TextReader.h"
#include "platform/ui/Prompts.h"

namespace cmep {

namespace {

using iocommon::Trim;

// Empty text is refused, so a field that is missing or too short fails here before num could read
// it as 0.
bool digits(std::string_view s) {
    if (s.empty()) return false;
    for (char c : s)
        if (c < '0' || c > '9') return false;
    return true;
}

// The caller must have checked the text with digits. The pieces passed here have at most four
// digits, so the sum cannot overflow.
int num(std::string_view s) {
    int v = 0;
    for (char c : s) v = v * 10 + (c - '0');
    return v;
}

// YYYYMMDDHHMM; "2400" is the midnight that ends the day.
bool parseStamp(std::string_view text, double& date) {
    std::string_view t = Trim(text);
    if (t.size() != 12 || !digits(t)) return false;
    const int y = num(t.substr(0, 4)), mo = num(t.substr(4, 2)), d = num(t.substr(6, 2));
    const int h = num(t.substr(8, 2)), mi = num(t.substr(10, 2));
    // The month is tested before DaysInMonth is called, so that call gets a month from 1 to 12.
    if (y < 100 || mo < 1 || mo > 12 || d < 1 || d > oledate::DaysInMonth(y, mo) || mi > 59) return false;
    if (h > 24 || (h == 24 && mi != 0)) return false;
    // Minutes become a fraction of a day: 200501112400 gives 1440 / 1440 = 1 whole day, which is
    // midnight at the start of 12 January.
    date = oledate::DateSerial(y, mo, d) + (h * 60 + mi) / 1440.0;
    return true;
}

}  // namespace

std::string CommodityName(const std::string& code) {
    if (code == "E") return "Electricity";
    if (code == "G") return "Gas";
    if (code == "S") return "Steam";
    if (code == "W") return "Water";
    return {};
}

std::string ConvertUnit(const std::string& cmepUnit) {
    static const std::map<std::string, std::string> table = {
        {"KWHREG", "KWH"}, {"KVAHREG", "KWH"}, {"KVARHREG", "KWH"}, {"KWH", "KWH"},   {"GKWH", "KWH"},
        {"GASREG", "CCF"}, {"CCF", "CCF"},      {"PULSE", "#"},       {"KW", "KW"},     {"GKW", "KW"},
        {"KVA", "KVA"},    {"GKVA", "KVA"},     {"KVAR", "KVAR"},     {"GKVAR", "KVAR"}, {"KVAH", "KVAH"},
        {"GKVAH", "KVAH"}, {"KVARH", "KVARH"},  {"GKVARH", "KVARH"},  {"VOLTS", "VOLTS"}, {"BTU", "BTU"},
        {"THERM", "THERM"}, {"GAL", "GAL"},     {"CF", "CF"},         {"MCF", "MCF"},   {"ACFT", "ACFT"},
        {"LBS", "LBS"},    {"$", "$"}};
    // The table's keys are in upper case, so the lookup ignores the case of the file's unit.
    auto it = table.find(textcase::Upper(cmepUnit));
    return it == table.end() ? std::string("kW") : it->second;
}

// A missing zone falls back to UTC. In UTCToZone mode parse then leaves the stamps unconverted, so
// times and zone still agree.
Importer::Importer(Options options) : options_(std::move(options)) {
    zone_ = options_.timeZoneMode == zonemode::UTC ? modTimeZone::GetUTCTimeZone() : options_.zone;
    if (!zone_) zone_ = modTimeZone::GetUTCTimeZone();
}

// Returns false with the reason in why when the record is refused. A true result can carry a
// reason too, for a record that is kept although it is short of values.
bool Importer::parse(textreader::TextReader& r, Record& rec, std::string& why) const {
    auto text = [&](int i) { return std::string(Trim(r.FieldView(i))); };
    if (text(2) != "19970819") {
        why = "Invalid record format!";
        return false;
    }
    // Fields count from 1. Field 14 holds the number of values and field 15 the first stamp; from
    // there on come triples of stamp, flag and value.
    if (r.FieldCount() < 15) {
        why = "the record ends before its first value";
        return false;
    }
    rec.title1 = text(3);
    rec.customer = text(4);
    rec.title2 = text(5);
    rec.meter = text(8);
    rec.commodity = text(10);
    rec.unit = text(11);
    double multiplier = 1;
    // A multiplier that is zero or does not read counts as 1, so the values stay as the file gives
    // them.
    if (!iocommon::ParseFixedNumber(r.FieldView(12), multiplier) || multiplier == 0) multiplier = 1;
    const std::string interval = text(13);
    // The last four characters of the interval are hours and minutes: "00000015" leaves "0015",
    // which makes 15 * 60 = 900 seconds.
    const std::string_view hhmm = interval.size() >= 4 ? std::string_view(interval).substr(interval.size() - 4) : "";
    if (!digits(hhmm) || num(hhmm.substr(2)) > 59) {
        why = "the interval " + interval + " is not read";
        return false;
    }
    rec.sampleRate = num(hhmm.substr(0, 2)) * 3600 + num(hhmm.substr(2)) * 60;
    if (rec.sampleRate <= 0) {
        why = "the interval " + interval + " is zero";
        return false;
    }
    int32_t count = 0;
    if (!iocommon::ParseFixedInteger(r.FieldView(14), count) || count < 0) {
        why = "the count " + text(14) + " is not read";
        return false;
    }
    if (!parseStamp(r.FieldView(15), rec.start)) {
        why = "the date " + text(15) + " is not read";
        return false;
    }
    // Stamps given with the values must follow one another.
    double previous = rec.start;
    // With 20 fields, (20 - 14) / 3 = 2 values are present. Taking the smaller of this and the
    // stated count keeps an overstated count from enlarging the vector or reading past the record.
    const int64_t present = (static_cast<int64_t>(r.FieldCount()) - 14) / 3;  // triples with a value field
    const int64_t n = std::min<int64_t>(count, present);
    // The first stamp was read above, so this starts at field 18. A blank stamp is allowed and
    // leaves the previous one as the mark to beat.
    for (int64_t k = 1; k < n; ++k) {
        std::string_view stamp = Trim(r.FieldView(static_cast<int>(15 + 3 * k)));
        if (stamp.empty()) continue;
        double t = 0;
        if (!parseStamp(stamp, t)) {
            why = "the date " + std::string(stamp) + " is not read";
            return false;
        }
        // A repeated stamp is refused as well as an earlier one.
        if (t <= previous) {
            why = "the time stamps do not ascend at " + std::string(stamp);
            return false;
        }
        previous = t;
    }
    // Conversion comes after the order check, which compares the stamps as the file wrote them;
    // local times can repeat when daylight saving ends.
    if (options_.timeZoneMode == zonemode::UTCToZone && options_.zone)
        rec.start = modTimeZone::UTCToLocal(rec.start, *options_.zone);
    rec.values.resize(static_cast<size_t>(n));
    for (int64_t i = 0; i < n; ++i) {
        const int qf = static_cast<int>(16 + 3 * i);
        double v = MISSING_VALUE;
        // The flag "N" or an unreadable number gives a missing value. The multiplier touches only
        // numbers that were read, so the missing marker is not scaled.
        if (Trim(r.FieldView(qf)) != "N" && iocommon::ParseFixedNumber(r.FieldView(qf + 1), v)) v *= multiplier;
        else v = MISSING_VALUE;
        rec.values[static_cast<size_t>(i)] = v;
    }
    if (n < count) why = "the record holds " + std::to_string(n) + " of its " + std::to_string(count) + " values";
    return true;
}

void Importer::apply(const Record& rec, iocommon::Problems& problems) {
    clsLoadshapeRef& p = byMeter_[rec.meter];
    if (!p) {
        p = std::make_shared<clsLoadshape>();
        p->Key = rec.meter;
        profiles_.Add(p);
    }
    // The record that finds the profile without points sets its titles, zone, rate, start and
    // unit. Later records for the meter add values and leave these settings alone.
    if (p->NumPoints(true, true) == 0) {
        p->Title1 = rec.title1;
        p->Title2 = rec.title2;
        p->Title3 = rec.meter;
        p->Title4 = CommodityName(rec.commodity);
        p->Customer = rec.customer;
        p->MeterNumber = rec.meter;
        p->MeasurementType(MeasurementTypeCode::EndOfInterval);
        p->TimeZone(zone_);
        // UTC has no daylight saving, so the option is ignored in that mode.
        p->ObserveDST(options_.timeZoneMode == zonemode::UTC ? false : options_.observeDST);
        p->SampleRate(rec.sampleRate);
        p->StartTime(rec.start);
        p->Units(modUnit::FindUnit(ConvertUnit(rec.unit)));
    }
    if (!iocommon::StoreValues(*p, rec.start, rec.values.data(), rec.values.size()))
        problems.Add("meter " + rec.meter + ": a record lies too far from the meter's other data");
}

FileResult Importer::ReadFile(const std::string& path, iocommon::Progress* progress) {
    FileResult result;
    textreader::TextReader r;
    r.setSeparators(",");
    r.setMatchQuotes(true);
    r.setFilterQuotes(true);
    std::vector<Record> records;
    r.onError = [&](textreader::TextReader& t, int code) {
        if (code == textreader::error::FileNotFound || code == textreader::error::LineTooLong)
            result.problems.Add(textreader::ErrorMessage(code, t.FileName()));
    };
    r.onLine = [&](textreader::TextReader& t) {
        if (progress) progress->Value(static_cast<float>(t.Percent()));
        if (t.FieldView(1) != "MEPMD01") return;
        Record rec;
        std::string why;
        if (parse(t, rec, why)) records.push_back(std::move(rec));
        // This is tested apart from parse's result, because a short record is both kept and
        // reported.
        if (!why.empty()) result.problems.Add("line " + std::to_string(t.LineNumber() + 1) + ": " + why);
    };
    result.opened = r.Scan(path);
    if (!result.opened) return result;
    // Applying waits until the scan has succeeded, so a file that could not be read leaves the
    // profiles of earlier files unchanged.
    for (const Record& rec : records) apply(rec, result.problems);
    result.records = static_cast<long>(records.size());
    // One problem is enough to make the file not clean, even where its record was kept.
    result.clean = result.problems.Empty();
    return result;
}

// For a file that did not open, the first problem is shown alone, without the heading about unread
// records.
void ShowProblems(const std::string& path, const FileResult& result) {
    if (result.problems.Empty()) return;
    if (!result.opened) {
        ui::prompts().MsgBox(result.problems.Kept().front(), ui::mb::OKOnly);
        return;
    }
    ui::prompts().MsgBox(result.problems.Message("Some records of " + modFile::GetFileName(path) + " were not read:"),
                         ui::mb::OKOnly | ui::mb::Exclamation);
}

}  // namespace cmep
