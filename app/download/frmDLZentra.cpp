/*
 * Signs in to a Zentra database, lets the user name channels by a typed list or a customer tree,
 * and downloads them as load profiles. StepValid checks the pages: it signs in, loads customers,
 * or turns the choice into selected_, the sources that RequestProfiles later fetches. Database
 * calls go through db_, which CheckLogin must have connected first. Messages gathered during
 * selection and download collect in errorText_ and are shown when the form unloads. RefreshData
 * takes a separate path: it signs in with a profile's own login and requests new data into that
 * same profile.
 */
#include "app/download/frmDLZentra.h"

#include <QCheckBox>
#include <QComboBox>
#include <QFont>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QVBoxLayout>
#include <fstream>

#include "app/core/modBinary.h"
#include "app/core/modCommand.h"
#include "app/core/modDate.h"
#include "app/core/modRegistry.h"
#include "app/core/modString.h"
#include "app/document/modMain.h"
#include "app/download/DateRange.h"
#include "app/download/DownloadIcons.h"
#include "app/download/DownloadOptions.h"
#include "app/download/OdbcConnection.h"
#include "app/download/ZentraData.h"
#include "app/download/frmLogin.h"
#include "app/model/clsLoadshape.h"
#include "app/model/clsSourceZentra.h"
#include "app/chart/modChart.h"
#include "platform/oleaut/Strings.h"
#include "platform/ui/Clipboard.h"
#include "platform/ui/ImageList.h"
#include "platform/ui/ListView.h"
#include "platform/ui/Prompts.h"
#include "platform/ui/TreeView.h"

namespace {


// The pointer and status line of a long step, put back when it ends.
struct Busy {
    // repaint draws the label at once, because the blocking call that follows would keep the event
    // loop from doing so. The destructor also runs on an early return or an exception, so the
    // pointer saved here comes back on those paths too. The form must outlive this object.
    Busy(frmDLZentra* f, const char* text) : form(f), pointer(f->MousePointer()) {
        form->setMousePointer(ui::pointer::Hourglass);
        form->lblStatus->setText(text);
        form->lblStatus->repaint();
    }
    ~Busy() {
        form->lblStatus->clear();
        form->setMousePointer(pointer);
    }
    frmDLZentra* form;
    int pointer;
};

void Say(const std::string& text, int style = ui::mb::OKOnly, const std::string& title = "Error") {
    ui::prompts().MsgBox(text, style, title);
}

}  // namespace

frmDLZentra::frmDLZentra()
    : DLWizard("frmDLZentra", "Zentra", "clsSourceZentra", "Profile Download Wizard"),
      db_(std::make_unique<zentra::Database>()),
      connection_(std::make_unique<zentra::ConnectionSettings>()) {
    setWindowIcon(dlicons::Badge("Z", QColor(30, 90, 150), 32));
    resize(520, 380);

    auto* heading = new QLabel(
        "Enter the username and password you use to log in to the Zentra server. To change the server's data "
        "source or database names, press the \"Options...\" button.");
    heading->setObjectName("lblMain_0");
    heading->setWordWrap(true);
    AddLoginPage(heading, windowIcon());
    // The two members name the widgets of the base class's login page, so they can be set just
    // after AddLoginPage has made it.
    txtUserName = loginUser_;
    txtPassword = loginPassword_;

    // Frame 1: how the channels are chosen.
    auto* modePage = new QWidget(this);
    auto* modeLayout = new QVBoxLayout(modePage);
    auto* mode = new QGroupBox("Selection Mode", modePage);
    mode->setObjectName("fraSelectionMode");
    auto* ml = new QVBoxLayout(mode);
    const char* modeTexts[2] = {
        "I will supply the list of the customers, accounts or meter numbers that I am interested in downloading",
        "Show me a list of all the customers and let me select the accounts, meters and/or channels that I would "
        "like to download"};
    for (int i = 0; i < 2; ++i) {
        optSelectionMethod[i] = new QRadioButton(modeTexts[i], mode);
        optSelectionMethod[i]->setObjectName(QString("optSelectionMethod_%1").arg(i));
        ml->addWidget(optSelectionMethod[i]);
        // toggled fires for the button going off as well as for the one coming on. The test of on
        // makes a change of mode run selectionChanged once.
        connect(optSelectionMethod[i], &QRadioButton::toggled, this, [this](bool on) {
            if (on) modCommand::Run("frmDLZentra.optSelectionMethod_Click", [this] { selectionChanged(); });
        });
    }
    ml->addStretch(1);
    modeLayout->addWidget(mode);
    AddPage(modePage);

    // Frame 2: a supplied list.
    auto* listPage = new QWidget(this);
    auto* lg = new QGridLayout(listPage);
    lg->addWidget(new QLabel("List contains:", listPage), 0, 0);
    cboListType = new QComboBox(listPage);
    cboListType->setObjectName("cboListType");
    // The position of an entry is its list-type code, since ListType returns the current index.
    // Reordering the entries would change the meaning of the stored setting.
    cboListType->addItems({"Customer IDs", "Account Numbers", "Meter Numbers"});
    lg->addWidget(cboListType, 0, 1);
    txtSourceList = new QPlainTextEdit(listPage);
    txtSourceList->setObjectName("txtSourceList");
    QFont mono("Courier New");
    mono.setPointSizeF(9.75);
    txtSourceList->setFont(mono);
    txtSourceList->setLineWrapMode(QPlainTextEdit::NoWrap);
    lg->addWidget(txtSourceList, 1, 0, 3, 2);
    cmdImportList = new QPushButton("Import List...", listPage);
    cmdImportList->setObjectName("cmdImportList");
    cmdPasteList = new QPushButton("Paste List", listPage);
    cmdPasteList->setObjectName("cmdPasteList");
    cmdClearList = new QPushButton("Clear List", listPage);
    cmdClearList->setObjectName("cmdClearList");
    auto* listButtons = new QHBoxLayout;
    listButtons->addWidget(cmdImportList);
    listButtons->addWidget(cmdPasteList);
    listButtons->addWidget(cmdClearList);
    lg->addLayout(listButtons, 4, 0, 1, 2);
    auto* boxes = new QGroupBox("Desired channel(s)", listPage);
    auto* bg = new QGridLayout(boxes);
    const char* boxTexts[8] = {"1 (kWh)", "2 (kVARh)", "3 (varies)", "4 (varies)",
                               "5 (varies)", "6 (varies)", "7 (varies)", "8 (varies)"};
    for (int i = 0; i < 8; ++i) {
        chkChannel[i] = new QCheckBox(boxTexts[i], boxes);
        chkChannel[i]->setObjectName(QString("chkChannel_%1").arg(i));
        // Fills the grid by column: index 5, the box for channel 6, goes to row 1 of the second
        // column.
        bg->addWidget(chkChannel[i], i % 4, i / 4);
    }
    lg->addWidget(boxes, 0, 2, 3, 1);
    auto* account = new QGroupBox("Account Options", listPage);
    auto* al = new QVBoxLayout(account);
    chkTotalOnly = new QCheckBox("If a billing total meter exists, ignore the other meters that belong to the account.",
                                 account);
    chkTotalOnly->setObjectName("chkTotalOnly");
    al->addWidget(chkTotalOnly);
    lg->addWidget(account, 3, 2, 2, 1);
    lg->setColumnStretch(1, 1);
    AddPage(listPage);
    connect(cboListType, &QComboBox::currentIndexChanged, this, [this](int) {
        // The option chooses among the meters of an account, so it is greyed when the list names
        // the meters themselves.
        modCommand::Run("frmDLZentra.cboListType_Click",
                        [this] { chkTotalOnly->setEnabled(ListType() != zentra::listtype::MeterNumbers); });
    });
    connect(cmdPasteList, &QPushButton::clicked, this,
            [this] { modCommand::Run("frmDLZentra.cmdPasteList_Click", [this] { pasteList(); }); });
    connect(cmdClearList, &QPushButton::clicked, this,
            [this] { modCommand::Run("frmDLZentra.cmdClearList_Click", [this] { txtSourceList->clear(); }); });
    connect(cmdImportList, &QPushButton::clicked, this,
            [this] { modCommand::Run("frmDLZentra.cmdImportList_Click", [this] { importList(); }); });

    // Frame 3: the customer list and one customer's tree.
    auto* treePage = new QWidget(this);
    auto* tl = new QHBoxLayout(treePage);
    lvwCustomers = new ui::ListView(treePage);
    lvwCustomers->setObjectName("lvwCustomers");
    lvwCustomers->AddColumn("Customer Name", 2400);
    lvwCustomers->AddColumn("Customer ID", 1200);
    lvwCustomers->setSorted(true);
    imlTreeNodes = new ui::ImageList(this);
    // These keys are the image names that BuildProfileTree passes to AddNode from TreeNode::image,
    // so they must match what CustomerTree returns.
    imlTreeNodes->Add("CUSTOMER", dlicons::Badge("C", QColor(30, 90, 150)));
    imlTreeNodes->Add("ACCOUNT", dlicons::Badge("A", QColor(60, 140, 60)));
    imlTreeNodes->Add("RECORDER", dlicons::Badge("M", QColor(140, 90, 30)));
    imlTreeNodes->Add("VIRTUALRECORDER", dlicons::Badge("V", QColor(140, 90, 30)));
    imlTreeNodes->Add("CHANNEL", dlicons::Badge("#", QColor(90, 60, 140)));
    imlTreeNodes->Add("VIRTUALCHANNEL", dlicons::Badge("v", QColor(90, 60, 140)));
    tvwProfiles = new ui::TreeView(treePage);
    tvwProfiles->setObjectName("tvwProfiles");
    tvwProfiles->setImageList(imlTreeNodes);
    tvwProfiles->setCheckboxes(true);
    tl->addWidget(lvwCustomers, 1);
    tl->addWidget(tvwProfiles, 1);
    AddPage(treePage);
    connect(lvwCustomers, &ui::ListView::ItemClick, this, [this](int index) {
        modCommand::Run("frmDLZentra.lvwCustomers_ItemClick", [&] { customerClicked(index); });
    });
    connect(lvwCustomers, &ui::ListView::ColumnClick, this, [this](int column) {
        modCommand::Run("frmDLZentra.lvwCustomers_ColumnClick", [&] { columnClicked(column); });
    });
    connect(tvwProfiles, &ui::TreeView::NodeCheck, this, [this](const std::string& key) {
        modCommand::Run("frmDLZentra.tvwProfiles_NodeCheck", [&] { nodeChecked(key); });
    });

    // Frame 4: the dates.
    QVBoxLayout* dl = AddChannelDatesPage(fraDownloadDates);
    chkClipDates = new QCheckBox("Only download data between the Start and End dates of the account",
                                 fraDownloadDates->parentWidget());
    chkClipDates->setObjectName("chkClipDates");
    dl->addWidget(chkClipDates);

    cmdOptions = new QPushButton("Options...", this);
    cmdOptions->setObjectName("cmdOptions");
    // Looks for the button row among the children of Cancel's parent and puts Options at index 2.
    // Without such a row the button stays outside the layout.
    if (auto* row = cmdCancel->parentWidget()->findChild<QHBoxLayout*>()) row->insertWidget(2, cmdOptions);
    connect(cmdOptions, &QPushButton::clicked, this,
            [this] { modCommand::Run("frmDLZentra.cmdOptions_Click", [this] { ShowOptions(); }); });
    // Next and Back can change the step, so both also refresh the visibility of Options.
    for (QPushButton* b : {cmdNext, cmdBack})
        connect(b, &QPushButton::clicked, this, [this] { setStepButtons(); });

    // Ticking the option fires toggled, which runs selectionChanged and through it setStepButtons.
    // cmdOptions must therefore exist by this point.
    optSelectionMethod[0]->setChecked(true);
    setListType(zentra::listtype::MeterNumbers);
    SetPages(PageList());
}

// Defined here, where zentra::Database and zentra::ConnectionSettings are complete types, because
// destroying a unique_ptr needs the full type.
frmDLZentra::~frmDLZentra() = default;

// ---------------------------------------------------------------- settings

settingstable::Table frmDLZentra::settings() {
    // A row couples a stored name and its default with a reader and a writer, so Load and Save
    // work from the same list. The functions capture this and use the live members and controls,
    // so a table must not outlive the form.
    settingstable::Table t(zentra::Section);
    t.Text("Username", "", [this] { return Username(); },
           [this](const std::string& v) { txtUserName->setText(QString::fromStdString(vbstr::Trim(v))); });
    t.Text("DSN", "Zentrabase", [this] { return connection_->DSN; },
           [this](const std::string& v) { connection_->DSN = v; });
    t.Text("DBMain", "Zentrabase_main", [this] { return connection_->DBMain; },
           [this](const std::string& v) { connection_->DBMain = v; });
    t.Text("DBID", "Zentrabase_id", [this] { return connection_->DBID; },
           [this](const std::string& v) { connection_->DBID = v; });
    t.Bool("MissingDataAlert", true, [this] { return missingDataAlert_; }, [this](bool v) { missingDataAlert_ = v; });
    t.Int("MissingDataFlag", zentra::DefaultMissingDataFlag, INT32_MIN, INT32_MAX, [this] { return missingDataFlag_; },
          [this](int32_t v) { missingDataFlag_ = v; });
    t.Int("MissingDataPercent", 50, INT32_MIN, INT32_MAX, [this] { return missingDataPercent_; },
          [this](int32_t v) { missingDataPercent_ = v; });
    // The table lets the whole integer range through, but setSelectionMethod ignores values other
    // than 0 and 1. A stored 7 therefore leaves the current mode as it is.
    t.Int("SelectionMethod", 0, INT32_MIN, INT32_MAX, [this] { return SelectionMethod(); },
          [this](int32_t v) { setSelectionMethod(v); });
    t.Int("ListType", zentra::listtype::MeterNumbers, 0, 2, [this] { return ListType(); },
          [this](int32_t v) { setListType(v); });
    t.Bool("TotalOnly", true, [this] { return TotalOnly(); }, [this](bool v) { chkTotalOnly->setChecked(v); });
    // The date frame adds its own rows to the same table, so one Load or Save covers them too.
    fraDownloadDates->AddSettingRows(t, dlrange::method::Entire, true);
    return t;
}

void frmDLZentra::Form_Load() {
    modCommand::Run("frmDLZentra.Form_Load", [this] {
        // Older versions kept the password in the settings store.
        modRegistry::DeleteRegSetting("", zentra::Section, "Password");
        // Loading fills in the user name, which the comparison with the session's login below
        // depends on.
        settings().Load();
        // The password of this session's login, when it is the user shown.
        const zentra::SessionLogin& s = zentra::Session();
        if (!s.user.empty() && s.user == Username()) txtPassword->setText(QString::fromStdString(s.password));
    });
}

// Saves the settings, drops the password and the database, then reports the collected messages
// unless the wizard was cancelled. The save and the report swallow their exceptions, so a failure
// there does not stop the form from unloading.
void frmDLZentra::Form_Unload(bool&) {
    try {
        // The day count lasts only while the wizard is loaded: its stored value stays.
        const std::string days = modRegistry::GetRegSetting("", zentra::Section, "DateRangeDays", "");
        settings().Save();
        // An empty text means that no day count was stored before, so the entry is deleted instead
        // of being written back blank.
        if (days.empty())
            modRegistry::DeleteRegSetting("", zentra::Section, "DateRangeDays");
        else
            modRegistry::SaveRegSetting("", zentra::Section, "DateRangeDays", Variant(days));
    } catch (...) {
        // Settings that cannot be written are skipped.
    }
    txtPassword->clear();
    // Connected() tests db_ for null, so it can still be asked after this.
    db_.reset();
    if (!Cancelled() && !errorText_.empty()) {
        try {
            modChart::chartServices().InfoBox("The following errors occurred:\r\n\r\n" + errorText_, 19, "Zentra Download Errors!");
        } catch (...) {
        }
    }
}

// Fills the dialog from the current values, shows it, and copies the answers back unless it was
// cancelled. It serves the Options button and also CheckLogin, when OnRefusedLogin answers
// ShowOptions.
void frmDLZentra::ShowOptions() {
    auto* o = ui::Load<frmOptionsZentra>();
    struct Unload {
        frmOptionsZentra* o;
        // Unloads the dialog on the cancelled return and on an exception as well as at the normal
        // end.
        ~Unload() { ui::Unload(o); }
    } unload{o};
    o->setDSN(connection_->DSN);
    o->setDBMain(connection_->DBMain);
    o->setDBID(connection_->DBID);
    o->setMissingDataAlert(missingDataAlert_);
    o->setMissingDataFlag(missingDataFlag_);
    o->setMissingDataPercent(missingDataPercent_);
    o->Show(1);
    if (o->Cancelled()) return;
    connection_->DSN = o->DSN();
    connection_->DBMain = o->DBMain();
    connection_->DBID = o->DBID();
    missingDataAlert_ = o->MissingDataAlert();
    missingDataFlag_ = o->MissingDataFlag();
    missingDataPercent_ = o->MissingDataPercent();
    // Stored at once, in this order; a connected engine keeps its connection.
    const settingstable::Table t = settings();
    // row->get() reads the members assigned above. The other settings are not written here and
    // wait for Form_Unload.
    for (const char* key : {"DSN", "DBMain", "DBID", "MissingDataAlert", "MissingDataFlag", "MissingDataPercent"})
        if (const settingstable::Row* row = t.Find(key))
            modRegistry::SaveRegSetting("", zentra::Section, key, row->get());
}

// ---------------------------------------------------------------- steps

int32_t frmDLZentra::SelectionMethod() const { return optSelectionMethod[0]->isChecked() ? 0 : 1; }

// Other values are ignored, which keeps the index inside the two-element array. Ticking a button
// that was off also runs selectionChanged, so the page order follows the new mode.
void frmDLZentra::setSelectionMethod(int32_t m) {
    if (m < 0 || m > 1) return;
    optSelectionMethod[m]->setChecked(true);
}

int32_t frmDLZentra::ListType() const { return cboListType->currentIndex(); }
void frmDLZentra::setListType(int32_t t) {
    cboListType->setCurrentIndex(t);
    // currentIndexChanged does not fire when the index stays the same, so the option's state is
    // set here as well.
    chkTotalOnly->setEnabled(ListType() != zentra::listtype::MeterNumbers);
}
// The whole data set runs from each channel's first stored day to its last.
double frmDLZentra::StartDate() const {
    // 0 stands for an open start, as it does for the end in EndDate. RefreshData passes the same 0
    // for its open end.
    return fraDownloadDates->DateRangeMethod() == dlrange::method::Entire ? 0 : fraDownloadDates->StartDate();
}
double frmDLZentra::EndDate() const {
    return fraDownloadDates->DateRangeMethod() == dlrange::method::Entire ? 0 : fraDownloadDates->EndDate();
}

bool frmDLZentra::TotalOnly() const { return chkTotalOnly->isChecked(); }
// A tick on a greyed box does not count.
bool frmDLZentra::ClipDates() const { return chkClipDates->isChecked() && chkClipDates->isEnabled(); }
bool frmDLZentra::Connected() const { return db_ && db_->Connected(); }

std::vector<int> frmDLZentra::PageList() const {
    // The supplied list uses frame 2 and the tree uses frame 3, while the other frames are shared.
    // Step and frame numbers therefore differ: counted from 0, step 2 is frame 3 in tree mode, and
    // step 3 is frame 4 in both modes.
    return SelectionMethod() == 0 ? std::vector<int>{0, 1, 2, 4} : std::vector<int>{0, 1, 3, 4};
}

void frmDLZentra::selectionChanged() {
    // The step is noted before SetPages and set again after it. Both page lists begin with frames
    // 0 and 1, so on those steps the number means the same page under either list.
    const int step = CurrentStep();
    SetPages(PageList());
    SetStep(step);
    setStepButtons();
}

void frmDLZentra::setStepButtons() { cmdOptions->setVisible(CurrentStep() == 0); }

// Checks a page by its frame number, not by its step. The checks have effects: they sign in, load
// the customer list or fill selected_, so a page that is checked again repeats that work.
bool frmDLZentra::StepValid(int page) {
    switch (page) {
    case 0: {
        // Local copies, because CheckLogin changes its arguments when another login is entered at
        // the prompt.
        std::string user = Username(), password = Password();
        // Another user name is another login.
        if (Connected() && user != connectedUser_) db_ = std::make_unique<zentra::Database>();
        return CheckLogin(user, password);
    }
    // Customers are queried in tree mode alone. An error or an empty customer list makes the step
    // fail.
    case 1: return SelectionMethod() == 0 || BuildCustomerList();
    case 2: return CheckSourceList();
    case 3: return CheckTreeSelection();
    case 4: return CheckDates();
    default: return false;
    }
}

// Tries to connect until it succeeds or has a reason to stop. user and password go in and out: a
// login entered at the prompt replaces them. Success is remembered in connectedUser_, which
// StepValid compares, and in the session login, which Form_Load uses to fill in the password. A
// refusal goes to OnRefusedLogin, and of its answers RetryWithFormPassword and AskLogin lead back
// to Connect.
bool frmDLZentra::CheckLogin(std::string& user, std::string& password) {
    int asks = 0;
    for (;;) {
        const zentra::ConnectOutcome out = db_->Connect(*connection_, user, password);
        switch (out.result) {
        case zentra::ConnectResult::Connected:
            connectedUser_ = user;
            zentra::Session() = {user, password};
            return true;
        case zentra::ConnectResult::CannotConnect: Say(zentra::CannotConnectText); return false;
        case zentra::ConnectResult::TooOld: Say(zentra::TooOldText, ui::mb::OKOnly | ui::mb::Exclamation); return false;
        case zentra::ConnectResult::Failed: dlwizard::Warn(out.description, "Error"); return false;
        // The one result that leaves the switch without returning; the handling of the refusal
        // follows below.
        case zentra::ConnectResult::LoginRefused: break;
        }
        odbcdl::LoginInputs in;
        in.wizardVisible = isVisible();
        in.user = user;
        in.password = password;
        in.formUser = Username();
        in.formPassword = Password();
        in.dsn = connection_->DSN;
        // The main database's name is passed on when both names are set. If either is missing, the
        // text is empty.
        in.database = connection_->DBMain.empty() || connection_->DBID.empty() ? "" : connection_->DBMain;
        // Number of prompts already shown in this call, so OnRefusedLogin can tell a first refusal
        // from one that follows a prompt.
        in.refreshAsks = asks;
        switch (odbcdl::OnRefusedLogin(in)) {
        case odbcdl::RefusedLogin::FocusUser:
            ui::prompts().Beep();
            txtUserName->setFocus();
            return false;
        case odbcdl::RefusedLogin::FocusPassword:
            ui::prompts().Beep();
            txtPassword->setFocus();
            return false;
        // Returns false even if the options were changed; trying them takes a new call.
        case odbcdl::RefusedLogin::ShowOptions: ShowOptions(); return false;
        case odbcdl::RefusedLogin::SayInvalid: Say(zentra::InvalidLoginText); return false;
        case odbcdl::RefusedLogin::RetryWithFormPassword: password = Password(); break;
        case odbcdl::RefusedLogin::AskLogin:
            // With the user or the password blank the login was incomplete, so the prompt comes
            // without the message that it was invalid.
            if (!user.empty() && !password.empty()) Say(zentra::InvalidLoginText);
            ++asks;
            // Ask changes user and password in place and the loop tries them next. The form's
            // fields are updated too, so Username() and Password() agree with that attempt.
            // Without an answer the login fails.
            if (!frmLogin::Ask(WizardName(), user, password)) return false;
            txtUserName->setText(QString::fromStdString(vbstr::Trim(user)));
            txtPassword->setText(QString::fromStdString(vbstr::Trim(password)));
            break;
        case odbcdl::RefusedLogin::GiveUp: return false;
        }
    }
}

// Reloads the customers and empties the tree, whose customer may no longer be in the list. It
// returns false after an error and also for an empty list.
bool frmDLZentra::BuildCustomerList() {
    Busy busy(this, "Downloading customer list...");
    // Sorting is off during the fill, so the index from AddItem still names the same row when the
    // ID is written to it. The error path turns sorting on again too.
    lvwCustomers->setSorted(false);
    lvwCustomers->ClearItems();
    // Without this, a click on the customer shown before would pass for a repeat in
    // customerClicked, and the cleared tree would stay empty.
    lastItem_.clear();
    try {
        for (const auto& [id, name] : db_->Customers()) {
            const int i = lvwCustomers->AddItem(name, "CUSTOMER" + id);
            lvwCustomers->setSubItem(i, 1, id);
        }
    } catch (const RuntimeError& e) {
        dlwizard::Warn(e.Description(), "Error");
        lvwCustomers->setSorted(true);
        tvwProfiles->Clear();
        return false;
    }
    lvwCustomers->setSorted(true);
    tvwProfiles->Clear();
    return lvwCustomers->ItemCount() > 0;
}

void frmDLZentra::columnClicked(int column) {
    // Columns count from 1 and sort keys from 0, so a click on Customer ID, column 2, sorts by key
    // 1. Clicking the same column again flips the order between 0 and 1; another column starts at
    // 0.
    const int key = column - 1;
    if (lvwCustomers->SortKey() == key)
        lvwCustomers->setSortOrder(lvwCustomers->SortOrder() == 0 ? 1 : 0);
    else {
        lvwCustomers->setSortKey(key);
        lvwCustomers->setSortOrder(0);
    }
    lvwCustomers->setSorted(true);
}

void frmDLZentra::customerClicked(int index) {
    // Rows count from 1, so 0 or less names no customer.
    if (index <= 0) return;
    const std::string key = lvwCustomers->ItemKey(index);
    // A second click on the customer already shown keeps the tree with its ticks and saves a
    // query.
    if (key == lastItem_) return;
    lastItem_ = key;
    BuildProfileTree();
}

bool frmDLZentra::BuildProfileTree() {
    Busy busy(this, "Downloading customer info...");
    tvwProfiles->Clear();
    std::string failure;
    // lastItem_ is CUSTOMER plus the ID, and the prefix has 8 letters: CUSTOMER1042 gives 1042.
    // The failure text comes back beside the nodes, so the nodes that were returned are shown
    // before the warning.
    for (const zentra::TreeNode& n : db_->CustomerTree(lastItem_.substr(8), failure)) {
        tvwProfiles->AddNode(n.key, n.text, n.parent, n.image);
        // Accounts and meters open, so the channels show.
        if (!n.parent.empty()) tvwProfiles->setExpanded(n.parent, true);
    }
    if (!failure.empty()) dlwizard::Warn(failure, "Error");
    return !tvwProfiles->Keys().empty();
}

void frmDLZentra::nodeChecked(const std::string& key) {
    dlwizard::CheckBranch(tvwProfiles, key);
}

// The indexes start at 0, so ticked boxes 1 and 3 give 0 and 2. CheckSourceList hands them to
// SelectFromList in that form.
std::vector<int32_t> frmDLZentra::checkedBoxes() const {
    std::vector<int32_t> out;
    for (int32_t i = 0; i < 8; ++i)
        if (chkChannel[i]->isChecked()) out.push_back(i);
    return out;
}

// In list mode this counts the ticked channel boxes, in tree mode the ticked nodes without
// children. A ticked node of another kind with nothing below it counts as well, so
// CheckTreeSelection tests its own result again.
int frmDLZentra::SelectedChannelCount() const {
    if (SelectionMethod() == 0) return static_cast<int>(checkedBoxes().size());
    int n = 0;
    for (const std::string& k : tvwProfiles->Keys())
        if (tvwProfiles->Checked(k) && tvwProfiles->Children(k).empty()) ++n;
    return n;
}

// Turns the ticked channel nodes into sources. Clearing selected_ and errorText_ first means that
// going back and choosing again does not pile up channels or messages.
bool frmDLZentra::CheckTreeSelection() {
    selected_.clear();
    errorText_.clear();
    if (SelectedChannelCount() == 0) {
        dlwizard::Warn("Select at least one channel that you would like to download.");
        return false;
    }
    for (const std::string& key : tvwProfiles->Keys()) {
        // rfind from position 0 is a prefix test. A key beginning with VIRTUALCHANNEL fails it,
        // because CHANNEL is not at its start.
        if (!tvwProfiles->Checked(key) || key.rfind("CHANNEL", 0) != 0) continue;
        const std::vector<std::string> parts = vbstr::Split(key, "|");
        if (parts.size() != 2) continue;
        try {
            auto s = std::make_shared<clsSourceZentra>();
            // CHANNEL has 7 letters, so the key CHANNELM100|2 gives recorder M100 and channel 2.
            s->RecorderID = vbstr::Trim(parts[0].substr(7));
            s->Channel = Variant(parts[1]).ToInt32();
            selected_.push_back(s);
        } catch (const RuntimeError&) {
            // A key whose position does not read is passed over.
        }
    }
    // Ticks can sit on nodes that yield no source, so the list may be empty although the count
    // above was not 0.
    if (selected_.empty()) {
        dlwizard::Warn("Your selection does not include any channels with valid data.");
        return false;
    }
    return true;
}

// Turns the typed list into sources. SelectFromList resolves the items by list type, ticked boxes
// and the billing-total option, and gets errorText_ for its messages, which wait there until the
// form unloads.
bool frmDLZentra::CheckSourceList() {
    selected_.clear();
    errorText_.clear();
    if (SelectedChannelCount() == 0) {
        dlwizard::Warn("Select at least one channel that you would like to download.");
        return false;
    }
    const std::string text = txtSourceList->toPlainText().toStdString();
    if (text.empty()) {
        dlwizard::Warn("The list appears to be empty.");
        return false;
    }
    std::vector<std::string> items;
    for (std::string line : vbstr::Split(text, "\n")) {
        if (!line.empty() && line.back() == '\r') line.pop_back();
        // A final line break leaves an empty piece after the split; such pieces are dropped and do
        // not reach the database lookup.
        if (!line.empty()) items.push_back(vbstr::Trim(line));
    }
    Busy busy(this, "Checking list for errors...");
    for (const zentra::ChannelChoice& c :
         db_->SelectFromList(items, ListType(), TotalOnly(), checkedBoxes(), errorText_)) {
        auto s = std::make_shared<clsSourceZentra>();
        s->RecorderID = c.RecorderID;
        s->Channel = c.Channel;
        selected_.push_back(s);
    }
    if (selected_.empty()) {
        ui::prompts().MsgBox("No valid data could be found for the item(s) in your list.", ui::mb::OKOnly);
        return false;
    }
    return true;
}

void frmDLZentra::pasteList() {
    if (!ui::clipboard::HoldsText()) {
        ui::prompts().Beep();
        return;
    }
    // Replaces the present list; nothing is appended.
    txtSourceList->setPlainText(QString::fromStdString(ui::clipboard::GetText()));
}

void frmDLZentra::importList() {
    ui::FileDialogRequest r;
    r.title = "Import File";
    r.filter = "Text Files (*.txt; *.prn; *.csv)|*.txt;*.prn;*.csv";
    r.fileMustExist = true;
    const ui::FileDialogResult got = ui::prompts().FileDialog(r);
    if (got.cancelled || got.files.empty()) return;
    // Binary mode passes line ends through unchanged, so the carriage return of a CR LF file is
    // removed by hand below. getline also returns a last line that has no line break.
    std::ifstream in(got.files.front(), std::ios::binary);
    // Thrown before the list is touched, so a file that cannot be opened leaves the present
    // entries in place. The button's handler runs inside modCommand::Run, which the exception
    // reaches.
    if (!in) throw RuntimeError(53, "The file \"" + got.files.front() + "\" cannot be read.");
    // One item a line, as "Paste List" fills the list.
    std::string text, line;
    while (std::getline(in, line)) {
        if (!line.empty() && line.back() == '\r') line.pop_back();
        text += line + "\n";
    }
    txtSourceList->setPlainText(QString::fromStdString(text));
}

bool frmDLZentra::CheckDates() {
    const dlrange::Range r{StartDate(), EndDate()};
    return dlwizard::CheckRange(r);
}

// ---------------------------------------------------------------- download

void frmDLZentra::RunDownload() { RequestProfiles(); }

// Gathers the current settings at the moment of the call, so a change in the options dialog
// applies to the requests that follow it.
zentra::DownloadOptions frmDLZentra::downloadOptions() const {
    zentra::DownloadOptions o;
    o.IsRefreshable = fraDownloadDates->IsRefreshable();
    o.ClipDates = ClipDates();
    o.MissingDataFlag = missingDataFlag_;
    o.MissingDataPercent = missingDataPercent_;
    o.MissingDataAlert = missingDataAlert_;
    return o;
}

// Request for a single channel, used by RefreshData. RequestProfiles calls RequestChannels
// instead, so that the channels of one meter share the work.
bool frmDLZentra::RequestData(clsLoadshape& profile, clsSourceZentra& source, double startDate, double endDate) {
    return db_->RequestData(profile, source, startDate, endDate, downloadOptions(), errorText_);
}

// Fetches the sources in selected_ and replaces earlier results. A meter whose request throws adds
// a line to errorText_ and the loop goes on. Stop is noticed between meters, and the profiles
// finished by then are kept. True means that at least one profile arrived.
bool frmDLZentra::RequestProfiles() {
    modMain::ProgressScope progress(this);
    Results() = ProfileSet();
    const size_t n = selected_.size();
    // A meter a call, so that progress and Stop come between meters; one download for what they share.
    const zentra::Database::DownloadScope download(*db_, selected_);
    for (size_t i = 0; i < n && !StopRequested();) {
        modMain::ProgressText("Downloading " + std::to_string(i + 1) + " of " + std::to_string(n));
        // Progress counts channels, not meters: with M1, M1, M2 selected it shows 1 of 3 and then
        // 3 of 3.
        modMain::ProgressValue(static_cast<float>(i + 1) / static_cast<float>(n) * 100.0f);
        // The channels of one meter in a row are read with one walk over its days.
        size_t end = i + 1;
        while (end < n && selected_[end]->RecorderID == selected_[i]->RecorderID) ++end;
        try {
            std::vector<clsLoadshapeRef> profiles;
            std::vector<zentra::ChannelRequest> requests;
            // Covers the run from i to end - 1. With M1, M1, M2, M1 selected the runs are 0 to 1,
            // 2 and 3; the last M1 is requested separately because it is not next to the others.
            for (size_t k = i; k < end; ++k) {
                auto profile = std::make_shared<clsLoadshape>();
                profile->Source(selected_[k]);
                profiles.push_back(profile);
                // The request holds plain pointers. profiles and selected_ own the objects and
                // must keep them until RequestChannels returns.
                requests.push_back({profile.get(), selected_[k].get(), StartDate(), EndDate()});
            }
            db_->RequestChannels(requests, downloadOptions(), errorText_);
            // requests and profiles were filled side by side, so index k means the same channel in
            // both. A channel whose ok is not set is left out of the results.
            for (size_t k = 0; k < requests.size(); ++k)
                if (requests[k].ok) Results().Add(profiles[k]);
        } catch (const RuntimeError& e) {
            // When RequestChannels throws, no profile of this run has been added yet.
            errorText_ += e.Description() + "\r\n";
        }
        // Also reached after an error, so the loop moves past a failed meter and does not request
        // it again.
        i = end;
    }
    return Results().Count() > 0;
}

// Refreshes the Zentra profiles of the set and ignores the dates passed in. A profile from another
// kind of source, or one whose login fails, is skipped and the rest are still tried.
void frmDLZentra::RefreshData(const ProfileSet& Loadshapes, double, double) {
    // Ends up holding the outcome of the last request made, and stays false when none was made.
    refreshResult_ = false;
    // The set may change while a request or prompt turns the event loop: walk a copy.
    const ProfileSet held = Loadshapes;
    for (const clsLoadshapeRef& p : held) {
        // The copy keeps the profile object alive, but one taken out of the live set in the
        // meantime is not refreshed.
        if (!Loadshapes.Contains(p.get())) continue;
        auto s = std::dynamic_pointer_cast<clsSourceZentra>(p->Source());
        if (!s) continue;
        std::string user = s->Username, password = s->Password;
        // Nothing given: this session's login, so a session asks once.
        if (user.empty() && password.empty() && !Username().empty()) user = Username();
        // user and password are copies, so a login entered at the prompt is used for the
        // connection without being written into the profile's source here.
        if (!CheckLogin(user, password)) continue;
        // Starts at the profile's present end and leaves the end open with 0. The data goes into
        // the existing profile object, not a new one.
        refreshResult_ = RequestData(*p, *s, p->EndDate(), 0);
    }
}
