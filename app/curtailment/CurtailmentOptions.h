#pragma once
// The curtailment view's stored options as one table: the key, kind, default
// and range of each, and the field of BaselineOptions it steers. The view's
// settings rows, its spin boxes' ranges, the options it hands the calculation
// and a default-made BaselineOptions are all made from it, so a default stands
// in one place. No Qt.
#include <cstdint>
#include <functional>
#include <string>
#include <variant>
#include <vector>

#include "app/core/SettingsTable.h"
#include "app/curtailment/Baseline.h"

namespace curtailment {

enum class OptionKind {
    Code,       // a list's code or an option group's index, Min..Max
    Count,      // an up-down's value, Min..Max
    Flag,       // a check box or a pane shown
    Date,       // a day; the default is today
    StartTime,  // a time of day
    EndTime,    // a time of day; 12:00 AM is the end of the day (1.0)
    Number,     // a typed amount
};

using OptionField =
    std::variant<std::monostate, int32_t BaselineOptions::*, bool BaselineOptions::*, double BaselineOptions::*>;

struct OptionSpec {
    const char* Key;
    OptionKind Kind;
    double Default;  // a Date's default is today, whatever this holds
    int32_t Min = 0, Max = 0;
    // The field the calculation reads; none for the view's own options.
    OptionField Field = {};
    // The view's control that holds it (an option group's buttons are this
    // name, "_" and their index; none for a pane) and what it shows: a list's
    // items or a group's buttons in code order, "|" between them, or a check
    // box's caption.
    const char* Control = nullptr;
    const char* Captions = nullptr;
    // Read by the view in a step of its own (it is still saved).
    bool LoadsApart = false;
};

// In the order the view loads and saves them.
const std::vector<OptionSpec>& StoredOptions();
// The row of a key; throws std::out_of_range for a key the table lacks.
const OptionSpec& StoredOption(const std::string& Key);
// A row's captions one by one.
std::vector<std::string> Captions(const OptionSpec& Spec);

// The option's default value (today's date for a date).
double DefaultValue(const OptionSpec& Spec, double Today);
// The stored text of a value: whole numbers, "True"/"False", ISO dates,
// 24-hour times with seconds ("24:00:00" the end of the day), "." decimals.
std::string StoredText(const OptionSpec& Spec, double Value);
// The value of a stored text, the old locale forms included; the option's
// default when the text does not read, and whole numbers clamped to the range.
double ReadStoredText(const OptionSpec& Spec, const std::string& Text, double Today);

// Puts a value into the option's field; nothing for the view's own options.
void SetField(BaselineOptions& Options, const OptionSpec& Spec, double Value);

// Where an option's value lives (the view's control), read and written as a number.
struct OptionAccess {
    std::function<double()> get;
    std::function<void(double)> set;
};
// The settings rows of section "CurtailmentSettings", one per option in table order.
settingstable::Table OptionsTable(const std::function<OptionAccess(const OptionSpec&)>& Access, double Today);

}  // namespace curtailment
