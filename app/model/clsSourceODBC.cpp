/*
 * Stores an ODBC source as version, channel, user name and refresh flag, and reads them back in
 * that same order whatever the version.
 */
#include "app/model/clsSourceODBC.h"

#include "app/model/RecordIO.h"

using namespace RecordIO;

void clsSourceODBC::AppendToFile(int Filenum) const {
    PutDouble(Filenum, CurrentVersion);
    PutLong(Filenum, ChannelID);
    PutText(Filenum, Username);
    PutFlag(Filenum, IsRefreshable);
}

void clsSourceODBC::ReadFromFile(int Filenum) {
    GetVersion(Filenum, CurrentVersion, "an ODBC source");
    ChannelID = GetLong(Filenum);
    Username = GetText(Filenum);
    IsRefreshable = GetFlag(Filenum);
}
