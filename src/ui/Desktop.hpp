#pragma once
// What the window asks of the desktop around it: message boxes, the notification area, the
// desktop's notification service and its opener of addresses. The program passes SystemDesktop; tests pass a fake that
// records what would be shown instead of blocking on a dialog.
#include <QString>

#include <memory>

class QSystemTrayIcon;
class QWidget;

namespace tw::ui {

class TrayBalloon;

class Desktop {
public:
    virtual ~Desktop() = default;
    // The window that message boxes belong to: a box blocks its input but not the tray icon's, so
    // a click on the icon restores the window while a box is open.
    virtual void SetOwner(QWidget* window) { (void)window; }
    // A message box with the error icon and one OK button; returns when it is dismissed.
    virtual void ShowError(const QString& caption, const QString& text) = 0;
    // A message dialog without icon, one OK button, centred on the screen; returns when dismissed.
    virtual void ShowMessage(const QString& caption, const QString& text) = 0;
    // The open box (the innermost) hides with the window, staying open; and comes back above it
    // (from hidden or minimized) with the keyboard focus in it.
    virtual void HideOpenBox() {}
    virtual void RaiseOpenBox() {}
    // Whether a notification area is there right now (a tray host may come and go).
    virtual bool TrayAvailable() = 0;
    // The balloon at 'icon' with the information icon, shown for 'timeoutMs'.
    virtual void ShowBalloon(QSystemTrayIcon& icon, const QString& title, const QString& text, int timeoutMs) = 0;
    // A message through the desktop's notification service, for a desktop without notification area.
    // Does nothing where no such service runs.
    virtual void Notify(const QString& title, const QString& text, int timeoutMs) = 0;
    // Hands 'address' to the desktop's opener as one argument, exactly as it stands; the outcome
    // is not looked at.
    virtual void OpenAddress(const QString& address) = 0;
};

// The real desktop: QMessageBox, QSystemTrayIcon and the freedesktop notification service on the
// session bus. The balloon at an icon docked in an X notification area is the one TrayBalloon.
class SystemDesktop : public Desktop {
public:
    SystemDesktop();
    ~SystemDesktop() override;
    void SetOwner(QWidget* window) override { owner_ = window; }
    void ShowError(const QString& caption, const QString& text) override;
    void ShowMessage(const QString& caption, const QString& text) override;
    void HideOpenBox() override;
    void RaiseOpenBox() override;
    bool TrayAvailable() override;
    void ShowBalloon(QSystemTrayIcon& icon, const QString& title, const QString& text, int timeoutMs) override;
    void Notify(const QString& title, const QString& text, int timeoutMs) override;
    // Starts xdg-open with the address as its one argument, without a shell: no percent-encoding,
    // no conversion of the host name, and an address that is no valid URL is passed on too.
    void OpenAddress(const QString& address) override;

    // The balloon once one has been shown in an X notification area, else null.
    TrayBalloon* Balloon() const { return balloon_.get(); }

private:
    void ShowBox(int icon, const QString& caption, const QString& text);

    QWidget* owner_ = nullptr;
    std::unique_ptr<TrayBalloon> balloon_;
    QWidget* openBox_ = nullptr; // the innermost box while one is open
};

} // namespace tw::ui
