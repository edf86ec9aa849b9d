/*
 * Declares the dialog and its state: public controls, which the settings table in the source file
 * reads and sets, and private data shared by the handlers. A caller loads the form, passes
 * profiles to setLoadshapes, and may then check components through CheckProfiles, which works on
 * the list that call has filled.
 */
#pragma once
// "Load Reconciliation": adjusts checked component profiles so that they add
// up to a system profile, optionally saving the residual.
#include <cstdint>
#include <string>
#include <vector>

#include "app/document/Protocols.h"
#include "platform/ui/Forms.h"

class QCheckBox;
class QComboBox;
class QLabel;
class QListWidget;
class QPushButton;
class QRadioButton;
class QSpinBox;

class frmToolReconciliation : public ui::Form, public ProfileTool {
    Q_OBJECT
public:
    frmToolReconciliation();
    void setLoadshapes(const ProfileSet& Loadshapes) override;
    bool MissingDataAlert() const;
    void MissingDataAlert(bool value);  // False changes nothing
    int32_t MissingDataPercent() const;
    void MissingDataPercent(int32_t value);
    clsLoadshapeRef SystemProfile() const;
    // Checks the component items of these profiles.
    void CheckProfiles(const std::vector<clsLoadshapeRef>& profiles);

    QComboBox* cboSystemProfile = nullptr;
    QListWidget* lstProfiles = nullptr;
    QPushButton* cmdCheckAll = nullptr;
    QPushButton* cmdCheckNone = nullptr;
    QCheckBox* chkSameUnits = nullptr;
    QCheckBox* chkSaveResidual = nullptr;
    QRadioButton* optZeroMissing[2] = {nullptr, nullptr};
    QCheckBox* chkMissingDataAlert = nullptr;
    QSpinBox* updnMissingDataPercent = nullptr;
    QLabel* lblMissingDataPercent = nullptr;
    QCheckBox* chkNewProfile = nullptr;
    QPushButton* cmdOK = nullptr;
    QPushButton* cmdCancel = nullptr;

protected:
    void Form_Load() override;
    void Form_Unload(bool& cancel) override;

private:
    void FillProfileList();
    std::vector<clsLoadshapeRef> ListSelection() const;
    void OK_Click();
    // Positions here count from 1 and are stored in the list items.
    ProfileSet set_;
    // May be null, and then the component list is empty.
    clsLoadshapeRef system_;
    // Filled by OK_Click, shown and cleared at unload.
    std::string errors_;
};
