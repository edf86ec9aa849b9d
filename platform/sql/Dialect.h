#pragma once
// The SQL each connection speaks. Callers write one family of SQL (square
// brackets, `top n`, ISNULL, DATEPART, @@identity, #temporary tables ...);
// Translate rewrites it for the connection's back end or refuses it with a
// message. Text inside quotes is never touched.
#include <functional>
#include <string>
#include <string_view>

namespace sql {

enum class Dialect { Native, Sqlite, Postgres };

// The dialect of a server from its SQL_DBMS_NAME ("SQLite", "PostgreSQL").
Dialect DialectOf(std::string_view dbmsName);

struct Translation {
    bool ok = true;
    std::string text;   // the statement to run
    std::string error;  // why it was refused
};

// Whether a table's column is declared NOT NULL, the names as the server
// spells them (an unquoted name in lower case); false when not known.
using NotNullColumn = std::function<bool(std::string_view table, std::string_view column)>;

// `database` is the connection's own database name; `<database>.dbo.t` names
// in it become plain `t`. PostgreSQL sorts NULL highest, so each ORDER BY
// item gets a NULL placement that puts it lowest, as SQLite has it; an item
// that names a column `notNull` answers for (and that the select does not
// turn into something that may be NULL, as an outer join does) gets none,
// so the server can read the rows in an index's order.
Translation Translate(std::string_view sql, Dialect dialect, std::string_view database = {},
                      const NotNullColumn& notNull = {});

// Whether the dialect reserves the word, in any case. Other servers are taken
// to reserve every word either back end reserves.
bool IsReserved(std::string_view word, Dialect dialect);

// A column name as the dialect reads it: a reserved word, in any case, is
// quoted in the dialect's own form ("order" on SQLite and PostgreSQL, [order]
// elsewhere) with its spelling kept, as the program's brackets keep it; any
// other name goes as written.
std::string QuoteName(std::string_view name, Dialect dialect);

// Whether the text names a table: identifiers joined by points, each plain
// (a letter or underscore, then letters, digits, underscores or dollar signs;
// any non-ASCII byte counts as a letter) or quoted in double quotes (a quote
// inside doubled) or square brackets. Nothing else (no blank, no comment, no
// second statement) may stand in it.
bool IsQualifiedName(std::string_view name);

// The length of a statement's text without the spaces and ';' that end it.
size_t StatementEnd(std::string_view text);

}  // namespace sql
