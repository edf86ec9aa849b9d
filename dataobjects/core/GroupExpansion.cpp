/*
 * Resolves a selection of groups to gids, follows their member groups and writes the resulting
 * entity ids into temporary tables. ExpandGroups does this through the GroupStatements interface,
 * which StorageStatements and AdoStatements implement for the two kinds of connection. It reads
 * the selection, the nesting and the types first, then replaces the rows of each group between
 * Begin and End. Failures travel as false plus a text from Error, which ExpandGroups adds to the
 * caller's message.
 */
#include "dataobjects/core/GroupExpansion.h"

#include <sql.h>
#include <sqlext.h>

#include <cstdio>

#include "dataobjects/core/UniqueIds.h"
#include "platform/ado/Ado.h"
#include "storage/sulkan3.h"

namespace tessor {

namespace {

// Plain SQL both back ends read as it stands (the ADO form reaches the
// driver untranslated).
const char* const kCreateTables[] = {
    "create temporary table if not exists tempge (gid integer, elementid integer)",
    "create index if not exists IX_tempge_gid_elementid on tempge (gid, elementid)",
    "create index if not exists IX_tempge_elementid on tempge (elementid)",
    "create temporary table if not exists tempgh (gid integer)",
    "create index if not exists IX_tempgh_gid on tempgh (gid)",
};

using Rows = std::vector<std::vector<std::int32_t>>;

// The line break goes before a new line and not after it, so the message never ends in one; a null
// message is allowed.
void AddLine(std::string* message, const std::string& line) {
    if (!message) return;
    if (!message->empty()) message->push_back('\n');
    *message += line;
}

// The gids the selection names, by the first of its parts that is given.
bool SelectedGroups(GroupStatements& db, const GroupSelection& s, std::vector<std::int32_t>* gids) {
    // A gid given alone is taken as it stands, without a query, so nothing here tells whether such
    // a group exists. A type, when given, takes precedence over the gid.
    if (s.type == -1 && s.gid != -1) {
        gids->push_back(s.gid);
        return true;
    }
    Rows rows;
    bool ok;
    if (s.type != -1)
        ok = db.Run("select gid from GroupHdr where type = ? order by gid", {Variant(s.type)}, &rows);
    else if (!s.name.empty())
        ok = db.Run("select gid from GroupHdr where name = ? order by gid", {Variant(s.name)}, &rows);
    else if (s.func == -1)
        ok = db.Run("select gid from GroupHdr order by gid", {}, &rows);
    else
        ok = db.Run("select gid from GroupHdr where func = ? order by gid", {Variant(s.func)}, &rows);
    for (const auto& r : rows)
        if (!r.empty()) gids->push_back(r[0]);
    return ok;
}

}  // namespace

// The walk uses its own stack instead of recursion, so deep nesting does not use up the call
// stack. If 1 names 2 and 3, and both of these name 4, the result is 1, 2, 4, 3.
bool GroupsOfGroup(std::int32_t root, const GroupNesting& nesting, const std::map<std::int32_t, std::int32_t>& types,
                   std::vector<std::int32_t>* groups, std::string* message) {
    groups->clear();
    // Depth first: a way back to a group still on the path is a cycle; a group
    // walked to its end before leads to none.
    enum State { OnPath = 1, Finished = 2 };
    // A group missing from this map has not been met yet.
    std::map<std::int32_t, State> state;
    struct Frame {
        std::int32_t gid;
        size_t next;
    };
    std::vector<Frame> stack{{root, 0}};
    state[root] = OnPath;
    groups->push_back(root);
    const auto typeOf = [&](std::int32_t g) {
        const auto t = types.find(g);
        return t == types.end() ? -1 : t->second;
    };
    // Clears the list as well, so a refused root never hands back part of its groups.
    const auto refuse = [&](const std::string& why) {
        if (message) *message = "Group " + std::to_string(root) + " is not expanded: " + why;
        groups->clear();
        return false;
    };
    while (!stack.empty()) {
        // This reference must not be used after the push_back below, which may move the frames;
        // the gid is copied to parent for that reason.
        Frame& f = stack.back();
        const auto n = nesting.find(f.gid);
        if (n == nesting.end() || f.next >= n->second.size()) {
            state[f.gid] = Finished;
            stack.pop_back();
            continue;
        }
        const std::int32_t parent = f.gid;
        // The position advances before the child is pushed, so the parent resumes at its next
        // member once the child is finished.
        const std::int32_t child = n->second[f.next++];
        const auto s = state.find(child);
        if (s != state.end() && s->second == OnPath) {
            // The stack is the path from the root to here: if 1 names 2, 2 names 3 and 3 names 1,
            // the message shows 1 -> 2 -> 3 -> 1.
            std::string path;
            for (const Frame& p : stack) path += std::to_string(p.gid) + " -> ";
            return refuse("its member groups form a cycle (" + path + std::to_string(child) + ")");
        }
        // Checked before finished groups are skipped, so a shared member group is compared with
        // each group that names it. A type of -1 stands for unknown and passes.
        if (typeOf(child) != -1 && typeOf(parent) != -1 && typeOf(child) != typeOf(parent))
            return refuse("member group " + std::to_string(child) + " of group " + std::to_string(parent) +
                          " is of another type");
        // Reached again by another way and already walked to its end: listing it twice would add
        // nothing.
        if (s != state.end()) continue;
        state[child] = OnPath;
        groups->push_back(child);
        stack.push_back({child, 0});
    }
    return true;
}

bool ExpandGroups(GroupStatements& db, bool create, const GroupSelection& selection, bool clear,
                  std::string* message) {
    // Reads db.Error() at once, so it has to be called before another statement can replace that
    // text.
    const auto failed = [&](const std::string& what) {
        AddLine(message, what + ": " + db.Error());
        return false;
    };
    // The tables are made before the transaction begins, so rolling the expansion back does not
    // undo this step.
    if (create)
        for (const char* sql : kCreateTables)
            if (!db.Run(sql, {})) return failed("The temporary group tables cannot be created");

    std::vector<std::int32_t> roots;
    if (!SelectedGroups(db, selection, &roots)) return failed("The groups to expand cannot be read");
    Rows edges;
    if (!db.Run("select gid, elementid from GroupElement where elementid < 0", {}, &edges))
        return failed("The member groups cannot be read");
    GroupNesting nesting;
    std::map<std::int32_t, std::int32_t> types;
    // INT32_MIN is how both Run implementations report a database null, and it has no positive
    // counterpart in 32 bits. Any other value is negated: an elementid of -5 names group 5.
    for (const auto& e : edges)
        if (e.size() == 2 && e[1] != INT32_MIN) nesting[e[0]].push_back(-e[1]);
    // Types matter only where one group names another, so without nesting this query is saved.
    if (!nesting.empty()) {
        Rows typeRows;
        if (!db.Run("select gid, type from GroupHdr", {}, &typeRows)) return failed("The group types cannot be read");
        for (const auto& t : typeRows)
            if (t.size() == 2) types[t[0]] = t[1];
    }

    if (!db.Begin()) return failed("The expansion cannot begin a transaction");
    bool ok = true;
    // After the first failure this does nothing, so later statements are not sent and only the
    // first reason is reported.
    const auto run = [&](const std::string& sql, const std::vector<Variant>& values) {
        if (ok && !db.Run(sql, values)) ok = failed("The groups cannot be expanded");
        return ok;
    };
    // This removes the rows of all groups, including those outside the selection. With a gid
    // given, only the deletes by root in the loop below apply.
    if (clear && selection.gid == -1) {
        run("delete from tempgh", {});
        run("delete from tempge", {});
    }
    // Kept apart from ok: a refused group makes the result false, but the other groups are still
    // expanded and committed.
    bool refused = false;
    for (std::int32_t root : roots) {
        if (!ok) break;
        // The old rows go before the nesting is examined, so a group refused below ends up with no
        // rows instead of outdated ones.
        run("delete from tempge where gid = ?", {Variant(root)});
        run("delete from tempgh where gid = ?", {Variant(root)});
        std::vector<std::int32_t> groups;
        std::string why;
        if (!GroupsOfGroup(root, nesting, types, &groups, &why)) {
            AddLine(message, why);
            refused = true;
            continue;
        }
        // An entity that belongs to several of the groups gives one row because of distinct. The
        // cast gives a type to a marker that stands in the select list, where no column suggests
        // one.
        std::string sql = "insert into tempge (gid, elementid) select distinct cast(? as integer), elementid from GroupElement "
                          "where elementid >= 0 and gid in (";
        // The root comes first for the cast, then one value per group, root included: root 1 with
        // groups 1, 2 and 4 binds 1, 1, 2, 4.
        std::vector<Variant> values{Variant(root)};
        for (size_t i = 0; i < groups.size(); ++i) {
            sql += i ? ", ?" : "?";
            values.emplace_back(groups[i]);
        }
        run(sql + ")", values);
        // Written even when the group has no entities, so an expanded but empty group can be told
        // from one never expanded.
        run("insert into tempgh (gid) values (?)", {Variant(root)});
    }
    if (!db.End(ok)) {
        // When ok is already false the reason has been recorded, and only a failed commit still
        // needs its own line.
        if (ok) failed("The expansion cannot be committed");
        return false;
    }
    return ok && !refused;
}

// ---- a storage-library connection

namespace {

// Holds a borrowed connection, which must outlive it. Each Run uses a statement of its own, while
// own_ carries from Begin to End whether the transaction was started here.
class StorageStatements final : public GroupStatements {
public:
    explicit StorageStatements(SL_CONNECT* c) : c_(c) {}

    bool Run(const std::string& sql, const std::vector<Variant>& values, Rows* rows) override {
        SL_STATEMENT s(c_, 0, 1, 0);
        if (!s.get_hstmt()) return Fail();
        // Buffers the driver reads at execution: sized before binding.
        std::vector<SQLINTEGER> numbers(values.size());
        std::vector<std::string> texts(values.size());
        // The entries of integer parameters stay 0, so an integer is never bound as null.
        std::vector<long> indicators(values.size());
        for (size_t i = 0; i < values.size(); ++i) {
            const auto p = static_cast<unsigned short>(i + 1);
            int bound;
            if (values[i].IsString()) {
                texts[i] = values[i].RawString();
                indicators[i] = static_cast<long>(texts[i].size());
                // An empty text is declared with a column size of 1, while its indicator still
                // gives a length of 0.
                bound = s.bind_param(p, SQL_PARAM_INPUT, SQL_C_CHAR, SQL_VARCHAR, texts[i].empty() ? 1 : texts[i].size(),
                                     0, texts[i].data(), static_cast<long>(texts[i].size()), &indicators[i]);
            } else {
                numbers[i] = values[i].ToInt32();
                bound = s.bind_param(p, SQL_PARAM_INPUT, SQL_C_SLONG, SQL_INTEGER, 0, 0, &numbers[i], 0, &indicators[i]);
            }
            if (!bound) return Fail();
        }
        // The texts hold no conversions: formatting leaves them as they are.
        if (!s.execute_direct(sql.c_str())) return Fail();
        if (rows) {
            const unsigned short columns = s.get_numcols();
            while (s.fetch(SQL_FETCH_NEXT)) {
                std::vector<std::int32_t> row(columns, 0);
                for (unsigned short col = 0; col < columns; ++col) {
                    SQLINTEGER v = 0;
                    long ind = 0;
                    if (!s.get_data(static_cast<unsigned short>(col + 1), SQL_C_SLONG, &v, sizeof v, &ind))
                        return Fail();
                    // The row type has no room for a null, so INT32_MIN marks it; ExpandGroups
                    // tests for that value in the nesting rows.
                    row[col] = ind == SQL_NULL_DATA ? INT32_MIN : v;
                }
                rows->push_back(std::move(row));
            }
        }
        s.end(0);
        return true;
    }
    bool Begin() override {
        own_ = !InCallersTransaction(c_);
        if (own_ && !c_->transact(2)) {
            c_->transact(1);
            return Fail();
        }
        return true;
    }
    bool End(bool commit) override {
        // Inside a caller's transaction nothing is committed or rolled back here, even after a
        // failure: statements already run stay part of that transaction, and its owner decides.
        if (!own_) return true;
        const bool ok = c_->transact(commit ? 3 : 4) != 0;
        c_->transact(1);
        return ok || Fail();
    }
    std::string Error() const override { return error_; }

private:
    bool Fail() {
        SL_ENVIRON* env = c_->get_environ();
        error_ = env && env->get_error_text() ? env->get_error_text() : "the driver refused it";
        return false;
    }
    SL_CONNECT* c_;
    bool own_ = false;
    std::string error_;
};

// Turns the exceptions of the ADO connection into the false and Error() that ExpandGroups expects.
// The connection and the error text are borrowed, and the error text may be null.
class AdoStatements final : public GroupStatements {
public:
    AdoStatements(ado::Connection* c, std::string* errorText) : c_(c), errorText_(errorText) {}

    bool Run(const std::string& sql, const std::vector<Variant>& values, Rows* rows) override {
        try {
            ado::Rows r = c_->Execute(sql, values);
            if (rows)
                for (r.MoveFirst(); !r.IsEOF(); r.MoveNext()) {
                    std::vector<std::int32_t> row;
                    for (int i = 0; i < r.FieldCount(); ++i)
                        row.push_back(r.Field(i).IsNull() ? INT32_MIN : r.Field(i).ToInt32());
                    rows->push_back(std::move(row));
                }
            return true;
        } catch (const std::exception& e) {
            return Fail(e.what());
        }
    }
    bool Begin() override {
        try {
            c_->BeginTrans();
            own_ = true;
        } catch (const com::Error& e) {
            // Inside the caller's transaction: its statements are ours.
            own_ = false;
            // Only the answer that a transaction already exists counts as success. It skips Fail,
            // so this expected refusal leaves no line in the caller's error text.
            if (e.Result() != ado::XACT_E_XTIONEXISTS) return Fail(e.what());
        }
        return true;
    }
    bool End(bool commit) override {
        if (!own_) return true;
        try {
            commit ? c_->CommitTrans() : c_->RollbackTrans();
            return true;
        } catch (const std::exception& e) {
            return Fail(e.what());
        }
    }
    std::string Error() const override { return error_; }

private:
    bool Fail(const char* what) {
        error_ = what;
        if (errorText_) {
            for (const ado::ErrorRecord& r : c_->Errors()) {
                if (r.description.empty()) continue;
                char code[16];
                // Narrowed to 32 bits before widening, so a negative number is not sign-extended
                // where long has 64 bits: -2147467259 prints as 80004005.
                std::snprintf(code, sizeof code, "%lx", static_cast<unsigned long>(static_cast<std::uint32_t>(r.number)));
                *errorText_ += "ADO error '" + r.description + "', code " + code + "\n";
            }
        }
        return false;
    }
    ado::Connection* c_;
    std::string* errorText_;
    bool own_ = false;
    std::string error_;
};

}  // namespace

bool ExpandGroupElements(SL_CONNECT* connection, bool create, std::int32_t type, std::int32_t gid,
                         const std::string& name, std::int32_t func, bool clear, std::string* message) {
    if (!connection || !connection->is_connected()) {
        AddLine(message, "The groups cannot be expanded: no connection");
        return false;
    }
    StorageStatements db(connection);
    return ExpandGroups(db, create, {type, gid, name, func}, clear, message);
}

// Driver errors are appended to the error text as they happen, and the message of the expansion
// follows once at the end, only on failure. A null connection returns false without any text.
bool ExpandGroupElementsAdo(const char* /*database*/, ado::Connection* connection, bool create, std::int32_t type,
                            std::int32_t gid, const std::string& name, std::int32_t func, std::string* errorText,
                            bool clear) {
    if (!connection) return false;
    AdoStatements db(connection, errorText);
    std::string message;
    const bool ok = ExpandGroups(db, create, {type, gid, name, func}, clear, &message);
    if (!ok && errorText && !message.empty()) *errorText += message + "\n";
    return ok;
}

}  // namespace tessor
