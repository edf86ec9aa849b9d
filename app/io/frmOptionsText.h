#pragma once
// The text and Excel wizard's advanced options: custom date, time and
// date-and-time formats for reading a file, and how the export preview shows
// the lines. The dialog stores nothing; the wizard passes the values in and
// takes them back unless it was cancelled.
#include <string>

#include "platform/ui/Forms.h"

class QCheckBox;
class QLineEdit;
class QPushButton;
class QRadioButton;
class QTabWidget;

class frmOptionsText : public ui::Form {
    Q_OBJECT
public:
    frmOptionsText();

    // "" when the box is not ticked; a text ticks the box and shows it.
    std::string DateFormat() const;
    void setDateFormat(const std::string& format);
    std::string TimeFormat() const;
    void setTimeFormat(const std::string& format);
    std::string DateTimeFormat() const;
    void setDateTimeFormat(const std::string& format);
    // 0 raw text lines, 1 rows and columns; another value selects nothing.
    int ExportPreviewMode() const;
    void setExportPreviewMode(int mode);
    bool Cancelled() const { return cancelled_; }

    QTabWidget* tabMain;
    QCheckBox *chkCustomDate, *chkCustomTime, *chkCustomDateTime;
    QLineEdit *txtDateFormat, *txtTimeFormat, *txtDateTimeFormat;
    QRadioButton* optExportPreviewMode[2];
    QPushButton *cmdOK, *cmdCancel;

protected:
    void closeEvent(QCloseEvent* e) override;

private:
    bool cancelled_ = false;
};
