/*
 * Saves and loads an SCE account as a version followed by its fields in one fixed order, leaving
 * out the password.
 */
#include "app/model/clsSourceSCE.h"

#include "app/model/RecordIO.h"

using namespace RecordIO;

void clsSourceSCE::AppendToFile(int Filenum) const {
    PutDouble(Filenum, CurrentVersion);
    PutText(Filenum, ID);
    PutText(Filenum, Username);
    PutFlag(Filenum, IsRefreshable);
}

void clsSourceSCE::ReadFromFile(int Filenum) {
    double v = GetVersion(Filenum, CurrentVersion, "an SCE source");
    ID = GetText(Filenum);
    Username = GetText(Filenum);
    // Records before 38229 end at Username, so IsRefreshable keeps its present value.
    if (v >= 38229) IsRefreshable = GetFlag(Filenum);
}
