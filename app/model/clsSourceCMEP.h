/*
 * Holds the settings of a CMEP import and saves them as a versioned record. TimeZone must be set
 * before AppendToFile, which otherwise raises an error; the record keeps only the zone's display
 * name.
 */
#pragma once
// CMEP files moved in from a folder.
#include <cstdint>
#include <string>

#include "app/model/SourceDescriptor.h"
#include "app/core/clsTimeZone.h"

class clsSourceCMEP : public SourceDescriptor {
public:
    static constexpr double CurrentVersion = 38565;

    std::string MovePath;
    bool ObserveDST = true;
    int32_t PostProcessOption = 0;
    clsTimeZoneRef TimeZone;  // none until chosen
    int32_t TimeZoneMode = 0;

    std::string ClassName() const override { return "clsSourceCMEP"; }
    std::string IOForm() const override { return "frmIOCMEP"; }
    void AppendToFile(int Filenum) const override;
    void ReadFromFile(int Filenum) override;
};
