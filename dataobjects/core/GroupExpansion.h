#pragma once
// Entity groups expanded into the temporary tables of one connection:
// tempge (gid, elementid), one row per member entity of an expanded group,
// and tempgh (gid), the groups expanded. Queries then select by membership
// with "... in (select elementid from #tempge where gid = ?)". Temporary
// tables belong to their connection, so no other connection sees them.
//
// A group's members are the entity ids of its GroupElement rows; a row whose
// elementid is negative names a member group instead (the negated gid of
// another group of the same type), whose members count as the outer group's,
// to any depth. A group that reaches itself again through member groups is a
// cycle: it gets no rows and the expansion says which group it is.
//
// Every expansion replaces the rows of each group it expands (in one
// transaction, or inside the caller's): a group's rows are its members as the
// tables hold them now, never those of an earlier expansion, and never twice.
//
//   std::string message;
//   if (!ExpandGroupElements(connection, true, -1, gid, "", -1, true, &message)) log(message);
#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "platform/oleaut/Variant.h"

class SL_CONNECT;
namespace ado {
class Connection;
}

namespace tessor {

// What to expand: the first of type, gid, name given (-1 and an empty name
// are not given); with none of them, the groups of the function, or every
// group when the function is -1 too.
struct GroupSelection {
    std::int32_t type = -1;
    std::int32_t gid = -1;
    std::string name;
    std::int32_t func = -1;
};

// The statements of an expansion on one connection.
class GroupStatements {
public:
    virtual ~GroupStatements() = default;
    // Runs a statement whose '?' marks take the values in order (32-bit
    // integers or texts); the rows it returns, as integers, go to `rows`.
    virtual bool Run(const std::string& sql, const std::vector<Variant>& values,
                     std::vector<std::vector<std::int32_t>>* rows = nullptr) = 0;
    // A transaction of its own unless the caller holds one; End commits or
    // rolls back only what Begin started.
    virtual bool Begin() = 0;
    virtual bool End(bool commit) = 0;
    // Why the last statement failed.
    virtual std::string Error() const = 0;
};

// Member groups by group: gid -> the gids its negative elementids name.
using GroupNesting = std::map<std::int32_t, std::vector<std::int32_t>>;

// The groups whose entity members make up `root`'s: root first, then each
// member group once, in the order they are met. False, with the message, when
// a member group leads back to a group on its own path, or (given the types
// of the groups) has another type than the group naming it.
bool GroupsOfGroup(std::int32_t root, const GroupNesting& nesting, const std::map<std::int32_t, std::int32_t>& types,
                   std::vector<std::int32_t>* groups, std::string* message);

// The expansion over any connection. `create` makes the tables when missing;
// `clear` with gid -1 empties them first. False when a statement failed (the
// rows stay as they were) or a selected group was refused; `message` then says
// why (several reasons one a line).
bool ExpandGroups(GroupStatements& db, bool create, const GroupSelection& selection, bool clear,
                  std::string* message);

// On a storage-library connection.
bool ExpandGroupElements(SL_CONNECT* connection, bool create, std::int32_t type, std::int32_t gid,
                         const std::string& name, std::int32_t func, bool clear, std::string* message = nullptr);

// On an ADO connection; the driver's errors are added to `errorText` as
// "ADO error '<description>', code <hex>" lines. The database name is that of
// the connection itself on every back end served, so it qualifies nothing.
bool ExpandGroupElementsAdo(const char* database, ado::Connection* connection, bool create, std::int32_t type,
                            std::int32_t gid, const std::string& name, std::int32_t func, std::string* errorText,
                            bool clear);

}  // namespace tessor
