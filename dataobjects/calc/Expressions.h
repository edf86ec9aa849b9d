#pragma once
// What a calculation run hands its engine: the input channel requests, in the
// order the expression set names its inputs.
#include <string>
#include <vector>

#include "platform/com/Com.h"

namespace intervals {
struct ChannelRequest;
}

namespace tessor {

struct DataRequest {
    // Each request owns a one-line engine holding its channel's days.
    std::vector<intervals::ChannelRequest*> inputs;
};

class CalculateDaysEngine;

// The result of the expression set's code for adding a line, with its message.
com::HRESULT ExprLineResult(CalculateDaysEngine& engine, int code, const std::string& label);

}  // namespace tessor
