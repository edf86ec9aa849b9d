/*
 * Describes a meter by its ID and user name, with the methods that store it as a record.
 */
#pragma once
// A meter of the MeterSmart web service.
#include <cstdint>
#include <string>

#include "app/model/SourceDescriptor.h"

class clsSourceMeterSmart : public SourceDescriptor {
public:
    // Heads each record written; ReadFromFile compares the stored version with 38226.
    static constexpr double CurrentVersion = 38226;

    std::string ID;
    std::string Password;  // memory only
    std::string Username;

    std::string ClassName() const override { return "clsSourceMeterSmart"; }
    std::string IOForm() const override { return "frmDLMeterSmart"; }
    void AppendToFile(int Filenum) const override;
    void ReadFromFile(int Filenum) override;
};
