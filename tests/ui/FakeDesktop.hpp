#pragma once
// A desktop that records what the window would show instead of showing it. Dialogs return at once;
// 'duringDialog' runs while a dialog would be open, as the events a real dialog lets through.
#include "ui/Desktop.hpp"

#include <QString>
#include <QStringList>

#include <functional>
#include <utility>
#include <vector>

namespace tw::ui::testing {

struct Shown {
    QString Caption;
    QString Text;
};

class FakeDesktop : public Desktop {
public:
    std::vector<Shown> errors;
    std::vector<Shown> messages;
    std::vector<Shown> balloons;      // shown at the tray icon
    std::vector<Shown> notifications; // sent to the notification service
    bool trayAvailable = false;
    int trayQuestions = 0;
    std::function<void()> duringDialog;

    void ShowError(const QString& caption, const QString& text) override {
        errors.push_back({caption, text});
        if (duringDialog)
            duringDialog();
    }
    void ShowMessage(const QString& caption, const QString& text) override {
        messages.push_back({caption, text});
        if (duringDialog)
            duringDialog();
    }
    bool TrayAvailable() override {
        ++trayQuestions;
        return trayAvailable;
    }
    void ShowBalloon(QSystemTrayIcon&, const QString& title, const QString& text, int timeoutMs) override {
        balloons.push_back({title, text});
        lastTimeoutMs = timeoutMs;
    }
    void Notify(const QString& title, const QString& text, int timeoutMs) override {
        notifications.push_back({title, text});
        lastTimeoutMs = timeoutMs;
    }
    void OpenAddress(const QString& address) override { opened << address; }
    int lastTimeoutMs = 0;
    QStringList opened; // addresses handed to the desktop's opener
};

} // namespace tw::ui::testing
