#pragma once
// The computations of the profile math tool, apart from its form: the time
// base of a run, the group methods of Aggregate, the Simple Math operations
// and the point-by-point run of an equation. Each computes into a Series (or a
// new profile) and changes no input, so a caller commits a whole result or
// nothing.
#include <cstdint>
#include <string>
#include <vector>

#include "app/model/ProfileSet.h"
#include "app/tools/ToolsFirstSetCommon.h"

namespace equation {
class Expression;
}

namespace profilemath {

// Error number and source of the tool's own failures.
constexpr long ToolError = 50000;
inline const char* const ToolErrorSource = "Error";
inline const char* const NoOverlapText = "There is NO overlapping date range for the selected profiles!";

enum Operation : int32_t { opAdd = 0, opSubtract = 1, opMultiply = 2, opDivide = 3, opOverlay = 4 };
enum GroupMethod : int32_t { gmMinimum = 1, gmMaximum = 2, gmAverage = 3, gmTotal = 4, gmWeightedAverage = 5,
                             gmWeightedTotal = 6 };

struct TimeBase {
    double start = 0, end = 0;
    int32_t rate = 0;
    int32_t count = 0;
};

// Start and end over the base (when given) and the others: with restrict the
// overlap (RuntimeError 50000 when there is none), else the whole span; the
// rate is the largest rate of `rateOf`. Error 5 without a rate.
TimeBase MakeTimeBase(const clsLoadshape* base, const std::vector<clsLoadshapeRef>& others, bool restrict,
                      const std::vector<clsLoadshapeRef>& rateOf);

// One profile aggregated from the inputs by the group method; the result is a
// new profile with the common descriptive properties. Asks once whether to
// observe daylight saving when the inputs disagree.
clsLoadshapeRef AggregateProfiles(const ProfileSet& inputs, int32_t groupType, bool restrict, bool zeroMissing,
                                  bool progress);

struct OperationOptions {
    int32_t operation = opAdd;
    bool trimToZero = false;
    bool zeroMissing = false;
    bool restrict = true;
};
// The base combined with the checked profiles point by point. The base is
// read by time like every operand. Division by zero or by a missing value
// gives a missing point.
tools::Series ComputeOperation(const clsLoadshape& base, const std::vector<clsLoadshapeRef>& checked,
                               const OperationOptions& options, bool progress);

// Answers a name of an equation (see equation::Resolver). Testing: every name
// of an input profile reads 1 and its profile joins `named`. Running: the
// value at `time`; a missing value reads 0 with zeroMissing, else 1 and
// raises `missing`.
bool AnswerName(const std::string& name, const ProfileSet& inputs, bool testing, double time, bool zeroMissing,
                bool& missing, std::vector<clsLoadshapeRef>* named, double& value);

// Compiles and tests the formula: 0 or an evaluator code. `named` receives
// the input profiles it names, each once, in order of first appearance.
int32_t TestEquation(equation::Expression& expr, const std::string& text, const ProfileSet& inputs,
                     std::vector<clsLoadshapeRef>& named);

// Evaluates a tested formula at every point of the time base of `base` and the
// named profiles. A failing point is missing and adds an entry to errorText.
tools::Series ComputeEquation(const equation::Expression& expr, const clsLoadshape& base, const ProfileSet& inputs,
                              const std::vector<clsLoadshapeRef>& named, bool restrict, bool zeroMissing,
                              std::string& errorText, bool progress);

}  // namespace profilemath
