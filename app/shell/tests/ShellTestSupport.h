#pragma once
// Shared helpers of the shell's tests: profiles with a unit, a clean document
// and settings store, and forms that record the broadcasts they receive.
#include <QMdiArea>
#include <QMdiSubWindow>
#include <memory>
#include <string>
#include <vector>

#include "app/core/modRegistry.h"
#include "app/model/AnalysisSettings.h"
#include "app/model/clsLoadshape.h"
#include "app/shell/AppSettings.h"
#include "app/shell/Protocols.h"
#include "app/shell/modMain.h"
#include "platform/ui/Forms.h"

namespace shelltest {

inline clsUnitRef kW() {
    static clsUnitRef u = [] {
        auto unit = std::make_shared<clsUnit>();
        unit->Name = "kW";
        unit->DemandUnit = "kW";
        unit->ConsumptionUnit = "kWh";
        unit->IsDemand = true;
        unit->DemandSampleRate = 3600;
        unit->UnitArray->Add(Variant("kW"));
        return unit;
    }();
    return u;
}

inline clsUnitRef namedUnit(const std::string& name) {
    auto unit = std::make_shared<clsUnit>();
    unit->Name = name;
    unit->UnitArray->Add(Variant(name));
    return unit;
}

inline std::shared_ptr<clsLoadshape> makeProfile(const std::string& title = "P", clsUnitRef unit = kW()) {
    auto p = std::make_shared<clsLoadshape>();
    p->Title1 = title;
    p->Units(unit);
    p->SampleRate(3600);
    p->StartTime(40179);  // 1 January 2010
    for (int i = 0; i < 24; ++i) p->AppendData(10 + i);
    return p;
}

inline CollectionRef collectionOf(const std::vector<std::shared_ptr<clsLoadshape>>& profiles) {
    auto c = std::make_shared<Collection>();
    for (const auto& p : profiles) c->Add(Variant(p));
    return c;
}

inline CollectionRef makeProfiles(int n) {
    auto c = std::make_shared<Collection>();
    for (int i = 0; i < n; ++i) c->Add(Variant(makeProfile("Profile " + std::to_string(i + 1))));
    return c;
}

inline std::vector<std::string> keysOf(const CollectionRef& c) {
    std::vector<std::string> out;
    for (const auto& e : *c) out.push_back(e.value.As<clsLoadshape>()->Key);
    return out;
}

// An empty document in its start state, the settings of a first start.
inline void freshDocument() {
    modMain::ResetDocument();
    appSettings() = AppSettings{};
    AnalysisSettings& a = analysisSettings();
    a.FilterRules = std::make_shared<Collection>();
    a.FilterMatch = true;
    a.FilterMethod = 0;
    a.FilterLimit = false;
    a.FilterLimitValue = 25;
    a.FilterLimitMethod = 0;
    a.VisibleProperties = std::make_shared<Collection>();
    for (int32_t id : {1, 2, 4, 8}) a.VisibleProperties->Add(Variant(id));
}

inline void freshStore() { modRegistry::DeleteRegKeyTree("", ""); }

// What one form was told.
struct Call {
    std::string form;
    std::string member;
    long count;
};

inline std::vector<Call>& calls() {
    static std::vector<Call> c;
    return c;
}

// A form with every profile-set member.
class FullListener : public ui::Form, public ProfileSetListener {
public:
    explicit FullListener(const std::string& name) { setObjectName(QString::fromStdString(name)); }
    void AddProfiles(const CollectionRef& c) override { record("AddProfiles", c); }
    void RemoveProfiles(const CollectionRef& c) override { record("RemoveProfiles", c); }
    void UpdateData(const CollectionRef& c) override { record("UpdateData", c); }
    void UpdateDisplay(const CollectionRef& c) override { record("UpdateDisplay", c); }
    void UpdateSelection(const CollectionRef& c) override { record("UpdateSelection", c); }
    CollectionRef last;

private:
    void record(const char* member, const CollectionRef& c) {
        last = c;
        calls().push_back({Name(), member, c ? c->Count() : -1});
    }
};

// A form that offers UpdateData only.
class DataOnlyListener : public ui::Form, public protocol::UpdateDataMember {
public:
    explicit DataOnlyListener(const std::string& name) { setObjectName(QString::fromStdString(name)); }
    void UpdateData(const CollectionRef& c) override { calls().push_back({Name(), "UpdateData", c ? c->Count() : -1}); }
};

// A view with both point members.
class PointListener : public ui::Form, public PointSelectionListener {
public:
    explicit PointListener(const std::string& name) { setObjectName(QString::fromStdString(name)); }
    void SelectPoints(const clsLoadshape&, int32_t s, int32_t e) override {
        calls().push_back({Name(), "SelectPoints", e - s});
    }
    void UpdatePointMarker(const clsLoadshape&, int32_t n) override {
        calls().push_back({Name(), "UpdatePointMarker", n});
    }
};

// Views live in an MDI area of their own in the tests that need no main window.
inline QMdiArea& testArea() {
    static QMdiArea* area = new QMdiArea;
    return *area;
}

template <class F>
F* asView(F* form) {
    testArea().addSubWindow(form);
    return form;
}

inline void unloadAll(const std::vector<ui::Form*>& forms) {
    for (ui::Form* f : forms) ui::Unload(f);
}

}  // namespace shelltest
