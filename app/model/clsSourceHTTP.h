#pragma once
// A file downloaded over HTTP, optionally holding the descriptor of the
// utility service behind it.
#include <cstdint>
#include <string>

#include "app/model/SourceDescriptor.h"

class clsSourceHTTP : public SourceDescriptor {
public:
    static constexpr double CurrentVersion = 38565;

    std::string URL;
    std::string Username;
    std::string Password;  // memory only

    std::string ClassName() const override { return "clsSourceHTTP"; }
    std::string IOForm() const override { return "frmDLHTTP"; }
    void AppendToFile(int Filenum) const override;
    void ReadFromFile(int Filenum) override;
    // The nested descriptor, or none. Only the classes a record can name
    // here (SourceDescriptors::IsNestedSourceClass) are accepted: error 13
    // for another.
    SourceDescriptorRef Source() const { return source_; }
    void Source(SourceDescriptorRef value);

private:
    SourceDescriptorRef source_;
};
