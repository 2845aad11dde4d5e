// The SQL console on a large table: an embedded account set with a table of 1,000,000 rows
// (int, int, text of 10 characters, real, date text), "SELECT * FROM T" run through the
// console's "查询" with the window shown offscreen. Prints the time until the first rows are in
// the grid's model and until the grid has painted them, the time to read every row (what
// scrolling to the end costs), and the peak memory of that against the raw size of the data;
// next to it the same rows read in full into a DataSet, and the sqlite3 shell running the same
// query into /dev/null.
//
// Then the same console through the middle tier: a real tarvo-appserver process (embedded
// engine, on loopback) serves the same account set, and this process becomes a workstation in
// connect mode 1002 with the real "ZQDB.BPL", signed on, the account set selected and a user
// signed in, as the middle-tier login leaves the program. The same figures again, next to the
// direct engine's, and the server's own peak memory while it hands out every page. No assertions.
// Usage: bench_console [rows]
#include "AccountSetAdmin.h"
#include "BenchAccountSet.h"
#include "BenchFigure.h"
#include "ChannelSettings.h"
#include "DBAccess.h"
#include "Global.h"
#include "RowCursorModel.h"
#include "ScramVerifier.h"
#include "ServerConfig.h"
#include "SignIn.h"
#include "ZQApplication.h"
#include "ZQConfiguration.h"
#include "ufrmSYS_SQL.h"

#include <QAbstractItemModel>
#include <QAction>
#include <QApplication>
#include <QDeadlineTimer>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QPlainTextEdit>
#include <QProcess>
#include <QScopeGuard>
#include <QSettings>
#include <QTableView>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTemporaryDir>
#include <QTextStream>
#include <QThread>

#include <algorithm>

#include <fcntl.h>
#include <malloc.h>
#include <spawn.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

using Tarvo::DataSet;
using Tarvo::RowCursorModel;

extern char **environ;

namespace {

QTextStream out(stdout);

// A figure of /proc/<pid>/status in KiB ("VmHWM", "VmRSS"); `pid` "self" for this process.
qint64 statusKb(const char *key, const QString &pid = QStringLiteral("self"))
{
    QFile status(QStringLiteral("/proc/%1/status").arg(pid));
    if (!status.open(QIODevice::ReadOnly))
        return -1;
    const QByteArray prefix = QByteArray(key) + ':';
    for (const QByteArray &line : status.readAll().split('\n')) {
        if (line.startsWith(prefix))
            return line.mid(prefix.size()).trimmed().split(' ').value(0).toLongLong();
    }
    return -1;
}

// Lets the peak start again from what is resident now (Linux 4.0 and later).
bool resetPeak(const QString &pid = QStringLiteral("self"))
{
    QFile refs(QStringLiteral("/proc/%1/clear_refs").arg(pid));
    return refs.open(QIODevice::WriteOnly) && refs.write("5") == 1;
}

// CPU time (user and system) in ms: of this process, or of process `pid` from /proc.
double cpuMs(const QString &pid = {})
{
    if (pid.isEmpty()) {
        timespec now{};
        clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &now);
        return now.tv_sec * 1e3 + now.tv_nsec / 1e6;
    }
    QFile stat(QStringLiteral("/proc/%1/stat").arg(pid));
    if (!stat.open(QIODevice::ReadOnly))
        return -1;
    // The fields after the command's name, which is in parentheses and may hold blanks.
    const QByteArray line = stat.readAll();
    const QList<QByteArray> fields = line.mid(line.lastIndexOf(')') + 2).split(' ');
    const double tick = 1000.0 / sysconf(_SC_CLK_TCK);
    return (fields.value(11).toLongLong() + fields.value(12).toLongLong()) * tick;
}

struct ChildRun
{
    bool ok = false;
    double seconds = 0;
    qint64 peakKb = -1;
};

// Runs a program with its output to /dev/null and returns its wall time. Its peak resident size
// comes from /usr/bin/time, the program's parent: wait4() here would not do, since at exec the
// kernel counts the spawning process's own peak into the child's.
ChildRun run(const QList<QByteArray> &arguments, bool measurePeak)
{
    const QByteArray report
        = QFile::encodeName(QDir::temp().filePath(QStringLiteral("bench_console_time.txt")));
    QList<QByteArray> command;
    if (measurePeak)
        command << "/usr/bin/time"
                << "-f"
                << "%M"
                << "-o" << report;
    command << arguments;
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
    std::vector<char *> argv;
    for (const QByteArray &argument : command)
        argv.push_back(const_cast<char *>(argument.constData()));
    argv.push_back(nullptr);
    ChildRun result;
    QElapsedTimer timer;
    timer.start();
    pid_t pid = 0;
    const int spawned = posix_spawnp(&pid, argv[0], &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    if (spawned != 0)
        return result;
    int status = 0;
    if (waitpid(pid, &status, 0) != pid)
        return result;
    result.seconds = timer.nsecsElapsed() / 1e9;
    result.ok = WIFEXITED(status) && WEXITSTATUS(status) == 0;
    if (measurePeak) {
        QFile figures(QString::fromLocal8Bit(report));
        if (figures.open(QIODevice::ReadOnly)) {
            // The last line: "Command exited with non-zero status" may come first.
            const QList<QByteArray> lines = figures.readAll().trimmed().split('\n');
            bool number = false;
            const qint64 kb = lines.last().trimmed().toLongLong(&number);
            result.peakKb = number ? kb : -1;
        }
        figures.remove();
    }
    return result;
}

double median(QList<double> values)
{
    std::sort(values.begin(), values.end());
    return values.at(values.size() / 2);
}

// Notes the first paint of the grid after it was armed.
class PaintWatch final : public QObject
{
public:
    bool armed = false;
    bool painted = false;

protected:
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        if (armed && event->type() == QEvent::Paint)
            painted = true;
        return QObject::eventFilter(watched, event);
    }
};

// What the console costs on the data-access layer the framework holds now.
struct ConsoleRun
{
    QList<double> firstRows, firstPaint; // ms, five queries
    int firstChunk = 0;
    double fetchAllMs = 0;
    bool peakReset = false;
    qint64 peakKb = 0; // this process's peak above the baseline while reading every row
    qint64 heldBytes = 0;
    int fetched = 0;
    // The server's peak above its own baseline while the console read every row; -1 when no
    // server is watched.
    qint64 serverPeakKb = -1;
    bool serverPeakReset = false;
    qint64 serverBaselineKb = -1;
    // CPU time spent while every row was read: by this process, by the server.
    double cpuMs = 0;
    double serverCpuMs = -1;
};

// The console runs its query on a thread of its own: the rows are in the grid once the run has
// ended.
void waitForRun(const TfrmSYS_SQL &console)
{
    QDeadlineTimer deadline(600000);
    while (console.isRunning() && !deadline.hasExpired())
        QApplication::processEvents(QEventLoop::WaitForMoreEvents, 5);
}

// "SELECT * FROM T" through the console's 查询: the first rows five times, then every row read
// into the grid the way scrolling to the end reads them. With `serverPid` that process's peak
// memory is watched too.
ConsoleRun measureConsole(const QString &serverPid = {})
{
    ConsoleRun result;
    auto console = std::make_unique<TfrmSYS_SQL>();
    console->show();
    PaintWatch watch;
    console->gridSQL()->viewport()->installEventFilter(&watch);
    for (int i = 0; i < 20; ++i)
        QApplication::processEvents();
    console->edtSQL()->setPlainText(QStringLiteral("SELECT * FROM T"));
    RowCursorModel *model = console->resultModel();
    QAction *query = console->findChild<QAction *>(QStringLiteral("actExecute"));

    // Time to the first rows, five times; every new query lets go of the previous one.
    QElapsedTimer timer;
    for (int i = 0; i < 5; ++i) {
        watch.armed = true;
        watch.painted = false;
        timer.start();
        query->trigger();
        waitForRun(*console);
        result.firstRows << timer.nsecsElapsed() / 1e6;
        while (!watch.painted && timer.elapsed() < 10000)
            QApplication::processEvents(QEventLoop::AllEvents, 5);
        result.firstPaint << timer.nsecsElapsed() / 1e6;
        watch.armed = false;
    }
    result.firstChunk = model->rowCount();

    // Scrolling to the end: the grid reads every row, the view told about each chunk.
    model->clear();
    QApplication::processEvents();
    // What earlier runs freed goes back to the system first: heap kept by the allocator would
    // take the rows without raising the resident size, and hide them from the peak.
    malloc_trim(0);
    result.peakReset = resetPeak();
    const qint64 baselineKb = statusKb("VmHWM");
    if (!serverPid.isEmpty()) {
        result.serverPeakReset = resetPeak(serverPid);
        result.serverBaselineKb = statusKb("VmHWM", serverPid);
    }
    const double cpuBefore = cpuMs();
    const double serverCpuBefore = serverPid.isEmpty() ? 0 : cpuMs(serverPid);
    timer.start();
    query->trigger();
    waitForRun(*console);
    qint64 chunks = 0;
    while (model->canFetchMore({})) {
        model->fetchMore({});
        if (++chunks % 64 == 0)
            QApplication::processEvents();
    }
    console->gridSQL()->scrollToBottom();
    QApplication::processEvents();
    result.fetchAllMs = timer.nsecsElapsed() / 1e6;
    result.cpuMs = cpuMs() - cpuBefore;
    if (!serverPid.isEmpty())
        result.serverCpuMs = cpuMs(serverPid) - serverCpuBefore;
    result.peakKb = statusKb("VmHWM") - baselineKb;
    if (!serverPid.isEmpty())
        result.serverPeakKb = statusKb("VmHWM", serverPid) - result.serverBaselineKb;
    result.heldBytes = model->rows().bytesHeld();
    result.fetched = model->rowCount();
    model->clear();
    QApplication::processEvents();
    return result;
}

bool accepts(quint16 port)
{
    QTcpSocket probe;
    probe.connectToHost(QHostAddress::LocalHost, port);
    return probe.waitForConnected(200);
}

quint16 unusedPort()
{
    QTcpServer probe;
    probe.listen(QHostAddress::LocalHost);
    return probe.serverPort(); // free again once the probe is gone
}

} // namespace

int main(int argc, char *argv[])
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    const qint64 rows = argc > 1 ? QByteArray(argv[1]).toLongLong() : 1000000;

    QTemporaryDir dir;
    ZQApplication::Initialize(dir.path());
    Global().Load(QStringLiteral(APPDIR "ZQDB.BPL"));
    QString error;
    const QString benchFile = createBenchAccountSet(&error);
    if (benchFile.isEmpty()) {
        out << error << "\n";
        return 1;
    }
    const QByteArray file = QFile::encodeName(benchFile);

    // Filled by the sqlite3 shell, so that this process's peak memory owes nothing to it.
    const QByteArray fill
        = QByteArrayLiteral(
              "CREATE TABLE T (FID INTEGER, FQty INTEGER, FName TEXT, FPrice REAL, FDate TEXT);"
              "WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < ")
          + QByteArray::number(rows)
          + QByteArrayLiteral(
              ") INSERT INTO T SELECT i, i % 997, printf('name%06d', i % 1000000), i * 0.25,"
              " strftime('%Y-%m-%d %H:%M:%f', '2024-01-01', '+' || i || ' seconds') FROM n;");
    QElapsedTimer fillTimer;
    fillTimer.start();
    if (!run({"sqlite3", file, fill}, false).ok) {
        out << "the sqlite3 shell could not fill the table\n";
        return 1;
    }
    out << "table T with " << rows << " rows made by the sqlite3 shell in " << fillTimer.elapsed()
        << " ms\n";
    out.flush();

    auto access = Global().GetDBAccess();
    access->SetConnectionString(
        QStringLiteral("User=sa;PassWord=;Host=(local);IsWinNT=False;DataBase=bench"));
    const auto connected = access->SetConnected(true);
    if (!connected) {
        out << connected.error() << "\n";
        return 1;
    }
    // Numbers 8 bytes each, texts their UTF-8 length.
    const double rawBytes
        = access
              ->GetValue(QStringLiteral("SELECT SUM(8 + 8 + LENGTH(CAST(FName AS BLOB)) + 8 + "
                                        "LENGTH(CAST(FDate AS BLOB))) FROM T"))
              .toDouble();

    const ConsoleRun direct = measureConsole();

    // For comparison: the same rows read in full the way a DataSet holds them, a QVariant a cell.
    malloc_trim(0);
    resetPeak();
    const qint64 dataSetBaselineKb = statusKb("VmHWM");
    QElapsedTimer timer;
    timer.start();
    qint64 dataSetRows = 0;
    {
        DataSet all;
        access->OpenDataSet(all, QStringLiteral("SELECT * FROM T"));
        dataSetRows = all.rowCount();
    }
    const double dataSetMs = timer.nsecsElapsed() / 1e6;
    const qint64 dataSetPeakKb = statusKb("VmHWM") - dataSetBaselineKb;

    access->SetConnected(false);
    access.reset();

    // The site of the middle tier: tarvo-appserver serving this installation's data folder (its
    // catalogue lists the account set "Bench"), with one organisation that may reach it and a
    // user to sign in with. The site key is the installation's: it decodes the account set's
    // login and encodes the password the user query compares.
    const QString organisation = QStringLiteral("Bench");
    const QString pass = QStringLiteral("bench-pass");
    const QString userNumber = QStringLiteral("0002");
    const QString userPassword = QStringLiteral("pw-0002");
    const QByteArray siteKey = Global().GetConfiguration().siteKey();
    {
        Tarvo::Database::ConnectionSettings server;
        server.host = QStringLiteral("(local)");
        server.user = QStringLiteral("sa");
        Tarvo::Database::AccountSetAdmin admin(Global().GetConfiguration(), server);
        if (const auto added = admin.addUser(
                QStringLiteral("Bench"), userNumber, QStringLiteral("张三"), userPassword);
            !added) {
            out << added.error() << "\n";
            return 1;
        }
    }
    QTemporaryDir serverDir;
    const QString serverConfig = serverDir.filePath(QStringLiteral("tarvo-appserver.ini"));
    const quint16 channelPort = unusedPort();
    qint64 pageBytes = 0;
    {
        QSettings ini(serverConfig, QSettings::IniFormat);
        ini.setValue(QStringLiteral("Server/ListenAddress"), QStringLiteral("127.0.0.1"));
        ini.setValue(QStringLiteral("Server/ChannelPort"), channelPort);
        ini.setValue(QStringLiteral("Server/UserPort"), unusedPort());
        ini.setValue(QStringLiteral("Server/PatchPort"), unusedPort());
        ini.setValue(QStringLiteral("Engine/Type"), QStringLiteral("embedded"));
        ini.setValue(QStringLiteral("Engine/DataFolder"), Global().GetConfiguration().dataFolder());
        ini.setValue(QStringLiteral("Security/SiteKey"), QString::fromLatin1(siteKey));
    }
    if (const auto set
        = Tarvo::AppServer::ServerConfig::setOrganisation(serverConfig,
                                                          organisation,
                                                          Tarvo::Channel::ScramVerifier::make(pass),
                                                          QStringList{QStringLiteral("Bench")});
        !set) {
        out << set.error() << "\n";
        return 1;
    }
    {
        Tarvo::AppServer::ServerConfig::Report report;
        pageBytes = Tarvo::AppServer::ServerConfig::read(serverConfig, &report).channel.pageBytes;
    }
    ZQApplication::Finalize();

    QProcess server;
    server.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    QProcessEnvironment serverEnvironment = QProcessEnvironment::systemEnvironment();
    serverEnvironment.insert(
        QStringLiteral("QT_LOGGING_RULES"),
        QStringLiteral("tarvo.channel.audit.info=false;tarvo.appserver.info=false"));
    server.setProcessEnvironment(serverEnvironment);
    server.start(QStringLiteral(APPDIR "tarvo-appserver"),
                 {QStringLiteral("run"), QStringLiteral("--config"), serverConfig});
    const auto stopServer = qScopeGuard([&server] {
        if (server.state() == QProcess::NotRunning)
            return;
        server.terminate();
        if (!server.waitForFinished(30000))
            server.kill();
    });
    {
        QDeadlineTimer deadline(60000);
        while (server.state() != QProcess::NotRunning && !accepts(channelPort)
               && !deadline.hasExpired())
            QThread::msleep(20);
        if (!server.waitForStarted(0) || !accepts(channelPort)) {
            out << "tarvo-appserver did not start\n";
            return 1;
        }
    }
    const QString serverPid = QString::number(server.processId());
    const qint64 serverIdleKb = statusKb("VmRSS", serverPid);

    // This process becomes a workstation in connect mode 1002.
    QTemporaryDir workstation;
    {
        TZQConfiguration configuration(workstation.filePath(QStringLiteral("Tarvo.ini")));
        configuration.SetNodeValue(QStringLiteral("Security/SiteKey"),
                                   QString::fromLatin1(siteKey));
        configuration.SetNodeValue(QStringLiteral("ConnectMode"), QStringLiteral("1002"));
        Tarvo::Database::ChannelSettings channel;
        channel.host = QStringLiteral("127.0.0.1");
        channel.port = QString::number(channelPort);
        channel.organ = organisation;
        channel.organPass = pass;
        configuration.SetConStr(channel.toChannelString());
    }
    ZQApplication::Initialize(workstation.path());
    Global().Load(QStringLiteral(APPDIR "ZQDB.BPL"));
    access = Global().GetDBAccess();
    access->SetConnectionString(Global().GetConfiguration().GetConStr());
    // The middle-tier login's order: connect, choose the account set, find the user.
    if (const auto signedOn = access->SetConnected(true); !signedOn) {
        out << signedOn.error() << "\n";
        return 1;
    }
    int key = -1;
    for (const auto &[id, account] : access->GetAccounts()) {
        if (account.Name == QLatin1String("Bench"))
            key = id;
    }
    if (const auto selected = access->SetAccountID(key); !selected) {
        out << selected.error() << "\n";
        return 1;
    }
    {
        DataSet adsTemp;
        Tarvo::Login::SignIn signIn(Global(), adsTemp);
        if (!signIn.findUser(userNumber, userPassword)) {
            out << "the user " << userNumber << " was not found through the server\n";
            return 1;
        }
        Global().GetUser() = Tarvo::Login::SignIn::userFromRow(adsTemp);
    }

    // What one request costs on this machine now: the floor under the first rows.
    QList<double> roundTrips;
    for (int i = 0; i < 21; ++i) {
        timer.start();
        access->GetValue(QStringLiteral("SELECT 1"));
        roundTrips << timer.nsecsElapsed() / 1e6;
    }

    const ConsoleRun midTier = measureConsole(serverPid);
    const qint64 serverPeakKb = statusKb("VmHWM", serverPid);

    access->SetConnected(false);
    access.reset();
    ZQApplication::Finalize();

    // The sqlite3 shell: the same query into /dev/null, and its start-up alone.
    QList<double> shellTimes;
    qint64 shellPeakKb = 0;
    for (int i = 0; i < 3; ++i) {
        const ChildRun shell = run({"sqlite3", file, "SELECT * FROM T"}, true);
        if (!shell.ok) {
            out << "the sqlite3 shell failed\n";
            return 1;
        }
        shellTimes << shell.seconds * 1000;
        shellPeakKb = std::max(shellPeakKb, shell.peakKb);
    }
    const ChildRun idle = run({"sqlite3", file, "SELECT 1"}, true);
    const double shellMs = median(shellTimes);

    const double mib = 1024.0 * 1024.0;
    out << QString::asprintf("raw data of the %lld rows: %.1f MiB (%.1f bytes a row)\n",
                             rows,
                             rawBytes / mib,
                             rawBytes / rows);
    const auto printConsole = [&](const char *title, const ConsoleRun &figures) {
        out << QString::asprintf("%s, \"SELECT * FROM T\" (median of 5):\n", title);
        out << QString::asprintf("  first %d rows in the model     %8.2f ms   (goal <= 100 ms)\n",
                                 figures.firstChunk,
                                 median(figures.firstRows));
        out << QString::asprintf("  first paint of the grid         %8.2f ms\n",
                                 median(figures.firstPaint));
        out << QString::asprintf(
            "%s, reading all %d rows into the grid:\n", title, figures.fetched);
        out << QString::asprintf("  time                            %8.0f ms\n",
                                 figures.fetchAllMs);
        out << QString::asprintf("  CPU time of this process        %8.0f ms\n", figures.cpuMs);
        if (figures.serverCpuMs >= 0)
            out << QString::asprintf("  CPU time of tarvo-appserver     %8.0f ms\n",
                                     figures.serverCpuMs);
        out << QString::asprintf(
            "  peak memory above the baseline  %8.1f MiB = %.2f x raw   (goal <= 1.50)%s\n",
            figures.peakKb / 1024.0,
            figures.peakKb * 1024.0 / rawBytes,
            figures.peakReset ? "" : "  [peak not reset: figure includes start-up]");
        out << QString::asprintf("  rows as held by the model       %8.1f MiB = %.2f x raw\n",
                                 figures.heldBytes / mib,
                                 figures.heldBytes / rawBytes);
    };
    printConsole("console on the direct engine", direct);
    out << QString::asprintf(
        "for comparison, OpenDataSet reading all %lld rows as QVariant cells:\n", dataSetRows);
    out << QString::asprintf("  time                            %8.0f ms\n", dataSetMs);
    out << QString::asprintf("  peak memory above the baseline  %8.1f MiB = %.2f x raw\n",
                             dataSetPeakKb / 1024.0,
                             dataSetPeakKb * 1024.0 / rawBytes);
    printConsole("console through tarvo-appserver", midTier);
    out << QString::asprintf("  one request through the server (SELECT 1), median of 21: %.2f ms\n",
                             median(roundTrips));
    out << QString::asprintf("  / the direct engine: first rows %.2f x, all rows %.2f x "
                             "(goal <= 1.50), peak memory %.2f x\n",
                             median(midTier.firstRows) / median(direct.firstRows),
                             midTier.fetchAllMs / direct.fetchAllMs,
                             double(midTier.peakKb) / direct.peakKb);
    out << QString::asprintf("tarvo-appserver (pid %s) while the console read every row:\n",
                             qPrintable(serverPid));
    out << QString::asprintf("  resident after start            %8.1f MiB\n",
                             serverIdleKb / 1024.0);
    out << QString::asprintf("  resident before the query       %8.1f MiB\n",
                             midTier.serverBaselineKb / 1024.0);
    out << QString::asprintf(
        "  peak during the full read       %8.1f MiB (peak since start %.1f MiB)%s\n",
        (midTier.serverBaselineKb + midTier.serverPeakKb) / 1024.0,
        serverPeakKb / 1024.0,
        midTier.serverPeakReset ? "" : "  [peak not reset]");
    out << QString::asprintf(
        "  peak above the baseline         %8.1f MiB = %.2f x the page of %lld bytes"
        " ([Limits] PageBytes)\n",
        midTier.serverPeakKb / 1024.0,
        midTier.serverPeakKb * 1024.0 / pageBytes,
        pageBytes);
    out << QString::asprintf("sqlite3 shell, same query to /dev/null (median of 3):\n");
    out << QString::asprintf(
        "  time                            %8.0f ms   (console / shell %.2f)\n",
        shellMs,
        direct.fetchAllMs / shellMs);
    if (shellPeakKb > 0 && idle.peakKb > 0) {
        out << QString::asprintf(
            "  peak resident size              %8.1f MiB  (%.1f MiB for SELECT 1: its start-up)\n",
            shellPeakKb / 1024.0,
            idle.peakKb / 1024.0);
        out << QString::asprintf("  console's peak / shell's peak   %8.2f\n",
                                 double(direct.peakKb) / shellPeakKb);
    } else {
        out << "  peak resident size: n/a (needs /usr/bin/time, Debian package \"time\")\n";
    }

    out.flush();
    reportFigure({"console, first rows of 1,000,000 in the grid",
                  median(direct.firstRows),
                  "ms",
                  "",
                  0,
                  "value <= 100"});
    reportFigure({"console, all rows read into the grid",
                  direct.fetchAllMs,
                  "ms",
                  "the sqlite3 shell, same query to /dev/null",
                  shellMs,
                  "ratio <= 1.5"});
    reportFigure({"console, peak memory reading all rows",
                  direct.peakKb / 1024.0,
                  "MiB",
                  "the rows' raw size",
                  rawBytes / mib,
                  "ratio <= 1.5"});
    reportFigure({"console through the server, first rows in the grid",
                  median(midTier.firstRows),
                  "ms",
                  "the console on the direct engine, first rows",
                  median(direct.firstRows),
                  "value <= 100"});
    reportFigure({"console through the server, first paint of the grid",
                  median(midTier.firstPaint),
                  "ms",
                  "the console on the direct engine, first paint",
                  median(direct.firstPaint),
                  "value <= 100"});
    reportFigure({"console through the server, all rows read",
                  midTier.fetchAllMs,
                  "ms",
                  "the console on the direct engine, all rows read",
                  direct.fetchAllMs,
                  "ratio <= 1.5"});
    // CPU time does not depend on what else the machine runs: the work itself, each side.
    reportFigure({"console through the server, all rows read, CPU time of the workstation",
                  midTier.cpuMs,
                  "ms",
                  "the console on the direct engine, CPU time",
                  direct.cpuMs,
                  ""});
    reportFigure({"console through the server, all rows read, CPU time of the server",
                  midTier.serverCpuMs,
                  "ms",
                  "the console on the direct engine, CPU time",
                  direct.cpuMs,
                  ""});
    reportFigure({"console through the server, workstation peak memory",
                  midTier.peakKb / 1024.0,
                  "MiB",
                  "the rows' raw size",
                  rawBytes / mib,
                  "ratio <= 1.5"});
    reportFigure({"console through the server, server peak memory above its baseline",
                  midTier.serverPeakKb / 1024.0,
                  "MiB",
                  "the server's page ([Limits] PageBytes)",
                  pageBytes / mib,
                  "ratio <= 4"});
    return 0;
}
