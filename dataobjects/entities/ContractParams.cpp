// The contract-parameter classes' departures: a parameter is found by its
// contract, its parameter id and a date it is in force at.
#include "dataobjects/entities/ContractParams.gen.h"

#include "dataobjects/core/Query.h"
#include "dataobjects/core/Session.h"
#include "dataobjects/entities/RowStatements.h"

namespace tessor {

bool ContractParam::SetParamDateKey(std::int32_t contract, const Variant& param, const Variant& date) {
    SetUid(contract);
    keyDate_ = VariantToDate(date, -1.0);
    keyParam_ = VariantToLong(param, -1);
    SetLoaded(false);
    return contract != -1 && keyParam_ != -1 && keyDate_ != -1.0;
}

HRESULT ContractParams::get_ItemByParamDate(const Variant& param, const Variant& date, IContractParam** out) {
    const std::int32_t contract = ParentKey();
    return ItemByWholeKey<ContractParam>(*this, out,
                                         [&](ContractParam& p) { return p.SetParamDateKey(contract, param, date); });
}

}  // namespace tessor
