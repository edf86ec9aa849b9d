/*
 * Fetches http and https addresses with libcurl. A Url keeps the address to send beside a form
 * with its secrets masked; OpenURL and Get turn their arguments into Settings and hand them to an
 * Engine, which makes one curl transfer per hop and follows redirects itself so that it can check
 * each target first. The curl callbacks update the Engine on the thread that runs it, while a
 * Transfer, guarded by its mutex, lets another thread cancel and read the outcome. GetOnWorker
 * does the same work on a second thread and keeps the caller's event loop running. Failures leave
 * as RuntimeError.
 */
#include "platform/inet/Inet.h"

#include <curl/curl.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <QCoreApplication>
#include <QEventLoop>
#include <QThread>

#include <algorithm>
#include <chrono>
#include <exception>
#include <filesystem>
#include <thread>

#include "platform/oleaut/RuntimeError.h"
#include "platform/oleaut/Strings.h"

namespace inet {
namespace {

// Atomic because it is read and written without g_mutex.
std::atomic<bool> g_loopbackHttp{false};
std::mutex g_mutex;
std::string g_testAuthority;  // guarded by g_mutex
Timeouts g_timeouts;          // guarded by g_mutex

// Has to run before other curl calls; call_once makes threads that arrive together wait until the
// first has finished.
void globalInit() {
    static std::once_flag once;
    std::call_once(once, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });
}

using UrlHandle = std::unique_ptr<CURLU, decltype(&curl_url_cleanup)>;

// No flag asks curl to guess or fill in a scheme, so an address without one is refused as
// malformed.
UrlHandle parse(const std::string& url) {
    UrlHandle u(curl_url(), curl_url_cleanup);
    if (!u || curl_url_set(u.get(), CURLUPART_URL, url.c_str(), 0) != CURLUE_OK)
        throw RuntimeError(ErrUrlMalformed, "URL is malformed");
    return u;
}

// Gives an empty string both for a part that is absent and for one that cannot be read.
std::string part(CURLU* u, CURLUPart which, unsigned flags = 0) {
    char* p = nullptr;
    if (curl_url_get(u, which, &p, flags) != CURLUE_OK || !p) return {};
    std::string s(p);
    curl_free(p);
    return s;
}

// "scheme://host:port" with the default port filled in: what a redirect may not leave with a secret.
std::string originOf(CURLU* u) {
    return vbstr::LCase(part(u, CURLUPART_SCHEME)) + "://" + vbstr::LCase(part(u, CURLUPART_HOST)) + ":" +
           part(u, CURLUPART_PORT, CURLU_DEFAULT_PORT);
}

// Percent-encodes the text so that it cannot end its pair: "a&b" becomes "a%26b". For a length of
// 0 curl measures the text itself, so an empty value stays empty.
std::string escape(const std::string& value) {
    char* e = curl_easy_escape(nullptr, value.data(), static_cast<int>(value.size()));
    if (!e) throw RuntimeError(ErrUrlMalformed, "URL is malformed");
    std::string s(e);
    curl_free(e);
    return s;
}

// Stands in when the status line carries no reason, as in HTTP/2.
std::string reasonOf(long status) {
    switch (status) {
    case 200: return "OK";
    case 301: return "Moved Permanently";
    case 302: return "Found";
    case 400: return "Bad Request";
    case 401: return "Unauthorized";
    case 403: return "Forbidden";
    case 404: return "Not Found";
    case 500: return "Internal Server Error";
    case 502: return "Bad Gateway";
    case 503: return "Service Unavailable";
    default: return {};
    }
}

}  // namespace

// ---- Url

Url::Url(const std::string& base) {
    globalInit();
    UrlHandle u = parse(base);
    if (part(u.get(), CURLUPART_HOST).empty()) throw RuntimeError(ErrUrlMalformed, "URL is malformed");
    query_ = shownQuery_ = part(u.get(), CURLUPART_QUERY);
    curl_url_set(u.get(), CURLUPART_QUERY, nullptr, 0);
    curl_url_set(u.get(), CURLUPART_FRAGMENT, nullptr, 0);
    base_ = part(u.get(), CURLUPART_URL);
    // A password inside the address marks the Url just as AddSecret does.
    if (!part(u.get(), CURLUPART_PASSWORD).empty()) hasSecret_ = true;
}

// Joins with exactly one slash where the two meet: "/a/" plus "b" or "/b" gives "/a/b". An empty
// path only strips the slashes at the end.
Url& Url::AddPath(const std::string& path) {
    UrlHandle u = parse(base_);
    std::string p = part(u.get(), CURLUPART_PATH);
    while (!p.empty() && p.back() == '/') p.pop_back();
    p += (path.empty() || path.front() == '/') ? path : "/" + path;
    if (curl_url_set(u.get(), CURLUPART_PATH, p.c_str(), 0) != CURLUE_OK)
        throw RuntimeError(ErrUrlMalformed, "URL is malformed");
    base_ = part(u.get(), CURLUPART_URL);
    return *this;
}

namespace {
void appendPair(std::string& query, const std::string& pair) {
    if (!query.empty()) query += '&';
    query += pair;
}
}  // namespace

Url& Url::Add(const std::string& key, const std::string& value) {
    std::string pair = escape(key);
    pair += '=';
    pair += escape(value);
    appendPair(query_, pair);
    appendPair(shownQuery_, pair);
    return *this;
}

// Both queries get the key, but only query_ gets the value: key "k" with value "s" is sent as
// "k=s" and shown as "k=***". Both must grow together, or the shown address would no longer match
// the sent one.
Url& Url::AddSecret(const std::string& key, const std::string& value) {
    std::string k = escape(key);
    std::string pair = k;
    pair += '=';
    pair += escape(value);
    appendPair(query_, pair);
    k += "=***";
    appendPair(shownQuery_, k);
    hasSecret_ = true;
    return *this;
}

std::string Url::Scheme() const {
    UrlHandle u = parse(base_);
    return vbstr::LCase(part(u.get(), CURLUPART_SCHEME));
}

// Masks the password in a parsed copy; base_ keeps the real one for text().
std::string Url::Shown() const {
    std::string base = base_;
    UrlHandle u = parse(base_);
    if (!part(u.get(), CURLUPART_PASSWORD).empty()) {
        curl_url_set(u.get(), CURLUPART_PASSWORD, "***", 0);
        base = part(u.get(), CURLUPART_URL);
    }
    return shownQuery_.empty() ? base : base + "?" + shownQuery_;
}

std::string Url::text() const { return query_.empty() ? base_ : base_ + "?" + query_; }

std::string WithoutPassword(const std::string& address) {
    const size_t start = address.find("://");
    if (start == std::string::npos) return address;
    const size_t from = start + 3;
    const size_t authorityEnd = std::min(address.find_first_of("/?#", from), address.size());
    // The last @ before the path ends the user part, so a password that contains an @ itself is
    // removed whole.
    const size_t at = address.rfind('@', authorityEnd == 0 ? 0 : authorityEnd - 1);
    if (at == std::string::npos || at < from) return address;
    const size_t colon = address.find(':', from);
    if (colon >= at) return address;
    return address.substr(0, colon) + address.substr(at);
}

// ---- Transfer

Transfer::Transfer() = default;
Transfer::~Transfer() = default;

// The flag is set before the wake-up so that the woken loop finds it. Holding the mutex keeps the
// multi handle alive during the call, because perform detaches it under the same mutex before
// destroying it. With no handle attached the flag alone remains, and run or perform sees it at the
// next check. The engine does not clear the flag, so a later run with the same Transfer is
// cancelled too.
void Transfer::Cancel() {
    cancelled_ = true;
    std::lock_guard<std::mutex> lock(mutex_);
    if (multi_) curl_multi_wakeup(static_cast<CURLM*>(multi_));
}

// The status of the last finished hop, or 0 once a failure other than a refused status or a cancel
// has been recorded.
long Transfer::ResponseCode() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return code_;
}

std::string Transfer::ResponseInfo() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return info_;
}

// ---- the engine shared by OpenURL and Get

void AllowPlainHttpOnLoopback(bool allow) { g_loopbackHttp = allow; }

// Used by perform as the CA bundle from the next hop on; the peer and host name checks stay on.
void TrustAuthorityForTests(const std::string& caPem) {
    std::lock_guard<std::mutex> lock(g_mutex);
    g_testAuthority = caPem;
}

// Returns the earlier values so that a caller can put them back. Requests already under way keep
// the copy in their Settings.
Timeouts SetTimeouts(Timeouts t) {
    std::lock_guard<std::mutex> lock(g_mutex);
    Timeouts before = g_timeouts;
    g_timeouts = t;
    return before;
}

Timeouts CurrentTimeouts() {
    std::lock_guard<std::mutex> lock(g_mutex);
    return g_timeouts;
}

// Carries out one request; run moves the reply out, so each request takes a new Engine. The object
// must stay where it is during run, because curl holds its address for the static callbacks.
class Engine {
public:
    struct Settings {
        bool secret = false;             // https only, no redirect to another origin
        bool httpsOnly = false;          // OpenURL's rule
        bool loopbackHttp = false;       // ... but http to 127.0.0.1 (test hook)
        bool failOnStatus = true;
        std::string username, password;  // Basic
        long connectMs = 15000, idleMs = 30000, totalMs = 0;
        // Applies to replies held in memory; with toFile set, maxFileBytes counts instead.
        long long maxBytes = MaxMemoryReplyBytes;
        long long maxFileBytes = 0;  // 0: none
        // For a reply in memory this bounds the whole run, redirects included; for a file it is
        // the length of the periods in which the pace is measured.
        long limitSeconds = DefaultTimeLimitSeconds;  // 0: none
        std::string toFile;
    };

    using BytesNotice = std::function<void(long long, long long)>;
    Engine(const Settings& s, Transfer* t, std::function<void(int)> onState, BytesNotice onBytes = {})
        : s_(s), transfer_(t), onState_(std::move(onState)), onBytes_(std::move(onBytes)) {}

    Reply run(const std::string& firstUrl);
    static Settings forRequest(const Request& request);
    static std::string urlText(const Url& u) { return u.text(); }

private:
    struct Hop {
        long status = 0;
        std::string reason;
        std::string redirect;
    };
    Hop perform(const std::string& url);
    void checkScheme(CURLU* u, bool redirected) const;
    void notify(int st) {
        if (onState_) onState_(st);
    }
    // Reports each state on the way, so listeners miss none and get none twice: from 2, advance(5)
    // reports 3, 4 and 5, and a later advance(4) does nothing.
    void advance(int to) {
        while (state_ < to) notify(++state_);
    }
    void fail(long number, const std::string& text);
    void record(long code, const std::string& info) {
        if (!transfer_) return;
        std::lock_guard<std::mutex> lock(transfer_->mutex_);
        transfer_->code_ = code;
        transfer_->info_ = info;
    }
    bool cancelled() const { return transfer_ && transfer_->cancelled_; }

    static size_t onWrite(char* data, size_t size, size_t count, void* user);
    static size_t onHeader(char* data, size_t size, size_t count, void* user);
    static curl_socket_t onOpenSocket(void* user, curlsocktype, curl_sockaddr* a);
    static int onPrereq(void* user, char*, char*, int, int);

    Settings s_;
    Transfer* transfer_;
    std::function<void(int)> onState_;
    BytesNotice onBytes_;
    long long toldBytes_ = 0;
    int state_ = 0;
    // per hop
    CURL* easy_ = nullptr;
    long status_ = 0;
    std::string reason_;
    // prereq_ turns true once the connection stands and the request is about to go out; the idle
    // time-out counts from there.
    bool tooLarge_ = false, fileFailed_ = false, prereq_ = false;
    // Counts headers and discarded bodies too, unlike reply_.bytes, since any traffic shows that
    // the server is alive.
    long long received_ = 0;
    // the reply
    Reply reply_;
    std::chrono::steady_clock::time_point started_;
    // -1 means no temporary file is open; it is set back on closing so that the file is not closed
    // twice.
    int fd_ = -1;
    std::string tempPath_;
};

// Does not return. Once run has made the temporary file, errors must pass through here or remove
// the file themselves, or it would stay on disk.
void Engine::fail(long number, const std::string& text) {
    if (fd_ >= 0) {
        ::close(fd_);
        fd_ = -1;
        ::unlink(tempPath_.c_str());
    }
    // A cancel is not reported as an error. For ErrHttpStatus the record made by perform stays, so
    // ResponseCode still gives the 404, say, and not 0.
    if (number != ErrCancelled) {
        if (number != ErrHttpStatus) record(0, text);
        notify(state::Error);
    }
    throw RuntimeError(number, text);
}

void Engine::checkScheme(CURLU* u, bool redirected) const {
    std::string scheme = vbstr::LCase(part(u, CURLUPART_SCHEME));
    if (scheme == "https") return;
    if (scheme == "http") {
        if (s_.httpsOnly && s_.loopbackHttp && part(u, CURLUPART_HOST) == "127.0.0.1") return;
        if (s_.secret)
            throw RuntimeError(ErrProtocol, redirected ? "A redirect to plain http is refused"
                                                       : "A request with a password must use https");
        if (!s_.httpsOnly) return;
    }
    throw RuntimeError(ErrProtocol, "Protocol not supported for this method");
}

size_t Engine::onHeader(char* data, size_t size, size_t count, void* user) {
    auto* e = static_cast<Engine*>(user);
    size_t n = size * count;
    e->received_ += static_cast<long long>(n);
    e->advance(state::ReceivingResponse);
    std::string line(data, n);
    if (line.rfind("HTTP/", 0) == 0) {
        // A new response (after 100 Continue, say): its status line.
        size_t sp = line.find(' ');
        // In "HTTP/1.1 404 Not Found" the spaces are at 8 and 12: the number is read from 9 and
        // the reason from 13.
        size_t sp2 = sp == std::string::npos ? std::string::npos : line.find(' ', sp + 1);
        e->status_ = sp == std::string::npos ? 0 : std::atol(line.c_str() + sp + 1);
        e->reason_ = sp2 == std::string::npos ? std::string() : line.substr(sp2 + 1);
        while (!e->reason_.empty() && (e->reason_.back() == '\r' || e->reason_.back() == '\n')) e->reason_.pop_back();
    }
    return n;
}

// Returning fewer bytes than were given makes curl stop with CURLE_WRITE_ERROR; the flags tell
// perform why. Discarded bodies return the full count so that the hop ends normally and run can
// act on its status.
size_t Engine::onWrite(char* data, size_t size, size_t count, void* user) {
    auto* e = static_cast<Engine*>(user);
    size_t n = size * count;
    e->received_ += static_cast<long long>(n);
    long code = 0;
    curl_easy_getinfo(e->easy_, CURLINFO_RESPONSE_CODE, &code);
    bool success = code >= 200 && code < 300;
    // Bodies of redirects and refusals are not the reply.
    if ((code >= 300 && code < 400) || (e->s_.failOnStatus && !success)) return n;
    if (e->fd_ >= 0) {
        // Checked before writing, so the file does not pass the limit: with 900 of 1000 bytes
        // written, 100 more fit and 101 abort.
        if (e->s_.maxFileBytes > 0 && e->reply_.bytes + static_cast<long long>(n) > e->s_.maxFileBytes) {
            e->tooLarge_ = true;
            return 0;  // aborts the transfer
        }
        size_t off = 0;
        // write may take only part of the data, so the rest is offered again.
        while (off < n) {
            ssize_t k = ::write(e->fd_, data + off, n - off);
            if (k <= 0) {
                e->fileFailed_ = true;
                return 0;
            }
            off += static_cast<size_t>(k);
        }
        e->reply_.bytes += static_cast<long long>(n);
        return n;
    }
    if (static_cast<long long>(e->reply_.body.size() + n) > e->s_.maxBytes) {
        e->tooLarge_ = true;
        return 0;  // aborts the transfer
    }
    e->reply_.body.append(data, n);
    e->reply_.bytes += static_cast<long long>(n);
    return n;
}

// Creates the socket as curl would, only to learn when connecting starts. It can run once for each
// address tried; advance reports the state just once.
curl_socket_t Engine::onOpenSocket(void* user, curlsocktype, curl_sockaddr* a) {
    auto* e = static_cast<Engine*>(user);
    e->advance(state::Connecting);
    return ::socket(a->family, a->socktype, a->protocol);
}

// Curl calls this when the connection is ready but before it sends, so RequestSent is left to the
// loop in perform.
int Engine::onPrereq(void* user, char*, char*, int, int) {
    auto* e = static_cast<Engine*>(user);
    e->prereq_ = true;
    e->advance(state::Requesting);
    return CURL_PREREQFUNC_OK;
}

// Makes one transfer without following a redirect. It drives curl's multi interface by hand so
// that cancelling, the time limits and the byte notices get their turn between steps.
Engine::Hop Engine::perform(const std::string& url) {
    // Declared before the handle so that it outlives it; curl writes into this buffer.
    char err[CURL_ERROR_SIZE] = {0};
    std::unique_ptr<CURL, decltype(&curl_easy_cleanup)> curl(curl_easy_init(), curl_easy_cleanup);
    std::unique_ptr<CURLM, decltype(&curl_multi_cleanup)> multi(curl_multi_init(), curl_multi_cleanup);
    if (!curl || !multi) fail(ErrConnect, "Unable to connect to remote host");
    CURL* h = curl.get();
    easy_ = h;
    status_ = 0;
    reason_.clear();
    tooLarge_ = fileFailed_ = prereq_ = false;
    // Each hop reports its states from the start again, so a listener sees the sequence once more
    // after a redirect.
    state_ = state::None;
    curl_easy_setopt(h, CURLOPT_URL, url.c_str());
    curl_easy_setopt(h, CURLOPT_PROTOCOLS_STR, "http,https");
    // run follows redirects itself, after checking scheme and origin.
    curl_easy_setopt(h, CURLOPT_FOLLOWLOCATION, 0L);
    curl_easy_setopt(h, CURLOPT_SSL_VERIFYPEER, 1L);
    curl_easy_setopt(h, CURLOPT_SSL_VERIFYHOST, 2L);
    {
        std::lock_guard<std::mutex> lock(g_mutex);
        if (!g_testAuthority.empty()) {
            // Curl takes its own copy, so g_testAuthority may change once the lock is released.
            curl_blob blob{g_testAuthority.data(), g_testAuthority.size(), CURL_BLOB_COPY};
            curl_easy_setopt(h, CURLOPT_CAINFO_BLOB, &blob);
        }
    }
    // Curl reads 0 as its own default time-out, so smaller values are raised to 1 ms.
    curl_easy_setopt(h, CURLOPT_CONNECTTIMEOUT_MS, s_.connectMs < 1 ? 1L : s_.connectMs);
    if (s_.totalMs > 0) curl_easy_setopt(h, CURLOPT_TIMEOUT_MS, s_.totalMs);
    // Keeps curl from using signals for time-outs, which would not suit transfers on several
    // threads.
    curl_easy_setopt(h, CURLOPT_NOSIGNAL, 1L);
    curl_easy_setopt(h, CURLOPT_WRITEFUNCTION, &Engine::onWrite);
    curl_easy_setopt(h, CURLOPT_WRITEDATA, this);
    curl_easy_setopt(h, CURLOPT_HEADERFUNCTION, &Engine::onHeader);
    curl_easy_setopt(h, CURLOPT_HEADERDATA, this);
    curl_easy_setopt(h, CURLOPT_OPENSOCKETFUNCTION, &Engine::onOpenSocket);
    curl_easy_setopt(h, CURLOPT_OPENSOCKETDATA, this);
    curl_easy_setopt(h, CURLOPT_PREREQFUNCTION, &Engine::onPrereq);
    curl_easy_setopt(h, CURLOPT_PREREQDATA, this);
    curl_easy_setopt(h, CURLOPT_ERRORBUFFER, err);
    curl_easy_setopt(h, CURLOPT_USERAGENT, "Kestrabel");
    if (!s_.username.empty() || !s_.password.empty()) {
        curl_easy_setopt(h, CURLOPT_HTTPAUTH, CURLAUTH_BASIC);
        curl_easy_setopt(h, CURLOPT_USERNAME, s_.username.c_str());
        curl_easy_setopt(h, CURLOPT_PASSWORD, s_.password.c_str());
    }

    advance(state::ResolvingHost);
    curl_multi_add_handle(multi.get(), h);
    if (transfer_) {
        std::lock_guard<std::mutex> lock(transfer_->mutex_);
        transfer_->multi_ = multi.get();
    }
    // Clears the pointer on every way out, the throws in fail included. Being declared after
    // multi, it is destroyed first, so Cancel cannot meet a handle that is gone.
    struct Detach {
        Transfer* t;
        ~Detach() {
            if (!t) return;
            std::lock_guard<std::mutex> lock(t->mutex_);
            t->multi_ = nullptr;
        }
    } detach{transfer_};

    using clock = std::chrono::steady_clock;
    auto lastActivity = clock::now();
    // received_ runs on from hop to hop, so the comparison starts at its present value and not at
    // 0.
    long long seen = received_;
    // A file's pace is judged per period: each must bring 1 KB a second.
    const auto period = std::chrono::seconds(s_.limitSeconds);
    auto periodStart = clock::now();
    long long periodBytes = reply_.bytes;
    CURLcode rc = CURLE_OK;
    // These tell why the loop was left early; rc is still CURLE_OK then.
    bool idle = false, overdue = false, slow = false;
    for (;;) {
        if (cancelled()) break;
        int running = 0;
        curl_multi_perform(multi.get(), &running);
        if (prereq_) advance(state::RequestSent);
        if (onBytes_ && reply_.bytes != toldBytes_) {
            toldBytes_ = reply_.bytes;
            // -1 tells the listener that the length is unknown.
            curl_off_t total = -1;
            if (curl_easy_getinfo(h, CURLINFO_CONTENT_LENGTH_DOWNLOAD_T, &total) != CURLE_OK) total = -1;
            onBytes_(toldBytes_, static_cast<long long>(total));
        }
        if (!running) {
            int left = 0;
            // The result of the transfer arrives only as a message; curl_multi_perform reports
            // just how many transfers still run.
            while (CURLMsg* m = curl_multi_info_read(multi.get(), &left))
                if (m->msg == CURLMSG_DONE) rc = m->data.result;
            break;
        }
        if (received_ != seen) {
            seen = received_;
            lastActivity = clock::now();
        }
        // Connecting has its own time-out; the idle one counts once connected.
        if (!prereq_) lastActivity = clock::now();
        long sinceMs =
            static_cast<long>(std::chrono::duration_cast<std::chrono::milliseconds>(clock::now() - lastActivity).count());
        if (sinceMs >= s_.idleMs) {
            idle = true;
            break;
        }
        const auto now = clock::now();
        // started_ is set once in run, so all hops share this limit.
        if (s_.limitSeconds > 0 && s_.toFile.empty() && now - started_ >= period) {
            overdue = true;
            break;
        }
        if (s_.limitSeconds > 0 && !s_.toFile.empty() && now - periodStart >= period) {
            // With a limit of 60 seconds, a period must bring 61440 bytes. Only kept body bytes
            // count, so connecting and waiting for headers use up the first period.
            if (reply_.bytes - periodBytes < 1024LL * s_.limitSeconds) {
                slow = true;
                break;
            }
            periodStart = now;
            periodBytes = reply_.bytes;
        }
        const auto nextCheck = s_.toFile.empty() ? started_ + period : periodStart + period;
        // The cast drops fractions of a millisecond; the added 1 keeps the poll from spinning with
        // a wait of 0 just before the deadline.
        const long untilCheckMs =
            s_.limitSeconds > 0
                ? static_cast<long>(std::chrono::duration_cast<std::chrono::milliseconds>(nextCheck - now).count()) + 1
                : 1000L;
        // Sleeps until the nearest deadline, at most one second: 29400 ms into an idle limit of
        // 30000 leaves 600. Traffic or Cancel ends the wait sooner.
        int waitMs = static_cast<int>(std::min<long>({s_.idleMs - sinceMs, 1000L, untilCheckMs}));
        curl_multi_poll(multi.get(), nullptr, 0, waitMs, nullptr);
    }
    curl_multi_remove_handle(multi.get(), h);
    easy_ = nullptr;

    // A cancel wins even over a transfer that has just finished. The early exits must be tested
    // before rc, which would pass them as success.
    if (cancelled()) fail(ErrCancelled, "The transfer was cancelled");
    if (idle) fail(ErrTimeout, "The request timed out");
    if (overdue)
        fail(ErrTimeLimit,
             "The server did not finish its reply within " + std::to_string(s_.limitSeconds) + " seconds.");
    if (slow)
        fail(ErrTimeLimit, "The server sent less than 1 KB a second for " + std::to_string(s_.limitSeconds) + " seconds.");
    switch (rc) {
    case CURLE_OK:
        break;
    case CURLE_OPERATION_TIMEDOUT:
        fail(ErrTimeout, "The request timed out");
        break;
    case CURLE_URL_MALFORMAT:
        fail(ErrUrlMalformed, "URL is malformed");
        break;
    case CURLE_UNSUPPORTED_PROTOCOL:
        fail(ErrProtocol, "Protocol not supported for this method");
        break;
    case CURLE_WRITE_ERROR:
        if (tooLarge_) fail(ErrReceive, "The reply is too large");
        if (fileFailed_) fail(ErrFile, "The reply could not be written to its file");
        [[fallthrough]];
    case CURLE_RECV_ERROR:
    case CURLE_PARTIAL_FILE:
    case CURLE_GOT_NOTHING:
        // The buffer holds the more exact text but may be empty, in which case curl's general text
        // for the code is used.
        fail(ErrReceive, err[0] ? err : curl_easy_strerror(rc));
        break;
    default:
        fail(ErrConnect, err[0] ? err : curl_easy_strerror(rc));
    }
    advance(state::ResponseReceived);
    notify(state::Disconnecting);
    notify(state::Disconnected);
    // notify does not move state_, so it is set by hand.
    state_ = state::Disconnected;

    Hop hop;
    curl_easy_getinfo(h, CURLINFO_RESPONSE_CODE, &hop.status);
    hop.reason = reason_.empty() ? reasonOf(hop.status) : reason_;
    char* location = nullptr;
    if (hop.status >= 300 && hop.status < 400 && curl_easy_getinfo(h, CURLINFO_REDIRECT_URL, &location) == CURLE_OK &&
        location)
        hop.redirect = location;
    record(hop.status, hop.reason);
    return hop;
}

// Runs hops until one does not redirect, then checks its status and puts the file in place. The
// first scheme check comes before the file is made, so a refused address leaves nothing on disk.
Reply Engine::run(const std::string& firstUrl) {
    std::string url = firstUrl;
    UrlHandle u = parse(url);
    checkScheme(u.get(), false);
    started_ = std::chrono::steady_clock::now();
    if (!s_.toFile.empty()) {
        // A temporary file beside the target, created exclusively, renamed over it when complete.
        std::filesystem::path target(s_.toFile);
        // For "data.bin" the pattern is ".data.bin.XXXXXX"; mkstemp replaces the six X in
        // tempPath_ itself. The same directory keeps the later rename within one file system.
        std::string name = ".";
        name += target.filename().string();
        name += ".XXXXXX";
        std::filesystem::path temp = target.parent_path() / name;
        tempPath_ = temp.string();
        fd_ = ::mkstemp(tempPath_.data());
        if (fd_ < 0) throw RuntimeError(ErrFile, "The reply could not be written to its file");
    }
    for (int hops = 0;; ++hops) {
        if (cancelled()) fail(ErrCancelled, "The transfer was cancelled");
        reply_.body.clear();
        reply_.bytes = 0;
        // Truncating does not move the write position, so it is set back as well.
        if (fd_ >= 0 && (::ftruncate(fd_, 0) != 0 || ::lseek(fd_, 0, SEEK_SET) != 0))
            fail(ErrFile, "The reply could not be written to its file");
        Hop hop = perform(url);
        reply_.status = hop.status;
        reply_.statusText = hop.reason;
        if (!hop.redirect.empty()) {
            // Five redirects are followed, which makes six requests at most; a sixth redirect
            // fails.
            if (hops >= 5) fail(ErrRedirect, "Too many redirects");
            UrlHandle next(curl_url(), curl_url_cleanup);
            if (!next || curl_url_set(next.get(), CURLUPART_URL, hop.redirect.c_str(), 0) != CURLUE_OK)
                fail(ErrUrlMalformed, "URL is malformed");
            // Sends the refusal through fail, which removes the temporary file and tells the
            // listener.
            try {
                checkScheme(next.get(), true);
            } catch (const RuntimeError& e) {
                fail(e.Number(), e.Description());
            }
            // u is still the address of the hop just made, so each redirect is judged against the
            // one before it. A step from http up to https passes here.
            std::string from = vbstr::LCase(part(u.get(), CURLUPART_SCHEME));
            if (from == "https" && vbstr::LCase(part(next.get(), CURLUPART_SCHEME)) != "https")
                fail(ErrProtocol, "A redirect from https to plain http is refused");
            if (s_.secret && originOf(next.get()) != originOf(u.get()))
                fail(ErrRedirect, "The server sent the request with its password to another host; refused");
            url = hop.redirect;
            // Only now, since the checks above needed the old address.
            u = std::move(next);
            continue;
        }
        if (s_.failOnStatus && (hop.status < 200 || hop.status >= 300)) {
            std::string text = "The server answered " + std::to_string(hop.status);
            if (!hop.reason.empty()) text += " " + hop.reason;
            fail(ErrHttpStatus, text);
        }
        break;
    }
    if (fd_ >= 0) {
        // Syncing before the rename keeps the target name from pointing at data not yet on disk.
        // mkstemp creates the file for its owner alone, so its mode is widened. "ok" stands last
        // in each line so that every call runs, close above all.
        bool ok = ::fsync(fd_) == 0;
        ok = ::fchmod(fd_, 0644) == 0 && ok;
        ok = ::close(fd_) == 0 && ok;
        fd_ = -1;
        if (!ok || std::rename(tempPath_.c_str(), s_.toFile.c_str()) != 0) {
            ::unlink(tempPath_.c_str());
            notify(state::Error);
            throw RuntimeError(ErrFile, "The reply could not be written to its file");
        }
    }
    notify(state::ResponseCompleted);
    return std::move(reply_);
}

// Returns the body whatever the final status, so an error page counts as a reply. A timeout below
// 1 counts as one second, and curl applies it to each hop anew.
std::string OpenURL(const std::string& url, long timeoutSeconds, Transfer* transfer) {
    globalInit();
    Engine::Settings s;
    s.httpsOnly = true;
    s.loopbackHttp = g_loopbackHttp;
    s.failOnStatus = false;
    s.maxBytes = MaxReplyBytes;
    s.totalMs = (timeoutSeconds < 1 ? 1L : timeoutSeconds) * 1000;
    s.connectMs = s.idleMs = s.totalMs;
    s.limitSeconds = 0;  // totalMs bounds it
    return Engine(s, transfer, nullptr).run(url).body;
}

Engine::Settings Engine::forRequest(const Request& request) {
    Settings s;
    s.secret = request.CarriesSecret();
    s.username = request.username;
    s.password = request.password;
    s.toFile = request.toFile;
    // In memory a request can only lower the built-in maximum; for a file its limit is taken as it
    // stands.
    if (request.maxBytes > 0) {
        if (request.toFile.empty())
            s.maxBytes = std::min(request.maxBytes, MaxMemoryReplyBytes);
        else
            s.maxFileBytes = request.maxBytes;
    }
    // A request cannot switch the limit off: 0 and negative values give the default.
    s.limitSeconds = request.limitSeconds > 0 ? request.limitSeconds : DefaultTimeLimitSeconds;
    Timeouts t = CurrentTimeouts();
    s.connectMs = t.connectMs;
    // An idle limit of 0 would be reached at the first check, before anything could arrive.
    s.idleMs = t.idleMs < 1 ? 1 : t.idleMs;
    return s;
}

// Blocks until the reply is complete and calls the listeners on the calling thread.
Reply Get(const Request& request, Transfer* transfer) {
    globalInit();
    std::function<void(int)> onState;
    Engine::BytesNotice onBytes;
    if (transfer) {
        onState = transfer->OnState;
        onBytes = transfer->OnBytes;
    }
    return Engine(Engine::forRequest(request), transfer, onState, onBytes).run(Engine::urlText(request.url));
}

// Only the application's own thread needs the worker; on another thread, or without an
// application, this is a plain Get.
Reply GetOnWorker(const Request& request, Transfer& transfer) {
    QCoreApplication* app = QCoreApplication::instance();
    if (!app || QThread::currentThread() != app->thread()) return Get(request, &transfer);
    globalInit();
    // The worker and the queued calls refer to these locals, so join must come before this
    // function returns.
    QEventLoop loop;
    // The worker's states and its end travel to this thread as queued calls, in order.
    std::function<void(int)> posted;
    if (std::function<void(int)> toCaller = transfer.OnState)
        posted = [&loop, toCaller](int st) {
            QMetaObject::invokeMethod(&loop, [toCaller, st] { toCaller(st); }, Qt::QueuedConnection);
        };
    Engine::BytesNotice postedBytes;
    if (Engine::BytesNotice toCaller = transfer.OnBytes)
        postedBytes = [&loop, toCaller](long long bytes, long long total) {
            QMetaObject::invokeMethod(&loop, [toCaller, bytes, total] { toCaller(bytes, total); }, Qt::QueuedConnection);
        };
    Engine engine(Engine::forRequest(request), &transfer, posted, postedBytes);
    const std::string url = Engine::urlText(request.url);
    Reply reply;
    std::exception_ptr failure;
    bool done = false;
    std::thread worker([&] {
        try {
            reply = engine.run(url);
        } catch (...) {
            // An exception leaving the thread's function would end the program, so it is carried
            // over and thrown again on the calling thread.
            failure = std::current_exception();
        }
        // Queued after the states the engine has posted, so the caller has received them all
        // before the loop quits.
        QMetaObject::invokeMethod(&loop, [&] {
            done = true;
            loop.quit();
        }, Qt::QueuedConnection);
    });
    // Our loop ends only through "done"; ending without it means the
    // application is quitting, and from then on exec returns at once.
    loop.exec();
    // Wakes the transfer so that join does not wait for the rest of the reply.
    if (!done) transfer.Cancel();
    worker.join();
    // Comes before the worker's own result, so a quitting application gets the cancel error even
    // if the reply was complete.
    if (!done) throw RuntimeError(ErrCancelled, "The transfer was cancelled");
    if (failure) std::rethrow_exception(failure);
    return reply;
}

}  // namespace inet
