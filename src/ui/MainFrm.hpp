#pragma once
// The program's one window. It holds the controls, the site profile and the auto-search timer,
// runs the show and close sequences, reads and writes the settings file, starts searches from the
// button and the timer, hides itself in the notification area and opens result links.
//
// The window is the search run's host: the run itself is passed in (SearchRunner), so the real
// program runs the engine over HTTP while tests script a run. Every event handler catches what it
// raises and shows it in the one default error report; no exception crosses Qt's event loop.
//
// A close requested while a run is in progress writes the settings file at once; ProcessEvents then
// answers false, the run stops at its next line, and only after the run has returned are the rule
// lists released and the window let go (Released()). Tested by MainFrmTest.cpp.
#include "search/SearchHost.hpp"
#include "search/SearchRun.hpp"
#include "search/SiteProfile.hpp"
#include "text/CodePage.hpp"

#include <QPlainTextEdit>
#include <QSystemTrayIcon>
#include <QWidget>

#include <exception>
#include <filesystem>
#include <functional>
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

// One search run over 'profile' with 'inputs', reading from and writing to 'host'. Returns the hit
// count; raises the run's error, or RunStopped when host.ProcessEvents() answered false.
using SearchRunner = std::function<int(const SiteProfile& profile, const RunInputs& inputs, SearchHost& host)>;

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
    std::filesystem::path ProgramDir; // holds function.ini and config.dat
    QString Title;                    // the application title (ApplicationTitle)
    CodePage Code = CodePage::Utf8(); // the code page of the files and of the engine's texts
    SearchRunner Run;
    Desktop* Desk = nullptr; // must outlive the window
};

class TMainFrm : public QWidget, public SearchHost {
    Q_OBJECT
public:
    static constexpr int kClientWidth = 583;
    static constexpr int kClientHeight = 370;
    static constexpr int kBalloonTimeoutMs = 3000;

    explicit TMainFrm(MainFrmSetup setup, QWidget* parent = nullptr);
    ~TMainFrm() override;

    // The show sequence, then the window is shown centred on the desktop. Returns false when the
    // site profile is missing: the message has been shown, the window stays hidden and the program
    // must end; the settings file is then neither read nor written.
    bool Start();

    const SiteProfile& Profile() const { return profile_; }
    bool RunInProgress() const { return runInProgress_; }
    // The balloon texts of the last run with hits (empty before).
    const QString& BalloonTitle() const { return balloonTitle_; }
    const QString& BalloonHint() const { return balloonHint_; }

    // True when every byte of 'text' is an ASCII digit; true for the empty text.
    static bool IsDigitsOnly(std::string_view text);

    // SearchHost: what a run reads from and writes to the window.
    std::string DepartureText() override;
    StringList KeywordLines() override;
    bool ProcessEvents() override;
    void ClearResults() override;
    void AppendResult(std::string_view text) override;
    void InsertResultAtTop(std::string_view line) override;
    void ScrollResultsToTop() override;
    void AnnounceHits(std::string_view title, std::string_view hint) override;

    // Event handlers, each as the control's event runs it (public so tests can drive them).
    void BtnSearchClick();
    void BtnExitClick();
    void CheckBox_AutoClick();
    void Memo1DblClick();
    void TrayIcon1Click();
    void AppMinimize();

signals:
    // The close has completed: the settings are written, the rule lists released and the window
    // hidden. The program ends here.
    void Released();

protected:
    void closeEvent(QCloseEvent* event) override;
    void changeEvent(QEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    void CreateControls();
    bool FormShow();
    void FormClose();
    bool LoadSiteProfile();
    void LoadSettings();
    void SaveSettings();
    void ReleaseRuleLists();
    void CompleteClose();
    void OnTimerTick();
    void OnCheckBoxToggled();
    // Sets the check box as the program does; an error of the handler this runs is raised here.
    void SetAutoChecked(bool checked);

    // The default error report, for the exception being handled or for 'error'.
    void ReportCurrentError();
    void ReportError(std::exception_ptr error);
    template <typename Handler> void Guarded(Handler&& handler);

    std::string Bytes(const QString& text) const;
    QString Text(std::string_view bytes) const;
    StringList Lines(const QPlainTextEdit& memo) const;

    MainFrmSetup setup_;
    Desktop& desktop_;
    SiteProfile profile_;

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

    struct Anchored {
        QWidget* Widget;
        QRect Design;
        bool Left, Right, Bottom; // every control is anchored at the top
    };
    std::vector<Anchored> anchored_;

    QString balloonTitle_;
    QString balloonHint_;
    bool minimizeHookInstalled_ = false;
    bool runInProgress_ = false;
    bool closeRequested_ = false; // the settings are written; the window ends once no run is in progress
    bool released_ = false;
    int errorReportsOpen_ = 0;
    std::exception_ptr* checkBoxErrorSink_ = nullptr; // set while the program sets the check box
};

} // namespace tw::ui
