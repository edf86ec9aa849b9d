#include "app/model/clsSourceGooglePowerMeter.h"

#include "app/model/RecordIO.h"

using namespace RecordIO;

void clsSourceGooglePowerMeter::AppendToFile(int Filenum) const {
    PutDouble(Filenum, CurrentVersion);
    // The key is a secret and stays in memory: the record keeps its place empty.
    PutText(Filenum, std::string());
    PutFlag(Filenum, IsRefreshable);
}

void clsSourceGooglePowerMeter::ReadFromFile(int Filenum) {
    GetVersion(Filenum, CurrentVersion, "a Google PowerMeter source");
    Key = GetText(Filenum);
    IsRefreshable = GetFlag(Filenum);
}
