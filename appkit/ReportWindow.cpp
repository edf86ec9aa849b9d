// The report window (class DOVRENREPORT): an ended report's lines in a
// scrolling window, with a context menu to copy the text or print it.
#include <QMenu>
#include <QScrollBar>
#include <QWidget>

#include <algorithm>

#include "appkit/Library.h"
#include "appkit/ReportInternal.h"
#include "appkit/WindowRecord.h"
#include "platform/ui/Clipboard.h"
#include "toolkit/window/DeviceContext.h"

namespace {

// Shows an ended report in a window and answers its scrolling, copying and printing.
// al_report_window_create passes the report's pointer as the creation parameter; on the create
// message Created stores it as the window's record, builds and measures the lines and makes the
// popup. Later messages fetch that record and leave the report alone while it is null. Scrolling
// changes first_line and x_offset in the report itself, moves the bars and asks for a repaint, and
// WM_PAINT draws from first_line on. WM_DESTROY drops the popup and the record.
constexpr uint32_t kCommandCopy = 40002, kCommandPrint = 40003;
constexpr int32_t kMaxOffset = 8192;

QScrollBar* Bar(HWND window, bool vertical) {
    return window->findChild<QScrollBar*>(QLatin1String(vertical ? "wl_vbar" : "wl_hbar"),
                                         Qt::FindDirectChildrenOnly);
}

// The ranges once, the positions every time.
void SetBars(HWND window, al_report& r) {
    QScrollBar* v = Bar(window, true);
    QScrollBar* h = Bar(window, false);
    if (!r.ranges_set) {
        // The last line that may stand at the top is line_count - 2, a limit VScroll and PageFrom
        // keep too; the maximum with 0 covers a report without lines.
        if (v) v->setRange(0, std::max(0, r.line_count - 2));
        const int client = window->width() - (v ? v->width() : 0);
        // One bar unit is x_step pixels: a client 624 pixels wide with a step of 16 gives the
        // range 0 to 39.
        if (h) h->setRange(0, client / std::max(1, r.x_step));
        r.ranges_set = 1;
    }
    if (v) v->setValue(r.first_line);
    if (h) h->setValue(r.x_offset / std::max(1, r.x_step));
}

void Created(HWND window, al_report* r) {
    al::SetRecord(window, r);
    if (!r) return;
    al::BuildLines(*r);
    QWidget* screen = window;
    r->units_per_point = screen->logicalDpiX() / 72.0;
    r->right_points = static_cast<int32_t>(r->max_x / r->units_per_point);
    r->centre_points = r->right_points / 2;
    r->left_points = 0;
    // The null painter makes this a measuring pass. It sets the line heights that PageFrom sums
    // and the max_x that becomes the width, so the lines and the points values must be ready
    // before it.
    al::ReportLines(*r, screen, nullptr, 0, static_cast<int32_t>(r->lines.size()) - 1, 0, 0, 0, 0xFFFF);
    r->width = r->max_x;
    r->x_step = 16;
    r->first_line = r->x_offset = 0;
    r->ranges_set = 0;
    SetBars(window, *r);
    r->popup = new QMenu(window);
    r->popup->addAction(QStringLiteral("&Copy\tCtrl+C"))->setData(kCommandCopy);
    r->popup->addSeparator();
    r->popup->addAction(QStringLiteral("P&rint"))->setData(kCommandPrint);
}

int32_t Height(const al_report& r, int32_t line) { return r.lines[static_cast<size_t>(line)].height; }

// The first line a page up or down leads to: the line at which the heights
// summed from the first line pass the client height.
int32_t PageFrom(const al_report& r, int32_t clientHeight, bool down) {
    const int32_t last = r.line_count - 2;
    int32_t sum = 0;
    if (down) {
        for (int32_t i = r.first_line; i <= last; ++i)
            if ((sum += Height(r, i)) > clientHeight) return i;
        return std::max(0, last);
    }
    for (int32_t i = r.first_line; i > 0; --i)
        if ((sum += Height(r, i)) > clientHeight) return i;
    return 0;
}

void VScroll(HWND window, al_report& r, int32_t code, int32_t pos) {
    const int32_t before = r.first_line;
    switch (code) {
    case SB_LINEUP:
        if (r.first_line > 0) --r.first_line;
        break;
    case SB_LINEDOWN:
        if (r.first_line < r.line_count - 2) ++r.first_line;
        break;
    case SB_PAGEUP: r.first_line = PageFrom(r, window->height(), false); break;
    case SB_PAGEDOWN: r.first_line = PageFrom(r, window->height(), true); break;
    case SB_THUMBPOSITION:
    case SB_THUMBTRACK:
        // A position past the last allowed line is ignored, not clamped: with line_count 50, 48 is
        // taken and 49 changes nothing. A negative one becomes 0.
        if (pos < r.line_count - 1) r.first_line = std::max(0, pos);
        break;
    default: break;
    }
    if (r.first_line == before) return;
    SetBars(window, r);
    window->update();
}

void HScroll(HWND window, al_report& r, int32_t code, int32_t pos) {
    const int32_t before = r.x_offset;
    switch (code) {
    case SB_LINEUP: r.x_offset -= r.x_step; break;
    case SB_LINEDOWN: r.x_offset += r.x_step; break;
    case SB_PAGEUP: r.x_offset -= window->width(); break;
    case SB_PAGEDOWN: r.x_offset += window->width(); break;
    case SB_THUMBPOSITION:
    case SB_THUMBTRACK:
        // The bar counts steps, not pixels: with a step of 16, position 511 means offset 8176 and
        // is taken, while 512 would reach 8192 and is ignored.
        if (pos * r.x_step < kMaxOffset) r.x_offset = pos * r.x_step;
        break;
    default: break;
    }
    r.x_offset = std::clamp(r.x_offset, 0, kMaxOffset);
    if (r.x_offset == before) return;
    SetBars(window, r);
    window->update();
}

}  // namespace

// Returns null without a description or a report. The window keeps the caller's pointer, so the
// report must live as long as the window; bit 0 of its flags makes the window free it on
// WM_DESTROY.
HWND al_report_window_create(const al_report_window_desc* desc) {
    if (!desc || !desc->report) return nullptr;
    WL_WINDOW_DESC d{};
    d.title = desc->title;
    d.style = desc->window_style | WS_HSCROLL | WS_VSCROLL;
    d.wl_flags = desc->wl_flags;
    d.class_name = (desc->wl_flags & 3) ? nullptr : "DOVRENREPORT";
    d.x = desc->x;
    d.y = desc->y;
    d.width = desc->width;
    d.height = desc->height;
    d.place_flags = desc->place_flags;
    d.parent = desc->parent;
    d.module = al_library_module();
    d.wnd_proc = al_report_window_proc;
    d.create_param = reinterpret_cast<intptr_t>(desc->report);
    return wl_create_window(&d);
}

LRESULT al_report_window_proc(HWND window, uint32_t message, WPARAM wParam, LPARAM lParam) {
    al_report* r = al::ReportOf(window);
    const auto lo = static_cast<int32_t>(wParam & 0xFFFF);
    const auto hi = static_cast<int32_t>(static_cast<int16_t>((wParam >> 16) & 0xFFFF));
    switch (message) {
    case WM_CREATE:
    case WL_CREATE_NOTICE:
        // Either message may bring the report. Once one has stored a record, the other does
        // nothing, so the lines and the menu are not made twice.
        if (!r) Created(window, reinterpret_cast<al_report*>(reinterpret_cast<WL_CREATESTRUCT*>(lParam)->create_param));
        return 0;
    case WM_SIZE:
        if (r) SetBars(window, *r);
        return 0;
    case WM_PAINT: {
        auto dc = reinterpret_cast<HDC>(wParam);
        if (!r || !dc || !dc->painter) return 0;
        QPainter& p = *dc->painter;
        const int dpix = p.device()->logicalDpiX(), dpiy = p.device()->logicalDpiY();
        // Taken from the painter's device at each paint. At 96 dpi a point is 1.333 pixels, so a
        // width of 800 pixels gives right_points 600 and centre_points 300, and the margins below
        // are 96 / 16 = 6 pixels.
        r->units_per_point = dpix / 72.0;
        r->right_points = static_cast<int32_t>(r->width / r->units_per_point);
        r->centre_points = r->right_points / 2;
        p.save();
        p.setPen(Qt::black);
        al::ReportLines(*r, p.device(), &p, r->first_line, static_cast<int32_t>(r->lines.size()) - 1, dpix / 16,
                        dpiy / 16, 0, window->height());
        p.restore();
        return 0;
    }
    case WM_VSCROLL:
        if (r && !r->lines.empty()) VScroll(window, *r, lo, hi);
        return 0;
    case WM_HSCROLL:
        if (r) HScroll(window, *r, lo, hi);
        return 0;
    case WM_COPY:
        if (r) ui::clipboard::SetText(al::ReportPlainText(r->text));
        return 0;
    case WM_RBUTTONDOWN:
        if (r && r->popup) {
            if (int32_t id = al::TrackMenu(*r->popup)) wl_send_message(window, WM_COMMAND, static_cast<WPARAM>(id), 0);
        }
        return 0;
    case WM_COMMAND:
        if ((wParam & 0xFFFF) == kCommandCopy) return wl_send_message(window, WM_COPY, 0, 0);
        if ((wParam & 0xFFFF) == kCommandPrint && r) {
            al_print_job job{};
            job.version = 4;
            job.window = window;
            job.queue = r->queue;
            job.name = "DOVRENREPORT";
            al_print_now(window, &job);
            return 0;
        }
        break;
    case 1036:
        if (HWND f = wl_get_frame_parent(window)) return wl_send_message(f, message, wParam, lParam);
        return 0;
    case WM_DESTROY:
        if (r) {
            // The popup must go while r is still valid, as the report may be freed just below. The
            // null matters for a report that is not freed and outlives its menu.
            delete r->popup;
            r->popup = nullptr;
            if (r->flags & 1) al_report_free(r);
        }
        // Messages that come after this find no record instead of a freed report.
        al::SetRecord<al_report>(window, nullptr);
        return 0;
    default: break;
    }
    return wl_default_window_proc(window, message, wParam, lParam);
}

int32_t al_report_register(TK_MODULE module) {
    return wl_register_class("DOVRENREPORT", al_report_window_proc, module);
}

int32_t al_report_unregister(TK_MODULE module) { return wl_unregister_class("DOVRENREPORT", module); }
