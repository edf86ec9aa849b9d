#pragma once
// What the rate wizard's files share: the hour grid of the time-of-use page,
// the controls of a charge page, and the small readers and writers of boxes.
// Included by the frmRateWizard*.cpp files alone.
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPainter>
#include <QRadioButton>
#include <QWidget>
#include <array>
#include <cmath>
#include <cstdint>
#include <map>
#include <string>

#include "app/core/modCommand.h"
#include "app/ratecalc/frmRateWizard.h"
#include "platform/oleaut/Variant.h"
#include "platform/ui/Twips.h"

namespace ratecalc {

inline double px(double twips) { return twips / ui::TwipsPerPixel; }

class TouGrid : public QWidget {
public:
    TouGrid(QWidget* parent, frmRateWizard* form, int g) : QWidget(parent), form_(form), g_(g) {
        colors_.fill(frmRateWizard::White);
        setMinimumSize(static_cast<int>(px(kTouGrid.Width())), static_cast<int>(px(kTouGrid.Height())));
    }
    long color(int local) const { return colors_[static_cast<size_t>(local)]; }
    void setColor(int local, long c) {
        if (colors_[static_cast<size_t>(local)] == c) return;
        colors_[static_cast<size_t>(local)] = c;
        update();
    }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        const char* names[] = {"On Peak", "Mid Peak 1", "Mid Peak 2", "Off Peak"};
        const TouGridGeometry& g = kTouGrid;
        for (int r = 0; r < g.rows; ++r) {
            p.drawText(QPointF(2, px(g.CellTop(r + 1) - 10)), names[r]);
            for (int h = 0; h < g.hours; ++h) {
                const long c = colors_[static_cast<size_t>(g.hours * r + h)];
                const QRectF sq(px(g.CellLeft(h)), px(g.CellTop(r)), px(g.cell), px(g.cell));
                p.fillRect(sq, QColor(c & 0xFF, (c >> 8) & 0xFF, (c >> 16) & 0xFF));
                p.drawRect(sq);
            }
        }
        const char* hours[] = {"1 AM", "6 AM", "Noon", "6 PM", "Midnight"};
        const int at[] = {0, 5, 11, 17, 23};
        for (int i = 0; i < 5; ++i)
            p.drawText(QPointF(px(g.CellLeft(at[i])), px(g.top - 40)), hours[i]);
    }
    void mousePressEvent(QMouseEvent* e) override { send(e, true); }
    void mouseMoveEvent(QMouseEvent* e) override { send(e, false); }

private:
    void send(QMouseEvent* e, bool down) {
        const int button = (e->buttons() & Qt::LeftButton) ? 1 : (e->buttons() & Qt::RightButton) ? 2 : 0;
        const float x = static_cast<float>(e->position().x() * ui::TwipsPerPixel);
        const float y = static_cast<float>(e->position().y() * ui::TwipsPerPixel);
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
