#pragma once
// Building and searching ordered collections, and the letter keys of open profiles.
#include <cstdint>
#include <string>

#include "platform/oleaut/Collection.h"

namespace modCollection {

// Converts a value as a type code names it: 2 int16, 3 int32, 4 float, 5 double,
// 6 currency, 7 date, 8 text, 11 logical, 14 decimal, 17 byte; 12 and 13 keep
// the value as it is. False for any other code or a value that does not convert.
bool ConvertByTypeCode(const Variant& value, int typeCode, Variant& out);

// A new collection of the array's elements, lower to upper bound, each converted
// by the type code; elements that do not convert are left out. Empty for a
// value that is no array.
CollectionRef ArrayToCollection(const Variant& array, int typeCode);
// 1-based position of the first item equal to the value; 0 when none is.
long IndexOfItem(const CollectionRef& collection, const Variant& value);
// Objects by identity, other values by equality; false for an absent collection.
bool ContainsItem(const CollectionRef& collection, const Variant& value);
CollectionRef SingleItemCollection(const Variant& value);
// Empty for an absent object.
CollectionRef SingleObjectCollection(const ObjectRef& object);

// Highest number that has a profile key (ZZZ).
constexpr int MaxProfileNumber = 18278;
// A to Z, AA to ZZ, AAA to ZZZ for 1 to 18,278; the empty text for any other number.
std::string ProfileKeyFromNumber(int number);
// The inverse; the key is not checked (lower-case a gives 33). Error 5 for an
// empty key, error 6 when the result leaves the 16-bit range.
int16_t ProfileNumberFromKey(const std::string& key);

}  // namespace modCollection
