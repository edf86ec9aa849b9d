// The main window's status bar: its panels, the progress bar and texts, and the
// counts, title and refresh state it shows.
#include <QLabel>
#include <QMainWindow>
#include <QProgressBar>
#include <QStatusBar>

#include "app/shell/frmMDI.h"
#include "app/core/modFile.h"
#include "app/core/modFormatting.h"
#include "app/core/modString.h"
#include "app/shell/AppSettings.h"
#include "app/document/modMain.h"
#include "platform/oleaut/RuntimeError.h"
#include "platform/ui/Prompts.h"
#include "platform/ui/Twips.h"
#include "platform/ui/QtText.h"

using ui::qs;

// Creates the two faces of the bar: the labelled panels shown at first, and a plain text with a
// progress bar, both hidden until setProgressVisible swaps them in. panels_ is filled in display
// order, which panel relies on for lookup by number.
void frmMDI::buildStatusBar() {
    sbStatusBar = new QStatusBar(frame);
    sbStatusBar->setObjectName("sbStatusBar");
    sbStatusBar->setSizeGripEnabled(true);
    frame->setStatusBar(sbStatusBar);
    simpleText_ = new QLabel(sbStatusBar);
    simpleText_->setObjectName("sbSimpleText");
    sbStatusBar->addWidget(simpleText_, 1);
    simpleText_->hide();
    struct P {
        const char* key;
        const char* text;
        int stretch;
    };
    for (const P& p : {P{"MEMORY", "0 profile(s), 0 enabled, 0 visible, 0 selected", 3}, P{"TIME", "", 2},
                       P{"VALUE", "", 2}, P{"INFO", "", 3}, P{"REFRESH", "Refresh OFF", 1}}) {
        auto* l = new QLabel(p.text, sbStatusBar);
        l->setObjectName(p.key);
        l->setFrameStyle(QFrame::Panel | QFrame::Sunken);
        // The minimum width comes from a sample of long text rather than the starting text, so
        // REFRESH has room for "Auto Refresh: 60 minute(s)" from the start. The 12 added pixels
        // leave space around it.
        const char* widest = std::string(p.key) == "REFRESH"  ? "Auto Refresh: 60 minute(s)"
                             : std::string(p.key) == "MEMORY" ? "00 profile(s), 00 enabled, 00 visible, 00 selected"
                                                              : "00000";
        l->setMinimumWidth(l->fontMetrics().horizontalAdvance(widest) + 12);
        if (*p.text) l->setToolTip(p.text);
        sbStatusBar->addWidget(l, p.stretch);
        panels_.push_back(l);
    }
    prgProgressBar = new QProgressBar(sbStatusBar);
    prgProgressBar->setObjectName("prgProgressBar");
    prgProgressBar->setRange(0, 100);
    prgProgressBar->setFixedSize(ui::PixelsFromTwips(4230), ui::PixelsFromTwips(195) + 4);
    // A permanent widget sits at the right end, where Qt's temporary status messages do not cover
    // it.
    sbStatusBar->addPermanentWidget(prgProgressBar);
    prgProgressBar->hide();
}

// Tries the key as a panel name first, then as a position counted from 1: "2" gives panels_[1],
// the TIME panel. Anything else throws, so callers never receive null.
QLabel* frmMDI::panel(const std::string& key) const {
    for (QLabel* l : panels_)
        if (l->objectName().toStdString() == key) return l;
    double n = 0;
    if (ParseNumber(key, n) && n >= 1 && n <= static_cast<double>(panels_.size()))
        return panels_[static_cast<size_t>(n) - 1];
    throw RuntimeError(vberr::ElementNotFound, "Element not found");
}

std::string frmMDI::ProgressText() const { return simpleText_->text().toStdString(); }
void frmMDI::setProgressText(const std::string& text) {
    simpleText_->setText(qs(text));
    // Repaints at once instead of waiting for the event loop, so the text appears even while a
    // long operation is running.
    sbStatusBar->repaint();
}
float frmMDI::ProgressValue() const { return static_cast<float>(prgProgressBar->value()); }
void frmMDI::setProgressValue(float percent) {
    float v = percent < 0 ? 0 : percent > 100 ? 100 : percent;
    // The value is clamped first, then adding 0.5 before truncating rounds to the nearest whole
    // percent: 49.6 becomes 50.1 and shows as 50.
    prgProgressBar->setValue(static_cast<int>(v + 0.5f));
    prgProgressBar->repaint();
}
// isHidden reflects the bar's own setting, so the answer does not depend on the window being on
// screen.
bool frmMDI::ProgressVisible() const { return !prgProgressBar->isHidden(); }
// Panels and progress display are mutually exclusive: showing one side hides the other. The panels
// keep their texts while hidden.
void frmMDI::setProgressVisible(bool visible) {
    for (QLabel* l : panels_) l->setVisible(!visible);
    simpleText_->setVisible(visible);
    prgProgressBar->setVisible(visible);
    sbStatusBar->repaint();
}
std::string frmMDI::StatusText(const std::string& key) const { return panel(key)->text().toStdString(); }
void frmMDI::setStatusText(const std::string& key, const std::string& text) { panel(key)->setText(qs(text)); }
bool frmMDI::StatusPanelEnabled(const std::string& key) const { return panel(key)->isEnabled(); }

void frmMDI::UpdateStatusCounts() {
    QLabel* memory = panel("MEMORY");
    const long n = modMain::Document().Profiles.Count();
    // With no profiles the panel is greyed and the enabled, visible and selected counts are not
    // worked out. The next call that finds profiles enables it again.
    if (n == 0) {
        memory->setText("No Data Loaded");
        memory->setEnabled(false);
        return;
    }
    auto count = [](long v) { return modFormatting::FormatNumberText(Variant(static_cast<int32_t>(v)), 0); };
    memory->setEnabled(true);
    memory->setText(qs(count(n) + " profile(s), " + count(modMain::EnabledProfiles().Count()) + " enabled, " +
                       count(modMain::VisibleProfiles().Count()) + " visible, " +
                       count(modMain::SelectedProfiles().Count()) + " selected"));
}

// The folder is stripped first, so only the file name is shortened to fit 75.
void frmMDI::UpdateWindowTitle() {
    setCaption(ui::applicationTitle() + " - " +
               modFile::CompactPath(modFile::GetFileName(modMain::Document().CurrentFile), 75));
}

void frmMDI::UpdateRefreshStatus() {
    QLabel* p = panel("REFRESH");
    if (modMain::Document().AutoRefresh) {
        // Shows the minutes left, not the interval: an interval of 5 with a count of 2 reads "Auto
        // Refresh: 3 minute(s)". The text changes only when this method is called, so call it
        // after either number or AutoRefresh changes.
        p->setText(qs("Auto Refresh: " + std::to_string(appSettings().AutoRefreshInterval - refreshMinuteCount_) +
                      " minute(s)"));
        p->setEnabled(true);
    } else {
        p->setText("Auto Refresh: OFF");
        p->setEnabled(false);
    }
}
