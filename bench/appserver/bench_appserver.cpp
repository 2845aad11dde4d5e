// The application server's cost, next to what it stands on. tarvo-appserver runs as a process of
// its own, as at a site (its log goes to a file beside its configuration); this process is the
// workstations. In one run:
//   round trip  a one-row query (the login's user query) through tarvo-appserver's channel,
//               next to a plain loopback TCP echo and the same query in-process on the engine;
//               goal: at most 2 x (echo + the query's own time); and a ping through the channel
//               next to the echo. Measured on a quiet machine, then again while 8 busy processes
//               (this program started with --busy) compete for the cores
//   throughput  the user query with 1, 8 and 32 clients at once, next to PostgreSQL's
//               pgbench -S on the same machine (bench/appserver/pgbench.sh starts a throw-away
//               cluster); goal: with 8 and 32 clients at least pgbench's. The clients sign on
//               one after the other before the timed run, as workstations arriving over a
//               morning would, not all at once
// Each run also prints the CPU time the server and this process spent per query.
// Usage: bench_appserver [seconds per throughput run, default 5] [--no-pgbench] [--no-throughput]
//        [--no-round-trip] [--clients=N] (only N clients)
//        [--server-log=FILE] (keeps the server's log; by default it goes with the site)
//        [--server=PROGRAM] (another build's tarvo-appserver, to compare)
#include "AccountSetAdmin.h"
#include "BenchFigure.h"
#include "ChannelClient.h"
#include "DataSet.h"
#include "DatabaseConnection.h"
#include "EmbeddedConnection.h"
#include "ScramVerifier.h"
#include "ServerConfig.h"
#include "ShellStatements.h"
#include "StringCodec.h"
#include "ZQConfiguration.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QLoggingCategory>
#include <QMutex>
#include <QProcess>
#include <QRandomGenerator>
#include <QScopeGuard>
#include <QSemaphore>
#include <QSettings>
#include <QSqlDatabase>
#include <QSqlQuery>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTemporaryDir>
#include <QThread>

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <cstring>
#include <optional>

#include <unistd.h>
#include <vector>

using Tarvo::StringCodec;

using namespace Tarvo;

namespace {

constexpr int Users = 100000;
constexpr int Repeats = 3000;
constexpr int LoadProcesses = 8;
constexpr int SignOns = 20;
const QString Organisation = QStringLiteral("Bench");
const QString Pass = QStringLiteral("bench-pass");

double median(std::vector<double> values)
{
    std::sort(values.begin(), values.end());
    return values[values.size() / 2];
}

QString userNumber(int i)
{
    return QStringLiteral("U%1").arg(10 + i, 6, 10, QLatin1Char('0'));
}

// The site: configuration, the account set "Bench" with 100,000 users, embedded.
struct Site
{
    QTemporaryDir dir;
    QString config;
    QString encodedPassword;
    QString dataFolder;
    quint16 channelPort = 0;
    quint16 userPort = 0;
    quint16 patchPort = 0;

    QString make()
    {
        {
            // Three ports free now, each different; free again once the probes are gone.
            QTcpServer probes[3];
            for (QTcpServer &probe : probes)
                probe.listen(QHostAddress::LocalHost);
            channelPort = probes[0].serverPort();
            userPort = probes[1].serverPort();
            patchPort = probes[2].serverPort();
        }
        config = dir.filePath(QStringLiteral("tarvo-appserver.ini"));
        dataFolder = dir.filePath(QStringLiteral("Data"));
        QDir().mkpath(dataFolder);
        const QByteArray siteKey = StringCodec::generateSiteKey();
        {
            QSettings ini(config, QSettings::IniFormat);
            ini.setValue(QStringLiteral("Server/ListenAddress"), QStringLiteral("127.0.0.1"));
            ini.setValue(QStringLiteral("Server/ChannelPort"), channelPort);
            ini.setValue(QStringLiteral("Server/UserPort"), userPort);
            ini.setValue(QStringLiteral("Server/PatchPort"), patchPort);
            ini.setValue(QStringLiteral("Engine/DataFolder"), dataFolder);
            ini.setValue(QStringLiteral("Security/SiteKey"), QString::fromLatin1(siteKey));
            ini.setValue(QStringLiteral("Engine/Type"), QStringLiteral("embedded"));
            // 32 clients sign on at once from one address.
            ini.setValue(QStringLiteral("Connections/MaxPendingPerAddress"), 256);
        }
        if (auto set = AppServer::ServerConfig::setOrganisation(config,
                                                                Organisation,
                                                                Channel::ScramVerifier::make(Pass),
                                                                QStringList{QStringLiteral("B01")});
            !set)
            return set.error();
        TZQConfiguration configuration(config);
        Database::ConnectionSettings server = Database::ConnectionSettings::defaults();
        Database::AccountSetAdmin admin(configuration, server);
        Database::NewAccountSet set;
        set.name = QStringLiteral("Bench");
        set.number = QStringLiteral("B01");
        set.database = QStringLiteral("bench");
        set.server = server;
        set.adminPassword = QStringLiteral("admin");
        if (auto created = admin.createAccountSet(set); !created)
            return created.error();
        encodedPassword = StringCodec(siteKey).encode(QStringLiteral("pw"));
        {
            QSqlDatabase db
                = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), QStringLiteral("fill"));
            db.setDatabaseName(QDir(dataFolder).filePath(QStringLiteral("bench.db")));
            db.open();
            db.transaction();
            QSqlQuery users(db);
            users.prepare(
                QStringLiteral("INSERT INTO T_SYS_User VALUES (?, ?, ?, 0, 0, 0, 2, 0, ?)"));
            for (int i = 0; i < Users; ++i) {
                users.addBindValue(10 + i);
                users.addBindValue(userNumber(i));
                users.addBindValue(QStringLiteral("用户%1").arg(i));
                users.addBindValue(encodedPassword);
                users.exec();
            }
            db.commit();
        }
        QSqlDatabase::removeDatabase(QStringLiteral("fill"));
        return {};
    }

    QString userQuery(int i) const { return Sql::userQuery(userNumber(i), encodedPassword); }
};

// A loopback echo on a thread of its own: each frame of 4-byte length plus payload comes back.
class Echo
{
public:
    Echo()
    {
        QSemaphore ready;
        m_thread.reset(QThread::create([this, &ready] {
            QTcpServer listener;
            listener.listen(QHostAddress::LocalHost);
            m_port = listener.serverPort();
            ready.release();
            if (!listener.waitForNewConnection(30000))
                return;
            std::unique_ptr<QTcpSocket> socket(listener.nextPendingConnection());
            socket->setSocketOption(QAbstractSocket::LowDelayOption, 1);
            while (socket->state() == QAbstractSocket::ConnectedState) {
                if (!socket->waitForReadyRead(30000))
                    break;
                socket->write(socket->readAll());
                socket->flush();
            }
        }));
        m_thread->start();
        ready.acquire();
    }
    ~Echo() { m_thread->wait(); }
    quint16 port() const { return m_port; }

private:
    std::unique_ptr<QThread> m_thread;
    quint16 m_port = 0;
};

Channel::ClientSettings clientSettings(quint16 port)
{
    Channel::ClientSettings settings;
    settings.host = QStringLiteral("127.0.0.1");
    settings.port = port;
    settings.organisation = Organisation;
    settings.pass = Pass;
    return settings;
}

bool accepts(quint16 port)
{
    QTcpSocket probe;
    probe.connectToHost(QHostAddress::LocalHost, port);
    return probe.waitForConnected(200);
}

// CPU time and context switches of a process, all its threads together, from /proc.
struct ProcessCounters
{
    double cpuMs = 0;
    qint64 switches = 0; // voluntary and involuntary, of the threads alive when read

    static ProcessCounters of(qint64 pid)
    {
        ProcessCounters counters;
        QFile stat(QStringLiteral("/proc/%1/stat").arg(pid));
        if (stat.open(QIODevice::ReadOnly)) {
            // After the command's name in parentheses: state is field 3, utime 14, stime 15.
            const QByteArray line = stat.readAll();
            const QList<QByteArray> fields = line.mid(line.lastIndexOf(')') + 2).split(' ');
            if (fields.size() > 12)
                counters.cpuMs = (fields[11].toDouble() + fields[12].toDouble()) * 1000.0
                                 / double(sysconf(_SC_CLK_TCK));
        }
        const QDir tasks(QStringLiteral("/proc/%1/task").arg(pid));
        for (const QString &task : tasks.entryList(QDir::Dirs | QDir::NoDotAndDotDot)) {
            QFile status(tasks.filePath(task + QStringLiteral("/status")));
            if (!status.open(QIODevice::ReadOnly))
                continue;
            for (const QByteArray &line : status.readAll().split('\n')) {
                if (line.startsWith("voluntary_ctxt_switches:")
                    || line.startsWith("nonvoluntary_ctxt_switches:"))
                    counters.switches += line.mid(line.indexOf(':') + 1).trimmed().toLongLong();
            }
        }
        return counters;
    }
};

struct ThroughputRun
{
    double queriesPerSecond = 0;
    double serverCpuUs = 0;    // per query
    double clientCpuUs = 0;    // per query, this process (the workstations)
    double serverSwitches = 0; // per query
};

ThroughputRun throughput(
    quint16 port, const Site &site, qint64 serverPid, int clients, int seconds, QString *error)
{
    std::atomic<qint64> done{0};
    std::atomic<bool> stop{false};
    QSemaphore ready;
    QSemaphore go;
    QStringList errors;
    QMutex mutex;
    // One sign-on at a time, as workstations arrive: each pays its own PBKDF2 and the server
    // its own verification, but they do not all fall on the two cores at once.
    QMutex signOn;
    std::vector<std::unique_ptr<QThread>> threads;
    for (int c = 0; c < clients; ++c) {
        threads.emplace_back(QThread::create([&, c] {
            Channel::ChannelClient client;
            client.setSettings(clientSettings(port));
            bool ok = false;
            {
                const QMutexLocker lock(&signOn);
                ok = client.connectToServer() && client.selectAccountSet(1);
            }
            ready.release();
            go.acquire();
            if (!ok) {
                QMutexLocker lock(&mutex);
                errors << client.lastError();
                return;
            }
            QRandomGenerator random(quint32(c + 1));
            qint64 mine = 0;
            while (!stop.load(std::memory_order_relaxed)) {
                const auto rows = client.query(site.userQuery(int(random.bounded(Users))));
                if (!rows || rows->rows.size() != 1) {
                    QMutexLocker lock(&mutex);
                    errors << (rows ? QStringLiteral("not one row") : rows.error());
                    break;
                }
                ++mine;
            }
            done += mine;
        }));
        threads.back()->start();
    }
    ready.acquire(clients);
    const ProcessCounters serverBefore = ProcessCounters::of(serverPid);
    const ProcessCounters selfBefore = ProcessCounters::of(QCoreApplication::applicationPid());
    QElapsedTimer timer;
    timer.start();
    go.release(clients);
    QThread::sleep(seconds);
    stop = true;
    const ProcessCounters serverAfter = ProcessCounters::of(serverPid);
    for (auto &thread : threads)
        thread->wait();
    const double elapsed = timer.elapsed() / 1000.0;
    const ProcessCounters selfAfter = ProcessCounters::of(QCoreApplication::applicationPid());
    if (!errors.isEmpty())
        *error = errors.first();
    ThroughputRun run;
    const double queries = double(qMax<qint64>(1, done.load()));
    run.queriesPerSecond = double(done.load()) / elapsed;
    run.serverCpuUs = (serverAfter.cpuMs - serverBefore.cpuMs) * 1000.0 / queries;
    run.clientCpuUs = (selfAfter.cpuMs - selfBefore.cpuMs) * 1000.0 / queries;
    run.serverSwitches = double(serverAfter.switches - serverBefore.switches) / queries;
    return run;
}

// Medians of one round-trip measurement, in microseconds.
struct RoundTripFigures
{
    double echo = 0;
    double query = 0;
    double repeated = 0; // one text again and again: what the engine's caches save
    double server = 0;
    double ping = 0;
};

std::optional<RoundTripFigures> roundTrips(const Site &site, quint16 port)
{
    RoundTripFigures figures;
    std::vector<double> echoUs;
    {
        Echo echo;
        QTcpSocket socket;
        socket.setSocketOption(QAbstractSocket::LowDelayOption, 1);
        socket.connectToHost(QHostAddress::LocalHost, echo.port());
        socket.waitForConnected(5000);
        const QByteArray message(200, 'x'); // about the size of the user query's request
        for (int i = 0; i < Repeats; ++i) {
            QElapsedTimer timer;
            timer.start();
            socket.write(message);
            qint64 got = 0;
            while (got < message.size() && socket.waitForReadyRead(5000))
                got += socket.readAll().size();
            echoUs.push_back(timer.nsecsElapsed() / 1000.0);
        }
        socket.disconnectFromHost();
    }
    std::vector<double> inProcessUs;
    std::vector<double> repeatedUs;
    {
        Database::EmbeddedConnection connection(site.dataFolder);
        Database::ConnectionSettings login = Database::ConnectionSettings::defaults();
        login.database = QStringLiteral("bench");
        if (auto opened = connection.open(login); !opened) {
            std::fprintf(stderr, "bench_appserver: %s\n", qPrintable(opened.error()));
            return std::nullopt;
        }
        QRandomGenerator random(7);
        for (int i = 0; i < Repeats; ++i) {
            const QString sql = site.userQuery(int(random.bounded(Users)));
            QElapsedTimer timer;
            timer.start();
            const auto rows = connection.query(sql);
            inProcessUs.push_back(timer.nsecsElapsed() / 1000.0);
            if (!rows || rows->rowCount() != 1) {
                std::fprintf(stderr,
                             "bench_appserver: the user query in-process did not return one row\n");
                return std::nullopt;
            }
        }
        const QString same = site.userQuery(0);
        for (int i = 0; i < Repeats; ++i) {
            QElapsedTimer timer;
            timer.start();
            const auto rows = connection.query(same);
            repeatedUs.push_back(timer.nsecsElapsed() / 1000.0);
            if (!rows || rows->rowCount() != 1) {
                std::fprintf(stderr,
                             "bench_appserver: the repeated user query did not return one row\n");
                return std::nullopt;
            }
        }
    }
    std::vector<double> serverUs;
    std::vector<double> pingUs;
    {
        Channel::ChannelClient client;
        client.setSettings(clientSettings(port));
        if (!client.connectToServer() || !client.selectAccountSet(1)) {
            std::fprintf(stderr, "bench_appserver: %s\n", qPrintable(client.lastError()));
            return std::nullopt;
        }
        QRandomGenerator random(7);
        for (int i = 0; i < Repeats; ++i) {
            const QString sql = site.userQuery(int(random.bounded(Users)));
            QElapsedTimer timer;
            timer.start();
            const auto rows = client.query(sql);
            serverUs.push_back(timer.nsecsElapsed() / 1000.0);
            if (!rows || rows->rows.size() != 1) {
                std::fprintf(stderr, "bench_appserver: the user query did not return one row\n");
                return std::nullopt;
            }
        }
        for (int i = 0; i < Repeats; ++i) {
            QElapsedTimer timer;
            timer.start();
            if (!client.ping()) {
                std::fprintf(stderr, "bench_appserver: %s\n", qPrintable(client.lastError()));
                return std::nullopt;
            }
            pingUs.push_back(timer.nsecsElapsed() / 1000.0);
        }
    }
    figures.echo = median(echoUs);
    figures.query = median(inProcessUs);
    figures.repeated = median(repeatedUs);
    figures.server = median(serverUs);
    figures.ping = median(pingUs);
    return figures;
}

void printRoundTrips(const QString &condition, const RoundTripFigures &figures)
{
    const double ratio = figures.server / (figures.echo + figures.query);
    std::printf("Round trip of a one-row query (the user query, %d users), median of %d, %s:\n",
                Users,
                Repeats,
                qPrintable(condition));
    std::printf("  loopback TCP echo                 %8.1f us\n", figures.echo);
    std::printf("  the query in-process (SQLite)     %8.1f us   (one text repeated: %.1f us)\n",
                figures.query,
                figures.repeated);
    std::printf(
        "  through tarvo-appserver           %8.1f us   %.2f x (echo + query); goal <= 2.00: %s\n",
        figures.server,
        ratio,
        ratio <= 2.0 ? "met" : "NOT met");
    std::printf("  ping through tarvo-appserver      %8.1f us   %.2f x echo\n",
                figures.ping,
                figures.ping / figures.echo);
    std::fflush(stdout);
    const QByteArray name
        = QStringLiteral("user query through tarvo-appserver, %1").arg(condition).toUtf8();
    reportFigure({name.constData(),
                  figures.server,
                  "us",
                  "loopback echo + the query in-process",
                  figures.echo + figures.query,
                  "ratio <= 2"});
}

// Busy processes competing for the cores while it lives: this program started with --busy.
class LoadGenerator
{
public:
    LoadGenerator(const QString &program, int processes)
    {
        for (int i = 0; i < processes; ++i) {
            auto process = std::make_unique<QProcess>();
            process->start(program, {QStringLiteral("--busy")});
            process->waitForStarted(5000);
            m_processes.push_back(std::move(process));
        }
        QThread::msleep(200); // let them get going
    }
    ~LoadGenerator()
    {
        for (auto &process : m_processes) {
            process->kill();
            process->waitForFinished(5000);
        }
    }

private:
    std::vector<std::unique_ptr<QProcess>> m_processes;
};

} // namespace

int main(int argc, char *argv[])
{
    // A process of the load generator: spins until it is killed.
    if (argc == 2 && std::strcmp(argv[1], "--busy") == 0) {
        volatile quint64 spin = 0;
        for (;;)
            spin = spin + 1;
    }
    QCoreApplication app(argc, argv);
    const QStringList args = app.arguments();
    int seconds = 5;
    bool pgbench = true;
    bool throughputRuns = true;
    QString serverLogFile;
    QString serverProgram = QStringLiteral(APPDIR "tarvo-appserver");
    bool roundTripRuns = true;
    QList<int> counts{1, 8, 32};
    for (const QString &arg : args.mid(1)) {
        if (arg == QLatin1String("--no-pgbench"))
            pgbench = false;
        else if (arg == QLatin1String("--no-throughput"))
            throughputRuns = false;
        else if (arg == QLatin1String("--no-round-trip"))
            roundTripRuns = false;
        else if (arg.startsWith(QLatin1String("--clients=")))
            counts = {arg.mid(10).toInt()};
        else if (arg.startsWith(QLatin1String("--server=")))
            serverProgram = arg.mid(9);
        else if (arg.startsWith(QLatin1String("--server-log=")))
            serverLogFile = arg.mid(13);
        else if (arg.toInt() > 0)
            seconds = arg.toInt();
    }
    QLoggingCategory::setFilterRules(QStringLiteral("tarvo.*.info=false\ntarvo.*.debug=false"));

    Site site;
    if (const QString error = site.make(); !error.isEmpty()) {
        std::fprintf(stderr, "bench_appserver: %s\n", qPrintable(error));
        return 1;
    }
    // tarvo-appserver as a site runs it: a process of its own, its log in a file.
    const QString serverLog = serverLogFile.isEmpty()
                                  ? site.dir.filePath(QStringLiteral("tarvo-appserver.log"))
                                  : serverLogFile;
    QProcess server;
    server.setStandardOutputFile(serverLog, QIODevice::Append);
    server.setStandardErrorFile(serverLog, QIODevice::Append);
    server.start(serverProgram,
                 {QStringLiteral("run"), QStringLiteral("--config"), site.config});
    const auto stopServer = qScopeGuard([&server] {
        if (server.state() == QProcess::NotRunning)
            return;
        server.terminate();
        if (!server.waitForFinished(30000))
            server.kill();
    });
    {
        QDeadlineTimer deadline(60000);
        while (server.state() != QProcess::NotRunning && !accepts(site.channelPort)
               && !deadline.hasExpired())
            QThread::msleep(20);
        if (!server.waitForStarted(0) || !accepts(site.channelPort)) {
            std::fprintf(stderr,
                         "bench_appserver: tarvo-appserver did not start; its log: %s\n",
                         qPrintable(serverLog));
            return 1;
        }
    }
    const qint64 serverPid = server.processId();
    std::printf(
        "tarvo-appserver runs as process %lld on port %d\n", serverPid, int(site.channelPort));
    std::fflush(stdout);
    const quint16 port = site.channelPort;

    if (roundTripRuns) {
        // 1. The round trip, quiet and under load.
        const auto quiet = roundTrips(site, port);
        if (!quiet)
            return 1;
        printRoundTrips(QStringLiteral("quiet machine"), *quiet);
        {
            LoadGenerator load(app.applicationFilePath(), LoadProcesses);
            const auto loaded = roundTrips(site, port);
            if (!loaded)
                return 1;
            printRoundTrips(QStringLiteral("under load: %1 busy processes").arg(LoadProcesses),
                            *loaded);
        }
        // 2. What a session's thread costs next to the sign-on that makes it.
        {
            std::vector<double> signOnUs;
            for (int i = 0; i < SignOns; ++i) {
                Channel::ChannelClient client;
                client.setSettings(clientSettings(port));
                QElapsedTimer timer;
                timer.start();
                if (!client.connectToServer()) {
                    std::fprintf(stderr, "bench_appserver: %s\n", qPrintable(client.lastError()));
                    return 1;
                }
                signOnUs.push_back(timer.nsecsElapsed() / 1000.0);
            }
            std::vector<double> threadUs;
            for (int i = 0; i < Repeats / 3; ++i) {
                QElapsedTimer timer;
                timer.start();
                QThread thread;
                QObject anchor;
                anchor.moveToThread(&thread);
                thread.start();
                QMetaObject::invokeMethod(
                    &anchor, [] {}, Qt::BlockingQueuedConnection);
                thread.quit();
                thread.wait();
                threadUs.push_back(timer.nsecsElapsed() / 1000.0);
            }
            std::printf("A session (median): sign-on %.0f us; a thread with its event loop made, "
                        "started, used once and ended %.0f us (%.2f%% of the sign-on)\n",
                        median(signOnUs),
                        median(threadUs),
                        100 * median(threadUs) / median(signOnUs));
            std::fflush(stdout);
        }
        if (!throughputRuns)
            return 0;
    }
    // 3. What a verifier of 100,000 PBKDF2 iterations costs: set-organ once, a workstation at
    // its first sign-on (computed by the client, never by the server), and a sign-on again on
    // the same connection object, which keeps the salted pass.
    {
        QElapsedTimer timer;
        timer.start();
        const Channel::ScramVerifier verifier = Channel::ScramVerifier::make(Pass);
        const double makeMs = timer.nsecsElapsed() / 1e6;
        Channel::ChannelClient client;
        client.setSettings(clientSettings(port));
        timer.restart();
        const bool first = bool(client.connectToServer());
        const double firstMs = timer.nsecsElapsed() / 1e6;
        client.disconnectFromServer();
        timer.restart();
        const bool again = bool(client.connectToServer());
        const double againMs = timer.nsecsElapsed() / 1e6;
        if (!first || !again) {
            std::fprintf(stderr, "bench_appserver: %s\n", qPrintable(client.lastError()));
            return 1;
        }
        std::printf("Sign-on with a verifier of %d iterations:\n", verifier.iterations());
        std::printf("  making the verifier (set-organ)   %8.1f ms\n", makeMs);
        std::printf("  first sign-on of a workstation    %8.1f ms\n", firstMs);
        std::printf("  signing on again (salted pass kept) %6.1f ms\n", againMs);
    }

    // 4. Throughput.
    QHash<int, double> ours;
    QHash<int, ThroughputRun> runs;
    for (const int clients : counts) {
        QString error;
        runs.insert(clients, throughput(port, site, serverPid, clients, seconds, &error));
        ours.insert(clients, runs.value(clients).queriesPerSecond);
        if (!error.isEmpty()) {
            std::fprintf(stderr, "bench_appserver: %d clients: %s\n", clients, qPrintable(error));
            return 1;
        }
    }
    QHash<int, double> theirs;
    if (pgbench) {
        QProcess script;
        QStringList arguments{QStringLiteral(SRCDIR "pgbench.sh"), QString::number(seconds)};
        for (const int clients : counts)
            arguments << QString::number(clients);
        script.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        script.start(QStringLiteral("bash"), arguments);
        script.waitForFinished(-1);
        for (const QString &line :
             QString::fromUtf8(script.readAllStandardOutput()).split(QLatin1Char('\n'))) {
            const QStringList parts = line.split(QLatin1Char(' '));
            if (parts.size() == 2)
                theirs.insert(parts[0].toInt(), parts[1].toDouble());
        }
        if (script.exitCode() != 0 || theirs.isEmpty())
            std::fprintf(stderr, "bench_appserver: pgbench did not run; see above\n");
    }
    std::printf(
        "Throughput of the user query, %d s per run (2 cores shared by clients and server):\n",
        seconds);
    std::printf("  clients   tarvo-appserver q/s   pgbench -S tps   ratio\n");
    for (const int clients : counts) {
        const double mine = ours.value(clients);
        if (theirs.contains(clients) && theirs.value(clients) > 0) {
            std::printf("  %7d   %19.0f   %14.0f   %5.2f\n",
                        clients,
                        mine,
                        theirs.value(clients),
                        mine / theirs.value(clients));
            const QByteArray name = QByteArray::number(clients) + " clients, user queries a second";
            reportFigure({name.constData(),
                          mine,
                          "q/s",
                          "pgbench -S, same clients",
                          theirs.value(clients),
                          clients == 1 ? "" : "ratio >= 1"});
        } else {
            std::printf("  %7d   %19.0f   %14s\n", clients, mine, "-");
        }
    }
    std::printf("Per query (CPU time from /proc; switches of the server's threads):\n");
    std::printf("  clients   server CPU us   workstations' CPU us   server context switches\n");
    for (const int clients : counts) {
        const ThroughputRun &run = runs[clients];
        std::printf("  %7d   %13.1f   %20.1f   %23.2f\n",
                    clients,
                    run.serverCpuUs,
                    run.clientCpuUs,
                    run.serverSwitches);
    }
    if (theirs.contains(32) && theirs.value(32) > 0) {
        std::printf("Goal: with 32 clients at least pgbench's: %s\n",
                    ours.value(32) >= theirs.value(32) ? "met" : "NOT met");
    }
    return 0;
}
