#pragma once
// One running instance per user: a local socket in the user's settings folder
// (owner-only, mode 0600); with a home too long for a socket path, in the
// session's runtime folder or a private (0700) folder in the temp folder (in
// /tmp where the temp folder's path is too long too).
// Each end talks only to a peer of the same user. A second start connects to it and hands over its
// request: "ACTIVATE" brings the running main window to the front, "OPEN
// <path>" also opens that path there. The running instance confirms at once
// that it took the request ("ACCEPTED"), then answers once the request has
// been carried out, so the sender waits for the open to finish, for a while
// (a file handed over during a download or a refresh is answered at once and
// opened when that ends).
#include <QObject>
#include <functional>
#include <string>

class QLocalServer;

namespace singleinstance {

// The socket's path for this user and settings folder; empty when no folder
// only this user can reach is to be had (then no instance is reached or served).
std::string ServerName();

// How long a sender waits for the running instance to take its request, and
// then for the answer (opening a file may ask the user things on the way).
constexpr int kAcceptMs = 20000;
constexpr int kAnswerMs = 10 * 60 * 1000;

// Whether an instance listens, asked without handing it anything.
bool Running();

// Sends a request to a running instance and waits for its answer. False when
// no instance listens or none took the request within acceptMs (reply
// untouched). When the instance took it but did not answer within answerMs,
// or went away meanwhile, reply is empty.
bool Send(const std::string& request, std::string& reply, int acceptMs = kAcceptMs, int answerMs = kAnswerMs);

class Server : public QObject {
    Q_OBJECT
public:
    // handler gets the request line and returns the answer.
    explicit Server(std::function<std::string(const std::string&)> handler, QObject* parent = nullptr);
    ~Server() override;
    // Starts listening; false when another instance already listens.
    bool Listen();
    bool IsListening() const;

private:
    std::function<std::string(const std::string&)> handler_;
    QLocalServer* server_ = nullptr;
};

}  // namespace singleinstance
