#pragma once
// The main window: the frame of the views (an MDI area), with the menus, the
// three toolbars, the status bar with its panels and progress bar, the docked
// panes, the hidden hand-off button and the refresh timer. It loads and saves
// the application settings, keeps the recent-file list and the arrangement of
// the views, and is itself a listener of the profile broadcasts (Show menu,
// counts panel, toolbar).
#include <QPointer>
#include <map>
#include <string>
#include <functional>
#include <utility>
#include <vector>

#include "app/document/Protocols.h"
#include "platform/ui/Forms.h"

class QAction;
class QDockWidget;
class QLabel;
class QMainWindow;
class QMdiArea;
class QMenu;
class QMenuBar;
class QProgressBar;
class QPushButton;
class QStatusBar;
class QTimer;
namespace settingstable {
class Table;
}
namespace ui {
class ImageList;
class Toolbar;
}  // namespace ui

class frmMDI : public ui::Form, public role::Pane, public ProfileSetListener, public protocol::UpdateToolbarMember {
    Q_OBJECT
public:
    frmMDI();
    ~frmMDI() override;

    // ---- ProfileSetListener
    void AddProfiles(const ProfileSet& Loadshapes) override;
    void RemoveProfiles(const ProfileSet& Loadshapes) override;
    void UpdateData(const ProfileSet& Loadshapes) override;
    void UpdateDisplay(const ProfileSet& Loadshapes) override;
    void UpdateSelection(const ProfileSet& Loadshapes) override;
    bool UpdateToolbar() override;

    // ---- status bar and progress
    std::string ProgressText() const;
    void setProgressText(const std::string& text);
    float ProgressValue() const;
    void setProgressValue(float percent);
    bool ProgressVisible() const;
    void setProgressVisible(bool visible);
    // Panels by key ("MEMORY", "TIME", "VALUE", "INFO", "REFRESH") or 1-based index.
    std::string StatusText(const std::string& key) const;
    void setStatusText(const std::string& key, const std::string& text);
    bool StatusPanelEnabled(const std::string& key) const;
    void UpdateStatusCounts();
    void UpdateToolbarIcons();
    void UpdateWindowTitle();
    void UpdateRefreshStatus();

    // ---- auto refresh
    bool AutoRefresh() const;
    void setAutoRefresh(bool value);
    int RefreshMinuteCount() const { return refreshMinuteCount_; }
    // The minute tick of tmrRefresh.
    void tmrRefresh_Timer();
    void RefreshAll();

    // The folders the program saves to that it knows of once loaded: the
    // settings folder and its data folder, the start (default) folder, the
    // document's, the data files', the recent files' and the shift schedule's.
    // Existing folders only, each once.
    std::vector<std::string> SaveFolders() const;

    // ---- recent files
    CollectionRef RecentFileList() const { return recentFileList_; }
    void setRecentFileList(const CollectionRef& list);
    void AddFileToRecentList(const CollectionRef& Paths);
    void UpdateRecentFileMenu();

    // ---- views, tools, panes
    std::string WindowArrangement() const { return windowArrangement_; }
    void setWindowArrangement(const std::string& text) { windowArrangement_ = text; }
    // The close request's first step: the open views into WindowArrangement.
    void RecordWindowArrangement();
    void RestoreWindowArrangement();
    int WindowDisplayMode() const;
    void setWindowDisplayMode(int mode);
    // Opens a new, loaded view form (or focuses the open one of its type, and
    // unloads the passed one); view becomes the open view.
    bool OpenView(ui::Form*& view, bool Refresh);
    // By the form's name; a form not registered in this build is reported.
    bool OpenViewByName(const std::string& name);
    bool OpenTool(const std::string& name);
    // The active view, or null.
    ui::Form* ActiveForm() const;
    std::vector<ui::Form*> Views() const;
    bool PaneVisible(const std::string& paneKey) const;
    void setPaneVisible(const std::string& paneKey, bool visible);
    bool NoProfileSelected(bool ShowMessage);

    // ---- document commands
    bool OpenFiles(CollectionRef Filenames);
    bool ClearData();
    // False when nothing was written: a cancelled dialog or wizard, no wizard, a failure.
    bool SaveFile(const ProfileSet& Loadshapes, std::string& Path);
    // The save offered before New and Exit: as SaveFile, but it saves the
    // document itself. Its dialog, shown also when Path is not a document
    // file, opens on the program's own type in the document's folder (the
    // documents folder for a new one); the export's last type and folder stay.
    bool SaveDocument(const ProfileSet& Loadshapes, std::string& Path);
    // Every profile of the document, the profile list's order first.
    ProfileSet ProfilesToSave() const;
    bool DownloadData();
    void OpenRecentFile(const std::string& path);
    // The printer dialog of Print (false) or Print Setup (true).
    void PrintDialog(bool setup);
    void ShowAbout();
    void CheckForUpdates();
    void ShowPopupMenu();

    // ---- menu states: each menu recomputes its items when it opens; the
    // toolbar runs the same tests (CommandState) and so agrees with them.
    void UpdateFileMenu();
    void UpdateEditMenu();
    void UpdateViewMenu();
    void UpdateShowMenu();
    void UpdateToolsMenu();
    void UpdateWindowMenu();
    void UpdateHelpMenu();
    // The popup's visible items follow the kind of control right-clicked.
    void UpdatePopupMenu();
    void UpdateMenus();
    // Prepares the CROP drop-down as it opens.
    void UpdateCropMenu();

    // ---- edit, view and tool commands
    void EditCopy();
    void EditCopySpecial();
    void DuplicateSelected();
    void DeleteSelected();
    // A line-style command of the popup or a toolbar preset: to the active
    // view's list when the popup was opened on a list box, else to the
    // selected profiles. What: 0 colour, 1 width, 2 pattern, 3 fill pattern, 4 reset.
    void SetLineStyle(int what, int32_t value);
    // Runs a toolbar drop-down entry by its key.
    void RunPreset(const std::string& key);
    // Tools > Edit Holidays... and the like: the editor, then a broadcast when it was not cancelled.
    void OpenEditor(const std::string& name);
    // Shows a dialog of the form table modally; true when it was closed without
    // Cancel. A dialog not part of this build is reported (false).
    static bool ShowEditor(const std::string& name);
    // "<caption>" is not available ...: a command whose form is not built.
    static void NotAvailable(const std::string& formName);
    void ShowOptions();
    // 0 cascade, 1 tile horizontally, 2 tile vertically, 3 arrange icons.
    void ArrangeWindows(int code);
    // ---- hand-off: puts the path into cmdFileOpen's caption and clicks it,
    // then tells `handled`. While a download or a refresh runs (the commands
    // held) the file waits for its end; when the program closes first the user
    // is told that it was not opened.
    void HandOffFile(const std::string& path, std::function<void()> handled = {});

    // Controls, by their names.
    QMainWindow* frame = nullptr;
    QMdiArea* mdiArea = nullptr;
    ui::Toolbar* tbToolbar[3] = {nullptr, nullptr, nullptr};
    ui::ImageList* imlIcons = nullptr;
    QStatusBar* sbStatusBar = nullptr;
    QProgressBar* prgProgressBar = nullptr;
    QPushButton* cmdFileOpen = nullptr;
    QTimer* tmrRefresh = nullptr;
    QMenu* mnuPopup = nullptr;
    QMenu* mnuDock = nullptr;
    QMenu* mnuShow = nullptr;
    QMenu* mnuFileOpenRecent = nullptr;
    QMenu* mnuWindow = nullptr;

protected:
    void Form_Load() override;
    void Form_QueryUnload(bool& cancel, int unloadMode) override;
    void Form_Unload(bool& cancel) override;

private:
    void buildMenus();
    void buildToolbars();
    void buildStatusBar();
    void dockPanes();
    void loadDataFiles();
    void loadSettings();
public:
    // The stored options of section "Settings", in writing order. With no
    // window the rows of the window's own state must not be loaded or saved.
    static settingstable::Table SettingsTable(frmMDI* window);

private:
    void saveSettings();
    // SaveFile and SaveDocument.
    bool save(const ProfileSet& Loadshapes, std::string& Path, bool document);
    void cmdFileOpen_Click();
    void toolbarClick(const QString& key);
    // The toolbar handlers write their error text without the colon: "Error #<n><description>".
    static constexpr const char* kToolbarErrorSeparator = "";
    void connectCommands();
    void rebuildShowItems(const ProfileSet& added);
    QAction* action(const std::string& name) const;
    QLabel* panel(const std::string& key) const;

    // A command running transfers (a download, a refresh) while it lasts.
    // Exit agreed meanwhile cancels them, and the window closes once the
    // command has unwound: the command still uses the window and the wizard.
    class Busy {
    public:
        explicit Busy(frmMDI& m);
        ~Busy();
        Busy(const Busy&) = delete;
        Busy& operator=(const Busy&) = delete;

    private:
        frmMDI& m_;
    };
    int busy_ = 0;
    bool exitAgreed_ = false;
    // Files handed over while busy, each with what to tell once it is opened.
    std::vector<std::pair<std::string, std::function<void()>>> handedOver_;
    void openHandedOver();
    // Cancel on every download wizard loaded (the ones running transfers).
    static void cancelTransfers();

    CollectionRef recentFileList_;
    std::string windowArrangement_;
    // The calendar files in use after the load, by setting key.
    std::map<std::string, std::string> calendarFilesAtLoad_;
    int refreshMinuteCount_ = 0;
    std::map<std::string, QDockWidget*> docks_;
    // Shown state of panes whose form is not registered in this build.
    std::map<std::string, bool> absentPanes_;
    std::vector<QAction*> showItems_;
    QAction* mnuShowMore_ = nullptr;
    QAction* mnuShowSub0_ = nullptr;
    std::vector<QAction*> recentItems_;
    QAction* mnuFileOpenRecentBar_ = nullptr;
    QAction* mnuFileOpenRecentClear_ = nullptr;
    QAction* displayItems_[3] = {nullptr, nullptr, nullptr};
    QLabel* simpleText_ = nullptr;
    std::vector<QLabel*> panels_;
    int lastImportFilter_ = 0;
    int lastExportFilter_ = 0;
};
