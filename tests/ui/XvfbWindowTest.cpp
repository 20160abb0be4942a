// The window on a real X server with a tray host (run by run-under-xvfb.sh): it comes up with its
// Chinese captions drawn, its icon docks in the tray, minimizing hides it, a click on the icon
// restores it (also while a message box is open; a press alone does not), a search of the example site shows hits
// and the balloon, a page without a block is a note in the list, and while a report is open the
// automatic search goes on. Screenshots go into the build folder (TW_SCREENSHOT_DIR).
#include "FakeDesktop.hpp"
#include "ScriptedServer.hpp"

#include "net/HttpClient.hpp"
#include "text/Collation.hpp"
#include "ui/Desktop.hpp"
#include "ui/MainFrm.hpp"
#include "ui/TrayBalloon.hpp"
#include "window/EngineSearch.hpp"

#include <QApplication>
#include <QCheckBox>
#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QFontMetrics>
#include <QLabel>
#include <QLineEdit>
#include <QProcess>
#include <QPushButton>
#include <QScreen>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

#include <atomic>
#include <functional>
#include <memory>
#include <optional>
#include <utility>

#include <malloc.h>

using namespace tw;
using namespace tw::ui;

namespace {

const QString kScreenshotDir = QStringLiteral(TW_SCREENSHOT_DIR);
const QString kSourceDir = QStringLiteral(TW_SOURCE_DIR);

// The real desktop, except that message boxes are recorded instead of waiting for a click; with
// 'duringBox' set, an error box is the real one, and 'duringBox' runs inside it once it is up.
class RecordingDesktop : public SystemDesktop {
public:
    QStringList shown;
    QStringList balloons;
    std::function<void()> duringBox;
    void ShowError(const QString& caption, const QString& text) override {
        shown << text;
        if (!duringBox)
            return;
        QTimer::singleShot(300, [during = std::exchange(duringBox, nullptr)] { during(); });
        SystemDesktop::ShowError(caption, text);
    }
    void ShowMessage(const QString&, const QString& text) override { shown << text; }
    void ShowBalloon(QSystemTrayIcon& icon, const QString& title, const QString& text, int timeoutMs) override {
        balloons << text;
        SystemDesktop::ShowBalloon(icon, title, text, timeoutMs);
    }
};

// How the site answers: as the example site, refusing every request, or with a page without a
// listing.
enum class SiteMood { Normal, Refusing, Empty };
std::atomic<SiteMood> siteMood{SiteMood::Normal};
std::atomic<int> refusedRequests{0};

bool Save(const QImage& image, const QString& name) {
    QDir().mkpath(kScreenshotDir);
    return image.save(kScreenshotDir + u'/' + name);
}

} // namespace

class XvfbWindowTest : public QObject {
    Q_OBJECT

    QTemporaryDir dir_;
    std::unique_ptr<tw::testing::ScriptedServer> server_;
    RecordingDesktop desktop_;
    CodePage codePage_ = CodePage::Utf8();
    std::unique_ptr<Collation> collation_;
    std::unique_ptr<net::HttpClient> client_;
    std::unique_ptr<TMainFrm> frm_;

    QSystemTrayIcon* Tray() const { return frm_->findChild<QSystemTrayIcon*>(QStringLiteral("TrayIcon1")); }
    QString IconX() const { return QString::number(Tray()->geometry().center().x()); }
    QString IconY() const { return QString::number(Tray()->geometry().center().y()); }
    static bool Xdotool(const QStringList& arguments) {
        return QProcess::execute(QStringLiteral("xdotool"), arguments) == 0;
    }

private slots:
    void initTestCase() {
        // The program's folder: the example profile pointed at our server, the example settings.
        server_ = std::make_unique<tw::testing::ScriptedServer>(
            [folder = tw::testing::ServeFolder(QFile::encodeName(kSourceDir + "/examples/site").toStdString())](
                const std::string& request) -> std::optional<tw::testing::Reply> {
                tw::testing::Reply reply;
                switch (siteMood.load()) {
                case SiteMood::Refusing:
                    ++refusedRequests;
                    reply = tw::testing::Status("HTTP/1.1 429 Too Many Requests");
                    break;
                case SiteMood::Empty:
                    reply = tw::testing::Ok("<html><p>sold out</p></html>");
                    break;
                case SiteMood::Normal:
                    return folder(request);
                }
                reply.After = tw::testing::Reply::Then::Close;
                return reply;
            });
        QFile profileIn(kSourceDir + "/examples/function.ini");
        QVERIFY(profileIn.open(QIODevice::ReadOnly));
        QByteArray profile = profileIn.readAll();
        profile.replace("127.0.0.1:8080", "127.0.0.1:" + QByteArray::number(server_->Port()));
        QFile profileOut(dir_.filePath("function.ini"));
        QVERIFY(profileOut.open(QIODevice::WriteOnly));
        profileOut.write(profile);
        profileOut.close();
        QVERIFY(QFile::copy(kSourceDir + "/examples/config.dat", dir_.filePath("config.dat")));

        collation_ = std::make_unique<Collation>(Collation::FromLocale(codePage_));
        client_ = std::make_unique<net::HttpClient>(codePage_);
        MainFrmSetup setup;
        setup.ProgramDir = QFile::encodeName(dir_.path()).toStdString();
        setup.Title = QStringLiteral("Ticketwatch");
        setup.Code = codePage_;
        setup.Run = window::MakeEngineRunner(*client_, codePage_, *collation_);
        setup.Desk = &desktop_;
        frm_ = std::make_unique<TMainFrm>(std::move(setup));
    }
    void cleanupTestCase() {
        frm_.reset();
        client_.reset();
        server_.reset();
    }

    void windowComesUp() {
        QVERIFY(frm_->Start());
        QVERIFY(QTest::qWaitForWindowExposed(frm_.get()));
        QTest::qWait(300);
        QCOMPARE(frm_->size(), QSize(583, 370));
        QVERIFY(desktop_.shown.isEmpty());
        // Every caption's characters are in the window's font: no boxes.
        const QFontMetrics metrics(frm_->font());
        for (const char* name :
             {"Label1", "Label2", "Label3", "Label4", "Label5", "CheckBox_Auto", "BtnSearch", "BtnExit"}) {
            const QString caption = frm_->findChild<QWidget*>(QString::fromLatin1(name))->property("text").toString();
            for (const char32_t c : caption.toUcs4())
                QVERIFY2(metrics.inFontUcs4(c), qPrintable(QStringLiteral("%1 lacks %2").arg(name).arg(int(c), 0, 16)));
        }
        const QImage shot = frm_->grab().toImage();
        QCOMPARE(shot.size(), QSize(583, 370));
        QVERIFY(Save(shot, QStringLiteral("window.png")));
    }

    void iconDocks() {
        QTRY_VERIFY_WITH_TIMEOUT(QSystemTrayIcon::isSystemTrayAvailable(), 5000);
        QTRY_VERIFY_WITH_TIMEOUT(Tray()->geometry().isValid() && !Tray()->geometry().isEmpty(), 5000);
    }

    void minimizeHidesAndClickRestores() {
        const QRect normal = frm_->geometry();
        frm_->showMinimized();
        QTRY_VERIFY_WITH_TIMEOUT(!frm_->isVisible(), 5000);
        const QPoint icon = Tray()->geometry().center();
        QCOMPARE(QProcess::execute(QStringLiteral("xdotool"),
                                   {QStringLiteral("mousemove"), QString::number(icon.x()), QString::number(icon.y()),
                                    QStringLiteral("click"), QStringLiteral("1")}),
                 0);
        QTRY_VERIFY_WITH_TIMEOUT(frm_->isVisible() && !frm_->isMinimized(), 5000);
        QTRY_COMPARE_WITH_TIMEOUT(frm_->geometry().size(), normal.size(), 5000);
    }

    // A click on the icon is a press and a release on it: the press alone leaves the window hidden.
    void clickIsPressAndRelease() {
        frm_->showMinimized();
        QTRY_VERIFY_WITH_TIMEOUT(!frm_->isVisible(), 5000);
        QVERIFY(
            Xdotool({QStringLiteral("mousemove"), IconX(), IconY(), QStringLiteral("mousedown"), QStringLiteral("1")}));
        QTest::qWait(500);
        QVERIFY(!frm_->isVisible());
        QVERIFY(Xdotool({QStringLiteral("mouseup"), QStringLiteral("1")}));
        QTRY_VERIFY_WITH_TIMEOUT(frm_->isVisible() && !frm_->isMinimized(), 5000);
    }

    // An error box blocks the window, not the icon: a click on the icon restores the window while
    // the box is open.
    void clickRestoresWhileAMessageBoxIsOpen() {
        frm_->showMinimized();
        QTRY_VERIFY_WITH_TIMEOUT(!frm_->isVisible(), 5000);
        SystemDesktop realBoxes;
        realBoxes.SetOwner(frm_.get());
        QWidget* box = nullptr;
        bool restored = false;
        QTimer::singleShot(200, this, [&] {
            box = QApplication::activeModalWidget();
            Xdotool({QStringLiteral("mousemove"), IconX(), IconY(), QStringLiteral("click"), QStringLiteral("1")});
            QDeadlineTimer deadline(5000);
            while (!(frm_->isVisible() && !frm_->isMinimized()) && !deadline.hasExpired())
                QTest::qWait(20);
            restored = frm_->isVisible() && !frm_->isMinimized();
            if (box)
                box->close();
        });
        realBoxes.ShowError(QStringLiteral("Ticketwatch"), QStringLiteral("Socket Error # 10061"));
        QVERIFY(box);
        QVERIFY(restored);
    }

    void demoSearchShowsHitsAndBalloon() {
        QTest::mouseClick(frm_->findChild<QPushButton*>(QStringLiteral("BtnSearch")), Qt::LeftButton);
        QVERIFY2(desktop_.shown.isEmpty(), qPrintable(desktop_.shown.join(u'\n')));
        QVERIFY(frm_->BalloonHint().startsWith(QStringLiteral("有")));
        const QString results = frm_->findChild<QPlainTextEdit*>(QStringLiteral("Memo1"))->toPlainText();
        QVERIFY(results.contains(QStringLiteral("http://")));
        QTest::qWait(800); // the balloon fades in
        QVERIFY(Save(frm_->grab().toImage(), QStringLiteral("window-with-hits.png")));
        frm_->repaint(); // the X server's copy of the window, which the screen grab reads
        QTest::qWait(100);
        QVERIFY(Save(frm_->screen()->grabWindow(0).toImage(), QStringLiteral("desktop-with-balloon.png")));
    }

    // The balloon stands beside the docked icon with the run's texts, one widget for every
    // announcement, and it closes after its time or on a click. A window announcing every second
    // keeps its memory: a new balloon widget each time left some 2 KB behind for good.
    void balloonIsKeptAndKeepsNoMemory() {
        TrayBalloon* balloon = desktop_.Balloon();
        QVERIFY(balloon);
        QVERIFY(balloon->isVisible());
        QCOMPARE(balloon->Text(), frm_->BalloonHint());
        QCOMPARE(balloon->Title(), frm_->BalloonTitle());
        const QRect icon = Tray()->geometry();
        QVERIFY(!balloon->geometry().intersects(icon));
        QVERIFY(frm_->screen()->geometry().contains(balloon->geometry()));

        auto announce = [&](int times) {
            for (int i = 0; i < times; ++i) {
                desktop_.ShowBalloon(*Tray(), QStringLiteral("Ticketwatch"), QStringLiteral("有%1张票").arg(i), 10000);
                QTest::qWait(5); // drawn
            }
            return mallinfo2().uordblks;
        };
        const std::size_t warm = announce(50);
        const std::size_t after = announce(300);
        QCOMPARE(desktop_.Balloon(), balloon);
        QVERIFY2(
            after < warm + 64 * 1024,
            qPrintable(QStringLiteral("%1 bytes more after 300 balloons").arg(static_cast<qlonglong>(after - warm))));

        desktop_.ShowBalloon(*Tray(), QStringLiteral("Ticketwatch"), QStringLiteral("有1张票"), 100);
        QVERIFY(balloon->isVisible());
        QTRY_VERIFY_WITH_TIMEOUT(!balloon->isVisible(), 5000);
        desktop_.ShowBalloon(*Tray(), QStringLiteral("Ticketwatch"), QStringLiteral("有1张票"), 10000);
        QVERIFY(QTest::qWaitForWindowExposed(balloon));
        Xdotool({QStringLiteral("mousemove"), QString::number(balloon->geometry().center().x()),
                 QString::number(balloon->geometry().center().y()), QStringLiteral("click"), QStringLiteral("1")});
        QTRY_VERIFY_WITH_TIMEOUT(!balloon->isVisible(), 5000);
    }

    // A run whose pages give no block says so in the list, below the top separator.
    void aPageWithoutABlockIsANote() {
        siteMood = SiteMood::Empty;
        QTest::mouseClick(frm_->findChild<QPushButton*>(QStringLiteral("BtnSearch")), Qt::LeftButton);
        siteMood = SiteMood::Normal;
        QVERIFY2(desktop_.shown.isEmpty(), qPrintable(desktop_.shown.join(u'\n')));
        const QStringList lines = frm_->findChild<QPlainTextEdit*>(QStringLiteral("Memo1"))->toPlainText().split(u'\n');
        QCOMPARE(lines.size(), 3);
        QCOMPARE(lines[0], QStringLiteral("--------------------------------"));
        for (int line = 1; line < 3; ++line)
            QVERIFY2(lines[line].startsWith(QStringLiteral("提示：")) &&
                         lines[line].contains(QStringLiteral("没有含起始关键字")),
                     qPrintable(lines[line]));
        QVERIFY(Save(frm_->grab().toImage(), QStringLiteral("window-with-note.png")));
    }

    // The site refuses: the report of the first failed automatic run stays open, the site comes
    // back, and the automatic search goes on meanwhile: the hits appear and the balloon comes, with
    // no second report.
    void theWatchGoesOnWhileAReportIsOpen() {
        siteMood = SiteMood::Refusing;
        refusedRequests = 0;
        const int balloonsBefore = static_cast<int>(desktop_.balloons.size());
        const qsizetype reportsBefore = desktop_.shown.size();
        auto* memo = frm_->findChild<QPlainTextEdit*>(QStringLiteral("Memo1"));
        memo->clear();
        bool hitsWhileOpen = false;
        bool boxWasOpen = false;
        desktop_.duringBox = [&] {
            QWidget* box = QApplication::activeModalWidget();
            boxWasOpen = box != nullptr;
            // Failed runs meanwhile, each refused: at least two behind the report, however slow the
            // machine is.
            for (QDeadlineTimer refusing(20000); refusedRequests < 3 && !refusing.hasExpired();)
                QTest::qWait(50);
            siteMood = SiteMood::Normal;
            QDeadlineTimer deadline(15000);
            while (!(memo->toPlainText().contains(QStringLiteral("http://")) &&
                     desktop_.balloons.size() > balloonsBefore) &&
                   !deadline.hasExpired())
                QTest::qWait(50);
            hitsWhileOpen = memo->toPlainText().contains(QStringLiteral("http://")) &&
                            desktop_.balloons.size() > balloonsBefore && QApplication::activeModalWidget() == box;
            QTest::qWait(800); // the balloon fades in
            frm_->repaint();
            QTest::qWait(100);
            Save(frm_->screen()->grabWindow(0).toImage(), QStringLiteral("report-open-while-hits-come.png"));
            if (box)
                box->close();
        };
        frm_->findChild<QLineEdit*>(QStringLiteral("Edit_Time_Interval"))->setText(QStringLiteral("1"));
        auto* autoBox = frm_->findChild<QCheckBox*>(QStringLiteral("CheckBox_Auto"));
        QVERIFY(!autoBox->isChecked());
        QTest::mouseClick(autoBox, Qt::LeftButton);
        QVERIFY(autoBox->isChecked());
        QTRY_VERIFY_WITH_TIMEOUT(desktop_.shown.size() > reportsBefore && !desktop_.duringBox, 10000);
        QTest::mouseClick(autoBox, Qt::LeftButton); // the auto-search off again
        QVERIFY(boxWasOpen);
        QVERIFY(hitsWhileOpen);
        QVERIFY2(refusedRequests >= 3, qPrintable(QString::number(refusedRequests)));
        QCOMPARE(desktop_.shown.size(), reportsBefore + 1); // one report for the whole streak
        QVERIFY2(desktop_.shown.back().startsWith(QStringLiteral("HTTP/1.1 429 Too Many Requests.\nin the page "
                                                                 "request for 上海 (http://127.0.0.1:")),
                 qPrintable(desktop_.shown.back()));
    }
};

QTEST_MAIN(XvfbWindowTest)
#include "XvfbWindowTest.moc"
