/*
 * Describes one PG&E account by its identifier, login and two flags, with overrides that name its
 * class and form and save or load it through a numbered file.
 */
#pragma once
// An account of the PG&E interval-data service.
#include <cstdint>
#include <string>

#include "app/model/SourceDescriptor.h"

class clsSourcePGE : public SourceDescriptor {
public:
    static constexpr double CurrentVersion = 39846;

    std::string ID;
    bool IsDLP = true;
    bool IsGridLevel = false;
    std::string Username;
    std::string Password;  // memory only

    std::string ClassName() const override { return "clsSourcePGE"; }
    std::string IOForm() const override { return "frmDLPGE"; }
    void AppendToFile(int Filenum) const override;
    void ReadFromFile(int Filenum) override;
};
