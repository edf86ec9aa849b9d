#pragma once
// The time converter (coclass TimeConverter): GMT and the local time of a
// time-change id by the old schema's DAYLIGHTSAVINGS table (one row per id
// and year), and the current time. It does not use the engine's time-zone
// cache: the two engines answer alike except where the table's dates and
// the cache's periods are read differently (the tests pin where).
//
// Arguments that are empty or do not convert count as null; a null id, time
// or an answer the table cannot give is DBO_E_FAIL. The table is opened on
// first use (after the engine completes its years) and kept open.
#include <cstdint>
#include <memory>

#include "dataobjects/framework/Dbo.h"
#include "platform/com/Com.h"

namespace tessor {

class DaylightSavingsRecord;
class DaylightSavingsZoneRecord;

inline constexpr com::Guid CLSID_TimeConverter{0x3B1F6C21, 0x8E0A, 0x5C4D, {0x9A, 0x31, 0x6E, 0x52, 0x0D, 0x7B, 0xC4, 0x11}};
inline constexpr com::Guid IID_ITimeConverter{0x3B1F6C22, 0x8E0A, 0x5C4D, {0x9A, 0x31, 0x6E, 0x52, 0x0D, 0x7B, 0xC4, 0x11}};

struct ITimeConverter : com::IDispatch {
    static constexpr com::Guid kIid = IID_ITimeConverter;
    // DISPIDs 1.. in this order.
    virtual com::HRESULT get_NowGMT(Variant* out) = 0;
    virtual com::HRESULT get_NowServerLocal(Variant* out) = 0;
    virtual com::HRESULT get_NowTimeID(const Variant& timeId, Variant* out) = 0;
    virtual com::HRESULT get_LocalToGMT(const Variant& local, const Variant& isdst, const Variant& timeId,
                                        Variant* out) = 0;
    // pisdst (optional) receives the daylight state as a long.
    virtual com::HRESULT get_GMTToLocal(const Variant& gmt, const Variant& timeId, Variant* pisdst, Variant* out) = 0;
    virtual com::HRESULT get_DoesDST(const Variant& timeId, const Variant& year, Variant* out) = 0;
    virtual com::HRESULT get_LocalOffset(const Variant& timeId, const Variant& year, Variant* out) = 0;
    virtual com::HRESULT get_TimeZoneName(const Variant& timeId, Variant* out) = 0;

protected:
    ~ITimeConverter() = default;
};

class TimeConverter : public ITimeConverter, public virtual DboLink {
public:
    static com::Module* OwningModule() { return FrameworkModule(); }

    com::HRESULT GetIDsOfNames(const std::string& name, com::DISPID* id) override;
    com::HRESULT Invoke(com::DISPID id, const com::Guid& iid, std::uint32_t lcid, std::uint16_t flags,
                        const com::DispParams& params, Variant* result) override;

    com::HRESULT get_NowGMT(Variant* out) override;
    com::HRESULT get_NowServerLocal(Variant* out) override;
    com::HRESULT get_NowTimeID(const Variant& timeId, Variant* out) override;
    com::HRESULT get_LocalToGMT(const Variant& local, const Variant& isdst, const Variant& timeId,
                                Variant* out) override;
    com::HRESULT get_GMTToLocal(const Variant& gmt, const Variant& timeId, Variant* pisdst, Variant* out) override;
    com::HRESULT get_DoesDST(const Variant& timeId, const Variant& year, Variant* out) override;
    com::HRESULT get_LocalOffset(const Variant& timeId, const Variant& year, Variant* out) override;
    com::HRESULT get_TimeZoneName(const Variant& timeId, Variant* out) override;

protected:
    TimeConverter();
    virtual ~TimeConverter();
    void* InterfaceFor(const com::Guid& iid);

private:
    // The table, opened on first use; null when it cannot be.
    DaylightSavingsRecord* Table();
    // Stands the table on a row of the id (of the year when it is positive).
    bool RowOf(std::int32_t id, std::int32_t year);
    com::HRESULT YearColumn(const Variant& timeId, const Variant& year, bool offset, Variant* out);
    com::HRESULT Answer(com::HRESULT hr);

    std::unique_ptr<DaylightSavingsRecord> table_;
    std::unique_ptr<DaylightSavingsZoneRecord> names_;
};

}  // namespace tessor
