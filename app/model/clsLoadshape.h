#pragma once
// One load profile: interval readings at a fixed sample rate from a start
// time, their inactive flags, unit of measure, time zone with its daylight-
// saving rule, descriptive properties, chart settings, highlight settings and
// an optional source descriptor.
//
// Sample numbers are 1-based. Values are stored in the unit's raw kind and
// converted on the fly by the Demand argument (DemandFlag). MISSING_VALUE
// marks a missing sample. Flags are 16-bit logicals (-1 true, 0 false; any
// non-zero value counts as true).
//
// Properties with behaviour are pairs of a getter and a setter of the same
// name (SampleRate() / SampleRate(900)); the other fields are plain members.
// Not safe for concurrent use of one profile from several threads.
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "app/model/Missing.h"
#include "app/model/SourceDescriptor.h"
#include "app/model/clsUnit.h"
#include "platform/oleaut/Variant.h"

class clsTimeZone;
using clsTimeZoneRef = std::shared_ptr<clsTimeZone>;
class clsLoadshape;

namespace modHighlight {
double HighlightStartDate(const clsLoadshape& Loadshape);
}

// The kind of value an operation reads or writes.
namespace DemandFlag {
constexpr int32_t Raw = -2;  // as stored
constexpr int32_t Demand = -1;
constexpr int32_t Consumption = 0;
}  // namespace DemandFlag

// Which end of its interval a sample's time stamp marks.
namespace MeasurementTypeCode {
constexpr int32_t BeginningOfInterval = 0;
constexpr int32_t EndOfInterval = 1;  // the default
}  // namespace MeasurementTypeCode

class clsLoadshape : public Object {
public:
    static constexpr double RecordVersion = 38362;

    // A new, empty profile: a fresh GUID, now as creation and modification
    // date, the machine's time zone and the default unit.
    clsLoadshape();
    ~clsLoadshape() override;
    clsLoadshape(const clsLoadshape&) = delete;
    clsLoadshape& operator=(const clsLoadshape&) = delete;

    // ---- plain fields
    std::string AccountNumber;
    bool AllowEdits = true;
    int16_t BillingDate = 0;
    std::string BuildingType;
    double CreationDate = 0;
    std::string Customer;
    bool Enabled = true;  // passes the profile list's filter rules
    std::string GUID;
    std::string Key;          // letter key given by the document
    int32_t LineColor = -2;   // -2: none chosen yet
    int32_t LinePattern = 2;
    int32_t LineWidth = 1;
    double ModificationDate = 0;
    std::string MeterNumber;
    std::string RateClass;
    int16_t ReadDate = 0;  // meter-read day; 0 calendar months
    std::string RelatedGUIDs;
    std::string ServiceAddress, ServiceCity, ServiceState, ServiceZipcode, ServiceCountry;
    bool ShowSymbols = false;
    double Size = 0;
    std::string SizeUnit;
    int32_t Stratum = 0;
    int32_t SymbolShape = 2;
    int32_t SymbolSize = 2;
    Variant Tag{ObjectRef()};  // free slot for the holder; never persisted
    std::string Title1, Title2, Title3, Title4;
    std::string Vintage;
    std::string Weather;
    double Weight = 1;

    // ---- time axis
    // Interval length in seconds (0 for a new profile). Setting 0 or a
    // negative rate raises error 5.
    int32_t SampleRate() const { return sampleRate_; }
    void SampleRate(int32_t value);
    // Time stamp of sample 1.
    double StartTime() const { return startTime_; }
    void StartTime(double value);
    // MeasurementTypeCode; the setter clamps to 0..1.
    int32_t MeasurementType() const { return measurementType_; }
    void MeasurementType(int32_t value);
    // The stored flag And the zone's own daylight-saving rule.
    bool ObserveDST() const;
    void ObserveDST(bool value);
    clsTimeZoneRef TimeZone() const { return timeZone_; }
    void TimeZone(clsTimeZoneRef value);

    // Wall-clock time stamp of a sample number (any number, also outside 1..N).
    double SampleTime(int32_t SampleNum) const;
    // Sample number of a wall-clock time; StandardTime decides the repeated
    // hour at the end of daylight time. A reading the clock skips when
    // daylight time begins belongs to the moment of the change (so the
    // midnight of a zone that changes at midnight starts its day). 0 when it
    // cannot be worked out.
    int32_t SampleNum(double SampleTime, bool StandardTime = false) const;
    // Sample numbers of the daylight-saving changes in a year; 0 without daylight saving.
    int32_t DSTStartPoint(int32_t Year) const;
    int32_t DSTEndPoint(int32_t Year) const;
    // The daylight-saving change points of a year and the number of samples the
    // clock moves at them (0 when the profile does not observe DST, or for
    // samples longer than the bias).
    struct DSTPoints {
        int32_t start = 0, end = 0, shift = 0;
    };
    DSTPoints DSTPointsOfYear(int32_t Year) const;
    // Calendar day of the first / last sample (an end-of-interval midnight
    // stamp belongs to the day before).
    double StartDate() const;
    double EndDate() const;
    // SampleTime(N); 0 for an empty profile.
    double EndTime() const;
    // Length of the covered period as text.
    std::string DateRange() const;
    int32_t PointsPerDay() const;
    int32_t PointsPerHour() const;
    // Wall-clock offsets in seconds of every sample's time stamp from BaseDate
    // (1..N), for chart axes.
    void CopyXVectorOut(std::vector<double>& vdata, double BaseDate) const;

    // ---- values
    // Factor from raw units to the kind asked for; 0 for an unknown Demand.
    double ConversionRatio(int32_t Demand) const;
    // Number of samples, leaving out inactive and/or missing ones as asked.
    int32_t NumPoints(bool IncludeInactive = true, bool IncludeMissing = true) const;
    // Resizes both vectors to `value` samples (new values 0, flags false);
    // the two logicals are ignored; a value below 1 changes nothing.
    void NumPoints(bool IncludeInactive, bool IncludeMissing, int32_t value);
    // One value, converted; MISSING_VALUE outside 1..N, for a missing sample
    // and for an inactive one unless IncludeInactive.
    double Data(int32_t Index, int32_t Demand = DemandFlag::Raw, bool IncludeInactive = false) const;
    // Stores one value. Index > N grows the profile with missing samples;
    // Index <= 0 grows it at the front, moves StartTime back and sets Index to 1.
    void Data(int32_t& Index, int32_t Demand, bool IncludeInactive, double vdata);
    // The sample's inactive flag; true outside 1..N.
    bool DataInactive(int32_t Index) const;
    // One more sample at the end (amortised constant time).
    void AppendData(double vdata, int32_t Demand = DemandFlag::Raw);
    // Whole vectors; series are 1-based (element i is vdata[i - 1]).
    void CopyYVectorIn(const std::vector<double>& vdata, int32_t Demand, bool OverwriteInactive);
    void CopyYVectorOut(std::vector<double>& vdata, int32_t Demand, bool IncludeInactive) const;
    void CopyInactiveVectorIn(const std::vector<int16_t>& vdata);
    void CopyInactiveVectorOut(std::vector<int16_t>& vdata) const;
    // The stored vectors themselves (raw units; element i - 1 is sample i), for
    // fast read-only scans.
    const std::vector<double>& RawValues() const { return y_; }
    const std::vector<int16_t>& InactiveFlags() const { return inactive_; }

    // ---- statistics over active, present samples (MISSING_VALUE when none)
    double Total(int32_t Demand = DemandFlag::Raw) const;
    double AverageValue(int32_t Demand = DemandFlag::Raw) const;
    double Peak(int32_t Demand = DemandFlag::Raw) const;
    double Min(int32_t Demand = DemandFlag::Raw) const;
    double PeakTime() const;  // of the first largest value
    double MinTime() const;   // of the first smallest value
    double LoadFactor(int32_t Demand = DemandFlag::Raw) const;
    double EUI(int32_t Demand = DemandFlag::Raw) const;
    std::string EUIUnits(int32_t Demand = DemandFlag::Raw) const;
    // Fraction (not percent) of missing samples; MISSING_VALUE when empty.
    double PercentMissing() const;
    // Unit text; Normalize 1 or 2 adds "%", 3 "/" and SizeUnit.
    std::string DisplayUnits(int32_t Demand, int32_t Normalize = 0) const;

    // ---- unit, source, kind
    clsUnitRef Units() const { return units_; }
    void Units(clsUnitRef value);  // none gives the fallback unit
    SourceDescriptorRef Source() const { return source_; }
    // Error 13 for a descriptor of a class the record does not know.
    void Source(SourceDescriptorRef value);
    int32_t ProfileType() const { return profileType_; }
    void ProfileType(int32_t value);  // clamps to 0..2

    // ---- selection and display
    bool Selected() const { return selected_ && Enabled; }
    void Selected(bool value) { selected_ = value && Enabled; }
    // Multiple-profile mode: the stored flag And Enabled; single mode: Selected.
    bool Visible() const;
    void Visible(bool value) { visible_ = value; }

    // ---- highlight settings (not persisted)
    // Weekday 1 (Sunday) .. 7; hour 0..23; error 9 outside. Setters mark Modified.
    bool HighlightDOW(int32_t Index) const;
    void HighlightDOW(int32_t Index, bool value);
    bool HighlightHour(int32_t Index) const;
    void HighlightHour(int32_t Index, bool value);
    int32_t HighlightInterval() const { return highlightInterval_; }
    void HighlightInterval(int32_t value);
    void HighlightStartDate(double value);
    void HighlightEndDate(double value);
    // The stored window ends, as set.
    double StoredHighlightStartDate() const { return highlightStart_; }
    double StoredHighlightEndDate() const { return highlightEnd_; }
    // The window as the interval setting gives it (see modHighlight). Reading
    // the start keeps the profile's StartDate as the stored start while none is
    // stored (without marking Modified).
    double HighlightStartDate() const;
    double HighlightEndDate() const;
    // Whether a wall-clock time falls outside the highlight settings.
    bool SampleTimeInactive(double stime) const;
    // Recomputes every inactive flag from the highlight settings and clears Modified.
    void UpdateHighlighting();
    // The settings leave something out (interval not 7, or a weekday or hour off).
    bool IsHighlighted() const;
    // Highlight settings changed since the flags were last recomputed.
    bool Modified() const { return modified_; }
    void Modified(bool value) { modified_ = value && Enabled; }

    // ---- the profile record
    // Writes the record (current version) at the file's position.
    void AppendToFile(int Filenum) const;
    // Reads a record into this newly created profile. Error 50001 without a
    // description for a newer record, with one for a damaged record.
    void ReadFromFile(int Filenum);

private:
    friend double modHighlight::HighlightStartDate(const clsLoadshape& Loadshape);
    struct TimeCache;
    TimeCache& cache() const;
    void invalidateTimes();
    void grow(size_t n);
    double sumActive(int32_t Demand, long& added, long& present) const;
    long peakIndex() const;
    long minIndex() const;
    double dateOfStamp(double stamp) const;
    int32_t sampleNumber(double SampleTime, bool StandardTime, bool skippedToChange) const;

    std::vector<double> y_;
    std::vector<int16_t> inactive_;
    int32_t sampleRate_ = 0;
    double startTime_ = 0;
    int32_t measurementType_ = MeasurementTypeCode::EndOfInterval;
    bool observeDST_ = true;
    int32_t profileType_ = 0;
    bool selected_ = false;
    bool visible_ = true;
    bool modified_ = false;
    bool highlightDOW_[7];
    bool highlightHour_[24];
    int32_t highlightInterval_ = 7;
    mutable double highlightStart_ = 0;  // set by the start getter while 0
    double highlightEnd_ = 0;
    SourceDescriptorRef source_;
    clsTimeZoneRef timeZone_;
    clsUnitRef units_;
    mutable std::unique_ptr<TimeCache> cache_;
};
using clsLoadshapeRef = std::shared_ptr<clsLoadshape>;
