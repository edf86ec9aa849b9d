/*
 * Fetches daily load profile files from a server, one file per day, and stores each day's values
 * in the profiles whose source ID matches a line's key. A three-page wizard gathers the login, the
 * ticked classes and the date range, with StepValid guarding each page. RunDownload makes an empty
 * profile for each ticked class, and RefreshData picks out existing ones; both then hand their set
 * to DayLoop, which does the fetching. DayLoop leaves its outcome in lastResult_, clearing it
 * first and setting it only on the paths that end well.
 */
#include "app/download/frmDLPGE.h"

#include <QCheckBox>
#include <QDateEdit>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QRadioButton>
#include <QVBoxLayout>
#include <cmath>

#include "app/core/modCommand.h"
#include "app/core/modDate.h"
#include "app/document/modMain.h"
#include "app/download/DailyFetch.h"
#include "app/download/DateRange.h"
#include "app/download/DailyFiles.h"
#include "app/download/DownloadIcons.h"
#include "app/download/ServiceFetch.h"
#include "app/model/clsLoadshape.h"
#include "app/model/clsSourcePGE.h"
#include "platform/oleaut/OleDate.h"
#include "platform/oleaut/RuntimeError.h"
#include "platform/oleaut/Strings.h"

namespace {

// Loading and saving both go through this one section name, so changing it would leave the values
// already stored unread.
constexpr const char* PgeSection = "PGESettings";

// The page becomes the label's Qt parent and so deletes it; the caller still has to place the
// label in a layout.
QWidget* instructions(const QString& text, const char* name, QWidget* page) {
    auto* l = new QLabel(text, page);
    l->setObjectName(name);
    l->setWordWrap(true);
    return l;
}

}  // namespace

frmDLPGE::frmDLPGE() : DLWizard("frmDLPGE", "Pacific Gas & Electric", "clsSourcePGE", "Profile Download Wizard") {
    // Set before the login page is built, because the picture there is taken from windowIcon().
    setWindowIcon(dlicons::Badge("PG", QColor(0, 80, 160), 32));

    // Login page.
    auto* login = new QWidget(this);
    auto* g = new QGridLayout(login);
    auto* picture = new QLabel(login);
    picture->setPixmap(windowIcon().pixmap(32, 32));
    picture->setToolTip("The DES Server allows the electronic exchange of information between ESP's, CTA's and PG&E.");
    auto* heading = new QLabel("DES Login", login);
    heading->setObjectName("lblMain_0");
    QFont f("Arial");
    f.setPointSizeF(14.25);
    f.setBold(true);
    heading->setFont(f);
    lblServer = new QLabel(login);
    lblServer->setObjectName("lblServer");
    optLoginType[0] = new QRadioButton("Dynamic Load Profiles", login);
    optLoginType[1] = new QRadioButton("Customer Account Login", login);
    auto* lblUserName = new QLabel("User Name", login);
    auto* lblPassword = new QLabel("Password", login);
    txtUserName = new QLineEdit(login);
    txtUserName->setObjectName("txtUserName");
    txtPassword = new QLineEdit(login);
    txtPassword->setObjectName("txtPassword");
    txtPassword->setEchoMode(QLineEdit::Password);
    for (int i = 0; i < 2; ++i) {
        optLoginType[i]->setObjectName(QString("optLoginType_%1").arg(i));
        // Connected to both buttons, but the handler reads only the second one's state, so
        // whichever signal arrives first leads to the same result. The labels are captured by
        // value since they are locals of the constructor.
        connect(optLoginType[i], &QRadioButton::toggled, this, [=, this] {
            const bool account = optLoginType[1]->isChecked();
            for (QWidget* w : std::initializer_list<QWidget*>{lblUserName, lblPassword, txtUserName, txtPassword})
                w->setEnabled(account);
        });
    }
    optLoginType[0]->setChecked(true);
    // While this button is disabled the user cannot switch to it, so the name and password boxes
    // stay disabled as well. The name box is still filled from the settings, and RunDownload still
    // passes on both texts.
    optLoginType[1]->setEnabled(false);
    for (QWidget* w : std::initializer_list<QWidget*>{lblUserName, lblPassword, txtUserName, txtPassword})
        w->setEnabled(false);
    g->addWidget(picture, 0, 0);
    g->addWidget(heading, 0, 1);
    g->addWidget(lblServer, 1, 1);
    g->addWidget(optLoginType[0], 2, 1);
    g->addWidget(optLoginType[1], 3, 1);
    g->addWidget(lblUserName, 4, 1);
    g->addWidget(txtUserName, 4, 2);
    g->addWidget(lblPassword, 5, 1);
    g->addWidget(txtPassword, 5, 2);
    g->setRowStretch(6, 1);
    AddPage(login);

    // Class page.
    auto* classes = new QWidget(this);
    auto* c = new QGridLayout(classes);
    c->addWidget(instructions("Select the type of profiles to download. Within the selected catagory, profiles are "
                              "downloaded for ALL available classes.",
                              "lblMain_1", classes),
                 0, 0, 1, 2);
    lstProfiles = new QListWidget(classes);
    lstProfiles->setObjectName("lstProfiles");
    // The item text is more than a label: CheckClasses derives the class key from it and
    // RunDownload builds the profile from it. Rewording an entry for display would therefore
    // affect both.
    for (const std::string& entry : dailyfiles::PGEClasses()) {
        auto* item = new QListWidgetItem(QString::fromStdString(entry), lstProfiles);
        item->setFlags(item->flags() | Qt::ItemIsUserCheckable);
        // Qt draws the check box only once a check state has been set, so the unchecked state is
        // given explicitly.
        item->setCheckState(Qt::Unchecked);
    }
    cmdCheckAll = new QPushButton("Check All", classes);
    cmdCheckAll->setObjectName("cmdCheckAll");
    cmdCheckNone = new QPushButton("Uncheck All", classes);
    cmdCheckNone->setObjectName("cmdCheckNone");
    connect(cmdCheckAll, &QPushButton::clicked, this, [this] { checkAll(true); });
    connect(cmdCheckNone, &QPushButton::clicked, this, [this] { checkAll(false); });
    chkApplyDLF = new QCheckBox("Apply the appropriate distribution loss factor (DLF)", classes);
    chkApplyDLF->setObjectName("chkApplyDLF");
    chkApplyDLF->setEnabled(false);  // no loss factors: every profile is distribution level
    auto* buttons = new QVBoxLayout;
    buttons->addWidget(cmdCheckAll);
    buttons->addWidget(cmdCheckNone);
    buttons->addStretch(1);
    c->addWidget(lstProfiles, 1, 0);
    c->addLayout(buttons, 1, 1);
    c->addWidget(chkApplyDLF, 2, 0, 1, 2);
    AddPage(classes);

    // Date page: the four choices of the frame, without "entire".
    auto* dates = new QWidget(this);
    auto* d = new QVBoxLayout(dates);
    d->addWidget(instructions(
        "Select the date range to download. Typically data is posted 3 to 4 days behind real-time. To refresh the "
        "profiles later, tick \"Keep the data live\" below.",
        "lblMain_2", dates));
    fraDownloadDates = new DateRangeFrame("", DateRangeFrame::LiveRule::EndIsToday, dates);
    // Hidden, not removed, so the method can still arrive from the stored settings; Form_Load
    // replaces it in that case.
    fraDownloadDates->optDateRange[0]->hide();
    fraDownloadDates->setDateRangeMethod(dlrange::method::YearToDate);
    // The limit holds for dates picked by hand. The start that StartDate() works out for the
    // last-days method does not pass through these controls.
    for (QDateEdit* p : {fraDownloadDates->dtpStartDate, fraDownloadDates->dtpEndDate})
        p->setMinimumDate(QDate(1998, 4, 1));
    d->addWidget(fraDownloadDates, 1);
    AddPage(dates);
    SetPages(PageList());
}

// Builds the table afresh for each load or save, with rows that read and write the controls
// directly. Using the same rows both ways keeps the two in step. The user name is trimmed in both
// directions, and the password has no row here, so this method does not store it.
settingstable::Table frmDLPGE::settings() {
    settingstable::Table t(PgeSection);
    fraDownloadDates->AddSettingRows(t, dlrange::method::YearToDate, true);
    t.Text("Username", "", [this] { return vbstr::Trim(txtUserName->text().toStdString()); },
           [this](const std::string& v) { txtUserName->setText(QString::fromStdString(vbstr::Trim(v))); });
    return t;
}

// The check for the hidden "entire" method has to follow Load(), since loading may have just set
// it.
void frmDLPGE::Form_Load() {
    modCommand::Run("frmDLPGE.Form_Load", [this] {
        const std::string server = dailyfetch::ServerURL();
        lblServer->setText(server.empty() ? "(no server address is set)" : QString::fromStdString(server));
        settings().Load();
        // "Entire" is not a choice here: a stored 0 is the default.
        if (fraDownloadDates->DateRangeMethod() == dlrange::method::Entire)
            fraDownloadDates->setDateRangeMethod(dlrange::method::YearToDate);
    });
}

// A cancelled wizard leaves the stored settings as they were. Any exception from saving is
// swallowed so that the window can still close.
void frmDLPGE::Form_Unload(bool&) {
    if (Cancelled()) return;
    try {
        settings().Save();  // each row on its own
    } catch (...) {
        // Writing the settings back is not worth a message at unload.
    }
}

void frmDLPGE::checkAll(bool on) {
    for (int i = 0; i < lstProfiles->count(); ++i) lstProfiles->item(i)->setCheckState(on ? Qt::Checked : Qt::Unchecked);
}

// Only adds ticks: items already checked stay checked, and a key that matches no item is ignored.
void frmDLPGE::CheckClasses(const std::vector<std::string>& keys) {
    for (int i = 0; i < lstProfiles->count(); ++i) {
        const std::string key = dailyfiles::ClassKey(lstProfiles->item(i)->text().toStdString());
        for (const std::string& k : keys)
            if (k == key) lstProfiles->item(i)->setCheckState(Qt::Checked);
    }
}

int frmDLPGE::CheckedCount() const {
    int n = 0;
    for (int i = 0; i < lstProfiles->count(); ++i) n += lstProfiles->item(i)->checkState() == Qt::Checked;
    return n;
}

double frmDLPGE::StartDate() const {
    // Counts today as one of the days: with today at 45000 and 7 days asked for, the start is
    // 44994, and 44994 to 45000 is seven days.
    if (fraDownloadDates->DateRangeMethod() == dlrange::method::LastDays)
        return modDate::Today() + 1 - fraDownloadDates->DateRangeDays();
    return fraDownloadDates->StartDate();
}

double frmDLPGE::EndDate() const { return fraDownloadDates->EndDate(); }

// The case numbers follow the order in which the constructor adds the pages: login, classes,
// dates. Any other page number is refused.
bool frmDLPGE::StepValid(int page) {
    switch (page) {
    case 0:
        if (dailyfetch::ServerURL().empty()) {
            dlwizard::Warn(dlservice::NoServiceText(WizardName(), dailyfetch::Section), "Error");
            return false;
        }
        return true;
    case 1:
        if (CheckedCount() == 0) {
            dlwizard::Warn("Select at least one profile to download.");
            return false;
        }
        return true;
    case 2:
        // Equal dates pass and give a download of one day.
        if (EndDate() < StartDate()) {
            dlwizard::Warn("The end date preceeds the start date.");
            return false;
        }
        return true;
    default: return false;
    }
}

// The profiles are gathered in a local set first, so a failure while making them returns before
// the earlier results are cleared.
void frmDLPGE::RunDownload() {
    ProfileSet made;
    try {
        const double start = StartDate();
        for (int i = 0; i < lstProfiles->count(); ++i) {
            if (lstProfiles->item(i)->checkState() != Qt::Checked) continue;
            made.Add(dailyfiles::MakePGEProfile(lstProfiles->item(i)->text().toStdString(), start,
                                                vbstr::Trim(txtUserName->text().toStdString()),
                                                vbstr::Trim(txtPassword->text().toStdString()),
                                                fraDownloadDates->IsRefreshable()));
        }
    } catch (const RuntimeError& e) {
        dlwizard::Warn(e.Description(), "Error");
        return;
    }
    Results() = ProfileSet();
    // The return value is not used: after a cancel or an error, profiles that had already received
    // days are still kept by the loop below.
    DayLoop(made, StartDate(), EndDate(), true);
    // A profile that got no sample is of no use to the document.
    for (const clsLoadshapeRef& p : made)
        if (p->NumPoints() > 0) Results().Add(p);
}

// A start or end of 0 means "work it out here". With a start of 0 the set must not be empty,
// because the start is taken from its profiles. Days stored before a cancel or an error are not
// taken back. sayWhenShort governs only the messages about missing data; errors are shown
// regardless.
bool frmDLPGE::DayLoop(const ProfileSet& profiles, double start, double end, bool sayWhenShort) {
    modMain::ProgressScope progress(this);
    lastResult_ = false;
    // Checked here as well as on the login page, since a refresh does not go through the pages.
    const std::string base = dailyfetch::ServerURL();
    if (base.empty()) {
        dlwizard::Warn(dlservice::NoServiceText(WizardName(), dailyfetch::Section), "Error");
        return false;
    }
    // With profiles ending at 45010.5 and 45012 the start becomes 45011, so the one that ends
    // later is handed day 45011 and day 45012 again.
    if (start == 0) {
        // The day after the profile that ends earliest (the first of a tie).
        double earliest = 0;
        bool any = false;
        for (const clsLoadshapeRef& p : profiles) {
            const double e = p->EndDate();
            if (!any || e < earliest) earliest = e;
            any = true;
        }
        start = std::floor(earliest) + 1;
    }
    if (end == 0) end = modDate::Today();
    start = std::floor(start);
    // Both ends count: 45011 to 45013.5 gives 3 days. When the end lies before the start, as for
    // profiles that already reach today, n is 0 or less, the loop is skipped and the call succeeds
    // without a message.
    const long n = static_cast<long>(std::floor(end) - start) + 1;
    double lastReceived = 0;
    long received = 0;
    double day = start;
    try {
        for (long i = 1; i <= n; ++i) {
            modMain::ProgressText("Downloading day " + std::to_string(i) + " of " + std::to_string(n));
            modMain::ProgressValue(static_cast<float>(i) / static_cast<float>(n) * 100.0f);
            day = start + static_cast<double>(i - 1);
            dailyfetch::Fetched f;
            // Tries the path without the year folder, then the one with it. Only a Missing verdict
            // leads to the second try; success, a cancel or a failure stops at once, so Missing
            // after this loop means that both paths were missing.
            for (bool yearFolder : {false, true}) {
                f = dailyfetch::FetchDay(*this, base, dailyfiles::DayPath(dailyfiles::Kind::DLP, day, yearFolder));
                if (f.verdict != dailyfetch::Verdict::Missing) break;
            }
            if (f.verdict == dailyfetch::Verdict::Cancelled) return false;
            // Thrown to reach the single handler below, which shows the error text and returns
            // with lastResult_ still false.
            if (f.verdict == dailyfetch::Verdict::NoReply) throw RuntimeError(dailyfetch::ErrNoReply, dailyfetch::NoReplyText);
            if (f.verdict == dailyfetch::Verdict::Failed) throw RuntimeError(5, f.reason);
            if (f.verdict == dailyfetch::Verdict::Missing) {
                // Not posted yet: the range ends here as a success, so the
                // status line keeps no "Error" of the refused request.
                StateChanged(0);
                if (sayWhenShort) {
                    if (received == 0)
                        dlwizard::Warn(dailyfetch::NothingFoundText);
                    else
                        dlwizard::Warn(dailyfetch::StoppedEarlyText(lastReceived, day));
                }
                lastResult_ = true;
                return true;
            }
            const dailyfiles::Read<dailyfiles::DlpLine> r = dailyfiles::ReadDLP(f.body);
            // Lines are stored before the read's status is checked, so whatever lines came back
            // with a bad file are kept. There is no break on a match: several profiles with the
            // same ID each get the day. Profiles with another kind of source are skipped.
            for (const dailyfiles::DlpLine& line : r.lines)
                for (const clsLoadshapeRef& p : profiles) {
                    auto s = std::dynamic_pointer_cast<clsSourcePGE>(p->Source());
                    if (s && s->ID == line.key) dailyfiles::StoreDay(*p, day, line.values);
                }
            if (r.status == dailyfiles::Status::WrongFormat)
                throw RuntimeError(dailyfetch::ErrWrongFormatPGE, dailyfetch::WrongFormatText(day));
            if (r.status == dailyfiles::Status::BadValue) throw RuntimeError(13, r.detail);
            // A file of its header alone has no data for the day: on to the next.
            if (r.lines.empty()) continue;
            // Reached only for days with lines, so the message about stopping early names the last
            // day that really had data.
            lastReceived = day;
            ++received;
        }
    } catch (const RuntimeError& e) {
        modMain::ProgressText("Error!");
        dlwizard::Warn(e.Description(), "Error");
        return false;
    }
    // Covers a range whose files were all present but held no lines; the n > 0 test keeps an empty
    // range silent.
    if (sayWhenShort && n > 0 && received == 0) dlwizard::Warn(dailyfetch::NothingFoundText);
    lastResult_ = true;
    return true;
}

// The dates passed in are ignored: zeros make DayLoop run from the day after the earliest end up
// to today. Profiles from other sources, or not marked refreshable, are left untouched. If none
// remain, lastResult_ stays false and nothing is fetched.
void frmDLPGE::RefreshData(const ProfileSet& Loadshapes, double, double) {
    ProfileSet live;
    for (const clsLoadshapeRef& p : Loadshapes) {
        auto s = std::dynamic_pointer_cast<clsSourcePGE>(p->Source());
        if (s && s->IsRefreshable) live.Add(p);
    }
    lastResult_ = false;
    if (live.Empty()) return;
    DayLoop(live, 0, 0, false);
}
