/*
 * Builds the pages of the text and Excel import and export wizard and translates between their
 * controls and plain values. The constructors create and lay out the controls, paired methods such
 * as Delimiters and SetDelimiters read and fill them, and the UpdateEnabled methods grey out what
 * the current choices make meaningless. No constructor connects UpdateEnabled to a signal, so the
 * owner of a page calls it after a change. The time stamp and time zone pages also remember what
 * the user chose by hand, so that settings made by the program do not override it. The handlers
 * run inside modCommand::Run under the name of the event they serve.
 */
#include "app/io/TextWizardPages.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDateEdit>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMenu>
#include <QPushButton>
#include <QRadioButton>
#include <QSignalBlocker>
#include <QSpinBox>
#include <QTimeEdit>
#include <QVBoxLayout>

#include "app/core/modCommand.h"
#include "app/core/modFormatting.h"
#include "app/core/modTimeZone.h"
#include "app/io/IOCommon.h"
#include "app/io/ImportGroups.h"
#include "app/model/modLoadshape.h"
#include "app/model/modNumeric.h"
#include "platform/oleaut/Locale.h"
#include "platform/oleaut/OleDate.h"

namespace textwizard {

namespace {

// An up-down: the arrows alone; a label beside it shows the value.
QSpinBox* upDown(QWidget* parent, int min, int max) {
    auto* u = new QSpinBox(parent);
    // A new spin box holds 0, and the range moves that to the nearest allowed value: 1 for a range
    // of 1 to 10, still 0 for -1 to 8. The labels beside the boxes have to start with the matching
    // text.
    u->setRange(min, max);
    u->setButtonSymbols(QAbstractSpinBox::UpDownArrows);
    u->setMaximumWidth(20);
    return u;
}

// Keeps a label showing an up-down's value, as text makes it.
template <typename Text>
void follow(QSpinBox* updn, QLabel* label, const char* where, Text text) {
    // The signal comes only when the value changes, so the caller gives the label its first text.
    // The label is the context of the connection, which ends with it. The pointer in where is
    // kept, not its text, so it has to be a literal or something that lives as long.
    QObject::connect(updn, &QSpinBox::valueChanged, label, [updn, label, where, text] {
        modCommand::Run(std::string("frmIOTextExcel.") + where, [&] { label->setText(QString::fromStdString(text(updn->value()))); });
    });
}

// Lets through the keys of a number: digits, signs, the decimal point (the
// locale's too), exponent letters, and keys that type nothing.
class NumericKeys : public QObject {
public:
    using QObject::QObject;

protected:
    // Returning true swallows the key, false hands it on to the box. Keys are judged one at a time
    // and not against the text already there, so "1-e" can be typed and whoever reads the box
    // still has to parse it.
    bool eventFilter(QObject*, QEvent* e) override {
        if (e->type() != QEvent::KeyPress) return false;
        const auto* k = static_cast<QKeyEvent*>(e);
        const QString t = k->text();
        // Backspace, arrows and shortcuts such as Ctrl+C carry no single printable character or
        // have a modifier down; they must pass, or the box could not be edited.
        if (t.size() != 1 || !t[0].isPrint() || (k->modifiers() & (Qt::ControlModifier | Qt::AltModifier | Qt::MetaModifier)))
            return false;
        const QChar c = t[0];
        const QString sep = QString::fromStdString(Locale::Current().decimalSep);
        const bool number = (c >= u'0' && c <= u'9') || c == u'+' || c == u'-' || c == u'.' || c == u'e' || c == u'E' ||
                            c == u'd' || c == u'D' || (sep.size() == 1 && c == sep[0]);
        return !number;
    }
};

// Carries whole seconds only, which is as fine as the time box shows.
QDateTime toQt(double d) {
    oledate::Parts p = oledate::Split(d);
    return QDateTime(QDate(p.year, p.month, p.day), QTime(p.hour, p.minute, p.second));
}

}  // namespace

// ---------------------------------------------------------------- saved setups

SetupsPage::SetupsPage(QWidget* parent) : QWidget(parent) {
    // Only the layout is made here: the list starts empty and neither button is connected to an
    // action.
    auto* l0 = new QHBoxLayout(this);
    lstFileSpecifications = new QListWidget(this);
    l0->addWidget(lstFileSpecifications, 1);
    auto* b0 = new QVBoxLayout;
    cmdRename = new QPushButton("Rename", this);
    cmdDelete = new QPushButton("Delete", this);
    b0->addWidget(cmdRename);
    b0->addWidget(cmdDelete);
    b0->addStretch(1);
    l0->addLayout(b0);
}

// ---------------------------------------------------------------- delimiters

DelimitersPage::DelimitersPage(QWidget* parent) : QWidget(parent) {
    auto* l1 = new QHBoxLayout(this);
    auto* fraFileType = new QGroupBox("File Type", this);
    auto* lt = new QVBoxLayout(fraFileType);
    const char* types[] = {"Text", "Binary", "Unicode", "ANSI"};
    for (size_t i = 0; i < optFileTypeSetting.size(); ++i) {
        // Radio buttons with the same parent exclude one another, so the group box as parent is
        // what makes these four one choice.
        optFileTypeSetting[i] = new QRadioButton(types[i], fraFileType);
        lt->addWidget(optFileTypeSetting[i]);
    }
    lt->addStretch(1);
    auto* fraDelimiter = new QGroupBox("Column Delimiter", this);
    auto* ld = new QGridLayout(fraDelimiter);
    // Delimiters and SetDelimiters address the boxes by these positions: 0 comma, 1 tab, 2 space,
    // 3 semicolon, 4 other. A new caption in between would shift them.
    const char* names[] = {"Comma", "Tab", "Space", "Semicolon", "Other:"};
    for (int i = 0; i < 5; ++i) {
        chkDelimiter[static_cast<size_t>(i)] = new QCheckBox(names[i], fraDelimiter);
        ld->addWidget(chkDelimiter[static_cast<size_t>(i)], i, 0);
    }
    txtDelimiter = new QLineEdit(fraDelimiter);
    txtDelimiter->setMaximumWidth(30);
    ld->addWidget(txtDelimiter, 4, 1);
    auto* fraQualifier = new QGroupBox("Text Qualifier", this);
    auto* lq = new QVBoxLayout(fraQualifier);
    chkMatchQuotes = new QCheckBox("Recognize Quotes", fraQualifier);
    chkFilterQuotes = new QCheckBox("Remove Quotes", fraQualifier);
    lq->addWidget(chkMatchQuotes);
    lq->addWidget(chkFilterQuotes);
    lq->addStretch(1);
    l1->addWidget(fraFileType);
    l1->addWidget(fraDelimiter);
    l1->addWidget(fraQualifier);
    // A key typed into the Other box replaces its text.
    connect(txtDelimiter, &QLineEdit::textEdited, this, [this](const QString& text) {
        modCommand::Run("frmIOTextExcel.txtDelimiter_KeyPress", [&] {
            // The key just typed stands before the cursor. With "|" in the box, typing # behind it
            // gives "|#" with the cursor at 2, and mid(1, 1) keeps "#"; typed in front it gives
            // "#|" with the cursor at 1, and mid(0, 1) keeps "#" too. The max keeps the start from
            // becoming -1 when the cursor is at 0. textEdited is not sent for setText, so the
            // handler does not call itself.
            if (text.size() > 1) txtDelimiter->setText(text.mid(std::max(1, txtDelimiter->cursorPosition()) - 1, 1));
        });
    });
}

// The characters come in the order of the boxes, not in the order they were set: after
// SetDelimiters(";,") this returns ",;". A ticked Other box with no text adds nothing.
std::string DelimitersPage::Delimiters() const {
    std::string s;
    if (chkDelimiter[0]->isChecked()) s += ',';
    if (chkDelimiter[1]->isChecked()) s += '\t';
    if (chkDelimiter[2]->isChecked()) s += ' ';
    if (chkDelimiter[3]->isChecked()) s += ';';
    if (chkDelimiter[4]->isChecked()) s += txtDelimiter->text().toStdString();
    return s;
}

void DelimitersPage::SetDelimiters(const std::string& delimiters) {
    // Only the ticks are cleared. The text in the Other box stays when no other character follows,
    // which does no harm as Delimiters reads it only while its box is ticked.
    for (QCheckBox* c : chkDelimiter) c->setChecked(false);
    for (char ch : delimiters) {
        switch (ch) {
        case ',': chkDelimiter[0]->setChecked(true); break;
        case '\t': chkDelimiter[1]->setChecked(true); break;
        case ' ': chkDelimiter[2]->setChecked(true); break;
        case ';': chkDelimiter[3]->setChecked(true); break;
        // The box holds one character, so of several unlisted ones the last is kept.
        default:
            chkDelimiter[4]->setChecked(true);
            txtDelimiter->setText(QString(QChar(ch)));
        }
    }
}

void DelimitersPage::UpdateEnabled() { txtDelimiter->setEnabled(chkDelimiter[4]->isChecked()); }

// ---------------------------------------------------------------- worksheet

WorksheetPage::WorksheetPage(QWidget* parent) : QWidget(parent) {
    auto* l2 = new QVBoxLayout(this);
    auto* fraWorksheet = new QGroupBox("Excel Worksheet", this);
    l2->addWidget(fraWorksheet);
    auto* lw = new QGridLayout(fraWorksheet);
    // The two buttons end up in different layouts, but exclude each other because they share the
    // group box as parent.
    optWorksheetType = {new QRadioButton("Always import the ", fraWorksheet),
                        new QRadioButton("Import the worksheet named", fraWorksheet)};
    // The up-down shows its value as an ordinal in the label beside it.
    lblWorksheetNumber = new QLabel("1st", fraWorksheet);
    lblWorksheetNumber->setFrameShape(QFrame::Box);
    // Has the same limits as the clamp in textspec::Load, so a loaded worksheet number fits.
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
    follow(updnWorksheetNumber, lblWorksheetNumber, "updnWorksheetNumber_Change", [](int v) { return modNumeric::OrdinalText(v, 0); });
}

// The number belongs to the first option and the name to the second. The greyed side keeps its
// value, so changing back and forth loses nothing.
void WorksheetPage::UpdateEnabled() {
    updnWorksheetNumber->setEnabled(optWorksheetType[0]->isChecked());
    lblWorksheetNumber->setEnabled(optWorksheetType[0]->isChecked());
    txtWorksheetName->setEnabled(optWorksheetType[1]->isChecked());
}

// ---------------------------------------------------------------- orientation

OrientationPage::OrientationPage(QWidget* parent) : QWidget(parent) {
    auto* l3 = new QVBoxLayout(this);
    auto* fraOrientation = new QGroupBox("Data Orientation", this);
    l3->addWidget(fraOrientation);
    l3->addStretch(1);
    auto* lo = new QVBoxLayout(fraOrientation);
    // The index is the orientation as the importer counts it: 0 vertical, 1 horizontal.
    // Horizontal() relies on it.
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
    // The order makes the line read "interpret OFF as 0 and ON as 1". The list type is written out
    // because the controls are of different classes and no common pointer type would be deduced.
    for (QWidget* w : std::initializer_list<QWidget*>{chkEventData, txtOffString, lblEventData[0], txtOffValue, lblEventData[1],
                                                      txtOnString, lblEventData[2], txtOnValue})
        events->addWidget(w);
    events->addStretch(1);
    // The new-profile line under the horizontal option.
    auto* multiple = new QHBoxLayout;
    chkMultipleHorizontal = new QCheckBox("A change in column", fraOrientation);
    lblNewProfileColumn = new QLabel("1", fraOrientation);
    lblNewProfileColumn->setFrameShape(QFrame::Box);
    // The range starts at 1, so the up-down holds 1 from the beginning and agrees with the label
    // set above.
    updnNewProfileColumn = upDown(fraOrientation, 1, 100);
    lblMultipleHorizontal = new QLabel("indicates the beginning of a new profile.", fraOrientation);
    for (QWidget* w : std::initializer_list<QWidget*>{chkMultipleHorizontal, lblNewProfileColumn, updnNewProfileColumn, lblMultipleHorizontal})
        multiple->addWidget(w);
    multiple->addStretch(1);
    lo->addWidget(optDataOrientation[0]);
    lo->addLayout(events);
    lo->addWidget(optDataOrientation[1]);
    lo->addLayout(multiple);
    follow(updnNewProfileColumn, lblNewProfileColumn, "updnNewProfileColumn_Change", [](int v) { return std::to_string(v); });
}

bool OrientationPage::Horizontal() const { return optDataOrientation[1]->isChecked(); }

// The box is parsed by ParseNumber, and the fallback stands in for a text that is no number, so v
// is used only when it was set.
double OrientationPage::EventValue(const QLineEdit* box, double fallback) {
    double v;
    return ParseNumber(box->text().toStdString(), v) ? v : fallback;
}

// Takes one of the two event value boxes. If formatting throws, the box gets the default of its
// side, found by comparing pointers: "1.0" for the ON value, "0.0" for the other.
void OrientationPage::SetEventValue(QLineEdit* box, double value) {
    std::string text;
    try {
        text = modFormatting::FormatNumberText(Variant(value), -1, -2, -2, -2, modFormatting::kMissingValue, "");
    } catch (const std::exception&) {
        text = box == txtOnValue ? "1.0" : "0.0";
    }
    box->setText(QString::fromStdString(text));
}

// The boxes inside a line need both their orientation and their own tick. With horizontal chosen
// and chkEventData still ticked, the ON and OFF boxes are greyed; the tick is not removed and
// counts again after a change back to vertical. Code reading chkEventData therefore has to look at
// the orientation as well.
void OrientationPage::UpdateEnabled() {
    const bool horizontal = Horizontal();
    chkEventData->setEnabled(!horizontal);
    for (QLabel* l : lblEventData) l->setEnabled(!horizontal);
    for (QLineEdit* t : {txtOffString, txtOffValue, txtOnString, txtOnValue}) t->setEnabled(!horizontal && chkEventData->isChecked());
    chkMultipleHorizontal->setEnabled(horizontal);
    lblMultipleHorizontal->setEnabled(horizontal);
    updnNewProfileColumn->setEnabled(horizontal && chkMultipleHorizontal->isChecked());
    lblNewProfileColumn->setEnabled(horizontal && chkMultipleHorizontal->isChecked());
}

// ---------------------------------------------------------------- contents

ContentsPage::ContentsPage(QWidget* parent) : QWidget(parent) {
    auto* l4p = new QVBoxLayout(this);
    auto* fraContents = new QGroupBox("Row and Column Contents", this);
    l4p->addWidget(fraContents);
    l4p->addStretch(1);
    auto* l4 = new QHBoxLayout(fraContents);
    lblRange = new QLabel("Column:", fraContents);
    txtContents = new QLineEdit(fraContents);
    // The text cannot be typed; the roles are offered by the two menus below.
    txtContents->setReadOnly(true);
    cmdReset = new QPushButton("Reset All Contents", fraContents);
    l4->addWidget(lblRange);
    l4->addWidget(txtContents, 1);
    l4->addWidget(cmdReset);
    mnuData = new QMenu(this);
    mnuProperties = new QMenu(this);
    // Adds an entry and records it in the list. Separators are recorded too, without tag or check
    // mark, so the list index equals the place in the menu, which SetOrientation depends on. The
    // tag is copied into the action, so a temporary text will do.
    auto item = [](QMenu* menu, std::vector<QAction*>& list, const std::string& caption, const char* tag) {
        QAction* a = caption == "-" ? menu->addSeparator() : menu->addAction(QString::fromStdString(caption));
        if (tag) {
            a->setData(QString(tag));
            a->setCheckable(true);
        }
        list.push_back(a);
    };
    // The tags are the codes of textimport::content, for instance -1 for Skip and 3 for DateTime.
    // By place: 0 skip, 2 data, 4 date, 5 time, 6 both, with separators at 1 and 3.
    item(mnuData, mnuDataSub, "Skip (do not import)", "-1");
    item(mnuData, mnuDataSub, "-", nullptr);
    item(mnuData, mnuDataSub, "Data Column", "0");
    item(mnuData, mnuDataSub, "-", nullptr);
    item(mnuData, mnuDataSub, "Date", "1");
    item(mnuData, mnuDataSub, "Time", "2");
    item(mnuData, mnuDataSub, "Date and Time (combined)", "3");
    // By place: 0 skip, 2 data, 4 day, with separators at 1, 3 and 5. The profile properties
    // follow from 6 on, so their number does not move the fixed entries.
    item(mnuProperties, mnuPropertiesSub, "Skip (do not import)", "-1");
    item(mnuProperties, mnuPropertiesSub, "-", nullptr);
    item(mnuProperties, mnuPropertiesSub, "Data Row", "0");
    item(mnuProperties, mnuPropertiesSub, "-", nullptr);
    item(mnuProperties, mnuPropertiesSub, "Date (day)", "-3");
    item(mnuProperties, mnuPropertiesSub, "-", nullptr);
    const CollectionRef props = modLoadshape::GetPropertyIDs(false);
    for (const auto& e : *props) {
        // The property id itself is the code, as the importer takes a code outside its fixed roles
        // for a property.
        const int32_t id = e.value.ToInt32();
        const std::string tag = std::to_string(id);
        item(mnuProperties, mnuPropertiesSub, modLoadshape::PropertyName(id, false), tag.c_str());
    }
}

// The menus change axis with the orientation. In vertical data mnuData describes columns and
// mnuProperties rows; in horizontal data it is the other way round, hence the swapped captions.
// Dates and times per column make sense only in the vertical case, the day entry only in the
// horizontal one.
void ContentsPage::SetOrientation(bool vertical) {
    mnuDataSub[2]->setText(vertical ? "Data Column" : "Data Row");
    // Starts at the separator in place 3, so that no stray line remains above hidden entries. The
    // loop for the other menu does the same with its places 3 and 4.
    for (int i = 3; i <= 6; ++i) mnuDataSub[static_cast<size_t>(i)]->setVisible(vertical);
    mnuPropertiesSub[2]->setText(vertical ? "Data Row" : "Data Column");
    for (int i = 3; i <= 4; ++i) mnuPropertiesSub[static_cast<size_t>(i)]->setVisible(!vertical);
}

// Ticks the entry carrying the code in either menu and unticks the others; a code that no entry
// carries leaves its menu without a tick. Separators have to be passed over: their empty data
// would convert to 0 and match the data code.
void ContentsPage::CheckCodes(int32_t dataCode, int32_t propertyCode) {
    for (QAction* a : mnuDataSub)
        if (a->isCheckable()) a->setChecked(a->data().toString().toInt() == dataCode);
    for (QAction* a : mnuPropertiesSub)
        if (a->isCheckable()) a->setChecked(a->data().toString().toInt() == propertyCode);
}

// ---------------------------------------------------------------- time stamps

TimeStampsPage::TimeStampsPage(QWidget* parent) : QWidget(parent) {
    auto* l5p = new QHBoxLayout(this);
    auto* fraTimeStamps = new QGroupBox("Time Stamps", this);
    auto* fraSampling = new QGroupBox(this);
    l5p->addWidget(fraTimeStamps, 1);
    l5p->addWidget(fraSampling);
    auto* l5t = new QVBoxLayout(fraTimeStamps);
    auto* l5 = new QGridLayout(fraSampling);
    QWidget* p = fraSampling;
    // The index is the time stamp method of the options: 0 read, 1 calculate. SetMethod and
    // UpdateEnabled count on it.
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
        // The rate travels as the item's data and the name is only its caption, so the choice is
        // read from the data and not from the position.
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
    // Any change but the page's own is a choice, and made before the wizard reacts to it.
    for (QRadioButton* o : optTimeStampMethod)
        connect(o, &QRadioButton::toggled, this, [this] {
            modCommand::Run("frmIOTextExcel.optTimeStampMethod_Click", [&] {
                // SetMethod raises settingMethod_ around its own change, and FollowContents blocks
                // the signal altogether, so what arrives here otherwise counts as the user's
                // choice. A change toggles both buttons and so runs this twice, with the same
                // result. Qt calls slots in the order they were connected, which is why the
                // connection belongs in the constructor.
                if (!settingMethod_) methodChosen_ = true;
            });
        });
}

double TimeStampsPage::StartTime() const {
    const QDate d = dtpStartDate->date();
    const QTime t = dtpStartTime->time();
    // The day is the whole part and the time the fraction of 86400 seconds: 06:00:00 adds 21600 /
    // 86400 = 0.25.
    return oledate::DateSerial(d.year(), d.month(), d.day()) + (t.hour() * 3600 + t.minute() * 60 + t.second()) / 86400.0;
}

void TimeStampsPage::SetStartTime(double value) {
    const QDateTime t = toQt(value);
    dtpStartDate->setDate(t.date());
    dtpStartTime->setTime(t.time());
}

void TimeStampsPage::UpdateEnabled() {
    const bool calc = optTimeStampMethod[1]->isChecked();
    dtpStartDate->setEnabled(calc);
    dtpStartTime->setEnabled(calc);
    cboSampleRate->setEnabled(calc);
    // Read stamps are placed by it too (and a horizontal row's first one is shifted by it).
    cboMeasurementType->setEnabled(true);
}

void TimeStampsPage::FollowContents(bool stampsNamed) {
    // The contents suggest a method only until one is chosen; from then on naming or removing a
    // time column leaves the choice alone.
    if (methodChosen_) return;
    {
        // Not the user's click: the wizard's reactions to one do not run.
        const QSignalBlocker read(optTimeStampMethod[0]), calculate(optTimeStampMethod[1]);
        // Both buttons are blocked because checking one unchecks the other, and either signal
        // would mark the method as chosen.
        optTimeStampMethod[stampsNamed ? 0 : 1]->setChecked(true);
    }
    // With the signals blocked nothing else reacts to the change, so the date, time and rate boxes
    // are brought in line here.
    UpdateEnabled();
}

// Sets the method from the program, with chosen telling whether it counts as a choice that
// FollowContents must respect. Any method but 1 selects reading. The signals are not blocked, so
// other slots do run, and during them methodChosen_ still has its earlier value because it is
// assigned last.
void TimeStampsPage::SetMethod(int method, bool chosen) {
    settingMethod_ = true;
    optTimeStampMethod[method == 1 ? 1 : 0]->setChecked(true);
    settingMethod_ = false;
    methodChosen_ = chosen;
}

// ---------------------------------------------------------------- time zone

TimeZonePage::TimeZonePage(QWidget* parent) : QWidget(parent) {
    auto* l6p = new QVBoxLayout(this);
    auto* fraTimeZone = new QGroupBox("Time Zone Information", this);
    l6p->addWidget(fraTimeZone);
    l6p->addStretch(1);
    auto* l6 = new QVBoxLayout(fraTimeZone);
    QWidget* p = fraTimeZone;
    cboTimeZone = new QComboBox(p);
    // Display names in order, each carrying its zone's place in the zone list.
    const CollectionRef zones = modTimeZone::GetTimeZoneNames();
    for (const auto& e : *zones) zoneNames_.push_back(e.value.ToString());
    const std::vector<modLoadshapeControls::ListEntry> entries = modLoadshapeControls::PropertyValueEntries(modLoadshape::lpTimeZone);
    // The item data is the zone's place in zoneNames_ counted from 1. Zone() and SetZone() convert
    // by it, so neither the order of the box nor the names it shows matter to them.
    for (const auto& e : entries) cboTimeZone->addItem(QString::fromStdString(e.text), e.itemData);
    chkObserveDST = new QCheckBox("Data observes Daylight Saving Time shift", p);
    l6->addWidget(cboTimeZone);
    l6->addWidget(chkObserveDST);
    // Connected after the box is filled, because the first item added selects itself and would
    // already call followZone.
    connect(cboTimeZone, &QComboBox::currentIndexChanged, this,
            [this] { modCommand::Run("frmIOTextExcel.cboTimeZone_Click", [&] { followZone(); }); });
    connect(chkObserveDST, &QCheckBox::clicked, this, [this](bool on) {
        modCommand::Run("frmIOTextExcel.chkObserveDST_Click", [&] {
            // The clicked signal is sent for the user's action and not for setChecked, so the
            // ticks that followZone sets are not taken for the user's wish.
            dstSetByUser_ = true;
            dstByUser_ = on;
        });
    });
}

// Null when nothing is selected or the item's number lies outside the zone list, so callers have
// to test the result.
clsTimeZoneRef TimeZonePage::Zone() const {
    const int i = cboTimeZone->currentIndex();
    if (i < 0) return nullptr;
    const int pos = cboTimeZone->itemData(i).toInt();
    if (pos < 1 || pos > static_cast<int>(zoneNames_.size())) return nullptr;
    return modTimeZone::LoadTimeZone(zoneNames_[static_cast<size_t>(pos - 1)]);
}

void TimeZonePage::SetZone(const clsTimeZoneRef& zone) {
    // Has to come before the index changes: that change runs followZone, which would otherwise
    // apply a click made for the previous zone.
    dstSetByUser_ = false;
    int at = -1;
    if (zone && !zone->StandardName.empty()) {
        // By the zone's identity first, so two zones showing one name stay apart.
        const auto it = std::find(zoneNames_.begin(), zoneNames_.end(), zone->StandardName);
        // The found place is raised by 1 to match the item data: a name at index 4 is looked up as
        // 5. Without a match the display name is tried, and failing that -1 leaves the box with no
        // selection.
        if (it != zoneNames_.end()) at = cboTimeZone->findData(static_cast<int>(it - zoneNames_.begin()) + 1);
        if (at < 0) at = cboTimeZone->findText(QString::fromStdString(zone->DisplayName), Qt::MatchExactly | Qt::MatchCaseSensitive);
    }
    cboTimeZone->setCurrentIndex(at);
}

void TimeZonePage::followZone() {
    const clsTimeZoneRef zone = Zone();
    // A zone without a rule leaves the box disabled, so it must not stay ticked
    // (the override it would confirm could not be taken back).
    const bool rule = zone && zone->ObserveDST(0);
    // Where the zone has a rule the box is ticked by default, or as the user last clicked it.
    // After unticking, another zone with a rule stays unticked; passing through a zone without one
    // does not forget the click, since only the box is cleared and not dstByUser_.
    chkObserveDST->setChecked(rule && (!dstSetByUser_ || dstByUser_));
}

void TimeZonePage::UpdateEnabled() {
    // Daylight saving is a choice only where the zone has a rule for it.
    const clsTimeZoneRef zone = Zone();
    chkObserveDST->setEnabled(zone && zone->ObserveDST(0));
}

// ---------------------------------------------------------------- missing data

MissingDataPage::MissingDataPage(QWidget* parent) : QWidget(parent) {
    auto* l7p = new QVBoxLayout(this);
    auto* fraMissingData = new QGroupBox("Missing Data", this);
    l7p->addWidget(fraMissingData);
    l7p->addStretch(1);
    auto* l7 = new QHBoxLayout(fraMissingData);
    QWidget* p = fraMissingData;
    chkMissingData = new QCheckBox("An occurance of ", p);
    txtMissingData = new QLineEdit("-99", p);
    // The filter is a child of the box it watches, so it is deleted together with it. It sees the
    // keys before the box does.
    txtMissingData->installEventFilter(new NumericKeys(txtMissingData));
    l7->addWidget(chkMissingData);
    l7->addWidget(txtMissingData);
    l7->addWidget(new QLabel("within the data indicates a missing data point.", p));
    l7->addStretch(1);
}

void MissingDataPage::UpdateEnabled() { txtMissingData->setEnabled(chkMissingData->isChecked()); }

// ---------------------------------------------------------------- import mode

ImportModePage::ImportModePage(QWidget* parent) : QWidget(parent) {
    auto* l8 = new QVBoxLayout(this);
    grpImportMode = new ImportModeGroup(this, "Append data to existing profiles with the same");
    grpImportMode->lblIntro->hide();  // the page's instructions say it
    cboMatchProperty = new QComboBox(grpImportMode);
    const CollectionRef ids = modLoadshape::GetPropertyIDs(false);
    for (const auto& e : *ids) {
        const int32_t id = e.value.ToInt32();
        // The property id is kept as item data, so the order of the list does not matter to the
        // match.
        cboMatchProperty->addItem(QString::fromStdString(modLoadshape::PropertyName(id, false)), id);
    }
    // The property list finishes the caption of its option: "... with the same" property.
    auto* modes = static_cast<QVBoxLayout*>(grpImportMode->layout());
    QRadioButton* same = grpImportMode->optImportMode[1];
    // The place is taken before the removal, because afterwards the layout no longer knows the
    // button. Removing it from the layout leaves it a child of the group, so it stays in one
    // exclusive choice with the other modes when it returns on a line with the property list.
    const int at = modes->indexOf(same);
    modes->removeWidget(same);
    auto* line = new QHBoxLayout;
    line->addWidget(same);
    line->addWidget(cboMatchProperty, 1);
    modes->insertLayout(at, line);
    l8->addWidget(grpImportMode);
    l8->addStretch(1);
}

// Mode 1 is the one that compares a property with the key; new profiles and a chosen profile have
// no use for the list.
void ImportModePage::UpdateEnabled() { cboMatchProperty->setEnabled(grpImportMode->ImportMode() == 1); }

// ---------------------------------------------------------------- export

ExportLayoutPage::ExportLayoutPage(QWidget* parent) : QWidget(parent) {
    auto* e0 = new QHBoxLayout(this);
    auto* fraHeaders = new QGroupBox("Row and Column Headers", this);
    auto* fraExportDelimiter = new QGroupBox("Column Delimiter", this);
    auto* fraExportOrientation = new QGroupBox("Data Orientation", this);
    // Equal stretch gives the three groups the same share of the width, and the alignment keeps
    // them at their own height at the top of the page.
    for (QGroupBox* g : {fraHeaders, fraExportDelimiter, fraExportOrientation}) e0->addWidget(g, 1, Qt::AlignTop);
    auto* eh = new QVBoxLayout(fraHeaders);
    chkExportTimestamp = new QCheckBox("Include the timestamp on each line", fraHeaders);
    chkExportHeader = new QCheckBox("Include header info for each profile", fraHeaders);
    eh->addWidget(chkExportTimestamp);
    eh->addWidget(chkExportHeader);
    auto* ed = new QGridLayout(fraExportDelimiter);
    const char* en[] = {"Comma", "Tab", "Space", "Semicolon", "Other:"};
    for (int i = 0; i < 5; ++i) {
        // Radio buttons here, where the import page has check boxes: a file may be split at
        // several delimiters but is written with one.
        optExportDelimiter[static_cast<size_t>(i)] = new QRadioButton(en[i], fraExportDelimiter);
        ed->addWidget(optExportDelimiter[static_cast<size_t>(i)], i, 0);
    }
    txtExportDelimiter = new QLineEdit(fraExportDelimiter);
    txtExportDelimiter->setMaximumWidth(30);
    ed->addWidget(txtExportDelimiter, 4, 1);
    auto* eo = new QVBoxLayout(fraExportOrientation);
    // As on the import page, index 0 is vertical and 1 horizontal.
    optExportOrientation = {new QRadioButton("Vertical, each profile in a separate column", fraExportOrientation),
                            new QRadioButton("Horizontal one day (24-hours) per line", fraExportOrientation)};
    eo->addWidget(optExportOrientation[0]);
    eo->addWidget(optExportOrientation[1]);
}

ExportFormatPage::ExportFormatPage(QWidget* parent) : QWidget(parent) {
    auto* e1p = new QVBoxLayout(this);
    auto* fraFormatting = new QGroupBox("Data Formatting", this);
    e1p->addWidget(fraFormatting);
    e1p->addStretch(1);
    auto* e1 = new QGridLayout(fraFormatting);
    QWidget* p = fraFormatting;
    chkExportUnits = new QCheckBox("Include units in the header", p);
    cboExportDemand = new QComboBox(p);
    // The entries carry -1, 0 and -2 as data, which are not their positions, so the choice has to
    // be read from the item data and not from the index.
    cboExportDemand->addItem("Demand", -1);
    cboExportDemand->addItem("Consumption", 0);
    cboExportDemand->addItem("Raw Units", -2);
    txtExportMissingData = new QLineEdit(p);
    updnExportDigits = upDown(p, -1, 8);
    // The text is taken from the up-down because its range includes 0 and it therefore starts at
    // 0, not at the lower end of -1. From then on follow keeps the label in step.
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
    follow(updnExportDigits, lblExportDigits, "updnExportDigits_Change", [](int v) { return std::to_string(v); });
}

}  // namespace textwizard
