#pragma once
// A multi-line edit box of the window with the window's keys: Tab moves to the next control rather
// than into the text, Escape does nothing, and a left double-click is reported after the box's own
// handling (the word under the mouse is selected, the caret on its line). The box holds as much
// text as the system allows. Tested under Wine by scripts/test-windows-window.sh.
#include <windows.h>

#include <functional>

namespace tw::winui {

class MemoBox {
public:
    MemoBox() = default;
    MemoBox(const MemoBox&) = delete;
    MemoBox& operator=(const MemoBox&) = delete;

    // Takes over the edit box 'box' until it is destroyed; 'onDoubleClick' (may be empty) runs on
    // every left double-click. The MemoBox must outlive the box.
    void Attach(HWND box, std::function<void()> onDoubleClick = {});
    HWND Handle() const { return box_; }

private:
    static LRESULT CALLBACK Proc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam, UINT_PTR id, DWORD_PTR data);

    HWND box_ = nullptr;
    std::function<void()> onDoubleClick_;
};

} // namespace tw::winui
