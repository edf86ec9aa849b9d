#pragma once
// The layout of a grid on printer pages, kept between the page calls.
#include <QFont>
#include <string>
#include <vector>

#include "appkit/GridInternal.h"
#include "appkit/alprint.h"

namespace al {

struct TableWork {
    std::string title;
    al_print_settings settings{};
    int32_t header_rect[4] = {0, 0, 0, 0};  // left, top, right, bottom
    int32_t footer_rect[4] = {0, 0, 0, 0};
    std::vector<int32_t> breaks;  // first column of each band, then the column count
    int32_t pages_across = 0, pages_down = 0, rows_per_page = 0;
    int32_t points = 0;  // the page font's size the layout settled on
    View page;
    QFont page_font, title_font;
};

// Lays the job's grid out on the job's printer DC and sets its page count.
void TableLayout(Grid& g, al_print_job& job, TableWork& w);
// Draws the job's current page.
void TablePage(Grid& g, al_print_job& job, TableWork& w);
void TableFinish(TableWork& w);
// Prints at once: the layout, every page, and its release; false when a page
// could not be started.
bool TablePrintNow(Grid& g, al_print_job& job, TableWork& w);

}  // namespace al
