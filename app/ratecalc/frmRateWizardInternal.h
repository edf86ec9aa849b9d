#pragma once
// What the rate wizard's files share: the hour grid of the time-of-use page,
// the controls of a charge page, and the small readers and writers of boxes.
// Included by the frmRateWizard*.cpp files alone.
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPainter>
#include <QHelpEvent>
#include <QRadioButton>
#include <QToolTip>
#include <QWidget>
#include <array>
#include <cmath>
#include <cstdint>
#include <map>
#include <string>

#include "app/charttools/PeriodGridLayout.h"
#include "app/core/modCommand.h"
#include "app/ratecalc/frmRateWizard.h"
#include "platform/oleaut/Variant.h"
#include "platform/ui/Twips.h"

namespace ratecalc {

inline double px(double twips) { return twips / ui::TwipsPerPixel; }

// The hour grid of one day kind: rows a line of text tall with the period
// names beside them, the hour marks on the ends of their hours, each square
// telling its hour and period. A click reaches the form at the square's place
// in the twips of kTouGrid.
class TouGrid : public QWidget {
public:
    TouGrid(QWidget* parent, frmRateWizard* form, int g) : QWidget(parent), form_(form), g_(g) {
        colors_.fill(frmRateWizard::White);
        layOut();
    }
    long color(int local) const { return colors_[static_cast<size_t>(local)]; }
    void setColor(int local, long c) {
        if (colors_[static_cast<size_t>(local)] == c) return;
        colors_[static_cast<size_t>(local)] = c;
        update();
    }

protected:
    bool event(QEvent* e) override {
        if (e->type() == QEvent::FontChange) layOut();
        if (e->type() != QEvent::ToolTip) return QWidget::event(e);
        const auto* help = static_cast<QHelpEvent*>(e);
        int hour = 0, row = 0;
        if (!layout_.cellAt(help->pos(), hour, row)) {
            QToolTip::hideText();
            e->ignore();
            return true;
        }
        QToolTip::showText(help->globalPos(), squareTip(hour, row), this, layout_.cell(hour, row));
        return true;
    }
    void paintEvent(QPaintEvent*) override {
        using charttools::PeriodGridLayout;
        QPainter p(this);
        for (int r = 0; r < PeriodGridLayout::Rows; ++r) {
            p.drawText(layout_.rowNames[r], Qt::AlignRight | Qt::AlignVCenter, PeriodGridLayout::RowNames[r]);
            for (int h = 0; h < PeriodGridLayout::Hours; ++h) {
                const long c = colors_[static_cast<size_t>(PeriodGridLayout::Hours * r + h)];
                const QRect sq = layout_.cell(h, r);
                p.fillRect(sq, QColor(c & 0xFF, (c >> 8) & 0xFF, (c >> 16) & 0xFF));
                p.drawRect(sq.adjusted(0, 0, -1, -1));
            }
        }
        for (int i = 0; i < PeriodGridLayout::MarkCount; ++i) {
            p.drawText(layout_.marks[i], Qt::AlignCenter, PeriodGridLayout::Marks[i].text);
            const int x = layout_.left + PeriodGridLayout::Marks[i].hour * layout_.cellWidth;
            p.drawLine(x, layout_.tickTop, x, layout_.top);
        }
    }
    void mousePressEvent(QMouseEvent* e) override { send(e, true); }
    void mouseMoveEvent(QMouseEvent* e) override { send(e, false); }

private:
    QString squareTip(int hour, int row) const {
        return QString::fromStdString(charttools::HourSpanText(hour)) + " (" +
               charttools::PeriodGridLayout::RowNames[row] + ")";
    }
    void layOut() {
        layout_ = charttools::LayOutPeriodGrid(fontMetrics(), "", true, true);
        setMinimumSize(layout_.size);
        updateGeometry();
        update();
    }
    void send(QMouseEvent* e, bool down) {
        int hour = 0, row = 0;
        if (!layout_.cellAt(e->position(), hour, row)) return;
        const int button = (e->buttons() & Qt::LeftButton) ? 1 : (e->buttons() & Qt::RightButton) ? 2 : 0;
        const float x = static_cast<float>(kTouGrid.CellLeft(hour) + kTouGrid.cell / 2);
        const float y = static_cast<float>(kTouGrid.CellTop(row) + kTouGrid.cell / 2);
        modCommand::Run("frmRateWizard.fraGrid_Mouse", [&] {
            if (down)
                form_->fraGrid_MouseDown(g_, button, 0, x, y);
            else
                form_->fraGrid_MouseMove(g_, button, 0, x, y);
        });
    }
    frmRateWizard* form_;
    int g_;
    std::array<long, 96> colors_{};
    charttools::PeriodGridLayout layout_;
};

// The controls of one charge kind's page, by reference to the form's own.
struct ChargeGrid {
    ChargeKind kind;
    WizardPage page;
    std::map<int, QRadioButton*>& choice;  // 0 a single charge, 1 blocks
    std::map<int, QLineEdit*>& cost;
    std::map<int, QLineEdit*>& size;
    std::map<int, QLineEdit*>& price;
    std::map<int, QLabel*>& units;
    std::map<int, QLabel*>& costUnits;
    QGroupBox*& single;
    QGroupBox*& singleTou;
    QGroupBox*& blocks;
    QGroupBox*& blocksTou;

    // Shows the one frame that takes the charges chosen.
    void showFrame(bool tou, bool withBlocks) const {
        single->setVisible(!tou && !withBlocks);
        singleTou->setVisible(tou && !withBlocks);
        blocks->setVisible(!tou && withBlocks);
        blocksTou->setVisible(tou && withBlocks);
    }
};

}  // namespace ratecalc

using ratecalc::ChargeCell;
using ratecalc::ChargeGrid;
using ratecalc::ChargeKind;
using ratecalc::CostBox;
using ratecalc::PriceBox;
using ratecalc::SizeBox;
using ratecalc::WizardPage;
using ratecalc::WizardView;

namespace {

using ratecalc::TouGrid;

inline std::string num(float v) { return CStr(Variant(v)); }
inline bool numeric(const QLineEdit* box) { return Variant(box->text().toStdString()).IsNumeric(); }
inline float value(const QLineEdit* box) { return static_cast<float>(Variant(box->text().toStdString()).ToDouble()); }
inline void setText(QLineEdit* box, const std::string& text) { box->setText(QString::fromStdString(text)); }
inline bool shown(const QWidget* w) { return !w->isHidden(); }
inline bool contains(const std::string& text, const char* part) { return text.find(part) != std::string::npos; }
inline int16_t flag(bool on) { return on ? -1 : 0; }
// Rounds half to even, as the grid's position rule asks.
inline int roundEven(double v) { return static_cast<int>(std::nearbyint(v)); }

}  // namespace
