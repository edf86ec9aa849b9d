// libFuzzer target for the texts the curtailment folder reads from outside:
// pasted time-of-use period maps and curtailment file lines. The first byte
// picks the region ("0" en_US, "1" de_DE), the rest is the text. Besides
// crashes and undefined behaviour it checks that an accepted map holds only
// codes 0..3, that a refused one leaves the codes alone, and that a line's
// comment keeps every comma after the third field.
#include <array>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

#include "app/core/clsCurtailment.h"
#include "app/core/modCurtailment.h"
#include "app/curtailment/CalendarLists.h"
#include "app/curtailment/TOUSeasons.h"
#include "platform/oleaut/Locale.h"
#include "platform/oleaut/RuntimeError.h"

namespace {
void Check(bool ok) {
    if (!ok) std::abort();
}
}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 1) return 0;
    Locale::SetCurrent(data[0] % 2 ? "de_DE" : "en_US");
    const std::string text(reinterpret_cast<const char*>(data + 1), size - 1);

    std::array<int32_t, 48> codes;
    codes.fill(7);
    if (tou::ParsePeriodMap(text, codes)) {
        for (int32_t c : codes) Check(c >= 0 && c <= 3);
    } else {
        for (int32_t c : codes) Check(c == 7);
    }

    std::vector<std::string> fields(1);
    for (char c : text) {
        if (c == ',') fields.emplace_back();
        else fields.back() += c;
    }
    try {
        if (auto event = modCurtailment::CurtailmentFromFields(fields)) {
            size_t commas = 0;
            for (char c : event->Comment) commas += c == ',';
            Check(commas == (fields.size() > 3 ? fields.size() - 4 : 0));
            Check(event->StartTime() >= 0 && event->StartTime() < 1);
            Check(event->EndTime() >= 0 && event->EndTime() < 1);
        }
    } catch (const RuntimeError&) {
    }
    return 0;
}
