#pragma once
// The balloon at a tray icon docked in an X notification area: the information icon, a bold title
// and the text, in the colours of a tool tip, beside the icon; it closes after its time or on a
// click. One balloon serves the window for its whole life: every announcement replaces the texts
// of the one shown. A new balloon widget for each announcement (as QSystemTrayIcon::showMessage
// makes there) leaves about 2 KB behind in the process every time, under keys of Qt's pixmap cache
// that no later balloon asks for.
#include <QFrame>
#include <QTimer>

class QLabel;

namespace tw::ui {

class TrayBalloon : public QFrame {
public:
    TrayBalloon();

    // Shows 'title' and 'text' beside 'icon' (the icon's place on the screen) for 'timeoutMs'.
    void ShowAt(const QRect& icon, const QString& title, const QString& text, int timeoutMs);
    QString Title() const;
    QString Text() const;

protected:
    void mousePressEvent(QMouseEvent* event) override;

private:
    QLabel* title_;
    QLabel* text_;
    QTimer timeout_;
};

} // namespace tw::ui
