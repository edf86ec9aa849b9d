#pragma once
// Expression sets of the toolkit runtime (libmarlix3.so): calculated channels are
// compiled from one line of text each and evaluated block-wise over the caller's
// value and status arrays. Plain functions with C linkage; see tk.h.
#include <cstdint>

#include "toolkit/runtime/tk.h"

typedef struct TK_EXPRSET_HANDLE* TK_EXPRSET;

// A compiled item (and parse-tree node). In an item array the first item's
// left.count holds the number of items.
struct TK_EXPR_ITEM {
    int16_t kind;     // 1 operator, 2 number, 3 reference, 4 aggregate/marker, 5 TIME, 6 DATE,
                      // 7 date or time literal, 8 BIRTHDAY, 9 day test
    uint8_t direct;   // 0 for the top-level arguments of SUMIC
    uint8_t literal;  // day test from a #...# literal
    union {
        int16_t code;   // operator code, slot number or day mask
        double number;  // kinds 2 and 7
        int64_t raw;
    } value;
    union {
        TK_EXPR_ITEM* node;
        int32_t count;
    } left;
    TK_EXPR_ITEM* right;
};

// The value array of a binding: a one-dimensional array of floats or doubles
// held by a variant, so the set knows how long the caller's data is.
enum : uint16_t { TK_VT_EMPTY = 0, TK_VT_NULL = 1, TK_VT_R4 = 4, TK_VT_R8 = 5, TK_VT_ARRAY = 0x2000,
                  TK_VT_BYREF = 0x4000 };
struct TK_SAFEARRAY {
    uint16_t dims;          // 1
    uint16_t features;
    uint32_t elementSize;   // 4 or 8
    uint32_t locks;
    void* data;
    uint32_t count;         // elements of the one dimension
    int32_t lower;
};
struct TK_VARIANT {
    uint16_t vt;  // TK_VT_ARRAY | TK_VT_R4 or TK_VT_R8, optionally with TK_VT_BYREF
    uint16_t reserved1, reserved2, reserved3;
    union {
        TK_SAFEARRAY* parray;
        TK_SAFEARRAY** pparray;  // with TK_VT_BYREF
        double dbl;
    };
};

TK_API TK_EXPRSET tk_expr_create(uint32_t statusMask1, uint32_t statusMask2);
TK_API int32_t tk_expr_destroy(TK_EXPRSET set);
TK_API int32_t tk_expr_reset(TK_EXPRSET set);
TK_API int32_t tk_expr_set_options(TK_EXPRSET set, uint32_t word);
TK_API int32_t tk_expr_or_options(TK_EXPRSET set, uint32_t bits);
TK_API int32_t tk_expr_clear_options(TK_EXPRSET set, uint32_t bits);
TK_API int32_t tk_expr_set(TK_EXPRSET set, const char* name, const char* text, int32_t index);
TK_API int32_t tk_expr_add(TK_EXPRSET set, const char* name, const char* text);
TK_API int32_t tk_expr_copy(TK_EXPRSET destination, TK_EXPRSET source);
TK_API int32_t tk_expr_count(TK_EXPRSET set);
TK_API int32_t tk_expr_count_ex(TK_EXPRSET set, int32_t ignored);
TK_API int32_t tk_expr_input_count(TK_EXPRSET set);
TK_API const char* tk_expr_get_name(TK_EXPRSET set, int32_t which, int32_t index);
TK_API const char* tk_expr_get_input_name(TK_EXPRSET set, int32_t index);
TK_API const char* tk_expr_get_text(TK_EXPRSET set, int32_t index);
TK_API int32_t tk_expr_name_count(TK_EXPRSET set, int32_t index);
// Copies the expression's names into buffers of bufferSize bytes each (cut to fit,
// always terminated); answers the number of expressions.
TK_API int32_t tk_expr_get_names(TK_EXPRSET set, int32_t index, char** buffers, int32_t bufferSize);
TK_API int32_t tk_expr_get_input_refs(TK_EXPRSET set, int32_t index, int32_t capacity, int32_t* slots);
TK_API int32_t tk_expr_check_inputs(TK_EXPRSET set, int32_t index, const char* const* names, int32_t count);
TK_API const TK_EXPR_ITEM* tk_expr_get_items(TK_EXPRSET set, int32_t index);
TK_API const char* tk_expr_error_text(TK_EXPRSET set);
TK_API int32_t tk_expr_is_valid(TK_EXPRSET set, int32_t ignored);

TK_API int32_t tk_expr_bind_data(TK_EXPRSET set, int32_t which, TK_VARIANT data, uint32_t* status, int32_t index);
TK_API int32_t tk_expr_bind_floats(TK_EXPRSET set, int32_t which, float* values, int32_t count, uint32_t* status,
                                   int32_t index);
TK_API int32_t tk_expr_bind_data_ex(TK_EXPRSET set, int32_t which, int32_t index, int32_t historyCount,
                                    TK_VARIANT data, uint32_t* status);
TK_API int32_t tk_expr_bind_floats_ex(TK_EXPRSET set, int32_t which, int32_t index, int32_t historyCount,
                                      float* values, uint32_t* status);
TK_API int32_t tk_expr_set_holidays(TK_EXPRSET set, const double* dates, int32_t count);
TK_API int32_t tk_expr_set_time_base(TK_EXPRSET set, double start, int32_t span, int32_t changeDay);
TK_API int32_t tk_expr_set_time_base_end(TK_EXPRSET set, double start, int32_t span, int32_t changeDay);
TK_API uint8_t tk_expr_set_interval_length(TK_EXPRSET set, int32_t which, int32_t index, int32_t seconds,
                                           int32_t method);
TK_API int32_t tk_expr_get_interval_length(TK_EXPRSET set, int32_t which, int32_t index);
TK_API int32_t tk_expr_map_input_names(TK_EXPRSET set, int32_t index, int32_t count, const char* const* names,
                                       int32_t* depths);
TK_API int32_t tk_expr_evaluate(TK_EXPRSET set);
