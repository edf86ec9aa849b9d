#pragma once
// Resizing a form in steps, for forms of every level (the main window's
// helpers, the tools' dialogs whose height follows their page).
namespace ui {
class Form;
}

namespace modForm {
// Resizes to Width x Height (twips) keeping left and top, in ten steps when
// Animate; true.
bool AnimateFormSize(ui::Form& form, double Width, double Height, bool Animate);
}  // namespace modForm
