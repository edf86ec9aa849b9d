#pragma once
// The true-up dialog: one row per interval of the chosen type in each of three
// method tabs, pre-filled from the profile; OK adjusts the profile or a copy.
#include <vector>

#include "app/document/Protocols.h"
#include "platform/ui/Forms.h"

class QCheckBox;
class QComboBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QSpinBox;
class QTabWidget;
class QTimer;
class QVBoxLayout;

namespace tooltrueup {
struct Inputs;
}

class frmToolTrueup : public ui::Form, public ProfileTool {
    Q_OBJECT
public:
    frmToolTrueup();
    void setLoadshapes(const ProfileSet& Loadshapes) override;

    // The redisplay: rows for the intervals, pre-filled from the profile.
    void UpdateIntervalDisplay();
    // False (after its message) when a box is not numeric or, on the size tab,
    // the old size is 0.
    bool CheckInputs();
    // The inputs the calculation reads.
    tooltrueup::Inputs ReadInputs() const;
    int32_t RowCount() const { return static_cast<int32_t>(rows_.size()); }
    // The OK command.
    void cmdOK_Click();

    QComboBox* cboTrueupInterval = nullptr;
    QLabel* lblReadDate = nullptr;
    QSpinBox* updnReadDate = nullptr;
    QTabWidget* tabMethod = nullptr;
    QComboBox* cboScaleMethod = nullptr;
    QLineEdit* txtOldSize = nullptr;
    QComboBox* cboSizeUnit = nullptr;
    QCheckBox* chkMatchUsage = nullptr;
    QCheckBox* chkMatchDemand = nullptr;
    QCheckBox* chkTrimToZero = nullptr;
    QCheckBox* chkNewProfile = nullptr;
    QPushButton* cmdOK = nullptr;
    QPushButton* cmdCancel = nullptr;
    QTimer* tmrUpdateIntervalDisplay = nullptr;

    struct Row {
        QLabel* label[3] = {nullptr, nullptr, nullptr};
        QLineEdit* txtMultiplier = nullptr;
        QLineEdit* txtOffset = nullptr;
        QLabel* lblScaleUnits = nullptr;
        QLineEdit* txtNewSize = nullptr;
        QLineEdit* txtUsage = nullptr;
        QLabel* lblUsageUnits = nullptr;
        QLineEdit* txtDemand = nullptr;
        QLabel* lblDemandUnits = nullptr;
        QWidget* container[3] = {nullptr, nullptr, nullptr};
    };
    const Row& row(int i) const { return rows_[static_cast<size_t>(i - 1)]; }

protected:
    void Form_Load() override;

private:
    int32_t intervalType() const;
    void addRow();
    void removeLastRow();
    void matchClicked(QCheckBox* box);
    void setUsage(Row& r, double v);
    void setDemand(Row& r, double v);
    void saveSettings() const;

    clsLoadshapeRef profile_;
    ProfileSet loadshapes_;
    bool loading_ = false;
    bool firstDisplay_ = true;
    double storedMultiplier_ = 1, storedOffset_ = 0;
    std::vector<Row> rows_;
    QVBoxLayout* rowLayouts_[3] = {nullptr, nullptr, nullptr};
    QLabel* lblInterval_[3] = {nullptr, nullptr, nullptr};
};
