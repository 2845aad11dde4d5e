// Two tarvo-appserver processes over one site (the embedded engine: one data folder, the same
// SQLite files) behind one address: HAProxy in TCP mode, started by the test with the set-up of
// docs/appserver.md. Workstations, each a process of its own with the real "ZQDB.BPL" and
// "ZQCache.BPL", sign in through it, write log rows and listen for bill notices. The server that
// holds their sessions is killed (SIGKILL): each workstation's next call signs on again through
// the other server, its notices keep arriving exactly once, and no row it was told was written
// is lost; the SQLite files pass PRAGMA integrity_check.
//
// Skips when haproxy is not installed (scripts/install-deps.sh installs it).
#include "../appserver/AppServerFixture.h"

#include "AppServerProcess.h"
#include "HaProxy.h"

#include "ChannelSettings.h"
#include "SqliteIntegrity.h"

#include <QDeadlineTimer>
#include <QProcess>
#include <QSqlDatabase>
#include <QSqlQuery>
#include <QTest>

#include <algorithm>

using namespace AppServerTest;

namespace {

const QString Workstation = QStringLiteral(FAILOVER_WORKSTATION);
constexpr int NoticesPerWave = 5;

// One workstation process and what it said.
struct Client
{
    int accountSet = 0;
    QString user;
    QString name;
    std::unique_ptr<QProcess> process;
    QByteArray pending; // a line not yet complete
    bool ready = false;
    QString error;
    QSet<qint64> acked;
    qint64 lastRow = 0;
    bool listening = false;
    QStringList notices; // bill numbers, in the order they arrived
    // Since the kill: calls that failed, rows acknowledged, the first acknowledgement and when
    // the listener was taken again (ms on the test's clock, -1 before).
    int failedSinceKill = 0;
    int ackedSinceKill = 0;
    qint64 firstAckAfterKill = -1;
    qint64 listeningAfterKill = -1;
    QStringList failures;
};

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

} // namespace

class tst_AppServerFailover : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void serverKilledBehindTheBalancer();

private:
    void readClient(Client &client);

    QElapsedTimer m_clock;
    bool m_killed = false;
};

void tst_AppServerFailover::initTestCase()
{
    if (HaProxy::executable().isEmpty())
        QSKIP("haproxy is not installed (scripts/install-deps.sh installs it): no failover test");
    m_clock.start();
}

void tst_AppServerFailover::readClient(Client &client)
{
    client.pending += client.process->readAllStandardOutput();
    qsizetype end;
    while ((end = client.pending.indexOf('\n')) >= 0) {
        const QString line = QString::fromUtf8(client.pending.left(end));
        client.pending.remove(0, end + 1);
        const QString word = line.section(QLatin1Char(' '), 0, 0);
        const QString rest = line.section(QLatin1Char(' '), 1);
        if (word == QLatin1String("READY")) {
            client.ready = true;
        } else if (word == QLatin1String("ACK")) {
            client.acked.insert(rest.toLongLong());
            client.lastRow = rest.toLongLong();
            if (m_killed && client.ackedSinceKill++ == 0)
                client.firstAckAfterKill = m_clock.elapsed();
        } else if (word == QLatin1String("FAIL")) {
            client.lastRow = rest.section(QLatin1Char(' '), 0, 0).toLongLong();
            if (m_killed) {
                ++client.failedSinceKill;
                client.failures << rest.section(QLatin1Char(' '), 1);
            } else {
                client.error = line; // nothing fails before the kill
            }
        } else if (word == QLatin1String("LISTENING")) {
            client.listening = true;
            if (m_killed && client.listeningAfterKill < 0)
                client.listeningAfterKill = m_clock.elapsed();
        } else if (word == QLatin1String("STOPPED")) {
            client.listening = false;
        } else if (word == QLatin1String("NOTICE")) {
            client.notices << rest;
        } else if (word == QLatin1String("ERROR")) {
            client.error = line;
        }
    }
}

void tst_AppServerFailover::serverKilledBehindTheBalancer()
{
    ServerSite site(ServerSite::Engine::Embedded);
    QVERIFY2(site.error().isEmpty(), qPrintable(site.error()));

    // The second server: the same file with ports of its own, beside the first so that its
    // data folder is the same.
    const QString configA = site.configFile();
    const QString configB = QDir(site.path()).filePath(QStringLiteral("tarvo-appserver-b.ini"));
    QVERIFY(QFile::copy(configA, configB));
    QVERIFY(QFile::setPermissions(configB, QFileDevice::ReadOwner | QFileDevice::WriteOwner));
    {
        QSettings ini(configB, QSettings::IniFormat);
        ini.setValue(QStringLiteral("Server/ChannelPort"), unusedPort());
        ini.setValue(QStringLiteral("Server/UserPort"), unusedPort());
        ini.setValue(QStringLiteral("Server/PatchPort"), unusedPort());
    }
    QTemporaryDir work;
    QVERIFY(work.isValid());
    std::unique_ptr<AppServerProcess> servers[2]
        = {std::make_unique<AppServerProcess>(configA, work.filePath(QStringLiteral("a.log"))),
           std::make_unique<AppServerProcess>(configB, work.filePath(QStringLiteral("b.log")))};
    QVERIFY(servers[0]->userPort() != servers[1]->userPort());
    for (auto &server : servers)
        QCOMPARE(server->start(), QString());

    HaProxy balancer(work.path(),
                     {{servers[0]->channelPort(), servers[0]->userPort()},
                      {servers[1]->channelPort(), servers[1]->userPort()}});
    QCOMPARE(balancer.start(), QString());

    // The workstations' folder: the packages and a Tarvo.ini in middle-tier mode that names the
    // balancer's ports.
    QTemporaryDir workstation;
    for (const QString &package : {QStringLiteral("ZQDB.BPL"), QStringLiteral("ZQCache.BPL")})
        QVERIFY(QFile::link(QStringLiteral(APPDIR) + package, workstation.filePath(package)));
    {
        const QString siteKey = QSettings(configA, QSettings::IniFormat)
                                    .value(QStringLiteral("Security/SiteKey"))
                                    .toString();
        TZQConfiguration configuration(workstation.filePath(QStringLiteral("Tarvo.ini")));
        configuration.SetNodeValue(QStringLiteral("Security/SiteKey"), siteKey);
        configuration.SetNodeValue(QStringLiteral("ConnectMode"), QStringLiteral("1002"));
        configuration.SetNodeValue(QStringLiteral("UserPort"),
                                   QString::number(balancer.userPort()));
        Database::ChannelSettings channel;
        channel.host = QStringLiteral("127.0.0.1");
        channel.port = QString::number(balancer.channelPort());
        channel.organ = Organisation;
        channel.organPass = Pass;
        configuration.SetConStr(channel.toChannelString());
    }
    const QString stopFile = workstation.filePath(QStringLiteral("stop"));

    // Four workstations, each its own user in its account set, so each notice has one listener.
    std::vector<Client> clients;
    for (const int key : {7, 9}) {
        for (const QString &user : {QStringLiteral("0002"), QStringLiteral("0003")}) {
            Client client;
            client.accountSet = key;
            client.user = user;
            client.name = QStringLiteral("ws%1-%2").arg(key).arg(user);
            clients.push_back(std::move(client));
        }
    }
    for (Client &client : clients) {
        client.process = std::make_unique<QProcess>();
        client.process->setProcessChannelMode(QProcess::ForwardedErrorChannel);
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        // A refused write while the server is gone is expected; the test reads what they say.
        environment.insert(QStringLiteral("QT_LOGGING_RULES"),
                           QStringLiteral("tarvo.dbaccess.midtier.warning=false\n"
                                          "tarvo.channel.warning=false\n"
                                          "tarvo.cache.warning=false"));
        client.process->setProcessEnvironment(environment);
        connect(client.process.get(), &QProcess::readyReadStandardOutput, this, [this, &client] {
            readClient(client);
        });
        client.process->start(Workstation,
                              {workstation.path(),
                               QString::number(client.accountSet),
                               client.user,
                               UserPassword,
                               client.name,
                               stopFile});
    }
    const auto stopAll = qScopeGuard([&] {
        QFile(stopFile).open(QIODevice::WriteOnly);
        for (Client &client : clients) {
            if (!client.process->waitForFinished(20000))
                client.process->kill();
        }
        if (QTest::currentTestFailed()) {
            qWarning().noquote() << "server A's log:\n" << servers[0]->log().right(3000);
            qWarning().noquote() << "server B's log:\n" << servers[1]->log().right(3000);
            qWarning().noquote() << "haproxy's log:\n" << balancer.log().right(3000);
        }
    });
    const auto firstError = [&] {
        for (const Client &client : clients) {
            if (!client.error.isEmpty())
                return client.name + QLatin1String(": ") + client.error;
        }
        return QString();
    };
    const auto all = [&](auto condition) {
        return std::all_of(clients.begin(), clients.end(), condition) || !firstError().isEmpty();
    };
    QVERIFY2(
        waitFor(
            [&] { return all([](const Client &c) { return c.listening && c.acked.size() >= 3; }); },
            120000),
        "the workstations did not all sign in, write and listen");
    QVERIFY2(firstError().isEmpty(), qPrintable(firstError()));

    // Which server holds the sessions: the balancer hashes the source address, and on loopback
    // every workstation comes from 127.0.0.1, so one server holds them all.
    const QString signedIn = QStringLiteral("user signed in:");
    const int onA = int(servers[0]->log().count(signedIn));
    const int onB = int(servers[1]->log().count(signedIn));
    qInfo("sessions with a user signed in: %d on server A, %d on server B", onA, onB);
    QCOMPARE(onA + onB, int(clients.size()));
    const int victim = onA >= onB ? 0 : 1;
    const int survivor = 1 - victim;
    QCOMPARE(victim == 0 ? onA : onB, int(clients.size()));

    // Bill notices written straight into each account set's table, as anything may write them.
    int wave = 0;
    const auto postWave = [&]() -> QString {
        ++wave;
        for (const int key : {7, 9}) {
            auto database = site.openAccountSet(key);
            if (!database)
                return QStringLiteral("cannot open account set %1").arg(key);
            for (const Client &client : clients) {
                if (client.accountSet != key)
                    continue;
                for (int n = 1; n <= NoticesPerWave; ++n) {
                    const QString billNo
                        = QStringLiteral("%1-w%2-%3").arg(client.name).arg(wave).arg(n);
                    const auto inserted = database->execute(
                        QStringLiteral(
                            "INSERT INTO T_SYS_BillNotice (FTranType, FInterID, FBillNo, "
                            "FUser) VALUES (2001, %1, N'%2', '%3')")
                            .arg(wave * 100 + n)
                            .arg(billNo, client.user));
                    if (!inserted)
                        return inserted.error();
                }
            }
        }
        return {};
    };
    const auto allNotices = [&](int waves) {
        return all([waves](const Client &c) { return c.notices.size() >= waves * NoticesPerWave; });
    };
    QCOMPARE(postWave(), QString());
    QVERIFY2(waitFor([&] { return allNotices(1); }, 60000), "the first notices did not arrive");

    // The kill, while every workstation writes.
    QTest::qWait(300);
    m_killed = true;
    const qint64 killedAt = m_clock.elapsed();
    QVERIFY(servers[victim]->kill());
    // Notices written while the workstations move over.
    QCOMPARE(postWave(), QString());

    const auto movedOver = [&] {
        return all([](const Client &c) {
            return c.ackedSinceKill >= 3 && c.listeningAfterKill >= 0 && c.listening;
        });
    };
    QVERIFY2(waitFor(movedOver, 120000),
             "the workstations did not all come back through the other server");
    QVERIFY2(firstError().isEmpty(), qPrintable(firstError()));
    QVERIFY2(waitFor([&] { return allNotices(2); }, 60000),
             "the notices written during the failover did not all arrive");
    // And after it.
    QCOMPARE(postWave(), QString());
    QVERIFY2(waitFor([&] { return allNotices(3); }, 60000),
             "the notices written after the failover did not all arrive");
    QTest::qWait(1000); // room for a duplicate to show up

    QVERIFY(QFile(stopFile).open(QIODevice::WriteOnly));
    for (Client &client : clients) {
        QVERIFY2(client.process->waitForFinished(30000), qPrintable(client.name));
        readClient(client);
        QCOMPARE(client.process->exitStatus(), QProcess::NormalExit);
        QVERIFY2(client.process->exitCode() == 0,
                 qPrintable(client.name + QLatin1String(": ") + client.error));
    }

    // The survivor took every workstation over.
    QCOMPARE(int(servers[survivor]->log().count(signedIn)), int(clients.size()));
    QVERIFY(servers[survivor]->isRunning());

    // Each workstation: at most the call under way at the kill failed; the next one went
    // through the other server. Its notices arrived exactly once each.
    QList<qint64> backMs;
    QList<qint64> listeningMs;
    for (const Client &client : clients) {
        QVERIFY2(client.failedSinceKill <= 1,
                 qPrintable(QStringLiteral("%1: %2 calls failed after the kill: %3")
                                .arg(client.name)
                                .arg(client.failedSinceKill)
                                .arg(client.failures.join(QLatin1String(" | ")))));
        backMs << client.firstAckAfterKill - killedAt;
        listeningMs << client.listeningAfterKill - killedAt;
        QStringList expected;
        for (int w = 1; w <= wave; ++w) {
            for (int n = 1; n <= NoticesPerWave; ++n)
                expected << QStringLiteral("%1-w%2-%3").arg(client.name).arg(w).arg(n);
        }
        QStringList received = client.notices;
        received.sort();
        expected.sort();
        QCOMPARE(received, expected);
    }
    servers[survivor]->stop();
    balancer.stop();

    // Every acknowledged row is there, once; a row whose call failed at most once.
    qint64 acked = 0;
    for (const int key : {7, 9}) {
        auto database = site.openAccountSet(key);
        QVERIFY(database);
        Result<DataSet> rows = database->query(
            QStringLiteral("SELECT FLog FROM T_SYS_Log WHERE FLog LIKE 'failover %'"));
        QVERIFY2(rows, qPrintable(errorOf(rows)));
        QHash<QString, int> written;
        for (qsizetype i = 0; i < rows->rowCount(); ++i)
            ++written[rows->value(i, 0).toString()];
        for (const Client &client : clients) {
            if (client.accountSet != key)
                continue;
            for (qint64 row = 1; row <= client.lastRow; ++row) {
                const QString text = QStringLiteral("failover %1 %2").arg(client.name).arg(row);
                QVERIFY2(written.value(text) <= 1,
                         qPrintable(text + QLatin1String(" written twice")));
                if (client.acked.contains(row)) {
                    ++acked;
                    QVERIFY2(written.value(text) == 1,
                             qPrintable(text + QLatin1String(" was acknowledged and is lost")));
                }
            }
        }
        // No notice left pending, none delivered twice (each is one row).
        const Result<QVariant> pending = database->scalar(
            QStringLiteral("SELECT COUNT(*) FROM T_SYS_BillNotice WHERE FDelivered IS NULL"));
        QVERIFY(pending);
        QCOMPARE(pending->toInt(), 0);
    }

    // Two processes over the same SQLite files, one of them killed mid-write: still whole.
    QStringList checked;
    const QString problem
        = sqliteIntegrityProblem(QDir(site.path() + QStringLiteral("/Data")), checked);
    QVERIFY2(problem.isEmpty(), qPrintable(problem));
    QVERIFY(checked.size() >= 3);

    QSet<QString> reasons;
    for (const Client &client : clients)
        reasons.unite(QSet<QString>(client.failures.begin(), client.failures.end()));
    for (const QString &reason : std::as_const(reasons))
        qInfo().noquote() << "a call under way at the kill failed:" << reason;
    std::sort(backMs.begin(), backMs.end());
    std::sort(listeningMs.begin(), listeningMs.end());
    int failedCalls = 0;
    for (const Client &client : clients)
        failedCalls += client.failedSinceKill;
    qInfo("server %c killed under %d workstations: %lld rows acknowledged, all there; %d calls "
          "under way at the kill failed; writing again through server %c after %lld–%lld ms; "
          "listening again after %lld–%lld ms; %d notices each arrived once; integrity_check ok "
          "on %s",
          victim == 0 ? 'A' : 'B',
          int(clients.size()),
          acked,
          failedCalls,
          survivor == 0 ? 'A' : 'B',
          backMs.first(),
          backMs.last(),
          listeningMs.first(),
          listeningMs.last(),
          wave * NoticesPerWave * int(clients.size()),
          qPrintable(checked.join(QLatin1String(", "))));
}

QTEST_GUILESS_MAIN(tst_AppServerFailover)
#include "tst_appserverfailover.moc"
