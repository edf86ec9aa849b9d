/*
 * Clamps a form's size, switches the buttons of its frame and finds loaded forms by comparing
 * pointers with the list from ui::Forms().
 */
#include "app/shell/modForm.h"

#include <QMdiSubWindow>
#include <algorithm>

#include "platform/ui/Forms.h"

namespace modForm {

void LimitFormSize(ui::Form& form, double MinWidth, double MinHeight, double MaxWidth, double MaxHeight) {
    if (form.WindowState() != ui::winstate::Normal) return;
    double w = form.Width(), h = form.Height();
    // The maximum is applied after the minimum and wins a conflict: width 300 with a minimum of
    // 400 and a maximum of 350 ends at 350.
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
        // Qt hides a widget when its window flags are set, so a frame that was visible must be
        // shown again.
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
