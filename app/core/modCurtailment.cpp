/*
 * Tests days against a list of curtailment events and moves such lists to and from their text
 * file. Reading goes through ReadLines, which calls CurtailmentFromFields for each line by way of
 * a small callback. Writing first checks the comments, then asks whether the file may be replaced,
 * and only then writes. Collection items that are no curtailments are passed over throughout.
 */
#include "app/core/modCurtailment.h"

#include <vector>

#include "app/core/AppCalendar.h"
#include "app/core/modCalendarFile.h"
#include "app/core/modFile.h"
#include "platform/oleaut/OleDate.h"
#include "platform/oleaut/Strings.h"

namespace modCurtailment {

namespace {

const clsCurtailment* AsCurtailment(const Variant& v) {
    // Gives null for plain values and for objects of another class. The pointer is borrowed from
    // the Variant and must not outlive the collection's item.
    return v.IsObject() ? dynamic_cast<const clsCurtailment*>(v.RawObject().get()) : nullptr;
}

}  // namespace

bool IsCurtailmentDay(double Date, const Collection* Curtailments) {
    if (!Curtailments) return false;
    for (const auto& entry : *Curtailments) {
        const clsCurtailment* c = AsCurtailment(entry.value);
        // An exact comparison of doubles, so a Date with a time of day, such as 38537.5, does not
        // match an event on day 38537.
        if (c && c->CurtailmentDate() == Date) return true;
    }
    return false;
}

std::shared_ptr<clsCurtailment> CurtailmentFromFields(const std::vector<std::string>& Fields) {
    // Too few fields give null, whereas a date or time that does not read raises an error from
    // CDate; the caller treats the two differently.
    if (Fields.size() < 3) return nullptr;
    auto event = std::make_shared<clsCurtailment>();
    event->CurtailmentDate(CDate(Variant(vbstr::Trim(Fields[0]))));
    event->StartTime(CDate(Variant(vbstr::Trim(Fields[1]))));
    event->EndTime(CDate(Variant(vbstr::Trim(Fields[2]))));
    // The line was cut at every comma; the comment gets its own back.
    std::string comment;
    // Fields "heat" and " day 2" become "heat, day 2" again. With just three fields the loop does
    // not run and the comment is empty.
    for (size_t i = 3; i < Fields.size(); ++i) {
        if (i > 3) comment += ',';
        comment += Fields[i];
    }
    event->Comment = vbstr::Trim(comment);
    return event;
}

CollectionRef ReadCurtailmentFile(std::string& Path) {
    auto events = std::make_shared<Collection>();
    const auto readEvent = [&](const std::vector<std::string>& fields) {
        if (auto event = CurtailmentFromFields(fields)) events->Add(Variant(event));
        // True even when no event came back, so a short line is skipped without being reported. A
        // date that does not read raises its error past this return, and ReadLines notes the line.
        return true;
    };
    modCalendarFile::ReadLines(Path, "curtailment", "Open Curtailment File", readEvent);
    // Path is taken after the reading, since the user may have chosen another file. A file without
    // events leaves the program's setting as it was.
    if (events->Count() > 0) appCalendar().CurtailmentFile = Path;
    return events;
}

bool WriteCurtailmentFile(const Collection& Curtailments, const std::string& Path) {
    std::vector<modCalendarFile::FieldText> comments;
    // The comments are trimmed just as they are when written, so the check sees the text that
    // reaches the file. The true marks the last field, whose commas are joined again on reading.
    for (const auto& entry : Curtailments)
        if (const clsCurtailment* c = AsCurtailment(entry.value))
            comments.push_back({"comment of the curtailment on " + oledate::IsoDate(c->CurtailmentDate()),
                                vbstr::Trim(c->Comment), true});
    if (!modCalendarFile::TextsFit("curtailment", comments)) return false;
    if (!calendarfiles::MayReplace("curtailment", Path)) return false;
    const bool written = modFile::ReplaceFileAtomically(Path, [&](int fn) {
        for (const auto& entry : Curtailments) {
            const clsCurtailment* c = AsCurtailment(entry.value);
            if (!c) continue;
            // Every field is written, midnight and day 0 included, so each line reads back.
            std::string line = oledate::IsoDate(c->CurtailmentDate()) + "," + oledate::IsoTime(c->StartTime()) + "," +
                               oledate::IsoTime(c->EndTime()) + "," + vbstr::Trim(c->Comment);
            if (!modFile::PutText(fn, line, "\r\n")) return false;
        }
        return true;
    });
    if (written) calendarfiles::Written(Path);
    return written;
}

}  // namespace modCurtailment
