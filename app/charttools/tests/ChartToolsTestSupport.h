#pragma once
// Shared helpers of the chart tools' tests: a document host that records
// progress and the popup menu, chart services over the open document, and
// profiles to work on.
#include <memory>
#include <string>
#include <vector>

#include "app/chart/modChart.h"
#include "app/document/DocumentHost.h"
#include "app/document/modMain.h"
#include "app/model/clsLoadshape.h"
#include "platform/oleaut/OleDate.h"
#include "platform/ui/Forms.h"

namespace charttest {

class TestHost : public DocumentHost {
public:
    std::string ProgressText() const override { return progressText; }
    void setProgressText(const std::string& text) override {
        progressText = text;
        progressTexts.push_back(text);
    }
    void setProgressValue(float percent) override { progressValue = percent; }
    void setProgressVisible(bool visible) override { progressVisible = visible; }
    void setStatusText(const std::string&, const std::string&) override {}
    ui::Form* ActiveView() const override { return activeView; }
    void ShowPopupMenu() override { ++popups; }
    void AutoRefreshChanged(bool) override {}

    std::string progressText;
    std::vector<std::string> progressTexts;
    float progressValue = 0;
    bool progressVisible = false;
    ui::Form* activeView = nullptr;
    int popups = 0;
};

TestHost& host();

// Hourly profile of `days` days from the start, values 10, 11, ...
inline clsLoadshapeRef makeProfile(const std::string& title, double start = oledate::DateSerial(2010, 1, 1),
                                   int days = 1, int32_t rate = 3600) {
    auto p = std::make_shared<clsLoadshape>();
    p->Title1 = title;
    p->SampleRate(rate);
    p->MeasurementType(MeasurementTypeCode::BeginningOfInterval);
    p->StartTime(start);
    const int n = days * 86400 / rate;
    for (int i = 0; i < n; ++i) p->AppendData(10 + i % 24);
    return p;
}

// A clean document and host.
inline void freshDocument() {
    modMain::ResetDocument();
    host() = TestHost();
}

}  // namespace charttest
