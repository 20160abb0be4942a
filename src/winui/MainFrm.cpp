#include "winui/MainFrm.hpp"

#include "text/Error.hpp"

#include <shellapi.h>

#include <algorithm>
#include <cwchar>
#include <iterator>

namespace tw::winui {

namespace {

constexpr UINT kTrayMessage = WM_APP + 1;      // the notification-area icon's mouse messages
constexpr UINT kMinimizedMessage = WM_APP + 2; // the minimize has been carried out
constexpr UINT_PTR kTimerId = 1;
constexpr UINT kTrayIconId = 1;
constexpr int kDesignDpi = 96;
constexpr int kFontHeight = -12; // characters 12 pixels high at 96 DPI

const wchar_t* W(const std::u16string& text) {
    return reinterpret_cast<const wchar_t*>(text.c_str());
}

std::wstring Wide(std::u16string_view text) {
    return std::wstring(text.begin(), text.end());
}

std::u16string WindowText(HWND hwnd) {
    const int length = ::GetWindowTextLengthW(hwnd);
    std::wstring text(static_cast<std::size_t>(length) + 1, L'\0');
    const int n = ::GetWindowTextW(hwnd, text.data(), length + 1);
    return std::u16string(text.begin(), text.begin() + std::max(n, 0));
}

// A line break inside a text for an edit box is CR LF.
std::wstring WithCrLf(std::u16string_view text) {
    std::wstring out;
    out.reserve(text.size());
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (text[i] == u'\n' && (i == 0 || text[i - 1] != u'\r'))
            out += L'\r';
        out += static_cast<wchar_t>(text[i]);
    }
    return out;
}

// The DPI of a window, where the system can tell it per monitor; else the system's DPI.
UINT WindowDpi(HWND hwnd) {
    using GetDpiForWindowFn = UINT(WINAPI*)(HWND);
    static const auto getDpiForWindow = reinterpret_cast<GetDpiForWindowFn>(
        reinterpret_cast<void*>(::GetProcAddress(::GetModuleHandleW(L"user32.dll"), "GetDpiForWindow")));
    if (getDpiForWindow && hwnd)
        if (const UINT dpi = getDpiForWindow(hwnd))
            return dpi;
    const HDC screen = ::GetDC(nullptr);
    const int dpi = ::GetDeviceCaps(screen, LOGPIXELSY);
    ::ReleaseDC(nullptr, screen);
    return dpi > 0 ? static_cast<UINT>(dpi) : kDesignDpi;
}

constexpr DWORD kChild = WS_CHILD | WS_VISIBLE;
constexpr DWORD kEdit = kChild | WS_TABSTOP | ES_AUTOHSCROLL;
// Lines are never wrapped: a horizontally scrolling edit box keeps every line whole.
constexpr DWORD kMemo = kEdit | ES_MULTILINE | ES_AUTOVSCROLL | ES_WANTRETURN | ES_NOHIDESEL | WS_HSCROLL;
constexpr DWORD kLabel = kChild | SS_NOPREFIX;

// How a control of the form's design is made here: its window class and styles.
struct ControlClass {
    const wchar_t* Class;
    DWORD Style;
    DWORD ExStyle;
};

ControlClass ClassOf(const window::ControlDesign& design) {
    switch (design.Kind) {
    case window::ControlKind::Button:
        return {L"BUTTON", kChild | WS_TABSTOP | BS_PUSHBUTTON, 0};
    case window::ControlKind::CheckBox:
        return {L"BUTTON", kChild | WS_TABSTOP | BS_AUTOCHECKBOX, 0};
    case window::ControlKind::Edit:
        return {L"EDIT", kEdit, WS_EX_CLIENTEDGE};
    case window::ControlKind::Memo:
        // Only the result list scrolls vertically with a bar.
        return {L"EDIT", design.Id == window::FormControl::Memo1 ? kMemo | WS_VSCROLL : kMemo, WS_EX_CLIENTEDGE};
    case window::ControlKind::Label:
        // Label5 wraps inside its box.
        return {L"STATIC", kLabel | (design.Id == window::FormControl::Label5 ? SS_LEFT : SS_LEFTNOWORDWRAP), 0};
    }
    return {L"STATIC", kLabel, 0};
}

constexpr DWORD kWindowStyle = WS_OVERLAPPEDWINDOW | WS_CLIPCHILDREN;

} // namespace

UINT FrontMessage(const std::string& key) {
    const std::wstring name = L"Ticketwatch.Front." + std::wstring(key.begin(), key.end());
    return ::RegisterWindowMessageW(name.c_str());
}

bool AskToFront(const std::string& key) {
    const UINT message = FrontMessage(key);
    if (message == 0)
        return false;
    for (HWND hwnd = ::FindWindowExW(nullptr, nullptr, kWindowClassName, nullptr); hwnd;
         hwnd = ::FindWindowExW(nullptr, hwnd, kWindowClassName, nullptr)) {
        // This start was the user's: it lets the first watcher take the foreground.
        DWORD process = 0;
        ::GetWindowThreadProcessId(hwnd, &process);
        ::AllowSetForegroundWindow(process);
        DWORD_PTR answer = 0;
        if (::SendMessageTimeoutW(hwnd, message, 0, 0, SMTO_ABORTIFHUNG, 2000, &answer) &&
            static_cast<LRESULT>(answer) == kFrontAnswer)
            return true;
    }
    return false;
}

TMainFrm::TMainFrm(MainFrmSetup setup)
    : setup_(std::move(setup)), logic_(
                                    [this] {
                                        window::WindowSetup logic;
                                        logic.Files = window::WindowFilesFor(setup_.ProgramDir);
                                        logic.Title = setup_.Title;
                                        logic.Code = setup_.Code;
                                        logic.Run = std::move(setup_.Run);
                                        logic.Push = std::move(setup_.Push);
                                        return logic;
                                    }(),
                                    *this) {
    const HINSTANCE instance = setup_.Instance;
    bigIcon_ = static_cast<HICON>(::LoadImageW(instance, L"MAINICON", IMAGE_ICON, ::GetSystemMetrics(SM_CXICON),
                                               ::GetSystemMetrics(SM_CYICON), 0));
    smallIcon_ = static_cast<HICON>(::LoadImageW(instance, L"MAINICON", IMAGE_ICON, ::GetSystemMetrics(SM_CXSMICON),
                                                 ::GetSystemMetrics(SM_CYSMICON), 0));

    WNDCLASSEXW wc{};
    wc.cbSize = sizeof wc;
    wc.lpfnWndProc = &TMainFrm::WindowProc;
    wc.hInstance = instance;
    wc.hIcon = bigIcon_;
    wc.hIconSm = smallIcon_;
    wc.hCursor = ::LoadCursorW(nullptr, IDC_ARROW);
    wc.hbrBackground = reinterpret_cast<HBRUSH>(COLOR_BTNFACE + 1);
    wc.lpszClassName = kWindowClassName;
    ::RegisterClassExW(&wc);

    if (!setup_.FolderKey.empty())
        frontMessage_ = FrontMessage(setup_.FolderKey);
    dpi_ = WindowDpi(nullptr);
    RECT frame{0, 0, Scale(window::kClientWidth), Scale(window::kClientHeight)};
    ::AdjustWindowRectEx(&frame, kWindowStyle, FALSE, 0);
    const std::u16string caption = setup_.Title + u" - 火车票信息监视";
    hwnd_ = ::CreateWindowExW(0, kWindowClassName, W(caption), kWindowStyle, CW_USEDEFAULT, CW_USEDEFAULT,
                              frame.right - frame.left, frame.bottom - frame.top, nullptr, nullptr, instance, this);
    if (!hwnd_)
        throw Error("Cannot create the window");
    // The monitor the window landed on may have another DPI than the system's.
    if (const UINT dpi = WindowDpi(hwnd_); dpi != dpi_) {
        dpi_ = dpi;
        frame = {0, 0, Scale(window::kClientWidth), Scale(window::kClientHeight)};
        ::AdjustWindowRectEx(&frame, kWindowStyle, FALSE, 0);
        ::SetWindowPos(hwnd_, nullptr, 0, 0, frame.right - frame.left, frame.bottom - frame.top,
                       SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);
    }
    CreateControls();
    ApplyFont();
    Layout();
    // Where no notification area runs yet, the icon is added as soon as the taskbar is made.
    tray_.emplace(hwnd_, kTrayIconId, kTrayMessage, smallIcon_,
                  window::LimitBytes(setup_.Title, setup_.Code, window::kMaxTipBytes));
}

TMainFrm::~TMainFrm() {
    if (hwnd_)
        ::DestroyWindow(hwnd_);
    if (font_)
        ::DeleteObject(font_);
    if (bigIcon_)
        ::DestroyIcon(bigIcon_);
    if (smallIcon_)
        ::DestroyIcon(smallIcon_);
}

int TMainFrm::Scale(int pixels) const {
    return ::MulDiv(pixels, static_cast<int>(dpi_), kDesignDpi);
}

void TMainFrm::CreateControls() {
    // Created in tab order; labels, which take no focus, come last.
    for (const window::ControlDesign& design : window::kFormDesign) {
        const ControlClass cls = ClassOf(design);
        const HWND control = ::CreateWindowExW(
            cls.ExStyle, cls.Class, reinterpret_cast<const wchar_t*>(design.Caption), cls.Style, 0, 0, 0, 0, hwnd_,
            reinterpret_cast<HMENU>(static_cast<INT_PTR>(ControlIdOf(design.Id))), setup_.Instance, nullptr);
        placed_.push_back({control, &design});
        if (design.Id == window::FormControl::Memo1)
            Memo1 = control;
        else if (design.Id == window::FormControl::Memo2)
            Memo2 = control;
    }
    memo1Box_.Attach(Memo1, [this] { Memo1DblClick(); });
    memo2Box_.Attach(Memo2);
    lastFocus_ = ::GetDlgItem(hwnd_, ControlIdOf(window::FormControl::BtnSearch));
}

void TMainFrm::ApplyFont() {
    const HFONT old = font_;
    font_ = ::CreateFontW(::MulDiv(kFontHeight, static_cast<int>(dpi_), kDesignDpi), 0, 0, 0, FW_NORMAL, FALSE, FALSE,
                          FALSE, GB2312_CHARSET, OUT_DEFAULT_PRECIS, CLIP_DEFAULT_PRECIS, DEFAULT_QUALITY,
                          DEFAULT_PITCH | FF_DONTCARE, L"宋体");
    for (const Placed& p : placed_)
        ::SendMessageW(p.Hwnd, WM_SETFONT, reinterpret_cast<WPARAM>(font_), TRUE);
    if (old)
        ::DeleteObject(old);
}

void TMainFrm::Layout() {
    // The design scaled to the window's DPI, then the anchors over the rest of the client area.
    RECT client{};
    ::GetClientRect(hwnd_, &client);
    const int dw = client.right - Scale(window::kClientWidth);
    const int dh = client.bottom - Scale(window::kClientHeight);
    HDWP positions = ::BeginDeferWindowPos(static_cast<int>(placed_.size()));
    for (const Placed& p : placed_) {
        window::ControlDesign scaled = *p.Design;
        const window::FormRect& b = p.Design->Bounds;
        scaled.Bounds = {Scale(b.Left), Scale(b.Top), Scale(b.Left + b.Width) - Scale(b.Left),
                         Scale(b.Top + b.Height) - Scale(b.Top)};
        const window::FormRect r = window::AnchoredRect(scaled, dw, dh);
        if (positions)
            positions = ::DeferWindowPos(positions, p.Hwnd, nullptr, r.Left, r.Top, r.Width, r.Height,
                                         SWP_NOZORDER | SWP_NOACTIVATE);
        else
            ::SetWindowPos(p.Hwnd, nullptr, r.Left, r.Top, r.Width, r.Height, SWP_NOZORDER | SWP_NOACTIVATE);
    }
    if (positions)
        ::EndDeferWindowPos(positions);
}

// ---- show and close ---------------------------------------------------------------------------

bool TMainFrm::Start() {
    if (!logic_.Start())
        return false;
    // At the centre of the desktop's work area.
    RECT work{};
    ::SystemParametersInfoW(SPI_GETWORKAREA, 0, &work, 0);
    RECT frame{};
    ::GetWindowRect(hwnd_, &frame);
    const int width = frame.right - frame.left;
    const int height = frame.bottom - frame.top;
    ::SetWindowPos(hwnd_, nullptr, work.left + (work.right - work.left - width) / 2,
                   work.top + (work.bottom - work.top - height) / 2, 0, 0, SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
    ::ShowWindow(hwnd_, SW_SHOW);
    shown_ = true;
    ::UpdateWindow(hwnd_);
    if (lastFocus_ && ::IsWindowEnabled(lastFocus_))
        ::SetFocus(lastFocus_);
    return true;
}

void TMainFrm::Dispatch(MSG& msg) {
    if (hwnd_ && ::IsDialogMessageW(hwnd_, &msg))
        return;
    ::TranslateMessage(&msg);
    ::DispatchMessageW(&msg);
}

LRESULT CALLBACK TMainFrm::WindowProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
    auto* self = reinterpret_cast<TMainFrm*>(::GetWindowLongPtrW(hwnd, GWLP_USERDATA));
    if (message == WM_NCCREATE) {
        self = static_cast<TMainFrm*>(reinterpret_cast<CREATESTRUCTW*>(lParam)->lpCreateParams);
        self->hwnd_ = hwnd;
        ::SetWindowLongPtrW(hwnd, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(self));
    }
    if (!self)
        return ::DefWindowProcW(hwnd, message, wParam, lParam);
    return self->OnMessage(message, wParam, lParam);
}

LRESULT TMainFrm::OnMessage(UINT message, WPARAM wParam, LPARAM lParam) {
    if (tray_ && tray_->TaskbarCreated(message))
        return 0;
    if (message == frontMessage_ && frontMessage_ != 0) {
        logic_.AnotherStart();
        return kFrontAnswer;
    }
    switch (message) {
    case WM_COMMAND:
        if (lParam != 0)
            Command(LOWORD(wParam), HIWORD(wParam));
        return 0;
    case WM_SIZE:
        if (wParam == SIZE_MINIMIZED)
            ::PostMessageW(hwnd_, kMinimizedMessage, 0, 0); // hidden once the minimize has been carried out
        else
            Layout();
        return 0;
    case kMinimizedMessage:
        logic_.WindowMinimized();
        return 0;
    case kTrayMessage:
        // A left click; a double-click gives two, which restore once. Other buttons do nothing.
        if (LOWORD(lParam) == WM_LBUTTONUP)
            logic_.TrayIcon1Click();
        return 0;
    case WM_TIMER:
        if (wParam == kTimerId)
            OnTimer();
        return 0;
    case WM_ACTIVATE:
        // The focus leaves with the window and comes back to the control that had it.
        if (LOWORD(wParam) == WA_INACTIVE) {
            if (const HWND focus = ::GetFocus(); focus && ::IsChild(hwnd_, focus))
                lastFocus_ = focus;
        } else if (lastFocus_ && ::IsWindowEnabled(lastFocus_) && ::IsWindowVisible(hwnd_)) {
            ::SetFocus(lastFocus_);
            return 0;
        }
        break;
    case WM_DPICHANGED: {
        dpi_ = HIWORD(wParam);
        ApplyFont();
        const RECT* suggested = reinterpret_cast<const RECT*>(lParam);
        ::SetWindowPos(hwnd_, nullptr, suggested->left, suggested->top, suggested->right - suggested->left,
                       suggested->bottom - suggested->top, SWP_NOZORDER | SWP_NOACTIVATE);
        Layout();
        return 0;
    }
    case WM_CLOSE: {
        inClose_ = true;
        const bool accept = released_ || logic_.RequestClose();
        inClose_ = false;
        if (accept)
            ::DestroyWindow(hwnd_);
        return 0;
    }
    case WM_DESTROY: {
        ::KillTimer(hwnd_, kTimerId);
        if (tray_)
            tray_->Remove();
        ::PostQuitMessage(0);
        return 0;
    }
    case WM_NCDESTROY:
        ::SetWindowLongPtrW(hwnd_, GWLP_USERDATA, 0);
        hwnd_ = nullptr;
        break;
    default:
        break;
    }
    return ::DefWindowProcW(hwnd_, message, wParam, lParam);
}

void TMainFrm::Command(int id, int code) {
    if (id == ControlIdOf(window::FormControl::Memo2) && code == EN_CHANGE) {
        logic_.KeywordsEdited();
        return;
    }
    if (code != BN_CLICKED)
        return;
    switch (id) {
    case ControlIdOf(window::FormControl::BtnSearch):
        logic_.BtnSearchClick();
        break;
    case ControlIdOf(window::FormControl::BtnExit):
        // As the window's close button does.
        ::SendMessageW(hwnd_, WM_CLOSE, 0, 0);
        break;
    case ControlIdOf(window::FormControl::CheckBox_Auto):
        logic_.CheckBoxAutoClicked();
        break;
    default:
        break;
    }
}

void TMainFrm::Memo1DblClick() {
    DWORD start = 0;
    DWORD end = 0;
    ::SendMessageW(Memo1, EM_GETSEL, reinterpret_cast<WPARAM>(&start), reinterpret_cast<LPARAM>(&end));
    const LRESULT line = ::SendMessageW(Memo1, EM_LINEFROMCHAR, end, 0);
    const LRESULT first = ::SendMessageW(Memo1, EM_LINEINDEX, line, 0);
    const LRESULT length = ::SendMessageW(Memo1, EM_LINELENGTH, first, 0);
    std::wstring text(static_cast<std::size_t>(std::max<LRESULT>(length, 1)) + 1, L'\0');
    // EM_GETLINE takes the room in the buffer's first word.
    text[0] = static_cast<wchar_t>(std::min<std::size_t>(text.size(), 0xFFFF));
    const LRESULT copied =
        length > 0 ? ::SendMessageW(Memo1, EM_GETLINE, line, reinterpret_cast<LPARAM>(text.data())) : 0;
    text.resize(static_cast<std::size_t>(std::max<LRESULT>(copied, 0)));
    logic_.Memo1DblClick(std::u16string(text.begin(), text.end()));
}

// ---- MainTimer --------------------------------------------------------------------------------

void TMainFrm::SetTimerInterval(std::uint32_t ms) {
    if (timer_.SetInterval(ms))
        ArmTimer();
}

void TMainFrm::SetTimerEnabled(bool enabled) {
    if (timer_.SetEnabled(enabled))
        ArmTimer();
}

void TMainFrm::ArmTimer() {
    // One piece at a time: the timer is stopped at its first message and armed for the next piece.
    ::KillTimer(hwnd_, kTimerId);
    if (timer_.Piece() != 0)
        ::SetTimer(hwnd_, kTimerId, timer_.Piece(), nullptr);
}

void TMainFrm::OnTimer() {
    // The system sends a timer message only when the queue is empty, so ticks do not pile up.
    const bool tick = timer_.PieceElapsed();
    ArmTimer();
    if (tick)
        logic_.TimerTick();
}

// ---- WindowView -------------------------------------------------------------------------------

HWND TMainFrm::ControlHwnd(window::Control control) const {
    return ::GetDlgItem(hwnd_, ControlIdOf(control));
}

std::u16string TMainFrm::Text(window::Control edit) {
    return WindowText(ControlHwnd(edit));
}

void TMainFrm::SetText(window::Control edit, std::u16string_view text) {
    ::SetWindowTextW(ControlHwnd(edit), Wide(text).c_str());
}

std::vector<std::u16string> TMainFrm::Lines(window::Control memo) {
    // A line ends at CR LF (the box's own break), or at a lone CR or LF pasted in.
    const std::u16string text = WindowText(ControlHwnd(memo));
    std::vector<std::u16string> lines;
    std::u16string line;
    for (std::size_t i = 0; i < text.size(); ++i) {
        const char16_t c = text[i];
        if (c == u'\r' || c == u'\n') {
            lines.push_back(std::move(line));
            line.clear();
            if (c == u'\r' && i + 1 < text.size() && text[i + 1] == u'\n')
                ++i;
        } else {
            line += c;
        }
    }
    lines.push_back(std::move(line));
    return lines;
}

void TMainFrm::SetLines(window::Control memo, const std::vector<std::u16string>& lines) {
    std::wstring text;
    for (std::size_t i = 0; i < lines.size(); ++i) {
        if (i > 0)
            text += L"\r\n";
        text += Wide(lines[i]);
    }
    ::SetWindowTextW(ControlHwnd(memo), text.c_str());
}

bool TMainFrm::Checked() {
    return ::SendMessageW(ControlHwnd(window::Control::CheckBox_Auto), BM_GETCHECK, 0, 0) == BST_CHECKED;
}

void TMainFrm::SetChecked(bool checked) {
    // BM_SETCHECK sends no click.
    ::SendMessageW(ControlHwnd(window::Control::CheckBox_Auto), BM_SETCHECK, checked ? BST_CHECKED : BST_UNCHECKED, 0);
}

void TMainFrm::SetEnabled(window::Control control, bool enabled) {
    ::EnableWindow(ControlHwnd(control), enabled);
}

void TMainFrm::SetFocus(window::Control control) {
    const HWND target = ControlHwnd(control);
    lastFocus_ = target;
    if (::IsWindowVisible(hwnd_))
        ::SetFocus(target);
}

void TMainFrm::ClearResults() {
    ::SetWindowTextW(Memo1, L"");
}

void TMainFrm::AppendResult(std::u16string_view entry) {
    // A new line at the end of the list; the user's selection stays where it was.
    DWORD start = 0;
    DWORD end = 0;
    ::SendMessageW(Memo1, EM_GETSEL, reinterpret_cast<WPARAM>(&start), reinterpret_cast<LPARAM>(&end));
    const int length = ::GetWindowTextLengthW(Memo1);
    const std::wstring text = (length > 0 ? L"\r\n" : L"") + WithCrLf(entry);
    ::SendMessageW(Memo1, EM_SETSEL, length, length);
    ::SendMessageW(Memo1, EM_REPLACESEL, FALSE, reinterpret_cast<LPARAM>(text.c_str()));
    ::SendMessageW(Memo1, EM_SETSEL, start, end);
}

void TMainFrm::InsertResultAtTop(std::u16string_view line) {
    const bool empty = ::GetWindowTextLengthW(Memo1) == 0;
    const std::wstring text = WithCrLf(line) + (empty ? L"" : L"\r\n");
    ::SendMessageW(Memo1, EM_SETSEL, 0, 0);
    ::SendMessageW(Memo1, EM_REPLACESEL, FALSE, reinterpret_cast<LPARAM>(text.c_str()));
}

void TMainFrm::InsertResultsBelowTop(const std::vector<std::u16string>& lines) {
    // At the end of the first line; the user's selection stays where it was.
    DWORD start = 0;
    DWORD end = 0;
    ::SendMessageW(Memo1, EM_GETSEL, reinterpret_cast<WPARAM>(&start), reinterpret_cast<LPARAM>(&end));
    const bool empty = ::GetWindowTextLengthW(Memo1) == 0;
    const auto at = static_cast<WPARAM>(::SendMessageW(Memo1, EM_LINELENGTH, 0, 0));
    std::wstring text;
    for (const std::u16string& line : lines)
        text += (text.empty() && empty ? L"" : L"\r\n") + WithCrLf(line);
    ::SendMessageW(Memo1, EM_SETSEL, at, static_cast<LPARAM>(at));
    ::SendMessageW(Memo1, EM_REPLACESEL, FALSE, reinterpret_cast<LPARAM>(text.c_str()));
    const DWORD added = start >= at ? static_cast<DWORD>(text.size()) : 0;
    ::SendMessageW(Memo1, EM_SETSEL, start + added, end + (end >= at ? static_cast<DWORD>(text.size()) : 0));
}

void TMainFrm::ScrollResultsToTop() {
    ::SendMessageW(Memo1, EM_SETSEL, 0, 0);
    ::SendMessageW(Memo1, WM_VSCROLL, SB_TOP, 0);
    ::SendMessageW(Memo1, WM_HSCROLL, SB_LEFT, 0);
}

void TMainFrm::ShowError(std::u16string_view caption, std::u16string_view text) {
    // Owned by the window once it has been shown, also while it is hidden in the notification area:
    // the report then hides and comes back with it. Before that (the show sequence) on its own, at
    // the centre of the screen.
    const HWND owner = shown_ ? hwnd_ : nullptr;
    ::MessageBoxW(owner, Wide(text).c_str(), Wide(caption).c_str(),
                  MB_OK | MB_ICONERROR | (owner ? MB_APPLMODAL : MB_TASKMODAL));
}

void TMainFrm::ShowMessage(std::u16string_view caption, std::u16string_view text) {
    // No icon, at the centre of the screen.
    ::MessageBoxW(nullptr, Wide(text).c_str(), Wide(caption).c_str(), MB_OK | MB_TASKMODAL);
}

HWND TMainFrm::OpenDialog() const {
    // The message boxes of this thread, the most recent (topmost) first.
    HWND found = nullptr;
    ::EnumThreadWindows(
        ::GetCurrentThreadId(),
        [](HWND hwnd, LPARAM param) -> BOOL {
            wchar_t name[16] = {};
            ::GetClassNameW(hwnd, name, static_cast<int>(std::size(name)));
            if (std::wcscmp(name, L"#32770") != 0)
                return TRUE;
            *reinterpret_cast<HWND*>(param) = hwnd;
            return FALSE;
        },
        reinterpret_cast<LPARAM>(&found));
    return found;
}

void TMainFrm::HideDialog() {
    if (const HWND box = OpenDialog())
        ::ShowWindow(box, SW_HIDE);
}

void TMainFrm::RaiseDialog() {
    const HWND box = OpenDialog();
    if (!box)
        return;
    // Shown anew after the window, so that it comes back (also from a window manager's minimize
    // the system did not see) above it, and a window manager that focuses the newest window
    // focuses the box.
    ::ShowWindow(box, SW_HIDE);
    ::ShowWindow(box, SW_SHOWNORMAL);
    ::SetWindowPos(box, HWND_TOP, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE);
    ::SetForegroundWindow(box);
}

bool TMainFrm::IsMinimized() {
    return ::IsIconic(hwnd_) != 0;
}

void TMainFrm::HideWindow() {
    ::ShowWindow(hwnd_, SW_HIDE);
}

void TMainFrm::RestoreWindow() {
    if (!::IsIconic(hwnd_) && ::IsWindowVisible(hwnd_) && !::IsWindowEnabled(hwnd_)) {
        // Disabled by an open report, the window may have been minimized by a window manager
        // without the system's knowing (Wine on X): shown anew, it comes back either way.
        ::ShowWindow(hwnd_, SW_HIDE);
        ::ShowWindow(hwnd_, SW_SHOW);
    }
    ::ShowWindow(hwnd_, SW_RESTORE);
    ::SetForegroundWindow(hwnd_);
}

void TMainFrm::WindowReleased() {
    released_ = true;
    // After a run that outlived the close, nothing else closes the window.
    if (!inClose_)
        ::PostMessageW(hwnd_, WM_CLOSE, 0, 0);
}

bool TMainFrm::TrayAvailable() {
    return tray_ && (tray_->Added() || tray_->Add());
}

void TMainFrm::ShowBalloon(std::u16string_view title, std::u16string_view hint, int timeoutMs) {
    if (tray_)
        tray_->ShowBalloon(title, hint, timeoutMs);
}

void TMainFrm::Notify(std::u16string_view, std::u16string_view, int) {
    // Windows has no notification service apart from the notification area; without one the
    // hits are in the list and nothing more is said.
}

void TMainFrm::OpenAddress(std::u16string_view address) {
    ::ShellExecuteW(nullptr, L"open", Wide(address).c_str(), nullptr, nullptr, SW_SHOW);
}

void TMainFrm::ProcessEvents() {
    MSG msg;
    while (::PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE)) {
        if (msg.message == WM_QUIT) {
            ::PostQuitMessage(static_cast<int>(msg.wParam)); // for the message loop
            return;
        }
        Dispatch(msg);
    }
}

} // namespace tw::winui
