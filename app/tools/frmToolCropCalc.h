#pragma once
// The computations of the crop tool, apart from its form: the ready-made
// picks of a start and an end, the crop of one profile and the crop of a set
// with its error list. A crop keeps inactive samples with their values and
// flags (highlighting is a display filter, not missing data).
#include <cstdint>
#include <string>

#include "app/model/ProfileSet.h"

namespace crop {

inline const char* const ErrorSource = "Crop Loadshape";
constexpr long ErrBeforeStart = 50000, ErrAfterEnd = 50001, ErrZeroLength = 50003;

// Methods 0..6; others fall back to the profile's own start or end.
double PickStartTime(const clsLoadshape& p, const ProfileSet& set, int32_t method);
double PickEndTime(const clsLoadshape& p, const ProfileSet& set, int32_t method);

// Whether the profile is live (refreshed from its source).
bool IsLive(const clsLoadshape& p);

// Crops the profile to the samples from start to end (clamped to its samples,
// both inclusive); the first kept sample's time becomes the start. The
// numbered errors leave the profile as it was.
void CropLoadshape(clsLoadshape& p, double start, double end);

// "<duration> (<n> points)" for the range on the reference profile.
std::string DateRangeText(const clsLoadshape& ref, double start, double end);

struct Outcome {
    ProfileSet changed;  // cropped in place: to broadcast
    ProfileSet added;    // new profiles: to add
    std::string errors;  // "Profile <key> -- <description>" lines
    long failed = 0;
    std::string lastError, lastSource;
    bool cancelled = false;  // the title prompt of a single new profile was cancelled
};

// Crops every profile of the set (method 0: start..end; others: the picks on
// each profile). In new-profile mode each is cropped into a copy; in place, a
// live profile is cropped into a copy too. All crops are computed first and
// then committed together, so a failure changes nothing of its profile. A
// single profile copied into a new one is named through the title prompt.
Outcome CropSet(const ProfileSet& set, int32_t method, double start, double end, bool newProfiles);

}  // namespace crop
