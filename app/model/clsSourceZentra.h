#pragma once
// A recorder channel of the Zentra metering database.
#include <cstdint>
#include <string>

#include "app/model/SourceDescriptor.h"

class clsSourceZentra : public SourceDescriptor {
public:
    static constexpr double CurrentVersion = 38328;

    std::string RecorderID;
    int32_t Channel = 0;
    std::string Username;
    std::string Password;  // memory only

    std::string ClassName() const override { return "clsSourceZentra"; }
    std::string IOForm() const override { return "frmDLZentra"; }
    void AppendToFile(int Filenum) const override;
    void ReadFromFile(int Filenum) override;
};
