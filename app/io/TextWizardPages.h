#pragma once
// The pages of the text and Excel wizard, one class each: the controls of a
// page (its *Controls struct), its layout and the rules that enable its
// controls. The wizard's form (frmIOTextExcel) stacks the pages, carries each
// page's controls struct under the same names and does the work between pages.
#include <QWidget>
#include <array>
#include <string>
#include <vector>

#include "app/core/clsTimeZone.h"

class QAction;
class QCheckBox;
class QComboBox;
class QDateEdit;
class QLabel;
class QLineEdit;
class QListWidget;
class QMenu;
class QPushButton;
class QRadioButton;
class QSpinBox;
class QTimeEdit;
class ImportModeGroup;

namespace textwizard {

// The saved setups, "New..." first.
struct SetupsControls {
    QListWidget* lstFileSpecifications;
    QPushButton *cmdRename, *cmdDelete;
};
class SetupsPage : public QWidget, public SetupsControls {
public:
    explicit SetupsPage(QWidget* parent);
};

// File type, column delimiters and text qualifier (text files).
struct DelimitersControls {
    std::array<QRadioButton*, 4> optFileTypeSetting;  // Text, Binary, Unicode, ANSI
    std::array<QCheckBox*, 5> chkDelimiter;           // Comma, Tab, Space, Semicolon, Other
    QLineEdit* txtDelimiter;
    QCheckBox *chkMatchQuotes, *chkFilterQuotes;
};
class DelimitersPage : public QWidget, public DelimitersControls {
public:
    explicit DelimitersPage(QWidget* parent);
    // The ticked delimiters, the Other box's text last.
    std::string Delimiters() const;
    void SetDelimiters(const std::string& delimiters);
    void UpdateEnabled();
};

// The worksheet of a workbook, by place or by name.
struct WorksheetControls {
    std::array<QRadioButton*, 2> optWorksheetType;
    QSpinBox* updnWorksheetNumber;
    QLabel* lblWorksheetNumber;  // the worksheet number as an ordinal: "1st", "2nd" ...
    QLineEdit* txtWorksheetName;
};
class WorksheetPage : public QWidget, public WorksheetControls {
public:
    explicit WorksheetPage(QWidget* parent);
    void UpdateEnabled();
};

// Vertical or horizontal data, with event values (vertical) or a new-profile column (horizontal).
struct OrientationControls {
    std::array<QRadioButton*, 2> optDataOrientation;
    // "A change in column" n "indicates the beginning of a new profile." (horizontal data).
    QCheckBox* chkMultipleHorizontal;
    QSpinBox* updnNewProfileColumn;
    QLabel *lblNewProfileColumn, *lblMultipleHorizontal;
    // "Data are events, interpret" OFF "as" 0 "and" ON "as" 1 (vertical data).
    QCheckBox* chkEventData;
    QLineEdit *txtOffString, *txtOffValue, *txtOnString, *txtOnValue;
    std::array<QLabel*, 3> lblEventData;
};
class OrientationPage : public QWidget, public OrientationControls {
public:
    explicit OrientationPage(QWidget* parent);
    bool Horizontal() const;
    // An event value box: its number, or the fallback when it holds none.
    static double EventValue(const QLineEdit* box, double fallback);
    void SetEventValue(QLineEdit* box, double value);
    void UpdateEnabled();
};

// The contents of the preview's rows and columns, set through two menus:
// Data (data, dates and times) and Properties (data and properties).
struct ContentsControls {
    QLabel* lblRange;
    QLineEdit* txtContents;
    QPushButton* cmdReset;
    QMenu *mnuData, *mnuProperties;
    std::vector<QAction*> mnuDataSub, mnuPropertiesSub;
};
class ContentsPage : public QWidget, public ContentsControls {
public:
    explicit ContentsPage(QWidget* parent);
    // The menus' captions and items follow the orientation.
    void SetOrientation(bool vertical);
    // Ticks the items of these codes.
    void CheckCodes(int32_t dataCode, int32_t propertyCode);
};

// Read or calculated time stamps, the start and sample rate, and where in its interval a stamp lies.
struct TimeStampsControls {
    std::array<QRadioButton*, 2> optTimeStampMethod;
    QDateEdit* dtpStartDate;
    QTimeEdit* dtpStartTime;
    QComboBox *cboSampleRate, *cboMeasurementType;
    QLabel* lblTimeStampInfo;
};
class TimeStampsPage : public QWidget, public TimeStampsControls {
public:
    explicit TimeStampsPage(QWidget* parent);
    double StartTime() const;
    void SetStartTime(double value);
    void UpdateEnabled();
    // Reads the stamps when the contents name their columns and calculates
    // them when not, until the user picks a method on the page.
    void FollowContents(bool stampsNamed);
    // Puts a method on the page; chosen: it stands as the user's (a saved setup's).
    void SetMethod(int method, bool chosen);

private:
    bool methodChosen_ = false, settingMethod_ = false;
};

// The data's time zone and daylight saving.
struct TimeZoneControls {
    QComboBox* cboTimeZone;
    QCheckBox* chkObserveDST;
};
class TimeZonePage : public QWidget, public TimeZoneControls {
public:
    explicit TimeZonePage(QWidget* parent);
    clsTimeZoneRef Zone() const;
    // Puts the zone on the page; the daylight-saving box follows it again.
    void SetZone(const clsTimeZoneRef& zone);
    void UpdateEnabled();

private:
    // The box follows the zone's rule, or the user's own setting once there is one.
    void followZone();
    std::vector<std::string> zoneNames_;  // by the zone list's item data (1-based)
    bool dstSetByUser_ = false, dstByUser_ = false;
};

// The value that marks a missing point.
struct MissingDataControls {
    QCheckBox* chkMissingData;
    QLineEdit* txtMissingData;
};
class MissingDataPage : public QWidget, public MissingDataControls {
public:
    explicit MissingDataPage(QWidget* parent);
    void UpdateEnabled();
};

// New profiles, or appended to open ones by a property or to one chosen profile.
struct ImportModeControls {
    ImportModeGroup* grpImportMode;
    QComboBox* cboMatchProperty;
};
class ImportModePage : public QWidget, public ImportModeControls {
public:
    explicit ImportModePage(QWidget* parent);
    void UpdateEnabled();
};

// Export: row and column headers, the delimiter and the orientation.
struct ExportLayoutControls {
    QCheckBox *chkExportTimestamp, *chkExportHeader;
    std::array<QRadioButton*, 5> optExportDelimiter;  // Comma, Tab, Space, Semicolon, Other
    QLineEdit* txtExportDelimiter;
    std::array<QRadioButton*, 2> optExportOrientation;
};
class ExportLayoutPage : public QWidget, public ExportLayoutControls {
public:
    explicit ExportLayoutPage(QWidget* parent);
};

// Export: units, demand or consumption, the missing-data text and the digits.
struct ExportFormatControls {
    QCheckBox* chkExportUnits;
    QComboBox* cboExportDemand;
    QLineEdit* txtExportMissingData;
    QSpinBox* updnExportDigits;
    QLabel* lblExportDigits;
};
class ExportFormatPage : public QWidget, public ExportFormatControls {
public:
    explicit ExportFormatPage(QWidget* parent);
};

}  // namespace textwizard
