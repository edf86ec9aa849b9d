#pragma once
// A plain HTTP server on 127.0.0.1 for tests: one thread, one request per
// connection, replies made by a handler from the request target.
#include <atomic>
#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace testhttp {

struct Reply {
    int status = 200;
    std::string body;
    bool hang = false;  // accept and never answer (to provoke a time-out)
};

class LocalHttpServer {
public:
    using Handler = std::function<Reply(const std::string& target)>;
    explicit LocalHttpServer(Handler handler);
    ~LocalHttpServer();
    LocalHttpServer(const LocalHttpServer&) = delete;
    LocalHttpServer& operator=(const LocalHttpServer&) = delete;

    int port() const { return port_; }
    // "http://127.0.0.1:<port>"
    std::string base() const;
    // Request targets seen so far ("/path?query").
    std::vector<std::string> targets() const;

private:
    void run();
    Handler handler_;
    int listenFd_ = -1;
    int port_ = 0;
    std::atomic<bool> stop_{false};
    mutable std::mutex mutex_;
    std::vector<std::string> targets_;
    std::vector<int> hanging_;
    std::thread thread_;
};

}  // namespace testhttp
