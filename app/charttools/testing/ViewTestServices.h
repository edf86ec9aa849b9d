#pragma once
// Test support for the forms above the document layer (chart tools, views,
// tools, wizards): the services the program's start-up installs, with a
// document host that records what it was told. Link ViewTestServices.cpp
// (and app/model/testing/InstallModelServices.cpp) into the test program;
// it installs them once for all its tests.
#include <functional>
#include <string>
#include <vector>

#include "app/document/DocumentHost.h"
#include "app/document/Protocols.h"
#include "platform/ui/Forms.h"

class QWidget;

namespace viewtest {

class TestHost : public DocumentHost {
public:
    std::string ProgressText() const override { return progressText; }
    void setProgressText(const std::string& text) override {
        progressText = text;
        progressTexts.push_back(text);
    }
    void setProgressValue(float percent) override {
        progressValues.push_back(percent);
        if (onProgressValue) onProgressValue(percent);
    }
    void setProgressVisible(bool visible) override { progressVisible = visible; }
    void setStatusText(const std::string& key, const std::string& text) override {
        statusTexts.push_back(key + "=" + text);
    }
    ui::Form* ActiveView() const override { return activeView; }
    void ShowPopupMenu() override { ++popups; }
    void AutoRefreshChanged(bool on) override { autoRefresh = on; }

    std::string progressText;
    std::vector<std::string> progressTexts;
    std::vector<std::string> statusTexts;
    std::vector<float> progressValues;  // every value set, in order
    std::function<void(float)> onProgressValue;  // told each value as it is set
    bool progressVisible = false;
    bool autoRefresh = false;
    ui::Form* activeView = nullptr;
    int popups = 0;
};

// A graph-tools pane that counts the refreshes it is asked for.
struct GraphToolsPane : ui::Form, role::GraphTools {
    bool UpdateToolbar() override {
        ++refreshes;
        return true;
    }
    int refreshes = 0;
};

// Whether a view, shown in a view area, asks the graph-tools pane to refresh
// when it becomes the active sub-window (the view stays loaded).
bool ActivationRefreshesTheGraphTools(QWidget* view);

// The host installed for the test program.
TestHost& host();

// An empty document and a fresh host.
void freshDocument();

}  // namespace viewtest
