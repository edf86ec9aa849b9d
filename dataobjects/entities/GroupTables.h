#pragma once
// The group header table with its function column ("func"), which the
// core's GroupHdrRecord does not declare.
#include "dataobjects/core/Records.h"

namespace tessor {

class GroupHeaderTable : public TableRecord {
public:
    explicit GroupHeaderTable(SL_CONNECT* connection);
};

}  // namespace tessor
