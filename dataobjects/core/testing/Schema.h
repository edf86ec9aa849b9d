#pragma once
// A metering database for tests, generated from the table record classes'
// declarations (dataobjects/core/Records.h) as they stand at one database
// version: every table with its declared columns (text varchar(255), text(1)
// char(1), memo text, long integer, short/tiny smallint, double double
// precision, date, timestamp, binary(255) a blob/bytea; the keys as the
// primary key), the rights tables SystemRight and SystemGroup
// (SystemRight.[revoke] from 197), TimeZone and TimeZoneOffset from 135,
// DB_VERSION (ID, Version) with the row (0, version), and the rows the
// options add.
//
//   SL_ENVIRON env;  SL_CONNECT c(&env);  c.connect(text);
//   ASSERT_TRUE(tessor::testing::CreateSchema(&c, 135));
//   tessor::testing::SchemaOptions o;
//   o.dbVersion = false;                        // no DB_VERSION table
//   o.configuration = {{"version", 0, 0, "95"}};
//   o.uniqueIds = {{27, 10000}};
//   o.statements = {"alter table Account add GroupTag integer"};
//   ASSERT_TRUE(tessor::testing::CreateSchema(connectString, 95, o, &error)) << error;
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "platform/testing/TestDatabases.h"

class SL_CONNECT;

namespace tessor::testing {

struct ConfigurationRow {
    std::string name;
    std::int32_t majid = 0;
    std::int32_t minid = 0;
    std::string cvalue;
};

struct UniqueIdRow {
    std::int32_t uid = 0;
    std::int32_t next = 0;
};

struct SchemaOptions {
    bool dbVersion = true;  // DB_VERSION with (0, version)
    // The tables also hold the columns later versions add: a database whose
    // tables run ahead of the version it names.
    bool newerColumns = false;
    std::vector<ConfigurationRow> configuration;
    std::vector<UniqueIdRow> uniqueIds;
    // Run after the schema's tables, as they stand: a test's own tables and
    // columns, so a PostgreSQL template holds them too.
    std::vector<std::string> statements;
};

// The statements that create the schema on the connection's back end (its
// dialect decides the quoting of reserved column names and the binary type).
std::vector<std::string> SchemaStatements(SL_CONNECT* connection, std::int32_t version,
                                          const SchemaOptions& options = {});

// Creates the schema and its rows on a connected connection; false with the
// failing statement and the driver's message in `error`.
bool CreateSchema(SL_CONNECT* connection, std::int32_t version, const SchemaOptions& options = {},
                  std::string* error = nullptr);
// The same on a connection of its own to the connect string. A database of
// the PostgreSQL test cluster that nobody is connected to is made again as a
// copy of the run's template of the schema (built by the first to ask).
bool CreateSchema(const std::string& connectString, std::int32_t version, const SchemaOptions& options = {},
                  std::string* error = nullptr);

// A fresh database (testsupport::FreshDatabase) holding the schema: on
// PostgreSQL made as a copy of the run's template of it; null with the
// reason in `error` when it cannot be made.
std::unique_ptr<testsupport::FreshDatabase> FreshSchemaDatabase(testsupport::Backend backend, const std::string& tag,
                                                                std::int32_t version, const SchemaOptions& options = {},
                                                                std::string* error = nullptr);

}  // namespace tessor::testing
