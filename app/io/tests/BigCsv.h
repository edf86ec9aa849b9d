#pragma once
// Ten years of 15-minute readings (350,592 samples) as the program's own
// vertical and horizontal text exports lay them out: "M/d/yyyy,H:mm,value"
// lines, and "M/d/yyyy" followed by the day's 96 values.
#include <cstdio>
#include <string>
#include <vector>

namespace bigcsv {

constexpr int Days = 3652;
constexpr int PerDay = 96;
constexpr int Samples = Days * PerDay;  // 350,592

// Deterministic values with three decimals.
inline std::vector<double> Values() {
    std::vector<double> v(Samples);
    unsigned s = 12345;
    for (int i = 0; i < Samples; ++i) {
        s = s * 1103515245u + 12345u;
        v[static_cast<size_t>(i)] = static_cast<double>((s >> 8) % 1000000) / 1000.0;
    }
    return v;
}

// Day d from 0 as (y, m, day), from 1 January 2009.
inline void Date(int d, int& y, int& m, int& day) {
    static const int len[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    y = 2009;
    while (d >= (y % 4 == 0 ? 366 : 365)) d -= y++ % 4 == 0 ? 366 : 365;
    m = 1;
    for (;;) {
        int l = len[m - 1] + (m == 2 && y % 4 == 0 ? 1 : 0);
        if (d < l) break;
        d -= l;
        ++m;
    }
    day = d + 1;
}

// Vertical: the first stamp is 1/1/2009 0:15 (end of interval), the last 1/1/2019 0:00.
inline void WriteVertical(const std::string& path, const std::vector<double>& v) {
    std::FILE* f = std::fopen(path.c_str(), "wb");
    int y, m, d;
    for (int i = 0; i < Samples; ++i) {
        int minutes = (i + 1) * 15;
        int day = minutes / 1440, mod = minutes % 1440;
        Date(day, y, m, d);
        std::fprintf(f, "%d/%d/%d,%d:%02d,%.3f\r\n", m, d, y, mod / 60, mod % 60, v[static_cast<size_t>(i)]);
    }
    std::fclose(f);
}

inline void WriteHorizontal(const std::string& path, const std::vector<double>& v) {
    std::FILE* f = std::fopen(path.c_str(), "wb");
    int y, m, d;
    for (int day = 0; day < Days; ++day) {
        Date(day, y, m, d);
        std::fprintf(f, "%d/%d/%d", m, d, y);
        for (int k = 0; k < PerDay; ++k) std::fprintf(f, ",%.3f", v[static_cast<size_t>(day * PerDay + k)]);
        std::fprintf(f, "\r\n");
    }
    std::fclose(f);
}

}  // namespace bigcsv
