/*
 * Supplies the record classes for two small test tables and a database with an engine ready to use
 * them. The static descriptions tell TableRecord the table name, columns and types.
 * FixtureDatabase creates the same tables from the statements in the header, then connects the
 * engine, so descriptions and statements have to change together. Failures in the constructor are
 * thrown.
 */
#include "dataobjects/entities/tests/GenFixture.h"

#include <stdexcept>

#include "dataobjects/core/testing/Schema.h"

namespace gentest {

namespace {

using tessor::ColumnType;

// Names and types have to agree with kCreateItems; the column marked true is the table's primary
// key.
const tessor::ColumnDecl kItemColumns[] = {
    {"uid", ColumnType::Long, true, nullptr, -1, 0},    {"grp", ColumnType::Long, false, nullptr, -1, 0},
    {"name", ColumnType::Text, false, nullptr, -1, 0},  {"amount", ColumnType::Double, false, nullptr, -1, 0},
    {"stamp", ColumnType::Text, false, nullptr, -1, 0},
};
const tessor::RecordClass kItemClass = {"GenItemRecord", "genitem", kItemColumns, false, nullptr};

const tessor::ColumnDecl kNoteColumns[] = {
    {"nid", ColumnType::Long, true, nullptr, -1, 0},
    {"uid", ColumnType::Long, false, nullptr, -1, 0},
    {"body", ColumnType::Text, false, nullptr, -1, 0},
};
// Has to agree with kCreateNotes in the same way.
const tessor::RecordClass kNoteClass = {"GenNoteRecord", "gennote", kNoteColumns, false, nullptr};

}  // namespace

GenItemRecord::GenItemRecord(SL_CONNECT* connection) : TableRecord(kItemClass, connection, nullptr) {}
GenNoteRecord::GenNoteRecord(SL_CONNECT* connection) : TableRecord(kNoteClass, connection, nullptr) {}

FixtureDatabase::FixtureDatabase(testsupport::Backend backend, const std::string& tag) {
    std::string error;
    // The fixture tables go into the schema's template too.
    tessor::testing::SchemaOptions o;
    o.statements = {kCreateItems, kCreateNotes};
    db_ = tessor::testing::FreshSchemaDatabase(backend, tag, 135, o, &error);
    if (!db_) throw std::runtime_error(error);
    engine_ = com::Counted<tessor::DataEngine>::Create();
    // Main data and id numbering share one database. If this throws, the destructor does not run,
    // but member order still releases engine_ before db_.
    if (engine_->put_MainConnectString(db_->ConnectString()) != com::S_OK ||
        engine_->put_IDConnectString(db_->ConnectString()) != com::S_OK)
        throw std::runtime_error("the engine does not connect");
}

// The engine goes before its database.
FixtureDatabase::~FixtureDatabase() { engine_.Reset(); }

std::string FixtureDatabase::Text(const std::string& sql) const {
    return db_->Sql().Scalar(sql).ToString();
}

}  // namespace gentest
