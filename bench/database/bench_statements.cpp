// The login's and the logout's statements on a large account set (100,000 users, 1,000,000 log
// rows) through the data-access layer, next to the same statements in the sqlite3 shell on the
// same file (process start not counted). Prints mean times and ratios.
// Usage: bench_statements [runs]
#include "AccountSetAdmin.h"
#include "BenchFigure.h"
#include "BenchAccountSet.h"
#include "DBAccess.h"
#include "Global.h"
#include "ShellStatements.h"
#include "SqliteStatements.h"
#include "PasswordEncoding.h"
#include "ZQApplication.h"
#include "ZQConfiguration.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QProcess>
#include <QRegularExpression>
#include <QSqlDatabase>
#include <QSqlQuery>
#include <QTemporaryDir>
#include <QTextStream>

#include <algorithm>

using Tarvo::DataSet;

using namespace Tarvo;

namespace {

QTextStream out(stdout);

double median(QList<double> values)
{
    std::sort(values.begin(), values.end());
    return values.at(values.size() / 2);
}

void fill(const QString &file)
{
    addBenchUsers(file, 100000);
    QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), QStringLiteral("fill"));
    db.setDatabaseName(file);
    db.open();
    db.transaction();
    QSqlQuery log(db);
    log.prepare(QStringLiteral("INSERT INTO T_SYS_Log (FUserID, FTranType, FDate, FSonID, FComputer, FLog) "
                               "VALUES (?, 0, ?, 0, 'PC01', '用户【x】登录系统')"));
    // All within the kept 30 days, so that every timed purge has the same (index-only) work.
    const QDateTime start = QDateTime::currentDateTime().addDays(-29);
    for (int i = 0; i < 1000000; ++i) {
        log.addBindValue(10 + i % 100000);
        log.addBindValue(start.addSecs(i * 2).toString(QStringLiteral("yyyy-MM-dd HH:mm:ss.zzz")));
        log.exec();
    }
    db.commit();
    db.close();
    db = QSqlDatabase();
    QSqlDatabase::removeDatabase(QStringLiteral("fill"));
}

// Mean time of `sql` in the sqlite3 shell: the shell runs it `runs` times in one process, and the
// same process start with no statement is subtracted. (Its own .timer counts whole milliseconds
// only, too coarse for these statements.)
double sqliteShellMean(const QString &file, const QString &sql, int runs)
{
    const auto wallTime = [&file](const QString &script) {
        QElapsedTimer timer;
        QList<double> times;
        for (int i = 0; i < 5; ++i) {
            QProcess shell;
            timer.start();
            shell.start(QStringLiteral("sqlite3"), {file});
            shell.write(script.toUtf8());
            shell.closeWriteChannel();
            shell.waitForFinished(600000);
            times << timer.nsecsElapsed() / 1e6;
        }
        return median(times);
    };
    QString script = QStringLiteral(".output /dev/null\n");
    const QString empty = script;
    for (int i = 0; i < runs; ++i) {
        for (const QString &statement : Database::sqliteStatements(sql))
            script += statement + QStringLiteral(";\n");
    }
    return (wallTime(script) - wallTime(empty)) / runs;
}

template<typename Work>
double timedMean(int runs, Work work)
{
    QElapsedTimer timer;
    timer.start();
    for (int i = 0; i < runs; ++i)
        work();
    return timer.nsecsElapsed() / 1e6 / runs;
}

void report(const char *what, double ours, double shell)
{
    out << QString::asprintf("  %-34s %9.3f ms   sqlite3 %9.3f ms   ratio %5.2f  (goal <= 1.5, < 20 ms)\n",
                             what, ours, shell, shell > 0 ? ours / shell : -1.0);
    out.flush();
    reportFigure({what, ours, "ms", "the sqlite3 shell", shell, "ratio <= 1.5"});
}

} // namespace

int main(int argc, char *argv[])
{
    QCoreApplication app(argc, argv);
    const int runs = argc > 1 ? QByteArray(argv[1]).toInt() : 1000;

    QTemporaryDir dir;
    ZQApplication::Initialize(dir.path());
    Global().Load(QStringLiteral(APPDIR "ZQDB.BPL"));
    QString error;
    const QString file = createBenchAccountSet(&error);
    if (file.isEmpty()) {
        out << error << "\n";
        return 1;
    }
    QElapsedTimer fillTimer;
    fillTimer.start();
    fill(file);
    out << "account set with 100,000 users and 1,000,000 log rows made in " << fillTimer.elapsed() << " ms\n";

    auto access = Global().GetDBAccess();
    access->SetConnectionString(QStringLiteral("User=sa;PassWord=;Host=(local);IsWinNT=False;DataBase=bench"));
    const auto connected = access->SetConnected(true);
    if (!connected) {
        out << connected.error() << "\n";
        return 1;
    }

    const QString userQuery = Sql::userQuery(QStringLiteral("U054321"), EncodeString(QStringLiteral("pw")));
    const QString version = Sql::versionQuery();
    const QString logoutRow = Sql::logRowStatement(54321, 0, QStringLiteral("PC01"), Sql::logoutLogText(QStringLiteral("x")));
    const QString purge = Sql::logPurgeStatement(access->dateLiteral(QDate::currentDate().addDays(-30)));

    out << "mean of " << runs << " runs, through IDBAccess next to the sqlite3 shell:\n";
    DataSet rows;
    const double user = timedMean(runs, [&] { access->OpenDataSet(rows, userQuery); });
    if (rows.rowCount() != 1) {
        out << "the user query found " << rows.rowCount() << " rows\n";
        return 1;
    }
    report("user query", user, sqliteShellMean(file, userQuery, runs));
    const double ver = timedMean(runs, [&] { access->GetValue(version); });
    report("version query", ver, sqliteShellMean(file, version, runs));
    const double logout = timedMean(runs, [&] { access->ExecuteBatch({logoutRow, purge}); });
    report("logout batch (log row + purge)", logout, sqliteShellMean(file, logoutRow + QStringLiteral(";") + purge, runs));

    access->SetConnected(false);
    access.reset();
    ZQApplication::Finalize();
    return 0;
}
