#pragma once
// The scroll container: children sit at content coordinates (twips) on a
// surface that scrolls; the surface grows to hold every child.
#include <QScrollArea>

namespace ui {

class ScrollContainer : public QScrollArea {
    Q_OBJECT
public:
    explicit ScrollContainer(QWidget* parent = nullptr);

    // The surface children are placed on.
    QWidget* Content() const { return content_; }
    // Places a child at content coordinates; a width or height below 0 keeps its size.
    void Place(QWidget* child, double left, double top, double width = -1, double height = -1);
    // Content coordinates of the visible corner, in twips.
    double ScrollLeft() const;
    double ScrollTop() const;
    void setScrollLeft(double twips);
    void setScrollTop(double twips);
    // Grows (or shrinks) the surface to the children's extent, at least the view.
    void fitContent();

protected:
    void resizeEvent(QResizeEvent* e) override;

private:
    QWidget* content_;
};

}  // namespace ui
