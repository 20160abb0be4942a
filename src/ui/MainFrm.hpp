#pragma once
// The program's one window in Qt: a thin view over the window logic (window/WindowLogic.hpp). It
// builds the controls, lays them out by their anchors, forwards their events to the logic and
// carries out what the logic asks of a WindowView; every decision sits in the logic.
//
// Message boxes, the tray's availability, balloons, notifications and the opening of addresses go
// through Desktop, so tests record them instead of blocking on a dialog. Tested by MainFrmTest.cpp
// (controls, geometry, anchors, and the logic through Qt's events) and XvfbWindowTest.cpp (a real
// X server with a tray host).
#include "search/profile/SiteProfile.hpp"
#include "text/CodePage.hpp"
#include "window/FormDesign.hpp"
#include "window/WindowLogic.hpp"
#include "window/WindowView.hpp"

#include <QPlainTextEdit>
#include <QSystemTrayIcon>
#include <QWidget>

#include <array>
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

class QCheckBox;
class QLabel;
class QLineEdit;
class QPushButton;

namespace tw::ui {

class Desktop;
class IntervalTimer;

using window::SearchRunner;

// A multi-line text box that reports double-clicks after its own handling (the word under the
// mouse is selected and the caret is on the clicked line).
class TMemo : public QPlainTextEdit {
    Q_OBJECT
public:
    using QPlainTextEdit::QPlainTextEdit;
signals:
    void DoubleClicked();

protected:
    void mouseDoubleClickEvent(QMouseEvent* event) override;
};

struct MainFrmSetup {
    std::filesystem::path ProgramDir; // the folder of the program file (see window::WindowFilesFor)
    QString Title;                    // the application title (ApplicationTitle)
    CodePage Code = CodePage::Utf8(); // the code page of the files and of the engine's texts
    SearchRunner Run;
    window::PushSender Push; // the profile's push; null: none
    Desktop* Desk = nullptr; // must outlive the window
};

class TMainFrm : public QWidget, private window::WindowView {
    Q_OBJECT
public:
    static constexpr int kBalloonTimeoutMs = window::kBalloonTimeoutMs;

    explicit TMainFrm(MainFrmSetup setup, QWidget* parent = nullptr);
    ~TMainFrm() override;

    // The show sequence, then the window is shown centred on the desktop. Returns false when the
    // site profile is missing: the message has been shown, the window stays hidden and the program
    // must end; the settings file is then neither read nor written.
    bool Start();

    const SiteProfile& Profile() const { return logic_.Profile(); }
    bool RunInProgress() const { return logic_.Life() == window::WindowLife::Searching; }
    window::WindowLogic& Logic() { return logic_; }
    // The balloon texts of the last run with hits (empty before).
    QString BalloonTitle() const;
    QString BalloonHint() const;

    static bool IsDigitsOnly(std::string_view text) { return window::IsDigitsOnly(text); }

    // Event handlers, each as the control's event runs it (public so tests can drive them).
    void BtnSearchClick() { logic_.BtnSearchClick(); }
    void BtnExitClick();
    void Memo1DblClick();
    void TrayIcon1Click() { logic_.TrayIcon1Click(); }
    void AppMinimize() { logic_.WindowMinimized(); }
    // The program was started again for this window's folder.
    void AnotherStart() { logic_.AnotherStart(); }

signals:
    // The close has completed: the settings are written, the rule lists released and the window
    // hidden. The program ends here.
    void Released();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void closeEvent(QCloseEvent* event) override;
    void changeEvent(QEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void moveEvent(QMoveEvent* event) override;

private:
    void CreateControls();
    // One control of the form table, made with its kind's settings.
    QWidget* MakeControl(const window::ControlDesign& design);
    // The boxes' accessible names, and each name label's buddy.
    void NameBoxes();
    void ConnectControls();
    void CentreFrame();
    // Centres the frame again once its real size is known, the first time only.
    void CentreKnownFrame();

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
    void AppendResult(std::u16string_view entry) override;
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

    QWidget* Widget(window::Control control) const;
    QLineEdit* Edit(window::Control control) const;
    QPlainTextEdit* Memo(window::Control control) const;

    Desktop& desktop_;
    window::WindowLogic logic_;
    bool released_ = false;     // the logic has let the window go
    bool inCloseEvent_ = false; // Qt carries out the close that is being asked
    bool trayPressed_ = false;  // the left button went down on the tray icon
    bool centreFrame_ = false;  // shown, the frame not yet centred with its real size

    QLabel* Label1 = nullptr;
    QLineEdit* Edit_From = nullptr;
    QLabel* Label2 = nullptr;
    QLineEdit* Edit_Dest = nullptr;
    QLabel* Label3 = nullptr;
    QLineEdit* Edit_Date = nullptr;
    QCheckBox* CheckBox_Auto = nullptr;
    QLineEdit* Edit_Time_Interval = nullptr;
    QLabel* Label4 = nullptr;
    QPushButton* BtnSearch = nullptr;
    QPushButton* BtnExit = nullptr;
    QLabel* Label5 = nullptr;
    TMemo* Memo1 = nullptr;
    TMemo* Memo2 = nullptr;
    IntervalTimer* MainTimer = nullptr;
    QSystemTrayIcon* TrayIcon1 = nullptr;

    // Every control, at its number in the form's design (window/FormDesign.hpp).
    std::array<QWidget*, window::kFormControlCount> controls_{};
};

} // namespace tw::ui
