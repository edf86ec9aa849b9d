#include "app/shell/Startup.h"

#include <QApplication>
#include <QPointer>
#include <cstdlib>
#include <filesystem>
#include <fstream>

#include "app/core/modFile.h"
#include "app/core/modRegistry.h"
#include "app/core/modString.h"
#include "app/shell/AppSettings.h"
#include "app/shell/ProgramInfo.h"
#include "app/shell/ShellServices.h"
#include "app/shell/SingleInstance.h"
#include "app/shell/frmMDI.h"
#include "app/shell/frmSoftwareUpdate.h"
#include "app/shell/frmSplash.h"
#include "app/document/modMain.h"
#include "platform/ui/Prompts.h"
#include "platform/ui/QtPrompts.h"

namespace {

// Tests follow what a running instance was handed through this file.
void testLog(const std::string& line) {
    if (const char* path = std::getenv("KESTRABEL_TEST_LOG"); path && *path) {
        std::ofstream out(path, std::ios::app);
        out << line << "\n";
    }
}

std::string title() { return programinfo::Title; }

// The path as the running instance must see it: absolute, from this start's folder.
std::string absolutePath(const std::string& path) {
    if (path.empty()) return path;
    std::error_code ec;
    auto abs = std::filesystem::absolute(path, ec);
    return ec ? path : abs.lexically_normal().string();
}

void activate(frmMDI* mdi) {
    if (!mdi) return;
    if (mdi->WindowState() == ui::winstate::Minimized) mdi->setWindowState(ui::winstate::Normal);
    mdi->show();
    mdi->raise();
    mdi->activateWindow();
}

std::string handleRequest(const std::string& request) {
    auto* mdi = dynamic_cast<frmMDI*>(ui::FindForm("frmMDI"));
    if (!mdi) return "ERROR";
    activate(mdi);
    if (request.rfind("OPEN ", 0) == 0) {
        std::string path = request.substr(5);
        mdi->HandOffFile(path);
        testLog("opened " + path);
    }
    return "DONE";
}

}  // namespace

namespace modMain {

int Main(int argc, char** argv) {
    QApplication app(argc, argv);
    QApplication::setApplicationName(programinfo::ProductName);
    ui::setApplicationTitle(title());
    // Tests that drive the program as a process run it without dialogs.
    shellservices::Install();
    if (std::getenv("KESTRABEL_NO_DIALOGS")) ui::setPrompts(nullptr);

    try {
        modRegistry::MigrateOldSettings(title(), false);
        const bool allowMultiple = appsettings::ParseBool(
            modRegistry::GetRegSetting(title(), "Settings", "AllowMultipleInstances", "False"), false);

        std::string commandLine;
        const QStringList args = QApplication::arguments();
        for (int i = 1; i < args.size(); ++i) {
            if (i > 1) commandLine += ' ';
            commandLine += args[i].toStdString();
        }
        const std::string path = absolutePath(modString::StripChars(commandLine, "\""));

        singleinstance::Server server(handleRequest);
        const bool otherRuns = !server.Listen();

        if (otherRuns && (!allowMultiple || !commandLine.empty())) {
            std::string reply;
            if (!commandLine.empty()) {
                if (!singleinstance::Send("OPEN " + path, reply) || reply != "DONE")
                    ui::prompts().MsgBox(title() + " did not respond to the request to open the file.");
            } else if (!singleinstance::Send("ACTIVATE", reply) || reply != "DONE") {
                ui::prompts().MsgBox("Could not activate the previous instance of " + title() + ".");
            }
            return 0;
        }

        auto* splash = ui::Load<frmSplash>();
        auto* mdi = ui::Load<frmMDI>();
        QPointer<frmMDI> mdiGuard(mdi);
        if (appSettings().AutoUpdate && !appSettings().UpdateAddress.empty()) {
            if (frmSoftwareUpdate::Run(appSettings().UpdateAddress, appSettings().FinalOnly, false)) {
                ui::Unload(mdi);
                ui::Unload(splash);
                return 0;
            }
        }
        ui::Unload(splash);
        mdi->show();

        if (!commandLine.empty()) {
            mdi->HandOffFile(path);
            testLog("opened " + path);
        } else if (!otherRuns && appSettings().RestoreData) {
            ProfileDocument& d = modMain::Document();
            if (modFile::FileExistsChecked(d.CurrentFile)) {
                auto one = std::make_shared<Collection>();
                one->Add(Variant(d.CurrentFile));
                mdi->OpenFiles(one);
            } else {
                ui::prompts().MsgBox("The file '" + d.CurrentFile + "' no longer exists.");
                d.CurrentFile = appSettings().DefaultDirectory + "/Untitled.gtl";
                mdi->UpdateWindowTitle();
            }
        }
        testLog("ready");
        if (!mdiGuard) return 0;
        return QApplication::exec();
    } catch (const RuntimeError& e) {
        ui::prompts().MsgBox("Error #" + std::to_string(e.Number()) + ":" + e.Description(),
                             ui::mb::OKOnly | ui::mb::Critical, "Runtime Error!");
    } catch (const std::exception& e) {
        ui::prompts().MsgBox(std::string("Error #5:") + e.what(), ui::mb::OKOnly | ui::mb::Critical,
                             "Runtime Error!");
    }
    return QApplication::topLevelWidgets().isEmpty() ? 1 : QApplication::exec();
}

}  // namespace modMain
