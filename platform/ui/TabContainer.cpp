/*
 * Adds std::string captions, a range check on selecting a tab, and a Click signal naming the tab
 * that was current before. QTabWidget reports only the new index, so previous_ remembers the old
 * one; it starts at -1, which the first Click therefore carries.
 */
#include "platform/ui/TabContainer.h"

#include "platform/oleaut/RuntimeError.h"

namespace ui {

TabContainer::TabContainer(QWidget* parent) : QTabWidget(parent) {
    connect(this, &QTabWidget::currentChanged, this, [this](int index) {
        int before = previous_;
        // Stored before the emit, so a handler that switches tabs again starts from the right
        // index.
        previous_ = index;
        if (before != index) emit Click(before);
    });
}

void TabContainer::setTab(int index) {
    if (index < 0 || index >= count()) throw RuntimeError(vberr::InvalidPropertyValue, "Invalid property value");
    setCurrentIndex(index);
}

std::string TabContainer::TabCaption(int index) const { return tabText(index).toStdString(); }

void TabContainer::setTabCaption(int index, const std::string& caption) {
    setTabText(index, QString::fromStdString(caption));
}

QWidget* TabContainer::AddTab(const std::string& caption, QWidget* page) {
    if (!page) page = new QWidget;
    addTab(page, QString::fromStdString(caption));
    return page;
}

}  // namespace ui
