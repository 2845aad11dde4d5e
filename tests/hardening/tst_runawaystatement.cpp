// A statement that would run for minutes, against the real tarvo-appserver: stopped by the
// statement time-out with the session going on, stopped when its workstation hangs up, and
// never holding a clean stop past its grace period.
#include "AttackedServer.h"

#include <csignal>

using namespace Hardening;
using namespace RawChannel;

namespace {

constexpr int TimeoutMs = 1500;

// Processor time the server takes over the next `ms`: a statement still running takes what
// the machine gives it (SQLite counting), a stopped one none.
qint64 cpuOver(const AttackedServer &server, int ms)
{
    const qint64 before = server.cpuMs();
    QTest::qWait(ms);
    return server.cpuMs() - before;
}

// Waits until the server has taken 200 ms of processor time more than `before`: the statement
// runs (however loaded the machine).
bool runs(const AttackedServer &server, qint64 before)
{
    QDeadlineTimer deadline(30000);
    while (!deadline.hasExpired()) {
        if (server.cpuMs() - before > 200)
            return true;
        QTest::qWait(50);
    }
    return false;
}

// Ends the server with SIGTERM and says how long it took; -1 when it does not end in time.
qint64 stop(AttackedServer &server)
{
    QElapsedTimer stopping;
    stopping.start();
    if (::kill(pid_t(server.process().processId()), SIGTERM) != 0
        || !server.process().waitForFinished(60000))
        return -1;
    return stopping.elapsed();
}

} // namespace

class tst_RunawayStatement : public QObject
{
    Q_OBJECT

private slots:
    void stoppedByTheTimeOutAndTheSessionGoesOn();
    void stoppedWhenItsWorkstationHangsUp();
    void cutOffWhenAStopRunsOutOfGrace();
};

void tst_RunawayStatement::stoppedByTheTimeOutAndTheSessionGoesOn()
{
    AttackedServer server({{QStringLiteral("StatementTimeoutMs"), TimeoutMs}});
    const QString started = server.start();
    QVERIFY2(started.isEmpty(), qPrintable(started));
    Channel::ChannelClient client;
    QVERIFY2(server.signIn(client), qPrintable(client.lastError()));

    QElapsedTimer timer;
    timer.start();
    const auto stopped = client.scalar(runawayStatement());
    const qint64 tookMs = timer.elapsed();
    QVERIFY(!stopped);
    QCOMPARE(stopped.error(), QStringLiteral("语句执行超过 1.5 秒，已被服务器取消"));
    qInfo("answered %lld ms after it was sent, %lld ms after its time-out",
          tookMs,
          tookMs - TimeoutMs);
    QVERIFY2(tookMs >= TimeoutMs && tookMs < TimeoutMs + 3000, qPrintable(QString::number(tookMs)));
    // Nothing runs on.
    const qint64 busy = cpuOver(server, 1000);
    QVERIFY2(busy < 300, qPrintable(QString::number(busy)));
    // The session goes on: on the same connection, in the same account set.
    QVERIFY(client.isConnected());
    QVERIFY2(client.scalar(QStringLiteral("SELECT COUNT(*) FROM T_SYS_User"))->toInt() > 0,
             qPrintable(client.lastError()));
    QCOMPARE(client.scalar(runawayStatement(1000))->toInt(), 1000);
    // A cursor's page is held to the same time.
    const auto rows = client.query(runawayStatement());
    QVERIFY(!rows);
    QVERIFY2(rows.error().contains(QStringLiteral("已被服务器取消")), qPrintable(rows.error()));
    QVERIFY(client.ping());
}

void tst_RunawayStatement::stoppedWhenItsWorkstationHangsUp()
{
    // No time-out, and a stop that would wait a minute for a statement that runs.
    AttackedServer server(
        {{QStringLiteral("StatementTimeoutMs"), 0}, {QStringLiteral("StopGraceMs"), 60000}});
    const QString started = server.start();
    QVERIFY2(started.isEmpty(), qPrintable(started));
    auto peer = server.signedOnPeer();
    QVERIFY(peer);
    const qint64 before = server.cpuMs();
    peer->send(message(QStringLiteral("scalar"),
                       {{QStringLiteral("id"), 3}, {QStringLiteral("sql"), runawayStatement()}}));
    QVERIFY2(runs(server, before), "the statement does not run");
    peer->abort();
    QTest::qWait(500);
    // The server serves on.
    Channel::ChannelClient client;
    client.setSettings(server.clientSettings());
    QVERIFY2(client.connectToServer(), qPrintable(client.lastError()));
    QVERIFY(client.ping());
    // Nothing of the statement is left: the stop has nothing to wait for.
    const qint64 stopMs = stop(server);
    qInfo("stopped %lld ms after SIGTERM", stopMs);
    QVERIFY2(stopMs >= 0 && stopMs < 5000, qPrintable(QString::number(stopMs)));
    QCOMPARE(server.process().exitCode(), 0);
}

void tst_RunawayStatement::cutOffWhenAStopRunsOutOfGrace()
{
    constexpr int GraceMs = 1000;
    AttackedServer server(
        {{QStringLiteral("StatementTimeoutMs"), 0}, {QStringLiteral("StopGraceMs"), GraceMs}});
    const QString started = server.start();
    QVERIFY2(started.isEmpty(), qPrintable(started));
    const qint64 before = server.cpuMs();
    Background running([&]() -> QString {
        Channel::ChannelClient client;
        if (!server.signIn(client))
            return client.lastError();
        const auto answer = client.scalar(runawayStatement());
        return answer ? QStringLiteral("answered") : answer.error();
    });
    QVERIFY2(runs(server, before), "the statement does not run");
    const qint64 stopMs = stop(server);
    qInfo("the process ended %lld ms after SIGTERM, its grace being %d ms", stopMs, GraceMs);
    QCOMPARE(server.process().exitStatus(), QProcess::NormalExit);
    QCOMPARE(server.process().exitCode(), 0);
    QVERIFY2(stopMs >= GraceMs && stopMs < GraceMs + 3000, qPrintable(QString::number(stopMs)));
    const QString outcome = running.result();
    QVERIFY2(outcome != QLatin1String("answered"), qPrintable(outcome));
}

QTEST_GUILESS_MAIN(tst_RunawayStatement)
#include "tst_runawaystatement.moc"
