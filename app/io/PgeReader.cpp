/*
 * Imports hourly usage in two stages. Parse reads a file into a plain FileData without touching a
 * profile; Importer::ReadFile then picks or builds the target, checks that the data fit and only
 * then stores them. New profiles are kept in created_, which match searches for later files, so
 * the order of the files matters: one can extend a profile that an earlier one made. Refusals
 * return as text in the result, leaving it to the caller to show them.
 */
#include "app/io/PgeReader.h"

#include <algorithm>

#include "app/core/modFile.h"
#include "app/model/clsLoadshape.h"
#include "app/model/modLoadshape.h"
#include "app/model/modUnit.h"
#include "platform/oleaut/Locale.h"
#include "platform/textreader/TextReader.h"

namespace pge {

namespace {

// The regional settings with the files' own date order, month/day/year.
const Locale& fileDates() {
    // Kept between calls because parseDay needs it for every data line; the copy is made again
    // when the name of the current locale changes.
    static Locale us;
    static std::string madeFor;
    const Locale& current = Locale::Current();
    if (madeFor != current.name || madeFor.empty()) {
        us = current;
        us.dateOrder = Locale::DateOrder::MDY;
        us.dateSep.assign(1, '/');
        us.timeSep.assign(1, ':');
        madeFor = current.name;
    }
    return us;
}

bool parseDay(std::string_view text, double& date) {
    const Locale& us = fileDates();
    std::string t(iocommon::Trim(text));
    return !t.empty() && us.ParseDateTime(t, date);
}

// Takes the text inside the first pair of quotes, so ="0012345" gives 0012345. Without quotes the
// value returns unchanged, and without a closing quote the rest of it is taken.
std::string between(const std::string& value) {
    size_t a = value.find('"');
    if (a == std::string::npos) return value;
    size_t b = value.find('"', a + 1);
    return value.substr(a + 1, b == std::string::npos ? std::string::npos : b - a - 1);
}

}  // namespace

bool Parse(const std::string& path, FileData& d, iocommon::Progress* progress) {
    textreader::TextReader r;
    r.setSeparators(",");
    r.setMatchQuotes(true);
    r.setFilterQuotes(true);
    if (!r.Open(path)) return false;
    // Switches the loop from header lines to day lines once the "kWh" line is met; it is not
    // switched back.
    bool data = false;
    int lastPercent = -1;
    while (r.ReadLine()) {
        if (progress && r.Percent() != lastPercent) progress->Value(static_cast<float>(lastPercent = r.Percent()));
        const int n = r.FieldCount();
        if (data) {
            // An empty line ends the data, while among the header lines it is merely skipped.
            if (n == 0) break;
            FileData::Day day;
            // A line that does not begin with a day (a total, say) is no data.
            if (!parseDay(r.FieldView(1), day.date)) continue;
            day.values.reserve(static_cast<size_t>(n - 1));
            // Fields count from 1 and the day is field 1, so field 2 is the day's first hour. An
            // unreadable field is kept as a missing value, because its position in the list tells
            // its hour.
            for (int k = 2; k <= n; ++k) {
                double v = MISSING_VALUE;
                if (!iocommon::ParseFixedNumber(r.FieldView(k), v)) v = MISSING_VALUE;
                day.values.push_back(v);
            }
            d.days.push_back(std::move(day));
            continue;
        }
        if (n == 0) continue;
        const std::string_view key = r.FieldView(1);
        const std::string value(iocommon::Trim(r.FieldView(2)));
        if (key == "Name") {
            d.name = value;
        } else if (key == "Address") {
            d.address = value;
        } else if (key == "Account Number") {
            d.account = between(value);
        } else if (key == "Title") {
            if (value != "Hourly Usage") {
                // Reading stops, yet Parse still returns true because the file did open; ReadFile
                // refuses it by this flag.
                d.hourly = false;
                break;
            }
        } else if (key == "Meter Number") {
            // "E-7-1005" gives the prefix "E" and the number "1005", dropping the middle. Without
            // a hyphen both take the whole value.
            const size_t first = value.find('-'), last = value.rfind('-');
            d.meterPrefix = first == std::string::npos ? value : std::string(iocommon::Trim(value.substr(0, first)));
            d.meterNumber = last == std::string::npos ? value : std::string(iocommon::Trim(value.substr(last + 1)));
        } else if (key == "Selected Date") {
            // When the date cannot be read, a new profile starts at the first day of data instead.
            d.hasSelectedDate = parseDay(value, d.selectedDate);
        } else if (key == "Primary Data Unit") {
            d.unit = value;
        } else if (key == "kWh") {
            data = true;
            d.hasData = true;
        }
    }
    return true;
}

clsLoadshapeRef Importer::match(const FileData& d) const {
    if (options_.importMode == importmode::ChosenProfile && options_.chosen) return options_.chosen;
    // Files without a meter number must not match each other, or the data of unrelated meters
    // would be joined.
    if (d.meterNumber.empty()) return nullptr;
    if (options_.importMode == importmode::SameMeterNumber)
        for (const auto& p : options_.open)
            if (p->MeterNumber == d.meterNumber) return p;
    // Searched in every mode, after the open profiles where those count. This is what joins
    // several files of one meter in a single import.
    for (const auto& p : created_)
        if (p->MeterNumber == d.meterNumber) return p;
    return nullptr;
}

FileResult Importer::ReadFile(const std::string& path, iocommon::Progress* progress) {
    FileResult result;
    FileData d;
    result.opened = Parse(path, d, progress);
    if (!result.opened) {
        result.problem = textreader::ErrorMessage(textreader::error::FileNotFound, path);
        return result;
    }
    result.hourly = d.hourly;
    const std::string name = modFile::GetFileName(path);
    if (!d.hourly || !d.hasData) {
        result.problem = "File: " + name + " was not an hourly data file.";
        return result;
    }
    if (d.days.empty()) {
        result.problem = "File: " + name + " holds no days of data.";
        return result;
    }
    clsUnitRef unit = modUnit::FindUnit(d.unit);
    clsLoadshapeRef target = match(d);
    if (target) {
        // Data of another kind or clock would be misplaced in it.
        auto probe = std::make_shared<clsLoadshape>();
        // A fresh profile supplies the time zone to compare with, as the file's data carry none of
        // their own.
        std::string why = iocommon::AppendConflict(*target, 3600, unit, probe->TimeZone());
        if (!why.empty()) {
            result.problem = "The data of " + name + " were not appended to the profile " +
                             modLoadshape::ProfileLabel(*target, false) + ": " + why + ".";
            return result;
        }
    } else {
        target = std::make_shared<clsLoadshape>();
        target->Title1 = d.name;
        target->Title2 = "PG&E SmartMeter";
        target->Title3 = "TotalLoad";
        target->Title4 = d.meterPrefix;
        target->Customer = d.name;
        target->ServiceAddress = d.address;
        target->AccountNumber = d.account;
        target->MeterNumber = d.meterNumber;
        target->Units(unit);
        target->StartTime(d.hasSelectedDate ? d.selectedDate : d.days.front().date);
        target->SampleRate(3600);
        target->MeasurementType(MeasurementTypeCode::EndOfInterval);
        result.created = true;
    }
    // Checked before anything is stored, so a refused file leaves the profile as it was.
    int64_t lo = 1, hi = target->NumPoints(true, true);
    for (const auto& day : d.days) {
        const int64_t s = target->SampleNum(day.date, false);
        lo = std::min(lo, s);
        // The range covers the samples already there and every day of the file: 24 values from
        // sample 25 raise hi to at least 48. It is held in 64 bits so that far-off days cannot
        // overflow the sum.
        hi = std::max(hi, s + static_cast<int64_t>(day.values.size()) - 1);
    }
    if (hi - lo + 1 > iocommon::MaxSamples) {
        result.problem = "File: " + name + " holds days far from the profile's period.";
        return result;
    }
    // Each value at its own wall-clock hour of the day: on the day the clocks go
    // forward the skipped hour and the next share a sample, and the later wins.
    for (const auto& day : d.days) {
        for (size_t k = 0; k < day.values.size(); ++k) {
            // Hours are added as fractions of a day: k = 6 adds 0.25. Each value finds its own
            // sample, so days may come in any order or leave gaps.
            int32_t index = target->SampleNum(day.date + static_cast<double>(k) * 3600.0 / 86400.0, false);
            target->Data(index, DemandFlag::Raw, false, day.values[k]);
        }
    }
    // Added only after the data are stored, so a refused file leaves no empty profile for later
    // files to match.
    if (result.created) created_.Add(target);
    result.target = target;
    result.clean = true;
    return result;
}

}  // namespace pge
