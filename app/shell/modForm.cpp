#include "app/shell/modForm.h"

#include <QApplication>
#include <QMdiSubWindow>
#include <QScreen>
#include <algorithm>

#include "app/core/modRegistry.h"
#include "app/core/modString.h"
#include "platform/oleaut/Strings.h"
#include "platform/oleaut/Variant.h"
#include "platform/ui/Forms.h"
#include "platform/ui/Twips.h"

namespace modForm {
namespace {

bool readPlacement(const ui::Form& form, Placement& p) {
    std::string text;
    try {
        text = modRegistry::GetRegSetting("", "WindowSettings", form.Name(), "");
    } catch (...) {
        return false;
    }
    return ParsePlacement(text, p);
}

}  // namespace

bool ParsePlacement(const std::string& text, Placement& out) {
    std::vector<std::string> fields;
    size_t start = 0;
    while (true) {
        size_t comma = text.find(',', start);
        const size_t length = comma == std::string::npos ? std::string::npos : comma - start;
        fields.push_back(vbstr::Trim(text.substr(start, length), " \t"));
        if (comma == std::string::npos) break;
        start = comma + 1;
    }
    if (fields.size() != 5) return false;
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
        if (p.Left >= sw) p.Left = sw - p.Width;
        if (p.Top >= sh) p.Top = sh - p.Height;
        if (p.Left == -1) p.Left = sw / 2 - form.Width() / 2;
        if (p.Top == -1) p.Top = sh / 2 - form.Height() / 2;
        const int startUp = form.property("StartUpPosition").isValid() ? form.property("StartUpPosition").toInt() : 0;
        const bool sizable = form.minimumSize() != form.maximumSize();
        if (startUp != 0)
            form.Move(form.Left(), form.Top(), p.Width, p.Height);
        else if (form.Name() == "frmMDI" || sizable)
            form.Move(p.Left, p.Top, p.Width, p.Height);
        else
            form.Move(p.Left, p.Top, form.Width(), form.Height());
    } catch (...) {
    }
    try {
        form.setWindowState(state);
    } catch (...) {
    }
}

void SaveWindowPlacement(ui::Form& form) {
    Placement stored;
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

void LimitFormSize(ui::Form& form, double MinWidth, double MinHeight, double MaxWidth, double MaxHeight) {
    if (form.WindowState() != ui::winstate::Normal) return;
    double w = form.Width(), h = form.Height();
    if (MinWidth != 0) w = std::max(w, MinWidth);
    if (MaxWidth != 0) w = std::min(w, MaxWidth);
    if (MinHeight != 0) h = std::max(h, MinHeight);
    if (MaxHeight != 0) h = std::min(h, MaxHeight);
    form.Move(form.Left(), form.Top(), w, h);
}

void EnableSizeMenu(QWidget& form, bool Enable) {
    QWidget* frame = qobject_cast<QMdiSubWindow*>(form.parentWidget());
    if (!frame) frame = form.window();
    Qt::WindowFlags f = frame->windowFlags();
    const Qt::WindowFlags size = Qt::WindowMinimizeButtonHint | Qt::WindowMaximizeButtonHint | Qt::WindowCloseButtonHint;
    Qt::WindowFlags next = Enable ? (f | size | Qt::WindowSystemMenuHint) : (f & ~size);
    if (next != f) {
        bool visible = frame->isVisible();
        frame->setWindowFlags(next);
        if (visible) frame->show();
    }
}

ui::Form* FormFromWidget(const QWidget* widget) {
    for (const QWidget* w = widget; w; w = w->parentWidget())
        for (ui::Form* f : ui::Forms())
            if (f == w) return f;
    return nullptr;
}

bool IsFormLoaded(const ui::Form* form) {
    const auto& forms = ui::Forms();
    return std::find(forms.begin(), forms.end(), form) != forms.end();
}

}  // namespace modForm
