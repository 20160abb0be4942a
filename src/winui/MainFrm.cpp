#include "winui/MainFrm.hpp"

#include "text/Error.hpp"
#include "winui/LabelLines.hpp"

#include <shellapi.h>

#include <algorithm>
#include <cwchar>

namespace tw::winui {

namespace {

constexpr UINT kTrayMessage = WM_APP + 1;      // the notification-area icon's mouse messages
constexpr UINT kMinimizedMessage = WM_APP + 2; // the minimize has been carried out
constexpr UINT kResizedMessage = WM_APP + 3;   // a size below the smallest was refused
constexpr UINT_PTR kTimerId = 1;
// The hits of a run wait at most this long before they are put into the result list.
constexpr UINT_PTR kFlushTimerId = 2;
constexpr UINT kFlushMs = 100;
// A run's event breaks let the window's messages through at most this often.
constexpr ULONGLONG kEventBreakMs = 10;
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
        // Label5 wraps inside its box, drawn by the window (DrawWrappedLabel).
        return {L"STATIC", kLabel | (design.Id == window::FormControl::Label5 ? SS_OWNERDRAW : SS_LEFTNOWORDWRAP), 0};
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
            static_cast<LRESULT>(answer) == kFrontAnswer) {
            // A window shown but covered cannot take the foreground from the program in front of
            // it; this start, which has it, hands it over: to the window's open report, else to
            // the window.
            if (const HWND front = ::GetLastActivePopup(hwnd); ::IsWindowVisible(front))
                ::SetForegroundWindow(front);
            return true;
        }
    }
    return false;
}

UINT EndMessage(const std::string& key) {
    const std::wstring name = L"Ticketwatch.End." + std::wstring(key.begin(), key.end());
    return ::RegisterWindowMessageW(name.c_str());
}

EndVerdict AskToEnd(const std::string& key) {
    const UINT end = EndMessage(key);
    const UINT front = FrontMessage(key);
    if (end == 0 || front == 0)
        return EndVerdict::Refused;
    constexpr UINT kAnswerMs = 2000;
    for (HWND hwnd = ::FindWindowExW(nullptr, nullptr, kWindowClassName, nullptr); hwnd;
         hwnd = ::FindWindowExW(nullptr, hwnd, kWindowClassName, nullptr)) {
        DWORD_PTR answer = 0;
        if (!::SendMessageTimeoutW(hwnd, end, 0, 0, SMTO_ABORTIFHUNG, kAnswerMs, &answer))
            continue; // hung: perhaps another folder's; the installer finds its files still in use
        if (static_cast<LRESULT>(answer) == kEndAnswer)
            return EndVerdict::Asked;
        if (static_cast<LRESULT>(answer) == kEndRefused)
            return EndVerdict::Refused;
        // An earlier program: the front message tells whether it is the folder's window.
        if (!::SendMessageTimeoutW(hwnd, front, 0, 0, SMTO_ABORTIFHUNG, kAnswerMs, &answer) ||
            static_cast<LRESULT>(answer) != kFrontAnswer)
            continue;
        // A window disabled by its open report would close under it.
        if (!::IsWindowEnabled(hwnd))
            return EndVerdict::Refused;
        ::PostMessageW(hwnd, WM_CLOSE, 0, 0);
        return EndVerdict::Asked;
    }
    return EndVerdict::NoneRunning;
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

    if (!setup_.FolderKey.empty()) {
        frontMessage_ = FrontMessage(setup_.FolderKey);
        endMessage_ = EndMessage(setup_.FolderKey);
    }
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

POINT TMainFrm::MinimumFrameSize() const {
    // The form's smallest client area at the window's DPI, with the frame around it.
    RECT frame{0, 0, Scale(window::kMinClientWidth), Scale(window::kMinClientHeight)};
    ::AdjustWindowRectEx(&frame, kWindowStyle, FALSE, 0);
    return {frame.right - frame.left, frame.bottom - frame.top};
}

int TMainFrm::Scale(int pixels) const {
    return ::MulDiv(pixels, static_cast<int>(dpi_), kDesignDpi);
}

void TMainFrm::CreateControls() {
    // Made in the order that puts each label beside its box, which is their z-order: a screen reader
    // names an edit box by the label before it.
    for (const window::FormControl id : window::LabelledOrder()) {
        const window::ControlDesign& design = window::Design(id);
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

void TMainFrm::DrawWrappedLabel(const DRAWITEMSTRUCT& item) const {
    // The lines as close as needed for all of them to fit the box: 12 pixels a line with a font
    // whose glyphs are 12 pixels high, closer with a taller line (the font a system puts in for 宋体).
    const HDC dc = item.hDC;
    const RECT box = item.rcItem;
    ::FillRect(dc, &box, ::GetSysColorBrush(COLOR_BTNFACE));
    const std::u16string caption = WindowText(item.hwndItem);
    const HGDIOBJ oldFont = ::SelectObject(dc, font_);
    TEXTMETRICW metrics{};
    ::GetTextMetricsW(dc, &metrics);
    const int width = box.right - box.left;
    const std::vector<std::size_t> starts = WrapLabel(caption, [&](std::size_t start) {
        INT count = 0;
        SIZE size{};
        ::GetTextExtentExPointW(dc, W(caption) + start, static_cast<int>(caption.size() - start), width, &count,
                                nullptr, &size);
        return static_cast<std::size_t>(std::max(count, 0));
    });
    const int lineHeight = metrics.tmHeight + metrics.tmExternalLeading;
    const int step = LabelLineStep(static_cast<int>(starts.size()), lineHeight,
                                   metrics.tmHeight - metrics.tmInternalLeading, box.bottom - box.top);
    // Closer lines give up the room above the glyphs first.
    const int shift = step < lineHeight ? metrics.tmInternalLeading : 0;
    ::SetBkMode(dc, TRANSPARENT);
    ::SetTextColor(dc, ::GetSysColor(COLOR_BTNTEXT));
    for (std::size_t i = 0; i < starts.size(); ++i) {
        const std::size_t end = i + 1 < starts.size() ? starts[i + 1] : caption.size();
        ::TextOutW(dc, box.left, box.top + static_cast<int>(i) * step - shift, W(caption) + starts[i],
                   static_cast<int>(end - starts[i]));
    }
    ::SelectObject(dc, oldFont);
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

LRESULT TMainFrm::EndRequested() {
    // A report waits for the user, who ends the program once it is answered.
    if (!::IsWindowEnabled(hwnd_) || OpenDialog())
        return kEndRefused;
    ::PostMessageW(hwnd_, WM_CLOSE, 0, 0);
    return kEndAnswer;
}

void TMainFrm::KeepMinimumSize(WINDOWPOS& pos) {
    // Any other change of size too (a window manager's, under Wine), but not the minimize.
    if ((pos.flags & SWP_NOSIZE) || ::IsIconic(hwnd_))
        return;
    const POINT least = MinimumFrameSize();
    if (pos.cx < least.x || pos.cy < least.y) {
        pos.cx = std::max<int>(pos.cx, least.x);
        pos.cy = std::max<int>(pos.cy, least.y);
        // A window manager that made the window smaller is told the size it has.
        ::PostMessageW(hwnd_, kResizedMessage, 0, 0);
    }
}

bool TMainFrm::Activated(bool active) {
    // The focus leaves with the window and comes back to the control that had it.
    if (!active) {
        if (const HWND focus = ::GetFocus(); focus && ::IsChild(hwnd_, focus))
            lastFocus_ = focus;
        return false;
    }
    if (lastFocus_ && ::IsWindowEnabled(lastFocus_) && ::IsWindowVisible(hwnd_)) {
        ::SetFocus(lastFocus_);
        return true;
    }
    return false;
}

void TMainFrm::DpiChanged(UINT dpi, const RECT& suggested) {
    dpi_ = dpi;
    ApplyFont();
    ::SetWindowPos(hwnd_, nullptr, suggested.left, suggested.top, suggested.right - suggested.left,
                   suggested.bottom - suggested.top, SWP_NOZORDER | SWP_NOACTIVATE);
    Layout();
}

void TMainFrm::CloseRequested() {
    inClose_ = true;
    const bool accept = released_ || logic_.RequestClose();
    inClose_ = false;
    if (accept)
        ::DestroyWindow(hwnd_);
}

void TMainFrm::Destroyed() {
    ::KillTimer(hwnd_, kTimerId);
    ::KillTimer(hwnd_, kFlushTimerId);
    if (tray_)
        tray_->Remove();
    ::PostQuitMessage(0);
}

LRESULT TMainFrm::OnMessage(UINT message, WPARAM wParam, LPARAM lParam) {
    if (tray_ && tray_->TaskbarCreated(message))
        return 0;
    if (message == frontMessage_ && frontMessage_ != 0) {
        logic_.AnotherStart();
        return kFrontAnswer;
    }
    if (message == endMessage_ && endMessage_ != 0)
        return EndRequested();
    switch (message) {
    case WM_COMMAND:
        if (lParam != 0)
            Command(LOWORD(wParam), HIWORD(wParam));
        FlushResults(); // a run ends with the handler that started it
        return 0;
    case WM_DRAWITEM: {
        const auto* item = reinterpret_cast<const DRAWITEMSTRUCT*>(lParam);
        if (item->CtlType != ODT_STATIC)
            break;
        DrawWrappedLabel(*item);
        return TRUE;
    }
    case WM_GETMINMAXINFO: {
        // The sizing with the frame stops at the smallest size.
        reinterpret_cast<MINMAXINFO*>(lParam)->ptMinTrackSize = MinimumFrameSize();
        return 0;
    }
    case WM_WINDOWPOSCHANGING:
        KeepMinimumSize(*reinterpret_cast<WINDOWPOS*>(lParam));
        break;
    case kResizedMessage:
        ::SetWindowPos(hwnd_, nullptr, 0, 0, 0, 0,
                       SWP_NOMOVE | SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE | SWP_FRAMECHANGED);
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
        FlushResults();
        return 0;
    case WM_ACTIVATE:
        if (Activated(LOWORD(wParam) != WA_INACTIVE))
            return 0;
        break;
    case WM_DPICHANGED:
        DpiChanged(HIWORD(wParam), *reinterpret_cast<const RECT*>(lParam));
        return 0;
    case WM_CLOSE:
        CloseRequested();
        return 0;
    case WM_DESTROY:
        Destroyed();
        return 0;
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
    FlushResults();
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
    FlushResults();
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
    FlushResults();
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
    FlushResults();
    ::EnableWindow(ControlHwnd(control), enabled);
}

void TMainFrm::SetFocus(window::Control control) {
    const HWND target = ControlHwnd(control);
    lastFocus_ = target;
    if (::IsWindowVisible(hwnd_))
        ::SetFocus(target);
}

void TMainFrm::ClearResults() {
    pendingResults_.Clear();
    ::KillTimer(hwnd_, kFlushTimerId);
    ::SetWindowTextW(Memo1, L"");
}

void TMainFrm::AppendResult(std::u16string_view entry) {
    // An edit box takes a while for each insertion, whatever its size: the entries wait and go in
    // together (FlushResults).
    if (pendingResults_.Add(entry))
        ::SetTimer(hwnd_, kFlushTimerId, kFlushMs, nullptr);
}

void TMainFrm::FlushResults() {
    if (pendingResults_.Empty())
        return;
    ::KillTimer(hwnd_, kFlushTimerId);
    // New lines at the end of the list; the user's selection stays where it was.
    DWORD start = 0;
    DWORD end = 0;
    ::SendMessageW(Memo1, EM_GETSEL, reinterpret_cast<WPARAM>(&start), reinterpret_cast<LPARAM>(&end));
    const int length = ::GetWindowTextLengthW(Memo1);
    const std::wstring text = pendingResults_.Take(static_cast<std::size_t>(std::max(length, 0)));
    ::SendMessageW(Memo1, EM_SETSEL, length, length);
    ::SendMessageW(Memo1, EM_REPLACESEL, FALSE, reinterpret_cast<LPARAM>(text.c_str()));
    ::SendMessageW(Memo1, EM_SETSEL, start, end);
}

void TMainFrm::InsertResultAtTop(std::u16string_view line) {
    FlushResults();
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
    FlushResults();
    ::SendMessageW(Memo1, EM_SETSEL, 0, 0);
    ::SendMessageW(Memo1, WM_VSCROLL, SB_TOP, 0);
    ::SendMessageW(Memo1, WM_HSCROLL, SB_LEFT, 0);
}

void TMainFrm::ShowError(std::u16string_view caption, std::u16string_view text) {
    // Owned by the window once it has been shown, also while it is hidden in the notification area:
    // the report then hides and comes back with it. Before that (the show sequence) on its own, at
    // the centre of the screen.
    FlushResults();
    const HWND owner = shown_ ? hwnd_ : nullptr;
    ::MessageBoxW(owner, Wide(text).c_str(), Wide(caption).c_str(),
                  MB_OK | MB_ICONERROR | (owner ? MB_APPLMODAL : MB_TASKMODAL));
}

void TMainFrm::ShowMessage(std::u16string_view caption, std::u16string_view text) {
    // No icon, at the centre of the screen.
    FlushResults();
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
    FlushResults();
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
    // A run breaks for events before every page line: looking at the queue each time would cost
    // more than the search (a trip to the system, on Wine to its server), so it is looked at only
    // once kEventBreakMs have passed since the last look.
    const ULONGLONG now = ::GetTickCount64();
    if (now - lastEventBreak_ < kEventBreakMs)
        return;
    lastEventBreak_ = now;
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
