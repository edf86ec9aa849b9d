#pragma once
// What the rate calculator offers the program's start-up and main window:
// the registration of its view, the Tools menu's rate wizard, and where the
// rates database is.
#include <functional>
#include <string>

namespace ratecalc {

// Registers frmViewRateCalc in formreg::Views().
void RegisterRateCalculator();

// The main window's Tools > Rate Wizard: runs the wizard on the rates
// database with saving on, then has an open rate calculator view read its
// tariff lists again. Errors opening the database reach the caller (run it
// behind modCommand::Run).
void RunRateWizard();

// The rates database path is the program's RateFile setting, which the main
// window keeps in memory for the run and writes back when it closes. It
// installs these two so that a file the view locates becomes that setting;
// without them the setting is read and written in the settings store.
struct RateFileAccess {
    std::function<std::string()> get;
    std::function<void(const std::string&)> set;
};
void setRateFileAccess(RateFileAccess access);
std::string RateFile();
void SetRateFile(const std::string& path);

}  // namespace ratecalc
