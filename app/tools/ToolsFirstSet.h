#pragma once
// Registers the first set of profile tools (info, crop, profile math,
// reconciliation, forecast) in the tools registry.
namespace tools {
void RegisterFirstSet();
}
