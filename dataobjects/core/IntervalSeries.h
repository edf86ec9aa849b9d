#pragma once
// Resampling and merging of interval series between interval lengths, with
// their status, an exclusion mask and contribution counters. Plain functions
// over caller arrays: nothing allocates, nothing logs.
#include <cstdint>

#include "dataobjects/core/Nullable.h"

namespace tessor {

inline constexpr std::uint32_t DBOISC_MISSING = 64;
inline constexpr std::uint32_t DBOISC_PRELIMINARYDATA = 0x08000000;

struct StatusCell {
    std::uint32_t code = DBOISC_MISSING;
    bool set = false;
    bool preliminary = false;

    void merge_code(std::uint32_t c) {
        if (set) {
            code |= c;
            return;
        }
        code = c | (preliminary ? DBOISC_PRELIMINARYDATA : 0u);
        set = true;
    }
    // Cell s merged into this one.
    void merge(const StatusCell& s) {
        if (!set) {
            *this = s;
            return;
        }
        if (s.set) code |= s.code;
        if (s.preliminary) code |= DBOISC_PRELIMINARYDATA;
    }
    bool operator==(const StatusCell&) const = default;
};

// The merge family: [from, to) ranges on each side; false when the two range
// lengths are not whole multiples of each other (nothing is then written).
bool MergeIntervalSeries(double* tv, std::uint32_t* ts, int tfrom, int tto, double* sv, std::uint32_t* ss, int sfrom,
                         int sto, bool accumulate, bool copy, int direction, std::uint32_t mask, int* tcount = nullptr,
                         int* scount = nullptr);
bool MergeCellsToCodes(double* tv, std::uint32_t* ts, int tfrom, int tto, double* sv, StatusCell* ss, int sfrom,
                       int sto, bool accumulate, bool copy, int direction, std::uint32_t mask, int* tcount = nullptr,
                       int* scount = nullptr);
bool MergeCodesToCells(double* tv, StatusCell* ts, int tfrom, int tto, double* sv, std::uint32_t* ss, int sfrom,
                       int sto, bool accumulate, bool copy, int direction, std::uint32_t mask, int* tcount = nullptr,
                       int* scount = nullptr);
bool MergeCellSeries(double* tv, StatusCell* ts, int tfrom, int tto, double* sv, StatusCell* ss, int sfrom, int sto,
                     bool accumulate, bool copy, int direction, std::uint32_t mask, int* tcount = nullptr,
                     int* scount = nullptr);
// Each range is first cut to its window [lo, hi).
bool MergeCellSeriesClamped(double* tv, StatusCell* ts, int tfrom, int tto, int tlo, int thi, double* sv,
                            StatusCell* ss, int sfrom, int sto, int slo, int shi, bool accumulate, bool copy,
                            int direction, std::uint32_t mask, int* tcount = nullptr, int* scount = nullptr);

bool FillCellRange(double* values, StatusCell* cells, int from, int to, double value, std::uint32_t code, bool set,
                   bool preliminary, bool copy);
void CopyCellsByDirection(StatusCell* first, StatusCell* second, int n, int direction);
void MergeCellsByDirection(StatusCell* first, StatusCell* second, int n, int direction);

bool ResampleIntervals(double* target, int tcount, double* source, int scount, bool accumulate, bool zeroFirst,
                       int direction);
bool ResampleCellsToCodes(std::uint32_t* target, int tcount, StatusCell* source, int scount, bool assignFirst,
                          int direction);
bool ResampleCodesToCells(StatusCell* target, int tcount, std::uint32_t* source, int scount, bool assignFirst,
                          int direction);

double* CopyDoublesByDirection(double* first, double* second, int n, int direction);
std::int32_t* CopyIntsByDirection(std::int32_t* first, std::int32_t* second, int n, int direction);
int CopyTailDoubles(double* p, int index, double* q, int count, int direction);
int CopyTailInts(std::int32_t* p, int index, std::int32_t* q, int count, int direction);
// Keeps a rolling window of the last count values as index new ones arrive.
void ShiftAppendDoubles(double* p, int count, const double* q, int index);
void ShiftAppendInts(std::int32_t* p, int count, const std::int32_t* q, int index);

// Truncation toward zero that forgives a value a hair short of the next
// integer; NaN gives 0 and values outside int are clamped.
int SnapTruncateInt(double x);

}  // namespace tessor
