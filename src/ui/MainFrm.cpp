#include "ui/MainFrm.hpp"

#include "search/ProfileLocation.hpp"
#include "text/Error.hpp"
#include "text/Text.hpp"
#include "ui/Application.hpp"
#include "ui/Desktop.hpp"
#include "ui/IntervalTimer.hpp"
#include "ui/ResultLink.hpp"
#include "ui/SettingsFile.hpp"

#include <algorithm>

#include <QCheckBox>
#include <QCloseEvent>
#include <QCoreApplication>
#include <QDesktopServices>
#include <QGuiApplication>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QScreen>
#include <QScrollBar>
#include <QTextBlock>
#include <QTextDocument>
#include <QTimer>
#include <QUrl>

namespace tw::ui {

namespace {

constexpr const char* kProfileFileName = "function.ini";
constexpr const char* kSettingsFileName = "config.dat";
constexpr int kSettingsFixedLines = 5; // departure, destinations, dates, flag, interval

// The caption as rich text whose lines are set as close as needed for the wrapped text to fit
// 'box': 12 pixels a line with a font whose glyphs are 12 pixels high, closer with a taller one.
QString FitLines(const QString& caption, const QFont& font, QSize box) {
    QString html;
    for (int percent = 100; percent >= 50; percent -= 2) {
        html = QStringLiteral("<p style=\"line-height: %1%\">%2</p>").arg(percent).arg(caption.toHtmlEscaped());
        QTextDocument document;
        document.setDefaultFont(font);
        document.setDocumentMargin(0);
        document.setTextWidth(box.width());
        document.setHtml(html);
        if (document.size().height() <= box.height())
            break;
    }
    return html;
}

} // namespace

void TMemo::mouseDoubleClickEvent(QMouseEvent* event) {
    QPlainTextEdit::mouseDoubleClickEvent(event);
    emit DoubleClicked();
}

TMainFrm::TMainFrm(MainFrmSetup setup, QWidget* parent)
    : QWidget(parent), setup_(std::move(setup)), desktop_(*setup_.Desk) {
    setObjectName(QStringLiteral("MainFrm"));
    setWindowTitle(setup_.Title + QStringLiteral(" - 火车票信息监视"));
    setWindowIcon(ApplicationIcon());
    setFont(WindowFont());
    setBackgroundRole(QPalette::Button);
    setAutoFillBackground(true);
    resize(kClientWidth, kClientHeight);
    CreateControls();

    MainTimer = new IntervalTimer(this);
    MainTimer->setObjectName(QStringLiteral("MainTimer"));
    connect(MainTimer, &IntervalTimer::Timeout, this, &TMainFrm::OnTimerTick);

    TrayIcon1 = new QSystemTrayIcon(ApplicationIcon(), this);
    TrayIcon1->setObjectName(QStringLiteral("TrayIcon1"));
    TrayIcon1->setToolTip(LimitBytes(setup_.Title, setup_.Code, 127));
    connect(TrayIcon1, &QSystemTrayIcon::activated, this, [this](QSystemTrayIcon::ActivationReason reason) {
        // A double-click arrives as a click and a double-click; both restore, which is one restore.
        if (reason == QSystemTrayIcon::Trigger || reason == QSystemTrayIcon::DoubleClick)
            Guarded([this] { TrayIcon1Click(); });
    });
    // Shown for the life of the window; where no notification area runs yet, Qt docks it as soon as
    // one appears.
    TrayIcon1->show();
}

TMainFrm::~TMainFrm() = default;

void TMainFrm::CreateControls() {
    auto place = [this](QWidget* widget, const char* name, QRect design, bool right = false, bool bottom = false,
                        bool left = true) {
        widget->setObjectName(QString::fromLatin1(name));
        widget->setGeometry(design);
        anchored_.push_back({widget, design, left, right, bottom});
    };
    auto label = [&](const char* name, QRect design, const QString& caption) {
        auto* l = new QLabel(caption, this);
        l->setMargin(0);
        l->setAlignment(Qt::AlignLeft | Qt::AlignTop);
        place(l, name, design);
        return l;
    };
    auto edit = [&](const char* name, QRect design) {
        auto* e = new QLineEdit(this);
        place(e, name, design);
        return e;
    };
    auto memo = [&](const char* name, QRect design, bool left) {
        auto* m = new TMemo(this);
        m->setLineWrapMode(QPlainTextEdit::NoWrap);
        m->setTabChangesFocus(true);
        place(m, name, design, true, true, left);
        return m;
    };

    // Created in tab order, so the focus chain runs as the tab order says.
    BtnSearch = new QPushButton(QStringLiteral("手动搜索数据"), this);
    place(BtnSearch, "BtnSearch", {297, 32, 89, 21});
    Memo1 = memo("Memo1", {8, 59, 459, 303}, true);
    Memo1->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    Memo1->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    Label1 = label("Label1", {8, 10, 36, 12}, QStringLiteral("起始地"));
    Edit_From = edit("Edit_From", {50, 6, 103, 20});
    Label2 = label("Label2", {176, 10, 36, 12}, QStringLiteral("目的地"));
    Edit_Dest = edit("Edit_Dest", {215, 6, 98, 20});
    Label3 = label("Label3", {329, 10, 24, 12}, QStringLiteral("时间"));
    Edit_Date = edit("Edit_Date", {358, 6, 109, 20});
    Memo2 = memo("Memo2", {473, 59, 103, 303}, false);
    Memo2->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    Memo2->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    CheckBox_Auto = new QCheckBox(QStringLiteral("自动搜索数据，间隔"), this);
    place(CheckBox_Auto, "CheckBox_Auto", {8, 35, 137, 17});
    Edit_Time_Interval = edit("Edit_Time_Interval", {148, 33, 82, 20});
    Label4 = label("Label4", {236, 38, 12, 12}, QStringLiteral("秒"));
    BtnExit = new QPushButton(QStringLiteral("退出"), this);
    place(BtnExit, "BtnExit", {392, 32, 75, 21});
    Label5 = label("Label5", {473, 8, 102, 48},
                   FitLines(QStringLiteral("根据车票组URL或电话的关键字排除不需要的车票，每个关键字占一行："), font(),
                            QSize(102, 48)));
    Label5->setTextFormat(Qt::RichText);
    Label5->setWordWrap(true);
    anchored_.back().Left = false;
    anchored_.back().Right = true;

    QWidget* tabOrder[] = {BtnSearch, Memo1,         Edit_From,          Edit_Dest, Edit_Date,
                           Memo2,     CheckBox_Auto, Edit_Time_Interval, BtnExit};
    for (std::size_t i = 1; i < std::size(tabOrder); ++i)
        setTabOrder(tabOrder[i - 1], tabOrder[i]);
    BtnSearch->setFocus();

    connect(BtnSearch, &QPushButton::clicked, this, [this] { BtnSearchClick(); });
    connect(BtnExit, &QPushButton::clicked, this, [this] { BtnExitClick(); });
    connect(CheckBox_Auto, &QCheckBox::toggled, this, [this] { OnCheckBoxToggled(); });
    connect(Memo1, &TMemo::DoubleClicked, this, [this] { Guarded([this] { Memo1DblClick(); }); });
}

void TMainFrm::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    // Anchors: a control anchored right keeps its distance from the right edge (and grows when it is
    // anchored left too); one anchored at the bottom grows with the height.
    const int dw = width() - kClientWidth;
    const int dh = height() - kClientHeight;
    for (const Anchored& a : anchored_) {
        QRect r = a.Design;
        if (a.Right && a.Left)
            r.setWidth(std::max(0, r.width() + dw));
        else if (a.Right)
            r.moveLeft(r.left() + dw);
        if (a.Bottom)
            r.setHeight(std::max(0, r.height() + dh));
        a.Widget->setGeometry(r);
    }
}

// ---- show and close ---------------------------------------------------------------------------

bool TMainFrm::Start() {
    bool profileFound = true;
    try {
        profileFound = FormShow();
    } catch (...) {
        // An error in the show sequence skips its rest; the window is shown all the same.
        ReportCurrentError();
    }
    if (!profileFound)
        return false;
    if (const QScreen* screen = QGuiApplication::primaryScreen())
        move(screen->availableGeometry().center() - rect().center());
    show();
    return true;
}

bool TMainFrm::FormShow() {
    if (!LoadSiteProfile()) {
        desktop_.ShowError(setup_.Title, QStringLiteral("核心文件(function.ini)没有找到！程序退出！"));
        return false;
    }
    LoadSettings();
    minimizeHookInstalled_ = true;
    return true;
}

bool TMainFrm::LoadSiteProfile() {
    return tw::LoadSiteProfile(setup_.ProgramDir / kProfileFileName, setup_.Code, profile_);
}

void TMainFrm::FormClose() {
    SaveSettings();
    closeRequested_ = true;
    MainTimer->SetEnabled(false);
    // A run in progress still reads the rule lists; they go when it has returned.
    if (!runInProgress_)
        ReleaseRuleLists();
}

void TMainFrm::ReleaseRuleLists() {
    profile_.ColumnRules.reset();
    profile_.ValueReplaceRules.reset();
    profile_.ExcludeRules.reset();
}

void TMainFrm::closeEvent(QCloseEvent* event) {
    if (released_) {
        event->accept();
        return;
    }
    if (closeRequested_) {
        // Already closing, waiting for the run to return.
        event->ignore();
        return;
    }
    try {
        FormClose();
    } catch (...) {
        // The settings could not be written: the close is abandoned and the window stays.
        event->ignore();
        ReportCurrentError();
        return;
    }
    if (runInProgress_) {
        // The run stops at its next line; the window ends once it has returned (CompleteClose).
        event->ignore();
        hide();
        return;
    }
    released_ = true;
    event->accept();
    emit Released();
}

void TMainFrm::CompleteClose() {
    ReleaseRuleLists();
    released_ = true;
    hide();
    emit Released();
    if (testAttribute(Qt::WA_DeleteOnClose))
        deleteLater();
}

void TMainFrm::BtnExitClick() {
    close();
}

// ---- settings file ----------------------------------------------------------------------------

void TMainFrm::LoadSettings() {
    const auto bytes = ReadSettingsFile(setup_.ProgramDir / kSettingsFileName);
    if (!bytes)
        return;
    const StringList lines = TextToLines(*bytes);
    // Lines in the order 0, 1, 2, 4, 3: the interval is in its box before the flag may switch the
    // auto-search on. A missing line raises the list index error.
    Edit_From->setText(Text(ListAt(lines, 0)));
    Edit_Dest->setText(Text(ListAt(lines, 1)));
    Edit_Date->setText(Text(ListAt(lines, 2)));
    Edit_Time_Interval->setText(Text(ListAt(lines, 4)));
    SetAutoChecked(StrToInt(ListAt(lines, 3)) >= 1);
    MainTimer->SetEnabled(CheckBox_Auto->isChecked());
    QStringList keywords;
    for (std::size_t i = kSettingsFixedLines; i < lines.size(); ++i)
        keywords << Text(lines[i]);
    Memo2->setPlainText(keywords.join(u'\n'));
}

void TMainFrm::SaveSettings() {
    StringList lines{Bytes(Edit_From->text()), Bytes(Edit_Dest->text()), Bytes(Edit_Date->text()),
                     CheckBox_Auto->isChecked() ? "1" : "0", Bytes(Edit_Time_Interval->text())};
    for (std::string& keyword : Lines(*Memo2))
        lines.push_back(std::move(keyword));
    CreateUserProfileDirectoryFor(setup_.ProgramDir / kSettingsFileName, ProcessEnvironment());
    WriteSettingsFile(setup_.ProgramDir / kSettingsFileName, JoinLines(lines));
}

// ---- search triggers --------------------------------------------------------------------------

void TMainFrm::BtnSearchClick() {
    if (!BtnSearch->isEnabled() || closeRequested_)
        return;
    BtnSearch->setEnabled(false);
    runInProgress_ = true;
    std::exception_ptr failure;
    try {
        const RunInputs inputs{Bytes(Edit_Dest->text()), Bytes(Edit_Date->text())};
        setup_.Run(profile_, inputs, *this);
        Memo1->setFocus();
    } catch (...) {
        failure = std::current_exception();
    }
    runInProgress_ = false;
    BtnSearch->setEnabled(true);
    if (closeRequested_) {
        // The user closed the window during the run; whatever ended the run is not reported.
        CompleteClose();
        return;
    }
    if (failure)
        ReportError(failure);
}

void TMainFrm::OnTimerTick() {
    // While an error report is open its dialog lets ticks through; a search started there could
    // fail again and stack another report on top.
    if (errorReportsOpen_ > 0)
        return;
    BtnSearchClick();
}

bool TMainFrm::IsDigitsOnly(std::string_view text) {
    for (const char c : text) {
        if (c < '0' || c > '9')
            return false;
    }
    return true;
}

void TMainFrm::OnCheckBoxToggled() {
    std::exception_ptr* sink = std::exchange(checkBoxErrorSink_, nullptr);
    try {
        CheckBox_AutoClick();
    } catch (...) {
        if (sink)
            *sink = std::current_exception();
        else
            ReportCurrentError();
    }
    checkBoxErrorSink_ = sink;
}

void TMainFrm::SetAutoChecked(bool checked) {
    std::exception_ptr error;
    std::exception_ptr* outer = std::exchange(checkBoxErrorSink_, &error);
    CheckBox_Auto->setChecked(checked);
    checkBoxErrorSink_ = outer;
    if (error)
        std::rethrow_exception(error);
}

void TMainFrm::CheckBox_AutoClick() {
    if (CheckBox_Auto->isChecked()) {
        if (Trim(Bytes(Edit_Time_Interval->text())).empty())
            Edit_Time_Interval->setText(QStringLiteral("60"));
        const std::string interval = Bytes(Edit_Time_Interval->text());
        if (IsDigitsOnly(interval)) {
            MainTimer->SetInterval(IntervalForSeconds(StrToInt(interval)));
        } else {
            SetAutoChecked(false);
            Edit_Time_Interval->setFocus();
            desktop_.ShowMessage(setup_.Title, QStringLiteral("不是数字"));
        }
    }
    MainTimer->SetEnabled(CheckBox_Auto->isChecked());
    Edit_Time_Interval->setEnabled(!CheckBox_Auto->isChecked());
}

// ---- the run's host ---------------------------------------------------------------------------

std::string TMainFrm::DepartureText() {
    return Bytes(Edit_From->text());
}

StringList TMainFrm::KeywordLines() {
    return Lines(*Memo2);
}

bool TMainFrm::ProcessEvents() {
    QCoreApplication::processEvents(QEventLoop::AllEvents);
    return !closeRequested_;
}

void TMainFrm::ClearResults() {
    Memo1->clear();
}

void TMainFrm::AppendResult(std::string_view text) {
    QString entry = Text(text);
    entry.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
    Memo1->appendPlainText(entry);
}

void TMainFrm::InsertResultAtTop(std::string_view line) {
    QTextCursor cursor(Memo1->document());
    cursor.movePosition(QTextCursor::Start);
    const bool empty = Memo1->document()->isEmpty();
    cursor.insertText(Text(line));
    if (!empty)
        cursor.insertBlock();
}

void TMainFrm::ScrollResultsToTop() {
    Memo1->verticalScrollBar()->setValue(Memo1->verticalScrollBar()->minimum());
}

void TMainFrm::AnnounceHits(std::string_view title, std::string_view hint) {
    balloonTitle_ = Text(title);
    balloonHint_ = Text(hint);
    if (desktop_.TrayAvailable())
        desktop_.ShowBalloon(*TrayIcon1, LimitBytes(balloonTitle_, setup_.Code, 63),
                             LimitBytes(balloonHint_, setup_.Code, 255), kBalloonTimeoutMs);
    else
        desktop_.Notify(balloonTitle_, balloonHint_, kBalloonTimeoutMs);
}

// ---- tray and window hiding -------------------------------------------------------------------

void TMainFrm::changeEvent(QEvent* event) {
    QWidget::changeEvent(event);
    if (event->type() == QEvent::WindowStateChange && minimizeHookInstalled_ && isMinimized()) {
        // Hidden once the minimize has been carried out.
        QMetaObject::invokeMethod(
            this, [this] { Guarded([this] { AppMinimize(); }); }, Qt::QueuedConnection);
    }
}

void TMainFrm::AppMinimize() {
    // Asked now, not at start: a tray host may have come or gone. Without one the window stays on
    // the taskbar, or it could never be restored.
    if (!isMinimized() || !desktop_.TrayAvailable())
        return;
    hide();
}

void TMainFrm::TrayIcon1Click() {
    Qt::WindowStates state = windowState();
    if (state & Qt::WindowMinimized)
        state &= ~Qt::WindowMinimized;
    else
        state &= ~Qt::WindowMaximized;
    setWindowState(state);
    show();
    raise();
    activateWindow();
}

// ---- result links -----------------------------------------------------------------------------

void TMainFrm::Memo1DblClick() {
    const QString line = Memo1->textCursor().block().text();
    if (const auto address = ResultLinkAddress(Bytes(line)))
        QDesktopServices::openUrl(QUrl(Text(*address), QUrl::TolerantMode));
}

// ---- errors and texts -------------------------------------------------------------------------

template <typename Handler> void TMainFrm::Guarded(Handler&& handler) {
    try {
        handler();
    } catch (...) {
        ReportCurrentError();
    }
}

void TMainFrm::ReportCurrentError() {
    ReportError(std::current_exception());
}

void TMainFrm::ReportError(std::exception_ptr error) {
    QString message;
    try {
        std::rethrow_exception(error);
    } catch (const RunStopped&) {
        return;
    } catch (const std::exception& e) {
        message = Text(e.what());
    } catch (...) {
        message = QStringLiteral("Unknown error");
    }
    ++errorReportsOpen_;
    try {
        desktop_.ShowError(setup_.Title, ErrorReportText(message));
    } catch (...) {
    }
    --errorReportsOpen_;
}

std::string TMainFrm::Bytes(const QString& text) const {
    return setup_.Code.FromUtf16(std::u16string_view(reinterpret_cast<const char16_t*>(text.utf16()), text.size()));
}

QString TMainFrm::Text(std::string_view bytes) const {
    const std::u16string text = setup_.Code.ToUtf16(bytes);
    return QString::fromUtf16(text.data(), static_cast<qsizetype>(text.size()));
}

StringList TMainFrm::Lines(const QPlainTextEdit& memo) const {
    // One line per paragraph, as typed; a last line that is empty is not counted.
    StringList lines;
    for (QTextBlock block = memo.document()->begin(); block.isValid(); block = block.next())
        lines.push_back(Bytes(block.text()));
    if (!lines.empty() && lines.back().empty())
        lines.pop_back();
    return lines;
}

} // namespace tw::ui
