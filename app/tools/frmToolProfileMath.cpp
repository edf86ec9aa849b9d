/*
 * Runs a dialog that combines profiles in one of three ways, one per page: arithmetic between a
 * base profile and checked ones, a typed equation, or aggregation by a shared property.
 * setLoadshapes fills base_ and inputs_, and the list items refer back to inputs_ by 1-based
 * position. OK_Click checks the page's input, lets its calculation gather results_, deletes_ and
 * errors_, then applies the first two to the document. The gathered errors are shown as the form
 * unloads. Aggregate does the third kind directly, with its settings passed as arguments.
 */
#include "app/chart/modFormSize.h"
#include "app/tools/frmToolProfileMath.h"

#include <algorithm>

#include <QButtonGroup>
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
#include <QTextBrowser>
#include <QVBoxLayout>

#include "app/core/SettingsTable.h"
#include "app/core/modCommand.h"
#include "app/core/modRegistry.h"
#include "app/document/modMain.h"
#include "app/model/ModelServices.h"
#include "app/model/clsLoadshape.h"
#include "app/model/clsUnit.h"
#include "app/model/modLoadshape.h"
#include "app/model/modNumeric.h"
#include "app/model/modUnit.h"
#include "app/tools/ToolsFirstSetCommon.h"
#include "app/tools/ToolsSecondSet.h"
#include "app/tools/frmToolProfileMathCalc.h"
#include "platform/oleaut/RuntimeError.h"
#include "platform/ui/Prompts.h"

namespace {

// The handler of cboEquation recognises this entry by its text, so the list and the comparison
// must share this constant.
const char* const kClearList = "Clear List...";
// The index here is the operation number: it is the button id in the constructor, the value
// Operation() returns, the saved Operation setting and the index into kVerbs. Reordering one of
// these alone would mismatch label and calculation, and would give saved settings another meaning.
const char* const kOperations[] = {"Add checked profile(s) to base profile",
                                   "Subract checked profile(s) from base profile",
                                   "Multiply base profile by the checked profile(s)",
                                   "Divide base profile by the checked profile(s)",
                                   "Overlay base profile with checked profile(s)"};
const char* const kVerbs[] = {"add", "subtract", "multiply", "divide", "overlay"};
// Numbered from 1 in the combo's item data, so Minimum is 1 and Weighted Total is 6. That number,
// not the row, is saved and passed to AggregateProfiles.
const char* const kGroupTypes[] = {"Minimum", "Maximum", "Average", "Total", "Weighted Average", "Weighted Total"};

// Shown through setHtml, which is why the comparison and logical operators are written as
// entities.
const char* const kFunctionsHelp =
    "<p style='font-family:sans-serif;font-size:small'><b><u>Standard Operations</u></b><br>"
    "() subexpressions<br>+, - addition, subtraction<br>*, / multiplication, division<br>\\ integer divide<br>"
    "% modulus (remainder)<br>^ power<br>&gt;, &gt;=, &lt;, &lt;=, &lt;&gt; logical comparison<br>&amp;, | logical and, or"
    "<br><br>In addition to the standard operators, the following built-in functions are supported (they are not "
    "case sensitive):<br><br><b><u>Profile functions:</u></b><br>Pointnum point number (base 1)<br>"
    "Numpoints number of points<br>Min minimum<br>Max maximum<br>"
    "Usage: f(x) = (A - Min(A)) / (Max(A) - Min(A)) returns profile 'A' normalized from 0.0 to 1.0<br><br>"
    "<b><u>Mathmatical functions:</u></b><br>Abs absolute value<br>Sin sine<br>Cos cosine<br>Tan tangent<br>"
    "Atn arctangent<br>Log log (base e)<br>Log10 log (base 10)<br>Exp exponent<br>Sqr square root<br>"
    "Int integral part<br>Frac fractional part<br>Ceil ceiling<br>Floor floor<br>Usage: f(x) = Sqr(A^2 + B^2)<br>"
    "Trigonometric functions accept and return angles expressed in radians.</p>";

// Finds the row by its stored number rather than by its position. A number that is not in the list
// gives -1, which clears the selection when passed to setCurrentIndex.
int FindData(const QComboBox* c, int data) {
    for (int i = 0; i < c->count(); ++i)
        if (c->itemData(i).toInt() == data) return i;
    return -1;
}

// Stores the profile's 1-based position in inputs_ with the item, because a row number is not
// enough: the similar list leaves out the base and, if asked, profiles with other units. With
// inputs A, B and C, base A and B filtered out, C is row 0 but carries position 3. The item is
// owned by the list it is created in.
QListWidgetItem* checkItem(QListWidget* list, const clsLoadshape& p, long position, bool checkable) {
    auto* item = new QListWidgetItem(QString::fromStdString(modLoadshape::ProfileLabel(p, true)), list);
    if (checkable) {
        item->setFlags(item->flags() | Qt::ItemIsUserCheckable);
        item->setCheckState(Qt::Unchecked);
    }
    item->setData(Qt::UserRole, static_cast<int>(position));
    return item;
}

}  // namespace

frmToolProfileMath::frmToolProfileMath() {
    setObjectName("frmToolProfileMath");
    auto* layout = new QVBoxLayout(this);
    tabMethod = new QTabWidget(this);
    layout->addWidget(tabMethod);

    // Simple Math
    auto* simple = new QWidget;
    auto* sl = new QVBoxLayout(simple);
    sl->addWidget(new QLabel("Base Profile: ", simple));
    cboBaseProfile = new QComboBox(simple);
    sl->addWidget(cboBaseProfile);
    lstSimilarProfiles = new QListWidget(simple);
    sl->addWidget(lstSimilarProfiles);
    auto* checks = new QHBoxLayout;
    cmdCheckAll = new QPushButton("Check All", simple);
    cmdCheckNone = new QPushButton("Uncheck All", simple);
    checks->addWidget(cmdCheckAll);
    checks->addWidget(cmdCheckNone);
    checks->addStretch();
    sl->addLayout(checks);
    chkSameUnits = new QCheckBox("Restrict list to profiles with the same units as the base profile", simple);
    chkSameUnits->setChecked(true);
    sl->addWidget(chkSameUnits);
    auto* fraOperation = new QGroupBox("Operation", simple);
    auto* ol = new QVBoxLayout(fraOperation);
    auto* ops = new QButtonGroup(this);
    // The ids given to the group are the operation numbers, which the idToggled handler below
    // compares with the profilemath constants.
    for (int i = 0; i < 5; ++i) {
        optOperation[i] = new QRadioButton(kOperations[i], fraOperation);
        ops->addButton(optOperation[i], i);
        ol->addWidget(optOperation[i]);
    }
    optOperation[0]->setChecked(true);
    chkTrimToZero = new QCheckBox(" Do not allow negative results (trim to zero)", fraOperation);
    // Set by hand because the first operation is checked before the toggle handler is connected,
    // so no signal brings the box into line with it.
    chkTrimToZero->setEnabled(false);
    ol->addWidget(chkTrimToZero);
    sl->addWidget(fraOperation);
    tabMethod->addTab(simple, "Simple Math");

    // Equation Parser
    auto* eq = new QWidget;
    auto* el = new QVBoxLayout(eq);
    el->addWidget(new QLabel("Build an equation based on the following:", eq));
    auto* tabEquation = new QTabWidget(eq);
    lstAllProfiles = new QListWidget;
    tabEquation->addTab(lstAllProfiles, "Variables");
    rtbFunctions = new QTextBrowser;
    rtbFunctions->setHtml(kFunctionsHelp);
    tabEquation->addTab(rtbFunctions, "Functions");
    el->addWidget(tabEquation);
    auto* ef = new QFormLayout;
    cboEquation = new QComboBox(eq);
    cboEquation->setEditable(true);
    // Keeps Enter from adding typed text to the list. Equations join it through recent_, after a
    // successful calculation.
    cboEquation->setInsertPolicy(QComboBox::NoInsert);
    cboEquationUnits = new QComboBox(eq);
    ef->addRow("f(x) =", cboEquation);
    ef->addRow("Units =", cboEquationUnits);
    el->addLayout(ef);
    tabMethod->addTab(eq, "Equation Parser");

    // Aggregate
    auto* ag = new QWidget;
    auto* af = new QFormLayout(ag);
    cboAggregateProperty = new QComboBox(ag);
    cboGroupType = new QComboBox(ag);
    // The item data runs from 1 to 6, the same range as the GroupType setting.
    for (int i = 0; i < 6; ++i) cboGroupType->addItem(kGroupTypes[i], i + 1);
    lblInput = new QLabel(ag);
    lblResults = new QLabel("0 new, 0 deleted and 0 untouched profile(s)", ag);
    af->addRow("Group By:", cboAggregateProperty);
    af->addRow("Compute:", cboGroupType);
    af->addRow("Input:", lblInput);
    af->addRow("Results", lblResults);
    tabMethod->addTab(ag, "Aggregate");

    auto* fraOptions = new QGroupBox("Options", this);
    auto* pl = new QVBoxLayout(fraOptions);
    chkRestrictDateRange = new QCheckBox("Restrict the results to only the overlapping date range", fraOptions);
    chkDeleteIndividual =
        new QCheckBox("Delete the individual profiles after computing the resultant one(s)", fraOptions);
    pl->addWidget(chkRestrictDateRange);
    pl->addWidget(chkDeleteIndividual);
    pl->addWidget(new QLabel("Missing Data:", fraOptions));
    auto* zm = new QButtonGroup(this);
    optZeroMissing[0] = new QRadioButton("Treat missing data as zeros", fraOptions);
    optZeroMissing[1] = new QRadioButton("Missing data in ANY profile will cause missing data in the result", fraOptions);
    optZeroMissing[0]->setChecked(true);
    for (auto* o : optZeroMissing) {
        zm->addButton(o);
        pl->addWidget(o);
    }
    auto* alert = new QHBoxLayout;
    chkMissingDataAlert = new QCheckBox("Alert me to more than", fraOptions);
    lblMissingDataPercent = new QLabel("0%", fraOptions);
    lblMissingDataPercent->setEnabled(false);
    updnMissingDataPercent = new QSpinBox(fraOptions);
    updnMissingDataPercent->setRange(0, 100);
    updnMissingDataPercent->setEnabled(false);
    alert->addWidget(chkMissingDataAlert);
    alert->addWidget(lblMissingDataPercent);
    alert->addWidget(updnMissingDataPercent);
    alert->addWidget(new QLabel("missing data in the result.", fraOptions));
    pl->addLayout(alert);
    chkNewProfile = new QCheckBox("Save the results to new profile(s)", fraOptions);
    pl->addWidget(chkNewProfile);
    layout->addWidget(fraOptions);
    auto* buttons = new QHBoxLayout;
    tools::secondset::AddOkCancel(this, buttons, cmdOK, cmdCancel);
    layout->addLayout(buttons);

    auto run = [](const char* where, std::function<void()> f) { modCommand::Run(where, f); };
    // Connected after the pages are added, since adding the first page already changes the current
    // tab and would run this handler on a half-built form.
    connect(tabMethod, &QTabWidget::currentChanged, this,
            [this, run](int tab) {
                run("frmToolProfileMath.tabMethod_Click", [this, tab] {
                    // The height follows the page; the width stays.
                    static const double heights[] = {9555, 7635, 5535};
                    if (tab >= 0 && tab < 3) modForm::AnimateFormSize(*this, Width(), heights[tab], true);
                    // The choice between a new profile and overwriting the base exists on the
                    // first page alone, so each page change has to settle it again.
                    UpdateNewProfileOption();
                });
            });
    // The activated signal comes from the user's choice and not from setCurrentIndex. Code that
    // changes the base itself must therefore set base_ and rebuild the lists, as setLoadshapes and
    // SelectBaseProfile do.
    connect(cboBaseProfile, qOverload<int>(&QComboBox::activated), this, [this, run](int i) {
        run("frmToolProfileMath.cboBaseProfile_Click", [this, i] {
            if (i >= 0 && i < inputs_.Count()) base_ = inputs_.Item(i + 1);
            BuildProfileLists();
        });
    });
    // A changed check mark can change the highest sample rate among the checked profiles, on which
    // the new-profile option depends.
    connect(lstSimilarProfiles, &QListWidget::itemChanged, this, [this](QListWidgetItem*) { UpdateNewProfileOption(); });
    auto checkAll = [this](bool on) {
        const int current = lstSimilarProfiles->currentRow();
        for (int i = 0; i < lstSimilarProfiles->count(); ++i)
            lstSimilarProfiles->item(i)->setCheckState(on ? Qt::Checked : Qt::Unchecked);
        lstSimilarProfiles->setCurrentRow(current);
    };
    connect(cmdCheckAll, &QPushButton::clicked, this, [checkAll] { checkAll(true); });
    connect(cmdCheckNone, &QPushButton::clicked, this, [checkAll] { checkAll(false); });
    connect(chkSameUnits, &QCheckBox::toggled, this,
            [this, run] { run("frmToolProfileMath.chkSameUnits_Click", [this] { BuildProfileLists(); }); });
    connect(ops, &QButtonGroup::idToggled, this, [this](int id, bool on) {
        // A change of operation toggles two buttons, one off and one on. The handler acts on the
        // one switched on.
        if (!on) return;
        chkTrimToZero->setEnabled(id == profilemath::opSubtract);
        // Overlay takes no choice about missing data, so both buttons are greyed for it; their
        // state is kept for the other operations.
        for (auto* o : optZeroMissing) o->setEnabled(id != profilemath::opOverlay);
    });
    connect(cboEquation, qOverload<int>(&QComboBox::activated), this, [this](int i) {
        if (cboEquation->itemText(i) != kClearList) return;
        recent_.clear();
        // Refilling puts the clear entry into an empty editable combo, which makes it current and
        // copies its text into the edit field. The edit text is therefore emptied afterwards. The
        // stored list keeps its old entries until OK_Click saves recent_.
        FillEquationList();
        cboEquation->setEditText({});
    });
    connect(cboAggregateProperty, qOverload<int>(&QComboBox::currentIndexChanged), this,
            [this, run](int) { run("frmToolProfileMath.cboAggregateProperty_Click", [this] { UpdateGroupSummary(); }); });
    connect(cboGroupType, qOverload<int>(&QComboBox::currentIndexChanged), this,
            [this, run](int) { run("frmToolProfileMath.cboGroupType_Click", [this] { UpdateGroupSummary(); }); });
    connect(chkDeleteIndividual, &QCheckBox::toggled, this,
            [this, run] { run("frmToolProfileMath.chkDeleteIndividual_Click", [this] { UpdateGroupSummary(); }); });
    connect(chkMissingDataAlert, &QCheckBox::toggled, this, [this](bool on) {
        lblMissingDataPercent->setEnabled(on);
        updnMissingDataPercent->setEnabled(on);
    });
    connect(updnMissingDataPercent, qOverload<int>(&QSpinBox::valueChanged), this,
            [this](int v) { lblMissingDataPercent->setText(QString::number(v) + "%"); });
    connect(cmdOK, &QPushButton::clicked, this, [this, run] { run("frmToolProfileMath.cmdOK_Click", [this] { OK_Click(); }); });
    connect(cmdCancel, &QPushButton::clicked, this,
            [this, run] { run("frmToolProfileMath.cmdCancel_Click", [this] { ui::Unload(this); }); });
}

namespace {
// Binds each setting's name to a getter and a setter, so that Load in setLoadshapes and Save in
// OK_Click use the same names and ranges. The callbacks hold the form by reference, so the table
// must not outlive it; the callers build a fresh one for each use.
settingstable::Table table(frmToolProfileMath& f, std::function<int32_t()> operation) {
    settingstable::Table t("ProfileMathSettings");
    // The property is saved by its id, not its row, so a changed property list does not shift the
    // choice. An id that is gone leaves the combo without a selection; its data then reads as 0,
    // which Groups treats as all profiles.
    t.Int("AggregateProperty", 1, INT32_MIN, INT32_MAX, [&f] { return f.cboAggregateProperty->currentData().toInt(); },
          [&f](int32_t v) { f.cboAggregateProperty->setCurrentIndex(FindData(f.cboAggregateProperty, v)); })
        .Bool("DeleteIndividual", true, [&f] { return f.chkDeleteIndividual->isChecked(); },
              [&f](bool v) { f.chkDeleteIndividual->setChecked(v); })
        .Int("GroupType", 4, 1, 6, [&f] { return f.cboGroupType->currentData().toInt(); },
             [&f](int32_t v) { f.cboGroupType->setCurrentIndex(FindData(f.cboGroupType, v)); })
        .Int("Operation", 0, 0, 4, operation, [&f](int32_t v) { f.optOperation[v]->setChecked(true); })
        .Int("ProcessingMethod", 0, 0, 2, [&f] { return static_cast<int32_t>(f.tabMethod->currentIndex()); },
             [](int32_t) {})
        .LoadsApart()
        .Text("EquationUnits", "Unknown", [&f] { return f.cboEquationUnits->currentText().toStdString(); },
              [&f](const std::string& v) {
                  // A unit name that is not in the list, or differs in case, gives -1 and leaves
                  // no unit selected.
                  f.cboEquationUnits->setCurrentIndex(
                      f.cboEquationUnits->findText(QString::fromStdString(v), Qt::MatchExactly | Qt::MatchCaseSensitive));
              })
        .Bool("MissingDataAlert", false, [&f] { return f.MissingDataAlert(); }, [&f](bool v) { f.MissingDataAlert(v); })
        .Int("MissingDataPercent", 50, 0, 100, [&f] { return f.MissingDataPercent(); },
             [&f](int32_t v) { f.MissingDataPercent(v); })
        .Bool("RestrictDateRange", true, [&f] { return f.chkRestrictDateRange->isChecked(); },
              [&f](bool v) { f.chkRestrictDateRange->setChecked(v); })
        .Bool("SameUnits", true, [&f] { return f.chkSameUnits->isChecked(); },
              [&f](bool v) { f.chkSameUnits->setChecked(v); })
        .Bool("TrimToZero", false, [&f] { return f.chkTrimToZero->isChecked(); },
              [&f](bool v) { f.chkTrimToZero->setChecked(v); })
        .Bool("ZeroMissing", false, [&f] { return f.optZeroMissing[0]->isChecked(); },
              [&f](bool v) { f.optZeroMissing[v ? 0 : 1]->setChecked(true); });
    return t;
}
}  // namespace

// Has to run before setLoadshapes: it empties inputs_, and it fills the property and unit lists in
// which the loaded settings look for their entries.
void frmToolProfileMath::Form_Load() {
    setCaption("Profile Math");
    // Emptied before the property list is built, because filling that combo changes its current
    // index and so runs UpdateGroupSummary, which would otherwise group the previous profiles.
    inputs_ = ProfileSet();
    errors_.clear();
    BuildPropertyList();
    cboEquationUnits->clear();
    const CollectionRef units = modelServices().Units();
    // A null collection leaves the list empty, and an entry that is not a clsUnit is skipped.
    for (long i = 1; units && i <= units->Count(); ++i)
        if (auto u = std::dynamic_pointer_cast<clsUnit>(units->Item(i).RawObject()))
            cboEquationUnits->addItem(QString::fromStdString(u->Name));
}

// The calculations collect their messages instead of stopping at each one. OK_Click unloads the
// form at its end, so they appear together here, after the results have been applied.
void frmToolProfileMath::Form_Unload(bool&) {
    tools::ShowErrorList(errors_, "Calculation Errors!");
    errors_.clear();
}

bool frmToolProfileMath::MissingDataAlert() const { return chkMissingDataAlert->isChecked(); }
void frmToolProfileMath::MissingDataAlert(bool value) {
    if (value) chkMissingDataAlert->setChecked(true);
}
int32_t frmToolProfileMath::MissingDataPercent() const { return updnMissingDataPercent->value(); }
// Clamps to the spin box's range, so 150 becomes 100.
void frmToolProfileMath::MissingDataPercent(int32_t value) {
    updnMissingDataPercent->setValue(modNumeric::ClampLong(value, 0, 100));
    // Written directly because valueChanged is not sent when the value stays the same, and the
    // label would then depend on an earlier change.
    lblMissingDataPercent->setText(QString::number(updnMissingDataPercent->value()) + "%");
}

int32_t frmToolProfileMath::Operation() const {
    for (int i = 0; i < 5; ++i)
        if (optOperation[i]->isChecked()) return i;
    return 0;
}
bool frmToolProfileMath::ZeroMissing() const { return optZeroMissing[0]->isChecked(); }

// Starts the form on a new set of profiles. The order matters: inputs_ and base_ are set first,
// because loading the settings can trigger handlers that rebuild the lists and the group summary
// from them. The similar list is built after the load, since the saved units restriction decides
// what it holds.
void frmToolProfileMath::setLoadshapes(const ProfileSet& Loadshapes) {
    // The selected profile is the base; without one, the first of the set is.
    base_ = modMain::SelectedProfile();
    if (!base_ && !Loadshapes.Empty()) base_ = Loadshapes.Item(1);
    // Always keyed, so every name of an equation can be answered.
    inputs_ = ProfileSet();
    // With at most one profile passed, the base alone becomes the input. With neither a selection
    // nor a passed profile, inputs_ stays empty.
    if (Loadshapes.Count() <= 1) {
        if (base_) tools::AddKeyed(inputs_, base_);
    } else {
        for (const auto& p : Loadshapes) tools::AddKeyed(inputs_, p);
    }
    setCaption("Profile Math");
    cboBaseProfile->clear();
    // Stays -1 if the base is not among the inputs. The combo then shows no choice while base_
    // still holds the selected profile.
    int chosen = -1;
    long i = 0;
    for (const auto& p : inputs_) {
        cboBaseProfile->addItem(QString::fromStdString(modLoadshape::ProfileLabel(*p, true)), static_cast<int>(i + 1));
        if (p == base_) chosen = static_cast<int>(i);
        ++i;
    }
    cboBaseProfile->setCurrentIndex(chosen);
    table(*this, [this] { return Operation(); }).Load();
    // The page is saved as ProcessingMethod, but its setter does nothing, so the form opens on the
    // first page whatever was saved.
    tabMethod->setCurrentIndex(0);
    BuildProfileLists();
    recent_.clear();
    const CollectionRef stored = modRegistry::GetRegSection(std::string(), "RecentEquations");
    for (long k = 1; stored && k <= stored->Count(); ++k) recent_.push_back(stored->Item(k).ToString());
    FillEquationList();
    // Filling the empty combo selected its first entry; both calls are needed to start with no
    // selection and an empty equation.
    cboEquation->setCurrentIndex(-1);
    cboEquation->setEditText({});
    UpdateGroupSummary();
}

void frmToolProfileMath::FillEquationList() {
    cboEquation->clear();
    for (const auto& e : recent_) cboEquation->addItem(QString::fromStdString(e));
    cboEquation->addItem(kClearList);
}

// Does in code what picking an entry of cboBaseProfile does. A profile outside inputs_ changes
// nothing. The rebuild drops all check marks, so call this before CheckProfiles.
void frmToolProfileMath::SelectBaseProfile(const clsLoadshapeRef& p) {
    for (long i = 1; i <= inputs_.Count(); ++i)
        if (inputs_.Item(i) == p) {
            cboBaseProfile->setCurrentIndex(static_cast<int>(i - 1));
            base_ = p;
            BuildProfileLists();
        }
}

// Adds check marks and leaves existing ones alone. A profile that is not in the similar list, such
// as the base or one filtered out by its units, is ignored.
void frmToolProfileMath::CheckProfiles(const std::vector<clsLoadshapeRef>& profiles) {
    for (int i = 0; i < lstSimilarProfiles->count(); ++i) {
        const auto& p = inputs_.Item(lstSimilarProfiles->item(i)->data(Qt::UserRole).toInt());
        for (const auto& q : profiles)
            if (q == p) lstSimilarProfiles->item(i)->setCheckState(Qt::Checked);
    }
}

// Returns the profiles in the order of inputs_, whatever the order in which they were checked.
std::vector<clsLoadshapeRef> frmToolProfileMath::Checked() const {
    std::vector<clsLoadshapeRef> out;
    for (int i = 0; i < lstSimilarProfiles->count(); ++i)
        if (lstSimilarProfiles->item(i)->checkState() == Qt::Checked)
            out.push_back(inputs_.Item(lstSimilarProfiles->item(i)->data(Qt::UserRole).toInt()));
    return out;
}

// Rebuilds both lists from inputs_, which loses the check marks. Without a base the similar list
// stays empty, so a checked profile implies that base_ is set; CalculateOperation relies on this.
void frmToolProfileMath::BuildProfileLists() {
    // Setting an item's flags, check state and data each reports a change. Blocking the signals
    // replaces these by the single update at the end.
    const QSignalBlocker block(lstSimilarProfiles);
    lstSimilarProfiles->clear();
    lstAllProfiles->clear();
    long position = 0;
    for (const auto& p : inputs_) {
        ++position;
        if (base_ && p != base_ && (!chkSameUnits->isChecked() || p->Units() == base_->Units()))
            checkItem(lstSimilarProfiles, *p, position, true);
        checkItem(lstAllProfiles, *p, position, false);
    }
    UpdateNewProfileOption();
}

void frmToolProfileMath::BuildPropertyList() {
    cboAggregateProperty->clear();
    // Id 0 stands for no property; Groups then puts all inputs together.
    cboAggregateProperty->addItem("All profiles", 0);
    const CollectionRef ids = modLoadshape::GetPropertyIDs(true);
    for (long i = 1; i <= ids->Count(); ++i) {
        const int32_t id = ids->Item(i).ToInt32();
        cboAggregateProperty->addItem(QString::fromStdString(modLoadshape::PropertyName(id, false)), id);
    }
}

// Decides whether the result may overwrite the base. That takes the first page, a base whose
// Source() is unset and, if profiles are checked, a base sample rate equal to the highest among
// them. With a base rate of 15 and checked rates of 15 and 60 the box is forced on; with a base
// rate of 60 the user may choose.
void frmToolProfileMath::UpdateNewProfileOption() {
    // Reads the user's choice before the box is changed, and while it is enabled, so that the
    // forced check mark is not mistaken for a choice. It is restored once the option is available
    // again.
    if (chkNewProfile->isEnabled()) newProfileChoice_ = chkNewProfile->isChecked();
    const auto checked = Checked();
    int32_t maxRate = 0;
    for (const auto& p : checked) maxRate = std::max(maxRate, p->SampleRate());
    if (tabMethod->currentIndex() == 0 && base_ && !base_->Source() &&
        (checked.empty() || base_->SampleRate() == maxRate)) {
        chkNewProfile->setEnabled(true);
        chkNewProfile->setChecked(newProfileChoice_);
    } else {
        chkNewProfile->setChecked(true);
        chkNewProfile->setEnabled(false);
    }
}

// Groups the inputs by the text of the chosen property, in order of first appearance, and drops
// groups of one since there is nothing to combine. For the values X, Y, X, Z the result is one
// group with the two X profiles.
std::vector<std::vector<clsLoadshapeRef>> frmToolProfileMath::Groups() const {
    const int32_t id = cboAggregateProperty->currentData().toInt();
    std::vector<std::string> values;
    std::vector<std::vector<clsLoadshapeRef>> groups;
    for (const auto& p : inputs_) {
        // Under id 0 each profile gets the same empty text, so two or more inputs form one group.
        const std::string v = id == 0 ? std::string() : modLoadshape::PropertyText(modLoadshape::GetPropertyValue(*p, id));
        size_t g = 0;
        while (g < values.size() && values[g] != v) ++g;
        if (g == values.size()) {
            values.push_back(v);
            groups.emplace_back();
        }
        groups[g].push_back(p);
    }
    std::vector<std::vector<clsLoadshapeRef>> kept;
    for (auto& g : groups)
        if (g.size() > 1) kept.push_back(std::move(g));
    return kept;
}

// Keeps deleteCount_ current for the question in CheckInputs, so it must run whenever the inputs,
// the property or the delete option change. Five profiles with the values X, X, Y, Y, Z give 2
// new, 4 deleted and 1 untouched, or 0 deleted if the individual profiles are kept.
void frmToolProfileMath::UpdateGroupSummary() {
    const auto groups = Groups();
    deleteCount_ = 0;
    long members = 0;
    for (const auto& g : groups) members += static_cast<long>(g.size());
    if (chkDeleteIndividual->isChecked()) deleteCount_ = members;
    const long untouched = inputs_.Count() - members;
    lblInput->setText(QString("%1 profile(s)").arg(inputs_.Count()));
    lblResults->setText(QString("%1 new, %2 deleted and %3 untouched profile(s)")
                            .arg(groups.size())
                            .arg(deleteCount_)
                            .arg(untouched));
}

// Cancel is the default button, so pressing Enter does not delete. The callers ask only if there
// is at least one profile to delete.
bool frmToolProfileMath::Confirm(long n) {
    return ui::prompts().MsgBox("This will result in " + std::to_string(n) +
                                    " profiles being permenantly deleted. Do you want to continue?",
                                ui::mb::OKCancel | ui::mb::Exclamation | ui::mb::DefaultButton2) == ui::mb::OK;
}

// Returns false to keep the form open, either for bad input or because the user declined the
// deletion. It must precede the calculation, since the equation page tests its text here with the
// same expr_ and named_ that CalculateEquation uses.
bool frmToolProfileMath::CheckInputs() {
    switch (tabMethod->currentIndex()) {
    case 0: {
        const auto checked = Checked();
        if (checked.empty()) {
            ui::prompts().MsgBox(std::string("Select at least one profile to ") + kVerbs[Operation()] + ".");
            lstSimilarProfiles->setFocus();
            return false;
        }
        return !chkDeleteIndividual->isChecked() || Confirm(static_cast<long>(checked.size()));
    }
    case 1: {
        const int32_t code =
            profilemath::TestEquation(expr_, cboEquation->currentText().toStdString(), inputs_, named_);
        if (code != 0) {
            // A code without a text shows no message but still counts as a failure.
            if (const std::string t = equation::TestText(code); !t.empty()) ui::prompts().MsgBox(t);
            cboEquation->setFocus();
            return false;
        }
        return !chkDeleteIndividual->isChecked() || named_.empty() || Confirm(static_cast<long>(named_.size()));
    }
    default: return !chkDeleteIndividual->isChecked() || deleteCount_ == 0 || Confirm(deleteCount_);
    }
}

// Writes to a copy of the base or to the base itself. The series is fully computed before Commit,
// so an error in the computation leaves the base as it was. The checked profiles are queued for
// deletion after the result has been stored, so a failed computation queues none.
void frmToolProfileMath::CalculateOperation() {
    const auto checked = Checked();
    const bool newProfile = chkNewProfile->isChecked();
    clsLoadshapeRef target = base_;
    if (newProfile) {
        target = modLoadshape::CopyProfile(*base_, true, false);
        if (!target) return;
    }
    try {
        profilemath::OperationOptions o;
        o.operation = Operation();
        o.trimToZero = chkTrimToZero->isChecked();
        o.zeroMissing = ZeroMissing();
        o.restrict = chkRestrictDateRange->isChecked();
        const tools::Series s = profilemath::ComputeOperation(*base_, checked, o, true);
        tools::Commit(*target, s);
        std::string share;
        if (tools::MissingAlert(s, MissingDataAlert(), MissingDataPercent(), share))
            errors_ += "Result has " + share + " missing data.\r\n";
        tools::AddKeyed(results_, target);
        if (chkDeleteIndividual->isChecked())
            for (const auto& p : checked) tools::AddKeyed(deletes_, p);
    } catch (const RuntimeError& e) {
        errors_ += modLoadshape::ProfileLabel(*target, false) + " -- " + e.Description() + "\r\n";
    }
}

// The result is always a copy of the base, never the base itself, so an equation may use the base
// as a variable and even have it deleted afterwards.
void frmToolProfileMath::CalculateEquation() {
    auto result = modLoadshape::CopyProfile(*base_, true, false);
    if (!result) return;
    try {
        const tools::Series s = profilemath::ComputeEquation(expr_, *base_, inputs_, named_,
                                                             chkRestrictDateRange->isChecked(), ZeroMissing(), errors_,
                                                             true);
        tools::Commit(*result, s);
        result->Units(modUnit::FindUnit(cboEquationUnits->currentText().toStdString()));
        std::string share;
        if (tools::MissingAlert(s, MissingDataAlert(), MissingDataPercent(), share))
            errors_ += "Result has " + share + " missing data.\r\n";
        tools::AddKeyed(results_, result);
        if (chkDeleteIndividual->isChecked())
            for (const auto& p : named_) tools::AddKeyed(deletes_, p);
        const std::string text = cboEquation->currentText().toStdString();
        // Remembers an equation once it has been calculated, and the same text is not added twice.
        if (std::find(recent_.begin(), recent_.end(), text) == recent_.end()) recent_.push_back(text);
    } catch (const RuntimeError& e) {
        errors_ += modLoadshape::ProfileLabel(*result, false) + " -- " + e.Description() + "\r\n";
    }
}

// Makes one new profile for each group that UpdateGroupSummary counted, since both use Groups.
void frmToolProfileMath::CalculateAggregates() {
    const auto groups = Groups();
    const long n = static_cast<long>(groups.size());
    for (long g = 1; g <= n; ++g) {
        modMain::ProgressText("Calculating aggregate " + std::to_string(g) + " of " + std::to_string(n));
        // Counts the group about to start: with four groups the bar shows 25 during the first and
        // 100 during the last.
        modMain::ProgressValue(static_cast<float>(static_cast<double>(g) / static_cast<double>(n) * 100));
        ProfileSet group;
        for (const auto& p : groups[static_cast<size_t>(g - 1)]) tools::AddKeyed(group, p);
        // Caught inside the loop, so an error in one group is noted and the remaining groups are
        // still calculated.
        try {
            auto r = profilemath::AggregateProfiles(group, cboGroupType->currentData().toInt(),
                                                    chkRestrictDateRange->isChecked(), ZeroMissing(), n == 1);
            // Gives each result of this run its own key before it enters the keyed results_.
            r->Key = "AGGREGATE" + std::to_string(g);
            tools::AddKeyed(results_, r);
            if (chkDeleteIndividual->isChecked())
                for (const auto& p : group) tools::AddKeyed(deletes_, p);
            tools::Series s;
            // AggregateProfiles returns a finished profile, so its values are read back for the
            // missing-data check.
            r->CopyYVectorOut(s.values, DemandFlag::Raw, true);
            std::string share;
            if (tools::MissingAlert(s, MissingDataAlert(), MissingDataPercent(), share))
                errors_ += modLoadshape::ProfileLabel(*r, false) + " -- Aggregate has " + share + " missing data.\r\n";
        } catch (const RuntimeError& e) {
            errors_ += e.Description() + "\r\n";
        }
    }
}

// The calculations queue their results and deletions; the document's profile list changes here,
// after the progress scope has closed. The settings and recent equations are saved even if the
// calculation reported errors, but not if CheckInputs refuses.
void frmToolProfileMath::OK_Click() {
    // Cleared on each attempt, because the form stays open after a refusal and OK can be pressed
    // again.
    results_ = ProfileSet();
    deletes_ = ProfileSet();
    errors_.clear();
    if (!CheckInputs()) return;
    {
        modMain::ProgressScope progress(this, "Calculating...");
        switch (tabMethod->currentIndex()) {
        case 0: CalculateOperation(); break;
        case 1: CalculateEquation(); break;
        default: CalculateAggregates(); break;
        }
        table(*this, [this] { return Operation(); }).Save();
        auto items = std::make_shared<Collection>();
        for (const auto& e : recent_) items->Add(Variant(e));
        modRegistry::SaveRegSection(std::string(), "RecentEquations", items);
    }
    if (chkDeleteIndividual->isChecked() && !deletes_.Empty()) modMain::RemoveProfiles(deletes_);
    if (!results_.Empty()) {
        // The box is forced on for the equation and aggregate pages, so their results are added.
        // If it is off, results_ holds the changed base, which is already in the document and
        // needs just an update.
        if (chkNewProfile->isChecked()) modMain::AddProfiles(results_);
        else modMain::BroadcastUpdateData(results_, nullptr, true);
    }
    ui::Unload(this);
}

// Aggregates without using the form's controls and unloads it on each path. Errors are shown at
// once in a message box instead of being gathered in errors_.
void frmToolProfileMath::Aggregate(const ProfileSet& Loadshapes, int32_t GroupType, bool RestrictDateRange,
                                   bool ZeroMissing) {
    if (Loadshapes.Count() <= 1) {
        ui::prompts().MsgBox("Not enough profiles are selected!");
        ui::Unload(this);
        return;
    }
    errors_.clear();
    clsLoadshapeRef result;
    try {
        // Declared inside the try block so that the progress display has ended before the catch
        // shows its message.
        modMain::ProgressScope progress(this, "Calculating...");
        result = profilemath::AggregateProfiles(Loadshapes, GroupType, RestrictDateRange, ZeroMissing, true);
    } catch (const RuntimeError& e) {
        ui::prompts().MsgBox(e.Description(), ui::mb::OKOnly,
                             e.Number() == profilemath::ToolError ? profilemath::ToolErrorSource : "Kestrabel");
    }
    // Empty after an error, in which case nothing is added.
    if (result) modMain::AddProfiles(ProfileSet{result});
    ui::Unload(this);
}
