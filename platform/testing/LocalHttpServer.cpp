/*
 * Serves HTTP or HTTPS on a loopback port to a client under test, records what was asked and can
 * misbehave on demand. The constructor prepares the TLS context and the socket and then starts one
 * thread, which accepts connections and serves them one after another. Each request is parsed,
 * recorded under the mutex and announced to waiters before the handler chooses a Reply, which may
 * be sent whole, trickled, cut short or withheld. Connections left hanging stay open until the
 * destructor has joined the thread. TestAuthority makes the throwaway certificates that the TLS
 * side presents and a client can be told to trust.
 */
#include "platform/testing/LocalHttpServer.h"

#include <chrono>
#include <arpa/inet.h>
#include <netinet/in.h>
#include <openssl/bio.h>
#include <openssl/err.h>
#include <openssl/evp.h>
#include <openssl/pem.h>
#include <openssl/ssl.h>
#include <openssl/x509.h>
#include <openssl/x509v3.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <csignal>
#include <stdexcept>
#include <strings.h>

namespace testhttp {
namespace {

// Frees an OpenSSL object with the function named in its type when the scope ends, also when
// check() throws halfway. Copying is barred because two owners would free the same pointer twice.
template <class T, void (*Free)(T*)>
struct Owned {
    T* p = nullptr;
    explicit Owned(T* v = nullptr) : p(v) {}
    ~Owned() {
        if (p) Free(p);
    }
    Owned(const Owned&) = delete;
    Owned& operator=(const Owned&) = delete;
};
using Key = Owned<EVP_PKEY, EVP_PKEY_free>;
using Cert = Owned<X509, X509_free>;
using Bio = Owned<BIO, BIO_free_all>;

void check(bool ok, const char* what) {
    if (!ok) throw std::runtime_error(std::string("test authority: ") + what);
}

// X509_add_ext stores a copy, so the extension made here is freed here.
void addExtension(X509* cert, X509V3_CTX* ctx, int nid, const char* value) {
    X509_EXTENSION* ext = X509V3_EXT_conf_nid(nullptr, ctx, nid, value);
    check(ext != nullptr, "extension");
    X509_add_ext(cert, ext, -1);
    X509_EXTENSION_free(ext);
}

// A certificate for key, signed by issuer (self-signed when issuer is null).
X509* makeCertificate(EVP_PKEY* key, const std::string& commonName, X509* issuer, EVP_PKEY* issuerKey, bool ca,
                      long serial) {
    X509* x = X509_new();
    check(x != nullptr, "certificate");
    // Versions count from zero, so 2 means X.509 v3, which extensions require.
    X509_set_version(x, 2);
    ASN1_INTEGER_set(X509_get_serialNumber(x), serial);
    // Valid from an hour ago, so a small difference between clocks does not make it not yet valid.
    X509_gmtime_adj(X509_getm_notBefore(x), -3600);
    X509_gmtime_adj(X509_getm_notAfter(x), 7L * 24 * 3600);
    // The key must be in place before the subject key identifier is added below, since "hash" is
    // computed from it.
    X509_set_pubkey(x, key);
    X509_NAME* name = X509_get_subject_name(x);
    X509_NAME_add_entry_by_txt(name, "CN", MBSTRING_ASC, reinterpret_cast<const unsigned char*>(commonName.c_str()),
                               -1, -1, 0);
    // A self-signed certificate names itself, so the subject has to be filled in before this copy
    // is taken.
    X509_set_issuer_name(x, issuer ? X509_get_subject_name(issuer) : name);
    X509V3_CTX ctx;
    X509V3_set_ctx_nodb(&ctx);
    // The extension texts are resolved against these two certificates: "hash" reads the subject's
    // key, "keyid" the issuer's identifier.
    X509V3_set_ctx(&ctx, issuer ? issuer : x, x, nullptr, nullptr, 0);
    addExtension(x, &ctx, NID_subject_key_identifier, "hash");
    if (ca) {
        addExtension(x, &ctx, NID_basic_constraints, "critical,CA:TRUE");
        addExtension(x, &ctx, NID_key_usage, "critical,keyCertSign,cRLSign");
    } else {
        // "always" makes this fail if the issuer has no key identifier; the authority got one
        // through the line shared by both kinds.
        addExtension(x, &ctx, NID_authority_key_identifier, "keyid:always");
        addExtension(x, &ctx, NID_basic_constraints, "critical,CA:FALSE");
        addExtension(x, &ctx, NID_key_usage, "critical,digitalSignature");
        addExtension(x, &ctx, NID_ext_key_usage, "serverAuth");
        // Clients connect by address, as base() spells it, and check it against this entry rather
        // than the common name.
        addExtension(x, &ctx, NID_subject_alt_name, "IP:127.0.0.1");
    }
    // Signed last, because the signature covers every field and extension set above.
    check(X509_sign(x, issuerKey ? issuerKey : key, EVP_sha256()) > 0, "signature");
    return x;
}

std::string pemOf(X509* cert) {
    Bio bio(BIO_new(BIO_s_mem()));
    PEM_write_bio_X509(bio.p, cert);
    char* data = nullptr;
    long n = BIO_get_mem_data(bio.p, &data);
    // The bytes belong to the memory BIO, so they are copied out before it is freed on return.
    return std::string(data, static_cast<size_t>(n));
}

std::string pemOf(EVP_PKEY* key) {
    Bio bio(BIO_new(BIO_s_mem()));
    PEM_write_bio_PrivateKey(bio.p, key, nullptr, nullptr, 0, nullptr, nullptr);
    char* data = nullptr;
    long n = BIO_get_mem_data(bio.p, &data);
    return std::string(data, static_cast<size_t>(n));
}

std::string base64Decode(const std::string& text) {
    std::string out(text.size(), '\0');
    // Writes three bytes for every four characters and counts padding as zero bytes: "YWI=" yields
    // 3, and the one '=' found below brings that to 2, "ab". Malformed text gives a negative count
    // and so an empty result.
    int n = EVP_DecodeBlock(reinterpret_cast<unsigned char*>(out.data()),
                            reinterpret_cast<const unsigned char*>(text.data()), static_cast<int>(text.size()));
    if (n < 0) return {};
    size_t pad = 0;
    for (size_t i = text.size(); i > 0 && text[i - 1] == '='; --i) ++pad;
    out.resize(static_cast<size_t>(n) - std::min(pad, static_cast<size_t>(n)));
    return out;
}

std::string trim(const std::string& s) {
    size_t b = s.find_first_not_of(" \t");
    if (b == std::string::npos) return {};
    // A carriage return is stripped at the end only; a string of blanks alone has already returned
    // empty.
    size_t e = s.find_last_not_of(" \t\r");
    return s.substr(b, e - b + 1);
}

// Reads the request line, then headers up to the empty line, then Basic credentials. Text that
// broke off early still gives a Request, with whatever could be read and the rest left at its
// defaults.
Request parseRequest(const std::string& text) {
    Request r;
    size_t lineEnd = text.find("\r\n");
    std::string first = text.substr(0, lineEnd);
    size_t sp = first.find(' ');
    if (sp != std::string::npos) {
        r.method = first.substr(0, sp);
        size_t sp2 = first.find(' ', sp + 1);
        // Without a second space the target runs to the end of the line.
        r.target = first.substr(sp + 1, sp2 == std::string::npos ? std::string::npos : sp2 - sp - 1);
    }
    size_t pos = lineEnd == std::string::npos ? text.size() : lineEnd + 2;
    while (pos < text.size()) {
        size_t end = text.find("\r\n", pos);
        // An empty line ends the headers; a last line without its line break is dropped.
        if (end == std::string::npos || end == pos) break;
        std::string line = text.substr(pos, end - pos);
        size_t colon = line.find(':');
        if (colon != std::string::npos) r.headers.emplace_back(line.substr(0, colon), trim(line.substr(colon + 1)));
        pos = end + 2;
    }
    std::string auth = r.Header("Authorization");
    if (auth.size() > 6 && strncasecmp(auth.c_str(), "Basic ", 6) == 0) {
        std::string pair = base64Decode(trim(auth.substr(6)));
        // Split at the first colon, so a password may contain colons: "u:a:b" is user "u" with
        // password "a:b".
        size_t colon = pair.find(':');
        if (colon != std::string::npos) {
            r.hasBasic = true;
            r.user = pair.substr(0, colon);
            r.password = pair.substr(colon + 1);
        }
    }
    return r;
}

std::string reasonOf(int status) {
    switch (status) {
    case 200: return "OK";
    case 301: return "Moved Permanently";
    case 302: return "Found";
    case 401: return "Unauthorized";
    case 403: return "Forbidden";
    case 404: return "Not Found";
    case 500: return "Internal Server Error";
    case 503: return "Service Unavailable";
    default: return "Status";
    }
}

}  // namespace

// Names compare without case and the first match wins. An absent header and an empty one both give
// an empty string.
std::string Request::Header(const std::string& name) const {
    for (const auto& [k, v] : headers)
        if (strcasecmp(k.c_str(), name.c_str()) == 0) return v;
    return {};
}

// Turns "%41b" into "Ab". A '%' without two hex digits after it is kept as it stands, and '+' is
// not turned into a space.
std::string PercentDecode(const std::string& text) {
    std::string out;
    out.reserve(text.size());
    auto hex = [](char c) -> int {
        if (c >= '0' && c <= '9') return c - '0';
        if (c >= 'a' && c <= 'f') return c - 'a' + 10;
        if (c >= 'A' && c <= 'F') return c - 'A' + 10;
        return -1;
    };
    for (size_t i = 0; i < text.size(); ++i) {
        if (text[i] == '%' && i + 2 < text.size() && hex(text[i + 1]) >= 0 && hex(text[i + 2]) >= 0) {
            out += static_cast<char>(hex(text[i + 1]) * 16 + hex(text[i + 2]));
            i += 2;
        } else {
            out += text[i];
        }
    }
    return out;
}

namespace {
std::vector<std::pair<std::string, std::string>> queryPairs(const std::string& target) {
    std::vector<std::pair<std::string, std::string>> pairs;
    size_t q = target.find('?');
    if (q == std::string::npos) return pairs;
    std::string query = target.substr(q + 1);
    size_t pos = 0;
    // The bound includes the end, so an empty last part still counts: "?a=1&" gives the pair a, 1
    // and a pair of empty strings.
    while (pos <= query.size()) {
        size_t amp = query.find('&', pos);
        std::string part = query.substr(pos, amp == std::string::npos ? std::string::npos : amp - pos);
        size_t eq = part.find('=');
        // Decoded after splitting, so an encoded '&' or '=' stays part of its key or value. A part
        // without '=' is a key with an empty value.
        pairs.emplace_back(PercentDecode(part.substr(0, eq)),
                           eq == std::string::npos ? std::string() : PercentDecode(part.substr(eq + 1)));
        if (amp == std::string::npos) break;
        pos = amp + 1;
    }
    return pairs;
}
}  // namespace

// The first of repeated keys wins. A missing key looks the same as an empty value here; QueryKeys
// tells them apart.
std::string QueryValue(const std::string& target, const std::string& key) {
    for (const auto& [k, v] : queryPairs(target))
        if (k == key) return v;
    return {};
}

std::vector<std::string> QueryKeys(const std::string& target) {
    std::vector<std::string> keys;
    for (const auto& kv : queryPairs(target)) keys.push_back(kv.first);
    return keys;
}

TestAuthority::TestAuthority() {
    static std::atomic<long> serial{1};
    // Each authority takes two numbers, n for itself and n + 1 for its server: the first gets 1
    // and 2, the next 3 and 4. With n in its name as well, no two authorities in a process look
    // alike to a client.
    const long n = serial.fetch_add(2);
    Key caKey(EVP_EC_gen("P-256"));
    Key serverKey(EVP_EC_gen("P-256"));
    check(caKey.p && serverKey.p, "key");
    Cert ca(makeCertificate(caKey.p, "Kestrabel Test Authority " + std::to_string(n), nullptr, nullptr, true, n));
    Cert server(makeCertificate(serverKey.p, "127.0.0.1", ca.p, caKey.p, false, n + 1));
    // Just the PEM texts outlive the constructor; the authority's private key is freed with caKey,
    // so it signs nothing further.
    caPem_ = pemOf(ca.p);
    serverCertPem_ = pemOf(server.p);
    serverKeyPem_ = pemOf(serverKey.p);
}

TestAuthority::~TestAuthority() = default;

struct LocalHttpServer::Tls {
    SSL_CTX* ctx = nullptr;
    ~Tls() {
        if (ctx) SSL_CTX_free(ctx);
    }
};

LocalHttpServer::LocalHttpServer(Handler handler)
    : LocalHttpServer(Options{}, [h = std::move(handler)](const Request& r) { return h(r.target); }) {}

LocalHttpServer::LocalHttpServer(Options options, RequestHandler handler)
    : options_(std::move(options)), handler_(std::move(handler)) {
    // A client that hangs up mid-reply must not end the test program.
    std::signal(SIGPIPE, SIG_IGN);
    if (options_.tls) {
        tls_ = std::make_unique<Tls>();
        tls_->ctx = SSL_CTX_new(TLS_server_method());
        check(tls_->ctx != nullptr, "context");
        Bio certBio(BIO_new_mem_buf(options_.tls->ServerCertPem().data(),
                                    static_cast<int>(options_.tls->ServerCertPem().size())));
        Cert cert(PEM_read_bio_X509(certBio.p, nullptr, nullptr, nullptr));
        Bio keyBio(BIO_new_mem_buf(options_.tls->ServerKeyPem().data(),
                                   static_cast<int>(options_.tls->ServerKeyPem().size())));
        Key key(PEM_read_bio_PrivateKey(keyBio.p, nullptr, nullptr, nullptr));
        check(cert.p && key.p, "server certificate");
        // The context takes its own references, so cert and key may be freed at the end of this
        // block.
        check(SSL_CTX_use_certificate(tls_->ctx, cert.p) == 1 && SSL_CTX_use_PrivateKey(tls_->ctx, key.p) == 1,
              "server certificate");
    }
    listenFd_ = ::socket(AF_INET, SOCK_STREAM, 0);
    if (listenFd_ < 0) throw std::runtime_error("socket");
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    addr.sin_port = 0;
    if (::bind(listenFd_, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0 || ::listen(listenFd_, 8) != 0)
        throw std::runtime_error("bind/listen");
    // Port 0 let the system choose; the number it picked is read back here.
    socklen_t len = sizeof addr;
    ::getsockname(listenFd_, reinterpret_cast<sockaddr*>(&addr), &len);
    port_ = ntohs(addr.sin_port);
    // Started last, because run() uses the socket and the TLS context at once.
    thread_ = std::thread([this] { run(); });
}

LocalHttpServer::~LocalHttpServer() {
    stop_ = true;
    // The hanging lists have no lock and belong to the serving thread, so they are touched only
    // after it has ended. SSL_free leaves the descriptors open, hence the separate close.
    if (thread_.joinable()) thread_.join();
    for (void* s : hangingTls_) SSL_free(static_cast<SSL*>(s));
    for (int fd : hanging_) ::close(fd);
    ::close(listenFd_);
}

std::string LocalHttpServer::base() const {
    return std::string(options_.tls ? "https" : "http") + "://127.0.0.1:" + std::to_string(port_);
}

std::vector<std::string> LocalHttpServer::targets() const {
    std::lock_guard<std::mutex> lock(mutex_);
    std::vector<std::string> t;
    for (const Request& r : requests_) t.push_back(r.target);
    return t;
}

std::vector<Request> LocalHttpServer::requests() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return requests_;
}

// Waits up to ten seconds and returns the number actually seen, which is below count on a timeout,
// so callers compare it. A request counts once it is recorded, perhaps before its reply is sent.
size_t LocalHttpServer::waitForRequests(size_t count) const {
    std::unique_lock lock(mutex_);
    requestSeen_.wait_for(lock, std::chrono::seconds(10), [&] { return requests_.size() >= count; });
    return requests_.size();
}

// Like waitForRequests, but for TLS clients that gave up during the handshake; those never appear
// among the requests.
int LocalHttpServer::waitForFailedHandshakes(int count) const {
    std::unique_lock lock(mutex_);
    handshakeFailed_.wait_for(lock, std::chrono::seconds(10), [&] { return failedHandshakes_ >= count; });
    return failedHandshakes_;
}

void LocalHttpServer::run() {
    while (!stop_) {
        pollfd p{listenFd_, POLLIN, 0};
        // The short timeout lets the loop notice stop_ within about 50 ms when no client comes.
        if (::poll(&p, 1, 50) <= 0) continue;
        int fd = ::accept(listenFd_, nullptr, nullptr);
        if (fd < 0) continue;
        // Runs on this thread, so a slow or trickled reply delays the next connection.
        serve(fd);
    }
}

// Takes over fd: on every path it is either closed here or put in hanging_ for the destructor. One
// request is answered per connection.
void LocalHttpServer::serve(int fd) {
    // A client that stops talking must not hold the server.
    timeval tv{2, 0};
    ::setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &tv, sizeof tv);
    SSL* ssl = nullptr;
    if (tls_) {
        ssl = SSL_new(tls_->ctx);
        SSL_set_fd(ssl, fd);
        if (SSL_accept(ssl) != 1) {
            {
                std::lock_guard lock(mutex_);
                ++failedHandshakes_;
            }
            handshakeFailed_.notify_all();
            // The error queue belongs to the thread and would otherwise colour the result of the
            // next connection's TLS calls.
            ERR_clear_error();
            SSL_free(ssl);
            ::close(fd);
            return;
        }
    }
    // Gives up after two seconds of silence, by poll on a plain socket and by the receive timeout
    // set above under TLS.
    auto receive = [&](char* buf, size_t n) -> long {
        if (ssl) return SSL_read(ssl, buf, static_cast<int>(n));
        pollfd q{fd, POLLIN, 0};
        if (::poll(&q, 1, 2000) <= 0) return -1;
        return ::recv(fd, buf, n, 0);
    };
    // One call may take just part of the data, so it repeats until all is sent; false means the
    // client is gone.
    auto sendAll = [&](const char* data, size_t n) {
        size_t off = 0;
        while (off < n) {
            long k = ssl ? SSL_write(ssl, data + off, static_cast<int>(n - off))
                         : ::send(fd, data + off, n - off, MSG_NOSIGNAL);
            if (k <= 0) return false;
            off += static_cast<size_t>(k);
        }
        return true;
    };
    std::string text;
    char buf[4096];
    // The whole text is searched each time, so a blank line split between two reads is still
    // found. Reading stops with the head; a request body is not awaited.
    while (text.find("\r\n\r\n") == std::string::npos) {
        long n = receive(buf, sizeof buf);
        if (n <= 0) break;
        text.append(buf, static_cast<size_t>(n));
    }
    Request request = parseRequest(text);
    {
        std::lock_guard<std::mutex> lock(mutex_);
        // Recorded before the credentials are checked, so refused and hanging requests are listed
        // too.
        requests_.push_back(request);
    }
    requestSeen_.notify_all();
    Reply r;
    // Setting either one turns the check on, and then both must match, the unset one as empty.
    bool wanted = !options_.basicUser.empty() || !options_.basicPassword.empty();
    if (wanted && !(request.hasBasic && request.user == options_.basicUser &&
                    request.password == options_.basicPassword)) {
        r.status = 401;
        r.body = "401 Unauthorized";
        r.headers.emplace_back("WWW-Authenticate", "Basic realm=\"test\"");
    } else {
        // Called without the mutex held, so a handler may itself ask for targets() or requests().
        r = handler_(request);
    }
    if (r.hang) {
        hanging_.push_back(fd);
        if (ssl) hangingTls_.push_back(ssl);
        return;
    }
    // Content-Length states the full body even if the reply is then stalled or trickled, so the
    // client knows that more is due.
    std::string all = "HTTP/1.1 " + std::to_string(r.status) + " " + reasonOf(r.status) +
                      "\r\nContent-Type: text/plain\r\nContent-Length: " + std::to_string(r.body.size()) + "\r\n";
    for (const auto& [k, v] : r.headers) all += k + ": " + v + "\r\n";
    all += "Connection: close\r\n\r\n" + r.body;
    // Counted from the first byte of the status line, not of the body. 0 sends nothing, a negative
    // value turns stalling off, and a value at or past the end leaves an ordinary reply.
    if (r.stallAfter >= 0 && static_cast<size_t>(r.stallAfter) < all.size()) {
        sendAll(all.data(), static_cast<size_t>(r.stallAfter));
        hanging_.push_back(fd);
        if (ssl) hangingTls_.push_back(ssl);
        return;
    }
    if (r.trickleMs > 0) {
        // The head at once, then the body a byte at a time until the client gives up.
        bool open = sendAll(all.data(), all.size() - r.body.size());
        for (size_t i = 0; open && i < r.body.size() && !stop_; ++i) {
            // Pauses before the body byte with index holdAfter, so exactly that many bytes are out
            // while the test does its part. The wait ends when holdUntil() agrees, after 20
            // seconds, or when the server stops.
            if (r.holdUntil && i == r.holdAfter) {
                const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(20);
                while (!stop_ && !r.holdUntil() && std::chrono::steady_clock::now() < until)
                    std::this_thread::sleep_for(std::chrono::milliseconds(1));
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(r.trickleMs));
            open = sendAll(r.body.data() + i, 1);
        }
    } else {
        sendAll(all.data(), all.size());
    }
    if (ssl) {
        // Sends the TLS closing notice, so the client can tell a finished reply from a cut one;
        // the peer's own notice is not awaited.
        SSL_shutdown(ssl);
        SSL_free(ssl);
    }
    ::close(fd);
}

}  // namespace testhttp
