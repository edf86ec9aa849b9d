/*
 * Writes the full current record, and reads older, shorter ones by stopping where their version's
 * fields end.
 */
#include "app/model/clsSourcePGE.h"

#include "app/model/RecordIO.h"

using namespace RecordIO;

void clsSourcePGE::AppendToFile(int Filenum) const {
    PutDouble(Filenum, CurrentVersion);
    PutText(Filenum, ID);
    PutText(Filenum, Username);
    PutFlag(Filenum, IsRefreshable);
    PutFlag(Filenum, IsDLP);
    PutFlag(Filenum, IsGridLevel);
}

void clsSourcePGE::ReadFromFile(int Filenum) {
    double v = GetVersion(Filenum, CurrentVersion, "a PG&E source");
    ID = GetText(Filenum);
    Username = GetText(Filenum);
    if (v < 38229) return;
    IsRefreshable = GetFlag(Filenum);
    // A version 39000 record has the refresh flag but not these two, which stay unchanged.
    if (v < 39846) return;
    IsDLP = GetFlag(Filenum);
    IsGridLevel = GetFlag(Filenum);
}
