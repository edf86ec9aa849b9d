// The library's string table and the messages for calls a derived class does not define.
#include <algorithm>
#include <iterator>
#include <string>

#include "storage/Internal.h"

#include "storage/sltable.h"
#include "toolkit/runtime/tk.h"

namespace {

// Registers a small string table with the toolkit on first use and serves two readers from it: a
// lookup that returns one text by id, and the message box for an operation the object's class does
// not define. Both reach the table through Strings(), so it is registered before anything is
// loaded from it. Class names, messages and operation names share one range of ids, which is why
// unimp checks what a number stands for before it passes it on.
constexpr uint32_t kTableClass = 23, kUndefined = 24, kFlatClass = 25, kUnimplemented = 27, kNoCType = 28;

// The library's own string table: class names, the message, the operations.
const TK_RESOURCE kStrings[] = {
    {TK_RT_STRING, kTableClass, nullptr, "SL_TABLE", -1},
    {TK_RT_STRING, kUndefined, nullptr, "<undefined>", -1},
    {TK_RT_STRING, kFlatClass, nullptr, "SL_FLAT", -1},
    {TK_RT_STRING, kUnimplemented, nullptr, "Virtual function '%_r' undefined for derived class '%_r'.", -1},
    {TK_RT_STRING, kNoCType, nullptr,
     "Bind buffers cannot be retrieved for columns for which the application did not define the C type (new "
     "behavior).",
     -1},
    {TK_RT_STRING, SL_OP_CREATE, nullptr, "create", -1},
    {TK_RT_STRING, SL_OP_OPEN, nullptr, "open", -1},
    {TK_RT_STRING, SL_OP_CLOSE, nullptr, "close", -1},
    {TK_RT_STRING, SL_OP_VFIND, nullptr, "vfind", -1},
    {TK_RT_STRING, SL_OP_VORDER, nullptr, "vorder", -1},
    {TK_RT_STRING, SL_OP_DEL, nullptr, "del", -1},
    {TK_RT_STRING, SL_OP_INSERT, nullptr, "insert", -1},
    {TK_RT_STRING, SL_OP_CHANGE, nullptr, "change", -1},
    {TK_RT_STRING, SL_OP_UPDATE, nullptr, "update", -1},
    {TK_RT_STRING, SL_OP_ALL, nullptr, "all", -1},
    {TK_RT_STRING, SL_OP_NEXT, nullptr, "next", -1},
    {TK_RT_STRING, SL_OP_PREVIOUS, nullptr, "previous", -1},
    {TK_RT_STRING, SL_OP_FIRST, nullptr, "first", -1},
    {TK_RT_STRING, SL_OP_LAST, nullptr, "last", -1},
    {TK_RT_STRING, SL_OP_LOCK, nullptr, "lock", -1},
    {TK_RT_STRING, SL_OP_UNLOCK, nullptr, "unlock", -1},
    {TK_RT_STRING, SL_OP_GET, nullptr, "get", -1},
    {TK_RT_STRING, SL_OP_SET, nullptr, "set", -1},
    {TK_RT_STRING, SL_OP_SET_NULL, nullptr, "set_null", -1},
    {TK_RT_STRING, SL_OP_SET_ROWSETSIZE, nullptr, "set_rowsetsize", -1},
    {TK_RT_STRING, SL_OP_GET_ROWSTATUS, nullptr, "get_rowstatus", -1},
    {TK_RT_STRING, SL_OP_SET_CURRENTROW, nullptr, "set_currentrow", -1},
    {TK_RT_STRING, SL_OP_GET_BINDLENGTH, nullptr, "get_bindlength", -1},
    {TK_RT_STRING, SL_OP_GET_SIZE, nullptr, "get_size", -1},
    {TK_RT_STRING, SL_OP_GET_NUMCOLS, nullptr, "get_numcols", -1},
    {TK_RT_STRING, SL_OP_GET_NUMFIELDS, nullptr, "get_numfields", -1},
    {TK_RT_STRING, SL_OP_GET_COLFROMFIELD, nullptr, "get_colfromfield", -1},
    {TK_RT_STRING, SL_OP_GET_COLNAME, nullptr, "get_colname", -1},
    {TK_RT_STRING, SL_OP_GET_UICOLNAME, nullptr, "get_uicolname", -1},
    {TK_RT_STRING, SL_OP_GET_COLTYPE, nullptr, "get_coltype", -1},
    {TK_RT_STRING, SL_OP_GET_MAXCOLNAME, nullptr, "get_maxcolname", -1},
    {TK_RT_STRING, SL_OP_CAN_GET, nullptr, "can_get", -1},
    {TK_RT_STRING, SL_OP_GET_COLINDEX, nullptr, "get_colindex", -1},
    {TK_RT_STRING, SL_OP_COPY_ROW, nullptr, "copy_row", -1},
    {TK_RT_STRING, SL_OP_VWFIND, nullptr, "vwfind", -1},
    {TK_RT_STRING, SL_OP_IS_NULL, nullptr, "is_null", -1},
    {TK_RT_STRING, SL_OP_GET_EDITMODE, nullptr, "get_editmode", -1},
    {TK_RT_STRING, SL_OP_GET_QUALNAME, nullptr, "get_qualname", -1},
    {TK_RT_STRING, SL_OP_GET_TABNAME, nullptr, "get_tabname", -1},
};

// The function-local static runs its lambda once, even when several threads arrive together, so
// the strings are added a single time. Later calls return the same handle.
TK_MODULE Strings() {
    static const TK_MODULE module = [] {
        // The handle comes from the address of the table itself; readers have to load with this
        // same handle to find these strings.
        const TK_MODULE m = tk_module_of(kStrings);
        tk_add_module_resources(m, kStrings, static_cast<int32_t>(std::size(kStrings)));
        return m;
    }();
    return module;
}

}  // namespace

namespace sl {

// The buffer starts zeroed, so it reads as an empty string when the load writes nothing. It has
// room for 511 characters and the terminator.
std::string LibraryString(uint32_t id) {
    char text[512] = {0};
    tk_load_string(Strings(), id, text, sizeof text);
    return text;
}

}  // namespace sl

// The box receives ids, not texts: the operation and the class fill the two places of the message
// in that order. SL_OP_VFIND called on a flat object, for example, names 'vfind' and then
// 'SL_FLAT'.
void SL_ORIGIN::unimp(unsigned short operation) const {
    // Any class id other than the two compared here is shown as "<undefined>".
    const uint32_t cls = ORIGINCLASSID == SL_ORIGIN_TABLE ? kTableClass
                         : ORIGINCLASSID == SL_ORIGIN_FLAT ? kFlatClass
                                                           : kUndefined;
    // Only operation names: any other number would show some other text of the table.
    const bool known = operation >= SL_OP_CREATE && operation != kUnimplemented && operation != kNoCType &&
                       std::any_of(std::begin(kStrings), std::end(kStrings),
                                   [&](const TK_RESOURCE& r) { return r.id == operation; });
    // A number that is no operation is replaced by kUndefined. 27, for example, is in the table
    // but is the message itself, so it must not be shown as an operation name.
    tk_error_box_res(nullptr, Strings(), kUnimplemented, known ? static_cast<uint32_t>(operation) : kUndefined, cls);
}
