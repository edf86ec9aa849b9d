#include "app/shell/SingleInstance.h"

#include <QLocalServer>
#include <QLocalSocket>
#include <sys/socket.h>
#include <sys/un.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>

#include <QCryptographicHash>
#include <QDeadlineTimer>
#include <QDir>
#include <QPointer>

#include "app/core/modAppPaths.h"

namespace singleinstance {
namespace {
constexpr int kConnectMs = 2000;
const QByteArray kAccepted = "ACCEPTED";

// The next line from the socket (kept in buffer between calls); empty when
// none came within waitMs or the connection closed first.
std::string readLine(QLocalSocket& s, QByteArray& buffer, int waitMs) {
    QDeadlineTimer deadline(waitMs);
    while (!buffer.contains('\n')) {
        if (s.bytesAvailable() == 0) {
            if (deadline.hasExpired() || !s.waitForReadyRead(static_cast<int>(deadline.remainingTime()))) break;
        }
        buffer += s.readAll();
    }
    const qsizetype nl = buffer.indexOf('\n');
    if (nl < 0) return {};
    std::string line = buffer.left(nl).toStdString();
    buffer.remove(0, nl + 1);
    return line;
}

// Socket paths are limited to about 100 bytes.
constexpr size_t kMaxSocketPath = 100;

// A folder only this user can enter: ours, no link, no access for others.
bool IsPrivateFolder(const std::string& dir) {
    struct stat st{};
    return ::lstat(dir.c_str(), &st) == 0 && S_ISDIR(st.st_mode) && st.st_uid == ::getuid() && (st.st_mode & 077) == 0;
}

// True when the other end of the connection runs as this user.
bool PeerIsThisUser(qintptr fd) {
    ucred cred{};
    socklen_t len = sizeof cred;
    return fd >= 0 && ::getsockopt(static_cast<int>(fd), SOL_SOCKET, SO_PEERCRED, &cred, &len) == 0 &&
           cred.uid == ::getuid();
}
}  // namespace

std::string ServerName() {
    std::string home = modAppPaths::HomeFolder();
    std::string path = home + "/instance.sock";
    if (path.size() < kMaxSocketPath) return path;
    // A long home: a name of its own in a folder no other user can reach, the
    // session's runtime folder or else a private folder in the temp folder.
    const std::string name =
        QCryptographicHash::hash(QByteArray::fromStdString(home), QCryptographicHash::Sha1).toHex().left(16).toStdString() +
        ".sock";
    if (const char* runtime = std::getenv("XDG_RUNTIME_DIR"); runtime && *runtime && IsPrivateFolder(runtime)) {
        path = std::string(runtime) + "/kestrabel-" + name;
        if (path.size() < kMaxSocketPath) return path;
    }
    // The temp folder, or /tmp where that one's path is too long.
    for (const std::string& temp : {QDir::tempPath().toStdString(), std::string("/tmp")}) {
        const std::string dir = temp + "/kestrabel-" + std::to_string(::getuid());
        path = dir + "/" + name;
        if (path.size() >= kMaxSocketPath) continue;
        ::mkdir(dir.c_str(), 0700);
        // A folder of that name that another user made, or opened up, is not used.
        return IsPrivateFolder(dir) ? path : std::string();
    }
    return {};
}

bool Running() {
    const std::string path = ServerName();
    sockaddr_un address{};
    if (path.empty() || path.size() >= sizeof address.sun_path) return false;
    address.sun_family = AF_UNIX;
    std::memcpy(address.sun_path, path.c_str(), path.size() + 1);
    const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0) return false;
    // A socket a crashed instance left refuses the connection.
    const bool listens = ::connect(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address) == 0;
    ::close(fd);
    return listens;
}

bool Send(const std::string& request, std::string& reply, int acceptMs, int answerMs) {
    const std::string name = ServerName();
    if (name.empty()) return false;
    QLocalSocket socket;
    socket.connectToServer(QString::fromStdString(name));
    if (!socket.waitForConnected(kConnectMs)) return false;
    // The request may carry a file path: only an instance of this user hears it.
    if (!PeerIsThisUser(socket.socketDescriptor())) return false;
    socket.write(QByteArray::fromStdString(request + "\n"));
    socket.flush();
    if (!socket.waitForBytesWritten(kConnectMs) && socket.bytesToWrite() > 0) return false;
    QByteArray buffer;
    if (readLine(socket, buffer, acceptMs) != kAccepted.toStdString()) return false;
    reply = readLine(socket, buffer, answerMs);
    return true;
}

Server::Server(std::function<std::string(const std::string&)> handler, QObject* parent)
    : QObject(parent), handler_(std::move(handler)) {}

Server::~Server() {
    if (server_) server_->close();
}

bool Server::IsListening() const { return server_ && server_->isListening(); }

bool Server::Listen() {
    const std::string path = ServerName();
    // No private place for the socket: this start runs on its own.
    if (path.empty()) return true;
    const QString name = QString::fromStdString(path);
    server_ = new QLocalServer(this);
    // Owner-only from its creation on (Qt's own access option would rename the
    // socket over one that another instance is listening on).
    auto listen = [&] {
        const mode_t old = ::umask(077);
        const bool ok = server_->listen(name);
        ::umask(old);
        return ok;
    };
    // Binding first decides between two starts at the same moment: only one
    // can create the socket, the other finds it in use.
    if (!listen()) {
        // Somebody answering on the socket is a running instance.
        {
            QLocalSocket probe;
            probe.connectToServer(name);
            if (probe.waitForConnected(kConnectMs)) return false;
        }
        // What is left is a socket of a crashed instance.
        QLocalServer::removeServer(name);
        if (!listen()) return false;
    }
    ::chmod(server_->fullServerName().toLocal8Bit().constData(), S_IRUSR | S_IWUSR);
    connect(server_, &QLocalServer::newConnection, this, [this] {
        while (QLocalSocket* s = server_->nextPendingConnection()) {
            connect(s, &QLocalSocket::disconnected, s, &QObject::deleteLater);
            if (!PeerIsThisUser(s->socketDescriptor())) {
                s->abort();
                continue;
            }
            connect(s, &QLocalSocket::readyRead, this, [this, s] {
                if (!s->canReadLine()) return;
                // One request a connection.
                disconnect(s, &QLocalSocket::readyRead, this, nullptr);
                std::string line = s->readLine().trimmed().toStdString();
                s->write(kAccepted + "\n");
                s->flush();
                // The handler may wait for the user (a message box); the sender
                // may be gone by then, and its socket with it.
                QPointer<QLocalSocket> socket(s);
                std::string answer = handler_(line);
                if (!socket || socket->state() != QLocalSocket::ConnectedState) return;
                socket->write(QByteArray::fromStdString(answer + "\n"));
                socket->flush();
                socket->disconnectFromServer();
            });
        }
    });
    return true;
}

}  // namespace singleinstance
