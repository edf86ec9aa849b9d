#include "app/io/frmIOTextExcel.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDateEdit>
#include <QTimeEdit>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMenu>
#include <QCursor>
#include <QPushButton>
#include <QRadioButton>
#include <QSpinBox>
#include <QStackedWidget>
#include <QTimer>
#include <QVBoxLayout>
#include <filesystem>

#include "app/core/clsTimeZone.h"
#include "app/core/modCommand.h"
#include "app/core/modFormatting.h"
#include "app/core/modRegistry.h"
#include "app/core/modTimeZone.h"
#include "app/document/modFormPlacement.h"
#include "app/document/modMain.h"
#include "app/io/IOWizard.h"
#include "app/io/ImportGroups.h"
#include "app/io/TextExport.h"
#include "app/io/frmOptionsText.h"
#include "app/model/AnalysisSettings.h"
#include "app/model/modLoadshape.h"
#include "app/model/modNumeric.h"
#include "platform/grid/FlexGrid.h"
#include "platform/grid/GridExcel.h"
#include "platform/oleaut/Locale.h"
#include "platform/oleaut/OleDate.h"
#include "platform/textreader/TextReader.h"
#include "platform/ui/Prompts.h"
#include "platform/xlsx/Workbook.h"

namespace {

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
constexpr int ExportPageBase = 9;

std::string upperExtension(const std::string& path) {
    std::string e = std::filesystem::path(path).extension().string();
    for (char& c : e) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    return e;
}

bool isExcelPath(const std::string& path) {
    const std::string e = upperExtension(path);
    return e == ".XLS" || e == ".XLSX";
}

double defaultStart() { return oledate::DateSerial(2009, 1, 1) + 1.0 / 24; }

QDateTime toQt(double d) {
    oledate::Parts p = oledate::Split(d);
    return QDateTime(QDate(p.year, p.month, p.day), QTime(p.hour, p.minute, p.second));
}

template <size_t N>
int selectedIndex(const std::array<QRadioButton*, N>& group) {
    for (size_t i = 0; i < N; ++i)
        if (group[i]->isChecked()) return static_cast<int>(i);
    return 0;
}

template <size_t N>
void selectIndex(const std::array<QRadioButton*, N>& group, int i) {
    group[static_cast<size_t>(i >= 0 && static_cast<size_t>(i) < N ? i : 0)]->setChecked(true);
}

int itemData(const QComboBox* c) { return c->currentIndex() < 0 ? 0 : c->currentData().toInt(); }
void selectData(QComboBox* c, int v) { c->setCurrentIndex(c->findData(v)); }

// An up-down: the arrows alone; a label beside it shows the value.
QSpinBox* upDown(QWidget* parent, int min, int max) {
    auto* u = new QSpinBox(parent);
    u->setRange(min, max);
    u->setButtonSymbols(QAbstractSpinBox::UpDownArrows);
    u->setMaximumWidth(20);
    return u;
}

// Lets through the keys of a number: digits, signs, the decimal point (the
// locale's too), exponent letters, and keys that type nothing.
class NumericKeys : public QObject {
public:
    using QObject::QObject;

protected:
    bool eventFilter(QObject*, QEvent* e) override {
        if (e->type() != QEvent::KeyPress) return false;
        const auto* k = static_cast<QKeyEvent*>(e);
        const QString t = k->text();
        if (t.size() != 1 || !t[0].isPrint() || (k->modifiers() & (Qt::ControlModifier | Qt::AltModifier | Qt::MetaModifier)))
            return false;
        const QChar c = t[0];
        const QString sep = QString::fromStdString(Locale::Current().decimalSep);
        const bool number = (c >= u'0' && c <= u'9') || c == u'+' || c == u'-' || c == u'.' || c == u'e' || c == u'E' ||
                            c == u'd' || c == u'D' || (sep.size() == 1 && c == sep[0]);
        return !number;
    }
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

    // 0: saved setups
    QWidget* p = page(0, PageTexts[0]);
    auto* l0 = new QHBoxLayout(p);
    lstFileSpecifications = new QListWidget(p);
    l0->addWidget(lstFileSpecifications, 1);
    auto* b0 = new QVBoxLayout;
    cmdRename = new QPushButton("Rename", p);
    cmdDelete = new QPushButton("Delete", p);
    b0->addWidget(cmdRename);
    b0->addWidget(cmdDelete);
    b0->addStretch(1);
    l0->addLayout(b0);
    // 1: delimiters
    p = page(1, PageTexts[1]);
    auto* l1 = new QHBoxLayout(p);
    auto* fraFileType = new QGroupBox("File Type", p);
    auto* lt = new QVBoxLayout(fraFileType);
    const char* types[] = {"Text", "Binary", "Unicode", "ANSI"};
    for (size_t i = 0; i < optFileTypeSetting.size(); ++i) {
        optFileTypeSetting[i] = new QRadioButton(types[i], fraFileType);
        lt->addWidget(optFileTypeSetting[i]);
    }
    lt->addStretch(1);
    auto* fraDelimiter = new QGroupBox("Column Delimiter", p);
    auto* ld = new QGridLayout(fraDelimiter);
    const char* names[] = {"Comma", "Tab", "Space", "Semicolon", "Other:"};
    for (int i = 0; i < 5; ++i) {
        chkDelimiter[static_cast<size_t>(i)] = new QCheckBox(names[i], fraDelimiter);
        ld->addWidget(chkDelimiter[static_cast<size_t>(i)], i, 0);
    }
    txtDelimiter = new QLineEdit(fraDelimiter);
    txtDelimiter->setMaximumWidth(30);
    ld->addWidget(txtDelimiter, 4, 1);
    auto* fraQualifier = new QGroupBox("Text Qualifier", p);
    auto* lq = new QVBoxLayout(fraQualifier);
    chkMatchQuotes = new QCheckBox("Recognize Quotes", fraQualifier);
    chkFilterQuotes = new QCheckBox("Remove Quotes", fraQualifier);
    lq->addWidget(chkMatchQuotes);
    lq->addWidget(chkFilterQuotes);
    lq->addStretch(1);
    l1->addWidget(fraFileType);
    l1->addWidget(fraDelimiter);
    l1->addWidget(fraQualifier);
    // 2: worksheet
    p = page(2, PageTexts[2]);
    auto* l2 = new QVBoxLayout(p);
    auto* fraWorksheet = new QGroupBox("Excel Worksheet", p);
    l2->addWidget(fraWorksheet);
    auto* lw = new QGridLayout(fraWorksheet);
    optWorksheetType = {new QRadioButton("Always import the ", fraWorksheet),
                        new QRadioButton("Import the worksheet named", fraWorksheet)};
    // The up-down shows its value as an ordinal in the label beside it.
    lblWorksheetNumber = new QLabel("1st", fraWorksheet);
    lblWorksheetNumber->setFrameShape(QFrame::Box);
    updnWorksheetNumber = upDown(fraWorksheet, 1, 10);
    txtWorksheetName = new QLineEdit("Sheet1", fraWorksheet);
    auto* number = new QHBoxLayout;
    number->addWidget(optWorksheetType[0]);
    number->addWidget(lblWorksheetNumber);
    number->addWidget(updnWorksheetNumber);
    number->addWidget(new QLabel("worksheet in the Excel file.", fraWorksheet));
    number->addStretch(1);
    lw->addLayout(number, 0, 0, 1, 2);
    lw->addWidget(optWorksheetType[1], 1, 0);
    lw->addWidget(txtWorksheetName, 1, 1);
    l2->addStretch(1);
    // 3: orientation
    p = page(3, PageTexts[3]);
    auto* l3 = new QVBoxLayout(p);
    auto* fraOrientation = new QGroupBox("Data Orientation", p);
    l3->addWidget(fraOrientation);
    l3->addStretch(1);
    auto* lo = new QVBoxLayout(fraOrientation);
    optDataOrientation = {new QRadioButton("Values are arranged vertically, each column represents a separate profile.", fraOrientation),
                          new QRadioButton("Values are arranged horizontally, there are 1 or more profiles as indicated below.",
                                           fraOrientation)};
    // The event line under the vertical option: OFF as 0 and ON as 1.
    auto* events = new QHBoxLayout;
    chkEventData = new QCheckBox("Data are events, interpret", fraOrientation);
    txtOffString = new QLineEdit("OFF", fraOrientation);
    txtOffValue = new QLineEdit("0", fraOrientation);
    txtOnString = new QLineEdit("ON", fraOrientation);
    txtOnValue = new QLineEdit("1", fraOrientation);
    lblEventData = {new QLabel("as", fraOrientation), new QLabel("and", fraOrientation), new QLabel("as", fraOrientation)};
    for (QWidget* w : std::initializer_list<QWidget*>{chkEventData, txtOffString, lblEventData[0], txtOffValue, lblEventData[1],
                                                      txtOnString, lblEventData[2], txtOnValue})
        events->addWidget(w);
    events->addStretch(1);
    // The new-profile line under the horizontal option.
    auto* multiple = new QHBoxLayout;
    chkMultipleHorizontal = new QCheckBox("A change in column", fraOrientation);
    lblNewProfileColumn = new QLabel("1", fraOrientation);
    lblNewProfileColumn->setFrameShape(QFrame::Box);
    updnNewProfileColumn = upDown(fraOrientation, 1, 100);
    lblMultipleHorizontal = new QLabel("indicates the beginning of a new profile.", fraOrientation);
    for (QWidget* w : std::initializer_list<QWidget*>{chkMultipleHorizontal, lblNewProfileColumn, updnNewProfileColumn, lblMultipleHorizontal})
        multiple->addWidget(w);
    multiple->addStretch(1);
    lo->addWidget(optDataOrientation[0]);
    lo->addLayout(events);
    lo->addWidget(optDataOrientation[1]);
    lo->addLayout(multiple);
    // 4: contents
    p = page(4, PageTexts[4]);
    auto* l4p = new QVBoxLayout(p);
    auto* fraContents = new QGroupBox("Row and Column Contents", p);
    l4p->addWidget(fraContents);
    l4p->addStretch(1);
    auto* l4 = new QHBoxLayout(fraContents);
    lblRange = new QLabel("Column:", fraContents);
    txtContents = new QLineEdit(fraContents);
    txtContents->setReadOnly(true);
    cmdReset = new QPushButton("Reset All Contents", fraContents);
    l4->addWidget(lblRange);
    l4->addWidget(txtContents, 1);
    l4->addWidget(cmdReset);
    mnuData = new QMenu(this);
    mnuProperties = new QMenu(this);
    auto item = [](QMenu* menu, std::vector<QAction*>& list, const std::string& caption, const char* tag) {
        QAction* a = caption == "-" ? menu->addSeparator() : menu->addAction(QString::fromStdString(caption));
        if (tag) {
            a->setData(QString(tag));
            a->setCheckable(true);
        }
        list.push_back(a);
    };
    item(mnuData, mnuDataSub, "Skip (do not import)", "-1");
    item(mnuData, mnuDataSub, "-", nullptr);
    item(mnuData, mnuDataSub, "Data Column", "0");
    item(mnuData, mnuDataSub, "-", nullptr);
    item(mnuData, mnuDataSub, "Date", "1");
    item(mnuData, mnuDataSub, "Time", "2");
    item(mnuData, mnuDataSub, "Date and Time (combined)", "3");
    item(mnuProperties, mnuPropertiesSub, "Skip (do not import)", "-1");
    item(mnuProperties, mnuPropertiesSub, "-", nullptr);
    item(mnuProperties, mnuPropertiesSub, "Data Row", "0");
    item(mnuProperties, mnuPropertiesSub, "-", nullptr);
    item(mnuProperties, mnuPropertiesSub, "Date (day)", "-3");
    item(mnuProperties, mnuPropertiesSub, "-", nullptr);
    {
        const CollectionRef props = modLoadshape::GetPropertyIDs(false);
        for (const auto& e : *props) {
            const int32_t id = e.value.ToInt32();
            const std::string tag = std::to_string(id);
            item(mnuProperties, mnuPropertiesSub, modLoadshape::PropertyName(id, false), tag.c_str());
        }
    }
    // 5: time stamps
    p = page(5, PageTexts[5]);
    auto* l5p = new QHBoxLayout(p);
    auto* fraTimeStamps = new QGroupBox("Time Stamps", p);
    auto* fraSampling = new QGroupBox(p);
    l5p->addWidget(fraTimeStamps, 1);
    l5p->addWidget(fraSampling);
    auto* l5t = new QVBoxLayout(fraTimeStamps);
    auto* l5 = new QGridLayout(fraSampling);
    p = fraSampling;
    optTimeStampMethod = {new QRadioButton("Read the time stamps from the input file", fraTimeStamps),
                          new QRadioButton("Calculate the time stamp for each point", fraTimeStamps)};
    dtpStartDate = new QDateEdit(p);
    dtpStartDate->setDisplayFormat("yyyy-MM-dd");
    dtpStartDate->setCalendarPopup(true);
    dtpStartTime = new QTimeEdit(p);
    dtpStartTime->setDisplayFormat("HH:mm:ss");
    cboSampleRate = new QComboBox(p);
    const CollectionRef rates = modLoadshape::GetStandardSampleRates();
    for (const auto& e : *rates) {
        const int32_t s = e.value.ToInt32();
        cboSampleRate->addItem(QString::fromStdString(modLoadshape::SampleRateName(s)), s);
    }
    cboMeasurementType = new QComboBox(p);
    cboMeasurementType->addItem("Beginning of Interval", 0);
    cboMeasurementType->addItem("End of Interval", 1);
    lblTimeStampInfo = new QLabel(fraTimeStamps);
    l5t->addWidget(optTimeStampMethod[0]);
    l5t->addWidget(optTimeStampMethod[1]);
    l5t->addWidget(lblTimeStampInfo);
    l5t->addStretch(1);
    l5->addWidget(dtpStartDate, 0, 0);
    l5->addWidget(dtpStartTime, 0, 1);
    l5->addWidget(cboSampleRate, 1, 0);
    l5->addWidget(cboMeasurementType, 1, 1);
    // 6: time zone
    p = page(6, PageTexts[6]);
    auto* l6p = new QVBoxLayout(p);
    auto* fraTimeZone = new QGroupBox("Time Zone Information", p);
    l6p->addWidget(fraTimeZone);
    l6p->addStretch(1);
    auto* l6 = new QVBoxLayout(fraTimeZone);
    p = fraTimeZone;
    cboTimeZone = new QComboBox(p);
    // Display names in order, each carrying its zone's place in the zone list.
    {
        const CollectionRef zones = modTimeZone::GetTimeZoneNames();
        for (const auto& e : *zones) zoneNames_.push_back(e.value.ToString());
        const std::vector<modLoadshapeControls::ListEntry> entries = modLoadshapeControls::PropertyValueEntries(modLoadshape::lpTimeZone);
        for (const auto& e : entries) cboTimeZone->addItem(QString::fromStdString(e.text), e.itemData);
    }
    chkObserveDST = new QCheckBox("Data observes Daylight Saving Time shift", p);
    l6->addWidget(cboTimeZone);
    l6->addWidget(chkObserveDST);
    // 7: missing data
    p = page(7, PageTexts[7]);
    auto* l7p = new QVBoxLayout(p);
    auto* fraMissingData = new QGroupBox("Missing Data", p);
    l7p->addWidget(fraMissingData);
    l7p->addStretch(1);
    auto* l7 = new QHBoxLayout(fraMissingData);
    p = fraMissingData;
    chkMissingData = new QCheckBox("An occurance of ", p);
    txtMissingData = new QLineEdit("-99", p);
    txtMissingData->installEventFilter(new NumericKeys(txtMissingData));
    l7->addWidget(chkMissingData);
    l7->addWidget(txtMissingData);
    l7->addWidget(new QLabel("within the data indicates a missing data point.", p));
    l7->addStretch(1);
    // 8: import mode
    p = page(8, PageTexts[8]);
    auto* l8 = new QVBoxLayout(p);
    grpImportMode = new ImportModeGroup(p, "Append data to existing profiles with the same");
    grpImportMode->lblIntro->hide();  // the page's instructions say it
    cboMatchProperty = new QComboBox(grpImportMode);
    const CollectionRef ids = modLoadshape::GetPropertyIDs(false);
    for (const auto& e : *ids) {
        const int32_t id = e.value.ToInt32();
        cboMatchProperty->addItem(QString::fromStdString(modLoadshape::PropertyName(id, false)), id);
    }
    // The property list finishes the caption of its option: "... with the same" property.
    {
        auto* modes = static_cast<QVBoxLayout*>(grpImportMode->layout());
        QRadioButton* same = grpImportMode->optImportMode[1];
        const int at = modes->indexOf(same);
        modes->removeWidget(same);
        auto* line = new QHBoxLayout;
        line->addWidget(same);
        line->addWidget(cboMatchProperty, 1);
        modes->insertLayout(at, line);
    }
    l8->addWidget(grpImportMode);
    l8->addStretch(1);
    // export 0
    p = page(ExportPageBase, "");
    auto* e0 = new QHBoxLayout(p);
    auto* fraHeaders = new QGroupBox("Row and Column Headers", p);
    auto* fraExportDelimiter = new QGroupBox("Column Delimiter", p);
    auto* fraExportOrientation = new QGroupBox("Data Orientation", p);
    for (QGroupBox* g : {fraHeaders, fraExportDelimiter, fraExportOrientation}) e0->addWidget(g, 1, Qt::AlignTop);
    auto* eh = new QVBoxLayout(fraHeaders);
    chkExportTimestamp = new QCheckBox("Include the timestamp on each line", fraHeaders);
    chkExportHeader = new QCheckBox("Include header info for each profile", fraHeaders);
    eh->addWidget(chkExportTimestamp);
    eh->addWidget(chkExportHeader);
    auto* ed = new QGridLayout(fraExportDelimiter);
    const char* en[] = {"Comma", "Tab", "Space", "Semicolon", "Other:"};
    for (int i = 0; i < 5; ++i) {
        optExportDelimiter[static_cast<size_t>(i)] = new QRadioButton(en[i], fraExportDelimiter);
        ed->addWidget(optExportDelimiter[static_cast<size_t>(i)], i, 0);
    }
    txtExportDelimiter = new QLineEdit(fraExportDelimiter);
    txtExportDelimiter->setMaximumWidth(30);
    ed->addWidget(txtExportDelimiter, 4, 1);
    auto* eo = new QVBoxLayout(fraExportOrientation);
    optExportOrientation = {new QRadioButton("Vertical, each profile in a separate column", fraExportOrientation),
                            new QRadioButton("Horizontal one day (24-hours) per line", fraExportOrientation)};
    eo->addWidget(optExportOrientation[0]);
    eo->addWidget(optExportOrientation[1]);
    // export 1
    p = page(ExportPageBase + 1, "");
    auto* e1p = new QVBoxLayout(p);
    auto* fraFormatting = new QGroupBox("Data Formatting", p);
    e1p->addWidget(fraFormatting);
    e1p->addStretch(1);
    auto* e1 = new QGridLayout(fraFormatting);
    p = fraFormatting;
    chkExportUnits = new QCheckBox("Include units in the header", p);
    cboExportDemand = new QComboBox(p);
    cboExportDemand->addItem("Demand", -1);
    cboExportDemand->addItem("Consumption", 0);
    cboExportDemand->addItem("Raw Units", -2);
    txtExportMissingData = new QLineEdit(p);
    updnExportDigits = upDown(p, -1, 8);
    lblExportDigits = new QLabel(QString::number(updnExportDigits->value()), p);
    lblExportDigits->setFrameShape(QFrame::Box);
    auto* digits = new QHBoxLayout;
    digits->addWidget(lblExportDigits);
    digits->addWidget(updnExportDigits);
    digits->addStretch(1);
    e1->addWidget(chkExportUnits, 0, 0, 1, 2);
    e1->addWidget(new QLabel("Export data as:", p), 1, 0);
    e1->addWidget(cboExportDemand, 1, 1);
    e1->addWidget(new QLabel("Replace missing data values with the following:", p), 2, 0);
    e1->addWidget(txtExportMissingData, 2, 1);
    e1->addWidget(new QLabel("Number of digits to include after the decimal point (-1  for automatic)", p), 3, 0);
    e1->addLayout(digits, 3, 1);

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
    // A key typed into the Other box replaces its text.
    connect(txtDelimiter, &QLineEdit::textEdited, this, [this](const QString& text) {
        modCommand::Run("frmIOTextExcel.txtDelimiter_KeyPress", [&] {
            if (text.size() > 1) txtDelimiter->setText(text.mid(std::max(1, txtDelimiter->cursorPosition()) - 1, 1));
        });
    });
    on(txtWorksheetName, &QLineEdit::textChanged, "txtWorksheetName_Change", typed);
    on(updnWorksheetNumber, &QSpinBox::valueChanged, "updnWorksheetNumber_Change", [this, typed] {
        lblWorksheetNumber->setText(QString::fromStdString(modNumeric::OrdinalText(updnWorksheetNumber->value(), 0)));
        typed();
    });
    on(updnNewProfileColumn, &QSpinBox::valueChanged, "updnNewProfileColumn_Change",
       [this] { lblNewProfileColumn->setText(QString::number(updnNewProfileColumn->value())); });
    on(txtExportDelimiter, &QLineEdit::textChanged, "txtExportDelimiter_Change", typed);
    on(txtExportMissingData, &QLineEdit::textChanged, "txtExportMissingData_Change", typed);
    on(updnExportDigits, &QSpinBox::valueChanged, "updnExportDigits_Change", [this, typed] {
        lblExportDigits->setText(QString::number(updnExportDigits->value()));
        typed();
    });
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
    on(cmdDelete, &QPushButton::clicked, "cmdDelete_Click", [this] {
        const int row = lstFileSpecifications->currentRow();
        if (row < 1) return;
        if (ui::prompts().MsgBox("This will permanently delete this file specification.",
                                 ui::mb::OKCancel | ui::mb::Exclamation | ui::mb::DefaultButton2) == ui::mb::OK) {
            const int index = lstFileSpecifications->item(row)->data(Qt::UserRole).toInt();
            FileSpecifications.erase(FileSpecifications.begin() + index);
            delete lstFileSpecifications->takeItem(row);
            for (int i = row; i < lstFileSpecifications->count(); ++i) {
                QListWidgetItem* it = lstFileSpecifications->item(i);
                it->setData(Qt::UserRole, it->data(Qt::UserRole).toInt() - 1);
            }
            lstFileSpecifications->setCurrentRow(row - 1);
        }
        auto c = std::make_shared<Collection>();
        for (const auto& s : FileSpecifications) c->Add(Variant(s));
        modRegistry::SaveRegSection("", "FileSpecifications", c);
    });
    on(cmdRename, &QPushButton::clicked, "cmdRename_Click", [this] {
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
        auto c = std::make_shared<Collection>();
        for (const auto& s : FileSpecifications) c->Add(Variant(s));
        modRegistry::SaveRegSection("", "FileSpecifications", c);
    });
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

QWidget* frmIOTextExcel::page(int index, const std::string& text) {
    auto* w = new QWidget(stack_);
    while (stack_->count() < index) stack_->addWidget(new QWidget(stack_));
    stack_->insertWidget(index, w);
    if (texts_.size() <= static_cast<size_t>(index)) texts_.resize(static_cast<size_t>(index) + 1);
    texts_[static_cast<size_t>(index)] = text;
    return w;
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
    modCommand::Quietly("frmIOTextExcel.FileSpecifications", [&] {
        auto c = std::make_shared<Collection>();
        for (const auto& s : FileSpecifications) c->Add(Variant(s));
        modRegistry::SaveRegSection("", "FileSpecifications", c);
    });
    modCommand::Quietly("frmIOTextExcel.TextIOSettings", [&] { settings().Save(); });
}

// ---------------------------------------------------------------- options

std::string frmIOTextExcel::delimiters() const {
    std::string s;
    if (chkDelimiter[0]->isChecked()) s += ',';
    if (chkDelimiter[1]->isChecked()) s += '\t';
    if (chkDelimiter[2]->isChecked()) s += ' ';
    if (chkDelimiter[3]->isChecked()) s += ';';
    if (chkDelimiter[4]->isChecked()) s += txtDelimiter->text().toStdString();
    return s;
}

void frmIOTextExcel::updateEnabled() {
    txtDelimiter->setEnabled(chkDelimiter[4]->isChecked());
    updnWorksheetNumber->setEnabled(optWorksheetType[0]->isChecked());
    lblWorksheetNumber->setEnabled(optWorksheetType[0]->isChecked());
    txtWorksheetName->setEnabled(optWorksheetType[1]->isChecked());
    const bool horizontal = optDataOrientation[1]->isChecked();
    chkEventData->setEnabled(!horizontal);
    for (QLabel* l : lblEventData) l->setEnabled(!horizontal);
    for (QLineEdit* t : {txtOffString, txtOffValue, txtOnString, txtOnValue}) t->setEnabled(!horizontal && chkEventData->isChecked());
    chkMultipleHorizontal->setEnabled(horizontal);
    lblMultipleHorizontal->setEnabled(horizontal);
    updnNewProfileColumn->setEnabled(horizontal && chkMultipleHorizontal->isChecked());
    lblNewProfileColumn->setEnabled(horizontal && chkMultipleHorizontal->isChecked());
    const bool calc = optTimeStampMethod[1]->isChecked();
    dtpStartDate->setEnabled(calc);
    dtpStartTime->setEnabled(calc);
    cboSampleRate->setEnabled(calc);
    // Read stamps are placed by it too (and a horizontal row's first one is shifted by it).
    cboMeasurementType->setEnabled(true);
    txtMissingData->setEnabled(chkMissingData->isChecked());
    cboMatchProperty->setEnabled(grpImportMode->ImportMode() == 1);
    // Daylight saving is a choice only where the zone has a rule for it.
    const clsTimeZoneRef zone = timeZone();
    chkObserveDST->setEnabled(zone && zone->ObserveDST(0));
}

double frmIOTextExcel::eventValue(const QLineEdit* box, double fallback) const {
    double v;
    return ParseNumber(box->text().toStdString(), v) ? v : fallback;
}

void frmIOTextExcel::setEventValue(QLineEdit* box, double value) {
    std::string text;
    try {
        text = modFormatting::FormatNumberText(Variant(value), -1, -2, -2, -2, modFormatting::kMissingValue, "");
    } catch (const std::exception&) {
        text = box == txtOnValue ? "1.0" : "0.0";
    }
    box->setText(QString::fromStdString(text));
}

double frmIOTextExcel::startTime() const {
    const QDate d = dtpStartDate->date();
    const QTime t = dtpStartTime->time();
    return oledate::DateSerial(d.year(), d.month(), d.day()) + (t.hour() * 3600 + t.minute() * 60 + t.second()) / 86400.0;
}

void frmIOTextExcel::setStartTime(double value) {
    const QDateTime t = toQt(value);
    dtpStartDate->setDate(t.date());
    dtpStartTime->setTime(t.time());
}

clsTimeZoneRef frmIOTextExcel::timeZone() const {
    const int i = cboTimeZone->currentIndex();
    if (i < 0) return nullptr;
    const int pos = cboTimeZone->itemData(i).toInt();
    if (pos < 1 || pos > static_cast<int>(zoneNames_.size())) return nullptr;
    return modTimeZone::LoadTimeZone(zoneNames_[static_cast<size_t>(pos - 1)]);
}

void frmIOTextExcel::setTimeZone(const clsTimeZoneRef& zone) {
    int at = -1;
    if (zone && !zone->StandardName.empty()) {
        // By the zone's identity first, so two zones showing one name stay apart.
        const auto it = std::find(zoneNames_.begin(), zoneNames_.end(), zone->StandardName);
        if (it != zoneNames_.end()) at = cboTimeZone->findData(static_cast<int>(it - zoneNames_.begin()) + 1);
        if (at < 0) at = cboTimeZone->findText(QString::fromStdString(zone->DisplayName), Qt::MatchExactly | Qt::MatchCaseSensitive);
    }
    cboTimeZone->setCurrentIndex(at);
}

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
    o.onValue = eventValue(txtOnValue, 1);
    o.offValue = eventValue(txtOffValue, 0);
    o.timeStampMethod = selectedIndex(optTimeStampMethod);
    o.startTime = startTime();
    o.sampleRate = itemData(cboSampleRate);
    o.measurementType = itemData(cboMeasurementType);
    o.observeDST = chkObserveDST->isChecked();
    o.timeZone = timeZone();
    o.missingData = chkMissingData->isChecked();
    o.missingDataValue = std::string(iocommon::Trim(txtMissingData->text().toStdString()));
    o.dateFormat = DateFormat;
    o.timeFormat = TimeFormat;
    o.dateTimeFormat = DateTimeFormat;
    return o;
}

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
    s.timeZone = o.timeZone ? o.timeZone->StandardName : std::string();
    s.observeDST = o.observeDST;
    s.missingData = o.missingData;
    s.missingDataValue = o.missingDataValue;
    s.dateFormat = DateFormat;
    s.timeFormat = TimeFormat;
    s.dateTimeFormat = DateTimeFormat;
    s.rowContents.assign(options_.rowContents.begin() + 1, options_.rowContents.end());
    s.columnContents.assign(options_.columnContents.begin() + 1, options_.columnContents.end());
    return s;
}

void frmIOTextExcel::applySpec(const textspec::Spec& s) {
    const bool was = loading_;
    loading_ = true;
    selectIndex(optFileTypeSetting, s.fileTypeSetting);
    for (QCheckBox* c : chkDelimiter) c->setChecked(false);
    for (char ch : s.delimiters) {
        switch (ch) {
        case ',': chkDelimiter[0]->setChecked(true); break;
        case '\t': chkDelimiter[1]->setChecked(true); break;
        case ' ': chkDelimiter[2]->setChecked(true); break;
        case ';': chkDelimiter[3]->setChecked(true); break;
        default:
            chkDelimiter[4]->setChecked(true);
            txtDelimiter->setText(QString(QChar(ch)));
        }
    }
    chkMatchQuotes->setChecked(s.matchQuotes);
    chkFilterQuotes->setChecked(s.filterQuotes);
    selectIndex(optWorksheetType, s.worksheetType);
    updnWorksheetNumber->setValue(std::clamp(s.worksheetNumber, 1, 10));
    txtWorksheetName->setText(QString::fromStdString(s.worksheetName));
    selectIndex(optDataOrientation, s.dataOrientation);
    chkMultipleHorizontal->setChecked(s.multipleHorizontal);
    updnNewProfileColumn->setValue(s.newProfileColumn);
    chkEventData->setChecked(s.eventData);
    txtOnString->setText(QString::fromStdString(s.onString));
    txtOffString->setText(QString::fromStdString(s.offString));
    setEventValue(txtOnValue, s.onValue);
    setEventValue(txtOffValue, s.offValue);
    selectIndex(optTimeStampMethod, s.timeStampMethod);
    setStartTime(s.startTime ? s.startTime : defaultStart());
    selectData(cboSampleRate, s.sampleRate);
    selectData(cboMeasurementType, s.measurementType);
    clsTimeZoneRef zone = s.timeZone.empty() ? modTimeZone::GetCurrentTimeZone() : modTimeZone::LoadTimeZone(s.timeZone);
    setTimeZone(zone);
    chkObserveDST->setChecked(s.timeZone.empty() ? (zone && zone->ObserveDST(0)) : s.observeDST);
    chkMissingData->setChecked(s.missingData);
    txtMissingData->setText(QString::fromStdString(s.missingDataValue));
    DateFormat = s.dateFormat;
    TimeFormat = s.timeFormat;
    DateTimeFormat = s.dateTimeFormat;
    options_.rowContents.fill(0);
    options_.columnContents.fill(0);
    for (size_t i = 0; i < s.rowContents.size() && i < textimport::MaxRowCodes; ++i) options_.rowContents[i + 1] = s.rowContents[i];
    for (size_t i = 0; i < s.columnContents.size() && i < textimport::MaxColumnCodes; ++i)
        options_.columnContents[i + 1] = s.columnContents[i];
    updateEnabled();
    loading_ = was;
}

textspec::Spec frmIOTextExcel::newSpec() const {
    textspec::Spec s;
    if (filenames_->Count() > 0 && upperExtension(filenames_->Item(1).ToString()) == ".CSV") s.delimiters = ",";
    return s;
}

void frmIOTextExcel::loadSelectedSpec() {
    const int row = lstFileSpecifications->currentRow();
    if (row < 0) return;
    textspec::Spec s = newSpec();
    if (row > 0) {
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

void frmIOTextExcel::SetRowContents(int first, int last, int32_t code) {
    for (int r = std::max(1, std::min(first, last)); r <= std::min(std::max(first, last), textimport::MaxRowCodes); ++r)
        options_.rowContents[static_cast<size_t>(r)] = code;
    UpdatePreview(false);
}

void frmIOTextExcel::SetColumnContents(int first, int last, int32_t code) {
    for (int c = std::max(1, std::min(first, last)); c <= std::min(std::max(first, last), textimport::MaxColumnCodes); ++c)
        options_.columnContents[static_cast<size_t>(c)] = code;
    UpdatePreview(false);
}

// ---------------------------------------------------------------- frame

void frmIOTextExcel::showPage(int p) {
    const int index = ExportMode ? ExportPageBase + p : p;
    stack_->setCurrentIndex(index);
    lblInstructions->setText(QString::fromStdString(index < static_cast<int>(texts_.size()) ? texts_[static_cast<size_t>(index)] : ""));
}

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
    if (!ExportMode && page == 0 && lstFileSpecifications->currentRow() < 0) {
        const bool was = loading_;
        loading_ = true;
        lstFileSpecifications->setCurrentRow(0);
        loading_ = was;
    }
    const bool marking = !ExportMode && page == 4;
    flxPreview->setAllowSelection(marking);
    flxPreview->setHighLight(marking ? grid::highlight::Always : grid::highlight::Never);
    if (marking) selChange();
}

void frmIOTextExcel::orientationMenus() {
    const bool vertical = !optDataOrientation[1]->isChecked();
    mnuDataSub[2]->setText(vertical ? "Data Column" : "Data Row");
    for (int i = 3; i <= 6; ++i) mnuDataSub[static_cast<size_t>(i)]->setVisible(vertical);
    mnuPropertiesSub[2]->setText(vertical ? "Data Row" : "Data Column");
    for (int i = 3; i <= 4; ++i) mnuPropertiesSub[static_cast<size_t>(i)]->setVisible(!vertical);
}

void frmIOTextExcel::gridMouseDown(int button) {
    grid::FlexGrid& g = *flxPreview;
    const int row = g.MouseRow(), col = g.MouseCol();
    if (row == 0 && col > 0) {
        if (g.SelectionMode() != grid::selmode::ByColumn) {
            g.setSelectionMode(grid::selmode::ByColumn);
            g.setCol(col);
            g.setColSel(col);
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
    if (button == 2 && !ExportMode && !Steps.empty() && Steps[static_cast<size_t>(CurrentStep)] == 4) {
        const bool rows = g.SelectionMode() == grid::selmode::ByRow;
        const bool horizontal = optDataOrientation[1]->isChecked();
        ((rows && horizontal) || (!rows && !horizontal) ? mnuData : mnuProperties)->popup(QCursor::pos());
    }
}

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
        code = codes[static_cast<size_t>(std::min(cur, limit))];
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
    const int32_t rowCode = rows ? code : 0, colCode = rows ? 0 : code;
    const int32_t dataCode = horizontal ? rowCode : colCode, propCode = horizontal ? colCode : rowCode;
    for (QAction* a : mnuDataSub)
        if (a->isCheckable()) a->setChecked(a->data().toString().toInt() == dataCode);
    for (QAction* a : mnuPropertiesSub)
        if (a->isCheckable()) a->setChecked(a->data().toString().toInt() == propCode);
}

void frmIOTextExcel::markSelection(int32_t code) {
    grid::FlexGrid& g = *flxPreview;
    if (g.SelectionMode() == grid::selmode::ByRow) SetRowContents(g.Row(), g.RowSel(), code);
    else SetColumnContents(g.Col(), g.ColSel(), code);
}

bool frmIOTextExcel::ValidateStep(int step) {
    textwizard::Verdict v;
    if (ExportMode) {
        v = textwizard::CheckExport(loadshapes_, selectedIndex(optExportOrientation));
    } else {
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

textwizard::WizardSetup frmIOTextExcel::wizardSetup() const {
    textwizard::WizardSetup s;
    s.options = importOptions();
    s.counts = contentCounts();
    s.preview = previewCells();
    s.importMode = grpImportMode->ImportMode();
    s.matchProperty = itemData(cboMatchProperty);
    return s;
}

textwizard::Cells frmIOTextExcel::previewCells() const {
    const grid::FlexGrid* g = flxPreview;
    return {g->Rows(), g->Cols(), [g](int row, int col) { return g->TextMatrix(row, col); }};
}

textimport::Options frmIOTextExcel::contentOptions() const {
    textimport::Options o = options_;
    o.orientation = selectedIndex(optDataOrientation);
    o.dateFormat = DateFormat;
    o.timeFormat = TimeFormat;
    o.dateTimeFormat = DateTimeFormat;
    return o;
}

bool frmIOTextExcel::previewHorizontal() const {
    return ExportMode ? selectedIndex(optExportOrientation) == 1 : optDataOrientation[1]->isChecked();
}

void frmIOTextExcel::finish() {
    for (int s = CurrentStep; s < static_cast<int>(Steps.size()); ++s)
        if (!ValidateStep(s)) {
            SetStep(s);
            return;
        }
    if (!ExportMode && confirmSaveSpecification() == ui::mb::Cancel) return;
    cancelled_ = false;
    if (isVisible()) Hide();
    QApplication::processEvents(QEventLoop::ExcludeUserInputEvents);
    if (ExportMode) doExport();
    else doImport();
}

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
            if (textspec::Build(old) == textspec::Build(spec)) return 0;
        }
    }
    std::string text = textspec::Build(spec);
    if (stored && FileSpecifications[index] == text) return 0;
    int answer = ui::prompts().MsgBox(stored ? "The file specification has been modified. Would you like to save the new settings?"
                                             : "Would you like to save this new file specification?",
                                      ui::mb::YesNoCancel | ui::mb::Exclamation);
    if (answer != ui::mb::Yes) return answer;
    const std::string current = stored ? lstFileSpecifications->item(row)->text().toStdString() : "New Specification";
    std::string name = ui::prompts().InputBox("Chose a name for this file specification...", "Save As...", current);
    if (name.empty()) return ui::mb::Yes;
    text = textspec::WithName(text, std::string(iocommon::Trim(name)));
    if (stored && name == current) FileSpecifications[index] = text;
    else FileSpecifications.push_back(text);
    return ui::mb::Yes;
}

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
    FileType = isExcelPath(filenames_->Item(1).ToString()) ? 1 : 0;
    Steps = FileType == 1 ? std::vector<int>{0, 2, 3, 4, 5, 6, 7, 8} : std::vector<int>{0, 1, 3, 4, 5, 6, 7, 8};
    if (lstFileSpecifications->currentRow() <= 0) applySpec(newSpec());
    SetStep(0);
    UpdatePreview(true);
    Show(1);
    if (isVisible()) Hide();
}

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
    if (FileType == 0) selectIndex(optExportDelimiter, ext == ".CSV" ? 0 : 1);
    const std::string stepText = FileType == 0 ? "You have chosen to export your data as delimited text. Select the aditional "
                                                 "options for the overall format of your file."
                                               : "You have chosen to export your data in Excel format. Select the aditional "
                                                 "options for the format of your file.";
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

void frmIOTextExcel::UpdatePreview(bool reload) {
    if (loading_) return;
    if (tmrUpdatePreview) tmrUpdatePreview->stop();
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
        if (ExportMode) updateExportContents();
        // The stamps are checked against this refresh's date and time columns.
        updateHeaders();
        if (!ExportMode) verifyTimeStamps();
        if (reload) flxPreview->AutoSize(0, flxPreview->Cols() - 1);
    } catch (const xlsx::Error& e) {
        flxPreview->setRedraw(true);
        if (e.code() == xlsx::Error::NoSuchSheet)
            ui::prompts().MsgBox("The Excel file does not contain the selected worksheet.", ui::mb::OKOnly, "File Error");
        else
            ui::prompts().MsgBox(e.what(), ui::mb::OKOnly);
        return;
    }
    flxPreview->setRedraw(true);
}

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
    while (flxPreview->Rows() < 128 && tr.ReadLine()) {
        const int row = flxPreview->Rows();
        const int n = tr.Separators().empty() ? 1 : std::min(tr.FieldCount(), 256);
        flxPreview->setRows(row + 1);
        flxPreview->setCols(std::max(flxPreview->Cols(), n + 1));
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
    xlsx::SheetRef ref = optWorksheetType[1]->isChecked()
                             ? xlsx::SheetRef::Named(std::string(iocommon::Trim(txtWorksheetName->text().toStdString())))
                             : xlsx::SheetRef::At(std::clamp(updnWorksheetNumber->value(), 1, 10) - 1);
    grid::LoadExcel(*flxPreview, filenames_->Item(1).ToString(), ref);
}

void frmIOTextExcel::updateExportContents() {
    using namespace textimport;
    options_.rowContents.fill(content::Data);
    options_.columnContents.fill(content::Data);
    const textexport::Options o = exportOptions();
    const bool horizontal = o.orientation == 1;
    // Header lines in vertical files, header columns in horizontal ones, in the writer's order.
    int at = 0;
    auto mark = [&](int32_t code) {
        ++at;
        if (horizontal && at <= MaxColumnCodes) options_.columnContents[static_cast<size_t>(at)] = code;
        if (!horizontal && at <= MaxRowCodes) options_.rowContents[static_cast<size_t>(at)] = code;
    };
    if (o.header)
        for (int32_t id : o.visibleProperties) mark(id);
    if (o.units) mark(modLoadshape::lpUnits);
    if (!o.timestamp) return;
    if (horizontal) {
        mark(content::Day);
    } else {
        options_.columnContents[1] = content::Date;
        options_.columnContents[2] = content::Time;
    }
}

void frmIOTextExcel::updateHeaders() {
    const bool horizontal = previewHorizontal();
    // Non-data rows and columns are shaded; the block format applies to the selection.
    grid::FlexGrid& g = *flxPreview;
    const int row0 = g.Row(), col0 = g.Col(), rowSel0 = g.RowSel(), colSel0 = g.ColSel(), mode0 = g.SelectionMode();
    constexpr uint32_t InfoBackground = 0x00E1FFFF;
    g.setSelectionMode(grid::selmode::Free);
    const int rows = g.Rows(), cols = g.Cols();
    if (rows > 1 && cols > 1) {
        g.Select(1, 1, rows - 1, cols - 1);
        g.setCellBackColor(0);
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
    g.Select(std::clamp(row0, 0, rows - 1), std::clamp(col0, 0, cols - 1), std::clamp(rowSel0, 0, rows - 1),
             std::clamp(colSel0, 0, cols - 1));
    g.setSelectionMode(mode0);
    const textwizard::Counts n = textwizard::CountContents(options_, horizontal, rows, cols);
    DataRowCount = n.dataRows;
    DataColumnCount = n.dataColumns;
    DateColumnCount = n.dateColumns;
    TimeColumnCount = n.timeColumns;
    int counter = 1;
    for (int r = 1; r < rows; ++r) g.setTextMatrix(r, 0, textwizard::ContentLabel(options_.RowCode(r), true, horizontal, counter));
    counter = 1;
    for (int c = 1; c < cols; ++c) {
        const int32_t code = c <= textimport::MaxColumnCodes ? options_.columnContents[static_cast<size_t>(c)] : options_.columnContents.back();
        g.setTextMatrix(0, c, textwizard::ContentLabel(code, false, horizontal, counter));
    }
}

void frmIOTextExcel::verifyTimeStamps() {
    proposedStart_ = 0;
    proposedRate_ = 0;
    const auto [start, rate, failed] = textwizard::ProposeStamps(contentOptions(), contentCounts(), previewCells());
    const bool read = optTimeStampMethod[0]->isChecked();
    if (failed) {
        lblTimeStampInfo->setText(read ? "(unable to parse time stamp values)" : "(unable to verify start time/sample rate)");
        lblTimeStampInfo->setStyleSheet(read ? "color: red" : "color: blue");
        return;
    }
    lblTimeStampInfo->setText("");
    if (start) {
        setStartTime(start);
        proposedStart_ = startTime();
    }
    if (rate) {
        selectData(cboSampleRate, static_cast<int>(rate));
        proposedRate_ = itemData(cboSampleRate);
    }
}

// ---------------------------------------------------------------- run

void frmIOTextExcel::doImport() {
    WizardProgress progress(this);
    textimport::Options o = importOptions();
    textimport::ProfileMatch match(grpImportMode->ImportMode(), itemData(cboMatchProperty), modMain::Document().Profiles,
                                   grpImportMode->MatchProfile());
    // Column keys: the column numbers for new profiles, else the cells of the row holding the match property.
    std::array<std::string, textimport::MaxColumnCodes + 1> keys;
    if (o.orientation == 0) {
        if (grpImportMode->ImportMode() == 0) {
            keys = textimport::NewProfileKeys(o, flxPreview->Cols() - 1);
        } else {
            keys = textwizard::PropertyKeys(o, itemData(cboMatchProperty), previewCells());
        }
    }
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
                r = reader.ReadSheet(xlsx::ReadSheet(path, ref), &progress);
            } else {
                r = reader.ReadText(path, &progress);
                if (!r.opened) throw std::runtime_error(textreader::ErrorMessage(textreader::error::FileNotFound, path));
            }
            SkippedRows += r.skipped + r.repeated;
            repeated += r.repeated;
            for (long b : r.firstSkipped)
                if (firstBad.size() < textimport::FileResult::Shown) firstBad.push_back(b);
            for (long b : r.firstRepeated)
                if (firstRepeated.size() < textimport::FileResult::Shown) firstRepeated.push_back(b);
        } catch (const std::exception& e) {
            // The profiles of the files read so far stay.
            ui::prompts().MsgBox(std::string("Error reading file: ") + e.what(), ui::mb::OKOnly | ui::mb::Exclamation, "Error");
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
        if (SkippedRows > repeated) text = sentence(SkippedRows - repeated, firstBad, "the time stamp could not be read");
        if (repeated > 0)
            text += (text.empty() ? "" : "\r\n") +
                    sentence(repeated, firstRepeated, "the time stamp was read twice already (both passes of the repeated hour)");
        ui::prompts().MsgBox(text, ui::mb::OKOnly | ui::mb::Exclamation);
    }
}

textexport::Options frmIOTextExcel::exportOptions() const {
    textexport::Options o;
    o.orientation = selectedIndex(optExportOrientation);
    o.header = chkExportHeader->isChecked();
    o.units = chkExportUnits->isChecked();
    o.timestamp = chkExportTimestamp->isChecked();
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
        UpdatePreview(true);
    }
    ui::Unload(d);
}

void frmIOTextExcel::doExport() {
    WizardProgress progress(this);
    progress.Text("Exporting...");
    const textexport::Options o = exportOptions();
    const std::string path = filenames_->Item(1).ToString();
    try {
        if (FileType == 1) textexport::WriteWorkbook(path, loadshapes_, o, &progress);
        else textexport::WriteTextFile(path, loadshapes_, o, &progress);
    } catch (const std::exception& e) {
        cancelled_ = true;  // nothing was written: the caller must not count it as saved
        ui::prompts().MsgBox(e.what(), ui::mb::OKOnly);
    }
}
