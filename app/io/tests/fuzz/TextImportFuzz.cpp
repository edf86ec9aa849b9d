// libFuzzer target of the text import; the first byte picks the layout,
// the time-stamp method, the separators, the quote handling and event data.
// The same fields are read once more as a worksheet, plain numbers as number
// cells (a day or a time stamp then comes as a day number).
#include "app/io/TextImport.h"
#include "app/io/tests/fuzz/FuzzSupport.h"
#include "app/model/clsLoadshape.h"
#include "platform/xlsx/Workbook.h"

namespace {

xlsx::Sheet asSheet(const uint8_t* data, size_t size, const std::string& separators) {
    xlsx::Sheet s;
    constexpr int MaxRows = 2000, MaxCols = 64;
    int row = 0, col = 0;
    std::string field;
    auto put = [&] {
        if (row < MaxRows && col < MaxCols && !field.empty()) {
            double v;
            if (iocommon::ParseFixedNumber(field, v)) s.at(row, col) = {xlsx::Kind::Number, v, ""};
            else s.at(row, col) = {xlsx::Kind::Text, 0, field};
        }
        field.clear();
    };
    for (size_t i = 0; i < size; ++i) {
        const char c = static_cast<char>(data[i]);
        if (c == '\n') {
            put();
            ++row;
            col = 0;
        } else if (c == '\r') {
        } else if (separators.find(c) != std::string::npos) {
            put();
            ++col;
        } else {
            field += c;
        }
    }
    put();
    return s;
}

}  // namespace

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
    {
        textimport::ProfileMatch match(0, 0, {}, nullptr);
        textimport::Reader reader(o, match, textimport::NewProfileKeys(o, 8));
        textimport::FileResult r = reader.ReadText(path, nullptr);
        fuzzsupport::Check(r.opened);
        fuzzsupport::Check(r.skipped + r.repeated <= r.rows);
        for (const auto& p : match.Created()) fuzzsupport::Check(p->NumPoints() <= iocommon::MaxSamples + 100000);
    }
    const xlsx::Sheet sheet = asSheet(data + 1, size - 1, o.delimiters);
    textimport::ProfileMatch match(0, 0, {}, nullptr);
    textimport::Reader reader(o, match, textimport::NewProfileKeys(o, 8));
    textimport::FileResult r = reader.ReadSheet(sheet, nullptr);
    fuzzsupport::Check(r.skipped + r.repeated <= r.rows);
    for (const auto& p : match.Created()) fuzzsupport::Check(p->NumPoints() <= iocommon::MaxSamples + 100000);
    return 0;
}
