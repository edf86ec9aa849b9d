#pragma once
// What the first set of profile tools shares: reading a profile at a time,
// a computed series that is committed to a profile in one step, the progress
// of a run, and the missing-data alert.
#include <cstdint>
#include <string>
#include <vector>

#include "app/model/ProfileSet.h"

namespace ui {
class Form;
}

namespace tools {

// The profile's raw value at a wall-clock time: missing outside its samples,
// for a missing sample and for an inactive one.
double ValueAt(const clsLoadshape& p, double time);

// A computed time base and its values; nothing is written until Commit.
struct Series {
    double start = 0;
    int32_t rate = 0;
    int32_t measurementType = 1;
    std::vector<double> values;
    long Missing() const;
};

// A profile with the zone and daylight-saving setting of `like` on the series'
// time base, for its sample times; holds no values.
clsLoadshapeRef TimeBaseProfile(const clsLoadshape& like, double start, int32_t rate, int32_t measurementType = 1);

// Writes the series into the profile: start, rate, time-stamp convention and
// values, every point active.
void Commit(clsLoadshape& p, const Series& s);

// The missing share as the tools show it ("12.5%").
std::string MissingShareText(double share);
// Whether the alert fires: on, and the missing share at or above percent / 100.
bool MissingAlert(const Series& s, bool on, int32_t percent, std::string& shareText);


// Per-point progress: sends the whole percentage only when it changes.
class PointProgress {
public:
    PointProgress(bool on, int32_t count) : on_(on), count_(count) {}
    void Step(int32_t i);

private:
    bool on_;
    int32_t count_;
    int32_t last_ = 0;
};

// The error list of a run, shown once in the information box, which scrolls,
// prints and saves however long the list grows. Nothing for an empty list.
void ShowErrorList(const std::string& errors, const std::string& title);

// Adds the profile under its key, or without one when the key is empty or
// already taken (profiles that are not in the document yet).
void AddKeyed(ProfileSet& set, const clsLoadshapeRef& p);

// The profiles of a set as a list.
std::vector<clsLoadshapeRef> ListOf(const ProfileSet& set);

}  // namespace tools
