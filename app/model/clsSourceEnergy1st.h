#pragma once
// A node of the Energy1st web service.
#include <cstdint>
#include <string>

#include "app/model/SourceDescriptor.h"

class clsSourceEnergy1st : public SourceDescriptor {
public:
    static constexpr double CurrentVersion = 38226;

    int32_t ID = 0;
    std::string Name;            // filled by the wizard, not persisted
    int32_t NodeType = 5;
    int32_t ParentID = 0;        // not persisted
    int32_t ParentType = 0;      // not persisted
    std::string Password;        // memory only
    std::string Username;

    std::string ClassName() const override { return "clsSourceEnergy1st"; }
    std::string IOForm() const override { return "frmDLEnergy1st"; }
    void AppendToFile(int Filenum) const override;
    void ReadFromFile(int Filenum) override;
};
