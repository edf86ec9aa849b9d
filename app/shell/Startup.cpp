#include "app/shell/Startup.h"

#include <QApplication>
#include <QPointer>
#include <QThread>
#include <cstdlib>
#include <filesystem>
#include <iostream>

#include "app/core/modCommand.h"
#include "app/core/modFile.h"
#include "app/core/modRegistry.h"
#include "app/core/modString.h"
#include "app/core/modVersion.h"
#include "app/shell/AppSettings.h"
#include "app/core/ProgramInfo.h"
#include "app/shell/SettingsCommand.h"
#include "app/shell/ShellServices.h"
#include "app/shell/SingleInstance.h"
#include "app/shell/frmMDI.h"
#include "app/shell/frmSoftwareUpdate.h"
#include "app/shell/frmSplash.h"
#include "app/document/modMain.h"
#include "platform/registry/Registry.h"
#include "platform/storage/TempFiles.h"
#include "platform/ui/Prompts.h"

namespace {

// The observer of this run's start-up steps (StartOptions).
std::function<void(const std::string&)> g_observer;

void tell(const std::string& step) {
    if (g_observer) g_observer(step);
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
    // Back from the task bar as it was: a maximised window stays maximised.
    if (mdi->windowState() & Qt::WindowMinimized)
        mdi->QWidget::setWindowState(mdi->windowState() & ~Qt::WindowMinimized);
    mdi->show();
    mdi->raise();
    mdi->activateWindow();
}

}  // namespace

std::string modMain::HandleRequest(const std::string& request) {
    auto* mdi = dynamic_cast<frmMDI*>(ui::FindForm("frmMDI"));
    if (!mdi) return "ERROR";
    activate(mdi);
    if (request.rfind("OPEN ", 0) == 0) {
        // During a download or a refresh the file is opened once it ends: the
        // second start is answered now, having handed it over.
        std::string path = request.substr(5);
        mdi->HandOffFile(path, [path] { tell("opened " + path); });
    }
    return "DONE";
}

namespace {

// The settings store's notices (a damaged file moved aside) go to the user; a
// notice met off the GUI thread is shown from the event loop.
void storeNotice(const std::string& text) {
    auto show = [text] { ui::prompts().MsgBox(text, ui::mb::OKOnly | ui::mb::Exclamation); };
    if (QThread::currentThread() == qApp->thread())
        show();
    else
        QMetaObject::invokeMethod(qApp, show, Qt::QueuedConnection);
}

const char* const kHelp =
    "Usage: kestrabel [FILE]\n"
    "       kestrabel --settings list [KEY]\n"
    "       kestrabel --settings get KEY NAME\n"
    "       kestrabel --settings set KEY NAME VALUE\n"
    "Analyses electric-energy interval data.\n"
    "\n"
    "Opens FILE, or else the last document when the program is set to. When\n"
    "Kestrabel already runs, FILE is opened there and its window comes forward.\n"
    "\n"
    "--settings lists, shows or sets values of the program's settings: KEY is a\n"
    "section such as Settings, NAME a value of it (kestrabel --settings set\n"
    "Settings WebsiteAddress https://www.example.com).\n"
    "\n"
    "Options:\n"
    "  --help     show this help and exit\n"
    "  --version  show the version and exit\n";

}  // namespace

namespace modMain {

int Main(int argc, char** argv) {
    // Answered before any window-system connection and instance check, so
    // they work on a console without a display; the settings command also
    // leaves a running instance alone.
    if (argc == 2 && std::string(argv[1]) == "--help") {
        std::cout << kHelp;
        return 0;
    }
    if (argc == 2 && std::string(argv[1]) == "--version") {
        std::cout << programinfo::ProductName << " " << modVersion::GetVersionText() << "\n";
        return 0;
    }
    if (argc >= 2 && std::string(argv[1]) == "--settings")
        return settingscommand::Run(std::vector<std::string>(argv + 2, argv + argc), std::cout, std::cerr);
    QApplication app(argc, argv);
    QApplication::setApplicationName(programinfo::ProductName);
    std::vector<std::string> args;
    const QStringList arguments = QApplication::arguments();
    for (int i = 1; i < arguments.size(); ++i) args.push_back(arguments[i].toStdString());
    return Run(args);
}

int Run(const std::vector<std::string>& args, const StartOptions& options) {
    ui::setApplicationTitle(title());
    shellservices::Install(options.prompts);
    shellservices::RegisterForms();
    g_observer = options.observer;
    reg::SetNoticeHandler(storeNotice);
    struct Unhook {
        ~Unhook() {
            reg::SetNoticeHandler(nullptr);
            g_observer = nullptr;
        }
    } unhook;

    try {
        modRegistry::MigrateOldSettings(title(), false);
        const bool allowMultiple = appsettings::ParseBool(
            modRegistry::GetRegSetting(title(), "Settings", "AllowMultipleInstances", "False"), false);

        std::string commandLine;
        for (size_t i = 0; i < args.size(); ++i) {
            if (i > 0) commandLine += ' ';
            commandLine += args[i];
        }
        const std::string path = absolutePath(modString::StripChars(commandLine, "\""));

        singleinstance::Server server(HandleRequest);
        const bool otherRuns = !server.Listen();

        if (otherRuns && (!allowMultiple || !commandLine.empty())) {
            // An instance that took the request but is still at it (the open
            // may ask the user things) has been reached: nothing to say.
            std::string reply;
            if (!commandLine.empty()) {
                if (!singleinstance::Send("OPEN " + path, reply) || reply == "ERROR")
                    ui::prompts().MsgBox(title() + " did not respond to the request to open the file.");
            } else if (!singleinstance::Send("ACTIVATE", reply) || reply == "ERROR") {
                ui::prompts().MsgBox("Could not activate the previous instance of " + title() + ".");
            }
            return 0;
        }

        auto* splash = ui::Load<frmSplash>();
        auto* mdi = ui::Load<frmMDI>();
        QPointer<frmMDI> mdiGuard(mdi);
        // What saves killed midway left; another running copy's saves stay.
        for (const std::string& folder : mdi->SaveFolders()) tempfiles::RemoveStaleOfAnyName(folder);
        // Unloading the main window ends the program, whichever way it goes
        // (close box, File > Exit, an update being downloaded).
        QObject::connect(mdi, &QObject::destroyed, qApp, [] { QCoreApplication::quit(); });
        ui::Unload(splash);
        // Showing places the window once more, now that its frame is known;
        // that must not undo the maximised state it was restored to.
        const Qt::WindowStates restored = mdi->windowState();
        mdi->show();
        if (mdi->windowState() != restored) mdi->QWidget::setWindowState(restored);

        if (!commandLine.empty()) {
            mdi->HandOffFile(path, [path] { tell("opened " + path); });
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
        if (!mdiGuard || !mdiGuard->IsLoaded()) return 0;
        // The update check runs beside the window; choosing to download the
        // new version ends the program.
        if (appSettings().AutoUpdate && !appSettings().UpdateAddress.empty())
            frmSoftwareUpdate::Start(appSettings().UpdateAddress, appSettings().FinalOnly, false, [mdiGuard](bool chosen) {
                if (chosen && mdiGuard) ui::Unload(mdiGuard.data());
            });
        tell("ready");
        return QApplication::exec();
    } catch (const RuntimeError& e) {
        ui::prompts().MsgBox(modCommand::ErrorText(e.Number(), e.Description()), ui::mb::OKOnly | ui::mb::Critical,
                             "Runtime Error!");
    } catch (const std::exception& e) {
        ui::prompts().MsgBox(modCommand::ErrorText(vberr::InvalidCall, e.what()), ui::mb::OKOnly | ui::mb::Critical,
                             "Runtime Error!");
    }
    return QApplication::topLevelWidgets().isEmpty() ? 1 : QApplication::exec();
}

}  // namespace modMain
