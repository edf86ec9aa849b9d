/*
 * Saves and loads a recorder channel as a version followed by fields in a fixed order, with the
 * version deciding which fields a record holds.
 */
#include "app/model/clsSourceZentra.h"

#include "app/model/RecordIO.h"

using namespace RecordIO;

void clsSourceZentra::AppendToFile(int Filenum) const {
    PutDouble(Filenum, CurrentVersion);
    PutText(Filenum, RecorderID);
    PutLong(Filenum, Channel);
    PutText(Filenum, Username);
    PutFlag(Filenum, IsRefreshable);
    PutLong(Filenum, LogicalChannel);
    PutLong(Filenum, Uom);
}

void clsSourceZentra::ReadFromFile(int Filenum) {
    double v = GetVersion(Filenum, CurrentVersion, "a Zentra source");
    // These versions carry one more number ahead of RecorderID; it is read and dropped so that the
    // later fields line up.
    if (v >= 38309 && v < 38328) GetLong(Filenum);
    RecorderID = GetText(Filenum);
    Channel = GetLong(Filenum);
    Username = GetText(Filenum);
    IsRefreshable = GetFlag(Filenum);
    // Older records name the channel by its position alone.
    LogicalChannel = -1;
    Uom = -1;
    if (v >= 46371) {
        LogicalChannel = GetLong(Filenum);
        Uom = GetLong(Filenum);
    }
}
