#pragma once
// An HTTP or HTTPS server on 127.0.0.1 (a port the system picks) for tests:
// one thread, one request per connection, replies made by a handler from the
// request. It can ask for Basic authentication, stay silent, stop part way
// through a reply, and redirect. Its certificates come from a certificate
// authority made when the test runs (TestAuthority), never from a file.
#include <atomic>
#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <utility>
#include <vector>

namespace testhttp {

// A certificate authority of the test run's own (an EC key and a self-signed
// CA certificate) and a server certificate for 127.0.0.1 it signs. Two
// instances are two unrelated authorities.
class TestAuthority {
public:
    TestAuthority();
    ~TestAuthority();
    TestAuthority(const TestAuthority&) = delete;
    TestAuthority& operator=(const TestAuthority&) = delete;
    // The CA certificate, PEM: what a client must trust.
    const std::string& CaPem() const { return caPem_; }
    // The server's certificate chain and key, PEM.
    const std::string& ServerCertPem() const { return serverCertPem_; }
    const std::string& ServerKeyPem() const { return serverKeyPem_; }

private:
    std::string caPem_, serverCertPem_, serverKeyPem_;
};

struct Request {
    std::string method;
    std::string target;  // "/path?query" as sent
    std::vector<std::pair<std::string, std::string>> headers;
    // The Basic credentials sent, decoded; both empty without them.
    std::string user, password;
    bool hasBasic = false;
    std::string Header(const std::string& name) const;  // "" when absent; name in any case
};

struct Reply {
    Reply() = default;
    Reply(int s, std::string b) : status(s), body(std::move(b)) {}
    int status = 200;
    std::string body;
    bool hang = false;  // accept and never answer (to provoke a time-out)
    // Send only this many bytes of the reply (head included), then stay silent.
    long stallAfter = -1;
    // When above 0: send the head, then one body byte every this many ms.
    long trickleMs = 0;
    // With trickleMs: after this many body bytes, wait (20 s at most) until
    // holdUntil answers true, so a test sees the transfer under way for sure.
    size_t holdAfter = 0;
    std::function<bool()> holdUntil;
    std::vector<std::pair<std::string, std::string>> headers;  // extra ones, "Location" say
};

struct Options {
    // Serve HTTPS with this authority's server certificate; plain HTTP when null.
    const TestAuthority* tls = nullptr;
    // When set, a request without these Basic credentials gets 401 and never
    // reaches the handler.
    std::string basicUser, basicPassword;
};

// Decodes %XX escapes (and nothing else: "+" stays "+").
std::string PercentDecode(const std::string& text);
// The decoded value of a query key of a target; "" when absent.
std::string QueryValue(const std::string& target, const std::string& key);
// The query's keys in order, decoded.
std::vector<std::string> QueryKeys(const std::string& target);

class LocalHttpServer {
public:
    using Handler = std::function<Reply(const std::string& target)>;
    using RequestHandler = std::function<Reply(const Request& request)>;
    explicit LocalHttpServer(Handler handler);
    LocalHttpServer(Options options, RequestHandler handler);
    ~LocalHttpServer();
    LocalHttpServer(const LocalHttpServer&) = delete;
    LocalHttpServer& operator=(const LocalHttpServer&) = delete;

    int port() const { return port_; }
    // "http://127.0.0.1:<port>" or "https://127.0.0.1:<port>"
    std::string base() const;
    // Request targets seen so far ("/path?query"), those refused for their
    // credentials included.
    std::vector<std::string> targets() const;
    std::vector<Request> requests() const;
    // Connections whose TLS handshake failed (the client refused the certificate, say).
    int failedHandshakes() const { return failedHandshakes_; }
    // The server counts a refused handshake after the client has given up, so
    // a test waits for the count it expects (10 s at most, then what it has).
    int waitForFailedHandshakes(int count) const;
    // A request the client has sent may still wait in the listen queue; a test
    // waits for the number it expects (10 s at most, then what it has).
    size_t waitForRequests(size_t count) const;

private:
    struct Tls;
    void run();
    void serve(int fd);
    Options options_;
    RequestHandler handler_;
    std::unique_ptr<Tls> tls_;
    int listenFd_ = -1;
    int port_ = 0;
    std::atomic<bool> stop_{false};
    std::atomic<int> failedHandshakes_{0};
    mutable std::mutex mutex_;
    mutable std::condition_variable handshakeFailed_;
    mutable std::condition_variable requestSeen_;
    std::vector<Request> requests_;
    std::vector<int> hanging_;
    std::vector<void*> hangingTls_;
    std::thread thread_;
};

}  // namespace testhttp
