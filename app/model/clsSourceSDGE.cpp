/*
 * Saves and loads an SDG&E account as a version followed by its fields in one fixed order, leaving
 * out the password.
 */
#include "app/model/clsSourceSDGE.h"

#include "app/model/RecordIO.h"

using namespace RecordIO;

void clsSourceSDGE::AppendToFile(int Filenum) const {
    PutDouble(Filenum, CurrentVersion);
    PutText(Filenum, ID);
    PutText(Filenum, Username);
    PutFlag(Filenum, IsRefreshable);
}

void clsSourceSDGE::ReadFromFile(int Filenum) {
    double v = GetVersion(Filenum, CurrentVersion, "an SDG&E source");
    ID = GetText(Filenum);
    Username = GetText(Filenum);
    // Records before 38229 end at Username, so IsRefreshable keeps its present value.
    if (v >= 38229) IsRefreshable = GetFlag(Filenum);
}
