// libFuzzer target of the stored saved-setup line: any line loads or
// says which field failed, never a crash; what loaded writes and loads back
// alike, and a new name leaves the other fields as they were.
#include <cmath>
#include <string>

#include "app/io/TextImport.h"
#include "app/io/TextSpec.h"
#include "app/io/tests/fuzz/FuzzSupport.h"

namespace {

bool same(double a, double b) { return a == b || (std::isnan(a) && std::isnan(b)); }

// Entries past the end of a content list are 0.
bool same(std::vector<int32_t> a, std::vector<int32_t> b) {
    while (!a.empty() && a.back() == 0) a.pop_back();
    while (!b.empty() && b.back() == 0) b.pop_back();
    return a == b;
}

bool same(const textspec::Spec& a, const textspec::Spec& b) {
    return a.name == b.name && a.fileTypeSetting == b.fileTypeSetting && a.delimiters == b.delimiters &&
           a.matchQuotes == b.matchQuotes && a.filterQuotes == b.filterQuotes && a.worksheetType == b.worksheetType &&
           a.worksheetNumber == b.worksheetNumber && a.worksheetName == b.worksheetName &&
           a.dataOrientation == b.dataOrientation && a.multipleHorizontal == b.multipleHorizontal &&
           a.newProfileColumn == b.newProfileColumn && a.eventData == b.eventData && a.onString == b.onString &&
           a.offString == b.offString && same(a.onValue, b.onValue) && same(a.offValue, b.offValue) &&
           a.timeStampMethod == b.timeStampMethod && same(a.startTime, b.startTime) && a.sampleRate == b.sampleRate &&
           a.measurementType == b.measurementType && a.timeZone == b.timeZone && a.observeDST == b.observeDST &&
           a.missingData == b.missingData && a.missingDataValue == b.missingDataValue && a.dateFormat == b.dateFormat &&
           a.timeFormat == b.timeFormat && a.dateTimeFormat == b.dateTimeFormat && same(a.rowContents, b.rowContents) &&
           same(a.columnContents, b.columnContents);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    fuzzsupport::InputFile(nullptr, 0, ".spec");  // the services the time zones need
    const std::string line(reinterpret_cast<const char*>(data), size);
    const std::vector<std::string> fields = textspec::Split(line);

    // A new name keeps every other field.
    const std::string renamed = textspec::WithName(line, "a, 'b'");
    const std::vector<std::string> after = textspec::Split(renamed);
    fuzzsupport::Check(!after.empty() && after[0] == "a, 'b'");
    if (!fields.empty()) {
        fuzzsupport::Check(after.size() == fields.size());
        for (size_t i = 1; i < fields.size(); ++i) fuzzsupport::Check(after[i] == fields[i]);
    }

    textspec::Spec spec;
    std::string error;
    const bool whole = textspec::Load(line, spec, error);
    fuzzsupport::Check(whole == error.empty());
    fuzzsupport::Check(spec.rowContents.size() <= textspec::MaxRowContents);
    fuzzsupport::Check(spec.columnContents.size() <= textspec::MaxColumnContents);
    textimport::Options options;
    textspec::ToImportOptions(spec, options);
    if (!whole || fields.size() < 27) return 0;

    // Written again, the line loads to the same saved setup.
    textspec::Spec back;
    fuzzsupport::Check(textspec::Load(textspec::Build(spec), back, error));
    fuzzsupport::Check(same(spec, back));
    return 0;
}
