// Units of measure: names, kinds, rate/quantity pairs, conversion factors and
// the translation to and from three other numberings of units.
#include <strings.h>

#include <cstdio>
#include <cstring>
#include <string>

#include "toolkit/runtime/Internal.h"

namespace {

// Looks up unit names, kinds and conversion factors in a static table of these rows and maps unit
// codes to and from three other numberings. Codes are first narrowed to a signed byte: -1 to 126
// have a row, 127 stands for no unit, and -2 and below carry unknown foreign codes. Factors come
// either from two rows of one group or from a separate list of pairs. Composed names share one
// static buffer and a suffix set beforehand, so a name must be used or copied before the next
// call.
struct UnitRow {
    const char* name;
    const char* alternate;
    const char* singular;
    uint8_t numbering[3];
    int32_t kind;
    uint8_t quantity;
    uint8_t rate;
    int8_t group;
    double factor;
    int32_t perInterval;
};

#include "toolkit/runtime/UnitTable.inc"

struct PairEntry {
    int from, to;
    double factor;
};
// Pairs are not chained: 78 to 1 and 1 to 121 are each listed with 1000, and 78 to 121 needs its
// own entry of 1e6.
const PairEntry kPairs[] = {
    {81, 4, 1000},   {83, 8, 1000},      {84, 20, 1000},   {85, 21, 1000},     {78, 1, 1000},
    {79, 2, 1000},   {80, 3, 1000},      {78, 121, 1e6},   {79, 120, 1e6},     {1, 121, 1000},
    {2, 120, 1000},  {57, 48, 1015},     {57, 56, 7.480519}, {115, 48, 1e6},   {117, 105, 1e6},
    {115, 49, 10},   {117, 118, 10},     {115, 114, 1},    {117, 116, 1},      {114, 49, 10},
    {116, 118, 10},  {48, 49, 0.00001},  {105, 118, 0.00001}, {48, 114, 0.000001}, {105, 116, 0.000001},
    {66, 77, 100},   {101, 102, 100},    {106, 111, 100},  {106, 108, 1000},   {111, 108, 10},
    {63, 56, 748.051945}, {63, 48, 101500}, {63, 57, 100},
};

const char* g_suffix = nullptr;
char g_name[32];

int8_t Code(int32_t code) { return static_cast<int8_t>(code & 0xFF); }
// Row 0 belongs to code -1, hence the shift by one.
const UnitRow* RowOf(int8_t c) { return c >= -1 && c <= 126 ? &kRows[c + 1] : nullptr; }

}  // namespace

const char* tk_unit_name(int32_t code) { return tk_unit_name_ex(0, code); }

const char* tk_unit_name_ex(int32_t flags, int32_t code) {
    int8_t c = Code(code);
    if (c <= -2) {
        // Adding 128 recovers the foreign number that tk_unit_map stored: 72 is kept as -56 and
        // shown as "Unk. Unit 72".
        snprintf(g_name, sizeof g_name, "Unk. Unit %d", c + 128);
        return g_name;
    }
    if (c == 127) return nullptr;
    const UnitRow* r = RowOf(c);
    if ((flags & 2) && r->singular) return r->singular;
    const char* base = (flags & 1) && r->alternate ? r->alternate : r->name;
    // Only rows marked perInterval take the suffix; a singular name has already been returned
    // without it.
    if (r->perInterval && g_suffix) {
        snprintf(g_name, sizeof g_name, "%s / %s", base, g_suffix);
        return g_name;
    }
    return base;
}

int32_t tk_unit_parse(const char* text) {
    if (!text) return -1;
    while (*text == ' ' || *text == '\t') ++text;
    std::string copy = text;
    // Cuts off an interval suffix such as tk_unit_name_ex adds, so "abc / day" is looked up as
    // "abc".
    size_t cut = copy.find(" / ");
    if (cut != std::string::npos) {
        while (cut > 0 && (copy[cut - 1] == ' ' || copy[cut - 1] == '\t' || copy[cut - 1] == '/')) --cut;
        copy.resize(cut);
    }
    // Starts at 1, so codes -1 and 0 are not found by name, and -1 can mean "no match". If names
    // repeat, the lowest code wins.
    for (int c = 1; c <= 126; ++c) {
        const UnitRow& r = kRows[c + 1];
        if (r.alternate && strcasecmp(copy.c_str(), r.alternate) == 0) return c;
        if (strcasecmp(copy.c_str(), r.name) == 0) return c;
    }
    return -1;
}

int32_t tk_unit_kind(int32_t code) {
    int8_t c = Code(code);
    if (c < -1 || c == 127) return 0;
    return RowOf(c)->kind;
}

static int32_t Lookup(int32_t code, int which) {
    int8_t c = Code(code);
    if (c < -1 || c == 127) return c < 0 ? -1 : 255;
    const UnitRow* r = RowOf(c);
    switch (which) {
    // Kind 1 is a quantity and kind 2 a rate. A unit already of the wanted kind returns itself,
    // and 255 means there is no counterpart.
    case 0: return r->kind == 2 ? r->quantity : r->kind == 1 ? c : 255;   // quantity of
    case 1: return r->kind == 1 ? r->rate : r->kind == 2 ? c : 255;       // rate of
    case 2: return r->kind == 1 ? r->rate : r->kind == 2 ? r->quantity : 255;
    default: return 255;
    }
}

int32_t tk_unit_quantity_of(int32_t code) { return Lookup(code, 0); }
int32_t tk_unit_rate_of(int32_t code) { return Lookup(code, 1); }
int32_t tk_unit_partner(int32_t code) { return Lookup(code, 2); }

int32_t tk_unit_pair(int32_t code, int32_t type) {
    int8_t c = Code(code);
    if (c < -1 || c == 127) return c < 0 ? -1 : 255;
    const UnitRow* r = RowOf(c);
    // Reads the column whatever the unit's kind, where Lookup checks the kind first.
    if (type == 1) return r->quantity;
    if (type == 2) return r->rate;
    return 255;
}

int32_t tk_unit_group_factor(int32_t from, int32_t to, double* ratio) {
    int8_t a = Code(from), b = Code(to);
    if (a < 0 || b < 0 || a == 127 || b == 127) return 0;
    const UnitRow* ra = RowOf(a);
    const UnitRow* rb = RowOf(b);
    // Group -1 means no group, so two such units do not convert into each other. The zero test
    // protects the division; on failure ratio is left untouched.
    if (ra->group == -1 || ra->group != rb->group || rb->factor == 0) return 0;
    if (ratio) *ratio = ra->factor / rb->factor;
    return 1;
}

int32_t tk_unit_pair_factor(int32_t from, int32_t to, double* factor) {
    int8_t a = Code(from), b = Code(to);
    if (a == b) {
        *factor = 1.0;
        return 1;
    }
    *factor = 0.0;
    for (const PairEntry& e : kPairs)
        if (e.from == a && e.to == b) {
            *factor = e.factor;
            return 1;
        }
    // A pair listed only the other way round gives the reciprocal: 78 to 1 is 1000, so 1 to 78 is
    // 0.001.
    for (const PairEntry& e : kPairs)
        if (e.from == b && e.to == a) {
            *factor = 1.0 / e.factor;
            return 1;
        }
    return 0;
}

int32_t tk_unit_map(int32_t mode, int32_t code) {
    // Odd modes translate to numbering 0, 1 or 2 and even modes translate back: mode 5 reads
    // column 2 and mode 4 reverses it.
    if (mode == 1 || mode == 3 || mode == 5) {
        int8_t c = Code(code);
        if (c <= -2) return c + 128;
        if (c == 127) return 255;
        return RowOf(c)->numbering[(mode - 1) / 2];
    }
    if (mode == 0 || mode == 2 || mode == 4) {
        const uint8_t* rev = mode == 0 ? kReverse0 : mode == 2 ? kReverse1 : kReverse2;
        int other = code & 0xFF;
        // A zero entry means unmapped, and 255 is returned as it is because narrowing would turn
        // it into -1.
        if (other < 100 && rev[other] != 0) return rev[other] == 255 ? 255 : static_cast<int8_t>(rev[other]);
        if (other == 0 || other >= 127) return 255;
        // Keeps an unmapped number as a negative code, so that the odd modes can give it back: 72
        // becomes -56 and returns as 72.
        return other - 128;
    }
    return 255;
}

int32_t tk_unit_none(void) { return 127; }

const char* tk_unit_set_suffix(const char* text) {
    // Only the pointer is kept, so the text must stay alive while names are built; null turns the
    // suffix off.
    g_suffix = text;
    return text;
}
