#include "BillNotifier.h"

#include <QSignalSpy>
#include <QTest>
#include <QThread>

using Tarvo::BillNotifier;

// Notices reach the handler on the user-interface thread, whatever thread announces them.
class tst_BillNotifier : public QObject
{
    Q_OBJECT

private slots:
    void offeredThroughItsInterface();
    void deliveredOnTheUiThreadInOrder();
    void noHandlerIsHarmless();
};

void tst_BillNotifier::offeredThroughItsInterface()
{
    BillNotifier notifier;
    QObject *object = &notifier;
    QVERIFY(qobject_cast<IBillNotifier *>(object));
    QVERIFY(!qobject_cast<ICacheListener *>(object));
}

void tst_BillNotifier::deliveredOnTheUiThreadInOrder()
{
    BillNotifier notifier;
    QList<std::tuple<int, int, QString>> seen;
    bool allOnUiThread = true;
    notifier.SetOnBillNotify([&](void *, int tranType, int interId, const QString &billNo) {
        allOnUiThread = allOnUiThread && QThread::currentThread() == qApp->thread();
        seen.append({tranType, interId, billNo});
    });

    QThread *worker = QThread::create([&notifier] {
        for (int i = 0; i < 50; ++i)
            notifier.announce(1001, i, QStringLiteral("XSD%1").arg(i));
    });
    worker->start();
    QVERIFY(worker->wait(10000));
    delete worker;
    QTRY_COMPARE(seen.size(), 50);
    QVERIFY(allOnUiThread);
    for (int i = 0; i < 50; ++i)
        QCOMPARE(seen[i], std::make_tuple(1001, i, QStringLiteral("XSD%1").arg(i)));

    notifier.announce(1002, 5, QStringLiteral("direct"));
    QCOMPARE(seen.size(), 51); // on the UI thread already: at once
}

void tst_BillNotifier::noHandlerIsHarmless()
{
    BillNotifier notifier;
    // Without a handler a notice is dropped, from this thread or another; none is kept back.
    notifier.announce(1, 2, QStringLiteral("x"));
    QThread *worker = QThread::create([&notifier] { notifier.announce(3, 4, QStringLiteral("y")); });
    worker->start();
    QVERIFY(worker->wait(10000));
    delete worker;
    QCoreApplication::sendPostedEvents(&notifier);

    QStringList seen;
    notifier.SetOnBillNotify([&seen](void *, int, int, const QString &billNo) { seen << billNo; });
    notifier.announce(5, 6, QStringLiteral("z"));
    QCoreApplication::sendPostedEvents(&notifier);
    QCOMPARE(seen, QStringList{QStringLiteral("z")});

    // Taking the handler away again drops what follows.
    notifier.SetOnBillNotify(nullptr);
    notifier.announce(7, 8, QStringLiteral("w"));
    QCOMPARE(seen, QStringList{QStringLiteral("z")});
}

QTEST_GUILESS_MAIN(tst_BillNotifier)
#include "tst_billnotifier.moc"
