#pragma once
// Pieces of texts, word and field splitting, pattern lists, markup removal.
// Texts are UTF-8; positions count characters from 1.
#include <string>
#include <vector>

class Variant;

namespace modString {

// Comparison modes of StartsWith.
constexpr int CompareBinary = 0;
constexpr int CompareText = 1;

// The text before its first NUL character.
std::string TrimNull(const std::string& text);
// An empty text never starts with anything; an empty prefix starts every other text.
bool StartsWith(const std::string& text, const std::string& prefix, int compareMode = CompareBinary);
// The text before the first marker (plus the marker when include is set); the
// text unchanged when the marker is empty or missing.
std::string LeftOf(const std::string& text, const std::string& marker, bool include = false);
// The text after the last marker (preceded by the marker when include is set); the
// text unchanged when the marker is empty or missing.
std::string RightOfLast(const std::string& text, const std::string& marker, bool include = false);
// The text between startMarker (searched from startPos) and the next endMarker; with
// limitPos > 0 both must lie within it. Error 5 for startPos < 1.
std::string TextBetween(const std::string& text, const std::string& startMarker,
                        const std::string& endMarker, long startPos = 1, long limitPos = 0);
// True when the text, trimmed of blanks, fits one of the patterns (an array or a
// collection; "?", "*", "#", "[a-z]", "[!a]"). Unusable patterns are passed over.
bool IsLikeAny(const std::string& text, const Variant& patterns, bool caseSensitive = false);
// Words separated by runs of blanks and backspace characters.
std::vector<std::string> SplitWords(const std::string& text);
// The 0-based field of the text split at every delimiter; "" beyond the last one.
// Error 9 for a negative index.
std::string GetField(const std::string& text, const std::string& delimiter, long index);
// The text without any of the given characters.
std::string StripChars(const std::string& text, const std::string& chars);
// The non-empty texts, in order.
std::vector<std::string> RemoveEmptyItems(const std::vector<std::string>& items);
// True when an open-dialog filter ("desc|*.a; *.b|desc|*.c") has the pattern
// ("*.csv") as one of its whole patterns, in any case: "*.c" is not "*.csv".
bool FilterHasPattern(const std::string& filter, const std::string& pattern);
// The text without "<...>" tags; line breaks, tabs and blanks right after a tag go too.
std::string StripTags(const std::string& text);

}  // namespace modString
