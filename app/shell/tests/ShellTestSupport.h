#pragma once
// Shared helpers of the shell's tests: profiles with a unit, a clean document
// and settings store, and forms that record the broadcasts they receive.
#include <QApplication>
#include <QEvent>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QPointer>
#include <filesystem>
#include <fstream>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include "app/core/modRegistry.h"
#include "app/model/AnalysisSettings.h"
#include "app/model/clsLoadshape.h"
#include "app/shell/AppSettings.h"
#include "app/shell/ShellServices.h"
#include "app/document/Protocols.h"
#include "app/document/modMain.h"
#include "platform/testing/TestHome.h"
#include "platform/ui/Forms.h"

#include <sys/stat.h>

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

inline ProfileSet collectionOf(const std::vector<std::shared_ptr<clsLoadshape>>& profiles) {
    ProfileSet c;
    for (const auto& p : profiles) c.Add(p);
    return c;
}

inline ProfileSet makeProfiles(int n) {
    ProfileSet c;
    for (int i = 0; i < n; ++i) c.Add(makeProfile("Profile " + std::to_string(i + 1)));
    return c;
}

inline std::vector<std::string> keysOf(const ProfileSet& c) {
    std::vector<std::string> out;
    for (const auto& p : c) out.push_back(p->Key);
    return out;
}

// The same profiles in the same order.
inline bool sameProfiles(const ProfileSet& a, const ProfileSet& b) {
    if (a.Count() != b.Count()) return false;
    for (long i = 1; i <= a.Count(); ++i)
        if (a.Item(i) != b.Item(i)) return false;
    return true;
}

// A download wizard of the PG&E form's name that downloads and refreshes
// nothing; a test overrides what it watches.
class IdleDownloadWizard : public ui::Form, public DownloadWizard {
public:
    IdleDownloadWizard() { setObjectName("frmDLPGE"); }
    void ShowDownload() override {}
    void Cancel() override {}
    bool Cancelled() const override { return true; }
    ProfileSet Loadshapes() const override { return {}; }
    std::string SourceName() const override { return "clsSourcePGE"; }
    std::string WizardName() const override { return "PG&E"; }
    void RefreshData(const ProfileSet&, double, double) override {}
};

// An import wizard for "*.tst" files that makes two profiles of each file.
class TestImportWizard : public ui::Form, public ImportExportWizard {
public:
    TestImportWizard() { setObjectName("frmIOCMEP"); }
    std::string ImportFilter() const override { return "Test Files (*.tst)|*.tst"; }
    std::string ExportFilter() const override { return {}; }
    void setFilenames(const CollectionRef& f) override { files_ = f; }
    CollectionRef Filenames() const override { return files_; }
    void ShowImport() override { got_ = makeProfiles(2); }
    void ShowExport() override {}
    bool Cancelled() const override { return false; }
    ProfileSet Loadshapes() const override { return got_; }
    void setLoadshapes(const ProfileSet&) override {}
    std::string WizardName() const override { return "Test"; }
    bool RefreshData(const ProfileSet&) override { return true; }

private:
    CollectionRef files_;
    ProfileSet got_;
};

// An empty document in its start state, the settings of a first start.
inline void freshDocument() {
    modMain::ResetDocument();
    appSettings() = AppSettings{};
    AnalysisSettings& a = analysisSettings();
    auto hook = std::move(a.EnabledProfiles);
    a = AnalysisSettings{};
    a.EnabledProfiles = std::move(hook);
}

inline void freshStore() { modRegistry::DeleteRegKeyTree("", ""); }

// Closes the main window without questions (the document is emptied first).
template <class Main>
void closeQuietly(QPointer<Main>& mdi) {
    if (!mdi) return;
    modMain::Document().Changed = false;
    modMain::Document().Profiles.Clear();
    ui::Unload(mdi.data());
    QApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}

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

// A form with every profile-set member that records what it was told.
class RecordingListener : public ui::Form, public ProfileSetListener {
public:
    explicit RecordingListener(const std::string& name) { setObjectName(QString::fromStdString(name)); }
    void AddProfiles(const ProfileSet& c) override { record("AddProfiles", c); }
    void RemoveProfiles(const ProfileSet& c) override { record("RemoveProfiles", c); }
    void UpdateData(const ProfileSet& c) override { record("UpdateData", c); }
    void UpdateDisplay(const ProfileSet& c) override { record("UpdateDisplay", c); }
    void UpdateSelection(const ProfileSet& c) override { record("UpdateSelection", c); }
    ProfileSet last;

private:
    void record(const char* member, const ProfileSet& c) {
        last = c;
        calls().push_back({Name(), member, c.Count()});
    }
};

// Listeners in a role: no role (a dialog, never told), a pane, a view.
using FullListener = RecordingListener;
class PaneListener : public RecordingListener, public role::Pane {
public:
    using RecordingListener::RecordingListener;
};
class ViewListener : public RecordingListener, public role::View {
public:
    using RecordingListener::RecordingListener;
};

inline RecordingListener* recorder(ui::Form* f) { return dynamic_cast<RecordingListener*>(f); }

// The graph tools pane: the profile-set members but display and selection.
class GraphToolsListener : public ui::Form,
                           public role::GraphTools,
                           public protocol::AddProfilesMember,
                           public protocol::RemoveProfilesMember,
                           public protocol::UpdateDataMember {
public:
    explicit GraphToolsListener(const std::string& name) { setObjectName(QString::fromStdString(name)); }
    void AddProfiles(const ProfileSet& c) override { calls().push_back({Name(), "AddProfiles", c.Count()}); }
    void RemoveProfiles(const ProfileSet& c) override { calls().push_back({Name(), "RemoveProfiles", c.Count()}); }
    void UpdateData(const ProfileSet& c) override { calls().push_back({Name(), "UpdateData", c.Count()}); }
    bool UpdateToolbar() override {
        ++toolbarUpdates;
        return true;
    }
    int toolbarUpdates = 0;
};

// A view that offers UpdateData only.
class DataOnlyListener : public ui::Form, public role::View, public protocol::UpdateDataMember {
public:
    explicit DataOnlyListener(const std::string& name) { setObjectName(QString::fromStdString(name)); }
    void UpdateData(const ProfileSet& c) override { calls().push_back({Name(), "UpdateData", c.Count()}); }
};

// A view with both point members; a raw view plots against another profile
// in a parametric plot and so takes no points then.
class PointListener : public ui::Form, public role::View, public PointSelectionListener {
public:
    explicit PointListener(const std::string& name, bool timeAxis = false) : timeAxis_(timeAxis) {
        setObjectName(QString::fromStdString(name));
    }
    void SelectPoints(const clsLoadshape&, int32_t s, int32_t e) override {
        calls().push_back({Name(), "SelectPoints", e - s});
    }
    bool TakesPointsInParametricPlot() const override { return !timeAxis_; }
    void UpdatePointMarker(const clsLoadshape&, int32_t n) override {
        calls().push_back({Name(), "UpdatePointMarker", n});
    }

private:
    bool timeAxis_;
};

// A view that takes point selections but shows no marker (the data editor).
class SelectPointsListener : public ui::Form, public role::View, public protocol::SelectPointsMember {
public:
    explicit SelectPointsListener(const std::string& name) { setObjectName(QString::fromStdString(name)); }
    void SelectPoints(const clsLoadshape&, int32_t s, int32_t e) override {
        calls().push_back({Name(), "SelectPoints", e - s});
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

// Programs the window starts, stood in for on a PATH of the test's own: each
// writes its name and arguments as one line into a pipe the test reads, so
// reading waits for the started program itself. PATH is restored at the end.
class StandIns {
public:
    explicit StandIns(const std::vector<std::string>& names)
        : dir_(testing_home::makeTempDir("standins")), pipe_(dir_ + "/started"),
          savedPath_(qgetenv("PATH")) {
        if (mkfifo(pipe_.c_str(), 0600) != 0) throw std::runtime_error("no pipe " + pipe_);
        for (const std::string& name : names) {
            const std::string file = dir_ + "/" + name;
            std::ofstream(file) << "#!/bin/sh\necho \"" << name << "${1:+ $*}\" > '" << pipe_ << "'\n";
            std::filesystem::permissions(file, std::filesystem::perms::owner_all);
        }
        qputenv("PATH", QByteArray::fromStdString(dir_));
    }
    ~StandIns() { qputenv("PATH", savedPath_); }
    StandIns(const StandIns&) = delete;
    StandIns& operator=(const StandIns&) = delete;
    // The line of the program started; waits until one opens the pipe. Ask only
    // when one was started.
    std::string started() const {
        std::ifstream in(pipe_);
        std::string line;
        std::getline(in, line);
        return line;
    }

private:
    std::string dir_, pipe_;
    QByteArray savedPath_;
};

}  // namespace shelltest
