#pragma once
// What the entity-attribute classes share: the key of an attribute, the
// attribute definitions of each database (type and description by namespace
// and attribute id, read once per database), the cursor that walks
// attributes instead of rows, and the rewrite of one attribute's rows.
#include <atomic>
#include <cstdint>
#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "dataobjects/core/Records.h"
#include "dataobjects/framework/Dbo.h"

namespace tessor {

// Attribute types (ENTITYATTRIBUTETYPE); the array types add the high bit.
enum EntityAttributeType : std::int32_t {
    EATYPE_BOOLEAN = 1, EATYPE_INTEGER = 2, EATYPE_DOUBLE = 3, EATYPE_TEXT = 4, EATYPE_DATE = 5,
};
inline constexpr std::uint32_t kAttributeArrayBit = 0x80000000u;

// The type of a type name, in any case; -1 for a name that is none.
std::int32_t AttributeTypeOfName(const std::string& name);

struct AttributeKey {
    std::optional<std::string> nameSpace;
    std::int32_t entityId = -1;
    std::int32_t groupNum = -99;
    std::int32_t attrId = -1;
};

class AttributeDefinitions {
public:
    struct Definition {
        std::int32_t type = 0;  // 0: no type row, -1: a name that is no type
        std::string description;
    };
    // The definitions of the database (named by the engine's connect
    // string), read on first use through the connection; a read that could
    // not open the table is tried again on the next use.
    static const AttributeDefinitions& Of(const std::string& database, SL_CONNECT* connection);
    // Exact namespace (case-sensitive) and attribute id; null when none.
    const Definition* Find(const std::string& nameSpace, std::int32_t attrId) const;

private:
    bool Load(SL_CONNECT* connection);
    std::atomic<bool> loaded_{false};
    std::mutex loading_;
    std::map<std::pair<std::string, std::int32_t>, Definition> definitions_;
};

// A cursor over attribute rows that moves by attribute where it steps back
// (previous, last); change and insert only mark the row pending, since the
// record rewrites an attribute's rows itself (RewriteAttribute).
class EntityAttributeCursor final : public TableCursorBase {
public:
    EntityAttributeCursor(std::unique_ptr<EntityAttributeRecord> table, int mode, SL_CONNECT* connection)
        : table_(std::move(table)), mode_(mode), connection_(connection) {}
    int first() override { return CursorFirst(table()); }
    int last() override;
    int next() override { return CursorNext(table()); }
    int previous() override;
    int eof() override { return CursorEof(table()); }
    int change() override;
    int update() override;
    int insert() override;
    int del() override;
    SL_TABLE* table() override { return table_.get(); }
    EntityAttributeRecord* typed() { return table_.get(); }
    bool PendingInsert() const { return pendingInsert_; }

private:
    std::unique_ptr<EntityAttributeRecord> table_;
    int mode_;
    SL_CONNECT* connection_;
    bool pendingChange_ = false;
    bool pendingInsert_ = false;
};

// Whether the table's current row belongs to the attribute of the key
// (namespace compared in any case).
bool RowOfAttribute(EntityAttributeRecord& t, const std::string& nameSpace, std::int32_t eid, std::int32_t groupNum,
                    std::int32_t attrId);

// Deletes the attribute's rows and inserts one row per present value (minid
// = its index) and a NULL row at each of `nullRows` (rows read NULL that
// nobody changed), in one transaction (inside the caller's when the
// connection is in one); false with nothing changed when a statement failed.
bool RewriteAttribute(SL_CONNECT* connection, const AttributeKey& key,
                      const std::vector<std::optional<std::string>>& values, const std::vector<std::int32_t>& nullRows);
// Deletes the attribute's rows.
bool DeleteAttributeRows(SL_CONNECT* connection, const std::string& nameSpace, std::int32_t eid, std::int32_t groupNum,
                         std::int32_t attrId);

}  // namespace tessor
