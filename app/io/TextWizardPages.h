#pragma once
// The pages of the text and Excel wizard, one class each: the controls of a
// page, its layout and the rules that enable its controls. The wizard's form
// (frmIOTextExcel) stacks them, keeps the controls under the names its
// callers know and does the work between pages.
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
class SetupsPage : public QWidget {
public:
    explicit SetupsPage(QWidget* parent);
    QListWidget* lstFileSpecifications;
    QPushButton *cmdRename, *cmdDelete;
};

// File type, column delimiters and text qualifier (text files).
class DelimitersPage : public QWidget {
public:
    explicit DelimitersPage(QWidget* parent);
    std::array<QRadioButton*, 4> optFileTypeSetting;  // Text, Binary, Unicode, ANSI
    std::array<QCheckBox*, 5> chkDelimiter;           // Comma, Tab, Space, Semicolon, Other
    QLineEdit* txtDelimiter;
    QCheckBox *chkMatchQuotes, *chkFilterQuotes;
    // The ticked delimiters, the Other box's text last.
    std::string Delimiters() const;
    void SetDelimiters(const std::string& delimiters);
    void UpdateEnabled();
};

// The worksheet of a workbook, by place or by name.
class WorksheetPage : public QWidget {
public:
    explicit WorksheetPage(QWidget* parent);
    std::array<QRadioButton*, 2> optWorksheetType;
    QSpinBox* updnWorksheetNumber;
    QLabel* lblWorksheetNumber;  // the worksheet number as an ordinal: "1st", "2nd" ...
    QLineEdit* txtWorksheetName;
    void UpdateEnabled();
};

// Vertical or horizontal data, with event values (vertical) or a new-profile column (horizontal).
class OrientationPage : public QWidget {
public:
    explicit OrientationPage(QWidget* parent);
    std::array<QRadioButton*, 2> optDataOrientation;
    // "A change in column" n "indicates the beginning of a new profile." (horizontal data).
    QCheckBox* chkMultipleHorizontal;
    QSpinBox* updnNewProfileColumn;
    QLabel *lblNewProfileColumn, *lblMultipleHorizontal;
    // "Data are events, interpret" OFF "as" 0 "and" ON "as" 1 (vertical data).
    QCheckBox* chkEventData;
    QLineEdit *txtOffString, *txtOffValue, *txtOnString, *txtOnValue;
    std::array<QLabel*, 3> lblEventData;
    bool Horizontal() const;
    // An event value box: its number, or the fallback when it holds none.
    static double EventValue(const QLineEdit* box, double fallback);
    void SetEventValue(QLineEdit* box, double value);
    void UpdateEnabled();
};

// The contents of the preview's rows and columns, set through two menus:
// Data (data, dates and times) and Properties (data and properties).
class ContentsPage : public QWidget {
public:
    explicit ContentsPage(QWidget* parent);
    QLabel* lblRange;
    QLineEdit* txtContents;
    QPushButton* cmdReset;
    QMenu *mnuData, *mnuProperties;
    std::vector<QAction*> mnuDataSub, mnuPropertiesSub;
    // The menus' captions and items follow the orientation.
    void SetOrientation(bool vertical);
    // Ticks the items of these codes.
    void CheckCodes(int32_t dataCode, int32_t propertyCode);
};

// Read or calculated time stamps, the start and sample rate, and where in its interval a stamp lies.
class TimeStampsPage : public QWidget {
public:
    explicit TimeStampsPage(QWidget* parent);
    std::array<QRadioButton*, 2> optTimeStampMethod;
    QDateEdit* dtpStartDate;
    QTimeEdit* dtpStartTime;
    QComboBox *cboSampleRate, *cboMeasurementType;
    QLabel* lblTimeStampInfo;
    double StartTime() const;
    void SetStartTime(double value);
    void UpdateEnabled();
};

// The data's time zone and daylight saving.
class TimeZonePage : public QWidget {
public:
    explicit TimeZonePage(QWidget* parent);
    QComboBox* cboTimeZone;
    QCheckBox* chkObserveDST;
    clsTimeZoneRef Zone() const;
    void SetZone(const clsTimeZoneRef& zone);
    void UpdateEnabled();

private:
    std::vector<std::string> zoneNames_;  // by the zone list's item data (1-based)
};

// The value that marks a missing point.
class MissingDataPage : public QWidget {
public:
    explicit MissingDataPage(QWidget* parent);
    QCheckBox* chkMissingData;
    QLineEdit* txtMissingData;
    void UpdateEnabled();
};

// New profiles, or appended to open ones by a property or to one chosen profile.
class ImportModePage : public QWidget {
public:
    explicit ImportModePage(QWidget* parent);
    ImportModeGroup* grpImportMode;
    QComboBox* cboMatchProperty;
    void UpdateEnabled();
};

// Export: row and column headers, the delimiter and the orientation.
class ExportLayoutPage : public QWidget {
public:
    explicit ExportLayoutPage(QWidget* parent);
    QCheckBox *chkExportTimestamp, *chkExportHeader;
    std::array<QRadioButton*, 5> optExportDelimiter;  // Comma, Tab, Space, Semicolon, Other
    QLineEdit* txtExportDelimiter;
    std::array<QRadioButton*, 2> optExportOrientation;
};

// Export: units, demand or consumption, the missing-data text and the digits.
class ExportFormatPage : public QWidget {
public:
    explicit ExportFormatPage(QWidget* parent);
    QCheckBox* chkExportUnits;
    QComboBox* cboExportDemand;
    QLineEdit* txtExportMissingData;
    QSpinBox* updnExportDigits;
    QLabel* lblExportDigits;
};

}  // namespace textwizard
