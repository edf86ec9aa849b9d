#pragma once
// One filter rule: a profile property compared with a value by an operation
// (modComparison codes).
#include <cstdint>
#include <memory>

#include "platform/oleaut/Variant.h"

class clsLoadshape;

class clsFilterRule : public Object {
public:
    // Property 1 (the first title), operation 0, an empty comparison text.
    clsFilterRule();

    // The value the property is compared with.
    const Variant& ComparisonValue() const { return comparison_; }
    void ComparisonValue(const Variant& value);
    // Row of controls that edits the rule in the rules dialog; not stored.
    int16_t ControlIndex = 0;
    // Operation code (modComparison).
    int32_t Operation = 0;

    // The property tested; setting it also resets Operation to 0 and the
    // comparison value to the property's default value.
    int32_t LoadshapeProperty() const { return property_; }
    void LoadshapeProperty(int32_t id);

    // Whether the profile satisfies the rule (method 0 exact, 1 text without
    // regard to case). Number and date properties compare as numbers and dates
    // when both sides read as such (an entry of a property's value list as its
    // item data); everything else as texts. Never fails: any failure answers false.
    bool Value(const clsLoadshape& Loadshape, int32_t Method) const;

private:
    // The comparison value read as a number (or date), once per value.
    const double* ComparisonNumber(bool asDate) const;

    Variant comparison_{std::string()};
    int32_t property_ = 1;
    mutable bool parsed_ = false;
    mutable bool parsedAsDate_ = false;
    mutable bool numberOk_ = false;
    mutable double number_ = 0;
};
using clsFilterRuleRef = std::shared_ptr<clsFilterRule>;
