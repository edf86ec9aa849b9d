#pragma once
// Registers the first set of profile tools (info, crop, profile math,
// reconciliation) in the tools registry.
namespace tools {
void RegisterFirstSet();
}
