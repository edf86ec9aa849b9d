// Controls behind the library's control calls, CONTROL lists and dialog
// templates laid out by the dialog-unit maths, and the text calls.
#include <QAbstractButton>
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QFrame>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QRadioButton>
#include <QScrollBar>
#include <QStyle>

#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <strings.h>

#include "toolkit/runtime/Internal.h"
#include "toolkit/window/WindowState.h"

namespace {

// Resource names may carry a small integer in place of a pointer: values below 0x10000 count as
// ids and must not be dereferenced. Null also passes this test, so callers that treat null apart
// have to check it first.
bool IsId(const char* p) { return reinterpret_cast<uintptr_t>(p) < 0x10000; }

// Reads a little-endian value byte by byte, so the data needs no alignment and the host's byte
// order does not matter. The bytes F4 01 give 0x01F4, or 500.
uint16_t U16(const uint8_t* p) { return static_cast<uint16_t>(p[0] | (p[1] << 8)); }
uint32_t U32(const uint8_t* p) {
    // Each byte is widened to unsigned before the shift; a plain int would run into its sign bit
    // when the top byte is moved up by 24.
    return static_cast<uint32_t>(p[0]) | (static_cast<uint32_t>(p[1]) << 8) | (static_cast<uint32_t>(p[2]) << 16) |
           (static_cast<uint32_t>(p[3]) << 24);
}

const TK_RESOURCE* FindResource(TK_MODULE module, const char* name, int32_t type) {
    return static_cast<const TK_RESOURCE*>(tk_load_resource(module, name, type));
}

// Printable form of a resource name for the error boxes. An integer id becomes its decimal digits,
// so 0x70 reads "112", and null becomes an empty string.
std::string ListName(const char* name) {
    if (!name) return {};
    if (IsId(name)) return std::to_string(reinterpret_cast<uintptr_t>(name));
    return name;
}

// Packs the control id into the low 16 bits and the notification code into the high 16, with the
// control itself as the second parameter. Id 5 with code 0x300 is sent as 0x03000005.
void NotifyParent(QWidget* control, uint16_t code) {
    HWND parent = control->parentWidget();
    WPARAM w = static_cast<WPARAM>(wl::ControlId(control)) | (static_cast<WPARAM>(code) << 16);
    wl_send_message(parent, WM_COMMAND, w, reinterpret_cast<LPARAM>(control));
}

// The CONTROL list's records as control descriptors (font option: 0x1000 and
// the regular default font), created one by one.
int32_t CreateFromList(HWND window, const char* name, const uint16_t* ids, const uint16_t* replacements,
                       int32_t count) {
    wl::WindowState* s = wl::State(window);
    wl::Template list;
    if (!wl::ReadControlList(window, s ? s->module : nullptr, name, list)) return 0;
    // Option value 2 makes every record measure its units in the default font; option value 1,
    // tested further down, passes each new control through the window filter.
    bool font = list.options & 2;
    for (const wl::TemplateItem& r : list.items) {
        WL_CONTROL_DESC c{};
        c.kind = r.kind;
        c.id = wl::MapId(r.id, ids, replacements, count);
        c.style = r.style;
        // The descriptor borrows the record's text, which stays valid because the list outlives
        // the loop body.
        c.text = r.text.c_str();
        c.x = r.x, c.y = r.y, c.width = r.width, c.height = r.height;
        c.place_flags = static_cast<uint16_t>(r.placeFlags | (font ? WL_PL_DEFAULT_FONT : 0));
        c.font = wl_default_font();
        HWND control = wl_create_control(window, &c);
        // The first control that cannot be made ends the loop with 0; controls created before it
        // remain children of the window. An empty list also returns 0, so callers cannot tell the
        // two apart by the result.
        if (!control) {
            tk_error_box(nullptr, "Cannot create control: (%s, %s)", ListName(name).c_str(), r.text.c_str());
            return 0;
        }
        if (list.options & 1) wl_filter_windows(window, wl_default_charset(), control, static_cast<HWND>(nullptr));
    }
    return static_cast<int32_t>(list.items.size());
}

}  // namespace

namespace wl {

// The index is the control kind, so the table's order must match the kind values 1 to 8. Slot 0
// and out-of-range kinds give an empty string, never null.
const char* KindClass(int32_t kind) {
    static const char* const kNames[] = {"", "Button", "Edit", "Static", "ListBox", "ScrollBar", "WL_RECT", "WL_LINE",
                                         "ComboBox"};
    return kind >= 1 && kind <= 8 ? kNames[kind] : "";
}

// Maps the predefined class ordinals of dialog templates to control kinds. An unknown ordinal
// gives 0, for which CreateControlWidget makes no widget.
int32_t KindOfOrdinal(uint16_t ordinal) {
    switch (ordinal) {
    case 0x80: return WL_BUTTON;
    case 0x81: return WL_EDIT;
    case 0x82: return WL_STATIC;
    case 0x83: return WL_LISTBOX;
    case 0x84: return WL_SCROLLBAR;
    case 0x85: return WL_COMBOBOX;
    default: return 0;
    }
}

// Inverse of KindClass, ignoring case. The search starts at 1 so that the empty name in slot 0 is
// not taken for a kind; an unknown class gives 0.
static int32_t KindOfClass(const std::string& name) {
    for (int32_t k = 1; k <= 8; ++k)
        if (strcasecmp(name.c_str(), KindClass(k)) == 0) return k;
    return 0;
}

// Translates a record's id through two parallel arrays. The replacements need count + 1 entries,
// the last being the fallback for ids not listed: with ids {10, 20}, replacements {110, 120, 199}
// and count 2, id 20 becomes 120 and id 30 becomes 199. If either array is null the id passes
// unchanged, and for duplicate ids the first match wins.
uint16_t MapId(uint16_t id, const uint16_t* ids, const uint16_t* replacements, int32_t count) {
    if (!ids || !replacements) return id;
    for (int32_t i = 0; i < count; ++i)
        if (ids[i] == id) return replacements[i];
    return replacements[count];
}

// Walks the packed list with a running offset, checking the remaining size before each read. It
// returns true only on reaching the 0xFFFF end tag. Records completed before a failure are already
// in out and stay there.
bool ParseControlList(const uint8_t* p, size_t size, Template& out) {
    size_t at = 0;
    int32_t options = 0;
    while (at + 2 <= size) {
        uint16_t tag = U16(p + at);
        if (tag == 0xFFFF) return true;
        // Tag 500 is not a control but a 6-byte options record: the tag and a 32-bit value. A
        // later one overwrites an earlier one, since the options belong to the whole list.
        if (tag == 500) {
            if (at + 6 > size) return false;
            options = static_cast<int32_t>(U32(p + at + 2));
            out.options = options;
            at += 6;
            continue;
        }
        // A control record opens with 8 fixed bytes: kind, id and a 32-bit style. The tag doubles
        // as the kind, which is why it must lie within KindClass's range.
        if (tag < 1 || tag > 8 || at + 8 > size) return false;
        TemplateItem it;
        it.kind = tag;
        it.className = KindClass(tag);
        it.id = U16(p + at + 2);
        it.style = U32(p + at + 4);
        at += 8;
        // The search for the terminator is limited to the bytes left, so unterminated text fails
        // the parse instead of reading past the data.
        const void* nul = memchr(p + at, 0, size - at);
        if (!nul) return false;
        size_t n = static_cast<const uint8_t*>(nul) - (p + at);
        it.text.assign(reinterpret_cast<const char*>(p + at), n);
        // With the text "OK" n is 2 and the offset moves by 4. The whole record then takes 8 + 4 +
        // 10 = 22 bytes.
        at += n + 2;  // the terminator and one skipped byte
        if (at + 10 > size) return false;
        // Coordinates and sizes go through int16_t to keep their sign; without it the special
        // sizes such as -2 would arrive as 65534.
        it.x = static_cast<int16_t>(U16(p + at));
        it.y = static_cast<int16_t>(U16(p + at + 2));
        it.width = static_cast<int16_t>(U16(p + at + 4));
        it.height = static_cast<int16_t>(U16(p + at + 6));
        it.placeFlags = U16(p + at + 8);
        at += 10;
        out.items.push_back(std::move(it));
    }
    return false;
}

// Looks in the given module first, then in the module of the window's parent, so a child window
// can use lists kept with its parent. If nothing is found, out is left as it was and the error box
// appears only when report is set.
bool ReadControlList(HWND window, TK_MODULE module, const char* name, Template& out, bool report) {
    const TK_RESOURCE* r = name ? FindResource(module, name, TK_RT_RCDATA) : nullptr;
    if (!r && window) {
        HWND parent = window->parentWidget();
        if (WindowState* ps = State(parent)) r = FindResource(ps->module, name, TK_RT_RCDATA);
    }
    if (!r || !r->data) {
        if (report) tk_error_box(nullptr, "Cannot find CONTROL resource %s\n", ListName(name).c_str());
        return false;
    }
    // A negative size marks data of undeclared length, which is then measured up to its first zero
    // byte.
    size_t size = r->size >= 0 ? static_cast<size_t>(r->size) : strlen(r->data);
    // Clears the caller's template first, because the parser appends items and would otherwise add
    // to old ones.
    out = Template{};
    ParseControlList(reinterpret_cast<const uint8_t*>(r->data), size, out);
    return true;
}

const WL_DIALOG_TEMPLATE* FindDialogTemplate(TK_MODULE module, const char* name) {
    const TK_RESOURCE* r = name ? FindResource(module, name, TK_RT_DIALOG) : nullptr;
    return r ? reinterpret_cast<const WL_DIALOG_TEMPLATE*>(r->data) : nullptr;
}

// Copies an in-memory dialog template into the same Template form that the CONTROL lists use.
// Strings are copied and null ones become empty, so the result does not depend on the source
// staying alive.
Template FromDialogTemplate(const WL_DIALOG_TEMPLATE& t) {
    Template out;
    out.style = t.style;
    out.exStyle = t.ex_style;
    out.x = t.x, out.y = t.y, out.width = t.width, out.height = t.height;
    out.title = t.title ? t.title : "";
    out.setFont = t.style & DS_SETFONT;
    out.points = t.point_size;
    out.face = t.face ? t.face : "";
    for (int32_t i = 0; i < t.count; ++i) {
        const WL_DIALOG_ITEM& d = t.items[i];
        TemplateItem it;
        it.style = d.style;
        it.exStyle = d.ex_style;
        it.x = d.x, it.y = d.y, it.width = d.width, it.height = d.height;
        it.id = d.id;
        // A nonzero ordinal takes precedence over the class name. A class known by neither gets
        // kind 0, but a name given as text is still kept in className.
        it.kind = d.class_ordinal ? KindOfOrdinal(d.class_ordinal) : KindOfClass(d.class_name ? d.class_name : "");
        it.className = d.class_ordinal ? KindClass(it.kind) : (d.class_name ? d.class_name : "");
        it.text = d.text ? d.text : "";
        out.items.push_back(std::move(it));
    }
    return out;
}

// Builds the Qt widget that stands for a control kind and stores id, style and class as dynamic
// properties, which ControlId, Style and wl_get_dlg_item read back later. Position and size are
// already pixels, relative to the parent. An unknown kind returns null.
HWND CreateControlWidget(HWND parent, int32_t kind, const std::string& className, uint32_t style, uint32_t exStyle,
                         const char* text, uint16_t id, int x, int y, int width, int height, HFONT font) {
    QString t = QString::fromUtf8(text ? text : "");
    QWidget* w = nullptr;
    // The low four bits of a button's style select its type: 2, 3, 5 and 6 are check boxes, 4 and
    // 9 radio buttons, 7 a group box, and the remaining values push buttons, with 1 as the default
    // one.
    int low = static_cast<int>(style & 0xF);
    switch (kind) {
    case WL_BUTTON:
        if (low == 2 || low == 3 || low == 5 || low == 6) w = new QCheckBox(t, parent);
        else if (low == 4 || low == 9) w = new QRadioButton(t, parent);
        else if (low == 7) w = new QGroupBox(t, parent);
        else {
            auto* b = new QPushButton(t, parent);
            // Inside a QDialog Qt makes push buttons auto-default, so Enter would press whichever
            // has the focus. Turning that off leaves the choice to the style.
            b->setAutoDefault(false);
            b->setDefault(low == 1);
            w = b;
        }
        // A group box is not a QAbstractButton, so the cast yields null and no click notification
        // is connected for it.
        if (auto* b = qobject_cast<QAbstractButton*>(w))
            QObject::connect(b, &QAbstractButton::clicked, b, [b]() { NotifyParent(b, 0); });
        break;
    case WL_EDIT: {
        auto* e = new QLineEdit(t, parent);
        if (style & 0x20) e->setEchoMode(QLineEdit::Password);
        if (style & 0x800) e->setReadOnly(true);
        // textEdited fires for the user's typing but not for setText, so a program that fills the
        // field through SetText sends no command to the parent.
        QObject::connect(e, &QLineEdit::textEdited, e, [e]() { NotifyParent(e, 0x300); });
        w = e;
        break;
    }
    case WL_STATIC: {
        auto* l = new QLabel(t, parent);
        l->setAlignment((style & 3) == 1 ? Qt::AlignHCenter : (style & 3) == 2 ? Qt::AlignRight : Qt::AlignLeft);
        if (style & WS_BORDER) l->setFrameShape(QFrame::Box);
        w = l;
        break;
    }
    case WL_LISTBOX: {
        auto* l = new QListWidget(parent);
        QObject::connect(l, &QListWidget::currentRowChanged, l, [l]() { NotifyParent(l, 1); });
        w = l;
        break;
    }
    case WL_SCROLLBAR: w = new QScrollBar((style & SBS_VERT) ? Qt::Vertical : Qt::Horizontal, parent); break;
    case WL_RECT_KIND:
    case WL_LINE: {
        auto* f = new QFrame(parent);
        f->setFrameShape(kind == WL_LINE ? QFrame::HLine : QFrame::Box);
        w = f;
        break;
    }
    case WL_COMBOBOX: {
        auto* c = new QComboBox(parent);
        // A value of 3 in the low two style bits means a pure drop-down list; the other values
        // allow typing into the box.
        c->setEditable((style & 3) != 3);
        QObject::connect(c, &QComboBox::currentIndexChanged, c, [c]() { NotifyParent(c, 1); });
        w = c;
        break;
    }
    default: return nullptr;
    }
    w->setProperty("wl_id", static_cast<int>(id));
    w->setProperty("wl_style", style);
    w->setProperty("wl_exstyle", exStyle);
    w->setProperty("wl_class", QString::fromStdString(className.empty() ? KindClass(kind) : className));
    // Unit conversion and adjustments can leave a negative size, which is clamped to zero here.
    w->setGeometry(x, y, std::max(0, width), std::max(0, height));
    w->setEnabled(!(style & WS_DISABLED));
    if (font) SetFont(w, font);
    // A control without WS_VISIBLE is hidden explicitly, or Qt would show it along with its
    // parent. Conversely, Qt does not show a child added to an already visible parent, so that
    // case needs its own show call.
    if (!(style & WS_VISIBLE)) w->setHidden(true);
    else if (parent && parent->isVisible()) w->show();
    return w;
}

// The font is swapped by BoldForRegular before it is stored, so WindowFont returns the font in
// effect and not the one passed in. If the result is null, the property is cleared and the widget
// keeps its present Qt font.
void SetFont(HWND window, HFONT font) {
    font = BoldForRegular(font);
    window->setProperty("wl_font", QVariant::fromValue(static_cast<void*>(font)));
    if (font) window->setFont(font->font);
}

HFONT WindowFont(HWND window) {
    return window ? static_cast<HFONT>(window->property("wl_font").value<void*>()) : nullptr;
}

// Picks the setter by widget type. Widgets matching no branch store the text as their window
// title. The window must not be null.
void SetText(HWND window, const QString& text) {
    if (auto* b = qobject_cast<QAbstractButton*>(window)) b->setText(text);
    else if (auto* l = qobject_cast<QLabel*>(window)) l->setText(text);
    else if (auto* e = qobject_cast<QLineEdit*>(window)) e->setText(text);
    else if (auto* g = qobject_cast<QGroupBox*>(window)) g->setTitle(text);
    else if (auto* c = qobject_cast<QComboBox*>(window); c && c->isEditable()) c->setEditText(text);
    else window->setWindowTitle(text);
}

QString Text(HWND window) {
    if (auto* b = qobject_cast<QAbstractButton*>(window)) return b->text();
    if (auto* l = qobject_cast<QLabel*>(window)) return l->text();
    if (auto* e = qobject_cast<QLineEdit*>(window)) return e->text();
    if (auto* g = qobject_cast<QGroupBox*>(window)) return g->title();
    if (auto* c = qobject_cast<QComboBox*>(window)) return c->currentText();
    return window->windowTitle();
}

// For a library window the visible bit is added from the widget's live state. For a plain control
// this is the style given at creation, so it does not follow later showing or hiding.
uint32_t Style(HWND window) {
    if (WindowState* s = State(window)) return s->style | (window->isVisible() ? uint32_t(WS_VISIBLE) : 0u);
    return window ? window->property("wl_style").toUInt() : 0;
}

int32_t ControlId(HWND window) { return window ? window->property("wl_id").toInt() : 0; }

}  // namespace wl

// Searches direct children only, skipping those marked as destroyed. Among duplicate ids the first
// child in the parent's list wins.
HWND wl_get_dlg_item(HWND dialog, int32_t id) {
    if (!wl_is_window(dialog)) return nullptr;
    for (QObject* o : dialog->children()) {
        auto* w = qobject_cast<QWidget*>(o);
        // The isValid test matters for id 0: a widget without the property would also read as 0
        // and be returned by mistake.
        if (w && !w->property("wl_destroyed").toBool() && w->property("wl_id").isValid() &&
            w->property("wl_id").toInt() == id)
            return w;
    }
    return nullptr;
}

// Turns a descriptor into a widget in a fixed order: units to pixels, then automatic sizes, then
// alignment, which needs the final size. The descriptor is not read-only here, since WS_CHILD is
// written back into the caller's copy.
HWND wl_create_control(HWND parent, WL_CONTROL_DESC* desc) {
    if (!desc || !parent) return nullptr;
    int32_t x = desc->x, y = desc->y, w = desc->width, h = desc->height;
    // This font only sets the scale for the unit conversion; the control itself is still drawn
    // with the descriptor's own font.
    HFONT unitFont = (desc->place_flags & WL_PL_DEFAULT_FONT) ? wl_default_font() : desc->font;
    wl::ToPixels(wl::ClientRectOnScreen(parent), &x, &y, &w, &h, desc->place_flags, unitFont);
    if (x == -1) x = 0;
    if (y == -1) y = 0;
    desc->style |= WS_CHILD;
    // A width or height of -2 asks for the control's natural size. Each is replaced separately, so
    // -2 by 20 takes the computed width and keeps the height of 20.
    if (w == -2 || h == -2) {
        int32_t cw = 0, ch = 0;
        wl_control_size(0, desc->kind, desc->style, desc->text, desc->font, &cw, &ch);
        if (w == -2) w = cw;
        if (h == -2) h = ch;
    }
    wl::Align(&x, &y, w, h, desc->place_flags);
    return wl::CreateControlWidget(parent, desc->kind, wl::KindClass(desc->kind), desc->style, desc->ex_style,
                                   desc->text, desc->id, x, y, w, h, desc->font);
}

int32_t wl_create_controls(HWND window, const char* list) {
    return CreateFromList(window, list, nullptr, nullptr, 0);
}

int32_t wl_create_controls_mapped(HWND window, const char* list, const uint16_t* ids, const uint16_t* replacements,
                                  int32_t count) {
    return CreateFromList(window, list, ids, replacements, count);
}

// Reapplies a CONTROL list to controls that already exist, addressing them by id. The result is
// the number of records in the list, whatever the single placements returned.
int32_t wl_place_controls(HWND window, const char* name) {
    wl::WindowState* s = wl::State(window);
    wl::Template list;
    if (!wl::ReadControlList(window, s ? s->module : nullptr, name, list)) return 0;
    uint16_t extra = (list.options & 2) ? uint16_t(WL_PL_DEFAULT_FONT) : uint16_t(0);
    for (const wl::TemplateItem& r : list.items)
        wl_place_dlg_item(window, r.id, r.x, r.y, r.width == -2 ? -1 : r.width, r.height == -2 ? -1 : r.height, 1,
                          static_cast<uint16_t>(r.placeFlags | extra));
    return static_cast<int32_t>(list.items.size());
}

// Without flag 1 the name refers to a CONTROL list and the count is reduced to 1 or 0. With it a
// dialog template is used, where memory takes precedence over name, and the result is 1 once the
// template is found, even if some item produced no widget.
int32_t wl_add_dialog_controls(HWND window, int32_t flags, const char* name, const WL_DIALOG_TEMPLATE* memory,
                               const uint16_t* ids, const uint16_t* replacements, int32_t count, int32_t dx,
                               int32_t dy) {
    if (!(flags & 1)) return wl_create_controls_mapped(window, name, ids, replacements, count) ? 1 : 0;
    wl::WindowState* s = wl::State(window);
    const WL_DIALOG_TEMPLATE* t = memory ? memory : wl::FindDialogTemplate(s ? s->module : nullptr, name);
    if (!t) return 0;
    wl::Template tt = wl::FromDialogTemplate(*t);
    // Dialog units of the nearest library dialog's font, else of the
    // library's own 8-point dialog.
    HWND reference = window;
    while (reference && !(wl::State(reference) && wl::State(reference)->dialog)) reference = reference->parentWidget();
    HFONT unitFont = reference ? wl::WindowFont(reference) : nullptr;
    if (!reference || !unitFont) unitFont = wl_default_font();
    // Without a font in the template no font is set on the controls, so they inherit the parent's
    // through Qt.
    HFONT controlFont = tt.setFont ? wl_default_font() : nullptr;
    for (const wl::TemplateItem& it : tt.items) {
        int32_t x = it.x, y = it.y, w = it.width, h = it.height;
        wl_dialog_units_to_pixels(unitFont, &x, &y, &w, &h);
        // The offsets are pixels, so they are added after the conversion from dialog units.
        x += dx;
        y += dy;
        uint32_t ex = it.exStyle;
        if ((flags & 2) && (it.kind == WL_EDIT || it.kind == WL_LISTBOX)) {
            ex |= WS_EX_CLIENTEDGE;
            // Makes room for the sunken edge around an edit field: one at 10,10 sized 50 by 12
            // becomes 9,9 sized 52 by 15.
            if (it.kind == WL_EDIT) x -= 1, y -= 1, w += 2, h += 3;
        }
        if (it.kind == WL_SCROLLBAR) {
            // Only the length of a scroll bar comes from the template; its thickness follows the
            // current Qt style.
            int thick = QApplication::style()->pixelMetric(QStyle::PM_ScrollBarExtent);
            if (it.style & SBS_VERT) w = thick;
            else h = thick;
        }
        wl::CreateControlWidget(window, it.kind, it.className, it.style, ex, it.text.c_str(),
                                wl::MapId(it.id, ids, replacements, count), x, y, w, h, controlFont);
    }
    return 1;
}

// The result depends on the branch: the CONTROL list path returns the number of controls, the
// template path just 1 or 0. The value 3 asks for a template together with client edges.
int32_t wl_add_controls(const WL_ADD_CONTROLS* r) {
    if (!r) return 0;
    if (!r->template_flag) return wl_create_controls_mapped(r->window, r->name, r->ids, r->replacements, r->count);
    return wl_add_dialog_controls(r->window, 3, r->name, r->memory, r->ids, r->replacements, r->count, r->dx, r->dy);
}

// Tests the inclusive id range in ascending order and returns the first checked button. Missing
// ids and widgets that are not buttons are skipped; -1 means none is checked.
int32_t wl_get_checked_button(HWND dialog, int32_t first, int32_t last) {
    for (int32_t id = first; id <= last; ++id)
        if (auto* b = qobject_cast<QAbstractButton*>(wl_get_dlg_item(dialog, id)); b && b->isChecked()) return id;
    return -1;
}

namespace {

// Lives on wl_move_focus's stack and reaches the callback as an LPARAM, so it is valid only during
// the enumeration.
struct FocusSearch {
    std::vector<QWidget*> tab;  // the windows that take the focus, in enumeration order
};

struct TitleSearch {
    int32_t flags;
    QString want;
    HWND found = nullptr;
};

}  // namespace

// Visits descendants at every depth, not just direct children, until proc returns 0. The list is
// taken beforehand and holds plain pointers, so proc must not delete widgets that are still to be
// visited.
void wl::EnumChildWindows(HWND parent, WL_ENUMPROC proc, LPARAM data) {
    const QList<QWidget*> all = parent->findChildren<QWidget*>();
    for (QWidget* c : all)
        if (!proc(c, data)) return;
}

void wl::EnumWindows(WL_ENUMPROC proc, LPARAM data) {
    const QList<QWidget*> tops = QApplication::topLevelWidgets();
    for (QWidget* w : tops)
        if (!proc(w, data)) return;
}

// Returning 0 ends the enumeration at the first match; if there is none, the caller's initial -1
// survives.
int32_t wl_default_button_proc(HWND window, LPARAM data) {
    if (!window->property("wl_id").isValid() || !(wl::Style(window) & BS_DEFPUSHBUTTON)) return 1;
    *reinterpret_cast<int32_t*>(data) = wl::ControlId(window);
    return 0;
}

int32_t wl_default_button_id(HWND window) {
    int32_t id = -1;
    if (wl_is_window(window)) wl::EnumChildWindows(window, wl_default_button_proc, reinterpret_cast<LPARAM>(&id));
    return id;
}

// Collects enabled controls with WS_TABSTOP, leaving out static text. It keeps returning 1 because
// the complete list is needed to find neighbours and wrap around.
int32_t wl_focus_child_proc(HWND window, LPARAM data) {
    if (window->property("wl_id").isValid() && window->isEnabled() && (wl::Style(window) & WS_TABSTOP) &&
        wl::ClassName(window) != "Static")
        reinterpret_cast<FocusSearch*>(data)->tab.push_back(window);
    return 1;
}

int32_t wl_move_focus(HWND parent, HWND reference, int32_t forward) {
    if (!wl_is_window(parent)) return 1;
    FocusSearch search;
    wl::EnumChildWindows(parent, wl_focus_child_proc, reinterpret_cast<LPARAM>(&search));
    std::vector<QWidget*>& tab = search.tab;
    if (tab.empty()) return 1;
    auto at = std::find(tab.begin(), tab.end(), reference);
    QWidget* next;
    // Wraps at both ends: with A, B, C, going forward from C gives A and back from A gives C. A
    // reference not in the list starts at the first or last entry. The end test has to come before
    // at + 1, as stepping past end() is undefined.
    if (forward) next = (at == tab.end() || at + 1 == tab.end()) ? tab.front() : *(at + 1);
    else next = (at == tab.end() || at == tab.begin()) ? tab.back() : *(at - 1);
    next->setFocus(Qt::TabFocusReason);
    return 1;
}

// Compares at most 127 characters of the title. Flag 1 matches a prefix by cutting the title to
// the wanted length, so "Note" finds "Notepad"; flag 2 ignores case. A match returns 0 to stop the
// search.
int32_t wl_find_window_proc(HWND window, LPARAM data) {
    auto* search = reinterpret_cast<TitleSearch*>(data);
    if (!wl_is_window(window)) return 1;
    QString t = window->windowTitle().left(127);
    if (search->flags & 1) t = t.left(static_cast<int>(search->want.size()));
    if (t.compare(search->want, (search->flags & 2) ? Qt::CaseInsensitive : Qt::CaseSensitive) != 0) return 1;
    search->found = window;
    return 0;
}

HWND wl_find_window(int32_t flags, const char* title) {
    if (!title || !QApplication::instance()) return nullptr;
    TitleSearch search{flags, QString::fromUtf8(title)};
    wl::EnumWindows(wl_find_window_proc, reinterpret_cast<LPARAM>(&search));
    return search.found;
}

// ---- text -------------------------------------------------------------------------------------

int32_t wl_wnd_vprintf(HWND window, const char* format, va_list args) {
    char buffer[4096];
    va_list copy;
    // Formatting consumes a va_list, so it works on a copy and the caller's list stays usable.
    va_copy(copy, args);
    tk_vsnprintf(buffer, sizeof buffer, format, copy);
    va_end(copy);
    if (strlen(buffer) > 255) {
        // Cut at 255 characters and logged, instead of ending the process.
        size_t cut = 255;
        while (cut > 0 && (static_cast<unsigned char>(buffer[cut]) & 0xC0) == 0x80) --cut;  // whole characters
        // The byte at cut is the first one dropped. If a three-byte UTF-8 character occupies bytes
        // 254 to 256, the loop steps back from 255 to its lead byte at 254 and the character goes
        // as a whole.
        buffer[cut] = 0;
        fprintf(stderr, "wl_wnd_vprintf: Buffer overrun.\n");
    }
    if (!wl_is_window(window)) return 0;
    wl::SetText(window, QString::fromUtf8(buffer));
    return 1;
}

int32_t wl_wnd_printf(HWND window, const char* format, ...) {
    va_list ap;
    va_start(ap, format);
    int32_t r = wl_wnd_vprintf(window, format, ap);
    va_end(ap);
    return r;
}

int32_t wl_dlg_item_printf(HWND dialog, int32_t id, const char* format, ...) {
    va_list ap;
    va_start(ap, format);
    // An id that is not found gives a null window, which wl_wnd_vprintf turns into the result 0.
    int32_t r = wl_wnd_vprintf(wl_get_dlg_item(dialog, id), format, ap);
    va_end(ap);
    return r;
}

// Scans the window's text, so the arguments must be pointers matching the format. The result is
// the scanner's own, or 0 for an invalid window, which looks the same as no field converted.
int32_t wl_wnd_vscanf(HWND window, const char* format, va_list args) {
    if (!wl_is_window(window)) return 0;
    std::string text = wl::Text(window).toStdString();
    // Applies the same limit of 255 bytes as the printing side, counted in UTF-8.
    if (text.size() > 255) text.resize(255);
    return tk_vsscanf(text.c_str(), format, args);
}

int32_t wl_wnd_scanf(HWND window, const char* format, ...) {
    va_list ap;
    va_start(ap, format);
    int32_t r = wl_wnd_vscanf(window, format, ap);
    va_end(ap);
    return r;
}

int32_t wl_dlg_item_scanf(HWND dialog, int32_t id, const char* format, ...) {
    va_list ap;
    va_start(ap, format);
    // As with printing, a missing item ends in 0 and the caller's variables are left untouched.
    int32_t r = wl_wnd_vscanf(wl_get_dlg_item(dialog, id), format, ap);
    va_end(ap);
    return r;
}
