#pragma once
// The average profile of a result day's chosen reference days: accumulation,
// outlier exclusion after averaging and the shaping by calculation type.
#include "dataobjects/calc/DayAlignment.h"
#include "dataobjects/calc/ReferenceDays.h"

namespace tessor {

// One input day of a line as the alignment reads it.
struct ProfileSourceDay {
    DaySide side;
    int length = 0;
    int format = 1;
    int kind = 0;
    double time = 0, shift = 0;
    bool accumulate = false;
};

// The average arrays of the stage's healthy lines set to the initial value
// and status with no contributions.
bool StartAverages(ProfileCalcDay& day, int stage, double initial, const StatusCell& initialStatus,
                   const ProfileMessageSink& message);
bool CopyOriginDay(ProfileCalcDay& day, int line, const ProfileSourceDay& source, double initial,
                   const StatusCell& initialStatus, const ProfileMessageSink& message);
// Raises the line's progressive-outlier seed to the largest value of one seed
// day resampled to the profile's interval length.
bool SeedProgressive(ProfileCalcDay& day, int line, const ProfileSourceDay& source, const ProfileMessageSink& message);
// Adds an included day into the line's average and keeps its own copy.
bool AccumulateReferenceDay(ProfileCalcDay& day, int line, double date, const ProfileSourceDay& source,
                            double initial, const StatusCell& initialStatus, const ProfileMessageSink& message);
// Divides, removes outliers, rebuilds the lists and shapes the average of
// every healthy line of the stage; false fails the stage.
bool FinishProfileDay(ProfileCalcDay& day, int stage, double initial, const StatusCell& initialStatus,
                      const ProfileMessageSink& message);

// One stage over every result day: validation, origin copies, the walk, the
// choice, accumulation of each input day into the result days that include
// it (found through a date index), and the finish. False fails the stage.
bool RunProfileStage(std::vector<ProfileCalcDay>& days, const ProfileInputView& input, int stage, double initial,
                     const StatusCell& initialStatus, const ProfileMessageSink& message);

}  // namespace tessor
