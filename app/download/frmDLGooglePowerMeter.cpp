/*
 * Gathers a key text and a date range over two wizard pages, then answers both a download and a
 * refresh with a fixed message box in place of readings. Loading and unloading go through the same
 * settings table, which carries the date choices but not the key. Both fetch paths end in
 * RequestReadings, whose false result keeps the new profile out of Results.
 */
#include "app/download/frmDLGooglePowerMeter.h"

#include <QCheckBox>
#include <QEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QVBoxLayout>

#include "app/core/modCommand.h"
#include "app/core/modDate.h"
#include "app/core/modRegistry.h"
#include "app/document/modMain.h"
#include "app/download/DateRange.h"
#include "app/download/DownloadIcons.h"
#include "app/model/clsLoadshape.h"
#include "app/model/clsSourceGooglePowerMeter.h"
#include "platform/ui/Prompts.h"

namespace {
constexpr const char* PowerMeterSection = "PowerMeterSettings";
constexpr const char* DefaultKeyText =
    "Paste the key information for your Google PowerMeter account here. It should start with something "
    "like:'hash=....'";

// Strips the space character only, so tabs count as text. "  a b " has its first non-space at 2
// and its last at 4, giving substr(2, 3), "a b". Blank input returns early, because npos as a
// start would make substr throw.
std::string trimSpaces(const std::string& s) {
    const size_t a = s.find_first_not_of(' ');
    if (a == std::string::npos) return {};
    return s.substr(a, s.find_last_not_of(' ') - a + 1);
}
}  // namespace

frmDLGooglePowerMeter::frmDLGooglePowerMeter()
    : DLWizard("frmDLGooglePowerMeter", "Google PowerMeter", "clsSourceGooglePowerMeter", "Download Wizard") {
    setWindowIcon(dlicons::Badge("G", QColor(66, 133, 244), 32));
    lblStatus->setVisible(false);

    auto* keyPage = new QWidget(this);
    auto* k = new QVBoxLayout(keyPage);
    auto* keyLabel = new QLabel("Google PowerMeter Key:", keyPage);
    txtPowerMeterAuthInfo = new QPlainTextEdit(keyPage);
    txtPowerMeterAuthInfo->setObjectName("txtPowerMeterAuthInfo");
    SelectAllOnFocus(txtPowerMeterAuthInfo);
    cmdTestPowerMeter = new QPushButton("Test...", keyPage);
    cmdTestPowerMeter->setObjectName("cmdTestPowerMeter");
    cmdTestPowerMeter->setEnabled(false);
    connect(cmdTestPowerMeter, &QPushButton::clicked, this, [] {
        modCommand::Run("frmDLGooglePowerMeter.cmdTestPowerMeter_Click",
                        [] { ui::prompts().MsgBox("Test succeeded!"); });
    });
    txtVariableName = new QLineEdit(keyPage);
    txtVariableName->setObjectName("txtVariableName");
    // Hidden and left out of the layout below; keyPage, as its parent, still owns and frees it.
    txtVariableName->setVisible(false);
    auto* help = new QLabel(
        "The authorization key (the activation information) is found on the Google PowerMeter settings page, "
        "under its Devices tab, while you are logged in to your account.",
        keyPage);
    help->setWordWrap(true);
    k->addWidget(keyLabel);
    k->addWidget(txtPowerMeterAuthInfo, 1);
    k->addWidget(cmdTestPowerMeter, 0, Qt::AlignRight);
    k->addWidget(help);
    AddPage(keyPage);

    auto* datePage = new QWidget(this);
    auto* d = new QVBoxLayout(datePage);
    auto* heading = new QLabel(
        "Data is typically posted 3 to 4 days behind real time. To refresh the data later, be sure the \"Keep the "
        "data live\" option is checked.",
        datePage);
    heading->setWordWrap(true);
    fraDownloadDates = new DateRangeFrame("Download the entire dataset for the selected meter.",
                                          DateRangeFrame::LiveRule::EndIsToday, datePage);
    d->addWidget(heading);
    d->addWidget(fraDownloadDates, 1);
    AddPage(datePage);
    // Called from a constructor, the virtual PageList resolves to this class's own list. Its
    // numbers follow the order of the AddPage calls, and StepValid relies on them.
    SetPages(PageList());
}

std::string frmDLGooglePowerMeter::PowerMeterAuthInfo() const {
    return trimSpaces(txtPowerMeterAuthInfo->toPlainText().toStdString());
}

void frmDLGooglePowerMeter::setPowerMeterAuthInfo(const std::string& text) {
    txtPowerMeterAuthInfo->setPlainText(QString::fromStdString(trimSpaces(text)));
}

// The table is built afresh for each load or save. The key has no row here, which is what keeps it
// out of the stored settings.
settingstable::Table frmDLGooglePowerMeter::settings() {
    settingstable::Table t(PowerMeterSection);
    fraDownloadDates->AddSettingRows(t, dlrange::method::YearToDate, false);
    return t;
}

void frmDLGooglePowerMeter::Form_Load() {
    modCommand::Run("frmDLGooglePowerMeter.Form_Load", [this] {
        // The key is a secret: an older version stored it, this one keeps it in memory only.
        modRegistry::DeleteRegSetting("", PowerMeterSection, "PowerMeterAuthInfo");
        // The hint goes in as real text, not as a placeholder, so PowerMeterAuthInfo returns it
        // until the user replaces it.
        setPowerMeterAuthInfo(DefaultKeyText);
        settings().Load();
    });
}

// A cancelled wizard leaves the stored settings as they were.
void frmDLGooglePowerMeter::Form_Unload(bool&) {
    if (Cancelled()) return;
    try {
        settings().Save();
    } catch (...) {
        // Writing the settings is not worth a message at unload.
    }
}

// Only the date page is checked; the key page lets any text through. Every verdict but Ok returns
// false and so holds the wizard on the page.
bool frmDLGooglePowerMeter::StepValid(int page) {
    if (page != 1) return true;
    const dlrange::Range r{fraDownloadDates->StartDate(), fraDownloadDates->EndDate()};
    switch (dlrange::Check(r, modDate::Today())) {
    case dlrange::Verdict::Future: dlwizard::Warn(dlrange::FutureText); return false;
    case dlrange::Verdict::StartAfterEnd: dlwizard::Warn(dlrange::OrderText); return false;
    case dlrange::Verdict::TooLong: return false;  // refused without a word, as this wizard always did
    case dlrange::Verdict::Ok: break;
    }
    return true;
}

bool frmDLGooglePowerMeter::RequestReadings() {
    ui::prompts().MsgBox(MessageText, ui::mb::OKOnly, MessageTitle);
    return false;
}

void frmDLGooglePowerMeter::RunDownload() {
    // Lives until the function returns, so the progress display is still in place while the
    // message box is open.
    modMain::ProgressScope progress(this, "Downloading");
    auto profile = std::make_shared<clsLoadshape>();
    profile->Source(std::make_shared<clsSourceGooglePowerMeter>());
    if (RequestReadings()) Results().Add(profile);
}

void frmDLGooglePowerMeter::RefreshData(const ProfileSet& Loadshapes, double, double) {
    // The set may change while a request or prompt turns the event loop: walk a copy.
    const ProfileSet held = Loadshapes;
    for (const clsLoadshapeRef& p : held) {
        // A profile taken out of the set since the copy was made is passed over; the copy is used
        // for walking only.
        if (!Loadshapes.Contains(p.get())) continue;
        // The cast gives null for a profile with another kind of source, or with none, and the
        // test below skips it.
        auto source = std::dynamic_pointer_cast<clsSourceGooglePowerMeter>(p->Source());
        if (source && source->IsRefreshable) RequestReadings();
    }
}
