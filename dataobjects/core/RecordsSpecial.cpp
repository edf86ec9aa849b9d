/*
 * Reads the rights granted to a user and hands out blocks of unique ids, each through a record
 * class built on TableRecord. The rights constructors end in the private one, which gets the
 * database version, picks one of three selects, formats it into statement_ and declares it as a
 * query. The id record keeps its connection so that Allocate can pass it on.
 */
#include "dataobjects/core/RecordsSpecial.h"

#include "dataobjects/core/Query.h"
#include "dataobjects/core/Records.h"
#include "dataobjects/core/UniqueIds.h"
#include "storage/sulkan3.h"

namespace tessor {

void SystemRightQuery::TakeViews() {
    View(SystemRightQueryColumns::rightid, rightid);
}

// Oracle wins over the version: (true, 197) gives Oracle, (false, 197) Revoke and (false, 196)
// Union.
SystemRightQuery::Text SystemRightQuery::TextFor(bool oracle, std::int32_t version) {
    if (oracle) return Text::Oracle;
    return version >= 197 ? Text::Revoke : Text::Union;
}

std::string SystemRightQuery::Format(Text text, std::int32_t userEntityId, std::int32_t limit) {
    // Built from two numbers only; no text of a caller enters it.
    std::string clause, out;
    // A limit of 7 gives "and rightid in (1, 7)"; -1 leaves the clause empty, so the select is not
    // narrowed.
    if (limit != -1) StringPrintf(clause, "and rightid in (1, %d)", limit);
    switch (text) {
    case Text::Oracle:
        StringPrintf(out,
                     "select rightid from systemright where entityid=%ld %s union (select sr.rightid from systemgroup "
                     "sg, systemright sr where sg.gentityid=sr.entityid and sg.uentityid=%ld %s )order by rightid",
                     userEntityId, clause.c_str(), userEntityId, clause.c_str());
        break;
    // A right revoked for the user or for one of their groups is dropped even when another row
    // grants it. The clause narrows the outer select alone, since the inner one only takes rights
    // away.
    case Text::Revoke:
        StringPrintf(out,
                     "select distinct Rightid from SystemRight where [revoke] <> 1 and (entityid = %ld or entityid in "
                     "(Select SystemGroup.gentityid from SystemGroup where SystemGroup.uentityid= %ld)) and RightID "
                     "not in ( select Rightid from SystemRight where [revoke] = 1 and (entityid = %ld or entityid in "
                     "(Select SystemGroup.gentityid from SystemGroup where SystemGroup.uentityid= %ld)) ) %s order by "
                     "rightid",
                     userEntityId, userEntityId, userEntityId, userEntityId, clause.c_str());
        break;
    case Text::Union:
        StringPrintf(out,
                     "select rightid from systemright where entityid=%ld %s union select rightid from systemgroup join "
                     "systemright on gentityid=entityid where systemgroup.uentityid=%ld %s order by rightid",
                     userEntityId, clause.c_str(), userEntityId, clause.c_str());
        break;
    }
    return out;
}

SystemRightQuery::SystemRightQuery(SL_CONNECT* connection, std::int32_t userEntityId, std::int32_t limit)
    : SystemRightQuery(connection, userEntityId, limit, std::nullopt) {}

// The explicit optional matters: a bare Text would match this same constructor, which would then
// delegate to itself.
SystemRightQuery::SystemRightQuery(SL_CONNECT* connection, std::int32_t userEntityId, std::int32_t limit, Text text)
    : SystemRightQuery(connection, userEntityId, limit, std::optional<Text>(text)) {}

SystemRightQuery::SystemRightQuery(SL_CONNECT* connection, std::int32_t userEntityId, std::int32_t limit,
                                   std::optional<Text> text)
    : TableRecord(kSystemRightQuery) {
    const std::int32_t version = DatabaseVersion(connection);
    SetVersion(version);
    // With a negative version nothing is declared and Statement() stays empty.
    if (version < 0) return;
    statement_ = Format(text.value_or(TextFor(is_oracle8() != 0, version)), userEntityId, limit);
    Declare(connection, nullptr, version, statement_.c_str(), SL_DEF_QUERY);
}

// AllocateUniqueIds gets the connection and not this record, so uid and next need not be bound
// first.
std::int32_t UniqueIdRecord::Allocate(std::int32_t tableNumber, std::int32_t count) {
    return AllocateUniqueIds(connection_, tableNumber, count);
}

UniqueIdRecord::UniqueIdRecord(SL_CONNECT* connection, SL_TABLECACHE* cache)
    : TableRecord(kUniqueIdRecord, connection, cache), connection_(connection) {}
void UniqueIdRecord::TakeViews() {
    View(UniqueIdRecordColumns::uid, uid);
    View(UniqueIdRecordColumns::next, next);
}

}  // namespace tessor
