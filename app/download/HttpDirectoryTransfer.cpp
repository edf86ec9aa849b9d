/*
 * Builds the requests for a web directory and runs them through the Fetcher the caller supplies.
 * FetchListing returns the reply's text or raises, while SaveFile turns a RuntimeError from its
 * request into an outcome and a message. Both ask RefusedAddressText before they build a request,
 * so a password is held back from an address that is not https. A file goes from the request into
 * a staging folder, through fileProblem, and by rename to its final name; CreationTime then reads
 * the stamp of the saved file.
 */
#include "app/download/HttpDirectoryTransfer.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstring>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <system_error>
#include <vector>

#include "app/download/HttpDirectory.h"
#include "platform/oleaut/OleDate.h"
#include "platform/oleaut/RuntimeError.h"
#include "platform/oleaut/Strings.h"

namespace fs = std::filesystem;

namespace httpdir {

namespace {

constexpr const char* HttpsOnlyText =
    "The password is sent only over a secure connection: enter an address that begins with https://.";

// Sets both fields or neither: a user name without a password leaves the request anonymous.
inet::Request withCredentials(const Server& server, inet::Url url) {
    inet::Request r(std::move(url));
    if (server.HasCredentials()) {
        r.username = server.username;
        r.password = server.password;
    }
    return r;
}

// Error pages are small; a larger body that mentions a doctype is refused unread.
constexpr long long MaxPageBytes = 16LL * 1024 * 1024;

// "" when the saved body is data, else what the user is told; reads the file
// in pieces, so memory stays flat whatever its size.
std::string fileProblem(const std::string& path, long long size) {
    // An empty body is settled by its size alone, before the file is opened.
    if (size == 0) return NoResponseText;
    std::ifstream in(path, std::ios::binary);
    if (!in) throw RuntimeError(inet::ErrFile, "The reply could not be written to its file");
    constexpr size_t Piece = 1 << 20;
    constexpr size_t Overlap = 11;  // "doctype html" less one
    // Each piece is read in behind the tail of the one before, so a marker cut by the boundary is
    // still seen whole: when one piece ends in "doctype ht" and the next begins with "ml", the 11
    // kept bytes join them.
    std::vector<char> buf(Piece + Overlap);
    size_t kept = 0;
    bool page = false;
    while (!page) {
        in.read(buf.data() + kept, static_cast<std::streamsize>(Piece));
        const auto got = static_cast<size_t>(in.gcount());
        if (got == 0) break;
        page = LooksLikeErrorPage(std::string_view(buf.data(), kept + got));
        const size_t total = kept + got;
        kept = total < Overlap ? total : Overlap;
        // The two ranges can overlap after a short piece: with 15 bytes in total, bytes 4 to 14
        // move to the front. That needs memmove, not memcpy.
        std::memmove(buf.data(), buf.data() + total - kept, kept);
    }
    if (!page) return {};
    if (size > MaxPageBytes) return InvalidResponseText;
    std::string body(static_cast<size_t>(size), '\0');
    // A read that met the end of the file leaves the fail bit set, and seekg does nothing on a
    // failed stream, so the state is cleared first.
    in.clear();
    in.seekg(0);
    in.read(body.data(), static_cast<std::streamsize>(size));
    body.resize(static_cast<size_t>(in.gcount()));
    return ReplyProblem(body);
}

// A folder of our own inside the download folder, removed with what is left in it.
struct StagingFolder {
    std::string path;
    explicit StagingFolder(const std::string& folder) {
        std::string tmpl = (fs::path(folder) / ".kestrabel-download.XXXXXX").string();
        // mkdtemp writes the final name over the six X's in place. On failure path stays empty,
        // which is how SaveFile notices, and errno holds the reason.
        if (::mkdtemp(tmpl.data())) path = tmpl;
    }
    ~StagingFolder() {
        if (path.empty()) return;
        std::error_code ec;
        // The error_code form does not throw on a file system error, which a destructor must not
        // let out.
        fs::remove_all(path, ec);
    }
};

}  // namespace

std::string RefusedAddressText(const Server& server) {
    if (!server.HasCredentials()) return {};
    try {
        if (vbstr::LCase(inet::Url(server.url).Scheme()) == "https") return {};
    } catch (const RuntimeError&) {
        return {};  // the request says what is wrong with the address
    }
    return HttpsOnlyText;
}

inet::Request ListingRequest(const Server& server) {
    inet::Url url(server.url);
    if (server.HasCredentials()) url.AddPath("dir");
    return withCredentials(server, url);
}

inet::Request FileRequest(const Server& server, const std::string& name) {
    inet::Url url(server.url);
    url.AddPath(EncodeSegment(name));
    return withCredentials(server, url);
}

std::string FetchListing(const Server& server, const Fetcher& fetch) {
    const std::string refused = RefusedAddressText(server);
    if (!refused.empty()) throw RuntimeError(inet::ErrProtocol, refused);
    const inet::Reply reply = fetch(ListingRequest(server));
    const std::string problem = ReplyProblem(reply.body);
    if (!problem.empty()) throw RuntimeError(inet::ErrReceive, problem);
    return reply.body;
}

SaveResult SaveFile(const Server& server, const std::string& folder, const std::string& name, long long maxBytes,
                    const Fetcher& fetch) {
    SaveResult out;
    // Checked before the name enters a path, because it is joined to the download folder as it
    // stands.
    if (!IsPlainFileName(name)) {
        out.message = "The file name \"" + name + "\" is refused: it is not a plain file name.";
        out.outcome = Outcome::ReplyFailed;
        return out;
    }
    const std::string refused = RefusedAddressText(server);
    if (!refused.empty()) {
        out.message = refused;
        return out;
    }
    // Lives outside the try block, so each return below, and an exception passing through, removes
    // the folder along with an unfinished body.
    StagingFolder staging(folder);
    if (staging.path.empty()) {
        out.message = "The file \"" + name + "\" could not be written to the download folder: " +
                      std::strerror(errno) + ".";
        return out;
    }
    const std::string body = (fs::path(staging.path) / "body").string();
    try {
        inet::Request request = FileRequest(server, name);
        request.toFile = body;
        request.maxBytes = maxBytes;
        const inet::Reply reply = fetch(request);
        const std::string problem = fileProblem(body, reply.bytes);
        if (!problem.empty()) {
            out.outcome = Outcome::ReplyFailed;
            out.message = problem;
            return out;
        }
        const std::string target = (fs::path(folder) / name).string();
        // Both paths lie under the same download folder, so the rename replaces an old file in one
        // step rather than by copying.
        if (std::rename(body.c_str(), target.c_str()) != 0) {
            out.message = "The file \"" + name + "\" could not be saved: " + std::strerror(errno) + ".";
            return out;
        }
        out.outcome = Outcome::Saved;
        out.bytes = reply.bytes;
        out.created = CreationTime(target);
    } catch (const RuntimeError& e) {
        out.message = e.Description();
        // The oversize case is told apart by the exact wording of its description, so a change to
        // that text must be made here too.
        switch (e.Number()) {
        case inet::ErrCancelled: out.outcome = Outcome::Cancelled; break;
        case inet::ErrHttpStatus: out.outcome = Outcome::ReplyFailed; break;
        default:
            // Too large is the server's file, the user may skip it; a broken transfer stops the download.
            if (e.Number() == inet::ErrReceive && e.Description() == "The reply is too large") {
                out.outcome = Outcome::ReplyFailed;
                out.message = "The file \"" + name + "\" is larger than " + std::to_string(maxBytes) +
                              " bytes, the most a download may hold.";
            } else {
                out.outcome = Outcome::Failed;
            }
        }
    }
    return out;
}

double CreationTime(const std::string& path) {
    struct statx sx{};
    std::time_t t = 0;
    if (::statx(AT_FDCWD, path.c_str(), 0, STATX_BTIME | STATX_MTIME, &sx) == 0) {
        // The call can succeed without a birth time; stx_mask tells which fields were really
        // filled in.
        t = (sx.stx_mask & STATX_BTIME) ? static_cast<std::time_t>(sx.stx_btime.tv_sec)
                                        : static_cast<std::time_t>(sx.stx_mtime.tv_sec);
    } else {
        struct stat st{};
        if (::stat(path.c_str(), &st) != 0) return 0;
        t = st.st_mtime;
    }
    std::tm tm{};
    localtime_r(&t, &tm);
    // An OLE date is whole days plus a fraction of a day: noon on 1 January 2024 is 45292 + 0.5.
    return oledate::DateSerial(tm.tm_year + 1900, tm.tm_mon + 1, tm.tm_mday) +
           oledate::TimeSerial(tm.tm_hour, tm.tm_min, tm.tm_sec);
}

}  // namespace httpdir
