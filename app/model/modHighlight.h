#pragma once
// A profile's highlight window (a date window, weekdays, hours of the day)
// turned into its inactive flags. These complete clsLoadshape's highlight
// members: the window dates as the interval setting gives them, the test of
// one time, and the recomputation of the flags.
class clsLoadshape;

namespace modHighlight {

// The window: interval 8 the stored dates; 7 the profile's own dates; any
// other interval the interval that holds the stored start date; while none is
// stored the start reading stores the profile's start date first.
double HighlightStartDate(const clsLoadshape& Loadshape);
double HighlightEndDate(const clsLoadshape& Loadshape);
// Whether a wall-clock time falls outside the highlight settings (weekdays
// counted from Sunday = 1).
bool SampleTimeInactive(const clsLoadshape& Loadshape, double stime);
// Recomputes every inactive flag from the highlight settings and clears Modified.
void UpdateHighlighting(clsLoadshape& Loadshape);

}  // namespace modHighlight
