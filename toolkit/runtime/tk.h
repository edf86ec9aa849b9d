#pragma once
// The toolkit runtime (libmarlix3.so): plain functions with C linkage, exported
// by name; tk_ordinal() answers the same functions by their ordinal numbers.
//
// Narrow texts are UTF-8, wide texts UTF-16 (char16_t). In formats, 'l', 'D',
// 'U' and 'O' take 32-bit values (int32_t), not C longs; C++ callers should go
// through the checked wrappers in toolkit/runtime/TkFormat.h.
#include <cstdarg>
#include <cstdint>

#define TK_API extern "C" __attribute__((visibility("default")))

// ---- messages and library list ----------------------------------------------

struct TK_MESSAGE_CALLBACK {
    int32_t kind;  // 1: the record carries a callback
    int32_t (*callback)(void* owner, const char* text, const char* caption, int32_t style);
};

// A module is the load address of a shared object or the program (tk_module_of).
typedef void* TK_MODULE;

// Compiled-in resources of a module: LIBVERSIONS texts and CONTROL lists
// (type 10), string tables (type 6) and dialog templates (type 5, whose data
// points to a WL_DIALOG_TEMPLATE of toolkit/window/wl.h).
struct TK_RESOURCE {
    int32_t type;        // 5 dialog template, 6 string, 10 raw data
    uint32_t id;         // string id (type 6); types 5 and 10: the integer id when name is null
    const char* name;    // resource name (types 5 and 10), else null
    const char* data;
    int32_t size;        // bytes of data; -1: a NUL-terminated text
};
enum { TK_RT_DIALOG = 5, TK_RT_STRING = 6, TK_RT_RCDATA = 10 };

TK_API TK_MODULE tk_module_of(const void* address);
TK_API int32_t tk_add_module_resources(TK_MODULE module, const TK_RESOURCE* table, int32_t count);
// Forgets every resource added for the module; a library calls it when it is
// unloaded, since the entries point into its pages. 1 when there were any.
TK_API int32_t tk_remove_module_resources(TK_MODULE module);
TK_API int32_t tk_load_string(TK_MODULE module, uint32_t id, char* buffer, int32_t size);

TK_API int32_t tk_message_value(void* owner, const char* caption, const char* format, ...);
TK_API int32_t tk_debug_file(const char* format, ...);
TK_API int32_t tk_error_box(void* owner, const char* format, ...);
TK_API int32_t tk_message_box(void* owner, const char* caption, const char* format, ...);
TK_API int32_t tk_error_box_res(void* owner, TK_MODULE module, uint32_t id, ...);
TK_API int32_t tk_message_box_res(void* owner, TK_MODULE module, const char* caption, uint32_t id, ...);
TK_API int32_t tk_message_box_res_style(void* owner, TK_MODULE module, int32_t style, const char* caption,
                                        const char* format, ...);
TK_API int32_t tk_message_box_style(void* owner, int32_t style, const char* caption, const char* format, ...);
TK_API void tk_set_message_routing(int32_t flags, const TK_MESSAGE_CALLBACK* record);
TK_API int32_t tk_get_message_routing(void);
TK_API void tk_assert(int32_t condition, const char* format, ...);
TK_API void* tk_check_alloc(void* p);
TK_API void* tk_check_pointer(void* p);
TK_API int32_t tk_register_library(TK_MODULE module);
// Takes the module's entry out of the library list (at its unload); 1 when it had one.
TK_API int32_t tk_unregister_library(TK_MODULE module);
TK_API int32_t tk_add_library_version(const char* name, const char* version);
TK_API int32_t tk_get_library_versions(char* buffer);
// name: a text, or an integer id below 0x10000.
TK_API void* tk_load_resource(TK_MODULE module, const char* name, int32_t type);
TK_API void* tk_lock_resource(void* resource);
TK_API int32_t tk_unlock_resource(void* resource);
TK_API int32_t tk_free_resource(void* resource);
TK_API const char* tk_unpack_string(char* dest, int32_t n, const char* source);
TK_API const char* tk_unpack_bytes(void* dest, int32_t n, const char* source);
TK_API uint16_t tk_trace_alloc(int32_t kind, uint16_t oldHandle, uint16_t newHandle, const char* file,
                               int32_t line, int32_t enabled);
TK_API uint32_t tk_trace_global_alloc(int32_t kind, uint32_t oldHandle, uint32_t newHandle, const char* file,
                                      int32_t line, int32_t enabled);
TK_API const char* tk_module_dir(TK_MODULE module);
TK_API const char* tk_instance_dir(TK_MODULE module);
TK_API void wl_use_font_metrics(int32_t ignored);
TK_API void wl_use_create_notice(int32_t ignored);
TK_API int32_t wl_get_switches(int32_t* first, int32_t* second);
TK_API int32_t tk_init_module(int32_t ignored);
TK_API void tk_reserved_90(int32_t ignored);
TK_API void tk_reserved_91(int32_t ignored);
TK_API void wl_reserved_455(int32_t ignored);
TK_API void wl_reserved_456(int32_t ignored);
TK_API TK_MODULE tk_library_module(void);
// The function of an exported ordinal, or null.
TK_API void* tk_ordinal(int32_t ordinal);

// ---- formatter and scanner ---------------------------------------------------

struct TK_STREAM {
    char* ptr;        // next character of a buffer
    int32_t cnt;      // characters that may still be stored (buffers)
    char* base;       // first character of a buffer
    int32_t flag;     // 1 read, 2 write, 4 unbuffered descriptor, 0x40 text buffer, 0x80 read-write
    int32_t fd;       // descriptor
};

TK_API int32_t tk_sprintf(char* buffer, const char* format, ...);
TK_API int32_t tk_sprintf_res(TK_MODULE module, char* buffer, const char* format, ...);
TK_API int32_t tk_vsprintf(char* buffer, const char* format, va_list args);
TK_API int32_t tk_vsprintf_res(TK_MODULE module, char* buffer, const char* format, va_list args);
TK_API int32_t tk_snprintf(char* buffer, int32_t size, const char* format, ...);
TK_API int32_t tk_snprintf_res(TK_MODULE module, char* buffer, int32_t size, const char* format, ...);
TK_API int32_t tk_vsnprintf(char* buffer, int32_t size, const char* format, va_list args);
TK_API int32_t tk_vsnprintf_res(TK_MODULE module, char* buffer, int32_t size, const char* format, va_list args);
TK_API int32_t tk_fprintf(TK_STREAM* stream, const char* format, ...);
TK_API int32_t tk_fprintf_res(TK_MODULE module, TK_STREAM* stream, const char* format, ...);
TK_API int32_t tk_vfprintf(TK_STREAM* stream, const char* format, va_list args);
TK_API int32_t tk_vfprintf_res(TK_MODULE module, TK_STREAM* stream, const char* format, va_list args);
TK_API int32_t tk_sscanf(const char* text, const char* format, ...);
TK_API int32_t tk_vsscanf(const char* text, const char* format, va_list args);
TK_API int32_t tk_fscanf(TK_STREAM* stream, const char* format, ...);
TK_API int32_t tk_vfscanf(TK_STREAM* stream, const char* format, va_list args);
TK_API int32_t tk_set_numeric_locale(const char* locale);
// Internal, used by the other parts of the library.
TK_API int32_t tk_format(TK_MODULE module, TK_STREAM* stream, const char* format, va_list args);

// ---- dates -------------------------------------------------------------------

struct TK_DATE_STRUCT { int16_t year; uint16_t month, day; };
struct TK_TIME_STRUCT { uint16_t hour, minute, second; };
struct TK_TIMESTAMP_STRUCT {
    int16_t year;
    uint16_t month, day, hour, minute, second;
    uint32_t fraction;  // nanoseconds
};
struct tm;

TK_API int32_t tk_date_to_tm(double date, struct tm* out);
TK_API int32_t tk_tm_to_date(const struct tm* in, double* out);
TK_API int32_t tk_date_to_timestamp(double date, TK_TIMESTAMP_STRUCT* out);
TK_API int32_t tk_date_to_odbc_time(double date, TK_TIME_STRUCT* out);
TK_API int32_t tk_date_to_odbc_date(double date, TK_DATE_STRUCT* out);
TK_API int32_t tk_timestamp_to_date(const TK_TIMESTAMP_STRUCT* in, double* out);
TK_API int32_t tk_odbc_date_to_date(const TK_DATE_STRUCT* in, double* out);
TK_API int32_t tk_odbc_time_to_date(const TK_TIME_STRUCT* in, double* out);
TK_API int32_t tk_timestamp_to_tm(const TK_TIMESTAMP_STRUCT* in, struct tm* out);
TK_API int32_t tk_timestamp_to_time_t(const TK_TIMESTAMP_STRUCT* in, int64_t* out);
TK_API int32_t tk_time_t_to_date(int64_t t, double* out);
TK_API int32_t tk_time_t_to_timestamp(int64_t t, TK_TIMESTAMP_STRUCT* out);
TK_API int32_t tk_tm_to_timestamp(const struct tm* in, TK_TIMESTAMP_STRUCT* out);
TK_API int32_t tk_date_to_time_t(double date, int64_t* out);
TK_API double tk_now_local(void);
TK_API double tk_now_utc(void);
TK_API int32_t tk_now_local_timestamp(TK_TIMESTAMP_STRUCT* out);
TK_API int32_t tk_now_utc_timestamp(TK_TIMESTAMP_STRUCT* out);
TK_API int32_t tk_dst_change_date(uint32_t year, int32_t kind, TK_DATE_STRUCT* out, int32_t rules);
TK_API int32_t tk_dst_change_time(uint32_t year, int32_t kind, TK_TIME_STRUCT* out, int32_t rules);
TK_API int32_t tk_dst_change_timestamp(uint32_t year, int32_t kind, TK_TIMESTAMP_STRUCT* out, int32_t rules);
TK_API int32_t tk_dst_change_moment(uint32_t year, int32_t kind, double* out, int32_t rules);
TK_API int32_t tk_dst_state_of_day(const TK_DATE_STRUCT* day, int32_t rules);
TK_API int32_t tk_dst_state_of_date(double date, int32_t rules);
TK_API int32_t tk_dst_offset(int32_t* seconds, int32_t rules);
TK_API int32_t tk_dst_shift_date(double* date, int32_t* state, int32_t direction, int32_t rules);
TK_API int32_t tk_dst_daylight_state(double date, int32_t state, int32_t rules);
TK_API int32_t tk_dst_transition(double date, double* offsetInForce, double* change, double* otherOffset,
                                 int32_t* state, int32_t rules, int32_t direction);
// Calendar fields of a date over the whole range (-657434 ... 2958465), rounded to the second.
TK_API int32_t tk_date_fields(double date, TK_TIMESTAMP_STRUCT* out, int32_t* weekday, int32_t* yearDay);

// ---- strings, paths, command line -----------------------------------------------

struct TK_TOKEN_STATE { char* next; char* token; };

TK_API char* tk_strchr(const char* text, int32_t ch);
TK_API char* tk_strrchr(const char* text, int32_t ch);
TK_API char* tk_strchr_case(const char* text, int32_t ch, int32_t ignoreCase);
TK_API char* tk_strstr_case(const char* text, const char* pattern, int32_t ignoreCase);
TK_API char* tk_strncpy(char* dest, const char* src, int32_t n);
TK_API char* tk_strncat(char* dest, const char* src, int32_t n);
TK_API int32_t tk_strncmp(const char* a, const char* b, int32_t n);
TK_API int32_t tk_strnicmp(const char* a, const char* b, int32_t n);
TK_API int32_t tk_strcmp_until(const char* a, const char* b, int32_t ignoreCase, int32_t stop);
TK_API char* tk_trim(char* text);
TK_API char* tk_next_token(uint32_t flags, char* text, TK_TOKEN_STATE* state, const char* separators);
TK_API int32_t tk_double_digits(double x);
TK_API int32_t tk_float_digits(float x);
TK_API char** tk_strlist_set(char** list, int32_t index, int32_t count, const char* text);
TK_API void tk_strlist_free(char** list, int32_t count);
TK_API void tk_parse_switches(char* text);
TK_API int32_t tk_parse_switches_w(char16_t* text);
TK_API int32_t tk_get_switches(void);
TK_API int32_t tk_split_args(int32_t flags, char* text, char** args, int32_t count);
TK_API int32_t tk_split_args_w(int32_t flags, char16_t* text, char16_t** args, int32_t count);
TK_API int32_t tk_change_dir(const char* path, int32_t report);
TK_API int32_t tk_make_dir(const char* path, int32_t ignored);
TK_API char* tk_full_path(const char* path, char* dest);
TK_API char* tk_resolve_path(const char* base, const char* path, char* dest, int32_t check);
TK_API const char* tk_search_path(const char* dirs, const char* name);
TK_API int32_t tk_check_path(const char* path, int32_t flags);
TK_API char* tk_set_extension(char* name, const char* ext, int32_t force);

// ---- password digest -----------------------------------------------------------

TK_API int32_t tk_password_digest(int32_t ignored, const char* user, const char* password, char* out);
TK_API int32_t tk_base32_encode(int32_t count, const uint8_t* bytes, char* out);
// Internal: XORs the text into buffer[pos...], wrapping at n; answers the next position.
TK_API int32_t tk_xor_fold(uint8_t* buffer, const char* text, int32_t n, int32_t pos, int32_t lower);
TK_API int32_t tk_des_encrypt_block(const uint8_t key[8], const uint8_t in[8], uint8_t out[8]);

// ---- dynamic arrays ---------------------------------------------------------------

typedef struct TK_ARRAY_HEADER* TK_ARRAY;
TK_API TK_ARRAY tk_array_create(int32_t flags, int32_t n, ...);
TK_API void tk_array_destroy(TK_ARRAY a);
TK_API int32_t tk_array_resize(TK_ARRAY a, ...);
TK_API int32_t tk_array_insert_rows(TK_ARRAY a, uint32_t at, uint32_t n);
TK_API int32_t tk_array_delete_rows(TK_ARRAY a, uint32_t at, uint32_t n);
TK_API void* tk_array_lock_row(TK_ARRAY a, uint32_t i);
TK_API void tk_array_unlock_row(TK_ARRAY a, uint32_t i);
TK_API void* tk_array_lock_first_row(TK_ARRAY a);
TK_API void tk_array_unlock_first_row(TK_ARRAY a);
TK_API void* tk_array_lock_at(TK_ARRAY a, uint32_t i);
TK_API void* tk_array_lock(TK_ARRAY a);
TK_API TK_ARRAY tk_array_view(TK_ARRAY a, uint32_t i);
TK_API uint32_t tk_array_row_size(TK_ARRAY a);
TK_API uint32_t tk_array_row_count(TK_ARRAY a);
TK_API uint32_t tk_array_dimension(TK_ARRAY a, int32_t k);
TK_API int32_t tk_array_flags(TK_ARRAY a);

// ---- units of measure -------------------------------------------------------------

TK_API const char* tk_unit_name(int32_t code);
TK_API const char* tk_unit_name_ex(int32_t flags, int32_t code);
TK_API int32_t tk_unit_parse(const char* text);
TK_API int32_t tk_unit_kind(int32_t code);
TK_API int32_t tk_unit_quantity_of(int32_t code);
TK_API int32_t tk_unit_rate_of(int32_t code);
TK_API int32_t tk_unit_partner(int32_t code);
TK_API int32_t tk_unit_pair(int32_t code, int32_t type);
TK_API int32_t tk_unit_group_factor(int32_t from, int32_t to, double* ratio);
TK_API int32_t tk_unit_pair_factor(int32_t from, int32_t to, double* factor);
TK_API int32_t tk_unit_map(int32_t mode, int32_t code);
TK_API int32_t tk_unit_none(void);
TK_API const char* tk_unit_set_suffix(const char* text);

// ---- registry contexts and rounding ------------------------------------------------

typedef uint32_t TK_HKEY;  // 0: none
TK_API TK_HKEY tk_reg_open_root(int32_t flags);
TK_API TK_HKEY tk_reg_open_machine_root(void);
TK_API TK_HKEY tk_reg_open_app(int32_t flags, const char* app);
TK_API TK_HKEY tk_reg_open_machine_app(const char* app);
TK_API TK_HKEY tk_reg_open_path(TK_HKEY key, int32_t flags, const char* path);
TK_API TK_HKEY tk_reg_open_context(int32_t flags, const char* name, char* chosen);
TK_API TK_HKEY tk_reg_open_context_simple(int32_t flags, const char* name);
TK_API int32_t tk_reg_close(TK_HKEY key);
TK_API int32_t tk_reg_dword(TK_HKEY key, int32_t flags, const char* name, void* data);
TK_API int32_t tk_reg_word(TK_HKEY key, int32_t flags, const char* name, void* data);
TK_API int32_t tk_reg_binary(TK_HKEY key, int32_t flags, const char* name, void* data, uint32_t* size);
TK_API int32_t tk_reg_string(TK_HKEY key, int32_t flags, const char* name, char* buffer, uint32_t size);
TK_API int32_t tk_reg_float(TK_HKEY key, int32_t flags, const char* name, float* value);
TK_API int32_t tk_reg_double(TK_HKEY key, int32_t flags, const char* name, double* value);
TK_API float tk_round_float(float x, int32_t n);
TK_API double tk_round_double(double x, int32_t n);
TK_API int32_t tk_round_int(int32_t x, int32_t n);
TK_API int32_t tk_round_short(int16_t x, int32_t n);
TK_API int32_t tk_round_long(int32_t x, int32_t n);

// ---- locale text -------------------------------------------------------------------
// A Windows locale id (1031 German in Germany, 1033 English in the US). 0 and
// the default ids (0x400 user, 0x800 system) are the user's own settings. An id
// that names no locale fails: the number readers -5, the date readers -1 and
// the date texts 0.
typedef uint32_t TK_LCID;

TK_API int32_t tk_wtext_to_double(const char16_t* t, double* v, const char16_t** end, int32_t* dec, TK_LCID lcid);
TK_API int32_t tk_wtext_to_float(const char16_t* t, float* v, const char16_t** end, int32_t* dec, TK_LCID lcid);
TK_API int32_t tk_wtext_to_int(const char16_t* t, int32_t* v, const char16_t** end, int32_t* dec, TK_LCID lcid);
TK_API int32_t tk_wtext_to_long(const char16_t* t, int32_t* v, const char16_t** end, int32_t* dec, TK_LCID lcid);
TK_API int32_t tk_wtext_to_uint(const char16_t* t, uint32_t* v, const char16_t** end, int32_t* dec, TK_LCID lcid);
TK_API int32_t tk_wtext_to_ulong(const char16_t* t, uint32_t* v, const char16_t** end, int32_t* dec, TK_LCID lcid);
TK_API int32_t tk_wtext_to_short(const char16_t* t, int16_t* v, const char16_t** end, int32_t* dec, TK_LCID lcid);
TK_API int32_t tk_wtext_to_ushort(const char16_t* t, uint16_t* v, const char16_t** end, int32_t* dec, TK_LCID lcid);
TK_API int32_t tk_text_to_double(const char* t, double* v, const char** end, int32_t* dec, TK_LCID lcid);
TK_API int32_t tk_text_to_float(const char* t, float* v, const char** end, int32_t* dec, TK_LCID lcid);
TK_API int32_t tk_text_to_int(const char* t, int32_t* v, const char** end, int32_t* dec, TK_LCID lcid);
TK_API int32_t tk_text_to_long(const char* t, int32_t* v, const char** end, int32_t* dec, TK_LCID lcid);
TK_API int32_t tk_text_to_uint(const char* t, uint32_t* v, const char** end, int32_t* dec, TK_LCID lcid);
TK_API int32_t tk_text_to_ulong(const char* t, uint32_t* v, const char** end, int32_t* dec, TK_LCID lcid);
TK_API int32_t tk_text_to_short(const char* t, int16_t* v, const char** end, int32_t* dec, TK_LCID lcid);
TK_API int32_t tk_text_to_ushort(const char* t, uint16_t* v, const char** end, int32_t* dec, TK_LCID lcid);
TK_API int32_t tk_wtext_check_double(const char16_t* t, double* v, int32_t mask, int32_t limit, int32_t* dec,
                                     TK_LCID lcid);
TK_API int32_t tk_wtext_check_float(const char16_t* t, float* v, int32_t mask, int32_t limit, int32_t* dec,
                                    TK_LCID lcid);
TK_API int32_t tk_wtext_check_int(const char16_t* t, int32_t* v, int32_t mask, TK_LCID lcid);
TK_API int32_t tk_wtext_check_long(const char16_t* t, int32_t* v, int32_t mask, TK_LCID lcid);
TK_API int32_t tk_wtext_check_uint(const char16_t* t, uint32_t* v, int32_t mask, TK_LCID lcid);
TK_API int32_t tk_wtext_check_ulong(const char16_t* t, uint32_t* v, int32_t mask, TK_LCID lcid);
TK_API int32_t tk_wtext_check_short(const char16_t* t, int16_t* v, int32_t mask, TK_LCID lcid);
TK_API int32_t tk_wtext_check_ushort(const char16_t* t, uint16_t* v, int32_t mask, TK_LCID lcid);
TK_API int32_t tk_text_check_double(const char* t, double* v, int32_t mask, int32_t limit, int32_t* dec,
                                    TK_LCID lcid);
TK_API int32_t tk_text_check_float(const char* t, float* v, int32_t mask, int32_t limit, int32_t* dec,
                                   TK_LCID lcid);
TK_API int32_t tk_text_check_int(const char* t, int32_t* v, int32_t mask, TK_LCID lcid);
TK_API int32_t tk_text_check_long(const char* t, int32_t* v, int32_t mask, TK_LCID lcid);
TK_API int32_t tk_text_check_uint(const char* t, uint32_t* v, int32_t mask, TK_LCID lcid);
TK_API int32_t tk_text_check_ulong(const char* t, uint32_t* v, int32_t mask, TK_LCID lcid);
TK_API int32_t tk_text_check_short(const char* t, int16_t* v, int32_t mask, TK_LCID lcid);
TK_API int32_t tk_text_check_ushort(const char* t, uint16_t* v, int32_t mask, TK_LCID lcid);
TK_API int32_t tk_wtext_to_date(const char16_t* t, double* v, const char16_t** end, double defTime, TK_LCID lcid);
TK_API int32_t tk_text_to_date(const char* t, double* v, const char** end, double defTime, TK_LCID lcid);
TK_API int32_t tk_wtext_check_date(const char16_t* t, double* v, int32_t mask, const char16_t** end,
                                   double defTime, TK_LCID lcid);
TK_API int32_t tk_text_check_date(const char* t, double* v, int32_t mask, const char** end, double defTime,
                                  TK_LCID lcid);
TK_API int32_t tk_wformat_date(char16_t* buffer, int32_t size, double date, int32_t flags, TK_LCID lcid);
TK_API int32_t tk_format_date(char* buffer, int32_t size, double date, int32_t flags, TK_LCID lcid);
TK_API int32_t tk_format_date_ranges(const double* dates, int32_t count, char* buffer, int32_t size);
// The same in the given locale (0: the program's current one).
TK_API int32_t tk_format_date_ranges_lcid(const double* dates, int32_t count, char* buffer, int32_t size,
                                          TK_LCID lcid);
TK_API int32_t tk_text_is_number(const char* text, int32_t kind);

// ---- files -------------------------------------------------------------------------

typedef intptr_t TK_FILE;  // -1: none
TK_API TK_FILE tk_file_open(const char* name, void* header, int32_t headerLength, uint32_t flags);
TK_API TK_FILE tk_file_open_in(TK_FILE parent, const char* name, void* header, int32_t headerLength,
                               uint32_t flags);
TK_API int32_t tk_file_close(TK_FILE f);
TK_API int32_t tk_file_read(void* buffer, int32_t length, TK_FILE f);
TK_API int32_t tk_file_read_all(void* buffer, int32_t length, TK_FILE f);
TK_API int32_t tk_file_read_string(char* buffer, int32_t maximum, TK_FILE f);
TK_API int32_t tk_file_write(const void* data, int32_t length, TK_FILE f);
TK_API int32_t tk_file_write_all(const void* data, int32_t length, TK_FILE f);
TK_API int32_t tk_file_write_string(const char* text, TK_FILE f);
TK_API int32_t tk_file_write_header(const void* data, int32_t length, TK_FILE f);
TK_API int64_t tk_file_seek_raw(TK_FILE f, int64_t offset, int32_t origin);
TK_API int64_t tk_file_tell_raw(TK_FILE f);
TK_API int64_t tk_file_seek(TK_FILE f, int64_t offset, int32_t origin);
TK_API int64_t tk_file_tell(TK_FILE f);
TK_API int64_t tk_file_length(TK_FILE f);
TK_API int32_t tk_file_eof(TK_FILE f);
TK_API int32_t tk_file_flush(TK_FILE f);
TK_API int32_t tk_storage_delete(TK_FILE storage, const char* name);
TK_API int32_t tk_storage_rename(TK_FILE storage, const char* newName, const char* oldName);
TK_API int32_t tk_storage_copy_element(TK_FILE source, TK_FILE dest, const char* name, const char* newName,
                                       int32_t replace);
TK_API int32_t tk_file_delete(const char* path);
TK_API int32_t tk_file_rename(const char* oldPath, const char* newPath);
TK_API int32_t tk_file_copy(void* window, int32_t flags, const char* source, char* target);

// ---- hash tables -------------------------------------------------------------------

typedef struct TK_HASH_HANDLE* TK_HASH;
TK_API TK_HASH tk_hash_create(int32_t keyType, int32_t keyLength, int32_t recordLength, int32_t buckets);
TK_API int32_t tk_hash_destroy(TK_HASH h);
TK_API int32_t tk_hash_create_file_in(TK_FILE parent, const char* name, int32_t pageSize, int32_t keyType,
                                      int32_t keyLength, int32_t recordLength, int32_t buckets);
TK_API int32_t tk_hash_create_file(const char* name, int32_t pageSize, int32_t keyType, int32_t keyLength,
                                   int32_t recordLength, int32_t buckets);
TK_API TK_HASH tk_hash_open_in(TK_FILE parent, const char* name, uint32_t flags);
TK_API TK_HASH tk_hash_open(const char* name);
TK_API int32_t tk_hash_close(TK_HASH h);
TK_API int32_t tk_hash_insert(TK_HASH h, const void* keySlot, const void* record, int32_t replace);
TK_API int32_t tk_hash_find(TK_HASH h, const void* keySlot, void* record);
TK_API int32_t tk_hash_delete(TK_HASH h, const void* keySlot);
TK_API int32_t tk_hash_next(TK_HASH h, void* keySlot, void* record, int32_t first);
TK_API int32_t tk_hash_clear(TK_HASH h);
TK_API int32_t tk_hash_count(TK_HASH h);
TK_API int32_t tk_hash_save_in(TK_HASH h, TK_FILE parent, const char* name);
TK_API int32_t tk_hash_save(TK_HASH h, const char* name);
TK_API TK_HASH tk_hash_load_in(TK_HASH h, TK_FILE parent, const char* name);
TK_API TK_HASH tk_hash_load(TK_HASH h, const char* name);
TK_API int32_t tk_hash_dump(TK_HASH h, int32_t ignored, const char* path);
TK_API int32_t tk_hash_remove_file(const char* path);
TK_API int32_t tk_hash_bucket(int32_t keyType, int32_t keyLength, const void* keySlot, int32_t buckets);

// ---- date lists and schedules ---------------------------------------------------------

typedef TK_DATE_STRUCT TK_DAY;
struct TK_SCHEDULE {
    int32_t exclusion;        // the excluded days count only when >= 1 and flag bit 31 is set
    uint32_t flags;           // bits 0-3 kind: 1 once, 2 every N minutes in a daily window, 3 monthly on day N;
                              // 16-22 allowed weekdays (Sunday bit 16); 23 N minutes after the base;
                              // 25 compare seconds; 26-28 a missing day N; 30 one day forward; 31 exclusions
    int32_t n;                // minutes (kind 2) or day of the month (kind 3)
    TK_TIMESTAMP_STRUCT start;  // kind 1 the due moment, else the run time and the window's start
    TK_TIMESTAMP_STRUCT end;    // kind 2: its time of day ends the window
    uint32_t excludedCount;
    const TK_DAY* excluded;     // ascending
};
TK_API int32_t tk_date_list_find(const TK_DAY* key, const TK_DAY* list, uint32_t count);
TK_API int32_t tk_date_list_sort(TK_DAY* list, uint32_t count, int32_t order);
TK_API int32_t tk_schedule_next(int32_t fromNow, const TK_SCHEDULE* schedule, const TK_TIMESTAMP_STRUCT* given,
                                TK_TIMESTAMP_STRUCT* result);
TK_API int32_t tk_schedule_allows(const TK_SCHEDULE* schedule, const TK_TIMESTAMP_STRUCT* moment);
TK_API int32_t tk_schedule_step_days(const TK_SCHEDULE* schedule, const TK_TIMESTAMP_STRUCT* from,
                                     TK_TIMESTAMP_STRUCT* result, int32_t n);

// ---- installed file version check ----------------------------------------------------

// Checks the files the given sections of an INI file name (field 2 of each value)
// against the version each requires (field 20); the section names end with a null
// pointer. Answers the OR of the results (1 too old, 2 too old and an excepted
// file); the callback hears the name of each file that is too old.
TK_API int32_t tk_check_file_versions(void (*callback)(const char* name), const char* iniFile, ...);

// ---- sort index files ------------------------------------------------------------------

// mode 0: make the key of record a into b; 1: compare keys a and b (negative: a first);
// 2: *(int32_t*)b receives the byte position of record *(int32_t*)a. -12345 aborts.
typedef int32_t (*TK_SORTINDEX_CALLBACK)(int32_t mode, void* user, void* a, void* b);
typedef struct TK_SORTINDEX_HANDLE* TK_SORTINDEX;
// flags: bit 0 also write each record's sorted position; bit 1 positions from the callback.
TK_API int32_t tk_sort_index_build(TK_FILE parent, uint32_t flags, const char* name, TK_FILE data,
                                   int32_t dataOffset, int32_t recordLength, int32_t keyLength, int32_t count,
                                   TK_SORTINDEX_CALLBACK callback, void* user);
TK_API int32_t tk_sort_index_build_file(uint32_t flags, const char* name, TK_FILE data, int32_t dataOffset,
                                        int32_t recordLength, int32_t keyLength, int32_t count,
                                        TK_SORTINDEX_CALLBACK callback, void* user);
TK_API TK_SORTINDEX tk_sort_index_open_in(TK_FILE parent, const char* name);
TK_API TK_SORTINDEX tk_sort_index_open(const char* name);
TK_API int32_t tk_sort_index_record(TK_SORTINDEX h, int32_t position);
TK_API int32_t tk_sort_index_position(TK_SORTINDEX h, int32_t record);
TK_API int32_t tk_sort_index_close(TK_SORTINDEX h);

// ---- serial port -------------------------------------------------------------------------
// Answers 0 for success and -1 for failure. "COMn" opens /dev/ttyS(n-1); any other
// name is a device path.

typedef struct TK_COMM_PORT* TK_COMM;
// The layout of the system's device control block (28 bytes).
struct TK_DCB {
    uint32_t length;
    uint32_t baudRate;
    uint32_t bits;  // 0 binary, 1 parity check, 2 CTS output flow, 3 DSR output flow, 4-5 DTR control,
                    // 6 DSR sensitivity, 7 send on after XOFF, 8 XON/XOFF out, 9 XON/XOFF in,
                    // 10 error character, 11 drop nulls, 12-13 RTS control, 14 abort on error
    uint16_t reserved;
    uint16_t xonLimit, xoffLimit;
    uint8_t byteSize;  // 5-8
    uint8_t parity;    // 0 none, 1 odd, 2 even, 3 mark, 4 space
    uint8_t stopBits;  // 0 one, 1 one and a half, 2 two
    char xonChar, xoffChar, errorChar, eofChar, evtChar;
    uint16_t reserved1;
};
// Milliseconds; a read interval of all ones without totals returns what is there.
struct TK_COMMTIMEOUTS {
    uint32_t readInterval, readTotalMultiplier, readTotalConstant, writeTotalMultiplier, writeTotalConstant;
};
struct TK_COMM_STATUS {
    uint32_t reserved;
    uint32_t lastError;  // 6: a state could not be read or set
};
TK_API int32_t tk_comm_open(TK_COMM* handle, const char* device, int32_t inQueue, int32_t outQueue);
TK_API int32_t tk_comm_close(TK_COMM handle);
TK_API int32_t tk_comm_build_dcb(TK_DCB* dcb, const char* device, int32_t baud, int32_t parity, int32_t dataBits,
                                 int32_t stopBits);
TK_API int32_t tk_comm_get_state(TK_COMM handle, int32_t* option, TK_DCB* dcb, TK_COMMTIMEOUTS* timeouts);
TK_API int32_t tk_comm_set_state(TK_COMM handle, int32_t ignored, const TK_DCB* dcb, const TK_COMMTIMEOUTS* timeouts);
TK_API int32_t tk_comm_read(TK_COMM handle, void* buffer, int32_t length);
TK_API int32_t tk_comm_write(TK_COMM handle, const void* data, int32_t length);
// which: 0 the output, 1 the input.
TK_API int32_t tk_comm_purge(TK_COMM handle, int32_t which);
// 1 as if XOFF came, 2 as if XON came, 3/4 set/clear RTS, 5/6 set/clear DTR, 8/9 set/clear break.
TK_API int32_t tk_comm_escape(TK_COMM handle, int32_t code);
TK_API int32_t tk_comm_status(TK_COMM handle, TK_COMM_STATUS* status, uint32_t* values);
TK_API int32_t tk_comm_sleep(int32_t ignored, int32_t milliseconds);
TK_API int32_t tk_comm_ready(int32_t ignored);
TK_API void tk_comm_idle(int32_t ignored);
