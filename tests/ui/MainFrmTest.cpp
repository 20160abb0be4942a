// The main window on the offscreen platform: controls, show and close sequences, the settings
// file, the search triggers, the run's host, the tray and the result links. The program's folder
// is a temporary one; searches are scripted runs or the engine's run over pages in memory.
#include "FakeDesktop.hpp"

#include "search/SearchRun.hpp"
#include "text/Error.hpp"
#include "ui/Application.hpp"
#include "ui/IntervalTimer.hpp"
#include "ui/MainFrm.hpp"

#include <QCheckBox>
#include <QCoreApplication>
#include <QFile>
#include <QGuiApplication>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QScreen>
#include <QScrollBar>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <QTextBlock>
#include <QTextDocumentFragment>

#include <filesystem>
#include <map>
#include <memory>
#include <sys/stat.h>
#include <utility>

using namespace tw;
using namespace tw::ui;
using tw::ui::testing::FakeDesktop;

namespace {

const QByteArray kProfile = "[datevalidcol]\r\nvalidtitlecol=0\r\n"
                            "[blockset]\r\nstartkey=<li>\r\nendkey=</li>\r\n"
                            "dataurl=http://127.0.0.1/list?from=[FROMCITY]&to=[DESCITY]\r\n"
                            "[columsrules]\r\nrulsnum=1\r\nruleformat=(\\d+)\\|(.*)\\|(.*)\r\n0=0|$1|(.*)\r\n";

// Must stay equal to kSeparatorLine: the runs write that constant into the list, and the tests
// compare the lines read back with this one.
const QString kSeparator = QStringLiteral("--------------------------------");

// Serves pages from memory.
class MemoryFetcher : public PageFetcher {
public:
    std::map<std::string, std::string> pages;
    // An address without a page throws instead of giving an empty text, so a wrongly built address
    // shows up as a failed run and not as a page without blocks.
    std::string Fetch(const std::string& address) override {
        const auto it = pages.find(address);
        if (it == pages.end())
            throw Error("HTTP/1.1 404 Not Found");
        return it->second;
    }
};

// Accepts every block whose first line holds "hit" and writes its lines as the entry.
class HitEvaluator : public BlockEvaluator {
public:
    // Keeps a reference, so the evaluator must not outlive the host. It is therefore built inside
    // the scripted run, where the host is at hand.
    explicit HitEvaluator(SearchHost& host) : host_(host) {}
    // Needs a block with at least one line, as front() is read unchecked. The two rule lists go
    // unused. A block refused here is what the run later counts in its note about pages without a
    // fitting ticket.
    bool EvaluateBlock(const StringList& block, const StringList&, const StringList&) override {
        if (block.front().find("hit") == std::string::npos)
            return false;
        host_.AppendResult(Trim(JoinLines(block)));
        // The separator follows the entry, and the run puts one more on top. Two hits therefore
        // leave three separators: top, after the first entry, after the second.
        host_.AppendResult(kSeparatorLine);
        return true;
    }

private:
    SearchHost& host_;
};

} // namespace

// Fixture for the window tests. QtTest calls init before and cleanup after each test function and
// each of its data rows, so a row starts with a new folder, a cleared fake desktop and no window.
// A test writes its files first, then calls Started or Make, because the window reads them on
// start. From there it works the controls by object name and checks the files, the widgets and
// what desktop_ recorded. A slot named x_data supplies the rows for x.
class MainFrmTest : public QObject {
    Q_OBJECT

private:
    std::unique_ptr<QTemporaryDir> dir_;
    // Declared before frm_ so that it is destroyed after it: the window holds a pointer to this
    // object.
    FakeDesktop desktop_;
    std::unique_ptr<TMainFrm> frm_;
    // Looked up anew at the start of a run, so a test can change it between two runs. Scripts
    // often capture a test's locals by reference, which is why init clears it before the next
    // test.
    SearchRunner script_; // the next runs; none means a run without hits
    // Counts runs begun, including those that throw, because it goes up before the script is
    // called.
    int runs_ = 0;

    QString Path(const char* name) const { return dir_->filePath(QString::fromLatin1(name)); }
    // Replaces the whole file and writes the bytes as given, without text mode, so the line ends
    // on disk are those in the test. A failed QVERIFY here leaves just this helper: the test is
    // marked as failed but goes on.
    void WriteFile(const char* name, const QByteArray& bytes) {
        QFile file(Path(name));
        QVERIFY(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
        file.write(bytes);
    }
    // The marker text tells a file that is absent or cannot be opened from one that is empty,
    // which gives an empty array.
    QByteArray ReadFile(const char* name) const {
        QFile file(Path(name));
        return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("<missing>");
    }

    // Builds the window without starting it, for tests that expect Start to fail or need another
    // code page. The new window is constructed before the old one is deleted, so for a moment
    // there are two, and references from an earlier call dangle afterwards.
    TMainFrm& Make(CodePage codePage = CodePage::Utf8()) {
        MainFrmSetup setup;
        // The folder goes in as bytes in the file system's own encoding, independent of the code
        // page the window uses for its texts.
        setup.ProgramDir = QFile::encodeName(dir_->path()).toStdString();
        setup.Title = QStringLiteral("Ticketwatch");
        setup.Code = codePage;
        setup.Desk = &desktop_;
        // Stands in for the search. It captures this, so the window must not outlive the fixture,
        // and it lets the script's exceptions pass through to the window, which several tests rely
        // on.
        setup.Run = [this](const SiteProfile& profile, const RunInputs& inputs, SearchHost& host) {
            ++runs_;
            if (script_)
                return script_(profile, inputs, host);
            // Without a script the run leaves what a search without hits leaves: an emptied list
            // with one separator on top, and 0 as the number of hits.
            host.ClearResults();
            host.InsertResultAtTop(kSeparatorLine);
            return 0;
        };
        frm_ = std::make_unique<TMainFrm>(std::move(setup));
        return *frm_;
    }
    // Ends the whole test program if the start fails, since QVERIFY's bare return cannot be used
    // in a function that gives back a reference. A test of a refused start calls Make and Start
    // itself.
    TMainFrm& Started() {
        TMainFrm& frm = Make();
        if (!frm.Start())
            qFatal("the window did not start");
        return frm;
    }
    // Finds a child by object name and type and never returns null: a missing control ends the
    // program with its name. The object names are thus part of what the tests fix. Children that
    // are not widgets, such as the timer, are found in the same way.
    template <typename T> T* W(const char* name) const {
        T* widget = frm_->findChild<T*>(QString::fromLatin1(name));
        if (!widget)
            qFatal("no control %s", name);
        return widget;
    }
    IntervalTimer* Timer() const { return W<IntervalTimer>("MainTimer"); }
    // Takes the lines from the document's blocks. An empty document still has one block, so an
    // empty list gives one empty string and not an empty list of strings.
    QStringList ResultLines() const {
        QStringList lines;
        for (QTextBlock b = W<QPlainTextEdit>("Memo1")->document()->begin(); b.isValid(); b = b.next())
            lines << b.text();
        return lines;
    }
    QStringList ErrorTexts() const {
        QStringList texts;
        for (const auto& e : desktop_.errors)
            texts << e.Text;
        return texts;
    }

private slots:
    // Only function.ini is written, so without further steps a test sees a first start with no
    // config.dat. desktop_ is reset by assignment, which keeps its address the same for the
    // windows made later.
    void init() {
        dir_ = std::make_unique<QTemporaryDir>();
        QVERIFY(dir_->isValid());
        WriteFile("function.ini", kProfile);
        desktop_ = FakeDesktop();
        script_ = nullptr;
        runs_ = 0;
    }
    // The window goes first, while the folder and the fake desktop it was given still exist. The
    // results of chmod are ignored because config.dat, or the folder itself, may be gone by then.
    void cleanup() {
        frm_.reset();
        if (dir_) {
            // Let the temporary folder go even where a test made it read-only.
            ::chmod(QFile::encodeName(dir_->path()).constData(), 0700);
            ::chmod(QFile::encodeName(Path("config.dat")).constData(), 0600);
        }
        // Deletes the folder with its contents, hence after the permissions were given back.
        dir_.reset();
    }

    // ---- the window and its controls ----------------------------------------------------------

    void controls_data() {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("kind");
        QTest::addColumn<QRect>("geometry");
        QTest::addColumn<QString>("caption");
        // The name serves twice, as the row's tag in the test output and as the object name to
        // look up. The geometry is x, y, width, height within the window. Boxes leave the caption
        // out and so expect an empty text.
        auto row = [](const char* name, const char* kind, QRect geometry, const QString& caption = {}) {
            QTest::newRow(name) << QString::fromLatin1(name) << QString::fromLatin1(kind) << geometry << caption;
        };
        row("Label1", "QLabel", {8, 10, 36, 12}, QStringLiteral("起始地"));
        row("Edit_From", "QLineEdit", {50, 6, 103, 20});
        row("Label2", "QLabel", {176, 10, 36, 12}, QStringLiteral("目的地"));
        row("Edit_Dest", "QLineEdit", {215, 6, 98, 20});
        row("Label3", "QLabel", {329, 10, 24, 12}, QStringLiteral("时间"));
        row("Edit_Date", "QLineEdit", {358, 6, 109, 20});
        row("CheckBox_Auto", "QCheckBox", {8, 35, 137, 17}, QStringLiteral("自动搜索数据，间隔"));
        row("Edit_Time_Interval", "QLineEdit", {148, 33, 82, 20});
        row("Label4", "QLabel", {236, 38, 12, 12}, QStringLiteral("秒"));
        row("BtnSearch", "QPushButton", {297, 32, 89, 21}, QStringLiteral("手动搜索数据"));
        row("BtnExit", "QPushButton", {392, 32, 75, 21}, QStringLiteral("退出"));
        row("Label5", "QLabel", {473, 8, 102, 48},
            QStringLiteral("根据车票组URL或电话的关键字排除不需要的车票，每个关键字占一行："));
        // Ends at x 467 and y 362. In a window of 583 by 370 that leaves 116 pixels on the right
        // for the keyword column and 8 below, and resizeRule expects these distances to hold at
        // other sizes.
        row("Memo1", "QPlainTextEdit", {8, 59, 459, 303});
        row("Memo2", "QPlainTextEdit", {473, 59, 103, 303});
    }
    void controls() {
        QFETCH(QString, name);
        QFETCH(QString, kind);
        QFETCH(QRect, geometry);
        QFETCH(QString, caption);
        Started();
        auto* widget = frm_->findChild<QWidget*>(name);
        QVERIFY(widget);
        // Tests the class by its name and accepts subclasses, so a control may be a specialised
        // version of the Qt class in the row.
        QVERIFY(widget->inherits(kind.toLatin1().constData()));
        QCOMPARE(widget->geometry(), geometry);
        // Read through the property system so that labels, buttons and line edits take the same
        // path. QPlainTextEdit has no property called text, so the memos give an empty string,
        // which is what their rows expect.
        QString text = widget->property("text").toString();
        // A label in rich text holds markup. It is turned into plain text first, so that the row
        // compares the words a user reads.
        if (auto* label = qobject_cast<QLabel*>(widget); label && label->textFormat() == Qt::RichText)
            text = QTextDocumentFragment::fromHtml(text).toPlainText();
        QCOMPARE(text, caption);
        // Also proves that the font is set in pixels: for a font set in points pixelSize gives -1,
        // and the fixed geometry would then depend on the screen's resolution.
        QCOMPARE(widget->font().pixelSize(), 12);
    }

    void window() {
        TMainFrm& frm = Started();
        QCOMPARE(frm.objectName(), QStringLiteral("MainFrm"));
        QCOMPARE(frm.size(), QSize(583, 370));
        QVERIFY(frm.isVisible());
        QVERIFY(!frm.windowIcon().isNull());
        QVERIFY(W<QLabel>("Label5")->wordWrap());
        auto* memo1 = W<QPlainTextEdit>("Memo1");
        auto* memo2 = W<QPlainTextEdit>("Memo2");
        QCOMPARE(memo1->lineWrapMode(), QPlainTextEdit::NoWrap);
        QCOMPARE(memo1->verticalScrollBarPolicy(), Qt::ScrollBarAlwaysOn);
        QCOMPARE(memo1->horizontalScrollBarPolicy(), Qt::ScrollBarAlwaysOn);
        QCOMPARE(memo2->lineWrapMode(), QPlainTextEdit::NoWrap);
        QCOMPARE(memo2->verticalScrollBarPolicy(), Qt::ScrollBarAlwaysOff);
        QCOMPARE(memo2->horizontalScrollBarPolicy(), Qt::ScrollBarAlwaysOn);
        QVERIFY(!memo1->isReadOnly());
        // A Chinese family, so the captions do not show as boxes.
        QVERIFY(QFontDatabase::families(QFontDatabase::SimplifiedChinese).contains(frm.font().families().value(0)));
        auto* tray = frm.findChild<QSystemTrayIcon*>(QStringLiteral("TrayIcon1"));
        QVERIFY(tray);
        QCOMPARE(tray->toolTip(), QStringLiteral("Ticketwatch"));
        QVERIFY(!tray->icon().isNull());
        // The interval before anyone sets one. The refused rows of interval expect this same
        // 60000, which shows that a refusal leaves the timer as it was.
        QCOMPARE(Timer()->Interval(), 60000u);
        QVERIFY(!Timer()->Enabled());
    }

    // The window's frame at the centre of the work area, however large the window manager's frame.
    void centredFrame() {
        // The work area starts 30 pixels down, so a centring that ignored its origin would fail.
        // For the frame of 583 by 370 the centre (511, 398) asks for the top left corner (220,
        // 214). The frame of 1100 by 800 is larger than the area and gets (-38, -1): it is centred
        // all the same and not pushed back to the edge.
        const QRect work(0, 30, 1024, 738);
        for (const QSize frame : {QSize(583, 370), QSize(591, 401), QSize(1100, 800)})
            QCOMPARE(QRect(CentredTopLeft(work, frame), frame).center(), work.center());
        TMainFrm& frm = Started();
        QCOMPARE(frm.frameGeometry().center(), QGuiApplication::primaryScreen()->availableGeometry().center());
    }

    // Qt's own texts, the buttons of message boxes among them, are Chinese.
    void qtTextsInChinese() {
        // Works on the application object that all tests share, and nothing here takes the texts
        // away again, so later tests run with them.
        QVERIFY(InstallQtChineseTexts(*QCoreApplication::instance()));
        QMessageBox box(QMessageBox::Critical, QStringLiteral("Ticketwatch"), QStringLiteral("x."), QMessageBox::Ok);
        QCOMPARE(box.button(QMessageBox::Ok)->text(), QStringLiteral("确定"));
    }

    // Walks Qt's focus ring once, starting and stopping at the search button, and compares the
    // stops with the expected order.
    void tabOrder() {
        Started();
        const QStringList expected{"BtnSearch", "Memo1",         "Edit_From",          "Edit_Dest", "Edit_Date",
                                   "Memo2",     "CheckBox_Auto", "Edit_Time_Interval", "BtnExit"};
        QStringList order;
        QWidget* w = W<QWidget>("BtnSearch");
        do {
            // The ring also holds the window itself, labels and unnamed inner parts. Filtering by
            // tab focus and by name leaves the stops a user reaches with the Tab key.
            if ((w->focusPolicy() & Qt::TabFocus) && !w->objectName().isEmpty() && w != frm_.get())
                order << w->objectName();
            w = w->nextInFocusChain();
        } while (w != W<QWidget>("BtnSearch"));
        QCOMPARE(order, expected);
        // The search button has the focus right after the start, without any step by the test.
        QCOMPARE(frm_->focusWidget(), W<QWidget>("BtnSearch"));
    }

    // Makes the window 100 pixels wider and higher. The result list takes up both, from 459 by 303
    // to 559 by 403. The keyword list and its label move from x 473 to 573 and keep their widths,
    // the list growing downwards. The exit button and the date box stay. Going back to the first
    // size must give the first geometry, so no rounding or drift may build up.
    void resizeRule() {
        TMainFrm& frm = Started();
        frm.resize(683, 470);
        QCOMPARE(W<QWidget>("Memo1")->geometry(), QRect(8, 59, 559, 403));
        QCOMPARE(W<QWidget>("Memo2")->geometry(), QRect(573, 59, 103, 403));
        QCOMPARE(W<QWidget>("Label5")->geometry(), QRect(573, 8, 102, 48));
        QCOMPARE(W<QWidget>("BtnExit")->geometry(), QRect(392, 32, 75, 21));
        QCOMPARE(W<QWidget>("Edit_Date")->geometry(), QRect(358, 6, 109, 20));
        frm.resize(583, 370);
        QCOMPARE(W<QWidget>("Memo1")->geometry(), QRect(8, 59, 459, 303));
    }

    void smallestSize() {
        // Shrinking stops where the keyword list would come over the buttons.
        TMainFrm& frm = Started();
        // The width cannot go below the starting 583, because the keyword column moves with the
        // right edge: it starts at 473, and the exit button ends at 467. At height 160 the list
        // keeps 303 - 210 = 93 pixels, from 59 to 152, with the margin of 8 below.
        QCOMPARE(frm.minimumSize(), QSize(583, 160));
        frm.resize(300, 100);
        QCOMPARE(frm.size(), QSize(583, 160));
        QCOMPARE(W<QWidget>("Memo2")->geometry(), QRect(473, 59, 103, 93));
        QCOMPARE(W<QWidget>("BtnExit")->geometry(), QRect(392, 32, 75, 21));
    }

    void boxesNamedAndLabelled() {
        Started();
        struct Case {
            const char* Box;
            const char* Label; // null: none
            const char16_t* Name;
        };
        // The result list and the interval box have no label tied to them, so the accessible name
        // is the one thing that tells a screen reader what they are. For the others the label must
        // also name the box as its buddy.
        const Case cases[] = {
            {"Memo1", nullptr, u"搜索结果"},
            {"Edit_From", "Label1", u"起始地"},
            {"Edit_Dest", "Label2", u"目的地"},
            {"Edit_Date", "Label3", u"时间"},
            {"Memo2", "Label5", u"排除的关键字，每个关键字占一行"},
            {"Edit_Time_Interval", nullptr, u"自动搜索间隔（秒）"},
        };
        for (const Case& c : cases) {
            QCOMPARE(W<QWidget>(c.Box)->accessibleName(), QString::fromUtf16(c.Name));
            if (c.Label)
                QCOMPARE(W<QLabel>(c.Label)->buddy(), W<QWidget>(c.Box));
        }
    }

    // Outside a dialog a push button is not auto-default, so a press by Enter cannot be taken for
    // granted. Return and the keypad's Enter are different keys to Qt, hence a case for both.
    void enterPressesTheFocusedButton() {
        struct Case {
            const char* Button;
            Qt::Key Key;
        };
        const Case cases[] = {{"BtnSearch", Qt::Key_Return}, {"BtnSearch", Qt::Key_Enter}, {"BtnExit", Qt::Key_Return}};
        for (const Case& c : cases) {
            Started();
            auto* button = W<QPushButton>(c.Button);
            QSignalSpy clicked(button, &QPushButton::clicked);
            button->setFocus();
            QTest::keyClick(button, c.Key);
            QCOMPARE(clicked.count(), 1);
            // Each case gets its own window, as a click on the exit button closes the one it
            // belongs to.
            frm_.reset();
        }
    }

    void applicationTitle_data() {
        QTest::addColumn<QString>("path");
        QTest::addColumn<QString>("title");
        QTest::newRow("plain") << "/opt/tw/ticketwatch"
                               << "ticketwatch";
        QTest::newRow("capital first") << "/opt/tw/TicketWatch"
                                       << "Ticketwatch";
        QTest::newRow("capitals and dots") << "C:/x/WATCHER.V2.EXE"
                                           << "Watcher";
        QTest::newRow("exe") << "ABC.EXE"
                             << "Abc";
        QTest::newRow("mixed") << "/bin/tIcKeT"
                               << "ticket";
    }
    // The title is the file name after the last slash, cut at its first dot, with everything but
    // the first letter in lower case. WATCHER.V2.EXE loses both endings and becomes Watcher. The
    // first letter keeps the case it has, so tIcKeT becomes ticket and not Ticket.
    void applicationTitle() {
        QFETCH(QString, path);
        QFETCH(QString, title);
        QCOMPARE(ApplicationTitle(path), title);
    }

    void errorReportText_data() {
        QTest::addColumn<QString>("message");
        QTest::addColumn<QString>("shown");
        QTest::newRow("letter") << "HTTP/1.1 404 Not Found"
                                << "HTTP/1.1 404 Not Found.";
        QTest::newRow("full stop") << "Connection Closed Gracefully."
                                   << "Connection Closed Gracefully.";
        QTest::newRow("parenthesis") << "TRegExpr(comp): Unmatched [] (pos 3)"
                                     << "TRegExpr(comp): Unmatched [] (pos 3)";
        QTest::newRow("integer") << "'abc' is not a valid integer value"
                                 << "'abc' is not a valid integer value.";
        QTest::newRow("quote") << "bad 'x'"
                               << "bad 'x'";
        QTest::newRow("chinese") << QStringLiteral("没有") << QStringLiteral("没有.");
        QTest::newRow("slash") << "a/"
                               << "a/.";
        QTest::newRow("empty") << ""
                               << "";
    }
    // A full stop is added unless the message is empty or its last character is a quote, a closing
    // parenthesis or a full stop. The slash row marks the border: in ASCII it comes directly after
    // the full stop, and it does get one. Chinese characters lie far above and get one too.
    void errorReportText() {
        QFETCH(QString, message);
        QFETCH(QString, shown);
        QCOMPARE(ErrorReportText(message), shown);
    }

    // The tray takes at most 127 bytes of tip, 63 of balloon title and 255 of balloon text.
    void limitBytes_data() {
        QTest::addColumn<QString>("text");
        QTest::addColumn<bool>("gbk");
        QTest::addColumn<int>("maxBytes");
        // Counted in UTF-16 units, as QString::left counts, while the limit is in bytes of the
        // code page. The character used takes three bytes in UTF-8, so 127 bytes hold 42 of them
        // (126 bytes). In GBK it takes two, so 50 fit whole and 70 are cut to 63.
        QTest::addColumn<int>("keptCharacters");
        QTest::newRow("short") << "Ticketwatch" << false << 127 << 11;
        QTest::newRow("long ascii") << QString(200, u'a') << false << 127 << 127;
        QTest::newRow("chinese utf-8") << QString(50, u'票') << false << 127 << 42;
        QTest::newRow("chinese gbk") << QString(50, u'票') << true << 127 << 50;
        QTest::newRow("chinese gbk cut") << QString(70, u'票') << true << 127 << 63;
        // After 62 letters one byte is left, and the last character needs four in UTF-8. It is
        // dropped whole: keeping 63 units would leave half a surrogate pair at the end.
        QTest::newRow("surrogate pair kept whole")
            << QString(62, u'a') + QStringLiteral("\U0001F600") << false << 63 << 62;
    }
    void limitBytes() {
        QFETCH(QString, text);
        QFETCH(bool, gbk);
        QFETCH(int, maxBytes);
        QFETCH(int, keptCharacters);
        QCOMPARE(LimitBytes(text, gbk ? CodePage::Gbk() : CodePage::Utf8(), maxBytes), text.left(keptCharacters));
    }

    // ---- show and close -------------------------------------------------------------------------

    void firstStartWithoutSettings() {
        Started();
        for (const char* name : {"Edit_From", "Edit_Dest", "Edit_Date", "Edit_Time_Interval"})
            QVERIFY(W<QLineEdit>(name)->text().isEmpty());
        QVERIFY(!W<QCheckBox>("CheckBox_Auto")->isChecked());
        QVERIFY(!Timer()->Enabled());
        QVERIFY(desktop_.errors.empty());
        QCOMPARE(ReadFile("config.dat"), QByteArray("<missing>"));
    }

    void missingProfile() {
        QFile::remove(Path("function.ini"));
        // Valid settings are put in place to show that a refused start leaves them alone.
        const QByteArray settings("北京\r\n上海\r\n2-5\r\n1\r\n120\r\nkw\r\n");
        WriteFile("config.dat", settings);
        TMainFrm& frm = Make();
        QVERIFY(!frm.Start());
        QVERIFY(!frm.isVisible());
        QCOMPARE(desktop_.errors.size(), std::size_t{1});
        QCOMPARE(desktop_.errors[0].Caption, QStringLiteral("Ticketwatch"));
        QCOMPARE(desktop_.errors[0].Text, QStringLiteral("核心文件(function.ini)没有找到！程序退出！"));
        // Destroys the window before the file is read, so that a write from its destructor would
        // be noticed as well. The folder listing after it includes hidden files, to catch
        // leftovers of a half-done save.
        frm_.reset();
        QCOMPARE(ReadFile("config.dat"), settings);
        QCOMPARE(QDir(dir_->path()).entryList(QDir::Files | QDir::Hidden), QStringList{"config.dat"});
    }

    void closeWritesSettings_data() {
        QTest::addColumn<bool>("viaExitButton");
        QTest::newRow("exit button") << true;
        QTest::newRow("close button") << false;
    }
    // The exit button and the window's own close must lead to the same end: settings written once,
    // Released emitted once, the window hidden and the profile's rules let go. The window object
    // itself survives its close, which is why frm can still be asked afterwards.
    void closeWritesSettings() {
        QFETCH(bool, viaExitButton);
        TMainFrm& frm = Started();
        QSignalSpy released(&frm, &TMainFrm::Released);
        W<QLineEdit>("Edit_From")->setText(QStringLiteral("北京"));
        W<QLineEdit>("Edit_Dest")->setText(QStringLiteral("上海|广州"));
        W<QLineEdit>("Edit_Date")->setText(QStringLiteral("2-5|2-6"));
        W<QLineEdit>("Edit_Time_Interval")->setText(QStringLiteral("120"));
        W<QPlainTextEdit>("Memo2")->setPlainText(QStringLiteral("1380000"));
        if (viaExitButton)
            QTest::mouseClick(W<QPushButton>("BtnExit"), Qt::LeftButton);
        else
            frm.close();
        // The order of the file: departure, destinations, dates, the automatic flag as 0 or 1, the
        // interval, then one line per keyword. Lines end in CR LF, and the text is in the window's
        // code page, here UTF-8.
        QCOMPARE(ReadFile("config.dat"), QByteArray("北京\r\n上海|广州\r\n2-5|2-6\r\n0\r\n120\r\n1380000\r\n"));
        QCOMPARE(released.count(), 1);
        QVERIFY(!frm.isVisible());
        QVERIFY(!frm.Profile().ColumnRules && !frm.Profile().ValueReplaceRules && !frm.Profile().ExcludeRules);
        QVERIFY(desktop_.errors.empty());
    }

    void unwritableSettings_data() {
        QTest::addColumn<QString>("blocker");
        QTest::addColumn<QString>("reason");
        QTest::newRow("file marked read-only") << "read-only"
                                               << "Permission denied";
        QTest::newRow("folder gone") << "no folder"
                                     << "No such file or directory";
        QTest::newRow("a folder in its place") << "folder"
                                               << "Is a directory";
    }
    // A close that cannot save is called off: the window stays visible, the profile stays loaded,
    // Released is not emitted, and the report names the file and the system's reason. The user can
    // then try again without losing what is in the boxes.
    void unwritableSettings() {
        QFETCH(QString, blocker);
        QFETCH(QString, reason);
        const QByteArray old("a\r\nb\r\nc\r\n0\r\n\r\n");
        WriteFile("config.dat", old);
        TMainFrm& frm = Started();
        QSignalSpy released(&frm, &TMainFrm::Released);
        const QString path = Path("config.dat");
        // The obstacle is set up after the start, so that loading succeeds and just the save meets
        // it.
        if (blocker == "read-only") {
            // The folder stays writable here. Replacing the file by a rename would therefore
            // succeed on this platform, and the row checks that the mark on the file itself is
            // respected.
            QVERIFY(QFile::setPermissions(path, QFile::ReadOwner | QFile::ReadGroup | QFile::ReadOther));
        } else if (blocker == "folder") {
            QVERIFY(QFile::remove(path));
            QVERIFY(QDir().mkdir(path));
        } else {
            QVERIFY(dir_->remove());
        }
        const QString expected = QStringLiteral("Cannot create file \"%1\". %2.").arg(path, reason);
        // Two attempts show that the first failure leaves nothing behind that would let the second
        // close pass, or keep it from being reported.
        for (int attempt = 1; attempt <= 2; ++attempt) {
            frm.close();
            QCOMPARE(released.count(), 0);
            QVERIFY(frm.isVisible());
            QVERIFY(frm.Profile().ColumnRules.has_value());
            QCOMPARE(ErrorTexts().size(), attempt);
            QCOMPARE(ErrorTexts().back(), expected);
        }
        if (blocker == "read-only") {
            QCOMPARE(ReadFile("config.dat"), old);
            QVERIFY(QFile::setPermissions(path, QFile::ReadOwner | QFile::WriteOwner));
            frm.close();
            QCOMPARE(released.count(), 1);
            // Equal to the old content because the window loaded those five lines at the start and
            // nobody changed them. The write itself is shown by Released.
            QCOMPARE(ReadFile("config.dat"), old);
        }
        // No temporary file is left behind.
        if (blocker != "no folder")
            QCOMPARE(QDir(dir_->path()).entryList(QDir::Files | QDir::Hidden).filter(QStringLiteral(".config")),
                     QStringList());
    }

    // ---- settings file --------------------------------------------------------------------------

    void settingsRoundTrip_data() {
        QTest::addColumn<QString>("keywords");
        QTest::addColumn<QByteArray>("keywordLines");
        QTest::addColumn<QString>("loaded");
        QTest::newRow("none") << "" << QByteArray() << "";
        QTest::newRow("one") << "1380000" << QByteArray("1380000\r\n") << "1380000";
        QTest::newRow("last line break dropped") << "a\n\nb\n" << QByteArray("a\r\n\r\nb\r\n") << "a\n\nb";
        QTest::newRow("blanks kept") << " x \n\ty" << QByteArray(" x \r\n\ty\r\n") << " x \n\ty";
        QTest::newRow("two empty lines at the end") << "a\n\n" << QByteArray("a\r\n\r\n") << "a\n";
    }
    void settingsRoundTrip() {
        QFETCH(QString, keywords);
        QFETCH(QByteArray, keywordLines);
        QFETCH(QString, loaded);
        TMainFrm& frm = Started();
        W<QLineEdit>("Edit_From")->setText(QStringLiteral(" 北京 "));
        W<QLineEdit>("Edit_Dest")->setText(QStringLiteral("上海||广州"));
        W<QLineEdit>("Edit_Date")->setText(QStringLiteral("2-5"));
        // The interval goes in before the box is ticked, because ticking reads it at once and
        // would fill an empty box with 60.
        W<QLineEdit>("Edit_Time_Interval")->setText(QStringLiteral("45"));
        W<QCheckBox>("CheckBox_Auto")->setChecked(true);
        W<QPlainTextEdit>("Memo2")->setPlainText(keywords);
        frm.close();
        QCOMPARE(ReadFile("config.dat"), QByteArray(" 北京 \r\n上海||广州\r\n2-5\r\n1\r\n45\r\n") + keywordLines);

        // A second window on the same folder. It takes the place of the first, which has already
        // closed and written its file.
        Started();
        QCOMPARE(W<QLineEdit>("Edit_From")->text(), QStringLiteral(" 北京 "));
        QCOMPARE(W<QLineEdit>("Edit_Dest")->text(), QStringLiteral("上海||广州"));
        QCOMPARE(W<QLineEdit>("Edit_Date")->text(), QStringLiteral("2-5"));
        QCOMPARE(W<QLineEdit>("Edit_Time_Interval")->text(), QStringLiteral("45"));
        QVERIFY(W<QCheckBox>("CheckBox_Auto")->isChecked());
        // Loading a set flag has the full effect of ticking the box: the interval box is locked,
        // and the timer runs with 45 seconds as 45000 ms.
        QVERIFY(!W<QLineEdit>("Edit_Time_Interval")->isEnabled());
        QVERIFY(Timer()->Enabled());
        QCOMPARE(Timer()->Interval(), 45000u);
        QCOMPARE(W<QPlainTextEdit>("Memo2")->toPlainText(), loaded);
        QVERIFY(desktop_.errors.empty());
    }

    void settingsInTheCodePage() {
        TMainFrm& frm = Make(CodePage::Gbk());
        QVERIFY(frm.Start());
        W<QLineEdit>("Edit_From")->setText(QStringLiteral("北京"));
        frm.close();
        // Two bytes per character, as in GBK, and no mark at the start of the file. The empty
        // keyword list adds no line after the five fixed ones.
        QCOMPARE(ReadFile("config.dat"), QByteArray("\xB1\xB1\xBE\xA9\r\n\r\n\r\n0\r\n\r\n"));
        frm_.reset();
        WriteFile("config.dat", "\xC9\xCF\xBA\xA3\r\n\r\n\r\n0\r\n\r\n");
        QVERIFY(Make(CodePage::Gbk()).Start());
        QCOMPARE(W<QLineEdit>("Edit_From")->text(), QStringLiteral("上海"));
    }

    void loadFlag_data() {
        QTest::addColumn<QByteArray>("flag");
        QTest::addColumn<bool>("on");
        QTest::addColumn<QString>("error");
        // Values above zero switch the search on. A leading blank, a plus sign and the hexadecimal
        // form with $ are accepted ($10 is 16), while a blank after the number is not. -1 is a
        // valid number but counts as off. 2147483648 is one more than a signed 32-bit integer
        // holds and is an error.
        QTest::newRow("1") << QByteArray("1") << true << "";
        QTest::newRow("2") << QByteArray("2") << true << "";
        QTest::newRow("+1") << QByteArray("+1") << true << "";
        QTest::newRow("$10") << QByteArray("$10") << true << "";
        QTest::newRow("blank 1") << QByteArray(" 1") << true << "";
        QTest::newRow("0") << QByteArray("0") << false << "";
        QTest::newRow("-1") << QByteArray("-1") << false << "";
        QTest::newRow("1 blank") << QByteArray("1 ") << false << "'1 ' is not a valid integer value.";
        QTest::newRow("yes") << QByteArray("yes") << false << "'yes' is not a valid integer value.";
        QTest::newRow("empty") << QByteArray("") << false << "'' is not a valid integer value.";
        QTest::newRow("too big") << QByteArray("2147483648") << false << "'2147483648' is not a valid integer value.";
    }
    void loadFlag() {
        QFETCH(QByteArray, flag);
        QFETCH(bool, on);
        QFETCH(QString, error);
        WriteFile("config.dat", "a\r\nb\r\nc\r\n" + flag + "\r\n30\r\nkw\r\n");
        Started();
        QCOMPARE(W<QLineEdit>("Edit_Date")->text(), QStringLiteral("c"));
        // The interval is there even when the flag before it in the file is bad, so the loader
        // fills that box before it converts the flag. The keywords come after the flag and stay
        // empty in that case.
        QCOMPARE(W<QLineEdit>("Edit_Time_Interval")->text(), QStringLiteral("30"));
        QCOMPARE(W<QCheckBox>("CheckBox_Auto")->isChecked(), on);
        QCOMPARE(Timer()->Enabled(), on);
        if (error.isEmpty()) {
            QVERIFY(desktop_.errors.empty());
            QCOMPARE(W<QPlainTextEdit>("Memo2")->toPlainText(), QStringLiteral("kw"));
        } else {
            QCOMPARE(ErrorTexts(), QStringList{error});
            QCOMPARE(W<QPlainTextEdit>("Memo2")->toPlainText(), QString());
        }
    }

    void loadShortFiles_data() {
        QTest::addColumn<QByteArray>("file");
        QTest::addColumn<QStringList>("boxes"); // departure, destinations, dates
        QTest::addColumn<QString>("error");
        // The number in the message is the index, from zero, of the first line the loader asks for
        // in vain. What was read before that stays in the boxes.
        QTest::newRow("empty") << QByteArray() << QStringList{"", "", ""} << "List index out of bounds (0)";
        QTest::newRow("one line") << QByteArray("a\r\n") << QStringList{"a", "", ""} << "List index out of bounds (1)";
        QTest::newRow("two lines") << QByteArray("a\r\nb") << QStringList{"a", "b", ""}
                                   << "List index out of bounds (2)";
        // The message names 4 and not 3: the interval, at index 4, is read before the flag at
        // index 3. For the same reason the next row, which has a flag of 1, fails before the flag
        // can take effect, and the box stays unticked.
        QTest::newRow("three lines") << QByteArray("a\r\nb\r\nc\r\n") << QStringList{"a", "b", "c"}
                                     << "List index out of bounds (4)";
        QTest::newRow("four lines") << QByteArray("a\r\nb\r\nc\r\n1\r\n") << QStringList{"a", "b", "c"}
                                    << "List index out of bounds (4)";
        QTest::newRow("five lines") << QByteArray("a\r\nb\r\nc\r\n0\r\n9\r\n") << QStringList{"a", "b", "c"} << "";
        QTest::newRow("LF only") << QByteArray("a\nb\nc\n0\n9\n") << QStringList{"a", "b", "c"} << "";
        QTest::newRow("CR only") << QByteArray("a\rb\rc\r0\r9\r") << QStringList{"a", "b", "c"} << "";
        // The length is passed because the literal holds a NUL, at which a plain conversion would
        // stop; it is 24 bytes. The loader must end the text there itself: the interval is 9, and
        // the keyword line behind the NUL is not seen.
        QTest::newRow("after a NUL") << QByteArray("a\r\nb\r\nc\r\n0\r\n9\0more\r\nkw\r\n", 24)
                                     << QStringList{"a", "b", "c"} << "";
    }
    // A short file is reported but does not stop the start. The window shows with whatever could
    // be loaded.
    void loadShortFiles() {
        QFETCH(QByteArray, file);
        QFETCH(QStringList, boxes);
        QFETCH(QString, error);
        WriteFile("config.dat", file);
        TMainFrm& frm = Started();
        QVERIFY(frm.isVisible());
        QCOMPARE(W<QLineEdit>("Edit_From")->text(), boxes[0]);
        QCOMPARE(W<QLineEdit>("Edit_Dest")->text(), boxes[1]);
        QCOMPARE(W<QLineEdit>("Edit_Date")->text(), boxes[2]);
        QVERIFY(!W<QCheckBox>("CheckBox_Auto")->isChecked());
        QCOMPARE(W<QPlainTextEdit>("Memo2")->toPlainText(), QString());
        if (error.isEmpty()) {
            QVERIFY(desktop_.errors.empty());
            QCOMPARE(W<QLineEdit>("Edit_Time_Interval")->text(), QStringLiteral("9"));
        } else {
            QCOMPARE(ErrorTexts(), QStringList{error});
            QCOMPARE(W<QLineEdit>("Edit_Time_Interval")->text(), QString());
        }
    }

    void loadErrorLeavesWindowOnTaskbar() {
        // The load failed, so the minimize handler was never installed: minimizing does not hide.
        WriteFile("config.dat", "a\r\n");
        // With a tray at hand a minimize would normally hide the window, so its staying visible
        // can only come from the missing handler.
        desktop_.trayAvailable = true;
        TMainFrm& frm = Started();
        frm.showMinimized();
        QCoreApplication::sendPostedEvents(); // the hiding that a minimize queues
        QVERIFY(frm.isVisible());
    }

    void loadIntervalNotANumber_data() {
        QTest::addColumn<QByteArray>("flag");
        QTest::newRow("flag on") << QByteArray("1");
        QTest::newRow("flag off") << QByteArray("0");
    }
    // With the flag on, loading ticks the box and so runs the same check as a click: the text is
    // refused with a message and the box is cleared. A refusal is not an error, so loading goes on
    // and the keywords arrive. With the flag off the interval is not looked at, and no message
    // appears.
    void loadIntervalNotANumber() {
        QFETCH(QByteArray, flag);
        WriteFile("config.dat", "a\r\nb\r\nc\r\n" + flag + "\r\nabc\r\nkw\r\n");
        TMainFrm& frm = Started();
        if (flag == "1") {
            QCOMPARE(desktop_.messages.size(), std::size_t{1});
            QCOMPARE(desktop_.messages[0].Caption, QStringLiteral("Ticketwatch"));
            QCOMPARE(desktop_.messages[0].Text, QStringLiteral("不是数字"));
        } else {
            QVERIFY(desktop_.messages.empty());
        }
        QVERIFY(desktop_.errors.empty());
        QVERIFY(!W<QCheckBox>("CheckBox_Auto")->isChecked());
        QVERIFY(W<QLineEdit>("Edit_Time_Interval")->isEnabled());
        QCOMPARE(W<QLineEdit>("Edit_Time_Interval")->text(), QStringLiteral("abc"));
        QCOMPARE(W<QPlainTextEdit>("Memo2")->toPlainText(), QStringLiteral("kw"));
        QVERIFY(!Timer()->Enabled());
        frm.close();
        // The refused text is kept as typed, but the flag is now 0 in both rows, since the box was
        // cleared. The next start will therefore not complain.
        QCOMPARE(ReadFile("config.dat"), QByteArray("a\r\nb\r\nc\r\n0\r\nabc\r\nkw\r\n"));
    }

    void loadEmptyIntervalWithFlagOn() {
        WriteFile("config.dat", "a\r\nb\r\nc\r\n1\r\n\r\n");
        Started();
        QCOMPARE(W<QLineEdit>("Edit_Time_Interval")->text(), QStringLiteral("60"));
        QVERIFY(Timer()->Enabled());
        QCOMPARE(Timer()->Interval(), 60000u);
        // The timer is already waiting for a whole interval, counted from the load.
        QCOMPARE(Timer()->PendingPieceMs(), 60000);
        QCOMPARE(runs_, 0); // the first search comes one interval later
    }

    // Unlike letters, this text passes the check for digits and fails in the conversion to a
    // number. That error breaks off the loading: the box stays ticked although the timer is off,
    // the keywords are not loaded, and the handler that hides a minimized window is not installed.
    void loadIntervalTooBig() {
        WriteFile("config.dat", "a\r\nb\r\nc\r\n1\r\n2147483648\r\nkw\r\n");
        desktop_.trayAvailable = true;
        TMainFrm& frm = Started();
        QCOMPARE(ErrorTexts(), QStringList{"'2147483648' is not a valid integer value."});
        QVERIFY(W<QCheckBox>("CheckBox_Auto")->isChecked());
        QVERIFY(!Timer()->Enabled());
        QVERIFY(W<QLineEdit>("Edit_Time_Interval")->isEnabled());
        QCOMPARE(W<QPlainTextEdit>("Memo2")->toPlainText(), QString());
        frm.showMinimized();
        QCoreApplication::sendPostedEvents(); // the hiding that a minimize queues
        QVERIFY(frm.isVisible());
    }

    // ---- search triggers ------------------------------------------------------------------------

    void interval_data() {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("outcome"); // "on", "refused" or an error message
        QTest::addColumn<quint32>("intervalMs");
        QTest::addColumn<QString>("textAfter");
        QTest::newRow("007") << "007"
                             << "on" << 7000u << "007";
        QTest::newRow("leading zeros") << "0000000000120"
                                       << "on" << 120000u << "0000000000120";
        QTest::newRow("0") << "0"
                           << "on" << 0u << "0";
        QTest::newRow("empty") << ""
                               << "on" << 60000u << "60";
        // Blanks alone count as empty and give the default of 60, while a blank next to a number
        // makes the text invalid.
        QTest::newRow("blanks") << "  "
                                << "on" << 60000u << "60";
        QTest::newRow("blank before") << " 30"
                                      << "refused" << 60000u << " 30";
        QTest::newRow("blank after") << "30 "
                                     << "refused" << 60000u << "30 ";
        QTest::newRow("minus") << "-5"
                               << "refused" << 60000u << "-5";
        QTest::newRow("decimal point") << "1.5"
                                       << "refused" << 60000u << "1.5";
        QTest::newRow("full-width digit") << QStringLiteral("３") << "refused" << 60000u << QStringLiteral("３");
        QTest::newRow("letters") << "abc"
                                 << "refused" << 60000u << "abc";
        // The interval is kept in milliseconds in 32 unsigned bits, at most 4294967295. 4294967
        // seconds give 4294967000 and fit. One second more would give 4294968000, so the value is
        // held at the maximum instead of wrapping round to a short interval.
        QTest::newRow("largest exact") << "4294967"
                                       << "on" << 4294967000u << "4294967";
        QTest::newRow("held") << "4294968"
                              << "on" << 4294967295u << "4294968";
        QTest::newRow("int max held") << "2147483647"
                                      << "on" << 4294967295u << "2147483647";
        // From here on the text no longer fits a signed integer. It is reported as an error and
        // not refused, and the timer keeps its 60000.
        QTest::newRow("past int") << "2147483648"
                                  << "'2147483648' is not a valid integer value." << 60000u << "2147483648";
        QTest::newRow("past uint") << "4294967296"
                                   << "'4294967296' is not a valid integer value." << 60000u << "4294967296";
    }
    void interval() {
        QFETCH(QString, text);
        QFETCH(QString, outcome);
        QFETCH(quint32, intervalMs);
        QFETCH(QString, textAfter);
        Started();
        auto* box = W<QCheckBox>("CheckBox_Auto");
        auto* edit = W<QLineEdit>("Edit_Time_Interval");
        edit->setText(text);
        // Aims at the tick mark at the left end, half way down the box of 17 pixels. The real
        // click runs the whole path, with the tick set before the handler can take it back.
        QTest::mouseClick(box, Qt::LeftButton, {}, QPoint(5, 8));
        QCOMPARE(edit->text(), textAfter);
        QCOMPARE(Timer()->Interval(), intervalMs);
        QCOMPARE(runs_, 0);
        if (outcome == "on") {
            QVERIFY(box->isChecked());
            QVERIFY(Timer()->Enabled());
            QVERIFY(!edit->isEnabled());
            QVERIFY(desktop_.messages.empty() && desktop_.errors.empty());
            // No piece longer than Qt's timers take; interval 0 gives no ticks.
            QCOMPARE(Timer()->PendingPieceMs(), int(std::min<quint32>(intervalMs, IntervalTimer::kMaxQtIntervalMs)));
            QTest::mouseClick(box, Qt::LeftButton, {}, QPoint(5, 8));
            QVERIFY(!Timer()->Enabled());
            QVERIFY(edit->isEnabled());
        } else if (outcome == "refused") {
            QVERIFY(!box->isChecked());
            QVERIFY(!Timer()->Enabled());
            QVERIFY(edit->isEnabled());
            // After a refusal the focus is in the interval box, so the user can correct the text
            // at once.
            QCOMPARE(frm_->focusWidget(), edit);
            QCOMPARE(desktop_.messages.size(), std::size_t{1});
            QCOMPARE(desktop_.messages[0].Text, QStringLiteral("不是数字"));
            QVERIFY(desktop_.errors.empty());
        } else {
            // After a conversion error the tick stays although no timer runs. The next click must
            // lead back to a consistent state: unticked, timer off, box open for input.
            QVERIFY(box->isChecked());
            QVERIFY(!Timer()->Enabled());
            QVERIFY(edit->isEnabled());
            QCOMPARE(ErrorTexts(), QStringList{outcome});
            QTest::mouseClick(box, Qt::LeftButton, {}, QPoint(5, 8));
            QVERIFY(!box->isChecked());
            QVERIFY(!Timer()->Enabled());
            QVERIFY(edit->isEnabled());
        }
    }

    void isDigitsOnly_data() {
        QTest::addColumn<QByteArray>("text");
        QTest::addColumn<bool>("digits");
        // An empty text passes, so a caller has to deal with it separately, as the tests with an
        // empty interval show. The slash and the colon are the neighbours of 0 and 9 in ASCII and
        // check both ends of the range. Bytes above 127 may be negative as char and must not pass
        // either.
        QTest::newRow("empty") << QByteArray() << true;
        QTest::newRow("digits") << QByteArray("0123456789") << true;
        QTest::newRow("slash") << QByteArray("/") << false;
        QTest::newRow("colon") << QByteArray(":") << false;
        QTest::newRow("high byte") << QByteArray("\xA3\xB3") << false;
    }
    void isDigitsOnly() {
        QFETCH(QByteArray, text);
        QFETCH(bool, digits);
        QCOMPARE(TMainFrm::IsDigitsOnly(std::string_view(text.constData(), text.size())), digits);
    }

    void tickStartsSearch() {
        Started();
        W<QLineEdit>("Edit_Time_Interval")->setText(QStringLiteral("1"));
        W<QCheckBox>("CheckBox_Auto")->setChecked(true);
        QCOMPARE(runs_, 0);
        // The one test that waits for the real timer. The tick is due after one second, and the
        // limit leaves room for a slow machine.
        QTRY_COMPARE_WITH_TIMEOUT(runs_, 1, 5000);
    }

    // One search at a time: a press and a tick that arrive while a run is on the stack are dropped
    // and not queued, so the count stays at 1 after the run has returned.
    void buttonGuard() {
        Started();
        auto* button = W<QPushButton>("BtnSearch");
        bool enabledDuringRun = true;
        script_ = [&](const SiteProfile&, const RunInputs&, SearchHost& host) {
            // Copied out of the script and checked later, because QVERIFY's bare return does not
            // fit a function that returns int.
            enabledDuringRun = button->isEnabled();
            QTest::mouseClick(button, Qt::LeftButton); // a second press
            emit Timer()->Timeout();                   // a tick
            host.ProcessEvents();
            return 0;
        };
        QTest::mouseClick(button, Qt::LeftButton);
        QCOMPARE(runs_, 1);
        QVERIFY(!enabledDuringRun);
        QVERIFY(button->isEnabled());
        script_ = nullptr;
        emit Timer()->Timeout(); // the next tick after the run starts one
        QCOMPARE(runs_, 2);
    }

    void focusAfterRun_data() {
        QTest::addColumn<QString>("ending");
        QTest::addColumn<QString>("focus");
        QTest::addColumn<QStringList>("reports");
        QTest::newRow("normal") << "normal"
                                << "Memo1" << QStringList();
        QTest::newRow("failed") << "failed"
                                << "Edit_From" << QStringList{"HTTP/1.1 404 Not Found."};
        QTest::newRow("rule error") << "rule"
                                    << "Edit_From" << QStringList{"List index out of bounds (3)"};
    }
    // A run that ends normally moves the focus to the result list; one that throws leaves it where
    // the user had it. In both cases the button is usable again. The reports show the rule for the
    // full stop: the HTTP message gets one, the index message ends in a parenthesis and does not.
    void focusAfterRun() {
        QFETCH(QString, ending);
        QFETCH(QString, focus);
        QFETCH(QStringList, reports);
        Started();
        W<QLineEdit>("Edit_From")->setFocus();
        script_ = [&](const SiteProfile&, const RunInputs&, SearchHost&) -> int {
            if (ending == "failed")
                throw Error("HTTP/1.1 404 Not Found");
            if (ending == "rule")
                ThrowListIndexError(3);
            return 0;
        };
        // Called directly, since a mouse click would give the focus to the button and hide where
        // it was before.
        frm_->BtnSearchClick();
        QCOMPARE(frm_->focusWidget()->objectName(), focus);
        QVERIFY(W<QPushButton>("BtnSearch")->isEnabled());
        QCOMPARE(ErrorTexts(), reports);
        for (const auto& e : desktop_.errors)
            QCOMPARE(e.Caption, QStringLiteral("Ticketwatch"));
    }

    // While the report is open the timer ticks and the automatic search goes on: a run that fails
    // again opens no second report (its failure is a note in the list), and once the report is
    // closed a failure opens one again.
    void errorReportsDoNotStack() {
        Started();
        script_ = [](const SiteProfile&, const RunInputs&, SearchHost& host) -> int {
            host.ClearResults();
            host.InsertResultAtTop(kSeparatorLine);
            // The line break in the message turns into a blank in the list's note, which has to
            // stay one line, as the expected text below shows.
            throw Error("Socket Error # 10061\r\nConnection refused.");
        };
        QStringList listDuringReport;
        bool open = false;
        desktop_.duringDialog = [&] {
            // Lets the hook act for the first report alone. If the ticks below opened reports of
            // their own, the hook would otherwise call itself without end; this way the test comes
            // to its end and the count of errors tells.
            if (std::exchange(open, true))
                return;
            emit Timer()->Timeout();
            emit Timer()->Timeout();
            listDuringReport = ResultLines();
        };
        emit Timer()->Timeout();
        // Run 1 fails and opens the report. While it is open the two ticks start runs 2 and 3,
        // which fail as well. The list then reads three failures in a row, with one report shown.
        QCOMPARE(runs_, 3);
        QCOMPARE(desktop_.errors.size(), std::size_t{1});
        QCOMPARE(listDuringReport,
                 (QStringList{kSeparator,
                              QStringLiteral("提示：搜索已连续失败3次：Socket Error # 10061 Connection refused.")}));
        desktop_.duringDialog = nullptr;
        emit Timer()->Timeout(); // the report is closed: a failure is reported again
        QCOMPARE(runs_, 4);
        QCOMPARE(desktop_.errors.size(), std::size_t{2});
    }

    // Destinations and dates are handed over once, when the run starts. The departure and the
    // keywords are asked from the host during the run and must show edits made meanwhile.
    void hostReadsControlsAfresh() {
        Started();
        W<QLineEdit>("Edit_From")->setText(QStringLiteral("北京"));
        W<QLineEdit>("Edit_Dest")->setText(QStringLiteral("上海|广州"));
        W<QLineEdit>("Edit_Date")->setText(QStringLiteral("2-5"));
        W<QPlainTextEdit>("Memo2")->setPlainText(QStringLiteral("kw\n\n"));
        RunInputs seen;
        std::string departureBefore, departureAfter;
        StringList keywordsBefore, keywordsAfter;
        std::uint64_t revisionBefore = 0, revisionAfter = 0;
        script_ = [&](const SiteProfile&, const RunInputs& inputs, SearchHost& host) {
            seen = inputs;
            departureBefore = host.DepartureText();
            keywordsBefore = host.KeywordLines();
            revisionBefore = host.KeywordRevision();
            // An edit that arrives between two lines shows at the next read.
            QTimer::singleShot(0, frm_.get(), [&] {
                W<QLineEdit>("Edit_From")->setText(QStringLiteral(" 天津"));
                W<QPlainTextEdit>("Memo2")->setPlainText(QString());
            });
            // The edit waits in the event queue until here. A run sees changes just when it lets
            // the host handle events.
            host.ProcessEvents();
            departureAfter = host.DepartureText();
            keywordsAfter = host.KeywordLines();
            revisionAfter = host.KeywordRevision();
            return 0;
        };
        frm_->BtnSearchClick();
        QVERIFY(desktop_.errors.empty());
        QCOMPARE(seen.DestinationText, std::string("上海|广州"));
        QCOMPARE(seen.DateText, std::string("2-5"));
        QCOMPARE(departureBefore, std::string("北京"));
        // As in the settings file, the break at the end closes a line: "kw\n\n" is two lines, the
        // second one empty. An emptied box gives no lines at all, and not one empty line.
        QCOMPARE(keywordsBefore, (StringList{"kw", ""}));
        QCOMPARE(departureAfter, std::string(" 天津"));
        QCOMPARE(keywordsAfter, StringList());
        // The revision lets the search notice a changed keyword list without comparing the lines.
        // It must differ from 0 from the start and change with an edit.
        QVERIFY(revisionBefore != 0);
        QVERIFY(revisionAfter != revisionBefore); // the keyword list's change reached the logic
    }

    void runFinishesResultList_data() {
        QTest::addColumn<QByteArray>("page");
        QTest::addColumn<bool>("trayAvailable");
        QTest::addColumn<QStringList>("results");
        QTest::addColumn<QString>("hint");
        // Three blocks, of which the evaluator takes the first and the third. The address inside
        // the second hit shows that an entry keeps its inner lines.
        const QByteArray twoHits = "<li>hit 1\n</li>\n<li>miss\n</li>\n<li>hit 2\nhttp://x/2\n</li>\n";
        QTest::newRow("two hits, tray") << twoHits << true
                                        << QStringList{kSeparator,  "<li>hit 1",  "</li>", kSeparator,
                                                       "<li>hit 2", "http://x/2", "</li>", kSeparator}
                                        << QStringLiteral("有2张票");
        QTest::newRow("two hits, no tray")
            << twoHits << false
            << QStringList{kSeparator, "<li>hit 1", "</li>", kSeparator, "<li>hit 2", "http://x/2", "</li>", kSeparator}
            << QStringLiteral("有2张票");
        // The run's note below the top separator: a block that gave no hit, no block.
        QTest::newRow("no hits") << QByteArray("<li>miss\n</li>\n") << true
                                 << QStringList{kSeparator,
                                                QStringLiteral("提示：b的页面有1个信息块，但没有符合的票：1个被拒绝"
                                                               "（http://127.0.0.1/list?from=a&to=b）")}
                                 << "";
        QTest::newRow("no block") << QByteArray("<p>miss</p>\n") << true
                                  << QStringList{kSeparator, QStringLiteral("提示：b的页面没有含起始关键字“<li>”的行"
                                                                            "（http://127.0.0.1/list?from=a&to=b）")}
                                  << "";
    }
    void runFinishesResultList() {
        QFETCH(QByteArray, page);
        QFETCH(bool, trayAvailable);
        QFETCH(QStringList, results);
        QFETCH(QString, hint);
        desktop_.trayAvailable = trayAvailable;
        Started();
        W<QLineEdit>("Edit_From")->setText(QStringLiteral("a"));
        W<QLineEdit>("Edit_Dest")->setText(QStringLiteral("b"));
        // Old content that must be gone after the run.
        W<QPlainTextEdit>("Memo1")->setPlainText(QStringLiteral("old\nlines"));
        MemoryFetcher fetcher;
        fetcher.pages["http://127.0.0.1/list?from=a&to=b"] = page.toStdString();
        // The real search engine over the page in memory, with just fetching and judging replaced.
        // The notes expected in the rows are therefore the engine's own.
        script_ = [&](const SiteProfile& profile, const RunInputs& inputs, SearchHost& host) {
            HitEvaluator evaluator(host);
            return RunSearch(profile, inputs, host, fetcher, evaluator, CodePage::Utf8());
        };
        for (int run = 1; run <= 2; ++run) { // two runs with the same count announce twice
            frm_->BtnSearchClick();
            QVERIFY(desktop_.errors.empty());
            QCOMPARE(ResultLines(), results);
            // A run adds its lines at the end of the box, yet the view and the caret must be back
            // at the top, where the first ticket is.
            QCOMPARE(W<QPlainTextEdit>("Memo1")->verticalScrollBar()->value(), 0);
            QCOMPARE(W<QPlainTextEdit>("Memo1")->textCursor().position(), 0); // the caret with the view
            // The announcement takes one of two ways, a balloon with a tray and a notification
            // without, and the other way must stay unused.
            const auto& shown = trayAvailable ? desktop_.balloons : desktop_.notifications;
            const auto& other = trayAvailable ? desktop_.notifications : desktop_.balloons;
            QVERIFY(other.empty());
            if (hint.isEmpty()) {
                QVERIFY(shown.empty());
                QVERIFY(frm_->BalloonTitle().isEmpty());
                continue;
            }
            // The records of the fake desktop are not cleared between the runs, so their number
            // equals the number of runs so far.
            QCOMPARE(shown.size(), std::size_t(run));
            QCOMPARE(shown.back().Caption, QStringLiteral("票"));
            QCOMPARE(shown.back().Text, hint);
            QCOMPARE(desktop_.lastTimeoutMs, 3000);
            QCOMPARE(frm_->BalloonHint(), hint);
        }
    }

    // ---- a close during a run -------------------------------------------------------------------

    void closeDuringRun_data() {
        QTest::addColumn<bool>("runHeedsStop");
        QTest::newRow("stops at the next line") << true;
        QTest::newRow("goes on to its end") << false;
    }
    // A close in the middle of a run hides the window and saves at once but must not pull the
    // profile from under the search. Released and the freeing of the rules wait until the run has
    // returned, whether it breaks off or goes on to its end.
    void closeDuringRun() {
        QFETCH(bool, runHeedsStop);
        TMainFrm& frm = Started();
        QSignalSpy released(&frm, &TMainFrm::Released);
        W<QLineEdit>("Edit_From")->setText(QStringLiteral("北京"));
        int linesAfterClose = 0;
        script_ = [&](const SiteProfile& profile, const RunInputs&, SearchHost& host) {
            host.AppendResult("hit");
            // The click is queued and arrives in the first ProcessEvents of the loop. From that
            // call on the host answers false, so a run that ignores the answer counts all five
            // rounds.
            QTimer::singleShot(0, &frm, [&] { QTest::mouseClick(W<QPushButton>("BtnExit"), Qt::LeftButton); });
            for (int line = 0; line < 5; ++line) {
                const bool goOn = host.ProcessEvents();
                if (!goOn) {
                    // The settings are written at once; the profile stays whole while the run lasts.
                    [&] {
                        // These checks sit in a lambda of their own, because QVERIFY leaves with a
                        // bare return, which a script returning int cannot contain.
                        QVERIFY(ReadFile("config.dat").startsWith("北京\r\n"));
                        QVERIFY(profile.ColumnRules.has_value());
                        QCOMPARE(released.count(), 0);
                    }();
                    if (runHeedsStop)
                        throw RunStopped();
                    ++linesAfterClose;
                }
            }
            return 1;
        };
        frm.BtnSearchClick();
        QCOMPARE(linesAfterClose, runHeedsStop ? 0 : 5);
        QCOMPARE(released.count(), 1);
        QVERIFY(!frm.isVisible());
        QVERIFY(!frm.Profile().ColumnRules);
        QVERIFY(desktop_.errors.empty());
        // The file written at the moment of the close, with the departure, two empty boxes, the
        // flag 0 and an empty interval. The end of the run did not alter it.
        QCOMPARE(ReadFile("config.dat"), QByteArray("北京\r\n\r\n\r\n0\r\n\r\n"));
        // Nothing starts once the window is let go.
        emit Timer()->Timeout();
        QCOMPARE(runs_, 1);
    }

    // ---- tray and window hiding -----------------------------------------------------------------

    void minimize_data() {
        QTest::addColumn<bool>("trayAvailable");
        QTest::newRow("tray") << true;
        QTest::newRow("no tray") << false;
    }
    void minimize() {
        QFETCH(bool, trayAvailable);
        desktop_.trayAvailable = trayAvailable;
        TMainFrm& frm = Started();
        QCOMPARE(desktop_.trayQuestions, 0); // asked when minimizing, not at start
        frm.showMinimized();
        QTRY_VERIFY(desktop_.trayQuestions > 0);
        // Without a tray a hidden window could not be brought back, so it stays on the taskbar.
        // The hiding is queued by the minimize, hence the wait before this check.
        QCOMPARE(frm.isVisible(), !trayAvailable);
        QVERIFY(frm.isMinimized());
        // A tray host that appears later is used at the next minimize.
        if (!trayAvailable) {
            frm.showNormal();
            desktop_.trayAvailable = true;
            frm.showMinimized();
            QTRY_VERIFY(!frm.isVisible());
        }
    }

    void trayActivation_data() {
        QTest::addColumn<int>("reason");
        QTest::addColumn<QString>("before"); // hidden, maximized
        QTest::addColumn<bool>("restores");
        QTest::newRow("click on hidden") << int(QSystemTrayIcon::Trigger) << "hidden" << true;
        QTest::newRow("double-click on hidden") << int(QSystemTrayIcon::DoubleClick) << "hidden" << true;
        QTest::newRow("right-click on hidden") << int(QSystemTrayIcon::Context) << "hidden" << false;
        QTest::newRow("click on maximized") << int(QSystemTrayIcon::Trigger) << "maximized" << true;
    }
    void trayActivation() {
        QFETCH(int, reason);
        QFETCH(QString, before);
        QFETCH(bool, restores);
        desktop_.trayAvailable = true;
        TMainFrm& frm = Started();
        // Differs from the starting size of 583 by 370, so that a restore to the built-in size
        // instead of the user's would be noticed.
        frm.resize(600, 400);
        const QSize normalSize = frm.size();
        if (before == "hidden") {
            frm.showMinimized();
            QTRY_VERIFY(!frm.isVisible());
        } else {
            frm.showMaximized();
            QVERIFY(frm.isMaximized());
        }
        auto* tray = frm.findChild<QSystemTrayIcon*>(QStringLiteral("TrayIcon1"));
        // The signal is emitted by hand because the offscreen platform has no tray to click on.
        emit tray->activated(QSystemTrayIcon::ActivationReason(reason));
        if (!restores) {
            // Gives a queued restore the chance to happen before the window is checked to be still
            // hidden.
            QCoreApplication::sendPostedEvents();
            QVERIFY(!frm.isVisible());
            return;
        }
        QVERIFY(frm.isVisible());
        QVERIFY(!frm.isMinimized());
        QVERIFY(!frm.isMaximized());
        // Waits, because the size may settle a moment after the window is shown again.
        QTRY_COMPARE(frm.size(), normalSize);
    }

    // ---- result links ---------------------------------------------------------------------------

    void links_data() {
        QTest::addColumn<QString>("memo");
        QTest::addColumn<int>("line");
        QTest::addColumn<QString>("opened"); // empty: nothing is opened
        QTest::newRow("text before") << QStringLiteral("详情 http://site.test/item/1") << 0
                                     << "http://site.test/item/1";
        QTest::newRow("text after") << QStringLiteral("http://site.test/1 电话 123") << 0
                                    << QStringLiteral("http://site.test/1 电话 123");
        QTest::newRow("two addresses") << "a http://one.test/ b http://two.test/" << 0
                                       << "http://one.test/ b http://two.test/";
        QTest::newRow("capitals") << "HTTP://site.test/" << 0 << "";
        QTest::newRow("only https") << "https://site.test/" << 0 << "";
        QTest::newRow("ends in http://") << "see http://" << 0 << "http://";
        QTest::newRow("separator line") << kSeparator + "\nhttp://site.test/" << 0 << "";
        QTest::newRow("second line") << kSeparator + "\nhttp://site.test/2" << 1 << "http://site.test/2";
        QTest::newRow("empty line") << "\nhttp://site.test/" << 0 << "";
        QTest::newRow("empty list") << "" << 0 << "";
        // Handed over exactly: no percent-encoding, no host conversion, no check that it is a URL.
        QTest::newRow("not a valid URL") << "http://[bad" << 0 << "http://[bad";
        QTest::newRow("international host")
            << QStringLiteral("http://例子.测试/a b?c=%41") << 0 << QStringLiteral("http://例子.测试/a b?c=%41");
    }
    void links() {
        QFETCH(QString, memo);
        QFETCH(int, line);
        QFETCH(QString, opened);
        Started();
        auto* memo1 = W<QPlainTextEdit>("Memo1");
        memo1->setPlainText(memo);
        QTextCursor cursor(memo1->document()->findBlockByNumber(line));
        memo1->setTextCursor(cursor);
        // A double-click on the line: the box selects the word under the mouse, then the handler runs.
        const QRect lineRect = memo1->cursorRect(cursor);
        QTest::mouseDClick(memo1->viewport(), Qt::LeftButton, {}, lineRect.center() + QPoint(2, 0));
        if (opened.isEmpty()) {
            QCOMPARE(desktop_.opened, QStringList());
        } else {
            QCOMPARE(desktop_.opened, QStringList{opened});
        }
        QVERIFY(desktop_.errors.empty());
    }
};

// Creates the application object the widgets need and runs the slots above. The moc file has to be
// included after the class because its Q_OBJECT stands in a source file and not in a header.
QTEST_MAIN(MainFrmTest)
#include "MainFrmTest.moc"
