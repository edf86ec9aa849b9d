/*
 * Answers HTTP requests on a loopback port from a single worker thread that starts in the
 * constructor and is joined in the destructor. For each connection the worker reads the header
 * block, records the request target under mutex_, asks the handler for a Reply, then sends it and
 * closes, or parks the socket. Connections are served one after another, so a slow handler delays
 * the next client.
 */
#include "platform/inet/tests/LocalHttpServer.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <stdexcept>

namespace testhttp {

LocalHttpServer::LocalHttpServer(Handler handler) : handler_(std::move(handler)) {
    listenFd_ = ::socket(AF_INET, SOCK_STREAM, 0);
    if (listenFd_ < 0) throw std::runtime_error("socket");
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    // Port 0 lets the kernel pick a free port, which getsockname reads back below.
    addr.sin_port = 0;
    if (::bind(listenFd_, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0 || ::listen(listenFd_, 8) != 0)
        throw std::runtime_error("bind/listen");
    socklen_t len = sizeof addr;
    ::getsockname(listenFd_, reinterpret_cast<sockaddr*>(&addr), &len);
    port_ = ntohs(addr.sin_port);
    // Started last, because run() uses listenFd_ at once.
    thread_ = std::thread([this] { run(); });
}

LocalHttpServer::~LocalHttpServer() {
    stop_ = true;
    if (thread_.joinable()) thread_.join();
    // hanging_ has no lock: the worker alone touches it until the join above.
    for (int fd : hanging_) ::close(fd);
    ::close(listenFd_);
}

std::string LocalHttpServer::base() const { return "http://127.0.0.1:" + std::to_string(port_); }

std::vector<std::string> LocalHttpServer::targets() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return targets_;
}

void LocalHttpServer::run() {
    while (!stop_) {
        pollfd p{listenFd_, POLLIN, 0};
        // The 50 ms limit lets the loop notice stop_ when no client connects.
        if (::poll(&p, 1, 50) <= 0) continue;
        int fd = ::accept(listenFd_, nullptr, nullptr);
        if (fd < 0) continue;
        std::string request;
        char buf[4096];
        while (request.find("\r\n\r\n") == std::string::npos) {
            pollfd q{fd, POLLIN, 0};
            if (::poll(&q, 1, 2000) <= 0) break;
            ssize_t n = ::recv(fd, buf, sizeof buf, 0);
            if (n <= 0) break;
            request.append(buf, static_cast<size_t>(n));
        }
        std::string target;
        if (auto sp = request.find(' '); sp != std::string::npos) {
            auto sp2 = request.find(' ', sp + 1);
            // For "GET /a?b=1 HTTP/1.1" the spaces are at 3 and 10, so six characters from 4 give
            // "/a?b=1".
            target = request.substr(sp + 1, sp2 == std::string::npos ? std::string::npos : sp2 - sp - 1);
        }
        {
            std::lock_guard<std::mutex> lock(mutex_);
            targets_.push_back(target);
        }
        Reply r = handler_(target);
        if (r.hang) {
            // Left open so that the client sees neither data nor a close.
            hanging_.push_back(fd);
            continue;
        }
        std::string head = "HTTP/1.1 " + std::to_string(r.status) + " X\r\nContent-Type: text/plain\r\n" +
                           "Content-Length: " + std::to_string(r.body.size()) + "\r\nConnection: close\r\n\r\n";
        std::string all = head + r.body;
        size_t off = 0;
        while (off < all.size()) {
            // MSG_NOSIGNAL turns a vanished client into an error return instead of SIGPIPE.
            ssize_t n = ::send(fd, all.data() + off, all.size() - off, MSG_NOSIGNAL);
            if (n <= 0) break;
            off += static_cast<size_t>(n);
        }
        ::close(fd);
    }
}

}  // namespace testhttp
