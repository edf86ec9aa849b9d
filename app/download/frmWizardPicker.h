#pragma once
// "Download Data From...": the registered download wizards with their icons
// and names; returns the chosen one. Each wizard is loaded and unloaded once
// while the list fills, so its load and unload handlers run unseen.
#include <string>
#include <vector>

#include "app/document/CommandProtocols.h"
#include "platform/ui/Forms.h"

class QListWidget;
class QPushButton;

namespace ui {
class ImageList;
}

class frmWizardPicker : public ui::Form, public protocol::WizardPickerMembers {
    Q_OBJECT
public:
    frmWizardPicker();

    QListWidget* listWizards;
    QPushButton* cmdOK;
    QPushButton* cmdCancel;
    ui::ImageList* imlWizardIcons;

    void setWizardCollection(const std::vector<std::string>& names) override { names_ = names; }
    bool Cancelled() const override { return cancelled_; }
    std::string SelectedWizard() const override;
    // Empties the list and the image list, then lists every wizard of the collection.
    void FillList();

protected:
    void showEvent(QShowEvent* e) override;
    void Form_QueryUnload(bool& cancel, int unloadMode) override;

private:
    void choose(bool cancelled);
    std::vector<std::string> names_;
    bool cancelled_ = false;
};
