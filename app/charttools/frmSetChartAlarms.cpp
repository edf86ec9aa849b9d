/*
 * Edits a collection of alarm zones through a list and a set of fields for the selected zone.
 * LoadZones fills the list and selects the first row; a selection goes through lstAlarms_Click,
 * which moves current_ and has fillFields load the controls. Edits go from the change handlers
 * straight to the zone that CurrentZone returns, and writeBack compares fields and zone again when
 * the user picks another row. Rows count from 0 and zones from 1, so list and collection must stay
 * in the same order. loading_ keeps changes made by code from passing as user edits.
 */
#include "app/chart/KeyIcons.h"
#include "app/charttools/frmSetChartAlarms.h"

#include <QFormLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>
#include <cctype>

#include "app/chart/modControl.h"
#include "app/charttools/ChartTools.h"
#include "app/core/modCommand.h"
#include "app/core/modFormatting.h"
#include "app/document/modMain.h"
#include "platform/chart/Chart2D.h"
#include "platform/oleaut/Locale.h"
#include "platform/oleaut/RuntimeError.h"
#include "platform/oleaut/Strings.h"
#include "platform/ui/ListControls.h"
#include "platform/ui/Prompts.h"

namespace {

// The codes are stored as item data and run one ahead of the rows: "None" is row 0 with code 1.
// Code 0 stays free, because the handlers read 0 as no pattern selected.
const std::pair<const char*, int> kPatterns[] = {
    {"None", 1},          {"Solid", 2},          {"25%", 3},          {"50%", 4},
    {"75%", 5},           {"Horizontal Stripe", 6}, {"Vertical Stripe", 7}, {"45 Degree Stripe", 8},
    {"135 Degree Stripe", 9}, {"Diag. Hatched", 10}, {"Cross Hatched", 11}, {"Backward Diagnol", 12},
    {"Cross", 13},        {"Forward Diagnol", 14}, {"Horizontal", 15},  {"Vertical", 16}};

std::string trimmed(const QString& s) { return vbstr::Trim(s.toStdString()); }

// The number at the start of a text: blanks skipped, reading stops at the
// first character that cannot continue it; 0 when there is none.
double leadingNumber(const std::string& text) {
    const std::string& sep = Locale::Current().decimalSep;
    size_t i = 0;
    while (i < text.size() && text[i] == ' ') ++i;
    std::string best = "0";
    std::string run;
    // Each pass adds one character and parses the whole prefix again. "12abc" parses "1", then
    // "12", stops at the "a" and gives 12. A prefix that ParseNumber rejects leaves best as it was
    // and the loop goes on, so a sign on its own can still be followed by its digits.
    for (size_t j = i; j < text.size(); ++j) {
        run += text[j];
        try {
            const char c = text[j];
            if (!(std::isdigit(static_cast<unsigned char>(c)) || c == '+' || c == '-' || c == '.' ||
                  (sep.size() == 1 && c == sep[0])))
                break;
            charttools::ParseNumber(run);
            best = run;
        } catch (const RuntimeError&) {
        }
    }
    try {
        return charttools::ParseNumber(best);
    } catch (const RuntimeError&) {
        return 0;
    }
}

}  // namespace

frmSetChartAlarms::frmSetChartAlarms() : ChartDialog("frmSetChartAlarms", "Set Alarm Zone(s)...") {
    auto* layout = new QVBoxLayout(this);
    auto* body = new QHBoxLayout;
    auto* left = new QVBoxLayout;
    lstAlarms = new ui::ListBox(this);
    lstAlarms->setObjectName("lstAlarms");
    left->addWidget(lstAlarms);
    auto* addRemove = new QHBoxLayout;
    cmdAdd = new QPushButton("+", this);
    cmdAdd->setObjectName("cmdAdd");
    cmdAdd->setToolTip("Add New Unit");
    cmdRemove = new QPushButton("-", this);
    cmdRemove->setObjectName("cmdRemove");
    cmdRemove->setToolTip("Remove Selected Unit");
    keyicons::ShowPicture(*cmdAdd, "ADD");
    keyicons::ShowPicture(*cmdRemove, "REMOVE");
    addRemove->addWidget(cmdAdd);
    addRemove->addWidget(cmdRemove);
    left->addLayout(addRemove);
    body->addLayout(left);
    auto* form = new QFormLayout;
    txtName = new QLineEdit(this);
    txtName->setObjectName("txtName");
    txtUpperExtent = new QLineEdit(this);
    txtUpperExtent->setObjectName("txtUpperExtent");
    NumberBox(txtUpperExtent);
    txtLowerExtent = new QLineEdit(this);
    txtLowerExtent->setObjectName("txtLowerExtent");
    NumberBox(txtLowerExtent);
    cboPattern = new ui::ComboBox(this);
    cboPattern->setObjectName("cboPattern");
    for (const auto& [text, code] : kPatterns) {
        cboPattern->AddItem(text);
        cboPattern->setItemData(cboPattern->NewIndex(), code);
    }
    form->addRow("Name:", txtName);
    form->addRow("Upper Extent:", txtUpperExtent);
    form->addRow("Lower Extent:", txtLowerExtent);
    form->addRow("Pattern:", cboPattern);
    const char* colorLabels[] = {"Foreground:", "Background:"};
    for (int i = 0; i < 2; ++i) {
        auto* row = new QHBoxLayout;
        picColor[i] = new QLabel(this);
        picColor[i]->setObjectName(QString("picColor%1").arg(i));
        picColor[i]->setFixedSize(40, 18);
        // A label does not fill its own background by default; without this the colour that setBox
        // puts into the palette would not show.
        picColor[i]->setAutoFillBackground(true);
        cmdSetColor[i] = new QPushButton("Set Color...", this);
        cmdSetColor[i]->setObjectName(QString("cmdSetColor%1").arg(i));
        row->addWidget(picColor[i]);
        row->addWidget(cmdSetColor[i]);
        form->addRow(colorLabels[i], row);
    }
    body->addLayout(form);
    layout->addLayout(body);
    AddButtons(layout, false);

    auto run = [](const char* where, auto fn) { modCommand::Run(where, fn); };
    connect(lstAlarms, &ui::ListBox::Click, this, [=, this] { run("frmSetChartAlarms.lstAlarms_Click", [this] { lstAlarms_Click(); }); });
    connect(cmdAdd, &QPushButton::clicked, this, [=, this] { run("frmSetChartAlarms.cmdAdd_Click", [this] { cmdAdd_Click(); }); });
    connect(cmdRemove, &QPushButton::clicked, this,
            [=, this] { run("frmSetChartAlarms.cmdRemove_Click", [this] { cmdRemove_Click(); }); });
    connect(txtName, &QLineEdit::textChanged, this, [=, this] { run("frmSetChartAlarms.txtName_Change", [this] { txtName_Change(); }); });
    connect(txtUpperExtent, &QLineEdit::textChanged, this,
            [=, this] { run("frmSetChartAlarms.txtUpperExtent_Change", [this] { txtExtent_Change(true); }); });
    connect(txtLowerExtent, &QLineEdit::textChanged, this,
            [=, this] { run("frmSetChartAlarms.txtLowerExtent_Change", [this] { txtExtent_Change(false); }); });
    connect(cboPattern, &ui::ComboBox::Click, this, [=, this] { run("frmSetChartAlarms.cboPattern_Click", [this] { cboPattern_Click(); }); });
    for (int i = 0; i < 2; ++i)
        connect(cmdSetColor[i], &QPushButton::clicked, this,
                [=, this] { run("frmSetChartAlarms.cmdSetColor_Click", [this, i] { cmdSetColor_Click(i); }); });
    // The signals are connected by now, so this first fill is guarded too. zones_ is still null,
    // which makes fillFields blank the fields and disable them until LoadZones selects a zone.
    charttools::Guarded(loading_, [&] { fillFields(); });
}

long frmSetChartAlarms::chartBackground() const {
    chart::Chart2D* c = modMain::CurrentChart();
    return c ? c->Interior().BackgroundColor() : 0xFFFFFF;
}

void frmSetChartAlarms::setBox(int index, long color) {
    // The number is kept beside the palette because BoxColor and writeBack read it from here. Red
    // sits in the lowest byte, then green, then blue: 0x0000FF gives QColor(255, 0, 0).
    boxColor_[index] = color;
    QPalette pal = picColor[index]->palette();
    pal.setColor(QPalette::Window, QColor(color & 0xFF, (color >> 8) & 0xFF, (color >> 16) & 0xFF));
    picColor[index]->setPalette(pal);
}

long frmSetChartAlarms::BoxColor(int index) const { return boxColor_[index]; }

chart::AlarmZone* frmSetChartAlarms::CurrentZone() const {
    // The range check runs on every call, so a current_ of 0 or one past the end gives null
    // instead of reaching Item(). Callers fetch the zone anew each time rather than keep the
    // pointer, which matters once a zone has been removed.
    return (zones_ && current_ >= 1 && current_ <= zones_->Count()) ? &zones_->Item(current_) : nullptr;
}

void frmSetChartAlarms::LoadZones(chart::AlarmZoneCollection& AlarmZones) {
    cancelled_ = true;
    zones_ = &AlarmZones;
    // Reset before the list is cleared: the old position belongs to the previous collection, and a
    // Click raised meanwhile would otherwise write the old fields into a zone of the new one.
    current_ = 0;
    lstAlarms->Clear();
    for (int i = 1; i <= AlarmZones.Count(); ++i) lstAlarms->AddItem(AlarmZones.Item(i).Name());
    if (lstAlarms->ListCount() > 0) selectItem(0);
}

void frmSetChartAlarms::ShowSetChartAlarms(chart::AlarmZoneCollection& AlarmZones) {
    LoadZones(AlarmZones);
    Show(1);
}

void frmSetChartAlarms::selectItem(int index) {
    // The handler is called directly, so the fields are loaded whether or not setting the index
    // raises Click. Under the guard it skips writeBack, since the fields may still show another
    // zone, or one that has just been removed.
    charttools::Guarded(loading_, [&] {
        lstAlarms->setListIndex(index);
        lstAlarms_Click();
    });
}

void frmSetChartAlarms::lstAlarms_Click() {
    // Must come before current_ moves, because writeBack stores the fields into whatever zone
    // current_ names. After the move, the old zone's name and extents would land in the newly
    // picked one.
    if (!loading_ && CurrentZone()) writeBack();
    const int index = lstAlarms->ListIndex();
    current_ = index >= 0 ? index + 1 : 0;
    charttools::Guarded(loading_, [&] { fillFields(); });
}

void frmSetChartAlarms::fillFields() {
    chart::AlarmZone* z = CurrentZone();
    const bool on = z != nullptr;
    if (!z) {
        txtName->clear();
        txtUpperExtent->clear();
        txtLowerExtent->clear();
        cboPattern->setListIndex(-1);
        setBox(0, chartBackground());
        setBox(1, chartBackground());
    } else {
        txtName->setText(QString::fromStdString(z->Name()));
        auto number = [](double v) {
            return QString::fromStdString(modFormatting::FormatNumberText(Variant(v), -1, -2, -2, -2, 1e308, ""));
        };
        txtUpperExtent->setText(number(z->UpperExtent()));
        txtLowerExtent->setText(number(z->LowerExtent()));
        cboPattern->setListIndex(modControl::FindItemData(*cboPattern, z->Pattern()));
        // A zone colour of -1 has no bytes to show as a colour, so the box shows the chart's
        // background in its place.
        setBox(0, z->ForegroundColor() == -1 ? chartBackground() : z->ForegroundColor());
        setBox(1, z->BackgroundColor() == -1 ? chartBackground() : z->BackgroundColor());
    }
    // Without a zone there is nothing to edit or remove. The list and the add button are not in
    // this set, so a first zone can still be added.
    for (QWidget* w : std::initializer_list<QWidget*>{txtName, txtUpperExtent, txtLowerExtent, cboPattern,
                                                      cmdSetColor[0], cmdSetColor[1], cmdRemove})
        w->setEnabled(on);
}

// Needs a current zone: z is used without a null test, and lstAlarms_Click checks for one before
// calling. Values are compared first so that unchanged ones are not set again.
void frmSetChartAlarms::writeBack() {
    chart::AlarmZone* z = CurrentZone();
    const std::string name = trimmed(txtName->text());
    if (name != z->Name()) {
        try {
            // A name the zone refuses is dropped here without a message; the zone keeps its name
            // and the change of selection goes on.
            z->SetName(name);
        } catch (const RuntimeError&) {
        }
    }
    // Each extent has its own try, so an upper text that does not parse does not stop the lower
    // one from being stored.
    for (bool upper : {true, false}) {
        try {
            const double v = charttools::ParseNumber(trimmed((upper ? txtUpperExtent : txtLowerExtent)->text()));
            if (upper && v != z->UpperExtent()) z->SetUpperExtent(v);
            if (!upper && v != z->LowerExtent()) z->SetLowerExtent(v);
        } catch (const RuntimeError&) {
            // No number: the zone keeps what the live edit gave it.
        }
    }
    const int32_t pattern = modControl::SelectedItemData(*cboPattern);
    if (pattern != 0 && pattern != z->Pattern()) z->SetPattern(pattern);
    if (boxColor_[0] != z->ForegroundColor()) z->SetForegroundColor(boxColor_[0]);
    if (boxColor_[1] != z->BackgroundColor()) z->SetBackgroundColor(boxColor_[1]);
}

void frmSetChartAlarms::txtName_Change() {
    if (loading_) return;
    chart::AlarmZone* z = CurrentZone();
    if (!z) return;
    const std::string typed = txtName->text().toStdString();
    try {
        // The zone gets the trimmed name but the list row gets the text as typed, and the field is
        // left alone. Someone on the way to "High Load" can therefore type "High " without losing
        // the blank.
        z->SetName(vbstr::Trim(typed));
        charttools::Guarded(loading_, [&] { lstAlarms->setList(current_ - 1, typed); });
    } catch (const RuntimeError& e) {
        // Only a name already in use puts the field and the row back to the zone's own name. After
        // another error the typed text stays, so the user can go on editing it.
        if (e.Number() != chart::chartErr::NameTaken) return;
        charttools::Guarded(loading_, [&] {
            txtName->setText(QString::fromStdString(z->Name()));
            lstAlarms->setList(current_ - 1, z->Name());
        });
    }
}

void frmSetChartAlarms::txtExtent_Change(bool upper) {
    if (loading_) return;
    chart::AlarmZone* z = CurrentZone();
    if (!z) return;
    // Runs on each keystroke, so half-typed text must still give a number: an empty field counts
    // as 0 and "12x" as 12.
    const double v = leadingNumber((upper ? txtUpperExtent : txtLowerExtent)->text().toStdString());
    if (upper)
        z->SetUpperExtent(v);
    else
        z->SetLowerExtent(v);
}

void frmSetChartAlarms::cboPattern_Click() {
    if (loading_) return;
    chart::AlarmZone* z = CurrentZone();
    const int32_t pattern = modControl::SelectedItemData(*cboPattern);
    if (z && pattern != 0) z->SetPattern(pattern);
}

void frmSetChartAlarms::cmdSetColor_Click(int index) {
    chart::AlarmZone* z = CurrentZone();
    if (!z) return;
    const long start = index == 0 ? z->ForegroundColor() : z->BackgroundColor();
    // -1 is the zone's mark for no colour, while the colour prompt has its own, kNoColor, so one
    // is translated into the other.
    uint32_t color = start == -1 ? ui::kNoColor : static_cast<uint32_t>(start);
    if (!ui::prompts().ChooseColor(color, "Set Background Color")) return;
    if (index == 0)
        z->SetForegroundColor(static_cast<long>(color));
    else
        z->SetBackgroundColor(static_cast<long>(color));
    setBox(index, static_cast<long>(color));
}

void frmSetChartAlarms::cmdAdd_Click() {
    if (!zones_) return;
    chart::AlarmZone* added = nullptr;
    // Tries Zone1, Zone2 and so on until Add accepts one; with Zone1 and Zone3 present the new
    // zone becomes Zone2. Errors other than a duplicate name are passed on, as trying further
    // numbers might never end.
    for (int n = 1; !added; ++n) {
        try {
            added = &zones_->Add("Zone" + std::to_string(n));
        } catch (const RuntimeError& e) {
            if (e.Number() != chart::chartErr::DuplicateName) throw;
        }
    }
    // The new zone gets its starting look before selectItem runs, because fillFields reads these
    // values into the controls. 8421504 is 0x808080, which setBox shows as a medium grey.
    added->SetPattern(chart::fillpattern::Solid);
    added->SetBackgroundColor(8421504);
    added->SetForegroundColor(chartBackground());
    added->SetIsShowing(true);
    lstAlarms->AddItem(added->Name());
    selectItem(lstAlarms->ListCount() - 1);
}

void frmSetChartAlarms::cmdRemove_Click() {
    const int index = lstAlarms->ListIndex();
    if (!zones_ || index < 0) return;
    zones_->Remove(index + 1);
    // The removed zone must stop being current before the list changes. Otherwise a Click raised
    // by RemoveItem could write its fields into the zone that moved up into its place.
    current_ = 0;
    charttools::Guarded(loading_, [&] { lstAlarms->RemoveItem(index); });
    if (lstAlarms->ListCount() == 0) {
        charttools::Guarded(loading_, [&] {
            lstAlarms->setListIndex(-1);
            fillFields();
        });
    } else {
        // Selects the zone that moved up, or the new last one. Removing row 2 of three leaves two
        // rows, and min(2, 1) picks row 1; removing row 0 selects row 0 again.
        selectItem(std::min(index, lstAlarms->ListCount() - 1));
    }
}
