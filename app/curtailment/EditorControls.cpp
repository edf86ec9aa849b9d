/*
 * Builds the widgets and the two-level pane grid that the calendar views share, and adjusts pane
 * sizes afterwards. MakePaneContainers has to run before PlacePanes, which fills the cells of the
 * two containers it made. CapRowShare and SwitchPane both act on a container's grid sizes, which
 * are in twips while Qt measures in pixels. They meet in the row height: the cap takes the height
 * it finds at a resize, whoever set it, as the one to trim or restore.
 */
#include "app/curtailment/EditorControls.h"

#include <QAction>
#include <QDateTimeEdit>
#include <QLabel>
#include <QResizeEvent>
#include <QToolButton>
#include <algorithm>
#include <cmath>

#include "app/chart/KeyIcons.h"
#include "app/chart/modElastic.h"
#include "app/document/modMain.h"
#include "platform/ui/QtDate.h"
#include "platform/ui/SizerContainer.h"
#include "platform/ui/Toolbar.h"
#include "platform/ui/Twips.h"

namespace curtailment {

QLabel* Heading(QWidget* parent, const char* name, const std::string& text) {
    auto* label = new QLabel(QString::fromStdString(text), parent);
    label->setObjectName(name);
    QFont f = label->font();
    f.setBold(true);
    label->setFont(f);
    return label;
}

QToolButton* SmallButton(QWidget* parent, const char* name, const char* glyph, const std::string& toolTip) {
    auto* b = new QToolButton(parent);
    b->setObjectName(name);
    b->setText(glyph);
    b->setToolTip(QString::fromStdString(toolTip));
    b->setAutoRaise(true);
    return b;
}

QToolButton* PictureButton(QWidget* parent, const char* name, const char* picture, const std::string& toolTip) {
    QToolButton* b = SmallButton(parent, name, "", toolTip);
    keyicons::ShowPicture(*b, picture);
    return b;
}

QDateTimeEdit* Picker(QWidget* parent, const char* name, const char* format) {
    auto* p = new QDateTimeEdit(parent);
    p->setObjectName(name);
    p->setDisplayFormat(format);
    p->setTimeSpec(Qt::LocalTime);
    // QDateTimeEdit by default accepts nothing before 14 September 1752 and would clamp older
    // values. The year 100 is where OLE dates begin.
    p->setMinimumDate(QDate(100, 1, 1));
    return p;
}

double PickerValue(const QDateTimeEdit* picker) { return ui::FromQDateTime(picker->dateTime()); }
void SetPickerValue(QDateTimeEdit* picker, double value) { picker->setDateTime(ui::ToQDateTime(value)); }

void MakePaneContainers(QWidget* view, ui::SizerContainer*& vsMain, ui::SizerContainer*& vsTop) {
    vsMain = new ui::SizerContainer(view);
    vsMain->setObjectName("vsMain");
    vsMain->setGridRows(2);
    vsTop = new ui::SizerContainer(vsMain);
    vsTop->setObjectName("vsTop");
    vsTop->setGridCols(2);
}

void PlacePanes(ui::SizerContainer& vsMain, ui::SizerContainer& vsTop, QWidget* side, QWidget* results,
                QWidget* options) {
    vsTop.addChild(side, 0);
    vsTop.addChild(results, 1);
    // The size hint is in pixels and the grid takes twips, hence the conversion. The results
    // column gets no width here.
    vsTop.setGrid(ui::gridelement::ColWidth, 0, ui::TwipsFromPixels(side->sizeHint().width()));
    vsMain.addChild(&vsTop, 0);
    vsMain.addChild(options, 1);
}

namespace {

// Event filter that trims one row whenever its container is resized. The container is its QObject
// parent, so it lives exactly as long as the reference it holds. It tells its own trimming from a
// height set elsewhere by comparing the current height with capped_.
class RowShareCap : public QObject {
public:
    RowShareCap(ui::SizerContainer& container, int row, double share)
        : QObject(&container), container_(container), row_(row), share_(share) {
        container.installEventFilter(this);
    }

protected:
    bool eventFilter(QObject*, QEvent* e) override {
        if (e->type() != QEvent::Resize) return false;
        const double height = ui::TwipsFromPixels(static_cast<QResizeEvent*>(e)->size().height());
        const double now = container_.Grid(ui::gridelement::RowHeight, row_);
        // A height set since the last cap (shown, hidden, animated) is the one wanted.
        if (now != capped_) wanted_ = now;
        // A row of 30 twips or less counts as closed, so a resize does not open a hidden one.
        // Returning false, here as on the other paths, lets the container handle the event itself.
        if (wanted_ <= 30 || height <= 0) return false;
        // With a share of 0.4 and a wanted height of 4000, a container 6000 high gives min(4000,
        // 2400) = 2400. When it grows to 12000, the row still reads 2400, so wanted_ stays 4000
        // and min(4000, 4800) restores the full height.
        capped_ = std::min(wanted_, std::floor(height * share_));
        if (capped_ != now) container_.setGrid(ui::gridelement::RowHeight, row_, capped_);
        return false;
    }

private:
    ui::SizerContainer& container_;
    int row_;
    // capped_ starts at -1, which no real height equals, so the first resize takes the row's
    // current height as the wanted one.
    double share_, wanted_ = 0, capped_ = -1;
};

}  // namespace

void CapRowShare(ui::SizerContainer& container, int row, double share) { new RowShareCap(container, row, share); }

void SwitchPane(ui::SizerContainer& container, int32_t horizontal, int16_t pane, float& proportion, bool show) {
    // Without an extent, hiding just sets the size to 0 and showing does nothing. Either way
    // proportion keeps its value.
    if ((horizontal != 0 ? container.Width() : container.Height()) <= 0) {
        if (!show)
            container.setGrid(horizontal != 0 ? ui::gridelement::ColWidth : ui::gridelement::RowHeight, pane, 0);
        return;
    }
    const bool animate = modMain::Document().Profiles.Count() < 50 && container.isVisible();
    modElastic::AnimatePane(container, horizontal, pane, proportion, animate, show);
}

void SetPaneSwitch(ui::Toolbar& bar, const std::string& key, bool shown, const std::string& pane) {
    const int button = bar.ButtonIndex(key);
    // Swaps the first four characters: "SHOWOPTIONS" gives "HIDEOPTIONS". The key needs at least
    // four characters, since substr throws on a shorter one.
    bar.setButtonImage(button, shown ? "HIDE" + key.substr(4) : key);
    bar.Action(button)->setToolTip(QString::fromStdString((shown ? "Hide " : "Show ") + pane));
}

}  // namespace curtailment
