// A query's rows read a part at a time on the embedded engine, as the SQL console's grid reads
// them: the cursor gives the same values, of the same types, as the driver gives the whole
// result (DatabaseConnection::query), whatever mix of types one column holds, across pages of
// the rows and chunks of the grid; and its statement serves the next run as before.
#include "ResultVerify.h"

#include "CompactRows.h"
#include "ConnectionSettings.h"
#include "EmbeddedConnection.h"
#include "RowCursor.h"

#include <QDir>
#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>
#include <QTemporaryDir>

#include <limits>
#include <memory>

using namespace Tarvo;
using namespace Tarvo::Database;

namespace {

const QString kRows = QStringLiteral("SELECT k, v, n FROM t ORDER BY k");
// Rows enough for three of CompactRows' pages.
constexpr int kRowCount = 2500;

// What the column v holds, in turn: every kind of value SQLite has, and the edges of each.
QList<QVariant> mixedValues()
{
    QString longText;
    for (int i = 0; i < 3000; ++i)
        longText += QStringLiteral("长文本%1;").arg(i);
    return {
        QVariant(QMetaType::fromType<QString>()), // NULL
        QVariant(QByteArray("\x00\xff\x10 blob", 8)),
        QVariant(3.25),
        QVariant(qint64(1) << 40 | 3),
        longText,
        QVariant(std::numeric_limits<qint64>::min()),
        QStringLiteral(""),       // an empty text (a null QString would be bound as NULL)
        QVariant(QByteArray("")), // an empty blob
        QVariant(-1e308),
        QStringLiteral("中文 with a \0 inside"),
        QVariant(qint64(-7)),
        QStringLiteral("x"),
    };
}

// Fills master.db of `folder` through Qt's driver on a connection of its own, the values bound
// as they are, so that no statement text stands between them and the table.
QString fill(const QString &folder)
{
    const QString name = QStringLiteral("tst_querycursor_fill");
    QString error;
    {
        QSqlDatabase database = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), name);
        database.setDatabaseName(QDir(folder).filePath(QStringLiteral("master.db")));
        if (!database.open())
            return database.lastError().text();
        QSqlQuery query(database);
        query.exec(QStringLiteral("CREATE TABLE t (k INTEGER PRIMARY KEY, v, n INTEGER)"));
        database.transaction();
        query.prepare(QStringLiteral("INSERT INTO t VALUES (?, ?, ?)"));
        const QList<QVariant> values = mixedValues();
        for (int k = 0; k < kRowCount && error.isEmpty(); ++k) {
            query.bindValue(0, k);
            query.bindValue(1, values.at(k % values.size()));
            query.bindValue(2, k % 7 == 0 ? QVariant(QMetaType::fromType<qint64>()) : QVariant(k));
            if (!query.exec())
                error = query.lastError().text();
        }
        database.commit();
    }
    QSqlDatabase::removeDatabase(name);
    return error;
}

// The rows of the whole result as the driver reads them, held as the grid holds them.
CompactRows throughDriver(const DataSet &rows)
{
    CompactRows held(rows.columnCount());
    for (int row = 0; row < rows.rowCount(); ++row) {
        QList<QVariant> values;
        for (int column = 0; column < rows.columnCount(); ++column)
            values << rows.value(row, column);
        held.appendRow(values.constData());
    }
    return held;
}

// The first difference of two sets of rows, or an empty text.
QString difference(const CompactRows &actual, const CompactRows &expected)
{
    if (actual.rowCount() != expected.rowCount() || actual.columnCount() != expected.columnCount())
        return QStringLiteral("%1 rows of %2 columns, expected %3 of %4")
            .arg(actual.rowCount())
            .arg(actual.columnCount())
            .arg(expected.rowCount())
            .arg(expected.columnCount());
    for (qsizetype row = 0; row < expected.rowCount(); ++row) {
        for (int column = 0; column < expected.columnCount(); ++column) {
            const CompactRows::Cell a = actual.cell(row, column);
            const CompactRows::Cell e = expected.cell(row, column);
            const QVariant av = actual.value(row, column);
            const QVariant ev = expected.value(row, column);
            // A text's slot is where it lies in its page, which differs with how rows came.
            const bool heldApart
                = e.type == CompactRows::CellType::Text || e.type == CompactRows::CellType::Bytes;
            if (a.type != e.type || (!heldApart && a.slot != e.slot) || a.bytes != e.bytes
                || av.metaType() != ev.metaType() || av != ev || av.isNull() != ev.isNull())
                return QStringLiteral("row %1 column %2: %3 (%4), expected %5 (%6)")
                    .arg(row)
                    .arg(column)
                    .arg(av.toString().left(40), QString::fromLatin1(av.typeName()))
                    .arg(ev.toString().left(40), QString::fromLatin1(ev.typeName()));
        }
    }
    return {};
}

} // namespace

class tst_QueryCursor : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void readsWhatTheDriverReads_data();
    void readsWhatTheDriverReads();
    void statementServesTheNextRun();
    void failureInTheRowsReachesTheReader();

private:
    std::unique_ptr<EmbeddedConnection> open();

    QTemporaryDir m_folder;
    DataSet m_expected;
};

std::unique_ptr<EmbeddedConnection> tst_QueryCursor::open()
{
    auto connection = std::make_unique<EmbeddedConnection>(m_folder.path());
    if (!connection->open(ConnectionSettings::defaults()))
        return {};
    return connection;
}

void tst_QueryCursor::initTestCase()
{
    QVERIFY(m_folder.isValid());
    const QString filled = fill(m_folder.path());
    QVERIFY2(filled.isEmpty(), qPrintable(filled));
    auto connection = open();
    QVERIFY(connection);
    QVERIFY_ASSIGN(m_expected, connection->query(kRows));
    QCOMPARE(m_expected.rowCount(), kRowCount);
    // The reference itself holds what was stored, the edges included.
    const QList<QVariant> values = mixedValues();
    for (int k = 0; k < values.size(); ++k) {
        const QVariant stored = m_expected.value(k, 1);
        QCOMPARE(stored.isNull(), k == 0);
        if (k > 0)
            QCOMPARE(stored, values.at(k));
    }
    QCOMPARE(m_expected.value(3, 1).toLongLong(), (qint64(1) << 40) | 3);
}

void tst_QueryCursor::readsWhatTheDriverReads_data()
{
    QTest::addColumn<QList<qsizetype>>("chunks");
    // The grid's chunk, the first row alone (the driver's own), and chunks that end inside and
    // across pages of the rows.
    QTest::newRow("grid's chunks") << QList<qsizetype>{256};
    QTest::newRow("first row alone") << QList<qsizetype>{1, 5, 1000, 777};
    QTest::newRow("all at once") << QList<qsizetype>{std::numeric_limits<qsizetype>::max()};
}

void tst_QueryCursor::readsWhatTheDriverReads()
{
    QFETCH(QList<qsizetype>, chunks);
    auto connection = open();
    QVERIFY(connection);
    std::unique_ptr<RowCursor> cursor;
    QVERIFY_ASSIGN(cursor, connection->openCursor(kRows));
    QCOMPARE(cursor->columns(), m_expected.columns());
    CompactRows read(3);
    for (qsizetype i = 0; !cursor->atEnd(); ++i) {
        qsizetype fetched = 0;
        QVERIFY_ASSIGN(fetched, cursor->fetch(chunks.at(qMin(i, chunks.size() - 1)), read));
        QVERIFY(fetched > 0 || cursor->atEnd());
        QVERIFY(i <= kRowCount);
    }
    const QString different = difference(read, throughDriver(m_expected));
    QVERIFY2(different.isEmpty(), qPrintable(different));
}

// The cursor's statement is the connection's kept one: a cursor read to its end, one let go
// half read and one read out by a script beside it all leave it fit for the next run.
void tst_QueryCursor::statementServesTheNextRun()
{
    auto connection = open();
    QVERIFY(connection);
    const CompactRows expected = throughDriver(m_expected);
    for (int run = 0; run < 2; ++run) {
        std::unique_ptr<RowCursor> cursor;
        QVERIFY_ASSIGN(cursor, connection->openCursor(kRows));
        CompactRows read(3);
        while (!cursor->atEnd())
            QVERIFY_RESULT(cursor->fetch(300, read));
        QCOMPARE(difference(read, expected), QString());
    }
    {
        std::unique_ptr<RowCursor> halfRead;
        QVERIFY_ASSIGN(halfRead, connection->openCursor(kRows));
        CompactRows read(3);
        QVERIFY_RESULT(halfRead->fetch(1500, read));
        halfRead->finish();
    }
    DataSet again;
    QVERIFY_ASSIGN(again, connection->query(kRows));
    QCOMPARE(difference(throughDriver(again), expected), QString());

    // A script reads the open cursor out first; it then hands out the rest as before.
    std::unique_ptr<RowCursor> cursor;
    QVERIFY_ASSIGN(cursor, connection->openCursor(kRows));
    CompactRows read(3);
    QVERIFY_RESULT(cursor->fetch(700, read));
    QVERIFY_RESULT(connection->execute(QStringLiteral("UPDATE t SET n = n")));
    while (!cursor->atEnd())
        QVERIFY_RESULT(cursor->fetch(256, read));
    QCOMPARE(difference(read, expected), QString());
}

// A value that cannot be made in the third row: the first rows come, then the engine's reason,
// the same as reading the whole result gives; the connection serves on.
void tst_QueryCursor::failureInTheRowsReachesTheReader()
{
    auto connection = open();
    QVERIFY(connection);
    const QString failing = QStringLiteral(
        "SELECT k, CASE WHEN k < 3 THEN k ELSE abs(-9223372036854775805 - k) END FROM t "
        "ORDER BY k");
    const Result<DataSet> whole = connection->query(failing);
    QVERIFY(!whole);
    std::unique_ptr<RowCursor> cursor;
    QVERIFY_ASSIGN(cursor, connection->openCursor(failing));
    CompactRows read(2);
    QCOMPARE(*cursor->fetch(1, read), 1);
    const Result<qsizetype> rest = cursor->fetch(100, read);
    QVERIFY(!rest);
    QCOMPARE(rest.error(), whole.error());
    QVERIFY2(rest.error().contains(QStringLiteral("overflow")), qPrintable(rest.error()));
    QVERIFY(cursor->atEnd());
    QCOMPARE(read.rowCount(), 3);
    QCOMPARE(read.value(2, 1).toLongLong(), 2);
    QCOMPARE(connection->scalar(QStringLiteral("SELECT COUNT(*) FROM t"))->toInt(), kRowCount);
}

QTEST_GUILESS_MAIN(tst_QueryCursor)
#include "tst_querycursor.moc"
