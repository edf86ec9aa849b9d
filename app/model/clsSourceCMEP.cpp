#include "app/model/clsSourceCMEP.h"

#include "app/core/modTimeZone.h"
#include "app/model/RecordIO.h"
#include "platform/oleaut/RuntimeError.h"

using namespace RecordIO;

void clsSourceCMEP::AppendToFile(int Filenum) const {
    if (!TimeZone) throw RuntimeError(vberr::ObjectVarNotSet, "The CMEP source has no time zone.");
    PutDouble(Filenum, CurrentVersion);
    PutFlag(Filenum, IsRefreshable);
    PutText(Filenum, MovePath);
    PutFlag(Filenum, ObserveDST);
    PutLong(Filenum, PostProcessOption);
    PutText(Filenum, TimeZone->DisplayName);
    PutLong(Filenum, TimeZoneMode);
}

namespace {
// The record holds the zone's display name; zones are keyed by standard name,
// so a display name is looked up among all zones when the key does not match.
clsTimeZoneRef zoneByName(const std::string& name) {
    clsTimeZoneRef zone = modTimeZone::LoadTimeZone(name);
    if (!zone->StandardName.empty() || name.empty()) return zone;
    CollectionRef names = modTimeZone::GetTimeZoneNames();
    for (const auto& entry : *names) {
        clsTimeZoneRef candidate = modTimeZone::LoadTimeZone(entry.value.ToString());
        if (candidate->DisplayName == name) return candidate;
    }
    return zone;
}
}  // namespace

void clsSourceCMEP::ReadFromFile(int Filenum) {
    GetVersion(Filenum, CurrentVersion, "a CMEP source");
    IsRefreshable = GetFlag(Filenum);
    MovePath = GetText(Filenum);
    ObserveDST = GetFlag(Filenum);
    PostProcessOption = GetLong(Filenum);
    TimeZone = zoneByName(GetText(Filenum));
    TimeZoneMode = GetLong(Filenum);
}
