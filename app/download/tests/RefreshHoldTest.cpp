// A refresh whose set is emptied while a request runs: the wizard holds the
// profiles it walks, writes nothing to one the set let go, and asks no more.
#include <gtest/gtest.h>

#include <QCoreApplication>

#include <chrono>
#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>

#include "app/charttools/testing/ViewTestServices.h"
#include "app/download/frmDLEnergy1st.h"
#include "app/download/frmDLMeterSmart.h"
#include "app/download/tests/DownloadTestSupport.h"
#include "app/io/tests/IOTestSupport.h"
#include "app/model/ProfileSet.h"
#include "app/model/clsLoadshape.h"
#include "app/model/clsSourceEnergy1st.h"
#include "app/model/clsSourceMeterSmart.h"
#include "platform/ui/ScriptedPrompts.h"

using dltest::at;
using testhttp::Reply;

namespace {

// Refreshes two live profiles while the set that owns them is emptied in the middle of the first
// request, once for MeterSmart and once for Energy1st. The test server holds back its answer until
// the main thread has cleared the set. Then the test checks that no second request went out, that
// the surviving profile is unchanged and that the wizard let go of the other.
constexpr const char* Secret = "s3cr3t-Pw-7731";

clsLoadshapeRef meterSmartProfile() {
    auto p = std::make_shared<clsLoadshape>();
    auto s = std::make_shared<clsSourceMeterSmart>();
    s->ID = "1001*7";
    s->Username = "ann";
    s->Password = Secret;
    s->IsRefreshable = true;
    p->Source(s);
    p->SampleRate(3600);
    p->StartTime(at(2021, 6, 9, 23));
    // Both samples are 1, unlike the 5, 6 and 7 of the reply, so a value written by the refresh
    // would show.
    for (int32_t i = 1; i <= 2; ++i) p->Data(i, DemandFlag::Raw, false, 1);
    return p;
}

clsLoadshapeRef energy1stProfile() {
    auto p = std::make_shared<clsLoadshape>();
    auto s = std::make_shared<clsSourceEnergy1st>();
    s->ID = 1;
    s->Username = "ann";
    s->Password = Secret;
    s->IsRefreshable = true;
    p->Source(s);
    p->SampleRate(900);
    p->StartTime(at(2021, 6, 10, 23, 30));
    for (int32_t i = 1; i <= 2; ++i) p->Data(i, DemandFlag::Raw, false, 1);
    return p;
}

struct Case {
    const char* wizard;
    const char* section;
    std::function<clsLoadshapeRef()> make;
    std::function<DownloadWizard*()> load;
    // Unload is given the wizard's own type, hence the cast back from DownloadWizard.
    std::function<void(DownloadWizard*)> unload;
    const char* reply;
};

}  // namespace

TEST(RefreshHold, ASetClearedDuringARequestLosesNothingAndCrashesNothing) {
    viewtest::freshDocument();
    iotest::installUnits();
    ui::ScriptedPrompts script;
    const Case cases[] = {
        {"MeterSmart", "MeterSmartSettings", meterSmartProfile,
         [] { return static_cast<DownloadWizard*>(ui::Load<frmDLMeterSmart>()); },
         [](DownloadWizard* w) { ui::Unload(dynamic_cast<frmDLMeterSmart*>(w)); },
         "header\r\n06/09/2021 23:00:00|5,0|6,0|7,0\r\n"},
        {"Energy1st", "Energy1stSettings", energy1stProfile,
         [] { return static_cast<DownloadWizard*>(ui::Load<frmDLEnergy1st>()); },
         [](DownloadWizard* w) { ui::Unload(dynamic_cast<frmDLEnergy1st*>(w)); },
         "x\n<br>06/10/2021 23:45:00;9;0\n<br>06/11/2021 00:00:00;10;0\n<br>"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.wizard);
        ProfileSet set;
        // Watches the first profile without keeping it alive, so that expired() can tell whether
        // anyone still holds it.
        std::weak_ptr<clsLoadshape> first;
        {
            clsLoadshapeRef p = c.make();
            first = p;
            set.Add(p);  // the set alone holds it
        }
        // Held by the test as well, so its values can still be read after the set has let it go.
        const clsLoadshapeRef second = c.make();
        set.Add(second);
        // The server answers only once this thread has emptied the set, as
        // the main window's Close would while the request runs.
        std::mutex m;
        // Declared before the service, and so destroyed after it: the handler uses the mutex, the
        // condition and the flag by reference.
        std::condition_variable cv;
        bool cleared = false;
        dltest::Service service(c.section, [&](const testhttp::Request&) {
            // Queued to the main thread, which is inside RefreshData at that moment. The clearing
            // can run only because the refresh handles events while it waits for the reply.
            QMetaObject::invokeMethod(
                QCoreApplication::instance(),
                [&] {
                    set.Clear();
                    std::lock_guard<std::mutex> lock(m);
                    cleared = true;
                    cv.notify_all();
                },
                Qt::QueuedConnection);
            std::unique_lock<std::mutex> lock(m);
            // The limit of ten seconds turns a refresh that handles no events into a failed check
            // of `cleared` instead of a test that hangs.
            cv.wait_for(lock, std::chrono::seconds(10), [&] { return cleared; });
            return Reply{200, c.reply};
        });
        DownloadWizard* w = c.load();
        w->RefreshData(set, 0, 0);
        EXPECT_TRUE(cleared);
        // Both profiles are live, so a refresh that went on after the clearing would have made two
        // requests.
        EXPECT_EQ(service.server.targets().size(), 1u);     // nothing asked for a profile let go
        EXPECT_EQ(second->RawValues(), (std::vector<double>{1, 1}));  // nothing written to it
        // Checked before the wizard is unloaded: its hold has to end with RefreshData, not with
        // the form.
        EXPECT_TRUE(first.expired());                       // and nothing kept once done
        c.unload(w);
    }
}
