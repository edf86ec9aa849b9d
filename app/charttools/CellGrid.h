#pragma once
// A surface of coloured square cells, tick lines and labels placed in twips,
// raising its mouse events with positions in twips: the weekday and hour
// grids of the highlight pane and the hour-by-period grid of the time-of-use
// dialog.
#include <QWidget>
#include <string>
#include <vector>

namespace charttools {

class CellGrid : public QWidget {
    Q_OBJECT
public:
    explicit CellGrid(QWidget* parent = nullptr);
    // Returns the new cell's index (from 0).
    int AddCell(double left, double top, double width, double height, long color = 0xFFFFFF);
    void AddLine(double x1, double y1, double x2, double y2);
    void AddText(double left, double top, const std::string& text, bool rightAligned = false);
    int CellCount() const { return static_cast<int>(cells_.size()); }
    long CellColor(int index) const;
    int TextCount() const { return static_cast<int>(texts_.size()); }
    // Where a label is drawn, in pixels of the grid.
    QRect TextRect(int index) const;
    void SetCellColor(int index, long color);

signals:
    // Button 1 left, 2 right, 4 middle; X and Y in twips from the top left.
    void MouseDown(int Button, int Shift, float X, float Y);
    void MouseMove(int Button, int Shift, float X, float Y);
    void MouseUp(int Button, int Shift, float X, float Y);

protected:
    void paintEvent(QPaintEvent* e) override;
    void mousePressEvent(QMouseEvent* e) override;
    void mouseMoveEvent(QMouseEvent* e) override;
    void mouseReleaseEvent(QMouseEvent* e) override;

private:
    struct Cell {
        double left, top, width, height;
        long color;
    };
    struct Line {
        double x1, y1, x2, y2;
    };
    struct Text {
        double left, top;
        std::string text;
        bool right;
    };
    void grow(double right, double bottom);
    std::vector<Cell> cells_;
    std::vector<Line> lines_;
    std::vector<Text> texts_;
};

}  // namespace charttools
