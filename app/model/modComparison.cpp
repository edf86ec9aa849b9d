/*
 * Tests one value against a comparison value and answers yes or no. CompareValues takes the cases
 * in a fixed order: objects by identity, then the truth tests, then the six ordering operations,
 * and what is left goes to TextOperation. Orderings are first reduced to -1, 0 or 1 by CompareText
 * or CompareNumbers, and OrderedResult turns that into the answer. Texts compared without regard
 * to case share one cached collator, with folded texts as the fallback.
 */
#include "app/model/modComparison.h"

#include <unicode/coll.h>
#include <unicode/locid.h>
#include <unicode/unistr.h>

#include <memory>

#include "platform/oleaut/Like.h"
#include "platform/oleaut/Locale.h"
#include "platform/oleaut/TextCase.h"
#include "platform/oleaut/Variant.h"

namespace modComparison {
namespace {

// std::string::compare may return any negative or positive number, while OrderedResult tests for
// exactly -1 and 1.
int Sign(int c) { return c < 0 ? -1 : (c > 0 ? 1 : 0); }

// The locale's collator, ignoring case but not accents; rebuilt when the
// regional settings change.
icu::Collator* CaseInsensitiveCollator() {
    static std::unique_ptr<icu::Collator> collator;
    static std::string forLocale;
    const std::string& name = Locale::Current().name;
    // The name is recorded only after a successful build, so a failure leaves no collator and the
    // next call tries again.
    if (!collator || forLocale != name) {
        UErrorCode status = U_ZERO_ERROR;
        collator.reset(icu::Collator::createInstance(icu::Locale(name.c_str()), status));
        if (U_FAILURE(status) || !collator) {
            collator.reset();
            return nullptr;
        }
        collator->setStrength(icu::Collator::SECONDARY);
        forLocale = name;
    }
    return collator.get();
}

// The first or last n characters (code points) of a UTF-8 text.
std::string LeftChars(const std::string& s, size_t n) {
    size_t i = 0, count = 0;
    while (i < s.size() && count < n) {
        // Takes the lead byte and then its continuation bytes (10xxxxxx), so a two-byte letter
        // counts as one and is never cut in half.
        ++i;
        while (i < s.size() && (static_cast<unsigned char>(s[i]) & 0xC0) == 0x80) ++i;
        ++count;
    }
    return s.substr(0, i);
}

std::string RightChars(const std::string& s, size_t n) {
    size_t total = textcase::CharLength(s);
    if (n >= total) return s;
    // Drops the leading characters and keeps the remaining bytes: for the last 2 of 5 characters
    // the first 3 are measured in bytes and skipped.
    std::string left = LeftChars(s, total - n);
    return s.substr(left.size());
}

bool IsNumberKind(VarType vt) {
    switch (vt) {
    case vtInteger: case vtLong: case vtSingle: case vtDouble: case vtCurrency: case vtDate:
    case vtDecimal: case vtByte: case vtLongLong: case vtBoolean:
        return true;
    default:
        return false;
    }
}

// The comparison value as a number: numbers and dates as they are, texts when
// they read as a number or (for a date value) as a date.
bool ComparisonNumber(const Variant& comparison, bool valueIsDate, double& out) {
    if (IsNumberKind(comparison.Type())) {
        out = comparison.Type() == vtDate ? comparison.RawDouble() : comparison.ToDouble();
        return true;
    }
    if (comparison.Type() != vtString) return false;
    // The number reading comes first, so a text that reads as both a number and a date counts as a
    // number.
    if (ParseNumber(comparison.RawString(), out)) return true;
    if (valueIsDate) return Locale::Current().ParseDateTime(comparison.RawString(), out);
    return false;
}

bool OrderedResult(int c, int32_t op) {
    switch (op) {
    case opEqual: return c == 0;
    case opNotEqual: return c != 0;
    case opGreater: return c == 1;
    case opGreaterOrEqual: return c >= 0;
    case opLess: return c == -1;
    case opLessOrEqual: return c <= 0;
    default: return false;
    }
}

int CompareNumbers(double a, double b) { return a < b ? -1 : (a > b ? 1 : 0); }

bool TextOperation(const std::string& value, int32_t op, const std::string& comparison,
                   int32_t method) {
    const size_t n = textcase::CharLength(comparison);
    // A value shorter than the comparison text fails the negated tests too: "ab" neither begins
    // with "abc" nor passes opNotBeginsWith.
    const bool longEnough = textcase::CharLength(value) >= n;
    switch (op) {
    case opBeginsWith: return longEnough && CompareText(LeftChars(value, n), comparison, method) == 0;
    case opNotBeginsWith: return longEnough && CompareText(LeftChars(value, n), comparison, method) != 0;
    case opEndsWith: return longEnough && CompareText(RightChars(value, n), comparison, method) == 0;
    case opNotEndsWith: return longEnough && CompareText(RightChars(value, n), comparison, method) != 0;
    case opContains:
    case opNotContains: {
        // Substring search works on folded texts, not on the collator. An empty comparison text is
        // found in every value.
        bool found = method == BinaryCompare
                         ? value.find(comparison) != std::string::npos
                         : textcase::Fold(value).find(textcase::Fold(comparison)) != std::string::npos;
        return op == opContains ? found : !found;
    }
    case opLike: return Like(value, comparison, false);
    default: return false;
    }
}

}  // namespace

int CompareText(const std::string& a, const std::string& b, int32_t method) {
    if (method != BinaryCompare) {
        if (icu::Collator* coll = CaseInsensitiveCollator()) {
            UErrorCode status = U_ZERO_ERROR;
            UCollationResult r = coll->compareUTF8(a, b, status);
            if (U_SUCCESS(status)) return r == UCOL_LESS ? -1 : (r == UCOL_GREATER ? 1 : 0);
        }
        return Sign(textcase::Fold(a).compare(textcase::Fold(b)));
    }
    // Bytes compare as unsigned, which for UTF-8 gives the order of the code points.
    return Sign(a.compare(b));
}

bool CompareValues(const Variant& value, int32_t operation, const Variant& comparisonValue,
                   int32_t method) {
    if (operation < 0 || operation > opIsFalse) return false;

    // This comes before the truth tests, so an object value fails opIsTrue and opIsFalse alike.
    if (value.IsObject()) {
        if (!comparisonValue.IsObject()) return false;
        if (operation == opEqual) return value.RawObject() == comparisonValue.RawObject();
        if (operation == opNotEqual) return value.RawObject() != comparisonValue.RawObject();
        return false;
    }

    if (operation == opIsTrue || operation == opIsFalse) {
        // A value that cannot be read as a truth value passes neither test.
        try {
            bool truth = value.ToBool();
            return operation == opIsTrue ? truth : !truth;
        } catch (const RuntimeError&) {
            return false;
        }
    }

    if (operation <= opLessOrEqual) {
        // An empty value acts as 0 against a number and as "" against anything else: empty opLess
        // 5 compares 0 with 5 and is true. Byte comparison puts "" before every non-empty text,
        // whatever the method.
        if (value.IsEmpty()) {
            double number = 0;
            if (comparisonValue.Type() != vtString && IsNumberKind(comparisonValue.Type()) &&
                ComparisonNumber(comparisonValue, false, number))
                return OrderedResult(CompareNumbers(0.0, number), operation);
            return OrderedResult(CompareText(std::string(), comparisonValue.ToString(), BinaryCompare),
                                 operation);
        }
        if (IsNumberKind(value.Type())) {
            double number = 0;
            // The number 5 against the text "12" compares as 5 < 12, where as texts "5" would come
            // after "12". Only a comparison value that gives no number falls through to the text
            // comparison.
            if (ComparisonNumber(comparisonValue, value.Type() == vtDate, number)) {
                double own = value.Type() == vtDate ? value.RawDouble() : value.ToDouble();
                return OrderedResult(CompareNumbers(own, number), operation);
            }
        }
        return OrderedResult(CompareText(value.ToString(), comparisonValue.ToString(), method),
                             operation);
    }

    return TextOperation(value.IsEmpty() ? std::string() : value.ToString(), operation,
                         comparisonValue.ToString(), method);
}

}  // namespace modComparison
