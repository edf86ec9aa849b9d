#pragma once
// One running instance per user: a local socket in the user's settings folder
// (owner-only, mode 0600). A second start connects to it and hands over its
// request: "ACTIVATE" brings the running main window to the front, "OPEN
// <path>" also opens that path there. The running instance answers only once
// the request has been carried out, so the sender waits for the open to finish.
#include <QObject>
#include <functional>
#include <string>

class QLocalServer;

namespace singleinstance {

// The socket's path for this user and settings folder.
std::string ServerName();

// Sends a request to a running instance and waits for its answer. False when
// no instance listens (reply untouched) or the connection broke before the answer.
bool Send(const std::string& request, std::string& reply);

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
