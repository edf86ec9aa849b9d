/*
 * Runs the options dialog: the constructor builds four tabs, Form_Load fills them from the stored
 * settings, and Apply compares them with those settings and writes them back. Units are edited in
 * a working collection read from the unit file; currentUnit_ is the one in the text fields,
 * showUnit fills the fields from it and storeUnit copies them back. While updating_ is set,
 * signals raised by filling the widgets do not count as edits. The enabled state of the Apply
 * button is the record of pending edits, so OK calls Apply only while it is enabled.
 */
#include "app/chart/KeyIcons.h"
#include "app/shell/frmOptions.h"
#include "platform/ui/QtText.h"

#include <QCheckBox>
#include <QComboBox>
#include <QFormLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QRadioButton>
#include <QSpinBox>
#include <QTabWidget>
#include <QVBoxLayout>
#include <filesystem>

#include "app/core/AppCalendar.h"
#include "app/core/modCollection.h"
#include "app/core/modCommand.h"
#include "app/core/modFile.h"
#include "app/document/modMain.h"
#include "app/model/AnalysisSettings.h"
#include "app/model/clsLoadshape.h"
#include "app/model/clsUnit.h"
#include "app/model/modLoadshape.h"
#include "app/model/modUnit.h"
#include "app/shell/AppSettings.h"
#include "app/shell/frmMDI.h"
#include "app/shell/frmSoftwareUpdate.h"
#include "platform/oleaut/Strings.h"
#include "platform/ui/Prompts.h"

namespace {

using ui::qs;
using ui::trimmed;

// Holiday option n stands for day type holidayTypes[n].
constexpr int32_t holidayTypes[4] = {0, 10, 7, 1};

// Like the helpers below, returns a widget owned by its parent, so the pointers kept in the form
// are never deleted by hand.
QCheckBox* check(QWidget* parent, const char* name, const char* caption) {
    auto* c = new QCheckBox(caption, parent);
    c->setObjectName(name);
    return c;
}

QPushButton* button(QWidget* parent, const char* name, const char* caption) {
    auto* b = new QPushButton(caption, parent);
    b->setObjectName(name);
    return b;
}

QLineEdit* edit(QWidget* parent, const char* name) {
    auto* e = new QLineEdit(parent);
    e->setObjectName(name);
    return e;
}

// The spin box clamps what it is given: with a range of 0 to 20, a stored 50 shows as 20, and
// Apply then stores 20.
QSpinBox* updown(QWidget* parent, const char* name, int min, int max) {
    auto* s = new QSpinBox(parent);
    s->setObjectName(name);
    s->setRange(min, max);
    return s;
}

}  // namespace

// Builds widgets and connections but reads no settings; the values come in with Form_Load.
frmOptions::frmOptions() {
    setObjectName("frmOptions");
    setCaption("Options");
    setWindowFlags(Qt::Dialog);
    auto* layout = new QVBoxLayout(this);
    tabOptions = new QTabWidget(this);
    tabOptions->setObjectName("tabOptions");
    layout->addWidget(tabOptions);
    const char* tabs[] = {"&General", "&Calculations", "&Units", "&Other"};
    QWidget* pages[4];
    // The page index ties each tab title to the build call of the same position below.
    for (int i = 0; i < 4; ++i) {
        pages[i] = new QWidget(tabOptions);
        tabOptions->addTab(pages[i], tabs[i]);
    }
    buildGeneral(pages[0]);
    buildCalculations(pages[1]);
    buildUnits(pages[2]);
    buildOther(pages[3]);
    auto* buttons = new QHBoxLayout;
    buttons->addStretch();
    cmdOK = button(this, "cmdOK", "OK");
    cmdCancel = button(this, "cmdCancel", "Cancel");
    cmdApply = button(this, "cmdApply", "Apply");
    // Enter in the dialog presses OK.
    cmdOK->setDefault(true);
    for (QPushButton* b : {cmdOK, cmdCancel, cmdApply}) buttons->addWidget(b);
    layout->addLayout(buttons);
    // Wraps an action so that it runs through modCommand::Run under a name. The name is kept as a
    // bare pointer, which holds because string literals are passed.
    auto run = [this](const char* where, auto fn) { return [this, where, fn] { modCommand::Run(where, [&] { fn(); }); }; };
    connect(cmdOK, &QPushButton::clicked, this, run("frmOptions.cmdOK", [this] { OK(); }));
    connect(cmdCancel, &QPushButton::clicked, this, run("frmOptions.cmdCancel", [this] { Cancel(); }));
    connect(cmdApply, &QPushButton::clicked, this, run("frmOptions.cmdApply", [this] { Apply(); }));
}

void frmOptions::buildGeneral(QWidget* tab) {
    auto* layout = new QVBoxLayout(tab);
    auto* props = new QGroupBox("Properties", tab);
    auto* p = new QVBoxLayout(props);
    p->addWidget(new QLabel("Display the following profile properties (bold entries are editable): ", props));
    lvwProperties = new QListWidget(props);
    lvwProperties->setObjectName("lvwProperties");
    // Editing starts on a double click or the edit key, and just for items that Form_Load marks as
    // editable. A single click selects or ticks without opening an editor.
    lvwProperties->setEditTriggers(QAbstractItemView::DoubleClicked | QAbstractItemView::EditKeyPressed);
    p->addWidget(lvwProperties);
    p->addWidget(new QLabel("Use the following character(s) between displayed properties", props));
    txtPropertyDelimiter = edit(props, "txtPropertyDelimiter");
    p->addWidget(txtPropertyDelimiter);
    layout->addWidget(props);
    auto* digits = new QGroupBox("Decimal Places", tab);
    auto* d = new QHBoxLayout(digits);
    d->addWidget(new QLabel("Number of digits to display after decimal (-1 for automatic):", digits));
    lblDisplayDigits = new QLabel(digits);
    lblDisplayDigits->setObjectName("lblDisplayDigits");
    updnDisplayDigits = updown(digits, "updnDisplayDigits", -1, 8);
    d->addWidget(lblDisplayDigits);
    d->addWidget(updnDisplayDigits);
    layout->addWidget(digits);
    // itemChanged comes for a new title as well as for a tick, and also while Form_Load sets fonts
    // and flags; updating_ keeps those from counting.
    connect(lvwProperties, &QListWidget::itemChanged, this, [this] { changed(); });
    // textEdited is sent for typing and not for setText, so filling the field needs no guard.
    connect(txtPropertyDelimiter, &QLineEdit::textEdited, this, [this] { changed(); });
    // valueChanged is also sent when code sets the value. The label then follows, while changed()
    // ignores the signal during loading.
    connect(updnDisplayDigits, &QSpinBox::valueChanged, this, [this](int v) {
        lblDisplayDigits->setNum(v);
        changed();
    });
}

void frmOptions::buildCalculations(QWidget* tab) {
    auto* layout = new QVBoxLayout(tab);
    auto* holidays = new QGroupBox("Holidays", tab);
    auto* h = new QVBoxLayout(holidays);
    chkUseObservedHolidays = check(holidays, "chkUseObservedHolidays",
                                   "Use \"observed\" holiday dates (i.e. holidays occuring on a Saturday are observed "
                                   "on Friday and holidays occuring on Sunday are observed on Monday)");
    chkUseObservedHolidays->setStyleSheet("QCheckBox { }");
    cmdEditHolidays = button(holidays, "cmdEditHolidays", "Edit Holidays...");
    h->addWidget(chkUseObservedHolidays);
    h->addWidget(cmdEditHolidays, 0, Qt::AlignLeft);
    layout->addWidget(holidays);
    auto* days = new QGroupBox("Average Day Profiles: Holidays and Curtailment Days", tab);
    auto* dl = new QVBoxLayout(days);
    const char* dayTypes[] = {"Ignore holidays, treat them as normal weekdays or weekends",
                              "Handle holidays separately, calculate a special \"holiday\" profile",
                              "Average holidays into the Saturday day profile",
                              "Average holidays into the Sunday day profile"};
    for (int i = 0; i < 4; ++i) {
        optHolidayDayType[i] = new QRadioButton(dayTypes[i], days);
        optHolidayDayType[i]->setObjectName(qs("optHolidayDayType(" + std::to_string(i) + ")"));
        // Qt would not let an exclusive group go back to having no button checked, and Form_Load
        // may need that state. The click handler below does the work of the group instead.
        optHolidayDayType[i]->setAutoExclusive(false);
        dl->addWidget(optHolidayDayType[i]);
    }
    chkIncludeCurtailments = check(days, "chkIncludeCurtailments",
                                   "Include curtailment days in average day profile calculations");
    cmdEditCurtailments = button(days, "cmdEditCurtailments", "Edit Curtailments...");
    dl->addWidget(chkIncludeCurtailments);
    dl->addWidget(cmdEditCurtailments, 0, Qt::AlignLeft);
    layout->addWidget(days);
    auto* method = new QGroupBox("Average Day Profiles: Calculation Method", tab);
    auto* ml = new QVBoxLayout(method);
    const char* methods[] = {"Calculate arithmetic average day profiles",
                             "Calculate weighted average day profiles based on custom weighting",
                             "Calculate load duration curve indexed average day profiles"};
    // These stay exclusive by themselves, being the radio buttons of one parent.
    for (int i = 0; i < 3; ++i) {
        optAverageDayMethod[i] = new QRadioButton(methods[i], method);
        optAverageDayMethod[i]->setObjectName(qs("optAverageDayMethod(" + std::to_string(i) + ")"));
        ml->addWidget(optAverageDayMethod[i]);
    }
    cmdDefineWeights = button(method, "cmdDefineWeights", "Define Weights...");
    cmdDefineWeights->setEnabled(false);
    ml->addWidget(cmdDefineWeights, 0, Qt::AlignLeft);
    layout->addWidget(method);
    layout->addStretch();
    // The holiday options are one group; a stored day type that none stands for selects none.
    for (int i = 0; i < 4; ++i)
        connect(optHolidayDayType[i], &QRadioButton::clicked, this, [this, i] {
            // Sets all four, the clicked one included: without exclusivity, a click on a checked
            // button turns it off, and this turns it on again.
            for (int k = 0; k < 4; ++k) optHolidayDayType[k]->setChecked(k == i);
            changed();
        });
    // clicked is sent for the user's action and not for setChecked, so loading does not pass
    // through here.
    for (QAbstractButton* b : std::initializer_list<QAbstractButton*>{chkUseObservedHolidays, chkIncludeCurtailments,
                                                                      optAverageDayMethod[0], optAverageDayMethod[1],
                                                                      optAverageDayMethod[2]})
        connect(b, &QAbstractButton::clicked, this, [this] { changed(); });
    connect(cmdEditHolidays, &QPushButton::clicked, this,
            [this] { modCommand::Run("frmOptions.cmdEditHolidays", [this] { EditHolidays(); }); });
    connect(cmdEditCurtailments, &QPushButton::clicked, this,
            [this] { modCommand::Run("frmOptions.cmdEditCurtailments", [this] { EditCurtailments(); }); });
}

// Each field writes straight to the current working unit as it is edited. The file and the
// program's own unit list are not touched until Apply.
void frmOptions::buildUnits(QWidget* tab) {
    auto* layout = new QHBoxLayout(tab);
    auto* group = new QGroupBox("Units of Measure (UOM)", tab);
    auto* g = new QHBoxLayout(group);
    auto* left = new QVBoxLayout;
    lstUnits = new QListWidget(group);
    lstUnits->setObjectName("lstUnits");
    left->addWidget(lstUnits);
    auto* listButtons = new QHBoxLayout;
    cmdSetDefault = button(group, "cmdSetDefault", "Set Default");
    cmdSetDefault->setToolTip("The default unit is applied when imported data files contain no specific unit of measure");
    cmdAddUnit = button(group, "cmdAddUnit", "+");
    cmdAddUnit->setToolTip("Add New Unit");
    cmdRemoveUnit = button(group, "cmdRemoveUnit", "-");
    cmdRemoveUnit->setToolTip("Remove Selected Unit");
    keyicons::ShowPicture(*cmdAddUnit, "ADD");
    keyicons::ShowPicture(*cmdRemoveUnit, "REMOVE");
    for (QPushButton* b : {cmdSetDefault, cmdAddUnit, cmdRemoveUnit}) listButtons->addWidget(b);
    left->addLayout(listButtons);
    g->addLayout(left);
    auto* form = new QFormLayout;
    txtUnitName = edit(group, "txtUnitName");
    txtDemandUnit = edit(group, "txtDemandUnit");
    txtConsumptionUnit = edit(group, "txtConsumptionUnit");
    cboDemandSampleRate = new QComboBox(group);
    cboDemandSampleRate->setObjectName("cboDemandSampleRate");
    // Each entry carries its length in seconds. showUnit finds the entry by that number and
    // storeUnit reads it back, so the captions can change without affecting stored units.
    for (auto [text, seconds] : {std::pair{"None", 0}, {"1 Second", 1}, {"1 Minute", 60}, {"1 Hour", 3600}})
        cboDemandSampleRate->addItem(text, seconds);
    chkIsDemand = check(group, "chkIsDemand", "Is a demand measurement");
    chkIsConsumable = check(group, "chkIsConsumable", "Consumption units are addable");
    txtUnitArray = edit(group, "txtUnitArray");
    form->addRow("Unit name:", txtUnitName);
    form->addRow("Display units (demand):", txtDemandUnit);
    form->addRow("Display units (consumption):", txtConsumptionUnit);
    form->addRow("Demand or Consumption interval:", cboDemandSampleRate);
    form->addRow(chkIsDemand);
    form->addRow(chkIsConsumable);
    form->addRow("Like list:", txtUnitArray);
    g->addLayout(form);
    layout->addWidget(group);

    // Makes a slot out of a field's assignment. The slot does nothing while widgets are being
    // filled or when no unit is current, so the assignments can use the unit without a null test.
    auto edited = [this](auto apply) {
        return [this, apply] {
            if (updating_ || !currentUnit_) return;
            modCommand::Run("frmOptions.unit", [&] { apply(*currentUnit_); });
            changed();
        };
    };
    connect(txtUnitName, &QLineEdit::textEdited, this, edited([this](clsUnit& u) {
                // The unit gets the trimmed name. Typing also drops the " (default)" mark from the
                // line until refillUnitList builds it again.
                u.Name = trimmed(txtUnitName->text());
                // The line shows the text as typed.
                if (QListWidgetItem* item = lstUnits->currentItem()) item->setText(txtUnitName->text());
            }));
    connect(txtDemandUnit, &QLineEdit::textEdited, this,
            edited([this](clsUnit& u) { u.DemandUnit = trimmed(txtDemandUnit->text()); }));
    connect(txtConsumptionUnit, &QLineEdit::textEdited, this,
            edited([this](clsUnit& u) { u.ConsumptionUnit = trimmed(txtConsumptionUnit->text()); }));
    connect(chkIsDemand, &QCheckBox::clicked, this, edited([this](clsUnit& u) { u.IsDemand = chkIsDemand->isChecked(); }));
    connect(chkIsConsumable, &QCheckBox::clicked, this,
            edited([this](clsUnit& u) { u.IsConsumable = chkIsConsumable->isChecked(); }));
    // activated is sent for a choice by the user, not for setCurrentIndex in showUnit.
    connect(cboDemandSampleRate, &QComboBox::activated, this, edited([this](clsUnit& u) {
                u.DemandSampleRate = cboDemandSampleRate->currentIndex() < 0 ? 0 : cboDemandSampleRate->currentData().toInt();
            }));
    connect(txtUnitArray, &QLineEdit::textEdited, this, edited([this](clsUnit& u) {
                // A new collection replaces the old one at every edit instead of changing it in
                // place. "a, b" gives the items "a" and "b"; an empty field gives one empty item,
                // since split returns one empty part.
                auto items = std::make_shared<Collection>();
                for (const QString& part : txtUnitArray->text().split(','))
                    items->Add(Variant(trimmed(part)));
                u.UnitArray = items;
            }));
    connect(lstUnits, &QListWidget::currentRowChanged, this, [this] {
        // Rebuilding the list moves the current row too. Without the guard, unitSelected would
        // store and switch units in the middle of a refill.
        if (!updating_) modCommand::Run("frmOptions.lstUnits", [this] { unitSelected(); });
    });
    connect(cmdAddUnit, &QPushButton::clicked, this, [this] { modCommand::Run("frmOptions.cmdAddUnit", [this] { AddUnit(); }); });
    connect(cmdRemoveUnit, &QPushButton::clicked, this,
            [this] { modCommand::Run("frmOptions.cmdRemoveUnit", [this] { RemoveUnit(); }); });
    connect(cmdSetDefault, &QPushButton::clicked, this,
            [this] { modCommand::Run("frmOptions.cmdSetDefault", [this] { SetDefaultUnit(); }); });
}

void frmOptions::buildOther(QWidget* tab) {
    auto* layout = new QVBoxLayout(tab);
    auto* dir = new QGroupBox("Default Data Directory", tab);
    auto* d = new QHBoxLayout(dir);
    lblDefaultDirectory = new QLabel(dir);
    lblDefaultDirectory->setObjectName("lblDefaultDirectory");
    cmdSetDefaultDirectory = button(dir, "cmdSetDefaultDirectory", "Set...");
    d->addWidget(lblDefaultDirectory, 1);
    d->addWidget(cmdSetDefaultDirectory);
    layout->addWidget(dir);
    auto* recent = new QGroupBox("Recent File List", tab);
    auto* r = new QHBoxLayout(recent);
    // Zero is allowed and means that no files are remembered.
    updnRecentFiles = updown(recent, "updnRecentFiles", 0, 20);
    r->addWidget(new QLabel("Number of recently used files to remember:", recent));
    r->addWidget(updnRecentFiles);
    r->addWidget(new QLabel("entries.", recent));
    r->addStretch();
    layout->addWidget(recent);
    auto* refresh = new QGroupBox("Auto Refresh", tab);
    auto* f = new QHBoxLayout(refresh);
    chkAutoRefresh = check(refresh, "chkAutoRefresh", "Refresh \"live\" data every");
    // The lower bound of 1 keeps an interval of zero from being chosen.
    updnRefreshInterval = updown(refresh, "updnRefreshInterval", 1, 60);
    f->addWidget(chkAutoRefresh);
    f->addWidget(updnRefreshInterval);
    f->addWidget(new QLabel("minutes.", refresh));
    f->addStretch();
    layout->addWidget(refresh);
    auto* app = new QGroupBox("Application Settings", tab);
    auto* a = new QVBoxLayout(app);
    a->addWidget(new QLabel("These changes take effect the next time Kestrabel is launched:", app));
    chkRestoreData = check(app, "chkRestoreData", "Remember the open data file and restore it on launch");
    chkRestoreWindows = check(app, "chkRestoreWindows", "Remember the open views and restore them on launch");
    chkAllowMultipleInstances =
        check(app, "chkAllowMultipleInstances", "Allow multiple instances of Kestrabel to run simultaneously");
    chkAutoUpdate = check(app, "chkAutoUpdate", "Alert me to Kestrabel updates (requires an internet connnection)");
    chkFinalOnly = check(app, "chkFinalOnly", "Final releases only");
    cmdUpdateCheck = button(app, "cmdUpdateCheck", "Check Now...");
    for (QWidget* w : std::initializer_list<QWidget*>{chkRestoreData, chkRestoreWindows, chkAllowMultipleInstances,
                                                      chkAutoUpdate, chkFinalOnly})
        a->addWidget(w);
    a->addWidget(cmdUpdateCheck, 0, Qt::AlignLeft);
    layout->addWidget(app);
    layout->addStretch();
    // chkAutoUpdate is left out because its own handler below also switches chkFinalOnly on or
    // off.
    for (QCheckBox* c : {chkAutoRefresh, chkRestoreData, chkRestoreWindows, chkAllowMultipleInstances, chkFinalOnly})
        connect(c, &QCheckBox::clicked, this, [this] { changed(); });
    connect(chkAutoUpdate, &QCheckBox::clicked, this, [this] {
        // Disabling the box keeps its tick, so Apply and CheckNow still read the last choice.
        chkFinalOnly->setEnabled(chkAutoUpdate->isChecked());
        changed();
    });
    // The interval counts as a change like the other numbers, so OK keeps it.
    for (QSpinBox* s : {updnRecentFiles, updnRefreshInterval})
        connect(s, &QSpinBox::valueChanged, this, [this] { changed(); });
    connect(cmdSetDefaultDirectory, &QPushButton::clicked, this,
            [this] { modCommand::Run("frmOptions.cmdSetDefaultDirectory", [this] { SetDefaultDirectory(); }); });
    connect(cmdUpdateCheck, &QPushButton::clicked, this,
            [this] { modCommand::Run("frmOptions.cmdUpdateCheck", [this] { CheckNow(); }); });
}

// The single place where an edit enables Apply. Calls made while updating_ is set are dropped, so
// handlers can call it without a test of their own.
void frmOptions::changed() {
    if (!updating_) cmdApply->setEnabled(true);
}

// UnitFileInUse wins when it is set. Form_Load and Apply both ask here, so the units are written
// back to the file they were read from as long as the settings stay the same.
std::string frmOptions::unitFile() const {
    const AppSettings& s = appSettings();
    return s.UnitFileInUse.empty() ? s.UnitFile : s.UnitFileInUse;
}

// Fills every page with updating_ set, so that the signals raised on the way neither enable Apply
// nor switch units.
void frmOptions::Form_Load() {
    updating_ = true;
    const AppSettings& s = appSettings();
    const AnalysisSettings& a = analysisSettings();
    const AppCalendar& cal = appCalendar();
    // 1. The properties, titles bold and renamable.
    CollectionRef ids = modLoadshape::GetPropertyIDs(true);
    // The order of the ids matters: Apply takes the first four rows as the titles at
    // PropertyTitles[0] to [3], going by position and not by id.
    for (const auto& e : *ids) {
        const int32_t id = e.value.ToInt32();
        auto* item = new QListWidgetItem(qs(modLoadshape::PropertyName(id, false)), lvwProperties);
        // Apply reads the id back from the item, since the text may have been renamed by then.
        item->setData(Qt::UserRole, id);
        Qt::ItemFlags flags = Qt::ItemIsEnabled | Qt::ItemIsSelectable | Qt::ItemIsUserCheckable;
        // Tests the low four bits: id 8 gives 8 and is bold and editable, id 16 gives 0 and stays
        // plain.
        if (id & 15) {
            QFont bold = item->font();
            bold.setBold(true);
            item->setFont(bold);
            flags |= Qt::ItemIsEditable;
        }
        item->setFlags(flags);
        // The tick stands for membership in VisibleProperties, and Apply makes the same test in
        // reverse.
        item->setCheckState(modCollection::ContainsItem(a.VisibleProperties, Variant(id)) ? Qt::Checked : Qt::Unchecked);
    }
    // 2, 3.
    txtPropertyDelimiter->setText(qs(a.PropertyDelimiter));
    updnDisplayDigits->setValue(a.DisplayDigits);
    // Set directly as well, because the spin box sends no signal when its value does not change:
    // it starts at 0, so a stored 0 would leave the label blank.
    lblDisplayDigits->setNum(a.DisplayDigits);
    chkUseObservedHolidays->setChecked(cal.UseObservedHolidays);
    // A stored 7 checks option 2, since holidayTypes[2] is 7. A value outside the table leaves all
    // four unchecked.
    for (int i = 0; i < 4; ++i) optHolidayDayType[i]->setChecked(cal.HolidayDayType == holidayTypes[i]);
    chkIncludeCurtailments->setChecked(analysisSettings().IncludeCurtailments);
    for (int i = 0; i < 3; ++i) optAverageDayMethod[i]->setChecked(analysisSettings().AverageDayMethod == i);
    // 4. The units, read afresh.
    std::string path = unitFile();
    CollectionRef units = modUnit::ReadUnitFile(path);
    // A null result becomes an empty collection, so the rest of the dialog can use workingUnits_
    // without testing it.
    workingUnits_ = units ? units : std::make_shared<Collection>();
    refillUnitList();
    if (lstUnits->count() > 0) lstUnits->setCurrentRow(0);
    // Set by hand, because updating_ keeps the row change above from reaching unitSelected. The
    // collection counts from 1 and the list from 0, so row 0 is item 1.
    currentUnit_ = lstUnits->count() > 0 ? workingUnits_->Item(1).As<clsUnit>()
                                         : nullptr;
    showUnit();
    // 5-7.
    chkRestoreWindows->setChecked(s.RestoreWindows);
    chkRestoreData->setChecked(s.RestoreData);
    chkAllowMultipleInstances->setChecked(s.AllowMultipleInstances);
    chkAutoUpdate->setChecked(s.AutoUpdate);
    chkFinalOnly->setChecked(s.FinalOnly);
    // setChecked does not send clicked, so the handler that links the two boxes has not run and
    // the state is set here.
    chkFinalOnly->setEnabled(s.AutoUpdate);
    // The full path is kept apart from the label, which may show a shortened one; Apply uses the
    // kept path.
    defaultDirectory_ = s.DefaultDirectory;
    lblDefaultDirectory->setText(qs(modFile::CompactPath(defaultDirectory_, 100)));
    updnRecentFiles->setValue(s.RecentFiles);
    // Taken from the running state rather than the stored settings, because the toolbar can switch
    // it too.
    chkAutoRefresh->setChecked(modMain::AutoRefresh());
    updnRefreshInterval->setValue(s.AutoRefreshInterval);
    // Lowered after the last widget is filled; from here on, changes count as edits.
    updating_ = false;
    // 8. A fresh dialog has nothing to apply.
    cmdApply->setEnabled(false);
}

// Rebuilds the lines from workingUnits_ and keeps the selected row where it can. Callers set
// currentUnit_ themselves, since no selection signal gets through during the refill.
void frmOptions::refillUnitList() {
    // The earlier value is put back at the end, not simply false: when Form_Load or AddUnit calls
    // this with the flag already set, it has to stay set afterwards.
    const bool was = updating_;
    updating_ = true;
    // Read before clear, which drops the current row.
    const int row = lstUnits->currentRow();
    lstUnits->clear();
    for (const auto& e : *workingUnits_) {
        auto u = e.value.As<clsUnit>();
        // An entry that is not a unit still gets a line, though an empty one, so row n keeps
        // standing for item n + 1.
        std::string line = u ? u->Name : std::string();
        if (u && u->Name == appSettings().DefaultUnit) line += " (default)";
        lstUnits->addItem(qs(line));
    }
    // A row past the new end selects nothing; RemoveUnit then picks the row itself.
    if (row >= 0 && row < lstUnits->count()) lstUnits->setCurrentRow(row);
    updating_ = was;
}

// Copies the current unit into the fields, or empties and disables them when there is none. It
// does not touch the unit.
void frmOptions::showUnit() {
    const bool was = updating_;
    updating_ = true;
    const bool any = currentUnit_ != nullptr;
    // Removing needs a unit, so its button follows the fields; adding one stays possible with an
    // empty list.
    for (QWidget* w : std::initializer_list<QWidget*>{txtUnitName, txtDemandUnit, txtConsumptionUnit, txtUnitArray,
                                                      chkIsDemand, chkIsConsumable, cboDemandSampleRate, cmdRemoveUnit})
        w->setEnabled(any);
    if (!any) {
        for (QLineEdit* e : {txtUnitName, txtDemandUnit, txtConsumptionUnit, txtUnitArray}) e->clear();
        chkIsDemand->setChecked(false);
        chkIsConsumable->setChecked(false);
        cboDemandSampleRate->setCurrentIndex(-1);
    } else {
        const clsUnit& u = *currentUnit_;
        txtUnitName->setText(qs(u.Name));
        txtDemandUnit->setText(qs(u.DemandUnit));
        txtConsumptionUnit->setText(qs(u.ConsumptionUnit));
        chkIsDemand->setChecked(u.IsDemand);
        chkIsConsumable->setChecked(u.IsConsumable);
        // findData gives -1 for a rate that is not offered, which shows an empty box.
        cboDemandSampleRate->setCurrentIndex(cboDemandSampleRate->findData(u.DemandSampleRate));
        // Joins the items with ", ". storeUnit splits at the comma and trims, so the added spaces
        // do not pile up from one pass to the next.
        QStringList like;
        for (const auto& e : *u.UnitArray) like << qs(vbstr::Trim(e.value.ToString()));
        txtUnitArray->setText(like.join(", "));
    }
    updating_ = was;
}

// Copies all the fields into the current working unit, and does nothing without one. It has to run
// while the fields still show that unit, so callers use it before they change currentUnit_.
void frmOptions::storeUnit() {
    if (!currentUnit_) return;
    clsUnit& u = *currentUnit_;
    u.Name = trimmed(txtUnitName->text());
    u.DemandUnit = trimmed(txtDemandUnit->text());
    u.ConsumptionUnit = trimmed(txtConsumptionUnit->text());
    u.IsDemand = chkIsDemand->isChecked();
    u.IsConsumable = chkIsConsumable->isChecked();
    u.DemandSampleRate = cboDemandSampleRate->currentIndex() < 0 ? 0 : cboDemandSampleRate->currentData().toInt();
    auto items = std::make_shared<Collection>();
    for (const QString& part : txtUnitArray->text().split(',')) items->Add(Variant(trimmed(part)));
    u.UnitArray = items;
}

// Storing comes first: currentUnit_ still points at the unit being left and the fields still show
// it. After the switch, the same call would write the old texts into the new unit.
void frmOptions::unitSelected() {
    storeUnit();
    const int row = lstUnits->currentRow();
    // A row outside the collection gives no unit, and showUnit then disables the fields.
    currentUnit_ = row >= 0 && row < workingUnits_->Count()
                       ? workingUnits_->Item(row + 1).As<clsUnit>()
                       : nullptr;
    showUnit();
}

// Puts the new unit in front of the selected one and selects it. With row 2 selected, it goes
// before item 3 and becomes item 3 itself, so row 2 now shows it and the former unit moves to row
// 3.
void frmOptions::AddUnit() {
    storeUnit();
    auto unit = std::make_shared<clsUnit>();
    const int i = lstUnits->currentRow();
    if (i < 0)
        workingUnits_->Add(Variant(std::static_pointer_cast<Object>(unit)));
    else
        workingUnits_->Add(Variant(std::static_pointer_cast<Object>(unit)), {}, i + 1);
    // Held until currentUnit_ matches the new row, so unitSelected does not run on a half-changed
    // state.
    updating_ = true;
    refillUnitList();
    const int row = i < 0 ? 0 : i;
    lstUnits->setCurrentRow(row);
    currentUnit_ = workingUnits_->Item(row + 1).As<clsUnit>();
    updating_ = false;
    showUnit();
    changed();
}

// Removes the selected unit from the working collection unless a profile of the open document uses
// it. The unit file keeps it until Apply.
void frmOptions::RemoveUnit() {
    const int i = lstUnits->currentRow();
    if (i < 0 || i >= workingUnits_->Count()) return;
    auto unit = workingUnits_->Item(i + 1).As<clsUnit>();
    // Compared by name, because the working units are objects read from the file and not those the
    // profiles hold.
    for (const auto& p : modMain::Document().Profiles) {
        if (p->Units() && unit && p->Units()->Name == unit->Name) {
            ui::prompts().MsgBox("You can not delete a Unit of Measure that is currently assigned to an existing profile.",
                                 ui::mb::OKOnly, "Error!");
            return;
        }
    }
    workingUnits_->Remove(i + 1);
    updating_ = true;
    refillUnitList();
    // Selects the unit that moved up, or the new last one: removing row 2 of three gives min(2,
    // 1), so row 1. Removing the only unit gives min(0, -1), so no row and no current unit.
    const int row = std::min(i, lstUnits->count() - 1);
    lstUnits->setCurrentRow(row);
    currentUnit_ = row >= 0 ? workingUnits_->Item(row + 1).As<clsUnit>() : nullptr;
    updating_ = false;
    showUnit();
    changed();
}

void frmOptions::SetDefaultUnit() {
    const int i = lstUnits->currentRow();
    if (i < 0 || i >= workingUnits_->Count()) return;
    // Stored first, so the default takes the name as it now stands in the field.
    storeUnit();
    auto unit = workingUnits_->Item(i + 1).As<clsUnit>();
    // Takes effect at once; Cancel does not undo it.
    if (unit) appSettings().DefaultUnit = unit->Name;
    // Moves the " (default)" mark to the new line and keeps the row selected.
    refillUnitList();
}

// The editor's result has no widget here that Apply could compare, so a flag remembers that
// something changed and makes Apply send an update.
void frmOptions::EditHolidays() {
    if (frmMDI::ShowEditor("frmEditHolidays")) {
        holidaysEdited_ = true;
        changed();
    }
}

void frmOptions::EditCurtailments() {
    if (frmMDI::ShowEditor("frmEditCurtailments")) {
        curtailmentsEdited_ = true;
        changed();
    }
}

// An empty answer leaves everything as it was. A chosen folder is just noted here and takes effect
// with Apply.
void frmOptions::SetDefaultDirectory() {
    std::string folder = ui::prompts().BrowseForFolder("Select the default data directory");
    if (folder.empty()) return;
    // Cuts the text at the first zero character: seven characters followed by zeros become a
    // string of seven, fit for comparing and for use as a path.
    if (size_t nul = folder.find('\0'); nul != std::string::npos) folder.resize(nul);
    defaultDirectory_ = folder;
    lblDefaultDirectory->setText(qs(modFile::CompactPath(folder, 55)));
    changed();
}

// Goes by the box as it stands now, even if that choice has not been applied yet.
void frmOptions::CheckNow() {
    const std::string& address = appSettings().UpdateAddress;
    if (address.empty()) {
        ui::prompts().MsgBox("No update server is configured.", ui::mb::OKOnly | ui::mb::Information);
        return;
    }
    frmSoftwareUpdate::Run(address, chkFinalOnly->isChecked(), true);
}

// Writes the settings group by group, then tells the rest of the program. False means that the
// units could not be written; the other settings have been handled by then all the same.
bool frmOptions::Apply() {
    AppSettings& s = appSettings();
    AnalysisSettings& a = analysisSettings();
    AppCalendar& cal = appCalendar();
    // Collects whether a value that the views depend on has changed. However many did, one update
    // is sent at the end, and none if all are equal.
    bool broadcast = false;
    // Each group goes through Quietly as a call of its own, instead of sharing one call for the
    // whole method.
    auto step = [](auto fn) { modCommand::Quietly("frmOptions.Apply", fn); };
    // 1. Title renames.
    step([&] {
        // The second limit covers a list with fewer than four rows.
        for (int i = 0; i < 4 && i < lvwProperties->count(); ++i) {
            const std::string text = lvwProperties->item(i)->text().toStdString();
            if (text != a.PropertyTitles[static_cast<size_t>(i)]) {
                a.PropertyTitles[static_cast<size_t>(i)] = text;
                broadcast = true;
            }
        }
    });
    // 2. Visible properties.
    step([&] {
        for (int i = 0; i < lvwProperties->count(); ++i) {
            const Variant id(static_cast<int32_t>(lvwProperties->item(i)->data(Qt::UserRole).toInt()));
            const bool checked = lvwProperties->item(i)->checkState() == Qt::Checked;
            // Comparing tick and membership leaves unchanged properties alone: a ticked id already
            // listed is not added again, and an unticked one not listed is not removed.
            const bool listed = modCollection::ContainsItem(a.VisibleProperties, id);
            if (checked && !listed) {
                a.VisibleProperties->Add(id);
                broadcast = true;
            } else if (!checked && listed) {
                // Remove takes a position, so the id is looked up first.
                a.VisibleProperties->Remove(modCollection::IndexOfItem(a.VisibleProperties, id));
                broadcast = true;
            }
        }
    });
    // 3-9.
    step([&] {
        // The delimiter is taken as typed, without trimming, because spaces may be part of it.
        if (txtPropertyDelimiter->text().toStdString() != a.PropertyDelimiter) {
            a.PropertyDelimiter = txtPropertyDelimiter->text().toStdString();
            broadcast = true;
        }
    });
    step([&] {
        if (updnDisplayDigits->value() != a.DisplayDigits) {
            a.DisplayDigits = updnDisplayDigits->value();
            broadcast = true;
        }
    });
    step([&] {
        if (chkUseObservedHolidays->isChecked() != cal.UseObservedHolidays) {
            cal.UseObservedHolidays = chkUseObservedHolidays->isChecked();
            broadcast = true;
        }
    });
    // Both editors report through their flags; there is no value here to compare.
    if (holidaysEdited_ || curtailmentsEdited_) broadcast = true;
    step([&] {
        // With no option checked nothing is assigned, so a stored day type outside the table
        // survives Apply.
        for (int i = 0; i < 4; ++i)
            if (optHolidayDayType[i]->isChecked() && cal.HolidayDayType != holidayTypes[i]) {
                cal.HolidayDayType = holidayTypes[i];
                broadcast = true;
            }
    });
    step([&] {
        if (chkIncludeCurtailments->isChecked() != analysisSettings().IncludeCurtailments) {
            analysisSettings().IncludeCurtailments = chkIncludeCurtailments->isChecked();
            broadcast = true;
        }
    });
    step([&] {
        for (int i = 0; i < 3; ++i)
            if (optAverageDayMethod[i]->isChecked() && analysisSettings().AverageDayMethod != i) {
                analysisSettings().AverageDayMethod = i;
                broadcast = true;
            }
    });
    // 10. The units: written to their file, then the program's list.
    storeUnit();
    const std::string path = unitFile();
    // The file comes first, and the program's list is replaced when the write succeeded. After a
    // failure, the program goes on with the units it had.
    const bool unitsWritten = modUnit::WriteUnitFile(workingUnits_, path);
    if (unitsWritten) s.Units = workingUnits_;
    // 11-14.
    s.RestoreWindows = chkRestoreWindows->isChecked();
    s.RestoreData = chkRestoreData->isChecked();
    s.AllowMultipleInstances = chkAllowMultipleInstances->isChecked();
    s.AutoUpdate = chkAutoUpdate->isChecked();
    s.FinalOnly = chkFinalOnly->isChecked();
    step([&] {
        // The process's working directory follows the setting. The error_code form does not throw
        // for a folder that cannot be entered, and an empty setting leaves the working directory
        // alone.
        if (defaultDirectory_ != s.DefaultDirectory) {
            s.DefaultDirectory = defaultDirectory_;
            std::error_code ec;
            if (!defaultDirectory_.empty()) std::filesystem::current_path(defaultDirectory_, ec);
        }
    });
    // Compared before the next line overwrites the stored number; afterwards the two would always
    // be equal.
    const bool recentChanged = updnRecentFiles->value() != s.RecentFiles;
    s.RecentFiles = updnRecentFiles->value();
    s.AutoRefreshInterval = updnRefreshInterval->value();
    // The interval is stored just before, so auto refresh is switched with the new number already
    // in the settings.
    step([&] { modMain::AutoRefresh(chkAutoRefresh->isChecked()); });
    // 15, 16.
    if (recentChanged)
        if (auto* mdi = dynamic_cast<frmMDI*>(ui::mainWindow())) step([&] { mdi->UpdateRecentFileMenu(); });
    // Sent after all the settings are stored, so whatever redraws in answer reads the new values.
    if (broadcast) step([&] { modMain::BroadcastUpdateData(modMain::Document().Profiles, nullptr, true); });
    // Cleared once sent, otherwise every later Apply would send an update again.
    holidaysEdited_ = curtailmentsEdited_ = false;
    if (!unitsWritten) {
        ui::prompts().MsgBox("The units of measure could not be written to the file '" + path + "'.",
                             ui::mb::OKOnly | ui::mb::Exclamation);
        // Enabled again even if nothing was pending, so that OK or Apply tries the write once
        // more.
        cmdApply->setEnabled(true);
        return false;
    }
    // 17.
    cmdApply->setEnabled(false);
    return true;
}

void frmOptions::OK() {
    // Nothing pending skips Apply altogether, so the unit file is not rewritten. A failed Apply
    // returns here before the dialog is hidden.
    if (cmdApply->isEnabled() && !Apply()) return;  // the dialog stays open
    Hide();
    ui::Unload(this);
}

// Pending edits and the working units go unused. What an earlier Apply stored stays in force.
void frmOptions::Cancel() {
    Hide();
    ui::Unload(this);
}
