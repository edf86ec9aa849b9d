#pragma once
// The Energy1st service's replies, read by pure functions (no Qt, no network).
//
// A reply is records separated by a line feed followed by "<br>", fields by
// ";". A reply shorter than 64 characters that contains "Error" (that case)
// is an error reply, shown to the user as it stands (IsErrorReply).
// - ParseTree(reply): every record of exactly 5 fields (ID; Name; NodeType;
//   ParentID; ParentType), the first included, is a node; others (a header,
//   the empty one after the last separator) are skipped. The service lists a
//   node after its parent. Raises RuntimeError 13 naming the record (counted
//   from 1) for a number that does not read, 457 for a node listed twice and
//   9 for a node whose parent was not listed before it.
// - ImageKey(node): the tree image of a node ("PROVIDER" ... "METERGROUP"; ""
//   for none).
// - ParseReadings(reply): every record after the first with exactly 3 fields
//   (time "mm/dd/yyyy hh:mm:ss"; value with "."; a whole-number flag, not
//   kept) is a reading; the element before the first separator is never one.
//   Raises RuntimeError 13 naming the record for a field that does not read.
// - Admit(readings, today): keeps the readings stamped on the 900 s sample
//   times from 1990 to the end of tomorrow and answers how many it refused,
//   so a server's stamps never size a profile.
// - StoreReadings(profile, readings): each value at the sample number of its
//   stamp (standard-time flag False), growing the profile as needed.
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

class clsLoadshape;

namespace energy1st {

constexpr int32_t SampleRate = 900;

struct TreeNode {
    int32_t ID = 0;
    std::string Name;
    int32_t NodeType = 0;
    int32_t ParentID = 0;
    int32_t ParentType = 0;
    // ID & ";" & NodeType ("1042;5"), and the parent's built the same way.
    std::string Key() const;
    std::string ParentKey() const;
    bool IsMeter() const { return NodeType == 5 || NodeType == 6; }
};

bool IsErrorReply(std::string_view reply);
// Does the reply hold the record separator at all? A page or other text does not.
bool HasRecords(std::string_view reply);
std::vector<std::string_view> Records(std::string_view reply);

std::vector<TreeNode> ParseTree(std::string_view reply);
std::string ImageKey(const TreeNode& node);

struct Reading {
    double time = 0;
    double value = 0;
};
std::vector<Reading> ParseReadings(std::string_view reply);
long Admit(std::vector<Reading>& readings, double today);
void StoreReadings(clsLoadshape& profile, const std::vector<Reading>& readings);

}  // namespace energy1st
