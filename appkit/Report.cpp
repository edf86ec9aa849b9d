// Report documents: the writer (a temporary file read back whole when writing
// ends) and the line engine that measures and draws the lines on any device.
#include <unistd.h>

#include <QFontMetrics>
#include <cstdarg>
#include <cstdlib>
#include <cstring>

#include "appkit/ReportInternal.h"
#include "toolkit/window/DeviceContext.h"

namespace {

// Keeps a report as one byte string in which font changes, tab sets and rules are escapes between
// the characters. The writers append to a temporary file and al_report_end moves it into text;
// BuildLines then indexes that text, and ReportLines measures or draws a range of lines from the
// index without scanning from the top. Writer and index both track the font as one word, with
// italic, bold and underline in bits 0 to 2 and the size in the eight bits above. The text must
// not change after BuildLines, whose table holds offsets into it.
constexpr uint32_t kFileReplace = 0x08000000;
// An escape is 0xFF and a kind byte. A rule ends there; a font change adds a four-byte change
// word; a tab set adds a four-byte count and four bytes for each stop.
constexpr unsigned char kEscape = 0xFF, kRule = 0xFD, kTabSet = 0xFE, kFontChange = 0xFF;

int32_t ReadInt(const std::string& text, size_t at) {
    uint32_t v = 0;
    for (int i = 3; i >= 0; --i) v = (v << 8) | static_cast<unsigned char>(text[at + static_cast<size_t>(i)]);
    return static_cast<int32_t>(v);
}

void PutInt(std::string& out, int32_t value) {
    const uint32_t v = static_cast<uint32_t>(value);
    for (int i = 0; i < 4; ++i) out.push_back(static_cast<char>((v >> (8 * i)) & 0xFF));
}

// The length of the escape at text[at] (0xFF), kept inside the text.
size_t EscapeLength(const al_report& r, size_t at) {
    // Needs at inside the text. The result is at least 1, so the scanning loops always advance.
    const size_t left = r.text.size() - at;
    if (left < 2) return 1;
    const unsigned char kind = static_cast<unsigned char>(r.text[at + 1]);
    if (kind == kRule) return 2;
    if (kind == kFontChange) return left >= 6 ? 6 : left;
    if (kind == kTabSet) {
        if (left < 6) return left;
        const int32_t n = ReadInt(r.text, at + 2);
        // Three stops make 6 + 12 = 18 bytes; the count -1 carries no stops of its own and takes
        // 6.
        const size_t length = n <= 0 ? 6 : 6 + 4 * static_cast<size_t>(n);
        return length <= left ? length : left;
    }
    return 1;
}

int32_t Write(al_report* r, const std::string& bytes) {
    if (!r || r->file == -1) return 0;
    int32_t n = tk_file_write(bytes.data(), static_cast<int32_t>(bytes.size()), r->file);
    for (int32_t i = 0; i < n; ++i)
        if (bytes[static_cast<size_t>(i)] == '\n') ++r->line_count;
    return n;
}

std::string FontEscape(uint32_t change) {
    std::string e{static_cast<char>(kEscape), static_cast<char>(kFontChange)};
    PutInt(e, static_cast<int32_t>(change));
    return e;
}

// Bit 0 is absolute, then come two bits each for italic, bold and underline, then eight for the
// size. The rule's arguments 1, 4, 3, 3, 3 pack to 1 + 6 + 24 + 96 + 512 = 639.
uint32_t ChangeWord(int32_t absolute, int32_t size, int32_t italic, int32_t bold, int32_t underline) {
    return (static_cast<uint32_t>(absolute) & 1) | ((static_cast<uint32_t>(italic) & 3) << 1) |
           ((static_cast<uint32_t>(bold) & 3) << 3) | ((static_cast<uint32_t>(underline) & 3) << 5) |
           ((static_cast<uint32_t>(size) & 0xFF) << 7);
}

// Formats without a fixed buffer.
std::string Format(TK_MODULE module, const char* format, va_list args) {
    std::vector<char> buffer(512);
    while (true) {
        va_list copy;
        // Each attempt uses up its argument list, so the original must stay untouched for the next
        // size.
        va_copy(copy, args);
        const int32_t n = module ? tk_vsnprintf_res(module, buffer.data(), static_cast<int32_t>(buffer.size()),
                                                    format, copy)
                                 : tk_vsnprintf(buffer.data(), static_cast<int32_t>(buffer.size()), format, copy);
        va_end(copy);
        // A result that fills the buffer may have been cut: with 512 bytes, 510 characters are
        // accepted and 511 are tried again with 1024.
        if (n >= 0 && n < static_cast<int32_t>(buffer.size()) - 1) return std::string(buffer.data(), static_cast<size_t>(n));
        if (buffer.size() >= (1u << 24)) return std::string(buffer.data());
        buffer.resize(buffer.size() * 2);
    }
}

}  // namespace

namespace al {

uint32_t ApplyFontChange(uint32_t state, uint32_t change) {
    uint32_t size = (state >> 3) & 0xFF;
    const uint32_t amount = (change >> 7) & 0xFF;
    size = (change & 1) ? amount : (size + amount) & 0xFF;
    uint32_t style = state & 7;
    // For each style 1 turns it on, 3 leaves it and 0 or 2 turns it off. From state 80, a relative
    // size of 2 with bold 1 and the others 3 gives 96 + 2 = 98.
    for (int bit = 0; bit < 3; ++bit) {
        const uint32_t v = (change >> (1 + 2 * bit)) & 3;
        if (v == 1) style |= 1u << bit;
        else if (v != 3) style &= ~(1u << bit);
    }
    return style | (size << 3);
}

std::string ReportPlainText(const std::string& text) {
    al_report scan;
    scan.text = text;
    std::string out;
    out.reserve(text.size());
    for (size_t i = 0; i < text.size();) {
        if (static_cast<unsigned char>(text[i]) == kEscape) {
            i += EscapeLength(scan, i);
            continue;
        }
        out.push_back(text[i++]);
    }
    return out;
}

// Stores each line's offset with the font and tab set in force there, so that a line can be drawn
// alone. There is one line more than line feeds: two one-letter lines, both ended, give offsets 0,
// 2 and 4, and an empty text gives one line.
void BuildLines(al_report& r) {
    r.lines.clear();
    r.tab_sets.clear();
    uint32_t state = kStartState;
    int32_t tabs = -1;
    bool empty = true;
    r.lines.push_back({0, state, state, tabs, 0});
    const std::string& t = r.text;
    for (size_t i = 0; i < t.size();) {
        const unsigned char c = static_cast<unsigned char>(t[i]);
        if (c == '\n') {
            ++i;
            r.lines.push_back({static_cast<int32_t>(i), state, state, tabs, 0});
            empty = true;
            continue;
        }
        if (c != kEscape) {
            empty = false;
            ++i;
            continue;
        }
        const size_t length = EscapeLength(r, i);
        const unsigned char kind = length > 1 ? static_cast<unsigned char>(t[i + 1]) : 0;
        if (kind == kTabSet && length >= 6) {
            r.tab_sets.push_back({ReadInt(t, i + 2), static_cast<int32_t>(i + 6)});
            // A set whose stops run past the text keeps only those inside it.
            al_report::TabSet& s = r.tab_sets.back();
            if (s.count > 0 && 6 + 4 * static_cast<size_t>(s.count) > length) s.count = static_cast<int32_t>((length - 6) / 4);
            tabs = static_cast<int32_t>(r.tab_sets.size()) - 1;
            // Holds for the whole current line, even for tabs before the escape, as Line looks the
            // set up once; later lines inherit it.
            r.lines.back().tab_set = tabs;
        } else if (kind == kFontChange && length == 6) {
            state = ApplyFontChange(state, static_cast<uint32_t>(ReadInt(t, i + 2)));
            uint32_t& tallest = r.lines.back().tallest;
            // Before any text a change replaces the tallest font, even by a smaller one; after
            // text only a larger size does.
            if (empty || ((state >> 3) & 0xFF) > ((tallest >> 3) & 0xFF)) tallest = state;
        }
        // Skips the whole escape, so a byte 10 inside a stop or change word does not start a line.
        i += length;
    }
    r.line_count = static_cast<int32_t>(r.lines.size());
}

namespace {

// Caches by the 11 state bits and starts afresh when the device or scale changes. The reference
// points into a vector that may grow on the next call, so Line copies the fonts it keeps.
const al_report::Font& FontFor(al_report& r, const QPaintDevice* device, uint32_t state) {
    if (r.fonts_device != device || r.fonts_scale != r.units_per_point) {
        r.fonts.clear();
        r.fonts_device = device;
        r.fonts_scale = r.units_per_point;
    }
    const uint32_t key = state & 0x7FF;
    for (const auto& f : r.fonts)
        if (f.state == key) return f;
    if (r.fonts.size() >= 15) return r.fonts.front();
    QFont font("Arial");
    font.setPixelSize(std::max(1, static_cast<int>(((key >> 3) & 0xFF) * r.units_per_point)));
    font.setItalic(key & 1);
    font.setBold(key & 2);
    font.setUnderline(key & 4);
    const QFontMetrics fm(font, const_cast<QPaintDevice*>(device));
    r.fonts.push_back({key, font, fm.height(), fm.ascent()});
    return r.fonts.back();
}

// Collects characters into a segment and places it when a tab, an escape or the line's end comes.
// The result is the height of the line's tallest font; with no painter the same steps only
// measure.
int32_t Line(al_report& r, const QPaintDevice* device, QPainter* painter, int32_t index, int32_t x, int32_t y,
             int32_t limit) {
    const al_report::Line& line = r.lines[static_cast<size_t>(index)];
    const al_report::Font tall = FontFor(r, device, line.tallest);
    const int32_t height = tall.height, ascent = tall.ascent;
    al_report::Font font = FontFor(r, device, line.start);
    uint32_t state = line.start;

    int32_t count = 0;
    std::vector<uint32_t> stops;
    if (line.tab_set >= 0) {
        const al_report::TabSet& s = r.tab_sets[static_cast<size_t>(line.tab_set)];
        // The count -1 stands for the page's own centre and right margin, taken from the left
        // margin: with margins 36 and 576 and centre 306 the stops are 270, centred, and 540,
        // right-aligned.
        if (s.count == -1) {
            stops = {0x8000u | (static_cast<uint32_t>(r.centre_points - r.left_points) & 0x3FFF),
                     0xC000u | (static_cast<uint32_t>(r.right_points - r.left_points) & 0x3FFF)};
        } else {
            for (int32_t k = 0; k < s.count; ++k)
                stops.push_back(static_cast<uint32_t>(ReadInt(r.text, static_cast<size_t>(s.stops) + 4 * static_cast<size_t>(k))));
        }
        count = static_cast<int32_t>(stops.size());
    }
    const int32_t band = limit ? limit - static_cast<int32_t>(r.left_points * r.units_per_point) : 0;
    int32_t stop = -1, carry = 0;
    uint32_t align = 0;
    std::string segment;
    // Places the segment by the last stop's alignment, so it must run before x, align or font
    // changes. With x 300 and width 80, centred text starts at 260 and leaves x at 340;
    // right-aligned text starts at 220 and leaves x at 300.
    auto flush = [&] {
        if (segment.empty()) return;
        const QString s = QString::fromLatin1(segment.data(), static_cast<qsizetype>(segment.size()));
        const int32_t w = QFontMetrics(font.font, const_cast<QPaintDevice*>(device)).horizontalAdvance(s);
        int32_t at = x;
        if (align == 0x8000) at = x - w / 2;
        else if (align == 0xC000) at = x - w;
        if (painter) {
            painter->setFont(font.font);
            // The tallest font's ascent puts all sizes in the line on one baseline.
            painter->drawText(QPointF(at, y + ascent), s);
        }
        if (align == 0x8000) x += w / 2;
        else if (align != 0xC000) x += w;
        segment.clear();
    };
    const std::string& t = r.text;
    for (size_t i = static_cast<size_t>(line.offset); i < t.size() && t[i] != '\n';) {
        const unsigned char c = static_cast<unsigned char>(t[i]);
        if (c == '\t') {
            flush();
            if (stop < count - 1) {
                ++stop;
                const int32_t p = x + r.x_offset;
                int32_t to = static_cast<int32_t>(((stops[static_cast<size_t>(stop)] & 0x3FFF) + r.left_points) *
                                                  r.units_per_point) +
                             carry;
                // A stop past the limit shifts its column as if it had begun at the limit. From p
                // 500 with limit 600, a stop at 650 moves to 750, and the carry of 100 shifts
                // later stops alike. With a left margin of 36 units the limit then becomes 600 +
                // 564 = 1164.
                if (limit && static_cast<uint32_t>(to) > static_cast<uint32_t>(limit)) {
                    carry += limit - p;
                    to = limit + (to - p);
                    limit += band;
                }
                x = to - r.x_offset;
                align = stops[static_cast<size_t>(stop)] & 0xC000;
            }
            ++i;
            continue;
        }
        if (c != kEscape) {
            segment.push_back(static_cast<char>(c));
            ++i;
            continue;
        }
        flush();
        const size_t length = EscapeLength(r, i);
        const unsigned char kind = length > 1 ? static_cast<unsigned char>(t[i + 1]) : 0;
        if (kind == kFontChange && length == 6) {
            state = ApplyFontChange(state, static_cast<uint32_t>(ReadInt(t, i + 2)));
            font = FontFor(r, device, state);
        } else if (kind == kRule && painter) {
            // Half the line's height thick: for height 9 the bar is 4 high and begins at y + 1.
            const int32_t w = std::max(1, height / 2);
            const int32_t ry = y + height / 2 - (height % 2);
            painter->fillRect(QRect(-r.x_offset, ry - w / 2,
                                    static_cast<int32_t>(r.right_points * r.units_per_point), w),
                              Qt::black);
        }
        i += length;
    }
    flush();
    r.max_x = std::max(r.max_x, x);
    return height;
}

}  // namespace

// Takes a to b inclusive and stores each height in the table. lowest is tested before a line, not
// after: with 20-unit lines from y 0 and lowest 50, three are drawn and 60 is returned.
int32_t ReportLines(al_report& r, const QPaintDevice* device, QPainter* painter, int32_t a, int32_t b, int32_t x,
                    int32_t y, int32_t limit, int32_t lowest) {
    while (a <= b && a < static_cast<int32_t>(r.lines.size()) && (lowest == 0xFFFF || y < lowest)) {
        const int32_t h = Line(r, device, painter, a, x - r.x_offset, y, limit);
        r.lines[static_cast<size_t>(a)].height = h;
        y += h;
        ++a;
    }
    return y;
}

std::string ReportDateText(int year, int month, int day, int hour, int minute) {
    static const char* const kMonths[] = {"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                          "Jul", "Aug", "Sept", "Oct", "Nov", "Dec"};
    const char* half = hour >= 12 ? "PM" : "AM";
    const int shown = hour > 12 ? hour - 12 : hour;
    char text[32];
    snprintf(text, sizeof text, "%d-%s-%02d  %d:%02d %s", day, kMonths[(month + 11) % 12], year % 100, shown, minute,
             half);
    return text;
}

// The product is taken in 64 bits so that it can't overflow: 100 pixels at 96 give 75 points. A
// resolution of 0 or less gives 0.
int32_t ExtentPoints(int32_t pixels, int32_t dpi) {
    return dpi > 0 ? static_cast<int32_t>(static_cast<int64_t>(pixels) * 72 / dpi) : 0;
}

}  // namespace al

// Returns a record even if no temporary file can be made; file then stays -1 and the writers
// answer 0.
al_report* al_report_open(int32_t flags) {
    auto* r = new al_report;
    r->flags = flags;
    const char* dir = getenv("TMPDIR");
    std::string pattern = std::string(dir && *dir ? dir : "/tmp") + "/VQRPXXXXXX";
    std::vector<char> name(pattern.begin(), pattern.end());
    name.push_back(0);
    const int fd = mkstemp(name.data());
    if (fd >= 0) {
        close(fd);
        r->temp_path = name.data();
        r->file = tk_file_open(r->temp_path.c_str(), nullptr, 0, kFileReplace);
    }
    return r;
}

// A negative length means a zero-ended string. Bytes go out unchanged, so a 0xFF in the text is
// later read as an escape.
int32_t al_report_write(al_report* r, const char* text, int32_t length) {
    if (!text) return 0;
    const size_t n = length < 0 ? strlen(text) : static_cast<size_t>(length);
    return Write(r, std::string(text, n));
}

int32_t al_report_printf(al_report* r, const char* format, ...) {
    if (!r || r->file == -1 || !format) return 0;
    va_list args;
    va_start(args, format);
    const std::string text = Format(nullptr, format, args);
    va_end(args);
    return Write(r, text);
}

int32_t al_report_printf_res(al_report* r, TK_MODULE module, uint32_t id, ...) {
    if (!r || r->file == -1) return 0;
    std::vector<char> format(512);
    while (true) {
        const int32_t n = tk_load_string(module, id, format.data(), static_cast<int32_t>(format.size()));
        if (n < static_cast<int32_t>(format.size()) - 1 || format.size() >= 65536) break;
        format.resize(format.size() * 2);
    }
    va_list args;
    va_start(args, id);
    const std::string text = Format(module, format.data(), args);
    va_end(args);
    return Write(r, text);
}

// font_state follows only after all six bytes are written, which keeps it in step with the file.
int32_t al_report_font(al_report* r, int32_t absolute, int32_t size, int32_t italic, int32_t bold,
                       int32_t underline) {
    if (!r || r->file == -1) return 0;
    const uint32_t change = ChangeWord(absolute, size, italic, bold, underline);
    if (Write(r, FontEscape(change)) != 6) return 0;
    r->font_state = al::ApplyFontChange(r->font_state, change);
    return 1;
}

// Accepts counts from -1 to 64. The top two bits of a stop give its alignment, 0x8000 centred and
// 0xC000 right; the low 14 bits are its distance in points from the left margin.
int32_t al_report_tabs(al_report* r, int32_t count, const int32_t* stops) {
    if (!r || r->file == -1 || count > 64 || count < -1 || (count > 0 && !stops)) return 0;
    std::string e{static_cast<char>(kEscape), static_cast<char>(kTabSet)};
    PutInt(e, count);
    for (int32_t i = 0; i < count; ++i) PutInt(e, stops[i]);
    if (Write(r, e) != static_cast<int32_t>(e.size())) return 0;
    ++r->tab_set_count;
    return 1;
}

int32_t al_report_rule(al_report* r) {
    if (!r || r->file == -1) return 0;
    // Read first, because the next call overwrites font_state with size 4.
    const uint32_t size = (r->font_state >> 3) & 0xFF;
    const bool ok1 = al_report_font(r, 1, 4, 3, 3, 3) == 1;
    const bool ok2 = Write(r, std::string{static_cast<char>(kEscape), static_cast<char>(kRule)}) == 2;
    const bool ok3 = Write(r, "\n") == 1;
    const bool ok4 = al_report_font(r, 1, static_cast<int32_t>(size), 3, 3, 3) == 1;
    return ok1 && ok2 && ok3 && ok4 ? 1 : 0;
}

int32_t al_report_end(al_report* r) {
    if (!r || r->file == -1) return 0;
    const int64_t length = tk_file_tell(r->file);
    tk_file_close(r->file);
    r->file = -1;
    r->text.assign(static_cast<size_t>(std::max<int64_t>(0, length)), '\0');
    TK_FILE f = tk_file_open(r->temp_path.c_str(), nullptr, 0, 0);
    bool ok = f != -1 && (length == 0 || tk_file_read_all(r->text.data(), static_cast<int32_t>(length), f));
    if (f != -1) tk_file_close(f);
    tk_file_delete(r->temp_path.c_str());
    // Cleared so that al_report_free doesn't delete the path a second time.
    r->temp_path.clear();
    if (!ok) r->text.clear();
    r->has_text = ok;
    return ok ? 1 : 0;
}

int32_t al_report_free(al_report* r) {
    if (!r) return 0;
    if (r->file != -1) tk_file_close(r->file);
    if (!r->temp_path.empty()) tk_file_delete(r->temp_path.c_str());
    delete r;
    return 1;
}

// Measures in the font the writer has reached so far, so an earlier al_report_font changes the
// answer. size receives the width, then the height.
int32_t al_report_text_extent(al_report* r, const char* text, int32_t* size) {
    if (!r || !text || !size) return 0;
    QFont font("Arial");
    font.setPointSize(std::max(1, static_cast<int>((r->font_state >> 3) & 0xFF)));
    font.setItalic(r->font_state & 1);
    font.setBold(r->font_state & 2);
    font.setUnderline(r->font_state & 4);
    const QFontMetrics fm(font);
    // Points at the screen's logical resolution, each axis its own.
    size[0] = al::ExtentPoints(fm.horizontalAdvance(QString::fromLatin1(text)), wl::ScreenLogPixelsX());
    size[1] = al::ExtentPoints(fm.height(), wl::ScreenLogPixelsY());
    return 1;
}
