#pragma once
// Tools > Options: the program-wide options on four tabs (General,
// Calculations, Units, Other). Apply (and OK) copies them into the settings
// kept in memory and tells the open forms when a display option changed; the
// settings store is written when the main window unloads. The unit list is
// edited on a copy read from the units file and written back on Apply.
#include "platform/oleaut/Collection.h"
#include "platform/ui/Forms.h"

class QCheckBox;
class QComboBox;
class QLabel;
class QLineEdit;
class QListWidget;
class QPushButton;
class QRadioButton;
class QSpinBox;
class QTabWidget;
class clsUnit;

class frmOptions : public ui::Form {
    Q_OBJECT
public:
    frmOptions();

    // Copies the dialog into the settings; false (and Apply stays enabled)
    // when the units file could not be written.
    bool Apply();
    // Buttons.
    void OK();
    void Cancel();

    // Unit editing.
    void AddUnit();
    void RemoveUnit();
    void SetDefaultUnit();
    CollectionRef WorkingUnits() const { return workingUnits_; }
    void EditHolidays();
    void EditCurtailments();
    void SetDefaultDirectory();
    void CheckNow();

    QTabWidget* tabOptions = nullptr;
    QListWidget* lvwProperties = nullptr;
    QLineEdit* txtPropertyDelimiter = nullptr;
    QSpinBox* updnDisplayDigits = nullptr;
    QLabel* lblDisplayDigits = nullptr;
    QCheckBox* chkUseObservedHolidays = nullptr;
    QPushButton* cmdEditHolidays = nullptr;
    QRadioButton* optHolidayDayType[4] = {nullptr, nullptr, nullptr, nullptr};
    QCheckBox* chkIncludeCurtailments = nullptr;
    QPushButton* cmdEditCurtailments = nullptr;
    QRadioButton* optAverageDayMethod[3] = {nullptr, nullptr, nullptr};
    QPushButton* cmdDefineWeights = nullptr;
    QListWidget* lstUnits = nullptr;
    QPushButton* cmdSetDefault = nullptr;
    QPushButton* cmdAddUnit = nullptr;
    QPushButton* cmdRemoveUnit = nullptr;
    QLineEdit* txtUnitName = nullptr;
    QLineEdit* txtDemandUnit = nullptr;
    QLineEdit* txtConsumptionUnit = nullptr;
    QComboBox* cboDemandSampleRate = nullptr;
    QCheckBox* chkIsDemand = nullptr;
    QCheckBox* chkIsConsumable = nullptr;
    QLineEdit* txtUnitArray = nullptr;
    QLabel* lblDefaultDirectory = nullptr;
    QPushButton* cmdSetDefaultDirectory = nullptr;
    QSpinBox* updnRecentFiles = nullptr;
    QCheckBox* chkAutoRefresh = nullptr;
    QSpinBox* updnRefreshInterval = nullptr;
    QCheckBox* chkRestoreData = nullptr;
    QCheckBox* chkRestoreWindows = nullptr;
    QCheckBox* chkAllowMultipleInstances = nullptr;
    QCheckBox* chkAutoUpdate = nullptr;
    QCheckBox* chkFinalOnly = nullptr;
    QPushButton* cmdUpdateCheck = nullptr;
    QPushButton* cmdOK = nullptr;
    QPushButton* cmdCancel = nullptr;
    QPushButton* cmdApply = nullptr;

protected:
    void Form_Load() override;

private:
    void buildGeneral(QWidget* tab);
    void buildCalculations(QWidget* tab);
    void buildUnits(QWidget* tab);
    void buildOther(QWidget* tab);
    void changed();
    void showUnit();
    void storeUnit();
    void unitSelected();
    void refillUnitList();
    std::string unitFile() const;

    CollectionRef workingUnits_;
    std::shared_ptr<clsUnit> currentUnit_;
    bool updating_ = false;
    bool holidaysEdited_ = false;
    bool curtailmentsEdited_ = false;
    std::string defaultDirectory_;
};
