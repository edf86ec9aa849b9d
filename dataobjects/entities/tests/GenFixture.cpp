#include "dataobjects/entities/tests/GenFixture.h"

namespace gentest {

namespace {

using tessor::ColumnType;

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
const tessor::RecordClass kNoteClass = {"GenNoteRecord", "gennote", kNoteColumns, false, nullptr};

}  // namespace

GenItemRecord::GenItemRecord(SL_CONNECT* connection) : TableRecord(kItemClass, connection, nullptr) {}
GenNoteRecord::GenNoteRecord(SL_CONNECT* connection) : TableRecord(kNoteClass, connection, nullptr) {}

}  // namespace gentest
