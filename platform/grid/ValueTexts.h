#pragma once
// What makes the texts of the cells a grid holds as numbers
// (FlexGrid::setValueColumn): a value's text, made when the cell is first
// read, and which values of a column AutoSize measures.
#include <string>
#include <vector>

namespace grid {

class ValueTexts {
public:
    virtual ~ValueTexts() = default;
    virtual std::string Text(double value) const = 0;
    // Adds to samples those of a column's values whose texts may be the
    // widest. By default the smallest and largest of each sign and binary
    // magnitude: enough for number formats whose length follows the number of
    // integer digits and of decimals.
    virtual void WidthSamples(const std::vector<double>& values, std::vector<double>& samples) const;
};

}  // namespace grid
