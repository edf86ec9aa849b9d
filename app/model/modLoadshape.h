#pragma once
// The catalogue of profile properties (LoadshapeProperty ids: one bit each),
// their names, kinds, defaults and how they are read and written; the display
// label of a profile and the key read back from it; copying a profile; finding
// one by identity; the standard sample rates.
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "platform/oleaut/Collection.h"

class clsLoadshape;

namespace modLoadshape {

enum LoadshapeProperty : int32_t {
    lpTitle1 = 1,
    lpTitle2 = 2,
    lpTitle3 = 4,
    lpTitle4 = 8,
    lpStartTime = 16,
    lpSampleRate = 32,
    lpTimeStamp = 64,
    lpUnits = 128,
    lpTimeZone = 256,
    lpObserveDST = 512,
    lpPeakDemand = 1024,
    lpPeakTime = 2048,
    lpAverageDemand = 4096,
    lpLoadFactor = 8192,
    lpTotalUsage = 16384,
    lpAccountNumber = -32768,  // bits 15 to 31 set
    lpMeterNumber = 65536,
    lpCustomer = 131072,
    lpServiceAddress = 262144,
    lpServiceCity = 524288,
    lpServiceState = 1048576,
    lpServiceZipcode = 2097152,
    lpRateClass = 4194304,
    lpStratum = 8388608,
    lpWeight = 16777216,
    lpReadDate = 33554432,
    lpBillingDate = 67108864,
    lpBuildingType = 134217728,
    lpSize = 268435456,
    lpSizeUnit = 536870912,
    lpVintage = 1073741824,
    lpWeather = -2147483647 - 1,
};

// Value kinds: variant type codes, plus 8192 when the values are picked from a list.
constexpr int32_t kindPickList = 8192;

// Ids in bit order; without IncludeComputed the 22 descriptive ones.
CollectionRef GetPropertyIDs(bool IncludeComputed);
// "Peak Demand" / "Peak Demands"; the four titles from the settings; "" for an unknown id.
std::string PropertyName(int32_t id, bool Plural);
int32_t PropertyValueKind(int32_t id);
// The neutral value of the property; empty for an unknown id.
Variant PropertyDefaultValue(int32_t id);
// The property of a profile as lists and labels show it: texts (numbers and
// dates formatted), the unit object (id 128) or the zone object (id 256).
Variant GetPropertyValue(const clsLoadshape& Loadshape, int32_t id);
// Writes a descriptive property; values that do not convert and ids that
// cannot be written are ignored.
void SetPropertyValue(clsLoadshape& Loadshape, int32_t id, const Variant& value);
// The value the profiles share; on a difference "Multiple <plural>" for text
// properties (units included), else the default value. Error 5 for no profiles.
Variant CommonPropertyValue(int32_t id, const Collection& Loadshapes);
// The text form of a property value: a unit shows its Name, a zone its display name.
std::string PropertyText(const Variant& value);

// The visible properties joined by the delimiter, after "<Key>: " when asked.
std::string ProfileLabel(const clsLoadshape& Loadshape, bool IncludeKey);
// The key a label starts with (before ": ", else before CR LF); else the trimmed label.
std::string KeyFromLabel(const std::string& Label);

// A new profile with the source's values and descriptions and the title
// "Copy of <Title1>" (or the answer to the prompt); null when the prompt is
// answered with nothing.
std::shared_ptr<clsLoadshape> CopyProfile(const clsLoadshape& Loadshape, bool Prompt, bool CopySource);
// The last profile of the collection with that identity; null when none has it.
std::shared_ptr<clsLoadshape> FindProfileByGUID(const Collection& Loadshapes, const std::string& GUID);
// The largest sample rate; 0 for no profiles.
int32_t MaxSampleRate(const Collection& Loadshapes);

// The 30 rates (seconds) that divide an hour evenly, ascending.
CollectionRef GetStandardSampleRates();
// "15 minutes", "1 hour", "7200 seconds" ...
std::string SampleRateName(int32_t Seconds);
// Checks a proposed rate and start time with the user; false when the rate is
// not standard or the user rejects an unusual start.
bool ValidateSampleRate(double StartTime, int32_t SampleRate);

}  // namespace modLoadshape

namespace modLoadshapeControls {

struct ListEntry {
    std::string text;
    bool hasItemData = false;
    int32_t itemData = 0;
};

// The singular names of the descriptive properties, item data the id.
std::vector<ListEntry> PropertyListEntries();
// The values offered for a property (empty: no list, callers use a text box).
std::vector<ListEntry> PropertyValueEntries(int32_t id);

// Fill a list or combo control (anything with Clear, AddItem, NewIndex and setItemData).
template <class ListControl>
void FillList(ListControl& control, const std::vector<ListEntry>& entries) {
    control.Clear();
    for (const auto& e : entries) {
        control.AddItem(e.text);
        if (e.hasItemData) control.setItemData(control.NewIndex(), e.itemData);
    }
}
template <class ListControl>
void FillPropertyList(ListControl& control) {
    FillList(control, PropertyListEntries());
}
template <class ListControl>
void FillPropertyValueList(ListControl& control, int32_t id) {
    FillList(control, PropertyValueEntries(id));
}

}  // namespace modLoadshapeControls
