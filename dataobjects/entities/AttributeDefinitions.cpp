/*
 * Attribute data lives in table entityattribute as several rows per attribute, told apart by
 * minid, and this code reads, steps over and rewrites those rows as units. Definitions come from
 * the rows with eid -1 and a negative minid; they are loaded into one map per database, which is
 * not changed once its loaded flag is set. The cursor's backward moves land on an attribute's
 * first row, using a copied key to notice where the attribute ends. Writes bypass the cursor's
 * record: an attribute's rows are deleted and inserted again through statements with bound values
 * on the connection.
 */
#include "dataobjects/entities/AttributeDefinitions.h"

#include <sql.h>
#include <sqlext.h>
#include <strings.h>

#include <memory>

#include "dataobjects/core/Query.h"
#include "dataobjects/core/UniqueIds.h"
#include "storage/sulkan3.h"

namespace tessor {

// The whole name must match, ignoring case. Array types have the high bit set, so they come back
// negative: "Array of Boolean" gives -2147483647. Test for an unknown name with == -1, not with <
// 0.
std::int32_t AttributeTypeOfName(const std::string& name) {
    static const std::pair<const char*, std::uint32_t> kTypes[] = {
        {"Boolean", 1}, {"Integer", 2}, {"Double", 3}, {"Text", 4}, {"Date", 5},
        {"Array of Boolean", 0x80000001u}, {"Array of Integer", 0x80000002u}, {"Array of Double", 0x80000003u},
        {"Array of Text", 0x80000004u}, {"Array of Date", 0x80000005u},
    };
    for (const auto& [text, type] : kTypes)
        if (strcasecmp(text, name.c_str()) == 0) return static_cast<std::int32_t>(type);
    return -1;
}

// ---- definitions

const AttributeDefinitions& AttributeDefinitions::Of(const std::string& database, SL_CONNECT* connection) {
    // Guards only the lookup of the database's slot. It is released before loading, so a slow load
    // of one database does not hold up the others. The map holds pointers and nothing here erases
    // them, so the returned reference stays valid as entries are added.
    static std::mutex registry;
    static std::map<std::string, std::unique_ptr<AttributeDefinitions>> byDatabase;
    AttributeDefinitions* d;
    {
        std::lock_guard<std::mutex> lock(registry);
        std::unique_ptr<AttributeDefinitions>& slot = byDatabase[database];
        if (!slot) slot = std::make_unique<AttributeDefinitions>();
        d = slot.get();
    }
    // Loaded once: the flag is read without the lock once set, and again
    // under it, so that one load alone fills the map.
    if (!d->loaded_.load(std::memory_order_acquire)) {
        std::lock_guard<std::mutex> lock(d->loading_);
        // The flag is set only after Load succeeds; after a failed load it stays clear, Find
        // returns null and the next call tries again.
        if (!d->loaded_.load(std::memory_order_relaxed) && d->Load(connection))
            d->loaded_.store(true, std::memory_order_release);
    }
    return *d;
}

const AttributeDefinitions::Definition* AttributeDefinitions::Find(const std::string& nameSpace,
                                                                   std::int32_t attrId) const {
    // Pairs with the release store in Of: a thread that sees the flag set also sees the filled
    // map, so the search needs no lock.
    if (!loaded_.load(std::memory_order_acquire)) return nullptr;
    const auto d = definitions_.find({nameSpace, attrId});
    return d == definitions_.end() ? nullptr : &d->second;
}

bool AttributeDefinitions::Load(SL_CONNECT* connection) {
    if (!connection) return false;
    EntityAttributeRecord t(connection);
    if (!t.Open(2)) return false;
    // A find that yields no row still counts as loaded, so the empty map is kept and not read
    // again.
    if (!TableFindWhere(t, "eid = -1 AND minid < 0 ORDER BY namespace, eid, groupnum, majid, minid")) return true;
    // Rows of one namespace (in any case) and attribute id make one
    // definition, kept under the spelling of its first row.
    std::string nameSpace;
    std::int32_t attrId = 0;
    Definition* current = nullptr;
    for (bool more = t.can_get() != 0; more; more = t.next() != 0) {
        const std::string rowSpace = t.namespace_ ? t.namespace_ : "";
        if (!current || strcasecmp(rowSpace.c_str(), nameSpace.c_str()) != 0 || *t.majid != attrId) {
            nameSpace = rowSpace;
            attrId = *t.majid;
            current = &definitions_[{nameSpace, attrId}];
        }
        if (*t.minid == -2) {
            const std::int32_t type = AttributeTypeOfName(t.value ? t.value : "");
            // A name that is no type never replaces a type already found: "Integer" followed by an
            // unknown name stays 2. An unknown name alone leaves -1, which a later valid name may
            // still replace.
            if (type != -1 || current->type == 0) current->type = type;
        } else if (*t.minid == -1) {
            current->description = t.value ? t.value : "";
        }
    }
    return true;
}

// ---- the cursor

bool RowOfAttribute(EntityAttributeRecord& t, const std::string& nameSpace, std::int32_t eid, std::int32_t groupNum,
                    std::int32_t attrId) {
    // can_get comes first so that no column is compared when the cursor stands on no row.
    return t.can_get() && t.namespace_ && strcasecmp(t.namespace_, nameSpace.c_str()) == 0 && *t.eid == eid &&
           *t.groupnum == groupNum && *t.majid == attrId;
}

namespace {

// A copy of the current row's key, needed because the record's fields change as soon as the cursor
// moves.
struct RowKey {
    std::string nameSpace;
    std::int32_t eid, groupNum, attrId;
    explicit RowKey(EntityAttributeRecord& t)
        : nameSpace(t.namespace_ ? t.namespace_ : ""), eid(*t.eid), groupNum(*t.groupnum), attrId(*t.majid) {}
    bool Holds(EntityAttributeRecord& t) const { return RowOfAttribute(t, nameSpace, eid, groupNum, attrId); }
};

// Steps back over the rows of the current row's attribute; false when it
// reached the first row (the cursor then stands on it).
bool BackOverAttribute(EntityAttributeRecord& t) {
    const RowKey key(t);
    while (t.previous())
        if (!key.Holds(t)) return true;
    return false;
}

}  // namespace

int EntityAttributeCursor::previous() {
    EntityAttributeRecord* t = typed();
    if (!t || !t->can_get()) return 0;
    // Back over this attribute to the last row of the one before, back over
    // that one, and forward onto its first row.
    if (!BackOverAttribute(*t)) return 0;
    // With attribute A in rows 1-3, B in 4-5 and C in 6, starting at 6 the first call stops at 5,
    // the second at 3, and next gives 4, B's first row. Starting from B, the second call runs out
    // at row 1, which is already A's first row, so next must not be called.
    if (BackOverAttribute(*t)) t->next();
    return 1;
}

int EntityAttributeCursor::last() {
    EntityAttributeRecord* t = typed();
    if (!t || !t->last()) return 0;
    // The first row of the last attribute, however many rows the one before it has.
    if (BackOverAttribute(*t)) return t->next();
    return 1;
}

// Needs both low bits of the mode. The table itself is not touched; the flag only lets a following
// update succeed.
int EntityAttributeCursor::change() {
    if ((mode_ & 3) != 3) return 0;
    pendingChange_ = true;
    return 1;
}

int EntityAttributeCursor::insert() {
    if ((mode_ & 3) != 3) return 0;
    pendingInsert_ = true;
    return 1;
}

// Writes nothing: it succeeds only after change or insert, and clears both marks.
int EntityAttributeCursor::update() {
    if (!pendingChange_ && !pendingInsert_) return 0;
    pendingChange_ = pendingInsert_ = false;
    return 1;
}

// Removes every row of the current attribute, not just the row the cursor stands on.
int EntityAttributeCursor::del() {
    EntityAttributeRecord* t = typed();
    if (!t || !t->can_get()) return 0;
    const RowKey key(*t);
    return DeleteAttributeRows(connection_, key.nameSpace, key.eid, key.groupNum, key.attrId) ? 1 : 0;
}

// ---- rewriting

namespace {

// One statement with the attribute's key bound first, then a minid and a value.
class KeyStatement {
public:
    KeyStatement(SL_CONNECT* c, const std::string& nameSpace, std::int32_t eid, std::int32_t groupNum,
                 std::int32_t attrId)
        : s_(c, 0, 1, 0), space_(nameSpace), numbers_{eid, groupNum, attrId, 0} {}
    bool Prepare(const char* sql, bool withValue) {
        if (!s_.get_hstmt() || !s_.prepare_no_fmt(sql)) return false;
        spaceInd_ = static_cast<long>(space_.size());
        // The size passed is at least 1 because ODBC drivers may refuse a VARCHAR parameter of
        // size 0; the real length travels in the indicator.
        if (!s_.bind_param(1, SQL_PARAM_INPUT, SQL_C_CHAR, SQL_VARCHAR, space_.empty() ? 1 : space_.size(), 0,
                           space_.data(), spaceInd_, &spaceInd_))
            return false;
        // Parameters 2 to 4 are eid, groupnum and majid; the insert also binds minid as parameter
        // 5.
        for (unsigned short i = 0; i < (withValue ? 4 : 3); ++i)
            if (!s_.bind_param(static_cast<unsigned short>(i + 2), SQL_PARAM_INPUT, SQL_C_SLONG, SQL_INTEGER, 0, 0,
                               &numbers_[i], 0, &numberInd_[i]))
                return false;
        return true;
    }
    // A NULL value without `value`.
    bool Insert(std::int32_t minid, const std::optional<std::string>& value) {
        // Bound by address in Prepare, so the new number is picked up at the next execute without
        // binding again. Prepare must have run with withValue true.
        numbers_[3] = minid;
        value_ = value.value_or(std::string());
        valueInd_ = value ? static_cast<long>(value_.size()) : SQL_NULL_DATA;
        // Rebound on each row: the text's buffer moves with its length.
        return s_.bind_param(6, SQL_PARAM_INPUT, SQL_C_CHAR, SQL_VARCHAR, value_.empty() ? 1 : value_.size(), 0,
                             value_.data(), static_cast<long>(value_.size()), &valueInd_) &&
               s_.execute();
    }
    bool Run() { return s_.execute(); }

private:
    // The statement keeps the addresses of the members below until it executes, so they must stay
    // in place for as long as it is used.
    SL_STATEMENT s_;
    std::string space_, value_;
    SQLINTEGER numbers_[4];
    long spaceInd_ = 0, valueInd_ = 0, numberInd_[4] = {0, 0, 0, 0};
};

// No condition on minid, so rows with negative minids go together with the values.
const char* const kDeleteRows =
    "DELETE FROM entityattribute WHERE namespace = ? AND eid = ? AND groupnum = ? AND majid = ?";

}  // namespace

// Neither opens nor ends a transaction, which lets RewriteAttribute make it the first step of its
// own.
bool DeleteAttributeRows(SL_CONNECT* c, const std::string& nameSpace, std::int32_t eid, std::int32_t groupNum,
                         std::int32_t attrId) {
    if (!c) return false;
    KeyStatement del(c, nameSpace, eid, groupNum, attrId);
    return del.Prepare(kDeleteRows, false) && del.Run();
}

bool RewriteAttribute(SL_CONNECT* c, const AttributeKey& key, const std::vector<std::optional<std::string>>& values,
                      const std::vector<std::int32_t>& nullRows) {
    if (!c || !key.nameSpace) return false;
    // Inside a caller's transaction all transact calls here are skipped, and the caller decides
    // whether the work is kept.
    const bool own = !InCallersTransaction(c);
    if (own && !c->transact(2)) {
        c->transact(1);
        return false;
    }
    bool ok = DeleteAttributeRows(c, *key.nameSpace, key.entityId, key.groupNum, key.attrId);
    if (ok) {
        KeyStatement insert(c, *key.nameSpace, key.entityId, key.groupNum, key.attrId);
        ok = insert.Prepare("INSERT INTO entityattribute (namespace, eid, groupnum, majid, minid, value) "
                            "VALUES (?, ?, ?, ?, ?, ?)",
                            true);
        // The index becomes the minid and absent values leave a gap: "a", absent, "c" writes
        // minids 0 and 2.
        for (size_t i = 0; ok && i < values.size(); ++i)
            if (values[i]) ok = insert.Insert(static_cast<std::int32_t>(i), values[i]);
        // These minids must not also have a present value above, or two rows would be inserted for
        // the same minid.
        for (size_t i = 0; ok && i < nullRows.size(); ++i) ok = insert.Insert(nullRows[i], std::nullopt);
    }
    if (own) {
        // transact stands before ok in the expression so that it runs after a failed statement
        // too; the result is true only if both succeeded.
        ok = c->transact(ok ? 3 : 4) && ok;
        c->transact(1);
    }
    return ok;
}

}  // namespace tessor
