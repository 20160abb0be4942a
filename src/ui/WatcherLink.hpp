#pragma once
// How a later start for the same folder reaches the running watcher on Linux: a local socket at
// ClaimPath(key, "socket") (alerts/FolderClaim.hpp), in a folder only the user can write. The later
// start asks "front"; the watcher answers "ok" and brings its window to the front (see
// window/OneWatcher.hpp).
#include <QLocalServer>
#include <QObject>
#include <QString>

namespace tw::ui {

class WatcherLink : public QObject {
    Q_OBJECT
public:
    // Listens at 'path'; a socket left there by a watcher that ended without a close is replaced
    // (the caller holds the folder's claim, so no other watcher listens there). An empty path (no
    // folder for the claims): no link.
    explicit WatcherLink(const QString& path, QObject* parent = nullptr);
    bool Listening() const { return server_.isListening(); }

    // Asks the watcher listening at 'path' to come to the front; true when it answered.
    static bool AskToFront(const QString& path, int timeoutMs = 2000);

signals:
    void FrontAsked();

private:
    QLocalServer server_;
};

} // namespace tw::ui
