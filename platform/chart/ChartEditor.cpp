/*
 * Runs a modal property editor that writes to the chart while the user works, so OK has nothing
 * left to store and Cancel puts back the look captured at the start. The constructor builds the
 * tabbed pages, then loadAll fills them. An edit goes from a control's signal through apply, which
 * reports an exception and reloads the controls from the chart. The load functions hold loading_
 * set while they fill controls, so the signals this causes are not written back. Group, series and
 * axis controls show one chosen object at a time, looked up again when a handler runs.
 */
#include "platform/chart/ChartEditor.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDialogButtonBox>
#include <QFormLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLineEdit>
#include <QListWidget>
#include <QLocale>
#include <QPixmap>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QSignalBlocker>
#include <QSpinBox>
#include <QTabWidget>
#include <QVBoxLayout>
#include <exception>
#include <utility>

#include "platform/chart/ChartPainter.h"
#include "platform/oleaut/Locale.h"
#include "platform/oleaut/OleDate.h"
#include "platform/ui/Prompts.h"
#include "platform/ui/QtText.h"

namespace chart {
namespace {

struct Choice {
    const char* text;
    int code;
};

// The code travels as the item's data, so the order and wording of the items can change without
// touching the handlers, which read it through CodeOf. The exceptions are the group and axis
// boxes, which are read by index.
QComboBox* EditorCombo(std::initializer_list<Choice> items) {
    auto* c = new QComboBox;
    for (const Choice& i : items) c->addItem(QString::fromLatin1(i.text), i.code);
    return c;
}

// Chooses the item of a code; none when the code is not offered.
void SelectCode(QComboBox* c, int code) { c->setCurrentIndex(c->findData(code)); }

// With no item chosen the data is empty and this gives 0. SelectCode can bring that about, which
// is one more reason to call it with loading_ set: otherwise the handler would write that 0 to the
// chart.
int CodeOf(const QComboBox* c) { return c->currentData().toInt(); }

// A loaded value outside the range is shown as the nearest limit: a line width of 150 in a 0 to
// 100 box reads 100. The chart keeps its 150 until the user changes the box, as loading does not
// write back.
QSpinBox* EditorSpin(int lo, int hi) {
    auto* s = new QSpinBox;
    s->setRange(lo, hi);
    return s;
}

void ShowSwatch(QPushButton* b, Color c) {
    QPixmap swatch(24, 12);
    swatch.fill(ToQColor(c));
    b->setIcon(QIcon(swatch));
    b->setIconSize(swatch.size());
}

// Numbers read and shown with "." whatever the regional settings.
QString BoundText(double v) { return QString::number(v, 'g', 15); }

}  // namespace

// Blocks until the editor is closed. True means OK, with the changes already in the chart; false
// means the look was restored.
bool ChartEditor::Edit(Chart& chart, QWidget* parent) {
    ChartEditor editor(chart, parent);
    return editor.exec() == QDialog::Accepted;
}

// The look is captured before a control exists, so no edit can slip into what Cancel restores. The
// pages must be built before loadAll, which uses their controls without checking them.
ChartEditor::ChartEditor(Chart& chart, QWidget* parent) : QDialog(parent), chart_(chart), saved_(CaptureLook(chart)) {
    setObjectName("ChartEditor");
    setWindowTitle("Chart Properties");
    setModal(true);
    tabs = new QTabWidget;
    tabs->addTab(buildTitlesPage(), "Titles");
    tabs->addTab(buildSeriesPage(), "Series");
    tabs->addTab(buildAxesPage(), "Axes");
    tabs->addTab(buildViewPage(), "View");
    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel);
    ok = buttons->button(QDialogButtonBox::Ok);
    cancel = buttons->button(QDialogButtonBox::Cancel);
    connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    // Setting the layout on the dialog gives it ownership of the tabs and buttons, which were made
    // without a parent; the pages belong to the tab widget in the same way.
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(tabs);
    layout->addWidget(buttons);
    loadAll();
}

// Cancel, Escape and the window's close button end here. The flag is left set for good, since the
// editor is finished and the handlers must stay silent from now on.
void ChartEditor::reject() {
    // A field that has the focus finishes its editing as the editor hides,
    // after the look is back: what it holds counts no more.
    loading_ = true;
    RestoreLook(chart_, saved_);
    QDialog::reject();
}

// QDialog would press its default button on Enter and close the editor while a field is still
// being filled in. Other keys go on to QDialog, so Escape still cancels.
void ChartEditor::keyPressEvent(QKeyEvent* event) {
    // A field has taken its text on the key already; a focused button clicks itself.
    if (event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) {
        event->accept();
        return;
    }
    QDialog::keyPressEvent(event);
}

// The gate for writing to the chart. While controls are being loaded it does nothing. If the
// change throws, the user sees the text of the exception and loadAll returns the controls to what
// the chart really holds, so a refused value does not stay on show.
void ChartEditor::apply(const std::function<void()>& change) {
    if (loading_) return;
    try {
        change();
    } catch (const std::exception& e) {
        // A RuntimeError's own text is "Error #<n>:<description>".
        ui::prompts().MsgBox(e.what(), ui::mb::OKOnly);
        loadAll();
    }
}

// ---------------------------------------------------------------- titles and legend

QWidget* ChartEditor::buildTitlesPage() {
    auto* page = new QWidget;
    auto* layout = new QVBoxLayout(page);
    // The part is passed as a function rather than a reference, to suit addTitle, which also
    // serves the axis page, where the title depends on the chosen axis.
    auto titleBox = [&](const char* caption, TitleControls& controls, std::function<TitleText&()> part) {
        auto* box = new QGroupBox(caption);
        addTitle(new QFormLayout(box), "Text:", controls, std::move(part));
        layout->addWidget(box);
    };
    titleBox("Header", header, [this]() -> TitleText& { return chart_.Header(); });
    titleBox("Footer", footer, [this]() -> TitleText& { return chart_.Footer(); });

    auto* box = new QGroupBox("Legend");
    auto* form = new QFormLayout(box);
    legendShown = new QCheckBox("Shown");
    legendPosition = EditorCombo({{"Right", anchor::East}, {"Left", anchor::West}, {"Top", anchor::North},
                            {"Bottom", anchor::South}});
    form->addRow(legendShown);
    form->addRow("Position:", legendPosition);
    layout->addWidget(box);
    layout->addStretch();
    // Connected after the box has its items, because adding the first one makes it current and
    // would otherwise write that choice to the chart.
    connect(legendShown, &QCheckBox::toggled, this,
            [this](bool on) { apply([&] { chart_.Legend().SetIsShowing(on); }); });
    connect(legendPosition, &QComboBox::currentIndexChanged, this,
            [this] { apply([&] { chart_.Legend().SetAnchor(CodeOf(legendPosition)); }); });
    return page;
}

// Builds the text, shown and font controls for one title and connects them. Part is called again
// for each edit and not just once here, so on the axis page an edit reaches the title of the axis
// chosen at that moment.
void ChartEditor::addTitle(QFormLayout* form, const char* caption, TitleControls& controls,
                           std::function<TitleText&()> part) {
    controls.text = new QPlainTextEdit;
    controls.text->setMaximumHeight(60);
    controls.shown = new QCheckBox("Shown");
    controls.font = new QPushButton("Font...");
    form->addRow(caption, controls.text);
    auto* row = new QHBoxLayout;
    row->addWidget(controls.shown);
    row->addWidget(controls.font);
    row->addStretch();
    form->addRow(row);
    QPlainTextEdit* text = controls.text;
    // This signal also fires when loadTitle sets the text, so it depends on loading_ to tell
    // loading from typing.
    connect(text, &QPlainTextEdit::textChanged, this,
            [this, part, text] { apply([&] { part().SetText(text->toPlainText().toStdString()); }); });
    connect(controls.shown, &QCheckBox::toggled, this,
            [this, part](bool on) { apply([&] { part().SetIsShowing(on); }); });
    connect(controls.font, &QPushButton::clicked, this, [this, part] { pickFont(part()); });
}

void ChartEditor::loadTitle(TitleControls& controls, const TitleText& title) {
    // An equal text is left alone, because setting it again would move the cursor to the start and
    // clear the undo history.
    if (controls.text->toPlainText() != ui::qs(title.Text())) controls.text->setPlainText(ui::qs(title.Text()));
    controls.shown->setChecked(title.IsShowing());
}

void ChartEditor::pickFont(TitleText& title) {
    // The dialog works on a copy, so cancelling it leaves the title untouched.
    ui::FontSpec font = title.Font();
    if (ui::prompts().ChooseFont(font)) apply([&] { title.SetFont(font); });
}

void ChartEditor::pickColor(QPushButton* button, Color current, const std::function<void(Color)>& set) {
    // The dialog takes an unsigned colour, so a negative one starts it at 0 instead of turning
    // into a huge number. What comes back is cut to its low 24 bits: 0x12345678 would be stored as
    // 0x345678.
    uint32_t color = static_cast<uint32_t>(current < 0 ? 0 : current);
    if (!ui::prompts().ChooseColor(color)) return;
    // The swatch is changed after the chart has taken the colour; if setting it throws, the swatch
    // step is skipped.
    apply([&] {
        set(static_cast<Color>(color & 0xFFFFFF));
        ShowSwatch(button, static_cast<Color>(color & 0xFFFFFF));
    });
}

// ---------------------------------------------------------------- groups and series

QWidget* ChartEditor::buildSeriesPage() {
    auto* page = new QWidget;
    auto* layout = new QHBoxLayout(page);
    auto* left = new QVBoxLayout;
    auto* groupForm = new QFormLayout;
    group = EditorCombo({{"Group 1", 1}, {"Group 2", 2}});
    chartType = EditorCombo({{"Line", charttype::Plot},
                       {"Bar", charttype::Bar},
                       {"Stacking bar", charttype::StackingBar},
                       {"Area", charttype::Area},
                       {"Pie", charttype::Pie}});
    stacked = new QCheckBox("Stacked");
    groupForm->addRow("Chart group:", group);
    groupForm->addRow("Type:", chartType);
    groupForm->addRow(stacked);
    left->addLayout(groupForm);
    // One list row per series, one set of controls for the chosen one: a
    // hundred series stay a hundred rows.
    seriesList = new QListWidget;
    // Rows share one height, so the list need not measure them one by one.
    seriesList->setUniformItemSizes(true);
    left->addWidget(seriesList, 1);
    layout->addLayout(left, 1);

    auto* box = new QGroupBox("Series");
    auto* form = new QFormLayout(box);
    seriesLabel = new QLineEdit;
    seriesDisplay = EditorCombo({{"Shown", display::Show}, {"Hidden", display::Hide}, {"Excluded", display::Exclude}});
    lineColor = new QPushButton("Line Colour...");
    lineWidth = EditorSpin(0, 100);
    linePattern = EditorCombo({{"None", linepattern::None},
                         {"Solid", linepattern::Solid},
                         {"Long dash", linepattern::LongDash},
                         {"Dotted", linepattern::Dotted},
                         {"Short dash", linepattern::ShortDash},
                         {"Long-short-long", linepattern::LongShortLong},
                         {"Dash-dot", linepattern::DashDot}});
    symbolShape = EditorCombo({{"None", symbolshape::None},
                         {"Dot", symbolshape::Dot},
                         {"Box", symbolshape::Box},
                         {"Triangle", symbolshape::Triangle},
                         {"Diamond", symbolshape::Diamond},
                         {"Star", symbolshape::Star},
                         {"Vertical line", symbolshape::VerticalLine},
                         {"Horizontal line", symbolshape::HorizontalLine},
                         {"Cross", symbolshape::Cross},
                         {"Circle", symbolshape::Circle},
                         {"Square", symbolshape::Square},
                         {"Inverted triangle", symbolshape::InvertedTriangle},
                         {"Diagonal cross", symbolshape::DiagonalCross},
                         {"Open triangle", symbolshape::OpenTriangle},
                         {"Open diamond", symbolshape::OpenDiamond},
                         {"Open inverted triangle", symbolshape::OpenInvertedTriangle}});
    symbolSize = EditorSpin(0, 100);
    symbolColor = new QPushButton("Symbol Colour...");
    fillColor = new QPushButton("Fill Colour...");
    // These codes go straight to the fill's SetPattern. A pattern outside 1 to 17 leaves the box
    // blank when loaded.
    fillPattern = EditorCombo({{"None", 1},
                         {"Solid", 2},
                         {"25%", 3},
                         {"50%", 4},
                         {"75%", 5},
                         {"Horizontal stripe", 6},
                         {"Vertical stripe", 7},
                         {"45-degree stripe", 8},
                         {"135-degree stripe", 9},
                         {"Diagonal hatch", 10},
                         {"Cross hatch", 11},
                         {"Backward diagonal", 12},
                         {"Cross", 13},
                         {"Forward diagonal", 14},
                         {"Horizontal", 15},
                         {"Vertical", 16},
                         {"Light dots", 17}});
    form->addRow("Label:", seriesLabel);
    form->addRow("Display:", seriesDisplay);
    form->addRow("Line:", lineColor);
    form->addRow("Line width:", lineWidth);
    form->addRow("Line pattern:", linePattern);
    form->addRow("Symbol:", symbolShape);
    form->addRow("Symbol size:", symbolSize);
    form->addRow("Symbol colour:", symbolColor);
    form->addRow("Fill:", fillColor);
    form->addRow("Fill pattern:", fillPattern);
    layout->addWidget(box, 1);

    // Choosing a group changes what is shown and not the chart, so it loads directly without
    // apply.
    connect(group, &QComboBox::currentIndexChanged, this, [this] { loadGroup(); });
    connect(chartType, &QComboBox::currentIndexChanged, this,
            [this] { apply([&] { currentGroup().SetChartType(CodeOf(chartType)); }); });
    connect(stacked, &QCheckBox::toggled, this, [this](bool on) { apply([&] { currentGroup().SetIsStacked(on); }); });
    connect(seriesList, &QListWidget::currentRowChanged, this, [this] { loadSeries(); });
    // The series' label; labels missing before it are added empty.
    connect(seriesLabel, &QLineEdit::textEdited, this, [this](const QString& text) {
        const int s = currentSeries();
        if (!s) return;
        apply([&] {
            SeriesLabelCollection& labels = currentGroup().SeriesLabels();
            while (labels.Count() < s) labels.Add("");
            // With one label present and series 3 chosen, two empty labels are added first, so
            // that item 3 exists. The list row is then updated by hand, falling back to "Series 3"
            // for an empty text just as loadGroup does, which avoids rebuilding the list at each
            // keystroke.
            labels.Item(s).SetText(text.toStdString());
            seriesList->item(s - 1)->setText(text.isEmpty() ? QString("Series %1").arg(s) : text);
        });
    });
    // Runs a change on the chosen series of the chosen group, or does nothing when no series is
    // chosen. The handlers below hold a copy of this function, as it goes out of scope when the
    // page is built.
    auto style = [this](const std::function<void(ChartGroup&, int)>& set) {
        const int s = currentSeries();
        if (s) apply([&] { set(currentGroup(), s); });
    };
    connect(seriesDisplay, &QComboBox::currentIndexChanged, this,
            [this, style] { style([this](ChartGroup& g, int s) { g.SetSeriesDisplay(s, CodeOf(seriesDisplay)); }); });
    connect(lineWidth, &QSpinBox::valueChanged, this,
            [style](int v) { style([v](ChartGroup& g, int s) { g.Styles(s).Line().SetWidth(v); }); });
    connect(linePattern, &QComboBox::currentIndexChanged, this,
            [this, style] {
                style([this](ChartGroup& g, int s) { g.Styles(s).Line().SetPattern(CodeOf(linePattern)); });
            });
    connect(symbolShape, &QComboBox::currentIndexChanged, this,
            [this, style] {
                style([this](ChartGroup& g, int s) { g.Styles(s).Symbol().SetShape(CodeOf(symbolShape)); });
            });
    connect(symbolSize, &QSpinBox::valueChanged, this,
            [style](int v) { style([v](ChartGroup& g, int s) { g.Styles(s).Symbol().SetSize(v); }); });
    connect(fillPattern, &QComboBox::currentIndexChanged, this,
            [this, style] {
                style([this](ChartGroup& g, int s) { g.Styles(s).Fill().SetPattern(CodeOf(fillPattern)); });
            });
    auto colorButton = [this](QPushButton* button, auto part) {
        connect(button, &QPushButton::clicked, this, [this, button, part] {
            const int s = currentSeries();
            if (!s) return;
            // This reference is held while the colour dialog is open and is used once it closes,
            // so the style must stay in place for that long.
            auto& p = part(currentGroup().Styles(s));
            pickColor(button, p.GetColor(), [&p](Color c) { p.SetColor(c); });
        });
    };
    colorButton(lineColor, [](ChartStyle& st) -> LineStyle& { return st.Line(); });
    colorButton(symbolColor, [](ChartStyle& st) -> SymbolStyle& { return st.Symbol(); });
    colorButton(fillColor, [](ChartStyle& st) -> FillStyle& { return st.Fill(); });
    return page;
}

// No choice, index -1, counts as group 1.
ChartGroup& ChartEditor::currentGroup() { return chart_.ChartGroups(group->currentIndex() == 1 ? 2 : 1); }

// Turns a row counted from 0 into a series number counted from 1; 0 means that no series is
// chosen.
int ChartEditor::currentSeries() const {
    const int row = seriesList->currentRow();
    return row >= 0 ? row + 1 : 0;
}

void ChartEditor::loadGroup() {
    // The old value is put back at the end instead of plain false: loadAll calls this with the
    // flag already set and still has the axis to load afterwards.
    const bool was = std::exchange(loading_, true);
    ChartGroup& g = currentGroup();
    SelectCode(chartType, g.ChartType());
    stacked->setChecked(g.IsStacked());
    const int keep = seriesList->currentRow();
    seriesList->clear();
    const SeriesLabelCollection& labels = g.SeriesLabels();
    QStringList rows;
    // There may be fewer labels than series. With 2 labels and 3 series, the third row reads
    // "Series 3", as does one whose label is empty.
    for (int s = 1; s <= g.Data().NumSeries(); ++s) {
        const QString text = s <= labels.Count() ? ui::qs(labels.Item(s).Text()) : QString();
        rows << (text.isEmpty() ? QString("Series %1").arg(s) : text);
    }
    seriesList->addItems(rows);
    // Keeps the chosen row where it can: row 7 becomes row 2 when 3 series are left, and -1
    // becomes row 0. The empty case is kept out because clamp needs an upper limit that is not
    // below the lower one.
    if (!rows.isEmpty()) seriesList->setCurrentRow(std::clamp(keep, 0, static_cast<int>(rows.size()) - 1));
    loading_ = was;
    // Called outright, since a list that was empty and stays empty sends no row change, and the
    // controls would not be disabled.
    loadSeries();
}

void ChartEditor::loadSeries() {
    const bool was = std::exchange(loading_, true);
    const int s = currentSeries();
    ChartGroup& g = currentGroup();
    // Without a chosen series the controls are greyed out and keep their last contents; the styles
    // are not asked for series 0.
    for (QWidget* w : std::initializer_list<QWidget*>{seriesLabel, seriesDisplay, lineColor, lineWidth, linePattern,
                                                      symbolShape, symbolSize, symbolColor, fillColor, fillPattern})
        w->setEnabled(s > 0);
    if (s > 0) {
        const ChartStyle& st = g.Styles(s);
        seriesLabel->setText(s <= g.SeriesLabels().Count() ? ui::qs(g.SeriesLabels().Item(s).Text()) : QString());
        SelectCode(seriesDisplay, g.SeriesDisplay(s));
        ShowSwatch(lineColor, st.Line().GetColor());
        lineWidth->setValue(st.Line().Width());
        SelectCode(linePattern, st.Line().Pattern());
        SelectCode(symbolShape, st.Symbol().Shape());
        symbolSize->setValue(st.Symbol().Size());
        ShowSwatch(symbolColor, st.Symbol().GetColor());
        ShowSwatch(fillColor, st.Fill().GetColor());
        SelectCode(fillPattern, st.Fill().Pattern());
    }
    loading_ = was;
}

// ---------------------------------------------------------------- axes

QWidget* ChartEditor::buildAxesPage() {
    auto* page = new QWidget;
    auto* form = new QFormLayout(page);
    // The order matters here: currentAxis takes the position in the box plus one as the axis
    // number.
    axis = EditorCombo({{"X", 1}, {"Y", 2}, {"Y2", 3}});
    form->addRow("Axis:", axis);
    addTitle(form, "Title:", axisTitle, [this]() -> TitleText& { return currentAxis().Title(); });

    // Takes the members by reference to the pointer, so that the controls made here end up in
    // minAuto, minValue and the like.
    auto bound = [&](const char* caption, QCheckBox*& automatic, QLineEdit*& value) {
        automatic = new QCheckBox("Automatic");
        value = new QLineEdit;
        auto* row = new QHBoxLayout;
        row->addWidget(value, 1);
        row->addWidget(automatic);
        form->addRow(caption, row);
    };
    bound("Minimum:", minAuto, minValue);
    bound("Maximum:", maxAuto, maxValue);
    annotation = EditorCombo({{"Values", annotation::Values},
                        {"Value labels", annotation::ValueLabels},
                        {"Time labels", annotation::TimeLabels}});
    numberFormat = EditorCombo({{"General", numberformat::General},
                          {"Currency", numberformat::Currency},
                          {"Percent", numberformat::Percent}});
    precision = EditorSpin(-1, 15);
    // Qt shows this text in place of the lowest value of the range, so -1 reads as "Automatic".
    precision->setSpecialValueText("Automatic");
    timeFormat = new QLineEdit;
    timeFormat->setPlaceholderText("Automatic (e.g. %d %b %H:%M)");
    grid = new QCheckBox("Grid lines");
    form->addRow("Labels:", annotation);
    form->addRow("Number format:", numberFormat);
    form->addRow("Decimals:", precision);
    form->addRow("Time format:", timeFormat);
    form->addRow(grid);

    connect(axis, &QComboBox::currentIndexChanged, this, [this] { loadAxis(); });
    auto boundHandlers = [this](QCheckBox* automatic, QLineEdit* value, bool isMin) {
        connect(automatic, &QCheckBox::toggled, this, [this, isMin](bool on) {
            // Apply tests the flag too, but the reload after it would still run, and loadAxis
            // itself causes this signal when it sets the box.
            if (loading_) return;
            apply([&] {
                Axis& a = currentAxis();
                isMin ? a.SetMinIsDefault(on) : a.SetMaxIsDefault(on);
            });
            // Shows the bound the axis has after the switch, and enables or disables its field.
            loadAxis();
        });
        // Only an edited text changes the bound; one that does not read puts
        // back the bound the axis has and says so.
        connect(value, &QLineEdit::editingFinished, this, [this, value, isMin] {
            // This signal comes on Enter and when the field loses the focus, even if nothing was
            // typed. It also comes as a cancelled editor hides, which is the case reject sets the
            // flag for.
            if (loading_) return;
            const Axis& shown = currentAxis();
            // Taken before anything changes, so that the message can still name the old bound.
            const QString kept = boundText(shown, isMin ? shown.Min() : shown.Max());
            const QString typed = value->text();
            double v = 0;
            // The text has at most 15 digits, so writing it back unedited could alter the bound:
            // one third shows as 0.333333333333333. Just passing through the field therefore sets
            // nothing.
            const bool edited = typed != kept;
            const bool reads = edited && readBound(shown, typed, v);
            if (reads)
                apply([&] {
                    Axis& a = currentAxis();
                    isMin ? a.SetMin(v) : a.SetMax(v);
                });
            // The field shows the bound again before the message takes the
            // focus, so the focus leaving it finishes nothing more.
            loadAxis();
            // Covers text that cannot be read. A bound that reads but makes the axis throw has
            // been reported by apply, so one edit does not bring both messages.
            if (edited && !reads)
                ui::prompts().MsgBox(refusedBound(shown, typed, kept), ui::mb::OKOnly | ui::mb::Exclamation);
        });
    };
    boundHandlers(minAuto, minValue, true);
    boundHandlers(maxAuto, maxValue, false);
    // The bounds show as dates on a time axis and as numbers on any other.
    connect(annotation, &QComboBox::currentIndexChanged, this, [this] {
        // Tested here as well as in apply, so that loadAxis choosing an item does not start
        // another loadAxis.
        if (loading_) return;
        apply([&] { currentAxis().SetAnnotationMethod(CodeOf(annotation)); });
        loadAxis();
    });
    connect(numberFormat, &QComboBox::currentIndexChanged, this,
            [this] { apply([&] { currentAxis().SetNumberFormat(CodeOf(numberFormat)); }); });
    connect(precision, &QSpinBox::valueChanged, this, [this](int v) { apply([&] { currentAxis().SetPrecision(v); }); });
    connect(timeFormat, &QLineEdit::textEdited, this,
            [this](const QString& t) { apply([&] { currentAxis().TimeScale().SetFormat(t.toStdString()); }); });
    connect(grid, &QCheckBox::toggled, this, [this](bool on) { apply([&] { currentAxis().SetGridIsShowing(on); }); });
    return page;
}

// Goes by the labels the axis has, not by the box on the page. On a time axis a value whose date
// falls outside the range of dates is shown as a plain number.
QString ChartEditor::boundText(const Axis& a, double v) const {
    if (a.AnnotationMethod() == annotation::TimeLabels) {
        const TimeScalePart& scale = a.TimeScale();
        const double date = scale.ValueToDate(v);
        if (date >= oledate::MinDate && date <= oledate::MaxDate) return ui::qs(scale.FormatDate(date, ""));
    }
    return BoundText(v);
}

// For "abc" typed on a number axis whose bound is 10, the text is: "abc" is not a number: the
// bound stays 10.
std::string ChartEditor::refusedBound(const Axis& a, const QString& typed, const QString& kept) const {
    const bool dates = a.AnnotationMethod() == annotation::TimeLabels;
    return "\"" + typed.trimmed().toStdString() + "\" is not " + (dates ? "a date and time" : "a number") +
           ": the bound stays " + kept.toStdString() + ".";
}

// The reverse of boundText. Returns false for text that does not read; v is then not to be used,
// as the number branch may have overwritten it.
bool ChartEditor::readBound(const Axis& a, const QString& text, double& v) const {
    const QString t = text.trimmed();
    if (a.AnnotationMethod() == annotation::TimeLabels) {
        // The user's date and time; the regional settings write and read it.
        double date = 0;
        if (!Locale::Current().ParseDateTime(t.toStdString(), date)) return false;
        // The axis stores its bounds on its own scale, so the date is converted before it is
        // handed back.
        v = a.TimeScale().DateToValue(date);
        return true;
    }
    bool ok = false;
    // Uses the fixed C locale to match the way BoundText writes numbers. An empty field does not
    // read as a number, so clearing it brings the old bound back.
    v = QLocale::c().toDouble(t, &ok);
    return ok;
}

// Y2 is at index 2 and gives axis 3; no choice, index -1, is raised to 0 and gives axis 1.
Axis& ChartEditor::currentAxis() { return chart_.ChartArea().Axes(std::max(axis->currentIndex(), 0) + 1); }

void ChartEditor::loadAxis() {
    const bool was = std::exchange(loading_, true);
    const Axis& a = currentAxis();
    loadTitle(axisTitle, a.Title());
    minAuto->setChecked(a.MinIsDefault());
    maxAuto->setChecked(a.MaxIsDefault());
    // An automatic bound is shown as well, but its field is disabled below until "Automatic" is
    // switched off.
    minValue->setText(boundText(a, a.Min()));
    maxValue->setText(boundText(a, a.Max()));
    minValue->setEnabled(!a.MinIsDefault());
    maxValue->setEnabled(!a.MaxIsDefault());
    SelectCode(annotation, a.AnnotationMethod());
    SelectCode(numberFormat, a.NumberFormat());
    precision->setValue(a.Precision());
    // Labels the chart's owner writes itself take no number format.
    numberFormat->setEnabled(!a.HasLabelFormat());
    precision->setEnabled(!a.HasLabelFormat());
    if (timeFormat->text() != ui::qs(a.TimeScale().Format())) timeFormat->setText(ui::qs(a.TimeScale().Format()));
    grid->setChecked(a.GridIsShowing());
    loading_ = was;
}

// ---------------------------------------------------------------- 3-D view and colours

QWidget* ChartEditor::buildViewPage() {
    auto* page = new QWidget;
    auto* form = new QFormLayout(page);
    depth = EditorSpin(0, 500);
    // The same 0 to 90 limits hold for elevation and rotation when the chart is turned with the
    // mouse.
    elevation = EditorSpin(0, 90);
    rotation = EditorSpin(0, 90);
    shading = EditorCombo({{"Colour", shading::Color}, {"Dithered", shading::Dithered}, {"None", shading::None}});
    background = new QPushButton("Background Colour...");
    plotBackground = new QPushButton("Plot Area Colour...");
    form->addRow("3-D depth (0: flat):", depth);
    form->addRow("Elevation:", elevation);
    form->addRow("Rotation:", rotation);
    form->addRow("Shading:", shading);
    form->addRow("Chart background:", background);
    form->addRow("Plot area:", plotBackground);

    // The handlers on this page keep pointers to parts of the chart, unlike the series and axis
    // pages, where the target changes with the choice. The chart must outlive the editor, and
    // these parts must not be replaced while it is open.
    View3DPart* v = &chart_.ChartArea().View3D();
    connect(depth, &QSpinBox::valueChanged, this, [this, v](int x) { apply([&] { v->SetDepth(x); }); });
    connect(elevation, &QSpinBox::valueChanged, this, [this, v](int x) { apply([&] { v->SetElevation(x); }); });
    connect(rotation, &QSpinBox::valueChanged, this, [this, v](int x) { apply([&] { v->SetRotation(x); }); });
    connect(shading, &QComboBox::currentIndexChanged, this,
            [this, v] { apply([&] { v->SetShading(CodeOf(shading)); }); });
    auto colorButton = [this](QPushButton* button, InteriorPart* part) {
        connect(button, &QPushButton::clicked, this, [this, button, part] {
            pickColor(button, part->BackgroundColor(), [part](Color c) { part->SetBackgroundColor(c); });
        });
    };
    colorButton(background, &chart_.Interior());
    colorButton(plotBackground, &chart_.ChartArea().PlotArea().Interior());
    return page;
}

// Fills the pages from the chart, both at the start and after a refused change. The group, series
// and axis choices are kept, so the user stays at the same place after an error.
void ChartEditor::loadAll() {
    const bool was = std::exchange(loading_, true);
    loadTitle(header, chart_.Header());
    loadTitle(footer, chart_.Footer());
    legendShown->setChecked(chart_.Legend().IsShowing());
    SelectCode(legendPosition, chart_.Legend().Anchor());
    const View3DPart& v = chart_.ChartArea().View3D();
    depth->setValue(v.Depth());
    elevation->setValue(v.Elevation());
    rotation->setValue(v.Rotation());
    SelectCode(shading, v.Shading());
    ShowSwatch(background, chart_.Interior().BackgroundColor());
    ShowSwatch(plotBackground, chart_.ChartArea().PlotArea().Interior().BackgroundColor());
    // This also loads the chosen series, so loadSeries needs no call of its own here.
    loadGroup();
    loadAxis();
    loading_ = was;
}

}  // namespace chart
