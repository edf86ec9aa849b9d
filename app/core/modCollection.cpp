/*
 * Converts, builds and searches collections of Variant values, and translates between profile
 * numbers and their letter keys. ArrayToCollection sends each element through ConvertByTypeCode
 * and keeps those that convert. The key functions number the keys by length first and then by
 * alphabet, so both must use the same starting numbers, 27 for two letters and 703 for three.
 */
#include "app/core/modCollection.h"

#include "platform/oleaut/RuntimeError.h"

namespace modCollection {
namespace {

// Character codes of the key's first three characters (UTF-8 decoded).
std::vector<long> LeadingCodes(const std::string& s, size_t count) {
    std::vector<long> codes;
    for (size_t i = 0; i < s.size() && codes.size() < count;) {
        unsigned char c = static_cast<unsigned char>(s[i]);
        long cp;
        size_t n;
        // The lead byte tells the sequence length and gives the top bits of the code. A byte that
        // fits no pattern counts as one character with its own value, so the loop moves on with
        // malformed text too.
        if (c < 0x80) { cp = c; n = 1; }
        else if ((c >> 5) == 6) { cp = c & 0x1F; n = 2; }
        else if ((c >> 4) == 14) { cp = c & 0x0F; n = 3; }
        else if ((c >> 3) == 30) { cp = c & 0x07; n = 4; }
        else { cp = c; n = 1; }
        for (size_t k = 1; k < n && i + k < s.size(); ++k)
            cp = (cp << 6) | (static_cast<unsigned char>(s[i + k]) & 0x3F);
        codes.push_back(cp);
        i += n;
    }
    return codes;
}

}  // namespace

bool ConvertByTypeCode(const Variant& value, int typeCode, Variant& out) {
    switch (typeCode) {
    case vtInteger: case vtLong: case vtSingle: case vtDouble: case vtCurrency: case vtDate:
    case vtString: case vtBoolean: case vtDecimal: case vtByte:
        // ChangeType raises an error before the assignment when the value does not convert, so out
        // then keeps what it held.
        try {
            out = value.ChangeType(static_cast<VarType>(typeCode));
            return true;
        } catch (const RuntimeError&) {
            return false;
        }
    case 12:
    case 13:
        out = value;
        return true;
    default:
        return false;
    }
}

CollectionRef ArrayToCollection(const Variant& array, int typeCode) {
    auto col = std::make_shared<Collection>();
    // A value that is no array, or an array without storage, gives an empty collection and never a
    // null one.
    if (!array.IsArray() || !array.RawArray()) return col;
    for (const Variant& element : array.RawArray()->Data()) {
        Variant converted;
        if (ConvertByTypeCode(element, typeCode, converted)) col->Add(converted);
    }
    return col;
}

long IndexOfItem(const CollectionRef& collection, const Variant& value) {
    // An absent collection is an error here, whereas ContainsItem simply answers false.
    if (!collection) throw RuntimeError(vberr::ObjectVarNotSet);
    long i = 0;
    for (const auto& entry : *collection) {
        ++i;
        if (entry.value == value) return i;
    }
    return 0;
}

bool ContainsItem(const CollectionRef& collection, const Variant& value) {
    if (!collection) return false;
    // Variant equality compares objects by identity and other values by value.
    for (const auto& entry : *collection)
        if (entry.value == value) return true;
    return false;
}

CollectionRef SingleItemCollection(const Variant& value) {
    auto col = std::make_shared<Collection>();
    col->Add(value);
    return col;
}

CollectionRef SingleObjectCollection(const ObjectRef& object) {
    auto col = std::make_shared<Collection>();
    if (object) col->Add(Variant(object));
    return col;
}

std::string ProfileKeyFromNumber(int number) {
    if (number < 1 || number > MaxProfileNumber) return {};
    auto letter = [](int k) { return static_cast<char>('A' + k); };
    std::string key;
    if (number <= 26) {
        key += letter(number - 1);
    } else if (number <= 702) {
        // Two-letter keys start at 27, so 28 gives m = 1 and the key "AB", and 702 gives m = 675
        // and "ZZ".
        int m = number - 27;
        key += letter(m / 26);
        key += letter(m % 26);
    } else {
        // Three-letter keys start at 703, which gives m = 0 and "AAA". The highest number, 18278,
        // gives m = 17575, which splits into 25, 25, 25 and so "ZZZ".
        int m = number - 703;
        key += letter(m / 676);
        key += letter((m / 26) % 26);
        key += letter(m % 26);
    }
    return key;
}

int16_t ProfileNumberFromKey(const std::string& key) {
    // Characters after the third are ignored, so "AAAB" gives the same number as "AAA".
    std::vector<long> c = LeadingCodes(key, 3);
    long n;
    switch (c.size()) {
    case 0: throw RuntimeError(vberr::InvalidCall);
    case 1: n = c[0] - 64; break;
    // A counts as 1 here, so "AB" is 1 * 26 + 2 = 28. The three-letter case counts A as 0 because
    // 703 is already added.
    case 2: n = (c[0] - 64) * 26 + (c[1] - 64); break;
    default: n = 703 + (c[0] - 65) * 676 + (c[1] - 65) * 26 + (c[2] - 65); break;
    }
    // The characters are not checked to be letters, so a code far above Z can push the result past
    // 16 bits; the test must come before the cast.
    if (n < INT16_MIN || n > INT16_MAX) throw RuntimeError(vberr::Overflow);
    return static_cast<int16_t>(n);
}

}  // namespace modCollection
