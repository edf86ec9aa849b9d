/*
 * Steps a form towards its new size by truncated tenths, then sets it exactly: a width going from
 * 1000 to 1255 grows by 25 to 1225 before the last move.
 */
#include "app/chart/modFormSize.h"

#include <cmath>

#include "platform/ui/Forms.h"
#include "platform/ui/Twips.h"

namespace modForm {

bool AnimateFormSize(ui::Form& form, double Width, double Height, bool Animate) {
    double dw = std::trunc((Width - form.Width()) / 10), dh = std::trunc((Height - form.Height()) / 10);
    if (Animate) {
        for (int i = 0; i < 9; ++i) {
            form.Move(form.Left(), form.Top(), form.Width() + dw, form.Height() + dh);
            ui::Refresh(form);
        }
    }
    form.Move(form.Left(), form.Top(), Width, Height);
    ui::Refresh(form);
    return true;
}

}  // namespace modForm
