#pragma once
// Shared inside the expression engine only.
#include <deque>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "toolkit/expr/tk_expr.h"

namespace tkexpr {

enum ItemKind : int16_t { kOperator = 1, kNumber = 2, kRef = 3, kAggregate = 4, kTime = 5, kDate = 6,
                          kLiteral = 7, kBirthday = 8, kDayTest = 9 };

struct Binding {
    uint16_t vt = TK_VT_NULL;  // low byte 4 or 5 when bound
    void* values = nullptr;
    uint32_t* status = nullptr;
    int32_t length = 0;        // elements of both arrays
    int32_t history = 0;       // history bindings: number of values
};

struct Entry {
    std::vector<std::string> names;
    std::string name, text;
    int32_t ilen = -1;
    int32_t method = -1;
    int32_t slot = -1;
    Binding primary, history;
    int32_t evalError = 0;
    std::vector<TK_EXPR_ITEM> items;  // expressions only
};

struct Set {
    std::vector<Entry*> exprs, inputs;
    std::vector<Entry*> slots;
    std::deque<Entry> pool;
    std::vector<std::string> refNames;
    uint8_t beginStamped = 0;
    uint32_t options = 1;
    uint32_t mask1 = 0, mask2 = 0;
    int32_t lastError = 0;
    double start = 0;
    int32_t span = 0;
    uint8_t changeDay = 0;
    std::set<double> holidays;
    // Moves on with every change an evaluation's plan depends on (texts, bindings,
    // lengths, options, period length); plans made at another revision are stale.
    uint64_t revision = 1;
    // The evaluator's working buffers and plans, kept between runs (float, double).
    std::shared_ptr<void> work[2];

    void Changed() { ++revision; }

    Entry* NewEntry();
    Entry* Slot(int32_t s) const { return s >= 0 && s < static_cast<int32_t>(slots.size()) ? slots[s] : nullptr; }
    // The slot of a name met while compiling; creates an input for an unknown name.
    int32_t Resolve(const std::string& name);
};

Set* Resolve(TK_EXPRSET handle);

// Compiles text into an item array. Answers 1 when it does not compile, 2 when
// it uses a calendar keyword, else 0.
int32_t Compile(Set& set, const char* text, std::vector<TK_EXPR_ITEM>& items);

struct Context {
    int32_t index = -1;
    bool dry = false;
    bool names = false;
    int32_t resultLength = -1;
    std::map<std::string, int32_t> nameMap;
    int32_t error = 0;
    bool anyFailed = false;  // an expression failed or was skipped
};

int32_t Run(Set& set, Context& ctx);

// Calendar helpers.
int WeekdayOf(int year, int month, int day);
uint16_t DayTypeMask(const Set& set, double date, bool holidayTest);
double DstBoundary(int year, int month);

}  // namespace tkexpr
