// The recent-file list: kept, shown in the File menu, and reopened from it.
#include <QAction>
#include <QMenu>
#include <memory>

#include "app/shell/frmMDI.h"
#include "app/core/modCollection.h"
#include "app/core/modFile.h"
#include "app/core/modCommand.h"
#include "app/core/modString.h"
#include "app/shell/AppSettings.h"
#include "platform/ui/Prompts.h"
#include "platform/ui/QtText.h"

using ui::qs;

// Shares the caller's collection, so later additions show up there too. Null becomes an empty
// list, which lets the other methods use recentFileList_ unchecked. The menu is not rebuilt here.
void frmMDI::setRecentFileList(const CollectionRef& list) {
    recentFileList_ = list ? list : std::make_shared<Collection>();
}

// New paths go to the end, and a path already listed keeps its place. Null Paths still rebuilds
// the menu.
void frmMDI::AddFileToRecentList(const CollectionRef& Paths) {
    if (Paths) {
        for (const auto& e : *Paths) {
            std::string path = e.value.ToString();
            // Equal lengths mean there was no folder part to strip, so "a.dat" is stored under the
            // current folder.
            if (modFile::GetFileName(path).size() == path.size()) path = modFile::CurrentFolder() + "/" + path;
            if (!modCollection::ContainsItem(recentFileList_, Variant(path))) recentFileList_->Add(Variant(path));
        }
    }
    UpdateRecentFileMenu();
}

void frmMDI::UpdateRecentFileMenu() {
    try {
        for (QAction* a : recentItems_) {
            mnuFileOpenRecent->removeAction(a);
            a->setParent(nullptr);  // the item may be the one being triggered
            a->deleteLater();
        }
        recentItems_.clear();
        while (recentFileList_->Count() > appSettings().RecentFiles) recentFileList_->Remove(1);
        int n = 0;
        for (const auto& e : *recentFileList_) {
            std::string path = e.value.ToString();
            // Skipped before n is raised, so the visible numbers have no gaps.
            if (path.empty()) continue;
            ++n;
            // The "&" makes the digit after it the keyboard mnemonic.
            std::string caption = "&";
            caption += std::to_string(n);
            caption += " ";
            caption += modFile::CompactPath(path, 35);
            auto* a = new QAction(qs(caption), mnuFileOpenRecent);
            a->setObjectName(qs("mnuFileOpenRecentSub(" + std::to_string(n) + ")"));
            a->setData(qs(path));
            mnuFileOpenRecent->insertAction(mnuFileOpenRecentBar_, a);
            recentItems_.push_back(a);
            // The full path is captured by value, since the caption holds only a shortened form
            // and the action outlives this loop.
            connect(a, &QAction::triggered, this,
                    [this, path] { modCommand::Run("mnuFileOpenRecentSub", [&] { OpenRecentFile(path); }); });
        }
        mnuFileOpenRecentBar_->setVisible(n > 0);
        mnuFileOpenRecentClear_->setEnabled(n > 0);
    } catch (...) {
        modCommand::ReportCurrentError(__func__);
    }
}

// A missing file stays listed unless the user answers Yes.
void frmMDI::OpenRecentFile(const std::string& path) {
    if (modFile::FileExistsChecked(path)) {
        OpenFiles(modCollection::SingleItemCollection(Variant(path)));
        return;
    }
    if (ui::prompts().MsgBox("That file no longer exists, or has been moved. Should I remove it from the file list?",
                             ui::mb::YesNo, "File not found!") != ui::mb::Yes)
        return;
    long i = modCollection::IndexOfItem(recentFileList_, Variant(path));
    // Positions count from 1, and a result of 0 or less leaves the list alone.
    if (i > 0) recentFileList_->Remove(i);
    UpdateRecentFileMenu();
}
