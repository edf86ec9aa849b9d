#pragma once
// Channel specifiers: the texts by which expressions, aggregates and fetch
// requests name recorder channels, as
//   channels | recorder.channels | account.recorder.channels | customer.account.recorder.channels
// with channels "ALL", logical numbers or unit names joined by '|', followed
// by '!'-modifiers; or, in list mode, "rid.chan,rid.chan,...".
#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "dataobjects/core/ChannelRequest.h"
#include "platform/com/Com.h"

namespace intervals {

// A channel token: a logical channel, a unit, or every channel.
struct ChannelToken {
    enum Kind : int32_t { Number = 0, Unit = 1, All = 2 };
    int32_t kind = All;
    int32_t channel = -1;
    int32_t unit = 255;
};

struct ParsedChannelSpec {
    int32_t parts = 0;
    std::string customer, account, recorder;  // empty when the specifier has no such part
    std::vector<ChannelToken> tokens;
    std::vector<int32_t> adjFactors;
    std::vector<char> classes;
    std::vector<int32_t> billSets;
    bool ignoreMissing = false;
    bool defaultIntervalLength = false;
    bool missingToPrelim = false;
    bool noVirtual = false;
    bool allChannels = false;  // AllowInactive, or a token naming a channel number
    bool everyRecorder = false;
    bool everyStream = false;
    bool everyAccount = false;
    bool everyCustomer = false;
};

// The specifier parsed; on failure the message says why (the text the store
// logs) and the result is DBO_E_SPEC_STR.
com::HRESULT ParseChannelSpecifier(const ChannelSpecText& spec, ParsedChannelSpec& out, std::string& message);

// A specifier text split at `separator`: a part that begins with a quote runs
// to the next quote, separators included; inside quotes a backslash takes the
// next character as it is.
std::vector<std::string> SplitSpecifierText(const std::string& text, char separator);

}  // namespace intervals
