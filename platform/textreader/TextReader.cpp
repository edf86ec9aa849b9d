/*
 * Reads a text file record by record, turns each into UTF-8 and splits it into fields at a set of
 * separator characters. Scan drives the whole run through callbacks, while Open and ReadLine let
 * the caller step by hand. Either way a line passes from readRaw through decodeRaw, is joined with
 * following lines while a double quote stays open, and ends in split, which fills spans_ and
 * fields_ from line_. Separators, file type and quote options take effect when a line is read or
 * split, so set them before reading. Errors go through raise, which stores the code and calls
 * onError.
 */
#include "platform/textreader/TextReader.h"

#include <sys/stat.h>

#include <algorithm>

#include "platform/oleaut/Cp1252.h"

namespace textreader {

namespace {

constexpr size_t kBufferSize = 1 << 16;
// Bytes a line of MaxLineChars characters can take; more are not kept.
constexpr size_t kMaxRawBytes = MaxLineChars * 4 + 4;

bool isQuote(char c) { return c == '"' || c == '\''; }

// Length of the valid UTF-8 sequence at p (0 when it is none).
size_t utf8Sequence(const unsigned char* p, size_t left) {
    unsigned char c = p[0];
    if (c < 0x80) return 1;
    size_t n;
    uint32_t cp;
    // C0, C1 and F5 to FF are left out because no valid sequence starts with them: the first two
    // could only encode ASCII the long way, the others lie beyond U+10FFFF.
    if (c >= 0xC2 && c <= 0xDF) {
        n = 2;
        cp = c & 0x1F;
    } else if (c >= 0xE0 && c <= 0xEF) {
        n = 3;
        cp = c & 0x0F;
    } else if (c >= 0xF0 && c <= 0xF4) {
        n = 4;
        cp = c & 0x07;
    } else {
        return 0;
    }
    if (left < n) return 0;
    // Each continuation byte adds six bits. For E2 82 AC the value goes from 2 to 0x82 to 0x20AC,
    // the euro sign.
    for (size_t i = 1; i < n; ++i) {
        if ((p[i] & 0xC0) != 0x80) return 0;
        cp = (cp << 6) | (p[i] & 0x3F);
    }
    // The length alone does not make a sequence valid: E0 80 80 is an overlong form of 0, and ED
    // A0 80 is the surrogate D800. Both are refused.
    if ((n == 3 && cp < 0x800) || (n == 4 && (cp < 0x10000 || cp > 0x10FFFF)) || (cp >= 0xD800 && cp <= 0xDFFF))
        return 0;
    return n;
}

bool validUtf8(const std::string& s) {
    const auto* p = reinterpret_cast<const unsigned char*>(s.data());
    size_t i = 0, n = s.size();
    while (i < n) {
        if (p[i] < 0x80) {
            ++i;
            continue;
        }
        size_t k = utf8Sequence(p + i, n - i);
        if (k == 0) return false;
        i += k;
    }
    return true;
}

// Valid UTF-8 kept, every other byte read as windows-1252.
std::string repairUtf8(const std::string& s) {
    std::string out;
    out.reserve(s.size() + 8);
    const auto* p = reinterpret_cast<const unsigned char*>(s.data());
    size_t i = 0, n = s.size();
    while (i < n) {
        size_t k = utf8Sequence(p + i, n - i);
        // Just one byte is converted before the scan tries again, so a valid sequence right after
        // a stray byte is still recognised. In E9 20 the E9 becomes é and the space is kept.
        if (k == 0) {
            out += cp1252::ToUtf8(std::string(1, s[i]));
            ++i;
        } else {
            out.append(s, i, k);
            i += k;
        }
    }
    return out;
}

// Counts the bytes that are not continuation bytes, which equals the number of characters as long
// as the text is valid UTF-8.
size_t charCount(std::string_view s) {
    size_t n = 0;
    for (unsigned char c : s)
        if ((c & 0xC0) != 0x80) ++n;
    return n;
}

// Byte offset of character `chars` (the first that does not fit).
size_t byteOfChar(const std::string& s, size_t chars) {
    size_t n = 0;
    for (size_t i = 0; i < s.size(); ++i) {
        if ((static_cast<unsigned char>(s[i]) & 0xC0) != 0x80) {
            if (n == chars) return i;
            ++n;
        }
    }
    return s.size();
}

// The field's text without its enclosing quotes, a doubled quote inside them one.
std::string unquote(std::string_view raw) {
    // With the input "a""b"c the result is a"bc: the doubled quote becomes one, the next single
    // one closes, and text after it is kept as it stands. A quote that is not closed loses just
    // its opening mark.
    if (raw.empty() || !isQuote(raw[0])) return std::string(raw);
    const char q = raw[0];
    std::string out;
    out.reserve(raw.size());
    size_t i = 1;
    for (; i < raw.size(); ++i) {
        if (raw[i] == q) {
            if (i + 1 < raw.size() && raw[i + 1] == q) {
                out += q;
                ++i;
                continue;
            }
            ++i;
            break;
        }
        out += raw[i];
    }
    out.append(raw.substr(std::min(i, raw.size())));
    return out;
}

}  // namespace

bool RepairUtf8(const std::string& text, std::string& repaired) {
    // Returns false and leaves `repaired` untouched when the text is already valid, so the caller
    // goes on with its own string.
    if (validUtf8(text)) return false;
    repaired = repairUtf8(text);
    return true;
}

std::string ErrorMessage(int code, const std::string& fileName) {
    switch (code) {
        case error::FileNotFound: return "The file " + fileName + " can't be found.";
        case error::LineTooLong: return "The file contains lines longer than 64k characters and was truncated.";
        case error::ChangeTooLong: return "Changing a field would make the line too long";
        case error::NoSuchField: return "Tried to read a field that doesn't exist.";
        case error::NoSuchFieldToChange: return "Tried to change a field that doesn't exist.";
        default: return {};
    }
}

TextReader::TextReader() = default;
TextReader::~TextReader() { Close(); }

// Each character is a separator of its own: ",;" splits at either. ASCII ones go into a table for
// quick lookup, longer ones into a list that sepAt compares. The current line is not split again.
void TextReader::setSeparators(const std::string& chars) {
    separators_ = chars;
    sepList_.clear();
    std::fill(std::begin(asciiSep_), std::end(asciiSep_), false);
    const auto* p = reinterpret_cast<const unsigned char*>(chars.data());
    size_t i = 0;
    while (i < chars.size()) {
        size_t k = utf8Sequence(p + i, chars.size() - i);
        // A byte that is not valid UTF-8 counts as a separator of one byte. Without this the loop
        // would not advance.
        if (k == 0) k = 1;
        if (k == 1 && p[i] < 0x80)
            asciiSep_[p[i]] = true;
        else
            sepList_.push_back(chars.substr(i, k));
        i += k;
    }
}

void TextReader::setFileType(int type) { fileType_ = (type >= 0 && type <= 3) ? type : filetype::Text; }

void TextReader::raise(int code) {
    lastError_ = code;
    if (onError) onError(*this, code);
}

bool TextReader::Open(const std::string& path) {
    // The state is reset before the file is checked, so a failed Open leaves no line or fields of
    // the previous file behind. Line numbers start at 0, since ReadLine adds one to this -1.
    Close();
    fileName_ = path;
    lineNumber_ = -1;
    consumed_ = size_ = 0;
    line_.clear();
    spans_.clear();
    fields_.clear();
    struct stat st {};
    // Folders, pipes and devices are reported as not found. The type is checked before fopen,
    // which could block on a pipe.
    if (path.empty() || ::stat(path.c_str(), &st) != 0 || !S_ISREG(st.st_mode) ||
        (file_ = std::fopen(path.c_str(), "rb")) == nullptr) {
        raise(error::FileNotFound);
        return false;
    }
    size_ = static_cast<int64_t>(st.st_size);
    buf_.resize(kBufferSize);
    bufPos_ = bufLen_ = 0;
    // Otherwise a file that ended in CR would make the reader swallow an LF at the start of the
    // next one.
    pendingCR_ = false;
    return true;
}

// Closes just the file. The last line, its fields and the position stay readable, which
// onEndOfFile handlers rely on because Scan closes first.
void TextReader::Close() {
    if (file_) std::fclose(file_);
    file_ = nullptr;
}

int TextReader::Percent() const {
    // A file of size 0 has no ratio to compute: it counts as 0 before anything is read and as 100
    // afterwards. The cap below covers a file that grows while it is read.
    if (size_ <= 0) return consumed_ > 0 || lineNumber_ >= 0 ? 100 : 0;
    return static_cast<int>(std::min<int64_t>(100, consumed_ * 100 / size_));
}

// Reads up to the next CR or LF and leaves that character in lineEnd_, or 0 when the file ended
// first. The LF of a CR LF pair is skipped at the start of the following call, so a pair divided
// between two buffers works too. For a\r\nb the first call gives a with lineEnd_ CR, the second b
// with ledByLF_ set.
bool TextReader::readRaw(std::string& raw) {
    raw.clear();
    lineEnd_ = 0;
    ledByLF_ = false;
    bool any = false;
    for (;;) {
        if (bufPos_ == bufLen_) {
            bufLen_ = std::fread(buf_.data(), 1, buf_.size(), file_);
            bufPos_ = 0;
            // A last line without a line end still counts as a line, while a file that ends with
            // one gives no extra empty line.
            if (bufLen_ == 0) return any;
        }
        if (pendingCR_) {
            pendingCR_ = false;
            if (buf_[bufPos_] == '\n') {
                ++bufPos_;
                ++consumed_;
                ledByLF_ = true;
                continue;
            }
        }
        const char* start = buf_.data() + bufPos_;
        const size_t left = bufLen_ - bufPos_;
        size_t k = 0;
        while (k < left && start[k] != '\n' && start[k] != '\r') ++k;
        // Bytes beyond the limit are dropped but still consumed, so memory stays bounded and the
        // next call starts at the next line. A size of kMaxRawBytes is how callers recognise a cut
        // line.
        if (raw.size() < kMaxRawBytes) raw.append(start, std::min(k, kMaxRawBytes - raw.size()));
        any = true;
        bufPos_ += k;
        consumed_ += static_cast<int64_t>(k);
        if (k < left) {
            lineEnd_ = start[k];
            if (start[k] == '\r') pendingCR_ = true;
            ++bufPos_;
            ++consumed_;
            return true;
        }
    }
}

std::string TextReader::decode(std::string& raw, bool first) {
    if (first && (fileType_ == filetype::Text || fileType_ == filetype::Unicode) && raw.size() >= 3 &&
        raw.compare(0, 3, "\xEF\xBB\xBF") == 0)
        raw.erase(0, 3);
    // Text decides for the whole line, Unicode byte by byte. For the bytes C3 A9 20 E9, Unicode
    // gives "é é", while Text finds the line invalid and reads all of it as windows-1252: "Ã© é".
    switch (fileType_) {
        case filetype::Binary:
        case filetype::Ansi: return cp1252::ToUtf8(raw);
        case filetype::Unicode: return validUtf8(raw) ? raw : repairUtf8(raw);
        default: return validUtf8(raw) ? raw : cp1252::ToUtf8(raw);
    }
}

// Decodes a line as read, cut where a character begins when it was cut.
std::string TextReader::decodeRaw(std::string& raw, bool first) {
    // A cut in the middle of a character would make the whole line invalid UTF-8, and Text would
    // then read it as windows-1252. The trailing continuation bytes and their lead byte go, even
    // if that character was complete.
    if (raw.size() >= kMaxRawBytes) {
        while (!raw.empty() && (static_cast<unsigned char>(raw.back()) & 0xC0) == 0x80) raw.pop_back();
        if (!raw.empty() && static_cast<unsigned char>(raw.back()) >= 0xC0) raw.pop_back();
    }
    return decode(raw, first);
}

// Follows the fields of `s` from where the scan stopped; true when the line
// ends inside a field quoted with ", which then runs on past the line end.
bool TextReader::quoteOpen(const std::string& s, QuoteScan& q) const {
    // The position and state in q carry over between calls, so each joined line is scanned once.
    // The caller may therefore only append to s.
    const size_t n = s.size();
    while (q.pos < n) {
        const char c = s[q.pos];
        switch (q.state) {
        case QuoteScan::Start:
            if (c == '"' || c == '\'') {
                q.state = c == '"' ? QuoteScan::Double : QuoteScan::Single;
                ++q.pos;
                continue;
            }
            // The character is not consumed: it is looked at again as plain text, so that the
            // separator after an empty field is found.
            q.state = QuoteScan::Plain;
            continue;
        case QuoteScan::Double:
        case QuoteScan::Single: {
            const char quote = q.state == QuoteScan::Double ? '"' : '\'';
            if (c == quote) {
                if (q.pos + 1 < n && s[q.pos + 1] == quote) {
                    q.pos += 2;
                    continue;
                }
                q.state = QuoteScan::Plain;
            }
            ++q.pos;
            continue;
        }
        case QuoteScan::Plain:
            if (!separators_.empty()) {
                if (const size_t sep = sepAt(s, q.pos)) {
                    q.pos += sep;
                    q.state = QuoteScan::Start;
                    continue;
                }
            }
            ++q.pos;
            continue;
        }
    }
    // An open single quote does not count, so a field such as 'tis does not pull in the lines
    // after it.
    return q.state == QuoteScan::Double;
}

bool TextReader::ReadLine() {
    if (!file_) return false;
    std::string raw;
    if (!readRaw(raw)) return false;
    const bool cutRaw = raw.size() >= kMaxRawBytes;
    std::string text = decodeRaw(raw, lineNumber_ < 0);
    // A field quoted with " holds line ends as they were written (RFC 4180):
    // the record goes on over the next lines until its quote closes.
    if (matchQuotes_ && !cutRaw) {
        QuoteScan q;
        while (lineEnd_ != 0 && text.size() <= MaxLineChars * 4 && quoteOpen(text, q)) {
            // Saved first because readRaw overwrites lineEnd_. Whether an LF followed the CR is
            // known only after that read, through ledByLF_, so the original line end can be put
            // back just then.
            const char end = lineEnd_;
            std::string next;
            if (!readRaw(next)) break;
            text += end;
            if (end == '\r' && ledByLF_) text += '\n';
            // Once cut, the record's limit is reached: no further line joins it.
            if (next.size() >= kMaxRawBytes) lineEnd_ = 0;
            text += decodeRaw(next, false);
        }
    }
    // Counts records, not lines of the file: a quoted field that spans three lines advances it by
    // one.
    ++lineNumber_;
    bool cut = false;
    // There are at least as many bytes as characters, so the cheap size test spares short lines
    // the count.
    if (text.size() > MaxLineChars && charCount(text) > MaxLineChars) {
        text.resize(byteOfChar(text, MaxLineChars));
        cut = true;
    }
    line_ = std::move(text);
    split();
    // Raised after the split, so that the handler already sees the shortened line and its fields.
    // The line still counts as read.
    if (cut) raise(error::LineTooLong);
    return true;
}

// Returns true once the file was opened, also when a handler stopped the scan. In that case
// onEndOfFile is not called, even if the stop came at the last line.
bool TextReader::Scan(const std::string& path) {
    stop_ = false;
    if (!Open(path)) return false;
    try {
        while (!stop_ && ReadLine())
            if (onLine) onLine(*this);
    } catch (...) {
        // An exception from a handler leaves the file closed and then reaches the caller.
        Close();
        throw;
    }
    Close();
    if (!stop_ && onEndOfFile) onEndOfFile(*this);
    return true;
}

void TextReader::setLine(std::string line) {
    line_ = std::move(line);
    split();
}

// Returns the length in bytes of the separator at pos, 0 when there is none. The position must lie
// inside the string.
size_t TextReader::sepAt(const std::string& s, size_t pos) const {
    const unsigned char c = static_cast<unsigned char>(s[pos]);
    if (c < 0x80) return asciiSep_[c] ? 1 : 0;
    for (const std::string& sep : sepList_)
        if (s.compare(pos, sep.size(), sep) == 0) return sep.size();
    return 0;
}

// Spans are half-open byte ranges of line_ that keep the quotes. With quote matching on, a,"b,c",d
// gives 0-1, 2-7 and 8-9. An empty line has no fields, while "a," has two, the second one empty.
void TextReader::split() {
    spans_.clear();
    fields_.clear();
    const std::string& s = line_;
    const size_t n = s.size();
    if (n == 0) return;
    auto sepAt = [&](size_t pos) { return this->sepAt(s, pos); };
    const bool noSeps = separators_.empty();
    size_t pos = 0;
    for (;;) {
        const size_t begin = pos;
        if (matchQuotes_ && pos < n && isQuote(s[pos])) {
            const char q = s[pos++];
            while (pos < n) {
                if (s[pos] == q) {
                    if (pos + 1 < n && s[pos + 1] == q) {
                        pos += 2;
                        continue;
                    }
                    ++pos;
                    break;
                }
                ++pos;
            }
        }
        // The scan goes on from the closing quote to the next separator, so text between the two
        // stays in the same field.
        size_t sep = 0;
        while (pos < n && (noSeps || (sep = sepAt(pos)) == 0)) ++pos;
        spans_.push_back({begin, pos});
        if (pos >= n) break;
        pos += sep;
        if (pos >= n) {  // a separator at the end: one more, empty field
            spans_.push_back({n, n});
            break;
        }
    }
    fields_.reserve(spans_.size());
    for (const Span& sp : spans_) {
        std::string_view raw(s.data() + sp.begin, sp.end - sp.begin);
        fields_.push_back(filterQuotes_ ? unquote(raw) : std::string(raw));
    }
}

std::string TextReader::Field(int i) {
    if (i == 0) return line_;
    if (i < 1 || i > FieldCount()) {
        raise(error::NoSuchField);
        return {};
    }
    return fields_[static_cast<size_t>(i - 1)];
}

// Unlike Field, a wrong index gives an empty view and raises nothing. The view points into line_
// or fields_ and is valid until the next line is read or set.
std::string_view TextReader::FieldView(int i) const {
    if (i == 0) return line_;
    if (i < 1 || i > FieldCount()) return {};
    return fields_[static_cast<size_t>(i - 1)];
}

bool TextReader::setField(int i, const std::string& value) {
    if (i < 1 || i > FieldCount()) {
        raise(error::NoSuchFieldToChange);
        return false;
    }
    const Span sp = spans_[static_cast<size_t>(i - 1)];
    // The span includes the field's quotes, so they are replaced too, and the value goes in
    // without any quoting. Writing x,y into field 2 of a,b therefore gives three fields when the
    // comma separates. If the result is too long, the line stays as it was.
    std::string rebuilt = line_.substr(0, sp.begin) + value + line_.substr(sp.end);
    if (charCount(rebuilt) > MaxLineChars) {
        raise(error::ChangeTooLong);
        return false;
    }
    setLine(std::move(rebuilt));
    return true;
}

}  // namespace textreader
