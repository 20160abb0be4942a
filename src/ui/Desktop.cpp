#include "ui/Desktop.hpp"

#include "ui/TrayBalloon.hpp"

#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDBusMessage>
#include <QGuiApplication>
#include <QMessageBox>
#include <QProcess>
#include <QScreen>
#include <QSystemTrayIcon>
#include <QVariantMap>

namespace tw::ui {

namespace {

void ShowBox(QWidget* owner, QMessageBox::Icon icon, const QString& caption, const QString& text) {
    // Modal to the owner's window alone: an application-modal box would also block the tray icon's
    // window, and the icon must restore the window while a box is open. The box is centred on the
    // screen and shows even while the owner is hidden in the notification area.
    QMessageBox box(icon, caption, text, QMessageBox::Ok, owner);
    box.setWindowModality(owner ? Qt::WindowModal : Qt::ApplicationModal);
    box.adjustSize();
    if (const QScreen* screen = owner ? owner->screen() : QGuiApplication::primaryScreen())
        box.move(screen->availableGeometry().center() - box.rect().center());
    box.exec();
}

} // namespace

void SystemDesktop::ShowError(const QString& caption, const QString& text) {
    ShowBox(owner_, QMessageBox::Critical, caption, text);
}

void SystemDesktop::ShowMessage(const QString& caption, const QString& text) {
    ShowBox(owner_, QMessageBox::NoIcon, caption, text);
}

bool SystemDesktop::TrayAvailable() {
    return QSystemTrayIcon::isSystemTrayAvailable();
}

SystemDesktop::SystemDesktop() = default;
SystemDesktop::~SystemDesktop() = default;

void SystemDesktop::ShowBalloon(QSystemTrayIcon& icon, const QString& title, const QString& text, int timeoutMs) {
    const QRect place = icon.geometry();
    if (place.isEmpty()) {
        // An icon shown through the session bus has no place of its own: the balloon is the
        // desktop's, asked for over the bus.
        icon.showMessage(title, text, QSystemTrayIcon::Information, timeoutMs);
        return;
    }
    if (!balloon_)
        balloon_ = std::make_unique<TrayBalloon>();
    balloon_->ShowAt(place, title, text, timeoutMs);
}

void SystemDesktop::Notify(const QString& title, const QString& text, int timeoutMs) {
    static const QString kService = QStringLiteral("org.freedesktop.Notifications");
    QDBusConnection bus = QDBusConnection::sessionBus();
    if (!bus.isConnected() || !bus.interface() || !bus.interface()->isServiceRegistered(kService).value())
        return;
    QDBusMessage call = QDBusMessage::createMethodCall(kService, QStringLiteral("/org/freedesktop/Notifications"),
                                                       kService, QStringLiteral("Notify"));
    call << QGuiApplication::applicationDisplayName() << 0u << QStringLiteral("dialog-information") << title << text
         << QStringList() << QVariantMap() << timeoutMs;
    bus.call(call, QDBus::NoBlock);
}

void SystemDesktop::OpenAddress(const QString& address) {
    QProcess::startDetached(QStringLiteral("xdg-open"), {address});
}

} // namespace tw::ui
