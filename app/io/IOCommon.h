#pragma once
// What the file readers share: the program's title, numbers as the fixed
// formats write them, progress reporting, problem lists, and storing values by
// time into a profile (new or open).
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "app/model/clsLoadshape.h"

namespace iocommon {

// The program's title as the message boxes and the document header use it.
std::string ProgramTitle();

// A number as the fixed formats write it, whatever the user's region: blanks
// around it, a sign, digits with "." as the decimal sign, an exponent. False
// (value unchanged) for anything else, the empty text included.
bool ParseFixedNumber(std::string_view text, double& value);
// A whole number of that form within the 32-bit range.
bool ParseFixedInteger(std::string_view text, int32_t& value);
// Blanks (spaces and tabs) removed at both ends.
std::string_view Trim(std::string_view text);

// Where a reader reports its progress; the forms route it to the main window.
class Progress {
public:
    virtual ~Progress() = default;
    virtual void Text(const std::string& text) = 0;
    virtual void Value(float percent) = 0;
};

// The problems met in one file, shown together once the file is read.
class Problems {
public:
    // Lines kept for the message; the rest are counted.
    static constexpr size_t Shown = 10;
    void Add(std::string problem);
    bool Empty() const { return count_ == 0; }
    size_t Count() const { return count_; }
    const std::vector<std::string>& Kept() const { return kept_; }
    // "<heading>" then one line per problem kept, and how many more there were.
    std::string Message(const std::string& heading) const;

private:
    std::vector<std::string> kept_;
    size_t count_ = 0;
};

// The most samples a reader lets a profile grow to: a time further out is an
// error in the file, not data (a century and a half of 15-minute samples).
constexpr int64_t MaxSamples = 5'000'000;

// Stores values at consecutive samples from the sample that `time` falls on
// (raw units), growing the profile at either end as needed. The profile must
// have its start time and sample rate. False when the time gives no sample.
bool StoreValues(clsLoadshape& profile, double time, const double* values, size_t count);

// Why an open profile cannot take data of this sample rate, unit and zone
// ("" when it can).
std::string AppendConflict(const clsLoadshape& target, int32_t sampleRate, const clsUnitRef& unit,
                           const clsTimeZoneRef& zone);

}  // namespace iocommon
