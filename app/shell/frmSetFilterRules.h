#pragma once
// "Set Filter Rules...": edits the filter rules (copies of them), whether all
// or any must hold, the optional limit on the number of enabled profiles and
// live updating. It only edits; the caller applies what it returns.
#include <map>

#include "platform/ui/Forms.h"
#include "platform/oleaut/Collection.h"

class QCheckBox;
class QDateTimeEdit;
class QLineEdit;
class QPushButton;
class QSpinBox;
class QWidget;
class clsFilterRule;
namespace ui {
class ComboBox;
}

class frmSetFilterRules : public ui::Form {
    Q_OBJECT
public:
    frmSetFilterRules();
    // Runs the dialog over the program's filter settings and applies what it
    // returns to the open document.
    static void SetFilterRules();

    bool Cancelled() const { return cancelled_; }
    bool FilterMatch() const;
    void setFilterMatch(bool value);
    int32_t FilterMethod() const;
    void setFilterMethod(int32_t value);
    // The dialog's own rules; setting copies the given ones into new rows.
    CollectionRef FilterRules() const { return rules_; }
    void setFilterRules(const CollectionRef& rules);
    bool FilterLimit() const;
    void setFilterLimit(bool value);
    int32_t FilterLimitValue() const;
    void setFilterLimitValue(int32_t value);
    int32_t FilterLimitMethod() const;
    void setFilterLimitMethod(int32_t value);
    bool FilterUpdate() const;
    void setFilterUpdate(bool value);
    // Shows the dialog modally (with one default rule when there is none).
    void ShowFilterRules();

    // One rule's row of controls.
    struct Row {
        QWidget* picRule = nullptr;
        ui::ComboBox* cboProperty = nullptr;
        ui::ComboBox* cboOperation = nullptr;
        QLineEdit* txtComparisonValue = nullptr;
        ui::ComboBox* cboComparisonValue = nullptr;
        QDateTimeEdit* dtpComparisonValue = nullptr;
        QPushButton* cmdAdd = nullptr;
        QPushButton* cmdRemove = nullptr;
    };
    // Rows by control index.
    const std::map<int, Row>& Rows() const { return rows_; }
    // The row of the rule at a 1-based position.
    const Row& RowAt(long position) const;
    double WindowHeightTwips() const { return heightTwips_; }

    QCheckBox* chkFilterMatch = nullptr;
    ui::ComboBox* cboFilterMethod = nullptr;
    QWidget* picRules = nullptr;
    QCheckBox* chkFilterLimit = nullptr;
    QLineEdit* txtFilterLimitValue = nullptr;
    QSpinBox* updnFilterLimitValue = nullptr;
    ui::ComboBox* cboFilterLimitMethod = nullptr;
    QCheckBox* chkFilterUpdate = nullptr;
    QPushButton* cmdOK = nullptr;
    QPushButton* cmdCancel = nullptr;

    // Row events (public so tests can raise them as the controls do).
    void cboProperty_Click(int index);
    void cboOperation_Click(int index);
    void txtComparisonValue_Validate(int index);
    void cboComparisonValue_Validate(int index);
    void dtpComparisonValue_Validate(int index);
    void cmdAdd_Click(int index);
    void cmdRemove_Click(int index);

protected:
    void Form_QueryUnload(bool& cancel, int unloadMode) override;

private:
    void AddRule(const std::shared_ptr<clsFilterRule>& rule, long after);
    void ArrangeRules();
    void BindProperty(int index);
    void BindOperation(int index);
    void BindComparisonValue(int index);
    void RemoveRule(long position);
    std::shared_ptr<clsFilterRule> ruleOf(int index) const;
    long positionOf(int index) const;
    void validateFocused();

    CollectionRef rules_ = std::make_shared<Collection>();
    std::map<int, Row> rows_;
    bool cancelled_ = false;
    bool settingUp_ = false;
    double heightTwips_ = 0;
};
