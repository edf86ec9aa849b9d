#pragma once
// The report record and its line engine, shared by the report's window, its
// pages and its tests.
#include <QFont>
#include <QPaintDevice>
#include <QPainter>
#include <string>
#include <vector>

#include "appkit/alreport.h"

struct al_report {
    int32_t flags = 0;
    std::string temp_path;
    TK_FILE file = -1;
    std::string text;
    bool has_text = false;
    int32_t line_count = 0;  // line feeds written; the line table adds the last line
    int32_t tab_set_count = 0;
    struct Line {
        int32_t offset;
        uint32_t start, tallest;
        int32_t tab_set;
        int32_t height;
    };
    std::vector<Line> lines;
    struct TabSet {
        int32_t count;
        int32_t stops;  // offset of the stop words in text
    };
    std::vector<TabSet> tab_sets;
    uint32_t font_state = 80;
    struct Font {
        uint32_t state;  // size and style bits
        QFont font;
        int32_t height, ascent;
    };
    std::vector<Font> fonts;  // at most 15, made for fonts_device at fonts_scale
    const QPaintDevice* fonts_device = nullptr;
    double fonts_scale = 0;
    int32_t max_x = 0, width = 0, first_line = 0, x_offset = 0, x_step = 16, ranges_set = 0;
    struct al_print_queue* queue = nullptr;
    class QMenu* popup = nullptr;  // the window's context menu
    double units_per_point = 1;  // device units a point, the fonts' scale included
    int32_t left_points = 0, right_points = 0, centre_points = 0;
};

namespace al {

constexpr uint32_t kStartState = 80;  // 10 points, plain
uint32_t ApplyFontChange(uint32_t state, uint32_t change);
// Builds the line table (once a report has ended).
void BuildLines(al_report& r);
// The text without escapes.
std::string ReportPlainText(const std::string& text);
// Measures (painter null) or draws line a to b from (x, y) on the device;
// answers the y reached. limit: right limit L (0: none); lowest: stop there
// (0xFFFF: no limit).
int32_t ReportLines(al_report& r, const QPaintDevice* device, QPainter* painter, int32_t a, int32_t b, int32_t x,
                    int32_t y, int32_t limit, int32_t lowest);
struct ReportWork {
    std::string title;
    al_print_settings settings{};
    int32_t header_rect[4] = {0, 0, 0, 0};
    int32_t footer_rect[4] = {0, 0, 0, 0};
    int32_t text_rect[4] = {0, 0, 0, 0};
    std::vector<int32_t> breaks;  // first line of each block of pages, then the line count
    int32_t pages_across = 0, pages_down = 0;
    double scale = 1.0;  // the factor the layout settled on
    QFont title_font, footer_font;
    al_report copy;
    std::string date_text;
};

// A report's pages on the job's printer DC: layout (sets the page count),
// one page, and the release of the layout.
void ReportLayout(al_report& report, al_print_job& job, ReportWork& w);
void ReportPage(al_print_job& job, ReportWork& w);
void ReportFinish(ReportWork& w);
al_report* ReportOf(HWND window);

// A screen extent in points: pixels x 72 / dots per inch, truncated.
int32_t ExtentPoints(int32_t pixels, int32_t dpi);

// The date and time of a printed report's header.
std::string ReportDateText(int year, int month, int day, int hour, int minute);

}  // namespace al
