// libFuzzer target of the Lodestar reader.
#include "app/io/LodestarReader.h"
#include "app/io/tests/fuzz/FuzzSupport.h"
#include "app/model/clsLoadshape.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string path = fuzzsupport::InputFile(data, size, ".lod");
    ProfileSet got;
    lodestar::FileResult r = lodestar::ReadFile(path, got, nullptr);
    // The set starts empty, so the reported channels must equal the profiles added. Even
    // unreadable content has to count as an opened file.
    fuzzsupport::Check(r.opened && r.channels == got.Count());
    for (const auto& p : got) fuzzsupport::Check(p->SampleRate() > 0);
    return 0;
}
