#pragma once
// A recorder channel of the Zentra metering database.
#include <cstdint>
#include <string>

#include "app/model/SourceDescriptor.h"

class clsSourceZentra : public SourceDescriptor {
public:
    // Records from 46371 on carry the channel's logical number and unit.
    static constexpr double CurrentVersion = 46371;

    std::string RecorderID;
    int32_t Channel = 0;  // its position among the recorder's channels
    std::string Username;
    std::string Password;  // memory only
    // What identifies the channel on a refresh: its logical number and unit
    // code; -1 until a download learns them (and in older records).
    int32_t LogicalChannel = -1;
    int32_t Uom = -1;

    std::string ClassName() const override { return "clsSourceZentra"; }
    std::string IOForm() const override { return "frmDLZentra"; }
    void AppendToFile(int Filenum) const override;
    void ReadFromFile(int Filenum) override;
};
