#pragma once
// A Google PowerMeter feed.
#include <cstdint>
#include <string>

#include "app/model/SourceDescriptor.h"

class clsSourceGooglePowerMeter : public SourceDescriptor {
public:
    static constexpr double CurrentVersion = 40584;

    std::string Key;  // memory only: the record writes it empty

    std::string ClassName() const override { return "clsSourceGooglePowerMeter"; }
    std::string IOForm() const override { return "frmDLGooglePowerMeter"; }
    void AppendToFile(int Filenum) const override;
    void ReadFromFile(int Filenum) override;
};
