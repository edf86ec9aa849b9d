// Reads a worksheet of an .xlsx (streamed with expat over libzip, pugixml for the small parts) or an .xls (FreeXL).
#include "platform/xlsx/Workbook.h"
#include "platform/xlsx/WorkbookInternal.h"
#include "platform/oleaut/TextCase.h"

#include <expat.h>
#include <fcntl.h>
#include <freexl.h>
#include <unistd.h>
#include <pugixml.hpp>
#include <zip.h>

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
// A part read whole (the workbook and its relationships) larger than this is
// refused: a tree of its elements takes many times its bytes.
constexpr uint64_t MaxMemberBytes = 4ull * 1024 * 1024;
// The styles are streamed; a part of them larger than this is refused (a
// style costs a byte kept, a number format its code).
constexpr uint64_t MaxStylesBytes = 64ull * 1024 * 1024;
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
// Shared texts and cell styles a part may hold: so many, and so many more for
// each byte it takes packed. Excel's own files share each text once and keep
// at most 64,000 styles; a small part that unpacks to millions of items asks
// more than its size can mean and is refused before it costs seconds.
constexpr uint64_t ItemsFree = 1024 * 1024;
constexpr uint64_t ItemsPerPackedByte = 4;
uint64_t itemsAllowed(uint64_t packed) { return ItemsFree + ItemsPerPackedByte * packed; }

// Longest text one cell or shared item may bring (an Excel cell holds 32,767
// characters of up to four bytes; escapes widen them in the part only).
constexpr size_t MaxItemTextBytes = 1024 * 1024;

[[noreturn]] void unreadable(const std::string& why) { throw Error(Error::Unreadable, why); }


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
    void stream(const std::string& name, size_t piece, uint64_t limit, uint64_t& declared, uint64_t& packed, R&& room,
                F&& chunk) const {
        zip_stat_t st;
        zip_stat_init(&st);
        if (zip_stat(z, name.c_str(), 0, &st) != 0) unreadable("The workbook has no part " + name + ".");
        if (!(st.valid & ZIP_STAT_SIZE) || st.size > limit)
            unreadable("The workbook part " + name + " is too large.");
        zip_file_t* f = zip_fopen(z, name.c_str(), 0);
        if (!f) unreadable("The workbook part " + name + " cannot be read.");
        std::unique_ptr<zip_file_t, int (*)(zip_file_t*)> guard(f, zip_fclose);
        declared = st.size;
        packed = (st.valid & ZIP_STAT_COMP_SIZE) ? st.comp_size : st.size;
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
    Error::Code code = Error::Unreadable;
};

// Thrown by a handler whose caller wants no more.
struct Halt {};

// A failure of another part met while reading this one, told as it is.
struct Told : Error {
    using Error::Error;
};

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
    } catch (const Told& e) {
        if (c->error.empty()) c->code = e.code(), c->error = e.what();
        XML_StopParser(c->parser, XML_FALSE);
    } catch (const Error& e) {
        // A sheet too large to hold is not damaged: its size is told as it is.
        if (c->error.empty()) {
            c->code = e.code();
            c->error = e.code() == Error::Unreadable ? "The workbook part " + c->part + " is damaged. " + e.what() : e.what();
        }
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
    zip.stream(name, Piece, limit, declared, h.packed, room, [&](size_t n) {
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
    if (!ctx.error.empty()) throw Error(ctx.code, ctx.error);
    if (stopped) unreadable("The workbook part " + name + " is not well-formed XML.");
    return true;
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

// The shared texts, each <si> as its <t> runs, phonetic runs left out, kept
// end to end in one text: an item costs its characters and four bytes.
struct SharedStrings {
    std::string texts;
    std::vector<uint32_t> ends;  // where each item ends in `texts`
    std::string current;
    uint64_t kept = 0, packed = 0;
    double done = 0;
    int phonetic = 0;
    bool inItem = false, inT = false;

    size_t size() const { return ends.size(); }
    std::string_view item(size_t i) const {
        const uint32_t from = i == 0 ? 0 : ends[i - 1];
        return std::string_view(texts).substr(from, ends[i] - from);
    }
    uint64_t allowance() const { return StreamSlackBytes + BytesPerItem * ends.size() + 2 * kept; }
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
            if (ends.size() >= static_cast<size_t>(MaxCells)) unreadable("The workbook holds too many texts.");
            if (ends.size() >= itemsAllowed(packed))
                unreadable("It holds more than " + std::to_string(itemsAllowed(packed)) + " texts, more than its " +
                           std::to_string(packed) + " packed bytes can mean.");
            kept += current.size();
            unescapeText(current);
            // The part is at most MaxStreamedBytes, so the kept texts stay within 32 bits.
            if (texts.size() + current.size() > UINT32_MAX) unreadable("The workbook's texts are too long.");
            texts += current;
            ends.push_back(static_cast<uint32_t>(texts.size()));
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

// The shared texts, read when a cell first asks for one: a sheet that uses
// none costs nothing for them, however many the part holds.
class SharedTexts {
public:
    SharedTexts(const Zip& zip, std::string path) : zip_(zip), path_(std::move(path)) {}
    std::string_view at(long i) {
        if (!read_) {
            read_ = true;
            if (!path_.empty()) {
                try {
                    parseStreamed(zip_, path_, items_);
                } catch (const Error& e) {
                    throw Told(e.code(), e.what());
                }
            }
        }
        if (i < 0 || static_cast<size_t>(i) >= items_.size()) unreadable("A shared text of the worksheet is missing.");
        return items_.item(static_cast<size_t>(i));
    }

private:
    const Zip& zip_;
    std::string path_;
    SharedStrings items_;
    bool read_ = false;
};

struct Placed {
    int row, col;
    Cell cell;
};

// The cells of <sheetData>, each given to the sink (`place(row, col, cell)`) as it ends.
template <class Sink>
struct SheetCells {
    SharedTexts& shared;
    const std::vector<CodeShows>& xfShown;
    bool date1904;
    Sink& sink;
    double done = 0;
    uint64_t cellsWithContent = 0, rows = 0, kept = 0, packed = 0;
    int nextRow = 0, row = 0, nextCol = 0;
    bool inData = false, inRow = false, inCell = false, rowHasContent = false;
    // The cell being read.
    int cr = 0, cc = 0, style = 0;
    enum class Type : uint8_t { Number, InlineStr, Shared, Str, Bool, Err, IsoDate } type = Type::Number;
    std::string value, inlineText;
    bool hasContent = false, hasValue = false, inV = false, inIs = false, inT = false;
    int phonetic = 0;

    SheetCells(SharedTexts& texts, const std::vector<CodeShows>& shown, bool in1904, Sink& to)
        : shared(texts), xfShown(shown), date1904(in1904), sink(to) {}
    uint64_t allowance() const {
        return StreamSlackBytes + BytesPerItem * cellsWithContent + BytesPerRow * rows + 2 * kept;
    }
    void start(const char* el, const char** atts) {
        if (!inData) {
            inData = std::strcmp(el, "sheetData") == 0;
            // The size the sheet says it has, before any of its cells.
            if (!inData && std::strcmp(el, "dimension") == 0) {
                const char* ref = attrValue(atts, "ref");
                const char* colon = ref ? std::strchr(ref, ':') : nullptr;
                int lastRow = 0, lastCol = 0;
                if (colon && cellRef(colon + 1, lastRow, lastCol)) sink.size(lastRow + 1, lastCol + 1, false);
            }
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
            if (endp == value.c_str() || i < 0) unreadable("A shared text of the worksheet is missing.");
            cell.kind = Kind::Text;
            cell.text.assign(shared.at(i));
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

// A sheet of more cells than a sheet held whole may have: refused with its
// size (at least that size while its cells are still being read).
[[noreturn]] void tooLargeToHold(int64_t rows, int64_t cols, bool atLeast) {
    throw Error(Error::TooLarge, std::string("The worksheet has ") + (atLeast ? "at least " : "") + std::to_string(rows) +
                                     " rows and " + std::to_string(cols) + " columns (" + std::to_string(rows * cols) +
                                     " cells); at most " + std::to_string(MaxCells) + " cells are read at once.");
}

// The cells of a sheet held whole.
struct AllCells {
    std::vector<Placed> placed;
    int64_t rows = 0, cols = 0;  // the block the cells so far span
    void size(int64_t r, int64_t c, bool atLeast) {
        if (r * c > MaxCells) tooLargeToHold(r, c, atLeast);
    }
    void place(int row, int col, Cell&& cell) {
        if (row >= rows || col >= cols) {
            rows = std::max<int64_t>(rows, row + 1);
            cols = std::max<int64_t>(cols, col + 1);
            size(rows, cols, true);
        }
        if (placed.size() >= static_cast<size_t>(MaxCells)) tooLargeToHold(rows, cols, true);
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
    if (static_cast<int64_t>(rows) * cols > MaxCells) tooLargeToHold(rows, cols, false);
    s.resize(rows, cols);
    for (auto& p : placed) s.at(p.row, p.col) = std::move(p.cell);
    return s;
}

// Where a worksheet is and what reading it needs.
struct Located {
    std::string name, path, sharedPath;
    std::vector<CodeShows> xfShown;
    bool date1904 = false;
};

// The cell styles as the numbers they format show (a date, a time of day or
// a number), streamed: a style costs a byte kept.
struct Styles {
    std::map<int, CodeShows> custom;
    std::vector<int32_t> formats;  // each cell style's number format
    std::vector<CodeShows>& shown;
    double done = 0;
    uint64_t packed = 0;
    int depth = 0;
    bool inNumFmts = false, inCellXfs = false;

    explicit Styles(std::vector<CodeShows>& out) : shown(out) {}
    uint64_t allowance() const { return MaxStylesBytes; }
    static int number(const char* v) { return v ? static_cast<int>(std::strtol(v, nullptr, 10)) : 0; }
    void start(const char* el, const char** atts) {
        ++depth;
        if (depth == 2) {
            inNumFmts = std::strcmp(el, "numFmts") == 0;
            inCellXfs = std::strcmp(el, "cellXfs") == 0;
        } else if (depth == 3 && inNumFmts && std::strcmp(el, "numFmt") == 0) {
            const char* code = attrValue(atts, "formatCode");
            custom[number(attrValue(atts, "numFmtId"))] = formatCodeShows(code ? code : "");
        } else if (depth == 3 && inCellXfs && std::strcmp(el, "xf") == 0) {
            if (formats.size() >= itemsAllowed(packed))
                unreadable("It holds more than " + std::to_string(itemsAllowed(packed)) + " cell styles, more than its " +
                           std::to_string(packed) + " packed bytes can mean.");
            formats.push_back(number(attrValue(atts, "numFmtId")));
        }
    }
    void end(const char*) {
        if (depth == 2) inNumFmts = inCellXfs = false;
        --depth;
    }
    void text(const char*, size_t) {}
    // The formats may come in either order: resolved once both are read.
    void resolve() {
        shown.reserve(formats.size());
        for (int32_t id : formats) {
            auto c = custom.find(id);
            shown.push_back(c != custom.end() ? c->second : builtinFormatShows(id));
        }
        formats = {};
    }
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
    if (!sharedPath.empty() && zip.has(sharedPath)) out.sharedPath = sharedPath;

    if (stylesPath.empty() && zip.has("xl/styles.xml")) stylesPath = "xl/styles.xml";
    if (!stylesPath.empty() && zip.has(stylesPath)) {
        Styles styles(out.xfShown);
        parseStreamed(zip, stylesPath, styles, MaxStylesBytes);
        styles.resolve();
    }
}

Sheet readXlsxZip(Zip& zip, const SheetRef& ref) {
    Located at;
    locate(zip, ref, at);
    AllCells all;
    SharedTexts shared(zip, at.sharedPath);
    SheetCells<AllCells> cells(shared, at.xfShown, at.date1904, all);
    parseStreamed(zip, at.path, cells);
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
    void size(int64_t, int64_t, bool) {}  // any size reads a row at a time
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
    SharedTexts shared(zip, at.sharedPath);
    SheetCells<RowCells> cells(shared, at.xfShown, at.date1904, rows);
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

}  // namespace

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
        if (e.code() != Error::Unreadable && e.code() != Error::TooLarge) throw;
        throw Error(e.code(), "The Excel file " + path + " cannot be read. " + e.what());
    }
}

Sheet ReadSheet(const std::string& path, const SheetRef& ref) {
    std::string bytes = readFile(path);
    try {
        if (isXls(bytes)) return readXls(path, ref);
        return ReadXlsx(bytes.data(), bytes.size(), ref);
    } catch (const Error& e) {
        // The reasons name the part or the size; the user also needs the file.
        if (e.code() != Error::Unreadable && e.code() != Error::TooLarge) throw;
        throw Error(e.code(), "The Excel file " + path + " cannot be read. " + e.what());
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

}  // namespace xlsx
