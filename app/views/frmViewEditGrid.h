#pragma once
// The data editor's grid: one row per sample, a time and a value column, a
// heading row, a current row and a selected block of rows. It is virtual:
// the texts of a row are asked for when the row is drawn, so ten years of
// 15-minute data cost no texts up front. Rows are numbered as the data
// editor numbers samples: row 0 is the heading, rows 1..n the samples.
#include <QTableView>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

class EditGridModel;

class frmViewEditGrid : public QTableView {
    Q_OBJECT
public:
    // The text of a sample row's column (0 time, 1 value); row from 1.
    using TextSource = std::function<std::string(int32_t row, int32_t col)>;

    explicit frmViewEditGrid(QWidget* parent = nullptr);
    ~frmViewEditGrid() override;

    // n sample rows and the two heading texts; n < 1 leaves no rows and no columns.
    void Reset(int32_t n, const std::string& heading0, const std::string& heading1, TextSource source);
    int32_t Rows() const { return n_ > 0 ? n_ + 1 : 0; }
    int32_t Cols() const { return n_ > 0 ? 2 : 0; }
    std::string TextMatrix(int32_t row, int32_t col) const;
    // Drops the cached texts of rows first..last (their values changed).
    void RowsChanged(int32_t first, int32_t last);

    int32_t Row() const { return row_; }
    void setRow(int32_t row);  // the selection becomes that one row
    int32_t RowSel() const { return rowSel_; }
    void setRowSel(int32_t row);
    int32_t Col() const { return 1; }
    int32_t TopRow() const;
    void setTopRow(int32_t row);
    int32_t BottomRow() const;

    bool RowItalic(int32_t row) const;
    void setRowsItalic(int32_t first, int32_t last);
    bool Redraw() const { return redraw_; }
    void setRedraw(bool on);

signals:
    // Before the current row moves (set cancel to keep it) and after it moved.
    void BeforeRowColChange(int oldRow, int newRow, bool& cancel);
    void AfterRowColChange(int oldRow, int newRow);
    // A character key (13 Enter, 27 Escape, 8 backspace).
    void KeyPress(int keyAscii);
    void MouseUp(int button, int shift, double x, double y);

protected:
    void mousePressEvent(QMouseEvent* e) override;
    void mouseMoveEvent(QMouseEvent* e) override;
    void mouseReleaseEvent(QMouseEvent* e) override;
    void keyPressEvent(QKeyEvent* e) override;

private:
    friend class EditGridModel;
    // Moves the current row and the block end, raising the events; false when cancelled.
    bool moveTo(int32_t row, int32_t rowSel);
    int32_t rowAt(int y) const;
    int32_t pageRows() const;

    EditGridModel* model_;
    int32_t n_ = 0;
    std::string headings_[2];
    TextSource source_;
    int32_t row_ = 0, rowSel_ = 0;
    std::vector<bool> italic_;
    bool redraw_ = true;
    bool dragging_ = false;
};
