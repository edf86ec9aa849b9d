#pragma once
// Tolerance and range tests, clamps, series building, aggregation,
// interpolation, normalisation and number texts.
//
// One-dimensional series are std::vector<double> read as 1-based: element i
// of the series is v[i - 1]. Two-dimensional tables are Array2D (modArray.h).
#include <cstdint>
#include <string>
#include <vector>

#include "app/model/modArray.h"
#include "platform/oleaut/Variant.h"

namespace modNumeric {

bool ApproxEqual(double A, double B, double Tolerance);
bool BetweenDouble(double Value, double Low, double High, bool Inclusive);
bool BetweenSingle(float Value, float Low, float High, bool Inclusive);
bool BetweenLong(int32_t Value, int32_t Low, int32_t High, bool Inclusive);
// Compares numerically (numbers, dates, texts that read as numbers); error 13 otherwise.
bool BetweenValue(const Variant& Value, const Variant& Low, const Variant& High, bool Inclusive);

// The lower test comes first: with Min > Max a value at or below Min gives Min.
double ClampDouble(double Value, double Min, double Max);
float ClampSingle(float Value, float Min, float Max);
int16_t ClampInteger(int16_t Value, int16_t Min, int16_t Max);
int32_t ClampLong(int32_t Value, int32_t Min, int32_t Max);
// The chosen argument, unchanged with its own kind.
Variant ClampValue(const Variant& Value, const Variant& Min, const Variant& Max);

// Moves StartValue..EndValue inside MinValue..MaxValue, keeping its length when it fits.
void FitRange(double& StartValue, double& EndValue, double MinValue, double MaxValue);

float MaxSingle(float A, float B);
float MinSingle(float A, float B);
int16_t MaxInteger(int16_t A, int16_t B);
int16_t MinInteger(int16_t A, int16_t B);
int32_t MaxLong(int32_t A, int32_t B);
int32_t MinLong(int32_t A, int32_t B);
void SwapLong(int32_t& A, int32_t& B);

// Series 1..Count; error 9 for a Count below 1.
std::vector<double> RepeatValue(double Value, int32_t Count);
// A running sum from Start, not Start plus a multiple of Step.
std::vector<double> LinearSequence(double Start, double Step, int32_t Count);
// Values(First)..Values(Last) as 1..Last-First+1; error 9 outside the bounds.
std::vector<double> SubArray(const std::vector<double>& Values, int32_t First, int32_t Last);

// Methods of AggregateArray.
enum AggregateMethod : int32_t { agNone = 0, agMinimum = 1, agMaximum = 2, agAverage = 3, agSum = 4 };
// Every run of Factor consecutive samples becomes one; a trailing partial run is dropped.
std::vector<double> AggregateArray(const std::vector<double>& Values, int32_t Factor, int32_t Method);
// Dimension 1 aggregates each column (along the first index), 2 each row. The
// aggregated dimension is taken to start at 1; the other keeps its bounds.
Array2D<double> AggregateArray(const Array2D<double>& Values, int32_t Factor, int32_t Method,
                               int32_t Dimension);
// (N-1) x Factor + 1 samples, straight lines between neighbours; a missing
// neighbour makes the samples between missing.
std::vector<double> InterpolateArray(const std::vector<double>& Values, int32_t Factor);
// Each value divided by the divisor (the largest present value when none is given).
std::vector<double> NormalizeArray(const std::vector<double>& Values);
std::vector<double> NormalizeArray(const std::vector<double>& Values, double Divisor);

// "1st", "2nd", "12th", "22nd" ...; the tri-states are -1 yes, 0 no, -2 regional.
std::string OrdinalText(double Value, int32_t NumDigits = -1, int32_t IncludeLeadingDigit = -2,
                        int32_t UseParens = -2, int32_t GroupDigits = -2);
// The text read with the user's number rules; "." (and a blank text with
// BlankIsMissing) gives MISSING_VALUE, an unreadable text 0.
double TextToNumber(const std::string& Text, bool BlankIsMissing);

}  // namespace modNumeric
