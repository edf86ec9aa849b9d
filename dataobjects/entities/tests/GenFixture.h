#pragma once
// The fixture tables of the test-only entity family (GenItems.toml): genitem
// (uid, grp, name, amount, stamp) and gennote (nid, uid, body).
#include "dataobjects/core/TableRecord.h"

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

}  // namespace gentest
