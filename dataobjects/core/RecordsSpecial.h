#pragma once
// The record classes not of the generated shape (Records.h includes this):
// SystemRightQuery is a select of a user's granted rights; UniqueIdRecord
// also hands out blocks of new ids. Their columns are declared with the
// others in schema/records.toml.
#include <sqltypes.h>

#include <cstdint>
#include <optional>
#include <string>

#include "dataobjects/core/TableRecord.h"

namespace tessor {

extern const RecordClass kSystemRightQuery;
extern const RecordClass kUniqueIdRecord;

class SystemRightQuery : public TableRecord {
public:
    // The three selects: Oracle's, the one that honours revoked rights
    // (from version 197), and the plain union.
    enum class Text { Oracle, Revoke, Union };
    static Text TextFor(bool oracle, std::int32_t version);
    static std::string Format(Text text, std::int32_t userEntityId, std::int32_t limit);

    // The granted rights of a user (entity id), limited to rights 1 and
    // `limit` unless it is -1, by the select the back end and version call for.
    SystemRightQuery(SL_CONNECT* connection, std::int32_t userEntityId, std::int32_t limit);
    // The same by a chosen select.
    SystemRightQuery(SL_CONNECT* connection, std::int32_t userEntityId, std::int32_t limit, Text text);
    // The statement the rights are read with.
    const std::string& Statement() const { return statement_; }
    std::int32_t* rightid = nullptr;

protected:
    void TakeViews() override;

private:
    SystemRightQuery(SL_CONNECT* connection, std::int32_t userEntityId, std::int32_t limit, std::optional<Text> text);
    std::string statement_;
};

class UniqueIdRecord : public TableRecord {
public:
    explicit UniqueIdRecord(SL_CONNECT* connection, SL_TABLECACHE* cache = nullptr);
    int Open() { return OpenWith(5, nullptr); }
    // The first id of a block of `count` for the table number, or -1 (AllocateUniqueIds).
    std::int32_t Allocate(std::int32_t tableNumber, std::int32_t count);
    std::int16_t* uid = nullptr;
    std::int32_t* next = nullptr;

protected:
    void TakeViews() override;

private:
    SL_CONNECT* connection_;
};

}  // namespace tessor
