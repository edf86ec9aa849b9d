/*
 * Builds and runs a two-page wizard that picks a profile type and a date range, then fetches the
 * utility's files one day at a time into Results(). Form_Load sets the transfer rate, dates and
 * type, and the setters keep the controls, the stored values and the time estimate in step.
 * StepValid checks the range and the server address before RunDownload enters DayLoop, which
 * fetches a day's text and hands it to readDay. readDay throws RuntimeError for bad content, and
 * DayLoop turns that into the Abort, Retry or Ignore question.
 */
#include "app/download/frmDLUtility.h"

#include <QCalendarWidget>
#include <QComboBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QRadioButton>
#include <QVBoxLayout>
#include <algorithm>
#include <chrono>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <unordered_set>

#include "app/core/modAppPaths.h"
#include "app/core/modCommand.h"
#include "app/core/modDate.h"
#include "app/core/modFormatting.h"
#include "app/document/modMain.h"
#include "app/download/DailyFetch.h"
#include "app/download/DownloadIcons.h"
#include "app/download/ProfileBounds.h"
#include "app/download/ServiceFetch.h"
#include "app/model/clsLoadshape.h"
#include "platform/oleaut/OleDate.h"
#include "platform/oleaut/RuntimeError.h"
#include "platform/oleaut/Strings.h"
#include "platform/ui/Prompts.h"
#include "platform/ui/QtDate.h"

namespace {

constexpr const char* DynamicText =
    "Dynamic load profiles . . . are developed when a statistically meaningful number of interval-metered sites are "
    "equipped with telemetry.  The data are then uploaded and processed on a daily basis, and load profiles "
    "developed as soon as practicable thereafter.";
constexpr const char* LossFactorText =
    "The DLF, when multiplied by a distribution level end-use meter measurement, provides an estimate of the load at "
    "the corresponding ISO/UDC interface (grid level).";

// Earliest day the calendars offer and the setters accept. DateSerial gives an OLE date, a day
// count in which 1 April 1998 is 35886.
double firstDay() { return oledate::DateSerial(1998, 4, 1); }

// The calendars work in QDate and the fields in OLE day numbers. These two convert at whole-day
// precision, which lets the setters compare a calendar's selection with a clamped date.
QDate qdate(double d) { return ui::ToQDateTime(d).date(); }
double oleOf(const QDate& d) { return oledate::DateSerial(d.year(), d.month(), d.day()); }

// A failure of one day, with the number the loop reports it by.
struct DayFailure {
    long number;
    std::string text;
};

}  // namespace

frmDLUtility::frmDLUtility(const UtilityTexts& texts)
    : DLWizard(texts.formName, texts.wizardName, texts.sourceName, "Profile Download Wizard"), texts_(texts) {
    // The icon shows the first two letters of the utility text, so SCE gives SC and SDG&E gives
    // SD. The temporary string lives until the statement ends, which keeps the c_str pointer valid
    // during the call.
    setWindowIcon(dlicons::Badge(std::string(texts.utility).substr(0, 2).c_str(), QColor(0, 110, 80), 32));

    // Profile-type page.
    auto* typePage = new QWidget(this);
    auto* t = new QVBoxLayout(typePage);
    auto* lbl0 = new QLabel("Select the type of profiles to download. Within the selected catagory, profiles are "
                            "downloaded for ALL available classes.",
                            typePage);
    lbl0->setObjectName("lblMain_0");
    lbl0->setWordWrap(true);
    auto* fra = new QGroupBox("Profiles to Download", typePage);
    fra->setObjectName("fraProfileType");
    auto* g = new QGridLayout(fra);
    const char* captions[4] = {"Static Load Profiles", "Dynamic Load Profiles", "Distribution Loss Factors",
                               "Data for Account Number:"};
    // Runs parallel to captions: option i stands for codes[i], so the two arrays must be reordered
    // together. setProfileType repeats the same order.
    const int codes[4] = {Static, Dynamic, LossFactors, Account};
    for (int i = 0; i < 4; ++i) {
        optProfileType[i] = new QRadioButton(captions[i], fra);
        optProfileType[i]->setObjectName(QString("optProfileType_%1").arg(i));
        optProfileType[i]->setEnabled(codes[i] == Dynamic || codes[i] == LossFactors);
        const int code = codes[i];
        // clicked fires for the user's click but not for setChecked, so setProfileType can tick a
        // button without coming back here. The code is captured by value because the loop's
        // variables are gone when the click arrives.
        connect(optProfileType[i], &QRadioButton::clicked, this, [this, code] {
            modCommand::Run(objectName().toStdString() + ".optProfileType_Click", [&] { setProfileType(code); });
        });
        g->addWidget(optProfileType[i], i, 0);
    }
    cboAccountNumber = new QComboBox(fra);
    cboAccountNumber->setObjectName("cboAccountNumber");
    txtUserName = new QLineEdit(fra);
    txtUserName->setObjectName("txtUserName");
    txtPassword = new QLineEdit(fra);
    txtPassword->setObjectName("txtPassword");
    txtPassword->setEchoMode(QLineEdit::Password);
    g->addWidget(cboAccountNumber, 3, 1);
    g->addWidget(new QLabel("User Name", fra), 4, 0);
    g->addWidget(txtUserName, 4, 1);
    g->addWidget(new QLabel("Password", fra), 5, 0);
    g->addWidget(txtPassword, 5, 1);
    lblDescription = new QLabel(typePage);
    lblDescription->setObjectName("lblDescription");
    lblDescription->setWordWrap(true);
    t->addWidget(lbl0);
    t->addWidget(fra);
    t->addWidget(lblDescription, 1);
    AddPage(typePage);

    // Date page.
    auto* datePage = new QWidget(this);
    auto* d = new QVBoxLayout(datePage);
    auto* lbl1 = new QLabel("Select the date range to download. You may select Today as the ending date, but typically "
                            "the data will not be available for 72 to 96 hours.",
                            datePage);
    lbl1->setObjectName("lblMain_1");
    lbl1->setWordWrap(true);
    auto* fraDates = new QGroupBox("Date Range to Download", datePage);
    fraDates->setObjectName("fraDates");
    auto* h = new QHBoxLayout(fraDates);
    for (int i = 0; i < 2; ++i) {
        mvwDateRange[i] = new QCalendarWidget(fraDates);
        mvwDateRange[i]->setObjectName(QString("mvwDateRange_%1").arg(i));
        mvwDateRange[i]->setVerticalHeaderFormat(QCalendarWidget::NoVerticalHeader);
    }
    h->addWidget(mvwDateRange[0]);
    h->addWidget(new QLabel("thru", fraDates));
    h->addWidget(mvwDateRange[1]);
    connect(mvwDateRange[0], &QCalendarWidget::selectionChanged, this,
            [this] { setStartDate(oleOf(mvwDateRange[0]->selectedDate())); });
    connect(mvwDateRange[1], &QCalendarWidget::selectionChanged, this,
            [this] { setEndDate(oleOf(mvwDateRange[1]->selectedDate())); });
    d->addWidget(lbl1);
    d->addWidget(fraDates, 1);
    AddPage(datePage);

    // The estimate below both pages.
    lblNumDays = new QLabel(this);
    lblNumDays->setObjectName("lblNumDays");
    lblDownloadTime = new QLabel(this);
    lblDownloadTime->setObjectName("lblDownloadTime");
    auto* est = new QHBoxLayout;
    est->addWidget(lblNumDays);
    est->addStretch(1);
    est->addWidget(lblDownloadTime);
    if (auto* outer = qobject_cast<QVBoxLayout*>(layout())) outer->insertLayout(1, est);
    resize(560, 360);
    SetPages(PageList());
}

frmDLSCE::frmDLSCE()
    : frmDLUtility({"frmDLSCE", "So. California Edison", "clsSourceSCE", "SCE", "SCE.log"}) {}

frmDLSDGE::frmDLSDGE()
    : frmDLUtility({"frmDLSDGE", "San Diego Gas & Electric", "clsSourceSDGE", "SDG&E", "SDGE.log"}) {}

void frmDLUtility::Form_Load() {
    modCommand::Run(objectName().toStdString() + ".Form_Load", [this] {
        // The rate comes first because the setters below end in updateEstimate, which uses it.
        rate_ = dailyfetch::TransferRate();
        const double today = modDate::Today();
        for (QCalendarWidget* c : mvwDateRange) c->setDateRange(qdate(firstDay()), qdate(today));
        setStartDate(modDate::DateAddEx("yyyy", -1, today));
        setEndDate(today);
        setProfileType(Dynamic);
        // The activity log (never switched on) would go to the per-user data folder.
        setLogFile((std::filesystem::path(modAppPaths::UserDataFolder()) / texts_.logName).string());
    });
}

void frmDLUtility::setLogFile(const std::string& path) { logFile_ = vbstr::Trim(path); }

// Size that updateEstimate hands to TimeText for a day of the given type, so switching from
// dynamic profiles to loss factors lowers it from 6825 to 1195. An unlisted code gives 0 and no
// error.
long frmDLUtility::BytesPerDay(int code) {
    switch (code) {
    case Static:
    case Dynamic:
    case Account: return 6825;
    case LossFactors: return 1195;
    default: return 0;
    }
}

// Stores the code, then brings the page into line with it: option button, account fields,
// description and estimate. It serves both the option click and Form_Load, so the button may or
// may not be ticked already.
void frmDLUtility::setProfileType(int code) {
    profileType_ = code;
    const int codes[4] = {Static, Dynamic, LossFactors, Account};
    for (int i = 0; i < 4; ++i)
        if (codes[i] == code && !optProfileType[i]->isChecked()) optProfileType[i]->setChecked(true);
    for (QWidget* w : std::initializer_list<QWidget*>{cboAccountNumber, txtUserName, txtPassword})
        w->setEnabled(code == Account);
    lblDescription->setText(code == Dynamic ? DynamicText : code == Static ? "" : LossFactorText);
    updateEstimate();
}

// Drops the time part and pulls the date into the range from firstDay to today, so 1 January 1990
// becomes 1 April 1998. The start is not compared with the end here; StepValid does that, so the
// user can pass through a reversed range while choosing.
void frmDLUtility::setStartDate(double d) {
    const double clamped = std::clamp(std::floor(d), firstDay(), modDate::Today());
    startDate_ = clamped;
    // Moving the calendar fires selectionChanged, which calls this setter again with the selected
    // date. The comparison then finds nothing to move and ends the recursion.
    if (mvwDateRange[0]->selectedDate() != qdate(clamped)) mvwDateRange[0]->setSelectedDate(qdate(clamped));
    updateEstimate();
}

void frmDLUtility::setEndDate(double d) {
    const double clamped = std::clamp(std::floor(d), firstDay(), modDate::Today());
    endDate_ = clamped;
    if (mvwDateRange[1]->selectedDate() != qdate(clamped)) mvwDateRange[1]->setSelectedDate(qdate(clamped));
    updateEstimate();
}

// Depends on both dates, the type and rate_, so code that changes one of these has to call it
// afterwards.
void frmDLUtility::updateEstimate() {
    lblNumDays->setText(QString::fromStdString(dailyfetch::DaysText(startDate_, endDate_)));
    lblDownloadTime->setText(
        QString::fromStdString(dailyfetch::TimeText(startDate_, endDate_, BytesPerDay(profileType_), rate_)));
}

// The type page is accepted as it stands, because Form_Load has already chosen a type. The date
// page checks the order of the dates, then that a server address is set, since DayLoop builds its
// requests on it. Equal dates are valid and mean one day.
bool frmDLUtility::StepValid(int page) {
    if (page == 0) return true;
    if (endDate_ < startDate_) {
        dlwizard::Warn("The ending date preceeds the starting date.");
        return false;
    }
    if (dailyfetch::ServerURL().empty()) {
        dlwizard::Warn(dlservice::NoServiceText(WizardName(), dailyfetch::Section), "Error");
        return false;
    }
    return true;
}

void frmDLUtility::RefreshData(const ProfileSet&, double, double) {}

// Does nothing unless LogActivity is on and a path is set. The file is opened for appending and
// closed again within the call, so earlier entries stay.
void frmDLUtility::log(const std::string& text) {
    if (!LogActivity || logFile_.empty()) return;
    std::ofstream out(logFile_, std::ios::app);
    out << modFormatting::FormatDateTimeText(Variant::Date(modDate::Today()), 2) << " "
        << modFormatting::FormatDateTimeText(Variant::Date(oledate::Now()), 3) << ": " << text << "\n";
}

void frmDLUtility::RunDownload() { DayLoop(); }

// Parses one day's text by the current type. Lines the parser read before a fault are stored first
// and the fault is thrown afterwards, so an ignored error can leave part of a day in the results.
// False means a well-formed dynamic file without lines, which DayLoop does not count as received.
bool frmDLUtility::readDay(const std::string& body, double day) {
    if (profileType_ == Dynamic) {
        const dailyfiles::Read<dailyfiles::DlpLine> r = dailyfiles::ReadDLP(body);
        // The day is refused whole when its new classes would pass the limit.
        std::unordered_set<std::string> fresh;
        for (const dailyfiles::DlpLine& line : r.lines)
            if (!byClass_.count(line.key)) fresh.insert(line.key);
        // With 10 profiles held and 3 new classes the check sees 13. A class on several lines
        // counts once, because fresh is a set.
        dlbounds::CheckProfileCount(day, static_cast<size_t>(Results().Count()) + fresh.size());
        for (const dailyfiles::DlpLine& line : r.lines) {
            // operator[] creates an empty reference for an unknown class, and that empty slot is
            // the sign that a profile must be made. Later lines and days find the same profile.
            clsLoadshapeRef& profile = byClass_[line.key];
            if (!profile) {
                profile = dailyfiles::MakeRateClassProfile(line.key, day, texts_.utility, texts_.sourceName);
                Results().Add(profile);
            }
            dailyfiles::StoreDay(*profile, day, line.values);
        }
        if (r.status == dailyfiles::Status::WrongFormat)
            throw RuntimeError(dailyfetch::ErrWrongFormatSCE, dailyfetch::WrongFormatText(day));
        if (r.status == dailyfiles::Status::BadValue) throw RuntimeError(13, r.detail);
        return !r.lines.empty();  // a file of its header alone: no data, no error
    }
    const dailyfiles::Read<dailyfiles::DlfLine> r = dailyfiles::ReadDLF(body);
    // A loss-factor file has no header: without a line it is no day's file.
    if (r.lines.empty() && r.status == dailyfiles::Status::Ok)
        throw RuntimeError(dailyfetch::ErrWrongFormatSCE, dailyfetch::WrongFormatText(day));
    // Columns map to results by position, so the count needed is the larger of the present count
    // and the line's columns. The check covers the whole file before the loop below stores a
    // value.
    for (const dailyfiles::DlfLine& line : r.lines)
        dlbounds::CheckProfileCount(day, std::max(static_cast<size_t>(Results().Count()), line.values.size()));
    for (const dailyfiles::DlfLine& line : r.lines) {
        // A stamp outside the file's day must not stretch a profile.
        if (!dailyfiles::HourBelongsTo(line.hour, day)) throw RuntimeError(dailyfetch::ErrWrongFormatSCE, dailyfetch::WrongFormatText(day));
        // Adds profiles until the columns are covered: with one profile held and a line of three
        // values, two are added.
        while (Results().Count() < static_cast<long>(line.values.size()))
            Results().Add(dailyfiles::MakeLossFactorProfile(line.hour, texts_.utility, texts_.sourceName));
        // Item counts from 1, so column k belongs to result k + 1. The order of the results must
        // stay as it is during a download.
        for (size_t k = 0; k < line.values.size(); ++k)
            dailyfiles::StoreHour(*Results().Item(static_cast<long>(k) + 1), line.hour, line.values[k]);
    }
    if (r.status == dailyfiles::Status::WrongFormat)
        throw RuntimeError(dailyfetch::ErrWrongFormatSCE, dailyfetch::WrongFormatText(day));
    if (r.status == dailyfiles::Status::BadValue) throw RuntimeError(13, r.detail);
    return true;
}

// Requests the days in order. A cancelled fetch, an Abort, or an error while DisplayErrors is off
// clears completed. Profiles stored up to then stay in Results(), but the transfer rate is not
// updated and the nothing-found message is held back.
void frmDLUtility::DayLoop() {
    modMain::ProgressScope progress(this);
    byClass_.clear();
    // Profiles already in Results() are entered by class, so a repeated run adds to them instead
    // of making a second profile for a class.
    for (const clsLoadshapeRef& p : Results()) byClass_[p->RateClass] = p;
    const std::string base = dailyfetch::ServerURL();
    // Both ends count: 1 March to 3 March gives 2 + 1 = 3 days.
    const long n = static_cast<long>(std::floor(endDate_) - std::floor(startDate_)) + 1;
    log("Downloading " + modFormatting::FormatDateTimeText(Variant::Date(startDate_), 2) + " thru " +
        modFormatting::FormatDateTimeText(Variant::Date(endDate_), 2));
    const auto began = std::chrono::steady_clock::now();
    long long characters = 0;
    long received = 0;
    const dailyfiles::Kind kind = profileType_ == LossFactors ? dailyfiles::Kind::DLF : dailyfiles::Kind::DLP;
    // Read once before the loop, so a run that passes midnight at the turn of the year treats its
    // days alike.
    const int thisYear = oledate::Year(modDate::Today());
    bool completed = true;
    for (long i = 1; i <= n; ++i) {
        modMain::ProgressText("Downloading " + std::to_string(i) + " of " + std::to_string(n));
        const double day = std::floor(startDate_) + static_cast<double>(i - 1);
        const std::string path = dailyfiles::DayPath(kind, day, oledate::Year(day) != thisYear);
        try {
            log("Downloading " + base + "/" + path);
            const dailyfetch::Fetched f = dailyfetch::FetchDay(*this, base, path);
            characters += static_cast<long long>(f.body.size());
            switch (f.verdict) {
            // This break leaves just the switch; the test of completed after it ends the loop.
            case dailyfetch::Verdict::Cancelled: completed = false; break;
            // Verdicts without text become RuntimeErrors, so the one handler below logs them and
            // asks the user, as it does for the faults readDay throws.
            case dailyfetch::Verdict::NoReply: throw RuntimeError(dailyfetch::ErrNoReply, dailyfetch::NoReplyText);
            case dailyfetch::Verdict::Missing: throw RuntimeError(dailyfetch::ErrNotFound, dailyfetch::NotFoundText(day));
            case dailyfetch::Verdict::Failed: throw RuntimeError(5, f.reason);
            case dailyfetch::Verdict::Text:
                if (readDay(f.body, day)) ++received;
                break;
            }
            if (!completed) break;
        } catch (const RuntimeError& e) {
            modMain::ProgressText("Error!");
            log("Error #" + std::to_string(e.Number()) + ": " + e.Description());
            if (!DisplayErrors) {
                completed = false;
                break;
            }
            const int answer = ui::prompts().MsgBox(e.Description(), ui::mb::AbortRetryIgnore | ui::mb::Exclamation);
            if (answer == ui::mb::Retry) {
                // The loop's ++i cancels this: at day 5, i drops to 4 and returns to 5. continue
                // also skips the progress update.
                --i;  // the same day again
                continue;
            }
            // Ignore falls through, so the day is skipped, still moves the progress on and leaves
            // completed true. An answer other than Retry or Ignore ends the run.
            if (answer != ui::mb::Ignore) {
                completed = false;
                break;
            }
        }
        modMain::ProgressValue(static_cast<float>(i) / static_cast<float>(n) * 100.0f);
    }
    if (completed) dailyfetch::StoreTransferRate(characters, std::chrono::steady_clock::now() - began);
    // received counts days with data, so this appears when a full run found none, including one
    // whose days were ignored after errors.
    if (received == 0 && completed) dlwizard::Warn(dailyfetch::NothingFoundText);
}
