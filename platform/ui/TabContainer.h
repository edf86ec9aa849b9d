#pragma once
// The tab container: pages with captions, the current one numbered from 0.
#include <QTabWidget>
#include <string>

namespace ui {

class TabContainer : public QTabWidget {
    Q_OBJECT
public:
    explicit TabContainer(QWidget* parent = nullptr);

    int Tabs() const { return count(); }
    int Tab() const { return currentIndex(); }
    void setTab(int index);
    std::string TabCaption(int index) const;
    void setTabCaption(int index, const std::string& caption);
    bool TabEnabled(int index) const { return isTabEnabled(index); }
    void setTabEnabled(int index, bool enabled) { QTabWidget::setTabEnabled(index, enabled); }
    // Adds a page (a plain widget when none is given) and returns it.
    QWidget* AddTab(const std::string& caption, QWidget* page = nullptr);

signals:
    // After the current tab changed; the tab that was current before.
    void Click(int previousTab);

private:
    int previous_ = -1;
};

}  // namespace ui
