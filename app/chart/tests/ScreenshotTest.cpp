/*
 * Builds a form with a toolbar above a grid and a list, fills both through the helper modules, and
 * saves a picture of it as a PNG. The form's constructor creates and arranges the widgets; the
 * test then sizes the form, fills it, shows it, lets pending events run and takes the picture. The
 * checks are coarse: the size, a minimum of different colours and a saved file. Nothing compares
 * the picture with an expected one.
 */
#include <gtest/gtest.h>

#include <QApplication>
#include <QDir>
#include <QImage>
#include <QSet>
#include <QVBoxLayout>

#include "app/chart/modFlexGrid.h"
#include "app/chart/modListView.h"
#include "platform/grid/FlexGrid.h"
#include "platform/oleaut/Locale.h"
#include "platform/ui/Forms.h"
#include "platform/ui/ListView.h"
#include "platform/ui/SizerContainer.h"
#include "platform/ui/Toolbar.h"
#include "platform/testing/TestPaths.h"

namespace {

// A view-like form: a toolbar over a sizer container holding a result grid
// and a profile list side by side.
class frmSample : public ui::Form {
public:
    ui::Toolbar* tbToolbar;
    ui::SizerContainer* elxPanes;
    grid::FlexGrid* flxResults;
    ui::ListView* lvwProfiles;

    frmSample() {
        setObjectName("frmSample");
        setCaption("Sample View");
        tbToolbar = new ui::Toolbar(this);
        tbToolbar->AddButton("COPY", "Copy");
        tbToolbar->AddButton("", "", ui::tbstyle::Separator);
        tbToolbar->AddButton("DAY", "Day", ui::tbstyle::ButtonGroup);
        tbToolbar->AddButton("WEEK", "Week", ui::tbstyle::ButtonGroup);
        elxPanes = new ui::SizerContainer(this);
        elxPanes->setObjectName("elxPanes");
        elxPanes->setGridCols(2);
        elxPanes->setBorderWidth(2);
        elxPanes->setCellSpacing(6);
        // Created without a parent, like the list below; both get their place in the form through
        // addChild.
        flxResults = new grid::FlexGrid;
        flxResults->setObjectName("flxResults");
        lvwProfiles = new ui::ListView;
        lvwProfiles->setObjectName("lvwProfiles");
        elxPanes->addChild(flxResults);
        elxPanes->addChild(lvwProfiles);
        elxPanes->setGrid(ui::gridelement::ColWidth, 1, 3600);
        auto* l = new QVBoxLayout(this);
        l->setContentsMargins(0, 0, 0, 0);
        l->addWidget(tbToolbar);
        // The stretch of 1 gives the container all the height the toolbar does not need.
        l->addWidget(elxPanes, 1);
    }
};

}  // namespace

TEST(Screenshot, FormWithGridListViewAndSizerContainer) {
    Locale::SetCurrent("en_US");
    auto* f = ui::Load<frmSample>();
    f->resize(720, 360);

    grid::FlexGrid& g = *f->flxResults;
    // Drawing is off while the cells are filled and comes back on once the final selection is
    // made.
    g.setRedraw(false);
    g.setRows(14);
    g.setCols(4);
    g.setFixedRows(2);
    g.setFixedCols(1);
    g.setMergeCells(grid::merge::RestrictAll);
    // Merging in the two header rows lets neighbouring cells with equal text join, such as the two
    // "2004" cells above "kW" and "kWh".
    g.setMergeRow(0, true);
    g.setMergeRow(1, true);
    const char* top[] = {"Hour", "2004", "2004", "2005"};
    const char* sub[] = {"", "kW", "kWh", "kW"};
    for (int c = 0; c < 4; ++c) {
        g.setTextMatrix(0, c, top[c]);
        g.setTextMatrix(1, c, sub[c]);
        g.setFixedAlignment(c, grid::align::CenterCenter);
    }
    for (int r = 2; r < 14; ++r) g.setTextMatrix(r, 0, std::to_string(r - 2) + ":00");
    std::vector<double> a, b, c;
    for (int i = 0; i < 12; ++i) {
        // Climbs by 37.5 a row to 362.5 at i = 7, then falls by 82.5 a row, to 280 at i = 8.
        a.push_back(100 + 37.5 * i - (i > 7 ? 120 * (i - 7) : 0));
        b.push_back(a.back() * 0.25);
        c.push_back(i == 4 ? 1e308 : 90 + 11.0 * i);
    }
    for (int col = 1; col <= 3; ++col) {
        // The fill helper is not told a column, so the cell selected here, the first one below the
        // headers, has to tell it.
        g.Select(2, col);
        modFlexGrid::FillColumnNumber(g, col == 1 ? a : col == 2 ? b : c, true, 1);
    }
    g.Select(5, 3);
    g.setCellFontItalic(true);
    // Blue is in the high byte and red in the low one; read the other way round, this would be a
    // light cyan.
    g.setCellBackColor(0x00C0FFFF);  // light yellow
    g.setColWidth(0, 900);
    g.Select(8, 1, 10, 2);
    g.setRedraw(true);

    ui::ListView& lv = *f->lvwProfiles;
    lv.AddColumn("KEY");
    lv.AddColumn("Title");
    lv.AddColumn("Size", 1000, 1);
    const char* rows[][3] = {{"AB", "Feeder 12", "120 KB"}, {"B", "Main plant", "9 KB"},
                             {"A", "Office", "10 KB"},      {"Z", "Warehouse", "2 KB"}};
    for (auto& r : rows) {
        int i = lv.AddItem(r[0]);
        lv.setSubItem(i, 1, r[1]);
        lv.setSubItem(i, 2, r[2]);
    }
    modListView::SortColumn(lv, 1, 0, 4);
    modListView::AutoSizeColumns(lv, true, 0);

    f->Show();
    // Lets the events queued by showing the form run, so layout and painting are up to date when
    // the picture is taken.
    QApplication::processEvents();
    QImage shot = f->grab().toImage();
    ASSERT_FALSE(shot.isNull());
    EXPECT_EQ(shot.size(), QSize(720, 360));
    QSet<QRgb> colours;
    // Every third pixel in both directions, 240 by 120 samples, is plenty to tell a drawn form
    // from an empty one.
    for (int y = 0; y < shot.height(); y += 3)
        for (int x = 0; x < shot.width(); x += 3) colours.insert(shot.pixel(x, y));
    EXPECT_GT(colours.size(), 8);  // not a blank window

    // Creates the folder with its parents if need be, since saving does not create it.
    QDir().mkpath(KB_TEST_OUTPUT);
    QString path = QString(KB_TEST_OUTPUT) + "/app_chart_sample_form.png";
    EXPECT_TRUE(shot.save(path, "PNG"));
    EXPECT_TRUE(QFile::exists(path));
    ui::Unload(f);
}
