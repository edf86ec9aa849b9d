/*
 * Presents the fields of a load profile as numbered properties that lists, labels and edits handle
 * alike. GetPropertyValue reads a property mostly as display text, with units and time zones as
 * objects; PropertyText reduces such a value to a string, and SetPropertyValue converts a value
 * back into the field. CommonPropertyValue and ProfileLabel are built on those reads. Further
 * functions copy and find profiles, and check sample rates against one shared table, asking the
 * user in doubtful cases. The second namespace turns the same ids and rates into entries for pick
 * lists, whose item data are numbers.
 */
#include "app/model/modLoadshape.h"

#include <algorithm>
#include <cmath>
#include <utility>

#include "app/core/clsTimeZone.h"
#include "app/core/modFormatting.h"
#include "app/core/modTimeZone.h"
#include "app/model/AnalysisSettings.h"
#include "app/model/ModelServices.h"
#include "app/model/clsLoadshape.h"
#include "app/model/modNumeric.h"
#include "app/model/modUnit.h"
#include "platform/oleaut/OleDate.h"
#include "platform/oleaut/TextCase.h"
#include "platform/ui/Prompts.h"

namespace modLoadshape {
namespace {

// Membership only decides what GetPropertyIDs leaves out on request. It does not make a property
// read-only: SetPropertyValue still accepts the start time, sample rate, time stamp, time zone and
// daylight saving setting.
constexpr int32_t kComputed[] = {lpStartTime,    lpSampleRate, lpTimeStamp,     lpTimeZone,    lpObserveDST,
                                 lpPeakDemand,   lpPeakTime,   lpAverageDemand, lpLoadFactor,  lpTotalUsage};

bool IsComputed(int32_t id) {
    for (int32_t c : kComputed)
        if (c == id) return true;
    return false;
}

// Singular and plural names of the fixed (non-title) properties.
struct Names {
    // Both forms are written out because a plural is not always the singular plus "s", as with
    // "Strata" or "Observes DST".
    const char* singular;
    const char* plural;
};

// Leaves n untouched and returns false for an id it does not know. The four titles are among
// those, since their names come from the settings; PropertyName therefore asks TitleIndex first.
bool FixedNames(int32_t id, Names& n) {
    switch (id) {
    case lpStartTime: n = {"Start Time", "Start Times"}; return true;
    case lpSampleRate: n = {"Sample Rate", "Sample Rates"}; return true;
    case lpTimeStamp: n = {"Time Stamp", "Time Stamps"}; return true;
    case lpUnits: n = {"Unit of Measure", "Units of Measure"}; return true;
    case lpTimeZone: n = {"Timezone", "Timezones"}; return true;
    case lpObserveDST: n = {"Observe DST", "Observes DST"}; return true;
    case lpPeakDemand: n = {"Peak Demand", "Peak Demands"}; return true;
    case lpPeakTime: n = {"Peak Time", "Peak Times"}; return true;
    case lpAverageDemand: n = {"Average Demand", "Average Demands"}; return true;
    case lpLoadFactor: n = {"Load Factor", "Load Factors"}; return true;
    case lpTotalUsage: n = {"Total Usage", "Total Usages"}; return true;
    case lpAccountNumber: n = {"Account Number", "Account Numbers"}; return true;
    case lpMeterNumber: n = {"Meter Number", "Meter Numbers"}; return true;
    case lpCustomer: n = {"Customer Name", "Customer Names"}; return true;
    case lpServiceAddress: n = {"Service Address", "Service Addresses"}; return true;
    case lpServiceCity: n = {"Service City", "Service Cities"}; return true;
    case lpServiceState: n = {"Service State", "Service States"}; return true;
    case lpServiceZipcode: n = {"Service Zipcode", "Service Zipcodes"}; return true;
    case lpRateClass: n = {"Rate Class", "Rate Classes"}; return true;
    case lpStratum: n = {"Stratum", "Strata"}; return true;
    case lpWeight: n = {"Weight", "Weights"}; return true;
    case lpReadDate: n = {"Read Date", "Read Dates"}; return true;
    case lpBillingDate: n = {"Billing Date", "Billing Dates"}; return true;
    case lpBuildingType: n = {"Building Type", "Building Types"}; return true;
    case lpSize: n = {"Size", "Sizes"}; return true;
    case lpSizeUnit: n = {"Size Unit", "Size Units"}; return true;
    case lpVintage: n = {"Vintage", "Vintages"}; return true;
    case lpWeather: n = {"Weather Zone", "Weather Zones"}; return true;
    default: return false;
    }
}

// The result indexes PropertyTitles in the settings; -1 means that the id is not a title.
int TitleIndex(int32_t id) {
    switch (id) {
    case lpTitle1: return 0;
    case lpTitle2: return 1;
    case lpTitle3: return 2;
    case lpTitle4: return 3;
    default: return -1;
    }
}

// Reading and writing share this one mapping from id to member. The pointer leads into the profile
// itself and lasts no longer than it. A new text property has to be added here and in
// IsTextProperty, or its kind and default would come out as unknown.
std::string* TextField(clsLoadshape& ls, int32_t id) {
    switch (id) {
    case lpTitle1: return &ls.Title1;
    case lpTitle2: return &ls.Title2;
    case lpTitle3: return &ls.Title3;
    case lpTitle4: return &ls.Title4;
    case lpAccountNumber: return &ls.AccountNumber;
    case lpMeterNumber: return &ls.MeterNumber;
    case lpCustomer: return &ls.Customer;
    case lpServiceAddress: return &ls.ServiceAddress;
    case lpServiceCity: return &ls.ServiceCity;
    case lpServiceState: return &ls.ServiceState;
    case lpServiceZipcode: return &ls.ServiceZipcode;
    case lpRateClass: return &ls.RateClass;
    case lpBuildingType: return &ls.BuildingType;
    case lpSizeUnit: return &ls.SizeUnit;
    case lpVintage: return &ls.Vintage;
    case lpWeather: return &ls.Weather;
    default: return nullptr;
    }
}

const std::string* TextField(const clsLoadshape& ls, int32_t id) {
    // Casting the const away is harmless because the other overload only picks a member and
    // changes nothing; the pointer handed back is const again.
    return TextField(const_cast<clsLoadshape&>(ls), id);
}

bool IsTextProperty(int32_t id) {
    switch (id) {
    case lpTitle1: case lpTitle2: case lpTitle3: case lpTitle4: case lpAccountNumber: case lpMeterNumber:
    case lpCustomer: case lpServiceAddress: case lpServiceCity: case lpServiceState: case lpServiceZipcode:
    case lpRateClass: case lpBuildingType: case lpSizeUnit: case lpVintage: case lpWeather:
        return true;
    default:
        return false;
    }
}

std::string NumberText(double value, int32_t digits) {
    return modFormatting::FormatNumberText(Variant(value), digits, -2, -2, -2, MISSING_VALUE, "");
}

std::string DateText(double value) { return modFormatting::FormatDateTimeText(Variant::Date(value), 0, 0, ""); }

// Day 0 means that no day is set; for the read day, modInterval then uses calendar months.
std::string DayOfMonthText(int16_t day) { return day == 0 ? std::string("None") : modNumeric::OrdinalText(day, 0); }

// A zone by standard name, or else by display name (the names its value list offers).
clsTimeZoneRef ZoneByName(const std::string& name) {
    clsTimeZoneRef zone = modTimeZone::LoadTimeZone(name);
    // A zone object without a standard name does not count as found, so the search goes on by
    // display name.
    if (zone && !zone->StandardName.empty()) return zone;
    CollectionRef names = modTimeZone::GetTimeZoneNames();
    if (names) {
        // This pass is needed because PropertyText turns a zone into its display name, and that
        // text comes back here through SetPropertyValue.
        for (const auto& entry : *names) {
            clsTimeZoneRef candidate = modTimeZone::LoadTimeZone(entry.value.ToString());
            if (candidate && candidate->DisplayName == name) return candidate;
        }
    }
    // With no match the result of the first lookup is handed on, which may be null or a zone
    // without a standard name.
    return zone;
}

// Equality of two property values: texts exactly, units and zones by what identifies them.
bool SameValue(const Variant& a, const Variant& b) {
    if (a.IsObject() || b.IsObject()) {
        // An object never equals a plain value.
        if (!a.IsObject() || !b.IsObject()) return false;
        // Also covers two null objects, which count as equal.
        if (a.RawObject() == b.RawObject()) return true;
        auto za = a.As<clsTimeZone>(), zb = b.As<clsTimeZone>();
        // Separate objects that describe the same zone are equal, as are units of the same name
        // below. A unit and a zone, or any other pair of kinds, differ.
        if (za && zb) return za->StandardName == zb->StandardName;
        auto ua = a.As<clsUnit>(), ub = b.As<clsUnit>();
        if (ua && ub) return ua->Name == ub->Name;
        return false;
    }
    return a == b;
}

}  // namespace

CollectionRef GetPropertyIDs(bool IncludeComputed) {
    auto ids = std::make_shared<Collection>();
    // Ids come out in order of their bits, which is also the order of the entries in
    // PropertyListEntries.
    for (int bit = 0; bit < 32; ++bit) {
        // Each id is a single bit: bit 0 gives 1 and bit 5 gives 32. Bit 15 is widened with its
        // sign, as a 16-bit integer would be: 0x8000 joined with 0xFFFF8000 is -32768. The shift
        // is done unsigned because bit 31 would not fit a signed 1.
        const int32_t id = static_cast<int32_t>(static_cast<uint32_t>(1) << bit) | (bit == 15 ? ~0x7FFF : 0);
        if (IncludeComputed || !IsComputed(id)) ids->Add(Variant(id));
    }
    return ids;
}

// Title names are the user's own words, so their plural is formed by adding "s". An id without a
// name gives an empty string.
std::string PropertyName(int32_t id, bool Plural) {
    const int title = TitleIndex(id);
    if (title >= 0) {
        const std::string& name = analysisSettings().PropertyTitles[static_cast<size_t>(title)];
        return Plural ? name + "s" : name;
    }
    Names n{};
    if (!FixedNames(id, n)) return {};
    return Plural ? n.plural : n.singular;
}

// For a property chosen from a list, the list marker is added to a number for the type of its
// values. An id that no case covers gives 0.
int32_t PropertyValueKind(int32_t id) {
    switch (id) {
    case lpStartTime:
    case lpPeakTime: return vtDate;
    case lpSampleRate:
    case lpReadDate:
    case lpBillingDate: return kindPickList + vtLong;
    case lpTimeStamp: return kindPickList + 36;
    case lpUnits:
    case lpTimeZone:
    // The rate class is stored as text, but this case is reached before the text test in the
    // default branch, so it is reported as a pick list.
    case lpRateClass: return kindPickList + vtObject;
    case lpObserveDST: return vtBoolean;
    case lpPeakDemand:
    case lpAverageDemand:
    case lpLoadFactor:
    case lpTotalUsage:
    case lpWeight:
    case lpSize: return vtDouble;
    case lpStratum: return vtLong;
    default: return IsTextProperty(id) ? vtString : 0;
    }
}

// CommonPropertyValue returns these when profiles disagree, so the type matters as well as the
// value: a string default makes it answer with a "Multiple ..." text instead.
Variant PropertyDefaultValue(int32_t id) {
    switch (id) {
    case lpStartTime:
    case lpPeakTime: return Variant::Date(29221);  // 1 January 1980
    case lpSampleRate: return Variant(int32_t(3600));
    case lpTimeStamp: return Variant(int32_t(1));
    case lpUnits: return Variant(modUnit::FindUnit("Unknown"));
    case lpTimeZone: return Variant(modTimeZone::GetCurrentTimeZone());
    case lpObserveDST: return Variant(true);
    case lpPeakDemand:
    case lpAverageDemand:
    case lpLoadFactor:
    case lpTotalUsage:
    case lpStratum:
    case lpWeight: return Variant(0.0);
    case lpReadDate:
    case lpBillingDate:
    case lpSize: return Variant(int32_t(0));
    default:
        return IsTextProperty(id) ? Variant(std::string()) : Variant();
    }
}

// Numbers and dates come back already formatted, so comparing two results compares what the user
// sees: with two display digits, 10.001 and 10.004 are the same. Units and zones stay objects,
// which SameValue compares by name. An unknown id gives an empty Variant.
Variant GetPropertyValue(const clsLoadshape& ls, int32_t id) {
    const int32_t digits = analysisSettings().DisplayDigits;
    if (const std::string* text = TextField(ls, id)) return Variant(*text);
    switch (id) {
    case lpStartTime: return Variant(DateText(ls.StartTime()));
    case lpSampleRate: return Variant(NumberText(ls.SampleRate(), 0));
    case lpTimeStamp:
        // Every code other than BeginningOfInterval reads as the end of the interval.
        return Variant(ls.MeasurementType() == MeasurementTypeCode::BeginningOfInterval ? "Beginning of Interval"
                                                                                         : "End of Interval");
    case lpUnits: return Variant(ls.Units());
    case lpTimeZone: return Variant(ls.TimeZone());
    case lpObserveDST: return Variant(ls.ObserveDST() ? "True" : "False");
    case lpPeakDemand: return Variant(NumberText(ls.Peak(DemandFlag::Demand), digits));
    case lpPeakTime: return Variant(DateText(ls.PeakTime()));
    case lpAverageDemand: return Variant(NumberText(ls.AverageValue(DemandFlag::Demand), digits));
    case lpLoadFactor:
        return Variant(modFormatting::FormatPercentText(Variant(ls.LoadFactor(DemandFlag::Demand)), digits, -2, -2,
                                                        -2, MISSING_VALUE, ""));
    // Usage is totalled as consumption, whereas peak, average and load factor above are taken from
    // demand.
    case lpTotalUsage: return Variant(NumberText(ls.Total(DemandFlag::Consumption), digits));
    case lpStratum: return Variant(NumberText(ls.Stratum, 0));
    case lpWeight: return Variant(NumberText(ls.Weight, digits));
    case lpReadDate: return Variant(DayOfMonthText(ls.ReadDate));
    case lpBillingDate: return Variant(DayOfMonthText(ls.BillingDate));
    case lpSize: return Variant(NumberText(ls.Size, digits));
    default: return Variant();
    }
}

void SetPropertyValue(clsLoadshape& ls, int32_t id, const Variant& value) {
    try {
        // Text properties are dealt with first and need no case below. PropertyText runs before
        // the assignment, so an object it rejects leaves the old text in place.
        if (std::string* text = TextField(ls, id)) {
            *text = PropertyText(value);
            return;
        }
        switch (id) {
        case lpStartTime: ls.StartTime(CDate(value)); break;
        case lpSampleRate: ls.SampleRate(CLng(value)); break;
        // Expects the numeric code that PropertyValueEntries gives as item data, 0 for beginning
        // and 1 for end, not the wording GetPropertyValue shows.
        case lpTimeStamp: ls.MeasurementType(CLng(value)); break;
        // The value may be a unit object or its name; either way the unit is looked up again by
        // name. The time zone below works likewise.
        case lpUnits: ls.Units(modUnit::FindUnit(PropertyText(value))); break;
        case lpTimeZone: ls.TimeZone(ZoneByName(PropertyText(value))); break;
        case lpObserveDST: ls.ObserveDST(CBool(value)); break;
        case lpStratum: ls.Stratum = CLng(value); break;
        case lpWeight: ls.Weight = CDbl(value); break;
        case lpReadDate: ls.ReadDate = CInt(value); break;
        case lpBillingDate: ls.BillingDate = CInt(value); break;
        case lpSize: ls.Size = CDbl(value); break;
        // Peak, average, load factor and total usage end up here: they follow from the samples, so
        // setting them does nothing.
        default: break;
        }
    } catch (const RuntimeError&) {
        // A value that does not convert leaves the field as it was.
    }
}

// Needs at least one item, and the first must be a profile because its value is the yardstick;
// both conditions raise an error. Later items that are not profiles are passed over. The first
// difference ends the search.
Variant CommonPropertyValue(int32_t id, const Collection& Loadshapes) {
    if (Loadshapes.Count() == 0) throw RuntimeError(vberr::InvalidCall);
    auto first = Loadshapes.Item(1).As<clsLoadshape>();
    if (!first) throw RuntimeError(vberr::ObjectVarNotSet);
    const Variant value = GetPropertyValue(*first, id);
    for (const auto& entry : Loadshapes) {
        auto ls = entry.value.As<clsLoadshape>();
        if (!ls) continue;
        if (!SameValue(GetPropertyValue(*ls, id), value)) {
            // Two account numbers that differ give "Multiple Account Numbers".
            Variant def = PropertyDefaultValue(id);
            // A unit's default counts as text.
            if (def.IsString() || id == lpUnits) return Variant("Multiple " + PropertyName(id, true));
            // Other properties fall back to their default: profiles at 900 and 3600 seconds give
            // 3600, and differing time zones give the current zone. The caller cannot tell this
            // from a value that all profiles share.
            return def;
        }
    }
    return value;
}

std::string PropertyText(const Variant& value) {
    if (value.IsObject()) {
        if (auto unit = value.As<clsUnit>()) return unit->Name;
        if (auto zone = value.As<clsTimeZone>()) return zone->DisplayName;
        // A null object matches neither type above and reads as empty text; only an object of some
        // other type is an error.
        if (!value.RawObject()) return {};
        throw RuntimeError(vberr::TypeMismatch);
    }
    if (value.IsEmpty()) return {};
    return value.ToString();
}

std::string ProfileLabel(const clsLoadshape& ls, bool IncludeKey) {
    const AnalysisSettings& settings = analysisSettings();
    // The ": " after the key is the mark at which KeyFromLabel cuts the label again.
    std::string label = IncludeKey ? ls.Key + ": " : std::string();
    const std::string& delimiter = settings.PropertyDelimiter;
    if (settings.VisibleProperties) {
        // Each value is followed by the delimiter even when it is empty, so that empty values
        // between filled ones keep their place.
        for (const auto& entry : *settings.VisibleProperties) {
            label += PropertyText(GetPropertyValue(ls, CLng(entry.value)));
            label += delimiter;
        }
    }
    // The test is needed for the loop to end: an empty delimiter would match forever without
    // shortening the label. With ", " and the values A, empty, empty, the label "A, , , " shrinks
    // to "A".
    if (!delimiter.empty()) {
        // Trailing empty values leave no delimiters behind.
        while (label.size() >= delimiter.size() &&
               label.compare(label.size() - delimiter.size(), delimiter.size(), delimiter) == 0)
            label.erase(label.size() - delimiter.size());
    }
    return label;
}

std::string KeyFromLabel(const std::string& Label) {
    size_t pos = Label.find(": ");
    if (pos == std::string::npos) pos = Label.find("\r\n");
    // "12: Main Street" gives "12". The line break is tried only when there is no ": ". A
    // separator at the very beginning leaves no key before it, so the whole label is used instead.
    if (pos != std::string::npos && pos >= 1) return Label.substr(0, pos);
    // Only blanks are trimmed, not tabs or line breaks, and a label of nothing but blanks gives an
    // empty key.
    const size_t b = Label.find_first_not_of(' ');
    if (b == std::string::npos) return {};
    return Label.substr(b, Label.find_last_not_of(' ') - b + 1);
}

std::shared_ptr<clsLoadshape> CopyProfile(const clsLoadshape& src, bool Prompt, bool CopySource) {
    std::string title = "Copy of " + src.Title1;
    if (Prompt) {
        const std::string answer = ui::prompts().InputBox(
            "Enter a new " + textcase::Lower(PropertyName(lpTitle1, false)) + " for the profile:",
            ui::applicationTitle(), title);
        // An empty answer ends the copy and gives a null pointer, so callers that prompt must
        // check the result.
        if (answer.empty()) return nullptr;
        title = answer;
    }
    auto copy = std::make_shared<clsLoadshape>();
    copy->AccountNumber = src.AccountNumber;
    copy->BuildingType = src.BuildingType;
    copy->Customer = src.Customer;
    std::vector<double> values;
    // The readings are taken raw and put back raw, so no conversion to demand or consumption comes
    // between source and copy.
    src.CopyYVectorOut(values, DemandFlag::Raw, true);
    copy->CopyYVectorIn(values, DemandFlag::Raw, true);
    // The copy starts with the same key as its source, so the key alone does not tell them apart.
    // The GUID is not assigned here, though the list of related GUIDs is carried over below.
    copy->Key = src.Key;
    // The line style is set to fixed values rather than taken from the source.
    copy->LineColor = -2;
    copy->LinePattern = 2;
    copy->LineWidth = 1;
    copy->MeasurementType(src.MeasurementType());
    copy->ModificationDate = oledate::Now();
    copy->MeterNumber = src.MeterNumber;
    copy->ProfileType(src.ProfileType());
    copy->RateClass = src.RateClass;
    copy->RelatedGUIDs = src.RelatedGUIDs;
    // A source without a positive rate leaves the new profile's own rate in place.
    if (src.SampleRate() > 0) copy->SampleRate(src.SampleRate());
    copy->ServiceAddress = src.ServiceAddress;
    copy->ServiceCity = src.ServiceCity;
    copy->ServiceState = src.ServiceState;
    copy->ServiceZipcode = src.ServiceZipcode;
    copy->Size = src.Size;
    copy->SizeUnit = src.SizeUnit;
    // The source setting is carried over only when the caller asks for it.
    if (CopySource) copy->Source(src.Source());
    copy->StartTime(src.StartTime());
    copy->Stratum = src.Stratum;
    copy->TimeZone(src.TimeZone());
    copy->ObserveDST(src.ObserveDST());
    copy->Title1 = title;
    copy->Title2 = src.Title2;
    copy->Title3 = src.Title3;
    copy->Title4 = src.Title4;
    copy->Units(src.Units());
    copy->Vintage = src.Vintage;
    copy->Weather = src.Weather;
    copy->Weight = src.Weight;
    return copy;
}

std::shared_ptr<clsLoadshape> FindProfileByGUID(const Collection& Loadshapes, const std::string& GUID) {
    std::shared_ptr<clsLoadshape> found;
    for (const auto& entry : Loadshapes) {
        auto ls = entry.value.As<clsLoadshape>();
        // The loop runs on after a match, so the last of several profiles with the same GUID wins.
        // The texts are compared as they stand, so braces have to agree.
        if (ls && ls->GUID == GUID) found = ls;
    }
    return found;
}

int32_t MaxSampleRate(const Collection& Loadshapes) {
    // Stays 0 when the collection holds no profiles.
    int32_t rate = 0;
    for (const auto& entry : Loadshapes)
        if (auto ls = entry.value.As<clsLoadshape>()) rate = modNumeric::MaxLong(rate, ls->SampleRate());
    return rate;
}

namespace {
// Each entry divides 3600 evenly, which the weekly mask in modHighlight relies on for its whole
// number of samples per hour. Validation, the list of standard rates and the pick list all read
// this table, so a new rate belongs here.
constexpr int32_t kStandardRates[] = {1,   2,   3,   4,   5,   6,   8,   10,  12,   15,   20,   30,   40,   50,   60,
                                      75,  80,  90,  100, 120, 180, 240, 300, 360,  600,  720,  900,  1200, 1800, 3600};
}

CollectionRef GetStandardSampleRates() {
    auto rates = std::make_shared<Collection>();
    for (int32_t r : kStandardRates) rates->Add(Variant(r));
    return rates;
}

// The whole minutes among the standard rates are named as minutes, 900 as "15 minutes". Everything
// else is given in seconds, so 90 reads "90 seconds" and 7200 reads "7200 seconds".
std::string SampleRateName(int32_t Seconds) {
    switch (Seconds) {
    case 1: return "1 second";
    case 60: return "1 minute";
    case 3600: return "1 hour";
    case 120: case 180: case 240: case 300: case 360: case 600: case 720: case 900: case 1200: case 1800:
        return std::to_string(Seconds / 60) + " minutes";
    default: return std::to_string(Seconds) + " seconds";
    }
}

bool ValidateSampleRate(double StartTime, int32_t SampleRate) {
    bool standard = false;
    for (int32_t r : kStandardRates) standard = standard || r == SampleRate;
    // A rate missing from the table is refused outright, with no question asked. This also keeps
    // zero and negative rates away from the remainder below.
    if (!standard) {
        ui::prompts().MsgBox("The proposed sample rate will not divide evenly into an hour.", ui::mb::OKOnly,
                             "Check sample rate...");
        return false;
    }
    // The time of day is a fraction such as 0.0104166..., which is rarely exact in binary, so it
    // is rounded to whole seconds before the remainder is taken.
    const long long seconds = std::llround(oledate::TimePart(StartTime) * 86400.0);
    // At 900 seconds, a start at 10:30 is 37800 seconds and leaves no remainder. A start at 00:10
    // leaves 600, and the user has to confirm it.
    if (seconds % SampleRate == 0) return true;
    const std::string text =
        "In most instances the start time should be an even multiplier of the sample rate (ie. If the sample "
        "rate is 15 minutes, the start time should be either 0, 15, 30 or 45 minutes past the hour). You have "
        "selected a start time of " +
        modFormatting::FormatDateTimeText(Variant::Date(StartTime), 0) + " and a sample rate of " +
        SampleRateName(SampleRate) + ". Do you want to keep this unusual combination?";
    return ui::prompts().MsgBox(text, ui::mb::YesNo, "Check start time and/or sample rate...") == ui::mb::Yes;
}

}  // namespace modLoadshape

namespace modLoadshapeControls {

using namespace modLoadshape;

// Lists only the properties that are not computed. The id goes along as item data, so that a
// choice leads back to its property without its name being read.
std::vector<ListEntry> PropertyListEntries() {
    std::vector<ListEntry> out;
    const CollectionRef ids = GetPropertyIDs(false);
    for (const auto& entry : *ids) {
        const int32_t id = CLng(entry.value);
        out.push_back({PropertyName(id, false), true, id});
    }
    return out;
}

// An empty result means that no choices are offered for the property. Entries made by plain carry
// text only; the others also carry a number.
std::vector<ListEntry> PropertyValueEntries(int32_t id) {
    std::vector<ListEntry> out;
    auto plain = [&out](std::initializer_list<const char*> texts) {
        for (const char* t : texts) out.push_back({t, false, 0});
    };
    switch (id) {
    case lpSampleRate:
        for (int32_t r : kStandardRates) out.push_back({SampleRateName(r), true, r});
        break;
    case lpTimeStamp:
        out.push_back({"Beginning of Interval", true, 0});
        out.push_back({"End of Interval", true, 1});
        break;
    case lpUnits: {
        int32_t position = 0;
        // The position counts from 1 and moves on only for items that are units.
        if (CollectionRef units = modelServices().Units())
            for (const auto& entry : *units)
                if (auto unit = entry.value.As<clsUnit>()) out.push_back({unit->Name, true, ++position});
        break;
    }
    case lpTimeZone: {
        // West to east, as the offsets that begin the names read; item data the database position.
        std::vector<std::pair<int32_t, ListEntry>> zones;
        int32_t position = 0;
        // Positions are given out in the order of the names, before sorting, so each zone keeps
        // its number wherever it ends up in the list. Zones that do not load take no number.
        if (CollectionRef names = modTimeZone::GetTimeZoneNames())
            for (const auto& entry : *names)
                if (auto zone = modTimeZone::LoadTimeZone(entry.value.ToString()))
                    zones.push_back({zone->TZI.Bias, {zone->DisplayName, true, ++position}});
        std::stable_sort(zones.begin(), zones.end(), [](const auto& a, const auto& b) {
            // The bias is the number of minutes to add to local time to reach UTC, so larger
            // values lie further west: 300 for New York comes before -60 for Berlin. Zones with
            // the same bias are ordered by name.
            return a.first != b.first ? a.first > b.first : a.second.text < b.second.text;
        });
        for (auto& z : zones) out.push_back(std::move(z.second));
        break;
    }
    case lpObserveDST:
        // The values suit the CBool conversion in SetPropertyValue, where any number other than 0
        // is true.
        out.push_back({"Yes", true, -1});
        out.push_back({"No", true, 0});
        break;
    case lpStratum:
        for (int32_t i = 1; i <= 10; ++i) out.push_back({std::to_string(i), true, i});
        break;
    case lpReadDate:
    case lpBillingDate:
        // Day 0, shown elsewhere as "None", is not among the choices.
        for (int32_t day = 1; day <= 31; ++day)
            out.push_back({modNumeric::OrdinalText(day, 0) + " of each month", true, day});
        break;
    case lpBuildingType:
        plain({"Apartment", "Fast Food Restaurant", "Hospital", "Large Hotel", "Large Office (12 hr)",
               "Large Office (24hr)", "Large Retail", "Prison", "Small Hotel / Motel", "Sit-Down Restaurant",
               "Supermarket (18hr)", "Supermarket (24hr)", "Secondary School", "Other"});
        break;
    case lpSizeUnit:
        plain({"ft²", "mi²", "m²", "acres", "people", "chickens", "tamales"});
        break;
    case lpVintage:
        plain({"New (1979 or newer)", "Old (pre 1979)"});
        break;
    default:
        break;
    }
    return out;
}

}  // namespace modLoadshapeControls
