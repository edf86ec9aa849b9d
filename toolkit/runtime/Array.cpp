// Growable arrays of fixed-size rows; the first dimension can grow, shrink and
// take rows in the middle.
#include <cstdlib>
#include <cstring>

#include "toolkit/runtime/Internal.h"

// Keeps a table of two to four dimensions in one zero-filled block of bytes, where the product of
// all dimensions but the first is the size of a row. A change of an array's dimensions goes
// through SetDimensions, which may move or free the block, so row pointers handed out earlier do
// not outlast it. Flag 4 marks a view that borrows another array's storage and refuses changes,
// flag 8 keeps the row count fixed on insert and delete, and flag 2 admits tk_array_lock_at.
struct TK_ARRAY_HEADER {
    int32_t flags;
    uint32_t values[4];
    uint8_t* storage;
    int32_t blockTable;
    int32_t nValues;
    uint32_t offset;
    uint32_t rowSize;
    int32_t blocks;
    uint32_t rowsPerBlock;
};

namespace {

uint64_t Product(const TK_ARRAY_HEADER* a) {
    uint64_t p = 1;
    for (int i = 0; i < a->nValues; ++i) p *= a->values[i];
    return p;
}

void SetDimensions(TK_ARRAY_HEADER* a, const uint32_t* values, int n, bool creating) {
    // Taken before the fields change: rowsPerBlock still holds the old row count, so this is the
    // byte size of the present block.
    uint64_t oldSize = static_cast<uint64_t>(a->rowsPerBlock) * a->rowSize;
    a->nValues = n;
    a->offset = 0;
    for (int i = 0; i < n; ++i) a->values[i] = values[i];
    uint64_t row = 1;
    for (int i = 1; i < n; ++i) row *= values[i];
    a->rowSize = static_cast<uint32_t>(row);
    a->rowsPerBlock = values[0];
    uint64_t size = Product(a);
    // One zero dimension is enough to give up the block; with blocks at 0 the next non-empty size
    // starts from a fresh calloc.
    if (size == 0) {
        if (a->blocks) {
            free(a->storage);
            a->storage = nullptr;
            a->blocks = 0;
        }
        return;
    }
    if (creating || !a->blocks) {
        a->storage = static_cast<uint8_t*>(tk_check_pointer(calloc(1, size)));
        a->blocks = 1;
        return;
    }
    // Bytes keep their linear position, so old rows stay lined up only when just the row count
    // changes. Growing from 10 to 12 rows of 8 bytes clears bytes 80 to 95.
    if (size != oldSize) {
        a->storage = static_cast<uint8_t*>(tk_check_pointer(realloc(a->storage, size)));
        if (size > oldSize) memset(a->storage + oldSize, 0, size - oldSize);
    }
}

void SetRows(TK_ARRAY_HEADER* a, uint32_t rows) {
    uint32_t v[4];
    memcpy(v, a->values, sizeof v);
    v[0] = rows;
    SetDimensions(a, v, a->nValues, false);
}

uint8_t* Row(TK_ARRAY_HEADER* a, uint32_t i) { return a->storage + a->offset + static_cast<uint64_t>(i) * a->rowSize; }

}  // namespace

TK_ARRAY tk_array_create(int32_t flags, int32_t n, ...) {
    // The last dimension counts bytes: n = 2 with 10 and 8 makes 10 rows of 8 bytes. Dimensions
    // after the fourth are ignored.
    if (n < 2) return nullptr;
    if (n > 4) n = 4;
    uint32_t v[4] = {0, 0, 0, 0};
    va_list ap;
    va_start(ap, n);
    for (int i = 0; i < n; ++i) v[i] = va_arg(ap, uint32_t);
    va_end(ap);
    auto* a = static_cast<TK_ARRAY_HEADER*>(tk_check_alloc(calloc(1, sizeof(TK_ARRAY_HEADER))));
    a->flags = flags;
    SetDimensions(a, v, n, true);
    return a;
}

void tk_array_destroy(TK_ARRAY a) {
    if (!a) return;
    if (!(a->flags & 4)) free(a->storage);
    free(a);
}

// The caller passes one 32-bit value for each dimension the array was created with; their number
// can't change.
int32_t tk_array_resize(TK_ARRAY a, ...) {
    if (!a || (a->flags & 4)) return 0;
    uint32_t v[4] = {0, 0, 0, 0};
    va_list ap;
    va_start(ap, a);
    for (int i = 0; i < a->nValues; ++i) v[i] = va_arg(ap, uint32_t);
    va_end(ap);
    SetDimensions(a, v, a->nValues, false);
    return 1;
}

int32_t tk_array_insert_rows(TK_ARRAY a, uint32_t at, uint32_t n) {
    if (!a || n == 0 || (a->flags & 4)) return 0;
    uint32_t rows = a->values[0];
    if (a->flags & 8) {
        if (n > rows || at > rows - n) return 0;
        // With 10 fixed rows, n = 2 and at = 3, rows 3 to 7 move to 5 to 9 and the old rows 8 and
        // 9 drop out.
        if (rows - n > at) memmove(Row(a, at + n), Row(a, at), static_cast<size_t>(rows - n - at) * a->rowSize);
    } else {
        if (at > rows) return 0;
        // The block must grow before the tail moves up into the new space; at == rows appends.
        SetRows(a, rows + n);
        if (rows > at) memmove(Row(a, at + n), Row(a, at), static_cast<size_t>(rows - at) * a->rowSize);
    }
    if (a->storage) memset(Row(a, at), 0, static_cast<size_t>(n) * a->rowSize);
    return 1;
}

int32_t tk_array_delete_rows(TK_ARRAY a, uint32_t at, uint32_t n) {
    if (!a || n == 0 || (a->flags & 4)) return 0;
    uint32_t rows = a->values[0];
    if (n > rows || at > rows - n) return 0;
    if (rows - at - n > 0) memmove(Row(a, at), Row(a, at + n), static_cast<size_t>(rows - at - n) * a->rowSize);
    // Shrinking comes after the move, since it cuts off the end of the block.
    if (!(a->flags & 8)) SetRows(a, rows - n);
    return 1;
}

void* tk_array_lock_row(TK_ARRAY a, uint32_t i) {
    if (!a || i >= a->values[0] || !a->storage) return nullptr;
    return Row(a, i);
}
void tk_array_unlock_row(TK_ARRAY, uint32_t) {}
void* tk_array_lock_first_row(TK_ARRAY a) { return tk_array_lock_row(a, 0); }
void tk_array_unlock_first_row(TK_ARRAY a) { tk_array_unlock_row(a, 0); }
void* tk_array_lock_at(TK_ARRAY a, uint32_t i) {
    if (!a || !a->storage || !(a->flags & 2)) return nullptr;
    return Row(a, i);
}
void* tk_array_lock(TK_ARRAY a) { return tk_array_lock_at(a, 0); }

// Drops the first dimension: row 2 of a 4 x 3 x 8 array becomes 3 rows of 8 bytes at offset 48.
// The view keeps the storage pointer of this moment, so it must not be used once the parent
// resizes or is destroyed; its own header still needs tk_array_destroy.
TK_ARRAY tk_array_view(TK_ARRAY a, uint32_t i) {
    if (!a || a->nValues < 3) return nullptr;
    auto* v = static_cast<TK_ARRAY_HEADER*>(tk_check_alloc(calloc(1, sizeof(TK_ARRAY_HEADER))));
    v->flags = a->flags | 4;
    v->nValues = a->nValues - 1;
    for (int k = 0; k < v->nValues; ++k) v->values[k] = a->values[k + 1];
    uint64_t row = 1;
    for (int k = 1; k < v->nValues; ++k) row *= v->values[k];
    v->rowSize = static_cast<uint32_t>(row);
    v->rowsPerBlock = v->values[0];
    v->blocks = 1;
    v->storage = a->storage;
    v->offset = static_cast<uint32_t>(i * a->rowSize + a->offset);
    return v;
}

uint32_t tk_array_row_size(TK_ARRAY a) { return a->rowSize; }
uint32_t tk_array_row_count(TK_ARRAY a) { return a->values[0]; }
uint32_t tk_array_dimension(TK_ARRAY a, int32_t k) { return k >= 0 && k < a->nValues ? a->values[k] : 0; }
int32_t tk_array_flags(TK_ARRAY a) { return a->flags; }
