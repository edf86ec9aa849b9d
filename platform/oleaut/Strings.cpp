/*
 * Implements the text routines on UTF-8 bytes while their callers count characters from 1. A
 * routine first checks its arguments, then turns character positions into byte offsets by walking
 * lead bytes, works on bytes, and turns a found offset back into a position. Searches go through
 * one helper class that matches raw bytes or case-folded code points and reports byte ranges of
 * the unfolded text, so InStr, InStrRev, Replace and Split share the same matching rules. The
 * UTF-16 conversions at the end stand apart from this.
 */
#include "platform/oleaut/Strings.h"

#include <unicode/uchar.h>

#include <algorithm>
#include <cstdint>

#include "platform/oleaut/RuntimeError.h"
#include "platform/oleaut/TextCase.h"

namespace vbstr {
namespace {

// Continuation bytes have the form 10xxxxxx; any other byte counts as the start of a character,
// even one that is not valid UTF-8.
bool IsLead(char c) { return (static_cast<unsigned char>(c) & 0xC0) != 0x80; }

// Byte offset n characters after the byte offset from (the text's size when it ends first).
size_t Advance(std::string_view s, size_t from, size_t n) {
    size_t i = from;
    while (n > 0 && i < s.size()) {
        // The first byte is taken without a test, so each round moves forward even on a stray
        // continuation byte. For "aé" (61 C3 A9) and n = 2 the offset goes 0, 1, 3.
        ++i;
        while (i < s.size() && !IsLead(s[i])) ++i;
        --n;
    }
    return i;
}

size_t ByteOfChar(std::string_view s, size_t charIndex) { return Advance(s, 0, charIndex); }

// Counts the lead bytes before the offset. For an offset at the start of a character this is its
// index from 0, which is why InStr and InStrRev add 1.
size_t CharOfByte(std::string_view s, size_t byteOffset) {
    size_t n = 0;
    for (size_t i = 0; i < byteOffset && i < s.size(); ++i)
        if (IsLead(s[i])) ++n;
    return n;
}

void CheckCompare(int compare) {
    if (compare != BinaryCompare && compare != TextCompare) throw RuntimeError(vberr::InvalidCall);
}

// The code point of one character's bytes; U+FFFD when they do not decode.
char32_t Decode(std::string_view s, size_t b, size_t e) {
    // Needs b < e; the callers get e from Advance, which moves at least one byte while text is
    // left.
    const unsigned char c = static_cast<unsigned char>(s[b]);
    size_t n;
    char32_t cp;
    if (c < 0x80) return c;
    if ((c >> 5) == 6) { cp = c & 0x1F; n = 2; }
    else if ((c >> 4) == 14) { cp = c & 0x0F; n = 3; }
    else if ((c >> 3) == 30) { cp = c & 0x07; n = 4; }
    else return U'\uFFFD';
    // The range ends at the next lead byte, so a cut-off sequence or a surplus continuation byte
    // shows up as a length that differs from what the first byte announces.
    if (e - b != n) return U'\uFFFD';
    for (size_t k = b + 1; k < e; ++k) cp = (cp << 6) | (static_cast<unsigned char>(s[k]) & 0x3F);
    return cp;
}

// Folding must stay one code point to one code point, because Finder uses an index in the folded
// text as an index into offsets_. A folding that turns "ß" into "ss" would shift all later
// offsets.
char32_t FoldChar(char32_t cp) {
    if (cp < 0x80) return (cp >= 'A' && cp <= 'Z') ? cp + 32 : cp;
    return static_cast<char32_t>(u_foldCase(static_cast<UChar32>(cp), U_FOLD_CASE_DEFAULT));
}

// Where one text occurs in another, by bytes or with case folded character by
// character (so that a match keeps the characters it covers).
class Finder {
public:
    // Both texts are held as views, so they must outlive the Finder. In binary mode nothing else
    // is stored; in text mode the constructor folds both texts once, and repeated calls of Next
    // reuse the result.
    Finder(std::string_view text, std::string_view find, int compare)
        : text_(text), find_(find), folded_(compare == TextCompare) {
        if (!folded_) return;
        for (size_t i = 0; i < text.size();) {
            const size_t next = Advance(text, i, 1);
            offsets_.push_back(i);
            foldedText_ += FoldChar(Decode(text, i, next));
            i = next;
        }
        // The closing entry lets Found look up the end of a match that reaches the end of the
        // text.
        offsets_.push_back(text.size());
        for (size_t i = 0; i < find.size();) {
            const size_t next = Advance(find, i, 1);
            foldedFind_ += FoldChar(Decode(find, i, next));
            i = next;
        }
    }

    // First match starting at or after the byte offset from; false when none.
    bool Next(size_t from, size_t& pos, size_t& len) const {
        if (!folded_) {
            pos = text_.find(find_, from);
            len = find_.size();
            return pos != std::string_view::npos;
        }
        // The byte offset becomes a character index; an offset inside a character moves up to the
        // next one. An offset at the end gives the index just past the last character, where a
        // non-empty find matches nothing.
        const size_t k = static_cast<size_t>(std::lower_bound(offsets_.begin(), offsets_.end(), from) - offsets_.begin());
        return Found(foldedText_.find(foldedFind_, k), pos, len);
    }

    // Last match that ends at or before the byte offset end; false when none.
    bool Last(size_t end, size_t& pos, size_t& len) const {
        if (!folded_) {
            // Cutting the text at end before searching backwards forces the whole match, not just
            // its start, to lie before that point. The folded branch does the same with
            // characters.
            pos = text_.substr(0, end).rfind(find_);
            len = find_.size();
            return pos != std::string_view::npos;
        }
        const size_t k = static_cast<size_t>(std::lower_bound(offsets_.begin(), offsets_.end(), end) - offsets_.begin());
        return Found(std::u32string_view(foldedText_).substr(0, k).rfind(foldedFind_), pos, len);
    }

private:
    bool Found(size_t charIndex, size_t& pos, size_t& len) const {
        if (charIndex == std::u32string::npos) return false;
        pos = offsets_[charIndex];
        // The length is measured in the unfolded text, because a match may differ from find in
        // byte length. The Kelvin sign (3 bytes) folds to "k", so finding "k" there gives len 3.
        len = offsets_[charIndex + foldedFind_.size()] - pos;
        return true;
    }

    std::string_view text_, find_;
    bool folded_;
    std::u32string foldedText_, foldedFind_;
    std::vector<size_t> offsets_;  // byte offset of each character of the text, then its size
};

}  // namespace

// The characters in chars are matched byte by byte, so they must be ASCII; single bytes of a
// longer character would be trimmed on their own. The same holds for RTrim and Trim.
std::string LTrim(std::string_view text, std::string_view chars) {
    const size_t b = text.find_first_not_of(chars);
    return b == std::string_view::npos ? std::string() : std::string(text.substr(b));
}

std::string RTrim(std::string_view text, std::string_view chars) {
    const size_t e = text.find_last_not_of(chars);
    return e == std::string_view::npos ? std::string() : std::string(text.substr(0, e + 1));
}

std::string Trim(std::string_view text, std::string_view chars) {
    const size_t b = text.find_first_not_of(chars);
    // Past this test some other character exists, so the search from the end below cannot fail.
    if (b == std::string_view::npos) return {};
    return std::string(text.substr(b, text.find_last_not_of(chars) - b + 1));
}

std::string LCase(const std::string& text) { return textcase::Lower(text); }

std::string UCase(const std::string& text) { return textcase::Upper(text); }

std::string Left(const std::string& text, long length) {
    if (length < 0) throw RuntimeError(vberr::InvalidCall);
    return text.substr(0, ByteOfChar(text, static_cast<size_t>(length)));
}

std::string Right(const std::string& text, long length) {
    if (length < 0) throw RuntimeError(vberr::InvalidCall);
    const size_t n = textcase::CharLength(text);
    // Returning here also keeps n - length below from wrapping around zero.
    if (static_cast<size_t>(length) >= n) return text;
    return text.substr(ByteOfChar(text, n - static_cast<size_t>(length)));
}

std::string Mid(const std::string& text, long start) {
    if (start < 1) throw RuntimeError(vberr::InvalidCall);
    return text.substr(ByteOfChar(text, static_cast<size_t>(start - 1)));
}

std::string Mid(const std::string& text, long start, long length) {
    if (start < 1 || length < 0) throw RuntimeError(vberr::InvalidCall);
    // ByteOfChar stops at the text's size, so substr gets a valid offset for any start.
    // Mid("héllo", 2, 3) has b = 1, and Advance from there reaches byte 5, which gives the four
    // bytes of "éll".
    const size_t b = ByteOfChar(text, static_cast<size_t>(start - 1));
    return text.substr(b, Advance(text, b, static_cast<size_t>(length)) - b);
}

long InStr(const std::string& text, const std::string& find, int compare) { return InStr(1, text, find, compare); }

long InStr(long start, const std::string& text, const std::string& find, int compare) {
    if (start < 1) throw RuntimeError(vberr::InvalidCall);
    CheckCompare(compare);
    const size_t n = textcase::CharLength(text);
    // A start of n + 1 still passes: an empty find returns it, as in InStr(4, "abc", "") = 4,
    // while any other find gives 0.
    if (n == 0 || static_cast<size_t>(start - 1) > n) return 0;
    if (find.empty()) return start;
    size_t pos, len;
    if (!Finder(text, find, compare).Next(ByteOfChar(text, static_cast<size_t>(start - 1)), pos, len)) return 0;
    return static_cast<long>(CharOfByte(text, pos)) + 1;
}

long InStrRev(const std::string& text, const std::string& find, long start, int compare) {
    if (start == 0 || start < -1) throw RuntimeError(vberr::InvalidCall);
    CheckCompare(compare);
    const size_t n = textcase::CharLength(text);
    // This comes before the range test, so for an empty text start becomes 0 and the result is 0.
    if (start == -1) start = static_cast<long>(n);
    if (n == 0 || static_cast<size_t>(start) > n) return 0;
    if (find.empty()) return start;
    size_t pos, len;
    // start names the last character a match may cover. InStrRev("abcabc", "bc", 5) searches only
    // "abcab" and returns 2.
    if (!Finder(text, find, compare).Last(ByteOfChar(text, static_cast<size_t>(start)), pos, len)) return 0;
    return static_cast<long>(CharOfByte(text, pos)) + 1;
}

std::string Replace(const std::string& text, const std::string& find, const std::string& replacement, long start,
                    long count, int compare) {
    if (start < 1 || count < -1) throw RuntimeError(vberr::InvalidCall);
    CheckCompare(compare);
    if (static_cast<size_t>(start) > textcase::CharLength(text)) return {};
    // The characters before start are dropped from the result: Replace("aXbX", "X", "-", 3) gives
    // "b-".
    const std::string rest = text.substr(ByteOfChar(text, static_cast<size_t>(start - 1)));
    if (find.empty() || count == 0) return rest;
    const Finder finder(rest, find, compare);
    std::string out;
    size_t from = 0, pos, len;
    // The search resumes after the matched text and never looks at inserted replacements, so a
    // replacement that contains find cannot loop. Matches do not overlap: "aaa" with "aa" replaced
    // by "b" gives "ba".
    for (long done = 0; (count == -1 || done < count) && finder.Next(from, pos, len); ++done) {
        out.append(rest, from, pos - from);
        out += replacement;
        from = pos + len;
    }
    out.append(rest, from);
    return out;
}

std::vector<std::string> Split(const std::string& text, const std::string& delimiter, long limit, int compare) {
    if (limit < -1) throw RuntimeError(vberr::InvalidCall);
    CheckCompare(compare);
    std::vector<std::string> parts;
    if (text.empty() || limit == 0) return parts;
    // An empty delimiter would match with length 0, and the loop below would never move on.
    if (delimiter.empty()) return {text};
    const Finder finder(text, delimiter, compare);
    size_t from = 0, pos, len;
    // One piece is kept back for the rest. With limit 2, "a b c" gives "a" and "b c"; with limit 1
    // the loop does not run and the whole text is the only piece.
    while ((limit == -1 || static_cast<long>(parts.size()) + 1 < limit) && finder.Next(from, pos, len)) {
        parts.push_back(text.substr(from, pos - from));
        from = pos + len;
    }
    // The rest is added even when empty, so "a," split at "," gives "a" and "".
    parts.push_back(text.substr(from));
    return parts;
}

std::string Join(const std::vector<std::string>& items, std::string_view delimiter) {
    std::string out;
    for (size_t i = 0; i < items.size(); ++i) {
        if (i > 0) out += delimiter;
        out += items[i];
    }
    return out;
}

std::u16string ToUtf16(const std::string& s) {
    std::u16string out;
    for (size_t i = 0; i < s.size();) {
        const unsigned char c = static_cast<unsigned char>(s[i]);
        uint32_t cp = c;
        size_t n = 1;
        if (c >= 0xF0 && i + 3 < s.size()) cp = ((c & 7u) << 18) | ((s[i + 1] & 0x3Fu) << 12) | ((s[i + 2] & 0x3Fu) << 6) | (s[i + 3] & 0x3Fu), n = 4;
        else if (c >= 0xE0 && i + 2 < s.size()) cp = ((c & 0xFu) << 12) | ((s[i + 1] & 0x3Fu) << 6) | (s[i + 2] & 0x3Fu), n = 3;
        else if (c >= 0xC0 && i + 1 < s.size()) cp = ((c & 0x1Fu) << 6) | (s[i + 1] & 0x3Fu), n = 2;
        i += n;
        if (cp >= 0x10000) {
            // Code points above U+FFFF need a surrogate pair. U+1F600 leaves 0xF600, whose upper
            // ten bits give D83D and lower ten DE00.
            cp -= 0x10000;
            out += static_cast<char16_t>(0xD800 + (cp >> 10));
            out += static_cast<char16_t>(0xDC00 + (cp & 0x3FF));
        } else {
            out += static_cast<char16_t>(cp);
        }
    }
    return out;
}

std::string FromUtf16(const char16_t* w, size_t count) {
    std::string out;
    for (size_t i = 0; i < count; ++i) {
        uint32_t c = w[i];
        // The next unit is read only after the test against count, so the text needs no
        // terminator. The ++i in the pair branch consumes the low surrogate, which would otherwise
        // be written a second time.
        if (c >= 0xD800 && c < 0xDC00 && i + 1 < count && w[i + 1] >= 0xDC00 && w[i + 1] < 0xE000)
            c = 0x10000 + ((c - 0xD800) << 10) + (w[++i] - 0xDC00);
        // The bits are cut into groups of six from the right, with the first byte telling the
        // length. U+20AC becomes E2 82 AC.
        if (c < 0x80) out += static_cast<char>(c);
        else if (c < 0x800) out += static_cast<char>(0xC0 | (c >> 6)), out += static_cast<char>(0x80 | (c & 0x3F));
        else if (c < 0x10000)
            out += static_cast<char>(0xE0 | (c >> 12)), out += static_cast<char>(0x80 | ((c >> 6) & 0x3F)),
                out += static_cast<char>(0x80 | (c & 0x3F));
        else
            out += static_cast<char>(0xF0 | (c >> 18)), out += static_cast<char>(0x80 | ((c >> 12) & 0x3F)),
                out += static_cast<char>(0x80 | ((c >> 6) & 0x3F)), out += static_cast<char>(0x80 | (c & 0x3F));
    }
    return out;
}

}  // namespace vbstr
