#pragma once
// The export queue table with the columns later schemas added: Timing from
// version 120, FileOrg and FixedTime from 122, AdjFactor from 128.
#include "dataobjects/core/Records.h"

namespace tessor {

class ExportQueueTable : public TableRecord {
public:
    explicit ExportQueueTable(SL_CONNECT* connection);
};

}  // namespace tessor
