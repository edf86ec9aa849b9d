#pragma once
// The docked "Profile List" pane: one row per profile with its key and the
// visible properties, check boxes for visibility in multiple-profile mode,
// sorting by column, column reordering that reorders the visible properties,
// and a toolbar for the display and filter modes.
#include <string>
#include <vector>

#include "app/document/Protocols.h"
#include "platform/ui/Forms.h"

class QTimer;
namespace ui {
class ImageList;
class ListView;
class Toolbar;
}  // namespace ui

class frmProfileList : public ui::Form,
                       public role::Pane,
                       public ProfileSetListener,
                       public protocol::SortedProfilesMember,
                       public protocol::UpdateToolbarMember {
    Q_OBJECT
public:
    frmProfileList();

    void AddProfiles(const ProfileSet& Loadshapes) override;
    void RemoveProfiles(const ProfileSet& Loadshapes) override;
    void UpdateData(const ProfileSet& Loadshapes) override;
    void UpdateDisplay(const ProfileSet& Loadshapes) override;
    void UpdateSelection(const ProfileSet& Loadshapes) override;
    bool UpdateToolbar() override;
    // The enabled profiles in the list's order.
    ProfileSet SortedProfiles() const override;

    // Event handlers (the controls' signals reach them; tests call them directly).
    void listProfiles_ColumnClick(int column);
    void listProfiles_ItemCheck(int index);
    void listProfiles_ItemClick(int index);
    void tbToolbar_ButtonClick(const std::string& key);
    void tmrItemClick_Timer();
    void tmrListUpdate_Timer();

    int SortColumn() const { return sortColumn_; }
    int SortOrder() const { return sortOrder_; }
    // The column keys in column order ("KEY", "KEY1", ...).
    const std::vector<std::string>& ColumnKeys() const { return columnKeys_; }
    bool RowDimmed(int index) const;

    ui::ListView* listProfiles = nullptr;
    ui::Toolbar* tbToolbar = nullptr;
    ui::ImageList* imlIcons = nullptr;
    QTimer* tmrItemClick = nullptr;
    QTimer* tmrListUpdate = nullptr;

protected:
    void Form_Load() override;

private:
    void columnClick(int column);
    void itemCheck(int index);
    void toolbarCommand(const std::string& key);
    void setMode();
    void applyRowState(int row, const class clsLoadshape& p);
    void sortRows(int kind);
    void addColumn(const std::string& key, const std::string& caption);

    bool updating_ = false;
    int sortColumn_ = 1;
    int sortOrder_ = 0;
    std::string lastClickedKey_;
    std::vector<std::string> columnKeys_;
};
