/*
 * Stands in for the window so that a test can play the user and then compare the logic's calls, in
 * order, with a list of strings. Methods that change state store it in the public fields and add a
 * line through Log; the getters return the same fields, so a test can set one beforehand or from a
 * callback. The results list is the Memo1 entry of 'lines', shared by the result methods, Lines
 * and SetLines. Both callbacks run inside the view call that triggers them, so the logic can be
 * re-entered before that call returns.
 */
#pragma once
// A window without a toolkit for the window logic's tests: it holds the controls' state, and logs
// every change the logic asks for as one line ("SetEnabled BtnSearch 0", "ShowMessage 不是数字").
// Reads are not logged. Dialogs return at once; 'duringDialog' runs while one would be open, and
// 'onEvents' whenever events are let through, as the events a real window would deliver then.
#include "text/CodePage.hpp"
#include "window/WindowView.hpp"

#include <functional>
#include <map>
#include <string>
#include <vector>

namespace tw::window::testing {

inline std::string Utf8(std::u16string_view text) {
    return Utf16ToUtf8(text);
}

// Log lines carry the design table's names, so renaming a control there changes the strings the
// tests compare.
inline const char* Name(Control control) {
    return Design(control).Name;
}

class FakeView : public WindowView {
public:
    std::vector<std::string> log;
    std::map<Control, std::u16string> texts;
    std::map<Control, std::vector<std::u16string>> lines;
    // Kept inverted so that a control with no entry counts as enabled: operator[] gives false for
    // it.
    std::map<Control, bool> disabled;
    bool checked = false;
    bool timerOn = false;
    std::uint32_t timerMs = 60000;
    bool minimized = false;
    bool hidden = false;
    bool trayAvailable = true;
    std::function<void()> duringDialog;
    std::function<void()> onEvents;

    // A box no one has filled reads as empty text, since operator[] adds the missing entry.
    std::u16string Text(Control edit) override { return texts[edit]; }
    void SetText(Control edit, std::u16string_view text) override {
        texts[edit] = text;
        Log("SetText", Name(edit), Utf8(text));
    }
    std::vector<std::u16string> Lines(Control memo) override { return lines[memo]; }
    void SetLines(Control memo, const std::vector<std::u16string>& newLines) override {
        lines[memo] = newLines;
        std::string all;
        // Joins the lines with '|': "a", "b" gives "a|b". The separator depends on the text so
        // far, so leading empty lines leave no trace in the log; 'lines' holds the exact list.
        for (const auto& line : newLines)
            all += (all.empty() ? "" : "|") + Utf8(line);
        Log("SetLines", Name(memo), all);
    }
    bool Checked() override { return checked; }
    void SetChecked(bool on) override {
        checked = on;
        Log("SetChecked", on ? "1" : "0");
    }
    void SetEnabled(Control control, bool enabled) override {
        disabled[control] = !enabled;
        Log("SetEnabled", Name(control), enabled ? "1" : "0");
    }
    void SetFocus(Control control) override { Log("SetFocus", Name(control)); }
    void ClearResults() override {
        lines[Control::Memo1].clear();
        Log("ClearResults");
    }
    void AppendResult(std::u16string_view entry) override {
        lines[Control::Memo1].emplace_back(entry);
        Log("AppendResult", Utf8(entry));
    }
    void InsertResultAtTop(std::u16string_view line) override {
        auto& memo = lines[Control::Memo1];
        memo.emplace(memo.begin(), line);
        Log("InsertResultAtTop", Utf8(line));
    }
    void InsertResultsBelowTop(const std::vector<std::u16string>& newLines) override {
        auto& memo = lines[Control::Memo1];
        // New lines go after the first one: "sep", "hit" with "n1", "n2" becomes "sep", "n1",
        // "n2", "hit". An empty list takes them at its start, as begin() + 1 would lie past its
        // end.
        memo.insert(memo.begin() + (memo.empty() ? 0 : 1), newLines.begin(), newLines.end());
        std::string all;
        for (const auto& line : newLines)
            all += (all.empty() ? "" : "|") + Utf8(line);
        Log("InsertResultsBelowTop", all);
    }
    void ScrollResultsToTop() override { Log("ScrollResultsToTop"); }
    void ShowError(std::u16string_view caption, std::u16string_view text) override {
        // Logged before the callback runs, so whatever the callback makes the logic do follows
        // this line in the log.
        Log("ShowError", Utf8(caption), Utf8(text));
        if (duringDialog)
            duringDialog();
    }
    void ShowMessage(std::u16string_view caption, std::u16string_view text) override {
        Log("ShowMessage", Utf8(caption), Utf8(text));
        if (duringDialog)
            duringDialog();
    }
    void HideDialog() override { Log("HideDialog"); }
    void RaiseDialog() override { Log("RaiseDialog"); }
    void SetTimerInterval(std::uint32_t ms) override {
        timerMs = ms;
        Log("SetTimerInterval", std::to_string(ms));
    }
    void SetTimerEnabled(bool on) override {
        timerOn = on;
        Log("SetTimerEnabled", on ? "1" : "0");
    }
    bool IsMinimized() override { return minimized; }
    void HideWindow() override {
        hidden = true;
        Log("HideWindow");
    }
    void RestoreWindow() override {
        hidden = minimized = false;
        Log("RestoreWindow");
    }
    void WindowReleased() override { Log("WindowReleased"); }
    bool TrayAvailable() override { return trayAvailable; }
    void ShowBalloon(std::u16string_view title, std::u16string_view hint, int timeoutMs) override {
        Log("ShowBalloon", Utf8(title), Utf8(hint), std::to_string(timeoutMs));
    }
    void Notify(std::u16string_view title, std::u16string_view hint, int timeoutMs) override {
        Log("Notify", Utf8(title), Utf8(hint), std::to_string(timeoutMs));
    }
    void OpenAddress(std::u16string_view address) override { Log("OpenAddress", Utf8(address)); }
    void ProcessEvents() override {
        if (onEvents)
            onEvents();
    }

private:
    // Parts are appended left to right, each after a blank, so an empty part still leaves its
    // blank: SetText with no text gives "SetText Edit_Date ".
    template <typename... Parts> void Log(const std::string& call, const Parts&... parts) {
        std::string line = call;
        ((line += " " + std::string(parts)), ...);
        log.push_back(line);
    }
};

} // namespace tw::window::testing
