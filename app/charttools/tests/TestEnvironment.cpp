// Installs the document host and the chart services once for the chart
// tools' tests, as the program's start-up does.
#include <gtest/gtest.h>

#include "app/charttools/ChartTools.h"
#include "app/charttools/tests/ChartToolsTestSupport.h"
#include "platform/ui/Prompts.h"

namespace charttest {

TestHost& host() {
    static TestHost h;
    return h;
}

namespace {

class Services : public modChart::ChartServices {
public:
    ProfileSet Profiles() const override { return modMain::Document().Profiles; }
    void InfoBox(const std::string&, int32_t, const std::string&) override {}
    std::unique_ptr<modChart::SetChartLabelDialog> LoadSetChartLabel() override {
        return charttools::LoadSetChartLabel();
    }
};

class Environment : public ::testing::Environment {
public:
    void SetUp() override {
        setDocumentHost(&host());
        modChart::setChartServices(&services_);
        ui::setPrompts(nullptr);
    }
    void TearDown() override {
        modChart::setChartServices(nullptr);
        setDocumentHost(nullptr);
    }

private:
    Services services_;
};

const auto* const g_environment = ::testing::AddGlobalTestEnvironment(new Environment);

}  // namespace
}  // namespace charttest
