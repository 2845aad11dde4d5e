// The console's compact rows filled a value at a time (as a page of the channel is read) and
// read a cell at a time (as a page is written): the same rows as through QVariant.
#include "CompactRows.h"

#include <QDateTime>
#include <QTest>

#include <limits>

using Tarvo::CompactRows;

namespace {

using Cells = QList<QVariant>;

// Appends `value` the way a page's reader does: by its kind, texts as UTF-8.
void appendRaw(CompactRows &rows, const QVariant &value)
{
    if (value.isNull()) {
        rows.appendNull();
        return;
    }
    switch (value.typeId()) {
    case QMetaType::LongLong:
        rows.appendInteger(value.toLongLong());
        return;
    case QMetaType::Double:
        rows.appendDouble(value.toDouble());
        return;
    case QMetaType::Bool:
        rows.appendBool(value.toBool());
        return;
    case QMetaType::QString:
        rows.appendText(value.toString().toUtf8());
        return;
    case QMetaType::QByteArray:
        rows.appendBytes(value.toByteArray());
        return;
    default:
        rows.appendValue(value);
    }
}

} // namespace

class tst_CompactRows : public QObject
{
    Q_OBJECT

private slots:
    void valueAtATime_data();
    void valueAtATime();
    void partialRowIsDropped();
};

void tst_CompactRows::valueAtATime_data()
{
    QTest::addColumn<QList<Cells>>("rows");
    // The type cell() reports for each column of the first row.
    QTest::addColumn<QList<int>>("types");

    using T = CompactRows::CellType;
    const QDateTime when(QDate(2026, 12, 18), QTime(10, 0, 1, 5));
    QTest::newRow("one kind a column")
        << QList<Cells>{{qlonglong(1), 2.5, QStringLiteral("华东"), QByteArray("\0b", 2), true},
                        {qlonglong(-7), -0.0, QString(), QByteArray(), false}}
        << QList<int>{int(T::Int), int(T::Double), int(T::Text), int(T::Bytes), int(T::Bool)};
    QTest::newRow("kinds mixed in a column")
        << QList<Cells>{{QVariant(), QStringLiteral("x"), qlonglong(3), when, QDate(2026, 1, 2)},
                        {qlonglong(4), QVariant(), QStringLiteral("三"), QVariant(), 1.0},
                        {QStringLiteral("末"), 8.0, QVariant(), when, QVariant()}}
        << QList<int>{int(T::Null), int(T::Text), int(T::Int), int(T::Other), int(T::Other)};
    QList<Cells> many;
    for (int i = 0; i < 2500; ++i)
        many.append({qlonglong(i),
                     QString(i % 40, QChar(0x4e00 + i % 50)),
                     i * 0.5,
                     i % 3 ? QVariant() : QVariant(QByteArray(i % 7, 'b')),
                     i % 2 == 0});
    QTest::newRow("several pages")
        << many
        << QList<int>{int(T::Int), int(T::Text), int(T::Double), int(T::Bytes), int(T::Bool)};
    // Cells held in 4 bytes while they fit, and in 8 from the first that does not: a number
    // beyond 32 bits, a null among texts, a long blob; and the edges of 32 bits.
    QList<Cells> widening;
    for (int i = 0; i < 1500; ++i) {
        const qlonglong edge = i % 2 ? std::numeric_limits<qint32>::max() - i
                                     : std::numeric_limits<qint32>::min() + i;
        widening.append({i == 700 ? (qlonglong(1) << 40) : edge,
                         i == 900 ? QVariant() : QVariant(QStringLiteral("行%1").arg(i)),
                         QByteArray(i == 1200 ? 70000 : i % 5, char('a' + i % 26)),
                         i == 1100 ? QVariant(std::numeric_limits<qlonglong>::min())
                                   : QVariant(qlonglong(-i))});
    }
    QTest::newRow("widths change within a page")
        << widening << QList<int>{int(T::Int), int(T::Text), int(T::Bytes), int(T::Int)};
}

void tst_CompactRows::valueAtATime()
{
    QFETCH(QList<Cells>, rows);
    QFETCH(QList<int>, types);

    const int columns = int(rows.first().size());
    CompactRows byRow(columns);
    CompactRows byValue(columns);
    for (const Cells &row : rows) {
        byRow.appendRow(row.constData());
        for (const QVariant &value : row)
            appendRaw(byValue, value);
    }
    QCOMPARE(byValue.rowCount(), rows.size());
    for (qsizetype r = 0; r < rows.size(); ++r) {
        for (int c = 0; c < columns; ++c) {
            QCOMPARE(byRow.value(r, c), rows.at(r).at(c));
            QCOMPARE(byValue.value(r, c), byRow.value(r, c));
            const CompactRows::Cell cell = byValue.cell(r, c);
            const QVariant value = byRow.value(r, c);
            switch (cell.type) {
            case CompactRows::CellType::Null:
                QVERIFY(value.isNull());
                break;
            case CompactRows::CellType::Int:
                QCOMPARE(qlonglong(cell.slot), value.toLongLong());
                break;
            case CompactRows::CellType::Double:
                QCOMPARE(cell.real(), value.toDouble());
                break;
            case CompactRows::CellType::Bool:
                QCOMPARE(cell.slot != 0, value.toBool());
                break;
            case CompactRows::CellType::Text:
                QCOMPARE(cell.bytes.toByteArray(), value.toString().toUtf8());
                break;
            case CompactRows::CellType::Bytes:
                QCOMPARE(cell.bytes.toByteArray(), value.toByteArray());
                break;
            default:
                QVERIFY(value.isValid());
                break;
            }
            if (r == 0)
                QCOMPARE(int(cell.type), types.at(c));
        }
    }
}

// A row left half-filled (its page could not be read to the end) leaves no trace: the next row
// goes where it would have gone, and the texts before it are unchanged.
void tst_CompactRows::partialRowIsDropped()
{
    CompactRows rows(3);
    rows.appendInteger(1);
    rows.appendText("eins");
    rows.appendValue(QDate(2026, 1, 1));
    rows.appendInteger(2);
    rows.appendText("zwei, halb");
    rows.dropPartialRow();
    QCOMPARE(rows.rowCount(), 1);
    rows.appendNull();
    rows.appendText("drei");
    rows.appendDouble(3.5);
    QCOMPARE(rows.rowCount(), 2);
    QCOMPARE(rows.value(0, 1), QVariant(QStringLiteral("eins")));
    QCOMPARE(rows.value(0, 2), QVariant(QDate(2026, 1, 1)));
    QVERIFY(rows.value(1, 0).isNull());
    QCOMPARE(rows.value(1, 1), QVariant(QStringLiteral("drei")));
    QCOMPARE(rows.value(1, 2), QVariant(3.5));
    QCOMPARE(rows.cell(1, 1).bytes.toByteArray(), QByteArray("drei"));
}

QTEST_GUILESS_MAIN(tst_CompactRows)
#include "tst_compactrows.moc"
