#pragma once
// What decides the range a recorder channel is planned over: the request's
// own range, the channel's previous data end, and its effective period.
#include <cstdint>
#include <string>

namespace intervals {

class RecorderChanFields;

struct ChannelRangeInputs {
    double start = 0;
    double end = 0;
    bool startAtPreviousEnd = false;
    std::string recorder;
    bool local = false;  // the range is in the recorder's local time
    int32_t zone = -1;
};

}  // namespace intervals
