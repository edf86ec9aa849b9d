// The rate calculator's entry points for the program's start-up and main window.
#include "app/core/modRegistry.h"
#include "app/document/FormRegistry.h"
#include "app/ratecalc/RateCalc.h"
#include "app/ratecalc/frmRateWizard.h"
#include "app/ratecalc/frmViewRateCalc.h"
#include "app/tariff/TariffSettings.h"

namespace ratecalc {

namespace {
// Registers the calculator view's factory, runs the wizard modally and then rebuilds an open
// calculator view, and reads or stores the path of the rates file. The accessor pair kept here is
// shared by these functions; a missing getter or setter falls back on its own to the program's
// settings.
RateFileAccess& access() {
    static RateFileAccess a;
    return a;
}
}  // namespace

void RegisterRateCalculator() {
    formreg::Views().Register("frmViewRateCalc", [] { return static_cast<ui::Form*>(ui::Load<frmViewRateCalc>()); });
}

void RunRateWizard() {
    {
        auto* w = ui::Load<frmRateWizard>();
        // Its destructor unloads the form even when ShowRateWizard throws; the exception then also
        // skips the rebuild below.
        struct Unload {
            frmRateWizard* w;
            ~Unload() { ui::Unload(w); }
        } unload{w};
        w->ShowRateWizard(RateFile(), true);
    }
    if (auto* view = dynamic_cast<frmViewRateCalc*>(ui::FindForm("frmViewRateCalc"))) view->RebuildAfterWizard();
}

void setRateFileAccess(RateFileAccess a) { access() = std::move(a); }

std::string RateFile() { return access().get ? access().get() : tariffsettings::RateFile(); }

void SetRateFile(const std::string& path) {
    if (access().set)
        access().set(path);
    else
        modRegistry::SaveRegSetting("", "Settings", "RateFile", Variant(path));
}

}  // namespace ratecalc
