#pragma once
// What the document asks of the window that frames it: progress and status,
// the active view, the popup menu and the refresh timer. The shell installs
// its host once at start-up; the document layer never sees the main window.
#include <string>

class QWidget;
namespace ui {
class Form;
}

class DocumentHost {
public:
    virtual ~DocumentHost() = default;
    virtual std::string ProgressText() const = 0;
    virtual void setProgressText(const std::string& text) = 0;
    virtual void setProgressValue(float percent) = 0;
    virtual void setProgressVisible(bool visible) = 0;
    // Panels by key ("TIME", "VALUE", "INFO" …).
    virtual void setStatusText(const std::string& PanelKey, const std::string& text) = 0;
    // The active view; null when none is.
    virtual ui::Form* ActiveView() const = 0;
    // Shows the popup menu for the control last right-clicked.
    virtual void ShowPopupMenu() = 0;
    // The document's auto-refresh mode changed: start or stop the timer.
    virtual void AutoRefreshChanged(bool on) = 0;
};

// The host in force; a call before one is installed is a programming error
// and throws std::logic_error.
DocumentHost& documentHost();
// Installs the host (not owned); nullptr uninstalls it.
void setDocumentHost(DocumentHost* host);
