#pragma once
// Shared helpers of the file wizards' tests: a document host that records the
// progress display, profiles with units, files in the test home.
#include <gtest/gtest.h>

#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "app/document/DocumentHost.h"
#include "app/document/Protocols.h"
#include "app/document/modMain.h"
#include "app/model/clsLoadshape.h"
#include "app/model/clsUnit.h"
#include "app/model/ModelServices.h"
#include "platform/testing/TestHome.h"
#include "platform/testing/TestSupport.h"
#include "platform/ui/Forms.h"
#include "platform/testing/TestPaths.h"

namespace iotest {

using testsupport::at;

class RecordingHost : public DocumentHost {
public:
    std::string text;
    float value = 0;
    bool visible = false;
    std::vector<std::string> texts;
    std::vector<float> values;
    std::string ProgressText() const override { return text; }
    void setProgressText(const std::string& t) override {
        text = t;
        texts.push_back(t);
    }
    void setProgressValue(float v) override {
        value = v;
        values.push_back(v);
    }
    void setProgressVisible(bool v) override { visible = v; }
    void setStatusText(const std::string&, const std::string&) override {}
    ui::Form* ActiveView() const override { return nullptr; }
    void ShowPopupMenu() override {}
    void AutoRefreshChanged(bool) override {}
};

// Installs a recording host for one test.
struct HostGuard {
    RecordingHost host;
    HostGuard() { setDocumentHost(&host); }
    ~HostGuard() { setDocumentHost(nullptr); }
};

// A view that records the profiles of every UpdateData it hears.
class DataListener : public ui::Form, public role::View, public protocol::UpdateDataMember {
public:
    DataListener() { setObjectName("DataListener"); }
    std::vector<ProfileSet> updates;
    void UpdateData(const ProfileSet& c) override { updates.push_back(c); }
};

inline clsUnitRef unit(const std::string& name, const std::string& alias = {}) {
    auto u = std::make_shared<clsUnit>();
    u->Name = name;
    u->DemandUnit = name;
    u->ConsumptionUnit = name + "h";
    u->UnitArray->Add(Variant(name));
    if (!alias.empty()) u->UnitArray->Add(Variant(alias));
    return u;
}

// A unit list for the readers' lookups: "None" first, as the program's is.
inline void installUnits() {
    auto list = std::make_shared<Collection>();
    for (auto u : {unit("None"), unit("kW"), unit("kWh"), unit("KVARH"), unit("CCF"), unit("Btu/hr"),
                   unit("Therms/hr"), unit("#"), unit("%"), unit("\xC2\xB0" "F")})
        list->Add(Variant(std::static_pointer_cast<Object>(u)));
    modelServices().SetUnits(list);
}

inline std::string writeFile(const std::string& folder, const std::string& name, const std::string& bytes) {
    std::string path = folder + "/" + name;
    std::ofstream(path, std::ios::binary) << bytes;
    return path;
}

inline std::string fixture(const std::string& name) { return std::string(KB_TEST_FIXTURES) + "/" + name; }

}  // namespace iotest
