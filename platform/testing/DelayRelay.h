#pragma once
// A TCP relay on the loopback, in the process of the benchmark or test that
// makes it, between a client and the PostgreSQL test cluster's Unix socket:
// every chunk either way is handed on a fixed delay after it arrived, as a
// server across a network would answer. It listens on 127.0.0.1 at a port the system picks,
// takes a bounded number of connections and stops with its object; the delay
// may change between connections' exchanges.
// It also reads the client's side of the wire protocol: the statements sent
// (a simple query or an execute each, by kind) and the round trips (a send
// after the server's last answer).
#include <arpa/inet.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <cstring>
#include <deque>
#include <map>
#include <memory>
#include <mutex>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

namespace testsupport {

class DelayRelay {
public:
    using Clock = std::chrono::steady_clock;

    // What the clients sent since the last Take.
    struct Tally {
        long statements = 0, roundTrips = 0;
        std::map<std::string, long> kinds;  // a statement's text, numbers and quoted texts blanked
    };

    DelayRelay(std::string socketPath, std::chrono::microseconds delay, int mostConnections = 256)
        : socketPath_(std::move(socketPath)), delay_(delay.count()), mostConnections_(mostConnections) {
        listener_ = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        if (listener_ < 0) throw std::runtime_error("relay: no socket");
        sockaddr_in a{};
        a.sin_family = AF_INET;
        a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        a.sin_port = 0;
        socklen_t length = sizeof a;
        if (::bind(listener_, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0 || ::listen(listener_, 16) != 0 ||
            ::getsockname(listener_, reinterpret_cast<sockaddr*>(&a), &length) != 0) {
            ::close(listener_);
            throw std::runtime_error("relay: cannot listen on the loopback");
        }
        port_ = ntohs(a.sin_port);
        acceptor_ = std::thread([this] { Accept(); });
    }

    ~DelayRelay() {
        stop_ = true;
        acceptor_.join();
        ::close(listener_);
        for (auto& link : links_) link->Stop();
        links_.clear();
    }
    DelayRelay(const DelayRelay&) = delete;
    DelayRelay& operator=(const DelayRelay&) = delete;

    int port() const { return port_; }
    void set_delay(std::chrono::microseconds delay) { delay_ = delay.count(); }

    Tally Take() {
        std::lock_guard<std::mutex> lock(tallyLock_);
        Tally out = std::move(tally_);
        tally_ = Tally{};
        return out;
    }

    // A statement's kind: its text with numbers and quoted texts blanked, cut short.
    static std::string KindOf(const std::string& text) {
        std::string out;
        bool quoted = false, number = false;
        for (const char c : text) {
            if (quoted) {
                if (c == '\'') quoted = false;
                continue;
            }
            if (c == '\'') {
                quoted = true;
                out += "'?'";
                number = false;
            } else if (c >= '0' && c <= '9') {
                if (!number) out += 'N';
                number = true;
            } else {
                number = number && ((c >= 'a' && c <= 'f') || c == 'x');
                if (!number) out += c;
            }
            if (out.size() >= 90) break;
        }
        return out;
    }

private:
    // One way of a connection: chunks read, handed on when due.
    struct Pipe {
        std::mutex lock;
        std::condition_variable ready;
        std::deque<std::pair<Clock::time_point, std::string>> chunks;  // an empty chunk ends the way
    };

    struct Link {
        int client = -1, server = -1;
        Pipe up, down;
        std::vector<std::thread> threads;
        void Stop() {
            ::shutdown(client, SHUT_RDWR);
            ::shutdown(server, SHUT_RDWR);
            for (std::thread& t : threads) t.join();
            ::close(client);
            ::close(server);
        }
    };

    void Accept() {
        while (!stop_) {
            pollfd p{listener_, POLLIN, 0};
            if (::poll(&p, 1, 50) <= 0) continue;
            const int client = ::accept4(listener_, nullptr, nullptr, SOCK_CLOEXEC);
            if (client < 0) continue;
            if (static_cast<int>(links_.size()) >= mostConnections_) {
                ::close(client);
                continue;
            }
            const int server = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
            sockaddr_un u{};
            u.sun_family = AF_UNIX;
            std::strncpy(u.sun_path, socketPath_.c_str(), sizeof u.sun_path - 1);
            if (server < 0 || ::connect(server, reinterpret_cast<sockaddr*>(&u), sizeof u) != 0) {
                if (server >= 0) ::close(server);
                ::close(client);
                continue;
            }
            const int on = 1;
            ::setsockopt(client, IPPROTO_TCP, TCP_NODELAY, &on, sizeof on);
            auto link = std::make_unique<Link>();
            link->client = client;
            link->server = server;
            Link* l = link.get();
            auto parser = std::make_shared<Parser>();
            l->threads.emplace_back([this, l, parser] { Read(l->client, l->up, parser.get()); });
            l->threads.emplace_back([l] { Write(l->server, l->up); });
            l->threads.emplace_back([this, l] { Read(l->server, l->down, nullptr); });
            l->threads.emplace_back([l] { Write(l->client, l->down); });
            links_.push_back(std::move(link));
        }
    }

    // The client's messages: a start-up packet (perhaps after an SSL or GSS
    // request), then messages of a type byte and a length.
    struct Parser {
        std::string pending;
        bool started = false;
    };

    void Read(int from, Pipe& pipe, Parser* parser) {
        std::vector<char> buffer(1 << 16);
        for (;;) {
            const ssize_t n = ::read(from, buffer.data(), buffer.size());
            const Clock::time_point due = Clock::now() + std::chrono::microseconds(delay_.load());
            std::string chunk = n > 0 ? std::string(buffer.data(), static_cast<size_t>(n)) : std::string();
            if (n > 0) {
                if (parser)
                    Note(*parser, chunk);
                else
                    answered_ = true;
            }
            {
                std::lock_guard<std::mutex> lock(pipe.lock);
                pipe.chunks.emplace_back(due, std::move(chunk));
            }
            pipe.ready.notify_one();
            if (n <= 0) return;
        }
    }

    static void Write(int to, Pipe& pipe) {
        for (;;) {
            std::pair<Clock::time_point, std::string> next;
            {
                std::unique_lock<std::mutex> lock(pipe.lock);
                pipe.ready.wait(lock, [&] { return !pipe.chunks.empty(); });
                next = std::move(pipe.chunks.front());
                pipe.chunks.pop_front();
            }
            std::this_thread::sleep_until(next.first);
            if (next.second.empty()) {
                ::shutdown(to, SHUT_WR);
                return;
            }
            for (size_t done = 0; done < next.second.size();) {
                // A peer gone while its bytes waited is an end, not a SIGPIPE that kills the test.
                const ssize_t w = ::send(to, next.second.data() + done, next.second.size() - done, MSG_NOSIGNAL);
                if (w <= 0) return;
                done += static_cast<size_t>(w);
            }
        }
    }

    static uint32_t Word(const std::string& s, size_t at) {
        uint32_t v = 0;
        std::memcpy(&v, s.data() + at, 4);
        return ntohl(v);
    }

    void Note(Parser& p, const std::string& chunk) {
        // A connection's goodbye (Terminate alone) waits for no answer.
        const bool goodbye = p.started && p.pending.empty() && chunk.size() == 5 && chunk[0] == 'X';
        p.pending += chunk;
        std::lock_guard<std::mutex> lock(tallyLock_);
        if (p.started && !goodbye && answered_.exchange(false)) ++tally_.roundTrips;
        for (;;) {
            if (!p.started) {
                if (p.pending.size() < 8) return;
                const uint32_t length = Word(p.pending, 0);
                if (length < 8 || p.pending.size() < length) return;
                const uint32_t code = Word(p.pending, 4);
                // SSLRequest and GSSENCRequest come before the start-up packet.
                p.started = code != 80877103 && code != 80877104;
                p.pending.erase(0, length);
                continue;
            }
            if (p.pending.size() < 5) return;
            const uint32_t length = Word(p.pending, 1);
            if (length < 4 || p.pending.size() < length + 1u) return;
            const char type = p.pending[0];
            if (type == 'Q') {
                ++tally_.statements;
                ++tally_.kinds[KindOf(std::string(p.pending.data() + 5, strnlen(p.pending.data() + 5, length - 4)))];
            } else if (type == 'E') {
                ++tally_.statements;
                ++tally_.kinds["(execute of a prepared statement)"];
            } else if (type == 'P') {
                // Parse: the plan's name, then its text; named by kind, not counted.
                const char* body = p.pending.data() + 5;
                const size_t name = strnlen(body, length - 4);
                if (name + 1 < length - 4) {
                    const char* text = body + name + 1;
                    ++tally_.kinds["(prepared) " + KindOf(std::string(text, strnlen(text, length - 5 - name)))];
                }
            }
            p.pending.erase(0, length + 1u);
        }
    }

    std::string socketPath_;
    std::atomic<int64_t> delay_;
    int mostConnections_;
    int listener_ = -1, port_ = 0;
    std::atomic<bool> stop_{false}, answered_{true};
    std::thread acceptor_;
    std::vector<std::unique_ptr<Link>> links_;  // the acceptor's until it stops
    std::mutex tallyLock_;
    Tally tally_;
};

}  // namespace testsupport
