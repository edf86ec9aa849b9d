#pragma once
// The interval-data views' entry point for the program's start-up.

namespace views {

// Registers the raw view, the data editor and the energy-print view in
// formreg::Views().
void RegisterIntervalViews();

}  // namespace views
