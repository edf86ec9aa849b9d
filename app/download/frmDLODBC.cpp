/*
 * Downloads load profiles from an ODBC database in four wizard steps: login, filter rules, channel
 * tree and dates. StepValid guards each step, and its checks also prepare what follows: the login
 * loads the field catalogue and the rule rows, the rules step fills channels_, and the tree step
 * drops unticked channels from it. RequestProfiles then asks for one profile per channel left.
 * RefreshData works without the pages but shares the connection, the login loop and the request
 * code. rules_ and rows_ run in parallel and must change together, while loading_ mutes the rule
 * and grouping handlers when code fills the controls.
 */
#include "app/chart/KeyIcons.h"
#include "app/download/frmDLODBC.h"

#include <QApplication>
#include <QCheckBox>
#include <QDateTimeEdit>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QScrollArea>
#include <QSpinBox>
#include <QVBoxLayout>
#include <algorithm>

#include "app/chart/modChart.h"
#include "app/chart/modControl.h"
#include "app/core/modCommand.h"
#include "app/core/modDate.h"
#include "app/core/modRegistry.h"
#include "app/document/modMain.h"
#include "app/download/DateRange.h"
#include "app/download/DownloadIcons.h"
#include "app/download/DownloadOptions.h"
#include "app/download/frmLogin.h"
#include "app/model/clsLoadshape.h"
#include "app/model/clsSourceODBC.h"
#include "platform/oleaut/RuntimeError.h"
#include "platform/oleaut/Strings.h"
#include "platform/ui/ImageList.h"
#include "platform/ui/ListControls.h"
#include "platform/ui/Prompts.h"
#include "platform/ui/QtDate.h"
#include "platform/ui/TreeView.h"

namespace {

// Shared by the settings table, the immediate saves in ShowOptions and the password removal in
// Form_Load, so that they all work on one section.
constexpr const char* OdbcSection = "ODBCSettings";
// The operation code that needs no comparison value. ShowComparisonValue blanks the rule's value
// for it and leaves the four value controls hidden.
constexpr int OpIsMissing = 15;

// The form's pointer back to what it was when a step ends, however it ends.
struct PointerScope {
    // The old pointer is saved before the hourglass is set. Scopes nest three deep, from
    // SelectCustomers through BuildChannelList to BuildProfileTree: the inner ones save and
    // restore the hourglass, and the outermost brings back the original. The repaint is immediate
    // because the database work that follows holds up the event loop.
    PointerScope(ui::Form* f, QLabel* status, const char* text) : form(f), status(status), pointer(f->MousePointer()) {
        form->setMousePointer(ui::pointer::Hourglass);
        status->setText(text);
        form->repaint();
    }
    // Clears the label instead of restoring its earlier text, so it stays empty once a nested
    // scope has ended.
    ~PointerScope() {
        status->clear();
        form->repaint();
        form->setMousePointer(pointer);
    }
    ui::Form* form;
    QLabel* status;
    int pointer;
};

std::string qs(const QString& s) { return s.toStdString(); }

}  // namespace

// Adds the pages in the order StepValid numbers them: 0 login, 1 rules, 2 tree, 3 dates. The
// connection starts with blank settings, and CheckLogin hands it the real ones before it connects.
frmDLODBC::frmDLODBC()
    : DLWizard("frmDLODBC", "ODBC Connection", "clsSourceODBC", "Profile Download Wizard"),
      conn_(odbcdl::Settings{}),
      random_(std::random_device{}()) {
    setWindowIcon(dlicons::Badge("DB", QColor(90, 60, 20), 32));
    resize(470, 330);

    // ---- login
    QLabel* heading = dlwizard::LoginHeading("LOGIN");
    AddLoginPage(heading, windowIcon());
    // Aliases of the base class's login fields, read after AddLoginPage so that they point at the
    // built page.
    txtUserName = loginUser_;
    txtPassword = loginPassword_;
    // The cast is unchecked: it relies on the login page being laid out in a QGridLayout.
    auto* login = static_cast<QGridLayout*>(txtUserName->parentWidget()->layout());
    chkWindowsAuth = new QCheckBox("Use windows authentication", txtUserName->parentWidget());
    chkWindowsAuth->setObjectName("chkWindowsAuth");
    chkWindowsAuth->setEnabled(false);
    login->addWidget(chkWindowsAuth, 3, 2);
    // On the login page, so it shows on the first step only.
    cmdOptions = new QPushButton("Options...", txtUserName->parentWidget());
    cmdOptions->setObjectName("cmdOptions");
    login->addWidget(cmdOptions, 5, 0, 1, 2, Qt::AlignLeft | Qt::AlignBottom);
    // Row 4 takes the spare height, which keeps the check box close to the fields and pushes the
    // Options button in row 5 to the bottom.
    login->setRowStretch(3, 0);
    login->setRowStretch(4, 1);
    connect(cmdOptions, &QPushButton::clicked, this,
            [this] { modCommand::Run("frmDLODBC.cmdOptions_Click", [this] { ShowOptions(); }); });
    // textChanged also fires for text set by code, so the settings load and the login prompt reach
    // userNameEdited too. It therefore compares names before it closes anything.
    connect(txtUserName, &QLineEdit::textChanged, this,
            [this] { modCommand::Run("frmDLODBC.txtUserName_Change", [this] { userNameEdited(); }); });

    // ---- rules
    auto* rulesPage = new QWidget(this);
    auto* r = new QVBoxLayout(rulesPage);
    auto* match = new QHBoxLayout;
    chkFilterMatch = new QCheckBox("Match", rulesPage);
    chkFilterMatch->setObjectName("chkFilterMatch");
    chkFilterMatch->setChecked(true);
    cboFilterMethod = new ui::ComboBox(rulesPage);
    cboFilterMethod->setObjectName("cboFilterMethod");
    cboFilterMethod->AddItem("all");
    // The item data, not the list position, is what gets saved and what Selection returns: 0 for
    // all, 1 for any. Items may be reordered, but their codes must stay.
    cboFilterMethod->setItemData(0, 0);
    cboFilterMethod->AddItem("any");
    cboFilterMethod->setItemData(1, 1);
    cboFilterMethod->setListIndex(0);
    match->addWidget(chkFilterMatch);
    match->addWidget(cboFilterMethod);
    match->addWidget(new QLabel("of the following rules:", rulesPage));
    match->addStretch(1);
    r->addLayout(match);
    fsRules = new QScrollArea(rulesPage);
    fsRules->setObjectName("fsRules");
    fsRules->setWidgetResizable(true);
    auto* inner = new QWidget(fsRules);
    rulesLayout_ = new QVBoxLayout(inner);
    rulesLayout_->setContentsMargins(2, 2, 2, 2);
    rulesLayout_->setSpacing(2);
    // The stretch keeps the rows at the top and must stay last. AddRule inserts at most at the
    // rule count, so with two rows a new one goes in at index 2, just before the stretch.
    rulesLayout_->addStretch(1);
    fsRules->setWidget(inner);
    r->addWidget(fsRules, 1);
    auto* limit = new QHBoxLayout;
    chkFilterLimit = new QCheckBox("Limit to", rulesPage);
    chkFilterLimit->setObjectName("chkFilterLimit");
    updnFilterLimitValue = new QSpinBox(rulesPage);
    updnFilterLimitValue->setObjectName("updnFilterLimitValue");
    // The range and the default of 25 repeat those of the FilterLimitValue row in settings();
    // change them together.
    updnFilterLimitValue->setRange(1, 100);
    updnFilterLimitValue->setValue(25);
    cboFilterLimitMethod = new ui::ComboBox(rulesPage);
    cboFilterLimitMethod->setObjectName("cboFilterLimitMethod");
    // The codes are positions in this list, so its order is part of the saved FilterLimitMethod
    // value.
    const std::vector<std::string>& methods = odbcdl::LimitMethodNames();
    for (size_t i = 0; i < methods.size(); ++i) {
        cboFilterLimitMethod->AddItem(methods[i]);
        cboFilterLimitMethod->setItemData(static_cast<int>(i), static_cast<int32_t>(i));
    }
    cboFilterLimitMethod->setListIndex(0);
    limit->addWidget(chkFilterLimit);
    limit->addWidget(updnFilterLimitValue);
    limit->addWidget(new QLabel("customers by", rulesPage));
    limit->addWidget(cboFilterLimitMethod);
    limit->addStretch(1);
    r->addLayout(limit);
    AddPage(rulesPage);
    auto applyMatch = [this] { cboFilterMethod->setEnabled(chkFilterMatch->isChecked()); };
    auto applyLimit = [this] {
        const bool on = chkFilterLimit->isChecked();
        updnFilterLimitValue->setEnabled(on);
        cboFilterLimitMethod->setEnabled(on);
    };
    connect(chkFilterMatch, &QCheckBox::toggled, this,
            [applyMatch] { modCommand::Run("frmDLODBC.chkFilterMatch_Click", applyMatch); });
    connect(chkFilterLimit, &QCheckBox::toggled, this,
            [applyLimit] { modCommand::Run("frmDLODBC.chkFilterLimit_Click", applyLimit); });
    // The limit box starts unticked and toggled fires on a change only, so its controls must be
    // disabled once by hand. The match box starts ticked with its list enabled and needs no such
    // call.
    applyLimit();

    // ---- tree
    imlTreeNodes = new ui::ImageList(this);
    imlTreeNodes->Add("CUSTOMER", dlicons::Badge("C", QColor(20, 60, 140)));
    imlTreeNodes->Add("ACCOUNT", dlicons::Badge("A", QColor(120, 60, 140)));
    imlTreeNodes->Add("METER", dlicons::Badge("M", QColor(170, 120, 20)));
    imlTreeNodes->Add("CHANNEL", dlicons::Badge("E", QColor(60, 140, 60)));
    imlTreeNodes->Add("lt", dlicons::Badge("<", QColor(90, 90, 90)));
    tvwProfiles = AddTreePage(
        "Chose one or more enduses to download for each of the filtered records. Records may or may not contain "
        "data for the chosen enduses.",
        "lblMain_2", imlTreeNodes);
    tvwProfiles->setObjectName("tvwProfiles");
    auto* treePage = static_cast<QVBoxLayout*>(tvwProfiles->parentWidget()->layout());
    auto* group = new QHBoxLayout;
    cboGroupMethod = new ui::ComboBox(tvwProfiles->parentWidget());
    cboGroupMethod->setObjectName("cboGroupMethod");
    cboGroupMethod->AddItem("Customer");
    cboGroupMethod->setItemData(0, 0);
    cboGroupMethod->AddItem("Enduse");
    cboGroupMethod->setItemData(1, 1);
    cboGroupMethod->setListIndex(0);
    group->addWidget(new QLabel("Group by:", tvwProfiles->parentWidget()));
    group->addWidget(cboGroupMethod);
    group->addStretch(1);
    treePage->insertLayout(1, group);
    auto* stats = new QGroupBox("Stats", tvwProfiles->parentWidget());
    auto* sg = new QGridLayout(stats);
    const char* statLabels[3] = {"Total number of customers:", "Number of customers matching criteria:",
                                 "Number of channels selected:"};
    // Labels 0 and 1 are written by SelectCustomers, label 2 by BuildProfileTree and nodeChecked.
    for (int i = 0; i < 3; ++i) {
        lblNumrecs[i] = new QLabel("0", stats);
        lblNumrecs[i]->setObjectName(QString("lblNumrecs_%1").arg(i));
        sg->addWidget(new QLabel(statLabels[i], stats), i, 0);
        sg->addWidget(lblNumrecs[i], i, 1);
    }
    stats->setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Maximum);
    treePage->addWidget(stats);
    // Regrouping rebuilds the tree from channels_ without a new query. The loading_ test keeps the
    // settings load, which also sets this list, from starting a rebuild.
    connect(cboGroupMethod, &ui::ComboBox::Click, this, [this] {
        modCommand::Run("frmDLODBC.cboGroupMethod_Click", [this] {
            if (!loading_) BuildProfileTree();
        });
    });
    connect(tvwProfiles, &ui::TreeView::NodeCheck, this, [this](const std::string& key) {
        modCommand::Run("frmDLODBC.tvwProfiles_NodeCheck", [&] { nodeChecked(key); });
    });

    // ---- dates
    AddChannelDatesPage(fraDownloadDates);
    SetPages(PageList());
    // Gives the connection a way to put a statement on the screen. DebugMode itself reaches it
    // through the settings passed in CheckLogin.
    conn_.setStatementShower(
        [](const std::string& sql) { ui::prompts().MsgBox(sql, ui::mb::OKOnly); });
}

// ---------------------------------------------------------------- settings

settingstable::Table frmDLODBC::settings(bool forSave) {
    // One table serves the load, the save and the single-key writes of ShowOptions, so a key, its
    // default and its range are stated once. The getters and setters work on the live controls and
    // members, which means that a load also fires the controls' signals.
    settingstable::Table t(OdbcSection);
    t.Text("Username", "", [this] { return Username(); },
           [this](const std::string& v) { txtUserName->setText(QString::fromStdString(vbstr::Trim(v))); });
    // No "Password" row: a password is kept for the session only.
    t.Bool("DebugMode", false, [this] { return DebugMode; }, [this](bool v) { DebugMode = v; });
    t.Text("DSN", "MainDSN", [this] { return DSN; }, [this](const std::string& v) { DSN = v; });
    t.Text("DatabaseName", "MainDB", [this] { return DatabaseName; },
           [this](const std::string& v) { DatabaseName = v; });
    t.Bool("MissingDataAlert", true, [this] { return MissingDataAlert; }, [this](bool v) { MissingDataAlert = v; });
    t.Int("MissingDataFlag", 1979715554, INT32_MIN, INT32_MAX, [this] { return MissingDataFlag; },
          [this](int32_t v) { MissingDataFlag = v; });
    t.Int("MissingDataPercent", 50, 0, 100, [this] { return MissingDataPercent; },
          [this](int32_t v) { MissingDataPercent = v; });
    t.Int("SQLQueryMode", 0, INT32_MIN, INT32_MAX, [this] { return SQLQueryMode; },
          [this](int32_t v) { SQLQueryMode = v; });
    t.Bool("FilterLimit", false, [this] { return chkFilterLimit->isChecked(); },
           [this](bool v) { chkFilterLimit->setChecked(v); });
    // Saved by item code and turned back into a list position on load; the other lists below
    // follow the same pattern.
    t.Int("FilterLimitMethod", 0, INT32_MIN, INT32_MAX,
          [this] { return modControl::SelectedItemData(*cboFilterLimitMethod); },
          [this](int32_t v) { cboFilterLimitMethod->setListIndex(modControl::FindItemData(*cboFilterLimitMethod, v)); });
    t.Int("FilterLimitValue", 25, 1, 100, [this] { return updnFilterLimitValue->value(); },
          [this](int32_t v) { updnFilterLimitValue->setValue(v); });
    t.Bool("FilterMatch", true, [this] { return chkFilterMatch->isChecked(); },
           [this](bool v) { chkFilterMatch->setChecked(v); });
    t.Int("FilterMethod", 0, INT32_MIN, INT32_MAX, [this] { return modControl::SelectedItemData(*cboFilterMethod); },
          [this](int32_t v) { cboFilterMethod->setListIndex(modControl::FindItemData(*cboFilterMethod, v)); });
    t.Int("GroupMethod", 0, INT32_MIN, INT32_MAX, [this] { return GroupMethod(); },
          [this](int32_t v) { cboGroupMethod->setListIndex(modControl::FindItemData(*cboGroupMethod, v)); });
    // The date frame fills a table of its own first, so that one key can be left out before its
    // rows join the others.
    settingstable::Table dates(OdbcSection);
    fraDownloadDates->AddSettingRows(dates, dlrange::method::Entire, true);
    // The day count is read at every load but never written back.
    for (const settingstable::Row& row : dates.Rows())
        if (!forSave || row.key != "DateRangeDays") t.add(row);
    return t;
}

void frmDLODBC::Form_Load() {
    modCommand::Run("frmDLODBC.Form_Load", [this] {
        // Set before the load so that restoring the grouping does not rebuild the tree.
        loading_ = true;
        // A destructor clears the flag, so an exception from the load cannot leave the handlers
        // muted.
        struct Done {
            bool& flag;
            ~Done() { flag = false; }
        } done{loading_};
        // An older version kept the password here in clear.
        modRegistry::DeleteRegSetting("", OdbcSection, "Password");
        settings(false).Load();
        // Starts the error list afresh; downloads and refreshes add to it and Form_Unload shows
        // it.
        errorText_.clear();
    });
}

void frmDLODBC::Form_Unload(bool&) {
    // The save has its own try block so that a failed write cannot keep the connection open or the
    // password in its field. The cancel argument goes unused: this form does not veto its closing.
    try {
        settings(true).Save();
    } catch (...) {
        // Settings that cannot be written are skipped.
    }
    conn_.Close();
    txtPassword->clear();
    // Download errors are held back until the wizard closes and then shown in one box. A cancelled
    // wizard drops them silently.
    if (!Cancelled() && !errorText_.empty()) {
        modCommand::Run("frmDLODBC.Form_Unload", [this] {
            modChart::chartServices().InfoBox("The following errors occurred:\r\n\r\n" + errorText_, 19,
                                              "Zentra Download Errors!");
        });
    }
}

// Read from the controls at each call. The count, its label and the later pick of customers each
// take their own copy, so they agree as long as no control changes in between.
odbcdl::SelectionSettings frmDLODBC::Selection() const {
    odbcdl::SelectionSettings s;
    s.FilterMethod = modControl::SelectedItemData(*cboFilterMethod);
    s.FilterLimit = chkFilterLimit->isChecked();
    s.FilterLimitValue = updnFilterLimitValue->value();
    s.FilterLimitMethod = modControl::SelectedItemData(*cboFilterLimitMethod);
    return s;
}

int32_t frmDLODBC::GroupMethod() const { return modControl::SelectedItemData(*cboGroupMethod); }
bool frmDLODBC::FilterMatch() const { return chkFilterMatch->isChecked(); }

// The end date is not part of these settings; both callers pass it with each RequestData call.
odbcdl::RequestSettings frmDLODBC::requestSettings() const {
    odbcdl::RequestSettings s;
    s.SQLQueryMode = SQLQueryMode;
    s.MissingDataFlag = MissingDataFlag;
    s.MissingDataPercent = MissingDataPercent;
    s.IsRefreshable = fraDownloadDates->IsRefreshable();
    s.StartDate = StartDate();
    return s;
}

// Copies the options into the dialog and back out again unless it was cancelled. Reached from the
// Options button and from CheckLogin, when a refused login points to the connection settings.
void frmDLODBC::ShowOptions() {
    auto* o = ui::Load<frmOptionsODBC>();
    o->setDebugMode(DebugMode);
    o->setDSN(DSN);
    o->setDatabaseName(DatabaseName);
    o->setMissingDataAlert(MissingDataAlert);
    o->setMissingDataFlag(MissingDataFlag);
    o->setMissingDataPercent(MissingDataPercent);
    o->setSQLQueryMode(SQLQueryMode);
    // Returns once the dialog is closed. The form object lives on until Unload, so its answers can
    // still be read below.
    o->Show(1);
    if (!o->Cancelled()) {
        DebugMode = o->DebugMode();
        DSN = o->DSN();
        DatabaseName = o->DatabaseName();
        MissingDataAlert = o->MissingDataAlert();
        MissingDataFlag = o->MissingDataFlag();
        MissingDataPercent = o->MissingDataPercent();
        SQLQueryMode = o->SQLQueryMode();
        // These seven keys are written at once, while the other settings wait for Form_Unload.
        // Each row's getter reads the member assigned just above, so the copying has to come
        // first.
        for (const char* key : {"DebugMode", "DSN", "DatabaseName", "MissingDataAlert", "MissingDataFlag",
                                "MissingDataPercent", "SQLQueryMode"}) {
            const settingstable::Table t = settings(true);
            const settingstable::Row* row = t.Find(key);
            if (row) modRegistry::SaveRegSetting("", OdbcSection, key, Variant(row->get().ToString()));
        }
    }
    ui::Unload(o);
}

// ---------------------------------------------------------------- steps

bool frmDLODBC::StepValid(int page) {
    // A false result keeps the wizard on its page. The checks do real work as well, so passing a
    // page again repeats its queries.
    switch (page) {
    case 0: {
        // Local copies are enough, because CheckLogin writes a login typed into its prompt back to
        // the form's fields. Failed and Abandoned count the same here.
        std::string user = Username(), password = Password();
        return CheckLogin(user, password) == Login::Made;
    }
    case 1: return SelectCustomers();
    case 2: return CheckTreeSelection();
    case 3: return CheckDates();
    default: return false;
    }
}

// Compares with the name the connection was opened under. Changing "ann" to "anna" closes it at
// once, and typing "ann" again does not reopen it; the next CheckLogin does.
void frmDLODBC::userNameEdited() {
    // Another user means another login: the next Next connects again.
    if (conn_.Connected() && Username() != connectedUser_) conn_.Close();
}

// Made means connected with catalogue and rules loaded. Failed means this attempt ended, and
// Abandoned means the user declined the prompt or OnRefusedLogin gave up, a difference RefreshData
// depends on. user and password go in as the login to try and come out as the last one tried.
frmDLODBC::Login frmDLODBC::CheckLogin(std::string& user, std::string& password) {
    conn_.setSettings(odbcdl::Settings{DSN, DatabaseName, DebugMode});
    for (;;) {
        odbcdl::Failure failure;
        // An open connection skips the login but still reloads the catalogue and the rules below.
        if (!conn_.Connected() && !conn_.Open(user, password, failure)) {
            // Only a refused login goes on to the choices below; other failures are shown and end
            // the attempt.
            if (!failure.loginRefused) {
                dlwizard::Warn(failure.message, failure.title);
                return Login::Failed;
            }
            // Carries both the login just tried and the one in the form, so that the choice can
            // depend on whether they differ. During a refresh the tried login comes from the
            // profile's source.
            odbcdl::LoginInputs in;
            in.wizardVisible = isVisible();
            in.user = user;
            in.password = password;
            in.formUser = Username();
            in.formPassword = Password();
            in.dsn = DSN;
            in.database = DatabaseName;
            in.refreshAsks = refreshAsks_;
            switch (odbcdl::OnRefusedLogin(in)) {
            case odbcdl::RefusedLogin::FocusUser:
                ui::prompts().Beep();
                txtUserName->setFocus();
                return Login::Failed;
            case odbcdl::RefusedLogin::FocusPassword:
                ui::prompts().Beep();
                txtPassword->setFocus();
                return Login::Failed;
            case odbcdl::RefusedLogin::ShowOptions: ShowOptions(); return Login::Failed;
            case odbcdl::RefusedLogin::SayInvalid: dlwizard::Warn(failure.message, "Error"); return Login::Failed;
            // The continue starts the outer loop again, where a break would only leave the switch.
            // After this assignment the tried password equals the form's, so a second refusal can
            // be told from the first.
            case odbcdl::RefusedLogin::RetryWithFormPassword: password = Password(); continue;
            case odbcdl::RefusedLogin::AskLogin:
                // Counted over a whole refresh, not per profile: RefreshData sets it to zero once
                // before its loop.
                ++refreshAsks_;
                if (ui::prompts().MsgBox(failure.message, ui::mb::OKCancel | ui::mb::Exclamation, "Error") ==
                    ui::mb::Cancel)
                    return Login::Abandoned;
                if (!frmLogin::Ask(WizardName(), user, password)) return Login::Abandoned;
                // Trimmed before the retry, so that the login tried is the same one the form then
                // shows.
                user = vbstr::Trim(user);
                password = vbstr::Trim(password);
                txtUserName->setText(QString::fromStdString(user));
                txtPassword->setText(QString::fromStdString(password));
                continue;
            case odbcdl::RefusedLogin::GiveUp: return Login::Abandoned;
            }
        }
        // Remembered for userNameEdited, which closes the connection when the form's name no
        // longer matches.
        connectedUser_ = user;
        if (!conn_.LoadFieldCatalogue(failure)) {
            dlwizard::Warn(failure.message, failure.title);
            return Login::Failed;
        }
        if (!LoadRules()) return Login::Failed;
        // Marked last, after the catalogue and the rules have loaded. If either fails, the
        // function returns without this mark.
        conn_.setConnected();
        return Login::Made;
    }
}

// ---------------------------------------------------------------- rules panel

bool frmDLODBC::LoadRules() {
    // Rows of an earlier login are replaced by the stored rules. Edits reach the store only when
    // RequestProfiles saves them, so a new login before that drops them.
    ClearRuleRows();
    std::vector<odbcdl::clsODBCRule> read;
    std::string error;
    const bool ok = odbcdl::ReadRules(odbcdl::LoadStoredRules(), conn_.Catalogue(), SQLQueryMode, read, error);
    // Rows are added before ok is tested, so the rules that were read still show when ReadRules
    // reports an error. Position 0 means append, which keeps the stored order.
    for (const odbcdl::clsODBCRule& rule : read) AddRule(rule, 0);
    if (!ok) dlwizard::Warn(error, "Error");
    return ok;
}

void frmDLODBC::ClearRuleRows() {
    // Deleting the row widget deletes its child controls with it, so the other pointers in the row
    // are dead from here on and must go at once.
    for (RuleRow& row : rows_) delete row.picRule;
    rows_.clear();
    rules_.clear();
}

// Accepts a row's widget or one of its direct children and returns the row's present position, or
// -1 when no row holds it.
int frmDLODBC::positionOf(QObject* control) const {
    for (size_t i = 0; i < rows_.size(); ++i)
        if (control == rows_[i].picRule || control->parent() == rows_[i].picRule) return static_cast<int>(i);
    return -1;
}

void frmDLODBC::AddRule(const odbcdl::clsODBCRule& rule, int after) {
    // Zero, a negative number or one past the count means the end. With three rules, 2 inserts
    // between the second and the third, while 0 and 7 both give 3. Because 0 means append, a rule
    // cannot be put before the first one this way.
    const int at = after <= 0 || after > static_cast<int>(rules_.size()) ? static_cast<int>(rules_.size()) : after;
    RuleRow row{};
    QWidget* inner = rulesLayout_->parentWidget();
    row.picRule = new QWidget(inner);
    row.picRule->setObjectName("picRule");
    auto* h = new QHBoxLayout(row.picRule);
    h->setContentsMargins(0, 0, 0, 0);
    h->setSpacing(3);
    row.cboField = new ui::ComboBox(row.picRule);
    row.cboField->setObjectName("cboField");
    row.cboOperation = new ui::ComboBox(row.picRule);
    row.cboOperation->setObjectName("cboOperation");
    row.cboComparisonList = new ui::ComboBox(row.picRule);
    row.cboComparisonList->setObjectName("cboComparisonList");
    row.cboComparisonValue = new ui::ComboBox(row.picRule, true);
    row.cboComparisonValue->setObjectName("cboComparisonValue");
    row.txtComparisonValue = new QLineEdit(row.picRule);
    row.txtComparisonValue->setObjectName("txtComparisonValue");
    row.dtpComparisonValue = new QDateTimeEdit(row.picRule);
    row.dtpComparisonValue->setObjectName("dtpComparisonValue");
    row.dtpComparisonValue->setDisplayFormat("MMM d, yyyy hh:mm:ssAP");
    row.cmdAdd = new QPushButton("+", row.picRule);
    row.cmdAdd->setObjectName("cmdAdd");
    row.cmdAdd->setToolTip("Add New Unit");
    row.cmdRemove = new QPushButton("-", row.picRule);
    row.cmdRemove->setObjectName("cmdRemove");
    row.cmdRemove->setToolTip("Remove Selected Unit");
    keyicons::ShowPicture(*row.cmdAdd, "ADD");
    keyicons::ShowPicture(*row.cmdRemove, "REMOVE");
    for (QPushButton* b : {row.cmdAdd, row.cmdRemove}) b->setFixedSize(22, 22);
    // Fixed widths keep the rows' columns in line.
    row.cboField->setFixedWidth(115);
    row.cboOperation->setFixedWidth(140);
    h->addWidget(row.cboField);
    h->addWidget(row.cboOperation);
    // The four value controls share one place in the row. They start hidden with equal stretch,
    // and ShowComparisonValue shows at most one, which then fills the space.
    for (QWidget* w : std::initializer_list<QWidget*>{row.cboComparisonList, row.cboComparisonValue,
                                                      row.txtComparisonValue, row.dtpComparisonValue}) {
        w->setMinimumWidth(130);
        w->hide();
        h->addWidget(w, 1);
    }
    h->addWidget(row.cmdAdd);
    h->addWidget(row.cmdRemove);
    // The layout, rules_ and rows_ take the new row at the same index; the handlers and the Fill
    // methods rely on one position being valid in all three.
    rulesLayout_->insertWidget(at, row.picRule);
    rules_.insert(rules_.begin() + at, rule);
    rows_.insert(rows_.begin() + at, row);
    rules_[static_cast<size_t>(at)].ControlIndex = static_cast<int16_t>(at + 1);

    QWidget* box = row.picRule;
    // Wraps the row handlers. They capture the row's widget and not its index, because adding or
    // removing a row shifts the ones after it; the position is looked up when the event arrives.
    // Events raised while loading_ is set are dropped here.
    auto run = [this, box](const char* where, auto body) {
        return [this, box, where, body] {
            modCommand::Run(std::string("frmDLODBC.") + where, [&] {
                const int p = positionOf(box);
                if (loading_ || p < 0) return;
                body(p);
            });
        };
    };
    // The list's item data is the field's ID, while the catalogue is searched by text, hence the
    // conversion. Operations depend on the field, and the value control depends on both, so they
    // are refreshed in that order.
    connect(row.cboField, &ui::ComboBox::Click, this, run("cboField_Click", [this](int p) {
                const odbcdl::clsODBCField* entry =
                    conn_.Catalogue().Find(std::to_string(modControl::SelectedItemData(*rows_[p].cboField)));
                if (!entry) return;
                rules_[p].SetODBCField(*entry);
                FillOperationList(p);
                ShowComparisonValue(p);
            }));
    connect(row.cboOperation, &ui::ComboBox::Click, this, run("cboOperation_Click", [this](int p) {
                rules_[p].Operation = modControl::SelectedItemData(*rows_[p].cboOperation);
                ShowComparisonValue(p);
            }));
    // Stores the looked-up ID, not the name shown in the list.
    connect(row.cboComparisonList, &ui::ComboBox::Click, this, run("cboComparisonList_Click", [this](int p) {
                rules_[p].ComparisonValue = Variant(modControl::SelectedItemData(*rows_[p].cboComparisonList));
            }));
    connect(row.cboComparisonValue, &QComboBox::currentTextChanged, this,
            run("cboComparisonValue_Change", [this](int p) {
                rules_[p].ComparisonValue = Variant(vbstr::Trim(rows_[p].cboComparisonValue->Text()));
            }));
    connect(row.txtComparisonValue, &QLineEdit::textChanged, this, run("txtComparisonValue_Change", [this](int p) {
                rules_[p].ComparisonValue = Variant(vbstr::Trim(qs(rows_[p].txtComparisonValue->text())));
            }));
    // Kept as a date Variant, which ShowComparisonValue recognises with IsDate when it fills the
    // control again.
    connect(row.dtpComparisonValue, &QDateTimeEdit::dateTimeChanged, this,
            run("dtpComparisonValue_Validate", [this](int p) {
                rules_[p].ComparisonValue =
                    Variant::Date(ui::FromQDateTime(rows_[p].dtpComparisonValue->dateTime()));
            }));
    connect(row.cmdAdd, &QPushButton::clicked, this, run("cmdAdd_Click", [this](int p) {
                // The new rule starts from the first catalogue entry, which an empty catalogue
                // does not have.
                if (conn_.Catalogue().Empty()) return;
                odbcdl::clsODBCRule added;
                added.SetODBCField(conn_.Catalogue().Entries().front());
                added.SQLQueryMode = SQLQueryMode;
                // p + 1 places the new row right below the clicked one. The focus line must index
                // rows_ afresh, since the insertion may have moved its elements.
                AddRule(added, p + 1);
                rows_[static_cast<size_t>(p + 1)].cboField->setFocus();
            }));
    connect(row.cmdRemove, &QPushButton::clicked, this, run("cmdRemove_Click", [this](int p) {
                RemoveRule(p);
                // Focus goes to the row that moved up into the gap, or to the last row. Removing
                // position 2 of three leaves two rows, and min(2, 1) selects position 1.
                if (!rows_.empty())
                    rows_[std::min(static_cast<size_t>(p), rows_.size() - 1)].cboField->setFocus();
            }));

    ArrangeRules();
    // The old flag is restored instead of being cleared, so a caller that is itself loading stays
    // muted. While it is set, ShowComparisonValue treats the call as a load and looks for the
    // rule's stored value instead of starting over.
    const bool was = loading_;
    loading_ = true;
    FillFieldList(at);
    FillOperationList(at);
    ShowComparisonValue(at);
    loading_ = was;
}

void frmDLODBC::RemoveRule(int position) {
    // Positions out of range are ignored. Widget, row and rule go together, and the remaining rows
    // are then renumbered.
    if (position < 0 || position >= static_cast<int>(rows_.size())) return;
    delete rows_[static_cast<size_t>(position)].picRule;
    rows_.erase(rows_.begin() + position);
    rules_.erase(rules_.begin() + position);
    ArrangeRules();
}

void frmDLODBC::ArrangeRules() {
    for (size_t i = 0; i < rows_.size(); ++i) {
        // ControlIndex counts from 1, one more than the vector position. The last remaining row
        // cannot be removed, so there is still a row whose + button can add others.
        rules_[i].ControlIndex = static_cast<int16_t>(i + 1);
        rows_[i].cmdRemove->setEnabled(rows_.size() > 1);
    }
}

void frmDLODBC::FillFieldList(int p) {
    RuleRow& row = rows_[static_cast<size_t>(p)];
    try {
        row.cboField->Clear();
        for (const odbcdl::clsODBCField& f : conn_.Catalogue().Entries()) {
            // Fields that are not searchable are left out, so list positions differ from catalogue
            // positions and the ID in the item data is the link.
            if (!f.IsSearchable) continue;
            row.cboField->AddItem(f.Name);
            row.cboField->setItemData(row.cboField->NewIndex(), f.ID);
        }
        const auto& field = rules_[static_cast<size_t>(p)].ODBCField();
        // A rule without a field leaves the list with no selection.
        row.cboField->setListIndex(field ? modControl::FindItemData(*row.cboField, field->ID) : -1);
    } catch (const RuntimeError& e) {
        dlwizard::Warn(e.Description(), "Error");
    }
}

void frmDLODBC::FillOperationList(int p) {
    RuleRow& row = rows_[static_cast<size_t>(p)];
    odbcdl::clsODBCRule& rule = rules_[static_cast<size_t>(p)];
    // Filling and selecting would otherwise fire the operation handler, which calls
    // ShowComparisonValue; callers do that themselves once the list is ready.
    const bool was = loading_;
    loading_ = true;
    row.cboOperation->Clear();
    if (rule.ODBCField())
        for (const auto& [phrase, code] : odbcdl::OperationsFor(*rule.ODBCField())) {
            row.cboOperation->AddItem(phrase);
            row.cboOperation->setItemData(row.cboOperation->NewIndex(), code);
        }
    const int found = modControl::FindItemData(*row.cboOperation, rule.Operation);
    // Keeps the rule's operation if the new field offers it, else takes the first one. The choice
    // is written back to the rule, so that a code the field does not offer cannot linger in it.
    row.cboOperation->setListIndex(found >= 0 ? found : (row.cboOperation->ListCount() > 0 ? 0 : -1));
    rule.Operation = modControl::SelectedItemData(*row.cboOperation);
    loading_ = was;
}

void frmDLODBC::ShowComparisonValue(int p) {
    RuleRow& row = rows_[static_cast<size_t>(p)];
    odbcdl::clsODBCRule& rule = rules_[static_cast<size_t>(p)];
    // Must be read before loading_ is set below: a clear flag means that a user's change led here,
    // a set one that a row is being filled.
    const bool byUser = !loading_;
    const bool was = loading_;
    loading_ = true;
    // A destructor restores the flag because the function also leaves through early returns.
    struct Done {
        bool& flag;
        bool was;
        ~Done() { flag = was; }
    } done{loading_, was};
    row.cboComparisonList->hide();
    row.cboComparisonValue->hide();
    row.txtComparisonValue->hide();
    row.dtpComparisonValue->hide();
    if (rule.Operation == OpIsMissing) {
        rule.ComparisonValue = Variant(std::string());
        return;
    }
    if (!rule.ODBCField()) return;
    const odbcdl::clsODBCField& field = *rule.ODBCField();
    try {
        row.cboComparisonList->Clear();
        row.cboComparisonValue->Clear();
        // The choices come from the database each time the field or the operation changes, so this
        // needs an open connection.
        if (field.IsLookup) {
            for (dao::Recordset rs = conn_.OpenQuery("SELECT * FROM " + conn_.QuotedTable(field.LookupTable));
                 !rs.IsEOF(); rs.MoveNext()) {
                // An entry needs both a name to show and an ID to compare with, so rows lacking
                // either are skipped.
                if (rs.Field("Name").IsNull() || rs.Field("ID").IsNull()) continue;
                row.cboComparisonList->AddItem(rs.Field("Name").ToString());
                row.cboComparisonList->setItemData(row.cboComparisonList->NewIndex(), rs.Field("ID").ToInt32());
            }
        } else if (field.ShowUnique) {
            // GROUP BY lists each distinct value once; the null group is left out.
            for (dao::Recordset rs =
                     conn_.OpenQuery("SELECT " + field.Column + " FROM Customers GROUP BY " + field.Column);
                 !rs.IsEOF(); rs.MoveNext())
                if (!rs.Field(0).IsNull()) row.cboComparisonValue->AddItem(rs.Field(0).ToString());
        }
        switch (odbcdl::KindOf(field)) {
        case odbcdl::FieldKind::Lookup: {
            // The rule's own value when the list has it, else the first entry.
            int at = -1;
            // After a user's change the old value is not searched for, since it may be an ID from
            // another field's lookup table, and the first entry is taken.
            if (!byUser && !rule.ComparisonValue.IsNull() && rule.ComparisonValue.IsNumeric())
                at = modControl::FindItemData(*row.cboComparisonList, rule.ComparisonValue.ToInt32());
            if (at < 0 && row.cboComparisonList->ListCount() > 0) at = 0;
            row.cboComparisonList->setListIndex(at);
            // The rule takes over the shown ID after a user's change or when the first entry is
            // selected. A stored value found further down is already right and stays untouched.
            if (at >= 0 && (byUser || at == 0))
                rule.ComparisonValue = Variant(row.cboComparisonList->ItemData(at));
            row.cboComparisonList->show();
            break;
        }
        case odbcdl::FieldKind::Boolean: break;
        case odbcdl::FieldKind::Date: {
            double d = modDate::Today();
            if (rule.ComparisonValue.IsDate()) d = rule.ComparisonValue.ToDate();
            row.dtpComparisonValue->setDateTime(ui::ToQDateTime(d));
            row.dtpComparisonValue->show();
            break;
        }
        default: {
            // A null value is shown as empty text. The handlers are muted here, so filling the
            // control does not write back to the rule.
            const std::string text = rule.ComparisonValue.IsNull() ? std::string() : rule.ComparisonValue.ToString();
            if (field.ShowUnique) {
                row.cboComparisonValue->setText(text);
                row.cboComparisonValue->show();
            } else {
                row.txtComparisonValue->setText(QString::fromStdString(vbstr::Trim(text)));
                row.txtComparisonValue->show();
            }
            break;
        }
        }
    } catch (const RuntimeError& e) {
        dlwizard::Warn(e.Description(), "Error");
    }
}

// ---------------------------------------------------------------- customers and channels

bool frmDLODBC::SelectCustomers() {
    // Counts first and fetches channels only when the count brings no message, so a filter that
    // cannot be used stops before the longer query.
    PointerScope scope(this, lblStatus, "Selecting customers...");
    try {
        const odbcdl::CustomerCounts counts = odbcdl::CountCustomers(conn_, rules_, Selection());
        if (counts.total > 0) lblNumrecs[0]->setText(QString::number(counts.total));
        if (!counts.message.empty()) {
            dlwizard::Warn(counts.message);
            return false;
        }
        lblNumrecs[1]->setText(QString::fromStdString(odbcdl::MatchingText(counts.matching, Selection())));
        // BuildChannelList has shown its own message when it fails, so none is added here.
        if (!BuildChannelList(counts.matching)) return false;
        // Customers can match the rules without having a channel to offer, which needs its own
        // message.
        if (channels_.empty()) {
            dlwizard::Warn(std::to_string(counts.matching) +
                           " records meet the criteria, but none of them have valid data.");
            return false;
        }
        return true;
    } catch (const RuntimeError& e) {
        dlwizard::Warn(e.Description(), "Error");
        return false;
    }
}

bool frmDLODBC::BuildChannelList(int64_t) {
    PointerScope scope(this, lblStatus, "Downloading customer info...");
    channels_.clear();
    try {
        // The customers are picked anew from the rules and limits rather than taken from the
        // count. RefreshData later logs in with the name and password it finds on each source.
        const std::vector<int32_t> customers = odbcdl::TakeCustomers(conn_, rules_, Selection(), random_);
        odbcdl::GatherChannels(conn_, customers, Username(), Password(),
                               fraDownloadDates->chkIsRefreshable->isChecked(), channels_);
    } catch (const RuntimeError& e) {
        // The channels gathered so far stay; the tree is not rebuilt.
        dlwizard::Warn(e.Description(), "Error");
        return false;
    }
    BuildProfileTree();
    return true;
}

// Builds a two-level tree from channels_. For channel 7 of customer 12 with enduse 3, grouping by
// customer puts CHANNEL7 with the enduse's name under CUSTOMER12; grouping by enduse puts it with
// the customer's name under ENDUSE3. CheckTreeSelection rebuilds the CHANNEL keys, so both must
// use the same form.
void frmDLODBC::BuildProfileTree() {
    PointerScope scope(this, lblStatus, "Building channel view...");
    tvwProfiles->Clear();
    const bool byEnduse = GroupMethod() == 1;
    for (const auto& c : channels_) {
        const std::string group =
            byEnduse ? "ENDUSE" + std::to_string(c->EnduseID) : "CUSTOMER" + std::to_string(c->CustomerID);
        if (!tvwProfiles->Exists(group))
            tvwProfiles->AddNode(group, byEnduse ? c->EnduseName : c->CustomerName, "",
                                 byEnduse ? "CHANNEL" : "CUSTOMER");
        const std::string key = "CHANNEL" + std::to_string(c->ChannelID);
        // A channel that occurs twice gets one node, though channels_ keeps both entries.
        if (tvwProfiles->Exists(key)) continue;
        tvwProfiles->AddNode(key, byEnduse ? c->CustomerName : c->EnduseName, group, byEnduse ? "CUSTOMER" : "CHANNEL");
    }
    lblNumrecs[2]->setText(QString::number(SelectedChannelCount()));
}

void frmDLODBC::nodeChecked(const std::string& key) {
    // The branch is updated before the count, so that the label includes the nodes changed along
    // with this one.
    dlwizard::CheckBranch(tvwProfiles, key);
    lblNumrecs[2]->setText(QString::number(SelectedChannelCount()));
}

// Counts ticked nodes without children, as groups are not channels: a ticked customer with three
// ticked channels gives 3.
int frmDLODBC::SelectedChannelCount() const {
    int n = 0;
    for (const std::string& key : tvwProfiles->Keys())
        if (tvwProfiles->Checked(key) && tvwProfiles->Children(key).empty()) ++n;
    return n;
}

bool frmDLODBC::CheckTreeSelection() {
    if (SelectedChannelCount() == 0) {
        dlwizard::Warn("Select at least one profile that you would like to download.");
        return false;
    }
    // Removes the channels of unticked leaves, so that RequestProfiles can simply walk what is
    // left in channels_. The tree itself keeps its nodes.
    for (const std::string& key : tvwProfiles->Keys()) {
        if (tvwProfiles->Checked(key) || !tvwProfiles->Children(key).empty()) continue;
        // An entry removed by an earlier pass is simply absent.
        std::erase_if(channels_, [&](const auto& c) { return "CHANNEL" + std::to_string(c->ChannelID) == key; });
    }
    return !channels_.empty();
}

double frmDLODBC::StartDate() const { return fraDownloadDates->StartDate(); }

// 0 stands for an open end, used when the entire range is chosen; RefreshData passes the same
// value.
double frmDLODBC::EndDate() const {
    return fraDownloadDates->DateRangeMethod() == dlrange::method::Entire ? 0 : fraDownloadDates->EndDate();
}

bool frmDLODBC::CheckDates() { return dlwizard::CheckRange({StartDate(), EndDate()}); }

// ---------------------------------------------------------------- download and refresh

void frmDLODBC::RunDownload() { RequestProfiles(); }

bool frmDLODBC::RequestProfiles() {
    modMain::ProgressScope progress(this);
    // Emptied first, so that a second run does not add to the profiles of an earlier one.
    Results() = ProfileSet();
    // One object serves the whole run and gathers the error text of its requests, which is read
    // once after the loop.
    odbcdl::ProfileRequests requests(conn_, requestSettings());
    const size_t n = channels_.size();
    // The stop request is tested between channels, so a request under way is finished first.
    for (size_t i = 0; i < n && !StopRequested(); ++i) {
        modMain::ProgressText("Downloading " + std::to_string(i + 1) + " of " + std::to_string(n));
        // Progress is the share of channels begun: the second of four shows 50.
        modMain::ProgressValue(static_cast<float>(i + 1) / static_cast<float>(n) * 100.0f);
        auto profile = std::make_shared<clsLoadshape>();
        modCommand::Run("frmDLODBC.RequestProfiles", [&] {
            profile->Source(channels_[i]);
            double start = StartDate(), end = EndDate();
            // A profile joins the results only when its request succeeds.
            if (requests.RequestData(*profile, start, end)) Results().Add(profile);
        });
    }
    // Appended, since earlier runs or refreshes of this form may have left text to be shown at
    // unload.
    errorText_ += requests.ErrorText();
    // A write the store cannot take is told by the store itself.
    (void)odbcdl::SaveRules(rules_);
    modMain::ProgressValue(0);
    return Results().Count() > 0;
}

// The two dates are ignored, because each profile continues from its own last sample. Profiles
// from other kinds of source are passed over.
void frmDLODBC::RefreshData(const ProfileSet& Loadshapes, double, double) {
    refreshResult_ = false;
    refreshAsks_ = 0;
    odbcdl::ProfileRequests requests(conn_, requestSettings());
    // The set may change while a request or prompt turns the event loop: walk a copy.
    const ProfileSet held = Loadshapes;
    std::vector<std::string> withoutLogin;
    for (const clsLoadshapeRef& p : held) {
        // Tested against the live set, so a profile taken out during an earlier request is not
        // refreshed.
        if (!Loadshapes.Contains(p.get())) continue;
        auto s = std::dynamic_pointer_cast<clsSourceODBC>(p->Source());
        if (!s) continue;
        modCommand::Run("frmDLODBC.RefreshData", [&] {
            // Copies are tried first, so a login that fails leaves the source's own name and
            // password as they were.
            std::string user = s->Username, password = s->Password;
            if (const Login login = CheckLogin(user, password); login != Login::Made) {
                // Past the third refusal the later profiles go unasked: say which.
                if (login == Login::Abandoned) withoutLogin.push_back(p->Title1 + " (" + p->Title2 + ")");
                return;
            }
            // The answer serves the rest of the session, never the store.
            s->Username = user;
            s->Password = password;
            // A profile whose channel no longer matches is left as it is and counts as not
            // refreshed.
            if (!requests.ChannelUnchanged(*p)) {
                refreshResult_ = false;
                return;
            }
            // Starts at the sample after the last one held: a profile with 96 points asks from
            // SampleTime(97). The end is left open.
            double start = p->SampleTime(p->NumPoints() + 1), end = 0;
            // Overwritten for each profile, so it tells the outcome of the latest one and not a
            // total.
            refreshResult_ = requests.RequestData(*p, start, end);
        });
    }
    errorText_ += requests.ErrorText();
    // The profiles passed over for want of a login are named in one message after the loop, and
    // they turn the result to false even if a later request succeeded.
    if (!withoutLogin.empty()) {
        refreshResult_ = false;
        modCommand::Run("frmDLODBC.RefreshData", [&] { dlwizard::Warn(odbcdl::NotRefreshedText(withoutLogin), "Error"); });
    }
}
