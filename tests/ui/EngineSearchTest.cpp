// The window over the engine's real run and HTTP client: while a page request waits on a server
// that holds its answer, the window serves its events (timers tick, a second press is refused),
// and a close ends the run without waiting for the answer.
#include "FakeDesktop.hpp"
#include "ScriptedServer.hpp"

#include "net/HttpClient.hpp"
#include "text/Collation.hpp"
#include "ui/MainFrm.hpp"
#include "window/EngineSearch.hpp"

#include <QFile>
#include <QPushButton>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

#include <chrono>
#include <memory>

using namespace tw;
using namespace tw::ui;
using namespace std::chrono_literals;

// Each test gets its own folder, server, client and window from init(). The desktop records errors
// instead of opening dialogs, which would block the test.
class EngineSearchTest : public QObject {
    Q_OBJECT

    std::unique_ptr<QTemporaryDir> dir_;
    std::unique_ptr<tw::testing::ScriptedServer> server_;
    ui::testing::FakeDesktop desktop_;
    CodePage codePage_ = CodePage::Utf8();
    std::unique_ptr<Collation> collation_;
    std::unique_ptr<net::HttpClient> client_;
    std::unique_ptr<TMainFrm> frm_;

    // QVERIFY returns from this helper alone: a file that does not open marks the test as failed,
    // but the caller goes on.
    void Write(const QString& path, const QByteArray& bytes) {
        QFile file(path);
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write(bytes);
    }

private slots:
    void init() {
        dir_ = std::make_unique<QTemporaryDir>();
        Write(dir_->filePath("page.html"), "<li>北京-上海 2-5\nhttp://x.test/1\n13800001234\n</li>\n");
        // The server has to be up before the profile is written, since the profile's dataurl needs
        // its port.
        server_ = std::make_unique<tw::testing::ScriptedServer>(
            tw::testing::ServeFolder(QFile::encodeName(dir_->path()).toStdString()), 2000ms);
        // ruleformat splits a rule at its bars: 0|$1|<li>(.*) gives 0, $1 and <li>(.*).
        Write(dir_->filePath("function.ini"),
              "[datevalidcol]\nvalidtitlecol=0\nexcludeurlcol=1\nexcludetelephonecol=2\n"
              "[blockset]\nstartkey=<li>\nendkey=</li>\ndataurl=http://127.0.0.1:" +
                  QByteArray::number(server_->Port()) +
                  "/page.html\n"
                  "[columsrules]\nruleformat=^(\\d+)\\|([^|]*)\\|(.*)$\nrulsnum=3\n"
                  "0=0|$1|<li>(.*)\n1=1|$1|(.*)\n2=2|$1|(.*)\n"
                  "[colsvaluereplace]\nrulsnum=0\n[dataexclude]\nrulsnum=0\n");
        // The lines are departure, destination, date, auto-search switch and interval. The 0 keeps
        // the timer from starting a run of its own.
        Write(dir_->filePath("config.dat"), "北京\r\n上海\r\n2-5\r\n0\r\n\r\n");
        desktop_ = ui::testing::FakeDesktop();
        collation_ = std::make_unique<Collation>(Collation::FromLocale(codePage_));
        client_ = std::make_unique<net::HttpClient>(codePage_);
        MainFrmSetup setup;
        setup.ProgramDir = QFile::encodeName(dir_->path()).toStdString();
        setup.Title = QStringLiteral("Ticketwatch");
        setup.Code = codePage_;
        setup.Run = window::MakeEngineRunner(*client_, codePage_, *collation_);
        setup.Desk = &desktop_;
        frm_ = std::make_unique<TMainFrm>(std::move(setup));
        QVERIFY(frm_->Start());
    }
    // The window goes first, because its runner was made with the client and the collation.
    void cleanup() {
        frm_.reset();
        client_.reset();
        server_.reset();
        dir_.reset();
    }

    void windowServesEventsWhileThePageIsAwaited() {
        int ticksDuringRun = 0;
        QTimer ticker;
        connect(&ticker, &QTimer::timeout, this, [&] {
            if (frm_->RunInProgress())
                ++ticksDuringRun;
        });
        // A tick every 50 ms makes about 40 in the two seconds of waiting; the check below asks
        // for 10, which leaves room for a slow machine.
        ticker.start(50);
        auto* button = frm_->findChild<QPushButton*>(QStringLiteral("BtnSearch"));
        // At 300 ms the server still holds its answer, so the press meets a run in progress.
        QTimer::singleShot(300, this, [&] { QTest::mouseClick(button, Qt::LeftButton); });
        // Returns when the run is over, so the checks below see its final result.
        frm_->BtnSearchClick();
        QVERIFY2(desktop_.errors.empty(), desktop_.errors.empty() ? "" : qPrintable(desktop_.errors[0].Text));
        QCOMPARE(frm_->BalloonHint(), QStringLiteral("有1张票"));
        // The server held its answer for two seconds; the test's timer went on ticking meanwhile.
        QVERIFY2(ticksDuringRun >= 10, qPrintable(QString::number(ticksDuringRun)));
        QCOMPARE(server_->Requests().size(), std::size_t{1}); // the press during the run started nothing
    }

    void closeEndsTheRunWithoutWaitingForTheAnswer() {
        QSignalSpy released(frm_.get(), &TMainFrm::Released);
        QTimer::singleShot(300, frm_.get(), [&] { frm_->close(); });
        frm_->BtnSearchClick();
        QCOMPARE(released.count(), 1);
        // No answer had gone out when the run returned, so the close did cut the wait short.
        QCOMPARE(server_->Answered(), 0);
        QVERIFY(desktop_.errors.empty());
        QFile settings(dir_->filePath("config.dat"));
        QVERIFY(settings.open(QIODevice::ReadOnly));
        // The boxes still hold what init() put in the file, so the settings saved at the close
        // have the same bytes.
        QCOMPARE(settings.readAll(), QByteArray("北京\r\n上海\r\n2-5\r\n0\r\n\r\n"));
    }
};

QTEST_MAIN(EngineSearchTest)
#include "EngineSearchTest.moc"
