// The text and Excel wizard's life and wiring: its pages, handlers, stored settings, load and unload.
#include "app/io/frmIOTextExcel.h"

#include <QCheckBox>
#include <QComboBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMenu>
#include <QPushButton>
#include <QRadioButton>
#include <QSpinBox>
#include <QStackedWidget>
#include <QTimer>
#include <QVBoxLayout>

#include "app/core/clsTimeZone.h"
#include "app/core/modCommand.h"
#include "app/core/modRegistry.h"
#include "app/document/modFormPlacement.h"
#include "app/document/modMain.h"
#include "app/io/IOWizard.h"
#include "app/io/ImportGroups.h"
#include "app/io/TextWizardPages.h"
#include "app/io/frmIOTextExcelChoices.h"
#include "app/model/modLoadshape.h"
#include "platform/grid/FlexGrid.h"
#include "platform/ui/Prompts.h"

namespace {

using textexcel::selectedIndex;
using textexcel::selectIndex;
using textexcel::itemData;
using textexcel::selectData;

const char* PageTexts[] = {
    "Chose a pre-defined file specification, or chose 'New' to create a new setup. If changes are made, on import, you "
    "will have the opportunity to save the specification for later use.",
    "Specify the type of file, as well as how the file is delimited. You can see how your text is affected in the "
    "preview window below.",
    "If the selected Excel file contains more than one worksheet, chose which worksheet to import.",
    "Is the data arranged vertically (1 profile per column), or horizontally (1 day per row)? If horizontal, does a "
    "change in one of the columns indicate the beginning of a new profile?",
    "Specify the information contained in each row and column. Select one or more row or column by clicking in the "
    "header ara and right click to display the content selection menu.",
    "Specify whether to read the data's time stamps from the input file, or to calculate them based on the start time "
    "and sample rate given below.",
    "Specify the time zone of the data to import. When importing multiple profiles, each data set must have been "
    "collected in the same time zone.",
    "Specify a value that will be used to indicate missing data within the file. Missing data points are not included "
    "in any of the total or average calculations related to the profile.",
    "Do you want to import the data as new profiles, or would you like to append the data to existing ones? If a match "
    "can not be found, the data will be imported as a new profile.",
};

}  // namespace

frmIOTextExcel::frmIOTextExcel() : filenames_(std::make_shared<Collection>()) {
    setObjectName("frmIOTextExcel");
    setWindowFlags(Qt::Dialog);
    auto* outer = new QVBoxLayout(this);
    lblInstructions = new QLabel(this);
    lblInstructions->setWordWrap(true);
    outer->addWidget(lblInstructions);
    stack_ = new QStackedWidget(this);
    outer->addWidget(stack_);
    using namespace textwizard;
    pgSetups_ = addPage(new SetupsPage(stack_), PageTexts[page::Setups]);
    pgDelimiters_ = addPage(new DelimitersPage(stack_), PageTexts[page::Delimiters]);
    pgWorksheet_ = addPage(new WorksheetPage(stack_), PageTexts[page::Worksheet]);
    pgOrientation_ = addPage(new OrientationPage(stack_), PageTexts[page::Orientation]);
    pgContents_ = addPage(new ContentsPage(stack_), PageTexts[page::Contents]);
    pgTimeStamps_ = addPage(new TimeStampsPage(stack_), PageTexts[page::TimeStamps]);
    pgTimeZone_ = addPage(new TimeZonePage(stack_), PageTexts[page::TimeZone]);
    pgMissingData_ = addPage(new MissingDataPage(stack_), PageTexts[page::MissingData]);
    pgImportMode_ = addPage(new ImportModePage(stack_), PageTexts[page::ImportMode]);
    pgExportLayout_ = addPage(new ExportLayoutPage(stack_), "");
    pgExportFormat_ = addPage(new ExportFormatPage(stack_), "");
    adoptPageControls();

    flxPreview = new grid::FlexGrid(this);
    outer->addWidget(flxPreview, 1);
    auto* buttons = new QHBoxLayout;
    cmdAdvanced = new QPushButton("Advanced...", this);
    cmdBack = new QPushButton("< Back", this);
    cmdNext = new QPushButton("Next >", this);
    cmdCancel = new QPushButton("Cancel", this);
    cmdFinish = new QPushButton("Finish", this);
    buttons->addWidget(cmdAdvanced);
    buttons->addStretch(1);
    for (QPushButton* b : {cmdBack, cmdNext, cmdCancel, cmdFinish}) buttons->addWidget(b);
    outer->addLayout(buttons);
    connectHandlers();
}

template <typename Page>
Page* frmIOTextExcel::addPage(Page* page, const std::string& text) {
    stack_->addWidget(page);
    texts_.push_back(text);
    return page;
}

void frmIOTextExcel::adoptPageControls() {
    using namespace textwizard;
    static_cast<SetupsControls&>(*this) = *pgSetups_;
    static_cast<DelimitersControls&>(*this) = *pgDelimiters_;
    static_cast<WorksheetControls&>(*this) = *pgWorksheet_;
    static_cast<OrientationControls&>(*this) = *pgOrientation_;
    static_cast<ContentsControls&>(*this) = *pgContents_;
    static_cast<TimeStampsControls&>(*this) = *pgTimeStamps_;
    static_cast<TimeZoneControls&>(*this) = *pgTimeZone_;
    static_cast<MissingDataControls&>(*this) = *pgMissingData_;
    static_cast<ImportModeControls&>(*this) = *pgImportMode_;
    static_cast<ExportLayoutControls&>(*this) = *pgExportLayout_;
    static_cast<ExportFormatControls&>(*this) = *pgExportFormat_;
}

void frmIOTextExcel::connectHandlers() {
    auto on = [this](auto* sender, auto signal, const char* where, auto fn) {
        connect(sender, signal, this, [this, where, fn](auto&&...) {
            modCommand::Run(std::string("frmIOTextExcel.") + where, [&] { fn(); });
        });
    };
    on(cmdBack, &QPushButton::clicked, "cmdBack_Click", [this] { SetStep(CurrentStep - 1); });
    on(cmdNext, &QPushButton::clicked, "cmdNext_Click", [this] {
        if (ValidateStep(CurrentStep)) SetStep(CurrentStep + 1);
    });
    on(cmdCancel, &QPushButton::clicked, "cmdCancel_Click", [this] {
        cancelled_ = true;
        Hide();
    });
    on(cmdFinish, &QPushButton::clicked, "cmdFinish_Click", [this] { finish(); });
    on(cmdAdvanced, &QPushButton::clicked, "cmdAdvanced_Click", [this] { ShowAdvanced(); });
    for (QCheckBox* c : chkDelimiter)
        on(c, &QCheckBox::toggled, "chkDelimiter_Click", [this] {
            updateEnabled();
            UpdatePreview(true);
        });
    // Typed settings refresh the preview 500 ms after the last key.
    tmrUpdatePreview = new QTimer(this);
    tmrUpdatePreview->setSingleShot(true);
    tmrUpdatePreview->setInterval(500);
    on(tmrUpdatePreview, &QTimer::timeout, "tmrUpdatePreview_Timer", [this] { UpdatePreview(true); });
    auto typed = [this] {
        if (!loading_) tmrUpdatePreview->start();
    };
    on(txtDelimiter, &QLineEdit::textChanged, "txtDelimiter_Change", typed);
    on(txtWorksheetName, &QLineEdit::textChanged, "txtWorksheetName_Change", typed);
    on(updnWorksheetNumber, &QSpinBox::valueChanged, "updnWorksheetNumber_Change", typed);
    on(txtExportDelimiter, &QLineEdit::textChanged, "txtExportDelimiter_Change", typed);
    on(txtExportMissingData, &QLineEdit::textChanged, "txtExportMissingData_Change", typed);
    on(updnExportDigits, &QSpinBox::valueChanged, "updnExportDigits_Change", typed);
    for (QCheckBox* c : {chkMatchQuotes, chkFilterQuotes})
        on(c, &QCheckBox::toggled, "chkQuotes_Click", [this] { UpdatePreview(true); });
    // The file type decides how the bytes become lines.
    for (QRadioButton* o : optFileTypeSetting)
        on(o, &QRadioButton::toggled, "optFileTypeSetting_Click", [this, o] {
            if (o->isChecked()) UpdatePreview(true);
        });
    on(chkEventData, &QCheckBox::toggled, "chkEventData_Click", [this] { updateEnabled(); });
    on(cboTimeZone, &QComboBox::currentIndexChanged, "cboTimeZone_Click", [this] { updateEnabled(); });
    for (QRadioButton* o : optWorksheetType)
        on(o, &QRadioButton::toggled, "optWorksheetType_Click", [this] {
            updateEnabled();
            UpdatePreview(true);
        });
    for (QRadioButton* o : optDataOrientation)
        on(o, &QRadioButton::toggled, "optDataOrientation_Click", [this] {
            // The roles of rows and columns swap.
            if (!loading_) {
                options_.rowContents.fill(0);
                options_.columnContents.fill(0);
            }
            orientationMenus();
            updateEnabled();
            UpdatePreview(false);
        });
    on(chkMultipleHorizontal, &QCheckBox::toggled, "chkMultipleHorizontal_Click", [this] { updateEnabled(); });
    for (QRadioButton* o : optTimeStampMethod)
        on(o, &QRadioButton::toggled, "optTimeStampMethod_Click", [this] {
            updateEnabled();
            UpdatePreview(false);
        });
    on(chkMissingData, &QCheckBox::toggled, "chkMissingData_Click", [this] { updateEnabled(); });
    on(cmdReset, &QPushButton::clicked, "cmdReset_Click", [this] {
        if (ui::prompts().MsgBox("Are you sure you want to reset the content settings to the default?",
                                 ui::mb::YesNo | ui::mb::Exclamation | ui::mb::DefaultButton2) != ui::mb::Yes)
            return;
        options_.rowContents.fill(0);
        options_.columnContents.fill(0);
        UpdatePreview(false);
    });
    for (QMenu* menu : {mnuData, mnuProperties})
        connect(menu, &QMenu::triggered, this, [this](QAction* a) {
            modCommand::Run("frmIOTextExcel.mnuContents_Click", [&] {
                bool ok = false;
                const int32_t code = a->data().toString().toInt(&ok);
                markSelection(ok ? code : textimport::content::Skip);
            });
        });
    connect(flxPreview, &grid::FlexGrid::MouseDown, this, [this](int button, int, double, double) {
        modCommand::Run("frmIOTextExcel.flxPreview_MouseDown", [&] { gridMouseDown(button); });
    });
    connect(flxPreview, &grid::FlexGrid::SelChange, this,
            [this] { modCommand::Run("frmIOTextExcel.flxPreview_SelChange", [&] { selChange(); }); });
    on(lstFileSpecifications, &QListWidget::currentRowChanged, "lstFileSpecifications_Click", [this] { loadSelectedSpec(); });
    on(cmdDelete, &QPushButton::clicked, "cmdDelete_Click", [this] { deleteSpecification(); });
    on(cmdRename, &QPushButton::clicked, "cmdRename_Click", [this] { renameSpecification(); });
    for (QRadioButton* o : optExportDelimiter)
        on(o, &QRadioButton::toggled, "optExportDelimiter_Click", [this] {
            txtExportDelimiter->setEnabled(optExportDelimiter[4]->isChecked());
            UpdatePreview(true);
        });
    for (QRadioButton* o : optExportOrientation)
        on(o, &QRadioButton::toggled, "optExportOrientation_Click", [this] { UpdatePreview(true); });
    for (QCheckBox* c : {chkExportTimestamp, chkExportHeader, chkExportUnits})
        on(c, &QCheckBox::toggled, "chkExport_Click", [this] { UpdatePreview(true); });
    on(cboExportDemand, &QComboBox::currentIndexChanged, "cboExportDemand_Click", [this] { UpdatePreview(true); });
}

void frmIOTextExcel::setFilenames(const CollectionRef& Filenames) {
    filenames_ = Filenames ? Filenames : std::make_shared<Collection>();
}

settingstable::Table frmIOTextExcel::settings() {
    settingstable::Table t("TextIOSettings");
    const auto box = [&](const char* key, QCheckBox* c) {
        t.Bool(key, true, [c] { return c->isChecked(); }, [c](bool v) { c->setChecked(v); });
    };
    t.Int("ImportMode", 0, 0, 2, [this] { return grpImportMode->ImportMode(); }, [this](int32_t v) { grpImportMode->setImportMode(v); })
        .Int("MatchProperty", 1, INT32_MIN, INT32_MAX, [this] { return itemData(cboMatchProperty); },
             [this](int32_t v) { selectData(cboMatchProperty, v); });
    // The GUID of the profile to append to. It is applied once the list of
    // open profiles is filled; with no profile chosen the stored one stays.
    t.Text("MatchProfile", "",
           [this] {
               if (clsLoadshapeRef chosen = grpImportMode->MatchProfile()) return chosen->GUID;
               return modRegistry::GetRegSetting("", "TextIOSettings", "MatchProfile", "");
           },
           [this](const std::string& guid) {
               if (guid.empty()) return;
               if (clsLoadshapeRef p = modLoadshape::FindProfileByGUID(*modMain::Document().Profiles.ToCollection(), guid))
                   grpImportMode->setMatchProfile(p);
           })
        .LoadsApart()
        .Int("ExportOrientation", 0, 0, 1, [this] { return selectedIndex(optExportOrientation); },
             [this](int32_t v) { selectIndex(optExportOrientation, v); });
    box("ExportHeader", chkExportHeader);
    box("ExportTimestamp", chkExportTimestamp);
    box("ExportUnits", chkExportUnits);
    t.Int("ExportDigits", -1, -1, 8, [this] { return updnExportDigits->value(); }, [this](int32_t v) { updnExportDigits->setValue(v); })
        .Text("ExportMissingDataValue", "-99", [this] { return txtExportMissingData->text().toStdString(); },
              [this](const std::string& v) { txtExportMissingData->setText(QString::fromStdString(v)); })
        .Int("ExportPreviewMode", 0, 0, 1, [this] { return ExportPreviewMode; }, [this](int32_t v) { ExportPreviewMode = v; })
        .Int("ExportDemand", -2, -2, 0, [this] { return itemData(cboExportDemand); }, [this](int32_t v) { selectData(cboExportDemand, v); });
    return t;
}

void frmIOTextExcel::Form_Load() {
    modCommand::Quietly("frmIOTextExcel.WindowSettings", [&] { modForm::LoadWindowPlacement(*this, ui::winstate::Normal); });
    loading_ = true;
    modCommand::Quietly("frmIOTextExcel.FileSpecifications", [&] {
        FileSpecifications.clear();
        const CollectionRef stored = modRegistry::GetRegSection("", "FileSpecifications");
        for (const auto& e : *stored) FileSpecifications.push_back(e.value.ToString());
    });
    modCommand::Quietly("frmIOTextExcel.TextIOSettings", [&] { settings().Load(); });
    grpImportMode->BuildMatchProfileList(modMain::Document().Profiles);
    modCommand::Quietly("frmIOTextExcel.MatchProfile", [&] {
        const settingstable::Table t = settings();
        const settingstable::Row& r = *t.Find("MatchProfile");
        r.set(t.Read(r));
    });
    lstFileSpecifications->clear();
    lstFileSpecifications->addItem("New...");
    for (size_t i = 0; i < FileSpecifications.size(); ++i) {
        auto f = textspec::Split(FileSpecifications[i]);
        if (f.size() < 13) continue;
        auto* it = new QListWidgetItem(QString::fromStdString(std::string(iocommon::Trim(f[0]))));
        it->setData(Qt::UserRole, static_cast<int>(i));
        lstFileSpecifications->addItem(it);
    }
    applySpec(textspec::Spec());
    loading_ = false;
}

void frmIOTextExcel::Form_Unload(bool&) {
    if (cancelled_) return;
    modCommand::Quietly("frmIOTextExcel.WindowSettings", [&] { modForm::SaveWindowPlacement(*this); });
    modCommand::Quietly("frmIOTextExcel.FileSpecifications", [&] { saveSpecifications(); });
    modCommand::Quietly("frmIOTextExcel.TextIOSettings", [&] { settings().Save(); });
}
