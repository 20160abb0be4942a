#pragma once
// What the window logic asks of a toolkit's window: read and write control texts, message boxes,
// the auto-search timer, hiding and restoring, the tray, opening an address and letting events
// through. A view builds the controls and forwards their events to WindowLogic; it decides nothing.
// Texts are UTF-16, as both toolkits hold them; the logic converts them to the code page.
#include "window/FormDesign.hpp"

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace tw::window {

// The logic names a control by its row of the form's design.
using Control = FormControl;

class WindowView {
public:
    virtual ~WindowView() = default;

    // ---- controls
    // The text of an edit box.
    virtual std::u16string Text(Control edit) = 0;
    virtual void SetText(Control edit, std::u16string_view text) = 0;
    // The paragraphs of a multi-line box as they stand (a trailing line break gives an empty last one).
    virtual std::vector<std::u16string> Lines(Control memo) = 0;
    virtual void SetLines(Control memo, const std::vector<std::u16string>& lines) = 0;
    virtual bool Checked() = 0; // CheckBox_Auto
    // Sets CheckBox_Auto without running its click handler; the logic runs it where it must.
    virtual void SetChecked(bool checked) = 0;
    virtual void SetEnabled(Control control, bool enabled) = 0;
    virtual void SetFocus(Control control) = 0;

    // ---- the result list (Memo1)
    virtual void ClearResults() = 0;
    // Appends one entry; a "\n" inside starts a new line.
    virtual void AppendResult(std::u16string_view entry) = 0;
    virtual void InsertResultAtTop(std::u16string_view line) = 0;
    // Inserts 'lines' right below the list's first line (the top separator), in their order; into
    // an empty list as its lines.
    virtual void InsertResultsBelowTop(const std::vector<std::u16string>& lines) = 0;
    virtual void ScrollResultsToTop() = 0;

    // ---- dialogs: modal, they return when dismissed and let events through meanwhile
    // A message box with the error icon and one OK button.
    virtual void ShowError(std::u16string_view caption, std::u16string_view text) = 0;
    // A message dialog without icon, one OK button, centred on the screen.
    virtual void ShowMessage(std::u16string_view caption, std::u16string_view text) = 0;
    // The dialog that is open (the innermost one) is hidden with the window; it stays open, and its
    // call has not returned.
    virtual void HideDialog() = 0;
    // The open dialog is shown again (from hidden or minimized) above the window, with the keyboard
    // focus in it.
    virtual void RaiseDialog() = 0;

    // ---- MainTimer: 0 gives no ticks; a different interval or switching on starts the count anew
    virtual void SetTimerInterval(std::uint32_t ms) = 0;
    virtual void SetTimerEnabled(bool enabled) = 0;

    // ---- the window
    virtual bool IsMinimized() = 0;
    // Hides the window and its taskbar button.
    virtual void HideWindow() = 0;
    // Shows the window again as it was before it was minimized (a maximized one at its normal size)
    // and brings it to the front.
    virtual void RestoreWindow() = 0;
    // The close is complete: the program ends once control is back in the event loop.
    virtual void WindowReleased() = 0;

    // ---- the tray icon and the desktop
    // Whether a notification area is there right now (a tray host may come and go).
    virtual bool TrayAvailable() = 0;
    // The balloon at the tray icon with the information icon.
    virtual void ShowBalloon(std::u16string_view title, std::u16string_view hint, int timeoutMs) = 0;
    // A message through the desktop's notification service, where there is no notification area.
    virtual void Notify(std::u16string_view title, std::u16string_view hint, int timeoutMs) = 0;
    // Hands 'address' to the desktop's opener as it stands; the outcome is not looked at.
    virtual void OpenAddress(std::u16string_view address) = 0;
    // Lets waiting events through (a search run calls it between two page lines).
    virtual void ProcessEvents() = 0;
};

} // namespace tw::window
