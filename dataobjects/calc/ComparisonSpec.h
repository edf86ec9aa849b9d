#pragma once
// A parsed comparison: its lines and the channel groups whose data they
// need. The specifier parser fills it from a program's contracts or events
// of one day; the comparison run reads it.
#include <array>
#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "dataobjects/core/Results.h"

class SL_CONNECT;

namespace tessor {

// One event of an account within its day, in seconds from local midnight.
struct ComparisonEventWindow {
    double date = 0;
    int start_second = 0, end_second = 86400;
};

struct ComparisonWindowSet {
    std::vector<ComparisonEventWindow> events;
    // Some event of the date (within half a day) overlaps [from, to).
    bool contains(double date, int from, int to) const;
};

struct ComparisonWindow {
    int member = 0;  // into the group's members
    int mode = 0;    // 0 the whole day, 1 the seconds below
    int start_second = 0, end_second = 86400;
    ComparisonWindowSet events;
};

// kind 0: sum of the windows' members; 1: line operand_a - line operand_b;
// 2: sum over the groups of the positive part of their difference.
struct ComparisonEntry {
    int kind = 0;
    std::multimap<int, ComparisonWindow> windows;  // by group key
    int operand_a = -1, operand_b = -1;
};

// aid, rid, channel number.
using ComparisonMember = std::array<int, 3>;

struct ComparisonSpec {
    std::string spec;
    int program_id = -1;
    double event_date = 0;
    std::vector<ComparisonEntry> entries;
    std::map<int, std::vector<ComparisonMember>> groups;

    void reset() { *this = ComparisonSpec{}; }
    // The key of the group of these members (told apart by rids and channels,
    // not accounts), entered when new.
    int add_group(const std::vector<ComparisonMember>& members);
    // Renumbers the groups so that key order is the order of their members'
    // rids and channels; the windows follow.
    void order_groups();
};

// The sets of lines a specifier names, numbered as the curtailment selects
// that read them.
enum ComparisonLineSet : int { BAP_PROGRAM = 0, BAP_NOTIFIED = 1, BAP_ACCEPTING = 2 };

// The text of a specifier into the comparison (reset first) and the sets its Lines
// name, in order; DBO_E_SPEC_STR when it does not read.
HRESULT ParseComparisonSpecText(const char* text, ComparisonSpec& spec, std::vector<int>& sets);

// One event of a program's account on a date.
struct ProgramEventWindow {
    int aid = -1;
    int start_second = 0, end_second = 0;
    double date = 0;
};

// The second of the day of a date's time, to the nearest second.
int SecondOfDay(double date);

// The events (status > 0) of the program on the date by account; false when
// the select does not open.
bool LoadProgramEventWindows(SL_CONNECT* connection, std::vector<ProgramEventWindow>& out, int programId,
                             double date);

}  // namespace tessor
