#pragma once
// A store log callback that keeps every message in a vector (the context).
#include <vector>

#include "dataobjects/intervals/EngineServices.h"

namespace intervalstest {

inline int CaptureLog(void* context, const intervals::LogMessage& m) {
    static_cast<std::vector<intervals::LogMessage>*>(context)->push_back(m);
    return 0;
}

}  // namespace intervalstest
