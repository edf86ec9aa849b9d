#pragma once
// Counts the sizes a widget takes: a pane or chart moved in animated steps
// takes one a step, one moved at once takes one.
#include <QEvent>
#include <QObject>
#include <QWidget>

namespace charttest {

class ResizeCounter : public QObject {
public:
    explicit ResizeCounter(QWidget* w) : widget_(w) { w->installEventFilter(this); }
    ~ResizeCounter() override { widget_->removeEventFilter(this); }
    int count = 0;

protected:
    bool eventFilter(QObject*, QEvent* e) override {
        if (e->type() == QEvent::Resize) ++count;
        return false;
    }

private:
    QWidget* widget_;
};

}  // namespace charttest
