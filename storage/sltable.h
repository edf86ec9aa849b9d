#pragma once
// Table definitions and table rows: a table is resolved once against the
// database (a probe select that returns no rows, or on PostgreSQL its first
// select, see SL_OPEN_BYSELECT), laid out in a row buffer, and read and
// written by column index or name with values converted between C types and
// Variants. Writes are statements built from the definition with
// bound values (INSERT, UPDATE of the changed columns, DELETE by the keys read).
#include <cstdarg>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>

#include "storage/sulkan3.h"

enum : uint16_t { SL_FIELD = 1, SL_KEY = 2, SL_GROUP = 4, SL_ARRAY = 8 };

struct SL_COLINFO {
    uint16_t kind;
    int16_t c_type;
    uint16_t long_length;  // buffer length of a long text column
    int16_t size_code;     // -1/-3 driver size (-3 also null-terminated), -2 fixed size, else width
    int16_t column_size;   // for create
    int16_t digits;        // for create
    int16_t sql_type;      // for create
    const char* name;      // a group's name holds one "%d"
    const char* description;
    const char* display_name;
    uint16_t repeat;
};

class SL_COLINFOHEADER {
public:
    SL_COLINFOHEADER(unsigned short reserved, unsigned short count);
    // With a module (tk_module_of), the three texts of every record are
    // string-resource ids of that module, given as (const char*)(uintptr_t)id.
    SL_COLINFOHEADER(unsigned short reserved, unsigned short count, void* module);
    ~SL_COLINFOHEADER();
    SL_COLINFOHEADER(const SL_COLINFOHEADER&) = delete;
    SL_COLINFOHEADER& operator=(const SL_COLINFOHEADER&) = delete;
    SL_COLINFO* colinfo(unsigned short i);
    unsigned short get_count() const { return count_; }
    void* get_module() const { return module_; }
    // A header of n records that owns its texts in one pool (loaded from the
    // module when there is one); records past the count stay zero. The caller
    // deletes it. A header whose texts are in its own pool already shares
    // them: the copy must not outlive it.
    SL_COLINFOHEADER* get_local_copy(unsigned short n) const;
    // The header in its file format (little-endian, texts in one pool) on a
    // file descriptor; read replaces the content and owns the texts it read.
    int write(int file);
    int read(int file);

private:
    unsigned short count_;
    std::unique_ptr<SL_COLINFO[]> records_;
    std::unique_ptr<char[]> pool_;
    void* module_ = nullptr;
};

class SL_TABLECACHE;
struct tagDATE_STRUCT;
struct tagTIME_STRUCT;
struct tagTIMESTAMP_STRUCT;

// SL_DEF_KEEPPROBE (queries only): the first open of the table that resolved
// the definition reads the probe's result instead of running the query again.
enum : uint32_t { SL_DEF_BLOCK = 2, SL_DEF_QUERY = 4, SL_DEF_NOBLOCK = 8, SL_DEF_KEEPPROBE = 0x20 };

// A field of the definition: its column and the element within an array.
struct SL_INDEXPAIR {
    uint16_t column;
    uint16_t sub;
};

struct SL_TABLEDEF {
    explicit SL_TABLEDEF(unsigned short number) : table_number(number) {}
    unsigned short table_number;
    uint32_t flags = 0;
    SL_TABLECACHE* cache = nullptr;
    SL_CONNECT* connect = nullptr;
    SL_COLINFOHEADER* header = nullptr;
    const char* name = nullptr;
};

class SL_TABLECACHE {
public:
    SL_TABLECACHE();
    ~SL_TABLECACHE();
    SL_TABLECACHE(const SL_TABLECACHE&) = delete;
    SL_TABLECACHE& operator=(const SL_TABLECACHE&) = delete;
    void reset();
    int set_connect(SL_CONNECT* connect);
    int is_dirty();
    // How many times this cache was resolved against the database, by a probe
    // or for its first select (tests watch that tables share one).
    int get_resolutions() const;
    // One record at the descriptor's position. A definition without a row
    // layout, a query, or one the format cannot hold is stored unresolved and
    // resolved again after reading. read refuses a damaged record (0, the
    // cache reset) and skips a record of another format (1, left dirty).
    int write(int file);
    int read(int file, SL_CONNECT* connect);
    // The cache alone in a file, replaced through a temporary file and rename.
    int write_file(const char* path);
    int read_file(const char* path, SL_CONNECT* connect);

    struct Resolved;
    Resolved* resolved() { return r_.get(); }
    Resolved* ensure();
    int resolutions_ = 0;

private:
    std::unique_ptr<Resolved> r_;
};

// What tables and flat files share: their class, and the report of an
// operation a class does not implement.
enum : int32_t { SL_ORIGIN_TABLE = 0, SL_ORIGIN_FLAT = 1 };
// Operations, as unimp names them.
enum : unsigned short {
    SL_OP_CREATE = 26, SL_OP_OPEN = 29, SL_OP_CLOSE = 30, SL_OP_VFIND = 31, SL_OP_VORDER = 32, SL_OP_DEL = 33,
    SL_OP_INSERT = 34, SL_OP_CHANGE = 35, SL_OP_UPDATE = 36, SL_OP_ALL = 37, SL_OP_NEXT = 38, SL_OP_PREVIOUS = 39,
    SL_OP_FIRST = 40, SL_OP_LAST = 41, SL_OP_LOCK = 42, SL_OP_UNLOCK = 43, SL_OP_GET = 44, SL_OP_SET = 45,
    SL_OP_SET_NULL = 46, SL_OP_SET_ROWSETSIZE = 47, SL_OP_GET_ROWSTATUS = 48, SL_OP_SET_CURRENTROW = 49,
    SL_OP_GET_BINDLENGTH = 50, SL_OP_GET_SIZE = 51, SL_OP_GET_NUMCOLS = 52, SL_OP_GET_NUMFIELDS = 53,
    SL_OP_GET_COLFROMFIELD = 54, SL_OP_GET_COLNAME = 55, SL_OP_GET_UICOLNAME = 56, SL_OP_GET_COLTYPE = 57,
    SL_OP_GET_MAXCOLNAME = 58, SL_OP_CAN_GET = 59, SL_OP_GET_COLINDEX = 62, SL_OP_COPY_ROW = 63, SL_OP_VWFIND = 64,
    SL_OP_IS_NULL = 65, SL_OP_GET_EDITMODE = 66, SL_OP_GET_QUALNAME = 68, SL_OP_GET_TABNAME = 69,
};

class SL_ORIGIN {
public:
    explicit SL_ORIGIN(int32_t classId = SL_ORIGIN_TABLE) : ORIGINCLASSID(classId) {}
    // Shows "Virtual function '<operation>' undefined for derived class '<class>'."
    void unimp(unsigned short operation) const;
    int32_t ORIGINCLASSID;
};

// A value bound to one '?' of a condition, in its own C type: SL_C_SLONG,
// SL_C_SSHORT, SL_C_DOUBLE, SL_C_CHAR (zero-ended), SL_C_TYPE_DATE or
// SL_C_TYPE_TIMESTAMP. The table keeps a copy while the select lives.
struct SL_PARAM {
    short c_type;
    const void* value;
};

enum SL_ORIGINEDITMODE { SL_EDIT_NONE = 0, SL_EDIT_INSERT = 1, SL_EDIT_CHANGE = 2 };
// SL_OPEN_BYSELECT: on PostgreSQL a table not yet described in the call is
// laid out by its first select, not by a probe at open; a table missing then
// fails that select (reported) instead of the open. Not for a caller that
// takes a failed open for a missing table.
enum : uint32_t {
    SL_OPEN_OWNTEXT = 0x1000,
    SL_OPEN_BYSELECT = 0x20000000,
    SL_OPEN_ONDEMAND = 0x40000000,
    SL_EDIT_BULK = 0x200
};
constexpr unsigned short SL_NOCOLUMN = 0xffff;

class SL_TABLE : public SL_ORIGIN {
public:
    SL_TABLE();
    explicit SL_TABLE(SL_TABLEDEF* def);
    ~SL_TABLE();
    SL_TABLE(const SL_TABLE&) = delete;
    SL_TABLE& operator=(const SL_TABLE&) = delete;

    void initialize(SL_TABLEDEF* def);
    int create();
    int open(uint32_t flags, const char* text = nullptr);
    // Runs each time the open table's row is laid out: at open, or, where the
    // layout waits for the table's first select (PostgreSQL), when that select
    // has described it. Pointers into the row (get(i, &pointer)) are taken
    // there. Kept across initialize.
    void set_layout_hook(std::function<void()> hook);
    int close();
    int close_statements();
    int set_rowsetsize(uint32_t rows);
    int all();
    // first = -1: one value per key column; first >= 0: that column's value, then
    // (column, value) pairs ended by SL_NOCOLUMN; -2: the empty select.
    // Integer columns take int, texts char*, dates a pointer to the structure.
    int vfind(short first, va_list values);
    int find(int first, ...);
    int vwfind(const char* format, va_list args);
    int wfind(const char* format, ...);
    // The rows that meet a condition whose '?' markers take the values, bound
    // in order; the text is used as it stands, never formatted.
    int wfind_bound(const char* condition, unsigned short count, const SL_PARAM* values);
    int vorder(unsigned short count, const unsigned short* columns);
    // A forward-only cursor starts over for first and reads to the end for
    // last; previous leaves its rowset only on a scrollable cursor
    // (SL_STMT_SCROLLABLE), else it fails with a message.
    int first();
    int next();
    int previous();
    int last();
    int can_get() const;
    // An array column moves whole: as raw bytes (-1) or as a Variant array
    // (-9999) from index 0; other types are refused. A long text
    // (SQL_LONGVARCHAR) is read whole, past its buffer length; its pointer is
    // valid until the row changes.
    int get(unsigned short i, short type, void* buffer);
    int get(const std::string& name, short type, void* buffer);
    // Raw copy of the column's buffer.
    int get(unsigned short i, void* buffer) { return get(i, -1, buffer); }
    // The column's value area in the work row, no copy. A column the caller
    // did not describe is refused (error 8) unless it is a text; a typed view
    // must be the column's own C type.
    int get(unsigned short i, short type, char** pointer);
    int get(unsigned short i, char** pointer) { return get(i, short(-1), pointer); }
    int get(const std::string& name, short type, char** pointer);
    int get(unsigned short i, uint16_t** pointer);
    int get(unsigned short i, uint32_t** pointer);
    int get(unsigned short i, int16_t** pointer);
    int get(unsigned short i, int32_t** pointer);
    int get(unsigned short i, float** pointer);
    int get(unsigned short i, tagDATE_STRUCT** pointer);
    int get(unsigned short i, tagTIME_STRUCT** pointer);
    int get(unsigned short i, tagTIMESTAMP_STRUCT** pointer);
    int get_pointer(unsigned short i, char** pointer);
    int set(unsigned short i, short type, const void* value);
    // Raw copy in the column's own type; a null value only marks the column.
    int set(unsigned short i, const void* value) { return set(i, short(-1), value); }
    // The source's current value of its column; NULL stays NULL.
    int set(unsigned short i, SL_TABLE* source, unsigned short sourceColumn);
    int set(const std::string& name, short type, const void* value);
    int set_null(unsigned short i);
    int set_null(const std::string& name);
    // ODBC status of the current row of the rowset; 0 without a select.
    unsigned short get_rowstatus();
    // Makes a row of the rowset current without fetching or copying; 0 past the rowset.
    int set_currentrow(unsigned short row);
    int is_null(unsigned short i);
    unsigned short get_colindex(const char* name);
    int insert(uint32_t code);
    int change(uint32_t code);
    int update();
    int del();
    int flush_bulk_insert();
    SL_ORIGINEDITMODE get_editmode() const;
    int copy_row(SL_TABLE* source);
    int lock() { return 1; }
    int unlock() { return 1; }

    unsigned short get_numcols() const;
    // Fields: columns, with every element of an array counted.
    unsigned short get_numfields() const;
    const SL_INDEXPAIR* get_colfromfield(unsigned short field);
    const char* get_colname(unsigned short i) const;
    const char* get_uicolname(unsigned short i) const;
    short get_coltype(unsigned short i) const;
    // "table.column" and the table of a column as the driver reported them;
    // null when it did not (or the definition was read from a cache file).
    const char* get_qualname(unsigned short i) const;
    const char* get_tabname(unsigned short i) const;
    unsigned short get_maxcolname() const;
    unsigned short get_size(unsigned short i) const;
    uint32_t get_bindlength() const;
    unsigned short get_keycount() const;
    // The connection the table reads through (its environment reports for it).
    SL_CONNECT* get_connect() const;

    struct State;

private:
    // Closes the table and lets go of its state (and a cache of its own).
    void release();
    std::unique_ptr<State> s_;
};
