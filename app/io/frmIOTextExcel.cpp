/*
 * Runs one dialog as either an import or an export wizard for delimited text and Excel files.
 * ShowImport or ShowExport settles the mode, the file type and Steps, a list of page numbers;
 * SetStep walks that list, and finish validates what remains before doImport or doExport runs.
 * Settings live in the page controls, the row and column codes in options_, and importOptions and
 * exportOptions gather them on demand. UpdatePreview fills the grid, and updateHeaders turns the
 * codes into headings, shading and counts. While loading_ is set, UpdatePreview does nothing, so
 * filling many controls causes no string of refreshes.
 */
#include "app/io/frmIOTextExcel.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMenu>
#include <QCursor>
#include <QPushButton>
#include <QRadioButton>
#include <QSpinBox>
#include <QStackedWidget>
#include <QTimeEdit>
#include <QTimer>
#include <QVBoxLayout>
#include <filesystem>

#include "app/core/clsTimeZone.h"
#include "app/core/modCommand.h"
#include "app/core/modRegistry.h"
#include "app/core/modTimeZone.h"
#include "app/document/modFormPlacement.h"
#include "app/document/modMain.h"
#include "app/io/IOWizard.h"
#include "app/io/ImportGroups.h"
#include "app/io/TextExport.h"
#include "app/io/TextWizardPages.h"
#include "app/io/frmOptionsText.h"
#include "app/model/AnalysisSettings.h"
#include "app/model/modLoadshape.h"
#include "platform/grid/FlexGrid.h"
#include "platform/grid/GridExcel.h"
#include "platform/oleaut/OleDate.h"
#include "platform/textreader/TextReader.h"
#include "platform/ui/Prompts.h"
#include "platform/oleaut/RuntimeError.h"
#include "platform/xlsx/Workbook.h"

namespace {

// The order must match the page numbers in textwizard::page, because the constructor looks each
// text up by that number.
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
// The import pages take stack positions 0 to 8, so export page p sits at 9 + p. A new import page
// has to move this number too, or the export wizard would show the wrong page and overwrite the
// wrong instruction text.
constexpr int ExportPageBase = 9;

// The result keeps its dot, so "data.csv" gives ".CSV" and a name without an extension gives an
// empty string. The cast to unsigned char is needed because toupper is undefined for negative char
// values, which occur in non-ASCII names.
std::string upperExtension(const std::string& path) {
    std::string e = std::filesystem::path(path).extension().string();
    for (char& c : e) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    return e;
}

bool isExcelPath(const std::string& path) {
    const std::string e = upperExtension(path);
    return e == ".XLS" || e == ".XLSX";
}

// An OLE date counts days, so adding 1.0 / 24 makes this 1 January 2009 at 01:00.
double defaultStart() { return oledate::DateSerial(2009, 1, 1) + 1.0 / 24; }

// Falls back to 0 when no button is checked, so callers can use the result as an index without
// testing it first.
template <size_t N>
int selectedIndex(const std::array<QRadioButton*, N>& group) {
    for (size_t i = 0; i < N; ++i)
        if (group[i]->isChecked()) return static_cast<int>(i);
    return 0;
}

// A number outside the group, such as -1 or 7 in a group of five, selects the first button. Stored
// settings can therefore not index past the array.
template <size_t N>
void selectIndex(const std::array<QRadioButton*, N>& group, int i) {
    group[static_cast<size_t>(i >= 0 && static_cast<size_t>(i) < N ? i : 0)]->setChecked(true);
}

// A combo box without a selection reads as 0, which is also what a genuine entry with data 0
// gives.
int itemData(const QComboBox* c) { return c->currentIndex() < 0 ? 0 : c->currentData().toInt(); }
// findData returns -1 for a value that is not in the list; that clears the selection, and itemData
// then reports 0.
void selectData(QComboBox* c, int v) { c->setCurrentIndex(c->findData(v)); }

}  // namespace

// The order of construction matters: the pages must exist before adoptPageControls copies their
// control pointers, and both those pointers and the preview grid and buttons must be in place
// before connectHandlers attaches to them. The pages are added in page-number order because
// showPage uses the number as the stack position.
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

// Adds the page and its instruction text together, so that one index serves both stack_ and
// texts_.
template <typename Page>
Page* frmIOTextExcel::addPage(Page* page, const std::string& text) {
    stack_->addWidget(page);
    texts_.push_back(text);
    return page;
}

// Each page type also derives from a struct of control pointers, and the form derives from the
// same structs. Assigning the base part copies just the pointers, so the form can name a control
// directly while the page's widget tree still owns it. A page rebuilt later would leave the form
// with stale pointers unless this ran again.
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
    // Wraps connect so that a handler runs under modCommand::Run with its own name. The signal's
    // arguments are dropped by the variadic lambda, which lets one kind of handler serve signals
    // of different shapes. fn is captured by value because the connection outlives this method.
    auto on = [this](auto* sender, auto signal, const char* where, auto fn) {
        connect(sender, signal, this, [this, where, fn](auto&&...) {
            modCommand::Run(std::string("frmIOTextExcel.") + where, [&] { fn(); });
        });
    };
    on(cmdBack, &QPushButton::clicked, "cmdBack_Click", [this] { SetStep(CurrentStep - 1); });
    // Going forward requires the current page to pass its checks, while Back leaves it unchecked
    // so that an unfinished page can be left.
    on(cmdNext, &QPushButton::clicked, "cmdNext_Click", [this] {
        if (ValidateStep(CurrentStep)) SetStep(CurrentStep + 1);
    });
    on(cmdCancel, &QPushButton::clicked, "cmdCancel_Click", [this] {
        cancelled_ = true;
        Hide();
    });
    on(cmdFinish, &QPushButton::clicked, "cmdFinish_Click", [this] { finish(); });
    on(cmdAdvanced, &QPushButton::clicked, "cmdAdvanced_Click", [this] { ShowAdvanced(); });
    // Another set of delimiters splits the lines differently, so the file itself has to be read
    // again, not only the headings.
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
    // Starting a running timer restarts it, so a burst of typing leads to a single refresh: keys
    // at 0, 300 and 600 ms refresh once at 1100 ms. The loading_ test keeps values set by
    // applySpec from starting it.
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
                // Codes marked for one orientation make no sense in the other, so a user's switch
                // clears them. During a load the handler leaves them alone, since applySpec fills
                // both arrays itself.
                options_.rowContents.fill(0);
                options_.columnContents.fill(0);
            }
            orientationMenus();
            updateEnabled();
            // The cells stay the same whichever way they are read, so only headings, shading and
            // stamps are worked out again.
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
            // The action's data is converted by way of text so that a missing or non-numeric value
            // is noticed through ok; such an entry marks the selection as Skip.
            modCommand::Run("frmIOTextExcel.mnuContents_Click", [&] {
                bool ok = false;
                const int32_t code = a->data().toString().toInt(&ok);
                markSelection(ok ? code : textimport::content::Skip);
            });
        });
    // The grid signals are connected without the on helper, which would throw away the button
    // number that gridMouseDown needs.
    connect(flxPreview, &grid::FlexGrid::MouseDown, this, [this](int button, int, double, double) {
        modCommand::Run("frmIOTextExcel.flxPreview_MouseDown", [&] { gridMouseDown(button); });
    });
    connect(flxPreview, &grid::FlexGrid::SelChange, this,
            [this] { modCommand::Run("frmIOTextExcel.flxPreview_SelChange", [&] { selChange(); }); });
    // This also fires when SetStep selects the first entry in code, so loadSelectedSpec runs then
    // too, with loading_ set.
    on(lstFileSpecifications, &QListWidget::currentRowChanged, "lstFileSpecifications_Click", [this] { loadSelectedSpec(); });
    on(cmdDelete, &QPushButton::clicked, "cmdDelete_Click", [this] { deleteSpecification(); });
    on(cmdRename, &QPushButton::clicked, "cmdRename_Click", [this] { renameSpecification(); });
    for (QRadioButton* o : optExportDelimiter)
        on(o, &QRadioButton::toggled, "optExportDelimiter_Click", [this] {
            // Button 4 is the free-text delimiter; exportOptions reads the text box only for that
            // choice.
            txtExportDelimiter->setEnabled(optExportDelimiter[4]->isChecked());
            UpdatePreview(true);
        });
    for (QRadioButton* o : optExportOrientation)
        on(o, &QRadioButton::toggled, "optExportOrientation_Click", [this] { UpdatePreview(true); });
    for (QCheckBox* c : {chkExportTimestamp, chkExportHeader, chkExportUnits})
        on(c, &QCheckBox::toggled, "chkExport_Click", [this] { UpdatePreview(true); });
    on(cboExportDemand, &QComboBox::currentIndexChanged, "cboExportDemand_Click", [this] { UpdatePreview(true); });
}

// The collection is shared, not copied, so a file picked later in ShowImport or ShowExport is
// added to the caller's own collection. A null reference becomes an empty collection, which is why
// the rest of the class uses filenames_ without a null test.
void frmIOTextExcel::setFilenames(const CollectionRef& Filenames) {
    filenames_ = Filenames ? Filenames : std::make_shared<Collection>();
}

// Ties each stored key to a getter and a setter on its control, so Form_Load and Form_Unload work
// from the same list and cannot drift apart. The table is built anew for each use and its lambdas
// refer to this form, so it must not outlive the form.
settingstable::Table frmIOTextExcel::settings() {
    settingstable::Table t("TextIOSettings");
    // The check boxes made through this helper default to on when nothing is stored.
    const auto box = [&](const char* key, QCheckBox* c) {
        t.Bool(key, true, [c] { return c->isChecked(); }, [c](bool v) { c->setChecked(v); });
    };
    // The match property has no narrow range here: a number that is not in the combo box ends up
    // as no selection through selectData.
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
               // An empty GUID, or one whose profile is not open now, leaves the list's choice as
               // it is.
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

// Restores the window, the stored setups and the last settings, then puts the controls into the
// state of a new setup. The parts run through modCommand::Quietly one at a time, so that they are
// separate steps and not one block.
void frmIOTextExcel::Form_Load() {
    modCommand::Quietly("frmIOTextExcel.WindowSettings", [&] { modForm::LoadWindowPlacement(*this, ui::winstate::Normal); });
    // Everything below changes controls whose handlers would otherwise try to refresh the preview,
    // before the files have been examined.
    loading_ = true;
    modCommand::Quietly("frmIOTextExcel.FileSpecifications", [&] {
        FileSpecifications.clear();
        const CollectionRef stored = modRegistry::GetRegSection("", "FileSpecifications");
        for (const auto& e : *stored) FileSpecifications.push_back(e.value.ToString());
    });
    modCommand::Quietly("frmIOTextExcel.TextIOSettings", [&] { settings().Load(); });
    grpImportMode->BuildMatchProfileList(modMain::Document().Profiles);
    modCommand::Quietly("frmIOTextExcel.MatchProfile", [&] {
        // The row is fetched and set by hand because LoadsApart keeps it out of the general load
        // above. Find's result is used unchecked, so the key must stay in settings() under this
        // exact name.
        const settingstable::Table t = settings();
        const settingstable::Row& r = *t.Find("MatchProfile");
        r.set(t.Read(r));
    });
    lstFileSpecifications->clear();
    lstFileSpecifications->addItem("New...");
    for (size_t i = 0; i < FileSpecifications.size(); ++i) {
        auto f = textspec::Split(FileSpecifications[i]);
        // A setup with fewer than 13 fields is not listed but stays in FileSpecifications, and so
        // is written back unchanged on saving.
        if (f.size() < 13) continue;
        auto* it = new QListWidgetItem(QString::fromStdString(std::string(iocommon::Trim(f[0]))));
        // The list position cannot stand for the vector index, because row 0 is "New..." and short
        // setups are left out. With setups 0, 1 and 2 of which 1 is too short, rows 1 and 2 carry
        // indexes 0 and 2.
        it->setData(Qt::UserRole, static_cast<int>(i));
        lstFileSpecifications->addItem(it);
    }
    // applySpec puts loading_ back to the value it found, here true, so the flag stays set until
    // the next line clears it.
    applySpec(textspec::Spec());
    loading_ = false;
}

// A cancelled wizard stores neither its settings nor its window position. Deletions and renames
// have already been saved by their own handlers and are not undone by Cancel.
void frmIOTextExcel::Form_Unload(bool&) {
    if (cancelled_) return;
    modCommand::Quietly("frmIOTextExcel.WindowSettings", [&] { modForm::SaveWindowPlacement(*this); });
    modCommand::Quietly("frmIOTextExcel.FileSpecifications", [&] { saveSpecifications(); });
    modCommand::Quietly("frmIOTextExcel.TextIOSettings", [&] { settings().Save(); });
}

void frmIOTextExcel::saveSpecifications() {
    auto c = std::make_shared<Collection>();
    for (const auto& s : FileSpecifications) c->Add(Variant(s));
    modRegistry::SaveRegSection("", "FileSpecifications", c);
}

// Row 0 is the "New..." entry and -1 means no selection; neither has a stored setup behind it, so
// both end here.
void frmIOTextExcel::deleteSpecification() {
    const int row = lstFileSpecifications->currentRow();
    if (row < 1) return;
    if (ui::prompts().MsgBox("This will permanently delete this file specification.",
                             ui::mb::OKCancel | ui::mb::Exclamation | ui::mb::DefaultButton2) == ui::mb::OK) {
        const int index = lstFileSpecifications->item(row)->data(Qt::UserRole).toInt();
        FileSpecifications.erase(FileSpecifications.begin() + index);
        delete lstFileSpecifications->takeItem(row);
        // The setups behind the erased one have moved down by one place, and the indexes kept in
        // the list must follow. After erasing index 1, the entries that carried 2 and 3 carry 1
        // and 2.
        for (int i = row; i < lstFileSpecifications->count(); ++i) {
            QListWidgetItem* it = lstFileSpecifications->item(i);
            it->setData(Qt::UserRole, it->data(Qt::UserRole).toInt() - 1);
        }
        lstFileSpecifications->setCurrentRow(row - 1);
    }
    saveSpecifications();
}

// Changes the name both inside the stored text and in the list entry, which must agree because
// currentSpec takes the name from the list. A blank answer, which includes spaces only, leaves
// both as they were.
void frmIOTextExcel::renameSpecification() {
    const int row = lstFileSpecifications->currentRow();
    if (row < 1) return;
    QListWidgetItem* it = lstFileSpecifications->item(row);
    std::string name = ui::prompts().InputBox("New name for this file specification...", "Rename", it->text().toStdString());
    std::string trimmed(iocommon::Trim(name));
    if (!trimmed.empty()) {
        std::string& text = FileSpecifications[static_cast<size_t>(it->data(Qt::UserRole).toInt())];
        text = textspec::WithName(text, trimmed);
        it->setText(QString::fromStdString(trimmed));
    }
    saveSpecifications();
}

// ---------------------------------------------------------------- options

std::string frmIOTextExcel::delimiters() const { return pgDelimiters_->Delimiters(); }

// Lets each page decide which of its controls apply. Handlers call it after a change that affects
// what else can be edited, and applySpec calls it once at the end, when all values are in place.
void frmIOTextExcel::updateEnabled() {
    pgDelimiters_->UpdateEnabled();
    pgWorksheet_->UpdateEnabled();
    pgOrientation_->UpdateEnabled();
    pgTimeStamps_->UpdateEnabled();
    pgMissingData_->UpdateEnabled();
    pgImportMode_->UpdateEnabled();
    pgTimeZone_->UpdateEnabled();
}

// Starts from options_, because the row and column codes have no controls of their own to be read
// from, and then takes the rest from the pages. The new-profile column is held between 1 and the
// last preview column: a grid of 6 columns has one heading column, so an entry of 9 becomes 5.
textimport::Options frmIOTextExcel::importOptions() const {
    textimport::Options o = options_;
    o.delimiters = delimiters();
    o.matchQuotes = chkMatchQuotes->isChecked();
    o.filterQuotes = chkFilterQuotes->isChecked();
    o.fileTypeSetting = selectedIndex(optFileTypeSetting);
    o.orientation = selectedIndex(optDataOrientation);
    o.multipleHorizontal = chkMultipleHorizontal->isChecked();
    // Limited to the columns the preview shows.
    o.newProfileColumn = std::clamp(updnNewProfileColumn->value(), 1, std::max(1, flxPreview->Cols() - 1));
    o.eventData = chkEventData->isChecked();
    o.onString = txtOnString->text().toStdString();
    o.offString = txtOffString->text().toStdString();
    o.onValue = textwizard::OrientationPage::EventValue(txtOnValue, 1);
    o.offValue = textwizard::OrientationPage::EventValue(txtOffValue, 0);
    o.timeStampMethod = selectedIndex(optTimeStampMethod);
    o.startTime = pgTimeStamps_->StartTime();
    o.sampleRate = itemData(cboSampleRate);
    o.measurementType = itemData(cboMeasurementType);
    o.observeDST = chkObserveDST->isChecked();
    o.timeZone = pgTimeZone_->Zone();
    o.missingData = chkMissingData->isChecked();
    o.missingDataValue = std::string(iocommon::Trim(txtMissingData->text().toStdString()));
    // The formats are edited in the Advanced dialog and kept in members of the form, so no page
    // control holds them.
    o.dateFormat = DateFormat;
    o.timeFormat = TimeFormat;
    o.dateTimeFormat = DateTimeFormat;
    return o;
}

// Takes the snapshot that is saved as a file specification and is the counterpart of applySpec. A
// setting added to one of them has to be added to the other as well, or it is lost between saving
// and loading.
textspec::Spec frmIOTextExcel::currentSpec() const {
    textimport::Options o = importOptions();
    textspec::Spec s;
    QListWidgetItem* it = lstFileSpecifications->currentItem();
    s.name = it ? it->text().toStdString() : "New...";
    s.fileTypeSetting = o.fileTypeSetting;
    s.delimiters = o.delimiters;
    s.matchQuotes = o.matchQuotes;
    s.filterQuotes = o.filterQuotes;
    s.worksheetType = selectedIndex(optWorksheetType);
    s.worksheetNumber = updnWorksheetNumber->value();
    s.worksheetName = std::string(iocommon::Trim(txtWorksheetName->text().toStdString()));
    s.dataOrientation = o.orientation;
    s.multipleHorizontal = o.multipleHorizontal;
    s.newProfileColumn = o.newProfileColumn;
    s.eventData = o.eventData;
    s.onString = o.onString;
    s.offString = o.offString;
    s.onValue = o.onValue;
    s.offValue = o.offValue;
    s.timeStampMethod = o.timeStampMethod;
    s.startTime = o.startTime;
    s.sampleRate = o.sampleRate;
    s.measurementType = o.measurementType;
    // The zone is stored by its standard name; without a zone the name is empty, which applySpec
    // takes to mean the current zone.
    s.timeZone = o.timeZone ? o.timeZone->StandardName : std::string();
    s.observeDST = o.observeDST;
    s.missingData = o.missingData;
    s.missingDataValue = o.missingDataValue;
    s.dateFormat = DateFormat;
    s.timeFormat = TimeFormat;
    s.dateTimeFormat = DateTimeFormat;
    // Codes are numbered from 1 like the grid's rows and columns, so element 0 is unused and left
    // out. The stored list begins with the code of row 1, and applySpec adds the 1 back.
    s.rowContents.assign(options_.rowContents.begin() + 1, options_.rowContents.end());
    s.columnContents.assign(options_.columnContents.begin() + 1, options_.columnContents.end());
    return s;
}

void frmIOTextExcel::applySpec(const textspec::Spec& s) {
    // The old value is restored at the end instead of false, because Form_Load and SetStep reach
    // this method with loading_ already set and rely on it staying so.
    const bool was = loading_;
    loading_ = true;
    selectIndex(optFileTypeSetting, s.fileTypeSetting);
    pgDelimiters_->SetDelimiters(s.delimiters);
    chkMatchQuotes->setChecked(s.matchQuotes);
    chkFilterQuotes->setChecked(s.filterQuotes);
    selectIndex(optWorksheetType, s.worksheetType);
    // Limits the sheet number to 1 to 10, the same range that previewExcel and doImport use, so an
    // odd stored number such as 0 becomes 1.
    updnWorksheetNumber->setValue(std::clamp(s.worksheetNumber, 1, 10));
    txtWorksheetName->setText(QString::fromStdString(s.worksheetName));
    selectIndex(optDataOrientation, s.dataOrientation);
    chkMultipleHorizontal->setChecked(s.multipleHorizontal);
    updnNewProfileColumn->setValue(s.newProfileColumn);
    chkEventData->setChecked(s.eventData);
    txtOnString->setText(QString::fromStdString(s.onString));
    txtOffString->setText(QString::fromStdString(s.offString));
    pgOrientation_->SetEventValue(txtOnValue, s.onValue);
    pgOrientation_->SetEventValue(txtOffValue, s.offValue);
    // The second argument tells a named setup from a new one by comparing its name with that of a
    // default Spec.
    pgTimeStamps_->SetMethod(s.timeStampMethod, s.name != textspec::Spec().name);
    // A start time of 0 means that none was stored, so the fixed default is shown instead.
    pgTimeStamps_->SetStartTime(s.startTime ? s.startTime : defaultStart());
    selectData(cboSampleRate, s.sampleRate);
    selectData(cboMeasurementType, s.measurementType);
    // A setup without a zone follows the current one and also takes its daylight saving answer
    // from that zone. A setup with a zone name uses the stored flag, even if the zone's own rules
    // say otherwise.
    clsTimeZoneRef zone = s.timeZone.empty() ? modTimeZone::GetCurrentTimeZone() : modTimeZone::LoadTimeZone(s.timeZone);
    pgTimeZone_->SetZone(zone);
    chkObserveDST->setChecked(s.timeZone.empty() ? (zone && zone->ObserveDST(0)) : s.observeDST);
    chkMissingData->setChecked(s.missingData);
    txtMissingData->setText(QString::fromStdString(s.missingDataValue));
    DateFormat = s.dateFormat;
    TimeFormat = s.timeFormat;
    DateTimeFormat = s.dateTimeFormat;
    // The stored lists may be shorter than the arrays, so without clearing first, codes of the
    // previous setup would remain in the tail.
    options_.rowContents.fill(0);
    options_.columnContents.fill(0);
    for (size_t i = 0; i < s.rowContents.size() && i < textimport::MaxRowCodes; ++i) options_.rowContents[i + 1] = s.rowContents[i];
    for (size_t i = 0; i < s.columnContents.size() && i < textimport::MaxColumnCodes; ++i)
        options_.columnContents[i + 1] = s.columnContents[i];
    updateEnabled();
    loading_ = was;
}

// The first file alone decides the starting delimiter: a comma for a ".csv" name in any case,
// otherwise the default of Spec.
textspec::Spec frmIOTextExcel::newSpec() const {
    textspec::Spec s;
    if (filenames_->Count() > 0 && upperExtension(filenames_->Item(1).ToString()) == ".CSV") s.delimiters = ",";
    return s;
}

// Loading starts from newSpec, so row 0 gives a fresh setup suited to the file. A stored setup
// that loads with an error is still applied with what s then holds, after the message has told the
// user.
void frmIOTextExcel::loadSelectedSpec() {
    const int row = lstFileSpecifications->currentRow();
    if (row < 0) return;
    textspec::Spec s = newSpec();
    if (row > 0) {
        // The entry's stored index leads to the setup text; the row number itself would be wrong,
        // as the list begins with "New...".
        const std::string& text = FileSpecifications[static_cast<size_t>(lstFileSpecifications->item(row)->data(Qt::UserRole).toInt())];
        std::string error;
        if (!textspec::Load(text, s, error))
            ui::prompts().MsgBox("The file specification did not load whole. " + error, ui::mb::OKOnly | ui::mb::Exclamation);
    }
    applySpec(s);
    cmdDelete->setEnabled(row > 0);
    cmdRename->setEnabled(row > 0);
    UpdatePreview(FileType == 0);
}

// Accepts the range in either direction, since a selection can be dragged upwards: 5 to 2 marks
// rows 2, 3, 4 and 5. The ends are cut to 1 and MaxRowCodes, so the heading row and rows beyond
// the array are left out, and a range wholly outside marks nothing.
void frmIOTextExcel::SetRowContents(int first, int last, int32_t code) {
    for (int r = std::max(1, std::min(first, last)); r <= std::min(std::max(first, last), textimport::MaxRowCodes); ++r)
        options_.rowContents[static_cast<size_t>(r)] = code;
    UpdatePreview(false);
}

// Works as SetRowContents does, with the limit for columns. The cells are unchanged, so the
// refresh does not reread the file.
void frmIOTextExcel::SetColumnContents(int first, int last, int32_t code) {
    for (int c = std::max(1, std::min(first, last)); c <= std::min(std::max(first, last), textimport::MaxColumnCodes); ++c)
        options_.columnContents[static_cast<size_t>(c)] = code;
    UpdatePreview(false);
}

// ---------------------------------------------------------------- frame

void frmIOTextExcel::showPage(int p) {
    // Steps holds page numbers of the current mode, which start at 0 in both modes; export pages
    // are shifted past the import pages here.
    const int index = ExportMode ? ExportPageBase + p : p;
    stack_->setCurrentIndex(index);
    lblInstructions->setText(QString::fromStdString(index < static_cast<int>(texts_.size()) ? texts_[static_cast<size_t>(index)] : ""));
}

// A step is a position in Steps, not a page number: for a workbook Steps begins 0, 2, 3, so step 1
// shows page 2. The step is clamped to the list, so Back and Next need no bounds test of their
// own, and an empty list gives step 0 and page 0.
void frmIOTextExcel::SetStep(int step) {
    const int last = static_cast<int>(Steps.size()) - 1;
    CurrentStep = std::clamp(step, 0, std::max(0, last));
    const int page = Steps.empty() ? 0 : Steps[static_cast<size_t>(CurrentStep)];
    setCaption(WizardName() + (ExportMode ? " Export Wizard - Step " : " Import Wizard - Step ") + std::to_string(CurrentStep + 1) +
               " of " + std::to_string(Steps.size()));
    showPage(page);
    cmdCancel->setEnabled(true);
    cmdFinish->setEnabled(true);
    cmdBack->setEnabled(CurrentStep > 0);
    cmdNext->setEnabled(CurrentStep < last || CurrentStep == 0);
    // Selecting the first entry runs loadSelectedSpec by way of its signal. With loading_ set,
    // that fills the controls but skips the preview, which ShowImport requests itself right after
    // its call of SetStep.
    if (!ExportMode && page == 0 && lstFileSpecifications->currentRow() < 0) {
        const bool was = loading_;
        loading_ = true;
        lstFileSpecifications->setCurrentRow(0);
        loading_ = was;
    }
    // Rows and columns can be marked on page 4 only, so on the other pages the grid neither takes
    // a selection nor highlights one. The label is brought up to date on entry because selChange
    // ignores changes made elsewhere.
    const bool marking = !ExportMode && page == 4;
    flxPreview->setAllowSelection(marking);
    flxPreview->setHighLight(marking ? grid::highlight::Always : grid::highlight::Never);
    if (marking) selChange();
}

// Button 1 is the horizontal layout, so the argument is true for vertical data.
void frmIOTextExcel::orientationMenus() { pgContents_->SetOrientation(!optDataOrientation[1]->isChecked()); }

// A click in the top row picks columns and a click in the left column picks rows. The first such
// click of a kind changes the selection mode and starts a one-line range.
void frmIOTextExcel::gridMouseDown(int button) {
    grid::FlexGrid& g = *flxPreview;
    const int row = g.MouseRow(), col = g.MouseCol();
    if (row == 0 && col > 0) {
        if (g.SelectionMode() != grid::selmode::ByColumn) {
            g.setSelectionMode(grid::selmode::ByColumn);
            g.setCol(col);
            g.setColSel(col);
            // A click inside the range already selected leaves it alone, so that a right click can
            // open the menu for the whole range. With columns 2 to 5 selected, clicking 3 keeps
            // them and clicking 7 moves the selection there.
            selChange();
        } else if (col < std::min(g.Col(), g.ColSel()) || col > std::max(g.Col(), g.ColSel())) {
            g.setCol(col);
        }
    } else if (col == 0 && row > 0) {
        if (g.SelectionMode() != grid::selmode::ByRow) {
            g.setSelectionMode(grid::selmode::ByRow);
            g.setRow(row);
            g.setRowSel(row);
            selChange();
        } else if (row < std::min(g.Row(), g.RowSel()) || row > std::max(g.Row(), g.RowSel())) {
            g.setRow(row);
        }
    }
    // The menu comes after the selection has been settled, because markSelection applies the
    // chosen code to whatever is selected at that time.
    if (button == 2 && !ExportMode && !Steps.empty() && Steps[static_cast<size_t>(CurrentStep)] == 4) {
        // Data lies in the rows of a horizontal file and in the columns of a vertical one.
        // Selecting along that direction opens the data menu, and selecting across it opens the
        // property menu.
        const bool rows = g.SelectionMode() == grid::selmode::ByRow;
        const bool horizontal = optDataOrientation[1]->isChecked();
        ((rows && horizontal) || (!rows && !horizontal) ? mnuData : mnuProperties)->popup(QCursor::pos());
    }
}

// Shows the code of the selected rows or columns and ticks the matching menu entries. It works on
// page 4 alone, since the steps without marking have no label or menus to keep up to date.
void frmIOTextExcel::selChange() {
    if (ExportMode || Steps.empty() || Steps[static_cast<size_t>(CurrentStep)] != 4) return;
    grid::FlexGrid& g = *flxPreview;
    const bool rows = g.SelectionMode() == grid::selmode::ByRow;
    const int cur = rows ? g.Row() : g.Col();
    const int other = rows ? g.RowSel() : g.ColSel();
    const int limit = rows ? textimport::MaxRowCodes : textimport::MaxColumnCodes;
    const auto& codes = rows ? std::vector<int32_t>(options_.rowContents.begin(), options_.rowContents.end())
                             : std::vector<int32_t>(options_.columnContents.begin(), options_.columnContents.end());
    int32_t code = 0;
    if (cur < 1) {
        lblRange->setText(rows ? "Row:" : "Column:");
        txtContents->setText("(nothing selected)");
    } else {
        const int first = std::min(cur, other), last = std::max(cur, other);
        // Positions past the end of the code array share its last entry, so the index is capped
        // instead of read beyond the array.
        code = codes[static_cast<size_t>(std::min(cur, limit))];
        // If one code in the range differs from that of the current row or column, the label shows
        // Multiple. Codes 0, 0 and 3 give Multiple, while 3, 3 and 3 give 3.
        for (int i = std::min(first, limit); i <= std::min(last, limit); ++i)
            if (codes[static_cast<size_t>(i)] != code) code = textimport::content::Multiple;
        const std::string what = rows ? "Row" : "Column";
        lblRange->setText(QString::fromStdString(first == last ? what + " " + std::to_string(first) + ":"
                                                               : what + "s " + std::to_string(first) + " to " + std::to_string(last) + ":"));
        int zero = 0;
        txtContents->setText(QString::fromStdString(textwizard::ContentLabel(code, rows, previewHorizontal(), zero)));
    }
    // Check marks: the code of the kind not selected counts as Data.
    const bool horizontal = optDataOrientation[1]->isChecked();
    // A column selection leaves rowCode at 0 and a row selection leaves colCode at 0. In a
    // vertical file a selected column with code 3 thus becomes dataCode 3 and propCode 0; in a
    // horizontal file the two change places.
    const int32_t rowCode = rows ? code : 0, colCode = rows ? 0 : code;
    const int32_t dataCode = horizontal ? rowCode : colCode, propCode = horizontal ? colCode : rowCode;
    pgContents_->CheckCodes(dataCode, propCode);
}

// The ranges are passed on as the grid gives them; the setters put reversed ends in order and cut
// off headings.
void frmIOTextExcel::markSelection(int32_t code) {
    grid::FlexGrid& g = *flxPreview;
    if (g.SelectionMode() == grid::selmode::ByRow) SetRowContents(g.Row(), g.RowSel(), code);
    else SetColumnContents(g.Col(), g.ColSel(), code);
}

// Returns true when the wizard may leave the step. On failure it shows the message, if there is
// one, and puts the focus on the control to correct. In export mode the same check covers every
// step, because it looks at the profiles and the orientation and not at a page.
bool frmIOTextExcel::ValidateStep(int step) {
    textwizard::Verdict v;
    if (ExportMode) {
        v = textwizard::CheckExport(loadshapes_, selectedIndex(optExportOrientation));
    } else {
        // Outside the list there is no page to check, so this counts as passed; an empty Steps
        // also ends here.
        if (step < 0 || step >= static_cast<int>(Steps.size())) return true;
        const int page = Steps[static_cast<size_t>(step)];
        // Stamps read now put their start and rate on the page before the rate is checked.
        if (page == textwizard::page::TimeStamps && optTimeStampMethod[0]->isChecked()) verifyTimeStamps();
        v = wizardSetup().Check(page);
    }
    if (v.ok) return true;
    if (!v.message.empty()) ui::prompts().MsgBox(v.message, v.buttons);
    if (v.focus == textwizard::Verdict::Focus::StartTime) dtpStartTime->setFocus();
    if (v.focus == textwizard::Verdict::Focus::ObserveDST) chkObserveDST->setFocus();
    return false;
}

// Bundles the settings, the content counts and a view of the preview, so that the checks need no
// access to the controls. It is built after verifyTimeStamps in ValidateStep, and so includes the
// start and rate proposed there.
textwizard::WizardSetup frmIOTextExcel::wizardSetup() const {
    textwizard::WizardSetup s;
    s.options = importOptions();
    s.counts = contentCounts();
    s.preview = previewCells();
    s.importMode = grpImportMode->ImportMode();
    s.matchProperty = itemData(cboMatchProperty);
    return s;
}

// Rows and Cols are fixed at this moment, but each cell is fetched from the grid when it is asked
// for. Use the result before the grid is refilled and while the form exists.
textwizard::Cells frmIOTextExcel::previewCells() const {
    const grid::FlexGrid* g = flxPreview;
    return {g->Rows(), g->Cols(), [g](int row, int col) { return g->TextMatrix(row, col); }};
}

// A smaller set than importOptions, for reading stamps from the preview: orientation, formats and
// codes. The start time and sample rate on the page are not taken over, since verifyTimeStamps
// works out proposals for exactly those two.
textimport::Options frmIOTextExcel::contentOptions() const {
    textimport::Options o = options_;
    o.orientation = selectedIndex(optDataOrientation);
    o.dateFormat = DateFormat;
    o.timeFormat = TimeFormat;
    o.dateTimeFormat = DateTimeFormat;
    return o;
}

// The grid serves both wizards, so the orientation has to come from the radio group of the current
// mode.
bool frmIOTextExcel::previewHorizontal() const {
    return ExportMode ? selectedIndex(optExportOrientation) == 1 : optDataOrientation[1]->isChecked();
}

// Finish may be pressed on any step, so the pages from the current one onwards are checked, and
// the first that fails is opened. From step 3 of 8, for example, steps 3 to 7 are tested and the
// ones before are taken as passed.
void frmIOTextExcel::finish() {
    for (int s = CurrentStep; s < static_cast<int>(Steps.size()); ++s)
        if (!ValidateStep(s)) {
            SetStep(s);
            return;
        }
    // Cancel in the save question returns to the wizard with nothing imported; No and "nothing to
    // save" both go on.
    if (!ExportMode && confirmSaveSpecification() == ui::mb::Cancel) return;
    // Set before the work starts, because doExport turns it back to true when writing fails and
    // the caller must see that result.
    cancelled_ = false;
    if (isVisible()) Hide();
    // Lets the hidden window disappear from the screen before the long job begins. User input is
    // held back so that no click can reach the form in the middle of it.
    QApplication::processEvents(QEventLoop::ExcludeUserInputEvents);
    if (ExportMode) doExport();
    else doImport();
}

// Returns 0 when there is nothing to ask about, otherwise the user's answer. Changes go into
// FileSpecifications only and reach the registry when Form_Unload runs.
int frmIOTextExcel::confirmSaveSpecification() {
    textspec::Spec spec = currentSpec();
    const int row = lstFileSpecifications->currentRow();
    const bool stored = row > 0;
    const size_t index = stored ? static_cast<size_t>(lstFileSpecifications->item(row)->data(Qt::UserRole).toInt()) : 0;
    if (stored) {
        textspec::Spec old;
        std::string error;
        if (textspec::Load(FileSpecifications[index], old, error)) {
            // What the preview proposed from this file's own stamps is no change of the setup.
            if (proposedStart_ != 0 && spec.startTime == proposedStart_) spec.startTime = old.startTime;
            if (proposedRate_ != 0 && spec.sampleRate == proposedRate_) spec.sampleRate = old.sampleRate;
            // Both sides are built into text anew, so a stored setup written with other spacing or
            // fewer fields is not taken for a changed one.
            if (textspec::Build(old) == textspec::Build(spec)) return 0;
        }
    }
    std::string text = textspec::Build(spec);
    // Catches the setup whose text could not be loaded above but is the same as the one just
    // built.
    if (stored && FileSpecifications[index] == text) return 0;
    int answer = ui::prompts().MsgBox(stored ? "The file specification has been modified. Would you like to save the new settings?"
                                             : "Would you like to save this new file specification?",
                                      ui::mb::YesNoCancel | ui::mb::Exclamation);
    if (answer != ui::mb::Yes) return answer;
    const std::string current = stored ? lstFileSpecifications->item(row)->text().toStdString() : "New Specification";
    std::string name = ui::prompts().InputBox("Chose a name for this file specification...", "Save As...", current);
    // An empty name means that nothing is saved, but the answer stays Yes, so the import goes
    // ahead.
    if (name.empty()) return ui::mb::Yes;
    text = textspec::WithName(text, std::string(iocommon::Trim(name)));
    // Keeping the name replaces the stored setup in place. A different name adds a second setup
    // and leaves the original untouched.
    if (stored && name == current) FileSpecifications[index] = text;
    else FileSpecifications.push_back(text);
    return ui::mb::Yes;
}

// Prepares an import and opens the wizard. The file prompt appears only when the caller supplied
// no files, and leaving it empty-handed returns before a step is set up.
void frmIOTextExcel::ShowImport() {
    ExportMode = false;
    if (filenames_->Count() == 0) {
        ui::FileDialogRequest r;
        r.title = "Import File";
        r.filter = ImportFilter();
        r.fileMustExist = true;
        ui::FileDialogResult res = ui::prompts().FileDialog(r);
        if (res.cancelled || res.files.empty()) return;
        filenames_->Add(Variant(res.files.front()));
    }
    // The first file decides for all of them, so a mixed list is read in the manner of its first
    // member.
    FileType = isExcelPath(filenames_->Item(1).ToString()) ? 1 : 0;
    // The two lists differ in the second step alone: worksheet choice for a workbook, delimiters
    // for text.
    Steps = FileType == 1 ? std::vector<int>{0, 2, 3, 4, 5, 6, 7, 8} : std::vector<int>{0, 1, 3, 4, 5, 6, 7, 8};
    // A stored setup that is already selected is kept; otherwise the controls begin from one
    // suited to the first file.
    if (lstFileSpecifications->currentRow() <= 0) applySpec(newSpec());
    SetStep(0);
    // A workbook that cannot be read ends the import; the message said why.
    if (!UpdatePreview(true)) return;
    Show(1);
    if (isVisible()) Hide();
}

// The mode is switched only after a file is known, so a cancelled prompt leaves the form as it
// was.
void frmIOTextExcel::ShowExport() {
    if (filenames_->Count() == 0) {
        ui::FileDialogRequest r;
        r.save = true;
        r.title = "Export File";
        r.overwritePrompt = true;
        ui::FileDialogResult res = ui::prompts().FileDialog(r);
        if (res.cancelled || res.files.empty()) return;
        filenames_->Add(Variant(res.files.front()));
    }
    ExportMode = true;
    const std::string ext = upperExtension(filenames_->Item(1).ToString());
    FileType = isExcelPath(filenames_->Item(1).ToString()) ? 1 : 0;
    // Buttons 0 and 1 stand for comma and tab in exportOptions, so a ".csv" file starts with
    // commas and other text files with tabs.
    if (FileType == 0) selectIndex(optExportDelimiter, ext == ".CSV" ? 0 : 1);
    const std::string stepText = FileType == 0 ? "You have chosen to export your data as delimited text. Select the aditional "
                                                 "options for the overall format of your file."
                                               : "You have chosen to export your data in Excel format. Select the aditional "
                                                 "options for the format of your file.";
    // Both export pages carry the same instructions, which depend on the file type and so could
    // not be given in the constructor.
    texts_[ExportPageBase] = texts_[ExportPageBase + 1] = stepText;
    for (QRadioButton* o : optExportDelimiter) o->setEnabled(FileType == 0);
    txtExportDelimiter->setEnabled(FileType == 0 && optExportDelimiter[4]->isChecked());
    Steps = {0, 1};
    SetStep(0);
    UpdatePreview(true);
    Show(1);
    if (isVisible()) Hide();
}

// ---------------------------------------------------------------- preview

bool frmIOTextExcel::UpdatePreview(bool reload) {
    // With reload the grid is filled again from the file or the profiles; without it only
    // headings, shading and proposed stamps are renewed. The result is false for an unreadable
    // workbook alone, so ShowImport does not open on it. A wrong sheet name still returns true,
    // because the user can correct it on the worksheet page.
    if (loading_) return true;
    // A refresh that typing has scheduled is covered by this one and would only repeat the work.
    if (tmrUpdatePreview) tmrUpdatePreview->stop();
    // Drawing is off while cells change one by one. It is turned on again on both ways out, and in
    // the error case before the message appears, so that the grid is not left frozen behind it.
    flxPreview->setRedraw(false);
    try {
        if (reload) {
            if (ExportMode) {
                flxPreview->Clear();
                flxPreview->setRows(1);
                flxPreview->setCols(1);
                const textexport::Options o = exportOptions();
                // A text file shows whole lines unless the preview is asked for in columns.
                const bool whole = FileType == 0 && ExportPreviewMode == 0;
                int row = 0;
                textexport::LineSink sink = [&](const textexport::Line& line) {
                    ++row;
                    // Wide lines are cut at 256 cells here; the export itself does not pass
                    // through this sink.
                    const int n = whole ? 1 : std::min(static_cast<int>(line.size()), 256);
                    flxPreview->setRows(std::max(flxPreview->Rows(), row + 1));
                    flxPreview->setCols(std::max(flxPreview->Cols(), n + 1));
                    if (whole) flxPreview->setTextMatrix(row, 1, textexport::TextLine(line, o.delimiter));
                    else
                        for (int i = 0; i < n; ++i) flxPreview->setTextMatrix(row, i + 1, line[static_cast<size_t>(i)].text);
                    return row < 128;
                };
                if (o.orientation == 1) textexport::WriteHorizontal(loadshapes_, o, sink);
                else textexport::WriteVertical(loadshapes_, o, sink);
            } else if (FileType == 1) {
                previewExcel();
            } else {
                previewText();
            }
        }
        // The export codes must be set first, since updateHeaders draws its headings and shading
        // from them.
        if (ExportMode) updateExportContents();
        // The stamps are checked against this refresh's date and time columns.
        updateHeaders();
        if (!ExportMode) pgTimeStamps_->FollowContents(textwizard::StampsNamed(contentCounts(), previewHorizontal()));
        if (!ExportMode) verifyTimeStamps();
        if (reload) flxPreview->AutoSize(0, flxPreview->Cols() - 1);
    } catch (const xlsx::Error& e) {
        flxPreview->setRedraw(true);
        if (e.code() == xlsx::Error::NoSuchSheet)
            ui::prompts().MsgBox("The Excel file does not contain the selected worksheet.", ui::mb::OKOnly, "File Error");
        else
            ui::prompts().MsgBox(e.what(), ui::mb::OKOnly);
        // Of the workbook errors, only Unreadable makes the refresh count as failed.
        return e.code() != xlsx::Error::Unreadable;
    }
    flxPreview->setRedraw(true);
    return true;
}

// Reads the start of the first file with the same delimiter, quote and file type settings that the
// import uses. A file that cannot be opened leaves the grid with its headings only and gives no
// message here.
void frmIOTextExcel::previewText() {
    WizardProgress progress(this);
    progress.Text("Importing Text file...");
    flxPreview->setRows(1);
    flxPreview->setCols(1);
    flxPreview->setFixedRows(1);
    flxPreview->setFixedCols(1);
    if (filenames_->Count() == 0) return;
    textreader::TextReader tr;
    tr.setSeparators(delimiters());
    tr.setMatchQuotes(chkMatchQuotes->isChecked());
    tr.setFilterQuotes(chkFilterQuotes->isChecked());
    tr.setFileType(selectedIndex(optFileTypeSetting));
    if (!tr.Open(filenames_->Item(1).ToString())) return;
    // Row 0 holds the headings, so the grid stops at 127 lines of the file. The test on the row
    // count comes first, which avoids reading a line that has no place.
    while (flxPreview->Rows() < 128 && tr.ReadLine()) {
        const int row = flxPreview->Rows();
        // Without separators the line is one field. Otherwise the count is capped at 256, and the
        // grid widens as longer lines turn up without shrinking for shorter ones.
        const int n = tr.Separators().empty() ? 1 : std::min(tr.FieldCount(), 256);
        flxPreview->setRows(row + 1);
        flxPreview->setCols(std::max(flxPreview->Cols(), n + 1));
        // A single field is shown as the reader's whole line, not through FieldView.
        if (n == 1) flxPreview->setTextMatrix(row, 1, tr.Line());
        else
            for (int i = 1; i <= n; ++i) flxPreview->setTextMatrix(row, i, std::string(tr.FieldView(i)));
    }
}

void frmIOTextExcel::previewExcel() {
    WizardProgress progress(this);
    progress.Text("Importing Excel file...");
    flxPreview->setRows(1);
    flxPreview->setCols(1);
    flxPreview->setFixedRows(1);
    flxPreview->setFixedCols(1);
    if (filenames_->Count() == 0) return;
    // The name box counts when button 1 is checked. Otherwise the number is used, and since the
    // page counts from 1 and SheetRef::At from 0, sheet 3 becomes index 2.
    xlsx::SheetRef ref = optWorksheetType[1]->isChecked()
                             ? xlsx::SheetRef::Named(std::string(iocommon::Trim(txtWorksheetName->text().toStdString())))
                             : xlsx::SheetRef::At(std::clamp(updnWorksheetNumber->value(), 1, 10) - 1);
    // The first rows, as many as a text file shows. The worksheet is read a row at a time and never
    // held, but read through: a workbook that cannot be read is refused before the wizard opens.
    xlsx::ReadRows(filenames_->Item(1).ToString(), ref, [&](int r, const xlsx::Sheet& cells, double) {
        // Returning true without storing the row keeps ReadRows going, so damage further down
        // still surfaces here. Returning false would shorten the check to the rows on show.
        if (r >= 127) return true;
        // The worksheet's row r goes to grid row r + 1 below the headings, which takes r + 2 rows:
        // row 0 needs two.
        flxPreview->setRows(std::max(flxPreview->Rows(), r + 2));
        flxPreview->setCols(std::max(flxPreview->Cols(), cells.cols + 1));
        for (int c = 0; c < cells.cols; ++c) {
            // The callback receives one row at a time, always as row 0 of cells, so r must not be
            // used as the row index here.
            const std::string text = grid::CellDisplayText(cells, 0, c);
            if (!text.empty()) flxPreview->setTextMatrix(r + 1, c + 1, text);
        }
        return true;
    });
}

// Gives the exported preview the same kind of codes that a user marks on import, so that
// updateHeaders can label and shade it. It overwrites options_ completely, including codes from an
// earlier import.
void frmIOTextExcel::updateExportContents() {
    using namespace textimport;
    options_.rowContents.fill(content::Data);
    options_.columnContents.fill(content::Data);
    const textexport::Options o = exportOptions();
    const bool horizontal = o.orientation == 1;
    // Header lines in vertical files, header columns in horizontal ones, in the writer's order.
    int at = 0;
    // Counts header lines or columns in writing order and codes each one. With a header of two
    // properties plus units, a vertical file gets codes in rows 1, 2 and 3. Positions beyond the
    // array are counted but not stored.
    auto mark = [&](int32_t code) {
        ++at;
        if (horizontal && at <= MaxColumnCodes) options_.columnContents[static_cast<size_t>(at)] = code;
        if (!horizontal && at <= MaxRowCodes) options_.rowContents[static_cast<size_t>(at)] = code;
    };
    if (o.header)
        for (int32_t id : o.visibleProperties) mark(id);
    if (o.units) mark(modLoadshape::lpUnits);
    if (!o.timestamp) return;
    // A horizontal line covers a day and so has one day column after the headers. A vertical file
    // has its date and time in the first two columns, whatever header lines stand above them.
    if (horizontal) {
        mark(content::Day);
    } else {
        options_.columnContents[1] = content::Date;
        options_.columnContents[2] = content::Time;
    }
}

// Derives everything that depends on the codes: shading, heading texts and the counts of data,
// date and time columns. UpdatePreview calls it before the stamps are checked, because that check
// uses the counts.
void frmIOTextExcel::updateHeaders() {
    const bool horizontal = previewHorizontal();
    // Non-data rows and columns are shaded; the block format applies to the selection.
    grid::FlexGrid& g = *flxPreview;
    // Shading works through the grid's selection, so the user's selection and mode are noted first
    // and put back afterwards.
    const int row0 = g.Row(), col0 = g.Col(), rowSel0 = g.RowSel(), colSel0 = g.ColSel(), mode0 = g.SelectionMode();
    constexpr uint32_t InfoBackground = 0x00E1FFFF;
    // Free mode lets Select cover any block of cells; in a row or column mode the selection
    // follows whole lines.
    g.setSelectionMode(grid::selmode::Free);
    const int rows = g.Rows(), cols = g.Cols();
    if (rows > 1 && cols > 1) {
        g.Select(1, 1, rows - 1, cols - 1);
        g.setCellBackColor(0);
        // Shading sets data apart from the rest, so it is left out when the grid has a single row
        // below the headings. The loop for columns follows the same rule.
        for (int r = 1; r < rows && rows > 2; ++r)
            if (options_.RowCode(r) != 0) {
                g.Select(r, 1, r, cols - 1);
                g.setCellBackColor(InfoBackground);
            }
        for (int c = 1; c < cols && cols > 2; ++c)
            if ((c <= textimport::MaxColumnCodes ? options_.columnContents[static_cast<size_t>(c)] : options_.columnContents.back()) != 0) {
                g.Select(1, c, rows - 1, c);
                g.setCellBackColor(InfoBackground);
            }
    }
    // A reload may have made the grid smaller than the saved selection, so each end is brought
    // inside: column 9 in a grid of 5 columns becomes 4.
    g.Select(std::clamp(row0, 0, rows - 1), std::clamp(col0, 0, cols - 1), std::clamp(rowSel0, 0, rows - 1),
             std::clamp(colSel0, 0, cols - 1));
    g.setSelectionMode(mode0);
    const textwizard::Counts n = textwizard::CountContents(options_, horizontal, rows, cols);
    DataRowCount = n.dataRows;
    DataColumnCount = n.dataColumns;
    DateColumnCount = n.dateColumns;
    TimeColumnCount = n.timeColumns;
    // ContentLabel takes the counter by reference, so one count runs through all rows and starts
    // again at 1 for the columns.
    int counter = 1;
    for (int r = 1; r < rows; ++r) g.setTextMatrix(r, 0, textwizard::ContentLabel(options_.RowCode(r), true, horizontal, counter));
    counter = 1;
    for (int c = 1; c < cols; ++c) {
        // Columns beyond the code array take its last entry, just as they do for the shading
        // above.
        const int32_t code = c <= textimport::MaxColumnCodes ? options_.columnContents[static_cast<size_t>(c)] : options_.columnContents.back();
        g.setTextMatrix(0, c, textwizard::ContentLabel(code, false, horizontal, counter));
    }
}

// Reads the stamps in the preview and puts the start time and sample rate they suggest on the
// page. Both proposals are remembered, so confirmSaveSpecification can tell a value taken from the
// file from one the user entered.
void frmIOTextExcel::verifyTimeStamps() {
    // Old proposals are dropped before the attempt, so a failed one leaves 0, which means "none
    // proposed".
    proposedStart_ = 0;
    proposedRate_ = 0;
    const auto [start, rate, failed] = textwizard::ProposeStamps(contentOptions(), contentCounts(), previewCells());
    // The tone depends on the method: when stamps are to be read from the file, a failure matters
    // and is shown in red. When times are calculated it is only a hint, in blue.
    const bool read = optTimeStampMethod[0]->isChecked();
    if (failed) {
        lblTimeStampInfo->setText(read ? "(unable to parse time stamp values)" : "(unable to verify start time/sample rate)");
        lblTimeStampInfo->setStyleSheet(read ? "color: red" : "color: blue");
        return;
    }
    lblTimeStampInfo->setText("");
    if (start) {
        pgTimeStamps_->SetStartTime(start);
        // The value is read back from the control, which may hold it with less precision than was
        // proposed. The later comparison is for exact equality and would otherwise miss.
        proposedStart_ = pgTimeStamps_->StartTime();
    }
    if (rate) {
        selectData(cboSampleRate, static_cast<int>(rate));
        // Read back for the same reason: a rate that is not in the list clears the selection and
        // is remembered as 0.
        proposedRate_ = itemData(cboSampleRate);
    }
}

// ---------------------------------------------------------------- run

void frmIOTextExcel::doImport() {
    // Reads the chosen files in turn into one set of profiles, then hands over the new profiles,
    // announces the extended ones and reports skipped rows. The sheet and delimiter settings are
    // the same for all files.
    WizardProgress progress(this);
    textimport::Options o = importOptions();
    textimport::ProfileMatch match(grpImportMode->ImportMode(), itemData(cboMatchProperty), modMain::Document().Profiles,
                                   grpImportMode->MatchProfile());
    // Column keys: the column numbers for new profiles, else the cells of the row holding the match property.
    std::array<std::string, textimport::MaxColumnCodes + 1> keys;
    // Keys are needed for vertical files only, where each data column is a profile. The horizontal
    // layout leaves them all empty.
    if (o.orientation == 0) {
        if (grpImportMode->ImportMode() == 0) {
            keys = textimport::NewProfileKeys(o, flxPreview->Cols() - 1);
        } else {
            // The match values come from the preview, which shows the first file; later files are
            // matched with these same keys.
            keys = textwizard::PropertyKeys(o, itemData(cboMatchProperty), previewCells());
        }
    }
    // One reader and one match object serve all files, so data from a later file can go on in a
    // profile that an earlier file began.
    textimport::Reader reader(o, match, keys);
    SkippedRows = 0;
    long repeated = 0;
    std::vector<long> firstBad, firstRepeated;
    const long n = filenames_->Count();
    for (long i = 1; i <= n; ++i) {
        const std::string path = filenames_->Item(i).ToString();
        progress.Text("Importing " + std::to_string(i) + " of " + std::to_string(n));
        try {
            textimport::FileResult r;
            if (FileType == 1) {
                xlsx::SheetRef ref = optWorksheetType[1]->isChecked()
                                         ? xlsx::SheetRef::Named(std::string(iocommon::Trim(txtWorksheetName->text().toStdString())))
                                         : xlsx::SheetRef::At(std::clamp(updnWorksheetNumber->value(), 1, 10) - 1);
                // A workbook is read whole or not at all: the first was read through for the preview,
                // any other is read through once before its rows go into the profiles.
                if (i > 1) xlsx::ReadRows(path, ref, [](int, const xlsx::Sheet&, double) { return true; });
                r = reader.ReadWorksheet(path, ref, &progress);
            } else {
                r = reader.ReadText(path, &progress);
                // Thrown inside the try block on purpose: a text file that did not open takes the
                // same path as other errors, with a message and the end of the loop.
                if (!r.opened) throw std::runtime_error(textreader::ErrorMessage(textreader::error::FileNotFound, path));
            }
            // SkippedRows holds both kinds together while repeated holds its share. For 3
            // unreadable and 2 repeated rows they are 5 and 2, and the first sentence below
            // reports 5 - 2 = 3.
            SkippedRows += r.skipped + r.repeated;
            repeated += r.repeated;
            // Line numbers are gathered over all files up to the Shown limit, while the counts
            // above go on, so the message stays short for a badly damaged file.
            for (long b : r.firstSkipped)
                if (firstBad.size() < textimport::FileResult::Shown) firstBad.push_back(b);
            for (long b : r.firstRepeated)
                if (firstRepeated.size() < textimport::FileResult::Shown) firstRepeated.push_back(b);
        } catch (const std::exception& e) {
            // The profiles of the files read so far stay.
            ui::prompts().MsgBox(std::string("Error reading file: ") + e.what(), ui::mb::OKOnly | ui::mb::Exclamation, "Error");
            // The remaining files are not tried, but the steps after the loop still run for what
            // has been read.
            break;
        }
    }
    for (const auto& p : match.Created()) loadshapes_.Add(p);
    // Open profiles that took data are changed in place: the views and the document hear of it here.
    if (!match.Appended().Empty()) modMain::BroadcastUpdateData(match.Appended(), nullptr, true);
    if (SkippedRows > 0) {
        auto sentence = [](long count, const std::vector<long>& first, const std::string& why) {
            std::string lines;
            for (long b : first) lines += (lines.empty() ? "" : ", ") + std::to_string(b);
            return (count == 1 ? std::string("1 row was") : std::to_string(count) + " rows were") + " skipped because " + why +
                   " (" + (count == 1 ? "line " : "first lines: ") + lines + ").";
        };
        std::string text;
        // Either kind may be absent, so each sentence is added only if its count is above zero,
        // with a line break between them when both are there.
        if (SkippedRows > repeated) text = sentence(SkippedRows - repeated, firstBad, "the time stamp could not be read");
        if (repeated > 0)
            text += (text.empty() ? "" : "\r\n") +
                    sentence(repeated, firstRepeated, "the time stamp was read twice already (both passes of the repeated hour)");
        ui::prompts().MsgBox(text, ui::mb::OKOnly | ui::mb::Exclamation);
    }
}

// Collects the export settings for both the preview and the final run, which is why the two agree.
// An empty label selection, or a null list, leaves no properties to put in the header.
textexport::Options frmIOTextExcel::exportOptions() const {
    textexport::Options o;
    o.orientation = selectedIndex(optExportOrientation);
    o.header = chkExportHeader->isChecked();
    o.units = chkExportUnits->isChecked();
    o.timestamp = chkExportTimestamp->isChecked();
    // The order must match the first four delimiter buttons. Button 4 is the typed text and has no
    // entry here, so it is tested before the array is indexed.
    static const char* delims[] = {",", "\t", " ", ";"};
    const int d = selectedIndex(optExportDelimiter);
    // A workbook's lines are split at commas.
    o.delimiter = FileType == 1 ? "," : d == 4 ? txtExportDelimiter->text().toStdString() : delims[d];
    o.missingText = txtExportMissingData->text().toStdString();
    o.digits = updnExportDigits->value();
    o.demand = itemData(cboExportDemand);
    // The properties that make up a profile's label head the file.
    if (const CollectionRef& visible = analysisSettings().VisibleProperties)
        for (const auto& e : *visible) o.visibleProperties.push_back(e.value.ToInt32());
    return o;
}

// The formats and the preview mode are copied into the dialog and copied back only if it was not
// cancelled. The values must be fetched before Unload, after which d is no longer to be used.
void frmIOTextExcel::ShowAdvanced() {
    auto* d = ui::Load<frmOptionsText>();
    d->setDateFormat(DateFormat);
    d->setTimeFormat(TimeFormat);
    d->setDateTimeFormat(DateTimeFormat);
    d->setExportPreviewMode(ExportPreviewMode);
    d->Show(1);
    if (!d->Cancelled()) {
        DateFormat = d->DateFormat();
        TimeFormat = d->TimeFormat();
        DateTimeFormat = d->DateTimeFormat();
        ExportPreviewMode = d->ExportPreviewMode();
        // The preview mode can change how export lines are split into cells, so headings alone
        // would not be enough.
        UpdatePreview(true);
    }
    ui::Unload(d);
}

// Writes all profiles to the first file name. Failures are shown here and not passed on; the
// caller learns of them through cancelled_, which finish has set to false just before.
void frmIOTextExcel::doExport() {
    WizardProgress progress(this);
    progress.Text("Exporting...");
    const textexport::Options o = exportOptions();
    const std::string path = filenames_->Item(1).ToString();
    try {
        const bool book = FileType == 1;
        // Both writers give the same kind of report, so texts that had to be changed are handled
        // in one place for either file type.
        const xlsx::WriteReport written = book ? textexport::WriteWorkbook(path, loadshapes_, o, &progress)
                                               : textexport::WriteTextFile(path, loadshapes_, o, &progress);
        // A text the file could not carry as it was is told, not lost.
        if (written.changedTexts > 0)
            ui::prompts().MsgBox(
                std::string(book ? "The workbook" : "The file") + " was written, but " +
                    (written.changedTexts == 1
                         ? "the text in " + written.firstChanged + " holds"
                         : std::to_string(written.changedTexts) + " texts, the first in " + written.firstChanged + ", hold") +
                    " bytes that are not Unicode text: they were written as the windows-1252 characters they stand "
                    "for" + (book ? ", or as the replacement character." : "."),
                ui::mb::OKOnly | ui::mb::Information);
    } catch (const RuntimeError& e) {
        cancelled_ = true;  // nothing was written: the caller must not count it as saved
        ui::prompts().MsgBox(std::to_string(e.Number()) + ": " + e.Description(), ui::mb::OKOnly);
    } catch (const xlsx::Error& e) {
        cancelled_ = true;
        // A workbook too large for a worksheet is a refusal of its own, not an error number.
        ui::prompts().MsgBox(e.code() == xlsx::Error::WriteFailed ? std::to_string(vberr::PathFileAccess) + ": " + e.what() : e.what(),
                             ui::mb::OKOnly);
    } catch (const std::exception& e) {
        // This general handler must stay last, because C++ takes the first matching catch and the
        // ones above word their messages differently.
        cancelled_ = true;
        ui::prompts().MsgBox(e.what(), ui::mb::OKOnly);
    }
}
