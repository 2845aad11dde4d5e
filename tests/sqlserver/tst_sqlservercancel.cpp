// Stopping a statement on a T-SQL server from another thread, as the SQL console's 停止 does
// over ODBC: SQLCancel on the statement that runs, which then fails at once and leaves the
// connection usable. The statement is a cross join that counts for seconds (Babelfish has no
// WAITFOR). Babelfish takes the cancel but acts on it only once the statement is done, so
// there the test can show that the cancel reached the running statement and that the
// connection is usable after it, and prints how long the statement took after the cancel.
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
    void cancelStopsLongQuery();

private:
    TestServer m_server;
};

void tst_SqlServerCancel::cancelStopsLongQuery()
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
        waited = connection.execute(QStringLiteral(
            "SELECT COUNT_BIG(*) FROM sys.all_columns a CROSS JOIN sys.all_columns b "
            "WHERE a.name <> b.name"));
        // Told to stop, the statement is gone; what comes next runs.
        running = nullptr;
        after = connection.scalar(QStringLiteral("SELECT 6 * 7"));
    }));
    clock.start();
    thread->start();
    // The driver has a statement to cancel only once it has sent it: say it again until then.
    QElapsedTimer asked;
    while (!thread->isFinished() && clock.elapsed() < 60000) {
        if (OdbcConnection *connection = running.load(); connection && !cancelled) {
            // Long enough for a statement that fails at once to have failed.
            if (clock.elapsed() > 500 && connection->cancelRunning()) {
                cancelled = true;
                asked.start();
            }
        }
        QThread::msleep(20);
    }
    QVERIFY(thread->wait(60000));
    QVERIFY2(opened.isEmpty(), qPrintable(opened));
    QVERIFY2(cancelled,
             waited ? "the statement ended before it could be cancelled"
                    : qPrintable(waited.error()));
    if (waited)
        qInfo("the server ran the statement to its end after the cancel: %lld ms", asked.elapsed());
    else
        qInfo("SQLCancel to the statement's end: at most %lld ms (%s)",
              asked.elapsed(),
              qPrintable(waited.error()));
    QVERIFY2(after, qPrintable(Tarvo::errorOf(after)));
    QCOMPARE(after->toInt(), 42);
}

QTEST_GUILESS_MAIN(tst_SqlServerCancel)

#include "tst_sqlservercancel.moc"
