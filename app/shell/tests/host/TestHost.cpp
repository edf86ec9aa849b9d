// The program as the hand-off tests run it in processes of their own: the
// real start-up, with prompts that take their default answers and each
// start-up step appended to the file named by KESTRABEL_TEST_LOG.
//
// With KESTRABEL_TEST_EXIT_DURING_DOWNLOAD set to a profile server's address,
// the host then acts as a user would: File > Download > PG&E, one class over
// three days, Download, and once the first request is out File > Exit, when
// the main window can be reached ("exit" in the log; "blocked" when not).
#include <QAction>
#include <QApplication>
#include <QEvent>
#include <QLabel>
#include <QListWidget>
#include <QPointer>
#include <QPushButton>
#include <QTimer>
#include <cstdlib>
#include <fstream>
#include <string>
#include <vector>

#include "app/core/modRegistry.h"
#include "app/download/DailyFetch.h"
#include "app/download/frmDLPGE.h"
#include "app/download/frmWizardPicker.h"
#include "app/shell/Startup.h"
#include "app/shell/frmMDI.h"
#include "platform/oleaut/OleDate.h"
#include "platform/ui/Forms.h"
#include "platform/ui/Prompts.h"

namespace {

std::string g_logPath;

void logLine(const std::string& step) {
    if (g_logPath.empty()) return;
    std::ofstream out(g_logPath, std::ios::app);
    out << step << "\n";
}

class ExitDuringDownload : public QObject {
public:
    explicit ExitDuringDownload(std::string serviceUrl) : serviceUrl_(std::move(serviceUrl)) {}

    void start() {
        modRegistry::SaveRegSetting("", dailyfetch::Section, "ServiceURL", Variant(serviceUrl_));
        qApp->installEventFilter(this);
        auto* mdi = dynamic_cast<frmMDI*>(ui::FindForm("frmMDI"));
        if (mdi) mdi->findChild<QAction*>("mnuFileDownload")->trigger();
    }

protected:
    bool eventFilter(QObject* o, QEvent* e) override {
        if (e->type() != QEvent::Show) return false;
        if (auto* picker = qobject_cast<frmWizardPicker*>(o)) {
            QTimer::singleShot(0, picker, [picker] {
                for (int i = 0; i < picker->listWizards->count(); ++i) {
                    picker->listWizards->setCurrentRow(i);
                    if (picker->SelectedWizard() == "frmDLPGE") break;
                }
                picker->cmdOK->click();
            });
        } else if (auto* pge = qobject_cast<frmDLPGE*>(o)) {
            if (++pgeShows_ == 1)
                QTimer::singleShot(0, pge, [pge] {
                    pge->cmdNext->click();
                    pge->CheckClasses({"A1"});
                    pge->cmdNext->click();
                    pge->fraDownloadDates->setDateRangeMethod(4);
                    pge->fraDownloadDates->setPickerStart(oledate::DateSerial(2005, 1, 10));
                    pge->fraDownloadDates->setPickerEnd(oledate::DateSerial(2005, 1, 12));
                    pge->cmdNext->click();
                });
            else
                watch(pge);
        }
        return false;
    }

private:
    // Until the request is out; then Exit as the user would pick it.
    void watch(frmDLPGE* pge) {
        auto* timer = new QTimer(pge);
        timer->setInterval(20);
        QPointer<frmDLPGE> w(pge);
        connect(timer, &QTimer::timeout, this, [timer, w] {
            if (!w || w->lblStatus->text() != "Request sent") return;
            timer->stop();
            if (QApplication::activeModalWidget()) {
                logLine("blocked");
                return;
            }
            auto* mdi = dynamic_cast<frmMDI*>(ui::FindForm("frmMDI"));
            QAction* exit = mdi ? mdi->findChild<QAction*>("mnuFileExit") : nullptr;
            if (!exit || !exit->isEnabled()) {
                logLine("blocked");
                return;
            }
            logLine("exit");
            exit->trigger();
        });
        timer->start();
    }

    std::string serviceUrl_;
    int pgeShows_ = 0;
};

}  // namespace

int main(int argc, char** argv) {
    QApplication app(argc, argv);
    const char* log = std::getenv("KESTRABEL_TEST_LOG");
    g_logPath = log ? log : "";
    const char* exitDuring = std::getenv("KESTRABEL_TEST_EXIT_DURING_DOWNLOAD");
    ExitDuringDownload driver(exitDuring ? exitDuring : "");
    modMain::StartOptions options;
    options.prompts = &ui::headlessPrompts();
    options.observer = [exitDuring, &driver](const std::string& step) {
        logLine(step);
        if (step == "ready" && exitDuring) QTimer::singleShot(0, &driver, [&driver] { driver.start(); });
    };
    std::vector<std::string> args;
    for (int i = 1; i < argc; ++i) args.emplace_back(argv[i]);
    return modMain::Run(args, options);
}
