#pragma once
// The document host of the view benchmarks: it shows nothing, as the main
// window's progress and status would cost next to nothing beside the work.
#include <string>

#include "app/document/DocumentHost.h"

namespace bench {

class QuietHost : public DocumentHost {
public:
    std::string ProgressText() const override { return text; }
    void setProgressText(const std::string& t) override { text = t; }
    void setProgressValue(float) override {}
    void setProgressVisible(bool) override {}
    void setStatusText(const std::string&, const std::string&) override {}
    ui::Form* ActiveView() const override { return nullptr; }
    void ShowPopupMenu() override {}
    void AutoRefreshChanged(bool) override {}
    std::string text;
};

}  // namespace bench
