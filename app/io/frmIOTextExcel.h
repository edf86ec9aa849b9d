#pragma once
// The text and Excel wizard: imports delimited text files and Excel
// workbooks (vertical or horizontal, time stamps read or calculated) and
// exports profiles as delimited text or .xlsx workbooks. Import steps: file
// saved setup, file type and delimiters (text) or worksheet (Excel),
// orientation, row and column contents, time stamps, time zone, missing data,
// import mode. Export steps: headers, delimiter and orientation; formatting.
// Each page is a class of TextWizardPages.h; the step checks are those of
// TextWizardSetup.h, called with the pages' choices and the preview's cells.
#include <array>
#include <string>
#include <vector>

#include "app/core/SettingsTable.h"
#include "app/document/Protocols.h"
#include "app/io/TextExport.h"
#include "app/io/TextImport.h"
#include "app/io/TextSpec.h"
#include "app/io/TextWizardPages.h"
#include "app/io/TextWizardSetup.h"
#include "platform/ui/Forms.h"

class QLabel;
class QPushButton;
class QStackedWidget;
class QTimer;
namespace grid {
class FlexGrid;
}

class frmIOTextExcel : public ui::Form,
                       public ImportExportWizard,
                       public textwizard::SetupsControls,
                       public textwizard::DelimitersControls,
                       public textwizard::WorksheetControls,
                       public textwizard::OrientationControls,
                       public textwizard::ContentsControls,
                       public textwizard::TimeStampsControls,
                       public textwizard::TimeZoneControls,
                       public textwizard::MissingDataControls,
                       public textwizard::ImportModeControls,
                       public textwizard::ExportLayoutControls,
                       public textwizard::ExportFormatControls {
    Q_OBJECT
public:
    frmIOTextExcel();

    // ---- ImportExportWizard
    std::string ImportFilter() const override {
        return "Text Files (*.txt; *.prn; *.csv)|*.txt; *.prn; *.csv|Excel Files (*.xlsx; *.xls)|*.xlsx; *.xls";
    }
    std::string ExportFilter() const override {
        return "Text File (Tab delimited) (*.txt)|*.txt|CSV File (Comma delimited) (*.csv)|*.csv|Excel File (*.xlsx)|*.xlsx";
    }
    std::string WizardName() const override { return FileType == 1 ? "Excel File" : "Text File"; }
    void setFilenames(const CollectionRef& Filenames) override;
    CollectionRef Filenames() const override { return filenames_; }
    void ShowImport() override;
    void ShowExport() override;
    bool Cancelled() const override { return cancelled_; }
    ProfileSet Loadshapes() const override { return loadshapes_; }
    void setLoadshapes(const ProfileSet& Loadshapes) override { loadshapes_ = Loadshapes; }
    bool RefreshData(const ProfileSet&) override { return false; }

    // ---- the frame
    int FileType = 0;  // 0 delimited text, 1 Excel
    bool ExportMode = false;
    std::vector<int> Steps;
    int CurrentStep = 0;
    void SetStep(int step);
    bool ValidateStep(int step);

    // ---- the options: the controls are the options; each page's controls are
    // inherited from its struct in TextWizardPages.h, under the same names.
    // ---- the rest
    grid::FlexGrid* flxPreview;
    QTimer* tmrUpdatePreview = nullptr;
    QLabel* lblInstructions;
    QPushButton *cmdAdvanced, *cmdBack, *cmdNext, *cmdCancel, *cmdFinish;

    // Contents of preview rows and columns (1-based), as the content menus set them.
    void SetRowContents(int first, int last, int32_t code);
    void SetColumnContents(int first, int last, int32_t code);
    int32_t RowContent(int row) const { return options_.RowCode(row); }
    int32_t ColumnContent(int col) const { return options_.ColumnCode(col); }
    int DataRowCount = 0, DataColumnCount = 0, DateColumnCount = 0, TimeColumnCount = 0;
    // False when the workbook proved unreadable (the message said why).
    bool UpdatePreview(bool reload);

    // The saved setups, in order.
    std::vector<std::string> FileSpecifications;
    // The custom formats of the advanced options.
    std::string DateFormat, TimeFormat, DateTimeFormat;
    // How the export preview shows a text file: 0 whole lines, 1 rows and columns.
    int ExportPreviewMode = 0;
    // The advanced options dialog (the Advanced... button).
    void ShowAdvanced();
    // What the last import skipped, for the message.
    long SkippedRows = 0;

protected:
    void Form_Load() override;
    void Form_Unload(bool& cancel) override;

private:
    template <typename Page>
    Page* addPage(Page* page, const std::string& text);
    // The controls of the pages under the form's names.
    void adoptPageControls();
    void connectHandlers();
    void showPage(int page);
    std::string delimiters() const;
    void updateEnabled();
    void previewText();
    void previewExcel();
    void updateHeaders();
    // Marks the rows and columns the export writes as headers, so the preview labels them.
    void updateExportContents();
    void verifyTimeStamps();
    void gridMouseDown(int button);
    void selChange();
    void markSelection(int32_t code);
    void orientationMenus();
    // The choices and preview the step checks read.
    textwizard::WizardSetup wizardSetup() const;
    textwizard::Cells previewCells() const;
    // The contents with the orientation and custom formats the stamps are read by.
    textimport::Options contentOptions() const;
    textwizard::Counts contentCounts() const { return {DataRowCount, DataColumnCount, DateColumnCount, TimeColumnCount}; }
    // Whether the preview shows horizontal data: the export's orientation, else the import's.
    bool previewHorizontal() const;
    textimport::Options importOptions() const;
    textspec::Spec currentSpec() const;
    void applySpec(const textspec::Spec& spec);
    void loadSelectedSpec();
    // The setup "New..." stands for: the defaults, with the comma for a .csv file.
    textspec::Spec newSpec() const;
    int confirmSaveSpecification();
    // The saved setups: stored as they stand, the chosen one deleted or renamed (and the list stored).
    void saveSpecifications();
    void deleteSpecification();
    void renameSpecification();
    void finish();
    void doImport();
    void doExport();
    textexport::Options exportOptions() const;
    settingstable::Table settings();

    CollectionRef filenames_;
    ProfileSet loadshapes_;
    bool cancelled_ = true;
    bool loading_ = false;
    textimport::Options options_;  // the contents live here
    QStackedWidget* stack_;
    textwizard::SetupsPage* pgSetups_;
    textwizard::DelimitersPage* pgDelimiters_;
    textwizard::WorksheetPage* pgWorksheet_;
    textwizard::OrientationPage* pgOrientation_;
    textwizard::ContentsPage* pgContents_;
    textwizard::TimeStampsPage* pgTimeStamps_;
    textwizard::TimeZonePage* pgTimeZone_;
    textwizard::MissingDataPage* pgMissingData_;
    textwizard::ImportModePage* pgImportMode_;
    textwizard::ExportLayoutPage* pgExportLayout_;
    textwizard::ExportFormatPage* pgExportFormat_;
    std::vector<std::string> texts_;
    // The start and the sample rate the preview last proposed from the file's stamps (0: none).
    double proposedStart_ = 0;
    int32_t proposedRate_ = 0;
};
