/*
 * Keeps one notification-area icon through Shell_NotifyIconW, which finds it by the pair of window
 * and id, so each call fills in both. The constructor adds it, TaskbarCreated adds it again when
 * handed the shell's message, and balloons modify it. Remove clears the flag that the destructor
 * tests, so an icon already removed is not deleted a second time.
 */
#include "winui/TrayIcon.hpp"

#include <shellapi.h>

#include <algorithm>

namespace tw::winui {

namespace {

// Copies 'text' into a fixed field of the shell's icon data, cut to fit with its closing NUL.
template <std::size_t N> void CopyField(wchar_t (&field)[N], std::u16string_view text) {
    // A field of 64 takes at most 63 units, which leaves the last for the NUL.
    const std::size_t n = std::min(text.size(), N - 1);
    std::copy_n(text.begin(), n, field);
    field[n] = L'\0';
}

} // namespace

TrayIcon::TrayIcon(HWND window, UINT id, UINT callbackMessage, HICON icon, std::u16string tip)
    : window_(window), id_(id), callbackMessage_(callbackMessage), icon_(icon), tip_(std::move(tip)),
      taskbarCreated_(::RegisterWindowMessageW(L"TaskbarCreated")) {
    Add();
}

TrayIcon::~TrayIcon() {
    if (added_)
        Remove();
}

bool TrayIcon::Add() {
    NOTIFYICONDATAW data{};
    data.cbSize = sizeof data;
    data.hWnd = window_;
    data.uID = id_;
    data.uFlags = NIF_MESSAGE | NIF_ICON | NIF_TIP;
    data.uCallbackMessage = callbackMessage_;
    data.hIcon = icon_;
    CopyField(data.szTip, tip_);
    added_ = ::Shell_NotifyIconW(NIM_ADD, &data) != 0;
    return added_;
}

bool TrayIcon::TaskbarCreated(UINT message) {
    // Registration gives 0 on failure, and 0 is also WM_NULL, which must not add the icon.
    if (message != taskbarCreated_ || taskbarCreated_ == 0)
        return false;
    Add();
    return true;
}

void TrayIcon::ShowBalloon(std::u16string_view title, std::u16string_view hint, int timeoutMs) {
    NOTIFYICONDATAW data{};
    data.cbSize = sizeof data;
    data.hWnd = window_;
    data.uID = id_;
    data.uFlags = NIF_INFO;
    CopyField(data.szInfoTitle, title);
    CopyField(data.szInfo, hint);
    data.dwInfoFlags = NIIF_INFO;
    data.uTimeout = static_cast<UINT>(timeoutMs);
    ::Shell_NotifyIconW(NIM_MODIFY, &data);
}

void TrayIcon::Remove() {
    NOTIFYICONDATAW data{};
    data.cbSize = sizeof data;
    data.hWnd = window_;
    data.uID = id_;
    ::Shell_NotifyIconW(NIM_DELETE, &data);
    added_ = false;
}

} // namespace tw::winui
