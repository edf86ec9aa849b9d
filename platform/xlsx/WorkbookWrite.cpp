// Writes one worksheet as an .xlsx: the part deflated as it is made, the package through a temporary beside the target.
#include "platform/xlsx/Workbook.h"
#include "platform/xlsx/WorkbookInternal.h"
#include "platform/storage/FileMode.h"
#include "platform/storage/TempFiles.h"
#include "platform/oleaut/Cp1252.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <zip.h>
#include <zlib.h>

#include <charconv>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <exception>
#include <iterator>
#include <memory>
#include <type_traits>
#include <vector>

namespace xlsx {

namespace {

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