/*
 * Computes the values for aggregates, for operations against a base profile and for equations.
 * Each calculation first derives a time base (start, end, rate and point count) from its profiles,
 * then walks the points in order and reads every profile it needs by time, not by index, so
 * differing rates and starts can be combined. A point without a result holds MISSING_VALUE.
 * AggregateProfiles returns a finished profile, while ComputeOperation and ComputeEquation return
 * just a series. TestEquation has to run before ComputeEquation, because it compiles the
 * expression and collects the profiles that set the time base.
 */
#include "app/tools/frmToolProfileMathCalc.h"

#include <cmath>

#include "app/core/modFormatting.h"
#include "app/model/clsLoadshape.h"
#include "app/model/modLoadshape.h"
#include "app/tools/frmToolProfileMathEquation.h"
#include "platform/oleaut/RuntimeError.h"
#include "platform/ui/Prompts.h"

namespace profilemath {

namespace {

std::string Upper(std::string s) {
    // The cast matters: toupper is undefined for negative values, which a plain char above 127 may
    // have.
    for (auto& c : s) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    return s;
}

std::string Trim(const std::string& s) {
    const auto b = s.find_first_not_of(" \t");
    // A blank string has no first character to cut from, so it is answered before substr could
    // throw.
    if (b == std::string::npos) return {};
    const auto e = s.find_last_not_of(" \t");
    return s.substr(b, e - b + 1);
}

// The missing markers are compared separately because isfinite alone would let an ordinary number
// used as a marker through.
bool Finite(double v) { return std::isfinite(v) && v != MISSING_VALUE && v != NEG_MISSING_VALUE; }

// A series of the time base's points, yet to be filled.
tools::Series Unfilled(const TimeBase& tb) {
    tools::Series s;
    s.start = tb.start;
    s.rate = tb.rate;
    s.values.resize(static_cast<size_t>(tb.count));
    return s;
}

}  // namespace

// With restrict the range is the overlap of all profiles, otherwise their union. Days 1 to 10 and
// 5 to 15 give 5 to 10 or 1 to 15. Without a base, the first of the others seeds the range.
TimeBase MakeTimeBase(const clsLoadshape* base, const std::vector<clsLoadshapeRef>& others, bool restrict,
                      const std::vector<clsLoadshapeRef>& rateOf) {
    TimeBase tb;
    bool set = false;
    if (base) {
        tb.start = base->StartTime();
        tb.end = base->EndTime();
        set = true;
    }
    for (const auto& p : others) {
        const double s = p->StartTime(), e = p->EndTime();
        if (!set) {
            tb.start = s;
            tb.end = e;
            set = true;
        } else if (restrict) {
            if (s > tb.start) tb.start = s;
            if (e < tb.end) tb.end = e;
        } else {
            if (s < tb.start) tb.start = s;
            if (e > tb.end) tb.end = e;
        }
    }
    // Profiles that merely touch have equal start and end and pass, giving a single point.
    if (restrict && tb.start > tb.end) throw RuntimeError(ToolError, NoOverlapText);
    // The largest interval wins: 900 and 3600 seconds give 3600. Only profiles in rateOf have a
    // say.
    for (const auto& p : rateOf)
        if (p->SampleRate() > tb.rate) tb.rate = p->SampleRate();
    if (tb.rate <= 0) throw RuntimeError(vberr::InvalidCall, "The result has no sample rate.");
    // Times are in days, whose fractions are inexact in binary. Rounding to whole seconds first
    // keeps the division below from losing the last point.
    const long long seconds = std::llround((tb.end - tb.start) * 86400.0);
    // Both ends count: one hour at 900 seconds is 1 + 3600 / 900 = 5 points. A remainder is
    // dropped, so 1000 seconds gives 2 points.
    const long long n = 1 + (seconds < 0 ? 0 : seconds) / tb.rate;
    // Checked while the count is still 64 bits wide, before it is narrowed and memory is reserved.
    if (n > 50'000'000) throw RuntimeError(vberr::OutOfMemory);
    tb.count = static_cast<int32_t>(n);
    return tb;
}

clsLoadshapeRef AggregateProfiles(const ProfileSet& inputs, int32_t groupType, bool restrict, bool zeroMissing,
                                  bool progress) {
    auto result = std::make_shared<clsLoadshape>();
    const auto list = tools::ListOf(inputs);
    const TimeBase tb = MakeTimeBase(nullptr, list, restrict, list);

    bool dst = list.empty() ? true : list.front()->ObserveDST();
    // Stops at the first difference, so the question appears once at most. Going on would compare
    // later profiles with the answer and could ask again.
    for (const auto& p : list) {
        if (p->ObserveDST() != dst) {
            dst = ui::prompts().MsgBox("The group of profiles to be aggregates do not all have the same Daylight "
                                       "Savings Time setting, should the resultant profile observe DST?",
                                       ui::mb::YesNo) == ui::mb::Yes;
            break;
        }
    }
    const CollectionRef all = inputs.ToCollection();
    const CollectionRef ids = modLoadshape::GetPropertyIDs(false);
    for (long i = 1; i <= ids->Count(); ++i) {
        const int32_t id = ids->Item(i).ToInt32();
        modLoadshape::SetPropertyValue(*result, id, modLoadshape::CommonPropertyValue(id, *all));
    }
    // Set after the property loop so that these values stand whatever was copied, and before the
    // point loop, which asks the result for its sample times.
    result->SampleRate(tb.rate);
    result->StartTime(tb.start);
    result->MeasurementType(1);
    result->ObserveDST(dst);

    tools::Series s = Unfilled(tb);
    tools::PointProgress pp(progress, tb.count);
    for (int32_t i = 1; i <= tb.count; ++i) {
        const double t = result->SampleTime(i);
        // The seeds work as long as the markers lie beyond any real reading, so that the first
        // value replaces them.
        double a = groupType == gmMinimum ? MISSING_VALUE : groupType == gmMaximum ? NEG_MISSING_VALUE : 0.0;
        long n = 0;
        for (const auto& p : list) {
            const double v = tools::ValueAt(*p, t);
            // One gap empties the whole point unless zeroMissing is set. Then the profile is
            // skipped and not counted: 10, missing and 20 average 15, not 10.
            if (v == MISSING_VALUE) {
                if (!zeroMissing) {
                    n = 0;
                    break;
                }
                continue;
            }
            switch (groupType) {
            case gmMinimum: a = std::min(a, v); break;
            case gmMaximum: a = std::max(a, v); break;
            case gmAverage:
            case gmTotal: a += v; break;
            // Weights 2 and 1 with values 10 and 40 add up to 60, which a weighted average then
            // halves to 30.
            default: a += p->Weight * v; break;
            }
            ++n;
        }
        double point = MISSING_VALUE;
        if (n > 0) {
            // The weighted average is the mean of the weighted values: it
            // divides by their number, not by the sum of the weights.
            if (groupType == gmAverage || groupType == gmWeightedAverage) point = a / static_cast<double>(n);
            else point = a;
        }
        // A sum that overflowed to infinity is stored as missing too.
        s.values[static_cast<size_t>(i - 1)] = Finite(point) ? point : MISSING_VALUE;
        pp.Step(i);
    }
    tools::Commit(*result, s);
    return result;
}

namespace {

// The series of at(t) at each point t of the time base of `base` and the
// profiles `used`, timed as a profile like `base`.
template <class At>
tools::Series EachPoint(const clsLoadshape& base, const std::vector<clsLoadshapeRef>& used, bool restrict,
                        bool progress, At at) {
    // The base widens or narrows the range, but the rate comes from the used profiles alone.
    const TimeBase tb = MakeTimeBase(&base, used, restrict, used);
    const auto grid = tools::TimeBaseProfile(base, tb.start, tb.rate);
    tools::Series s = Unfilled(tb);
    tools::PointProgress pp(progress, tb.count);
    for (int32_t i = 1; i <= tb.count; ++i) {
        s.values[static_cast<size_t>(i - 1)] = at(grid->SampleTime(i));
        pp.Step(i);
    }
    return s;
}

}  // namespace

// Folds the checked profiles into the base value from left to right, so 100 divided by 20 and then
// 5 gives 1.
tools::Series ComputeOperation(const clsLoadshape& base, const std::vector<clsLoadshapeRef>& checked,
                               const OperationOptions& o, bool progress) {
    return EachPoint(base, checked, o.restrict, progress, [&](double t) {
        double a = tools::ValueAt(base, t);
        for (const auto& p : checked) {
            double v = tools::ValueAt(*p, t);
            // Overlay keeps the first value present, starting with the base, and ignores
            // zeroMissing: missing, 7, 9 gives 7.
            if (o.operation == opOverlay) {
                if (a == MISSING_VALUE) a = v;
                continue;
            }
            if (a == MISSING_VALUE || v == MISSING_VALUE) {
                if (!o.zeroMissing) {
                    a = MISSING_VALUE;
                    break;
                }
                // Stays missing rather than turning into 0, so a point where every profile has a
                // gap remains a gap.
                if (a == MISSING_VALUE && v == MISSING_VALUE) continue;
                // A missing divisor would count as 0, so the point is given up; a missing dividend
                // does become 0.
                if (o.operation == opDivide && v == MISSING_VALUE) {
                    a = MISSING_VALUE;
                    break;
                }
                if (a == MISSING_VALUE) a = 0;
                if (v == MISSING_VALUE) v = 0;
            }
            switch (o.operation) {
            case opAdd: a += v; break;
            case opSubtract:
                a -= v;
                // Trims after each subtraction, not at the end: 10 - 15 becomes 0, and taking away
                // -3 next gives 3, not -2.
                if (o.trimToZero && a < 0) a = 0;
                break;
            case opMultiply: a *= v; break;
            case opDivide:
                a = v == 0 ? MISSING_VALUE : a / v;
                break;
            default: break;
            }
            // Ends the point after a division by zero. Otherwise, with zeroMissing, the next
            // profile would take the lost quotient for 0.
            if (a == MISSING_VALUE) break;
        }
        return Finite(a) ? a : MISSING_VALUE;
    });
}

// Answers a bare profile key or a function of one, such as MAX(key), and returns false if the key
// matches no input. Testing reads no data: it answers 1 and records the profile.
bool AnswerName(const std::string& name, const ProfileSet& inputs, bool testing, double time, bool zeroMissing,
                bool& missing, std::vector<clsLoadshapeRef>* named, double& value) {
    auto join = [&](const clsLoadshapeRef& p) {
        if (!named) return;
        // Compares by identity, so a profile named twice in the equation is listed once.
        for (const auto& q : *named)
            if (q == p) return;
        named->push_back(p);
    };
    auto read = [&](double v) {
        if (v == MISSING_VALUE || v == NEG_MISSING_VALUE) {
            if (zeroMissing) {
                value = 0;
            } else {
                // The 1 is a placeholder that lets evaluation go on without dividing by zero; the
                // missing flag makes ComputeEquation discard the outcome. The flag is never
                // cleared here, so the caller resets it for each point.
                value = 1;
                missing = true;
            }
        } else {
            value = v;
        }
        return true;
    };
    const auto k = name.find('(');
    if (k == std::string::npos) {
        const clsLoadshapeRef p = inputs.Find(Upper(Trim(name)));
        if (!p) return false;
        if (testing) {
            join(p);
            value = 1;
            return true;
        }
        return read(tools::ValueAt(*p, time));
    }
    // Searching for the last parenthesis lets a key contain its own: MAX(A(1)) asks for key A(1).
    const auto c = name.rfind(')');
    if (c == std::string::npos || c < k) return false;
    const std::string head = Upper(Trim(name.substr(0, k)));
    const clsLoadshapeRef p = inputs.Find(Upper(Trim(name.substr(k + 1, c - k - 1))));
    if (!p) return false;
    if (testing) {
        join(p);
        value = 1;
        return true;
    }
    if (head == "MAX") return read(p->Peak(DemandFlag::Raw));
    if (head == "MIN") return read(p->Min(DemandFlag::Raw));
    // Point numbers and counts bypass read because they are not readings and cannot be missing
    // markers.
    if (head == "POINTNUM") {
        value = p->SampleNum(time, false);
        return true;
    }
    if (head == "NUMPOINTS") {
        value = p->NumPoints(true, true);
        return true;
    }
    return false;
}

int32_t TestEquation(equation::Expression& expr, const std::string& text, const ProfileSet& inputs,
                     std::vector<clsLoadshapeRef>& named) {
    // Cleared first, so an equation that fails to compile leaves no profiles from an earlier one.
    // A result of 0 means success.
    named.clear();
    if (const int32_t c = expr.Compile(text)) return c;
    bool missing = false;
    return expr.Check([&](const std::string& n, double& v) {
        return AnswerName(n, inputs, true, 0, false, missing, &named, v);
    });
}

tools::Series ComputeEquation(const equation::Expression& expr, const clsLoadshape& base, const ProfileSet& inputs,
                              const std::vector<clsLoadshapeRef>& named, bool restrict, bool zeroMissing,
                              std::string& errorText, bool progress) {
    // An equation of constants such as 2 + 3 stops here, since the named profiles supply the
    // sample rate.
    if (named.empty()) throw RuntimeError(ToolError, "The equation names no profile.");
    return EachPoint(base, named, restrict, progress, [&](double t) {
        bool missing = false;
        double v = 0;
        const int32_t code = expr.Evaluate(
            [&](const std::string& n, double& out) {
                return AnswerName(n, inputs, false, t, zeroMissing, missing, nullptr, out);
            },
            v);
        if (code != 0) {
            // A failing point adds a line and becomes missing while the rest are still computed.
            // Text is appended, so the caller starts with an empty string.
            errorText += modFormatting::FormatDateTimeText(Variant::Date(t), 0) + " - " + equation::RunText(code) +
                         "\r\n";
            v = MISSING_VALUE;
        } else if (missing) {
            v = MISSING_VALUE;
        }
        return v;
    });
}

}  // namespace profilemath
