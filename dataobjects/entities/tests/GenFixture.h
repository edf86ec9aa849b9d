#pragma once
// The fixture tables of the test-only entity family (GenItems.toml): genitem
// (uid, grp, name, amount, stamp) and gennote (nid, uid, body).
#include <memory>
#include <string>

#include "dataobjects/core/DataEngine.h"
#include "dataobjects/core/TableRecord.h"
#include "platform/testing/TestDatabases.h"

namespace gentest {

inline constexpr const char* kCreateItems =
    "create table genitem (uid integer not null primary key, grp integer, name varchar(255), "
    "amount double precision, stamp varchar(255))";
inline constexpr const char* kCreateNotes =
    "create table gennote (nid integer not null primary key, uid integer, body varchar(255))";

class GenItemRecord : public tessor::TableRecord {
public:
    explicit GenItemRecord(SL_CONNECT* connection);
};

class GenNoteRecord : public tessor::TableRecord {
public:
    explicit GenNoteRecord(SL_CONNECT* connection);
};

// A fresh database of the back end with the metering schema (version 135) and
// the fixture tables, and an engine connected to it.
class FixtureDatabase {
public:
    FixtureDatabase(testsupport::Backend backend, const std::string& tag);
    ~FixtureDatabase();
    const std::string& ConnectString() const { return db_->ConnectString(); }
    tessor::DataEngine* Engine() const { return engine_.Get(); }
    // The first column of the first row of a query, as text.
    std::string Text(const std::string& sql) const;
    // The fixture's own connection, kept while the database lives.
    dao::Database& Sql() const { return db_->Sql(); }

private:
    std::unique_ptr<testsupport::FreshDatabase> db_;
    com::Ptr<com::Counted<tessor::DataEngine>> engine_;
};

}  // namespace gentest
