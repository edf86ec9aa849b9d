// A report's printed pages: a title, the date and page
// numbers around blocks of lines, cut into bands when the lines are wider
// than the page, scaled down by tenths to fit a number of pages when asked.
#include <QDateTime>
#include <QFontMetrics>
#include <QPrinter>
#include <QWidget>
#include <cmath>
#include <cstring>

#include "appkit/PrintPages.h"
#include "appkit/ReportInternal.h"
#include "appkit/WindowRecord.h"
#include "appkit/al.h"
#include "appkit/alreport.h"
#include "platform/ui/Clipboard.h"
#include "toolkit/window/DeviceContext.h"

namespace al {

namespace {

QPaintDevice* DeviceOf(const al_print_job& job) {
    QPainter* p = tk_printer_dc_painter(job.printer_dc);
    return p ? p->device() : nullptr;
}

QFont Arial(double pixels, bool bold) {
    QFont f("Arial");
    f.setPixelSize(std::max(1, static_cast<int>(pixels)));
    f.setBold(bold);
    return f;
}

}  // namespace

void ReportLayout(al_report& report, al_print_job& job, ReportWork& w) {
    QPaintDevice* device = DeviceOf(job);
    if (!device || !report.has_text) return;
    if (report.lines.empty()) BuildLines(report);
    const double upx = job.units_per_point_x, upy = job.units_per_point_y;
    w.copy = report;
    w.copy.fonts.clear();
    w.copy.fonts_device = nullptr;
    w.copy.x_offset = 0;
    w.title_font = Arial(12 * upy, true);
    w.footer_font = Arial(10 * upy, false);
    if (w.date_text.empty()) {
        const QDateTime now = QDateTime::currentDateTime();
        w.date_text = ReportDateText(now.date().year(), now.date().month(), now.date().day(), now.time().hour(),
                                     now.time().minute());
    }
    const bool fit = w.settings.report_fit != 0;
    for (double f = 1.0;; f *= 0.9) {
        w.scale = f;
        int32_t* t = w.text_rect;
        t[0] = static_cast<int32_t>(36 * upx);
        t[1] = static_cast<int32_t>(36 * upy);
        t[2] = job.phys_width - t[0];
        t[3] = job.phys_height - t[1];
        const QFontMetrics tm(w.title_font, device);
        w.header_rect[0] = w.footer_rect[0] = t[0];
        w.header_rect[2] = w.footer_rect[2] = t[2];
        w.header_rect[1] = t[1];
        const int32_t th =
            tm.boundingRect(QRect(t[0], t[1], t[2] - t[0], 0), Qt::AlignLeft, QString::fromLatin1(w.title.c_str()))
                .height();
        w.header_rect[3] = t[1] + th;
        t[1] = w.header_rect[3] + tm.boundingRect(QStringLiteral("g")).height();
        w.footer_rect[3] = t[3];
        w.footer_rect[1] = t[3] - tm.boundingRect(QStringLiteral("Page ")).height();
        t[3] = w.footer_rect[1];

        al_report& c = w.copy;
        c.units_per_point = f * upx;
        const int32_t text_width = t[2] - t[0];
        c.right_points = static_cast<int32_t>(t[2] / c.units_per_point);
        c.centre_points = static_cast<int32_t>((text_width / 2 + t[0]) / c.units_per_point);
        c.left_points = static_cast<int32_t>(t[0] / c.units_per_point);
        c.max_x = 0;
        ReportLines(c, device, nullptr, 0, static_cast<int32_t>(c.lines.size()) - 1, t[0], 0, t[2], 0xFFFF);
        c.right_points = static_cast<int32_t>(c.max_x / c.units_per_point);
        c.centre_points = static_cast<int32_t>((c.max_x / 2 + t[0]) / c.units_per_point);
        w.pages_across = std::max(1, (c.max_x + text_width - 1) / std::max(1, text_width));

        const int32_t h = t[3] - t[1];
        w.breaks.assign(1, 0);
        int32_t s = 0;
        for (size_t i = 0; i < c.lines.size(); ++i) {
            if (s + c.lines[i].height > h) {
                w.breaks.push_back(static_cast<int32_t>(i));
                s = 0;
            }
            s += c.lines[i].height;
        }
        w.breaks.push_back(static_cast<int32_t>(c.lines.size()));
        w.pages_down = static_cast<int32_t>(w.breaks.size()) - 1;
        if (!(f > 0.1 && fit &&
              (w.pages_across > w.settings.report_maxcols || w.pages_down > w.settings.report_maxrows)))
            break;
    }
    job.page_count = w.pages_across * w.pages_down;
}

void ReportPage(al_print_job& job, ReportWork& w) {
    QPainter* p = PagePainter(job);
    if (!p || w.pages_across < 1) return;
    BeginPage(*p, job, w.footer_font, w.footer_rect);
    p->setFont(w.title_font);
    p->drawText(RectOf(w.header_rect), Qt::AlignLeft | Qt::AlignTop, QString::fromLatin1(w.title.c_str()));
    p->setFont(w.footer_font);
    p->drawText(RectOf(w.header_rect), Qt::AlignRight | Qt::AlignTop, QString::fromLatin1(w.date_text.c_str()));
    const int32_t n = job.current_page;
    const int32_t band = n % w.pages_across, block = n / w.pages_across;
    p->save();
    p->setClipRect(RectOf(w.text_rect));
    w.copy.x_offset = (w.text_rect[2] - w.text_rect[0]) * band;
    // A preview measures on the printer, as the layout did.
    const QPaintDevice* measure = job.page_dc ? DeviceOf(job) : p->device();
    ReportLines(w.copy, measure, p, w.breaks[static_cast<size_t>(block)],
                w.breaks[static_cast<size_t>(block) + 1] - 1, w.text_rect[0], w.text_rect[1], w.text_rect[2], 0xFFFF);
    p->restore();
    p->restore();
}

void ReportFinish(ReportWork& w) {
    w.copy = al_report{};
    w.breaks.clear();
    w.pages_across = w.pages_down = 0;
}

al_report* ReportOf(HWND window) { return RecordOf<al_report>(window); }

}  // namespace al

namespace {

__attribute__((constructor)) void RegisterReportKind() {
    static const al_print_class kind{0, "DOVRENREPORT", "Report", al_report_print};
    al_print_register_class(&kind);
}

}  // namespace

int32_t al_report_print(HWND owner, int32_t mode, al_print_job* job) {
    if (!job) return 0;
    al_report* r = job->window ? al::ReportOf(job->window) : nullptr;
    auto* work = static_cast<al::ReportWork*>(job->work);
    switch (mode) {
    case AL_PRINT_NOW:
    case AL_PRINT_NOW_FLAGGED: {
        if (mode == AL_PRINT_NOW && !r) return 0;
        al::ReportWork w;
        al::PrintRequestData d{&w.title, &w.settings, &w, job, mode, true};
        return al::RunPrintRequest(owner, d, [&] {
            al_report* now = job->window ? al::ReportOf(job->window) : nullptr;
            if (!now) return false;
            w.date_text.clear();
            return al::PrintPages(
                *job, w.title, [&] { al::ReportLayout(*now, *job, w); }, [&] { al::ReportPage(*job, w); },
                [&] { al::ReportFinish(w); });
        });
    }
    case AL_PREVIEW_PREPARE:
        if (r && work) al::ReportLayout(*r, *job, *work);
        return 1;
    case AL_PREVIEW_PAINT:
        if (work) al::ReportPage(*job, *work);
        return 1;
    case AL_PREVIEW_END:
        if (work) al::ReportFinish(*work);
        return 1;
    default: return 0;  // queued report jobs are not printed back
    }
}
