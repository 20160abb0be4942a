#include "ui/Desktop.hpp"

#include "ui/TrayBalloon.hpp"

#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDBusMessage>
#include <QEventLoop>
#include <QGuiApplication>
#include <QMessageBox>
#include <QProcess>
#include <QScreen>
#include <QSystemTrayIcon>
#include <QVariantMap>

#include <utility>

namespace tw::ui {

void SystemDesktop::ShowBox(int icon, const QString& caption, const QString& text) {
    // Modal to the owner's window alone: an application-modal box would also block the tray icon's
    // window, and the icon must restore the window while a box is open. The box is centred on the
    // screen and shows even while the owner is hidden in the notification area.
    QMessageBox box(static_cast<QMessageBox::Icon>(icon), caption, text, QMessageBox::Ok, owner_);
    box.setWindowModality(owner_ ? Qt::WindowModal : Qt::ApplicationModal);
    box.adjustSize();
    if (const QScreen* screen = owner_ ? owner_->screen() : QGuiApplication::primaryScreen())
        box.move(screen->availableGeometry().center() - box.rect().center());
    // Waited for in a loop of its own rather than with exec(), which would end when the box is
    // hidden with the window.
    QEventLoop loop;
    QObject::connect(&box, &QDialog::finished, &loop, &QEventLoop::quit);
    QWidget* const outer = std::exchange(openBox_, &box);
    box.show();
    loop.exec(QEventLoop::DialogExec);
    openBox_ = outer;
}

void SystemDesktop::ShowError(const QString& caption, const QString& text) {
    ShowBox(QMessageBox::Critical, caption, text);
}

void SystemDesktop::ShowMessage(const QString& caption, const QString& text) {
    ShowBox(QMessageBox::NoIcon, caption, text);
}

void SystemDesktop::HideOpenBox() {
    if (openBox_)
        openBox_->hide();
}

void SystemDesktop::RaiseOpenBox() {
    if (!openBox_)
        return;
    // Mapped anew after the window that has just been shown, so that a window manager that gives
    // the focus to the newest window gives it to the box.
    openBox_->hide();
    openBox_->setWindowState(openBox_->windowState() & ~Qt::WindowMinimized);
    openBox_->show();
    openBox_->raise();
    openBox_->activateWindow();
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
