#pragma once
// The limits on what one download may make, shared by every wizard: a
// profile holds at most iocommon::MaxSamples samples, checked before it
// grows; a server's text in a message is cut short. No Qt, no network.
#include <cstdint>
#include <string>
#include <string_view>

#include "app/io/IOCommon.h"

class clsLoadshape;

namespace dlbounds {

constexpr int64_t MaxSamples = iocommon::MaxSamples;
// The error number of a refused span.
constexpr long ErrTooManySamples = 6;
// The most profiles one download of utility files makes.
constexpr size_t MaxProfiles = 1000;
// The longest server text a message shows.
constexpr size_t MaxServerText = 2000;

// The samples of `rate` seconds a profile from `first` to `last` holds (days;
// either order; dates before 1900 counted on the clock), both ends included.
double SamplesBetween(double first, double last, int32_t rate);

// "The profile of <channel> would span <from> to <to> at an interval of
// <interval>: <n> samples, more than the limit of 5,000,000. Choose a
// shorter range of dates."
std::string TooManySamplesText(const std::string& channel, double from, double to, int32_t rate);

// Raises ErrTooManySamples with that text when the profile, grown to take
// samples from `first` to `last`, would hold more than MaxSamples; the
// profile's own start (when set) and samples count. Needs its sample rate.
void CheckSpan(const std::string& channel, const clsLoadshape& profile, double first, double last);

// Raises ErrTooManySamples when the file of `day` would make `count`
// profiles in all, more than MaxProfiles, saying so.
void CheckProfileCount(double day, size_t count);

// What a message calls a profile's channel: its first two titles.
std::string ChannelOf(const clsLoadshape& profile);

// A server's text for a message: at most MaxServerText characters, "..." when cut.
std::string ServerText(std::string_view text);

}  // namespace dlbounds
