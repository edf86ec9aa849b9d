// A table's current row in a toolkit grid: cell texts formatted from the row,
// edits scanned back into it, and the row written when the program leaves it.
#include <climits>
#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <string>

#include "appkit/al.h"
#include "storage/sldtable.h"

// Declared in the library's internal header, which brings ODBC's own HWND.
namespace sl {
void LogInformation(SL_ENVIRON* env, SL_LOGTYPE kind, SL_ERROR code, const char* text);
}

namespace {

// ODBC's date, time and timestamp structures, as the table's value areas hold them.
struct DATE_STRUCT {
    int16_t year;
    uint16_t month, day;
};
struct TIME_STRUCT {
    uint16_t hour, minute, second;
};
struct TIMESTAMP_STRUCT {
    int16_t year;
    uint16_t month, day, hour, minute, second;
    uint32_t fraction;
};
static_assert(sizeof(DATE_STRUCT) == 6 && sizeof(TIME_STRUCT) == 6 && sizeof(TIMESTAMP_STRUCT) == 16);

constexpr int32_t kCellChars = 30;
constexpr uint32_t kGridStyle = 0xC000;
// An edit code whose low byte keeps the row buffer and the changed marks:
// after a failed write it puts the table back into the edit it left.
constexpr uint32_t kKeepRow = 3;

intptr_t Cell(HWND grid, al_table_notify* n);

}  // namespace

struct SL_DTABLE::State {
    SL_TABLE* table = nullptr;
    HWND parent = nullptr;
    HWND grid = nullptr;
    unsigned short fields = 0;
    char text[kCellChars + 1] = {};
    int pending = 0;
    SL_ORIGINEDITMODE pendingMode = SL_EDIT_NONE;

    const char* Keep(const std::string& s) {
        std::snprintf(text, sizeof text, "%s", s.c_str());
        return text;
    }
    void Log(const char* message) {
        SL_CONNECT* c = table ? table->get_connect() : nullptr;
        if (c && c->get_environ()) sl::LogInformation(c->get_environ(), SL_LOG_WARNING, SL_ERR_GENERAL, message);
    }
};

SL_DTABLE::SL_DTABLE(HWND parent, SL_TABLE* table, const SL_DTABLECREATE* create) : s_(std::make_unique<State>()) {
    s_->table = table;
    s_->parent = parent;
    s_->fields = table ? table->get_numfields() : 0;
    do_everything(create);
}

SL_DTABLE::~SL_DTABLE() {
    // The grid's last notification (code 9) writes a pending edit.
    if (s_->grid && wl_is_window(s_->grid)) wl_close_window(s_->grid);
    s_->grid = nullptr;
}

void SL_DTABLE::do_everything(const SL_DTABLECREATE* create) {
    SL_DTABLECREATE d{};
    if (create) {
        d = *create;
    } else {
        d.window_style = WS_POPUP | WS_VISIBLE | WS_CAPTION | WS_SYSMENU | WS_THICKFRAME;
        d.left = 60, d.top = 50, d.width = 200, d.height = 200;
        d.place_flags = 17;
    }
    al_table_desc r{};
    r.version = 1;
    r.owner = s_->parent;
    r.title = d.title ? d.title : "";
    r.window_style = d.window_style;
    r.style = d.grid_style | kGridStyle;
    r.wl_flags = d.window_kind;
    r.drows = 1, r.dcols = 1, r.rows = 1;
    r.cols = s_->fields;
    r.char_width = kCellChars;
    r.header_lines = 1;
    r.row_label_chars = 0;
    r.nid_base = d.value16;
    r.x = d.left, r.y = d.top, r.width = d.width, r.height = d.height;
    r.place_flags = d.place_flags;
    r.callback = Cell;
    r.wparam = reinterpret_cast<intptr_t>(this);
    r.lparam = reinterpret_cast<intptr_t>(s_.get());
    s_->grid = al_table_create(&r);
    if (s_->grid && s_->table && !s_->table->can_get()) empty_table(0);
}

void SL_DTABLE::empty_table(int available) {
    if (!s_->grid || !s_->fields) return;
    al_table_range range{0, 0, s_->fields - 1, 0};
    wl_send_message(s_->grid, AL_TM_SET_READONLY, available ? 1 : 0, reinterpret_cast<LPARAM>(&range));
}

namespace {

void Redraw(HWND grid) {
    if (grid) wl_send_message(grid, AL_TM_RELOAD, 0, 0);
}

// Writes a pending edit. A failed write leaves the edit pending and the table
// in its edit mode again, so that nothing typed is lost.
int WriteRow(SL_DTABLE::State& s) {
    if (!s.pending) return 1;
    if (s.table->update()) {
        s.pending = 0;
        s.pendingMode = SL_EDIT_NONE;
        return 1;
    }
    if (s.pendingMode == SL_EDIT_INSERT) s.table->insert(kKeepRow);
    else s.table->change(kKeepRow);
    return 0;
}

}  // namespace

int SL_DTABLE::update_changes() { return WriteRow(*s_); }

namespace {

// A move after the pending row is written; a step past either end steps
// back, so the table stays on its row and the grid as it was.
int Move(SL_DTABLE::State& s, int (SL_TABLE::*move)(), int (SL_TABLE::*back)()) {
    if (!s.table || !WriteRow(s)) return 0;
    if (!(s.table->*move)()) {
        if (back) (s.table->*back)();
        return 0;
    }
    Redraw(s.grid);
    return 1;
}

}  // namespace

int SL_DTABLE::next() { return Move(*s_, &SL_TABLE::next, &SL_TABLE::previous); }

int SL_DTABLE::previous() { return Move(*s_, &SL_TABLE::previous, &SL_TABLE::next); }

int SL_DTABLE::first() { return Move(*s_, &SL_TABLE::first, nullptr); }

int SL_DTABLE::last() { return Move(*s_, &SL_TABLE::last, nullptr); }

int SL_DTABLE::insert() {
    if (!s_->table || !update_changes()) return 0;
    if (!s_->table->can_get()) empty_table(1);
    if (!s_->table->insert(0)) {
        if (!s_->table->can_get()) empty_table(0);
        return 0;
    }
    Redraw(s_->grid);
    s_->pending = 1;
    s_->pendingMode = SL_EDIT_INSERT;
    return 1;
}

int SL_DTABLE::del() {
    if (!s_->table) return 0;
    s_->pending = 0;
    s_->pendingMode = SL_EDIT_NONE;
    SL_TABLE& t = *s_->table;
    if (!t.del()) return 0;
    // The cursor still holds the deleted row: past the end, the step back
    // lands on it, and the row before it is one step further.
    if (!t.next()) {
        t.previous();
        if (!t.previous()) empty_table(0);
    }
    Redraw(s_->grid);
    return 1;
}

int SL_DTABLE::sync() {
    if (!s_->table) return 0;
    empty_table(s_->table->can_get() ? 1 : 0);
    Redraw(s_->grid);
    return 1;
}

HWND SL_DTABLE::get_hwnd() const { return s_->grid; }

SL_TABLE* SL_DTABLE::get_sltable() const { return s_->table; }

namespace {

bool LeapYear(unsigned y) { return (y % 4 == 0 && y % 100 != 0) || y % 400 == 0; }

// A typed date must be one the database can hold: an impossible day is
// refused as it is typed rather than when the row is written.
bool ValidDate(unsigned y, unsigned m, unsigned d) {
    static const unsigned days[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    if (y < 1 || y > 9999 || m < 1 || m > 12 || d < 1) return false;
    return d <= days[m - 1] + (m == 2 && LeapYear(y) ? 1 : 0);
}

bool ValidTime(unsigned h, unsigned m, unsigned s) { return h < 24 && m < 60 && s < 60; }

std::string Printf(const char* format, ...) __attribute__((format(printf, 1, 2)));
std::string Printf(const char* format, ...) {
    char buf[64];
    va_list a;
    va_start(a, format);
    std::vsnprintf(buf, sizeof buf, format, a);
    va_end(a);
    return buf;
}

std::string DateText(const DATE_STRUCT& v) {
    return Printf("%04u-%02u-%02u", unsigned(v.year), unsigned(v.month), unsigned(v.day));
}
std::string TimeText(const TIME_STRUCT& v) { return Printf("%02d:%02d:%02d", v.hour, v.minute, v.second); }
std::string StampText(const TIMESTAMP_STRUCT& v) {
    return Printf("%04d-%02d-%02d %02d:%02d:%02d", v.year, v.month, v.day, v.hour, v.minute, v.second);
}

// The heading: the display name with a "%d" numbering the element from 1.
// Only that conversion is honoured; a name is never used as a format.
std::string Heading(const char* name, unsigned element) {
    std::string out;
    bool numbered = false;
    for (const char* p = name ? name : ""; *p; ++p) {
        if (p[0] == '%' && p[1] == '%') {
            out += '%';
            ++p;
        } else if (p[0] == '%' && p[1] == 'd' && !numbered) {
            out += std::to_string(element);
            numbered = true;
            ++p;
        } else {
            out += *p;
        }
    }
    if (out.size() > static_cast<size_t>(kCellChars)) out.resize(kCellChars);
    return out;
}

// The text of a numeric value of the field's type at its element; empty
// when NULL or not served (an undescribed column is reported by the table).
template <class T>
std::string NumberText(SL_TABLE& t, unsigned short col, unsigned short sub, const char* format, int32_t& align) {
    T* p = nullptr;
    align = 2;
    if (!t.get(col, &p) || !p) return {};
    return Printf(format, p[sub]);
}

std::string CellText(SL_DTABLE::State& s, unsigned short col, unsigned short sub, short type, int32_t& align) {
    SL_TABLE& t = *s.table;
    switch (type) {
    case SL_C_CHAR: {
        char* p = nullptr;
        return t.get(col, SL_C_CHAR, &p) && p ? std::string(p) : std::string();
    }
    case SL_C_FLOAT: {
        float* p = nullptr;
        align = 2;
        return t.get(col, &p) && p ? Printf("%.2f", double(p[sub])) : std::string();
    }
    case SL_C_SLONG: return NumberText<int32_t>(t, col, sub, "%d", align);
    case SL_C_ULONG: return NumberText<uint32_t>(t, col, sub, "%u", align);
    case SL_C_SSHORT: {
        int16_t* p = nullptr;
        align = 2;
        return t.get(col, &p) && p ? Printf("%d", int(p[sub])) : std::string();
    }
    case SL_C_USHORT: {
        uint16_t* p = nullptr;
        align = 2;
        return t.get(col, &p) && p ? Printf("%u", unsigned(p[sub])) : std::string();
    }
    case SL_C_TYPE_DATE: {
        tagDATE_STRUCT* p = nullptr;
        return t.get(col, &p) && p ? DateText(*reinterpret_cast<const DATE_STRUCT*>(p)) : std::string();
    }
    case SL_C_TYPE_TIME: {
        tagTIME_STRUCT* p = nullptr;
        return t.get(col, &p) && p ? TimeText(*reinterpret_cast<const TIME_STRUCT*>(p)) : std::string();
    }
    case SL_C_TYPE_TIMESTAMP: {
        tagTIMESTAMP_STRUCT* p = nullptr;
        return t.get(col, &p) && p ? StampText(*reinterpret_cast<const TIMESTAMP_STRUCT*>(p)) : std::string();
    }
    default: {
        // No text; the request still reaches the table, which reports a
        // column the caller did not describe.
        char* p = nullptr;
        t.get(col, type, &p);
        return {};
    }
    }
}

// Starts the change of the row at the first accepted edit.
bool StartEdit(SL_DTABLE::State& s) {
    if (s.pending) return true;
    if (!s.table->change(2)) return false;
    s.pending = 1;
    s.pendingMode = SL_EDIT_CHANGE;
    return true;
}

// One number of the field's type scanned whole into its element.
template <class T, class Wide>
const char* EditNumber(SL_DTABLE::State& s, unsigned short col, unsigned short sub, const char* text,
                       const char* scan, Wide low, Wide high, const char* format) {
    Wide v{};
    if (std::sscanf(text, scan, &v) != 1 || v < low || v > high) return nullptr;
    T* p = nullptr;
    s.table->get(col, &p);
    if (!p || !StartEdit(s)) return nullptr;
    p[sub] = static_cast<T>(v);
    if (!s.table->set(col, static_cast<const void*>(nullptr))) return nullptr;
    return s.Keep(Printf(format, p[sub]));
}

const char* EditCell(SL_DTABLE::State& s, unsigned short col, unsigned short sub, short type, const char* text) {
    SL_TABLE& t = *s.table;
    switch (type) {
    case SL_C_CHAR: {
        if (!StartEdit(s) || !t.set(col, SL_C_CHAR, text)) return nullptr;
        char* p = nullptr;
        t.get(col, SL_C_CHAR, &p);
        return s.Keep(p ? p : text);
    }
    case SL_C_FLOAT: {
        float v = 0;
        if (std::sscanf(text, "%f", &v) != 1) return nullptr;
        float* p = nullptr;
        t.get(col, &p);
        if (!p || !StartEdit(s)) return nullptr;
        p[sub] = v;
        if (!t.set(col, static_cast<const void*>(nullptr))) return nullptr;
        return s.Keep(Printf("%.2f", double(p[sub])));
    }
    case SL_C_SLONG:
        return EditNumber<int32_t, long>(s, col, sub, text, "%ld", INT32_MIN, INT32_MAX, "%d");
    case SL_C_ULONG:
        return EditNumber<uint32_t, unsigned long>(s, col, sub, text, "%lu", 0ul, UINT32_MAX, "%u");
    case SL_C_SSHORT: return EditNumber<int16_t, int>(s, col, sub, text, "%d", INT16_MIN, INT16_MAX, "%d");
    case SL_C_USHORT: return EditNumber<uint16_t, unsigned>(s, col, sub, text, "%u", 0u, UINT16_MAX, "%u");
    case SL_C_TYPE_DATE: {
        unsigned y, m, d;
        if (std::sscanf(text, "%u-%u-%u", &y, &m, &d) != 3 || !ValidDate(y, m, d) || !StartEdit(s)) return nullptr;
        DATE_STRUCT v{static_cast<int16_t>(y), static_cast<uint16_t>(m), static_cast<uint16_t>(d)};
        return t.set(col, SL_C_TYPE_DATE, &v) ? s.Keep(DateText(v)) : nullptr;
    }
    case SL_C_TYPE_TIME: {
        unsigned h, m, sec;
        if (std::sscanf(text, "%u:%u:%u", &h, &m, &sec) != 3 || !ValidTime(h, m, sec) || !StartEdit(s))
            return nullptr;
        TIME_STRUCT v{static_cast<uint16_t>(h), static_cast<uint16_t>(m), static_cast<uint16_t>(sec)};
        return t.set(col, SL_C_TYPE_TIME, &v) ? s.Keep(TimeText(v)) : nullptr;
    }
    case SL_C_TYPE_TIMESTAMP: {
        unsigned y, mo, d, h, mi, sec;
        if (std::sscanf(text, "%u-%u-%u %u:%u:%u", &y, &mo, &d, &h, &mi, &sec) != 6 || !ValidDate(y, mo, d) ||
            !ValidTime(h, mi, sec) || !StartEdit(s))
            return nullptr;
        TIMESTAMP_STRUCT v{static_cast<int16_t>(y),  static_cast<uint16_t>(mo),
                           static_cast<uint16_t>(d), static_cast<uint16_t>(h),
                           static_cast<uint16_t>(mi), static_cast<uint16_t>(sec), 0};
        return t.set(col, SL_C_TYPE_TIMESTAMP, &v) ? s.Keep(StampText(v)) : nullptr;
    }
    default: return nullptr;
    }
}

intptr_t Cell(HWND, al_table_notify* n) {
    auto* s = reinterpret_cast<SL_DTABLE::State*>(n->lparam);
    if (!s || !s->table) return 0;
    SL_TABLE& t = *s->table;
    auto text = [](const char* p) { return reinterpret_cast<intptr_t>(p); };
    if (n->code == 9) {
        s->grid = nullptr;
        if (!WriteRow(*s)) {
            s->Log("The grid closed with a changed row that could not be written; the change is discarded.");
            s->pending = 0;
            s->pendingMode = SL_EDIT_NONE;
        }
        return 0;
    }
    if (n->code != 0 && n->code != 2 && n->code != 4) return 0;
    if (n->col < 0 || n->col >= s->fields) return 0;
    const SL_INDEXPAIR* at = t.get_colfromfield(static_cast<unsigned short>(n->col));
    if (!at) return 0;
    if (n->code == 4) return text(s->Keep(Heading(t.get_uicolname(at->column), at->sub + 1u)));
    const short type = normalize_c_type(t.get_coltype(at->column));
    const unsigned short sub = type == SL_C_CHAR || type == SL_C_TYPE_DATE ? 0 : at->sub;
    if (n->code == 0) {
        // An empty text, not none: the grid keeps the text it has for none.
        if (!t.can_get() && !s->pending) return text(s->Keep(""));
        int32_t align = n->align;
        std::string shown = CellText(*s, at->column, sub, type, align);
        n->align = align;
        return text(s->Keep(shown));
    }
    return text(EditCell(*s, at->column, sub, type, n->text ? n->text : ""));
}

}  // namespace
