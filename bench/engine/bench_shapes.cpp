// Statement shapes on the embedded engine: the user query with a new user number each time (a text
// the connection has not seen) next to one text repeated, in-process on an account set of 100,000
// users, with shapes on and off. Prints medians and the ratio to the goal (new literal <= 1.2x
// the same text repeated), and the same with the table held in SQLite's page cache, which shows
// how much of the difference is reading the new user's pages.
// Usage: bench_shapes [queries per round] [rounds]
#include "AccountSetSchema.h"
#include "BenchFigure.h"
#include "EmbeddedConnection.h"
#include "ShellStatements.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QRandomGenerator>
#include <QSqlDatabase>
#include <QSqlQuery>
#include <QTemporaryDir>

#include <algorithm>
#include <cstdio>
#include <memory>
#include <vector>

using namespace Tarvo;

namespace {

constexpr int Users = 100000;
const QString kPassword
    = QStringLiteral("cHfqtP9yQ0n4BfZ8oJ+2xg=="); // an encoded password's length

double median(std::vector<double> values)
{
    std::sort(values.begin(), values.end());
    return values.empty() ? 0.0 : values.at(values.size() / 2);
}

QString userNumber(int id)
{
    return QStringLiteral("U%1").arg(id, 6, 10, QLatin1Char('0'));
}

// The account set's tables through the engine, its users straight through SQLite.
bool makeAccountSet(const QString &folder)
{
    {
        Database::EmbeddedConnection connection(folder);
        Database::ConnectionSettings settings = Database::ConnectionSettings::defaults();
        settings.database = QStringLiteral("bench");
        if (!connection.open(settings, Database::DatabaseConnection::OpenMode::CreateIfMissing))
            return false;
        for (const QString &statement : Sql::accountSetSchema()) {
            if (!connection.execute(statement))
                return false;
        }
    }
    {
        QSqlDatabase db
            = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), QStringLiteral("fill"));
        db.setDatabaseName(folder + QStringLiteral("/bench.db"));
        if (!db.open())
            return false;
        db.transaction();
        QSqlQuery users(db);
        users.prepare(QStringLiteral("INSERT INTO T_SYS_User VALUES (?, ?, ?, 0, 0, 0, 2, 0, ?)"));
        for (int i = 10; i < 10 + Users; ++i) {
            users.addBindValue(i);
            users.addBindValue(userNumber(i));
            users.addBindValue(QStringLiteral("用户%1").arg(i));
            users.addBindValue(kPassword);
            if (!users.exec())
                return false;
        }
        db.commit();
    }
    QSqlDatabase::removeDatabase(QStringLiteral("fill"));
    return true;
}

struct Figures
{
    std::vector<double> newLiteral;
    std::vector<double> repeated;
};

// One round on a fresh connection: `count` queries each with a user number not asked before,
// interleaved with as many of one text repeated, so that both see the same load on the machine.
// With `wholeTable` SQLite's page cache is made to hold the users' table and index first: what
// is left between the two is then the engine's own work, not reading a page from the file.
bool round(
    const QString &folder, int shapes, bool wholeTable, int count, quint32 seed, Figures &figures)
{
    Database::EmbeddedConnection connection(folder);
    connection.setShapeCacheSize(shapes);
    Database::ConnectionSettings settings = Database::ConnectionSettings::defaults();
    settings.database = QStringLiteral("bench");
    if (!connection.open(settings))
        return false;
    if (wholeTable) {
        for (const char *sql : {"PRAGMA cache_size = -262144",
                                "SELECT COUNT(*) FROM T_SYS_User WHERE FNumber >= ''",
                                "SELECT COUNT(FSID) FROM T_SYS_User"}) {
            if (!connection.query(QString::fromLatin1(sql)))
                return false;
        }
    }
    const QString same = Sql::userQuery(userNumber(10), kPassword);
    std::vector<int> ids(Users);
    for (int i = 0; i < Users; ++i)
        ids[i] = 11 + i % (Users - 1);
    std::shuffle(ids.begin(), ids.end(), QRandomGenerator(seed));
    const auto timed = [&connection](const QString &sql, std::vector<double> &into) {
        QElapsedTimer timer;
        timer.start();
        const Result<DataSet> rows = connection.query(sql);
        into.push_back(timer.nsecsElapsed() / 1000.0);
        return rows && rows->rowCount() == 1;
    };
    // Warm: the repeated text's first run, and the shape's first translation.
    if (!timed(same, figures.repeated)
        || !timed(Sql::userQuery(userNumber(ids.back()), kPassword), figures.newLiteral))
        return false;
    figures.repeated.pop_back();
    figures.newLiteral.pop_back();
    for (int i = 0; i < count; ++i) {
        // Built outside the timing: a server receives the text ready made.
        const QString fresh = Sql::userQuery(userNumber(ids.at(i)), kPassword);
        if (!timed(fresh, figures.newLiteral) || !timed(same, figures.repeated))
            return false;
    }
    return true;
}

} // namespace

int main(int argc, char *argv[])
{
    QCoreApplication app(argc, argv);
    const int count = argc > 1 ? std::clamp(QByteArray(argv[1]).toInt(), 1, Users - 2) : 20000;
    const int rounds = argc > 2 ? std::max(1, QByteArray(argv[2]).toInt()) : 5;

    QTemporaryDir dir;
    if (!dir.isValid() || !makeAccountSet(dir.path())) {
        std::fprintf(stderr, "bench_shapes: cannot make the account set\n");
        return 1;
    }
    Figures on;
    Figures off;
    Figures cached;
    for (int r = 0; r < rounds; ++r) {
        if (!round(dir.path(), Database::ShapeCache::DefaultSize, false, count, 7 + r, on)
            || !round(dir.path(), 0, false, count, 7 + r, off)
            || !round(dir.path(), Database::ShapeCache::DefaultSize, true, count, 7 + r, cached)) {
            std::fprintf(stderr, "bench_shapes: the user query did not return one row\n");
            return 1;
        }
    }
    const double fresh = median(on.newLiteral);
    const double repeatedOn = median(on.repeated);
    const double freshOff = median(off.newLiteral);
    const double repeatedOff = median(off.repeated);
    // The stricter anchor: the same text repeated on whichever path is faster for it.
    const double anchor = std::min(repeatedOn, repeatedOff);
    const double ratio = fresh / anchor;
    std::printf(
        "The user query in-process on SQLite (%d users), median of %d rounds x %d queries:\n",
        Users,
        rounds,
        count);
    std::printf("  shapes on,  a new user number each time  %8.1f us\n", fresh);
    std::printf("  shapes on,  one text repeated            %8.1f us\n", repeatedOn);
    std::printf("  shapes off, a new user number each time  %8.1f us\n", freshOff);
    std::printf("  shapes off, one text repeated            %8.1f us\n", repeatedOff);
    std::printf(
        "  new literal / same text repeated: %.2f x; goal <= 1.20: %s (shapes off: %.2f x)\n",
        ratio,
        ratio <= 1.2 ? "met" : "NOT met",
        freshOff / anchor);
    std::printf("With the users' table and index in SQLite's page cache beforehand (shapes on):\n");
    std::printf("  a new user number each time  %8.1f us, one text repeated %8.1f us: %.2f x\n",
                median(cached.newLiteral),
                median(cached.repeated),
                median(cached.newLiteral) / median(cached.repeated));
    reportFigure({"user query in-process, a new user number each time",
                  fresh,
                  "us",
                  "the same text repeated",
                  anchor,
                  "ratio <= 1.2"});
    return 0;
}
