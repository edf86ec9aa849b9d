// Expression sets: the named expressions, the inputs their texts name, their
// compiled items, the caller's bindings and the time base of one period.
#include <algorithm>
#include <atomic>
#include <cstring>
#include <strings.h>
#include <unordered_set>

#include "toolkit/expr/ExprCodes.h"
#include "toolkit/expr/ExprInternal.h"

namespace tkexpr {
namespace {

// Holds the address of each set from tk_expr_create until tk_expr_destroy. Resolve looks a handle
// up here by its address alone, so an unknown handle is refused without reading the memory it
// points to.
std::unordered_set<Set*>& LiveSets() {
    static std::unordered_set<Set*> sets;
    return sets;
}

// A run calls in with the same handle again and again: the one last found live
// is answered without the lookup until it is destroyed.
std::atomic<Set*> g_lastLive{nullptr};

// The sizes are compared first, so a name never equals its own prefix: "AB" and "ABC" differ.
bool SameNoCase(const std::string& a, const std::string& b) {
    return a.size() == b.size() && strncasecmp(a.data(), b.data(), a.size()) == 0;
}

// Set::Resolve uses this to keep purely numeric names out of refNames; an empty string does not
// count as digits.
bool AllDigits(const std::string& s) {
    if (s.empty()) return false;
    return std::all_of(s.begin(), s.end(), [](char c) { return c >= '0' && c <= '9'; });
}

// One buffer serves all sets, so a text from tk_expr_error_text lasts only until that call writes
// the next one.
char g_errorBuffer[256];

// Answers null for an index out of range, including -1, so callers test the pointer instead of the
// bounds.
Entry* At(std::vector<Entry*>& list, int32_t index) {
    return index >= 0 && index < static_cast<int32_t>(list.size()) ? list[index] : nullptr;
}

// Only the low byte of which counts: 1 picks the inputs, while 0 and 0x100 both pick the
// expressions.
std::vector<Entry*>& List(Set& s, int32_t which) { return (which & 0xFF) ? s.inputs : s.exprs; }

// Compiles first and touches the lists of expressions afterwards. Answers 0 or 2 when stored, 1
// for a text that does not parse or a misplaced SUMPEAK, 3 for a duplicate name and 5 for a
// self-reference. An index other than -1 must already be checked by the caller. Inputs created
// while compiling stay in the set even if a later step refuses the expression.
int32_t Store(Set& s, const char* name, const char* text, int32_t index, bool checkPeak, bool& appended) {
    s.Changed();
    // Set::Resolve appends to refNames during Compile; without clearing, names from the previous
    // text would end up in this entry.
    s.refNames.clear();
    std::vector<TK_EXPR_ITEM> items;
    int32_t result = Compile(s, text, items);
    if (result == 1) {
        s.lastError = err::NoParse;
        return 1;
    }
    // An expression without a name is known by its own text.
    std::string given = name && *name ? name : text;
    // An expression may not name itself. With no name given, a text that is just one reference,
    // such as ABC, equals its own name and is refused here too.
    for (const std::string& r : s.refNames)
        if (!given.empty() && r == given) {
            s.lastError = err::RefersBelow;
            return 5;
        }
    appended = index == -1;
    if (checkPeak) {
        int peaks = 0;
        // Operators follow their operands in the item array, so the outermost one is the last
        // item. One SUMPEAK in that place passes; a second one, or one with anything after it, is
        // refused.
        for (const auto& it : items) peaks += it.kind == kOperator && it.value.code == op::SumPeak;
        bool last = items.back().kind == kOperator && items.back().value.code == op::SumPeak;
        if (peaks > 1 || (peaks == 1 && !last)) {
            if (!appended) s.exprs[index]->items = std::move(items);
            s.lastError = err::NotOutermost;
            return 1;
        }
    }
    Entry* e = nullptr;
    if (appended) {
        for (Entry* x : s.exprs)
            if (SameNoCase(x->name, given)) {
                s.lastError = err::DuplicateName;
                return 3;
            }
        e = s.NewEntry();
        s.exprs.push_back(e);
        // A slot number is the entry's position in slots, so it has to be taken before the push.
        e->slot = static_cast<int32_t>(s.slots.size());
        s.slots.push_back(e);
    } else {
        // Replacing reuses the entry and its slot, so items of other expressions that refer to it
        // stay correct. Its bindings, interval length and method are kept as well.
        e = s.exprs[index];
    }
    e->items = std::move(items);
    e->name = given;
    e->text = text;
    e->names = s.refNames;
    return result;
}

}  // namespace

// The lists and slots hold raw pointers to entries. A deque does not move its elements when it
// grows at the end, which keeps those pointers valid; a vector would not.
Entry* Set::NewEntry() {
    pool.emplace_back();
    return &pool.back();
}

// Inputs are searched before expressions. A name first met as an input therefore keeps resolving
// to that input, even if an expression of the same name is added later.
int32_t Set::Resolve(const std::string& name) {
    if (!AllDigits(name)) refNames.push_back(name);
    for (Entry* e : inputs)
        if (SameNoCase(e->name, name)) return e->slot;
    for (Entry* e : exprs)
        if (SameNoCase(e->name, name)) return e->slot;
    Entry* e = NewEntry();
    e->name = name;
    e->slot = static_cast<int32_t>(slots.size());
    slots.push_back(e);
    inputs.push_back(e);
    return e->slot;
}

Set* Resolve(TK_EXPRSET handle) {
    Set* s = reinterpret_cast<Set*>(handle);
    if (!s) return nullptr;
    // Comparing with the cached address is enough, because tk_expr_destroy clears the cache before
    // it deletes the set.
    if (s == g_lastLive.load(std::memory_order_relaxed)) return s;
    if (!LiveSets().count(s)) return nullptr;
    g_lastLive.store(s, std::memory_order_relaxed);
    return s;
}

}  // namespace tkexpr

using namespace tkexpr;

// The handle is the address of the set. Answers null when memory runs out; a new set starts with
// option bit 0 on, so it takes float data.
TK_EXPRSET tk_expr_create(uint32_t statusMask1, uint32_t statusMask2) {
    Set* s = new (std::nothrow) Set;
    if (!s) return nullptr;
    s->mask1 = statusMask1;
    s->mask2 = statusMask2;
    LiveSets().insert(s);
    return reinterpret_cast<TK_EXPRSET>(s);
}

// Empties the expressions and inputs together with the pool their pointers lead into. Options,
// masks, holidays, time base and last error are kept. Name, text and item pointers handed out
// earlier become invalid.
int32_t tk_expr_reset(TK_EXPRSET set) {
    Set* s = Resolve(set);
    if (!s) return 0;
    s->Changed();
    s->exprs.clear();
    s->inputs.clear();
    s->slots.clear();
    s->pool.clear();
    s->refNames.clear();
    return 1;
}

int32_t tk_expr_destroy(TK_EXPRSET set) {
    Set* s = Resolve(set);
    if (!s) return 0;
    LiveSets().erase(s);
    Set* last = s;
    // Clears the cache only if it still holds this set; another set cached meanwhile stays. This
    // comes before the delete so that the fast path cannot answer a freed set.
    g_lastLive.compare_exchange_strong(last, nullptr, std::memory_order_relaxed);
    delete s;
    return 0;
}

// Bit 0 decides whether the binding calls accept floats or doubles. Changing it does not alter
// existing bindings, so it belongs before them.
int32_t tk_expr_set_options(TK_EXPRSET set, uint32_t word) {
    Set* s = Resolve(set);
    if (!s) return 0;
    s->options = word;
    s->Changed();
    return 1;
}
int32_t tk_expr_or_options(TK_EXPRSET set, uint32_t bits) {
    Set* s = Resolve(set);
    if (!s) return 0;
    s->options |= bits;
    s->Changed();
    return 1;
}
int32_t tk_expr_clear_options(TK_EXPRSET set, uint32_t bits) {
    Set* s = Resolve(set);
    if (!s) return 0;
    s->options &= ~bits;
    s->Changed();
    return 1;
}

// Index -1 appends and any other index must name an existing expression. Answers 4 for an unknown
// handle, 1 for a bad index, else what Store answers; a null text is compiled as an empty one.
int32_t tk_expr_set(TK_EXPRSET set, const char* name, const char* text, int32_t index) {
    Set* s = Resolve(set);
    if (!s) return 4;
    if (index != -1 && At(s->exprs, index) == nullptr) {
        s->lastError = err::BadIndex;
        return 1;
    }
    bool appended = false;
    return Store(*s, name, text ? text : "", index, true, appended);
}

// Appends without the check on where SUMPEAK stands that tk_expr_set makes. A stored expression,
// also one with a calendar keyword (2), answers its index.
int32_t tk_expr_add(TK_EXPRSET set, const char* name, const char* text) {
    Set* s = Resolve(set);
    if (!s) return 4;
    bool appended = false;
    int32_t r = Store(*s, name, text ? text : "", -1, false, appended);
    if (r == 0 || r == 2) return static_cast<int32_t>(s->exprs.size()) - 1;
    return r;
}

// The destination should hold no expressions, since items are written to its entries by source
// index.
int32_t tk_expr_copy(TK_EXPRSET destination, TK_EXPRSET source) {
    Set* d = Resolve(destination);
    Set* s = Resolve(source);
    if (!d || !s) return 0;
    d->Changed();
    d->options = s->options;
    d->mask1 = s->mask1;
    d->mask2 = s->mask2;
    d->lastError = s->lastError;
    d->start = s->start;
    d->span = s->span;
    d->changeDay = s->changeDay;
    // Maps source slots to destination slots, which differ because inputs are copied first. If A
    // is X+1 and B is A+Y, the source slots are X 0, A 1, Y 2, B 3 and the copy has X 0, Y 1, A 2,
    // B 3. A reference to A then changes from 1 to 2.
    std::vector<int32_t> map(s->slots.size(), -1);
    auto copyEntry = [&](const Entry* from, std::vector<Entry*>& list, bool names) {
        Entry* e = d->NewEntry();
        e->name = from->name;
        e->text = from->text;
        e->method = from->method;
        e->evalError = from->evalError;
        e->ilen = from->ilen;
        // Only the pointers are copied: both sets then read and write the same caller arrays.
        e->primary = from->primary;
        e->history = from->history;
        e->history.history = 0;  // the history binding is inactive in the copy
        if (names) e->names = from->names;
        e->slot = static_cast<int32_t>(d->slots.size());
        d->slots.push_back(e);
        list.push_back(e);
        if (from->slot >= 0 && from->slot < static_cast<int32_t>(map.size())) map[from->slot] = e->slot;
    };
    for (const Entry* e : s->inputs) copyEntry(e, d->inputs, false);
    for (const Entry* e : s->exprs) copyEntry(e, d->exprs, true);
    // Items wait until all entries are copied, because a reference can be translated only once its
    // slot is in the map.
    for (size_t i = 0; i < s->exprs.size(); ++i) {
        d->exprs[i]->items = s->exprs[i]->items;
        for (auto& it : d->exprs[i]->items)
            if (it.kind == kRef && it.value.code >= 0 && it.value.code < static_cast<int32_t>(map.size()))
                it.value.code = static_cast<int16_t>(map[it.value.code]);
    }
    return 1;
}

int32_t tk_expr_count(TK_EXPRSET set) {
    Set* s = Resolve(set);
    return s ? static_cast<int32_t>(s->exprs.size()) : 0;
}
int32_t tk_expr_count_ex(TK_EXPRSET set, int32_t) { return tk_expr_count(set); }
int32_t tk_expr_input_count(TK_EXPRSET set) {
    Set* s = Resolve(set);
    return s ? static_cast<int32_t>(s->inputs.size()) : 0;
}

// The pointer leads into the entry's own string, so it is valid only until the expression is
// replaced or the set is reset or destroyed.
const char* tk_expr_get_name(TK_EXPRSET set, int32_t which, int32_t index) {
    Set* s = Resolve(set);
    if (!s) return nullptr;
    Entry* e = At(List(*s, which), index);
    return e ? e->name.c_str() : nullptr;
}
const char* tk_expr_get_input_name(TK_EXPRSET set, int32_t index) { return tk_expr_get_name(set, 1, index); }
const char* tk_expr_get_text(TK_EXPRSET set, int32_t index) {
    Set* s = Resolve(set);
    if (!s) return nullptr;
    Entry* e = At(s->exprs, index);
    return e ? e->text.c_str() : nullptr;
}

int32_t tk_expr_name_count(TK_EXPRSET set, int32_t index) {
    Set* s = Resolve(set);
    if (!s) return 0;
    Entry* e = At(s->exprs, index);
    return e ? static_cast<int32_t>(e->names.size()) : 0;
}

// The buffers array needs as many pointers as tk_expr_name_count answers; null ones are skipped.
// With a bufferSize of 4, "ABCDE" is written as "ABC". The answer is the number of expressions,
// not of names written.
int32_t tk_expr_get_names(TK_EXPRSET set, int32_t index, char** buffers, int32_t bufferSize) {
    Set* s = Resolve(set);
    if (!s || !buffers || bufferSize < 1) return 0;
    Entry* e = At(s->exprs, index);
    if (!e) return 0;
    for (size_t i = 0; i < e->names.size(); ++i) {
        if (!buffers[i]) continue;
        size_t n = std::min(e->names[i].size(), static_cast<size_t>(bufferSize - 1));
        memcpy(buffers[i], e->names[i].data(), n);
        buffers[i][n] = 0;
    }
    return static_cast<int32_t>(s->exprs.size());
}

// Answers the full number of references even when capacity is smaller or slots is null, so a first
// call can size the array. The values are slot numbers, cover expressions as well as inputs, and
// repeat when a name is used repeatedly.
int32_t tk_expr_get_input_refs(TK_EXPRSET set, int32_t index, int32_t capacity, int32_t* slots) {
    Set* s = Resolve(set);
    if (!s) return 0;
    Entry* e = At(s->exprs, index);
    if (!e) return 0;
    int32_t n = 0;
    for (const auto& it : e->items)
        if (it.kind == kRef) {
            if (slots && n < capacity) slots[n] = it.value.code;
            ++n;
        }
    return n;
}

// Answers 0 when each direct reference is either in names, ignoring case, or the name of an
// expression in the set. Answers 6 for a reference found in neither or a bad index, and 7 for an
// unknown handle or an empty list.
int32_t tk_expr_check_inputs(TK_EXPRSET set, int32_t index, const char* const* names, int32_t count) {
    if (!names || count < 1) return 7;
    Set* s = Resolve(set);
    if (!s) return 7;
    Entry* e = At(s->exprs, index);
    if (!e) return 6;
    for (const auto& it : e->items) {
        if (it.kind != kRef || !it.direct) continue;
        Entry* r = s->Slot(it.value.code);
        if (!r) return 6;
        bool ok = false;
        for (int32_t i = 0; i < count && !ok; ++i) ok = names[i] && SameNoCase(r->name, names[i]);
        for (const Entry* x : s->exprs)
            if (!ok) ok = x->name == r->name;
        if (!ok) return 6;
    }
    return 0;
}

const TK_EXPR_ITEM* tk_expr_get_items(TK_EXPRSET set, int32_t index) {
    Set* s = Resolve(set);
    if (!s) return nullptr;
    Entry* e = At(s->exprs, index);
    return e && !e->items.empty() ? e->items.data() : nullptr;
}

const char* tk_expr_error_text(TK_EXPRSET set) {
    Set* s = Resolve(set);
    // An unknown handle has no last error, so the buffer is answered as the previous call left it.
    if (!s) return g_errorBuffer;
    g_errorBuffer[0] = 0;
    if (const char* text = ErrorMessage(s->lastError)) {
        // The message is copied as it stands, so placeholders such as %s are not filled in.
        strncpy(g_errorBuffer, text, sizeof g_errorBuffer - 1);
        g_errorBuffer[sizeof g_errorBuffer - 1] = 0;
    }
    return g_errorBuffer;
}

int32_t tk_expr_is_valid(TK_EXPRSET set, int32_t) { return Resolve(set) ? 1 : -1; }

// ---- bindings and time base ---------------------------------------------------------

namespace {

// The value array a variant holds, or false when it holds none.
bool ArrayOf(const TK_VARIANT& v, void*& data, int32_t& length) {
    if (!(v.vt & TK_VT_ARRAY)) return false;
    // A by-reference variant holds a pointer to the array pointer, hence one more step and one
    // more null check.
    TK_SAFEARRAY* a = (v.vt & TK_VT_BYREF) ? (v.pparray ? *v.pparray : nullptr) : v.parray;
    if (!a || !a->data || a->dims != 1) return false;
    data = a->data;
    length = static_cast<int32_t>(std::min<uint32_t>(a->count, INT32_MAX));
    return true;
}

}  // namespace

int32_t tk_expr_bind_data(TK_EXPRSET set, int32_t which, TK_VARIANT data, uint32_t* status, int32_t index) {
    Set* s = Resolve(set);
    if (!s) return err::BadIndex;
    bool single = (data.vt & 0xFF) == TK_VT_R4;
    bool doubles = (data.vt & 0xFF) == TK_VT_R8;
    // The type is checked before the index and the data, so a wrong type is reported first.
    if ((s->options & 1) ? !single : !doubles) return err::WrongType;
    Entry* e = At(List(*s, which), index);
    if (!e) return err::BadIndex;
    void* values = nullptr;
    int32_t length = 0;
    if (!ArrayOf(data, values, length) || !status) return err::NullData;
    // Only pointers are stored. The caller keeps ownership, and status needs as many elements as
    // the value array.
    e->primary = Binding{data.vt, values, status, length, 0};
    s->Changed();
    return 0;
}

// Success is 1 here and 0 means an unknown handle or index, unlike tk_expr_bind_data, where 0 is
// success. A null array is accepted and gives a binding of length 0.
int32_t tk_expr_bind_floats(TK_EXPRSET set, int32_t which, float* values, int32_t count, uint32_t* status,
                            int32_t index) {
    Set* s = Resolve(set);
    if (!s) return 0;
    if (!(s->options & 1)) return err::WrongType;
    Entry* e = At(List(*s, which), index);
    if (!e) return 0;
    e->primary = Binding{static_cast<uint16_t>(TK_VT_BYREF | TK_VT_R4), values, status,
                         values && status ? std::max(count, 0) : 0, 0};
    s->Changed();
    return 1;
}

// A historyCount of 0 or less skips the data checks and leaves the entry with an inactive history.
int32_t tk_expr_bind_data_ex(TK_EXPRSET set, int32_t which, int32_t index, int32_t historyCount, TK_VARIANT data,
                             uint32_t* status) {
    Set* s = Resolve(set);
    if (!s || index < 0) return err::BadIndex;
    Entry* e = At(List(*s, which), index);
    if (!e) return err::BadIndex;
    void* values = nullptr;
    int32_t length = 0;
    if (historyCount > 0 && (!ArrayOf(data, values, length) || !status)) return err::NullData;
    // The array may be longer than the history but not shorter: 4 values out of 10 are fine, 12
    // out of 10 are refused.
    if (historyCount > length) return err::WrongType;
    bool single = (data.vt & 0xFF) == TK_VT_R4;
    if (historyCount > 0 && single != ((s->options & 1) != 0)) return err::WrongType;
    e->history = Binding{data.vt, values, status, length, std::max(historyCount, 0)};
    s->Changed();
    return 0;
}

int32_t tk_expr_bind_floats_ex(TK_EXPRSET set, int32_t which, int32_t index, int32_t historyCount, float* values,
                               uint32_t* status) {
    Set* s = Resolve(set);
    if (!s || index < 0) return err::BadIndex;
    Entry* e = At(List(*s, which), index);
    if (!e) return err::BadIndex;
    if (historyCount > 0 && (!(s->options & 1) || !values || !status)) return err::WrongType;
    int32_t n = std::max(historyCount, 0);
    // A plain pointer carries no length, so the count serves as both array length and history.
    e->history = Binding{static_cast<uint16_t>(TK_VT_BYREF | TK_VT_R4), values, status, n, n};
    s->Changed();
    return 0;
}

// Dates add to those of earlier calls, and tk_expr_reset does not remove them.
int32_t tk_expr_set_holidays(TK_EXPRSET set, const double* dates, int32_t count) {
    Set* s = Resolve(set);
    if (!s || !dates) return 0;
    for (int32_t i = 0; i < count; ++i) s->holidays.insert(dates[i]);
    s->Changed();
    return 1;
}

namespace {

// The start moves every period; only a new period length or kind of day changes a plan.
int32_t SetTimeBase(TK_EXPRSET set, double start, int32_t span, int32_t changeDay, uint8_t beginStamped) {
    Set* s = Resolve(set);
    if (!s) return 0;
    const uint8_t change = changeDay ? 1 : 0;
    // Compared before the fields are overwritten. Stepping from day to day with a span of 86400
    // keeps the revision and so the plans; changing the span to 3600 makes them stale.
    if (s->span != span || s->changeDay != change || s->beginStamped != beginStamped) s->Changed();
    s->start = start;
    s->span = span;
    s->changeDay = change;
    s->beginStamped = beginStamped;
    return 1;
}

}  // namespace

int32_t tk_expr_set_time_base(TK_EXPRSET set, double start, int32_t span, int32_t changeDay) {
    return SetTimeBase(set, start, span, changeDay, 1);
}

int32_t tk_expr_set_time_base_end(TK_EXPRSET set, double start, int32_t span, int32_t changeDay) {
    return SetTimeBase(set, start, span, changeDay, 0);
}

uint8_t tk_expr_set_interval_length(TK_EXPRSET set, int32_t which, int32_t index, int32_t seconds, int32_t method) {
    Set* s = Resolve(set);
    if (!s) return 0;
    s->Changed();
    if (which & 0xFF) {
        Entry* e = At(s->inputs, index);
        // An input takes a length only while it is unset (-1); a second call is refused with 0.
        if (!e || e->ilen != -1) return 0;
        e->ilen = seconds;
        return 1;
    }
    if (!IsConversionMethod(method)) return 0;
    Entry* e = At(s->exprs, index);
    if (!e) return 0;
    // The first length is stored whatever the method, and Keep overwrites it later. After 3600 is
    // set, a call with 900 and CvtSum leaves 3600 and records only the method.
    if (e->ilen == -1 || method == op::Keep) {
        e->ilen = seconds;
        return 0;
    }
    // A bound result is not converted: only the method is remembered.
    if (seconds != e->ilen && e->ilen != 0) e->method = method;
    return 0;
}

// Dry-runs the expressions from 0 up to index and lends each computed length to its entry, so that
// later expressions can build on it. Answers -2 for a zero length or an illegal conversion.
int32_t tk_expr_get_interval_length(TK_EXPRSET set, int32_t which, int32_t index) {
    Set* s = Resolve(set);
    if (!s) return 0;
    if (index < 0) {
        s->lastError = err::BadIndex;
        return 0;
    }
    if (which & 0xFF) {
        Entry* e = At(s->inputs, index);
        return e ? e->ilen : 0;
    }
    if (index >= static_cast<int32_t>(s->exprs.size())) return 0;
    std::vector<int32_t> saved;
    int32_t answer = 0, code = 0;
    for (int32_t i = 0; i <= index; ++i) {
        Context ctx;
        ctx.index = i;
        ctx.dry = true;
        code = Run(*s, ctx);
        if (code == err::ZeroLength || code == err::BadConversion) {
            answer = -2;
            break;
        }
        // Saved only after the check above, so saved holds exactly the entries that were changed
        // and the loop at the end restores no others.
        saved.push_back(s->exprs[i]->ilen);
        s->exprs[i]->ilen = ctx.resultLength;
        answer = ctx.resultLength;
    }
    s->lastError = code;
    for (size_t i = 0; i < saved.size(); ++i) s->exprs[i]->ilen = saved[i];
    return answer;
}

int32_t tk_expr_map_input_names(TK_EXPRSET set, int32_t index, int32_t count, const char* const* names,
                                int32_t* depths) {
    Set* s = Resolve(set);
    if (!s || index < -1) return err::BadIndex;
    Context ctx;
    ctx.index = index;
    ctx.dry = true;
    ctx.names = true;
    int32_t code = Run(*s, ctx);
    if (code) {
        s->lastError = code;
        return 0;
    }
    for (int32_t i = 0; i < count; ++i) {
        // This lookup is case-sensitive, unlike the other name searches, and a null name counts as
        // not found. Depths of the names before a mismatch are already written.
        auto it = names && names[i] ? ctx.nameMap.find(names[i]) : ctx.nameMap.end();
        if (it == ctx.nameMap.end()) return err::NameMismatch;
        if (depths) depths[i] = it->second;
    }
    return 0;
}

int32_t tk_expr_evaluate(TK_EXPRSET set) {
    Set* s = Resolve(set);
    if (!s) return 0;
    Context ctx;
    // The context keeps index -1 and is not dry. The outcome is read from it rather than from the
    // answer of Run: a failed or skipped expression gives 0 even when error is 0.
    Run(*s, ctx);
    s->lastError = ctx.error;
    return ctx.anyFailed || ctx.error ? 0 : 1;
}
