#pragma once
// The day and week shape views' entry point for the program's start-up.
namespace views {
// Registers the calendar, day profiles, day overlay and week views in formreg::Views().
void RegisterDayViews();
}  // namespace views
