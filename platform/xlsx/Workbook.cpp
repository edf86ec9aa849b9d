#include "platform/xlsx/Workbook.h"
#include "platform/storage/FileMode.h"
#include "platform/storage/TempFiles.h"
#include "platform/oleaut/Cp1252.h"
#include "platform/oleaut/TextCase.h"

#include <expat.h>
#include <fcntl.h>
#include <freexl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <pugixml.hpp>
#include <zip.h>
#include <zlib.h>

#include <charconv>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <exception>
#include <fstream>
#include <iterator>
#include <map>
#include <memory>
#include <type_traits>
#include <vector>

namespace xlsx {

namespace {

// A worksheet larger than this many cells is refused rather than held dense.
constexpr int64_t MaxCells = 16 * 1024 * 1024;
// A part read whole (workbook, relationships, styles) larger than this is refused.
constexpr uint64_t MaxMemberBytes = 64ull * 1024 * 1024;
// The worksheet and the shared texts are streamed. Their unpacked bytes must
// stay in proportion to what they hold: a fixed allowance, plus so much per
// row, per cell with content and per text item, plus the texts kept; more is
// a packed bomb. Cells without content (<c/>) earn nothing: a part of those
// alone would cost time for nothing.
constexpr uint64_t StreamSlackBytes = 32ull * 1024 * 1024;
constexpr uint64_t BytesPerItem = 512;
constexpr uint64_t BytesPerRow = 64;
// Declared sizes beyond this are refused before reading a part held whole:
// even a full sheet of MaxCells cells takes less. A worksheet read a row at a
// time has only the allowance.
constexpr uint64_t MaxStreamedBytes = static_cast<uint64_t>(MaxCells) * 64;
constexpr uint64_t AnyStreamedBytes = UINT64_MAX;
// Longest text one cell or shared item may bring (an Excel cell holds 32,767
// characters of up to four bytes; escapes widen them in the part only).
constexpr size_t MaxItemTextBytes = 1024 * 1024;

[[noreturn]] void unreadable(const std::string& why) { throw Error(Error::Unreadable, why); }

// An Excel cell holds at most this many characters.
constexpr size_t MaxCellChars = 32767;

size_t utf8Length(const std::string& s) {
    size_t n = 0;
    for (unsigned char c : s) n += (c & 0xC0) != 0x80;
    return n;
}

bool iequalAscii(const std::string& a, const std::string& b) {
    if (a.size() != b.size()) return false;
    for (size_t i = 0; i < a.size(); ++i) {
        char x = a[i], y = b[i];
        if (x >= 'A' && x <= 'Z') x = static_cast<char>(x - 'A' + 'a');
        if (y >= 'A' && y <= 'Z') y = static_cast<char>(y - 'A' + 'a');
        if (x != y) return false;
    }
    return true;
}

// ---------------------------------------------------------------- .xlsx

struct Zip {
    zip_t* z = nullptr;
    ~Zip() {
        if (z) zip_discard(z);
    }
    bool has(const std::string& name) const { return zip_name_locate(z, name.c_str(), 0) >= 0; }
    std::string read(const std::string& name) const {
        zip_stat_t st;
        zip_stat_init(&st);
        if (zip_stat(z, name.c_str(), 0, &st) != 0) unreadable("The workbook has no part " + name + ".");
        if (!(st.valid & ZIP_STAT_SIZE) || st.size > MaxMemberBytes) unreadable("The workbook part " + name + " is too large.");
        zip_file_t* f = zip_fopen(z, name.c_str(), 0);
        if (!f) unreadable("The workbook part " + name + " cannot be read.");
        std::string out(static_cast<size_t>(st.size), '\0');
        zip_int64_t got = out.empty() ? 0 : zip_fread(f, out.data(), out.size());
        zip_fclose(f);
        if (got < 0 || static_cast<uint64_t>(got) != st.size) unreadable("The workbook part " + name + " is damaged.");
        return out;
    }
    // Unpacks a part piece by piece into the room `room(n)` gives and tells
    // `chunk` how much came, the last piece empty, until `chunk` answers false.
    // `declared` is told the part's unpacked size before the first piece.
    template <class R, class F>
    void stream(const std::string& name, size_t piece, uint64_t limit, uint64_t& declared, R&& room, F&& chunk) const {
        zip_stat_t st;
        zip_stat_init(&st);
        if (zip_stat(z, name.c_str(), 0, &st) != 0) unreadable("The workbook has no part " + name + ".");
        if (!(st.valid & ZIP_STAT_SIZE) || st.size > limit)
            unreadable("The workbook part " + name + " is too large.");
        zip_file_t* f = zip_fopen(z, name.c_str(), 0);
        if (!f) unreadable("The workbook part " + name + " cannot be read.");
        std::unique_ptr<zip_file_t, int (*)(zip_file_t*)> guard(f, zip_fclose);
        declared = st.size;
        for (;;) {
            char* buf = room(piece);
            const zip_int64_t got = zip_fread(f, buf, piece);
            if (got < 0) unreadable("The workbook part " + name + " is damaged.");
            if (!chunk(static_cast<size_t>(got)) || got == 0) break;
        }
    }
};

pugi::xml_document parseXml(const std::string& text, const std::string& name) {
    pugi::xml_document doc;
    if (!doc.load_buffer(text.data(), text.size(), pugi::parse_default | pugi::parse_ws_pcdata_single))
        unreadable("The workbook part " + name + " is not well-formed XML.");
    return doc;
}

// Local name of an element, the namespace prefix dropped.
const char* local(const pugi::xml_node& n) {
    const char* name = n.name();
    const char* colon = std::strrchr(name, ':');
    return colon ? colon + 1 : name;
}

pugi::xml_node child(const pugi::xml_node& n, const char* name) {
    for (pugi::xml_node c = n.first_child(); c; c = c.next_sibling())
        if (c.type() == pugi::node_element && std::strcmp(local(c), name) == 0) return c;
    return {};
}

// Attribute by local name (r:id and the like).
pugi::xml_attribute attr(const pugi::xml_node& n, const char* name) {
    for (pugi::xml_attribute a = n.first_attribute(); a; a = a.next_attribute()) {
        const char* an = a.name();
        const char* colon = std::strrchr(an, ':');
        if (std::strcmp(colon ? colon + 1 : an, name) == 0) return a;
    }
    return {};
}

// Resolves a relationship target against the folder of its source part.
std::string resolve(const std::string& base, const std::string& target) {
    std::string path = target.size() && target[0] == '/' ? target.substr(1) : base + target;
    std::vector<std::string> parts;
    size_t i = 0;
    while (i <= path.size()) {
        size_t j = path.find('/', i);
        if (j == std::string::npos) j = path.size();
        std::string seg = path.substr(i, j - i);
        if (seg == "..") {
            if (!parts.empty()) parts.pop_back();
        } else if (!seg.empty() && seg != ".") {
            parts.push_back(seg);
        }
        i = j + 1;
    }
    std::string out;
    for (auto& p : parts) out += (out.empty() ? "" : "/") + p;
    return out;
}

// A format code shows a date when its first section has a year, a day, or a
// month (an m with no hour or second beside it); a time of day when it has
// only hours, minutes and seconds.
enum class CodeShows : uint8_t { Number, Date, TimeOfDay };

CodeShows formatCodeShows(const std::string& code) {
    bool inQuote = false, date = false, month = false, time = false;
    for (size_t i = 0; i < code.size(); ++i) {
        char c = code[i];
        if (inQuote) {
            if (c == '"') inQuote = false;
            continue;
        }
        switch (c) {
        case '"': inQuote = true; break;
        case '\\':
        case '_':
        case '*': ++i; break;
        case '[': {
            size_t e = code.find(']', i);
            if (e == std::string::npos) return CodeShows::Number;
            std::string in = code.substr(i + 1, e - i - 1);
            // [h], [mm], [ss]: elapsed time
            if (!in.empty() && (in[0] == 'h' || in[0] == 'H' || in[0] == 'm' || in[0] == 'M' || in[0] == 's' || in[0] == 'S') &&
                in.find_first_not_of("hHmMsS") == std::string::npos)
                time = true;
            i = e;
            break;
        }
        case 'd': case 'D': case 'y': case 'Y': date = true; break;
        case 'm': case 'M': month = true; break;
        case 'h': case 'H': case 's': case 'S': time = true; break;
        case ';': i = code.size(); break;  // the first section decides
        default: break;
        }
    }
    if (date || (month && !time)) return CodeShows::Date;
    return time ? CodeShows::TimeOfDay : CodeShows::Number;
}

CodeShows builtinFormatShows(int id) {
    if ((id >= 18 && id <= 21) || (id >= 45 && id <= 47)) return CodeShows::TimeOfDay;
    if ((id >= 14 && id <= 22) || (id >= 27 && id <= 36) || (id >= 50 && id <= 58)) return CodeShows::Date;
    return CodeShows::Number;
}

// "B12" -> row 11, col 1; false when it does not read.
// "B3" for row 2, column 1 (from 0), as the user finds the cell in Excel.
void appendColumn(std::string& out, int col) {
    char letters[4];
    int n = 0;
    for (int c = col + 1; c > 0; c = (c - 1) / 26) letters[n++] = static_cast<char>('A' + (c - 1) % 26);
    while (n > 0) out += letters[--n];
}

std::string cellName(int row, int col) {
    std::string name;
    appendColumn(name, col);
    return name + std::to_string(row + 1);
}

bool cellRef(const char* r, int& row, int& col) {
    int c = 0, n = 0;
    const char* p = r;
    while ((*p >= 'A' && *p <= 'Z') || (*p >= 'a' && *p <= 'z')) {
        c = c * 26 + ((*p | 0x20) - 'a' + 1);
        if (c > MaxCols) return false;
        ++p;
    }
    if (p == r || !*p) return false;
    while (*p >= '0' && *p <= '9') {
        n = n * 10 + (*p - '0');
        if (n > MaxRows) return false;
        ++p;
    }
    if (*p || n < 1) return false;
    row = n - 1;
    col = c - 1;
    return true;
}

bool readDouble(const char* s, double& out) {
    while (*s == ' ') ++s;
    if (!*s) return false;
    // The plain decimal form a worksheet writes reads without strtod, the
    // costliest step of a large sheet; any other form takes the full path.
    const char* last = s + std::strlen(s);
    while (last > s && last[-1] == ' ') --last;
    if (auto [p, ec] = std::from_chars(s, last, out); ec == std::errc() && p == last) return std::isfinite(out);
    char* end = nullptr;
    out = std::strtod(s, &end);
    while (end && *end == ' ') ++end;
    return end && !*end && std::isfinite(out);
}

// ---------------------------------------------------------------- streamed parts

// Local name of an element or attribute name, the namespace prefix dropped.
// Called for every element and attribute: names are short, a plain scan beats a call.
const char* localName(const char* name) {
    const char* local = name;
    for (const char* p = name; *p; ++p)
        if (*p == ':') local = p + 1;
    return local;
}

bool same(const char* a, const char* b) {
    while (*a && *a == *b) ++a, ++b;
    return *a == *b;
}

const char* attrValue(const char** atts, const char* name) {
    for (; atts && atts[0]; atts += 2)
        if (same(localName(atts[0]), name)) return atts[1];
    return nullptr;
}

// A style index: short digit runs read inline, anything else as atoi reads it.
int readStyle(const char* s) {
    int n = 0, i = 0;
    for (; i < 9 && s[i] >= '0' && s[i] <= '9'; ++i) n = n * 10 + (s[i] - '0');
    return i > 0 && !s[i] ? n : std::atoi(s);
}

// Parses a streamed part with expat, one chunk at a time, so that memory
// follows what the handler keeps, not the part's size. The handler has
// start(local, atts), end(local), text(data, len) and allowance(), the bytes
// the part may take for what was met so far.
template <class Handler>
struct StreamContext {
    Handler* h;
    XML_Parser parser;
    const std::string& part;
    std::string error;
    bool halted = false;  // the caller had what it wanted
};

// Thrown by a handler whose caller wants no more.
struct Halt {};

// Runs a handler step from a parser callback: nothing may be thrown through
// the parser, so a failure stops it and is kept.
template <class Handler, class F>
void Guarded(void* user, F&& step) {
    auto* c = static_cast<StreamContext<Handler>*>(user);
    try {
        step(*c->h);
    } catch (const Halt&) {
        c->halted = true;
        XML_StopParser(c->parser, XML_FALSE);
    } catch (const Error& e) {
        if (c->error.empty()) c->error = "The workbook part " + c->part + " is damaged. " + e.what();
        XML_StopParser(c->parser, XML_FALSE);
    } catch (const std::exception&) {
        if (c->error.empty()) c->error = "The workbook part " + c->part + " is too large to read.";
        XML_StopParser(c->parser, XML_FALSE);
    }
}

// False when the handler halted the read.
template <class Handler>
bool parseStreamed(const Zip& zip, const std::string& name, Handler& h, uint64_t limit = MaxStreamedBytes) {
    using Context = StreamContext<Handler>;
    std::unique_ptr<std::remove_pointer_t<XML_Parser>, void (*)(XML_Parser)> parser(XML_ParserCreate(nullptr),
                                                                                     XML_ParserFree);
    if (!parser) unreadable("The workbook part " + name + " cannot be read.");
    Context ctx{&h, parser.get(), name, {}, false};
    XML_SetUserData(parser.get(), &ctx);
    XML_SetElementHandler(
        parser.get(),
        [](void* u, const XML_Char* el, const XML_Char** atts) {
            Guarded<Handler>(u, [&](Handler& h) { h.start(localName(el), atts); });
        },
        [](void* u, const XML_Char* el) { Guarded<Handler>(u, [&](Handler& h) { h.end(localName(el)); }); });
    XML_SetCharacterDataHandler(parser.get(), [](void* u, const XML_Char* s, int len) {
        Guarded<Handler>(u, [&](Handler& h) { h.text(s, static_cast<size_t>(len)); });
    });
    // Spreadsheet parts declare no document types; one may only be an entity trick.
    XML_SetStartDoctypeDeclHandler(parser.get(), [](void* u, const XML_Char*, const XML_Char*, const XML_Char*, int) {
        auto* c = static_cast<Context*>(u);
        if (c->error.empty()) c->error = "The workbook part " + c->part + " declares a document type.";
        XML_StopParser(c->parser, XML_FALSE);
    });
    uint64_t bytes = 0;
    bool stopped = false;
    // Unpacked straight into the parser's own buffer: XML_Parse would copy every piece.
    constexpr size_t Piece = 64 * 1024;
    auto room = [&](size_t n) {
        void* buf = XML_GetBuffer(parser.get(), static_cast<int>(n));
        if (!buf) unreadable("The workbook part " + name + " cannot be read.");
        return static_cast<char*>(buf);
    };
    uint64_t declared = 0;
    zip.stream(name, Piece, limit, declared, room, [&](size_t n) {
        bytes += n;
        h.done = declared > 0 ? std::min(1.0, static_cast<double>(bytes) / static_cast<double>(declared)) : 1.0;
        if (bytes > h.allowance()) {
            ctx.error = "The workbook part " + name + " unpacks to far more than the cells it holds.";
            stopped = true;
        } else if (XML_ParseBuffer(parser.get(), static_cast<int>(n), n == 0) != XML_STATUS_OK) {
            stopped = true;
        }
        return !stopped;
    });
    if (ctx.halted) return false;
    if (!ctx.error.empty()) unreadable(ctx.error);
    if (stopped) unreadable("The workbook part " + name + " is not well-formed XML.");
    return true;
}

int hex4(const char* p) {
    int v = 0;
    for (int i = 0; i < 4; ++i) {
        const char c = p[i];
        const int d = c >= '0' && c <= '9' ? c - '0' : c >= 'a' && c <= 'f' ? c - 'a' + 10 : c >= 'A' && c <= 'F' ? c - 'A' + 10 : -1;
        if (d < 0) return -1;
        v = v * 16 + d;
    }
    return v;
}

// The character of an _xHHHH_ escape at `i`, or -1.
int escapeAt(const std::string& s, size_t i) {
    if (i + 7 > s.size() || s[i] != '_' || s[i + 1] != 'x' || s[i + 6] != '_') return -1;
    return hex4(s.data() + i + 2);
}

// Turns Excel's _xHHHH_ escapes back into their characters (_x005F_ is an
// underscore that would have begun one); a surrogate escape takes its pair,
// and one without a pair stays as written.
void unescapeText(std::string& s) {
    const size_t first = s.find("_x");
    if (first == std::string::npos) return;
    std::string out(s, 0, first);
    for (size_t i = first; i < s.size();) {
        const int cp = escapeAt(s, i);
        if (cp >= 0xD800 && cp <= 0xDBFF) {
            const int low = escapeAt(s, i + 7);
            if (low >= 0xDC00 && low <= 0xDFFF) {
                textcase::AppendUtf8(out, 0x10000 + ((static_cast<uint32_t>(cp) - 0xD800) << 10) + (static_cast<uint32_t>(low) - 0xDC00));
                i += 14;
                continue;
            }
        } else if (cp >= 0 && (cp < 0xDC00 || cp > 0xDFFF)) {
            textcase::AppendUtf8(out, static_cast<uint32_t>(cp));
            i += 7;
            continue;
        }
        out += s[i++];
    }
    s = std::move(out);
}

// The shared texts, each <si> as its <t> runs, phonetic runs left out.
struct SharedStrings {
    std::vector<std::string> items;
    std::string current;
    uint64_t kept = 0;
    double done = 0;
    int phonetic = 0;
    bool inItem = false, inT = false;

    uint64_t allowance() const { return StreamSlackBytes + BytesPerItem * items.size() + 2 * kept; }
    void start(const char* el, const char**) {
        if (std::strcmp(el, "si") == 0) {
            inItem = true;
            current.clear();
        } else if (std::strcmp(el, "rPh") == 0) {
            ++phonetic;
        } else if (std::strcmp(el, "t") == 0) {
            inT = inItem && phonetic == 0;
        }
    }
    void end(const char* el) {
        if (std::strcmp(el, "si") == 0) {
            if (items.size() >= static_cast<size_t>(MaxCells)) unreadable("The workbook holds too many texts.");
            kept += current.size();
            unescapeText(current);
            items.push_back(std::move(current));
            current.clear();
            inItem = false;
        } else if (std::strcmp(el, "rPh") == 0) {
            --phonetic;
        } else if (std::strcmp(el, "t") == 0) {
            inT = false;
        }
    }
    void text(const char* s, size_t n) {
        if (!inT) return;
        if (current.size() + n > MaxItemTextBytes) unreadable("A text of the workbook is too long.");
        current.append(s, n);
    }
};

struct Placed {
    int row, col;
    Cell cell;
};

// The cells of <sheetData>, each given to the sink (`place(row, col, cell)`) as it ends.
template <class Sink>
struct SheetCells {
    const std::vector<std::string>& shared;
    const std::vector<CodeShows>& xfShown;
    bool date1904;
    Sink& sink;
    double done = 0;
    uint64_t cellsWithContent = 0, rows = 0, kept = 0;
    int nextRow = 0, row = 0, nextCol = 0;
    bool inData = false, inRow = false, inCell = false, rowHasContent = false;
    // The cell being read.
    int cr = 0, cc = 0, style = 0;
    enum class Type : uint8_t { Number, InlineStr, Shared, Str, Bool, Err, IsoDate } type = Type::Number;
    std::string value, inlineText;
    bool hasContent = false, hasValue = false, inV = false, inIs = false, inT = false;
    int phonetic = 0;

    SheetCells(const std::vector<std::string>& texts, const std::vector<CodeShows>& shown, bool in1904, Sink& to)
        : shared(texts), xfShown(shown), date1904(in1904), sink(to) {}
    uint64_t allowance() const {
        return StreamSlackBytes + BytesPerItem * cellsWithContent + BytesPerRow * rows + 2 * kept;
    }
    void start(const char* el, const char** atts) {
        if (!inData) {
            inData = std::strcmp(el, "sheetData") == 0;
            return;
        }
        if (inCell) {
            if (!hasContent) {
                hasContent = true;
                ++cellsWithContent;
                // A row earns its allowance with its first cell of content, so bare rows earn nothing.
                if (!rowHasContent) {
                    rowHasContent = true;
                    ++rows;
                }
            }
            if (std::strcmp(el, "v") == 0) {
                inV = true;
                hasValue = true;
            } else if (std::strcmp(el, "is") == 0) {
                inIs = true;
            } else if (std::strcmp(el, "rPh") == 0) {
                ++phonetic;
            } else if (std::strcmp(el, "t") == 0) {
                inT = inIs && phonetic == 0;
            }
            return;
        }
        if (inRow && std::strcmp(el, "c") == 0) {
            inCell = true;
            cr = row;
            cc = nextCol;
            if (const char* r = attrValue(atts, "r")) {
                if (!cellRef(r, cr, cc)) unreadable(std::string("The cell reference ") + r + " does not read.");
            }
            if (cc >= MaxCols) unreadable("A column of the worksheet is out of range.");
            nextCol = cc + 1;
            const char* t = attrValue(atts, "t");
            type = !t                     ? Type::Number
                   : same(t, "inlineStr") ? Type::InlineStr
                   : same(t, "s")         ? Type::Shared
                   : same(t, "str")       ? Type::Str
                   : same(t, "b")         ? Type::Bool
                   : same(t, "e")         ? Type::Err
                   : same(t, "d")         ? Type::IsoDate
                                          : Type::Number;
            const char* st = attrValue(atts, "s");
            style = st ? readStyle(st) : 0;
            value.clear();
            inlineText.clear();
            hasContent = hasValue = inV = inIs = inT = false;
            phonetic = 0;
        } else if (!inRow && std::strcmp(el, "row") == 0) {
            inRow = true;
            rowHasContent = false;
            row = nextRow;
            if (const char* r = attrValue(atts, "r")) {
                char* endp = nullptr;
                const long n = std::strtol(r, &endp, 10);
                if (endp == r || n < 1 || n > MaxRows) unreadable("A row number of the worksheet is out of range.");
                row = static_cast<int>(n - 1);
            } else if (row >= MaxRows) {
                unreadable("A row number of the worksheet is out of range.");
            }
            nextRow = row + 1;
            nextCol = 0;
        }
    }
    void end(const char* el) {
        if (!inData) return;
        if (inCell) {
            if (std::strcmp(el, "v") == 0) inV = false;
            else if (std::strcmp(el, "is") == 0) inIs = false;
            else if (std::strcmp(el, "rPh") == 0) --phonetic;
            else if (std::strcmp(el, "t") == 0) inT = false;
            else if (std::strcmp(el, "c") == 0) {
                inCell = false;
                keep();
            }
            return;
        }
        if (std::strcmp(el, "row") == 0) inRow = false;
        else if (std::strcmp(el, "sheetData") == 0) inData = false;
    }
    void text(const char* s, size_t n) {
        std::string* into = inV ? &value : inT ? &inlineText : nullptr;
        if (!into) return;
        if (into->size() + n > MaxItemTextBytes) unreadable("A cell of the worksheet is too long.");
        into->append(s, n);
    }
    void keep() {
        Cell cell;
        if (type == Type::InlineStr) {
            cell.kind = Kind::Text;
            cell.text = std::move(inlineText);
            unescapeText(cell.text);
        } else if (!hasValue) {
            return;
        } else if (type == Type::Shared) {
            char* endp = nullptr;
            const long i = std::strtol(value.c_str(), &endp, 10);
            if (endp == value.c_str() || i < 0 || static_cast<size_t>(i) >= shared.size())
                unreadable("A shared text of the worksheet is missing.");
            cell.kind = Kind::Text;
            cell.text = shared[static_cast<size_t>(i)];
        } else if (type == Type::Str) {
            cell.kind = Kind::Text;
            cell.text = std::move(value);
            unescapeText(cell.text);
        } else if (type == Type::Bool) {
            cell.kind = Kind::Bool;
            cell.number = value == "0" ? 0 : 1;
        } else if (type == Type::Err) {
            cell.kind = Kind::Error;
            cell.text = std::move(value);
        } else if (type == Type::IsoDate) {
            // ISO 8601 date cell (rarely written); kept as its text.
            cell.kind = Kind::Text;
            cell.text = std::move(value);
        } else {
            if (!readDouble(value.c_str(), cell.number))
                unreadable("The number \"" + value.substr(0, 32) + "\" in cell " + cellName(cr, cc) +
                           " of the worksheet does not read.");
            cell.kind = Kind::Number;
            const CodeShows shown = style >= 0 && static_cast<size_t>(style) < xfShown.size() ? xfShown[static_cast<size_t>(style)]
                                                                                       : CodeShows::Number;
            if (shown != CodeShows::Number) {
                cell.kind = Kind::Date;
                if (date1904) cell.number += 1462;
                // Excel's 1900 calendar holds a 29 February 1900: its days before March are one less.
                else if (shown == CodeShows::Date && cell.number >= 0 && cell.number < 60) cell.number += 1;
            }
        }
        kept += cell.text.size();
        sink.place(cr, cc, std::move(cell));
    }
};

// The cells of a sheet held whole.
struct AllCells {
    std::vector<Placed> placed;
    void place(int row, int col, Cell&& cell) {
        if (placed.size() >= static_cast<size_t>(MaxCells)) unreadable("The worksheet is too large to read.");
        placed.push_back({row, col, std::move(cell)});
    }
};

Sheet assemble(std::vector<Placed>& placed, std::string name) {
    Sheet s;
    s.name = std::move(name);
    int rows = 0, cols = 0;
    for (auto& p : placed) {
        rows = std::max(rows, p.row + 1);
        cols = std::max(cols, p.col + 1);
    }
    if (static_cast<int64_t>(rows) * cols > MaxCells) unreadable("The worksheet is too large to read.");
    s.resize(rows, cols);
    for (auto& p : placed) s.at(p.row, p.col) = std::move(p.cell);
    return s;
}

// Where a worksheet is and what reading it needs.
struct Located {
    std::string name, path;
    SharedStrings shared;
    std::vector<CodeShows> xfShown;
    bool date1904 = false;
};

void locate(const Zip& zip, const SheetRef& ref, Located& out) {
    const std::string wbName = "xl/workbook.xml";
    // The workbook part is named by the package relationships; most files keep the usual place.
    std::string wbPath = wbName;
    if (zip.has("_rels/.rels")) {
        auto rels = parseXml(zip.read("_rels/.rels"), "_rels/.rels");
        for (pugi::xml_node r = child(rels, "Relationships").first_child(); r; r = r.next_sibling()) {
            std::string type = attr(r, "Type").value();
            if (type.size() >= 15 && type.compare(type.size() - 15, 15, "/officeDocument") == 0) {
                wbPath = resolve("", attr(r, "Target").value());
                break;
            }
        }
    }
    std::string wbDir = wbPath.substr(0, wbPath.rfind('/') + 1);
    std::string relsPath = wbDir + "_rels/" + wbPath.substr(wbDir.size()) + ".rels";

    auto wb = parseXml(zip.read(wbPath), wbPath);
    pugi::xml_node wbRoot = child(wb, "workbook");
    if (pugi::xml_node pr = child(wbRoot, "workbookPr")) {
        std::string v = attr(pr, "date1904").value();
        out.date1904 = v == "1" || v == "true";
    }
    std::map<std::string, std::string> targets;
    std::string sharedPath, stylesPath;
    if (zip.has(relsPath)) {
        auto rels = parseXml(zip.read(relsPath), relsPath);
        for (pugi::xml_node r = child(rels, "Relationships").first_child(); r; r = r.next_sibling()) {
            std::string type = attr(r, "Type").value();
            std::string target = resolve(wbDir, attr(r, "Target").value());
            targets[attr(r, "Id").value()] = target;
            auto ends = [&](const char* tail) {
                size_t n = std::strlen(tail);
                return type.size() >= n && type.compare(type.size() - n, n, tail) == 0;
            };
            if (ends("/sharedStrings")) sharedPath = target;
            if (ends("/styles")) stylesPath = target;
        }
    }

    // The worksheet.
    int index = 0;
    bool found = false;
    for (pugi::xml_node s = child(child(wbRoot, "sheets"), "sheet"); s; s = s.next_sibling()) {
        if (s.type() != pugi::node_element || std::strcmp(local(s), "sheet") != 0) continue;
        std::string name = attr(s, "name").value();
        unescapeText(name);
        if (ref.byName ? iequalAscii(name, ref.name) : index == ref.index) {
            auto t = targets.find(attr(s, "id").value());
            if (t == targets.end()) unreadable("The workbook does not say where worksheet " + name + " is.");
            out.name = name;
            out.path = t->second;
            found = true;
            break;
        }
        ++index;
    }
    if (!found) throw Error(Error::NoSuchSheet, "The Excel file does not contain the selected worksheet.");

    if (sharedPath.empty() && zip.has("xl/sharedStrings.xml")) sharedPath = "xl/sharedStrings.xml";
    if (!sharedPath.empty() && zip.has(sharedPath)) parseStreamed(zip, sharedPath, out.shared);

    if (stylesPath.empty() && zip.has("xl/styles.xml")) stylesPath = "xl/styles.xml";
    if (!stylesPath.empty() && zip.has(stylesPath)) {
        auto doc = parseXml(zip.read(stylesPath), stylesPath);
        pugi::xml_node ss = child(doc, "styleSheet");
        std::map<int, CodeShows> custom;
        for (pugi::xml_node f = child(child(ss, "numFmts"), "numFmt"); f; f = f.next_sibling())
            custom[attr(f, "numFmtId").as_int()] = formatCodeShows(attr(f, "formatCode").value());
        for (pugi::xml_node x = child(child(ss, "cellXfs"), "xf"); x; x = x.next_sibling()) {
            if (x.type() != pugi::node_element) continue;
            int id = attr(x, "numFmtId").as_int();
            auto c = custom.find(id);
            out.xfShown.push_back(c != custom.end() ? c->second : builtinFormatShows(id));
        }
    }
}

Sheet readXlsxZip(Zip& zip, const SheetRef& ref) {
    Located at;
    locate(zip, ref, at);
    AllCells all;
    SheetCells<AllCells> cells(at.shared.items, at.xfShown, at.date1904, all);
    parseStreamed(zip, at.path, cells);
    at.shared.items.clear();
    return assemble(all.placed, at.name);
}

// The rows of a worksheet read a row at a time: a row is told once a cell of
// another row comes, or the worksheet ends.
struct RowCells {
    const RowReader& tell;
    Sheet row;          // one row, cells [0, row.cols)
    int current = -1;   // the row being gathered
    int told = -1;      // the last row told
    bool any = false;
    const double* done = nullptr;  // the share of the part read

    explicit RowCells(const RowReader& r) : tell(r) { row.resize(1, 0); }
    void place(int r, int col, Cell&& cell) {
        if (r != current) flush();
        current = r;
        any = true;
        row.at(0, col) = std::move(cell);
    }
    void flush() {
        if (!any) return;
        // Rows missing between come empty, each as its own row.
        if (current > told) {
            Sheet none;
            none.resize(1, row.cols);
            for (int r = told + 1; r < current; ++r)
                if (!tell(r, none, *done)) throw Halt{};
        }
        const int r = current;
        told = std::max(told, r);
        any = false;
        if (!tell(r, row, *done)) throw Halt{};
        for (Cell& c : row.cells) c = Cell();
    }
};

std::string readRowsZip(Zip& zip, const SheetRef& ref, const RowReader& tell) {
    Located at;
    locate(zip, ref, at);
    RowCells rows(tell);
    SheetCells<RowCells> cells(at.shared.items, at.xfShown, at.date1904, rows);
    rows.done = &cells.done;
    if (parseStreamed(zip, at.path, cells, AnyStreamedBytes)) {
        try {
            rows.flush();
        } catch (const Halt&) {
        }
    }
    return at.name;
}

std::string readFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    if (!in) unreadable("The file " + path + " cannot be opened.");
    return std::string(std::istreambuf_iterator<char>(in), {});
}

bool isXls(const std::string& head) {
    static const unsigned char ole[8] = {0xD0, 0xCF, 0x11, 0xE0, 0xA1, 0xB1, 0x1A, 0xE1};
    return head.size() >= 8 && std::memcmp(head.data(), ole, 8) == 0;
}

void openZip(Zip& zip, const void* data, size_t size) {
    zip_error_t err;
    zip_error_init(&err);
    zip_source_t* src = zip_source_buffer_create(data, size, 0, &err);
    if (!src) unreadable("The file is not an Excel workbook.");
    zip.z = zip_open_from_source(src, ZIP_RDONLY, &err);
    if (!zip.z) {
        zip_source_free(src);
        zip_error_fini(&err);
        unreadable("The file is not an Excel workbook.");
    }
    zip_error_fini(&err);
}

// ---------------------------------------------------------------- .xls

struct Xls {
    const void* h = nullptr;
    ~Xls() {
        if (h) freexl_close(h);
    }
};

double daySerial(int y, int m, int d) {
    // Days from 30 December 1899 (proleptic Gregorian).
    auto days = [](int y, int m, int d) {
        y -= m <= 2;
        int era = (y >= 0 ? y : y - 399) / 400;
        int yoe = y - era * 400;
        int doy = (153 * (m + (m > 2 ? -3 : 9)) + 2) / 5 + d - 1;
        int doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
        return era * 146097 + doe;
    };
    return days(y, m, d) - days(1899, 12, 30);
}

double parseFreexlDate(const char* s, int type) {
    int y = 1899, mo = 12, d = 30, h = 0, mi = 0, se = 0;
    if (type == FREEXL_CELL_DATE) std::sscanf(s, "%d-%d-%d", &y, &mo, &d);
    else if (type == FREEXL_CELL_DATETIME) std::sscanf(s, "%d-%d-%d %d:%d:%d", &y, &mo, &d, &h, &mi, &se);
    else std::sscanf(s, "%d:%d:%d", &h, &mi, &se);
    return daySerial(y, mo, d) + (h * 3600 + mi * 60 + se) / 86400.0;
}

Sheet readXls(const std::string& path, const SheetRef& ref) {
    Xls x;
    if (freexl_open(path.c_str(), &x.h) != FREEXL_OK) unreadable("The file is not a readable Excel workbook.");
    unsigned int count = 0;
    freexl_get_info(x.h, FREEXL_BIFF_SHEET_COUNT, &count);
    int pick = -1;
    std::string name;
    for (unsigned int i = 0; i < count; ++i) {
        const char* n = nullptr;
        if (freexl_get_worksheet_name(x.h, static_cast<unsigned short>(i), &n) != FREEXL_OK) continue;
        std::string nm = n ? n : "";
        if (ref.byName ? iequalAscii(nm, ref.name) : static_cast<int>(i) == ref.index) {
            pick = static_cast<int>(i);
            name = nm;
            break;
        }
    }
    if (pick < 0) throw Error(Error::NoSuchSheet, "The Excel file does not contain the selected worksheet.");
    if (freexl_select_active_worksheet(x.h, static_cast<unsigned short>(pick)) != FREEXL_OK)
        unreadable("The worksheet " + name + " cannot be read.");
    unsigned int rows = 0;
    unsigned short cols = 0;
    if (freexl_worksheet_dimensions(x.h, &rows, &cols) != FREEXL_OK)
        unreadable("The worksheet " + name + " cannot be read.");
    std::vector<Placed> placed;
    for (unsigned int r = 0; r < rows; ++r) {
        for (unsigned short c = 0; c < cols; ++c) {
            FreeXL_CellValue v;
            if (freexl_get_cell_value(x.h, r, c, &v) != FREEXL_OK) continue;
            Cell cell;
            switch (v.type) {
            case FREEXL_CELL_INT: cell.kind = Kind::Number; cell.number = v.value.int_value; break;
            case FREEXL_CELL_DOUBLE: cell.kind = Kind::Number; cell.number = v.value.double_value; break;
            case FREEXL_CELL_TEXT:
            case FREEXL_CELL_SST_TEXT: cell.kind = Kind::Text; cell.text = v.value.text_value ? v.value.text_value : ""; break;
            case FREEXL_CELL_DATE:
            case FREEXL_CELL_DATETIME:
            case FREEXL_CELL_TIME:
                cell.kind = Kind::Date;
                cell.number = parseFreexlDate(v.value.text_value ? v.value.text_value : "", v.type);
                break;
            default: continue;
            }
            placed.push_back({static_cast<int>(r), static_cast<int>(c), std::move(cell)});
        }
    }
    return assemble(placed, name);
}

// A unique temporary file beside the target (created exclusively, so a
// planted link is never followed), named as the program's other saves name
// theirs, renamed over the target once written and flushed to disk, with the
// mode an existing target had. Removed when not committed; what a killed
// writer left of the same target goes at the next save.
struct TempBeside {
    std::string target, name;
    int fd = -1;
    explicit TempBeside(const std::string& path) : target(path) {
        const size_t slash = path.rfind('/');
        const std::string dir = slash == std::string::npos ? std::string(".") : path.substr(0, slash + 1);
        const std::string base = slash == std::string::npos ? path : path.substr(slash + 1);
        fd = tempfiles::CreateBeside(dir, base, name);
        if (fd < 0) {
            name.clear();
            throw Error(Error::WriteFailed, "The file " + path + " cannot be written.");
        }
        tempfiles::RemoveStale(dir, base);
    }
    ~TempBeside() {
        if (fd >= 0) ::close(fd);
        if (!name.empty()) ::unlink(name.c_str());
    }
    bool commit() {
        // The writer reopened the file by name: it must still be ours.
        struct stat mine{}, now{};
        if (::fstat(fd, &mine) != 0 || ::lstat(name.c_str(), &now) != 0 || !S_ISREG(now.st_mode) ||
            now.st_ino != mine.st_ino || now.st_dev != mine.st_dev)
            return false;
        if (::fchmod(fd, filemode::ForReplacement(target)) != 0 || ::fsync(fd) != 0) return false;
        if (::rename(name.c_str(), target.c_str()) != 0) return false;
        name.clear();
        const size_t slash = target.rfind('/');
        const std::string dir = slash == std::string::npos ? "." : target.substr(0, slash + 1);
        if (int d = ::open(dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC); d >= 0) {
            ::fsync(d);
            ::close(d);
        }
        return true;
    }
};

// ---------------------------------------------------------------- writing

// The package's fixed parts: one worksheet, its styles and relationships.
constexpr const char* XmlHead = "<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?>\n";
constexpr const char* MainNs = "http://schemas.openxmlformats.org/spreadsheetml/2006/main";
constexpr const char* RelNs = "http://schemas.openxmlformats.org/officeDocument/2006/relationships";
constexpr const char* PackageRelNs = "http://schemas.openxmlformats.org/package/2006/relationships";

std::string contentTypesXml() {
    const std::string ml = "application/vnd.openxmlformats-officedocument.spreadsheetml.";
    return std::string(XmlHead) +
           "<Types xmlns=\"http://schemas.openxmlformats.org/package/2006/content-types\">"
           "<Default Extension=\"rels\" ContentType=\"application/vnd.openxmlformats-package.relationships+xml\"/>"
           "<Default Extension=\"xml\" ContentType=\"application/xml\"/>"
           "<Override PartName=\"/xl/workbook.xml\" ContentType=\"" + ml + "sheet.main+xml\"/>"
           "<Override PartName=\"/xl/worksheets/sheet1.xml\" ContentType=\"" + ml + "worksheet+xml\"/>"
           "<Override PartName=\"/xl/styles.xml\" ContentType=\"" + ml + "styles+xml\"/></Types>";
}

std::string relationship(const char* id, const std::string& type, const char* target) {
    return std::string("<Relationship Id=\"") + id + "\" Type=\"" + RelNs + "/" + type + "\" Target=\"" + target + "\"/>";
}

std::string rootRelsXml() {
    return std::string(XmlHead) + "<Relationships xmlns=\"" + PackageRelNs + "\">" +
           relationship("rId1", "officeDocument", "xl/workbook.xml") + "</Relationships>";
}

std::string workbookRelsXml() {
    return std::string(XmlHead) + "<Relationships xmlns=\"" + PackageRelNs + "\">" +
           relationship("rId1", "worksheet", "worksheets/sheet1.xml") + relationship("rId2", "styles", "styles.xml") +
           "</Relationships>";
}

// Cell styles: 0 general, 1 a date, 2 a date and time, 3 a time of day.
enum Style { General = 0, DateStyle = 1, DateTimeStyle = 2, TimeStyle = 3 };

std::string stylesXml() {
    std::string xf;
    for (int id : {164, 165, 166})
        xf += "<xf numFmtId=\"" + std::to_string(id) +
              "\" fontId=\"0\" fillId=\"0\" borderId=\"0\" xfId=\"0\" applyNumberFormat=\"1\"/>";
    return std::string(XmlHead) + "<styleSheet xmlns=\"" + MainNs +
           "\"><numFmts count=\"3\"><numFmt numFmtId=\"164\" formatCode=\"yyyy-mm-dd\"/>"
           "<numFmt numFmtId=\"165\" formatCode=\"yyyy-mm-dd hh:mm:ss\"/>"
           "<numFmt numFmtId=\"166\" formatCode=\"hh:mm:ss\"/></numFmts>"
           "<fonts count=\"1\"><font><sz val=\"11\"/><name val=\"Calibri\"/><family val=\"2\"/></font></fonts>"
           "<fills count=\"2\"><fill><patternFill patternType=\"none\"/></fill>"
           "<fill><patternFill patternType=\"gray125\"/></fill></fills>"
           "<borders count=\"1\"><border><left/><right/><top/><bottom/><diagonal/></border></borders>"
           "<cellStyleXfs count=\"1\"><xf numFmtId=\"0\" fontId=\"0\" fillId=\"0\" borderId=\"0\"/></cellStyleXfs>"
           "<cellXfs count=\"4\"><xf numFmtId=\"0\" fontId=\"0\" fillId=\"0\" borderId=\"0\" xfId=\"0\"/>" +
           xf +
           "</cellXfs><cellStyles count=\"1\"><cellStyle name=\"Normal\" xfId=\"0\" builtinId=\"0\"/></cellStyles>"
           "</styleSheet>";
}

// Length of the valid UTF-8 sequence at p (n bytes left); 0 when none starts
// there (a stray byte, a cut or overlong sequence, an encoded surrogate).
size_t utf8Sequence(const unsigned char* p, size_t n) {
    const unsigned char c = p[0];
    auto cont = [&](size_t i) { return i < n && (p[i] & 0xC0) == 0x80; };
    if (c >= 0xC2 && c <= 0xDF) return cont(1) ? 2 : 0;
    if (c >= 0xE0 && c <= 0xEF) {
        if (!cont(1) || !cont(2) || (c == 0xE0 && p[1] < 0xA0) || (c == 0xED && p[1] >= 0xA0)) return 0;
        return 3;
    }
    if (c >= 0xF0 && c <= 0xF4) {
        if (!cont(1) || !cont(2) || !cont(3) || (c == 0xF0 && p[1] < 0x90) || (c == 0xF4 && p[1] >= 0x90)) return 0;
        return 4;
    }
    return 0;
}

// Appends the character that begins with the byte p[0] (0x80 or above) as
// XML can carry it: valid UTF-8 as it is, U+FFFE and U+FFFF as U+FFFD, any
// other byte as the program reads 8-bit text (windows-1252). Gives the bytes taken.
size_t appendHigh(std::string& out, const unsigned char* p, size_t n, bool& changed) {
    const size_t len = utf8Sequence(p, n);
    if (len == 3 && p[0] == 0xEF && p[1] == 0xBF && p[2] >= 0xBE) {
        out += "\xEF\xBF\xBD";
        changed = true;
        return 3;
    }
    if (len > 0) {
        out.append(reinterpret_cast<const char*>(p), len);
        return len;
    }
    out += cp1252::ToUtf8(std::string(1, static_cast<char>(p[0])));
    changed = true;
    return 1;
}

// The text as valid UTF-8 (for checks made before it is written).
std::string repairedUtf8(const std::string& text, bool& changed) {
    std::string out;
    const auto* p = reinterpret_cast<const unsigned char*>(text.data());
    for (size_t i = 0; i < text.size();) {
        if (p[i] < 0x80) out += text[i++];
        else i += appendHigh(out, p + i, text.size() - i, changed);
    }
    return out;
}

// What a byte of a text needs when written: 0 nothing, 1 an entity or an
// escape, 2 a look at the UTF-8 sequence it begins.
struct ByteNeeds {
    uint8_t of[256] = {};
    constexpr ByteNeeds() {
        for (int c = 0; c < 0x20; ++c) of[c] = c == '\t' || c == '\n' ? 0 : 1;
        for (char c : {'&', '<', '>', '"', '_'}) of[static_cast<unsigned char>(c)] = 1;
        for (int c = 0x80; c < 0x100; ++c) of[c] = 2;
    }
};
constexpr ByteNeeds Needs;

// Text as XML character data (or an attribute's value). The control
// characters XML cannot carry, and a carriage return, which XML reads as a
// line feed, are written as Excel's _xHHHH_ escapes; an underscore that would
// begin such an escape as _x005F_. True when a character had to be changed.
bool appendText(std::string& out, const std::string& text) {
    const auto* p = reinterpret_cast<const unsigned char*>(text.data());
    const size_t n = text.size();
    bool changed = false;
    size_t plain = 0;  // start of the bytes not yet written
    for (size_t i = 0; i < n;) {
        const unsigned char c = p[i];
        const uint8_t need = Needs.of[c];
        if (need == 0) {
            ++i;
            continue;
        }
        out.append(text.data() + plain, i - plain);
        if (need == 2) {
            i += appendHigh(out, p + i, n - i, changed);
        } else {
            switch (c) {
            case '&': out += "&amp;"; break;
            case '<': out += "&lt;"; break;
            case '>': out += "&gt;"; break;
            case '"': out += "&quot;"; break;
            case '_': out += escapeAt(text, i) >= 0 ? "_x005F_" : "_"; break;
            default: {
                char escape[8];
                std::snprintf(escape, sizeof escape, "_x%04X_", c);
                out += escape;
            }
            }
            ++i;
        }
        plain = i;
    }
    out.append(text.data() + plain, n - plain);
    return changed;
}

std::string workbookXml(const std::string& sheetName) {
    std::string out = std::string(XmlHead) + "<workbook xmlns=\"" + MainNs + "\" xmlns:r=\"" + RelNs +
                      "\"><sheets><sheet name=\"";
    appendText(out, sheetName);
    return out + "\" sheetId=\"1\" r:id=\"rId1\"/></sheets></workbook>";
}

// A name Excel takes for a worksheet: 1 to 31 characters, none of []:*?/\,
// and no apostrophe at either end.
bool validSheetName(const std::string& name) {
    if (name.empty() || utf8Length(name) > 31 || name.front() == '\'' || name.back() == '\'') return false;
    return name.find_first_of("[]:*?/\\") == std::string::npos;
}

// The first day Excel's calendar does not hold: 1 January 10000.
constexpr double PastLastDay = 2958466;

// The serial Excel's 1900 calendar gives the program's date or time, and the
// style it shows in. That calendar holds a 29 February 1900, so its days
// before March 1900 are one less than the program's; a date within the
// program's day 0 (30 December 1899) is a time of day, as the program shows it.
double excelSerial(const Cell& cell, Style& style) {
    double v = cell.number;
    if (cell.kind == Kind::Time || (v >= 0 && v < 1)) {
        style = TimeStyle;
        return v;
    }
    if (v >= 1 && v < 61) v -= 1;
    style = v == std::floor(v) ? DateStyle : DateTimeStyle;
    return v;
}

// The worksheet part, made once a row at a time and deflated as it is made;
// the package takes the deflated bytes as they are.
class DeflatedPart {
public:
    DeflatedPart() {
        if (deflateInit2(&zs_, Z_DEFAULT_COMPRESSION, Z_DEFLATED, -MAX_WBITS, 8, Z_DEFAULT_STRATEGY) != Z_OK)
            throw std::bad_alloc();
        raw_.reserve(Chunk + 64 * 1024);
    }
    ~DeflatedPart() { deflateEnd(&zs_); }
    DeflatedPart(const DeflatedPart&) = delete;
    DeflatedPart& operator=(const DeflatedPart&) = delete;

    // Where the part's next bytes go.
    std::string& text() { return raw_; }
    void packIfFull() {
        if (raw_.size() >= Chunk) pack(false);
    }
    void finish() { pack(true); }

    const char* packed() const { return packed_.data(); }
    uint64_t packedSize() const { return used_; }
    uint64_t size() const { return size_; }
    uint32_t crc() const { return static_cast<uint32_t>(crc_); }

private:
    static constexpr size_t Chunk = 256 * 1024;

    void pack(bool last) {
        crc_ = crc32_z(crc_, reinterpret_cast<const Bytef*>(raw_.data()), raw_.size());
        size_ += raw_.size();
        zs_.next_in = reinterpret_cast<Bytef*>(raw_.data());
        zs_.avail_in = static_cast<uInt>(raw_.size());
        for (;;) {
            if (packed_.size() - used_ < Chunk) packed_.resize(std::max(packed_.size() * 2, used_ + Chunk));
            zs_.next_out = reinterpret_cast<Bytef*>(packed_.data() + used_);
            zs_.avail_out = static_cast<uInt>(packed_.size() - used_);
            const int rc = deflate(&zs_, last ? Z_FINISH : Z_NO_FLUSH);
            used_ = packed_.size() - zs_.avail_out;
            if (rc == Z_STREAM_ERROR) throw std::bad_alloc();
            if (last ? rc == Z_STREAM_END : zs_.avail_in == 0 && zs_.avail_out > 0) break;
        }
        raw_.clear();
    }

    z_stream zs_{};
    std::string raw_;
    std::vector<char> packed_;
    uint64_t used_ = 0, size_ = 0;
    uLong crc_ = crc32(0, nullptr, 0);
};

// Makes the worksheet part, telling the rows made every so many (all but
// the last, which the caller tells once the package is whole).
void makeSheetPart(const Sheet& sheet, DeflatedPart& part, const std::function<void(int rows)>& rowsDone,
                   WriteReport& report) {
    std::string& out = part.text();
    out = std::string(XmlHead) + "<worksheet xmlns=\"" + MainNs + "\" xmlns:r=\"" + RelNs + "\"><dimension ref=\"A1";
    if (sheet.rows > 0 && sheet.cols > 0 && (sheet.rows > 1 || sheet.cols > 1)) {
        out += ':';
        appendColumn(out, sheet.cols - 1);
        out += std::to_string(sheet.rows);
    }
    out += "\"/><sheetData>";
    std::vector<std::string> columns(static_cast<size_t>(std::max(sheet.cols, 0)));
    for (int c = 0; c < sheet.cols; ++c) appendColumn(columns[static_cast<size_t>(c)], c);
    static const char* const styleAttr[] = {"", " s=\"1\"><v>", " s=\"2\"><v>", " s=\"3\"><v>"};
    char digits[32];
    for (int r = 0; r < sheet.rows; ++r) {
        const size_t start = out.size();
        bool any = false;
        char number[12];
        const size_t numberLen = static_cast<size_t>(std::to_chars(number, number + sizeof number, r + 1).ptr - number);
        for (int c = 0; c < sheet.cols; ++c) {
            const Cell& cell = sheet.at(r, c);
            if (cell.kind == Kind::Empty) continue;
            if (!any) {
                out += "<row r=\"";
                out.append(number, numberLen);
                out += "\">";
                any = true;
            }
            out += "<c r=\"";
            out += columns[static_cast<size_t>(c)];
            out.append(number, numberLen);
            out += '"';
            switch (cell.kind) {
            case Kind::Empty: break;
            case Kind::Number:
            case Kind::Date:
            case Kind::Time: {
                if (!std::isfinite(cell.number)) {
                    out += " t=\"e\"><v>#NUM!</v></c>";
                    break;
                }
                double v = cell.number;
                if (cell.kind == Kind::Number) {
                    out += "><v>";
                } else {
                    Style s = General;
                    v = excelSerial(cell, s);
                    out += styleAttr[s];
                }
                out.append(digits, std::to_chars(digits, digits + sizeof digits, v).ptr);
                out += "</v></c>";
                break;
            }
            case Kind::Bool: out += cell.number != 0 ? " t=\"b\"><v>1</v></c>" : " t=\"b\"><v>0</v></c>"; break;
            // Texts are string cells: a spreadsheet never runs them as formulas.
            case Kind::Text:
            case Kind::Error:
                out += " t=\"inlineStr\"><is><t xml:space=\"preserve\">";
                if (appendText(out, cell.text) && report.changedTexts++ == 0) report.firstChanged = "cell " + cellName(r, c);
                out += "</t></is></c>";
                break;
            }
        }
        if (any) out += "</row>";
        else out.resize(start);
        part.packIfFull();
        if (rowsDone && (r + 1) % 1024 == 0 && r + 1 < sheet.rows) rowsDone(r + 1);
    }
    out += "</sheetData></worksheet>";
    part.finish();
}

// The deflated worksheet part as the package reads it: libzip takes the
// bytes as they are, told their method, sizes and checksum.
struct PackedSource {
    const DeflatedPart& part;
    uint64_t at = 0;
    zip_error_t error{};

    static zip_int64_t call(void* state, void* data, zip_uint64_t len, zip_source_cmd_t cmd) {
        auto* s = static_cast<PackedSource*>(state);
        switch (cmd) {
        case ZIP_SOURCE_OPEN: s->at = 0; return 0;
        case ZIP_SOURCE_READ: {
            const uint64_t n = std::min<uint64_t>(len, s->part.packedSize() - s->at);
            std::memcpy(data, s->part.packed() + s->at, n);
            s->at += n;
            return static_cast<zip_int64_t>(n);
        }
        case ZIP_SOURCE_CLOSE: return 0;
        case ZIP_SOURCE_STAT: {
            auto* st = static_cast<zip_stat_t*>(data);
            zip_stat_init(st);
            st->size = s->part.size();
            st->comp_size = s->part.packedSize();
            st->crc = s->part.crc();
            st->comp_method = ZIP_CM_DEFLATE;
            st->valid |= ZIP_STAT_SIZE | ZIP_STAT_COMP_SIZE | ZIP_STAT_CRC | ZIP_STAT_COMP_METHOD;
            return sizeof(zip_stat_t);
        }
        case ZIP_SOURCE_ERROR: return zip_error_to_data(&s->error, data, len);
        case ZIP_SOURCE_FREE: return 0;
        case ZIP_SOURCE_SUPPORTS:
            return zip_source_make_command_bitmap(ZIP_SOURCE_OPEN, ZIP_SOURCE_READ, ZIP_SOURCE_CLOSE, ZIP_SOURCE_STAT,
                                                  ZIP_SOURCE_ERROR, ZIP_SOURCE_FREE, -1);
        default: zip_error_set(&s->error, ZIP_ER_INVAL, 0); return -1;
        }
    }
};

// The package made in memory (libzip would otherwise write a file of its own
// and rename it, where the export keeps its exclusive temporary).
class Package {
public:
    Package() {
        zip_error_t error;
        zip_error_init(&error);
        out_ = zip_source_buffer_create(nullptr, 0, 0, &error);
        if (out_) {
            zip_source_keep(out_);
            zip_ = zip_open_from_source(out_, ZIP_TRUNCATE, &error);
        }
        zip_error_fini(&error);
    }
    ~Package() {
        if (zip_) zip_discard(zip_);
        if (out_) zip_source_free(out_);
    }
    bool ok() const { return zip_ != nullptr; }

    bool add(const char* name, std::string bytes) {
        texts_.push_back(std::make_unique<std::string>(std::move(bytes)));
        const std::string& kept = *texts_.back();
        return add(name, zip_source_buffer(zip_, kept.data(), kept.size(), 0));
    }
    bool add(const char* name, zip_source_t* source) {
        if (!source) return false;
        if (zip_file_add(zip_, name, source, ZIP_FL_ENC_UTF_8) < 0) {
            zip_source_free(source);
            return false;
        }
        return true;
    }
    zip_t* zip() const { return zip_; }

    // Packs the parts, tells `whole`, and writes the package to fd.
    bool writeTo(int fd, const std::function<void()>& whole) {
        const int closed = zip_close(zip_);
        if (closed != 0) return false;
        zip_ = nullptr;
        whole();
        zip_stat_t st;
        zip_stat_init(&st);
        if (zip_source_stat(out_, &st) != 0 || !(st.valid & ZIP_STAT_SIZE) || zip_source_open(out_) != 0) return false;
        std::vector<char> chunk(1 << 16);
        bool written = true;
        for (zip_int64_t n; written && (n = zip_source_read(out_, chunk.data(), chunk.size())) > 0;)
            for (zip_int64_t at = 0; at < n;) {
                const ssize_t w = ::write(fd, chunk.data() + at, static_cast<size_t>(n - at));
                if (w <= 0) {
                    written = false;
                    break;
                }
                at += w;
            }
        zip_source_close(out_);
        return written;
    }

private:
    zip_source_t* out_ = nullptr;
    zip_t* zip_ = nullptr;
    std::vector<std::unique_ptr<std::string>> texts_;
};

}  // namespace

const Cell& Sheet::at(int row, int col) const {
    static const Cell empty;
    if (row < 0 || col < 0 || row >= rows || col >= cols) return empty;
    return cells[static_cast<size_t>(row) * static_cast<size_t>(cols) + static_cast<size_t>(col)];
}

Cell& Sheet::at(int row, int col) {
    if (row >= rows || col >= cols) resize(std::max(rows, row + 1), std::max(cols, col + 1));
    return cells[static_cast<size_t>(row) * static_cast<size_t>(cols) + static_cast<size_t>(col)];
}

void Sheet::resize(int newRows, int newCols) {
    if (newCols == cols) {
        cells.resize(static_cast<size_t>(newRows) * static_cast<size_t>(newCols));
        rows = newRows;
        return;
    }
    std::vector<Cell> next(static_cast<size_t>(newRows) * static_cast<size_t>(newCols));
    for (int r = 0; r < std::min(rows, newRows); ++r)
        for (int c = 0; c < std::min(cols, newCols); ++c)
            next[static_cast<size_t>(r) * newCols + c] = std::move(cells[static_cast<size_t>(r) * cols + c]);
    cells = std::move(next);
    rows = newRows;
    cols = newCols;
}

Sheet ReadXlsx(const void* data, size_t size, const SheetRef& ref) {
    Zip zip;
    openZip(zip, data, size);
    return readXlsxZip(zip, ref);
}

std::string ReadXlsxRows(const void* data, size_t size, const SheetRef& ref, const RowReader& row) {
    Zip zip;
    openZip(zip, data, size);
    return readRowsZip(zip, ref, row);
}

std::string ReadRows(const std::string& path, const SheetRef& ref, const RowReader& row) {
    std::string head(8, '\0');
    {
        std::ifstream in(path, std::ios::binary);
        if (!in) unreadable("The file " + path + " cannot be opened.");
        in.read(head.data(), 8);
        head.resize(static_cast<size_t>(in.gcount()));
    }
    try {
        if (isXls(head)) {
            const Sheet s = readXls(path, ref);
            Sheet one;
            one.resize(1, s.cols);
            for (int r = 0; r < s.rows; ++r) {
                for (int c = 0; c < s.cols; ++c) one.at(0, c) = s.at(r, c);
                if (!row(r, one, static_cast<double>(r + 1) / s.rows)) break;
            }
            return s.name;
        }
        // Unpacked from the file as it is read: the file is never held whole.
        Zip zip;
        int error = 0;
        zip.z = zip_open(path.c_str(), ZIP_RDONLY, &error);
        if (!zip.z) unreadable("The file is not an Excel workbook.");
        return readRowsZip(zip, ref, row);
    } catch (const Error& e) {
        if (e.code() != Error::Unreadable) throw;
        throw Error(Error::Unreadable, "The Excel file " + path + " cannot be read. " + e.what());
    }
}

Sheet ReadSheet(const std::string& path, const SheetRef& ref) {
    std::string bytes = readFile(path);
    try {
        if (isXls(bytes)) return readXls(path, ref);
        return ReadXlsx(bytes.data(), bytes.size(), ref);
    } catch (const Error& e) {
        // The reasons name the part; the user also needs the file.
        if (e.code() != Error::Unreadable) throw;
        throw Error(Error::Unreadable, "The Excel file " + path + " cannot be read. " + e.what());
    }
}

std::vector<std::string> SheetNames(const std::string& path) {
    std::vector<std::string> names;
    for (int i = 0;; ++i) {
        try {
            names.push_back(ReadSheet(path, SheetRef::At(i)).name);
        } catch (const Error& e) {
            if (e.code() == Error::NoSuchSheet) break;
            throw;
        }
    }
    return names;
}

WriteReport WriteXlsx(const std::string& path, const Sheet& sheet, const std::function<void(int rows)>& rowsDone) {
    auto count = [](int n, const char* what) { return std::to_string(n) + " " + what + (n == 1 ? "" : "s"); };
    if (sheet.rows > MaxRows || sheet.cols > MaxCols)
        throw Error(Error::TooLarge, "The data has " + count(sheet.rows, "row") + " and " + count(sheet.cols, "column") +
                                         "; an Excel worksheet holds at most " + std::to_string(MaxRows) + " rows and " +
                                         std::to_string(MaxCols) + " columns.");
    for (int r = 0; r < sheet.rows; ++r)
        for (int c = 0; c < sheet.cols; ++c) {
            const Cell& x = sheet.at(r, c);
            if ((x.kind == Kind::Text || x.kind == Kind::Error) && utf8Length(x.text) > MaxCellChars)
                throw Error(Error::TooLarge, "The text in cell " + cellName(r, c) + " is longer than an Excel cell holds (" +
                                                 std::to_string(MaxCellChars) + " characters).");
            if ((x.kind == Kind::Date || x.kind == Kind::Time) && std::isfinite(x.number) && x.number >= PastLastDay)
                throw Error(Error::TooLarge, "The date in cell " + cellName(r, c) +
                                                 " is after 31 December 9999, the last day an Excel worksheet holds.");
        }

    WriteReport report;
    bool nameChanged = false;
    const std::string given = repairedUtf8(sheet.name, nameChanged);
    const std::string name = validSheetName(given) ? given : "Sheet1";
    DeflatedPart part;
    makeSheetPart(sheet, part, rowsDone, report);
    if (nameChanged) {
        ++report.changedTexts;
        report.firstChanged = "the worksheet name";
    }

    TempBeside tmp(path);
    const std::string failed = "The file " + path + " cannot be written.";
    Package package;
    if (!package.ok()) throw Error(Error::WriteFailed, failed);
    PackedSource source{part};
    zip_error_init(&source.error);
    const bool added = package.add("[Content_Types].xml", contentTypesXml()) &&
                       package.add("_rels/.rels", rootRelsXml()) && package.add("xl/workbook.xml", workbookXml(name)) &&
                       package.add("xl/_rels/workbook.xml.rels", workbookRelsXml()) &&
                       package.add("xl/styles.xml", stylesXml()) &&
                       package.add("xl/worksheets/sheet1.xml", zip_source_function(package.zip(), PackedSource::call, &source));
    // The last rows are told once the package is whole.
    const bool written = added && package.writeTo(tmp.fd, [&] {
                             if (rowsDone && sheet.rows > 0) rowsDone(sheet.rows);
                         });
    zip_error_fini(&source.error);
    if (!written || !tmp.commit()) throw Error(Error::WriteFailed, failed);
    return report;
}

}  // namespace xlsx
