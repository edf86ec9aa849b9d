// libFuzzer target of the CMEP reader; the first byte picks the time-zone mode.
#include "app/core/modTimeZone.h"
#include "app/io/CmepReader.h"
#include "app/io/tests/fuzz/FuzzSupport.h"
#include "app/model/clsLoadshape.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size == 0) return 0;
    const std::string path = fuzzsupport::InputFile(data + 1, size - 1, ".cmep");
    // Loaded after InputFile has run, because that call installs the services time zones need.
    static const clsTimeZoneRef zone = modTimeZone::LoadTimeZone("Pacific Standard Time");
    cmep::Options o;
    // The mode and the daylight saving bit come from the same byte: 5 gives mode 2 with daylight
    // saving on.
    o.timeZoneMode = data[0] % 3;
    o.zone = zone;
    o.observeDST = data[0] & 4;
    cmep::Importer imp(o);
    imp.ReadFile(path, nullptr);
    for (const auto& p : imp.Profiles()) {
        fuzzsupport::Check(p->NumPoints() <= iocommon::MaxSamples);
        // A profile without points is exempt from having a rate.
        fuzzsupport::Check(p->NumPoints() == 0 || p->SampleRate() > 0);
    }
    return 0;
}
