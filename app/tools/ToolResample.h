#pragma once
// The resample tool's computation: one profile to another sample rate, by
// combining runs of whole intervals or by straight-line interpolation.
#include <cstdint>

class clsLoadshape;

namespace toolresample {

// The title of the tool's messages.
inline constexpr const char* ErrorSource = "Resample Profile";

// Resamples the profile in place. Method: 1 minimum, 2 maximum, 3 average of
// the combined intervals. Raises numbered errors (50000 a live profile, 50001
// the same rate, 50002 rates that do not divide, 50003 no rate, 50004 fewer
// samples than one new interval) before anything is stored.
void ResampleProfile(clsLoadshape& Loadshape, int32_t SampleRate, int32_t Method);

}  // namespace toolresample
