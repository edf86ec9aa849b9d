#pragma once
// A channel of an ODBC metering database.
#include <cstdint>
#include <string>

#include "app/model/SourceDescriptor.h"

class clsSourceODBC : public SourceDescriptor {
public:
    static constexpr double CurrentVersion = 38958;

    int32_t ChannelID = 0;
    int32_t CustomerID = 0;      // filled by the wizard, not persisted
    std::string CustomerName;     // not persisted
    int32_t EnduseID = 0;        // not persisted
    std::string EnduseName;      // not persisted
    std::string Username;
    std::string Password;  // memory only

    std::string ClassName() const override { return "clsSourceODBC"; }
    std::string IOForm() const override { return "frmDLODBC"; }
    void AppendToFile(int Filenum) const override;
    void ReadFromFile(int Filenum) override;
};
