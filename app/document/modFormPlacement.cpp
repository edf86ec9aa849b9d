#include "app/document/modFormPlacement.h"

#include <QGuiApplication>
#include <QScreen>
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

}  // namespace modForm
