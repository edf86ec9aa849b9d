#pragma once
// The store's tests open their ADO connections in the form the engine opens
// the store's: long reads streamed, here a few rows a fetch, so that a read
// of a handful of rows already crosses fetches.
#include <string>

#include "platform/ado/Ado.h"
#include "platform/dao/Dao.h"

namespace intervalstest {

inline com::Ptr<ado::Connection> OpenStoreConnection(const std::string& connect) {
    com::Ptr<ado::Connection> c = ado::Connection::Create();
    c->Open(dao::StreamedReadsConnectString(connect, 5));
    return c;
}

}  // namespace intervalstest
