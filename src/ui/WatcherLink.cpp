/*
 * Passes a request to come to the front between two processes over a local socket. The constructor
 * listens at a path and, for a connection that sends the expected line, answers and emits
 * FrontAsked; AskToFront is the asking side and returns true only on that answer.
 */
#include "ui/WatcherLink.hpp"

#include <QDeadlineTimer>
#include <QLocalSocket>

namespace tw::ui {

namespace {

constexpr char kAsk[] = "front\n";
constexpr char kAnswer[] = "ok\n";

} // namespace

WatcherLink::WatcherLink(const QString& path, QObject* parent) : QObject(parent) {
    if (path.isEmpty())
        return;
    server_.setSocketOptions(QLocalServer::UserAccessOption);
    // A socket file left by a process that crashed would make listen fail.
    QLocalServer::removeServer(path);
    server_.listen(path);
    connect(&server_, &QLocalServer::newConnection, this, [this] {
        while (QLocalSocket* socket = server_.nextPendingConnection()) {
            connect(socket, &QLocalSocket::disconnected, socket, &QObject::deleteLater);
            connect(socket, &QLocalSocket::readyRead, this, [this, socket] {
                // Part of a line may arrive first; the next readyRead looks again.
                if (!socket->canReadLine())
                    return;
                if (socket->readLine(64) == kAsk) {
                    socket->write(kAnswer);
                    socket->flush();
                    emit FrontAsked();
                }
                socket->disconnectFromServer();
            });
        }
    });
}

bool WatcherLink::AskToFront(const QString& path, int timeoutMs) {
    if (path.isEmpty())
        return false;
    // One deadline covers all steps: of 1000 ms, 300 spent connecting leave 700.
    const QDeadlineTimer deadline(timeoutMs);
    QLocalSocket socket;
    socket.connectToServer(path);
    if (!socket.waitForConnected(timeoutMs))
        return false;
    socket.write(kAsk);
    if (!socket.waitForBytesWritten(static_cast<int>(deadline.remainingTime())))
        return false;
    while (!socket.canReadLine()) {
        if (!socket.waitForReadyRead(static_cast<int>(deadline.remainingTime())))
            return false;
    }
    return socket.readLine(64) == kAnswer;
}

} // namespace tw::ui
