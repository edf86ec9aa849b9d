#include "app/core/modCurtailment.h"

#include <limits>
#include <vector>

#include "app/core/AppCalendar.h"
#include "app/core/modFile.h"
#include "app/core/modFormatting.h"

namespace modCurtailment {

namespace {

// Matches no value: every date and time is written, 0 included.
const double kNoMissingValue = std::numeric_limits<double>::quiet_NaN();

const clsCurtailment* AsCurtailment(const Variant& v) {
    return v.IsObject() ? dynamic_cast<const clsCurtailment*>(v.RawObject().get()) : nullptr;
}

std::string Trimmed(const std::string& s) {
    const auto first = s.find_first_not_of(' ');
    if (first == std::string::npos) return {};
    return s.substr(first, s.find_last_not_of(' ') - first + 1);
}

std::vector<std::string> SplitAtCommas(const std::string& line) {
    std::vector<std::string> fields;
    size_t start = 0;
    for (;;) {
        size_t comma = line.find(',', start);
        fields.push_back(line.substr(start, comma == std::string::npos ? std::string::npos : comma - start));
        if (comma == std::string::npos) return fields;
        start = comma + 1;
    }
}

// A date or time in a named format; no value stands for "missing".
std::string Text(double value, int namedFormat) {
    return modFormatting::FormatDateTimeText(Variant::Date(value), namedFormat, kNoMissingValue, "");
}

}  // namespace

bool IsCurtailmentDay(double Date, const Collection* Curtailments) {
    if (!Curtailments) return false;
    for (const auto& entry : *Curtailments) {
        const clsCurtailment* c = AsCurtailment(entry.value);
        if (c && c->CurtailmentDate() == Date) return true;
    }
    return false;
}

CollectionRef ReadCurtailmentFile(std::string& Path) {
    if (!modFile::FileExistsChecked(Path))
        calendarfiles::LocateMissingFile("curtailment", "Open Curtailment File", Path);
    auto events = std::make_shared<Collection>();
    if (!modFile::FileExistsChecked(Path)) return events;

    const int fn = modFile::OpenFileByMode(Path, 1, 1, 0);
    if (fn <= 0) {
        calendarfiles::LoadFinished("curtailment", Path, {}, false);
        return events;
    }
    std::vector<long> badLines;
    long lineNo = 0;
    while (!modFile::IsEOF(fn)) {
        std::string line = modFile::ReadToDelimiter(fn, "\r\n");
        ++lineNo;
        std::vector<std::string> fields = SplitAtCommas(line);
        if (fields.size() < 3) continue;
        try {
            auto event = std::make_shared<clsCurtailment>();
            event->CurtailmentDate(CDate(Variant(Trimmed(fields[0]))));
            event->StartTime(CDate(Variant(Trimmed(fields[1]))));
            event->EndTime(CDate(Variant(Trimmed(fields[2]))));
            if (fields.size() > 3) event->Comment = Trimmed(fields[3]);
            events->Add(Variant(event));
        } catch (const RuntimeError&) {
            badLines.push_back(lineNo);
        }
    }
    modFile::CloseFile(fn);
    calendarfiles::LoadFinished("curtailment", Path, badLines);
    if (events->Count() > 0) appCalendar().CurtailmentFile = Path;
    return events;
}

bool WriteCurtailmentFile(const Collection& Curtailments, const std::string& Path) {
    if (!calendarfiles::MayReplace("curtailment", Path)) return false;
    const bool written = modFile::ReplaceFileAtomically(Path, [&](int fn) {
        for (const auto& entry : Curtailments) {
            const clsCurtailment* c = AsCurtailment(entry.value);
            if (!c) continue;
            // Every field is written, midnight and day 0 included, so each line reads back.
            std::string line = Text(c->CurtailmentDate(), 2) + "," + Text(c->StartTime(), 4) + "," +
                               Text(c->EndTime(), 4) + "," + Trimmed(c->Comment);
            if (!modFile::PutText(fn, line, "\r\n")) return false;
        }
        return true;
    });
    if (written) calendarfiles::Written(Path);
    return written;
}

}  // namespace modCurtailment
