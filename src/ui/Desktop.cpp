#include "ui/Desktop.hpp"

#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDBusMessage>
#include <QGuiApplication>
#include <QMessageBox>
#include <QProcess>
#include <QSystemTrayIcon>
#include <QVariantMap>

namespace tw::ui {

namespace {

void ShowBox(QMessageBox::Icon icon, const QString& caption, const QString& text) {
    // Parentless, so the box is centred on the screen and shows even while the window is hidden in
    // the notification area.
    QMessageBox box(icon, caption, text, QMessageBox::Ok);
    box.exec();
}

} // namespace

void SystemDesktop::ShowError(const QString& caption, const QString& text) {
    ShowBox(QMessageBox::Critical, caption, text);
}

void SystemDesktop::ShowMessage(const QString& caption, const QString& text) {
    ShowBox(QMessageBox::NoIcon, caption, text);
}

bool SystemDesktop::TrayAvailable() {
    return QSystemTrayIcon::isSystemTrayAvailable();
}

void SystemDesktop::ShowBalloon(QSystemTrayIcon& icon, const QString& title, const QString& text, int timeoutMs) {
    icon.showMessage(title, text, QSystemTrayIcon::Information, timeoutMs);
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
