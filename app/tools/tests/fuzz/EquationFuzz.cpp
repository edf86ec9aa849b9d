// libFuzzer target for the formula language of profile math: any text either
// compiles or gives a known code, and a compiled formula evaluates to a
// finite value or a known code, the same way twice.
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "app/tools/frmToolProfileMathEquation.h"

namespace {

void Check(bool ok) {
    if (!ok) std::abort();
}

bool Known(int32_t code) { return code == 0 || (code >= 6 && code <= 16); }

// Answers every name shorter than four characters with a value from its text.
bool Answer(const std::string& name, double& v) {
    if (name.size() > 3) return false;
    v = 0;
    for (char c : name) v = v * 7 + static_cast<unsigned char>(c) % 13 - 6;
    return true;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string text(reinterpret_cast<const char*>(data), size);
    equation::Expression e;
    const int32_t compiled = e.Compile(text);
    Check(Known(compiled));
    Check(e.Check(Answer) == compiled || (compiled == 0 && e.Check(Answer) == equation::eqUndefined));
    double a = 0, b = 0;
    const int32_t c1 = e.Evaluate(Answer, a);
    const int32_t c2 = e.Evaluate(Answer, b);
    Check(Known(c1) && c1 == c2);
    if (c1 == 0) Check(std::isfinite(a) && (a == b || (std::isnan(a) && std::isnan(b))));
    return 0;
}
