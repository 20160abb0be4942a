// The auto-search timer: interval pieces for intervals past Qt's limit, no ticks for 0, restart
// rules.
#include "ui/IntervalTimer.hpp"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QElapsedTimer>
#include <QSignalSpy>
#include <QTest>

using tw::ui::IntervalTimer;

class IntervalTimerTest : public QObject {
    Q_OBJECT
private slots:
    void longIntervalIsWaitedInPieces() {
        IntervalTimer timer;
        timer.SetInterval(4294967295u);
        QCOMPARE(timer.PendingPieceMs(), 0); // off
        timer.SetEnabled(true);
        QCOMPARE(timer.PendingPieceMs(), IntervalTimer::kMaxQtIntervalMs);
    }

    // With pieces of 7 ms, an interval of 30 ms is waited out as 7+7+7+7+2 and ticks once.
    void piecesAddUpToTheInterval() {
        IntervalTimer timer(nullptr, 7);
        QSignalSpy ticks(&timer, &IntervalTimer::Timeout);
        timer.SetInterval(30);
        QElapsedTimer clock;
        clock.start();
        timer.SetEnabled(true);
        QVERIFY(ticks.wait(5000));
        QVERIFY(clock.elapsed() >= 30);
        QCOMPARE(ticks.count(), 1);
        QVERIFY(ticks.wait(5000)); // and goes on ticking
        QVERIFY(clock.elapsed() >= 60);
    }

    void zeroGivesNoTicks() {
        IntervalTimer timer;
        QSignalSpy ticks(&timer, &IntervalTimer::Timeout);
        timer.SetInterval(0);
        timer.SetEnabled(true);
        QVERIFY(timer.Enabled());
        QCOMPARE(timer.PendingPieceMs(), 0);
        QTest::qWait(50);
        QCOMPARE(ticks.count(), 0);
    }

    void ticksDoNotPileUp() {
        IntervalTimer timer;
        QSignalSpy ticks(&timer, &IntervalTimer::Timeout);
        timer.SetInterval(10);
        timer.SetEnabled(true);
        QTest::qSleep(100); // the event loop is busy for ten intervals
        // Serve events until the first tick and not a pass longer: ticks that piled up would all
        // arrive in that pass.
        QDeadlineTimer deadline(5000);
        while (ticks.count() == 0 && !deadline.hasExpired())
            QCoreApplication::processEvents();
        QCOMPARE(ticks.count(), 1);
    }

    void sameIntervalOrSwitchKeepsTheCount() {
        IntervalTimer timer;
        timer.SetInterval(100000);
        timer.SetEnabled(true);
        QTest::qWait(30);
        // Setting what is already set does not start the count anew; a new interval does.
        timer.SetInterval(100000);
        timer.SetEnabled(true);
        QVERIFY(timer.RemainingMs() <= 100000 - 25);
        timer.SetInterval(90000);
        QVERIFY(timer.RemainingMs() > 90000 - 25);
        timer.SetEnabled(false);
        QCOMPARE(timer.PendingPieceMs(), 0);
    }
};

QTEST_MAIN(IntervalTimerTest)
#include "IntervalTimerTest.moc"
