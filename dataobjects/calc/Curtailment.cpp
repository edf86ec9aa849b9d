/*
 * Translates one row of an event or contract select into baseline settings. Both entry points
 * share the same helpers, which look a parameter up from the most specific level to the program's,
 * and differ in whether event columns take part. A setting whose columns hold no value mostly
 * keeps what the caller put there, so the record must be filled with the client's settings first;
 * the day set list is the exception and is rebuilt each time.
 */
#include "dataobjects/calc/Curtailment.h"

#include <cmath>
#include <string>

namespace tessor {

namespace {

bool HasValue(const Variant& v) { return !v.IsEmpty() && !v.IsNull(); }

// Throws when the value is not a 32-bit whole number.
std::int32_t StrictInt(const Variant& v) { return v.ChangeType(vtLong).ToInt32(); }

// The forgiving form of StrictInt, for values whose absence or bad content should just leave a
// setting alone.
bool TryInt(const Variant& v, std::int32_t& out) {
    try {
        out = StrictInt(v);
        return true;
    } catch (...) {
        return false;
    }
}

// The program's calculation id is a last resort, read only when no level has an EnergyPTID. Either
// value throws when it is not a whole number.
void ProfileTypeFrom(const ProfileRowReader& row, CurtailmentSettings& s, bool includeEvent) {
    Variant v;
    if (FindCurtailParam(row, "EnergyPTID", v, includeEvent)) {
        s.profile_type_id = StrictInt(v);
    } else if (Variant calc = row("BaselineCalcEnergyID"); HasValue(calc)) {
        s.profile_type_id = StrictInt(calc);
    }
}

void HolidaysFrom(const ProfileRowReader& row, CurtailmentSettings& s, bool includeEvent) {
    Variant v;
    std::int32_t id = 0;
    // The lookup stops at the first level with a value, so an unreadable event id is not replaced
    // by the contract's. Source and id are set together or not at all.
    if (FindCurtailParam(row, "BaselineHOLDEFID", v, includeEvent) && TryInt(v, id)) {
        s.holiday_source = DBO_HOLSRC_HOLDEFID;
        s.holiday_definition_id = id;
    }
}

// An absent set still takes a place as -1, which keeps the positions in line with the columns
// asked for.
void DaySetsFrom(const ProfileRowReader& row, CurtailmentSettings& s, std::initializer_list<const char*> columns) {
    s.day_set_ids.clear();
    for (const char* column : columns) {
        Variant v = row(column);
        s.day_set_ids.push_back(HasValue(v) ? StrictInt(v) : -1);
    }
}

void TimeFrom(Variant v, NullableDouble& out, bool end) {
    VariantToNullableDate(v, out);
    if (!out.null) out.value = end ? TimeOfDayEnd(out.value) : TimeOfDayStart(out.value);
}

}  // namespace

// Adding the half second before the floor makes 1.0 come out as 0. A time just short of midnight
// comes out slightly below 0 rather than near 1.
double TimeOfDayStart(double v) { return v - std::floor(v + HALF_SECOND); }
// Subtracting it instead makes both 0 and 1.0 come out as 1.0, so a window ending at midnight does
// not collapse; 0.75 stays 0.75 in either function.
double TimeOfDayEnd(double v) { return v - std::floor(v - HALF_SECOND); }

bool FindCurtailParam(const ProfileRowReader& row, const char* name, Variant& out, bool includeEvent) {
    for (const char* prefix : {"Event", "Contract", "Program"}) {
        // Contract rows skip the event level, whose columns their select does not have.
        if (!includeEvent && std::string(prefix) == "Event") continue;
        std::string column = std::string(prefix) + name;
        if (column.size() > 255) column.resize(255);
        out = row(column.c_str());
        if (HasValue(out)) return true;
    }
    return false;
}

void ApplyCurtailEventRow(const ProfileRowReader& row, CurtailmentSettings& s, const CurtailGmtToLocal& toLocal) {
    ProfileTypeFrom(row, s, true);

    std::int32_t zone = 0;
    Variant notification = row("NotificationTime");
    // The message time is taken only if it is a date, its recorder has a zone and the conversion
    // succeeds; otherwise notification_time stays as it came in.
    if (notification.Type() == vtDate && TryInt(row("TimeID"), zone) && toLocal) {
        double local = 0;
        if (toLocal(notification.ToDate(), &local, zone)) s.notification_time = {local, false};
    }

    Variant start = row("EventTimeStart");
    if (HasValue(start)) TimeFrom(start, s.tou_start, false);
    if (Variant end = row("EventTimeEnd"); HasValue(end)) TimeFrom(end, s.tou_end, true);

    if (Variant date = row("EventDate"); date.Type() == vtDate) {
        // The event's start as a full date: day 45000 with start 0.5 gives 45000.5. A notification
        // at 45000.6 is pulled back to that, one at 45000.3 stays, and with none the start itself
        // is used.
        double t = date.ToDate();
        if (start.Type() == vtDate) t += start.ToDate() - std::floor(start.ToDate());
        // A message after the event's start does not move the baseline's adjustment.
        if (s.notification_time.null || s.notification_time.value > t) s.notification_time = {t, false};
    }

    if (Variant v = row("AdjustOffset"); HasValue(v)) VariantToNullableLong(v, s.adjust_offset);
    if (Variant v = row("FirmOffset"); HasValue(v)) VariantToNullableLong(v, s.firm_offset);
    DaySetsFrom(row, s, {"EventEnergyPDSID", "ContractEnergyPDSID", "ProgramEnergyPDSID"});
    if (Variant v = row("contractid"); HasValue(v)) s.curtail_contract_id = StrictInt(v);
    HolidaysFrom(row, s, true);
}

void ApplyCurtailContractRow(const ProfileRowReader& row, CurtailmentSettings& s) {
    ProfileTypeFrom(row, s, false);
    Variant v;
    // The contract's hours win over the program's, start and end looked up separately, so one may
    // come from each level.
    if (FindCurtailParam(row, "AvailTimeStart", v, false)) TimeFrom(v, s.tou_start, false);
    if (FindCurtailParam(row, "AvailTimeEnd", v, false)) TimeFrom(v, s.tou_end, true);
    DaySetsFrom(row, s, {"ContractEnergyPDSID", "ProgramEnergyPDSID"});
    HolidaysFrom(row, s, false);
}

}  // namespace tessor
