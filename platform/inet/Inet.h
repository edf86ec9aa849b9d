#pragma once
// HTTP and HTTPS over libcurl, for the update check and the web downloaders.
//
// Two entry points:
// - OpenURL: the update check's GET. HTTPS only (plain http only to 127.0.0.1
//   through a test hook); the body is answered whatever the HTTP status (an
//   error page comes back as text, as that caller expects); one time limit
//   for the whole transfer; a Transfer given to it can cancel it.
// - Get (with GetOnWorker for a window): the downloaders' GET. A request
//   carrying a secret (Basic credentials, or a query value added with
//   Url::AddSecret) goes over https only and is refused unsent otherwise; one
//   without may use plain http. Redirects are followed by hand: never from
//   https to http, never with a secret to another origin. Connecting may take
//   15 s and a transfer that receives nothing for 30 s fails (SetTimeouts).
//   A reply kept in memory must be complete within the request's time limit;
//   one streamed to a file must bring 1 KB a second over each whole period
//   of that limit (so a trickling server is given up either way).
//   A status outside 200-299 fails. The reply is kept in memory up to
//   MaxMemoryReplyBytes, or streamed to a file. The transfer states 0-12
//   are reported as they pass and a Transfer can be cancelled from another
//   thread.
//
// Certificates and host names are always verified. An address holding a secret
// exists only inside Url and the transfer: Url::Shown masks it, and no error
// text carries an address.
//
// Failures raise RuntimeError with these numbers:
#include <atomic>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <utility>
#include <vector>

namespace inet {

constexpr long ErrUrlMalformed = 35752;     // the address does not parse
constexpr long ErrProtocol = 35753;         // scheme not allowed (a secret over http, ftp:, a redirect to http)
constexpr long ErrConnect = 35754;          // host not found, refused, TLS failure, certificate refused
constexpr long ErrReceive = 35755;          // the transfer broke off or the reply is too large
constexpr long ErrFile = 35756;             // the reply could not be written to its file
constexpr long ErrHttpStatus = 35760;       // the server answered with a status outside 200-299
constexpr long ErrTimeout = 35761;          // no connection, or nothing received, within the time-out
constexpr long ErrRedirect = 35762;         // a redirect that would carry a secret elsewhere, or too many
constexpr long ErrTimeLimit = 35763;        // the reply did not finish (or keep its pace) within the time limit
constexpr long ErrCancelled = 32755;        // cancelled by the user: the program's quiet cancel code

// Largest reply OpenURL accepts.
constexpr long long MaxReplyBytes = 16LL * 1024 * 1024;
// The time limit of a request when none is given.
constexpr long DefaultTimeLimitSeconds = 60;
// Largest reply Get keeps in memory.
constexpr long long MaxMemoryReplyBytes = 64LL * 1024 * 1024;

class Transfer;

// GETs the address and answers the reply body. timeoutSeconds bounds the whole
// transfer (at least 1). A transfer given can cancel it from another thread
// (ErrCancelled), so a program that ends need not wait out the time limit.
std::string OpenURL(const std::string& url, long timeoutSeconds = 60, Transfer* transfer = nullptr);

// The address with the password of its "user:password@" part left out (the
// user stays): what may be stored. Text that is no such address comes back as is.
std::string WithoutPassword(const std::string& address);

// Test hook: lets OpenURL's http:// reach 127.0.0.1 only, so tests can serve
// replies from a plain local server. Off unless a test turns it on.
void AllowPlainHttpOnLoopback(bool allow);

// Test hook: trusts this certificate authority (PEM) instead of the system's,
// so tests can serve https from a local server; empty returns to the system's.
void TrustAuthorityForTests(const std::string& caPem);

// The transfer states, as the status lines show them.
namespace state {
constexpr int None = 0;
constexpr int ResolvingHost = 1;
constexpr int HostResolved = 2;
constexpr int Connecting = 3;
constexpr int Connected = 4;
constexpr int Requesting = 5;
constexpr int RequestSent = 6;
constexpr int ReceivingResponse = 7;
constexpr int ResponseReceived = 8;
constexpr int Disconnecting = 9;
constexpr int Disconnected = 10;
constexpr int Error = 11;
constexpr int ResponseCompleted = 12;
}  // namespace state

struct Timeouts {
    long connectMs = 15000;  // to connect (name look-up and TLS included)
    long idleMs = 30000;     // with nothing received
};
// Sets the time-outs of every later Get; answers the ones before (tests shorten them).
Timeouts SetTimeouts(Timeouts t);
Timeouts CurrentTimeouts();

// An address built from a base and parts; query values are percent-encoded
// (RFC 3986: all but letters, digits and "-._~"), so no value adds a
// parameter. Values added as secrets are masked in Shown().
class Url {
public:
    // Raises ErrUrlMalformed when base does not parse as an absolute http(s)
    // address (or any scheme; Get decides which it takes).
    explicit Url(const std::string& base);
    // Appends a path to the base's path ("/a" + "/b/c"); one "/" between them.
    Url& AddPath(const std::string& path);
    Url& Add(const std::string& key, const std::string& value);
    Url& AddSecret(const std::string& key, const std::string& value);
    bool HasSecret() const { return hasSecret_; }
    std::string Scheme() const;
    // The address with every secret value as "***": for messages and logs.
    std::string Shown() const;

private:
    friend class Engine;
    std::string text() const;  // the real address, for the transfer only
    std::string base_;         // scheme://authority/path, no query
    std::string query_, shownQuery_;
    bool hasSecret_ = false;
};

struct Request {
    explicit Request(Url u) : url(std::move(u)) {}
    Url url;
    // Basic authentication; a secret whenever either is set.
    std::string username, password;
    // When set, the body goes to this file (through a temporary file beside
    // it, renamed when complete) instead of into Reply::body.
    std::string toFile;
    // The largest body accepted (ErrReceive beyond it); 0: MaxMemoryReplyBytes
    // in memory, no limit for a file.
    long long maxBytes = 0;
    // Seconds a reply in memory may take in all; for a file, the period over
    // which it must average 1 KB a second. 0 or less: DefaultTimeLimitSeconds.
    long limitSeconds = DefaultTimeLimitSeconds;
    bool CarriesSecret() const { return url.HasSecret() || !username.empty() || !password.empty(); }
};

struct Reply {
    long status = 0;          // the HTTP status of the last response
    std::string statusText;   // its reason phrase ("OK")
    std::string body;         // empty when streamed to a file
    long long bytes = 0;      // body bytes received
};

// One request at a time, watched and cancellable. OnState gets each state as
// it passes (on the thread that runs the transfer for Get, on the calling
// thread for GetOnWorker). Cancel may be called from any thread; it aborts the
// running request and every later one until Reset.
class Transfer {
public:
    Transfer();
    ~Transfer();
    Transfer(const Transfer&) = delete;
    Transfer& operator=(const Transfer&) = delete;

    std::function<void(int state)> OnState;
    // The body bytes received so far and the length the server announced (-1
    // when it did not), each time more have come; on the same thread as OnState.
    std::function<void(long long bytes, long long total)> OnBytes;
    void Cancel();
    bool Cancelled() const { return cancelled_; }
    void Reset() { cancelled_ = false; }
    // The last response's status and reason ("404", "Not Found"), or the
    // failure's text when there was no response: the status line's error box.
    long ResponseCode() const;
    std::string ResponseInfo() const;

private:
    friend class Engine;
    std::atomic<bool> cancelled_{false};
    mutable std::mutex mutex_;
    void* multi_ = nullptr;  // the running transfer's multi handle, for the wake-up
    long code_ = 0;
    std::string info_;
};

// GETs on the calling thread; blocks until done.
Reply Get(const Request& request, Transfer* transfer = nullptr);

// GETs on a worker thread while the calling thread keeps handling its events
// (the window repaints, a Cancel button works); synchronous for the caller.
// When the application quits meanwhile, the transfer is cancelled and the
// call raises ErrCancelled once the worker has ended.
// The states reach OnState on the calling thread. Without a Qt application
// it runs as Get. The caller keeps its own windows from starting a second
// request meanwhile.
Reply GetOnWorker(const Request& request, Transfer& transfer);

}  // namespace inet
