#include "AfterFirstPaint.h"

#include <QPaintEvent>
#include <QTest>
#include <QWidget>

using Tarvo::afterFirstPaint;

// Counts the paint events a window has received.
class PaintCounter final : public QWidget
{
public:
    int paints = 0;

protected:
    void paintEvent(QPaintEvent *) override { ++paints; }
};

class tst_AfterFirstPaint : public QObject
{
    Q_OBJECT

private slots:
    void runsOnceAfterThePicture();
    void notAtAllForAWindowGoneBeforeIt();
};

void tst_AfterFirstPaint::runsOnceAfterThePicture()
{
    PaintCounter window;
    window.resize(200, 100);
    QList<int> paintsSeenByWork;
    afterFirstPaint(&window, [&] { paintsSeenByWork << window.paints; });

    window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&window));
    QTRY_COMPARE(paintsSeenByWork.size(), 1);
    QVERIFY2(paintsSeenByWork.first() >= 1, "the work ran before the window was painted");

    window.repaint();
    window.hide();
    window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&window));
    QTest::qWait(50);
    QCOMPARE(paintsSeenByWork.size(), 1);
}

void tst_AfterFirstPaint::notAtAllForAWindowGoneBeforeIt()
{
    bool ran = false;
    {
        PaintCounter window;
        afterFirstPaint(&window, [&ran] { ran = true; });
        // Painted (as the window system's first paint would), but the work's turn comes only
        // after the window is gone.
        QPaintEvent paint(QRect(0, 0, 10, 10));
        QCoreApplication::sendEvent(&window, &paint);
        QCOMPARE(window.paints, 1);
    }
    QTest::qWait(50);
    QVERIFY(!ran);
}

QTEST_MAIN(tst_AfterFirstPaint)
#include "tst_afterfirstpaint.moc"
