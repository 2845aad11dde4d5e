// The SQL console on a large table: an embedded account set with a table of 1,000,000 rows
// (int, int, text of 10 characters, real, date text), "SELECT * FROM T" run through the
// console's "查询" with the window shown offscreen. Prints the time until the first rows are in
// the grid's model and until the grid has painted them, the time to read every row (what
// scrolling to the end costs), and the peak memory of that against the raw size of the data;
// next to it the same rows read in full into a DataSet, and the sqlite3 shell running the same
// query into /dev/null. No assertions.
// Usage: bench_console [rows]
#include "AccountSetAdmin.h"
#include "BenchFigure.h"
#include "BenchAccountSet.h"
#include "DBAccess.h"
#include "Global.h"
#include "RowCursorModel.h"
#include "ZQApplication.h"
#include "ZQConfiguration.h"
#include "ufrmSYS_SQL.h"

#include <QAbstractItemModel>
#include <QAction>
#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QPlainTextEdit>
#include <QTableView>
#include <QTemporaryDir>
#include <QTextStream>

#include <algorithm>

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>

using Tarvo::DataSet;
using Tarvo::RowCursorModel;

extern char **environ;

namespace {

QTextStream out(stdout);

// A figure of /proc/self/status in KiB ("VmHWM", "VmRSS").
qint64 statusKb(const char *key)
{
    QFile status(QStringLiteral("/proc/self/status"));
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
bool resetPeak()
{
    QFile refs(QStringLiteral("/proc/self/clear_refs"));
    return refs.open(QIODevice::WriteOnly) && refs.write("5") == 1;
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
    const QByteArray file
        = QFile::encodeName(benchFile);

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
    QList<double> firstRows, firstPaint;
    QElapsedTimer timer;
    for (int i = 0; i < 5; ++i) {
        watch.armed = true;
        watch.painted = false;
        timer.start();
        query->trigger();
        firstRows << timer.nsecsElapsed() / 1e6;
        while (!watch.painted && timer.elapsed() < 10000)
            QApplication::processEvents(QEventLoop::AllEvents, 5);
        firstPaint << timer.nsecsElapsed() / 1e6;
        watch.armed = false;
    }
    const int firstChunk = model->rowCount();

    // Scrolling to the end: the grid reads every row, the view told about each chunk.
    model->clear();
    QApplication::processEvents();
    const bool peakReset = resetPeak();
    const qint64 baselineKb = statusKb("VmHWM");
    timer.start();
    query->trigger();
    qint64 chunks = 0;
    while (model->canFetchMore({})) {
        model->fetchMore({});
        if (++chunks % 64 == 0)
            QApplication::processEvents();
    }
    console->gridSQL()->scrollToBottom();
    QApplication::processEvents();
    const double fetchAllMs = timer.nsecsElapsed() / 1e6;
    const qint64 peakKb = statusKb("VmHWM") - baselineKb;
    const qint64 heldBytes = model->rows().bytesHeld();
    const int fetched = model->rowCount();

    // For comparison: the same rows read in full the way a DataSet holds them, a QVariant a cell.
    model->clear();
    QApplication::processEvents();
    resetPeak();
    const qint64 dataSetBaselineKb = statusKb("VmHWM");
    timer.start();
    qint64 dataSetRows = 0;
    {
        DataSet all;
        access->OpenDataSet(all, QStringLiteral("SELECT * FROM T"));
        dataSetRows = all.rowCount();
    }
    const double dataSetMs = timer.nsecsElapsed() / 1e6;
    const qint64 dataSetPeakKb = statusKb("VmHWM") - dataSetBaselineKb;

    console.reset();
    access->SetConnected(false);
    access.reset();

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
    out << QString::asprintf("console, \"SELECT * FROM T\" (median of 5):\n");
    out << QString::asprintf("  first %d rows in the model     %8.2f ms   (goal <= 200 ms)\n",
                             firstChunk,
                             median(firstRows));
    out << QString::asprintf("  first paint of the grid         %8.2f ms\n", median(firstPaint));
    out << QString::asprintf("console, reading all %d rows into the grid:\n", fetched);
    out << QString::asprintf("  time                            %8.0f ms\n", fetchAllMs);
    out << QString::asprintf(
        "  peak memory above the baseline  %8.1f MiB = %.2f x raw   (goal <= 2.00)%s\n",
        peakKb / 1024.0,
        peakKb * 1024.0 / rawBytes,
        peakReset ? "" : "  [peak not reset: figure includes start-up]");
    out << QString::asprintf("  rows as held by the model       %8.1f MiB = %.2f x raw\n",
                             heldBytes / mib,
                             heldBytes / rawBytes);
    out << QString::asprintf(
        "for comparison, OpenDataSet reading all %lld rows as QVariant cells:\n", dataSetRows);
    out << QString::asprintf("  time                            %8.0f ms\n", dataSetMs);
    out << QString::asprintf("  peak memory above the baseline  %8.1f MiB = %.2f x raw\n",
                             dataSetPeakKb / 1024.0,
                             dataSetPeakKb * 1024.0 / rawBytes);
    out << QString::asprintf("sqlite3 shell, same query to /dev/null (median of 3):\n");
    out << QString::asprintf(
        "  time                            %8.0f ms   (console / shell %.2f)\n",
        shellMs,
        fetchAllMs / shellMs);
    if (shellPeakKb > 0 && idle.peakKb > 0) {
        out << QString::asprintf(
            "  peak resident size              %8.1f MiB  (%.1f MiB for SELECT 1: its start-up)\n",
            shellPeakKb / 1024.0,
            idle.peakKb / 1024.0);
        out << QString::asprintf("  console's peak / shell's peak   %8.2f\n",
                                 double(peakKb) / shellPeakKb);
    } else {
        out << "  peak resident size: n/a (needs /usr/bin/time, Debian package \"time\")\n";
    }

    out.flush();
    reportFigure({"console, first rows of 1,000,000 in the grid", median(firstRows), "ms", "", 0, "value <= 100"});
    reportFigure({"console, all rows read into the grid", fetchAllMs, "ms",
                  "the sqlite3 shell, same query to /dev/null", shellMs, "ratio <= 1.5"});
    reportFigure({"console, peak memory reading all rows", peakKb / 1024.0, "MiB",
                  "the rows' raw size", rawBytes / mib, "ratio <= 1.5"});

    ZQApplication::Finalize();
    return 0;
}
