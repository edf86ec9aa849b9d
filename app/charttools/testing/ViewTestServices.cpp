/*
 * Sets up the shared test services through a global gtest environment: the document host, the
 * chart services and headless prompts. host() returns one static object, and freshDocument assigns
 * a new value to it instead of replacing it, so the pointer handed to setDocumentHost stays valid
 * from test to test.
 */
#include "app/charttools/testing/ViewTestServices.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QMdiArea>
#include <QMdiSubWindow>

#include "app/chart/modChart.h"
#include "app/charttools/ChartTools.h"
#include "app/document/modMain.h"
#include "platform/ui/Prompts.h"

namespace viewtest {

TestHost& host() {
    static TestHost h;
    return h;
}

void freshDocument() {
    modMain::ResetDocument();
    host() = TestHost();
}

namespace {

// The chart helpers see the open document; the label dialog is the real one.
class Services : public modChart::ChartServices {
public:
    ProfileSet Profiles() const override { return modMain::Document().Profiles; }
    void InfoBox(const std::string& prompt, int32_t, const std::string& title) override {
        shown.push_back(title + ": " + prompt);
    }
    std::unique_ptr<modChart::SetChartLabelDialog> LoadSetChartLabel() override {
        return charttools::LoadSetChartLabel();
    }
    std::vector<std::string> shown;
};

class Environment : public ::testing::Environment {
public:
    void SetUp() override {
        setDocumentHost(&host());
        modChart::setChartServices(&services_);
        ui::setPrompts(&ui::headlessPrompts());
    }
    void TearDown() override {
        modChart::setChartServices(nullptr);
        setDocumentHost(nullptr);
    }

private:
    Services services_;
};

// Registered during static initialisation, before main runs the tests; gtest owns and deletes the
// environment.
const auto* const g_environment = ::testing::AddGlobalTestEnvironment(new Environment);

}  // namespace

bool ActivationRefreshesTheGraphTools(QWidget* view) {
    auto* pane = ui::Load<GraphToolsPane>();
    QMdiArea area;
    area.resize(800, 600);
    area.show();
    QMdiSubWindow* sub = area.addSubWindow(view);
    sub->show();
    QApplication::processEvents();
    // Deactivated first so that the activation below is a real change; refreshes caused by showing
    // the view fall before the count.
    area.setActiveSubWindow(nullptr);
    QApplication::processEvents();
    const int before = pane->refreshes;
    area.setActiveSubWindow(sub);
    QApplication::processEvents();
    const bool refreshed = pane->refreshes > before;
    // Takes the view back out, or the area would delete it on destruction.
    sub->setWidget(nullptr);
    ui::Unload(pane);
    return refreshed;
}

}  // namespace viewtest
