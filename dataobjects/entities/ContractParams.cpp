// The contract-parameter classes' departures: a parameter is found by its
// contract, its parameter id and a date it is in force at.
#include "dataobjects/entities/ContractParams.gen.h"

#include <cmath>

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

// In force at the date: started strictly before it and not ended by it. The
// columns hold whole days (date columns), so they are compared with date
// literals of their own form: a text comparison on SQLite would otherwise
// take a start on the date's own day ("2006-05-01" against
// "2006-05-01 00:00:00") as before it. A date with a time lies after the
// start of its day and before the end of it.
std::unique_ptr<TableCursorBase> ContractParam::OpenCursor(int mode, bool* found) {
    *found = false;
    if (Uid() == -1 || keyParam_ == -1 || keyDate_ == -1.0) return nullptr;
    std::unique_ptr<ContractParamRecord> table = OpenTableRecord<ContractParamRecord>(*this, mode);
    if (!table) return nullptr;
    const double day = std::trunc(keyDate_);
    const double startBefore = keyDate_ == day ? day : day + 1.0;
    *found = TableFindWhere(*table,
                            FormatCondition("contid = ? and paramid = ? and (datestart is null or datestart < "
                                            "%_T_SDT_ODT) and (dateend is null or dateend > %_T_SDT_ODT)",
                                            startBefore, day)
                                .c_str(),
                            {Uid(), keyParam_}) != 0;
    return std::make_unique<TableCursor<ContractParamRecord>>(std::move(table));
}

HRESULT ContractParams::get_ItemByParamDate(const Variant& param, const Variant& date, IContractParam** out) {
    const std::int32_t contract = ParentKey();
    return ItemByWholeKey<ContractParam>(*this, out,
                                         [&](ContractParam& p) { return p.SetParamDateKey(contract, param, date); });
}

}  // namespace tessor
