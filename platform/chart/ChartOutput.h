#pragma once
// Output of a chart: picture files, the clipboard and the printer.
#include <string>

#include "platform/chart/Chart.h"

class QPrinter;

namespace chart {

// Picture files at the chart's size. The PNG option asks for interlacing, which
// the writer does not offer; the file is written plain. JPEG: quality 0-100,
// then grey scale, optimised coding and progressive scan. A file that cannot
// be written raises error 75.
void SaveImageAsPng(const Chart& chart, const std::string& path, bool interlaced = false);
void SaveImageAsJpeg(const Chart& chart, const std::string& path, int quality, bool grayscale = false,
                     bool optimize = true, bool progressive = true);

// Clipboard copy codes: 1 bitmap; 2 metafile and 3 enhanced metafile, which
// put a PDF (vector) next to the bitmap.
namespace copyformat {
constexpr int Bitmap = 1, Metafile = 2, EnhancedMetafile = 3;
}
void CopyToClipboard(const Chart& chart, int format);

// Printing. Layout: 1 portrait, 2 landscape, any other the printer's own
// orientation. Scale: 1 the chart's size on screen, 2 stretched over the
// rectangle, any other the largest size that keeps its proportions. The
// rectangle (twips from the printable area's top left) is the whole printable
// area when width or height is 0. PrintChart prints on the default queue or,
// where the system has none, into a PDF file it asks for (a cancel raises
// 32755); a printer that cannot print raises 482.
void PrintChart(const Chart& chart, int layout, int scale, int left, int top, int width, int height);
void PrintChartOn(const Chart& chart, QPrinter& printer, int layout, int scale, int left, int top, int width,
                  int height);

}  // namespace chart
