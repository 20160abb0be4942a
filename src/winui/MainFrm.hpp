#pragma once
// The program's one window on Windows: a thin Win32 view over the window logic
// (window/WindowLogic.hpp). It makes the controls with CreateWindowExW from the form's table
// (window/FormDesign.hpp), lays them out for 96 DPI scaled to the monitor's DPI and by their
// anchors, forwards their events to the logic and carries out what the logic asks of a WindowView;
// every decision sits in the logic.
//
// The notification-area icon (TrayIcon) is added when the window is made and removed when the
// window is destroyed; the two lists are edit boxes with the window's keys (MemoBox); the wrapped
// label is drawn by the window, its lines fitted to its box (LabelLines). The window never gets
// smaller than the form's smallest client area. Tested under Wine on a virtual X server by
// scripts/test-windows-window.sh.
#include "search/profile/SiteProfile.hpp"
#include "text/CodePage.hpp"
#include "window/FormDesign.hpp"
#include "window/IntervalPieces.hpp"
#include "window/WindowLogic.hpp"
#include "window/WindowView.hpp"
#include "winui/MemoBox.hpp"
#include "winui/ResultBatch.hpp"
#include "winui/TrayIcon.hpp"

#include <windows.h>

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace tw::winui {

using window::SearchRunner;

// A control's identifier: its number in the form's design (window/FormDesign.hpp), counted from
// kFirstControlId. The identifiers lie above IDOK and IDCANCEL, so Enter and Escape in a box, which
// the dialog keys turn into those two commands, do nothing.
inline constexpr int kFirstControlId = 101;
constexpr int ControlIdOf(window::FormControl control) {
    return kFirstControlId + static_cast<int>(control);
}

inline constexpr const wchar_t* kWindowClassName = L"TicketwatchMainFrm";
// What the window answers to its folder's front message (see FrontMessage).
inline constexpr LRESULT kFrontAnswer = 0x7477;

// The message a later start for the folder 'key' (FolderKey, alerts/FolderClaim.hpp) sends to the windows of the
// program: the window of that folder comes to the front and answers kFrontAnswer.
UINT FrontMessage(const std::string& key);
// Sends the front message for 'key' to the window of that folder; true when it answered.
bool AskToFront(const std::string& key);

// What the window answers to its folder's end message (see EndMessage): it closes as 退出 does, or
// it cannot because a report is open and waits for the user.
inline constexpr LRESULT kEndAnswer = 0x7478;
inline constexpr LRESULT kEndRefused = 0x7479;
// The message an installer's helper sends the window of the folder 'key' before it replaces the
// program files (see AskToEnd).
UINT EndMessage(const std::string& key);
enum class EndVerdict {
    NoneRunning, // no window of the folder answered
    Asked,       // the window of the folder was asked to close
    Refused,     // the window of the folder has a report open
};
// Asks the window of the folder 'key' to close as 退出 does. A window of an earlier program, which
// knows only the front message, is found by it and sent the close its close button sends, unless a
// report of it is open. A window that does not answer within 2 s is passed over (the installer
// then finds the program files still in use). Does not wait for the program to end.
EndVerdict AskToEnd(const std::string& key);

struct MainFrmSetup {
    HINSTANCE Instance = nullptr;
    std::filesystem::path ProgramDir; // the folder of the program file: function.ini and config.dat
    std::u16string Title;             // the application title
    CodePage Code = CodePage::Utf8(); // the code page of the files and of the engine's texts
    SearchRunner Run;
    window::PushSender Push; // the profile's push; null: none
    std::string FolderKey;   // the settings folder's key: the window answers its front message
};

class TMainFrm : private window::WindowView {
public:
    // Makes the window (hidden) with its controls and its notification-area icon. Throws Error when
    // the window cannot be made.
    explicit TMainFrm(MainFrmSetup setup);
    ~TMainFrm() override;
    TMainFrm(const TMainFrm&) = delete;
    TMainFrm& operator=(const TMainFrm&) = delete;

    // The show sequence, then the window is shown at the centre of the desktop. Returns false when
    // the site profile is missing: the message has been shown, the window was never shown and the
    // program must end; the settings file is then neither read nor written.
    bool Start();
    // Hands a message of the thread's queue to its window, with the dialog keys (Tab between the
    // controls) for this window's controls.
    void Dispatch(MSG& msg);

    HWND Handle() const { return hwnd_; }

private:
    struct Placed {
        HWND Hwnd;
        const window::ControlDesign* Design; // at 96 DPI
    };

    static LRESULT CALLBACK WindowProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam);
    LRESULT OnMessage(UINT message, WPARAM wParam, LPARAM lParam);
    // The handlers OnMessage hands its messages to.
    LRESULT EndRequested(); // the end request of an upgrade: kEndAnswer, or kEndRefused while a report is open
    void KeepMinimumSize(WINDOWPOS& pos);
    bool Activated(bool active); // true when the focus was given back (the message is handled)
    void DpiChanged(UINT dpi, const RECT& suggested);
    void CloseRequested();
    void Destroyed();
    void CreateControls();
    void ApplyFont();
    void DrawWrappedLabel(const DRAWITEMSTRUCT& item) const;
    void Layout();
    int Scale(int pixels) const;
    POINT MinimumFrameSize() const;
    void Command(int id, int code);
    void Memo1DblClick();
    void OnTimer();
    void ArmTimer();

    // WindowView
    std::u16string Text(window::Control edit) override;
    void SetText(window::Control edit, std::u16string_view text) override;
    std::vector<std::u16string> Lines(window::Control memo) override;
    void SetLines(window::Control memo, const std::vector<std::u16string>& lines) override;
    bool Checked() override;
    void SetChecked(bool checked) override;
    void SetEnabled(window::Control control, bool enabled) override;
    void SetFocus(window::Control control) override;
    void ClearResults() override;
    // The entries appended wait in pendingResults_ and go into the list together: at most 100 ms
    // after the first of them (the run's event breaks let the timer through), when the handler that
    // started the run returns, and before anything else reads or changes the list or tells the user.
    void AppendResult(std::u16string_view entry) override;
    void FlushResults();
    void InsertResultAtTop(std::u16string_view line) override;
    void InsertResultsBelowTop(const std::vector<std::u16string>& lines) override;
    void ScrollResultsToTop() override;
    void ShowError(std::u16string_view caption, std::u16string_view text) override;
    void ShowMessage(std::u16string_view caption, std::u16string_view text) override;
    void HideDialog() override;
    void RaiseDialog() override;
    void SetTimerInterval(std::uint32_t ms) override;
    void SetTimerEnabled(bool enabled) override;
    bool IsMinimized() override;
    void HideWindow() override;
    void RestoreWindow() override;
    void WindowReleased() override;
    bool TrayAvailable() override;
    void ShowBalloon(std::u16string_view title, std::u16string_view hint, int timeoutMs) override;
    void Notify(std::u16string_view title, std::u16string_view hint, int timeoutMs) override;
    void OpenAddress(std::u16string_view address) override;
    void ProcessEvents() override;

    HWND ControlHwnd(window::Control control) const;
    // The message box open on this thread (the innermost), or null.
    HWND OpenDialog() const;

    MainFrmSetup setup_;
    window::WindowLogic logic_;
    HWND hwnd_ = nullptr;
    UINT dpi_ = 96;
    HFONT font_ = nullptr;
    HICON bigIcon_ = nullptr;
    HICON smallIcon_ = nullptr;
    UINT frontMessage_ = 0;
    UINT endMessage_ = 0;
    bool released_ = false; // the logic has let the window go
    bool inClose_ = false;  // the close being asked is being carried out
    bool shown_ = false;    // the show sequence has shown the window
    HWND lastFocus_ = nullptr;
    ULONGLONG lastEventBreak_ = 0; // when ProcessEvents last looked at the queue (GetTickCount64)
    ResultBatch pendingResults_;   // entries for the end of the result list

    // MainTimer: SetTimer holds at most USER_TIMER_MAXIMUM ms, so a longer interval is waited out
    // in pieces.
    window::IntervalPieces timer_{USER_TIMER_MAXIMUM};

    std::vector<Placed> placed_;
    HWND Memo1 = nullptr;
    HWND Memo2 = nullptr;
    MemoBox memo1Box_;
    MemoBox memo2Box_;
    std::optional<TrayIcon> tray_; // from the window's making on
};

} // namespace tw::winui
