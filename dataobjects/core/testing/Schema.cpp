/*
 * Turns the record classes' column declarations into create statements for one database version
 * and runs them, followed by the configuration and counter rows, on an open connection.
 * StatementsIn is the one source of those statements: CreateSchema runs its result, and Contents
 * spells it out as the key of a PostgreSQL template, so equal requests share one template. Given a
 * connect string, CreateSchema first tries to clone that template and otherwise connects and
 * builds in place. The helpers report failure through a bool and an optional error text, while the
 * template builder throws and its public callers turn the exception back into text.
 */
#include "dataobjects/core/testing/Schema.h"

#include <sql.h>
#include <sqlext.h>

#include <algorithm>
#include <cctype>
#include <map>
#include <stdexcept>

#include "dataobjects/core/TableRecord.h"
#include "platform/sql/Dialect.h"
#include "platform/testing/TestDatabases.h"
#include "storage/sulkan3.h"

namespace tessor::testing {

namespace {

// Tables a database has only from a version on.
struct Gate {
    // Must be written in lower case, since it is compared with the lowered table name.
    const char* table;
    std::int32_t from;
};
// At version 134 both tables are skipped, at 135 both are created.
constexpr Gate kGates[] = {{"timezone", 135}, {"timezoneoffset", 135}};

// The cast to unsigned char is needed because tolower is undefined for negative values, which a
// plain char above 127 can be.
std::string Lower(std::string s) {
    std::transform(s.begin(), s.end(), s.begin(), [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return s;
}

// The column's own name: AccountRecord qualifies its names with the table.
std::string PlainName(const char* name) {
    // The search runs from the right, so "Account.aid" gives "aid", and a name without a dot comes
    // back whole.
    const std::string n = name;
    const size_t dot = n.rfind('.');
    return dot == std::string::npos ? n : n.substr(dot + 1);
}

// The dialect matters for the binary type alone; the other types have names that both back ends
// accept.
std::string SqlType(ColumnType t, sql::Dialect d) {
    switch (t) {
    case ColumnType::Long:
    case ColumnType::ULong: return "integer";
    case ColumnType::Short:
    case ColumnType::Tiny:
    case ColumnType::UTiny: return "smallint";
    case ColumnType::Double: return "double precision";
    case ColumnType::Date: return "date";
    case ColumnType::Timestamp: return "timestamp";
    case ColumnType::Text: return "varchar(255)";
    case ColumnType::Text1: return "char(1)";
    case ColumnType::Memo: return "text";
    case ColumnType::Binary255: return d == sql::Dialect::Postgres ? "bytea" : "blob";
    }
    // Reached only by a value outside the cases above, which then becomes a text column.
    return "varchar(255)";
}

// Counts the columns that exist at the version, as the measure of how wide a declaration is.
size_t DeclaredAt(const RecordClass& c, std::int32_t version) {
    return static_cast<size_t>(std::count_if(c.columns.begin(), c.columns.end(),
                                             [&](const ColumnDecl& d) { return RecordClass::Declares(d, version); }));
}

// The statement is finished text, so it goes through the call that does no formatting. The error
// text may be null, and appending a null pointer to a string is undefined, hence the check.
bool Run(SL_CONNECT* c, const std::string& sql, std::string* error) {
    SL_STATEMENT st(c, 0, 1, 0);
    if (st.execute_no_fmt(sql.c_str())) return true;
    if (error) *error = sql + ": " + (c->get_environ()->get_error_text() ? c->get_environ()->get_error_text() : "");
    return false;
}

std::vector<std::string> StatementsIn(sql::Dialect dialect, std::int32_t version, const SchemaOptions& options) {
    // Classes that name one table (in any case) share it: the widest declaration makes it.
    std::map<std::string, const RecordClass*> tables;
    for (const RecordClass* c : RecordClasses()) {
        if (!c->table) continue;
        // A reference into the map: a new name starts as null and takes the first class. A later
        // class replaces it only if it declares strictly more columns, so on a tie the first one
        // stays.
        const RecordClass*& chosen = tables[Lower(c->table)];
        if (!chosen || DeclaredAt(*c, version) > DeclaredAt(*chosen, version)) chosen = c;
    }
    std::vector<std::string> out;
    // The map is ordered by lowered name, so the statements come out in the same order for the
    // same input, which the template key relies on.
    for (const auto& [lower, c] : tables) {
        const auto gate = std::find_if(std::begin(kGates), std::end(kGates), [&](const Gate& g) { return lower == g.table; });
        if (gate != std::end(kGates) && version < gate->from) continue;
        std::string sql = std::string("create table ") + c->table + " (";
        std::string keys;
        bool firstColumn = true;
        for (const ColumnDecl& d : c->columns) {
            // With newerColumns set at version 120, a column with aboveVersion 134 is let in
            // although the version does not declare it yet.
            if (!RecordClass::Declares(d, version) && !(options.newerColumns && d.aboveVersion >= version)) continue;
            const std::string name = sql::QuoteName(PlainName(d.name), dialect);
            if (!firstColumn) sql += ", ";
            firstColumn = false;
            sql += name + " " + SqlType(d.type, dialect);
            // Key columns are gathered in declaration order. A table without any gets no clause at
            // all, since an empty primary key list is a syntax error.
            if (d.key) keys += (keys.empty() ? "" : ", ") + name;
        }
        if (!keys.empty()) sql += ", primary key (" + keys + ")";
        sql += ")";
        out.push_back(sql);
    }
    // The rights tables are written out by hand instead of being generated. Version 196 leaves the
    // last column out, 197 has it.
    out.push_back(std::string("create table SystemRight (entityid integer, rightid integer") +
                  (version >= 197 ? ", [revoke] smallint" : "") + ")");
    out.push_back("create table SystemGroup (gentityid integer, uentityid integer)");
    if (options.dbVersion) {
        out.push_back("create table DB_VERSION (ID integer primary key, Version integer)");
        out.push_back("insert into DB_VERSION (ID, Version) values (0, " + std::to_string(version) + ")");
    }
    // These come last because they may alter tables created above.
    out.insert(out.end(), options.statements.begin(), options.statements.end());
    return out;
}

// Everything a schema of these options holds, as text: equal texts, equal databases.
std::string Contents(std::int32_t version, const SchemaOptions& options) {
    // The PostgreSQL dialect is fixed here because templates exist only on that back end.
    std::string text = "schema " + std::to_string(version);
    for (const std::string& sql : StatementsIn(sql::Dialect::Postgres, version, options)) text += "\n" + sql;
    // The lengths keep different rows from reading alike: a name "a 1" is written as "3:a 1", so
    // its blank and digit cannot be taken for the major id that follows.
    for (const ConfigurationRow& row : options.configuration)
        text += "\nconfiguration " + std::to_string(row.name.size()) + ":" + row.name + " " +
                std::to_string(row.majid) + " " + std::to_string(row.minid) + " " + std::to_string(row.cvalue.size()) +
                ":" + row.cvalue;
    for (const UniqueIdRow& row : options.uniqueIds)
        text += "\nuniqueid " + std::to_string(row.uid) + " " + std::to_string(row.next);
    return text;
}

// Declared ahead because the template builder below calls it on the database it is given.
bool CreateSchemaHere(const std::string& connectString, std::int32_t version, const SchemaOptions& options,
                      std::string* error);

// The run's template database of the schema on the test cluster.
std::string PgTemplateOf(std::int32_t version, const SchemaOptions& options) {
    // The callback has no return value, so a failed build leaves it as an exception.
    return testsupport::PgTemplate(Contents(version, options), [&](const std::string& connect) {
        std::string why;
        if (!CreateSchemaHere(connect, version, options, &why)) throw std::runtime_error(why);
    });
}

bool CreateSchemaHere(const std::string& connectString, std::int32_t version, const SchemaOptions& options,
                      std::string* error) {
    SL_ENVIRON env;
    env.display_errors(0);
    env.display_warnings(0);
    env.display_info(0);
    SL_CONNECT c(&env);
    if (!c.connect(connectString.c_str())) {
        if (error) *error = std::string("connect: ") + (env.get_error_text() ? env.get_error_text() : "");
        return false;
    }
    // One transaction: on SQLite a statement of its own costs a journal
    // file made and removed, some 80 of them a schema.
    if (!c.transact(2)) return CreateSchema(&c, version, options, error);
    // The result is kept because the transaction has to be ended, one way or the other, before it
    // is returned.
    const bool made = CreateSchema(&c, version, options, error);
    c.transact(made ? 3 : 4);
    return made;
}

}  // namespace

std::vector<std::string> SchemaStatements(SL_CONNECT* connection, std::int32_t version, const SchemaOptions& options) {
    // Without a connection the dialect is chosen from an empty name, so the statements can still
    // be listed.
    const char* dbms = connection ? connection->get_dbms_name() : nullptr;
    return StatementsIn(sql::DialectOf(dbms ? dbms : ""), version, options);
}

// Stops at the first failure. What ran before it is not undone here; that is left to a transaction
// of the caller.
bool CreateSchema(SL_CONNECT* connection, std::int32_t version, const SchemaOptions& options, std::string* error) {
    if (!connection || !connection->is_connected()) {
        if (error) *error = "not connected";
        return false;
    }
    // The tables go first, because the rows below are inserted into two of them.
    for (const std::string& sql : SchemaStatements(connection, version, options))
        if (!Run(connection, sql, error)) return false;
    for (const ConfigurationRow& row : options.configuration) {
        SL_STATEMENT st(connection, 0, 1, 0);
        // ODBC reads bound buffers when the statement executes, so the values and their indicators
        // must live until then.
        SQLINTEGER majid = row.majid, minid = row.minid;
        long nameInd = SQL_NTS, majInd = 0, minInd = 0, valueInd = SQL_NTS;
        const char* sql = "insert into configuration (name, majid, minid, cvalue) values (?, ?, ?, ?)";
        // The column size is at least 1, since ODBC drivers can reject a varchar parameter of size
        // 0, as an empty value would give.
        if (!st.prepare_no_fmt(sql) ||
            !st.bind_param(1, SQL_PARAM_INPUT, SQL_C_CHAR, SQL_VARCHAR, std::max<size_t>(row.name.size(), 1), 0,
                           const_cast<char*>(row.name.c_str()), 0, &nameInd) ||
            !st.bind_param(2, SQL_PARAM_INPUT, SQL_C_SLONG, SQL_INTEGER, 0, 0, &majid, 0, &majInd) ||
            !st.bind_param(3, SQL_PARAM_INPUT, SQL_C_SLONG, SQL_INTEGER, 0, 0, &minid, 0, &minInd) ||
            !st.bind_param(4, SQL_PARAM_INPUT, SQL_C_CHAR, SQL_VARCHAR, std::max<size_t>(row.cvalue.size(), 1), 0,
                           const_cast<char*>(row.cvalue.c_str()), 0, &valueInd) ||
            !st.execute()) {
            if (error) *error = std::string(sql) + ": " + connection->get_environ()->get_error_text();
            return false;
        }
    }
    for (const UniqueIdRow& row : options.uniqueIds) {
        SL_STATEMENT st(connection, 0, 1, 0);
        SQLINTEGER uid = row.uid, next = row.next;
        long uidInd = 0, nextInd = 0;
        const char* sql = "insert into uniqueid (uid, next) values (?, ?)";
        if (!st.prepare_no_fmt(sql) ||
            !st.bind_param(1, SQL_PARAM_INPUT, SQL_C_SLONG, SQL_INTEGER, 0, 0, &uid, 0, &uidInd) ||
            !st.bind_param(2, SQL_PARAM_INPUT, SQL_C_SLONG, SQL_INTEGER, 0, 0, &next, 0, &nextInd) || !st.execute()) {
            if (error) *error = std::string(sql) + ": " + connection->get_environ()->get_error_text();
            return false;
        }
    }
    return true;
}

bool CreateSchema(const std::string& connectString, std::int32_t version, const SchemaOptions& options,
                  std::string* error) {
    // A database of the test cluster is cloned from a template of the same
    // schema, built once a run.
    if (testsupport::IsPgTestConnectString(connectString)) {
        // A template that cannot be built is final and answers false. A clone that is merely
        // refused falls through to building the schema in place.
        try {
            const std::string from = PgTemplateOf(version, options);
            if (testsupport::PgCloneInto(testsupport::PgDatabaseOf(connectString), from)) return true;
        } catch (const std::exception& e) {
            if (error) *error = std::string("template: ") + e.what();
            return false;
        }
    }
    return CreateSchemaHere(connectString, version, options, error);
}

std::unique_ptr<testsupport::FreshDatabase> FreshSchemaDatabase(testsupport::Backend backend, const std::string& tag,
                                                                std::int32_t version, const SchemaOptions& options,
                                                                std::string* error) {
    try {
        if (backend == testsupport::Backend::Postgres) {
            if (testsupport::PgSocketDir().empty())
                throw std::runtime_error("KB_PG_SOCKET_DIR is not set (run through ctest)");
            // The database is created directly as the copy, so no empty one has to be made and
            // replaced.
            return std::make_unique<testsupport::FreshDatabase>(backend, tag, PgTemplateOf(version, options));
        }
        auto db = std::make_unique<testsupport::FreshDatabase>(backend, tag);
        if (!CreateSchema(db->ConnectString(), version, options, error)) return nullptr;
        return db;
    } catch (const std::exception& e) {
        if (error) *error = e.what();
        return nullptr;
    }
}

}  // namespace tessor::testing
