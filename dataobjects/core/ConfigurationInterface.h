#pragma once
// The configuration entity's interfaces (table configuration: name, majid,
// minid, cvalue), and how the engine's getters make its collections: the
// classes are the framework's (framework/Configuration.h), which makes them.
#include <cstdint>
#include <string>

#include "dataobjects/core/Results.h"
#include "platform/com/Com.h"
#include "platform/oleaut/Variant.h"

namespace tessor {

class Configurations;
class DataEngine;
struct IIterator;

// The layer's own interface ids of the configuration entity.
inline constexpr com::Guid IID_IConfiguration{0x5E1A0106, 0x3C21, 0x4B17, {0x9A, 0x11, 0x7D, 0x2E, 0x41, 0x06, 0x00, 0x01}};
inline constexpr com::Guid IID_IConfigurations{0x5E1A0106, 0x3C21, 0x4B17, {0x9A, 0x11, 0x7D, 0x2E, 0x41, 0x06, 0x00, 0x02}};

struct IConfiguration : com::IDispatch {
    static constexpr com::Guid kIid = IID_IConfiguration;
    virtual HRESULT get_Name(Variant* out) = 0;
    virtual HRESULT put_Name(const Variant& value) = 0;
    virtual HRESULT get_MajorID(Variant* out) = 0;
    virtual HRESULT put_MajorID(const Variant& value) = 0;
    virtual HRESULT get_MinorID(Variant* out) = 0;
    virtual HRESULT put_MinorID(const Variant& value) = 0;
    virtual HRESULT get_ConfValue(Variant* out) = 0;
    virtual HRESULT put_ConfValue(const Variant& value) = 0;
    virtual HRESULT get_UID(std::int32_t* out) = 0;
    virtual HRESULT put_UID(std::int32_t value) = 0;
    virtual HRESULT get_ID(Variant* out) = 0;
    virtual HRESULT put_ID(const Variant& value) = 0;
    virtual HRESULT Edit(std::int32_t editMode = 0) = 0;
    virtual HRESULT Update() = 0;

protected:
    ~IConfiguration() = default;
};

struct IConfigurations : com::IDispatch {
    static constexpr com::Guid kIid = IID_IConfigurations;
    virtual HRESULT get__NewEnum(com::IUnknown** out) = 0;
    virtual HRESULT get_Item(const Variant& index, IConfiguration** out) = 0;
    virtual HRESULT get_Count(std::int32_t* out) = 0;
    virtual HRESULT get_NewIterator(IIterator** out) = 0;
    virtual HRESULT get_NewIDs(std::int32_t count, std::int32_t* out) = 0;
    // The table number new ids are drawn under; the last result is not touched.
    virtual HRESULT SetUniquePoolID(std::int32_t id) = 0;

protected:
    ~IConfigurations() = default;
};

// Which rows a selected collection of configurations holds: by name, and by
// name with one minor or one major id.
struct ConfigurationSelection {
    enum class By { Name, NameMinid, NameMajid };
    By by = By::Name;
    std::string name;
    std::int32_t id = -1;
};

// The engine's own collection of every row, made into its slot on first
// request; a new reference into out.
HRESULT EngineConfigurations(DataEngine* engine, Configurations*& slot, IConfigurations** out);
// A new collection of the selected rows into out.
HRESULT SelectConfigurations(DataEngine* engine, ConfigurationSelection selection, IConfigurations** out);
// Releases the engine's slot.
void ReleaseConfigurations(Configurations*& slot);

}  // namespace tessor
