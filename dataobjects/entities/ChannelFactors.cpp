/*
 * Loads the factors of one recorder channel and applies them to interval values that a caller
 * passes in, directly or through late-bound dispatch. MakeChannelFactors creates the object and
 * runs Load, which reads the values of each attribute, parses their text, converts the local time
 * to GMT and collects the results in a FactorSchedule. AdjustIntervals hands that schedule to the
 * free function that does the work, so Load has to succeed first for there to be factors to apply.
 */
#include "dataobjects/entities/ChannelFactors.h"

#include <strings.h>

#include "dataobjects/core/DataEngine.h"
#include "dataobjects/core/DstTable.h"
#include "dataobjects/core/Records.h"
#include "dataobjects/entities/Attributes.gen.h"

namespace tessor {

namespace {

constexpr com::DISPID kDispAdjustIntervals = 1;
constexpr std::int32_t kLogErrorClass = 4096;

}  // namespace

// One pointer serves all three ids, because IChannelFactors derives from IDispatch and so from
// IUnknown; any other id yields null.
void* ChannelFactors::InterfaceFor(const com::Guid& iid) {
    if (iid == com::IUnknown::kIid || iid == com::IDispatch::kIid || iid == IChannelFactors::kIid)
        return static_cast<IChannelFactors*>(this);
    return nullptr;
}

com::HRESULT ChannelFactors::GetIDsOfNames(const std::string& name, com::DISPID* id) {
    if (!id) return com::E_POINTER;
    // Names match without regard to case, so "adjustintervals" finds the method too; for an
    // unknown name *id is left unwritten.
    if (strcasecmp(name.c_str(), "AdjustIntervals") != 0) return com::DISP_E_UNKNOWNNAME;
    *id = kDispAdjustIntervals;
    return com::S_OK;
}

com::HRESULT ChannelFactors::Invoke(com::DISPID id, const com::Guid&, std::uint32_t, std::uint16_t flags,
                                    const com::DispParams& params, Variant*) {
    // The member is checked before the argument count, so a wrong id or a property access is
    // reported as not found whatever the arguments.
    if (id != kDispAdjustIntervals || !(flags & com::DISPATCH_METHOD)) return com::DISP_E_MEMBERNOTFOUND;
    if (params.Count() != 5) return com::DISP_E_BADPARAMCOUNT;
    // The values come by reference, as the caller's array.
    Variant values = params.Arg(4);
    return AdjustIntervals(params.Arg(0), params.Arg(1), params.Arg(2), params.Arg(3), &values);
}

com::HRESULT ChannelFactors::AdjustIntervals(const Variant& nvals, const Variant& startGmt, const Variant& ilensec,
                                             const Variant& factornum, Variant* pvals) {
    // The qualifier is needed: inside the class the bare name finds the member, which takes no
    // schedule. Without a successful Load the pointer passed is null.
    const com::HRESULT hr = tessor::AdjustIntervals(schedule_.get(), nvals, startGmt, ilensec, factornum, pvals);
    return engine ? SetLastResult(*this, hr) : hr;
}

bool ChannelFactors::Load(std::int32_t rid, std::int32_t logicalChannel, std::int32_t timeId, std::int32_t rules) {
    // The old schedule goes first and the new one is built aside, so a load that fails at any step
    // leaves none rather than a stale or half-filled one.
    schedule_.reset();
    if (!engine || !session) return false;
    auto schedule = std::make_unique<FactorSchedule>();
    engine->GenerateDaylightSavings();
    DaylightSavingsRecord dst(session->GetConnection(0));
    if (!dst.Open(0)) return false;
    EngineLog& log = engine->Log();

    EntityAttributes* attributes = nullptr;
    if (com::Failed(CreateChild<EntityAttributes>(engine, &attributes, nullptr))) {
        ReleaseSlot(attributes);
        return false;
    }
    attributes->SetSelection(Variant("Channel Factor"), Variant(rid), Variant(logicalChannel), Variant());
    com::Ptr<IIterator> it;
    bool ok = attributes->get_NewIterator(it.Put()) == com::S_OK && it && it->Begin(1) == com::S_OK;
    std::int32_t eof = 0;
    for (; ok && it->get_EOF(&eof) == com::S_OK && !eof; it->MoveNext()) {
        com::IDispatch* d = nullptr;
        if (it->get_Item(&d) != com::S_OK) {
            ok = false;
            break;
        }
        com::Ptr<IEntityAttribute> a = com::Ptr<com::IDispatch>::Attach(d).As<IEntityAttribute>();
        Variant attr, group, count;
        a->get_AttrID(&attr);
        a->get_GroupNum(&group);
        a->get_Count(&count);
        const std::int32_t number = attr.ToInt32(), groupNum = group.ToInt32();
        // One attribute can hold several factors under the same number; the first that fails to
        // parse or convert clears ok and ends both loops.
        for (std::int32_t i = 0; ok && i < count.ToInt32(); ++i) {
            Variant v;
            if (a->get_Value(i, &v) != com::S_OK || v.IsNull()) continue;  // an empty slot holds no factor
            const std::string text = v.ToString();
            double factor = 0, gmt = 0;
            TK_TIMESTAMP_STRUCT local{};
            if (!ParseChannelFactor(text, &factor, &local)) {
                log.LogMessage(kLogErrorClass, "Invalid channel factor value '%s' (eid=%d, groupnum=%d, attrid=%d)",
                               text.c_str(), rid, groupNum, number);
                ok = false;
            } else if (!DstTableLocalToGmt(local, &gmt, -1, dst, timeId, rules)) {
                log.LogMessage(kLogErrorClass,
                               "Cannot convert channel factor timestamp from local to GMT (channel factor='%s', "
                               "eid=%d, groupnum=%d, attrid=%d, timeid=%d)",
                               text.c_str(), rid, groupNum, number, timeId);
                ok = false;
            } else {
                schedule->Add(number, gmt, factor);
            }
        }
    }
    if (it) it->End();
    ReleaseSlot(attributes);
    if (ok) schedule_ = std::move(schedule);
    return ok;
}

com::HRESULT MakeChannelFactors(DataEngine* engine, std::int32_t rid, std::int32_t logicalChannel,
                                std::int32_t timeId, com::IDispatch** out) {
    if (!out) return com::E_POINTER;
    *out = nullptr;
    ChannelFactors* factors = nullptr;
    com::HRESULT hr = CreateChild<ChannelFactors>(engine, &factors, out);
    // A failed Load changes the result to DBO_E_FAIL but does not clear out, which CreateChild was
    // given to fill.
    if (com::Succeeded(hr) && !factors->Load(rid, logicalChannel, timeId)) hr = DBO_E_FAIL;
    ReleaseSlot(factors);
    if (engine) engine->StoreLastResult(hr);
    return hr;
}

}  // namespace tessor
