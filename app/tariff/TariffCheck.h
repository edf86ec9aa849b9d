#pragma once
// Whether a tariff can be stored: one that would bill nothing right is refused
// with the reason. No window.
#include <string>

class CRate;

namespace tariffcheck {

// Why a tariff cannot be stored; "" when it can. Seasons must follow each
// other through the year, each period needs an energy and a demand block, and
// the basic texts and the name must be filled.
std::string TariffProblem(const CRate& rate);

}  // namespace tariffcheck
