/*
 * Describes one SCE account by its identifier and login, with overrides that name its class and
 * form and save or load it through a numbered file.
 */
#pragma once
// An account of the SCE interval-data service.
#include <cstdint>
#include <string>

#include "app/model/SourceDescriptor.h"

class clsSourceSCE : public SourceDescriptor {
public:
    static constexpr double CurrentVersion = 38229;

    std::string ID;
    std::string Username;
    std::string Password;  // memory only

    std::string ClassName() const override { return "clsSourceSCE"; }
    std::string IOForm() const override { return "frmDLSCE"; }
    void AppendToFile(int Filenum) const override;
    void ReadFromFile(int Filenum) override;
};
