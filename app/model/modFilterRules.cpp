/*
 * Decides which profiles are enabled and carries the rules to and from the settings store.
 * ApplyFilterRules sets each flag by PassesRules and gathers the profiles that passed. If they
 * exceed the limit, it switches them all off and enables one at a time as PickByLimitMethod
 * chooses. LoadFilterRules and SaveFilterRules share one text form, three fields parted by commas,
 * so a change to one must be matched in the other.
 */
#include "app/model/modFilterRules.h"

#include <cmath>
#include <random>
#include <vector>

#include "app/core/modRegistry.h"
#include "app/model/AnalysisSettings.h"
#include "app/model/clsLoadshape.h"
#include "app/model/modLoadshape.h"
#include "platform/oleaut/Strings.h"

namespace modFilterRules {
namespace {

bool PassesRules(const clsLoadshape& ls, const AnalysisSettings& s) {
    const Collection* rules = s.FilterRules.get();
    // Method 0 asks for every rule to pass, any other value for at least one. Without rules the
    // first therefore accepts each profile and the second rejects it. Entries that are not rules
    // are ignored.
    if (s.FilterMethod == 0) {
        if (rules)
            for (const auto& entry : *rules) {
                auto rule = entry.value.As<clsFilterRule>();
                if (rule && !rule->Value(ls, 1)) return false;
            }
        return true;
    }
    if (rules)
        for (const auto& entry : *rules) {
            auto rule = entry.value.As<clsFilterRule>();
            if (rule && rule->Value(ls, 1)) return true;
        }
    return false;
}

float RandomFraction() {
    // Seeded once and kept, so successive picks continue one random sequence.
    static std::mt19937 generator{std::random_device{}()};
    std::uniform_real_distribution<float> distribution(0.0f, 1.0f);
    return distribution(generator);
}

}  // namespace

void ApplyFilterRules(const Collection& Loadshapes) {
    const AnalysisSettings& s = analysisSettings();
    Collection candidates;
    for (const auto& entry : Loadshapes) {
        auto ls = entry.value.As<clsLoadshape>();
        if (!ls) continue;
        // With matching switched off every profile is enabled, which also makes each one a
        // candidate for the limit.
        ls->Enabled = s.FilterMatch ? PassesRules(*ls, s) : true;
        if (ls->Enabled) candidates.Add(Variant(ls));
    }
    // When the candidates fit within the limit, the flags set above stand.
    if (!s.FilterLimit || s.FilterLimitValue >= candidates.Count()) return;

    for (const auto& entry : candidates) entry.value.As<clsLoadshape>()->Enabled = false;
    // The count from EnabledProfiles uses up part of the limit: a limit of 10 with 3 counted
    // leaves 7 picks. At zero or below no pick is made and all candidates stay off.
    long n = s.FilterLimitValue;
    if (s.EnabledProfiles)
        if (CollectionRef enabled = s.EnabledProfiles()) n -= enabled->Count();
    // A pick that takes no profile fails; the profiles picked before stay enabled.
    for (long k = 0; k < n && candidates.Count() > 0; ++k) {
        auto picked = PickByLimitMethod(candidates, s.FilterLimitMethod);
        if (!picked) throw RuntimeError(vberr::ObjectVarNotSet);
        picked->Enabled = true;
        for (long i = 1; i <= candidates.Count(); ++i)
            if (candidates.Item(i).RawObject() == picked) {
                // A picked profile leaves the candidates, or the next round could choose it again.
                // The loop must end here because removal moves the later positions.
                candidates.Remove(i);
                break;
            }
    }
}

std::shared_ptr<clsLoadshape> PickByLimitMethod(const Collection& Candidates, int32_t LimitMethod) {
    const long count = Candidates.Count();
    if (LimitMethod == lmRandom) {
        if (count == 0) return nullptr;
        // A fraction of 0.5 with 5 candidates gives 2.5, cut to 2, and so item 3. Rounding in
        // float can lift the product to the full count, which the next line brings back to the
        // last item.
        long index = static_cast<long>(RandomFraction() * static_cast<float>(count)) + 1;
        if (index > count) index = count;
        return Candidates.Item(index).As<clsLoadshape>();
    }
    // Each method starts from a bound that a candidate must strictly beat. On equal values the
    // earlier candidate therefore stays, and one that does not beat the bound is never taken.
    double running = 0;
    switch (LimitMethod) {
    case lmEarliestStart: running = 73050; break;  // 31 December 2099
    case lmLatestEnd: running = -3650; break;      // 1 January 1890
    case lmLongestRange:
    case lmHighestPeak:
    case lmHighestTotal: running = -1e308; break;
    case lmLowestPeak:
    case lmLowestTotal: running = 1e308; break;
    default: return nullptr;
    }
    std::shared_ptr<clsLoadshape> taken;
    for (const auto& entry : Candidates) {
        auto ls = entry.value.As<clsLoadshape>();
        if (!ls) continue;
        switch (LimitMethod) {
        case lmEarliestStart:
            if (ls->StartDate() < running) {
                running = ls->StartDate();
                taken = ls;
            }
            break;
        case lmLatestEnd:
            // The running value becomes the taken profile's end day, so a later
            // candidate ending on that day after midnight replaces it.
            if (ls->EndTime() > running) {
                running = ls->EndDate();
                taken = ls;
            }
            break;
        case lmLongestRange: {
            // Dates count in days, so 1.5 days become 129600 seconds. Rounding to whole seconds
            // lets equal spans compare as equal despite small errors in the fractions.
            const double span = std::round((ls->EndTime() - ls->StartTime()) * 86400.0);
            if (span > running) {
                running = span;
                taken = ls;
            }
            break;
        }
        case lmHighestPeak: {
            const double v = ls->Peak(DemandFlag::Raw);
            if (v > running) {
                running = v;
                taken = ls;
            }
            break;
        }
        case lmLowestPeak: {
            const double v = ls->Min(DemandFlag::Raw);
            if (v < running) {
                running = v;
                taken = ls;
            }
            break;
        }
        case lmHighestTotal:
        case lmLowestTotal: {
            const double v = ls->Total(DemandFlag::Consumption);
            // Both totals share this branch, and only the direction of the comparison differs.
            if (LimitMethod == lmHighestTotal ? v > running : v < running) {
                running = v;
                taken = ls;
            }
            break;
        }
        default:
            break;
        }
    }
    return taken;
}

CollectionRef LoadFilterRules(const std::string& AppName, const std::string& Section) {
    auto rules = std::make_shared<Collection>();
    CollectionRef stored = modRegistry::GetRegSection(AppName, Section, 8);
    // A section that yields nothing gives an empty collection, not null.
    if (!stored) return rules;
    for (const auto& entry : *stored) {
        const std::string text = entry.value.ToString();
        std::vector<std::string> fields;
        size_t start = 0;
        for (;;) {
            // Empty fields are kept: "3,0," gives three fields, the last one empty, and still
            // makes a rule.
            const size_t comma = text.find(',', start);
            fields.push_back(text.substr(start, comma == std::string::npos ? std::string::npos : comma - start));
            if (comma == std::string::npos) break;
            start = comma + 1;
        }
        if (fields.size() != 3) continue;
        auto rule = std::make_shared<clsFilterRule>();
        // A failed conversion leaves the function at once, so the rules already read are not
        // returned either.
        rule->LoadshapeProperty(CLng(Variant(fields[0])));
        rule->Operation = CLng(Variant(fields[1]));
        // The comparison value is handed over as text, even if it was a number when saved.
        rule->ComparisonValue(Variant(vbstr::Trim(fields[2])));
        rules->Add(Variant(rule));
    }
    return rules;
}

bool SaveFilterRules(const std::string& AppName, const std::string& Section, const Collection& Rules) {
    auto texts = std::make_shared<Collection>();
    for (const auto& entry : Rules) {
        auto rule = entry.value.As<clsFilterRule>();
        // Entries that are not rules are left out of the stored section.
        if (!rule) continue;
        texts->Add(Variant(std::to_string(rule->LoadshapeProperty()) + "," + std::to_string(rule->Operation) + "," +
                           modLoadshape::PropertyText(rule->ComparisonValue())));
    }
    return modRegistry::SaveRegSection(AppName, Section, texts);
}

}  // namespace modFilterRules
