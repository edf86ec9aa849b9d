#pragma once
// Profile (baseline) definitions as the engine reads them: the parameter set
// of one profile type row and one override row. A row is given as a column
// reader so the same code serves a table and a test.
#include <cstdint>
#include <functional>

#include "dataobjects/core/EngineValues.h"
#include "platform/oleaut/Variant.h"

namespace tessor {

enum ProfileDayType : std::int32_t {
    PC_DT_HOLIDAY = 1,
    PC_DT_CURTAIL = 2,
    PC_DT_SUNDAY = 0x10000,
    PC_DT_MONDAY = 0x20000,
    PC_DT_TUESDAY = 0x40000,
    PC_DT_WEDNESDAY = 0x80000,
    PC_DT_THURSDAY = 0x100000,
    PC_DT_FRIDAY = 0x200000,
    PC_DT_SATURDAY = 0x400000,
    PC_DT_MASK_WEEKDAY = 0x3E0000,
    PC_DT_MASK_WEEKEND = 0x410000,
    PC_DT_MASK_EVERYDAY = 0x7F0000,
};

enum ProfileDayInstruction : std::int32_t {
    PC_DI_DEFAULT = -1,
    PC_DI_DONT_LOOKTHROUGH = 0,
    PC_DI_LOOKTHROUGH_DONT_INCLUDE = 1,
    PC_DI_LOOKTHROUGH_MAYBE_INCLUDE = 2,
    PC_DI_LOOKTHROUGH_FORCE_INCLUDE = 3,
};

enum ProfileCalcType : std::int32_t {
    PC_CT_AVG_SHAPE = 0,
    PC_CT_AVG_AVERAGE_T = 1,
    PC_CT_AVG_PEAK_T = 2,
    PC_CT_AVG_SHAPE_ADJ_EVENT = 3,
    PC_CT_AVG_SHAPE_ADJ_NOTIFY = 4,
    PC_CT_AVG_SHAPE_EVENT_DAY = 5,
    PC_CT_AVG_SHAPE_ADJ_DIFF_EVENT = 6,
    PC_CT_AVG_SHAPE_ADJ_DIFF_NOTIFY = 7,
};

enum ProfileOutlierType : std::int32_t {
    PC_OT_EXCLUDE_NONE = 0,
    PC_OT_EXCLUDE_BY_WHOLE_DAY = 1,
    PC_OT_EXCLUDE_BY_TOU = 2,
    PC_OT_PROGRESSIVE_AVG_TOU = 3,
};

enum ProfileTouMode : std::int32_t { PC_TM_PARAM_FIXED = 0, PC_TM_FIXED = 1 };

// The current row's value of a column by name; Empty when the row set has no
// such column.
using ProfileRowReader = std::function<Variant(const char* column)>;

struct ProfileTypeParameters {
    std::int32_t numinclude = 0, numselect = 0, maxlook = 0;
    std::int32_t seltype = 0, selmethod = 0, selorder = 0;
    std::int32_t dtinsel = PC_DT_MASK_EVERYDAY, dtexsel = 0;
    std::int32_t dtinmaxlook = PC_DT_MASK_EVERYDAY, dtexmaxlook = 0;
    std::int32_t exdayisc = 0, exintvisc = 0, calctype = 0, ilensec = 0;
    std::int32_t outtype = 0, toumode = 0;
    NullableLong outiter, outsec;
    NullableDouble outmin{0, true}, outmax{0, true};
    // Fractions of a day.
    NullableDouble fixedtoustart{0, true}, fixedtouend{0, true};
    NullableLong numskip, adjustsec;
    NullableLong firmoffset, firmsec, adjustoffset, outseed;
    NullableDouble adjustmin{0, true}, adjustmax{0, true};
};

// The columns later versions add (adjustoffset, adjustmin, adjustmax,
// outseed) are read only from the version the record schema gives each; below
// it they stay null.
ProfileTypeParameters ReadProfileTypeParameters(const ProfileRowReader& column, std::int32_t version);

struct ProfileOverrideRow {
    std::int32_t dtinover = PC_DT_MASK_EVERYDAY;
    std::int32_t dtexover = 0;
    NullableLong numinclude, numselect, maxlook, dtinsel, dtexsel, dtinmaxlook, dtexmaxlook;
    NullableLong outtype, seltype, selmethod, selorder, calctype, outiter, outsec, numskip, outseed;
    NullableLong faillevel, firmoffset, firmsec;
    NullableDouble outmin{0, true}, outmax{0, true};
};

// Columns newer than the database's schema version stay null.
ProfileOverrideRow ReadProfileOverrideRow(const ProfileRowReader& column, int schemaVersion);

}  // namespace tessor
