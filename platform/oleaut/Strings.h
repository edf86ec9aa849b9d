#pragma once
// The classic text routines over UTF-8 texts. Positions and lengths count
// characters (code points) from 1; a position or length the classic routine
// refuses raises error 5. Text compares fold case character by character.
#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

namespace vbstr {

// Compare modes of InStr, InStrRev, Replace and Split; any other raises error 5.
constexpr int BinaryCompare = 0;
constexpr int TextCompare = 1;

// Without leading and/or trailing blanks; callers that trim other ASCII
// characters too (tabs, line breaks) name them.
std::string Trim(std::string_view text, std::string_view chars = " ");
std::string LTrim(std::string_view text, std::string_view chars = " ");
std::string RTrim(std::string_view text, std::string_view chars = " ");

std::string LCase(const std::string& text);
std::string UCase(const std::string& text);

// The first / last length characters; all of them when the text is shorter.
std::string Left(const std::string& text, long length);
std::string Right(const std::string& text, long length);
// From the start character on (at most length characters); "" beyond the end.
std::string Mid(const std::string& text, long start);
std::string Mid(const std::string& text, long start, long length);

// Position of the first find at or after start; 0 when there is none or the text
// is empty; start itself for an empty find within the text (up to its length + 1).
long InStr(const std::string& text, const std::string& find, int compare = BinaryCompare);
long InStr(long start, const std::string& text, const std::string& find, int compare = BinaryCompare);
// Position of the last find that ends at or before start (-1: the text's end); 0
// when there is none, start is beyond the end or the text is empty.
long InStrRev(const std::string& text, const std::string& find, long start = -1, int compare = BinaryCompare);

// The text from start on with find replaced (count times at most; -1 all);
// "" when start is beyond the end.
std::string Replace(const std::string& text, const std::string& find, const std::string& replacement,
                    long start = 1, long count = -1, int compare = BinaryCompare);

// The pieces between delimiters; none for an empty text or a limit of 0, the
// whole text for an empty delimiter. With limit > 0 the last piece holds the rest.
std::vector<std::string> Split(const std::string& text, const std::string& delimiter = " ", long limit = -1,
                               int compare = BinaryCompare);
std::string Join(const std::vector<std::string>& items, std::string_view delimiter = " ");

// UTF-8 to UTF-16 and back. Lenient: a byte that starts no complete sequence
// stands for itself, and an unpaired surrogate is written as it is.
std::u16string ToUtf16(const std::string& text);
std::string FromUtf16(const char16_t* text, size_t count);

}  // namespace vbstr
