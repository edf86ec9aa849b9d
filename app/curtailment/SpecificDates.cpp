/*
 * Keeps a duplicate-free list of whole days in memory and mirrors it to one settings section. Days
 * pass through std::floor both when stored and when looked up, so two times on the same day count
 * as one entry. Changes go through the in-memory list first and then Store, which writes the whole
 * list again rather than a single item. Reload goes the other way and replaces whatever is in
 * memory.
 */
#include "app/curtailment/SpecificDates.h"

#include <algorithm>
#include <cmath>

#include "app/core/modDate.h"
#include "app/core/modRegistry.h"
#include "platform/oleaut/Collection.h"
#include "platform/oleaut/OleDate.h"
#include "platform/oleaut/Variant.h"

namespace curtailment {

namespace {
const char* const kSection = "CurtailmentSpecificDates";
}  // namespace

SpecificDates& SpecificDates::Shared() {
    static SpecificDates list;
    return list;
}

void SpecificDates::Reload() {
    // Cleared before the section is read, so a missing section leaves an empty list rather than
    // the previous days.
    dates_.clear();
    const CollectionRef items = modRegistry::GetRegSection("", kSection, 8);
    if (!items) return;
    for (const auto& entry : *items) {
        double d = 0;
        // An ISO date, or a date in the user's short form as older versions stored it.
        if (modDate::ReadStoredDate(entry.value.ToString(), d, modDate::BadIsoDate::ReadsOldForm) && !Contains(d))
            dates_.push_back(std::floor(d));
    }
}

bool SpecificDates::Contains(double Date) const {
    // The floor here matches the floor at insertion: 45000.75 finds a stored 45000.
    return std::find(dates_.begin(), dates_.end(), std::floor(Date)) != dates_.end();
}

void SpecificDates::Add(double Date) {
    if (Contains(Date)) return;
    dates_.push_back(std::floor(Date));
    Store();
}

void SpecificDates::Remove(double Date) {
    const auto it = std::find(dates_.begin(), dates_.end(), std::floor(Date));
    if (it == dates_.end()) return;
    dates_.erase(it);
    Store();
}

bool SpecificDates::Toggle(double Date) {
    // Remove and Add each store the list themselves, so nothing is stored here.
    if (Contains(Date)) {
        Remove(Date);
        return false;
    }
    Add(Date);
    return true;
}

void SpecificDates::Clear() {
    dates_.clear();
    Store();
}

void SpecificDates::Set(const std::vector<double>& Dates) {
    dates_.clear();
    for (double d : Dates)
        if (!Contains(d)) dates_.push_back(std::floor(d));
    Store();
}

// An empty list leaves no section.
void SpecificDates::Store() const {
    auto items = std::make_shared<Collection>();
    for (double d : dates_) items->Add(Variant(oledate::IsoDate(d)));
    if (items->Count() == 0)
        modRegistry::DeleteRegKeyTree("", kSection);
    else
        modRegistry::SaveRegSection("", kSection, items);
}

}  // namespace curtailment
