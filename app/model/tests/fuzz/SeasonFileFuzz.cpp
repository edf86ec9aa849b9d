// libFuzzer target for the season file reader. The first byte picks the
// region ("0" en_US, "1" de_DE), the rest is the file. Besides crashes and
// undefined behaviour it checks that standard seasons keep month-and-day
// limits in 1980, that no season of a set with a 29 February start still ends
// at the end of February, and that a list written and read back again is the
// same list.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include "app/model/modSeason.h"
#include "platform/oleaut/Locale.h"
#include "platform/oleaut/OleDate.h"
#include "platform/testing/FuzzScratch.h"

namespace {

void Check(bool ok) {
    if (!ok) std::abort();
}

bool IsLeapDay(double d) { return oledate::Month(d) == 2 && oledate::Day(d) == 29; }

const std::string& FuzzDir() {
    static const std::string dir = [] {
        const std::filesystem::path d = fuzzscratch::Path("season_fuzz");
        std::filesystem::create_directories(d);
        return d.string();
    }();
    return dir;
}

void RemoveFuzzDir() {
    std::error_code ignored;
    std::filesystem::remove_all(FuzzDir(), ignored);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 1) return 0;
    Locale::SetCurrent(data[0] % 2 ? "de_DE" : "en_US");
    const std::string& dir = FuzzDir();
    // Registered after the name exists, so it runs before the name goes.
    static const bool cleanup = (std::atexit(RemoveFuzzDir), true);
    (void)cleanup;
    std::string path = dir + "/seasons.txt";
    {
        std::ofstream out(path, std::ios::binary | std::ios::trunc);
        out.write(reinterpret_cast<const char*>(data + 1), static_cast<std::streamsize>(size - 1));
    }
    CollectionRef read = modSeason::ReadSeasonFile(path);
    bool leapStart[4] = {};
    for (const auto& entry : *read) {
        const auto s = entry.value.As<clsSeason>();
        Check(s && s->Year() == 0);
        if (!s->IsStandard()) continue;
        Check(oledate::Year(s->StartDate()) == 1980 && oledate::Year(s->EndDate()) == 1980);
        if (IsLeapDay(s->StartDate())) leapStart[s->SeasonType()] = true;
    }
    for (const auto& entry : *read) {
        const auto s = entry.value.As<clsSeason>();
        if (s->IsStandard() && leapStart[s->SeasonType()]) Check(!IsLeapDay(s->EndDate()));
    }

    std::string again = dir + "/again.txt";
    std::filesystem::remove(again);
    if (!modSeason::WriteSeasonFile(*read, again)) return 0;
    CollectionRef back = modSeason::ReadSeasonFile(again);
    Check(back->Count() == read->Count());
    for (long i = 1; i <= read->Count(); ++i) {
        const auto a = read->Item(i).As<clsSeason>();
        const auto b = back->Item(i).As<clsSeason>();
        Check(a->SeasonType() == b->SeasonType() && a->Visible() == b->Visible());
        if (a->IsStandard()) Check(a->StartDate() == b->StartDate() && a->EndDate() == b->EndDate());
        for (int day = 0; day < 2; ++day)
            for (int hour = 0; hour < 24; ++hour) Check(a->TOUPeriod(hour, day) == b->TOUPeriod(hour, day));
    }
    return 0;
}
