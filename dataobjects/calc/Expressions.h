#pragma once
// What a calculation run hands its engine (DataRequest, in
// core/ChannelRequest.h), and the expression set's line results.
#include <string>
#include <vector>

#include "dataobjects/core/ChannelRequest.h"
#include "platform/com/Com.h"

namespace tessor {

class CalculateDaysEngine;

// The result of the expression set's code for adding a line, with its message.
com::HRESULT ExprLineResult(CalculateDaysEngine& engine, int code, const std::string& label);

}  // namespace tessor
