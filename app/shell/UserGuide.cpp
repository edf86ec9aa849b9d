#include "app/shell/UserGuide.h"

#include <QPointer>
#include <QTextBrowser>
#include <QUrl>
#include <filesystem>

#include "app/core/modAppPaths.h"

namespace userguide {

std::string GuideFileFor(const std::string& programFolder) {
    const std::string shared = modAppPaths::SharedFolderFor(programFolder);
    if (shared.empty()) return "";
    const std::string file = shared + "/help/USER-GUIDE.md";
    std::error_code ec;
    return std::filesystem::is_regular_file(file, ec) ? file : "";
}

bool Show(QWidget* owner) {
    const std::string file = GuideFileFor(modAppPaths::ProgramFolder());
    if (file.empty()) return false;
    // One window for the guide; a second request brings it forward.
    static QPointer<QTextBrowser> viewer;
    if (!viewer) {
        viewer = new QTextBrowser(owner);
        viewer->setObjectName("UserGuide");
        viewer->setWindowFlag(Qt::Window);
        viewer->setAttribute(Qt::WA_DeleteOnClose);
        viewer->setWindowTitle("Kestrabel User Guide");
        viewer->document()->setDocumentMargin(12);
        // The pictures are named relative to the guide; the suffix makes it read as Markdown.
        viewer->setSource(QUrl::fromLocalFile(QString::fromStdString(file)));
        viewer->resize(960, 760);
    }
    viewer->show();
    viewer->raise();
    viewer->activateWindow();
    return true;
}

}  // namespace userguide
