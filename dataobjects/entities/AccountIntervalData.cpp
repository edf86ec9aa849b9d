// An account's interval data: its days through IntervalDays, the sums of its
// recorders' channels by stream or channel type into a caller's arrays, and
// those of its real-time price program with the program's price unit.
#include "dataobjects/entities/Accounts.gen.h"

#include <functional>

#include "dataobjects/entities/EntityLinks.gen.h"
#include "dataobjects/entities/IntervalDataSupport.h"
#include "dataobjects/entities/RealTimePrices.gen.h"
#include "dataobjects/entities/Recorders.gen.h"

namespace tessor {

namespace {

constexpr std::int32_t kPriceCategory = 0;     // RTP_RTPPRICE
constexpr std::int32_t kBaselineCategory = 1;  // RTP_CBL
// The unit of a program that reports none: $/kWh in the toolkit's unit table.
constexpr std::int32_t kDollarsPerKwh = 106;

}  // namespace

HRESULT Account::FetchIntervalDays(double dtstart, double dtend, std::int32_t locale, IIntervalDays** out) {
    if (!out) return com::E_POINTER;
    *out = nullptr;
    if (!Linked()) return DBO_E_NOTSET;
    if (!Loaded()) return SetLastResult(*this, DBO_E_NOTSET);
    return SetLastResult(*this, NewIntervalDays(engine, Uid(), -1, dtstart, dtend, locale, 0, out));
}

HRESULT Account::FetchIntervalDaysObsolete(double* pdtstart, double* pdtend, std::int32_t locale,
                                           IIntervalDays** out) {
    if (!pdtstart || !pdtend) return com::E_POINTER;
    return FetchIntervalDays(*pdtstart, *pdtend, locale, out);
}

// The sums over the recorders that stream for the account with the stream
// type, then over its own recorders for the channel type, each added into the
// caller's arrays by the recorder; the answer is the last recorder's.
HRESULT Account::GetIntervalData(const Variant& v_sdate, const Variant& v_edate, const Variant& v_streamtypeid,
                                 const Variant& v_chantypeid, const Variant& ehmode, const Variant& UOM,
                                 const Variant& pvals, const Variant& piscs) {
    if (!Linked()) return DBO_E_NOTSET;
    com::Ptr<IRecorders> recorders;
    HRESULT last = get_Recorders(recorders.Put());
    if (!recorders) return last;
    auto sum = [&](IRecorder* r) {
        last = r->FetchIntervalDataByChanTypeID(v_sdate, v_edate, v_chantypeid, ehmode, UOM, pvals, piscs, -1);
        return com::S_OK;  // a failing recorder does not stop the walk
    };
    if (!VariantTarget(v_streamtypeid).IsNull()) {
        com::Ptr<IEntityStreams> streams;
        last = get_EntityStreamsByTypeID(v_sdate, v_streamtypeid, streams.Put());
        if (streams) {
            const HRESULT walked = WalkItems<IEntityStream>(streams.Get(), [&](IEntityStream* s) {
                Variant id;
                if (com::Failed(last = s->get_StreamID(&id))) return com::S_OK;
                com::Ptr<IRecorder> r;
                if (com::Failed(last = recorders->get_Item(id, r.Put())) || !r) return com::S_OK;
                return sum(r.Get());
            });
            if (com::Failed(walked)) last = walked;
        }
    }
    if (!VariantTarget(v_chantypeid).IsNull()) {
        const HRESULT walked = WalkItems<IRecorder>(recorders.Get(), [&](IRecorder* r) { return sum(r); });
        if (com::Failed(walked)) last = walked;
    }
    return SetLastResult(*this, last);
}

namespace {

// Calls `each` with the program of every real-time price contract of the
// account; the first failing step ends the walk with its result.
HRESULT EachProgram(DataEngine* engine, std::int32_t aid, const std::function<HRESULT(IRTPProgram*)>& each) {
    RTPContracts* contracts = nullptr;
    if (const HRESULT hr = CreateChild<RTPContracts>(engine, &contracts, nullptr); com::Failed(hr)) {
        ReleaseSlot(contracts);
        return hr;
    }
    com::Ptr<RTPContracts> hold = com::Ptr<RTPContracts>::Attach(contracts);
    contracts->SetAccount(aid);
    return WalkItems<IRTPContract>(contracts, [&](IRTPContract* c) {
        Variant id;
        HRESULT hr = c->get_ProgramID(&id);
        if (com::Failed(hr)) return hr;
        com::Ptr<IRTPPrograms> programs;
        if (com::Failed(hr = c->get_RTPPrograms(programs.Put())) || !programs) return com::Failed(hr) ? hr : DBO_E_FAIL;
        com::Ptr<IRTPProgram> program;
        if (com::Failed(hr = programs->get_Item(id, program.Put())) || !program) return com::Failed(hr) ? hr : DBO_E_FAIL;
        return each(program.Get());
    });
}

}  // namespace

// The interval data of the account's real-time price program: its price
// (category 0) or its customer baseline (1), by the stream and channel types
// the program names; the last contract's program wins.
HRESULT Account::GetRTPData(const Variant& v_category, const Variant& v_sdate, const Variant& v_edate,
                            const Variant& ehmode, const Variant& UOM, const Variant& pvals, const Variant& piscs) {
    if (!Linked()) return DBO_E_NOTSET;
    const std::int32_t category = VariantToLong(v_category, -1);
    if (VariantToDate(v_sdate, -1.0) == -1.0 || VariantToDate(v_edate, -1.0) == -1.0)
        return SetLastResult(*this, DBO_E_FAIL);
    if (!Loaded()) return SetLastResult(*this, DBO_E_NOTSET);
    Variant stream, channel;
    const HRESULT walked = EachProgram(engine, Uid(), [&](IRTPProgram* p) {
        HRESULT hr = com::S_OK;
        if (category == kPriceCategory) {
            if (com::Succeeded(hr = p->get_RTPPriceStreamTypeID(&stream))) hr = p->get_RTPPriceChanTypeID(&channel);
        } else if (category == kBaselineCategory) {
            if (com::Succeeded(hr = p->get_CBLStreamTypeID(&stream))) hr = p->get_CBLChanTypeID(&channel);
        } else {
            return com::S_OK;
        }
        if (com::Succeeded(hr) && stream.IsNull() && channel.IsNull()) hr = DBO_E_FAIL;
        return hr;
    });
    if (com::Failed(walked)) return SetLastResult(*this, walked);
    if ((stream.IsEmpty() && channel.IsEmpty()) || (stream.IsNull() && channel.IsNull()))
        return SetLastResult(*this, DBO_E_NORECORD);
    return GetIntervalData(v_sdate, v_edate, stream, channel, ehmode, UOM, pvals, piscs);
}

// The price unit of the account's real-time price program (the last
// contract's); a program without one reports $/kWh.
HRESULT Account::GetRTP_UOM(Variant* out) {
    if (!out) return com::E_POINTER;
    if (!Linked()) return DBO_E_NOTSET;
    if (!Loaded()) return SetLastResult(*this, DBO_E_NOTSET);
    Variant unit;
    bool found = false;
    const HRESULT walked = EachProgram(engine, Uid(), [&](IRTPProgram* p) {
        const HRESULT hr = p->get_PriceReportedUOM(&unit);
        if (com::Failed(hr)) return hr;
        if (unit.IsNull()) unit = Variant(kDollarsPerKwh);
        found = true;
        return hr;
    });
    if (com::Failed(walked)) return SetLastResult(*this, walked);
    if (!found) return SetLastResult(*this, DBO_E_NORECORD);
    *out = unit;
    return SetLastResult(*this, com::S_OK);
}

}  // namespace tessor
