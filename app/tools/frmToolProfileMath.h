/*
 * Declares one form with two ways in: as a dialog over profiles handed to setLoadshapes, or
 * through a direct call to Aggregate. The private Calculate methods stand for the three kinds of
 * calculation, and share the inputs, results and error text held as members. Widgets are public,
 * so tests and presets can set the same controls a user would.
 */
#pragma once
// "Profile Math": Simple Math of checked profiles against a base profile, an
// equation over profile keys, and aggregates per group of a profile property;
// also the presets' Aggregate without the dialog.
#include <cstdint>
#include <string>
#include <vector>

#include "app/document/Protocols.h"
#include "app/tools/frmToolProfileMathEquation.h"
#include "platform/ui/Forms.h"
#include "app/document/CommandProtocols.h"

class QCheckBox;
class QComboBox;
class QLabel;
class QListWidget;
class QPushButton;
class QRadioButton;
class QSpinBox;
class QTabWidget;
class QTextBrowser;

class frmToolProfileMath : public ui::Form, public ProfileTool, public protocol::AggregatePreset {
    Q_OBJECT
public:
    frmToolProfileMath();
    void setLoadshapes(const ProfileSet& Loadshapes) override;
    // Aggregates the profiles into one new profile without showing the form; unloads it.
    void Aggregate(const ProfileSet& Loadshapes, int32_t GroupType, bool RestrictDateRange, bool ZeroMissing) override;
    bool MissingDataAlert() const;
    void MissingDataAlert(bool value);  // False changes nothing
    int32_t MissingDataPercent() const;
    void MissingDataPercent(int32_t value);

    // Test and preset access.
    clsLoadshapeRef BaseProfile() const { return base_; }
    // Pairs with CheckProfiles: the base and the checked profiles are the two operands of Simple
    // Math.
    void SelectBaseProfile(const clsLoadshapeRef& p);
    void CheckProfiles(const std::vector<clsLoadshapeRef>& profiles);
    // Returns a reference to the member, so copy the text if it has to outlast the form or a later
    // calculation.
    const std::string& ErrorText() const { return errors_; }

    // Each widget pointer starts null, so nothing may be read through one before it has been
    // assigned.
    QTabWidget* tabMethod = nullptr;
    QComboBox* cboBaseProfile = nullptr;
    QListWidget* lstSimilarProfiles = nullptr;
    QPushButton* cmdCheckAll = nullptr;
    QPushButton* cmdCheckNone = nullptr;
    QCheckBox* chkSameUnits = nullptr;
    // Five buttons, as many as the operations ComputeOperation handles: overlay, add, subtract,
    // multiply and divide.
    QRadioButton* optOperation[5] = {};
    QCheckBox* chkTrimToZero = nullptr;
    QListWidget* lstAllProfiles = nullptr;
    QComboBox* cboEquation = nullptr;
    QComboBox* cboEquationUnits = nullptr;
    QTextBrowser* rtbFunctions = nullptr;
    QComboBox* cboAggregateProperty = nullptr;
    QComboBox* cboGroupType = nullptr;
    QLabel* lblInput = nullptr;
    QLabel* lblResults = nullptr;
    QCheckBox* chkRestrictDateRange = nullptr;
    QCheckBox* chkDeleteIndividual = nullptr;
    QRadioButton* optZeroMissing[2] = {};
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
    int32_t Operation() const;
    bool ZeroMissing() const;
    std::vector<clsLoadshapeRef> Checked() const;
    void BuildProfileLists();
    void BuildPropertyList();
    void UpdateNewProfileOption();
    void UpdateGroupSummary();
    void FillEquationList();
    bool Confirm(long n);
    bool CheckInputs();
    void CalculateOperation();
    void CalculateEquation();
    void CalculateAggregates();
    void OK_Click();
    std::vector<std::vector<clsLoadshapeRef>> Groups() const;

    ProfileSet inputs_;
    // A shared reference, null until a base is set, so test it before use.
    clsLoadshapeRef base_;
    ProfileSet results_, deletes_;
    std::string errors_;
    bool newProfileChoice_ = false;
    long deleteCount_ = 0;
    std::vector<std::string> recent_;
    // The compiled equation and the profiles it names belong together: TestEquation fills both and
    // ComputeEquation reads both, so replace them as a pair.
    equation::Expression expr_;
    std::vector<clsLoadshapeRef> named_;
};
