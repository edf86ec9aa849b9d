/*
 * Saves and restores a meter's record; the fields carry no tags, so both methods must keep the
 * same order.
 */
#include "app/model/clsSourceMeterSmart.h"

#include "app/model/RecordIO.h"

using namespace RecordIO;

void clsSourceMeterSmart::AppendToFile(int Filenum) const {
    PutDouble(Filenum, CurrentVersion);
    PutText(Filenum, ID);
    PutText(Filenum, Username);
    PutFlag(Filenum, IsRefreshable);
}

void clsSourceMeterSmart::ReadFromFile(int Filenum) {
    double v = GetVersion(Filenum, CurrentVersion, "a MeterSmart source");
    ID = GetText(Filenum);
    Username = GetText(Filenum);
    // Records before 38226 lack this flag; it stays unchanged.
    if (v >= 38226) IsRefreshable = GetFlag(Filenum);
}
