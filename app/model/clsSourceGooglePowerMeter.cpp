#include "app/model/clsSourceGooglePowerMeter.h"

#include "app/model/RecordIO.h"

using namespace RecordIO;

void clsSourceGooglePowerMeter::AppendToFile(int Filenum) const {
    PutDouble(Filenum, CurrentVersion);
    PutText(Filenum, Key);
    PutFlag(Filenum, IsRefreshable);
}

void clsSourceGooglePowerMeter::ReadFromFile(int Filenum) {
    GetVersion(Filenum, CurrentVersion, "a Google PowerMeter source");
    Key = GetText(Filenum);
    IsRefreshable = GetFlag(Filenum);
}
