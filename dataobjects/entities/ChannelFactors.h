#pragma once
// The channel factors of one recorder channel (coclass ChannelFactors): the
// attributes of namespace "Channel Factor" of the recorder (group number =
// logical channel, attribute id = factor number), each value "factor,
// month/day/year hour:minute" in the recorder's local time, held converted to
// GMT, and applied to a caller's interval values (FactorSchedule.h).
//
// Threading "Both": the count is atomic; Load and AdjustIntervals take no
// lock, so one caller at a time per object.
#include <cstdint>
#include <memory>
#include <string>

#include "dataobjects/core/ChannelFactorText.h"
#include "dataobjects/core/FactorSchedule.h"
#include "dataobjects/framework/Dbo.h"
#include "platform/com/Com.h"

namespace tessor {

inline constexpr com::Guid CLSID_ChannelFactors{0x125AC5C5, 0x6FAF, 0x500D, {0xAD, 0x6E, 0xBB, 0x5D, 0x2F, 0xA8, 0x90, 0xD0}};
inline constexpr com::Guid IID_IChannelFactors{0xFA99F096, 0x5255, 0x53B1, {0x99, 0x09, 0xA4, 0xB5, 0xCF, 0x52, 0x7D, 0xE2}};

struct IChannelFactors : com::IDispatch {
    static constexpr com::Guid kIid = IID_IChannelFactors;
    // DISPID 1.
    virtual com::HRESULT AdjustIntervals(const Variant& nvals, const Variant& startGmt, const Variant& ilensec,
                                         const Variant& factornum, Variant* pvals) = 0;

protected:
    ~IChannelFactors() = default;
};

class ChannelFactors : public IChannelFactors, public virtual DboLink {
public:
    static com::Module* OwningModule() { return FrameworkModule(); }

    com::HRESULT GetIDsOfNames(const std::string& name, com::DISPID* id) override;
    com::HRESULT Invoke(com::DISPID id, const com::Guid& iid, std::uint32_t lcid, std::uint16_t flags,
                        const com::DispParams& params, Variant* result) override;
    com::HRESULT AdjustIntervals(const Variant& nvals, const Variant& startGmt, const Variant& ilensec,
                                 const Variant& factornum, Variant* pvals) override;

    // The factors of the recorder's logical channel, local times converted
    // through the daylight-saving table of the zone; false (and no
    // schedule) when a value does not read or convert, the message logged.
    bool Load(std::int32_t rid, std::int32_t logicalChannel, std::int32_t timeId, std::int32_t rules = 0);
    bool HasSchedule() const { return schedule_ != nullptr; }

protected:
    ChannelFactors() = default;
    virtual ~ChannelFactors() = default;
    void* InterfaceFor(const com::Guid& iid);

private:
    std::unique_ptr<FactorSchedule> schedule_;
};

// What the recorder's channel-factor getter does: a new loaded object into
// out, DBO_E_FAIL when loading failed (the object is handed out all the same,
// without factors).
com::HRESULT MakeChannelFactors(DataEngine* engine, std::int32_t rid, std::int32_t logicalChannel,
                                std::int32_t timeId, com::IDispatch** out);

}  // namespace tessor
