#pragma once
// Where a downloaded profile came from: one small class per origin
// (clsSourcePGE, clsSourceHTTP, ...), kept with the profile and in its record,
// so that the profile can be refreshed later. Passwords live in memory only;
// no record holds one.
#include <memory>
#include <string>

#include "platform/oleaut/Variant.h"

class SourceDescriptor : public Object {
public:
    // The download wizard's choice to keep the data live; persisted.
    bool IsRefreshable = true;

    // The class name written into records ("clsSourcePGE").
    virtual std::string ClassName() const = 0;
    // The form that handles the origin ("frmDLPGE").
    virtual std::string IOForm() const = 0;
    // Writes the descriptor's record (its version first) at the file's position.
    virtual void AppendToFile(int Filenum) const = 0;
    // Reads a record into this newly created descriptor. Error 50001 for a
    // record newer than the class, or (with a description) a damaged one.
    virtual void ReadFromFile(int Filenum) = 0;
};
using SourceDescriptorRef = std::shared_ptr<SourceDescriptor>;

namespace SourceDescriptors {
// A new descriptor of one of the ten classes, by exact (case-sensitive) name;
// null for "Nothing", "" or any other name.
SourceDescriptorRef Create(const std::string& className);
// The names the profile record knows (all ten).
bool IsProfileSourceClass(const std::string& className);
// The names a clsSourceHTTP may hold.
bool IsNestedSourceClass(const std::string& className);
// Writes the class name ("Nothing" for none) and then the descriptor's record.
void WriteWithName(int Filenum, const SourceDescriptor* source);
}  // namespace SourceDescriptors
