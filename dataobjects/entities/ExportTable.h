#pragma once
// The export log with its queue column ("eqid"), there from version 120.
#include "dataobjects/core/Records.h"

namespace tessor {

class ExportTable : public TableRecord {
public:
    explicit ExportTable(SL_CONNECT* connection);
};

}  // namespace tessor
