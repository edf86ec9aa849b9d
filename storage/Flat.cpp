// Flat text files read as tables. Records are lines (ended by LF, CR or
// CR LF) or blocks of a fixed length; fields are found by separators (with an
// optional text qualifier) or by start and width, and converted into the
// column's slot of one bind buffer laid out as a table row is.
#include <fcntl.h>
#include <locale.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cfloat>
#include <climits>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <new>
#include <vector>

#include "storage/TableDef.h"
#include "storage/slflat.h"
#include "toolkit/runtime/TkFormat.h"

// ---- the file layout (SL_SPEC) ----------------------------------------------------

SL_SPEC::SL_SPEC() : b_(new Body) {}

SL_SPEC::~SL_SPEC() {
    free_columns();
    delete b_;
}

// The header and the column array are owned together and go together. Clearing both pointers makes
// get_numcols return 0 and a repeated call harmless.
void SL_SPEC::free_columns() {
    delete[] b_->columns;
    delete b_->header;
    b_->columns = nullptr;
    b_->header = nullptr;
}

unsigned short SL_SPEC::get_numcols() const { return b_->header ? b_->header->get_count() : 0; }

// Takes copies, so the caller keeps ownership of both arguments. The old layout is freed first:
// the arguments must not be this object's own, and a refused call (a header with columns but a
// null array) leaves the layout empty. A null header just clears it.
int SL_SPEC::set_columns(SL_COLINFOHEADER* header, const SL_COLINFOSPEC* columns) {
    free_columns();
    if (!header) return 1;
    const unsigned short n = header->get_count();
    if (n && !columns) return 0;
    if (header->get_module()) {
        b_->header = header->get_local_copy(n);
    } else {
        // A header without a pool of its own: its copy takes the texts into one.
        SL_COLINFOHEADER plain(0, n);
        for (unsigned short i = 0; i < n; ++i) *plain.colinfo(i) = *header->colinfo(i);
        b_->header = plain.get_local_copy(n);
    }
    b_->columns = new SL_COLINFOSPEC[n ? n : 1];
    std::copy(columns, columns + n, b_->columns);
    return 1;
}

// ---- the reader -----------------------------------------------------------------

namespace {

// A file read through a block of its own, so that a record is found with
// memchr and the start of any record can be sought again.
class Input {
public:
    Input() = default;
    ~Input() { close(); }
    Input(const Input&) = delete;
    Input& operator=(const Input&) = delete;

    // The old file is closed first, so a failed open leaves the reader closed rather than on the
    // previous file.
    bool open(const char* name) {
        close();
        fd_ = ::open(name, O_RDONLY | O_CLOEXEC);
        if (fd_ < 0) return false;
        block_.resize(kBlock);
        start_ = 0, pos_ = end_ = 0;
        return true;
    }
    bool is_open() const { return fd_ >= 0; }
    bool close() {
        if (fd_ < 0) return false;
        const int rc = ::close(fd_);
        fd_ = -1;
        pos_ = end_ = 0;
        return rc == 0;
    }
    int64_t tell() const { return start_ + static_cast<int64_t>(pos_); }
    // A target inside the current block, its end included, only moves pos_. Otherwise the block is
    // dropped and the next fill reads from the new offset. Either way the descriptor stands at
    // start_ + end_, which fill relies on.
    bool seek(int64_t to) {
        if (fd_ < 0 || to < 0) return false;
        if (to >= start_ && to <= start_ + static_cast<int64_t>(end_)) {
            pos_ = static_cast<size_t>(to - start_);
            return true;
        }
        if (::lseek(fd_, to, SEEK_SET) < 0) return false;
        start_ = to, pos_ = end_ = 0;
        return true;
    }

    // One line without its end into rec (terminated); false when the file
    // ends before any character. CR, LF and CR LF each end a line.
    bool read_line(std::vector<char>& rec, size_t& len) {
        len = 0;
        if (!fill()) return false;
        for (;;) {
            const char* p = block_.data() + pos_;
            const size_t avail = end_ - pos_;
            const char* lf = static_cast<const char*>(std::memchr(p, '\n', avail));
            const size_t upto = lf ? static_cast<size_t>(lf - p) : avail;
            // The search for CR stops at the LF already found, so whichever comes first ends the
            // line.
            const char* cr = static_cast<const char*>(std::memchr(p, '\r', upto));
            const size_t n = cr ? static_cast<size_t>(cr - p) : upto;
            if (!append(rec, len, p, n)) return false;
            pos_ += n;
            if (n < avail) {
                const char end = block_[pos_++];
                // The CR may be the last byte of the block, so fill must bring in the next one
                // before the LF can be looked for. Without this a CR LF split across blocks would
                // yield an extra empty line.
                if (end == '\r' && fill() && block_[pos_] == '\n') ++pos_;
                break;
            }
            // At the end of the file the text gathered so far is still returned, so a last line
            // without an end is not lost.
            if (!fill()) break;
        }
        rec[len] = 0;
        return true;
    }

    // Exactly n bytes into rec (terminated); false when fewer remain.
    bool read_exact(std::vector<char>& rec, size_t n) {
        // The caller must have sized rec to at least n + 1 bytes, as nothing is grown here. A
        // short remainder at the end of the file is consumed but not delivered as a record.
        size_t got = 0;
        while (got < n && fill()) {
            const size_t k = std::min(n - got, end_ - pos_);
            std::memcpy(rec.data() + got, block_.data() + pos_, k);
            pos_ += k, got += k;
        }
        rec[got] = 0;
        return got == n;
    }

private:
    static constexpr size_t kBlock = 64 * 1024;

    // Makes at least one unread byte available, or returns false. Only a fully consumed block is
    // replaced, and start_ moves on by its length: after a first block of 65536 bytes it becomes
    // 65536. This keeps tell right at the end of the file too.
    bool fill() {
        if (pos_ < end_) return true;
        if (fd_ < 0) return false;
        start_ += static_cast<int64_t>(end_);
        pos_ = end_ = 0;
        ssize_t r;
        // A read interrupted by a signal is repeated; any other failure ends the input just as the
        // end of the file does.
        do r = ::read(fd_, block_.data(), block_.size());
        while (r < 0 && errno == EINTR);
        if (r <= 0) return false;
        end_ = static_cast<size_t>(r);
        return true;
    }

    // Appends n bytes, keeping room for the terminator; a line too long for
    // memory fails the read.
    static bool append(std::vector<char>& rec, size_t& len, const char* p, size_t n) {
        // Compared by subtraction, because len + n + 1 could itself overflow.
        if (n > rec.max_size() - len - 1) return false;
        if (len + n + 1 > rec.size()) {
            try {
                // Growing by at least half keeps the copying low for long lines: 1024 bytes become
                // 1536 unless the text needs more.
                rec.resize(std::max(len + n + 1, rec.size() + rec.size() / 2));
            } catch (const std::bad_alloc&) {
                return false;
            }
        }
        std::memcpy(rec.data() + len, p, n);
        len += n;
        return true;
    }

    int fd_ = -1;
    std::vector<char> block_;
    int64_t start_ = 0;  // file offset of block_[0]
    size_t pos_ = 0, end_ = 0;
};

constexpr SQLLEN kNull = SQL_NULL_DATA;

// Numbers read as atol and atof would, but in the C locale whatever the
// program's, and held to the range of the slot.
locale_t CLocale() {
    // Created once and kept for the life of the program, so parsing a field does not build a
    // locale each time.
    static const locale_t c = newlocale(LC_ALL_MASK, "C", static_cast<locale_t>(nullptr));
    return c;
}

// Text without leading digits gives 0, and values out of range stop at the bound: for a signed
// 16-bit slot "70000" becomes 32767, for an unsigned one "-5" becomes 0.
long long ParseInteger(const char* text, long long low, long long high) {
    const long long v = strtoll_l(text, nullptr, 10, CLocale());
    return std::clamp(v, low, high);
}

// Copies an integer of the slot's width.
template <typename T>
void Store(char* slot, long long v) {
    // Copied bytewise, since the slot is a place in a char buffer and not an object of type T.
    const T x = static_cast<T>(v);
    std::memcpy(slot, &x, sizeof x);
}

}  // namespace

// What a flat file needs while it is read. read_record fills record from in, and bind_record
// converts that into the slots and indicators of bind at the offsets held in cols. spec and cols
// are settled by the constructor; count and recordStart tell where the reading stands.
struct SL_FLAT::Body {
    // The copy of the file layout: only the included columns.
    SL_SPEC spec;
    struct Col {
        short cType = SQL_C_CHAR;
        uint16_t start = 0, width = 0;
        SL_TABLECACHE::Resolved::Column layout;
    };
    std::vector<Col> cols;
    bool isSeparator[256] = {};
    Input in;
    std::vector<char> record;
    size_t recordLen = 0;
    std::vector<char> bind;
    uint32_t count = 0;       // records read since the last rewind
    int64_t recordStart = 0;  // where the current record began

    char* slot(const Col& c) { return bind.data() + c.layout.offset; }
    void set_ind(const Col& c, SQLLEN v) { std::memcpy(bind.data() + c.layout.indOffset, &v, sizeof v); }
    SQLLEN ind(const Col& c) const {
        SQLLEN v;
        std::memcpy(&v, bind.data() + c.layout.indOffset, sizeof v);
        return v;
    }

    bool read_record();
    void bind_record();
    void bind_field(const Col& c, size_t begin, size_t end);
    void bind_missing(const Col& c);
    // When the read fails, binding is skipped, so the slots still hold the previous record's
    // values after the end of the file.
    bool get_next_record() {
        if (!read_record()) return false;
        bind_record();
        return true;
    }
};

namespace {

// Lays out one column as a table's row is, with the column's width as its text length.
void LayOut(SL_FLAT::Body::Col& c, size_t& row) {
    auto& l = c.layout;
    l.cType = c.cType;
    long width = sl::FixedWidth(c.cType);
    // Character slots get room for the terminator: a column of width 10 takes 11 bytes, or 22 as
    // wide text.
    if (c.cType == SQL_C_CHAR) width = c.width + 1;
    else if (c.cType == SQL_C_WCHAR) width = 2 * (c.width + 1);
    else if (!width) width = c.width;  // kept, never written
    l.width = l.bufLength = width;
    row = sl::PlaceColumn(l, row);
}

}  // namespace

SL_FLAT::SL_FLAT(const SL_SPEC* spec) : SL_ORIGIN(SL_ORIGIN_FLAT), b_(new Body) {
    if (!spec) return;
    const SL_SPEC::Body& from = *spec->body();
    SL_SPEC::Body& to = *b_->spec.body();
    to.fields_fixed = from.fields_fixed;
    to.records_fixed = from.records_fixed;
    to.record_length = from.record_length;
    to.skip = from.skip;
    std::memcpy(to.separators, from.separators, sizeof to.separators);
    to.separators[sizeof to.separators - 1] = 0;
    to.text_qualifier = from.text_qualifier;
    to.merge_separators = from.merge_separators;
    // A table over all 256 byte values lets the scan test each character with one lookup. The cast
    // keeps bytes above 127 from giving a negative index.
    for (const char* s = to.separators; *s; ++s) b_->isSeparator[static_cast<unsigned char>(*s)] = true;

    const unsigned short n = spec->get_numcols();
    std::vector<SL_COLINFOSPEC> entries;
    std::vector<unsigned short> included;
    // Header entries and layout entries are gathered in step, so index k means the same column in
    // both. Column numbers on the reader therefore count included columns only.
    for (unsigned short i = 0; i < n && from.columns; ++i)
        if (from.columns[i].included) included.push_back(i), entries.push_back(from.columns[i]);
    SL_COLINFOHEADER kept(0, static_cast<unsigned short>(included.size()));
    for (unsigned short k = 0; k < included.size(); ++k) *kept.colinfo(k) = *from.header->colinfo(included[k]);
    // kept only borrows the caller's texts; set_columns makes the copy that outlives this
    // constructor.
    b_->spec.set_columns(&kept, entries.data());

    size_t row = 0;
    for (unsigned short k = 0; k < included.size(); ++k) {
        Body::Col c;
        c.cType = normalize_c_type(kept.colinfo(k)->c_type);
        // The unsigned-neutral types are turned into the signed ones, as bind_field converts only
        // types named in its switch.
        if (c.cType == SL_C_LONG) c.cType = SQL_C_SLONG;
        if (c.cType == SL_C_SHORT) c.cType = SQL_C_SSHORT;
        c.start = entries[k].start;
        c.width = entries[k].width;
        LayOut(c, row);
        b_->cols.push_back(c);
    }
    b_->bind.assign(sl::AlignRow(row), 0);
    // Before the first record every column reads as NULL.
    for (const Body::Col& c : b_->cols) b_->set_ind(c, kNull);
    // The extra byte is for the terminator. Fixed records never grow this buffer, while lines may.
    b_->record.resize(to.records_fixed ? to.record_length + 1u : 1024u);
}

SL_FLAT::~SL_FLAT() { delete b_; }

// Only opens and resets the position. The records to be skipped are passed over by all, so call
// all or first before relying on next for data.
int SL_FLAT::open(const char* name, unsigned long) {
    if (!name) return 0;
    b_->count = 0;
    b_->recordStart = 0;
    return b_->in.open(name) ? 1 : 0;
}

int SL_FLAT::close() { return b_->in.close() ? 1 : 0; }

bool SL_FLAT::Body::read_record() {
    if (!in.is_open()) return false;
    // Noted before the read, so after a failed read at the end it is where a further record would
    // begin. In a fixed-length file previous then lands on the last record.
    recordStart = in.tell();
    const SL_SPEC::Body& s = *spec.body();
    bool ok;
    if (s.records_fixed) {
        // A record of no length would never end the file.
        ok = s.record_length > 0 && in.read_exact(record, s.record_length);
        recordLen = s.record_length;
    } else {
        ok = in.read_line(record, recordLen);
    }
    if (!ok) {
        recordLen = 0;
        record[0] = 0;
        return false;
    }
    ++count;
    return true;
}

// Used when the record ends before the column. An empty field between separators is different: it
// is bound as empty text or 0 and is not NULL.
void SL_FLAT::Body::bind_missing(const Col& c) {
    std::memset(slot(c), 0, static_cast<size_t>(c.layout.bufLength));
    set_ind(c, kNull);
}

void SL_FLAT::Body::bind_field(const Col& c, size_t begin, size_t end) {
    char* out = slot(c);
    char* text = record.data() + begin;
    switch (c.cType) {
    case SQL_C_CHAR: {
        // Trailing blanks and tabs go, then one closing qualifier; a longer
        // text is cut at its slot.
        size_t n = end - begin;
        while (n && (text[n - 1] == ' ' || text[n - 1] == '\t')) --n;
        // Blanks are trimmed before the qualifier, so only those outside the quotes go: an opened
        // field left as ab "  with blanks after the quote keeps the blank after ab.
        const char q = spec.body()->text_qualifier;
        if (q && n && text[n - 1] == q) --n;
        n = std::min(n, static_cast<size_t>(c.layout.bufLength) - 1);
        std::memcpy(out, text, n);
        out[n] = 0;
        set_ind(c, static_cast<SQLLEN>(n));
        return;
    }
    case SQL_C_SLONG:
    case SQL_C_ULONG:
    case SQL_C_SSHORT:
    case SQL_C_USHORT:
    case SQL_C_FLOAT:
    case SQL_C_DOUBLE: break;
    default: return;  // no conversion: the slot stays as it was
    }
    // The field's text ends at its end for the parse.
    const char saved = record[end];
    // The byte at end may be the first character of the next fixed field, hence the restore
    // afterwards. With 123456 split into two fields of three, the 4 is blanked out while 123 is
    // parsed. When end is the record's length, it falls on the terminator.
    record[end] = 0;
    switch (c.cType) {
    case SQL_C_SLONG: Store<int32_t>(out, ParseInteger(text, INT32_MIN, INT32_MAX)); break;
    case SQL_C_ULONG: Store<uint32_t>(out, ParseInteger(text, 0, UINT32_MAX)); break;
    case SQL_C_SSHORT: Store<int16_t>(out, ParseInteger(text, INT16_MIN, INT16_MAX)); break;
    case SQL_C_USHORT: Store<uint16_t>(out, ParseInteger(text, 0, UINT16_MAX)); break;
    case SQL_C_FLOAT: {
        const double d = strtod_l(text, nullptr, CLocale());
        // Converting a finite double beyond float's range is undefined in C++, so such values are
        // turned into infinity by sign: 1e39 gives positive infinity.
        const float f = std::isnan(d) || std::fabs(d) <= FLT_MAX ? static_cast<float>(d)
                        : d > 0                                  ? std::numeric_limits<float>::infinity()
                                                                 : -std::numeric_limits<float>::infinity();
        std::memcpy(out, &f, sizeof f);
        break;
    }
    default: {
        const double d = strtod_l(text, nullptr, CLocale());
        std::memcpy(out, &d, sizeof d);
    }
    }
    record[end] = saved;
    set_ind(c, c.layout.bufLength);
}

void SL_FLAT::Body::bind_record() {
    const SL_SPEC::Body& s = *spec.body();
    const char* r = record.data();
    const size_t len = recordLen;
    if (s.fields_fixed) {
        for (const Col& c : cols) {
            if (c.start >= len) {
                bind_missing(c);
                continue;
            }
            // A short record cuts the field: start 10 and width 5 in a record of 12 characters
            // gives the two that are there.
            bind_field(c, c.start, std::min<size_t>(len, size_t{c.start} + c.width));
        }
        return;
    }
    const char q = s.text_qualifier;
    auto nextSeparator = [&](size_t from) {
        while (from < len && !isSeparator[static_cast<unsigned char>(r[from])]) ++from;
        return from;
    };
    size_t pos = 0;
    bool ended = false;
    // One pass over the columns, with pos moving through the record. With merge_separators a run
    // of separators, even at the start of the record, is passed over before the field.
    for (const Col& c : cols) {
        while (!ended && pos < len && s.merge_separators && isSeparator[static_cast<unsigned char>(r[pos])]) ++pos;
        // Once the record is used up, this column and those after it become NULL.
        if (ended || pos >= len) {
            ended = true;
            bind_missing(c);
            continue;
        }
        size_t begin = pos, end;
        if (isSeparator[static_cast<unsigned char>(r[pos])]) {
            end = pos;  // an empty field between two separators
        } else if (q && r[pos] == q) {
            // The field starts after the opening qualifier.
            begin = pos + 1;
            const void* close = std::memchr(r + begin, q, len - begin);
            if (!close) {
                end = len;
                ended = true;  // the open text runs to the end of the record
            } else {
                // The separator is sought from the closing qualifier on, so separators inside the
                // quotes belong to the text. For "a;b";c split at semicolons, begin is 1, the
                // closing quote is at 4 and end is 5; bind_field drops the quote and leaves a;b.
                end = nextSeparator(static_cast<size_t>(static_cast<const char*>(close) - r));
            }
        } else {
            end = nextSeparator(pos);
        }
        // May go one past the record's length after the last field; the test at the top of the
        // loop catches that before r is read.
        pos = end + 1;  // past the separator that ended it
        bind_field(c, begin, end);
    }
}

// Rewinds to just before the first data record without reading it; next must follow. Returns 0 if
// the file holds fewer records than are to be skipped.
int SL_FLAT::all() {
    Body& b = *b_;
    if (!b.in.is_open() || !b.in.seek(0)) return 0;
    b.count = 0;
    b.recordStart = 0;
    // Clears what the last record left, so no old value can be read between the rewind and the
    // next record.
    for (const Body::Col& c : b.cols) b.bind_missing(c);
    while (b.count < b.spec.body()->skip)
        if (!b.read_record()) return 0;
    return 1;
}

int SL_FLAT::first() { return all() && next() ? 1 : 0; }

int SL_FLAT::next() { return b_->get_next_record() ? 1 : 0; }

int SL_FLAT::previous() {
    Body& b = *b_;
    const SL_SPEC::Body& s = *b.spec.body();
    // A count no greater than skip means that no data record has been read since the rewind.
    if (!b.in.is_open() || b.count <= s.skip) return 0;
    // The count stays the number of the record in hand.
    const uint32_t count = b.count;
    int64_t to = b.recordStart;
    if (s.records_fixed) {
        // Before the first data record lie only the records skipped.
        to -= s.record_length;
        if (s.record_length == 0 || to < int64_t{s.skip} * s.record_length) return 0;
        // Set to the number of records before the target, because read_record adds the one it
        // reads. With length 80, skip 1 and the third record in hand at offset 160, to is 80 and
        // count becomes 1, then 2 after the read.
        b.count = static_cast<uint32_t>(to / s.record_length);
    } else {
        tk::ErrorBox(nullptr, "SEARCH BACKWARD NOT IMPLEMENTED YET! %s, line %d", "flat", 408);
        b.count -= 1;
    }
    if (!b.in.seek(to) || !b.get_next_record()) {
        b.count = count;
        return 0;
    }
    return 1;
}

// The pointer is into the bind buffer and the next record overwrites what it shows. A NULL column
// still yields its slot, with a return of 0, so 0 alone does not mean a null pointer.
int SL_FLAT::get(unsigned short col, char** value) {
    if (col >= b_->cols.size()) {
        if (value) *value = nullptr;
        return 0;
    }
    const Body::Col& c = b_->cols[col];
    if (value) *value = b_->slot(c);
    return b_->ind(c) != kNull ? 1 : 0;
}

int SL_FLAT::get(unsigned short col, char* buffer) {
    if (col >= b_->cols.size()) return 0;
    const Body::Col& c = b_->cols[col];
    // Copies the whole slot, not just the text in it, so the buffer must hold get_size(col) bytes.
    if (buffer) std::memcpy(buffer, b_->slot(c), static_cast<size_t>(c.layout.bufLength));
    return b_->ind(c) != kNull ? 1 : 0;
}

unsigned short SL_FLAT::get_size(unsigned short col) const {
    return col < b_->cols.size() ? static_cast<unsigned short>(b_->cols[col].layout.bufLength) : 0;
}

unsigned short SL_FLAT::get_numcols() const { return static_cast<unsigned short>(b_->cols.size()); }

// ---- what a flat file does not offer ------------------------------------------------

int SL_FLAT::create() { return unimp(SL_OP_CREATE), 0; }
// From here on each operation is handed to unimp and then yields 0 or a null pointer through the
// comma operator, so callers see a plain failure.
int SL_FLAT::open(unsigned long) { return unimp(SL_OP_OPEN), 0; }
int SL_FLAT::vfind(short, va_list) { return unimp(SL_OP_VFIND), 0; }
int SL_FLAT::vorder(unsigned short, const unsigned short*) { return unimp(SL_OP_VORDER), 0; }
int SL_FLAT::del() { return unimp(SL_OP_DEL), 0; }
int SL_FLAT::insert(uint32_t) { return unimp(SL_OP_INSERT), 0; }
int SL_FLAT::change(uint32_t) { return unimp(SL_OP_CHANGE), 0; }
int SL_FLAT::update() { return unimp(SL_OP_UPDATE), 0; }
int SL_FLAT::last() { return unimp(SL_OP_LAST), 0; }
int SL_FLAT::lock() { return unimp(SL_OP_LOCK), 0; }
int SL_FLAT::unlock() { return unimp(SL_OP_UNLOCK), 0; }
int SL_FLAT::get(unsigned short, short, void*) { return unimp(SL_OP_GET), 0; }
int SL_FLAT::set(unsigned short, const void*) { return unimp(SL_OP_SET), 0; }
int SL_FLAT::set(unsigned short, short, const void*) { return unimp(SL_OP_SET), 0; }
int SL_FLAT::set_null(unsigned short) { return unimp(SL_OP_SET_NULL), 0; }
int SL_FLAT::set_rowsetsize(uint32_t) { return unimp(SL_OP_SET_ROWSETSIZE), 0; }
unsigned short SL_FLAT::get_rowstatus() { return unimp(SL_OP_GET_ROWSTATUS), 0; }
int SL_FLAT::set_currentrow(unsigned short) { return unimp(SL_OP_SET_CURRENTROW), 0; }
uint32_t SL_FLAT::get_bindlength() { return unimp(SL_OP_GET_BINDLENGTH), 0; }
unsigned short SL_FLAT::get_numfields() { return unimp(SL_OP_GET_NUMFIELDS), 0; }
const SL_INDEXPAIR* SL_FLAT::get_colfromfield(unsigned short) { return unimp(SL_OP_GET_COLFROMFIELD), nullptr; }
const char* SL_FLAT::get_colname(unsigned short) { return unimp(SL_OP_GET_COLNAME), nullptr; }
const char* SL_FLAT::get_uicolname(unsigned short) { return unimp(SL_OP_GET_UICOLNAME), nullptr; }
short SL_FLAT::get_coltype(unsigned short) { return unimp(SL_OP_GET_COLTYPE), 0; }
unsigned short SL_FLAT::get_maxcolname() { return unimp(SL_OP_GET_MAXCOLNAME), 0; }
int SL_FLAT::can_get() { return unimp(SL_OP_CAN_GET), 0; }
// The 0 is the failure value here, not the index of a column that was found.
unsigned short SL_FLAT::get_colindex(const char*) { return unimp(SL_OP_GET_COLINDEX), 0; }
int SL_FLAT::vwfind(const char*, va_list) { return unimp(SL_OP_VWFIND), 0; }
int SL_FLAT::is_null(unsigned short) { return unimp(SL_OP_IS_NULL), 0; }
