/*
 * Turns a form's bounds and window state into one comma-separated settings record and back, and
 * fits the bounds to the screens present now. Loading parses the record, fills gaps from the form,
 * fits the result to a screen, moves the form and sets its state last. A form still hidden at that
 * point also gets a one-time event filter that checks its place again on the first show. Saving
 * starts from the stored record, so bounds that cannot be measured now survive.
 */
#include "app/document/modFormPlacement.h"

#include <QEvent>
#include <QGuiApplication>
#include <QScreen>
#include <QWidget>
#include <algorithm>
#include <vector>

#include "app/core/modRegistry.h"
#include "platform/oleaut/Strings.h"
#include "platform/oleaut/Variant.h"
#include "platform/ui/Forms.h"
#include "platform/ui/Twips.h"

namespace modForm {
namespace {

bool readPlacement(const ui::Form& form, Placement& p) {
    std::string text;
    try {
        // The record is stored under the form's name, so two forms of the same name share it. A
        // failed read counts as no record.
        text = modRegistry::GetRegSetting("", "WindowSettings", form.Name(), "");
    } catch (...) {
        return false;
    }
    return ParsePlacement(text, p);
}

// Once the form shows, its frame and the size its layout gives it are known:
// a place that no longer fits its screen then is moved in.
class FitWhenShown final : public QObject {
public:
    // The form becomes the parent, so the filter is deleted with the form if that never shows.
    explicit FitWhenShown(QWidget& form) : QObject(&form) { form.installEventFilter(this); }
    static void fit(QWidget& form) {
        // In these states the frame is not the normal one, and moving it would disturb the state.
        if (form.windowState() & (Qt::WindowMaximized | Qt::WindowMinimized | Qt::WindowFullScreen)) return;
        const Placement now{ui::Left(form), ui::Top(form), ui::Width(form), ui::Height(form), 0};
        const Placement fit = FitOnScreen(now, form);
        if (fit.Left != now.Left || fit.Top != now.Top)
            form.move(ui::PixelsFromTwips(fit.Left), ui::PixelsFromTwips(fit.Top));
    }

protected:
    bool eventFilter(QObject* watched, QEvent* e) override {
        // Returning false lets the form handle the event as usual.
        if (e->type() != QEvent::Show || watched != parent()) return false;
        auto& form = static_cast<QWidget&>(*watched);
        fit(form);
        // The filter works once: later shows leave the place the user chose. It is deleted through
        // the event loop because it is still running here.
        form.removeEventFilter(this);
        deleteLater();
        return false;
    }
};

}  // namespace

bool ParsePlacement(const std::string& text, Placement& out) {
    std::vector<std::string> fields;
    size_t start = 0;
    while (true) {
        size_t comma = text.find(',', start);
        const size_t length = comma == std::string::npos ? std::string::npos : comma - start;
        // With no further comma the length is npos, which takes the rest of the text. Empty text
        // gives one empty field and so fails the count below.
        fields.push_back(vbstr::Trim(text.substr(start, length), " \t"));
        if (comma == std::string::npos) break;
        start = comma + 1;
    }
    if (fields.size() != 5) return false;
    // All five numbers are read before out is touched, so a bad field leaves the caller's values
    // unchanged.
    double v[5];
    for (int i = 0; i < 5; ++i)
        if (!ParseNumber(fields[static_cast<size_t>(i)], v[i])) return false;
    out.Left = v[0];
    out.Top = v[1];
    out.Width = v[2];
    out.Height = v[3];
    out.WindowState = static_cast<int>(v[4]);
    return true;
}

std::string FormatPlacement(const Placement& p) {
    return SingleToText(static_cast<float>(p.Left)) + "," + SingleToText(static_cast<float>(p.Top)) + "," +
           SingleToText(static_cast<float>(p.Width)) + "," + SingleToText(static_cast<float>(p.Height)) + "," +
           std::to_string(p.WindowState);
}

double ScreenWidth() {
    QScreen* s = QGuiApplication::primaryScreen();
    return s ? ui::TwipsFromPixels(s->geometry().width()) : 0;
}

double ScreenHeight() {
    QScreen* s = QGuiApplication::primaryScreen();
    return s ? ui::TwipsFromPixels(s->geometry().height()) : 0;
}

Placement FitOnScreen(const Placement& p, const QWidget& form, bool growing) {
    // The clamp keeps absurd stored values within the range of the integer pixel coordinates.
    auto pixel = [](double twips) { return ui::PixelsFromTwips(std::clamp(twips, -1e7, 1e7)); };
    const double w = p.Width != 0 ? p.Width : ui::Width(form), h = p.Height != 0 ? p.Height : ui::Height(form);
    const QPoint centre(pixel(p.Left + w / 2), pixel(p.Top + h / 2));
    // A centred form has no stored position to look up, so it goes to the primary screen.
    QScreen* screen = p.Left == -1 || p.Top == -1 ? nullptr : QGuiApplication::screenAt(centre);
    if (!screen) screen = QGuiApplication::primaryScreen();
    if (!screen) return p;
    const QRect pixels = screen->availableGeometry();
    const double left = ui::TwipsFromPixels(pixels.x()), top = ui::TwipsFromPixels(pixels.y());
    const double width = ui::TwipsFromPixels(pixels.width()), height = ui::TwipsFromPixels(pixels.height());
    // Capping the minimum at the screen size keeps the lower bound of the clamps below from
    // passing the upper one, which std::clamp does not allow.
    const double minWidth = std::min(ui::TwipsFromPixels(form.minimumWidth()), width);
    const double minHeight = std::min(ui::TwipsFromPixels(form.minimumHeight()), height);
    Placement q = p;
    if (q.Width != 0) q.Width = std::clamp(q.Width, minWidth, width);
    if (q.Height != 0) q.Height = std::clamp(q.Height, minHeight, height);
    const QSize least = growing ? form.minimumSizeHint().expandedTo(form.minimumSize()) : QSize(0, 0);
    const double fw = std::min(std::max(q.Width != 0 ? q.Width : w, ui::TwipsFromPixels(least.width())), width);
    const double fh = std::min(std::max(q.Height != 0 ? q.Height : h, ui::TwipsFromPixels(least.height())), height);
    // With an area starting at 0 and 28800 wide, a form 12000 wide stored at 20000 moves to 16800.
    // fw never exceeds width, so the range is valid.
    if (q.Left != -1) q.Left = std::clamp(q.Left, left, left + width - fw);
    if (q.Top != -1) q.Top = std::clamp(q.Top, top, top + height - fh);
    return q;
}

void LoadWindowPlacement(ui::Form& form, int DefaultWindowState) {
    Placement p;
    int state = DefaultWindowState;
    Placement stored;
    if (readPlacement(form, stored)) {
        p = stored;
        state = stored.WindowState;
    }
    try {
        if (p.Width == 0) p.Width = form.Width();
        if (p.Height == 0) p.Height = form.Height();
        const double sw = ScreenWidth(), sh = ScreenHeight();
        // On a screen 28800 wide, a form 6000 wide stored at 30000 comes back to 22800.
        if (p.Left >= sw) p.Left = sw - p.Width;
        if (p.Top >= sh) p.Top = sh - p.Height;
        if (p.Left == -1) p.Left = sw / 2 - form.Width() / 2;
        if (p.Top == -1) p.Top = sh / 2 - form.Height() / 2;
        const int startUp = form.property("StartUpPosition").isValid() ? form.property("StartUpPosition").toInt() : 0;
        const bool sizable = form.minimumSize() != form.maximumSize();
        // A form with its own start-up position keeps its current place, and only the size comes
        // from the record.
        if (startUp != 0) {
            p.Left = form.Left();
            p.Top = form.Top();
        } else if (form.Name() != "frmMDI" && !sizable) {
            p.Width = form.Width();
            p.Height = form.Height();
        }
        // Stored on another screen or at another scale, it still opens whole on this one.
        p = FitOnScreen(p, form, !form.isVisible());
        form.Move(p.Left, p.Top, p.Width, p.Height);
        if (!form.isVisible()) new FitWhenShown(form);
    } catch (...) {
    }
    // This has its own try block, so the state is still applied when placing the form failed.
    try {
        form.setWindowState(state);
    } catch (...) {
    }
}

void SaveWindowPlacement(ui::Form& form) {
    Placement stored;
    // Without a record, a form that is not in its normal state saves sizes of 0, which loading
    // replaces by the form's own.
    Placement p{0, 0, 0, 0, 0};
    if (readPlacement(form, stored)) p = stored;
    int state = form.WindowState();
    if (state == ui::winstate::Normal) {
        p.Left = form.Left();
        p.Top = form.Top();
        p.Width = form.Width();
        p.Height = form.Height();
    }
    p.WindowState = state;
    modRegistry::SaveRegSetting("", "WindowSettings", form.Name(), Variant(FormatPlacement(p)));
}

}  // namespace modForm
