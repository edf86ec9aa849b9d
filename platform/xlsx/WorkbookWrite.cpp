// Writes one worksheet as an .xlsx: rows deflated as they are made, straight into the package's temporary beside the target.
#include "platform/xlsx/Workbook.h"
#include "platform/xlsx/WorkbookInternal.h"
#include "platform/storage/FileMode.h"
#include "platform/storage/TempFiles.h"
#include "platform/oleaut/Cp1252.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <zlib.h>

#include <algorithm>
#include <cerrno>
#include <charconv>
#include <ctime>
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
        // The name must still be the file written.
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

// ---------------------------------------------------------------- the package

// A zip package written straight to its file: the fixed parts whole, the
// worksheet part as it is deflated, its header filled in once its sizes are
// known. A part past 4 GiB and a directory beyond it take the ZIP64 records.
class ZipOut {
public:
    explicit ZipOut(int fd) : fd_(fd) {
        const time_t now = ::time(nullptr);
        struct tm t{};
        ::localtime_r(&now, &t);
        dosTime_ = static_cast<uint16_t>(t.tm_hour << 11 | t.tm_min << 5 | t.tm_sec / 2);
        dosDate_ = static_cast<uint16_t>(std::max(t.tm_year - 80, 0) << 9 | (t.tm_mon + 1) << 5 | t.tm_mday);
    }
    bool ok() const { return ok_; }

    // A fixed part, deflated whole.
    void addWhole(const char* name, const std::string& bytes) {
        z_stream zs{};
        if (deflateInit2(&zs, Z_DEFAULT_COMPRESSION, Z_DEFLATED, -MAX_WBITS, 8, Z_DEFAULT_STRATEGY) != Z_OK)
            throw std::bad_alloc();
        std::string packed(deflateBound(&zs, static_cast<uLong>(bytes.size())), '\0');
        zs.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(bytes.data()));
        zs.avail_in = static_cast<uInt>(bytes.size());
        zs.next_out = reinterpret_cast<Bytef*>(packed.data());
        zs.avail_out = static_cast<uInt>(packed.size());
        const int rc = deflate(&zs, Z_FINISH);
        packed.resize(zs.total_out);
        deflateEnd(&zs);
        if (rc != Z_STREAM_END) throw std::bad_alloc();
        Entry e{name, static_cast<uint32_t>(crc32_z(0, reinterpret_cast<const Bytef*>(bytes.data()), bytes.size())),
                packed.size(), bytes.size(), at_};
        header(e, false);
        put(packed.data(), packed.size());
        entries_.push_back(std::move(e));
    }
    // The streamed part: its header now, its bytes through put(), end() once whole.
    void begin(const char* name) {
        entries_.push_back({name, 0, 0, 0, at_});
        header(entries_.back(), true);
    }
    void put(const void* data, size_t n) {
        const char* p = static_cast<const char*>(data);
        while (ok_ && n > 0) {
            const ssize_t w = ::write(fd_, p, n);
            if (w <= 0) {
                if (w < 0 && errno == EINTR) continue;
                ok_ = false;
                break;
            }
            p += w;
            n -= static_cast<size_t>(w);
            at_ += static_cast<uint64_t>(w);
        }
    }
    void end(uint32_t crc, uint64_t packed, uint64_t size) {
        Entry& e = entries_.back();
        e.crc = crc;
        e.packed = packed;
        e.size = size;
        std::string h;
        localHeader(h, e, true);
        if (ok_ && ::pwrite(fd_, h.data(), h.size(), static_cast<off_t>(e.offset)) != static_cast<ssize_t>(h.size()))
            ok_ = false;
    }
    // The central directory and its end.
    void finish() {
        const uint64_t dirAt = at_;
        std::string d;
        for (const Entry& e : entries_) {
            const bool big = e.wide();
            const bool far = e.offset >= Max32;
            std::string extra;
            if (big || far) {
                le(extra, 0x0001, 2);
                le(extra, (big ? 16 : 0) + (far ? 8 : 0), 2);
                if (big) le(extra, e.size, 8), le(extra, e.packed, 8);
                if (far) le(extra, e.offset, 8);
            }
            le(d, 0x02014b50u, 4);
            le(d, big || far ? 45 : 20, 2);
            sharedFields(d, e, big || far, extra.size());
            le(d, 0, 2), le(d, 0, 2), le(d, 0, 2), le(d, 0, 4);
            le(d, far ? Max32 : e.offset, 4);
            d += e.name;
            d += extra;
        }
        put(d.data(), d.size());
        const uint64_t dirSize = d.size();
        std::string tail;
        const bool far = dirAt >= Max32;
        if (far) {
            const uint64_t recordAt = at_;
            le(tail, 0x06064b50u, 4);
            le(tail, 44, 8);
            le(tail, 45, 2), le(tail, 45, 2), le(tail, 0, 4), le(tail, 0, 4);
            le(tail, entries_.size(), 8), le(tail, entries_.size(), 8);
            le(tail, dirSize, 8), le(tail, dirAt, 8);
            le(tail, 0x07064b50u, 4);
            le(tail, 0, 4), le(tail, recordAt, 8), le(tail, 1, 4);
        }
        le(tail, 0x06054b50u, 4);
        le(tail, 0, 2), le(tail, 0, 2);
        le(tail, entries_.size(), 2), le(tail, entries_.size(), 2);
        le(tail, dirSize, 4);
        le(tail, far ? Max32 : dirAt, 4);
        le(tail, 0, 2);
        put(tail.data(), tail.size());
    }

private:
    static constexpr uint64_t Max32 = 0xFFFFFFFFu;
    struct Entry {
        std::string name;
        uint32_t crc;
        uint64_t packed, size, offset;
        bool wide() const { return packed >= Max32 || size >= Max32; }
    };
    static void le(std::string& out, uint64_t v, int bytes) {
        for (int i = 0; i < bytes; ++i) out += static_cast<char>((v >> (8 * i)) & 0xFF);
    }
    // What a local header and a directory entry both hold, from the version
    // needed to the extra field's length (a deflated part, no flags).
    void sharedFields(std::string& h, const Entry& e, bool zip64, size_t extra) const {
        le(h, zip64 ? 45 : 20, 2);
        le(h, 0, 2);
        le(h, 8, 2);
        le(h, dosTime_, 2);
        le(h, dosDate_, 2);
        le(h, e.crc, 4);
        le(h, e.wide() ? Max32 : e.packed, 4);
        le(h, e.wide() ? Max32 : e.size, 4);
        le(h, e.name.size(), 2);
        le(h, extra, 2);
    }
    // A streamed part's header keeps 20 bytes for the ZIP64 sizes it may
    // need, as a padding field readers pass over when it does not.
    void localHeader(std::string& h, const Entry& e, bool streamed) const {
        const bool big = e.wide();
        le(h, 0x04034b50u, 4);
        sharedFields(h, e, big, streamed ? 20 : 0);
        h += e.name;
        if (!streamed) return;
        le(h, big ? 0x0001 : PaddingId, 2);
        le(h, 16, 2);
        le(h, big ? e.size : 0, 8);
        le(h, big ? e.packed : 0, 8);
    }
    void header(const Entry& e, bool streamed) {
        std::string h;
        localHeader(h, e, streamed);
        put(h.data(), h.size());
    }
    static constexpr uint16_t PaddingId = 0x4E50;

    int fd_;
    bool ok_ = true;
    uint64_t at_ = 0;
    uint16_t dosTime_ = 0, dosDate_ = 0;
    std::vector<Entry> entries_;
};

// The worksheet part, made a row at a time and deflated into the package as
// it is made: it is never held whole, deflated or not.
class DeflatedPart {
public:
    explicit DeflatedPart(ZipOut& zip) : zip_(zip) {
        if (deflateInit2(&zs_, Z_DEFAULT_COMPRESSION, Z_DEFLATED, -MAX_WBITS, 8, Z_DEFAULT_STRATEGY) != Z_OK)
            throw std::bad_alloc();
        raw_.reserve(Chunk + 64 * 1024);
        packed_.resize(Chunk);
    }
    ~DeflatedPart() { deflateEnd(&zs_); }
    DeflatedPart(const DeflatedPart&) = delete;
    DeflatedPart& operator=(const DeflatedPart&) = delete;

    // Where the part's next bytes go.
    std::string& text() { return raw_; }
    void packIfFull() {
        if (raw_.size() >= Chunk) pack(false);
    }
    void finish() {
        pack(true);
        zip_.end(static_cast<uint32_t>(crc_), used_, size_);
    }

private:
    static constexpr size_t Chunk = 256 * 1024;

    void pack(bool last) {
        crc_ = crc32_z(crc_, reinterpret_cast<const Bytef*>(raw_.data()), raw_.size());
        size_ += raw_.size();
        zs_.next_in = reinterpret_cast<Bytef*>(raw_.data());
        zs_.avail_in = static_cast<uInt>(raw_.size());
        for (;;) {
            zs_.next_out = reinterpret_cast<Bytef*>(packed_.data());
            zs_.avail_out = static_cast<uInt>(packed_.size());
            const int rc = deflate(&zs_, last ? Z_FINISH : Z_NO_FLUSH);
            if (rc == Z_STREAM_ERROR) throw std::bad_alloc();
            const size_t made = packed_.size() - zs_.avail_out;
            zip_.put(packed_.data(), made);
            used_ += made;
            if (last ? rc == Z_STREAM_END : zs_.avail_in == 0 && zs_.avail_out > 0) break;
        }
        raw_.clear();
    }

    ZipOut& zip_;
    z_stream zs_{};
    std::string raw_;
    std::vector<char> packed_;
    uint64_t used_ = 0, size_ = 0;
    uLong crc_ = crc32(0, nullptr, 0);
};

[[noreturn]] void tooLarge(const std::string& why) { throw Error(Error::TooLarge, why); }

std::string countOf(int64_t n, const char* what) { return std::to_string(n) + " " + what + (n == 1 ? "" : "s"); }

// What a cell may not hold: a text longer than a cell takes (as the
// characters it is written as) or a date past 9999.
void checkCell(const Cell& x, int row, int col) {
    if ((x.kind == Kind::Text || x.kind == Kind::Error) && utf8Length(x.text) > MaxCellChars)
        tooLarge("The text in cell " + cellName(row, col) + " is longer than an Excel cell holds (" +
                 std::to_string(MaxCellChars) + " characters).");
    if ((x.kind == Kind::Date || x.kind == Kind::Time) && std::isfinite(x.number) && x.number >= PastLastDay)
        tooLarge("The date in cell " + cellName(row, col) + " is after 31 December 9999, the last day an Excel worksheet holds.");
}

}  // namespace

struct SheetWriter::State {
    TempBeside tmp;
    ZipOut zip;
    DeflatedPart part;
    WriteReport report;
    std::vector<std::string> columns;  // the column letters met so far
    int rows = 0;
    bool finished = false;
    State(const std::string& path) : tmp(path), zip(tmp.fd), part(zip) {}
};

SheetWriter::SheetWriter(const std::string& path, const std::string& sheetName, int rows, int cols) {
    // A name Excel would not take is written as "Sheet1", and a tab or a line
    // feed (which XML makes a blank in a name) as a blank: either is told.
    bool changed = false;
    std::string name = repairedUtf8(sheetName, changed);
    for (char& c : name)
        if (c == '\t' || c == '\n') {
            c = ' ';
            changed = true;
        }
    if (!validSheetName(name)) {
        changed = changed || !sheetName.empty();
        name = "Sheet1";
    }
    s_ = std::make_unique<State>(path);
    if (changed) {
        s_->report.changedTexts = 1;
        s_->report.firstChanged = "the worksheet name";
    }
    ZipOut& zip = s_->zip;
    zip.addWhole("[Content_Types].xml", contentTypesXml());
    zip.addWhole("_rels/.rels", rootRelsXml());
    zip.addWhole("xl/workbook.xml", workbookXml(name));
    zip.addWhole("xl/_rels/workbook.xml.rels", workbookRelsXml());
    zip.addWhole("xl/styles.xml", stylesXml());
    zip.begin("xl/worksheets/sheet1.xml");
    std::string& out = s_->part.text();
    out = std::string(XmlHead) + "<worksheet xmlns=\"" + MainNs + "\" xmlns:r=\"" + RelNs + "\">";
    if (rows >= 0 && cols >= 0) {
        out += "<dimension ref=\"A1";
        if (rows > 0 && cols > 0 && (rows > 1 || cols > 1)) {
            out += ':';
            appendColumn(out, cols - 1);
            out += std::to_string(rows);
        }
        out += "\"/>";
    }
    out += "<sheetData>";
}

SheetWriter::~SheetWriter() = default;

int SheetWriter::Rows() const { return s_->rows; }

void SheetWriter::AddRow(const Cell* cells, int count) {
    State& s = *s_;
    const int r = s.rows;
    if (r >= MaxRows || count > MaxCols)
        tooLarge("The data has " + countOf(int64_t(r) + 1, "row") + " and " + countOf(count, "column") + "; an Excel worksheet holds at most " + std::to_string(MaxRows) +
                 " rows and " + std::to_string(MaxCols) + " columns.");
    for (int c = 0; c < count; ++c) checkCell(cells[c], r, c);
    ++s.rows;
    std::string& out = s.part.text();
    static const char* const styleAttr[] = {"", " s=\"1\"><v>", " s=\"2\"><v>", " s=\"3\"><v>"};
    char digits[32];
    char number[12];
    const size_t numberLen = static_cast<size_t>(std::to_chars(number, number + sizeof number, r + 1).ptr - number);
    bool any = false;
    for (int c = 0; c < count; ++c) {
        const Cell& cell = cells[c];
        if (cell.kind == Kind::Empty) continue;
        if (!any) {
            out += "<row r=\"";
            out.append(number, numberLen);
            out += "\">";
            any = true;
        }
        while (s.columns.size() <= static_cast<size_t>(c)) {
            s.columns.emplace_back();
            appendColumn(s.columns.back(), static_cast<int>(s.columns.size()) - 1);
        }
        out += "<c r=\"";
        out += s.columns[static_cast<size_t>(c)];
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
                Style st = General;
                v = excelSerial(cell, st);
                out += styleAttr[st];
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
            if (appendText(out, cell.text) && s.report.changedTexts++ == 0) s.report.firstChanged = "cell " + cellName(r, c);
            out += "</t></is></c>";
            break;
        }
    }
    if (any) out += "</row>";
    s.part.packIfFull();
}

WriteReport SheetWriter::Finish(const std::function<void()>& whole) {
    State& s = *s_;
    if (s.finished) return s.report;
    s.part.text() += "</sheetData></worksheet>";
    s.part.finish();
    s.zip.finish();
    if (whole) whole();
    if (!s.zip.ok() || !s.tmp.commit()) throw Error(Error::WriteFailed, "The file " + s.tmp.target + " cannot be written.");
    s.finished = true;
    return s.report;
}

WriteReport WriteXlsx(const std::string& path, const Sheet& sheet, const std::function<void(int rows)>& rowsDone) {
    if (sheet.rows > MaxRows || sheet.cols > MaxCols)
        tooLarge("The data has " + countOf(sheet.rows, "row") + " and " + countOf(sheet.cols, "column") +
                 "; an Excel worksheet holds at most " + std::to_string(MaxRows) + " rows and " + std::to_string(MaxCols) +
                 " columns.");
    // Refused before anything is written.
    for (int r = 0; r < sheet.rows; ++r)
        for (int c = 0; c < sheet.cols; ++c) checkCell(sheet.at(r, c), r, c);
    SheetWriter writer(path, sheet.name, sheet.rows, sheet.cols);
    static const Cell none;
    for (int r = 0; r < sheet.rows; ++r) {
        writer.AddRow(sheet.cols > 0 ? &sheet.at(r, 0) : &none, sheet.cols);
        if (rowsDone && (r + 1) % 1024 == 0 && r + 1 < sheet.rows) rowsDone(r + 1);
    }
    // The last rows are told once the package is whole.
    return writer.Finish([&] {
        if (rowsDone && sheet.rows > 0) rowsDone(sheet.rows);
    });
}

}  // namespace xlsx
