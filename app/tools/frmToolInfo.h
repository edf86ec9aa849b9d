#pragma once
// "Profile Info": edits the descriptive properties, time base and line style
// of one or several profiles. A field whose value differs between the profiles
// starts disabled and is not written; clicking it enables it, so its shown
// value applies to all. Also offers the line-style members of the popup menu.
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "app/document/Protocols.h"
#include "platform/ui/Forms.h"

namespace chart {
class Chart2D;
}
class QCheckBox;
class QComboBox;
class QDateEdit;
class QGroupBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QSpinBox;
class QTabWidget;
class QTimeEdit;

class frmToolInfo : public ui::Form, public ProfileTool {
    Q_OBJECT
public:
    frmToolInfo();
    void setLoadshapes(const ProfileSet& Loadshapes) override;

    // Line style of the profiles without the editor (the popup menu's
    // commands). Without a value the colour is asked for, and the others open
    // the editor on its Appearance page.
    void SetLineColor(const ProfileSet& Loadshapes, std::optional<int32_t> Color = std::nullopt);
    void SetLinePattern(const ProfileSet& Loadshapes, std::optional<int32_t> Pattern = std::nullopt);
    void SetLineWidth(const ProfileSet& Loadshapes, std::optional<int32_t> Width = std::nullopt);
    void SetFillPattern(const ProfileSet& Loadshapes, std::optional<int32_t> FillPattern = std::nullopt);
    void ResetLineSettings(const ProfileSet& Loadshapes);

    // What a left click on a disabled field does: enables it (refused for the
    // time base of live profiles).
    void EnableField(QWidget* control);
    int32_t PendingLineColor() const { return pendingColor_; }

    QTabWidget* tabProperties = nullptr;
    QGroupBox* fraProperties[6] = {};
    QLineEdit *txtTitle1 = nullptr, *txtTitle2 = nullptr;
    QComboBox *cboTitle3 = nullptr, *cboTitle4 = nullptr;
    QComboBox* cboUnits = nullptr;
    QDateEdit* dtpStartDate = nullptr;
    QTimeEdit* dtpStartTime = nullptr;
    QComboBox *cboSampleRate = nullptr, *cboMeasurement = nullptr, *cboTimeZone = nullptr;
    QCheckBox* chkObserveDST = nullptr;
    QLineEdit *txtAccountNumber = nullptr, *txtMeterNumber = nullptr, *txtCustomer = nullptr,
              *txtServiceAddress = nullptr, *txtCity = nullptr, *txtState = nullptr, *txtZipcode = nullptr;
    QComboBox* cboRateClass = nullptr;
    QSpinBox* updnStratum = nullptr;
    QLineEdit* txtWeight = nullptr;
    QSpinBox *updnReadDate = nullptr, *updnBillingDate = nullptr;
    QLabel *lblReadDate = nullptr, *lblBillingDate = nullptr;
    QComboBox* cboBuildingType = nullptr;
    QLineEdit* txtSize = nullptr;
    QComboBox *cboSizeUnit = nullptr, *cboVintage = nullptr, *cboWeatherZone = nullptr;
    QPushButton* cmdLineColor = nullptr;
    QComboBox* cboLinePattern = nullptr;
    QSpinBox* updnLineWidth = nullptr;
    QCheckBox* chkShowSymbols = nullptr;
    QComboBox* cboSymbolShape = nullptr;
    QSpinBox* updnSymbolSize = nullptr;
    // Two sample series styled as the Appearance page says.
    chart::Chart2D* chtExample = nullptr;
    QPushButton* cmdOK = nullptr;
    QPushButton* cmdCancel = nullptr;

protected:
    void Form_Load() override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    struct Field {
        QWidget* control;
        int frame;
        std::function<void(const clsLoadshape&)> load;
        std::function<std::string()> shown;
        std::function<std::string(const clsLoadshape&)> of;
        // Writes the field; never called for a list without a selection.
        std::function<void(clsLoadshape&)> write;
        bool timeBase = false;
    };
    void buildFields();
    bool hasSelection(const Field& f) const;
    bool anyLive() const;
    void OK_Click();
    void ColorClick();
    void UpdateExample();
    void finishLineStyle(const ProfileSet& Loadshapes);
    void openAppearance(const ProfileSet& Loadshapes);
    ProfileSet set_;
    clsLoadshapeRef template_;
    int32_t pendingColor_ = -2;
    bool busy_ = false;
    std::vector<Field> fields_;
};
