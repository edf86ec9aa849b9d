/*
 * Looks up source classes in one fixed table and creates descriptors from it. Create,
 * IsProfileSourceClass and IsNestedSourceClass all go through find(), so a class becomes known to
 * records by gaining a row. WriteWithName puts the name before the record, which lets a reader
 * choose the class before it reads the fields.
 */
#include "app/model/SourceDescriptor.h"

#include <array>

#include "app/model/RecordIO.h"
#include "app/model/clsSourceCMEP.h"
#include "app/model/clsSourceEnergy1st.h"
#include "app/model/clsSourceGooglePowerMeter.h"
#include "app/model/clsSourceHTTP.h"
#include "app/model/clsSourceMeterSmart.h"
#include "app/model/clsSourceODBC.h"
#include "app/model/clsSourcePGE.h"
#include "app/model/clsSourceSCE.h"
#include "app/model/clsSourceSDGE.h"
#include "app/model/clsSourceZentra.h"
#include "platform/oleaut/RuntimeError.h"

namespace SourceDescriptors {
namespace {

struct Entry {
    const char* name;
    bool nested;  // may follow an HTTP source
    SourceDescriptorRef (*make)();
};

template <class T>
SourceDescriptorRef make() {
    return std::make_shared<T>();
}

// Each name has to equal what the class's ClassName() returns, because that text is what
// WriteWithName stores and Create later looks up. The array size is part of the type and must grow
// with a new row.
const std::array<Entry, 10> kClasses = {{
    {"clsSourceCMEP", false, make<clsSourceCMEP>},
    {"clsSourceEnergy1st", true, make<clsSourceEnergy1st>},
    {"clsSourceZentra", true, make<clsSourceZentra>},
    {"clsSourceGooglePowerMeter", false, make<clsSourceGooglePowerMeter>},
    {"clsSourceHTTP", false, make<clsSourceHTTP>},
    {"clsSourceMeterSmart", true, make<clsSourceMeterSmart>},
    {"clsSourceODBC", false, make<clsSourceODBC>},
    {"clsSourcePGE", true, make<clsSourcePGE>},
    {"clsSourceSCE", true, make<clsSourceSCE>},
    {"clsSourceSDGE", true, make<clsSourceSDGE>},
}};

const Entry* find(const std::string& name) {
    for (const Entry& e : kClasses)
        if (name == e.name) return &e;
    return nullptr;
}

}  // namespace

SourceDescriptorRef Create(const std::string& className) {
    const Entry* e = find(className);
    return e ? e->make() : nullptr;
}

bool IsProfileSourceClass(const std::string& className) { return find(className) != nullptr; }

bool IsNestedSourceClass(const std::string& className) {
    const Entry* e = find(className);
    return e && e->nested;
}

void WriteWithName(int Filenum, const SourceDescriptor* source) {
    if (!source) {
        // "Nothing" matches no row, so Create answers null for it, and no descriptor fields
        // follow.
        RecordIO::PutText(Filenum, "Nothing");
        return;
    }
    RecordIO::PutText(Filenum, source->ClassName());
    source->AppendToFile(Filenum);
}

}  // namespace SourceDescriptors
