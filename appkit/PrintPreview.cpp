// The print preview: a page window at the paper's proportions that the job's
// print function lays out and paints through the same page code as printing,
// with Prev and Next when there is more than one page.
#include <QPainter>
#include <QWidget>
#include <algorithm>
#include <iterator>

#include "appkit/ControlsInternal.h"
#include "appkit/PrintPages.h"
#include "appkit/al.h"
#include "toolkit/window/WindowInternal.h"

namespace {

using alc::kChild, alc::kTab;
constexpr uint32_t kPreviewStyle = WS_POPUP | WS_DLGFRAME | WS_CAPTION | WS_SYSMENU | DS_SETFONT;
// Posted by the page procedure after the layout. Until it arrives the frame treats the job as a
// single page.
constexpr uint32_t kLaidOut = 0x500;  // page to frame: the page count is known
constexpr uint16_t kDlgPreview = 400;
enum : int32_t { kPreviewOk = 100, kPreviewPrev = 101, kPreviewNext = 102 };

const WL_DIALOG_ITEM kItems[] = {
    {kChild | kTab | BS_DEFPUSHBUTTON, 0, 10, 10, 40, 14, kPreviewOk, 0x80, nullptr, "&OK"},
    {WS_CHILD | WS_DISABLED | kTab, 0, 60, 10, 40, 14, kPreviewPrev, 0x80, nullptr, "&Prev"},
    {WS_CHILD | kTab, 0, 110, 10, 40, 14, kPreviewNext, 0x80, nullptr, "&Next"},
};
// The 160 by 40 size is provisional: PreviewCreated resizes the frame and moves the buttons once
// it knows the paper and the screen.
const WL_DIALOG_TEMPLATE kPreview = {kPreviewStyle, 0, 0, 0, 160, 40, nullptr, "Print Preview", 8, "MS Sans Serif",
                                     static_cast<int32_t>(std::size(kItems)), kItems};
const TK_RESOURCE kPreviewResources[] = {
    {TK_RT_DIALOG, kDlgPreview, nullptr, reinterpret_cast<const char*>(&kPreview), sizeof kPreview}};

struct Preview {
    al_print_job* job;
    AL_PRINT_FUNCTION function;
    HWND owner;
    // Null until PreviewCreated has made the page window, so the frame's paint and button code
    // test it first.
    HWND page = nullptr;
    // True between AL_PREVIEW_PREPARE and AL_PREVIEW_END, so the print function gets an end only
    // after a prepare.
    bool laid_out = false;
};

using alc::DialogItem;

// Prev and Next follow the current page.
void Buttons(HWND frame, const al_print_job& job) {
    // With one page both buttons are hidden. With three, page 0 enables only Next (0 < 2), page 1
    // enables both and page 2 only Prev.
    const bool several = job.page_count > 1;
    if (HWND prev = DialogItem(frame, kPreviewPrev)) {
        prev->setVisible(several);
        prev->setEnabled(several && job.current_page > 0);
    }
    if (HWND next = DialogItem(frame, kPreviewNext)) {
        next->setVisible(several);
        next->setEnabled(several && job.current_page < job.page_count - 1);
    }
}

// Works from the inside out: the page size comes from the screen, the frame size from the page,
// and the button places from the finished frame. The record is stored first, so messages sent
// during the resizing already find it.
void PreviewCreated(HWND frame, Preview* p) {
    al::SetRecord(frame, p);
    al_print_job& job = *p->job;
    const int sw = wl::ScreenWidth(), sh = wl::ScreenHeight();
    // The page at the paper's proportions: 80 % of the screen's height when
    // the paper is taller than wide, else 80 % of its width.
    const double pw_mm = job.phys_width_mm > 0 ? job.phys_width_mm : 1, ph_mm = job.phys_height_mm > 0 ? job.phys_height_mm : 1;
    int pw, ph;
    // On a 1920 by 1080 screen, A4 paper of 210 by 297 mm gives ph = 864 and pw = 864 * 210 / 297
    // = 610. Square paper takes the other branch.
    if (ph_mm > pw_mm) {
        ph = sh * 80 / 100;
        pw = static_cast<int>(ph * pw_mm / ph_mm);
    } else {
        pw = sw * 80 / 100;
        ph = static_cast<int>(pw * ph_mm / pw_mm);
    }
    // Margins round the page: 6 % of the screen's width and 8 % of its height, of which 2 % lies
    // above the page and the rest holds the buttons. The page of 610 by 864 gives 725 by 950.
    const int cw = pw + sw * 6 / 100, ch = ph + sh * 8 / 100;
    int32_t frameSize[2] = {0, 0};
    wl_frame_size(kPreviewStyle, 0, frameSize);
    wl::MoveWindow(frame, 0, 0, cw + frameSize[0], ch + frameSize[1], false);
    wl_place_window(frame, WL_REF_SCREEN, 50, 50, -1, -1, 0, WL_PL_PERCENT | WL_PL_VMIDDLE | WL_PL_HCENTRE);
    const int top = sh * 2 / 100;
    WL_WINDOW_DESC d{};
    d.style = WS_CHILD | WS_VISIBLE | WS_BORDER;
    d.x = (frame->width() - pw) / 2, d.y = top, d.width = pw, d.height = ph;
    d.parent = frame;
    d.module = al_library_module();
    d.wnd_proc = al_preview_page_proc;
    // The page procedure receives the same record as the frame, so both work on one job and one
    // laid_out flag.
    d.create_param = reinterpret_cast<intptr_t>(p);
    p->page = wl_create_window(&d);
    // The buttons at a half, a third and two thirds of the width, level below the page.
    const int below = top + ph, middle = below + (frame->height() - below) / 2;
    const struct {
        int32_t id;
        int numerator, denominator;
    } places[] = {{kPreviewOk, 1, 2}, {kPreviewPrev, 1, 3}, {kPreviewNext, 2, 3}};
    // Multiplying before dividing keeps the fraction in integer arithmetic: for a width of 725,
    // Next is centred at 725 * 2 / 3 = 483.
    for (const auto& pl : places)
        if (HWND b = DialogItem(frame, pl.id))
            b->move(frame->width() * pl.numerator / pl.denominator - b->width() / 2, middle - b->height() / 2);
    // A placeholder count of one page keeps Prev and Next hidden until the layout reports the real
    // number.
    job.current_page = 0;
    job.page_count = 1;
    Buttons(frame, job);
}

}  // namespace

int32_t al_print_preview(HWND owner, al_print_job* job) {
    if (!job) return 0;
    // Looked up before a context is made, so an unregistered kind leaves nothing to release.
    const AL_PRINT_FUNCTION f = al::KindFunction(*job);
    if (!f) return 0;
    // A job without a context measures the current printer while it shows.
    const bool own = !job->printer_dc;
    if (own && !al::BeginJobContext(*job, owner)) return 0;
    // The static's initialiser runs once per process, so opening the preview again does not add
    // the resource twice.
    static const bool added = (tk_add_module_resources(al_library_module(), kPreviewResources, 1), true);
    (void)added;
    // Lives on this stack frame, so the windows may use it only until RunModal returns. Both
    // procedures drop their pointer on WM_DESTROY.
    Preview p{job, f, owner};
    alc::RunModal(owner, kDlgPreview, "Print Preview", kPreviewStyle, al_preview_frame_proc, reinterpret_cast<intptr_t>(&p));
    if (own) al::EndJobContext(*job);
    return 1;
}

LRESULT al_preview_frame_proc(HWND w, uint32_t message, WPARAM wParam, LPARAM lParam) {
    if (message == WM_CREATE || message == WL_CREATE_NOTICE) {
        auto* cs = reinterpret_cast<const WL_CREATESTRUCT*>(lParam);
        // Either creation message may carry the record. The RecordOf test lets only the first one
        // build the page, so a second message cannot create another.
        if (cs && cs->create_param && !al::RecordOf<Preview>(w)) PreviewCreated(w, reinterpret_cast<Preview*>(cs->create_param));
        return wl_default_window_proc(w, message, wParam, lParam);
    }
    Preview* p = al::RecordOf<Preview>(w);
    // Messages that come before the record is set or after WM_DESTROY cleared it get default
    // handling.
    if (!p) return wl_default_window_proc(w, message, wParam, lParam);
    al_print_job& job = *p->job;
    switch (message) {
    case kLaidOut:
        Buttons(w, job);
        return 0;
    case WM_PAINT: {
        auto dc = reinterpret_cast<HDC>(wParam);
        if (!dc || !dc->painter || !p->page) return 0;
        // A grey ground and a black shadow round the page.
        QPainter& g = *dc->painter;
        g.fillRect(QRect(0, 0, w->width(), w->height()), QColor(128, 128, 128));
        // Shifted by 4 pixels, the black rectangle shows only at the right and bottom edges,
        // because the page window covers the rest.
        g.fillRect(p->page->geometry().translated(4, 4), Qt::black);
        return 0;
    }
    case WM_COMMAND:
        switch (wParam & 0xFFFF) {
        case kPreviewPrev:
        case kPreviewNext: {
            const int32_t step = (wParam & 0xFFFF) == kPreviewNext ? 1 : -1;
            // The step stops at either end: on page 2 of 0 to 2, Next gives 3 and is clamped back
            // to 2. The inner max keeps the upper bound from falling below 0, which std::clamp
            // does not allow.
            job.current_page = std::clamp(job.current_page + step, 0, std::max(0, job.page_count - 1));
            Buttons(w, job);
            if (p->page) p->page->update();
            return 0;
        }
        case kPreviewOk:
        case 2: wl_close_window(w); return 0;
        default: return 0;
        }
    case WM_DESTROY:
        // The end call comes while the job and its context still exist, since al_print_preview
        // releases them only after the modal loop.
        if (p->laid_out) p->function(p->owner, AL_PREVIEW_END, &job);
        p->laid_out = false;
        al::SetRecord<Preview>(w, nullptr);
        break;
    default: break;
    }
    return wl_default_window_proc(w, message, wParam, lParam);
}

LRESULT al_preview_page_proc(HWND w, uint32_t message, WPARAM wParam, LPARAM lParam) {
    if (message == WM_CREATE || message == WL_CREATE_NOTICE) {
        auto* cs = reinterpret_cast<const WL_CREATESTRUCT*>(lParam);
        if (cs && cs->create_param) al::SetRecord(w, reinterpret_cast<Preview*>(cs->create_param));
        return 0;
    }
    Preview* p = al::RecordOf<Preview>(w);
    // Only painting is handled here. Destruction also clears the record before the default
    // handling.
    if (!p || message != WM_PAINT) {
        if (message == WM_DESTROY) al::SetRecord<Preview>(w, nullptr);
        return wl_default_window_proc(w, message, wParam, lParam);
    }
    auto dc = reinterpret_cast<HDC>(wParam);
    if (!dc || !dc->painter) return 0;
    al_print_job& job = *p->job;
    dc->painter->fillRect(QRect(0, 0, w->width(), w->height()), Qt::white);
    // The job has a page window and context only during this paint. PagePainter prefers them to
    // the printer's context, so they are cleared again below.
    job.page_window = w;
    job.page_dc = dc;
    // Layout waits for the first paint because it needs the page's final size and a context to
    // draw in. Later paints reuse its result.
    if (!p->laid_out) {
        // The preview's metrics, then the layout on the printer's.
        job.preview_width = w->width();
        job.preview_height = w->height();
        // Window pixels per printer unit: a page 610 pixels wide for a sheet of 4960 units gives
        // about 0.123. An unknown sheet size falls back to 1.
        job.preview_scale_x = job.phys_width > 0 ? static_cast<float>(job.preview_width) / job.phys_width : 1;
        job.preview_scale_y = job.phys_height > 0 ? static_cast<float>(job.preview_height) / job.phys_height : 1;
        const double mm_x = w->widthMM(), mm_y = w->heightMM();
        job.preview_mm_x = static_cast<float>(mm_x);
        job.preview_mm_y = static_cast<float>(mm_y);
        job.preview_ratio_x = job.phys_width_mm > 0 ? static_cast<float>(mm_x / job.phys_width_mm) : 1;
        job.preview_ratio_y = job.phys_height_mm > 0 ? static_cast<float>(mm_y / job.phys_height_mm) : 1;
        // Reset before the prepare call, so a print function that sets no count leaves one page.
        job.page_count = 1;
        job.current_page = 0;
        p->function(p->owner, AL_PREVIEW_PREPARE, &job);
        p->laid_out = true;
        // Posted, not sent, so the frame changes its buttons after this paint has finished.
        if (HWND frame = w->parentWidget()) wl_post_message(frame, kLaidOut, 0, 0);
    }
    p->function(p->owner, AL_PREVIEW_PAINT, &job);
    job.page_dc = nullptr;
    job.page_window = nullptr;
    return 0;
}

