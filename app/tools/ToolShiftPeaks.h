#pragma once
// The shift-peaks tool's computation: the schedule set (ten schedules of 24
// hourly demand shifts), its file and clipboard text, the schedule of a date,
// the shift applied to a profile, the day profiles and the statistics.
#include <array>
#include <cstdint>
#include <string>

#include "platform/oleaut/Collection.h"

class clsLoadshape;

namespace toolshiftpeaks {

using Hours = std::array<double, 24>;              // hours 1..24 at 0..23
using Schedules = std::array<Hours, 10>;           // schedules 0..9 (day-type codes)
using DayTypeHours = std::array<Hours, 11>;        // day types 0..10

struct ScheduleSet {
    Schedules Schedule{};
    int32_t DayType = 0;  // the schedule in use
    double StartDate = 0, EndDate = 0;
};

// The holiday rule of both the shift and the statistics.
struct Calendar {
    int32_t HolidayDayType = 10;
    int32_t HolidayFlag = 0;
    const Collection* UserHolidays = nullptr;
    int32_t AverageDayMethod = 0;
    bool IncludeCurtailments = false;
    const Collection* Curtailments = nullptr;
};
// The program's calendar state and settings.
Calendar CurrentCalendar();

// Schedule type of a schedule: 0 everyday, 1 day type (8, 9), 2 day of week (1..7).
int32_t ScheduleType(int32_t DayType);
// The schedule (0..9) a date takes under the schedule type of DayType.
int32_t ScheduleOfDate(double Date, int32_t DayType, const Calendar& Cal);

// ---- the schedule file: start and end date (ISO), the type, then a line of
// 24 comma-separated values per schedule ("." decimals), CR LF each.
// Error 50000 for a file that does not read as one; others as the file gives.
ScheduleSet ReadScheduleFile(const std::string& Path);
// Replaces the file through a temporary file; false when it could not be written.
bool WriteScheduleFile(const std::string& Path, const ScheduleSet& Set);
// The default file in the per-user data folder.
std::string DefaultScheduleFile();

// ---- the clipboard text of one schedule: 24 tab-separated numbers.
std::string ScheduleText(const Hours& Schedule);
// False (nothing changed) unless the text holds exactly 24 numbers.
bool ParseScheduleText(const std::string& Text, Hours& Schedule);

// ---- the shift: every present, active sample of the dates StartDate..EndDate
// raised by the shift of its hour and schedule (demand units).
void ShiftProfile(clsLoadshape& Loadshape, const ScheduleSet& Set, const Calendar& Cal);

// ---- the day profiles over the date range, hourly, by day type 0..10.
struct DayProfiles {
    DayTypeHours Average{}, Minimum{}, Maximum{}, Price{};
    bool HavePrice = false;
};
DayProfiles CalculateDayProfiles(clsLoadshape& Loadshape, clsLoadshape* PriceProfile, double StartDate,
                                 double EndDate, const Calendar& Cal);
// True when the profile's rate gives 24 hourly values a day.
bool RateDividesHour(int32_t SampleRate);
// Hours over the unit's demand sample rate; 1 without one.
double HourlyConsumptionFactor(const clsLoadshape& Loadshape);

// ---- the nine statistics rows: average day, all days, overall; normal, shifted, difference.
struct Statistics {
    std::array<double, 9> Peak{}, Consumption{}, LoadFactor{};
};
Statistics CalculateStatistics(const DayProfiles& Profiles, const Schedules& Schedule, int32_t DayType,
                               double ConsumptionFactor);
// The up-down step of an hour: a tenth of the average, else of the maximum,
// else of the shift, else 0.1 (a missing value falls through).
double StepOfHour(double Average, double Maximum, double Shift);

}  // namespace toolshiftpeaks
