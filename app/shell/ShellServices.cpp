/*
 * Connects the layers below to the program's settings, document and main window through three
 * adapter objects. Install hands out pointers to them and Uninstall clears these again, while
 * RegisterForms separately fills the form registries and gives the rate calculator its file
 * setting. The adapters look up settings, document and window at each call, so later changes show
 * through without a new Install. The host adapter also holds a little state of its own, the
 * progress text set while there is no main window.
 */
#include "app/shell/ShellServices.h"

#include "app/chart/modChart.h"
#include "app/charttools/ChartTools.h"
#include "app/document/DocumentHost.h"
#include "app/curtailment/Registration.h"
#include "app/download/RegisterDownload.h"
#include "app/io/RegisterIO.h"
#include "app/ratecalc/RateCalc.h"
#include "app/tools/ToolsFirstSet.h"
#include "app/tools/ToolsSecondSet.h"
#include "app/views/DayViews.h"
#include "app/views/IntervalViews.h"
#include "app/views/StatisticalViews.h"
#include "app/document/modMain.h"
#include "app/model/AnalysisSettings.h"
#include "app/model/ModelServices.h"
#include "app/shell/AppSettings.h"
#include "app/shell/frmInfoBox.h"
#include "app/shell/frmMDI.h"
#include "platform/ui/Forms.h"
#include "platform/ui/QtPrompts.h"

namespace {

class ShellModelServices final : public ModelServices {
public:
    CollectionRef Units() const override { return appSettings().Units; }
    std::string DefaultUnit() const override { return appSettings().DefaultUnit; }
    bool ShowMultiple() const override { return modMain::Document().ShowMultiple; }
};

class ShellChartServices final : public modChart::ChartServices {
public:
    ProfileSet Profiles() const override { return modMain::Document().Profiles; }
    void InfoBox(const std::string& prompt, int32_t style, const std::string& title) override {
        frmInfoBox::InfoBox(prompt, style, title);
    }
    std::unique_ptr<modChart::SetChartLabelDialog> LoadSetChartLabel() override {
        return charttools::LoadSetChartLabel();
    }
};

// The main window while it is loaded; before and after it, progress text is
// kept here and the rest has nothing to show on.
class ShellHost final : public DocumentHost {
public:
    std::string ProgressText() const override {
        if (frmMDI* m = mdi()) return m->ProgressText();
        return progressText_;
    }
    void setProgressText(const std::string& text) override {
        // Text kept while no window is loaded is not passed on to a window that loads later; from
        // then on ProgressText() reads the window's own text.
        if (frmMDI* m = mdi())
            m->setProgressText(text);
        else
            progressText_ = text;
    }
    void setProgressValue(float percent) override {
        if (frmMDI* m = mdi()) m->setProgressValue(percent);
    }
    void setProgressVisible(bool visible) override {
        if (frmMDI* m = mdi()) m->setProgressVisible(visible);
    }
    void setStatusText(const std::string& key, const std::string& text) override {
        if (frmMDI* m = mdi()) m->setStatusText(key, text);
    }
    ui::Form* ActiveView() const override {
        frmMDI* m = mdi();
        return m ? m->ActiveForm() : nullptr;
    }
    void ShowPopupMenu() override {
        if (frmMDI* m = mdi()) m->ShowPopupMenu();
    }
    void AutoRefreshChanged(bool on) override {
        if (frmMDI* m = mdi()) m->setAutoRefresh(on);
    }

private:
    // Null both without a main window and when the main window is of another type, so each caller
    // tests the result. Looking it up every time avoids holding a pointer to a window that has
    // since been unloaded.
    static frmMDI* mdi() { return dynamic_cast<frmMDI*>(ui::mainWindow()); }
    std::string progressText_;
};

// Install passes out the bare addresses of these three, so they need to live as long as the
// program.
ShellModelServices g_model;
ShellChartServices g_chart;
ShellHost g_host;
// The prompts in force before the program installed its own (a test's), put back when it ends.
ui::Prompts* g_promptsBefore = nullptr;

}  // namespace

namespace shellservices {

void Install(ui::Prompts* prompts) {
    static ui::QtPrompts qtPrompts;
    // Only prompts other than the Qt ones and the requested ones are remembered. With a test's
    // prompts in force, Install(nullptr) saves them; a second Install(nullptr) finds qtPrompts
    // installed and leaves the saved pointer alone.
    if (ui::installedPrompts() != &qtPrompts && ui::installedPrompts() != prompts)
        g_promptsBefore = ui::installedPrompts();
    ui::setPrompts(prompts ? prompts : &qtPrompts);
    setModelServices(&g_model);
    modChart::setChartServices(&g_chart);
    setDocumentHost(&g_host);
    // A function rather than a list, so the enabled profiles are gathered from the document
    // whenever the filter rules ask.
    analysisSettings().EnabledProfiles = [] { return modMain::EnabledProfiles().ToCollection(); };
}

void Uninstall() {
    ui::setPrompts(g_promptsBefore);
    // Cleared so that a later Uninstall cannot bring back prompts that may be gone by then.
    g_promptsBefore = nullptr;
    setModelServices(nullptr);
    modChart::setChartServices(nullptr);
    setDocumentHost(nullptr);
    analysisSettings().EnabledProfiles = nullptr;
}

void RegisterForms() {
    // The order of these calls does not set the order of known forms, since each registry keeps
    // its own.
    charttools::RegisterPanes();
    ioforms::RegisterImportWizards();
    views::RegisterIntervalViews();
    views::RegisterDayViews();
    views::RegisterStatisticalViews();
    ratecalc::RegisterRateCalculator();
    tools::RegisterFirstSet();
    tools::RegisterSecondSet();
    curtailment::RegisterForms();
    download::RegisterWizards();
    // A rates database the rate calculator locates becomes the setting the
    // main window writes back at the end of the run.
    ratecalc::setRateFileAccess({[] { return appSettings().RateFileInUse; },
                                 [](const std::string& path) {
                                     appSettings().RateFile = path;
                                     // The getter above reads this value, so the new path also
                                     // applies for the rest of this run.
                                     appSettings().RateFileInUse = path;
                                 }});
}

}  // namespace shellservices
