#pragma once
// The splitters of channel specifiers, curtailment parameters and
// configuration values, and the keyed lookup of the channel-factor maps.
#include <map>
#include <string>
#include <string_view>
#include <vector>

namespace tessor {

// Empty pieces are kept: "a,,b" gives three, "" gives one empty piece.
void SplitString(std::string_view text, std::vector<std::string>& out, char separator);
// Inside quotes the separator is ordinary and the escape character takes the
// next character whatever it is; outside quotes the escape is ordinary. A
// quote opens only at the start of a piece, so a name such as O'Neil splits
// as it stands.
void SplitStringQuoted(std::string_view text, std::vector<std::string>& out, char separator, bool quoting,
                       bool dropEscape, char escape, char quote);
// name=value pairs; false on a second assignment inside one pair. An existing
// name keeps its first value.
bool ParseKeyValueList(std::string_view text, std::map<std::string, std::string>& out, char separator, char assign,
                       bool quoting, bool dropEscape);

template <class V>
V* MapLookup(std::map<int, V>& map, int key, bool create) {
    if (create) return &map[key];
    auto it = map.find(key);
    return it == map.end() ? nullptr : &it->second;
}

}  // namespace tessor
