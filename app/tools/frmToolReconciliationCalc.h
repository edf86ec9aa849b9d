#pragma once
// The computation of the reconciliation tool, apart from its form: component
// profiles adjusted so that at every time they add up to a system profile,
// the residual spread in proportion to each one's share, and optionally the
// residual itself as a new profile. Everything is computed before any
// profile changes.
#include <cstdint>
#include <string>
#include <vector>

#include "app/model/ProfileSet.h"

namespace reconcile {

struct Options {
    bool saveResidual = false;
    bool zeroMissing = false;  // missing values count as absent; else any missing one makes the point missing
    bool missingDataAlert = false;
    int32_t missingDataPercent = 50;
    bool newProfiles = false;
};

struct Outcome {
    ProfileSet components;     // adjusted in place (to broadcast) or new copies (to add)
    clsLoadshapeRef residual;  // when asked for
    std::string errors;        // "<label> -- <description>" lines
};

// Reconciles the components (two or more) to the system profile. Every profile
// is read at its own sample for a time, so their sample rates may differ: each
// component is adjusted at its own time stamps.
Outcome Reconcile(const std::vector<clsLoadshapeRef>& components, const clsLoadshape& system, const Options& options);

}  // namespace reconcile
