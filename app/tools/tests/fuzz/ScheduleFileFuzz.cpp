// libFuzzer target for the shift-peaks schedule file reader. The input is
// written to a file and read; a file that reads is written back and read
// again, which must give the same schedule set. Failures must be numbered
// errors, never a crash.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <fstream>
#include <string>
#include "app/tools/ToolShiftPeaks.h"
#include "platform/oleaut/RuntimeError.h"
#include "platform/testing/FuzzScratch.h"

namespace {
std::string path(const char* name) { return fuzzscratch::Path(name); }
}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string in = path("schedule-in-"), out = path("schedule-out-");
    {
        std::ofstream f(in, std::ios::binary | std::ios::trunc);
        f.write(reinterpret_cast<const char*>(data), static_cast<std::streamsize>(size));
    }
    try {
        const toolshiftpeaks::ScheduleSet s = toolshiftpeaks::ReadScheduleFile(in);
        if (!toolshiftpeaks::WriteScheduleFile(out, s)) return 0;
        const toolshiftpeaks::ScheduleSet back = toolshiftpeaks::ReadScheduleFile(out);
        for (size_t d = 0; d < 10; ++d)
            for (size_t h = 0; h < 24; ++h) {
                const double a = s.Schedule[d][h], b = back.Schedule[d][h];
                if (a != b && !(a != a && b != b)) std::abort();
            }
        if (back.DayType != s.DayType || back.StartDate != s.StartDate || back.EndDate != s.EndDate) std::abort();
    } catch (const RuntimeError&) {
    }
    return 0;
}
