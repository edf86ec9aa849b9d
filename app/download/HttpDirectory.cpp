/*
 * Reads a web directory's listing and the local list of downloaded files, recognises error pages,
 * and formats names, sizes and stamps. Both lists share one split into lines and three fields, but
 * ParseListing checks each field and throws on a bad size or time, while ParseDownloadList takes
 * just the names. DownloadListLine writes the form that ParseDownloadList reads, so the two must
 * change together. ParseListing does not look for an error page; ReplyProblem makes that test on
 * the same kind of body.
 */
#include "app/download/HttpDirectory.h"

#include <algorithm>
#include <cctype>
#include <charconv>
#include <cstdio>
#include <filesystem>
#include <functional>

#include "app/core/modString.h"
#include "app/download/ProfileBounds.h"
#include "platform/oleaut/OleDate.h"
#include "platform/oleaut/RuntimeError.h"

namespace httpdir {

namespace {

// Blanks only, as the listing's fields are trimmed.
std::string_view trimBlanks(std::string_view s) {
    while (!s.empty() && s.front() == ' ') s.remove_prefix(1);
    while (!s.empty() && s.back() == ' ') s.remove_suffix(1);
    return s;
}

// Calls f for every line between CR LF pairs (the last one without them too).
template <class F>
void forEachLine(std::string_view text, F f) {
    size_t start = 0;
    // With "<=" a text that ends in CR LF gives one last empty line, and an empty text gives one
    // too. Both users drop it, as it has no three fields.
    while (start <= text.size()) {
        const size_t end = text.find("\r\n", start);
        f(text.substr(start, end == std::string_view::npos ? std::string_view::npos : end - start));
        if (end == std::string_view::npos) break;
        start = end + 2;
    }
}

// The three fields of a line; false when it has more or fewer.
bool threeFields(std::string_view line, std::string_view (&f)[3]) {
    const size_t a = line.find(',');
    if (a == std::string_view::npos) return false;
    const size_t b = line.find(',', a + 1);
    // A third comma fails the line, so a name that contains a comma is never split wrongly but its
    // line is passed over. The fields are set only on success.
    if (b == std::string_view::npos || line.find(',', b + 1) != std::string_view::npos) return false;
    f[0] = line.substr(0, a);
    f[1] = line.substr(a + 1, b - a - 1);
    f[2] = line.substr(b + 1);
    return true;
}

// ASCII only, whatever the locale.
char lower(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; }
char upper(char c) { return c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c; }

// The first place of needle (lower case) in text in any case, from `from`; npos when none.
size_t findNoCase(std::string_view text, std::string_view needle, size_t from = 0) {
    if (needle.empty() || text.size() < needle.size()) return std::string_view::npos;
    for (size_t i = from; i + needle.size() <= text.size(); ++i) {
        size_t k = 0;
        while (k < needle.size() && lower(text[i + k]) == needle[k]) ++k;
        if (k == needle.size()) return i;
    }
    return std::string_view::npos;
}

// There is no overflow check: ReadStamp passes at most four characters. Signs and blanks fail, and
// so does an empty text.
bool digits(std::string_view s, int& value) {
    value = 0;
    for (char c : s) {
        if (c < '0' || c > '9') return false;
        value = value * 10 + (c - '0');
    }
    return !s.empty();
}

}  // namespace

bool IsPlainFileName(std::string_view name) {
    if (name.empty() || name == "." || name == "..") return false;
    for (char c : name) {
        // As a signed char, a UTF-8 byte from 0x80 up would be negative, fall below 0x20 and get
        // the name refused.
        const auto u = static_cast<unsigned char>(c);
        if (u < 0x20 || u == 0x7F || c == '/' || c == '\\') return false;
    }
    return true;
}

bool ReadStamp(std::string_view text, double& date) {
    text = trimBlanks(text);
    if (text.size() != 14) return false;
    int y, mo, d, h, mi, s;
    if (!digits(text.substr(0, 4), y) || !digits(text.substr(4, 2), mo) || !digits(text.substr(6, 2), d) ||
        !digits(text.substr(8, 2), h) || !digits(text.substr(10, 2), mi) || !digits(text.substr(12, 2), s))
        return false;
    // The month is tested before DaysInMonth is asked about it. 20230229 fails here because that
    // February has 28 days. OLE dates start at the year 100.
    if (y < 100 || mo < 1 || mo > 12 || d < 1 || d > oledate::DaysInMonth(y, mo) || h > 23 || mi > 59 || s > 59)
        return false;
    date = oledate::DateSerial(y, mo, d) + oledate::TimeSerial(h, mi, s);
    return true;
}

std::string FormatStamp(double date) {
    char buf[32];
    std::snprintf(buf, sizeof buf, "%04d%02d%02d%02d%02d%02d", oledate::Year(date), oledate::Month(date),
                  oledate::Day(date), oledate::Hour(date), oledate::Minute(date), oledate::Second(date));
    return buf;
}

Listing ParseListing(std::string_view body) {
    Listing out;
    forEachLine(body, [&](std::string_view line) {
        std::string_view f[3];
        if (!threeFields(line, f)) return;
        const std::string_view name = trimBlanks(f[0]);
        // Tested before the size and time, so a refused line is counted and cannot raise an error
        // for its other fields.
        if (!IsPlainFileName(name)) {
            ++out.refused;
            return;
        }
        Entry e;
        e.name = std::string(name);
        std::string_view size = trimBlanks(f[1]);
        // from_chars takes a minus sign but no plus sign.
        if (!size.empty() && size.front() == '+') size.remove_prefix(1);
        const auto [end, ec] = std::from_chars(size.data(), size.data() + size.size(), e.size);
        // For "3000000000" from_chars reads to the end but reports out of range, which is
        // Overflow. "3000000000x" stops before the end and becomes a type mismatch below.
        if (ec == std::errc::result_out_of_range && end == size.data() + size.size())
            throw RuntimeError(vberr::Overflow, "Overflow");
        if (ec != std::errc() || end != size.data() + size.size() || size.empty())
            throw RuntimeError(vberr::TypeMismatch, "Type mismatch");
        // One bad stamp gives up the whole listing: the entries gathered so far are lost with the
        // exception.
        if (!ReadStamp(f[2], e.modified)) throw RuntimeError(vberr::TypeMismatch, "Type mismatch");
        out.entries.push_back(std::move(e));
    });
    return out;
}

bool LooksLikeErrorPage(std::string_view body) {
    // Whole files pass through here: a skipping search rather than a look at every place.
    static constexpr std::string_view needle = "doctype html";
    // The hash folds case just as the comparison does; if equal characters hashed differently, the
    // search would skip over matches. The searcher is built on the first call and kept.
    const std::boyer_moore_horspool_searcher searcher(
        needle.begin(), needle.end(), [](char c) { return std::hash<char>()(lower(c)); },
        [](char a, char b) { return lower(a) == lower(b); });
    return std::search(body.begin(), body.end(), searcher) != body.end();
}

std::string ReplyProblem(std::string_view body) {
    // Has to come first: an empty body does not look like an error page and would pass as data.
    if (body.empty()) return NoResponseText;
    if (!LooksLikeErrorPage(body)) return {};
    const size_t open = findNoCase(body, "<title>");
    if (open == std::string_view::npos) return InvalidResponseText;
    // 7 is the length of "<title>". A title tag with attributes does not match and leads to the
    // general text.
    const size_t from = open + 7;
    const size_t close = findNoCase(body, "</title>", from);
    if (close == std::string_view::npos) return InvalidResponseText;
    std::string title = modString::StripTags(std::string(body.substr(from, close - from)));
    // A title without a visible character says nothing to the user.
    if (title.find_first_not_of(" \t\r\n") == std::string::npos)
        return InvalidResponseText;
    return dlbounds::ServerText(title);
}

std::vector<std::string> ParseDownloadList(std::string_view text) {
    std::vector<std::string> names;
    forEachLine(text, [&](std::string_view line) {
        std::string_view f[3];
        // The size and stamp are not read, so a line with a damaged one still counts its file as
        // downloaded.
        if (threeFields(line, f)) names.emplace_back(trimBlanks(f[0]));
    });
    return names;
}

std::string DownloadListLine(const std::string& name, long long size, double created) {
    // The name must not contain a comma, or the line would read back as four fields and be
    // skipped. Names from ParseListing cannot, as they were cut at commas.
    return name + "," + std::to_string(size) + "," + FormatStamp(created) + "\r\n";
}

std::string DirectoryFilename(const std::string& downloadPath) {
    // Works on the text of the path alone, without the disk. "/data/meters/" keeps an empty last
    // part, so its parent "/data/meters" is taken, and the result is "/data/meters.dir".
    std::filesystem::path p = std::filesystem::path(downloadPath).lexically_normal();
    if (!p.has_filename()) p = p.parent_path();  // the trailing separator
    const std::string name = p.filename().string();
    // A bare relative name such as "meters" has no parent path either and is refused like the
    // root.
    if (name.empty() || name == "." || name == ".." || !p.has_parent_path() || p == p.root_path())
        throw RuntimeError(vberr::PathNotFound, DirectoryFileError);
    return (p.parent_path() / (name + ".dir")).string();
}

// Whole division rounds down: 2047 bytes show as "1 KB".
std::string SizeText(int32_t bytes) { return std::to_string(bytes / 1024) + " KB"; }

std::string TypeText(const std::string& name) {
    std::string ext = ExtensionOf(name);
    if (!ext.empty()) ext.erase(0, 1);
    for (char& c : ext) c = upper(c);
    return ext + " File";
}

std::string ExtensionOf(const std::string& name) {
    // "a.tar.gz" gives ".gz", and ".profile" is all extension, unlike in std::filesystem.
    const size_t dot = name.rfind('.');
    if (dot == std::string::npos) return {};
    std::string ext = name.substr(dot);
    for (char& c : ext) c = lower(c);
    return ext;
}

bool SameExtension(const std::vector<std::string>& names) {
    // Spares front() an empty list. Names without an extension match each other, as they all give
    // "".
    if (names.empty()) return true;
    const std::string first = ExtensionOf(names.front());
    return std::all_of(names.begin(), names.end(), [&](const std::string& n) { return ExtensionOf(n) == first; });
}

bool FilterNamesExtension(const std::string& filter, const std::string& ext) {
    // Without the first test an empty extension would ask for the pattern "*".
    return !ext.empty() && modString::FilterHasPattern(filter, "*" + ext);
}

std::string EncodeSegment(std::string_view name) {
    static const char hex[] = "0123456789ABCDEF";
    std::string out;
    out.reserve(name.size());
    for (char c : name) {
        // Unsigned, so that the shift cannot give a negative index. The byte 0xE9 becomes "%E9"; a
        // character of several bytes becomes several such groups.
        const auto u = static_cast<unsigned char>(c);
        if ((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '-' || c == '.' || c == '_' || c == '~') {
            out += c;
        } else {
            out += '%';
            out += hex[u >> 4];
            out += hex[u & 15];
        }
    }
    return out;
}

}  // namespace httpdir
