// The seasons page and the time-of-use page, and the season lists of the pages
// after them.
#include "app/ratecalc/frmRateWizard.h"

#include <QCheckBox>
#include <QDateEdit>
#include <QVBoxLayout>

#include "app/ratecalc/frmRateWizardInternal.h"
#include "platform/oleaut/OleDate.h"
#include "platform/ui/ListControls.h"

// Seasons are counted from 1 here and form a ring. nGetLastSeasonIndex counts from 0, hence the +
// 1: with four seasons, n = 3 gives 2 and n = 1 gives 3 + 1 = 4.
int frmRateWizard::nPreviousSeason(int n) const { return n > 1 ? n - 1 : m_oRate->nGetLastSeasonIndex() + 1; }

// Stores the day of picker n as the start of season n and the day before it as the end of the
// preceding season, so the two meet without gap or overlap. Picker numbers count from 1, seasons
// in the rate from 0.
void frmRateWizard::SetSeasonStartDate(int n) {
    auto it = dtpStartDate.find(n);
    if (it == dtpStartDate.end()) return;
    const QDate d = it->second->date();
    const double start = oledate::DateSerial(CRate::nReferenceYear, d.month(), d.day());
    if (CRateSeasonElement* s = m_oRate->o_SeasonRate(n - 1).get()) s->o_StartDate = start;
    // For a start of January 1 this day lies in the year before the reference year. Building the
    // end date from its month and day alone brings it back as December 31 of the reference year.
    const double before = start - 1;
    if (CRateSeasonElement* p = m_oRate->o_SeasonRate(nPreviousSeason(n) - 1).get())
        p->o_EndDate = oledate::DateSerial(CRate::nReferenceYear, oledate::Month(before), oledate::Day(before));
}

void frmRateWizard::dtpStartDate_Change(int i) { SetSeasonStartDate(i); }

void frmRateWizard::optNumberOfSeasons_Click(int n) {
    if (!m_oRate) return;
    for (auto& [k, c] : cboSeasonList) c->Clear();
    // The widgets go before the maps are cleared, because the maps hold the pointers by which this
    // method reaches them.
    for (auto& [i, l] : lblSeasonName) delete l;
    for (auto& [i, d] : dtpStartDate) delete d;
    lblSeasonName.clear();
    dtpStartDate.clear();
    lblStartDate->setVisible(n != 1);
    auto* grid = static_cast<QGridLayout*>(fraSeasonRows->layout());
    if (n > 1) {
        for (int i = 1; i <= n; ++i) {
            auto* l = new QLabel(fraSeasonRows);
            l->setObjectName(QString("lblSeasonName_%1").arg(i));
            auto* d = new QDateEdit(fraSeasonRows);
            d->setObjectName(QString("dtpStartDate_%1").arg(i));
            d->setDisplayFormat("MMMM d");
            // The date is set before the connection is made; afterwards it would run
            // dtpStartDate_Change and write January 1 into the rate.
            d->setDate(QDate(1980, 1, 1));
            // Six seasons stand under each other, then a new pair of grid columns starts: i = 8
            // gives row 1 and col 1, so its label lands in grid column 2 and its picker in column
            // 3.
            const int row = (i - 1) % 6, col = (i - 1) / 6;
            grid->addWidget(l, row, 2 * col);
            grid->addWidget(d, row, 2 * col + 1);
            lblSeasonName[i] = l;
            dtpStartDate[i] = d;
            const int index = i;
            connect(d, &QDateEdit::dateChanged, this, [this, index] {
                modCommand::Run("frmRateWizard.dtpStartDate_Change", [&] { dtpStartDate_Change(index); });
            });
        }
    }
    // A season added here spans the whole year until a picker or one of the branches below gives
    // it other dates. Seasons that stay keep theirs when n is 2 or 4.
    const double y0 = oledate::DateSerial(CRate::nReferenceYear, 1, 1);
    const double y1 = oledate::DateSerial(CRate::nReferenceYear, 12, 31);
    while (m_oRate->NumberOfSeasons() < n) m_oRate->nAddSeason(y0, y1);
    while (m_oRate->NumberOfSeasons() > n) m_oRate->nDeleteLastSeason();
    std::vector<std::string> names;
    if (n == 1) {
        names = {"The entire year"};
        m_oRate->o_SeasonRate(0)->o_StartDate = y0;
        m_oRate->o_SeasonRate(0)->o_EndDate = y1;
    } else if (n == 2) {
        names = {"Winter", "Summer"};
    } else if (n == 4) {
        names = {"Winter", "Spring", "Summer", "Autumn"};
    } else {
        // This branch writes seasons 0 to 11, so it relies on n being 12 whenever it is not 1, 2
        // or 4. DateSerial takes the month from 1, while nDaysInMonth is called with the month
        // from 0.
        for (int i = 0; i < 12; ++i) {
            names.push_back(QLocale().standaloneMonthName(i + 1).toStdString());
            CRateSeasonElement& s = *m_oRate->o_SeasonRate(i);
            s.o_StartDate = oledate::DateSerial(CRate::nReferenceYear, i + 1, 1);
            s.o_EndDate = oledate::DateSerial(CRate::nReferenceYear, i + 1, CRate::nDaysInMonth(i));
        }
    }
    if (n > 1)
        for (int i = 1; i <= n; ++i) lblSeasonName[i]->setText(QString::fromStdString(names[static_cast<size_t>(i - 1)]));
    for (auto& [k, c] : cboSeasonList)
        for (const std::string& name : names) c->AddItem(name);
    // Has to be set before ShowView: showSeasons compares this count with the rate's and calls
    // this handler again when they differ, which would not end.
    m_nSeasons = n;
    for (auto& [k, c] : cboSeasonList) c->setListIndex(0);
    ShowView(WizardView::Seasons);
}

// ---- time of use ----------------------------------------------------------------------------

void frmRateWizard::optTOU_Click(int index) {
    if (!m_oRate) return;
    const bool on = index != 0;
    for (auto& [g, grid] : fraGrid) grid->setVisible(on);
    lblGridExplanation->setVisible(on);
    lblTOU0->setVisible(on);
    cboSeasonList[ratecalc::PageNumber(WizardPage::TimeOfUse)]->setVisible(on);
    // Index of the last period each season must have: four periods with time of use, a single one
    // without.
    const int last = on ? 3 : 0;
    for (int i = 0; i <= m_oRate->nGetLastSeasonIndex(); ++i) {
        CRateSeasonElement& s = *m_oRate->o_SeasonRate(i);
        while (s.nGetLastTouIndex() < last) {
            s.nAddTou();
            s.o_TouRate(s.nGetLastTouIndex())->n_TouID = s.nGetLastTouIndex();
        }
        while (s.nGetLastTouIndex() > last) s.nDeleteLastTou();
        // The one period left may have lost hours to the periods just deleted, so it is given the
        // full day, weekdays and weekends.
        if (!on) {
            CRateTOUElement& p = *s.o_TouRate(0);
            for (int h = 0; h < 24; ++h) {
                p.b_ActiveWeekday(h, -1);
                p.b_ActiveWeekend(h, -1);
            }
        }
    }
    PaintTouGrid();
    RefreshChargeFrames(seasonIndex(WizardPage::Demand));
}

void frmRateWizard::fraGrid_MouseDown(int g, int Button, int, float X, float Y) { AssignTouHour(g, Button, X, Y); }
void frmRateWizard::fraGrid_MouseMove(int g, int Button, int, float X, float Y) { AssignTouHour(g, Button, X, Y); }

void frmRateWizard::AssignTouHour(int g, int Button, float X, float Y) {
    // Mouse moves arrive here too, so dragging with the left button held paints a run of hours.
    if (Button != 1) return;
    const ratecalc::TouGridGeometry& grid = ratecalc::kTouGrid;
    // Taking off half a cell before rounding gives the cell the point lies in: 2.3 cells from the
    // edge becomes 1.8 and rounds to 2. Points outside the grid are dropped by the range check
    // below.
    const int h = roundEven((X - grid.left) / static_cast<double>(grid.cell) - 0.5);
    const int r = roundEven((Y - grid.top) / static_cast<double>(grid.cell) - 0.5);
    if (h < 0 || h >= grid.hours || r < 0 || r >= grid.rows) return;
    CRateSeasonElement* s = season(WizardPage::TimeOfUse);
    if (!s) return;
    // The hour is taken from the periods before one of them gets it, so that it is not billed in
    // two periods at once.
    for (int t = 0; t <= std::min(ratecalc::kLastPeriod, s->nGetLastTouIndex()); ++t) {
        if (g == 0)
            s->o_TouRate(t)->b_ActiveWeekday(h, 0);
        else
            s->o_TouRate(t)->b_ActiveWeekend(h, 0);
    }
    if (CRateTOUElement* p = s->o_TouRate(ratecalc::PeriodOfRow(r)).get()) {
        if (g == 0)
            p->b_ActiveWeekday(h, -1);
        else
            p->b_ActiveWeekend(h, -1);
    }
    MarkTouCell(g, h, r);
}

// Cells run row by row with 24 hours to a row, so row 2, hour 5 is cell 53. The hour's four cells
// are whitened first, which leaves one coloured row per hour.
void frmRateWizard::MarkTouCell(int g, int h, int r) {
    TouGrid* grid = fraGrid[g];
    for (int k = 0; k < 4; ++k) grid->setColor(24 * k + h, White);
    grid->setColor(24 * r + h, m_alTouColors[static_cast<size_t>(r)]);
}

// One index runs over both grids, 96 cells each: 100 is cell 4 of grid 1. A grid that does not
// exist makes at() throw.
long frmRateWizard::ShapeColor(int index) const { return fraGrid.at(index / 96)->color(index % 96); }

void frmRateWizard::PaintTouGrid() {
    CRateSeasonElement* s = season(WizardPage::TimeOfUse);
    if (!s) return;
    // An hour no period holds shows white, not what another season left there.
    for (auto& [g, grid] : fraGrid)
        for (int i = 0; i < 96; ++i) grid->setColor(i, White);
    // Should two periods hold the same hour, the later one shows, since MarkTouCell clears the
    // hour's column before colouring.
    for (int t = 0; t <= std::min(ratecalc::kLastPeriod, s->nGetLastTouIndex()); ++t) {
        const CRateTOUElement& p = *s->o_TouRate(t);
        for (int h = 0; h < 24; ++h) {
            if (p.b_ActiveWeekday(h) != 0) MarkTouCell(0, h, ratecalc::RowOfPeriod(t));
            if (p.b_ActiveWeekend(h) != 0) MarkTouCell(1, h, ratecalc::RowOfPeriod(t));
        }
    }
}

void frmRateWizard::RefreshChargeFrames(int s) {
    fraRatchetSetup->hide();
    m_bRatchetView = false;
    // A negative s, as seasonIndex gives without a selection, falls back to the first season.
    if (CRateSeasonElement* season = m_oRate->o_SeasonRate(std::max(s, 0)).get()) {
        bool any = false;
        for (int m = 0; m < 12; ++m) any = any || season->b_RatchetMonth(m) != 0;
        if (any) chkDemandIsRatcheted->setChecked(true);
    }
    const bool tou = optTOU[1]->isChecked();
    for (ChargeKind kind : {ChargeKind::Energy, ChargeKind::Demand}) {
        const ChargeGrid g = charges(kind);
        g.showFrame(tou, g.choice[1]->isChecked());
    }
    PaintTouGrid();
}

void frmRateWizard::cboSeasonList_Click(int k) {
    if (!m_oRate || cboSeasonList[k]->ListIndex() < 0) return;
    switch (ratecalc::PageFromNumber(k)) {
    case WizardPage::TimeOfUse: PaintTouGrid(); break;
    case WizardPage::Energy: ShowConsumptionSeason(); break;
    case WizardPage::Demand: ShowDemandSeason(); break;
    case WizardPage::SeasonalCharges: ShowSeasonalCharges(); break;
    case WizardPage::Surcharges: ShowSurchargeSeason(); break;
    default: break;
    }
}

// Gives -1 for a page without a season list; season() turns a negative index into a null pointer,
// which its callers test for.
int frmRateWizard::seasonIndex(WizardPage page) const {
    auto it = cboSeasonList.find(ratecalc::PageNumber(page));
    return it == cboSeasonList.end() ? -1 : it->second->ListIndex();
}

CRateSeasonElement* frmRateWizard::season(WizardPage page) const {
    const int i = seasonIndex(page);
    if (!m_oRate || i < 0) return nullptr;
    return m_oRate->o_SeasonRate(i).get();
}
