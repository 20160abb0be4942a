// winui-probe.exe: looks at a running ticketwatch.exe from outside, as another program on the same
// desktop can, for scripts/test-windows-window.sh. Texts are printed in UTF-8.
//
//   winui-probe wait VISIBLE|HIDDEN|GONE SECONDS  waits until the main window is in that state
//   winui-probe layout                           client size, then "id left top width height" of each control
//   winui-probe text ID                          the text of a control
//   winui-probe settext ID TEXT                  sets the text of a control, as typing would
//   winui-probe state                            "visible" or "hidden", then "iconic" or "normal"
//   winui-probe where ID                         the screen position of the middle of a control
//   winui-probe line ID N                        the screen position of the middle of line N's first character
//   winui-probe box SECONDS                      waits for a message box of the program: caption, text, icon
//   winui-probe balloon SECONDS                  waits for a balloon on screen: its text
//   winui-probe boxok                            presses OK in the program's message box
//   winui-probe trayclick                        sends the window what the shell sends for a left click
//                                                on its notification-area icon
//   winui-probe logurl FILE ADDRESS              appends ADDRESS and a line break to FILE (the URL opener)
//   winui-probe foreground                       "main" when the main window (or a window it owns) is
//                                                the foreground window, else "other"
//   winui-probe zorder                           the ids of the main window's controls, topmost first
//   winui-probe taborder                         the ids the Tab key visits, from the first tab stop
//   winui-probe version FILE                     the version information of a program file: the fixed
//                                                file version, then ProductName, ProductVersion,
//                                                FileDescription
//   winui-probe clicktime BUTTON LIST N SECONDS  presses BUTTON, then prints the milliseconds until
//                                                LIST holds N lines that start with http://
#include <windows.h>

#include <commctrl.h>
#include <shellapi.h>

#include <cstdio>
#include <cstdlib>
#include <cwchar>
#include <string>
#include <vector>

namespace {

constexpr const wchar_t* kMainClass = L"TicketwatchMainFrm";

std::string Utf8(const std::wstring& text) {
    if (text.empty())
        return {};
    const int n =
        ::WideCharToMultiByte(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), nullptr, 0, nullptr, nullptr);
    std::string out(static_cast<std::size_t>(n), '\0');
    ::WideCharToMultiByte(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), out.data(), n, nullptr, nullptr);
    return out;
}

void Print(const std::string& text) {
    std::fwrite(text.data(), 1, text.size(), stdout);
    std::fputc('\n', stdout);
    std::fflush(stdout);
}

std::wstring TextOf(HWND hwnd) {
    // WM_GETTEXT is carried across processes; GetWindowText would not ask another process's control.
    const LRESULT length = ::SendMessageW(hwnd, WM_GETTEXTLENGTH, 0, 0);
    std::wstring text(static_cast<std::size_t>(length) + 1, L'\0');
    const LRESULT n = ::SendMessageW(hwnd, WM_GETTEXT, text.size(), reinterpret_cast<LPARAM>(text.data()));
    text.resize(static_cast<std::size_t>(n));
    return text;
}

std::wstring ClassOf(HWND hwnd) {
    wchar_t name[256] = {};
    ::GetClassNameW(hwnd, name, 256);
    return name;
}

HWND MainWindow() {
    return ::FindWindowW(kMainClass, nullptr);
}

bool WaitFor(double seconds, auto condition) {
    const ULONGLONG end = ::GetTickCount64() + static_cast<ULONGLONG>(seconds * 1000);
    for (;;) {
        if (condition())
            return true;
        if (::GetTickCount64() > end)
            return false;
        ::Sleep(50);
    }
}

HWND Control(int id) {
    const HWND main = MainWindow();
    return main ? ::GetDlgItem(main, id) : nullptr;
}

int Layout() {
    const HWND main = MainWindow();
    if (!main)
        return 1;
    RECT client{};
    ::GetClientRect(main, &client);
    Print("client " + std::to_string(client.right) + " " + std::to_string(client.bottom));
    for (HWND child = ::GetWindow(main, GW_CHILD); child; child = ::GetWindow(child, GW_HWNDNEXT)) {
        RECT r{};
        ::GetWindowRect(child, &r);
        ::MapWindowPoints(HWND_DESKTOP, main, reinterpret_cast<POINT*>(&r), 2);
        Print(std::to_string(::GetDlgCtrlID(child)) + " " + std::to_string(r.left) + " " + std::to_string(r.top) + " " +
              std::to_string(r.right - r.left) + " " + std::to_string(r.bottom - r.top));
    }
    return 0;
}

void PrintPoint(HWND hwnd, POINT p) {
    ::ClientToScreen(hwnd, &p);
    Print(std::to_string(p.x) + " " + std::to_string(p.y));
}

// The message box of the program: a dialog of the same process as the main window, or any dialog
// when the main window is not there.
HWND FindBox() {
    struct Search {
        DWORD Process;
        HWND Found;
    } search{0, nullptr};
    if (const HWND main = MainWindow())
        ::GetWindowThreadProcessId(main, &search.Process);
    ::EnumWindows(
        [](HWND hwnd, LPARAM data) -> BOOL {
            auto* s = reinterpret_cast<Search*>(data);
            DWORD process = 0;
            ::GetWindowThreadProcessId(hwnd, &process);
            if (ClassOf(hwnd) == L"#32770" && ::IsWindowVisible(hwnd) && (!s->Process || process == s->Process)) {
                s->Found = hwnd;
                return FALSE;
            }
            return TRUE;
        },
        reinterpret_cast<LPARAM>(&search));
    return search.Found;
}

int Box(double seconds) {
    HWND box = nullptr;
    if (!WaitFor(seconds, [&] { return (box = FindBox()) != nullptr; }))
        return 1;
    Print(Utf8(TextOf(box)));
    // The message is the static control 0xFFFF; the icon a static control with SS_ICON.
    bool icon = false;
    for (HWND child = ::GetWindow(box, GW_CHILD); child; child = ::GetWindow(child, GW_HWNDNEXT)) {
        if (::GetDlgCtrlID(child) == 0xFFFF)
            Print(Utf8(TextOf(child)));
        if (ClassOf(child) == L"Static" && (::GetWindowLongW(child, GWL_STYLE) & SS_TYPEMASK) == SS_ICON &&
            ::IsWindowVisible(child))
            icon = true;
    }
    Print(icon ? "icon" : "no icon");
    return 0;
}

// A balloon on screen (a visible balloon tooltip of any program), or null.
HWND FindBalloon() {
    HWND found = nullptr;
    ::EnumWindows(
        [](HWND hwnd, LPARAM data) -> BOOL {
            if (ClassOf(hwnd) == TOOLTIPS_CLASSW && ::IsWindowVisible(hwnd) &&
                (::GetWindowLongW(hwnd, GWL_STYLE) & TTS_BALLOON)) {
                *reinterpret_cast<HWND*>(data) = hwnd;
                return FALSE;
            }
            return TRUE;
        },
        reinterpret_cast<LPARAM>(&found));
    return found;
}

int Balloon(double seconds) {
    HWND found = nullptr;
    if (!WaitFor(seconds, [&] { return (found = FindBalloon()) != nullptr; }))
        return 1;
    Print(Utf8(TextOf(found)));
    return 0;
}

int ZOrder() {
    const HWND main = MainWindow();
    if (!main)
        return 1;
    std::string ids;
    for (HWND child = ::GetWindow(main, GW_CHILD); child; child = ::GetWindow(child, GW_HWNDNEXT))
        ids += (ids.empty() ? "" : " ") + std::to_string(::GetDlgCtrlID(child));
    Print(ids);
    return 0;
}

int TabOrder() {
    const HWND main = MainWindow();
    if (!main)
        return 1;
    const HWND first = ::GetNextDlgTabItem(main, nullptr, FALSE);
    std::string ids;
    HWND at = first;
    for (int i = 0; at && i < 64; ++i) {
        ids += (ids.empty() ? "" : " ") + std::to_string(::GetDlgCtrlID(at));
        at = ::GetNextDlgTabItem(main, at, FALSE);
        if (at == first)
            break;
    }
    Print(ids);
    return 0;
}

int Version(const std::wstring& file) {
    DWORD ignored = 0;
    const DWORD size = ::GetFileVersionInfoSizeW(file.c_str(), &ignored);
    if (size == 0)
        return 1;
    std::vector<char> data(size);
    if (!::GetFileVersionInfoW(file.c_str(), 0, size, data.data()))
        return 1;
    VS_FIXEDFILEINFO* fixed = nullptr;
    UINT length = 0;
    if (!::VerQueryValueW(data.data(), L"\\", reinterpret_cast<void**>(&fixed), &length) || !fixed)
        return 1;
    Print(std::to_string(HIWORD(fixed->dwFileVersionMS)) + "." + std::to_string(LOWORD(fixed->dwFileVersionMS)) + "." +
          std::to_string(HIWORD(fixed->dwFileVersionLS)) + "." + std::to_string(LOWORD(fixed->dwFileVersionLS)));
    struct Translation {
        WORD Language, CodePage;
    }* translations = nullptr;
    if (!::VerQueryValueW(data.data(), L"\\VarFileInfo\\Translation", reinterpret_cast<void**>(&translations),
                          &length) ||
        length < sizeof(Translation))
        return 1;
    wchar_t block[64];
    for (const wchar_t* key : {L"ProductName", L"ProductVersion", L"FileDescription"}) {
        std::swprintf(block, 64, L"\\StringFileInfo\\%04x%04x\\%ls", translations->Language, translations->CodePage,
                      key);
        wchar_t* value = nullptr;
        Print(::VerQueryValueW(data.data(), block, reinterpret_cast<void**>(&value), &length) && value ? Utf8(value)
                                                                                                       : std::string());
    }
    return 0;
}

int AddressLines(HWND list) {
    const std::wstring text = TextOf(list);
    int count = 0;
    for (std::size_t at = 0; (at = text.find(L"http://", at)) != std::wstring::npos; at += 7)
        if (at == 0 || text[at - 1] == L'\n')
            ++count;
    return count;
}

int ClickTime(int button, int list, int count, double seconds) {
    const HWND pressed = Control(button);
    const HWND box = Control(list);
    if (!pressed || !box)
        return 1;
    LARGE_INTEGER frequency{};
    LARGE_INTEGER start{};
    ::QueryPerformanceFrequency(&frequency);
    ::QueryPerformanceCounter(&start);
    if (!::PostMessageW(pressed, BM_CLICK, 0, 0))
        return 1;
    // Looked at every 20 ms: each look copies the whole list across the processes.
    LARGE_INTEGER end{};
    for (;;) {
        const bool done = AddressLines(box) >= count;
        ::QueryPerformanceCounter(&end);
        if (done)
            break;
        if (end.QuadPart - start.QuadPart > static_cast<LONGLONG>(seconds * frequency.QuadPart))
            return 1;
        ::Sleep(20);
    }
    Print(std::to_string((end.QuadPart - start.QuadPart) * 1000 / frequency.QuadPart));
    return 0;
}

int LogUrl(const std::wstring& file, const std::wstring& address) {
    FILE* out = ::_wfopen(file.c_str(), L"ab");
    if (!out)
        return 1;
    const std::string line = Utf8(address) + "\n";
    std::fwrite(line.data(), 1, line.size(), out);
    std::fclose(out);
    return 0;
}

} // namespace

int wmain(int argc, wchar_t** argv) {
    const std::vector<std::wstring> args(argv + 1, argv + argc);
    if (args.empty())
        return 2;
    const std::wstring& command = args[0];
    if (command == L"wait" && args.size() == 3) {
        const std::wstring& want = args[1];
        return WaitFor(std::wcstod(args[2].c_str(), nullptr),
                       [&] {
                           const HWND main = MainWindow();
                           if (want == L"GONE")
                               return main == nullptr;
                           if (!main)
                               return false;
                           return (::IsWindowVisible(main) != 0) == (want == L"VISIBLE");
                       })
                   ? 0
                   : 1;
    }
    if (command == L"layout")
        return Layout();
    if (command == L"text" && args.size() == 2) {
        const HWND control = Control(std::stoi(args[1]));
        if (!control)
            return 1;
        Print(Utf8(TextOf(control)));
        return 0;
    }
    if (command == L"settext" && args.size() == 3) {
        const HWND control = Control(std::stoi(args[1]));
        return control && ::SendMessageW(control, WM_SETTEXT, 0, reinterpret_cast<LPARAM>(args[2].c_str())) ? 0 : 1;
    }
    if (command == L"state") {
        const HWND main = MainWindow();
        if (!main)
            return 1;
        Print(::IsWindowVisible(main) ? "visible" : "hidden");
        Print(::IsIconic(main) ? "iconic" : "normal");
        return 0;
    }
    if (command == L"where" && args.size() == 2) {
        const HWND control = Control(std::stoi(args[1]));
        if (!control)
            return 1;
        RECT r{};
        ::GetClientRect(control, &r);
        PrintPoint(control, {r.right / 2, r.bottom / 2});
        return 0;
    }
    if (command == L"line" && args.size() == 3) {
        const HWND control = Control(std::stoi(args[1]));
        if (!control)
            return 1;
        const LRESULT index = ::SendMessageW(control, EM_LINEINDEX, std::stoi(args[2]), 0);
        if (index < 0)
            return 1;
        const LRESULT position = ::SendMessageW(control, EM_POSFROMCHAR, index, 0);
        // The middle of the line's first character, a few pixels in.
        PrintPoint(control, {static_cast<short>(LOWORD(position)) + 3, static_cast<short>(HIWORD(position)) + 6});
        return 0;
    }
    if (command == L"box" && args.size() == 2)
        return Box(std::wcstod(args[1].c_str(), nullptr));
    if (command == L"balloon" && args.size() == 2)
        return Balloon(std::wcstod(args[1].c_str(), nullptr));
    if (command == L"boxok") {
        const HWND box = FindBox();
        return box && ::PostMessageW(box, WM_COMMAND, IDOK, 0) ? 0 : 1;
    }
    if (command == L"trayclick") {
        // The icon's callback message (WM_APP + 1) for icon 1, as the shell posts it after a click.
        const HWND main = MainWindow();
        return main && ::PostMessageW(main, WM_APP + 1, 1, WM_LBUTTONUP) ? 0 : 1;
    }
    if (command == L"foreground") {
        const HWND main = MainWindow();
        const HWND front = ::GetForegroundWindow();
        Print(main && front && (front == main || ::GetWindow(front, GW_OWNER) == main) ? "main" : "other");
        return 0;
    }
    if (command == L"zorder")
        return ZOrder();
    if (command == L"taborder")
        return TabOrder();
    if (command == L"version" && args.size() == 2)
        return Version(args[1]);
    if (command == L"clicktime" && args.size() == 5)
        return ClickTime(std::stoi(args[1]), std::stoi(args[2]), std::stoi(args[3]),
                         std::wcstod(args[4].c_str(), nullptr));
    if (command == L"logurl" && args.size() == 3)
        return LogUrl(args[1], args[2]);
    return 2;
}
