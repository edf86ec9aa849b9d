// The cache of shared pens and brushes, and the shared palette with its users.
// Five toolkit hash tables of 37 buckets hold the cache: pens and brushes by
// description and back, and the palette's users by window.
#include "toolkit/window/Gdi.h"

#include <QBrush>
#include <QCoreApplication>
#include <QPen>
#include <QPixmap>
#include <QWidget>
#include <cstring>

#include "toolkit/runtime/Internal.h"

namespace {

// Shares pens and brushes among callers, so that equal descriptions get the same object and the
// last release deletes it. A getter packs the description into a key and Get finds or makes the
// object; releases and added users go the other way, from object to key to count, in ChangeUsers.
// One palette is shared in the same spirit, with a total that decides its life and a count per
// window that decides who receives broadcasts. The tables and counts live in g_gdi, and the last
// tk_gdi_cache_release deletes what is still cached. The functions are also offered by number
// through gdiOrdinal.
constexpr int32_t kBuckets = 37;
constexpr int32_t kBytesKey = 3, kPointerKey = 4;  // toolkit hash key kinds

struct PenKey {
    uint32_t zero;
    uint32_t style;
    int32_t widthX, widthY;
    uint32_t colour;
};
// The struct is a hash key taken as raw bytes, so it must have no padding, whose stray values
// could make equal descriptions differ.
static_assert(sizeof(PenKey) == 20);

// Kind 0: style, colour, hatch of a brush description; kind 1: the bitmap.
struct BrushKey {
    uint32_t kind;
    uint32_t style;
    uint32_t colour;
    // Keeps hatch on an 8-byte boundary without hidden padding; the code that fills a key sets it
    // to 0 so that equal brushes have equal bytes.
    uint32_t reserved;
    uint64_t hatch;
};

struct Counted {
    void* object;
    int32_t users;
    int32_t reserved;
};

// pens and brushes map a description to its object and count; penKeys and brushKeys lead from the
// object back to the description. paletteUsers counts per window, paletteUsers_ in total,
// including acquisitions for windows that aren't counted.
struct Cache {
    TK_HASH pens = nullptr, penKeys = nullptr, brushes = nullptr, brushKeys = nullptr, paletteUsers = nullptr;
    int32_t starts = 0;
    TK_HPALETTE palette = nullptr;
    int32_t paletteUsers_ = 0;
};
Cache g_gdi;

QPen& BlackPen() {
    // One object for the whole run: the release and add-user functions know the stock pen by its
    // address and leave it uncounted.
    static QPen pen(Qt::black, 0);
    return pen;
}
QBrush& BlackBrush() {
    static QBrush brush(Qt::black);
    return brush;
}

// The getters call this too, so they work before tk_gdi_cache_start. The tables stay after the
// last release, which only empties them.
void MakeTables() {
    if (g_gdi.pens) return;
    g_gdi.pens = tk_hash_create(kBytesKey, sizeof(PenKey), sizeof(Counted), kBuckets);
    g_gdi.penKeys = tk_hash_create(kPointerKey, 0, sizeof(PenKey), kBuckets);
    g_gdi.brushes = tk_hash_create(kBytesKey, sizeof(BrushKey), sizeof(Counted), kBuckets);
    g_gdi.brushKeys = tk_hash_create(kPointerKey, 0, sizeof(BrushKey), kBuckets);
    g_gdi.paletteUsers = tk_hash_create(kPointerKey, 0, sizeof(int32_t), kBuckets);
}

QColor Colour(uint32_t c) { return QColor(c & 0xFF, (c >> 8) & 0xFF, (c >> 16) & 0xFF); }

QPen* MakePen(const PenKey& k) {
    static const Qt::PenStyle kStyles[] = {Qt::SolidLine,      Qt::DashLine, Qt::DotLine,  Qt::DashDotLine,
                                           Qt::DashDotDotLine, Qt::NoPen,    Qt::SolidLine};
    // A null result makes Get hand out the stock pen. widthY isn't used here but is part of the
    // key, so pens that differ just in it are separate objects.
    if (k.style > 6 || k.widthX < 0) return nullptr;
    auto* pen = new QPen(Colour(k.colour), k.widthX, kStyles[k.style]);
    pen->setCosmetic(k.widthX == 0);
    return pen;
}

QBrush* MakeBrush(const BrushKey& k) {
    static const Qt::BrushStyle kHatches[] = {Qt::HorPattern,   Qt::VerPattern,   Qt::FDiagPattern,
                                              Qt::BDiagPattern, Qt::CrossPattern, Qt::DiagCrossPattern};
    const QPixmap* bitmap = nullptr;
    // hatch is a bitmap's address in these two cases and a pattern index from 0 to 5 for style 2.
    // The key holds the address, so equal pictures in two bitmaps make two brushes.
    if (k.kind == 1 || k.style == 3) {
        bitmap = reinterpret_cast<const QPixmap*>(static_cast<uintptr_t>(k.hatch));
        if (!bitmap || bitmap->isNull()) return nullptr;
        return new QBrush(*bitmap);
    }
    switch (k.style) {
    case 0: return new QBrush(Colour(k.colour));
    case 1: return new QBrush(Qt::NoBrush);
    case 2: return k.hatch <= 5 ? new QBrush(Colour(k.colour), kHatches[k.hatch]) : nullptr;
    default: return nullptr;
    }
}

// One more user of the description's object, made when new; the stock object
// (not cached) when it cannot be made.
template <typename Key, typename Object>
Object* Get(TK_HASH byKey, TK_HASH byHandle, const Key& key, Object* (*make)(const Key&), Object* stock) {
    const void* slot = &key;
    Counted c{};
    if (tk_hash_find(byKey, &slot, &c)) {
        ++c.users;
        tk_hash_insert(byKey, &slot, &c, 1);
        return static_cast<Object*>(c.object);
    }
    Object* made = make(key);
    if (!made) return stock;
    c = {made, 1, 0};
    // Both tables must get the entry: a release starts from the object and needs its description
    // from byHandle before it can reach the count.
    tk_hash_insert(byKey, &slot, &c, 0);
    tk_hash_insert(byHandle, &made, &key, 0);
    return made;
}

// (The toolkit's insert adds with replace 0 and changes with replace 1.)
// Changes the user count by delta; the last user's release deletes the object.
template <typename Key, typename Object>
bool ChangeUsers(TK_HASH byKey, TK_HASH byHandle, Object* object, int delta) {
    if (!byKey || !object) return false;
    Key key{};
    if (!tk_hash_find(byHandle, &object, &key)) return false;
    const void* slot = &key;
    Counted c{};
    if (!tk_hash_find(byKey, &slot, &c)) return false;
    c.users += delta;
    if (c.users != 0) {
        tk_hash_insert(byKey, &slot, &c, 1);
        return true;
    }
    // Two gets leave 2 users; the first release stores 1, the second reaches 0 and comes here.
    // Both entries go along with the object, as a new object may be given the same address.
    tk_hash_delete(byKey, &slot);
    tk_hash_delete(byHandle, &object);
    delete object;
    return true;
}

// Deletes every cached object of a table of descriptions by handle.
template <typename Key, typename Object>
void DeleteAll(TK_HASH byKey, TK_HASH byHandle) {
    Object* object = nullptr;
    Key key{};
    // User counts are ignored here, so handles still held are dead afterwards. The tables are
    // emptied after the walk, not during it.
    for (int first = 1; tk_hash_next(byHandle, &object, &key, first); first = 0) delete object;
    tk_hash_clear(byHandle);
    tk_hash_clear(byKey);
}

void DeletePalette() {
    delete g_gdi.palette;
    g_gdi.palette = nullptr;
    g_gdi.paletteUsers_ = 0;
    if (g_gdi.paletteUsers) tk_hash_clear(g_gdi.paletteUsers);
}

// The fixed colours, 0x00BBGGRR.
constexpr uint32_t Rgb(uint32_t r, uint32_t gr, uint32_t b) { return r | (gr << 8) | (b << 16); }
// Entries 32 and 33 repeat 2 and 3, so tk_palette_index, which takes the first match, never
// returns them.
constexpr uint32_t kColours[34] = {
    Rgb(255, 255, 255), Rgb(0, 0, 0),       Rgb(255, 0, 0),     Rgb(0, 0, 255),     Rgb(0, 255, 0),
    Rgb(255, 0, 255),   Rgb(0, 255, 255),   Rgb(153, 0, 153),   Rgb(0, 153, 153),   Rgb(153, 153, 0),
    Rgb(153, 0, 0),     Rgb(0, 153, 0),     Rgb(0, 0, 153),     Rgb(153, 153, 153), Rgb(255, 255, 0),
    Rgb(204, 204, 204), Rgb(255, 153, 0),   Rgb(0, 51, 0),      Rgb(204, 204, 255), Rgb(255, 153, 153),
    Rgb(153, 0, 255),   Rgb(102, 204, 255), Rgb(255, 255, 204), Rgb(153, 153, 255), Rgb(153, 51, 51),
    Rgb(204, 255, 204), Rgb(0, 153, 255),   Rgb(0, 51, 51),     Rgb(0, 51, 153),    Rgb(255, 153, 204),
    Rgb(255, 0, 153),   Rgb(0, 204, 0),     Rgb(255, 0, 0),     Rgb(0, 0, 255)};

}  // namespace

void tk_gdi_cache_start() {
    if (g_gdi.starts++ == 0) {
        MakeTables();
        BlackPen();
        BlackBrush();
        g_gdi.paletteUsers_ = 0;
    }
}

void tk_gdi_cache_release() {
    // Only the release that brings starts to 0 goes on; one without a matching start is ignored.
    if (g_gdi.starts <= 0 || --g_gdi.starts > 0) return;
    if (!g_gdi.pens) return;
    DeleteAll<PenKey, QPen>(g_gdi.pens, g_gdi.penKeys);
    DeleteAll<BrushKey, QBrush>(g_gdi.brushes, g_gdi.brushKeys);
    if (g_gdi.paletteUsers_ > 0) DeletePalette();
}

TK_HPEN tk_pen_get(const TK_LOGPEN* pen) {
    if (!pen) return tk::StockBlackPen();
    PenKey key{0, pen->style, pen->widthX, pen->widthY, pen->colour};
    MakeTables();
    return Get<PenKey, QPen>(g_gdi.pens, g_gdi.penKeys, key, &MakePen, tk::StockBlackPen());
}

TK_HPEN tk_pen_make(uint32_t style, int32_t width, uint32_t colour) {
    TK_LOGPEN pen{style, width, 0, colour};
    return tk_pen_get(&pen);
}

int32_t tk_pen_release(TK_HPEN pen) {
    // The stock pen may have come from a get that could not make its pen, so a caller can release
    // whatever it was given.
    if (pen == tk::StockBlackPen()) return 1;
    return ChangeUsers<PenKey, QPen>(g_gdi.pens, g_gdi.penKeys, pen, -1) ? 1 : 0;
}

TK_HPEN tk_pen_add_user(TK_HPEN pen) {
    if (pen == tk::StockBlackPen()) return pen;
    return ChangeUsers<PenKey, QPen>(g_gdi.pens, g_gdi.penKeys, pen, +1) ? pen : nullptr;
}

TK_HBRUSH tk_brush_get(const TK_LOGBRUSH* brush) {
    if (!brush) return tk::StockBlackBrush();
    BrushKey key{0, brush->style, brush->colour, 0, brush->hatch};
    MakeTables();
    return Get<BrushKey, QBrush>(g_gdi.brushes, g_gdi.brushKeys, key, &MakeBrush, tk::StockBlackBrush());
}

TK_HBRUSH tk_brush_solid(uint32_t colour) {
    TK_LOGBRUSH brush{0, colour, 0};
    return tk_brush_get(&brush);
}

TK_HBRUSH tk_brush_pattern(TK_HBITMAP bitmap) {
    BrushKey key{1, 0, 0, 0, reinterpret_cast<uintptr_t>(bitmap)};
    MakeTables();
    return Get<BrushKey, QBrush>(g_gdi.brushes, g_gdi.brushKeys, key, &MakeBrush, tk::StockBlackBrush());
}

int32_t tk_brush_release(TK_HBRUSH brush) {
    if (brush == tk::StockBlackBrush()) return 1;
    return ChangeUsers<BrushKey, QBrush>(g_gdi.brushes, g_gdi.brushKeys, brush, -1) ? 1 : 0;
}

TK_HBRUSH tk_brush_add_user(TK_HBRUSH brush) {
    if (brush == tk::StockBlackBrush()) return brush;
    return ChangeUsers<BrushKey, QBrush>(g_gdi.brushes, g_gdi.brushKeys, brush, +1) ? brush : nullptr;
}

TK_HPALETTE tk_palette_acquire(HWND window) {
    MakeTables();
    if (g_gdi.paletteUsers_ == 0 || !g_gdi.palette) {
        delete g_gdi.palette;
        g_gdi.palette = new TK_PALETTE;
        g_gdi.palette->colours.reserve(216);
        // A 6 x 6 x 6 colour cube in steps of 51, blue changing fastest: the index is 36 * r + 6 *
        // gr + b, so pure red is 180.
        for (int r = 0; r < 6; ++r)
            for (int gr = 0; gr < 6; ++gr)
                for (int b = 0; b < 6; ++b) g_gdi.palette->colours.push_back(qRgb(51 * r, 51 * gr, 51 * b));
    }
    // Only windows inside another (children, owned windows) are counted.
    if (window && window->parentWidget()) {
        int32_t users = 0;
        bool known = tk_hash_find(g_gdi.paletteUsers, &window, &users);
        ++users;
        tk_hash_insert(g_gdi.paletteUsers, &window, &users, known ? 1 : 0);
    }
    ++g_gdi.paletteUsers_;
    return g_gdi.palette;
}

int32_t tk_palette_release(HWND window, TK_HPALETTE palette) {
    if (g_gdi.paletteUsers_ <= 0 || !palette || palette != g_gdi.palette) return 0;
    // The same windows as the acquire counted, so none stays behind to be sent
    // messages after it is gone.
    if (window && window->parentWidget()) {
        int32_t users = 0;
        if (tk_hash_find(g_gdi.paletteUsers, &window, &users)) {
            if (users <= 1) tk_hash_delete(g_gdi.paletteUsers, &window);
            else {
                --users;
                tk_hash_insert(g_gdi.paletteUsers, &window, &users, 1);
            }
        }
    }
    // The palette goes with its last user; the next acquire makes it again.
    if (--g_gdi.paletteUsers_ == 0) DeletePalette();
    return 1;
}

int32_t tk_palette_broadcast(uint32_t message, uintptr_t first, intptr_t second) {
    if (!g_gdi.paletteUsers) return 1;
    HWND window = nullptr;
    int32_t users = 0;
    for (int f = 1; tk_hash_next(g_gdi.paletteUsers, &window, &users, f); f = 0) {
        tk::WindowMessageEvent event(message, first, second);
        // sendEvent returns after the event has been delivered, so answer can be read at once; the
        // first 0 ends the round and becomes the result.
        QCoreApplication::sendEvent(window, &event);
        if (event.answer == 0) return 0;
    }
    return 1;
}

int32_t tk_palette_color_count(void) { return 34; }

uint32_t tk_palette_color(int32_t index) {
    // The top byte 0x02 is the Windows PALETTERGB mark: index 2 gives 0x020000FF.
    return index >= 0 && index < 34 ? 0x02000000u | kColours[index] : 0;
}

int32_t tk_palette_index(uint32_t colour) {
    // Compares with plain 0x00BBGGRR values, without the mark that tk_palette_color adds; no match
    // gives 1, which is black.
    for (int32_t i = 0; i < 34; ++i)
        if (kColours[i] == colour) return i;
    return 1;
}

namespace tk {

TK_HPEN StockBlackPen() { return &BlackPen(); }
TK_HBRUSH StockBlackBrush() { return &BlackBrush(); }
int32_t CachedPens() { return g_gdi.penKeys ? tk_hash_count(g_gdi.penKeys) : 0; }
int32_t CachedBrushes() { return g_gdi.brushKeys ? tk_hash_count(g_gdi.brushKeys) : 0; }
int32_t PaletteUsers() { return g_gdi.paletteUsers ? tk_hash_count(g_gdi.paletteUsers) : 0; }

WindowMessageEvent::WindowMessageEvent(uint32_t m, uintptr_t f, intptr_t s)
    : QEvent(EventType()), message(m), first(f), second(s) {}

QEvent::Type WindowMessageEvent::EventType() {
    // Registered once: a second registration would give another number, and receivers could not
    // recognise the event.
    static const auto type = static_cast<QEvent::Type>(QEvent::registerEventType());
    return type;
}

}  // namespace tk

namespace {

// Callers reach these functions by number, so each number must keep its function; an unknown one
// gives null.
void* gdiOrdinal(int32_t ordinal) {
    switch (ordinal) {
    case 133: return reinterpret_cast<void*>(&tk_pen_get);
    case 134: return reinterpret_cast<void*>(&tk_pen_make);
    case 135: return reinterpret_cast<void*>(&tk_brush_get);
    case 136: return reinterpret_cast<void*>(&tk_brush_solid);
    case 137: return reinterpret_cast<void*>(&tk_brush_pattern);
    case 138: return reinterpret_cast<void*>(&tk_pen_release);
    case 139: return reinterpret_cast<void*>(&tk_brush_release);
    case 140: return reinterpret_cast<void*>(&tk_pen_add_user);
    case 141: return reinterpret_cast<void*>(&tk_brush_add_user);
    case 180: return reinterpret_cast<void*>(&tk_palette_acquire);
    case 181: return reinterpret_cast<void*>(&tk_palette_release);
    case 182: return reinterpret_cast<void*>(&tk_palette_color_count);
    case 183: return reinterpret_cast<void*>(&tk_palette_color);
    case 184: return reinterpret_cast<void*>(&tk_palette_broadcast);
    case 225: return reinterpret_cast<void*>(&tk_palette_index);
    default: return nullptr;
    }
}

// The comma expression registers the lookup while the statics are set up; the constant just gives
// that call a place to run.
const bool kGdiOrdinalsRegistered = (tk::AddWindowOrdinals(&gdiOrdinal), true);

}  // namespace
