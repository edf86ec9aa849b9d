// libFuzzer target of the text wizard's setup: the input as the preview's
// cells (lines, comma-separated fields); the first byte picks the
// orientation, the date and time columns, a title row and the import mode.
// Counts, proposed stamps, every step check and the append keys run on it.
#include <cmath>
#include <vector>

#include "app/io/TextWizardSetup.h"
#include "app/io/tests/fuzz/FuzzSupport.h"
#include "app/model/modLoadshape.h"

namespace {

std::vector<std::vector<std::string>> cells(const uint8_t* data, size_t size) {
    constexpr size_t MaxRows = 130, MaxCols = 64;
    std::vector<std::vector<std::string>> t(1, std::vector<std::string>(1));
    std::vector<std::string> row(1);
    std::string field;
    for (size_t i = 0; i <= size && t.size() < MaxRows; ++i) {
        const char c = i < size ? static_cast<char>(data[i]) : '\n';
        if (c == ',' || c == '\n') {
            if (row.size() < MaxCols) row.push_back(field);
            field.clear();
            if (c == '\n') {
                t.push_back(row);
                row.assign(1, "");
            }
        } else if (c != '\r') {
            field += c;
        }
    }
    return t;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size == 0) return 0;
    static const bool installed = [] {
        fuzzsupport::InputFile(nullptr, 0, ".txt");  // installs the prompts and services
        return true;
    }();
    (void)installed;
    const uint8_t pick = data[0];
    textwizard::WizardSetup s;
    textimport::Options& o = s.options;
    o.delimiters = ",";
    o.orientation = pick & 1;
    o.timeStampMethod = (pick >> 1) & 1;
    o.startTime = 40179;
    o.sampleRate = 900;
    if (pick & 4) o.rowContents[1] = modLoadshape::lpTitle1;
    if (o.orientation == 0) {
        o.columnContents[1] = (pick & 8) ? textimport::content::DateTime : textimport::content::Date;
        o.columnContents[2] = (pick & 8) ? 0 : textimport::content::Time;
    } else {
        o.columnContents[1] = textimport::content::Day;
    }
    s.importMode = (pick >> 4) & 3;
    s.matchProperty = modLoadshape::lpTitle1;
    s.preview = textwizard::Cells::Of(cells(data + 1, size - 1));
    s.counts = textwizard::CountContents(o, o.orientation == 1, s.preview.rows, s.preview.cols);
    fuzzsupport::Check(s.counts.dataRows < s.preview.rows && s.counts.dataColumns < s.preview.cols);
    const textwizard::StampProposal p = textwizard::ProposeStamps(o, s.counts, s.preview);
    if (!p.failed) fuzzsupport::Check(std::isfinite(p.start) && std::isfinite(p.rate));
    // A refusal either says why or has asked the user and names the control to focus.
    for (int page = 0; page <= textwizard::page::ImportMode; ++page) {
        const textwizard::Verdict v = s.Check(page);
        fuzzsupport::Check(v.ok || !v.message.empty() || v.focus != textwizard::Verdict::Focus::None);
    }
    const auto keys = textwizard::PropertyKeys(o, s.matchProperty, s.preview);
    fuzzsupport::Check(keys[0].empty());
    return 0;
}
