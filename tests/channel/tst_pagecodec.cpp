// A page of rows both ways: written straight into its frame (PageWriter) and read straight from
// it (ReceivedPage), against the page built as a tree of CBOR values and read back through the
// frame decoder, the schema and the value codec — the form every peer has spoken so far.
#include "FrameCodec.h"
#include "MessageSchema.h"
#include "PageWriter.h"
#include "Protocol.h"
#include "ReceivedPage.h"
#include "RowSetCursor.h"
#include "ValueCodec.h"

#include <QCborArray>
#include <QCborStreamWriter>
#include <QTest>
#include <QTimeZone>
#include <QtEndian>

using namespace Tarvo::Channel;

namespace {

constexpr qint64 Unbounded = 64 * 1024 * 1024;

// The page as the server built it before: a map, each value through encodeValue().
QByteArray pageAsMap(quint64 id,
                     quint64 cursor,
                     const QStringList &columns,
                     bool withColumns,
                     const QList<Row> &rows,
                     bool atEnd)
{
    QCborMap page{{Protocol::Type, QString(Protocol::Msg::Page)}, {Protocol::Id, qint64(id)}};
    page.insert(QLatin1StringView("cursor"), qint64(cursor));
    if (withColumns) {
        QCborArray names;
        for (const QString &name : columns)
            names.append(name);
        page.insert(QLatin1StringView("columns"), names);
    }
    page.insert(QLatin1StringView("atEnd"), false);
    QCborArray array;
    for (const Row &row : rows) {
        QCborArray values;
        for (const QVariant &value : row)
            values.append(encodeValue(value));
        array.append(values);
    }
    page.insert(QLatin1StringView("rows"), array);
    page.insert(QLatin1StringView("atEnd"), atEnd);
    return encodeFrame(page);
}

QByteArray pageWritten(quint64 id,
                       quint64 cursor,
                       const QStringList &columns,
                       bool withColumns,
                       const QList<Row> &rows,
                       bool atEnd)
{
    PageWriter writer(id, cursor, columns, withColumns, {Unbounded, Unbounded, 1000000});
    for (const Row &row : rows) {
        qint64 bound = PageWriter::RowHeaderBound;
        for (const QVariant &value : row)
            bound += encodedSizeBound(value);
        if (writer.beginRow(bound) != PageWriter::Fit::Fits)
            return {};
        for (const QVariant &value : row)
            writer.appendValue(value);
    }
    return writer.finish(atEnd);
}

// The rows of a page's frame as the old reader has them: the decoded map, checked by the
// schema, each value through decodeValue().
QList<Row> rowsByMap(const QByteArray &frame, QCborMap *fields = nullptr)
{
    FrameDecoder decoder(FrameLimits::forStream(MessageSchema::Stream::ToWorkstation, Unbounded));
    decoder.append(frame);
    QCborMap message;
    if (decoder.next(message) != FrameDecoder::Result::Message)
        return {};
    if (!MessageSchema::check(message, MessageSchema::Stream::ToWorkstation).isEmpty())
        return {};
    QList<Row> rows;
    for (const QCborValue &item : message.value(QLatin1StringView("rows")).toArray()) {
        Row row;
        for (const QCborValue &value : item.toArray())
            row.append(*decodeValue(value));
        rows.append(row);
    }
    message.remove(QLatin1StringView("rows"));
    if (fields)
        *fields = message;
    return rows;
}

// The page of a frame as the workstation takes it now.
std::optional<ReceivedPage> pageOf(const QByteArray &frame)
{
    FrameDecoder decoder(FrameLimits::forStream(MessageSchema::Stream::ToWorkstation, Unbounded));
    decoder.append(frame);
    QCborMap message;
    std::optional<ReceivedPage> page;
    if (decoder.next(message, &page) != FrameDecoder::Result::Message)
        return std::nullopt;
    return page;
}

// Whether two messages have the same fields, in whatever order.
bool sameFields(const QCborMap &a, const QCborMap &b)
{
    if (a.size() != b.size())
        return false;
    for (auto it = a.constBegin(); it != a.constEnd(); ++it) {
        if (!b.contains(it.key()) || b.value(it.key()) != it.value())
            return false;
    }
    return true;
}

// In the table of page limits: a bound this far above Room is that far from the room the frame
// leaves for rows.
constexpr qint64 Room = 1000000000;

const QStringList Columns{QStringLiteral("FID"), QStringLiteral("名称"), QStringLiteral("x")};

Row row(QVariant a, QVariant b, QVariant c)
{
    return {std::move(a), std::move(b), std::move(c)};
}

QList<Row> manyRows(int count)
{
    QList<Row> rows;
    for (int i = 0; i < count; ++i)
        rows.append(row(i * 7919 - 40000, QStringLiteral("物料%1").arg(i), i * 0.25));
    return rows;
}

} // namespace

class tst_PageCodec : public QObject
{
    Q_OBJECT

private slots:
    void samePageBothWays_data();
    void samePageBothWays();
    void rowsAreTakenInPieces();
    void limitsOfAPage_data();
    void limitsOfAPage();
    void rowsKeptBackCarryOver();
    void otherFormsOfAPage_data();
    void otherFormsOfAPage();
    void brokenPagesAreLeftToTheDecoder_data();
    void brokenPagesAreLeftToTheDecoder();
};

void tst_PageCodec::samePageBothWays_data()
{
    QTest::addColumn<QList<Row>>("rows");
    QTest::addColumn<bool>("withColumns");
    QTest::addColumn<bool>("atEnd");

    const QDate day(2026, 12, 18);
    const QTime time(9, 30, 15, 250);
    QTest::newRow("no rows") << QList<Row>() << true << true;
    QTest::newRow("nulls and bools") << QList<Row>{row(QVariant(), true, false)} << false << false;
    QTest::newRow("whole numbers")
        << QList<Row>{row(0, -1, 23),
                      row(24, -25, 255),
                      row(256, 65535, -65537),
                      row(std::numeric_limits<qint64>::max(),
                          std::numeric_limits<qint64>::min(),
                          qulonglong(5)),
                      row(qulonglong(std::numeric_limits<quint64>::max()), short(-3), 'c')}
        << true << false;
    QTest::newRow("floating point")
        << QList<Row>{row(0.5, -1e300, 3.0f),
                      row(std::numeric_limits<double>::infinity(), 0.0, -0.0)}
        << true << true;
    QTest::newRow("texts") << QList<Row>{row(QString(),
                                             QStringLiteral("华东分公司"),
                                             QStringLiteral("abc")),
                                         row(QString(23, QLatin1Char('x')),
                                             QString(24, QLatin1Char('y')),
                                             QString(300, QChar(0x4e2d))),
                                         row(QString(70000, QLatin1Char('z')),
                                             QStringLiteral("😀 é"),
                                             QString(QChar(0xd800)))}
                           << true << true;
    QTest::newRow("bytes") << QList<Row>{row(
        QByteArray(), QByteArray("\0\xff", 2), QByteArray(1000, 'b'))}
                           << false << true;
    QTest::newRow("dates and times")
        << QList<Row>{row(QDateTime(day, time),
                          QDateTime(day, time, Qt::UTC),
                          QDateTime(day, time, Qt::OffsetFromUTC, 8 * 3600)),
                      row(day, time, QDateTime(QDate(12000, 1, 1), time)),
                      row(QDateTime(), QDate(), QVariant(QMetaType::fromType<QString>()))}
        << true << false;
    QTest::newRow("23 rows") << manyRows(23) << true << false;
    QTest::newRow("24 rows") << manyRows(24) << false << false;
    QTest::newRow("256 rows") << manyRows(256) << true << true;
    QTest::newRow("65536 rows") << manyRows(65536) << false << true;
}

// The frame written straight is byte for byte the frame of the map, and either reader takes
// from it what the old reader takes from the map's frame.
void tst_PageCodec::samePageBothWays()
{
    QFETCH(QList<Row>, rows);
    QFETCH(bool, withColumns);
    QFETCH(bool, atEnd);

    const QByteArray old = pageAsMap(77, 5, Columns, withColumns, rows, atEnd);
    const QByteArray written = pageWritten(77, 5, Columns, withColumns, rows, atEnd);
    QCOMPARE(written.size(), old.size());
    QVERIFY(written == old);

    QCborMap fields;
    const QList<Row> expected = rowsByMap(old, &fields);
    QCOMPARE(expected.size(), rows.size());

    auto page = pageOf(written);
    QVERIFY(page);
    QCOMPARE(page->fields(), fields);
    QCOMPARE(page->id(), 77u);
    QCOMPARE(page->cursor(), 5u);
    QCOMPARE(page->atEnd(), atEnd);
    QCOMPARE(page->columns().has_value(), withColumns);
    QCOMPARE(page->rowCount(), rows.size());
    QVERIFY(!page->widthOtherThan(int(Columns.size())));
    const auto taken = page->takeRows(rows.size() + 1);
    QVERIFY(taken);
    QCOMPARE(*taken, expected);
    QCOMPARE(page->rowsLeft(), 0);
}

// A page taken a few rows at a time gives the rows once each, in order.
void tst_PageCodec::rowsAreTakenInPieces()
{
    const QList<Row> rows = manyRows(1000);
    auto page = pageOf(pageWritten(1, 2, Columns, true, rows, false));
    QVERIFY(page);
    QList<Row> got;
    for (const qsizetype piece : {1, 7, 256, 1, 1000}) {
        const auto taken = page->takeRows(piece);
        QVERIFY(taken);
        QCOMPARE(taken->size(), qMin(piece, rows.size() - got.size()));
        got.append(*taken);
    }
    QCOMPARE(got.size(), rows.size());
    QCOMPARE(got, rowsByMap(pageAsMap(1, 2, Columns, true, rows, false)));
    QCOMPARE(page->takeRows(10)->size(), 0);
}

void tst_PageCodec::limitsOfAPage_data()
{
    QTest::addColumn<qint64>("maxFrame");
    QTest::addColumn<qint64>("pageBytes");
    QTest::addColumn<int>("pageRows");
    QTest::addColumn<QList<qint64>>("bounds");
    // What beginRow() answers for each row, in order: F fits, N next page, T too large.
    QTest::addColumn<QString>("fits");

    QTest::newRow("page rows") << Unbounded << Unbounded << 3 << QList<qint64>{10, 10, 10, 10}
                               << QStringLiteral("FFF");
    // The page is full once its rows take pageBytes: at most one row beyond.
    QTest::newRow("page bytes") << Unbounded << qint64(100) << 100 << QList<qint64>{60, 60, 60}
                                << QStringLiteral("FF");
    // The frame leaves for the rows what the rest of the answer does not take, less the
    // headers of "rows" and its array.
    QTest::newRow("frame") << qint64(300) << Unbounded << 100 << QList<qint64>{Room - 25, 20, 5, 1}
                           << QStringLiteral("FFFN");
    QTest::newRow("frame exactly")
        << qint64(300) << Unbounded << 100 << QList<qint64>{Room, 1} << QStringLiteral("FN");
    QTest::newRow("too large for any frame")
        << qint64(300) << Unbounded << 100 << QList<qint64>{10, Room + 1} << QStringLiteral("FT");
    QTest::newRow("the whole frame for one row")
        << qint64(300) << Unbounded << 100 << QList<qint64>{Room} << QStringLiteral("F");
}

void tst_PageCodec::limitsOfAPage()
{
    QFETCH(qint64, maxFrame);
    QFETCH(qint64, pageBytes);
    QFETCH(int, pageRows);
    QFETCH(QList<qint64>, bounds);
    QFETCH(QString, fits);

    const QStringList columns{QStringLiteral("A")};
    // The answer around the rows, as the server measured it when it built the page as a map.
    const QCborMap rest{{Protocol::Type, QString(Protocol::Msg::Page)},
                        {Protocol::Id, 1},
                        {QLatin1StringView("cursor"), 1},
                        {QLatin1StringView("columns"), QCborArray{columns.first()}},
                        {QLatin1StringView("atEnd"), false}};
    const qint64 room = maxFrame - rest.toCborValue().toCbor().size() - 18;
    PageWriter writer(1, 1, columns, true, {maxFrame, pageBytes, pageRows});
    QString answered;
    for (qint64 bound : bounds) {
        if (bound >= Room / 2)
            bound = bound - Room + room;
        if (!writer.wantsRows())
            break;
        const PageWriter::Fit fit = writer.beginRow(bound);
        answered += fit == PageWriter::Fit::Fits       ? QLatin1Char('F')
                    : fit == PageWriter::Fit::NextPage ? QLatin1Char('N')
                                                       : QLatin1Char('T');
        if (fit != PageWriter::Fit::Fits)
            break;
        writer.appendText(QByteArrayView("a"));
    }
    QCOMPARE(answered, fits);
    QCOMPARE(writer.rowTooLarge(), fits.endsWith(QLatin1Char('T')));
    const QByteArray frame = writer.finish(false);
    QVERIFY(frame.size() - Protocol::HeaderSize <= maxFrame);
    auto page = pageOf(frame);
    QVERIFY(page);
    QCOMPARE(page->rowCount(), qsizetype(fits.count(QLatin1Char('F'))));
}

// Rows a page has no room for come first in the next one: every row once, in order, however
// the pages are cut (the cursor keeps back the row that did not fit).
void tst_PageCodec::rowsKeptBackCarryOver()
{
    RowSet set;
    set.columns = Columns;
    for (int i = 0; i < 50; ++i)
        set.rows.append(row(i, QString(i * 3, QLatin1Char('t')), QVariant()));
    RowSetCursor cursor(set);
    QList<Row> got;
    int pages = 0;
    while (!cursor.finished() && pages < 100) {
        PageWriter writer(1, 1, Columns, false, {600, 400, 7});
        QVERIFY(cursor.writeRows(writer));
        QVERIFY(!writer.rowTooLarge());
        QVERIFY(writer.rowCount() > 0);
        auto page = pageOf(writer.finish(cursor.finished()));
        QVERIFY(page);
        got.append(*page->takeRows(100));
        ++pages;
    }
    QCOMPARE(got, set.rows);
    QVERIFY(pages > 50 / 7);
}

void tst_PageCodec::otherFormsOfAPage_data()
{
    QTest::addColumn<QByteArray>("payload");
    QTest::addColumn<bool>("plain");

    // {type: page, id: 3, cursor: 4, atEnd: true, rows: [[...]]} in forms a peer may write.
    const auto page
        = [](const std::function<void(QCborStreamWriter &)> &rows, bool typeLast = false) {
              QByteArray bytes;
              QCborStreamWriter writer(&bytes);
              writer.startMap(5);
              if (!typeLast) {
                  writer.append(QLatin1StringView("type"));
                  writer.append(QLatin1StringView("page"));
              }
              writer.append(QLatin1StringView("rows"));
              rows(writer);
              writer.append(QLatin1StringView("id"));
              writer.append(3);
              writer.append(QLatin1StringView("atEnd"));
              writer.append(true);
              writer.append(QLatin1StringView("cursor"));
              writer.append(4);
              if (typeLast) {
                  writer.append(QLatin1StringView("type"));
                  writer.append(QLatin1StringView("page"));
              }
              writer.endMap();
              return bytes;
          };
    QTest::newRow("fields in another order") << page(
        [](QCborStreamWriter &w) {
            w.startArray(1);
            w.startArray(2);
            w.append(1);
            w.append(QLatin1StringView("a"));
            w.endArray();
            w.endArray();
        },
        true) << true;
    QTest::newRow("indefinite arrays") << page([](QCborStreamWriter &w) {
        w.startArray();
        w.startArray();
        w.append(1);
        w.append(QLatin1StringView("a"));
        w.endArray();
        w.startArray();
        w.append(2);
        w.appendNull();
        w.endArray();
        w.endArray();
    }) << true;
    QTest::newRow("half and single floats") << page([](QCborStreamWriter &w) {
        w.startArray(1);
        w.startArray(2);
        w.append(qfloat16(1.5));
        w.append(2.25f);
        w.endArray();
        w.endArray();
    }) << true;
    QByteArray chunked = page([](QCborStreamWriter &w) {
        w.startArray(1);
        w.startArray(1);
        w.append(QLatin1StringView("@@"));
        w.endArray();
        w.endArray();
    });
    // The text as one of indefinite length (0x7f) in two chunks, "华" and "东", and a break.
    chunked.replace(QByteArray("\x62@@"), QByteArray("\x7f\x63\xe5\x8d\x8e\x63\xe4\xb8\x9c\xff"));
    QTest::newRow("chunked text") << chunked << false;
    QTest::newRow("date-time as seconds") << page([](QCborStreamWriter &w) {
        w.startArray(1);
        w.startArray(1);
        w.append(QCborTag(QCborKnownTags::UnixTime_t));
        w.append(1700000000);
        w.endArray();
        w.endArray();
    }) << false;
}

// A page in a form other than the plain one is still a page: the general decoder takes it and
// the client reads it again in the plain form, with the same rows the old reader finds.
void tst_PageCodec::otherFormsOfAPage()
{
    QFETCH(QByteArray, payload);
    QFETCH(bool, plain);

    QByteArray frame(Protocol::HeaderSize, Qt::Uninitialized);
    qToBigEndian(quint32(payload.size()), frame.data());
    frame += payload;

    QCborMap fields;
    const QList<Row> expected = rowsByMap(frame, &fields);
    QVERIFY(!fields.isEmpty());
    QCOMPARE(ReceivedPage::scan(payload).has_value(), plain);
    auto page = plain ? ReceivedPage::scan(payload) : std::nullopt;
    if (!plain) {
        QCborMap message = fields;
        message.insert(QLatin1StringView("rows"),
                       QCborValue::fromCbor(payload).toMap().value(QLatin1StringView("rows")));
        page = ReceivedPage::fromMessage(message);
    }
    QVERIFY(page);
    QVERIFY(sameFields(page->fields(), fields));
    QCOMPARE(*page->takeRows(10), expected);
}

void tst_PageCodec::brokenPagesAreLeftToTheDecoder_data()
{
    QTest::addColumn<QByteArray>("payload");

    const auto page = [](const std::function<void(QCborStreamWriter &)> &value,
                         const char *extraKey = nullptr) {
        QByteArray bytes;
        QCborStreamWriter writer(&bytes);
        writer.startMap(extraKey ? 6 : 5);
        writer.append(QLatin1StringView("type"));
        writer.append(QLatin1StringView("page"));
        writer.append(QLatin1StringView("id"));
        writer.append(3);
        writer.append(QLatin1StringView("cursor"));
        writer.append(4);
        writer.append(QLatin1StringView("atEnd"));
        writer.append(false);
        if (extraKey) {
            writer.append(QLatin1StringView(extraKey));
            writer.append(1);
        }
        writer.append(QLatin1StringView("rows"));
        writer.startArray(1);
        writer.startArray(1);
        value(writer);
        writer.endArray();
        writer.endArray();
        writer.endMap();
        return bytes;
    };
    const auto text = [](QCborStreamWriter &w) {
        w.append(QLatin1StringView("ok"));
    };
    QTest::newRow("undefined") << page(
        [](QCborStreamWriter &w) { w.append(QCborSimpleType::Undefined); });
    QTest::newRow("simple value") << page(
        [](QCborStreamWriter &w) { w.append(QCborSimpleType(99)); });
    QTest::newRow("array as a value") << page([](QCborStreamWriter &w) {
        w.startArray(0);
        w.endArray();
    });
    QTest::newRow("unknown tag") << page([](QCborStreamWriter &w) {
        w.append(QCborTag(37));
        w.append(QByteArray(16, 'u'));
    });
    QTest::newRow("date-time that is none") << page([](QCborStreamWriter &w) {
        w.append(QCborKnownTags::DateTimeString);
        w.append(QLatin1StringView("yesterday"));
    });
    QTest::newRow("text not UTF-8")
        << page([](QCborStreamWriter &w) { w.appendTextString("\xff\xfe", 2); });
    QTest::newRow("unknown field") << page(text, "extra");
    QTest::newRow("field twice") << page(text, "id");
    QByteArray truncated = page(text);
    truncated.chop(1);
    QTest::newRow("cut short") << truncated;
    QTest::newRow("not a page") << QCborValue(
                                       QCborMap{{QStringLiteral("type"), QStringLiteral("pong")},
                                                {QStringLiteral("id"), 1}})
                                       .toCbor();
}

// What scan() does not take goes the general way, which says what is wrong exactly as before.
void tst_PageCodec::brokenPagesAreLeftToTheDecoder()
{
    QFETCH(QByteArray, payload);

    QVERIFY(!ReceivedPage::scan(payload));
    QByteArray frame(Protocol::HeaderSize, Qt::Uninitialized);
    qToBigEndian(quint32(payload.size()), frame.data());
    frame += payload;
    const FrameLimits limits
        = FrameLimits::forStream(MessageSchema::Stream::ToWorkstation, Unbounded);
    FrameDecoder old(limits);
    FrameDecoder now(limits);
    old.append(frame);
    now.append(frame);
    QCborMap oldMessage;
    QCborMap message;
    std::optional<ReceivedPage> page;
    QCOMPARE(now.next(message, &page), old.next(oldMessage));
    QVERIFY(!page);
    QCOMPARE(message, oldMessage);
    QCOMPARE(now.error().reason, old.error().reason);
    if (!old.failed() && QByteArrayView(QTest::currentDataTag()) != "not a page")
        QVERIFY(!MessageSchema::check(message, MessageSchema::Stream::ToWorkstation).isEmpty());
}

QTEST_GUILESS_MAIN(tst_PageCodec)
#include "tst_pagecodec.moc"
