// Stopping a statement on a T-SQL server from another thread, as the SQL console's 停止 does
// over ODBC: SQLCancel on the statement that runs, which then fails at once and leaves the
// connection usable.
#include "TestServer.h"

#include "OdbcConnection.h"

#include <QElapsedTimer>
#include <QThread>

#include <atomic>

using Tarvo::Database::OdbcConnection;

class tst_SqlServerCancel : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase() { TARVO_REQUIRE_SQLSERVER(m_server); }
    void cancelStopsWaitfor();

private:
    TestServer m_server;
};

void tst_SqlServerCancel::cancelStopsWaitfor()
{
    std::atomic<OdbcConnection *> running = nullptr;
    std::atomic<bool> cancelled = false;
    QString opened;
    Tarvo::Result<> waited;
    Tarvo::Result<QVariant> after;
    QElapsedTimer clock;
    std::unique_ptr<QThread> thread(QThread::create([&] {
        OdbcConnection connection(QStringLiteral("FreeTDS"), QStringLiteral("SET DATEFORMAT ymd"));
        if (const auto open = connection.open(m_server.settings()); !open) {
            opened = open.error();
            return;
        }
        running = &connection;
        waited = connection.execute(QStringLiteral("WAITFOR DELAY '00:00:10'"));
        // Told to stop, the statement is gone; what comes next runs.
        running = nullptr;
        after = connection.scalar(QStringLiteral("SELECT 6 * 7"));
    }));
    clock.start();
    thread->start();
    // The driver has a statement to cancel only once it has sent it: say it again until then.
    QElapsedTimer asked;
    while (!thread->isFinished() && clock.elapsed() < 20000) {
        if (OdbcConnection *connection = running.load(); connection && !cancelled) {
            if (clock.elapsed() > 300 && connection->cancelRunning()) {
                cancelled = true;
                asked.start();
            }
        }
        QThread::msleep(20);
    }
    QVERIFY(thread->wait(20000));
    QVERIFY2(opened.isEmpty(), qPrintable(opened));
    QVERIFY(cancelled);
    qInfo("SQLCancel to the statement's end: at most %lld ms (the statement would take 10 s)",
          asked.elapsed());
    QVERIFY2(clock.elapsed() < 8000, "the statement was not stopped");
    QVERIFY(!waited);
    QVERIFY2(after, qPrintable(Tarvo::errorOf(after)));
    QCOMPARE(after->toInt(), 42);
}

QTEST_GUILESS_MAIN(tst_SqlServerCancel)

#include "tst_sqlservercancel.moc"
