#pragma once
// Build information of the program: its name, maker and release.
namespace programinfo {
constexpr const char* Title = "Kestrabel";
constexpr const char* ProductName = "Kestrabel";
constexpr const char* FileDescription = "Load profile analysis";
constexpr const char* CompanyName = "Pendrova Vuvizavore";
constexpr const char* LegalCopyright = "Copyright (C) Pendrova Vuvizavore";
constexpr const char* LegalTrademarks = "";
constexpr const char* Comments = "";
// Release-stage flags read by the version text: no stage bit set.
constexpr int ReleaseStageFlags = 128;
// 17 May 2011.
constexpr double ReleaseDate = 40680;
}  // namespace programinfo
