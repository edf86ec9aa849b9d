/*
 * Shows a toolbar's buttons as tool buttons in a layout that wraps them into rows. The constructor
 * reads the toolbar once and gives each new button the toolbar's own QAction, so a click and a
 * change of state go through that one action; buttons added to the toolbar later do not appear.
 * The layout's place routine both measures and positions, so the height reported for a width
 * matches the rows then laid out.
 */
#include "app/charttools/ButtonRows.h"

#include <QAction>
#include <QLayout>
#include <QToolButton>
#include <algorithm>
#include <vector>

#include "platform/ui/Toolbar.h"

namespace charttools {
namespace {

// Items placed left to right, a new row when the next would pass the right edge.
class RowLayout : public QLayout {
public:
    explicit RowLayout(QWidget* parent) : QLayout(parent) { setContentsMargins(0, 0, 0, 0); }
    // The layout owns its items and must free them; the widgets inside belong to their parent
    // widget.
    ~RowLayout() override {
        while (QLayoutItem* item = takeAt(0)) delete item;
    }
    void addItem(QLayoutItem* item) override { items_.push_back(item); }
    int count() const override { return static_cast<int>(items_.size()); }
    // Qt walks a layout by raising the index until it gets null, so an index past the end is a
    // normal call.
    QLayoutItem* itemAt(int index) const override {
        return index >= 0 && index < count() ? items_[static_cast<size_t>(index)] : nullptr;
    }
    // The caller owns the item taken, and the later ones move down by one, which is why the
    // destructor keeps taking index 0.
    QLayoutItem* takeAt(int index) override {
        if (index < 0 || index >= count()) return nullptr;
        QLayoutItem* item = items_[static_cast<size_t>(index)];
        items_.erase(items_.begin() + index);
        return item;
    }
    Qt::Orientations expandingDirections() const override { return {}; }
    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override { return place(QRect(0, 0, width, 0), false).height; }
    void setGeometry(const QRect& rect) override {
        QLayout::setGeometry(rect);
        place(rect, true);
    }
    // As wide as the widest button: narrower, a button would stick out.
    QSize minimumSize() const override {
        QSize size;
        for (QLayoutItem* item : items_) size = size.expandedTo(item->minimumSize());
        const QMargins m = contentsMargins();
        return size + QSize(m.left() + m.right(), m.top() + m.bottom());
    }
    // One row of all the buttons is what it would like; it takes what it gets.
    QSize sizeHint() const override {
        // At this width nothing wraps. Buttons 650 wide in all give a hint of 400 by one row, and
        // heightForWidth then supplies the height for the real width.
        const Placed one = place(QRect(0, 0, QWIDGETSIZE_MAX, 0), false);
        return {std::min(one.width, 400), one.height};
    }

private:
    struct Placed {
        int width = 0, height = 0;
    };
    int gap() const { return spacing() >= 0 ? spacing() : 2; }
    // With a width of 100, a gap of 1 and three buttons of 40 by 20, the first two stand at x 0
    // and 41; the third would end at 122, so it goes to x 0, y 21, and the height is 41.
    Placed place(const QRect& rect, bool apply) const {
        const QRect area = rect.marginsRemoved(contentsMargins());
        int x = area.x(), y = area.y(), rowHeight = 0;
        Placed placed;
        for (QLayoutItem* item : items_) {
            // Hidden buttons count as empty and leave no gap.
            if (item->isEmpty()) continue;
            const QSize size = item->sizeHint();
            // The first test keeps a button wider than the area on its row instead of leaving an
            // empty row above it.
            if (x > area.x() && x + size.width() > area.x() + area.width()) {
                x = area.x();
                y += rowHeight + gap();
                rowHeight = 0;
            }
            if (apply) item->setGeometry(QRect(QPoint(x, y), size));
            placed.width = std::max(placed.width, x + size.width() - area.x());
            x += size.width() + gap();
            rowHeight = std::max(rowHeight, size.height());
        }
        const QMargins m = contentsMargins();
        placed.height = y + rowHeight - area.y() + m.top() + m.bottom();
        return placed;
    }
    std::vector<QLayoutItem*> items_;
};

}  // namespace

ButtonRows::ButtonRows(ui::Toolbar* source, QWidget* parent) : QWidget(parent) {
    auto* layout = new RowLayout(this);
    layout->setSpacing(1);
    for (int i = 1; i <= source->ButtonCount(); ++i) {
        const int style = source->ButtonStyle(i);
        if (style == ui::tbstyle::Separator || style == ui::tbstyle::Placeholder) continue;
        QAction* action = source->Action(i);
        auto* button = new QToolButton(this);
        button->setObjectName(QString::fromStdString(source->ButtonKey(i)));
        button->setAutoRaise(true);
        button->setIconSize(source->iconSize());
        button->setToolButtonStyle(source->toolButtonStyle());
        button->setFocusPolicy(Qt::NoFocus);
        button->setDefaultAction(action);
        // The menu is looked for here only, so the action must have it before this widget is
        // built.
        if (action->menu()) button->setPopupMode(QToolButton::MenuButtonPopup);
        layout->addWidget(button);
    }
    QSizePolicy policy(QSizePolicy::Preferred, QSizePolicy::Preferred);
    policy.setHeightForWidth(true);
    setSizePolicy(policy);
}

}  // namespace charttools
