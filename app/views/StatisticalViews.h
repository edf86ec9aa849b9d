#pragma once
// The statistical and comparison views' entry point for the program's start-up.

namespace views {
// Registers the aggregate, comparison, coincident peak and percentile views.
void RegisterStatisticalViews();
}  // namespace views
