#pragma once
// Reduction of long series to what a pixel raster can show, so that drawing
// costs follow the chart's width and not the number of points.
#include <cstddef>
#include <cstdint>
#include <vector>

namespace chart {

struct PixelPoint {
    double x = 0, y = 0;  // pixels; both 1e308 where the line breaks
};

// Affine map of data values to pixels: pixel = a * value + b.
struct PixelMap {
    double ax = 1, bx = 0, ay = 1, by = 0;
};

// Extremes of the values of a series by blocks of 16, 256, 4096 ... points, so
// that the extremes of any stretch cost a few dozen steps however long it is.
class MinMaxIndex {
public:
    void Build(const double* y, size_t n);
    // Lowest and highest present value of y[a..b), and whether a hole (1e308)
    // lies there. y is the series the index was built from.
    void Query(const double* y, size_t a, size_t b, double& lo, double& hi, bool& hole) const;
    // Asks the processor to fetch what a query of y[a..b) will read.
    void Prefetch(const double* y, size_t a, size_t b) const;

private:
    // Extremes of a block; lo is NaN when the block holds a hole.
    struct Block {
        double lo, hi;
    };
    using Level = std::vector<Block>;
    void Query(int level, const double* y, size_t a, size_t b, double& lo, double& hi, bool& hole) const;
    std::vector<Level> levels_;
};

// Maps points 0..n-1 to pixels and keeps, of each run of consecutive points
// that fall into one pixel column, the first, the lowest, the highest and the
// last point. A hole (1e308 in x or y) ends the run and is kept as one break
// marker, so lines stay broken. With monotoneX the columns are found by
// search and their extremes taken from `index` (built over y - indexOffset)
// when given, else from one tight pass over the column's values.
void DecimateToPixels(const double* x, const double* y, size_t n, const PixelMap& map, bool monotoneX,
                      std::vector<PixelPoint>& out, const MinMaxIndex* index = nullptr,
                      size_t indexOffset = 0);

}  // namespace chart
