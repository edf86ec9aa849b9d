// libFuzzer targets of the utilities' daily-file readers, the layout chosen at
// build time. What is read is stored into profiles, which must stay within
// the file's day.
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "app/download/DailyFiles.h"
#include "app/model/clsLoadshape.h"
#include "platform/oleaut/OleDate.h"

namespace {
void check(bool ok) {
    if (!ok) std::abort();
}
}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    std::string_view text(reinterpret_cast<const char*>(data), size);
    const double day = oledate::DateSerial(2005, 1, 11);
#if defined(FUZZ_DLP)
    dailyfiles::Read<dailyfiles::DlpLine> r = dailyfiles::ReadDLP(text);
    check((r.status == dailyfiles::Status::Ok) == r.detail.empty());
    // A day without data is a file of its header alone, never a page.
    if (r.status == dailyfiles::Status::Ok && r.lines.empty()) {
        std::string_view first = text.substr(0, text.find('\n'));
        if (!first.empty() && first.back() == '\r') first.remove_suffix(1);
        check(dailyfiles::IsDlpHeader(first));
    }
    clsLoadshape p;
    p.SampleRate(1800);
    p.MeasurementType(1);
    p.StartTime(day + oledate::TimeSerial(0, 30, 0));
    for (const dailyfiles::DlpLine& line : r.lines) dailyfiles::StoreDay(p, day, line.values);
    check(p.NumPoints() == (r.lines.empty() ? 0 : dailyfiles::HalfHours));
#elif defined(FUZZ_DLF)
    dailyfiles::Read<dailyfiles::DlfLine> r = dailyfiles::ReadDLF(text);
    check((r.status == dailyfiles::Status::Ok) == r.detail.empty());
    clsLoadshape p;
    p.SampleRate(3600);
    p.MeasurementType(1);
    p.StartTime(day);
    for (const dailyfiles::DlfLine& line : r.lines) {
        check(line.values.size() >= 1);
        if (dailyfiles::HourBelongsTo(line.hour, day)) dailyfiles::StoreHour(p, line.hour, line.values[0]);
    }
    check(p.NumPoints() <= 27);
#endif
    return 0;
}
