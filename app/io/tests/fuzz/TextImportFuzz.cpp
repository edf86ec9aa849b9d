// libFuzzer target of the text import; the first byte picks the layout,
// the time-stamp method, the separators, the quote handling and event data.
#include "app/io/TextImport.h"
#include "app/io/tests/fuzz/FuzzSupport.h"
#include "app/model/clsLoadshape.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size == 0) return 0;
    const uint8_t pick = data[0];
    const std::string path = fuzzsupport::InputFile(data + 1, size - 1, ".csv");
    textimport::Options o;
    o.orientation = pick & 1;
    o.timeStampMethod = (pick >> 1) & 1;
    o.delimiters = (pick & 4) ? ";\t" : ",";
    o.matchQuotes = o.filterQuotes = (pick & 8) != 0;
    o.multipleHorizontal = (pick & 16) != 0;
    o.eventData = o.orientation == 0 && (pick & 16) != 0;  // ON and OFF read as 1 and 0
    o.missingData = (pick & 32) != 0;
    o.sampleRate = 900;
    o.startTime = 40179;
    o.rowContents[1] = (pick & 64) ? 1 : 0;  // a title row
    if (o.orientation == 0) {
        o.columnContents[1] = (pick & 128) ? textimport::content::DateTime : textimport::content::Date;
        o.columnContents[2] = (pick & 128) ? 0 : textimport::content::Time;
    } else {
        o.columnContents[1] = textimport::content::Day;
        o.columnContents[2] = 1;
    }
    textimport::ProfileMatch match(0, 0, {}, nullptr);
    textimport::Reader reader(o, match, textimport::NewProfileKeys(o, 8));
    textimport::FileResult r = reader.ReadText(path, nullptr);
    fuzzsupport::Check(r.opened);
    fuzzsupport::Check(r.skipped <= r.rows);
    for (const auto& p : match.Created()) fuzzsupport::Check(p->NumPoints() <= iocommon::MaxSamples + 100000);
    return 0;
}
