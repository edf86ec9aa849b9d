#include "app/model/clsFilterRule.h"

#include <exception>

#include "app/core/clsTimeZone.h"
#include "app/model/clsLoadshape.h"
#include "app/model/modComparison.h"
#include "app/model/modLoadshape.h"
#include "platform/oleaut/Locale.h"

namespace {

// A number or date as lists and labels show it. Percent texts (the load
// factor) read as the number before the sign.
bool ReadDisplayed(const std::string& text, bool asDate, double& out) {
    if (asDate) return Locale::Current().ParseDateTime(text, out);
    if (ParseNumber(text, out)) return true;
    std::string t = text;
    // Trailing blanks, no-break spaces and the percent sign.
    for (;;) {
        if (!t.empty() && (t.back() == ' ' || t.back() == '%')) {
            t.pop_back();
        } else if (t.size() >= 2 && static_cast<unsigned char>(t[t.size() - 2]) == 0xC2 &&
                   static_cast<unsigned char>(t.back()) == 0xA0) {
            t.resize(t.size() - 2);
        } else if (t.size() >= 3 && t.compare(t.size() - 3, 3, "\xE2\x80\xAF") == 0) {
            t.resize(t.size() - 3);
        } else {
            break;
        }
    }
    return t.size() != text.size() && !t.empty() && ParseNumber(t, out);
}

// The number a whole-number property picked from a list stands for: its own
// field, not the display text ("22nd", "3,600").
bool OwnNumber(const clsLoadshape& ls, int32_t id, const Variant& value, bool asDate, double& out) {
    switch (id) {
    case modLoadshape::lpSampleRate: out = ls.SampleRate(); return true;
    case modLoadshape::lpReadDate: out = ls.ReadDate; return true;
    case modLoadshape::lpBillingDate: out = ls.BillingDate; return true;
    default: return ReadDisplayed(value.RawString(), asDate, out);
    }
}

}  // namespace

clsFilterRule::clsFilterRule() = default;

void clsFilterRule::ComparisonValue(const Variant& value) {
    comparison_ = value;
    parsed_ = false;
}

void clsFilterRule::LoadshapeProperty(int32_t id) {
    property_ = id;
    Operation = 0;
    ComparisonValue(modLoadshape::PropertyDefaultValue(id));
}

const double* clsFilterRule::ComparisonNumber(bool asDate) const {
    if (!parsed_ || parsedAsDate_ != asDate) {
        parsed_ = true;
        parsedAsDate_ = asDate;
        numberOk_ = false;
        try {
            switch (comparison_.Type()) {
            case vtString:
                // An entry of the property's value list ("15 minutes", "22nd of each
                // month") stands for its item data.
                if (modLoadshape::PropertyValueKind(property_) & modLoadshape::kindPickList)
                    for (const auto& entry : modLoadshapeControls::PropertyValueEntries(property_))
                        if (entry.hasItemData && entry.text == comparison_.RawString()) {
                            number_ = entry.itemData;
                            numberOk_ = true;
                        }
                if (!numberOk_) numberOk_ = ReadDisplayed(comparison_.RawString(), asDate, number_);
                break;
            case vtDate:
                number_ = comparison_.RawDouble();
                numberOk_ = true;
                break;
            case vtInteger: case vtLong: case vtSingle: case vtDouble: case vtCurrency: case vtDecimal:
            case vtByte: case vtLongLong:
                number_ = comparison_.ToDouble();
                numberOk_ = true;
                break;
            default:
                break;
            }
        } catch (const std::exception&) {
            numberOk_ = false;
        }
    }
    return numberOk_ ? &number_ : nullptr;
}

bool clsFilterRule::Value(const clsLoadshape& Loadshape, int32_t Method) const {
    try {
        Variant value = modLoadshape::GetPropertyValue(Loadshape, property_);
        // A unit counts as its name, a zone as its display name (the names the rules dialog offers).
        if (value.IsObject() && (value.As<clsUnit>() || value.As<clsTimeZone>()))
            value = Variant(modLoadshape::PropertyText(value));

        const int32_t kind = modLoadshape::PropertyValueKind(property_) & ~modLoadshape::kindPickList;
        const bool ordered = Operation >= modComparison::opEqual && Operation <= modComparison::opLessOrEqual;
        if (ordered && value.IsString() && (kind == vtLong || kind == vtDouble || kind == vtDate)) {
            // Numbers and dates compare by value, not by their display texts.
            const bool asDate = kind == vtDate;
            double own = 0;
            const double* other = ComparisonNumber(asDate);
            if (other && OwnNumber(Loadshape, property_, value, asDate, own))
                return modComparison::CompareValues(Variant(own), Operation, Variant(*other), Method);
        }
        return modComparison::CompareValues(value, Operation, comparison_, Method);
    } catch (...) {
        return false;
    }
}
