// The syntax of channel specifiers, apart from the queries they become, so
// that it can be exercised on its own.
#include "dataobjects/intervals/ChannelSpec.h"

#include <strings.h>

#include <cstdio>

#include "dataobjects/core/Results.h"
#include "dataobjects/core/TextLists.h"
#include "toolkit/runtime/tk.h"

namespace intervals {

namespace {

// Parses a channel specifier in three nested splits: '.' separates customer, account, recorder and
// channels, '!' cuts the modifiers off the last part, and '|' separates the channel tokens.
// ParseChannelSpecifier drives this and fills one ParsedChannelSpec, stopping with a message at
// the first token or modifier it does not know. For example, "R7.1|2!ADJ3" gives recorder R7,
// channels 1 and 2 and adjustment factor 3.
bool Is(const std::string& a, const char* b) {
    return strcasecmp(a.c_str(), b) == 0;
}

// Leaves rest untouched when the prefix does not match; the modifier loop depends on that.
bool HasPrefix(const std::string& text, const char* prefix, std::string& rest) {
    const size_t n = std::char_traits<char>::length(prefix);
    if (text.size() < n || strncasecmp(text.c_str(), prefix, n) != 0) return false;
    rest = text.substr(n);
    return true;
}

// Takes the number at the start of the text and ignores what follows it; text that does not start
// with a number fails.
bool ReadLong(const std::string& text, int32_t& value) {
    long v = 0;
    if (std::sscanf(text.c_str(), "%ld", &v) != 1) return false;
    value = static_cast<int32_t>(v);
    return true;
}

}  // namespace

std::vector<std::string> SplitSpecifierText(const std::string& text, char separator) {
    std::vector<std::string> parts;
    tessor::SplitStringQuoted(text, parts, separator, true, true, '\\', '\'');
    return parts;
}

com::HRESULT ParseChannelSpecifier(const ChannelSpecText& spec, ParsedChannelSpec& out, std::string& message) {
    out = ParsedChannelSpec{};
    const std::vector<std::string> parts = SplitSpecifierText(spec.spec, '.');
    if (parts.empty() || parts.size() > 4) {
        message = std::string("Cannot parse channel specifier '") + spec.label + "'";
        return tessor::DBO_E_SPEC_STR;
    }
    out.parts = static_cast<int32_t>(parts.size());
    size_t next = 0;
    // The parts fill from the right: with three, the first is the account, the second the recorder
    // and the last the channels, and customer stays empty.
    if (parts.size() == 4) out.customer = parts[next++];
    if (parts.size() >= 3) out.account = parts[next++];
    if (parts.size() >= 2) out.recorder = parts[next++];
    out.everyCustomer = parts.size() == 4 && Is(out.customer, "ALL_CUSTOMERS");
    out.everyAccount = parts.size() >= 3 && Is(out.account, "ALL_ACCOUNTS");
    out.everyRecorder = parts.size() >= 2 && Is(out.recorder, "ALL_RECORDERS");
    out.everyStream = parts.size() >= 2 && Is(out.recorder, "ALL_STREAMS");

    const std::vector<std::string> pieces = SplitSpecifierText(parts.back(), '!');
    for (const std::string& token : SplitSpecifierText(pieces[0], '|')) {
        ChannelToken t;
        int32_t number = 0;
        char extra = 0;
        if (Is(token, "ALL")) {
            // The extra character shows whether anything follows the number: "12" reads one item
            // and is a channel, while "12a" reads two and is tried as a unit name.
            t = ChannelToken{};
        } else if (!token.empty() && std::sscanf(token.c_str(), "%d%c", &number, &extra) == 1) {
            t.kind = ChannelToken::Number;
            t.channel = number;
            out.allChannels = true;
        } else {
            const int32_t unit = tk_unit_parse(token.c_str());
            if (unit < 0) {
                message = std::string("Unrecognized channel token '") + token + "'";
                return tessor::DBO_E_SPEC_STR;
            }
            t.kind = ChannelToken::Unit;
            t.unit = unit;
        }
        out.tokens.push_back(t);
    }
    for (size_t i = 1; i < pieces.size(); ++i) {
        const std::string& m = pieces[i];
        std::string rest;
        if (Is(m, "SUMI") || Is(m, "IgnoreMissing") || Is(m, "Ignore Missing")) {
            out.ignoreMissing = true;
        } else if (Is(m, "NoVirtual") || Is(m, "No Virtual")) {
            out.noVirtual = true;
        } else if (Is(m, "AllowInactive") || Is(m, "Allow Inactive")) {
            out.allChannels = true;
        } else if (Is(m, "DefILen") || Is(m, "DefaultILen") || Is(m, "DefaultIntervalLength")) {
            out.defaultIntervalLength = true;
        } else if (Is(m, "MissingToPrelim") || Is(m, "MissingToPreliminary")) {
            out.missingToPrelim = true;
        } else if (HasPrefix(m, "ADJ", rest) || HasPrefix(m, "BillSet", rest)) {
            // Tells which of the two prefixes matched. For "BillSet12" this second test fails and
            // leaves rest at "12", as the first condition set it.
            const bool adj = HasPrefix(m, "ADJ", rest);
            int32_t n = 0;
            if (!ReadLong(rest, n)) {
                message = std::string(adj ? "Cannot parse adjustment factor token '" : "Cannot parse BillSet token '") +
                          m + "'";
                return tessor::DBO_E_SPEC_STR;
            }
            (adj ? out.adjFactors : out.billSets).push_back(n);
        } else if (HasPrefix(m, "Class", rest)) {
            // "ClassA" and "Class A" both give 'A'. Only the first character counts, and a bare
            // "Class" adds nothing without being an error.
            if (!rest.empty() && rest[0] == ' ') rest.erase(0, 1);
            if (!rest.empty()) out.classes.push_back(rest[0]);
        } else {
            message = std::string("Unrecognized channel modifier '") + m + "'";
            return tessor::DBO_E_SPEC_STR;
        }
    }
    return com::S_OK;
}

}  // namespace intervals
