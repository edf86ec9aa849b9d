/*
 * Writes and reads the source's record as a version followed by fields in a fixed order, which
 * both methods must share.
 */
#include "app/model/clsSourceEnergy1st.h"

#include "app/model/RecordIO.h"

using namespace RecordIO;

void clsSourceEnergy1st::AppendToFile(int Filenum) const {
    PutDouble(Filenum, CurrentVersion);
    PutLong(Filenum, ID);
    PutLong(Filenum, NodeType);
    PutText(Filenum, Username);
    PutFlag(Filenum, IsRefreshable);
}

void clsSourceEnergy1st::ReadFromFile(int Filenum) {
    double v = GetVersion(Filenum, CurrentVersion, "an Energy1st source");
    ID = GetLong(Filenum);
    NodeType = GetLong(Filenum);
    Username = GetText(Filenum);
    // Older records end before this flag, which then keeps its current value.
    if (v >= 38226) IsRefreshable = GetFlag(Filenum);
}
