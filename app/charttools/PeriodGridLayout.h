#pragma once
// The hour-by-period grid of the time-of-use forms laid out for the font its
// labels are written in: rows a line of text tall, the period names
// right-aligned beside their rows, the hour marks centred on the ends of their
// hours and clear of each other, the heading over it all. Pixels from the top
// left of the grid's surface. Inline: the dialog's and the view's libraries
// both use it.
#include <QFontMetrics>
#include <QPointF>
#include <QRect>
#include <QSize>
#include <algorithm>
#include <cmath>
#include <string>

namespace charttools {

struct PeriodGridLayout {
    static constexpr int Hours = 24, Rows = 4;
    // Top to bottom: period 3 (on peak) down to period 0.
    static constexpr const char* RowNames[Rows] = {"On Peak", "Mid Peak 1", "Mid Peak 2", "Off Peak"};
    struct Mark {
        int hour;  // the mark stands at the end of this hour
        const char* text;
    };
    static constexpr int MarkCount = 5;
    static constexpr Mark Marks[MarkCount] = {{1, "1 AM"}, {6, "6 AM"}, {12, "Noon"}, {18, "6 PM"}, {24, "Midnight"}};

    int left = 0, top = 0, cellWidth = 0, rowHeight = 0;
    QRect heading;
    QRect rowNames[Rows];
    QRect marks[MarkCount];
    int tickTop = 0;  // hour ticks above the cells run from here down to them
    QSize size;       // the surface the grid and its labels need

    QRect cell(int hour, int row) const { return {left + hour * cellWidth, top + row * rowHeight, cellWidth, rowHeight}; }
    // The cell under a point; false off the cells.
    bool cellAt(const QPointF& at, int& hour, int& row) const {
        const double x = at.x() - left, y = at.y() - top;
        if (x < 0 || y < 0 || x >= Hours * cellWidth || y >= Rows * rowHeight) return false;
        hour = static_cast<int>(x / cellWidth);
        row = static_cast<int>(y / rowHeight);
        return true;
    }
};

// The hour a column of squares stands for, in the marks' words: "Midnight to
// 1 AM", "11 AM to Noon", "Noon to 1 PM", "11 PM to Midnight".
inline std::string HourSpanText(int hour) {
    const auto at = [](int h) {
        h %= 24;
        if (h == 0) return std::string("Midnight");
        if (h == 12) return std::string("Noon");
        return std::to_string(h < 12 ? h : h - 12) + (h < 12 ? " AM" : " PM");
    };
    return at(hour) + " to " + at(hour + 1);
}

// marksAbove: the hour marks between the heading and the cells with ticks
// down to them (else under the cells); squares: cells as wide as they are
// tall, for a grid clicked square by square.
inline PeriodGridLayout LayOutPeriodGrid(const QFontMetrics& fm, const std::string& heading, bool marksAbove,
                                         bool squares = false) {
    constexpr int gap = 4, tick = 5;
    const int line = fm.height();
    auto width = [&](const char* s) { return fm.horizontalAdvance(QString::fromUtf8(s)); };
    PeriodGridLayout g;
    g.rowHeight = std::max(8, line + 2);
    // Neighbouring marks as far apart as half of each and a gap.
    g.cellWidth = squares ? g.rowHeight : 8;
    for (int i = 1; i < PeriodGridLayout::MarkCount; ++i) {
        const auto& a = PeriodGridLayout::Marks[i - 1];
        const auto& b = PeriodGridLayout::Marks[i];
        const double need = (width(a.text) + width(b.text)) / 2.0 + gap;
        g.cellWidth = std::max(g.cellWidth, static_cast<int>(std::ceil(need / (b.hour - a.hour))));
    }
    int names = 0;
    for (const char* n : PeriodGridLayout::RowNames) names = std::max(names, width(n));
    const int firstMark = width(PeriodGridLayout::Marks[0].text) / 2 - PeriodGridLayout::Marks[0].hour * g.cellWidth;
    g.left = std::max(names + gap + tick, firstMark) + gap;
    int y = line + gap;
    int marksTop = 0;
    if (marksAbove) {
        marksTop = y;
        g.tickTop = y + line;
        y += line + tick;
    }
    g.top = y;
    for (int r = 0; r < PeriodGridLayout::Rows; ++r)
        g.rowNames[r] = QRect(g.left - tick - gap - width(PeriodGridLayout::RowNames[r]),
                              g.top + r * g.rowHeight + (g.rowHeight - line) / 2, width(PeriodGridLayout::RowNames[r]),
                              line);
    const int cellsBottom = g.top + PeriodGridLayout::Rows * g.rowHeight;
    if (!marksAbove) marksTop = cellsBottom + 2;
    int right = g.left + PeriodGridLayout::Hours * g.cellWidth;
    for (int i = 0; i < PeriodGridLayout::MarkCount; ++i) {
        const auto& m = PeriodGridLayout::Marks[i];
        const int w = width(m.text);
        g.marks[i] = QRect(g.left + m.hour * g.cellWidth - w / 2, marksTop, w, line);
        right = std::max(right, g.marks[i].right() + 1);
    }
    const int headingWidth = width(heading.c_str());
    right = std::max(right, headingWidth);
    g.size = QSize(right + gap, std::max(cellsBottom, marksTop + line) + gap);
    // The heading centred over the cells, kept on the surface.
    const int centre = g.left + PeriodGridLayout::Hours * g.cellWidth / 2;
    g.heading = QRect(std::clamp(centre - headingWidth / 2, 0, g.size.width() - headingWidth), 0, headingWidth, line);
    return g;
}


}  // namespace charttools
