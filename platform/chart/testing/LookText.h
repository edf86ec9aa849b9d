/*
 * Flattens a captured look into text, part by part: titles, legend, the two groups with their
 * labels and series, the three axes, then the 3-D and colour settings. Two looks are compared by
 * comparing these strings, so a setting that is not written here cannot make a comparison fail.
 */
#pragma once
// A chart's look (ChartLook) as one line per part, so that tests compare two
// looks and a difference names the part.
#include <sstream>
#include <string>

#include "platform/chart/ChartLook.h"

namespace charttest {

inline std::string LookText(const chart::ChartLook& look) {
    std::ostringstream out;
    // Seventeen significant digits tell two different doubles apart. With the stream's default of
    // six, 1356998400 and 1356998401 would both print as 1.357e+09 and a changed bound would go
    // unnoticed.
    out.precision(17);
    auto title = [&](const char* name, const chart::ChartLook::Title& t) {
        out << name << ": '" << t.text << "' " << t.font.name << ' ' << t.font.size << ' ' << t.font.bold
            << t.font.italic << t.font.underline << t.font.strikethrough << " shown " << t.showing << '\n';
    };
    title("header", look.header);
    title("footer", look.footer);
    out << "legend " << look.legendShowing << " at " << look.legendAnchor << '\n';
    for (int g = 0; g < 2; ++g) {
        const chart::ChartLook::Group& group = look.groups[g];
        out << "group " << g + 1 << " type " << group.type << " stacked " << group.stacked << '\n';
        for (const std::string& label : group.labels) out << "  label '" << label << "'\n";
        for (const chart::ChartLook::Series& s : group.series)
            out << "  series line " << s.lineColor << '/' << s.lineWidth << '/' << s.linePattern << " symbol "
                << s.symbolColor << '/' << s.symbolSize << '/' << s.symbolShape << " fill " << s.fillColor << '/'
                << s.fillPattern << " display " << s.display << '\n';
    }
    for (int a = 0; a < 3; ++a) {
        const chart::ChartLook::AxisLook& axis = look.axes[a];
        title(a == 0 ? "axis X" : a == 1 ? "axis Y" : "axis Y2", axis.title);
        // The bound is written even when its flag says automatic, so a fixed value kept behind the
        // flag is compared as well.
        out << "  min " << axis.min << (axis.minDefault ? " auto" : "") << " max " << axis.max
            << (axis.maxDefault ? " auto" : "") << " labels " << axis.annotation << " format " << axis.numberFormat
            << '/' << axis.precision << " time '" << axis.timeFormat << "' grid " << axis.grid << '\n';
    }
    out << "3-D " << look.depth << '/' << look.elevation << '/' << look.rotation << '/' << look.shading << '\n';
    out << "colours " << look.background << '/' << look.plotBackground << '\n';
    return out.str();
}

}  // namespace charttest
