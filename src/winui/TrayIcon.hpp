#pragma once
// The window's icon in the notification area: added when it is made (where no notification area
// runs yet, whenever the taskbar is made, "TaskbarCreated"), modified for balloons, and deleted
// when it goes or the window is destroyed. Tested under Wine by scripts/test-windows-window.sh.
#include <windows.h>

#include <string>
#include <string_view>

namespace tw::winui {

class TrayIcon {
public:
    // The icon 'id' of 'window' with 'icon' and the tool tip 'tip' (cut to the shell's field); its
    // mouse messages come to the window as 'callbackMessage'. Adds it at once.
    TrayIcon(HWND window, UINT id, UINT callbackMessage, HICON icon, std::u16string tip);
    ~TrayIcon();
    TrayIcon(const TrayIcon&) = delete;
    TrayIcon& operator=(const TrayIcon&) = delete;

    // Adds the icon; true when the shell took it.
    bool Add();
    bool Added() const { return added_; }
    // True when 'message' is the shell's "TaskbarCreated": the shell has started anew and the icon
    // has been added again, so a hidden window can still be restored.
    bool TaskbarCreated(UINT message);
    // A balloon over the icon; the texts are cut to the shell's fields.
    void ShowBalloon(std::u16string_view title, std::u16string_view hint, int timeoutMs);
    // Deletes the icon (before the window is destroyed).
    void Remove();

private:
    HWND window_;
    UINT id_;
    UINT callbackMessage_;
    HICON icon_;
    std::u16string tip_;
    UINT taskbarCreated_;
    bool added_ = false;
};

} // namespace tw::winui
