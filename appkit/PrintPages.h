#pragma once
// What the library's own print handlers share: the page frame and the loop
// that prints a document at once.
#include <QPainter>
#include <functional>

#include "appkit/alprint.h"

namespace al {

inline QRect RectOf(const int32_t (&r)[4]) { return QRect(r[0], r[1], r[2] - r[0], r[3] - r[1]); }

// Starts drawing a page: saved state, coordinates from the physical page's
// corner, black pen; then "Page %d of %d" centred in the footer when there is
// more than one page. The caller restores the painter.
void BeginPage(QPainter& p, const al_print_job& job, const QFont& footerFont, const int32_t (&footer)[4]);

// Prints at once: the layout, every page with a new page between, and the
// release; false when a page could not be started.
bool PrintPages(al_print_job& job, const std::function<void()>& layout, const std::function<void()>& page,
                const std::function<void()>& finish);

}  // namespace al
