#pragma once
// The frame the web download wizards share: the DownloadWizard members, the
// page list with "< Back", "Next >"/"Download" and "Cancel", the step caption,
// the status line fed by the transfer states, and the date-range page.
#include <QGroupBox>
#include <functional>
#include <string>
#include <vector>

#include "app/core/SettingsTable.h"
#include "app/document/Protocols.h"
#include "platform/ui/Forms.h"

class QCheckBox;
class QIcon;
class QDateEdit;
class QHBoxLayout;
class QLabel;
class QLineEdit;
class QPushButton;
class QRadioButton;
class QSpinBox;
class QStackedWidget;
class QVBoxLayout;

namespace ui {
class ImageList;
class TreeView;
}  // namespace ui

// The date-range frame: five choices, the day count, the two pickers and the
// "live" check box.
class DateRangeFrame : public QGroupBox {
    Q_OBJECT
public:
    // When the "live" check box is enabled.
    enum class LiveRule { AnyButDates, EndIsToday };
    // firstCaption: the text of choice 0.
    DateRangeFrame(const std::string& firstCaption, LiveRule rule, QWidget* parent);

    QRadioButton* optDateRange[5];
    QSpinBox* updnDateRangeDays;
    QDateEdit* dtpStartDate;
    QDateEdit* dtpEndDate;
    QCheckBox* chkIsRefreshable;

    int32_t DateRangeDays() const;
    void setDateRangeDays(int32_t days);  // clamped to 1..365
    // 0 when no choice is set.
    int32_t DateRangeMethod() const;
    // Clamped to 0..4, or, with clamp false, a value outside 0..4 selects nothing new.
    void setDateRangeMethod(int32_t m, bool clamp = true);
    double StartDate() const;
    double EndDate() const;
    double PickerStart() const;
    double PickerEnd() const;
    void setPickerStart(double d);
    void setPickerEnd(double d);
    // Checked and enabled.
    bool IsRefreshable() const;
    void setIsRefreshable(bool on);
    // The date-range rows of a settings table (DateRangeDays, DateRangeMethod,
    // StartDate, EndDate, IsRefreshable); dates are stored as ISO text.
    void AddSettingRows(settingstable::Table& t, int32_t defaultMethod, bool clampMethod);

private:
    void applyEnabling();
    LiveRule rule_;
};

class DLWizard : public ui::Form, public DownloadWizard {
    Q_OBJECT
public:
    // captionWord: "Profile Download Wizard" or "Download Wizard".
    DLWizard(const std::string& formName, std::string wizardName, std::string sourceName, std::string captionWord);

    // ---- DownloadWizard
    void ShowDownload() override;
    void Cancel() override;
    bool Cancelled() const override { return cancelled_; }
    ProfileSet Loadshapes() const override { return loadshapes_; }
    void setLoadshapes(const ProfileSet& p) { loadshapes_ = p; }
    std::string SourceName() const override { return sourceName_; }
    std::string WizardName() const override { return wizardName_; }

    // ---- the frame
    QPushButton* cmdBack;
    QPushButton* cmdNext;
    QPushButton* cmdCancel;
    QLabel* lblStatus;
    // Clamps the position into the page list and shows that step.
    void SetStep(int position);
    int CurrentStep() const { return step_; }
    int StepCount() const { return static_cast<int>(pages_.size()); }
    // The page shown (the page list's entry at the current step).
    int CurrentPage() const { return pages_[static_cast<size_t>(step_)]; }
    // The login boxes' texts, trimmed ("" without login boxes).
    std::string Username() const;
    std::string Password() const;
    // A transfer state (0-12) for the status line.
    virtual void StateChanged(int state);
    // While a request runs: how Cancel aborts it (Next and Back wait meanwhile);
    // null when it is over.
    void SetAbort(std::function<void()> abort);
    // Cancel was pressed while the download ran: the requests after it are
    // not sent, and what came before is delivered.
    bool StopRequested() const { return stopRequested_; }

signals:
    // A download starts (true) or is over (false). Meanwhile the wizard is
    // not modal, so the main window's Exit can be reached; the main window
    // holds its other commands.
    void downloadRunning(bool on);

protected:
    int AddPage(QWidget* page);
    void SetPages(const std::vector<int>& pages);
    void SetCancelled(bool on) { cancelled_ = on; }
    ProfileSet& Results() { return loadshapes_; }
    // The check of a page before Next leaves it; false keeps the wizard there.
    virtual bool StepValid(int page) = 0;
    // Run by Download on the last page. The wizard stays up meanwhile (no
    // longer modal, see downloadRunning): its status line follows the
    // transfers and its Cancel stops the download; hidden once it is over.
    virtual void RunDownload() = 0;
    // The page list ShowDownload sets.
    virtual std::vector<int> PageList() const = 0;
    // The login page: a heading between pictures (right: none when null) over
    // "Username:" and "Password:" boxes, which become the login boxes.
    void AddLoginPage(QLabel* heading, const QIcon& left, const QIcon* right = nullptr);
    // A page of instructions over a tree with check boxes and these pictures.
    ui::TreeView* AddTreePage(const std::string& instructions, const std::string& labelName,
                              ui::ImageList* images);
    // The dates page of a channel download (the whole dataset, or live but
    // for fixed dates); its layout, for what goes below the frame.
    QVBoxLayout* AddChannelDatesPage(DateRangeFrame*& frame);
    // Selects the whole text of a box when it takes the focus.
    void SelectAllOnFocus(QWidget* box);
    void showEvent(QShowEvent* e) override;
    // The window's close box while the pages show answers as Cancel.
    void Form_QueryUnload(bool& cancel, int unloadMode) override;
    bool eventFilter(QObject* watched, QEvent* e) override;
    // Run each time the form shows: empties the status line and puts the
    // focus into the password box when a user name is there, else the user name.
    virtual void Activated();
    void NextAction();

    QLineEdit* loginUser_ = nullptr;
    QLineEdit* loginPassword_ = nullptr;

private:
    std::string wizardName_, sourceName_, captionWord_;
    ProfileSet loadshapes_;
    bool cancelled_ = false;
    bool downloading_ = false, stopRequested_ = false;
    std::function<void()> abort_;
    std::vector<int> pages_{0};
    int step_ = 0;
    QStackedWidget* stack_;
};

namespace dlrange {
struct Range;
}
namespace dlwizard {
// What a download the user stopped says: the last profile delivered and the
// day its data runs to, or that nothing arrived.
std::string StoppedText(const ProfileSet& delivered);
// A warning box with the exclamation icon and the program's title.
void Warn(const std::string& text, const std::string& title = {});
// The date checks before a download: a date in the future or a start after
// the end is refused with its warning, a long range asks first.
bool CheckRange(const dlrange::Range& r);
// The login page's heading: large bold italic navy text, centred.
QLabel* LoginHeading(const QString& text);
// "OK" (the default button) and "Cancel" at the right of a row.
QHBoxLayout* OkCancelRow(QWidget* parent, QPushButton*& ok, QPushButton*& cancel);
// Gives every node below key the check state key has now.
void CheckBranch(ui::TreeView* tree, const std::string& key);
}  // namespace dlwizard
