// libFuzzer target of the native document reader: any bytes give profiles or a
// reported failure, never a crash; what was read writes and reads back alike.
#include "app/io/GtlFile.h"
#include "app/io/tests/fuzz/FuzzSupport.h"
#include "app/model/clsLoadshape.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string path = fuzzsupport::InputFile(data, size, ".gtl");
    (void)gtlfile::IsDocument(path);  // any bytes: an answer, never a crash
    ProfileSet got;
    gtlfile::ReadResult r = gtlfile::Read(path, got, nullptr);
    if (r != gtlfile::ReadResult::Read || got.Empty()) return 0;
    const std::string again = path + ".again";
    gtlfile::Write(again, got, nullptr);
    // What this program writes is always known by its header.
    fuzzsupport::Check(gtlfile::IsDocument(again));
    ProfileSet back;
    fuzzsupport::Check(gtlfile::Read(again, back, nullptr) == gtlfile::ReadResult::Read);
    fuzzsupport::Check(back.Count() == got.Count());
    for (long i = 1; i <= got.Count(); ++i)
        fuzzsupport::Check(back.Item(i)->NumPoints() == got.Item(i)->NumPoints());
    return 0;
}
