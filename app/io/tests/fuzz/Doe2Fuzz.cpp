// libFuzzer target of the DOE-2 reader; the first byte picks the year (leap or
// not) and whether every column is taken.
#include "app/io/Doe2Reader.h"
#include "app/io/tests/fuzz/FuzzSupport.h"
#include "app/model/clsLoadshape.h"
#include "platform/oleaut/RuntimeError.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size == 0) return 0;
    const std::string path = fuzzsupport::InputFile(data + 1, size - 1, ".out");
    doe2::Options o;
    o.year = (data[0] & 1) ? 2000 : 1999;
    o.allColumns = data[0] & 2;
    o.columns = doe2::ParseLayout(doe2::DefaultLayouts()[data[0] % 3]);
    ProfileSet got;
    try {
        doe2::ReadFile(path, o, got, nullptr);
    } catch (const RuntimeError& e) {
        // a value that is no number, or a line wider than a report
        fuzzsupport::Check(e.Number() == 13 || e.Number() == 5);
    }
    for (const auto& p : got) fuzzsupport::Check(p->NumPoints() == (o.year == 2000 ? 8784 : 8760));
    return 0;
}
