// The entity-attribute classes' departures: one object per attribute (the
// run of rows of its key), its values by index and typed by the database's
// definitions, saved by rewriting the attribute's rows.
#include "dataobjects/entities/Attributes.gen.h"

#include <strings.h>

#include <charconv>
#include <cstdio>
#include <cstdlib>

#include "dataobjects/core/ChannelFactorText.h"
#include "dataobjects/core/DataEngine.h"
#include "dataobjects/core/Query.h"
#include "dataobjects/entities/AttributeDefinitions.h"
#include "dataobjects/entities/RowStatements.h"

namespace tessor {

namespace {

// Gathers the four parts of an attribute key, turning a part that gives no number into a marker:
// -1 for the entity and the attribute, noGroup for the group. The caller picks noGroup because -1
// is itself a group value: a selection passes -99 to tell "no group given" from group -1, while a
// save passes -1.
AttributeKey KeyOf(const Variant& nameSpace, const Variant& entityId, const Variant& groupNum, const Variant& attrId,
                   std::int32_t noGroup) {
    AttributeKey k;
    k.nameSpace = VariantToString(nameSpace);
    k.entityId = VariantToLong(entityId, -1);
    k.groupNum = VariantToLong(groupNum, noGroup);
    k.attrId = VariantToLong(attrId, -1);
    return k;
}

// The main connect string identifies the database when its attribute definitions are looked up;
// without an engine the text is empty.
std::string Database(const DboLink& link) {
    std::string s;
    if (link.engine) link.engine->get_MainConnectString(&s);
    return s;
}

SL_CONNECT* Connection(const DboLink& link) { return link.session ? link.session->GetConnection(0) : nullptr; }

// A cursor over the rows the condition finds, scrollable whatever the mode
// asks: a load steps back onto the attribute's last row.
std::unique_ptr<TableCursorBase> OpenAttributeCursor(const DboLink& link, int mode, const std::string& condition,
                                                     std::span<const FindValue> values, bool* found) {
    *found = false;
    // Bit 0 of the mode is kept, bit 1 is forced on and the rest is dropped, so mode 0 opens with
    // 2 and mode 1 with 3.
    std::unique_ptr<EntityAttributeRecord> table = OpenTableRecord<EntityAttributeRecord>(link, (mode & 1) | 2);
    // A null cursor means the table did not open; a table that opened without matching rows still
    // gives a cursor, with found false.
    if (!table) return nullptr;
    *found = TableFindWhere(*table, condition.c_str(), values) != 0;
    // The cursor takes over the table and is given 3 or 2, the same value the table was opened
    // with.
    return std::make_unique<EntityAttributeCursor>(std::move(table), (mode & 1) ? 3 : 2, Connection(link));
}

// More value slots than an attribute may hold (a damaged minid or a caller's
// index would otherwise size the array).
constexpr std::int32_t kMaxAttributeValues = 1000000;
// The object's slots: the attribute's key columns, then what its rows and its
// definition give.
using KeyColumns = EntityAttributeRecordColumns;
// The index of minid doubles as the number of key columns before it, so a load moves just those
// columns and the object's own slots can start there.
constexpr unsigned short kNameSpace = KeyColumns::namespace_, kEid = KeyColumns::eid, kGroupNum = KeyColumns::groupnum,
                         kAttrId = KeyColumns::majid, kKeyColumns = KeyColumns::minid;
constexpr unsigned short kValueColumn = KeyColumns::value;
// The slots from minid onwards are reused: where a row would hold its minid, the object holds its
// count of values, then the type and the description.
constexpr unsigned short kCountSlot = kKeyColumns, kTypeSlot = kCountSlot + 1, kDescriptionSlot = kTypeSlot + 1;

// The load in Transfer relies on this order: all rows of one attribute stand next to each other,
// and minid comes last so that its values arrive by ascending index.
const char* const kAttributeOrder = " ORDER BY namespace, eid, groupnum, majid, minid";

// Month/day/year hour:minute:second; fields that do not read are 0.
Variant DateOfText(const std::string& text) {
    // Filled in the order of the text: "3/15/2024 8:30:00" gives 3, 15, 2024, 8, 30, 0. A text
    // with the date alone leaves the time at midnight.
    int f[6] = {0, 0, 0, 0, 0, 0};
    std::sscanf(text.c_str(), "%d/%d/%d %d:%d:%d", &f[0], &f[1], &f[2], &f[3], &f[4], &f[5]);
    // The structure starts with the year, so the third field read goes first, then month and day.
    const TK_TIMESTAMP_STRUCT ts{static_cast<int16_t>(f[2]), static_cast<uint16_t>(f[0]), static_cast<uint16_t>(f[1]),
                                 static_cast<uint16_t>(f[3]), static_cast<uint16_t>(f[4]), static_cast<uint16_t>(f[5]),
                                 0};
    double d = 0;
    tk_timestamp_to_date(&ts, &d);
    return Variant::Date(d);
}

// Turns the stored text into a Variant of the defined type. Only the two numeric cases use the
// pointer past leading blanks; the others read the text whole.
Variant TypedValue(const std::string& text, std::int32_t type) {
    const char* b = text.c_str();
    while (*b == ' ' || *b == '\t') ++b;
    const char* e = text.c_str() + text.size();
    // The array bit is masked off, so each value of an array attribute is typed like a single
    // value of its element type.
    switch (static_cast<std::uint32_t>(type) & ~kAttributeArrayBit) {
    // Only "yes", in any case, is true. Blanks are not trimmed here, so " yes" is false.
    case EATYPE_BOOLEAN: return Variant(strcasecmp(text.c_str(), "yes") == 0);
    case EATYPE_INTEGER: {
        std::int32_t v = 0;
        // std::from_chars accepts neither leading blanks nor a plus sign, hence both are stepped
        // over first. "+12" gives 12, "12abc" gives 12, and text without a number, or one too
        // large for 32 bits, leaves 0.
        if (*b == '+') ++b;
        std::from_chars(b, e, v);
        return Variant(v);
    }
    case EATYPE_DOUBLE: {
        // Stored with "." whatever the locale.
        double v = 0;
        if (*b == '+') ++b;
        std::from_chars(b, e, v);
        return Variant(v);
    }
    case EATYPE_DATE: return DateOfText(text);
    default: return Variant(text);
    }
}

}  // namespace

namespace {
// Types the text by its definition and writes it back as text, so the result has the form of the
// typed value: an integer attribute's "+007" is read as 7 first. An attribute without a definition
// is passed on with type -1.
std::string AttributeValueTextOf(const std::string& database, SL_CONNECT* connection, const std::string& nameSpace,
                                 std::int32_t attr, const std::string& text) {
    const AttributeDefinitions::Definition* d = AttributeDefinitions::Of(database, connection).Find(nameSpace, attr);
    return TypedValue(text, d ? d->type : -1).ToString();
}
// The flag exists for its initializer: the comma expression registers the function during static
// initialization and then yields true.
[[maybe_unused]] const bool kAttributeValueTextRegistered =
    (RegisterAttributeValueText(&AttributeValueTextOf), true);
}  // namespace

// ---- the record

bool EntityAttribute::SetWholeKey(const Variant& nameSpace, const Variant& entityId, const Variant& groupNum,
                                  const Variant& attrId) {
    key_ = KeyOf(nameSpace, entityId, groupNum, attrId, -99);
    // Group -1 passes, since only -99 stands for a group that was not given.
    return key_.nameSpace && key_.entityId != -1 && key_.groupNum != -99 && key_.attrId != -1;
}

std::unique_ptr<TableCursorBase> EntityAttribute::OpenCursor(int mode, bool* found) {
    *found = false;
    if (!key_.nameSpace || key_.entityId == -1 || key_.attrId == -1) return nullptr;
    // The values stand in the order of the question marks in the condition below; the two must be
    // changed together.
    const FindValue values[] = {*key_.nameSpace, key_.entityId, key_.groupNum, key_.attrId};
    return OpenAttributeCursor(*this, mode,
                               std::string("namespace = ? AND eid = ? AND groupnum = ? AND majid = ? AND minid >= 0") +
                                   kAttributeOrder,
                               values, found);
}

// One call handles a whole attribute, not one row. A save writes from the object's values and uses
// the cursor only to check its type; a load starts at the cursor's current row and consumes the
// run of rows with the same key.
HRESULT EntityAttribute::Transfer(TableCursorBase* base, bool save) {
    auto* cursor = dynamic_cast<EntityAttributeCursor*>(base);
    EntityAttributeRecord* t = cursor ? cursor->typed() : nullptr;
    if (!t) return DBO_E_FAIL;
    const AttributeDefinitions& definitions = AttributeDefinitions::Of(Database(*this), Connection(*this));
    Variant* c = Columns();
    if (save) {
        // The key is taken from the columns, not from key_, so an item reached by walking a
        // collection is saved under the key of the row it was loaded from.
        const AttributeKey key = KeyOf(c[kNameSpace], c[kEid], c[kGroupNum], c[kAttrId], -1);
        if (!key.nameSpace || key.entityId == -1 || key.attrId == -1 || values_.empty())
            return SetLastResult(*this, DBO_E_NOTSET);
        return RewriteAttribute(Connection(*this), key, values_, nullRows_) ? com::S_OK : DBO_E_NOTUPDATED;
    }
    // A new record starts with no key and no values, but counts as loaded, because put_Value
    // refuses an object that is not.
    if (cursor->PendingInsert()) {
        key_ = AttributeKey{};
        key_.groupNum = -1;
        values_.clear();
        nullRows_.clear();
        SetLoaded(true);
        return com::S_OK;
    }
    if (!t->can_get()) return DBO_E_NORECORD;
    MoveColumns(t, c, kKeyColumns, false);
    const std::string nameSpace = VariantToString(c[kNameSpace]).value_or("");
    const std::int32_t eid = VariantToLong(c[kEid], -1), groupNum = VariantToLong(c[kGroupNum], -1);
    const std::int32_t attrId = VariantToLong(c[kAttrId], -1);
    const AttributeDefinitions::Definition* d = definitions.Find(nameSpace, attrId);
    c[kTypeSlot] = Variant(d ? d->type : -1);
    c[kDescriptionSlot] = Variant(d ? d->description : std::string());
    // A row naming neither entity nor group yields only its key, type and description; no values
    // are gathered. The collection's condition likewise leaves out its minid test for a selection
    // without an entity.
    if (eid == -1 && groupNum == -1) return com::S_OK;
    values_.clear();
    nullRows_.clear();
    // The attribute's rows, to its last: the next step of a walk lands on the
    // first row of the attribute after it. A NULL value is an empty slot,
    // counted only below a present value.
    for (;;) {
        if (*t->minid >= 0 && *t->minid < kMaxAttributeValues) {
            const size_t i = static_cast<size_t>(*t->minid);
            if (!t->value || t->is_null(kValueColumn)) {
                // NULL rows are remembered by index and handed to the rewrite on save. Rows 0 "a",
                // 1 NULL, 2 "b" give three slots with the middle one empty; rows 0 "a", 1 NULL
                // give one slot, with index 1 kept only here.
                nullRows_.push_back(*t->minid);
            } else {
                if (values_.size() <= i) values_.resize(i + 1);
                values_[i] = std::string(t->value);
            }
        }
        if (!t->next()) {
            // Past the last row: back onto it, where the walk's next step ends.
            if (!t->can_get()) t->previous();
            break;
        }
        if (!RowOfAttribute(*t, nameSpace, eid, groupNum, attrId)) {
            t->previous();
            break;
        }
    }
    c[kCountSlot] = Variant(static_cast<std::int32_t>(values_.size()));
    SetLoaded(true);
    return com::S_OK;
}

HRESULT EntityAttribute::get_Type(Variant* out) { return GetField(Columns()[kTypeSlot], out); }
HRESULT EntityAttribute::get_Description(Variant* out) { return GetField(Columns()[kDescriptionSlot], out); }

HRESULT EntityAttribute::get_Value(std::int32_t index, Variant* out) {
    if (!out) return com::E_POINTER;
    *out = Variant();
    if (!Linked()) return DBO_E_NOTSET;
    if (!Loaded()) return SetLastResult(*this, DBO_E_NORECORD);
    // The bound is the number of slots, so the index of a trailing NULL row is refused, while an
    // empty slot below a present value answers Null.
    if (index < 0 || static_cast<size_t>(index) >= values_.size()) return SetLastResult(*this, DBO_E_BADVALUE);
    const std::optional<std::string>& v = values_[static_cast<size_t>(index)];
    *out = v ? TypedValue(*v, VariantToLong(Columns()[kTypeSlot], -1)) : Variant::Null();
    return com::S_OK;
}

HRESULT EntityAttribute::put_Value(std::int32_t index, const Variant& value) {
    if (!Linked()) return DBO_E_NOTSET;
    if (!Loaded()) return SetLastResult(*this, DBO_E_NORECORD);
    if (index < 0 || index >= kMaxAttributeValues) return SetLastResult(*this, DBO_E_BADVALUE);
    const size_t i = static_cast<size_t>(index);
    std::erase(nullRows_, index);  // the slot is the client's now
    if (value.IsString()) {
        // Writing past the end fills the gap with empty slots: index 5 on an attribute of two
        // values makes six slots, of which 2 to 4 are empty. The text is stored as given; typing
        // happens when it is read.
        if (values_.size() <= i) values_.resize(i + 1);
        values_[i] = value.RawString();
    } else if (i < values_.size()) {
        values_[i].reset();  // any other value empties the slot, the count stays
    }
    return com::S_OK;
}

// ---- the collection

void EntityAttributes::SetSelection(const Variant& nameSpace, const Variant& entityId, const Variant& groupNum,
                                    const Variant& attrId) {
    selection_ = KeyOf(nameSpace, entityId, groupNum, attrId, -99);
}

std::unique_ptr<TableCursorBase> EntityAttributes::OpenCursor(int mode, bool* found) {
    std::string condition;
    std::vector<FindValue> values;
    // Each condition text is added together with its value, which keeps the question marks and the
    // values in step. Entity 7 with attribute 3 and no group gives "eid = ? AND majid = ? AND
    // minid >= 0" with the values 7 and 3.
    const auto part = [&](const char* text) {
        if (!condition.empty()) condition += " AND ";
        condition += text;
    };
    if (selection_.nameSpace && !selection_.nameSpace->empty()) {
        part("namespace = ?");
        values.emplace_back(*selection_.nameSpace);
    }
    if (selection_.entityId != -1) {
        part("eid = ?");
        values.emplace_back(selection_.entityId);
    }
    if (selection_.groupNum != -99) {
        part("groupnum = ?");
        values.emplace_back(selection_.groupNum);
    }
    if (selection_.attrId != -1) {
        part("majid = ?");
        values.emplace_back(selection_.attrId);
    }
    // Value rows only once an entity and a group (or none asked) are named.
    if (selection_.entityId != -1 && selection_.groupNum != -1) part("minid >= 0");
    // The ORDER BY is appended to the condition, so an empty selection needs a condition that
    // holds for every row.
    if (condition.empty()) condition = "1 = 1";
    return OpenAttributeCursor(*this, mode, condition + kAttributeOrder, values, found);
}

HRESULT EntityAttributes::get_ItemByWholeKey(const Variant& nameSpace, const Variant& entityId,
                                             const Variant& groupNum, const Variant& attrId, IEntityAttribute** out) {
    // The key is set on the item through this callback, whose false answer reports an incomplete
    // key.
    return ItemByWholeKey<EntityAttribute>(*this, out, [&](EntityAttribute& item) {
        return item.SetWholeKey(nameSpace, entityId, groupNum, attrId);
    });
}

}  // namespace tessor
