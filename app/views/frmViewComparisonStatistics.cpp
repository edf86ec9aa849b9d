/*
 * Picks how a series is normalised; Size matters for method 3 only, and an unknown method returns
 * the values unchanged.
 */
#include "app/views/frmViewComparisonStatistics.h"

#include "app/model/modNumeric.h"

namespace comparisonview {

std::vector<double> NormalizeSeries(const std::vector<double>& Values, int32_t Method, double Size) {
    switch (Method) {
    case 1:
    case 2: return modNumeric::NormalizeArray(Values);
    case 3: return modNumeric::NormalizeArray(Values, Size);
    default: return Values;
    }
}

}  // namespace comparisonview
