// tarvo-appserver killed with SIGKILL while 50 workstations write log rows through it, and
// started again on the same ports and data: no row a workstation was told was written is lost,
// every SQLite database of the site passes PRAGMA integrity_check, and the workstations sign on
// to the new server by themselves (their data-access layer reconnects on its next call; the test
// never touches their connections).
//
// Each workstation is a process of its own (appserver-crash-workstation) with the real
// "ZQDB.BPL". The moments of the kills come from a seeded generator; the seed is printed, and
// TARVO_CRASH_SEED=<seed> replays a run. TARVO_CRASH_SERVER_KILLS=<n> sets the number of kills
// (default 2) and TARVO_CRASH_CLIENTS=<n> the number of workstations (default 50).
//
// Run as "tst_appservercrash serverKilledWhileClientsWrite:embedded" and
// "…:sqlserver"; the second runs against the T-SQL server of TARVO_TEST_SQLSERVER and skips
// without it.
#include "AppServerFixture.h"

#include "ChannelSettings.h"
#include "SqliteIntegrity.h"

#include <QDeadlineTimer>
#include <QProcess>
#include <QRandomGenerator>
#include <QSqlDatabase>
#include <QSqlQuery>
#include <QTcpSocket>
#include <QTest>

#include <algorithm>

using namespace AppServerTest;

namespace {

const QString Program = QStringLiteral(APPDIR "tarvo-appserver");
const QString Workstation = QStringLiteral(CRASH_WORKSTATION);

// One workstation process and what it said.
struct Client
{
    QString name;
    std::unique_ptr<QProcess> process;
    QByteArray pending; // a line not yet complete
    bool ready = false;
    QString error;
    QSet<qint64> acked;
    qint64 lastRow = 0;
    int failed = 0;
    QHash<QString, int> failures; // reason → how often
    // Acknowledgements since the last restart of the server, and when the first came.
    int ackedSinceRestart = 0;
    qint64 firstAckAfterRestartMs = -1;
};

// Waits for `done`, letting the event loop run; false when `timeoutMs` passed first.
template<typename F> bool waitFor(F done, int timeoutMs)
{
    QDeadlineTimer deadline(timeoutMs);
    while (!done()) {
        if (deadline.hasExpired())
            return false;
        QCoreApplication::processEvents(QEventLoop::AllEvents, 50);
        QThread::msleep(10);
    }
    return true;
}

bool accepts(quint16 port)
{
    QTcpSocket probe;
    probe.connectToHost(QHostAddress::LocalHost, port);
    return probe.waitForConnected(200);
}

qint64 median(QList<qint64> values)
{
    if (values.isEmpty())
        return -1;
    std::sort(values.begin(), values.end());
    return values.at(values.size() / 2);
}

// The expected noise stays out of the test's output: every sign-on in the server's audit log, and
// every refused connection while the server is down in the workstations' logs.
QProcessEnvironment quiet(const QString &rules)
{
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("QT_LOGGING_RULES"), rules);
    return environment;
}

} // namespace

class tst_AppServerCrash : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void serverKilledWhileClientsWrite_data();
    void serverKilledWhileClientsWrite();

private:
    bool startServer(QProcess &server, const QString &configFile, quint16 channelPort);
    void readClient(Client &client);

    quint32 m_seed = 0;
    int m_kills = 2;
    int m_clients = 50;
    QElapsedTimer m_clock;
};

void tst_AppServerCrash::initTestCase()
{
    bool given = false;
    m_seed = qEnvironmentVariable("TARVO_CRASH_SEED").toUInt(&given);
    if (!given)
        m_seed = QRandomGenerator::global()->generate();
    bool set = false;
    if (const int kills = qEnvironmentVariableIntValue("TARVO_CRASH_SERVER_KILLS", &set);
        set && kills > 0)
        m_kills = kills;
    if (const int clients = qEnvironmentVariableIntValue("TARVO_CRASH_CLIENTS", &set);
        set && clients > 0)
        m_clients = clients;
    qInfo("seed %u (replay with TARVO_CRASH_SEED=%u), %d kills, %d workstations",
          m_seed,
          m_seed,
          m_kills,
          m_clients);
    m_clock.start();
}

bool tst_AppServerCrash::startServer(QProcess &server,
                                     const QString &configFile,
                                     quint16 channelPort)
{
    server.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    server.setProcessEnvironment(quiet(QStringLiteral("tarvo.channel.audit.info=false")));
    server.start(Program, {QStringLiteral("run"), QStringLiteral("--config"), configFile});
    if (!server.waitForStarted(10000))
        return false;
    return waitFor([&] { return server.state() != QProcess::Running || accepts(channelPort); },
                   60000)
           && server.state() == QProcess::Running;
}

void tst_AppServerCrash::readClient(Client &client)
{
    client.pending += client.process->readAllStandardOutput();
    qsizetype end;
    while ((end = client.pending.indexOf('\n')) >= 0) {
        const QString line = QString::fromUtf8(client.pending.left(end));
        client.pending.remove(0, end + 1);
        const QString word = line.section(QLatin1Char(' '), 0, 0);
        const qint64 row = line.section(QLatin1Char(' '), 1, 1).toLongLong();
        if (word == QLatin1String("READY")) {
            client.ready = true;
        } else if (word == QLatin1String("ACK")) {
            client.acked.insert(row);
            client.lastRow = row;
            if (client.ackedSinceRestart++ == 0)
                client.firstAckAfterRestartMs = m_clock.elapsed();
        } else if (word == QLatin1String("FAIL")) {
            ++client.failed;
            ++client.failures[line.section(QLatin1Char(' '), 2)];
            client.lastRow = row;
        } else if (word == QLatin1String("ERROR")) {
            client.error = line;
        }
    }
}

void tst_AppServerCrash::serverKilledWhileClientsWrite_data()
{
    QTest::addColumn<bool>("sqlServer");
    QTest::newRow("embedded") << false;
    QTest::newRow("sqlserver") << true;
}

void tst_AppServerCrash::serverKilledWhileClientsWrite()
{
    QFETCH(bool, sqlServer);
    TestServer sql;
    if (sqlServer)
        TARVO_REQUIRE_SQLSERVER(sql);
    ServerSite site(sqlServer ? ServerSite::Engine::SqlServer : ServerSite::Engine::Embedded, &sql);
    QVERIFY2(site.error().isEmpty(), qPrintable(site.error()));
    quint16 channelPort = 0;
    {
        // Ports of this run alone; the site's defaults for the notice and patch ports are fixed.
        QSettings ini(site.configFile(), QSettings::IniFormat);
        channelPort = quint16(ini.value(QStringLiteral("Server/ChannelPort")).toUInt());
        ini.setValue(QStringLiteral("Server/UserPort"), unusedPort());
        ini.setValue(QStringLiteral("Server/PatchPort"), unusedPort());
    }

    // The workstations' folder: the data-access package and a Tarvo.ini in middle-tier mode.
    QTemporaryDir workstation;
    QVERIFY(QFile::link(QStringLiteral(APPDIR "ZQDB.BPL"),
                        workstation.filePath(QStringLiteral("ZQDB.BPL"))));
    {
        // The site's Tarvo.ini: its key encodes the passwords the user query compares.
        const QString siteKey = QSettings(site.configFile(), QSettings::IniFormat)
                                    .value(QStringLiteral("Security/SiteKey"))
                                    .toString();
        TZQConfiguration configuration(workstation.filePath(QStringLiteral("Tarvo.ini")));
        configuration.SetNodeValue(QStringLiteral("Security/SiteKey"), siteKey);
        configuration.SetNodeValue(QStringLiteral("ConnectMode"), QStringLiteral("1002"));
        Database::ChannelSettings channel;
        channel.host = QStringLiteral("127.0.0.1");
        channel.port = QString::number(channelPort);
        channel.organ = Organisation;
        channel.organPass = Pass;
        configuration.SetConStr(channel.toChannelString());
    }
    const QString stopFile = workstation.filePath(QStringLiteral("stop"));

    QProcess server;
    QVERIFY2(startServer(server, site.configFile(), channelPort), "tarvo-appserver did not start");

    std::vector<Client> clients(m_clients);
    for (int i = 0; i < m_clients; ++i) {
        Client &client = clients[i];
        client.name = QStringLiteral("crash%1").arg(i, 2, 10, QLatin1Char('0'));
        client.process = std::make_unique<QProcess>();
        client.process->setProcessChannelMode(QProcess::ForwardedErrorChannel);
        client.process->setProcessEnvironment(
            quiet(QStringLiteral("tarvo.dbaccess.midtier.warning=false")));
        connect(client.process.get(), &QProcess::readyReadStandardOutput, this, [this, &client] {
            readClient(client);
        });
        client.process->start(Workstation,
                              {workstation.path(),
                               QStringLiteral("7"),
                               QStringLiteral("0002"),
                               UserPassword,
                               client.name,
                               stopFile});
    }
    const auto stopClients = qScopeGuard([&] {
        QFile(stopFile).open(QIODevice::WriteOnly);
        for (Client &client : clients) {
            if (!client.process->waitForFinished(30000))
                client.process->kill();
        }
        if (server.state() == QProcess::Running) {
            server.terminate();
            if (!server.waitForFinished(30000))
                server.kill();
        }
    });
    const auto writing = [&](int rows) {
        return std::all_of(clients.begin(), clients.end(), [rows](const Client &client) {
            return !client.error.isEmpty() || client.ackedSinceRestart >= rows;
        });
    };
    const auto firstError = [&] {
        for (const Client &client : clients) {
            if (!client.error.isEmpty())
                return client.name + QLatin1String(": ") + client.error;
        }
        return QString();
    };
    QVERIFY2(waitFor([&] { return writing(3); }, 180000),
             "the workstations did not all start writing");
    QVERIFY2(firstError().isEmpty(), qPrintable(firstError()));

    QRandomGenerator random(m_seed ^ (sqlServer ? 0x5151u : 0u));
    QList<qint64> backMs; // from the restart until a workstation's first acknowledged row
    QList<qint64> downMs;
    for (int kill = 0; kill < m_kills; ++kill) {
        // Some moment while all of them write.
        QTest::qWait(200 + int(random.bounded(1500)));
        server.kill(); // SIGKILL
        QVERIFY(server.waitForFinished(30000));
        QCOMPARE(server.exitStatus(), QProcess::CrashExit);
        const qint64 killedAt = m_clock.elapsed();
        for (Client &client : clients) {
            client.ackedSinceRestart = 0;
            client.firstAckAfterRestartMs = -1;
        }
        // Down for a while: the workstations' writes fail and they keep trying.
        QTest::qWait(300 + int(random.bounded(700)));
        QVERIFY2(startServer(server, site.configFile(), channelPort),
                 "tarvo-appserver did not start again");
        const qint64 restartedAt = m_clock.elapsed();
        downMs << restartedAt - killedAt;
        // Every workstation signs on again by itself and goes on writing.
        const bool back = waitFor([&] { return writing(3); }, 180000);
        int notBack = 0;
        for (const Client &client : clients) {
            notBack += client.ackedSinceRestart < 3 ? 1 : 0;
            if (client.firstAckAfterRestartMs >= 0)
                backMs << client.firstAckAfterRestartMs - restartedAt;
        }
        QVERIFY2(firstError().isEmpty(), qPrintable(firstError()));
        QVERIFY2(back,
                 qPrintable(QStringLiteral("kill %1: %2 workstations did not write again")
                                .arg(kill)
                                .arg(notBack)));
    }

    QVERIFY(QFile(stopFile).open(QIODevice::WriteOnly));
    for (Client &client : clients) {
        QVERIFY2(client.process->waitForFinished(60000), qPrintable(client.name));
        readClient(client);
        QCOMPARE(client.process->exitStatus(), QProcess::NormalExit);
        QVERIFY2(client.process->exitCode() == 0,
                 qPrintable(client.name + QLatin1String(": ") + client.error));
    }
    server.terminate();
    QVERIFY(server.waitForFinished(30000));

    // Every acknowledged row is there, once.
    auto database = site.openAccountSet(7);
    QVERIFY(database);
    Result<DataSet> rows = database->query(
        QStringLiteral("SELECT FComputer, FLog FROM T_SYS_Log WHERE FLog LIKE 'crash %'"));
    QVERIFY2(rows, qPrintable(errorOf(rows)));
    QHash<QString, int> written;
    for (qsizetype i = 0; i < rows->rowCount(); ++i)
        ++written[rows->value(i, 1).toString()];
    qint64 acked = 0;
    qint64 failed = 0;
    qint64 failedButWritten = 0;
    for (const Client &client : clients) {
        failed += client.failed;
        for (qint64 row = 1; row <= client.lastRow; ++row) {
            const QString text = QStringLiteral("crash %1 %2").arg(client.name).arg(row);
            const int copies = written.value(text);
            QVERIFY2(copies <= 1, qPrintable(text + QLatin1String(" was written twice")));
            if (client.acked.contains(row)) {
                ++acked;
                QVERIFY2(
                    copies == 1,
                    qPrintable(QStringLiteral("row “%1” was acknowledged and is lost (seed %2)")
                                   .arg(text)
                                   .arg(m_seed)));
            } else {
                failedButWritten += copies;
            }
        }
    }

    // Why writes failed: the server was gone, or went while they were under way.
    QHash<QString, int> reasons;
    for (const Client &client : clients) {
        for (auto it = client.failures.cbegin(); it != client.failures.cend(); ++it)
            reasons[it.key()] += it.value();
    }
    for (auto it = reasons.cbegin(); it != reasons.cend(); ++it)
        qInfo("%6d × %s", it.value(), qPrintable(it.key()));

    QStringList checked;
    if (!sqlServer) {
        // Every SQLite file of the site: master and each account set's database.
        const QString problem
            = sqliteIntegrityProblem(QDir(site.path() + QStringLiteral("/Data")), checked);
        QVERIFY2(problem.isEmpty(), qPrintable(problem));
        QVERIFY2(checked.contains(QStringLiteral("master.db")),
                 qPrintable(checked.join(QLatin1Char(' '))));
        QVERIFY(checked.size() >= 3); // master and the two account sets
    }

    qInfo(
        "%s: %d kills of tarvo-appserver under %d workstations: %lld rows acknowledged, all there; "
        "%lld not acknowledged (%lld of them written before the kill took the answer); "
        "down %lld–%lld ms; back to writing after the restart in %lld ms (median), %lld ms "
        "(slowest)%s",
        sqlServer ? "sqlserver" : "embedded",
        m_kills,
        m_clients,
        acked,
        failed,
        failedButWritten,
        downMs.isEmpty() ? 0 : *std::min_element(downMs.begin(), downMs.end()),
        downMs.isEmpty() ? 0 : *std::max_element(downMs.begin(), downMs.end()),
        median(backMs),
        backMs.isEmpty() ? -1 : *std::max_element(backMs.begin(), backMs.end()),
        checked.isEmpty() ? ""
                          : qPrintable(QStringLiteral("; integrity_check ok on ")
                                       + checked.join(QLatin1String(", "))));
}

QTEST_GUILESS_MAIN(tst_AppServerCrash)
#include "tst_appservercrash.moc"
