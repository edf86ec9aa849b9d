#include "platform/inet/Inet.h"

#include <curl/curl.h>

#include <atomic>
#include <memory>
#include <mutex>

#include "platform/oleaut/RuntimeError.h"
#include "platform/oleaut/Strings.h"

namespace inet {
namespace {

std::atomic<bool> g_loopbackHttp{false};

void globalInit() {
    static std::once_flag once;
    std::call_once(once, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });
}

struct Sink {
    std::string body;
    bool tooLarge = false;
};

size_t write(char* data, size_t size, size_t count, void* user) {
    auto* sink = static_cast<Sink*>(user);
    size_t n = size * count;
    if (static_cast<long long>(sink->body.size() + n) > MaxReplyBytes) {
        sink->tooLarge = true;
        return 0;  // aborts the transfer
    }
    sink->body.append(data, n);
    return n;
}

// The scheme and host (empty when it has none) of an address; false when it does not parse.
bool splitUrl(const std::string& url, std::string& scheme, std::string& host) {
    std::unique_ptr<CURLU, decltype(&curl_url_cleanup)> u(curl_url(), curl_url_cleanup);
    if (!u || curl_url_set(u.get(), CURLUPART_URL, url.c_str(), 0) != CURLUE_OK) return false;
    char* part = nullptr;
    if (curl_url_get(u.get(), CURLUPART_SCHEME, &part, 0) != CURLUE_OK) return false;
    scheme = vbstr::LCase(part);
    curl_free(part);
    part = nullptr;
    host.clear();
    if (curl_url_get(u.get(), CURLUPART_HOST, &part, 0) == CURLUE_OK) {
        host = vbstr::LCase(part);
        curl_free(part);
    }
    return true;
}

}  // namespace

void AllowPlainHttpOnLoopback(bool allow) { g_loopbackHttp = allow; }

std::string OpenURL(const std::string& url, long timeoutSeconds) {
    globalInit();
    std::string scheme, host;
    if (!splitUrl(url, scheme, host)) throw RuntimeError(ErrUrlMalformed, "URL is malformed");
    bool plainAllowed = scheme == "http" && g_loopbackHttp && host == "127.0.0.1";
    if (scheme != "https" && !plainAllowed)
        throw RuntimeError(ErrProtocol, "Protocol not supported for this method");

    std::unique_ptr<CURL, decltype(&curl_easy_cleanup)> curl(curl_easy_init(), curl_easy_cleanup);
    if (!curl) throw RuntimeError(ErrConnect, "Unable to connect to remote host");
    Sink sink;
    char err[CURL_ERROR_SIZE] = {0};
    CURL* h = curl.get();
    curl_easy_setopt(h, CURLOPT_URL, url.c_str());
    curl_easy_setopt(h, CURLOPT_PROTOCOLS_STR, plainAllowed ? "http" : "https");
    curl_easy_setopt(h, CURLOPT_REDIR_PROTOCOLS_STR, "https");
    curl_easy_setopt(h, CURLOPT_FOLLOWLOCATION, 1L);
    curl_easy_setopt(h, CURLOPT_MAXREDIRS, 5L);
    curl_easy_setopt(h, CURLOPT_SSL_VERIFYPEER, 1L);
    curl_easy_setopt(h, CURLOPT_SSL_VERIFYHOST, 2L);
    curl_easy_setopt(h, CURLOPT_TIMEOUT, timeoutSeconds < 1 ? 1L : timeoutSeconds);
    curl_easy_setopt(h, CURLOPT_NOSIGNAL, 1L);
    curl_easy_setopt(h, CURLOPT_WRITEFUNCTION, &write);
    curl_easy_setopt(h, CURLOPT_WRITEDATA, &sink);
    curl_easy_setopt(h, CURLOPT_ERRORBUFFER, err);
    curl_easy_setopt(h, CURLOPT_USERAGENT, "Kestrabel");

    CURLcode rc = curl_easy_perform(h);
    switch (rc) {
    case CURLE_OK:
        return sink.body;
    case CURLE_OPERATION_TIMEDOUT:
        throw RuntimeError(ErrTimeout, "The request timed out");
    case CURLE_URL_MALFORMAT:
        throw RuntimeError(ErrUrlMalformed, "URL is malformed");
    case CURLE_UNSUPPORTED_PROTOCOL:
        throw RuntimeError(ErrProtocol, "Protocol not supported for this method");
    case CURLE_WRITE_ERROR:
        if (sink.tooLarge) throw RuntimeError(ErrReceive, "The reply is too large");
        [[fallthrough]];
    case CURLE_RECV_ERROR:
    case CURLE_PARTIAL_FILE:
    case CURLE_GOT_NOTHING:
        throw RuntimeError(ErrReceive, err[0] ? err : curl_easy_strerror(rc));
    default:
        throw RuntimeError(ErrConnect, err[0] ? err : curl_easy_strerror(rc));
    }
}

}  // namespace inet
