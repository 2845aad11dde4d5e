// Waiting for work on another thread with the event loop running for everything but input.
#include "QueuedInput.h"
#include "WaitWithoutInput.h"

#include <QLineEdit>
#include <QPushButton>
#include <QSemaphore>
#include <QSignalSpy>
#include <QTest>
#include <QTimer>
#include <QVBoxLayout>

using Tarvo::MidTier::waitWithoutInput;

class tst_WaitWithoutInput : public QObject
{
    Q_OBJECT

private slots:
    void resultWhileTimersRun();
    void givesUpAfterTheLimit();
    void inputHeldBackDuringTheWait();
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

// A click on a button and a key for the focused edit, arriving from the window system while the
// work is held, change nothing until the wait is over: the caller's work cannot be interrupted
// by the user. They are held back, not lost: once the wait is over they take effect.
void tst_WaitWithoutInput::inputHeldBackDuringTheWait()
{
    QWidget window;
    auto button = new QPushButton(QStringLiteral("取消"), &window);
    auto edit = new QLineEdit(&window);
    auto layout = new QVBoxLayout(&window);
    layout->addWidget(edit);
    layout->addWidget(button);
    window.show();
    window.activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(&window));
    edit->setFocus();
    QTRY_VERIFY(edit->hasFocus());
    QSignalSpy clicked(button, &QPushButton::clicked);

    // The key first: the click moves the focus to the button.
    const auto sendInput = [&] {
        QueuedInput::typeKey(&window, Qt::Key_X, QStringLiteral("x"));
        QueuedInput::click(button);
    };

    // The input arrives once the wait runs; the work is held until the loop has turned many
    // times after it, so that input the loop took would have been handled by then.
    QSemaphore release;
    int turnsAfterInput = 0;
    QTimer turns;
    connect(&turns, &QTimer::timeout, this, [&] {
        if (turnsAfterInput++ == 0)
            sendInput();
        else if (turnsAfterInput == 20)
            release.release();
    });
    turns.start(5);
    const std::optional<QString> result = waitWithoutInput(
        [&release] {
            return release.tryAcquire(1, 20000) ? QStringLiteral("done")
                                                : QStringLiteral("the loop did not turn");
        },
        30000);
    turns.stop();
    QCOMPARE(result, std::optional<QString>(QStringLiteral("done")));
    QVERIFY(turnsAfterInput >= 20);
    QCOMPARE(clicked.count(), 0);
    QCOMPARE(edit->text(), QString());

    QTRY_COMPARE(clicked.count(), 1);
    QTRY_COMPARE(edit->text(), QStringLiteral("x"));
}

QTEST_MAIN(tst_WaitWithoutInput)
#include "tst_waitwithoutinput.moc"
