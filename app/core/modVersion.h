#pragma once
// The program's version text and the comparison of version texts.
//
// A version text is major.minor, then nothing, ".revision", a stage letter and
// the revision ("5.4b3"), or ".revision" and a stage letter at the end ("5.4.5b").
// Major and minor are whole numbers of any length ("5.10" is newer than "5.9").
// Stage letters, earliest first: d, a, b, f; a text without one is a release.
#include <string>

namespace modVersion {

constexpr int Major = 5;
constexpr int Minor = 4;
constexpr int Revision = 5;

// "5.4.5"; the revision is left out when it is 0.
std::string GetVersionText();
// True when `version` is newer than `current`. With finalOnly set, a version
// with a stage letter is never newer. Error 13 when a text does not begin with
// a number or has no number after its first separator.
bool IsNewerVersion(const std::string& version, const std::string& current, bool finalOnly = false);

}  // namespace modVersion
