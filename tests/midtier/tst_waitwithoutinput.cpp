// Waiting for work on another thread with the event loop running for everything but input.
#include "WaitWithoutInput.h"

#include <QSemaphore>
#include <QTest>
#include <QTimer>

using Tarvo::MidTier::waitWithoutInput;

class tst_WaitWithoutInput : public QObject
{
    Q_OBJECT

private slots:
    void resultWhileTimersRun();
    void givesUpAfterTheLimit();
};

// The work's result comes back; meanwhile this thread's timers fired (windows would repaint).
void tst_WaitWithoutInput::resultWhileTimersRun()
{
    QSemaphore timerFired;
    int ticks = 0;
    QTimer timer;
    connect(&timer, &QTimer::timeout, this, [&] {
        if (++ticks == 3)
            timerFired.release();
    });
    timer.start(1);
    const std::optional<QString> result = waitWithoutInput(
        [&timerFired] {
            // Ends only once this thread's event loop has run the timer three times.
            return timerFired.tryAcquire(1, 20000) ? QStringLiteral("1.0.0.2")
                                                   : QStringLiteral("timers never ran");
        },
        30000);
    QCOMPARE(result, std::optional<QString>(QStringLiteral("1.0.0.2")));
    QVERIFY(ticks >= 3);
}

// Work that outlasts the limit is given up on; it ends on its own thread afterwards.
void tst_WaitWithoutInput::givesUpAfterTheLimit()
{
    QSemaphore release;
    QSemaphore ended;
    const std::optional<QString> result = waitWithoutInput(
        [&] {
            release.acquire();
            ended.release();
            return QStringLiteral("late");
        },
        50);
    QCOMPARE(result, std::nullopt);
    release.release();
    QVERIFY(ended.tryAcquire(1, 20000));
    QTest::qWait(50); // its thread object is freed through the event loop
}

QTEST_GUILESS_MAIN(tst_WaitWithoutInput)
#include "tst_waitwithoutinput.moc"
