/*
 * Connects Qt's widgets with the window logic in both directions. Going in, a click, a timer tick,
 * an edit or a close reaches a slot or event override, which calls logic_. Coming back, logic_
 * calls the WindowView overrides, which convert the text and act on the widgets, on MainTimer or
 * on desktop_. The table controls_ is shared: CreateControls fills it by control number, and
 * layout, naming and the view calls look widgets up in it, so it must be full before Start runs
 * the logic. closeEvent and WindowReleased settle the end of the window through released_ and
 * inCloseEvent_.
 */
#include "ui/MainFrm.hpp"

#include "ui/Application.hpp"
#include "ui/Desktop.hpp"
#include "ui/IntervalTimer.hpp"

#include <QCheckBox>
#include <QCloseEvent>
#include <QCoreApplication>
#include <QGuiApplication>
#include <QLabel>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPushButton>
#include <QScreen>
#include <QScrollBar>
#include <QSignalBlocker>
#include <QTextBlock>
#include <QTextDocument>

namespace tw::ui {

namespace {

// Copies the text; the length is passed along, so the view needs no terminating zero.
QString Q(std::u16string_view text) {
    return QString::fromUtf16(text.data(), static_cast<qsizetype>(text.size()));
}

// The size counts UTF-16 units, so a character outside the basic plane takes two, and a zero
// inside the text is kept.
std::u16string U(const QString& text) {
    return std::u16string(reinterpret_cast<const char16_t*>(text.utf16()), static_cast<std::size_t>(text.size()));
}

// Moves Run and Push out of 'setup' and copies the rest, so the constructor's body may still use
// Title, Code and Desk but not the two callbacks.
window::WindowSetup LogicSetup(MainFrmSetup& setup) {
    window::WindowSetup logic;
    logic.Files = window::WindowFilesFor(setup.ProgramDir);
    logic.Title = U(setup.Title);
    logic.Code = setup.Code;
    logic.Run = std::move(setup.Run);
    logic.Push = std::move(setup.Push);
    return logic;
}

// The caption as rich text whose lines are set as close as needed for the wrapped text to fit
// 'box': 12 pixels a line with a font whose glyphs are 12 pixels high, closer with a taller one.
QString FitLines(const QString& caption, const QFont& font, QSize box) {
    // Tries 100, 98, 96 percent and so on, and keeps the first that fits. Three lines of 14 pixels
    // in a box 36 high, if they shrink evenly, need 36.12 at 86 percent and 35.28 at 84, so 84 is
    // taken. When even 50 percent is too tall, the text set at 50 is returned.
    QString html;
    for (int percent = 100; percent >= 50; percent -= 2) {
        html = QStringLiteral("<p style=\"line-height: %1%\">%2</p>").arg(percent).arg(caption.toHtmlEscaped());
        QTextDocument document;
        document.setDefaultFont(font);
        // A document has a margin of its own by default, which would be counted in the height and
        // narrow the wrapping.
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
    // The base class must run first: it moves the caret to the clicked line, and Memo1DblClick
    // reads the line from the caret.
    QPlainTextEdit::mouseDoubleClickEvent(event);
    emit DoubleClicked();
}

// logic_ receives *this before any control, the timer or the tray icon exists, so nothing may call
// back into the view until the body has made them.
TMainFrm::TMainFrm(MainFrmSetup setup, QWidget* parent)
    : QWidget(parent), desktop_(*setup.Desk), logic_(LogicSetup(setup), *this) {
    setObjectName(QStringLiteral("MainFrm"));
    setWindowTitle(setup.Title + QStringLiteral(" - 火车票信息监视"));
    setWindowIcon(ApplicationIcon());
    setFont(WindowFont());
    setBackgroundRole(QPalette::Button);
    setAutoFillBackground(true);
    // A resize of a hidden window sends no event at once; Qt delivers it before the window is
    // shown. So resizeEvent does not run here, where controls_ still holds null pointers.
    resize(window::kClientWidth, window::kClientHeight);
    setMinimumSize(window::kMinClientWidth, window::kMinClientHeight);
    // Comes after setFont, because the controls inherit the window's font and FitLines measures
    // Label5's caption with it.
    CreateControls();

    MainTimer = new IntervalTimer(this);
    MainTimer->setObjectName(QStringLiteral("MainTimer"));
    connect(MainTimer, &IntervalTimer::Timeout, this, [this] { logic_.TimerTick(); });

    TrayIcon1 = new QSystemTrayIcon(ApplicationIcon(), this);
    TrayIcon1->setObjectName(QStringLiteral("TrayIcon1"));
    TrayIcon1->setToolTip(LimitBytes(setup.Title, setup.Code, window::kMaxTipBytes));
    connect(TrayIcon1, &QSystemTrayIcon::activated, this, [this](QSystemTrayIcon::ActivationReason reason) {
        // A tray host on the session bus reports a click here. A double-click arrives as a click
        // and a double-click; both restore, which is one restore.
        if (reason == QSystemTrayIcon::Trigger || reason == QSystemTrayIcon::DoubleClick)
            TrayIcon1Click();
    });
    // An icon docked in an X tray reports a press as a click; the window watches the icon's mouse
    // buttons itself, so that a click is a press and a release on the icon (eventFilter).
    QCoreApplication::instance()->installEventFilter(this);
    desktop_.SetOwner(this);
    // Shown for the life of the window; where no notification area runs yet, Qt docks it as soon as
    // one appears.
    TrayIcon1->show();
}

TMainFrm::~TMainFrm() = default;

// Installed on the application, so it sees the events of every object in this thread. Returning
// false lets an event go on; true swallows it, so the icon's own handling does not report the same
// press as a second click.
bool TMainFrm::eventFilter(QObject* watched, QEvent* event) {
    const QEvent::Type type = event->type();
    // The cheap test of the type comes first, since this runs for every event delivered.
    if (type != QEvent::MouseButtonPress && type != QEvent::MouseButtonDblClick && type != QEvent::MouseButtonRelease)
        return false;
    auto* widget = qobject_cast<QWidget*>(watched);
    if (!widget || widget == this || !widget->isWindow() || !TrayIcon1)
        return false;
    // The icon's own window in an X tray: the top-level window that covers exactly the icon.
    const QRect icon = TrayIcon1->geometry();
    // The icon's geometry is in screen coordinates, so the widget's corner is mapped to the screen
    // before the two are compared. An empty geometry means no place is known for the icon.
    if (icon.isEmpty() || QRect(widget->mapToGlobal(QPoint(0, 0)), widget->size()) != icon)
        return false;
    const auto* mouse = static_cast<QMouseEvent*>(event);
    if (mouse->button() != Qt::LeftButton)
        return false;
    if (type != QEvent::MouseButtonRelease) {
        // The second press of a double-click arrives as MouseButtonDblClick and arms the flag too,
        // so each of the two releases counts as a click.
        trayPressed_ = true;
        return true;
    }
    // A press that is dragged off the icon and released elsewhere is no click. The flag is cleared
    // in either case, so a later release without a press does nothing.
    const bool click = trayPressed_ && widget->rect().contains(mouse->position().toPoint());
    trayPressed_ = false;
    if (click)
        TrayIcon1Click();
    return true;
}

// The parent window owns the control returned. Edits and memos ignore the design's caption.
QWidget* TMainFrm::MakeControl(const window::ControlDesign& design) {
    const QString caption = QString::fromUtf16(design.Caption);
    switch (design.Kind) {
    case window::ControlKind::Button: {
        // Enter on the focused button presses it, as Space does (and as in a dialog).
        auto* b = new QPushButton(caption, this);
        b->setAutoDefault(true);
        return b;
    }
    case window::ControlKind::CheckBox:
        return new QCheckBox(caption, this);
    case window::ControlKind::Edit:
        return new QLineEdit(this);
    case window::ControlKind::Memo: {
        auto* m = new TMemo(this);
        m->setLineWrapMode(QPlainTextEdit::NoWrap);
        // Tab moves on to the next control instead of typing a tab into the text, so the keyboard
        // can leave the memo.
        m->setTabChangesFocus(true);
        return m;
    }
    case window::ControlKind::Label: {
        auto* l = new QLabel(caption, this);
        l->setMargin(0);
        // A QLabel centres its text vertically by default; the design places the text from the top
        // left corner.
        l->setAlignment(Qt::AlignLeft | Qt::AlignTop);
        return l;
    }
    }
    // Reached only by a kind without a case above. CreateControls uses the result unchecked, so a
    // new kind in the form table needs its case here.
    return nullptr;
}

void TMainFrm::CreateControls() {
    // Created in tab order, so the focus chain runs as the tab order says.
    for (const window::ControlDesign& design : window::kFormDesign) {
        QWidget* widget = MakeControl(design);
        widget->setObjectName(QString::fromLatin1(design.Name));
        const window::FormRect r = design.Bounds;
        widget->setGeometry(r.Left, r.Top, r.Width, r.Height);
        // The index is the control's number, not its place in the table, so the table can be
        // reordered for the tab order without disturbing lookups.
        controls_[static_cast<std::size_t>(design.Id)] = widget;
    }
    auto made = [this](window::FormControl id) { return controls_[static_cast<std::size_t>(id)]; };
    using window::FormControl;
    // Each cast yields null if the table gives the control another kind than the pointer's type.
    // The pointers are used unchecked from here on, so the table and these types must change
    // together.
    BtnSearch = qobject_cast<QPushButton*>(made(FormControl::BtnSearch));
    Memo1 = qobject_cast<TMemo*>(made(FormControl::Memo1));
    Edit_From = qobject_cast<QLineEdit*>(made(FormControl::Edit_From));
    Edit_Dest = qobject_cast<QLineEdit*>(made(FormControl::Edit_Dest));
    Edit_Date = qobject_cast<QLineEdit*>(made(FormControl::Edit_Date));
    Memo2 = qobject_cast<TMemo*>(made(FormControl::Memo2));
    CheckBox_Auto = qobject_cast<QCheckBox*>(made(FormControl::CheckBox_Auto));
    Edit_Time_Interval = qobject_cast<QLineEdit*>(made(FormControl::Edit_Time_Interval));
    BtnExit = qobject_cast<QPushButton*>(made(FormControl::BtnExit));
    Label1 = qobject_cast<QLabel*>(made(FormControl::Label1));
    Label2 = qobject_cast<QLabel*>(made(FormControl::Label2));
    Label3 = qobject_cast<QLabel*>(made(FormControl::Label3));
    Label4 = qobject_cast<QLabel*>(made(FormControl::Label4));
    Label5 = qobject_cast<QLabel*>(made(FormControl::Label5));

    Memo1->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    Memo1->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    Memo2->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    Memo2->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    const window::FormRect label5 = window::Design(FormControl::Label5).Bounds;
    // Takes the plain caption out of the label and puts the marked-up one back, so it can run only
    // once: a second pass would escape the markup and show it as text.
    Label5->setText(FitLines(Label5->text(), font(), QSize(label5.Width, label5.Height)));
    Label5->setTextFormat(Qt::RichText);
    Label5->setWordWrap(true);

    NameBoxes();

    QWidget* tabOrder[] = {BtnSearch, Memo1,         Edit_From,          Edit_Dest, Edit_Date,
                           Memo2,     CheckBox_Auto, Edit_Time_Interval, BtnExit};
    // Every pair starts where the one before it ended: first Memo1 after BtnSearch, then Edit_From
    // after Memo1, up to BtnExit after Edit_Time_Interval. A control added to the array joins the
    // chain at its place.
    for (std::size_t i = 1; i < std::size(tabOrder); ++i)
        setTabOrder(tabOrder[i - 1], tabOrder[i]);
    BtnSearch->setFocus();

    // Connected last, so signals sent while the controls are being set up do not reach the logic.
    ConnectControls();
}

// Needs controls_ filled, as both loops look their widgets up there.
void TMainFrm::NameBoxes() {
    auto made = [this](window::FormControl id) { return controls_[static_cast<std::size_t>(id)]; };
    using window::FormControl;
    // Each box is named for assistive technology; a label of its name reads out as the box's name
    // and moves the focus to it.
    struct BoxName {
        FormControl Box;
        const char16_t* Name;
    };
    const BoxName names[] = {
        {FormControl::Memo1, u"搜索结果"},
        {FormControl::Edit_From, u"起始地"},
        {FormControl::Edit_Dest, u"目的地"},
        {FormControl::Edit_Date, u"时间"},
        {FormControl::Memo2, u"排除的关键字，每个关键字占一行"},
        {FormControl::Edit_Time_Interval, u"自动搜索间隔（秒）"},
    };
    for (const BoxName& n : names)
        made(n.Box)->setAccessibleName(QString::fromUtf16(n.Name));
    // For a label with the role Name, the design's Box says which control it names. The role
    // belongs on label entries only, because the cast is used unchecked.
    for (const window::ControlDesign& design : window::kFormDesign)
        if (design.Role == window::LabelRole::Name)
            qobject_cast<QLabel*>(made(design.Id))->setBuddy(made(design.Box));
}

void TMainFrm::ConnectControls() {
    connect(BtnSearch, &QPushButton::clicked, this, [this] { BtnSearchClick(); });
    connect(BtnExit, &QPushButton::clicked, this, [this] { BtnExitClick(); });
    // Only the user's changes arrive here: the logic sets the box with the signals blocked.
    connect(CheckBox_Auto, &QCheckBox::toggled, this, [this] { logic_.CheckBoxAutoClicked(); });
    connect(Memo1, &TMemo::DoubleClicked, this, [this] { Memo1DblClick(); });
    // SetLines does not block signals, so this also runs when the logic itself fills Memo2, not
    // only when the user types.
    connect(Memo2, &QPlainTextEdit::textChanged, this, [this] { logic_.KeywordsEdited(); });
}

void TMainFrm::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    // The difference is taken from the design size and not from the previous size, so repeated
    // resizing adds up no error. It is negative when the window is smaller than designed: 20
    // pixels narrower gives dw = -20.
    const int dw = width() - window::kClientWidth;
    const int dh = height() - window::kClientHeight;
    for (const window::ControlDesign& design : window::kFormDesign) {
        const window::FormRect r = window::AnchoredRect(design, dw, dh);
        controls_[static_cast<std::size_t>(design.Id)]->setGeometry(r.Left, r.Top, r.Width, r.Height);
    }
}

// ---- show and close ---------------------------------------------------------------------------

bool TMainFrm::Start() {
    if (!logic_.Start())
        return false;
    // The frame stands at the centre. Its size is known only once a window manager has framed
    // the window: until then the client area's size stands for it, and the first move that shows
    // a frame centres it again (moveEvent).
    centreFrame_ = true;
    // Placed before show, so the window does not appear elsewhere first and then jump.
    CentreFrame();
    show();
    // Serves the case where the frame is already known when show returns; otherwise centreFrame_
    // stays set for moveEvent.
    CentreKnownFrame();
    return true;
}

void TMainFrm::CentreKnownFrame() {
    if (centreFrame_ && isVisible() && frameGeometry().size() != size()) {
        // Cleared before the move, because moving sends a moveEvent, which calls this method
        // again.
        centreFrame_ = false;
        CentreFrame();
    }
}

void TMainFrm::CentreFrame() {
    // The available geometry leaves out panels and docks. Without a screen the window stays where
    // it is.
    if (const QScreen* screen = QGuiApplication::primaryScreen())
        move(CentredTopLeft(screen->availableGeometry(), frameGeometry().size()));
}

void TMainFrm::moveEvent(QMoveEvent* event) {
    QWidget::moveEvent(event);
    CentreKnownFrame();
}

void TMainFrm::closeEvent(QCloseEvent* event) {
    inCloseEvent_ = true;
    // Once the logic has released the window, a close is accepted without asking it again.
    // RequestClose may call WindowReleased before it returns; inCloseEvent_ tells it that Qt is
    // already closing the window.
    const bool accept = released_ || logic_.RequestClose();
    inCloseEvent_ = false;
    if (accept)
        event->accept();
    else
        event->ignore();
}

void TMainFrm::BtnExitClick() {
    // Takes the same way as the title bar's close button, through closeEvent, so the logic can
    // refuse it.
    close();
}

void TMainFrm::changeEvent(QEvent* event) {
    QWidget::changeEvent(event);
    if (event->type() == QEvent::WindowStateChange && isMinimized()) {
        // Hidden once the minimize has been carried out.
        QMetaObject::invokeMethod(
            this, [this] { AppMinimize(); }, Qt::QueuedConnection);
    }
}

void TMainFrm::Memo1DblClick() {
    // The memo does not wrap, so the caret's block is exactly the line seen on the screen.
    logic_.Memo1DblClick(U(Memo1->textCursor().block().text()));
}

QString TMainFrm::BalloonTitle() const {
    return Q(logic_.BalloonTitle());
}

QString TMainFrm::BalloonHint() const {
    return Q(logic_.BalloonHint());
}

// ---- WindowView -------------------------------------------------------------------------------

QWidget* TMainFrm::Widget(window::Control control) const {
    // A control's number is used as the index unchecked, so it must be one that the form table has
    // filled.
    return controls_[static_cast<std::size_t>(control)];
}

QLineEdit* TMainFrm::Edit(window::Control control) const {
    // Null for a control that is no line edit; Text and SetText rely on being given one that is.
    return qobject_cast<QLineEdit*>(Widget(control));
}

QPlainTextEdit* TMainFrm::Memo(window::Control control) const {
    return qobject_cast<QPlainTextEdit*>(Widget(control));
}

std::u16string TMainFrm::Text(window::Control edit) {
    return U(Edit(edit)->text());
}

void TMainFrm::SetText(window::Control edit, std::u16string_view text) {
    Edit(edit)->setText(Q(text));
}

std::vector<std::u16string> TMainFrm::Lines(window::Control memo) {
    std::vector<std::u16string> lines;
    // A document has at least one block, so an empty memo gives one empty line and not an empty
    // list.
    for (QTextBlock block = Memo(memo)->document()->begin(); block.isValid(); block = block.next())
        lines.push_back(U(block.text()));
    return lines;
}

void TMainFrm::SetLines(window::Control memo, const std::vector<std::u16string>& lines) {
    QStringList texts;
    for (const std::u16string& line : lines)
        texts << Q(line);
    // Replaces the whole text. An empty list and a list of one empty line both leave the memo
    // empty, and Lines then returns one empty line for either.
    Memo(memo)->setPlainText(texts.join(u'\n'));
}

bool TMainFrm::Checked() {
    return CheckBox_Auto->isChecked();
}

void TMainFrm::SetChecked(bool checked) {
    const QSignalBlocker blocker(CheckBox_Auto);
    CheckBox_Auto->setChecked(checked);
}

void TMainFrm::SetEnabled(window::Control control, bool enabled) {
    Widget(control)->setEnabled(enabled);
}

void TMainFrm::SetFocus(window::Control control) {
    Widget(control)->setFocus();
}

void TMainFrm::ClearResults() {
    Memo1->clear();
}

void TMainFrm::AppendResult(std::u16string_view entry) {
    Memo1->appendPlainText(Q(entry));
}

void TMainFrm::InsertResultAtTop(std::u16string_view line) {
    QTextCursor cursor(Memo1->document());
    cursor.movePosition(QTextCursor::Start);
    // Asked before the insertion, which would make the answer false. The new line is split from
    // old text only if there was some, so a first line leaves no blank line below it.
    const bool empty = Memo1->document()->isEmpty();
    cursor.insertText(Q(line));
    if (!empty)
        cursor.insertBlock();
}

// Keeps the order of 'lines', as the cursor moves on with each insertion: a memo of T, x given a,
// b becomes T, a, b, x. An empty memo has no top line to stay below and becomes a, b.
void TMainFrm::InsertResultsBelowTop(const std::vector<std::u16string>& lines) {
    QTextCursor cursor(Memo1->document());
    cursor.movePosition(QTextCursor::Start);
    const bool empty = Memo1->document()->isEmpty();
    if (!empty)
        cursor.movePosition(QTextCursor::EndOfBlock);
    for (std::size_t i = 0; i < lines.size(); ++i) {
        if (!empty || i > 0)
            cursor.insertBlock();
        cursor.insertText(Q(lines[i]));
    }
}

void TMainFrm::ScrollResultsToTop() {
    // The caret goes to the top with the view, so keys move from the first line.
    Memo1->moveCursor(QTextCursor::Start);
    // The bars are set after the caret, since moving the caret can scroll the view itself.
    Memo1->verticalScrollBar()->setValue(Memo1->verticalScrollBar()->minimum());
    Memo1->horizontalScrollBar()->setValue(Memo1->horizontalScrollBar()->minimum());
}

void TMainFrm::ShowError(std::u16string_view caption, std::u16string_view text) {
    desktop_.ShowError(Q(caption), Q(text));
}

void TMainFrm::ShowMessage(std::u16string_view caption, std::u16string_view text) {
    desktop_.ShowMessage(Q(caption), Q(text));
}

void TMainFrm::HideDialog() {
    desktop_.HideOpenBox();
}

void TMainFrm::RaiseDialog() {
    desktop_.RaiseOpenBox();
}

void TMainFrm::SetTimerInterval(std::uint32_t ms) {
    MainTimer->SetInterval(ms);
}

void TMainFrm::SetTimerEnabled(bool enabled) {
    MainTimer->SetEnabled(enabled);
}

bool TMainFrm::IsMinimized() {
    return isMinimized();
}

void TMainFrm::HideWindow() {
    hide();
}

void TMainFrm::RestoreWindow() {
    // Only one state is dropped. A window minimized while maximized comes back maximized; one that
    // is not minimized loses its maximized state and returns to its normal size.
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

void TMainFrm::WindowReleased() {
    // Set before the signal, so a slot that closes the window in answer finds the close accepted.
    released_ = true;
    emit Released();
    // After a run that outlived the close, nothing else closes the window.
    if (!inCloseEvent_ && testAttribute(Qt::WA_DeleteOnClose))
        deleteLater();
}

bool TMainFrm::TrayAvailable() {
    return desktop_.TrayAvailable();
}

void TMainFrm::ShowBalloon(std::u16string_view title, std::u16string_view hint, int timeoutMs) {
    desktop_.ShowBalloon(*TrayIcon1, Q(title), Q(hint), timeoutMs);
}

void TMainFrm::Notify(std::u16string_view title, std::u16string_view hint, int timeoutMs) {
    desktop_.Notify(Q(title), Q(hint), timeoutMs);
}

void TMainFrm::OpenAddress(std::u16string_view address) {
    desktop_.OpenAddress(Q(address));
}

void TMainFrm::ProcessEvents() {
    // User input is handled too, so a click, a tick or a close can enter the logic again before
    // this returns; the caller must be ready for its state to have changed.
    QCoreApplication::processEvents(QEventLoop::AllEvents);
}

} // namespace tw::ui
