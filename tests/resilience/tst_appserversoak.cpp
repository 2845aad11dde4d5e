// 200 clients against the real tarvo-appserver for a bounded time (several processes of
// appserver-soak-clients, 50 clients each): signing on, querying, paging, writing, posting and
// receiving notices, and going away abruptly at random points; twice a whole client process is
// killed. Meanwhile a well-behaved workstation asks the server something every 100 ms, and its
// round trips stay within a stated bound. Afterwards the server's descriptors, threads and
// resident memory come back to where they stood before the soak.
//
// TARVO_SOAK_SECONDS sets the soak's length (default 60; an hour: 3600), TARVO_SOAK_SEED replays
// the clients' choices.
#include "../appserver/AppServerFixture.h"

#include "AppServerProcess.h"

#include "ChannelClient.h"

#include <QDeadlineTimer>
#include <QProcess>
#include <QRandomGenerator>
#include <QTest>

#include <algorithm>

using namespace AppServerTest;
using Tarvo::Channel::ChannelClient;

namespace {

const QString SoakClients = QStringLiteral(SOAK_CLIENTS);
constexpr int Processes = 4;
constexpr int ClientsPerProcess = 50;
// The well-behaved workstation's round trip, on a 2-core machine shared with builds, with 200
// clients and their sessions' threads beside it: a simple statement that answers in a few
// milliseconds on an idle server waits for the processor here (median some 100 ms, the slowest
// about 3 s seen), so the bound is generous.
constexpr qint64 RoundTripBoundMs = 5000;
// After the soak, what the server holds may stand this far above where it stood before:
// descriptors — a connection or two still closing; threads — session threads still winding
// down; memory — what the allocator keeps in its arenas (up to 16 on two cores) after 200
// session threads used them. A leak grows with the soak's length: run it for an hour
// (TARVO_SOAK_SECONDS=3600) to tell the two apart.
constexpr int DescriptorSlack = 4;
constexpr int MaxSessions = 500; // [Connections] MaxSessionsPerOrganisation, set below
constexpr int ThreadSlack = 4;
constexpr qint64 MemorySlackKiB = 128 * 1024;

struct ClientProcess
{
    std::unique_ptr<QProcess> process;
    QString output;
};

struct Usage
{
    // Descriptors other than those of the account sets' database files...
    int descriptors = 0;
    // ...which SQLite keeps: a connection closed while another connection of the process holds
    // a lock on the same file (in WAL mode every open connection holds one) cannot close its
    // descriptor without dropping the other's locks, so SQLite keeps it for the next
    // connection to that file. They stay at the most connections there were at once to each
    // file, and go only when every connection to it closes.
    int databaseDescriptors = 0;
    int threads = 0;
    qint64 rssKiB = 0;
};

template<typename F> bool waitFor(F done, int timeoutMs)
{
    QDeadlineTimer deadline(timeoutMs);
    while (!done()) {
        if (deadline.hasExpired())
            return false;
        QCoreApplication::processEvents(QEventLoop::AllEvents, 50);
        QThread::msleep(20);
    }
    return true;
}

qint64 percentile(QList<qint64> values, int percent)
{
    if (values.isEmpty())
        return -1;
    std::sort(values.begin(), values.end());
    return values.at(qMin(values.size() - 1, values.size() * percent / 100));
}

} // namespace

class tst_AppServerSoak : public QObject
{
    Q_OBJECT

private slots:
    void twoHundredClientsMisbehaving();

private:
    Usage usage(const AppServerProcess &server) const
    {
        const QStringList targets = server.descriptorTargets();
        const int databases
            = int(std::count_if(targets.begin(), targets.end(), [](const QString &target) {
                  return target.endsWith(QLatin1String(".db"));
              }));
        return {int(targets.size()) - databases, databases, server.threads(), server.residentKiB()};
    }
    // What the server holds once nothing has changed for two seconds.
    Usage settled(const AppServerProcess &server) const
    {
        Usage last = usage(server);
        int still = 0;
        for (int i = 0; i < 30 && still < 2; ++i) {
            QTest::qWait(1000);
            const Usage now = usage(server);
            still = now.descriptors == last.descriptors && now.threads == last.threads ? still + 1
                                                                                       : 0;
            last = now;
        }
        return last;
    }
    // What the server holds once it is back within the bounds of `before`, or after a minute.
    Usage returned(const AppServerProcess &server, const Usage &before, qint64 *tookMs) const
    {
        QElapsedTimer waited;
        waited.start();
        Usage now = usage(server);
        while (waited.elapsed() < 60000
               && (now.descriptors > before.descriptors + DescriptorSlack
                   || now.threads > before.threads + ThreadSlack)) {
            QTest::qWait(500);
            now = usage(server);
        }
        *tookMs = waited.elapsed();
        return now;
    }
};

void tst_AppServerSoak::twoHundredClientsMisbehaving()
{
    bool given = false;
    const int seconds = qEnvironmentVariableIntValue("TARVO_SOAK_SECONDS", &given);
    const int soakSeconds = given && seconds > 0 ? seconds : 60;
    quint32 seed = qEnvironmentVariable("TARVO_SOAK_SEED").toUInt(&given);
    if (!given)
        seed = QRandomGenerator::global()->generate();
    qInfo("%d clients for %d s, seed %u (replay with TARVO_SOAK_SEED=%u)",
          Processes * ClientsPerProcess,
          soakSeconds,
          seed,
          seed);
    QRandomGenerator random(seed);

    ServerSite site(ServerSite::Engine::Embedded);
    QVERIFY2(site.error().isEmpty(), qPrintable(site.error()));
    {
        // 200 workstations of a site come from many addresses; here they all come from one.
        QSettings ini(site.configFile(), QSettings::IniFormat);
        ini.setValue(QStringLiteral("Connections/MaxPendingPerAddress"), 400);
        ini.setValue(QStringLiteral("Connections/MaxPending"), 400);
        ini.setValue(QStringLiteral("Connections/MaxSessionsPerOrganisation"), MaxSessions);
    }
    QTemporaryDir work;
    AppServerProcess server(site.configFile(), work.filePath(QStringLiteral("server.log")));
    // One line per sign-on and sign-off of 200 clients is noise here; protocol faults stay.
    QCOMPARE(server.start(QStringLiteral("tarvo.channel.audit.info=false\n"
                                         "tarvo.channel.audit.warning=false")),
             QString());
    const auto showLog = qScopeGuard([&] {
        if (QTest::currentTestFailed())
            qWarning().noquote() << "the server's log:\n" << server.log().right(4000);
    });
    const QString password = StringCodec(site.engineSettings().siteKey).encode(UserPassword);

    // The well-behaved workstation, signed in before the others come.
    ChannelClient steady;
    Channel::ClientSettings settings;
    settings.host = QStringLiteral("127.0.0.1");
    settings.port = server.channelPort();
    settings.organisation = Organisation;
    settings.pass = Pass;
    steady.setSettings(settings);
    QVERIFY2(steady.connectToServer(), qPrintable(steady.lastError()));
    QVERIFY(steady.selectAccountSet(7));
    const auto signedIn = steady.query(Sql::userQuery(QStringLiteral("0002"), password));
    QVERIFY(signedIn && signedIn->rows.size() == 1);

    const auto startClients = [&](int clients, double forSeconds) {
        ClientProcess client;
        client.process = std::make_unique<QProcess>();
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.insert(QStringLiteral("TARVO_SOAK_PASS"), Pass);
        environment.insert(QStringLiteral("TARVO_SOAK_PASSWORD"), password);
        // Their own drops are what they are for.
        environment.insert(QStringLiteral("QT_LOGGING_RULES"), QStringLiteral("tarvo.*=false"));
        client.process->setProcessEnvironment(environment);
        client.process->setProcessChannelMode(QProcess::ForwardedErrorChannel);
        client.process->start(SoakClients,
                              {QStringLiteral("127.0.0.1"),
                               QString::number(server.channelPort()),
                               QString::number(server.userPort()),
                               Organisation,
                               QString::number(clients),
                               QString::number(forSeconds),
                               QString::number(random.generate())});
        return client;
    };
    const auto finish = [](ClientProcess &client, int timeoutMs) {
        if (!client.process->waitForFinished(timeoutMs))
            return false;
        client.output += QString::fromUtf8(client.process->readAllStandardOutput());
        return true;
    };

    // A short warm-up, so that what the server makes once (the notice store's connections, the
    // catalogue's) is there before the starting level is taken.
    {
        ClientProcess warmUp = startClients(10, 4);
        QVERIFY(finish(warmUp, 60000));
        QVERIFY2(warmUp.output.contains(QLatin1String("DONE")), qPrintable(warmUp.output));
    }
    const Usage before = settled(server);
    qInfo("before: %d descriptors (and %d of database files), %d threads, RSS %lld KiB",
          before.descriptors,
          before.databaseDescriptors,
          before.threads,
          before.rssKiB);

    std::vector<ClientProcess> clients;
    for (int i = 0; i < Processes; ++i)
        clients.push_back(startClients(ClientsPerProcess, soakSeconds));
    const auto stopClients = qScopeGuard([&] {
        for (ClientProcess &client : clients) {
            if (client.process->state() != QProcess::NotRunning) {
                client.process->kill();
                client.process->waitForFinished(5000);
            }
        }
    });

    // Meanwhile: the steady workstation's round trips, the server's peak usage, and twice a
    // client process killed outright (its 50 connections gone at once) and replaced.
    QElapsedTimer soak;
    soak.start();
    QList<qint64> roundTrips;
    QStringList steadyFailures;
    Usage peak = before;
    int killed = 0;
    while (soak.elapsed() < qint64(soakSeconds) * 1000) {
        QElapsedTimer trip;
        trip.start();
        const auto value = steady.scalar(QStringLiteral("SELECT COUNT(*) FROM T_SYS_User"));
        roundTrips << trip.elapsed();
        if (!value)
            steadyFailures << value.error();
        const Usage now = usage(server);
        peak = {qMax(peak.descriptors, now.descriptors),
                qMax(peak.databaseDescriptors, now.databaseDescriptors),
                qMax(peak.threads, now.threads),
                qMax(peak.rssKiB, now.rssKiB)};
        if (killed < 2 && soak.elapsed() > qint64(soakSeconds) * 1000 * (killed + 1) / 3) {
            ClientProcess &victim = clients[killed];
            victim.process->kill();
            victim.process->waitForFinished(5000);
            ++killed;
            const double left = soakSeconds - soak.elapsed() / 1000.0;
            clients.push_back(startClients(ClientsPerProcess, qMax(1.0, left)));
        }
        QTest::qWait(100);
    }
    for (ClientProcess &client : clients) {
        if (client.process->exitStatus() == QProcess::CrashExit
            && client.process->state() == QProcess::NotRunning)
            continue; // one of the two killed
        QVERIFY2(finish(client, 120000), "a client process did not finish");
    }

    // What the clients did.
    qint64 totals[6] = {};
    const char *names[6] = {"sessions", "abrupt", "bare", "requests", "notices", "unexpected"};
    QStringList unexpected;
    for (const ClientProcess &client : clients) {
        for (const QString &line : client.output.split(QLatin1Char('\n'))) {
            if (line.startsWith(QLatin1String("UNEXPECTED ")))
                unexpected << line.mid(11);
            if (!line.startsWith(QLatin1String("DONE ")))
                continue;
            for (const QString &pair : line.mid(5).split(QLatin1Char(' '))) {
                for (int k = 0; k < 6; ++k) {
                    if (pair.section(QLatin1Char('='), 0, 0) == QLatin1String(names[k]))
                        totals[k] += pair.section(QLatin1Char('='), 1).toLongLong();
                }
            }
        }
    }
    qInfo("clients: %lld sessions (%lld ended abruptly), %lld bare peers gone mid-sign-on or "
          "mid-frame, %lld requests, %lld notices received, %lld unexpected failures",
          totals[0],
          totals[1],
          totals[2],
          totals[3],
          totals[4],
          totals[5]);
    for (const QString &reason : std::as_const(unexpected))
        qInfo().noquote() << "  unexpected:" << reason;

    qint64 returnedMs = 0;
    const Usage after = returned(server, before, &returnedMs);
    qInfo("server (descriptors, of database files, threads, RSS): before %d, %d, %d, %lld KiB; "
          "peak %d, %d, %d, %lld KiB; %lld ms after the clients were gone %d, %d, %d, %lld KiB",
          before.descriptors,
          before.databaseDescriptors,
          before.threads,
          before.rssKiB,
          peak.descriptors,
          peak.databaseDescriptors,
          peak.threads,
          peak.rssKiB,
          returnedMs,
          after.descriptors,
          after.databaseDescriptors,
          after.threads,
          after.rssKiB);
    qInfo("steady workstation: %lld round trips, median %lld ms, 95th percentile %lld ms, "
          "99th %lld ms, slowest %lld ms (bound %lld ms)",
          qint64(roundTrips.size()),
          percentile(roundTrips, 50),
          percentile(roundTrips, 95),
          percentile(roundTrips, 99),
          percentile(roundTrips, 100),
          RoundTripBoundMs);

    QVERIFY2(steadyFailures.isEmpty(), qPrintable(steadyFailures.join(QLatin1String(" | "))));
    QVERIFY2(steady.isConnected(), "the steady workstation lost its session");
    QVERIFY2(
        percentile(roundTrips, 100) <= RoundTripBoundMs,
        qPrintable(QStringLiteral("slowest round trip %1 ms").arg(percentile(roundTrips, 100))));
    // The soak did happen.
    QVERIFY(totals[0] >= Processes * ClientsPerProcess);
    QVERIFY(totals[1] > 0 && totals[2] > 0 && totals[4] > 0);

    QVERIFY2(after.descriptors <= before.descriptors + DescriptorSlack,
             qPrintable(QStringLiteral("%1 descriptors after, %2 before")
                            .arg(after.descriptors)
                            .arg(before.descriptors)));
    // Kept for reuse, not piling up: one for each connection there was at once to a file,
    // which the server's limit on sessions of one organisation (500: a session holds one
    // connection to its account set) bounds, where one kept per session would pass it (many
    // hundreds of sessions come and go in a minute).
    QVERIFY2(after.databaseDescriptors <= before.databaseDescriptors + MaxSessions + 4,
             qPrintable(QStringLiteral("%1 descriptors of database files after, %2 before")
                            .arg(after.databaseDescriptors)
                            .arg(before.databaseDescriptors)));
    QVERIFY2(
        after.threads <= before.threads + ThreadSlack,
        qPrintable(
            QStringLiteral("%1 threads after, %2 before").arg(after.threads).arg(before.threads)));
    QVERIFY2(after.rssKiB <= before.rssKiB + MemorySlackKiB,
             qPrintable(QStringLiteral("RSS %1 KiB after, %2 KiB before")
                            .arg(after.rssKiB)
                            .arg(before.rssKiB)));
    // And it still serves.
    QVERIFY(steady.scalar(QStringLiteral("SELECT COUNT(*) FROM T_SYS_User")));
}

QTEST_GUILESS_MAIN(tst_AppServerSoak)
#include "tst_appserversoak.moc"
