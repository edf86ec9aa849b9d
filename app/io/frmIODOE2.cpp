/*
 * Imports simulation output with a year, a daylight-saving choice and a set of columns picked from
 * a report-block layout. Form_Load fills layouts_ from the registry or the defaults, and
 * FillReportBlocks lists them in the same order in the combo box. Choosing one rebuilds the
 * checklist of its columns. DoImport reads the options straight from the controls and passes them
 * with the shared result collection to the reader for each file. Form_Unload writes layouts_ back.
 */
#include "app/io/frmIODOE2.h"

#include <QCheckBox>
#include <QComboBox>
#include <QGridLayout>
#include <QLabel>
#include <QListWidget>
#include <QPushButton>
#include <QRadioButton>
#include <QSpinBox>

#include "app/core/modCommand.h"
#include "app/core/modRegistry.h"
#include "app/io/Doe2Reader.h"
#include "platform/ui/Prompts.h"

frmIODOE2::frmIODOE2() : IOWizard("frmIODOE2", "Import", "Export") {
    auto* page = new QWidget(this);
    page->setObjectName("fraMain_0");
    auto* g = new QGridLayout(page);
    g->addWidget(new QLabel("Simulation Year:", page), 0, 0);
    updnYear = new QSpinBox(page);
    updnYear->setObjectName("updnYear");
    updnYear->setRange(1980, 2010);
    updnYear->setValue(1999);
    // The label starts with the same text as the spin box because the signal that copies later
    // changes is not connected yet. The two must agree: DoImport takes the year from the label.
    lblYear = new QLabel("1999", page);
    lblYear->setObjectName("lblYear");
    g->addWidget(lblYear, 0, 1);
    g->addWidget(updnYear, 0, 2);
    connect(updnYear, &QSpinBox::valueChanged, this, [this](int v) { lblYear->setText(QString::number(v)); });
    chkDST = new QCheckBox("DST Shift Applied", page);
    chkDST->setObjectName("chkDST");
    chkDST->setChecked(true);
    g->addWidget(chkDST, 1, 0, 1, 3);
    optUseBlocks[0] = new QRadioButton("Import all columns (enduses will be labeled as \"Unknown\")", page);
    optUseBlocks[1] = new QRadioButton("Use this report block", page);
    for (int i = 0; i < 2; ++i) {
        optUseBlocks[i]->setObjectName(QString("optUseBlocks_%1").arg(i));
        g->addWidget(optUseBlocks[i], 2 + i, 0, 1, 3);
        connect(optUseBlocks[i], &QRadioButton::toggled, this, [this] { useBlocksChanged(); });
    }
    cboReportBlock = new QComboBox(page);
    cboReportBlock->setObjectName("cboReportBlock");
    g->addWidget(cboReportBlock, 4, 0, 1, 3);
    connect(cboReportBlock, &QComboBox::currentIndexChanged, this,
            [this] { modCommand::Run("frmIODOE2.cboReportBlock_Click", [this] { reportBlockChosen(); }); });
    lstReportBlock = new QListWidget(page);
    lstReportBlock->setObjectName("lstReportBlock");
    g->addWidget(lstReportBlock, 5, 0, 1, 3);
    // The index doubles as the action: button 1 ticks the whole list and button 0 clears it.
    cmdSelect[1] = new QPushButton("Select All", page);
    cmdSelect[0] = new QPushButton("Select None", page);
    cmdEdit = new QPushButton("Edit...", page);
    cmdEdit->setObjectName("cmdEdit");
    cmdEdit->setEnabled(false);
    for (int i = 0; i < 2; ++i) {
        cmdSelect[i]->setObjectName(QString("cmdSelect_%1").arg(i));
        connect(cmdSelect[i], &QPushButton::clicked, this, [this, i] {
            for (int k = 0; k < lstReportBlock->count(); ++k)
                lstReportBlock->item(k)->setCheckState(i == 1 ? Qt::Checked : Qt::Unchecked);
            lstReportBlock->setCurrentRow(-1);
        });
    }
    g->addWidget(cmdSelect[1], 6, 0);
    g->addWidget(cmdSelect[0], 6, 1);
    g->addWidget(cmdEdit, 6, 2);
    AddPage(page);
    // Checked last, because the toggled signal runs useBlocksChanged, which needs the list and the
    // buttons to exist.
    optUseBlocks[1]->setChecked(true);
}

void frmIODOE2::Form_Load() {
    modCommand::Run("frmIODOE2.Form_Load", [this] {
        // Cleared first so that loading the form again does not add the layouts twice. With
        // nothing stored the defaults take over, and the next unload writes those to the registry.
        layouts_.clear();
        CollectionRef stored = modRegistry::GetRegSection("", "DOEReportBlocks", 8);
        for (const auto& e : *stored) layouts_.push_back(e.value.ToString());
        if (layouts_.empty()) layouts_ = doe2::DefaultLayouts();
        FillReportBlocks();
    });
}

void frmIODOE2::Form_Unload(bool&) {
    modCommand::Quietly("DOEReportBlocks", [this] {
        auto items = std::make_shared<Collection>();
        for (const auto& l : layouts_) items->Add(Variant(l));
        modRegistry::SaveRegSection("", "DOEReportBlocks", items);
    });
}

void frmIODOE2::FillReportBlocks() {
    cboReportBlock->clear();
    int k = 1;
    // Adding the first item to the empty box selects it and already triggers reportBlockChosen, so
    // layouts_ has to be complete before this loop.
    for (const auto& l : layouts_) cboReportBlock->addItem(QString::fromStdString(l), k++);
    if (cboReportBlock->count() > 0) cboReportBlock->setCurrentIndex(0);
    // Called directly because selecting an index that is already current emits no signal. With no
    // layouts at all it empties the checklist.
    reportBlockChosen();
}

void frmIODOE2::reportBlockChosen() {
    lstReportBlock->clear();
    const int i = cboReportBlock->currentIndex();
    // The combo box index is used as the index into layouts_, so the two must keep the same order.
    // Index -1, as after clear(), leaves the checklist empty.
    if (i < 0 || i >= static_cast<int>(layouts_.size())) return;
    for (const doe2::Column& c : doe2::ParseLayout(layouts_[static_cast<size_t>(i)])) {
        auto* item = new QListWidgetItem(QString::fromStdString(doe2::EndUseName(c.code, false)), lstReportBlock);
        // The code travels with the item, so DoImport need not translate the displayed name back.
        item->setData(Qt::UserRole, c.code);
        item->setFlags(item->flags() | Qt::ItemIsUserCheckable);
        // Each rebuild starts with the columns ticked; choices made for the layout shown before
        // are lost.
        item->setCheckState(Qt::Checked);
    }
    lstReportBlock->setCurrentRow(-1);
}

void frmIODOE2::useBlocksChanged() {
    // Reads the state of the button instead of a signal argument, so it gives the right result
    // whichever of the two buttons toggled.
    const bool blocks = optUseBlocks[1]->isChecked();
    lstReportBlock->setEnabled(blocks);
    cmdSelect[0]->setEnabled(blocks);
    cmdSelect[1]->setEnabled(blocks);
    cmdEdit->setEnabled(false);
}

void frmIODOE2::ShowImport() {
    SetExportMode(false);
    SetPages({0});
    AskForImportFile("Import File", {});
    // After a cancelled file dialog the page is not shown.
    if (Cancelled()) return;
    SetFrame(0);
    Show(1);
    if (isVisible()) Hide();
}

void frmIODOE2::ShowExport() {
    SetExportMode(true);
    SetPages({0});
    AskForExportFile("Export File");
    SetFrame(0);
    ui::prompts().MsgBox("Exporting profiles as DOE2.1 is not yet supported.", ui::mb::Exclamation);
}

void frmIODOE2::DoImport() {
    WizardProgress progress(this);
    doe2::Options o;
    o.year = lblYear->text().trimmed().toInt();
    o.observeDST = chkDST->isChecked();
    o.allColumns = optUseBlocks[0]->isChecked();
    for (int k = 0; k < lstReportBlock->count(); ++k) {
        const QListWidgetItem* item = lstReportBlock->item(k);
        // Unticked columns are passed too, with a false flag, so the list keeps the layout's order
        // and length. Three columns with the middle one cleared give true, false, true.
        o.columns.push_back(doe2::Column{item->data(Qt::UserRole).toInt(), item->checkState() == Qt::Checked});
    }
    ImportEachFile(progress, [&](const std::string& path) { doe2::ReadFile(path, o, Results(), &progress); });
}
