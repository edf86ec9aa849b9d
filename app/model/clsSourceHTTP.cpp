#include "app/model/clsSourceHTTP.h"

#include "app/model/RecordIO.h"
#include "platform/oleaut/RuntimeError.h"

using namespace RecordIO;

void clsSourceHTTP::Source(SourceDescriptorRef value) {
    // A record names only these classes after an HTTP source; any other would
    // be written but not read back, and the rest of the record misread.
    if (value && !SourceDescriptors::IsNestedSourceClass(value->ClassName()))
        throw RuntimeError(vberr::TypeMismatch, "An HTTP source cannot hold a " + value->ClassName() + ".");
    source_ = std::move(value);
}

void clsSourceHTTP::AppendToFile(int Filenum) const {
    PutDouble(Filenum, CurrentVersion);
    PutText(Filenum, URL);
    PutText(Filenum, Username);
    PutFlag(Filenum, IsRefreshable);
    SourceDescriptors::WriteWithName(Filenum, source_.get());
}

void clsSourceHTTP::ReadFromFile(int Filenum) {
    GetVersion(Filenum, CurrentVersion, "an HTTP source");
    URL = GetText(Filenum);
    Username = GetText(Filenum);
    IsRefreshable = GetFlag(Filenum);
    std::string name = GetText(Filenum);
    source_.reset();
    if (SourceDescriptors::IsNestedSourceClass(name)) {
        SourceDescriptorRef nested = SourceDescriptors::Create(name);
        nested->ReadFromFile(Filenum);
        source_ = std::move(nested);
    }
}
