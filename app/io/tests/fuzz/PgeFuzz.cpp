// libFuzzer target of the PG&E SmartMeter reader; the first byte picks the
// import mode, with one open profile to append to.
#include "app/io/PgeReader.h"
#include "app/io/tests/fuzz/FuzzSupport.h"
#include "app/model/clsLoadshape.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size == 0) return 0;
    const std::string path = fuzzsupport::InputFile(data + 1, size - 1, ".csv");
    auto open = std::make_shared<clsLoadshape>();
    open->MeterNumber = "1009876543";
    open->SampleRate(3600);
    open->StartTime(40179);
    pge::Options o;
    o.importMode = data[0] % 3;
    o.open = ProfileSet{open};
    o.chosen = open;
    pge::Importer imp(o);
    pge::FileResult r = imp.ReadFile(path, nullptr);
    fuzzsupport::Check(r.opened);
    fuzzsupport::Check(open->NumPoints() <= iocommon::MaxSamples);
    for (const auto& p : imp.Created()) fuzzsupport::Check(p->NumPoints() <= iocommon::MaxSamples);
    return 0;
}
