#include "winui/MemoBox.hpp"

#include <commctrl.h>

namespace tw::winui {

void MemoBox::Attach(HWND box, std::function<void()> onDoubleClick) {
    box_ = box;
    onDoubleClick_ = std::move(onDoubleClick);
    ::SendMessageW(box, EM_SETLIMITTEXT, 0, 0); // as much text as the system allows
    ::SetWindowSubclass(box, &MemoBox::Proc, 0, reinterpret_cast<DWORD_PTR>(this));
}

LRESULT CALLBACK MemoBox::Proc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam, UINT_PTR, DWORD_PTR data) {
    auto* self = reinterpret_cast<MemoBox*>(data);
    switch (message) {
    case WM_GETDLGCODE: {
        // Tab moves to the next control rather than into the text.
        LRESULT code = ::DefSubclassProc(hwnd, message, wParam, lParam);
        const MSG* msg = reinterpret_cast<const MSG*>(lParam);
        if (msg && msg->message == WM_KEYDOWN && msg->wParam == VK_TAB)
            code &= ~(DLGC_WANTTAB | DLGC_WANTALLKEYS);
        return code;
    }
    case WM_CHAR:
    case WM_KEYDOWN:
        if (wParam == VK_ESCAPE)
            return 0; // Escape in a box does nothing
        break;
    case WM_LBUTTONDBLCLK: {
        // After the box's own handling: the word under the mouse is selected, the caret on its line.
        const LRESULT result = ::DefSubclassProc(hwnd, message, wParam, lParam);
        if (self->onDoubleClick_)
            self->onDoubleClick_();
        return result;
    }
    case WM_NCDESTROY:
        ::RemoveWindowSubclass(hwnd, &MemoBox::Proc, 0);
        self->box_ = nullptr;
        break;
    default:
        break;
    }
    return ::DefSubclassProc(hwnd, message, wParam, lParam);
}

} // namespace tw::winui
