// What a server's connection may make or hold (DatabaseConnection::Limits) and how another
// thread stops its statements (StatementInterrupt), on the embedded engine.
#include "ResultVerify.h"

#include "CompactRows.h"
#include "ConnectionSettings.h"
#include "EmbeddedConnection.h"
#include "RowCursor.h"
#include "SqliteControl.h"
#include "StatementInterrupt.h"

#include <QElapsedTimer>
#include <QSemaphore>
#include <QTemporaryDir>
#include <QThread>

#include <memory>

using namespace Tarvo;
using namespace Tarvo::Database;

namespace {

constexpr qint64 ValueLimit = 1024 * 1024;

// Counts to `rows` in SQLite: seconds of work for a few tens of millions.
QString counting(qint64 rows)
{
    return QStringLiteral(
               "WITH RECURSIVE c(x) AS (SELECT 1 UNION ALL SELECT x + 1 FROM c WHERE x < %1) "
               "SELECT COUNT(*) FROM c")
        .arg(rows);
}

} // namespace

class tst_ConnectionLimits : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void valuesAreHeldToTheLimit_data();
    void valuesAreHeldToTheLimit();
    void scalarReadsNoOtherRow();
    void rowsDrainedForOpenCursorsAreHeldToTheLimit();
    void interruptStopsARunningStatement();

private:
    std::unique_ptr<EmbeddedConnection> open(DatabaseConnection::Limits limits);

    std::unique_ptr<QTemporaryDir> m_folder;
};

void tst_ConnectionLimits::init()
{
    if (!SqliteControl::isAvailable())
        QSKIP("this build cannot reach SQLite's own interface");
    m_folder = std::make_unique<QTemporaryDir>();
}

std::unique_ptr<EmbeddedConnection> tst_ConnectionLimits::open(DatabaseConnection::Limits limits)
{
    auto connection = std::make_unique<EmbeddedConnection>(m_folder->path());
    connection->setLimits(limits);
    if (!connection->open(ConnectionSettings::defaults()))
        return {};
    return connection;
}

void tst_ConnectionLimits::valuesAreHeldToTheLimit_data()
{
    QTest::addColumn<QString>("expression");
    QTest::addColumn<bool>("made");
    const qint64 over = ValueLimit + 1;
    QTest::newRow("bytes at the limit") << QStringLiteral("randomblob(%1)").arg(ValueLimit) << true;
    QTest::newRow("bytes over") << QStringLiteral("randomblob(%1)").arg(over) << false;
    QTest::newRow("zeros over") << QStringLiteral("zeroblob(%1)").arg(over) << false;
    QTest::newRow("text within") << QStringLiteral("hex(zeroblob(%1))").arg(ValueLimit / 2 - 1)
                                 << true;
    QTest::newRow("text over") << QStringLiteral("hex(zeroblob(%1))").arg(ValueLimit / 2 + 1)
                               << false;
    QTest::newRow("text grown past it")
        << QStringLiteral("replace(hex(zeroblob(300000)), '0', 'ab')") << false;
}

// The engine refuses to make a value larger than the limit: it never takes the memory.
void tst_ConnectionLimits::valuesAreHeldToTheLimit()
{
    QFETCH(QString, expression);
    QFETCH(bool, made);
    auto connection = open({ValueLimit, 0, 0});
    QVERIFY(connection);
    const Result<QVariant> value = connection->scalar(QStringLiteral("SELECT ") + expression);
    QCOMPARE(value.has_value(), made);
    if (made)
        QVERIFY(value->toByteArray().size() >= ValueLimit - 2);
    else
        QVERIFY2(value.error().contains(QStringLiteral("too big")), qPrintable(value.error()));
    // Without the limit the same value is made.
    auto unlimited = open({});
    QVERIFY_RESULT(unlimited->scalar(QStringLiteral("SELECT ") + expression));
}

// A scalar is the first row's first value: the rows after it are never made.
void tst_ConnectionLimits::scalarReadsNoOtherRow()
{
    auto connection = open({ValueLimit, 0, 0});
    QVERIFY(connection);
    const QString sql
        = QStringLiteral("SELECT 7 UNION ALL SELECT zeroblob(%1)").arg(2 * ValueLimit);
    QVariant value;
    QVERIFY_ASSIGN(value, connection->scalar(sql));
    QCOMPARE(value.toInt(), 7);
    QVERIFY(!connection->query(sql)); // reading the second row fails
}

// A statement that must not run beside open cursors reads their rows into memory first; a
// cursor whose rows would take more than the limit fails instead, and the connection goes on.
void tst_ConnectionLimits::rowsDrainedForOpenCursorsAreHeldToTheLimit()
{
    const QString rows = QStringLiteral(
        "WITH RECURSIVE c(x) AS (SELECT 1 UNION ALL SELECT x + 1 FROM c WHERE x < 20000) "
        "SELECT x, hex(zeroblob(100)) AS pad FROM c");
    for (const qint64 limit : {qint64(0), qint64(1024 * 1024)}) {
        auto connection = open({0, limit, 0});
        QVERIFY(connection);
        std::unique_ptr<RowCursor> small;
        QVERIFY_ASSIGN(small,
                       connection->openCursor(QStringLiteral("SELECT 1 UNION ALL SELECT 2")));
        std::unique_ptr<RowCursor> large;
        QVERIFY_ASSIGN(large, connection->openCursor(rows));
        CompactRows first(2);
        QVERIFY_RESULT(large->fetch(10, first));
        const QString table = QStringLiteral("t%1").arg(limit);
        QVERIFY_RESULT(connection->execute(QStringLiteral("CREATE TABLE %1 (a int)").arg(table)));

        CompactRows rest(2);
        Result<qsizetype> fetched = qsizetype(0);
        while (fetched && !large->atEnd())
            fetched = large->fetch(5000, rest);
        if (limit == 0) {
            QVERIFY_RESULT(fetched);
            QCOMPARE(rest.rowCount(), 20000 - 10);
            QCOMPARE(rest.value(rest.rowCount() - 1, 0).toInt(), 20000);
        } else {
            QVERIFY(!fetched);
            QVERIFY2(fetched.error().contains(QStringLiteral("查询结果太大")),
                     qPrintable(fetched.error()));
            QVERIFY(large->atEnd());
        }
        // The small cursor kept its rows, and the connection serves on.
        CompactRows kept(1);
        QVERIFY_RESULT(small->fetch(10, kept));
        QCOMPARE(kept.rowCount(), 2);
        QCOMPARE(connection->scalar(QStringLiteral("SELECT COUNT(*) FROM ") + table)->toInt(), 0);
    }
}

// Another thread stops a statement that runs on the connection's own thread: it fails soon,
// and once the interrupt is cleared the connection serves again.
void tst_ConnectionLimits::interruptStopsARunningStatement()
{
    const auto interrupt = std::make_shared<StatementInterrupt>();
    QSemaphore started;
    QSemaphore go;
    Result<QVariant> stopped = QVariant();
    Result<QVariant> after = QVariant();
    qint64 stoppedAfterMs = -1;
    std::unique_ptr<QThread> thread(QThread::create([&] {
        EmbeddedConnection connection(m_folder->path());
        if (!connection.open(ConnectionSettings::defaults()))
            return;
        connection.setInterrupt(interrupt);
        started.release();
        QElapsedTimer timer;
        timer.start();
        stopped = connection.scalar(counting(2000000000)); // minutes of work
        stoppedAfterMs = timer.elapsed();
        go.acquire();
        after = connection.scalar(counting(1000));
    }));
    thread->start();
    QVERIFY(started.tryAcquire(1, 30000));
    QThread::msleep(300);
    QElapsedTimer sinceSet;
    sinceSet.start();
    interrupt->set();
    QTRY_VERIFY_WITH_TIMEOUT(stoppedAfterMs >= 0, 20000);
    const qint64 reactionMs = sinceSet.elapsed();
    QVERIFY2(reactionMs < 5000, qPrintable(QString::number(reactionMs)));
    QVERIFY(!stopped);
    QVERIFY2(stopped.error().contains(QStringLiteral("interrupt")), qPrintable(stopped.error()));
    interrupt->clear();
    go.release();
    QVERIFY(thread->wait(30000));
    QVERIFY2(after, qPrintable(errorOf(after)));
    QCOMPARE(after->toInt(), 1000);
}

QTEST_GUILESS_MAIN(tst_ConnectionLimits)
#include "tst_connectionlimits.moc"
