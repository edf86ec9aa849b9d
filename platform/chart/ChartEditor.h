#pragma once
// The chart control's own property editor: titles, legend, chart groups and
// their series, axes, 3-D view and background colours of a Chart. Every change
// shows on the chart at once; OK keeps the changes, Cancel and the close box put
// back the look the chart had when the editor opened (ChartLook); Enter in a
// field applies it and ends nothing. A time axis's bounds show and read as the
// user's dates and times; a bound that does not read is put back with a message. Colours and fonts are asked through the prompts
// service, so tests answer them.
#include <QDialog>
#include <functional>

#include "platform/chart/Chart.h"
#include "platform/chart/ChartLook.h"

class QCheckBox;
class QComboBox;
class QFormLayout;
class QKeyEvent;
class QLineEdit;
class QListWidget;
class QPlainTextEdit;
class QPushButton;
class QSpinBox;
class QTabWidget;

namespace chart {

class ChartEditor : public QDialog {
    Q_OBJECT
public:
    explicit ChartEditor(Chart& chart, QWidget* parent = nullptr);

    // Shows the editor modally; true when OK kept the changes.
    static bool Edit(Chart& chart, QWidget* parent = nullptr);

    void reject() override;  // Cancel and the close box: the look is put back

    struct TitleControls {
        QPlainTextEdit* text = nullptr;
        QCheckBox* shown = nullptr;
        QPushButton* font = nullptr;
    };

    // The controls, reachable so that tests drive them.
    QTabWidget* tabs = nullptr;
    TitleControls header, footer;
    QCheckBox* legendShown = nullptr;
    QComboBox* legendPosition = nullptr;  // item data: anchor code

    QComboBox* group = nullptr;      // chart group 1 or 2
    QComboBox* chartType = nullptr;  // item data: charttype code
    QCheckBox* stacked = nullptr;
    QListWidget* seriesList = nullptr;  // one row per series of the group
    QLineEdit* seriesLabel = nullptr;
    QComboBox* seriesDisplay = nullptr;  // item data: display code
    QPushButton* lineColor = nullptr;
    QSpinBox* lineWidth = nullptr;
    QComboBox* linePattern = nullptr;  // item data: linepattern code
    QComboBox* symbolShape = nullptr;  // item data: symbolshape code
    QSpinBox* symbolSize = nullptr;
    QPushButton* symbolColor = nullptr;
    QPushButton* fillColor = nullptr;
    QComboBox* fillPattern = nullptr;  // item data: fill pattern code

    QComboBox* axis = nullptr;  // X, Y, Y2
    TitleControls axisTitle;
    QCheckBox* minAuto = nullptr;
    QLineEdit* minValue = nullptr;
    QCheckBox* maxAuto = nullptr;
    QLineEdit* maxValue = nullptr;
    QComboBox* annotation = nullptr;    // item data: annotation code
    QComboBox* numberFormat = nullptr;  // item data: numberformat code
    QSpinBox* precision = nullptr;      // -1: from the tick spacing
    QLineEdit* timeFormat = nullptr;
    QCheckBox* grid = nullptr;

    QSpinBox* depth = nullptr;
    QSpinBox* elevation = nullptr;
    QSpinBox* rotation = nullptr;
    QComboBox* shading = nullptr;  // item data: shading code
    QPushButton* background = nullptr;
    QPushButton* plotBackground = nullptr;
    QPushButton* ok = nullptr;
    QPushButton* cancel = nullptr;

protected:
    // Enter applies the field it is pressed in and leaves the editor open:
    // only OK and Cancel end it.
    void keyPressEvent(QKeyEvent* event) override;

private:
    QWidget* buildTitlesPage();
    QWidget* buildSeriesPage();
    QWidget* buildAxesPage();
    QWidget* buildViewPage();
    // The rows of a title's text, shown flag and font, wired to the title.
    void addTitle(QFormLayout* form, const char* caption, TitleControls& controls, std::function<TitleText&()> part);
    void loadTitle(TitleControls& controls, const TitleText& title);
    void loadGroup();
    void loadSeries();
    void loadAxis();
    // A bound as the field shows it: a date and time on a time axis, else a number.
    QString boundText(const Axis& a, double v) const;
    bool readBound(const Axis& a, const QString& text, double& v) const;
    // Why a typed bound was refused, naming the bound kept.
    std::string refusedBound(const Axis& a, const QString& typed, const QString& kept) const;
    void loadAll();
    void pickColor(QPushButton* button, Color current, const std::function<void(Color)>& set);
    void pickFont(TitleText& title);
    ChartGroup& currentGroup();
    int currentSeries() const;  // from 1; 0 when none is chosen
    Axis& currentAxis();
    // Runs a change on the chart; a refused value is reported and the controls reloaded.
    void apply(const std::function<void()>& change);

    Chart& chart_;
    ChartLook saved_;
    bool loading_ = false;
};

}  // namespace chart
