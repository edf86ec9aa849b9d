// libFuzzer targets of the web directory's readers: the listing with the
// error-page check, and the local download list. Every name they pass on must
// be one the download folder can hold.
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "app/download/HttpDirectory.h"
#include "platform/oleaut/RuntimeError.h"

namespace {
void check(bool ok) {
    if (!ok) std::abort();
}
}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    std::string_view text(reinterpret_cast<const char*>(data), size);
#if defined(FUZZ_HTTP_LISTING)
    const std::string problem = httpdir::ReplyProblem(text);
    check(!text.empty() || !problem.empty());
    try {
        for (const httpdir::Entry& e : httpdir::ParseListing(text).entries) {
            check(httpdir::IsPlainFileName(e.name));
            check(e.name.find(',') == std::string::npos);
            check(!httpdir::SizeText(e.size).empty());
            check(httpdir::FormatStamp(e.modified).size() == 14);
            (void)httpdir::TypeText(e.name);
            (void)httpdir::EncodeSegment(e.name);
        }
    } catch (const RuntimeError& e) {
        check(e.Number() == vberr::Overflow || e.Number() == vberr::TypeMismatch);
    }
#elif defined(FUZZ_DOWNLOAD_LIST)
    for (const std::string& name : httpdir::ParseDownloadList(text)) {
        check(name.find(',') == std::string::npos);
        check(name.find("\r\n") == std::string::npos);
        const std::string line = httpdir::DownloadListLine(name, 1, 38000.5);
        check(httpdir::ParseDownloadList(line).size() == 1);
    }
#endif
    return 0;
}
