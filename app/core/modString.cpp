/*
 * Cuts, searches and filters UTF-8 texts without keeping any state between calls. Searches and
 * cuts work on byte offsets; where a caller's position or a comparison depends on characters, the
 * helpers at the top convert between the two by counting lead bytes. The pattern test trims and
 * folds both sides before matching, and the dialog filter check is built on the field reader,
 * relying on its empty result past the last field to end its loop.
 */
#include "app/core/modString.h"

#include <set>

#include "platform/oleaut/Collection.h"
#include "platform/oleaut/Like.h"
#include "platform/oleaut/RuntimeError.h"
#include "platform/oleaut/Strings.h"
#include "platform/oleaut/TextCase.h"
#include "platform/oleaut/Variant.h"

namespace modString {
namespace {

// UTF-8 continuation bytes have the form 10xxxxxx; every other byte starts a character, so
// counting lead bytes counts characters.
bool IsLead(unsigned char c) { return (c & 0xC0) != 0x80; }

// Byte offset of the 0-based character index (the text's size when beyond it).
size_t ByteOfChar(const std::string& s, size_t charIndex) {
    // In "aéb" the é takes two bytes, so index 2 gives byte offset 3; CharOfByte turns 3 back into
    // 2.
    size_t n = 0;
    for (size_t i = 0; i < s.size(); ++i) {
        if (IsLead(static_cast<unsigned char>(s[i]))) {
            if (n == charIndex) return i;
            ++n;
        }
    }
    return s.size();
}

// 0-based character index of a byte offset.
size_t CharOfByte(const std::string& s, size_t byteOffset) {
    size_t n = 0;
    for (size_t i = 0; i < byteOffset && i < s.size(); ++i)
        if (IsLead(static_cast<unsigned char>(s[i]))) ++n;
    return n;
}

// The text cut into its characters.
std::vector<std::string> Chars(const std::string& s) {
    std::vector<std::string> out;
    for (size_t i = 0; i < s.size(); ++i) {
        // The empty check gives a text that begins with a continuation byte a first element, since
        // back() must not be called on an empty vector.
        if (IsLead(static_cast<unsigned char>(s[i])) || out.empty()) out.emplace_back();
        out.back() += s[i];
    }
    return out;
}

// Both sides are upper-cased when case does not matter, so letter ranges inside the pattern are
// folded along with the text.
bool MatchesPattern(const std::string& text, const Variant& pattern, bool caseSensitive) {
    // The try covers the conversion of the pattern as well as the match, so one bad entry counts
    // as no match and IsLikeAny goes on to the next.
    try {
        std::string p = vbstr::Trim(pattern.ToString());
        std::string t = vbstr::Trim(text);
        if (!caseSensitive) {
            p = textcase::Upper(p);
            t = textcase::Upper(t);
        }
        return Like(t, p, false);
    } catch (const RuntimeError&) {
        return false;  // a pattern that cannot be used is passed over
    }
}

}  // namespace

std::string TrimNull(const std::string& text) {
    size_t p = text.find('\0');
    return p == std::string::npos ? text : text.substr(0, p);
}

bool StartsWith(const std::string& text, const std::string& prefix, int compareMode) {
    if (text.empty()) return false;
    if (prefix.empty()) return true;
    if (compareMode == CompareBinary) return text.compare(0, prefix.size(), prefix) == 0;
    // The text is cut by the prefix's character count, not its byte count, because the upper and
    // lower case forms of a letter can differ in UTF-8 length.
    size_t n = textcase::CharLength(prefix);
    return textcase::EqualsNoCase(text.substr(0, ByteOfChar(text, n)), prefix);
}

std::string LeftOf(const std::string& text, const std::string& marker, bool include) {
    if (text.empty() || marker.empty()) return text;
    size_t p = text.find(marker);
    if (p == std::string::npos) return text;
    return text.substr(0, include ? p + marker.size() : p);
}

// "a.b.c" with marker "." gives "c", or ".c" with include set.
std::string RightOfLast(const std::string& text, const std::string& marker, bool include) {
    if (text.empty() || marker.empty()) return text;
    size_t p = text.rfind(marker);
    if (p == std::string::npos) return text;
    return text.substr(include ? p : p + marker.size());
}

// Markers are found by byte offset, while startPos and limitPos count characters. For "a(b)c" with
// "(" and ")", the content starts at position 3 and the end marker stands at 4: limit 4 gives "b",
// limit 3 gives "".
std::string TextBetween(const std::string& text, const std::string& startMarker,
                        const std::string& endMarker, long startPos, long limitPos) {
    if (startPos < 1) throw RuntimeError(vberr::InvalidCall);
    if (text.empty()) return {};
    size_t from = ByteOfChar(text, static_cast<size_t>(startPos - 1));
    if (from >= text.size() && !startMarker.empty()) return {};
    size_t s = text.find(startMarker, from);
    if (s == std::string::npos) return {};
    size_t content = s + startMarker.size();
    // Positions compared with the limit are 1-based character positions.
    if (limitPos > 0 && static_cast<long>(CharOfByte(text, content)) + 1 > limitPos) return {};
    // An empty or missing end marker gives everything up to the end of the text.
    if (endMarker.empty()) return text.substr(content);
    size_t e = text.find(endMarker, content);
    if (e == std::string::npos) return text.substr(content);
    if (limitPos > 0 && static_cast<long>(CharOfByte(text, e)) + 1 > limitPos) return {};
    return text.substr(content, e - content);
}

// Only an array or a collection is searched; any other variant, a single pattern text included,
// gives false.
bool IsLikeAny(const std::string& text, const Variant& patterns, bool caseSensitive) {
    if (patterns.IsArray()) {
        const SafeArrayRef& arr = patterns.RawArray();
        if (!arr) return false;
        for (const Variant& p : arr->Data())
            if (MatchesPattern(text, p, caseSensitive)) return true;
        return false;
    }
    if (auto col = patterns.As<Collection>()) {
        for (const auto& entry : *col)
            if (MatchesPattern(text, entry.value, caseSensitive)) return true;
    }
    return false;
}

std::vector<std::string> SplitWords(const std::string& text) {
    std::vector<std::string> words;
    std::string word;
    for (char c : text) {
        if (c == ' ' || c == '\b') {
            if (!word.empty()) words.push_back(std::move(word));
            // A moved-from string has an unspecified value, so it is cleared before the next word
            // is collected.
            word.clear();
        } else {
            word += c;
        }
    }
    if (!word.empty()) words.push_back(std::move(word));
    return words;
}

std::string GetField(const std::string& text, const std::string& delimiter, long index) {
    if (index < 0) throw RuntimeError(vberr::SubscriptRange);
    if (text.empty()) return {};
    if (delimiter.empty()) return index == 0 ? text : std::string();
    size_t start = 0;
    for (long i = 0;; ++i) {
        size_t p = text.find(delimiter, start);
        // Testing the index before the missing delimiter lets the last field be returned. "a||c"
        // split at "|" gives "a", "" and "c" for 0 to 2, and "" from 3 on.
        if (i == index) return text.substr(start, p == std::string::npos ? std::string::npos : p - start);
        if (p == std::string::npos) return {};
        start = p + delimiter.size();
    }
}

std::string StripChars(const std::string& text, const std::string& chars) {
    if (chars.empty()) return text;
    // Whole characters are compared, not bytes: é and è share their first byte, so dropping single
    // bytes would damage other letters.
    std::vector<std::string> gone = Chars(chars);
    std::set<std::string> drop(gone.begin(), gone.end());
    std::string out;
    for (const std::string& c : Chars(text))
        if (!drop.count(c)) out += c;
    return out;
}

std::vector<std::string> RemoveEmptyItems(const std::vector<std::string>& items) {
    std::vector<std::string> out;
    for (const auto& s : items)
        if (!s.empty()) out.push_back(s);
    return out;
}

bool FilterHasPattern(const std::string& filter, const std::string& pattern) {
    const std::string want = vbstr::LCase(vbstr::Trim(pattern));
    // Pair k is made of fields 2k (description) and 2k+1 (patterns). The loop ends at the first
    // pair with both empty, which GetField also yields past the end of the filter.
    for (long k = 0;; ++k) {
        const std::string desc = GetField(filter, "|", k * 2);
        const std::string patterns = GetField(filter, "|", k * 2 + 1);
        if (desc.empty() && patterns.empty()) return false;
        size_t start = 0;
        // The <= lets an empty pattern field, or the empty part after a closing semicolon, be
        // compared once too. In "Text|*.txt; *.csv" the second part is trimmed to "*.csv" and so
        // matches "*.CSV".
        while (start <= patterns.size()) {
            const size_t semi = patterns.find(';', start);
            const std::string one = patterns.substr(start, semi == std::string::npos ? std::string::npos : semi - start);
            if (vbstr::LCase(vbstr::Trim(one)) == want) return true;
            if (semi == std::string::npos) break;
            start = semi + 1;
        }
    }
}

std::string StripTags(const std::string& text) {
    // AfterTag swallows blanks until other text or a new tag comes: "a <b> \n c" gives "a c", the
    // blank before the tag being kept. A "<" that is never closed drops the rest of the text.
    enum class State { Copying, InTag, AfterTag } state = State::Copying;
    std::string out;
    out.reserve(text.size());
    for (char c : text) {
        switch (state) {
        case State::InTag:
            if (c == '>') state = State::AfterTag;
            break;
        case State::AfterTag:
            if (c == '<') state = State::InTag;
            else if (c == '\r' || c == '\n' || c == '\t' || c == ' ' || c == '>') {
            } else {
                out += c;
                state = State::Copying;
            }
            break;
        case State::Copying:
            if (c == '<') state = State::InTag;
            else out += c;
            break;
        }
    }
    return out;
}

}  // namespace modString
