// A report's printed pages: a title, the date and page
// numbers around blocks of lines, cut into bands when the lines are wider
// than the page, scaled down by tenths to fit a number of pages when asked.
#include <QDateTime>
#include <QFontMetrics>
#include <QPrinter>
#include <QWidget>
#include <algorithm>
#include <cmath>
#include <cstring>
#include <utility>
#include <vector>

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

QFont ReportArial(double pixels, bool bold) {
    QFont f("Arial");
    f.setPixelSize(std::max(1, static_cast<int>(pixels)));
    f.setBold(bold);
    return f;
}

}  // namespace

namespace {

// Lines measured between two polls of the progress window's Cancel.
constexpr int32_t kPollLines = 4096;
// Lines kept as the widest of the last full measure.
constexpr size_t kWidest = 8;

int32_t PagesAcross(int32_t x, int32_t textWidth) { return std::max(1, (x + textWidth - 1) / std::max(1, textWidth)); }

// The fit loop's work at one factor on the copy of the report: the line
// engine measures at f times the printer's points.
class FitPass {
public:
    FitPass(ReportWork& w, const QPaintDevice* device, double upx) : w_(w), c_(w.copy), device_(device), upx_(upx) {}

    void Begin(double f) {
        const int32_t* t = w_.text_rect;
        w_.scale = f;
        c_.units_per_point = f * upx_;
        c_.right_points = static_cast<int32_t>(t[2] / c_.units_per_point);
        c_.centre_points = static_cast<int32_t>(((t[2] - t[0]) / 2 + t[0]) / c_.units_per_point);
        c_.left_points = static_cast<int32_t>(t[0] / c_.units_per_point);
        c_.max_x = 0;
    }

    // Where one line ends (its height is set too).
    int32_t LineEnd(int32_t i) {
        const int32_t* t = w_.text_rect;
        c_.max_x = 0;
        ReportLines(c_, device_, nullptr, i, i, t[0], 0, t[2], 0xFFFF);
        return c_.max_x;
    }

    // Every line, as the literal pass measures them, keeping the widest; then
    // the right edge and the bands. False when the user cancelled.
    bool MeasureAll(std::vector<std::pair<int32_t, int32_t>>& widest) {
        widest.clear();
        int32_t max = 0;
        const auto n = static_cast<int32_t>(c_.lines.size());
        for (int32_t i = 0; i < n; ++i) {
            if (i % kPollLines == kPollLines - 1 && PrintCancelRequested()) return false;
            const int32_t end = LineEnd(i);
            max = std::max(max, end);
            if (widest.size() < kWidest || end > widest.back().first) {
                if (widest.size() == kWidest) widest.pop_back();
                widest.insert(std::upper_bound(widest.begin(), widest.end(), std::make_pair(end, i),
                                               [](const auto& a, const auto& b) { return a.first > b.first; }),
                              {end, i});
            }
        }
        c_.max_x = max;
        c_.right_points = static_cast<int32_t>(c_.max_x / c_.units_per_point);
        c_.centre_points = static_cast<int32_t>((c_.max_x / 2 + w_.text_rect[0]) / c_.units_per_point);
        w_.pages_across = PagesAcross(c_.max_x, w_.text_rect[2] - w_.text_rect[0]);
        return true;
    }

    // A line's height depends on its tallest font alone: one line of each such
    // font is measured and the rest take its height.
    void HeightsFromTallestFonts() {
        if (group_.empty()) {
            std::vector<uint32_t> keys;
            group_.reserve(c_.lines.size());
            for (size_t i = 0; i < c_.lines.size(); ++i) {
                const uint32_t key = c_.lines[i].tallest & 0x7FF;
                const auto at = std::find(keys.begin(), keys.end(), key);
                group_.push_back(static_cast<int32_t>(at - keys.begin()));
                if (at == keys.end()) {
                    keys.push_back(key);
                    first_.push_back(static_cast<int32_t>(i));
                }
            }
        }
        std::vector<int32_t> height(first_.size());
        for (size_t k = 0; k < first_.size(); ++k) {
            LineEnd(first_[k]);
            height[k] = c_.lines[static_cast<size_t>(first_[k])].height;
        }
        for (size_t i = 0; i < c_.lines.size(); ++i) c_.lines[i].height = height[static_cast<size_t>(group_[i])];
    }

    // The blocks of lines that fill a page's height.
    void Breaks() {
        const int32_t h = w_.text_rect[3] - w_.text_rect[1];
        w_.breaks.assign(1, 0);
        int32_t s = 0;
        for (size_t i = 0; i < c_.lines.size(); ++i) {
            if (s + c_.lines[i].height > h) {
                w_.breaks.push_back(static_cast<int32_t>(i));
                s = 0;
            }
            s += c_.lines[i].height;
        }
        w_.breaks.push_back(static_cast<int32_t>(c_.lines.size()));
        w_.pages_down = static_cast<int32_t>(w_.breaks.size()) - 1;
    }

    // More than the engine's 15 fonts make the fonts a line gets depend on
    // the order the lines were measured in.
    bool FontsOverflowed() const { return c_.fonts.size() >= 15; }

private:
    ReportWork& w_;
    al_report& c_;
    const QPaintDevice* device_;
    double upx_;
    std::vector<int32_t> group_, first_;  // each line's tallest font; the first line of each
};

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
    w.title_font = ReportArial(12 * upy, true);
    w.footer_font = ReportArial(10 * upy, false);
    if (w.date_text.empty()) {
        const QDateTime now = QDateTime::currentDateTime();
        w.date_text = ReportDateText(now.date().year(), now.date().month(), now.date().day(), now.time().hour(),
                                     now.time().minute());
    }
    // The frame does not change with the factor.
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
        tm.boundingRect(QRect(t[0], t[1], t[2] - t[0], 0), Qt::AlignLeft, QString::fromLatin1(w.title.c_str())).height();
    w.header_rect[3] = t[1] + th;
    t[1] = w.header_rect[3] + tm.boundingRect(QStringLiteral("g")).height();
    w.footer_rect[3] = t[3];
    w.footer_rect[1] = t[3] - tm.boundingRect(QStringLiteral("Page ")).height();
    t[3] = w.footer_rect[1];

    // The fit shrinks the factor by tenths while the pages exceed the asked
    // number and the factor is above a tenth. The result is that of measuring
    // every line at every factor, found more cheaply: a factor whose pages are
    // too many down needs no widths, one of the last widest lines past the
    // allowed width rules a factor out, and only a factor that may fit is
    // measured whole.
    const bool fit = w.settings.report_fit != 0;
    const int32_t maxCols = w.settings.report_maxcols, maxRows = w.settings.report_maxrows;
    const int32_t textWidth = t[2] - t[0];
    FitPass pass(w, device, upx);
    std::vector<std::pair<int32_t, int32_t>> widest;  // (end, line) of the last full measure
    bool cancelled = false;
    for (int round = 0; round < 2 && !cancelled; ++round) {
        const bool literal = round == 1;
        w.copy.fonts.clear();
        w.copy.fonts_device = nullptr;
        widest.clear();
        for (double f = 1.0;; f *= 0.9) {
            if (PrintCancelRequested()) {
                cancelled = true;
                break;
            }
            pass.Begin(f);
            const bool shrinking = f > 0.1 && fit;
            if (shrinking && !literal) {
                pass.HeightsFromTallestFonts();
                pass.Breaks();
                if (w.pages_down > maxRows) continue;
                bool wide = false;
                for (const auto& line : widest)
                    if ((wide = PagesAcross(pass.LineEnd(line.second), textWidth) > maxCols)) break;
                if (wide) continue;
            }
            if (!pass.MeasureAll(widest)) {
                cancelled = true;
                break;
            }
            pass.Breaks();
            if (!(shrinking && (w.pages_across > maxCols || w.pages_down > maxRows))) break;
        }
        if (!pass.FontsOverflowed()) break;
    }
    if (cancelled) {
        w.breaks.clear();
        w.pages_across = w.pages_down = 0;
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
