// The frame decoder, the message schema and the value codec: what both ends read off the wire.
#include "FrameCodec.h"
#include "MessageSchema.h"
#include "Protocol.h"
#include "ValueCodec.h"

#include <QCborArray>
#include <QCborStreamWriter>
#include <QTest>
#include <QTimeZone>
#include <QtEndian>

using namespace Tarvo::Channel;
using Stream = MessageSchema::Stream;

namespace {

QByteArray header(quint32 length)
{
    QByteArray bytes(4, Qt::Uninitialized);
    qToBigEndian(length, bytes.data());
    return bytes;
}

QByteArray rawFrame(const QByteArray &payload)
{
    return header(quint32(payload.size())) + payload;
}

QCborMap ping(qint64 id)
{
    return {{QStringLiteral("type"), QStringLiteral("ping")}, {QStringLiteral("id"), id}};
}

// A sign-on map whose frame payload is exactly `size` bytes.
QCborMap signOnOfSize(qint64 size)
{
    QCborMap map{{QStringLiteral("type"), QStringLiteral("sign-on")},
                 {QStringLiteral("version"), 1},
                 {QStringLiteral("clientId"), QByteArray(16, 'c')},
                 {QStringLiteral("clientFirst"), QString()}};
    // The empty text takes one byte; a text of n bytes takes n and a header of 1, 2, 3 or 5.
    const qint64 rest = map.toCborValue().toCbor().size() - 1;
    const auto headerSize = [](qint64 n) {
        return n < 24 ? 1 : n < 256 ? 2 : n < 65536 ? 3 : 5;
    };
    for (const int h : {1, 2, 3, 5}) {
        const qint64 n = size - rest - h;
        if (n >= 0 && headerSize(n) == h) {
            map.insert(QStringLiteral("clientFirst"), QString(n, QLatin1Char('x')));
            break;
        }
    }
    return map;
}

} // namespace

class tst_FrameDecoder : public QObject
{
    Q_OBJECT

private slots:
    void everySplitGivesTheSameFrames();
    void lengthAgainstTheLimit_data();
    void lengthAgainstTheLimit();
    void oversizedHeaderIsRefusedBeforeThePayload();
    void limitGrowsBetweenFrames();
    void malformedPayload_data();
    void malformedPayload();
    void errorIsFinal();
    void structureLimits_data();
    void structureLimits();
    void bombIsRefusedBeforeItIsBuilt();
    void messages_data();
    void messages();
    void values_data();
    void values();
    void valuesOutsideTheCodecAreText();
    void sizeBoundHoldsForEveryValue_data();
    void sizeBoundHoldsForEveryValue();
};

void tst_FrameDecoder::everySplitGivesTheSameFrames()
{
    const QCborMap first = ping(1);
    const QCborMap second{{QStringLiteral("type"), QStringLiteral("scalar")},
                          {QStringLiteral("id"), 2},
                          {QStringLiteral("sql"), QStringLiteral("SELECT '汉字'")}};
    const QByteArray stream = encodeFrame(first) + encodeFrame(second);
    // Every cut into three pieces, so each piece boundary lands everywhere.
    for (qsizetype a = 0; a <= stream.size(); ++a) {
        for (qsizetype b = a; b <= stream.size(); b += 3) {
            FrameDecoder decoder(FrameLimits{Protocol::SignOnFrameLimit});
            QList<QCborMap> got;
            for (const QByteArray &piece : {stream.left(a), stream.mid(a, b - a), stream.mid(b)}) {
                decoder.append(piece);
                QCborMap message;
                while (decoder.next(message) == FrameDecoder::Result::Message)
                    got.append(message);
            }
            QVERIFY2(!decoder.failed(), qPrintable(decoder.error().reason));
            QCOMPARE(got.size(), 2);
            QCOMPARE(got[0], first);
            QCOMPARE(got[1], second);
            QCOMPARE(decoder.bufferedBytes(), 0);
        }
    }
}

void tst_FrameDecoder::lengthAgainstTheLimit_data()
{
    QTest::addColumn<qint64>("limit");
    QTest::addColumn<qint64>("size");
    QTest::addColumn<bool>("accepted");
    const qint64 signOn = Protocol::SignOnFrameLimit;
    QTest::newRow("sign-on: at the limit") << signOn << signOn << true;
    QTest::newRow("sign-on: one over") << signOn << signOn + 1 << false;
    const qint64 after = 256 * 1024;
    QTest::newRow("signed on: at the limit") << after << after << true;
    QTest::newRow("signed on: one over") << after << after + 1 << false;
}

void tst_FrameDecoder::lengthAgainstTheLimit()
{
    QFETCH(qint64, limit);
    QFETCH(qint64, size);
    QFETCH(bool, accepted);
    const QByteArray frame = encodeFrame(signOnOfSize(size));
    QCOMPARE(frame.size(), size + 4);
    FrameDecoder decoder(FrameLimits{limit});
    decoder.append(frame);
    QCborMap message;
    const FrameDecoder::Result result = decoder.next(message);
    QCOMPARE(result, accepted ? FrameDecoder::Result::Message : FrameDecoder::Result::Error);
    if (!accepted) {
        QCOMPARE(decoder.error().code, QString(Protocol::Error::FrameTooLarge));
        QVERIFY(decoder.error().reason.contains(QString::number(size)));
    }
}

void tst_FrameDecoder::oversizedHeaderIsRefusedBeforeThePayload()
{
    FrameDecoder decoder(FrameLimits{Protocol::SignOnFrameLimit});
    QCborMap message;
    decoder.append(header(0xffffffffu).left(3));
    QCOMPARE(decoder.next(message), FrameDecoder::Result::NeedMore);
    decoder.append(header(0xffffffffu).mid(3));
    // No payload byte has arrived; the length alone decides, and nothing is kept.
    QCOMPARE(decoder.next(message), FrameDecoder::Result::Error);
    QCOMPARE(decoder.error().code, QString(Protocol::Error::FrameTooLarge));
    QCOMPARE(decoder.bufferedBytes(), 0);
}

void tst_FrameDecoder::limitGrowsBetweenFrames()
{
    // A big frame right behind the last small one is judged by the limit in force when its
    // header is read.
    const QByteArray big = encodeFrame(signOnOfSize(Protocol::SignOnFrameLimit * 4));
    FrameDecoder decoder(FrameLimits{Protocol::SignOnFrameLimit});
    decoder.append(encodeFrame(ping(1)) + big);
    QCborMap message;
    QCOMPARE(decoder.next(message), FrameDecoder::Result::Message);
    decoder.setLimits(FrameLimits{Protocol::DefaultFrameLimit});
    QCOMPARE(decoder.next(message), FrameDecoder::Result::Message);
    QCOMPARE(message.value(QStringLiteral("type")).toString(), QStringLiteral("sign-on"));
}

void tst_FrameDecoder::malformedPayload_data()
{
    QTest::addColumn<QByteArray>("payload");
    QTest::addColumn<QString>("reason");
    QTest::newRow("empty") << QByteArray() << "not valid CBOR";
    QTest::newRow("not CBOR") << QByteArray("\xff\xff\xff", 3) << "not valid CBOR";
    QTest::newRow("truncated map") << QByteArray::fromHex("a2647479706564") << "not valid CBOR";
    QTest::newRow("array") << QCborValue(QCborArray{1, 2}).toCbor() << "not a CBOR map";
    QTest::newRow("text") << QCborValue(QStringLiteral("ping")).toCbor() << "not a CBOR map";
    QTest::newRow("two items") << ping(1).toCborValue().toCbor() + QByteArray(1, '\0')
                               << "more than one";
    QTest::newRow("integer key") << QByteArray::fromHex("a10101") << "key is not text";
    QTest::newRow("duplicate key") << QByteArray::fromHex("a26269640162696402") << "appears twice";
    QTest::newRow("break without start") << QByteArray::fromHex("ff") << "not valid CBOR";
    QTest::newRow("nesting beyond reason")
        << QByteArray(100000, char(0x81)) + QByteArray(1, '\0') << "not valid CBOR";
}

void tst_FrameDecoder::malformedPayload()
{
    QFETCH(QByteArray, payload);
    QFETCH(QString, reason);
    FrameDecoder decoder(FrameLimits{Protocol::DefaultFrameLimit});
    decoder.append(rawFrame(payload));
    QCborMap message;
    QCOMPARE(decoder.next(message), FrameDecoder::Result::Error);
    QCOMPARE(decoder.error().code, QString(Protocol::Error::Malformed));
    QVERIFY2(decoder.error().reason.contains(reason), qPrintable(decoder.error().reason));
}

void tst_FrameDecoder::errorIsFinal()
{
    FrameDecoder decoder(FrameLimits{Protocol::SignOnFrameLimit});
    decoder.append(rawFrame(QByteArray("\xff", 1)));
    QCborMap message;
    QCOMPARE(decoder.next(message), FrameDecoder::Result::Error);
    // Good frames after a broken one are never read: the stream's framing is lost.
    decoder.append(encodeFrame(ping(1)));
    QCOMPARE(decoder.next(message), FrameDecoder::Result::Error);
    QCOMPARE(decoder.bufferedBytes(), 0);
}

namespace {

// A CBOR array header for `count` items, then the items.
QByteArray arrayOf(quint32 count, const QByteArray &items)
{
    QByteArray head(5, Qt::Uninitialized);
    head[0] = char(0x9a);
    qToBigEndian(count, head.data() + 1);
    return head + items;
}

// A request map {"type": "execute", "id": 1, "batches": <raw>, "transaction": false}.
QByteArray executeWith(const QByteArray &batches)
{
    return QByteArray::fromHex("a464747970656765786563757465626964016762617463686573") + batches
           + QByteArray::fromHex("6b7472616e73616374696f6ef4");
}

} // namespace

void tst_FrameDecoder::structureLimits_data()
{
    QTest::addColumn<int>("stream");
    QTest::addColumn<QByteArray>("payload");
    QTest::addColumn<QString>("refusal"); // empty: taken
    const int toServer = int(Stream::ToServer);
    const int toWorkstation = int(Stream::ToWorkstation);
    const int toNoticePort = int(Stream::ToNoticePort);

    QByteArray texts;
    for (int i = 0; i < 1000; ++i)
        texts += QCborValue(QStringLiteral("SELECT %1").arg(i)).toCbor();
    QTest::newRow("execute, 1000 batches")
        << toServer << executeWith(arrayOf(1000, texts)) << QString();
    QTest::newRow("execute, batches of empty arrays")
        << toServer << executeWith(arrayOf(3, QByteArray(3, char(0x80)))) << "deeper";
    QTest::newRow("execute, 65537 empty texts")
        << toServer << executeWith(arrayOf(65537, QByteArray(65537, char(0x60)))) << "items";
    QTest::newRow("execute, a tagged batch")
        << toServer << executeWith(arrayOf(1, QByteArray::fromHex("c06161"))) << "deeper";
    QTest::newRow("request nested three deep")
        << toServer << QByteArray::fromHex("a1617881818100") << "deeper";
    QTest::newRow("request with three arrays")
        << toServer << QByteArray::fromHex("a3616180616280616380") << "containers";

    QCborMap page{{QStringLiteral("type"), QStringLiteral("page")},
                  {QStringLiteral("id"), 1},
                  {QStringLiteral("cursor"), 1},
                  {QStringLiteral("atEnd"), true}};
    QCborArray rows;
    for (int i = 0; i < 100; ++i)
        rows.append(QCborArray{i, QCborValue(QDateTime(QDate(2026, 12, 18), QTime(9, 0)))});
    page.insert(QStringLiteral("rows"), rows);
    QTest::newRow("page of date-times")
        << toWorkstation << page.toCborValue().toCbor() << QString();
    QTest::newRow("page nested five deep")
        << toWorkstation << QByteArray::fromHex("a164726f77738181818100") << "deeper";

    QTest::newRow("listen with an array")
        << toNoticePort << QByteArray::fromHex("a16475736572818100") << "deeper";
    QTest::newRow("listen with 40 fields")
        << toNoticePort << QByteArray::fromHex("b828") + QByteArray(80, char(0x00)) << "items";
}

void tst_FrameDecoder::structureLimits()
{
    QFETCH(int, stream);
    QFETCH(QByteArray, payload);
    QFETCH(QString, refusal);
    FrameDecoder decoder(FrameLimits::forStream(Stream(stream), Protocol::DefaultFrameLimit));
    decoder.append(rawFrame(payload));
    QCborMap message;
    const FrameDecoder::Result result = decoder.next(message);
    if (refusal.isEmpty()) {
        QVERIFY2(result == FrameDecoder::Result::Message, qPrintable(decoder.error().reason));
        return;
    }
    QCOMPARE(result, FrameDecoder::Result::Error);
    QCOMPARE(decoder.error().code, QString(Protocol::Error::Malformed));
    QVERIFY2(decoder.error().reason.contains(refusal), qPrintable(decoder.error().reason));
}

void tst_FrameDecoder::bombIsRefusedBeforeItIsBuilt()
{
    // 16 MiB of empty arrays in a request: built, each would cost some hundred bytes. The walk
    // stops at the first of them, too deep for a request, having built nothing.
    const qint64 size = Protocol::DefaultFrameLimit - 64;
    const QByteArray bomb = executeWith(arrayOf(quint32(size), QByteArray(size, char(0x80))));
    QVERIFY(bomb.size() <= Protocol::DefaultFrameLimit);
    FrameDecoder decoder(FrameLimits::forStream(Stream::ToServer, Protocol::DefaultFrameLimit));
    decoder.append(rawFrame(bomb));
    QCborMap message;
    QCOMPARE(decoder.next(message), FrameDecoder::Result::Error);
    QVERIFY2(decoder.error().reason.contains(QStringLiteral("deeper")),
             qPrintable(decoder.error().reason));
    QCOMPARE(decoder.bufferedBytes(), 0);
}

void tst_FrameDecoder::messages_data()
{
    QTest::addColumn<QCborMap>("message");
    QTest::addColumn<int>("stream");
    QTest::addColumn<QString>("problem"); // empty: valid

    const auto server = int(Stream::ToServer);
    const auto workstation = int(Stream::ToWorkstation);
    const QByteArray id16(16, 'i');
    const QCborMap signOn{{QStringLiteral("type"), QStringLiteral("sign-on")},
                          {QStringLiteral("version"), 1},
                          {QStringLiteral("clientId"), id16},
                          {QStringLiteral("clientFirst"), QStringLiteral("n,,n=a,r=b")}};
    QTest::newRow("sign-on") << signOn << server << QString();
    QCborMap extra = signOn;
    extra.insert(QStringLiteral("pass"), QStringLiteral("secret"));
    QTest::newRow("unknown field") << extra << server << "has no field \"pass\"";
    QCborMap missing = signOn;
    missing.remove(QStringLiteral("clientFirst"));
    QTest::newRow("missing field") << missing << server << "lacks the field \"clientFirst\"";
    QCborMap shortId = signOn;
    shortId.insert(QStringLiteral("clientId"), QByteArray(15, 'i'));
    QTest::newRow("client id of 15 bytes") << shortId << server << "wrong type";
    QCborMap textId = signOn;
    textId.insert(QStringLiteral("clientId"), QString(16, QLatin1Char('i')));
    QTest::newRow("client id as text") << textId << server << "wrong type";
    QTest::newRow("no type") << QCborMap{{QStringLiteral("id"), 1}} << server
                             << "\"type\" is missing";
    QTest::newRow("type not text")
        << QCborMap{{QStringLiteral("type"), 3}} << server << "\"type\" is missing";
    QTest::newRow("unknown type") << QCborMap{{QStringLiteral("type"), QStringLiteral("drop")}}
                                  << server << "unknown message type";
    QTest::newRow("server's message from a workstation")
        << QCborMap{{QStringLiteral("type"), QStringLiteral("pong")}, {QStringLiteral("id"), 1}}
        << server << "unknown message type";
    QTest::newRow("ping") << ping(0) << server << QString();
    QTest::newRow("negative id") << ping(-1) << server << "wrong type";
    QTest::newRow("id as text") << QCborMap{{QStringLiteral("type"), QStringLiteral("ping")},
                                            {QStringLiteral("id"), QStringLiteral("1")}}
                                << server << "wrong type";
    QTest::newRow("account set beyond 32 bits")
        << QCborMap{{QStringLiteral("type"), QStringLiteral("select-account-set")},
                    {QStringLiteral("id"), 1},
                    {QStringLiteral("accountSet"), qint64(1) << 31}}
        << server << "wrong type";
    QTest::newRow("batches with a number")
        << QCborMap{{QStringLiteral("type"), QStringLiteral("execute")},
                    {QStringLiteral("id"), 1},
                    {QStringLiteral("batches"), QCborArray{QStringLiteral("a"), 2}},
                    {QStringLiteral("transaction"), false}}
        << server << "wrong type";
    QTest::newRow("transaction as number")
        << QCborMap{{QStringLiteral("type"), QStringLiteral("execute")},
                    {QStringLiteral("id"), 1},
                    {QStringLiteral("batches"), QCborArray{}},
                    {QStringLiteral("transaction"), 0}}
        << server << "wrong type";

    const QCborMap page{{QStringLiteral("type"), QStringLiteral("page")},
                        {QStringLiteral("id"), 4},
                        {QStringLiteral("cursor"), 1},
                        {QStringLiteral("rows"),
                         QCborArray{QCborArray{1, QStringLiteral("x"), QCborValue(nullptr)}}},
                        {QStringLiteral("atEnd"), true}};
    QTest::newRow("page without columns") << page << workstation << QString();
    QCborMap nested = page;
    nested.insert(QStringLiteral("rows"), QCborArray{QCborArray{QCborArray{1}}});
    QTest::newRow("page with an array as value") << nested << workstation << "wrong type";
    QCborMap undefinedValue = page;
    undefinedValue.insert(QStringLiteral("rows"),
                          QCborArray{QCborArray{QCborValue(QCborValue::Undefined)}});
    QTest::newRow("page with undefined") << undefinedValue << workstation << "wrong type";
    QTest::newRow("error without id")
        << QCborMap{{QStringLiteral("type"), QStringLiteral("error")},
                    {QStringLiteral("code"), QStringLiteral("malformed")},
                    {QStringLiteral("reason"), QStringLiteral("x")}}
        << workstation << QString();
    QTest::newRow("account sets with a missing name")
        << QCborMap{{QStringLiteral("type"), QStringLiteral("account-sets")},
                    {QStringLiteral("id"), 1},
                    {QStringLiteral("accountSets"),
                     QCborArray{QCborMap{{QStringLiteral("key"), 1},
                                         {QStringLiteral("number"), QStringLiteral("A")}}}}}
        << workstation << "wrong type";
    QTest::newRow("time that is text")
        << QCborMap{{QStringLiteral("type"), QStringLiteral("time")},
                    {QStringLiteral("id"), 1},
                    {QStringLiteral("dateTime"), QStringLiteral("2024-01-01T00:00:00")}}
        << workstation << "wrong type";
    const QByteArray token(Protocol::NoticeTokenSize, 't');
    QTest::newRow("listen") << QCborMap{{QStringLiteral("type"), QStringLiteral("listen")},
                                        {QStringLiteral("clientId"), id16},
                                        {QStringLiteral("token"), token}}
                            << int(Stream::ToNoticePort) << QString();
    // The workstation names no user: the listener's user is its session's.
    QTest::newRow("listen naming a user")
        << QCborMap{{QStringLiteral("type"), QStringLiteral("listen")},
                    {QStringLiteral("clientId"), id16},
                    {QStringLiteral("user"), QStringLiteral("0001")}}
        << int(Stream::ToNoticePort) << "has no field \"user\"";
    QTest::newRow("listen on the channel port")
        << QCborMap{{QStringLiteral("type"), QStringLiteral("listen")},
                    {QStringLiteral("clientId"), id16},
                    {QStringLiteral("token"), token}}
        << server << "unknown message type";
    QTest::newRow("bill with a text id")
        << QCborMap{{QStringLiteral("type"), QStringLiteral("bill")},
                    {QStringLiteral("tranType"), 1},
                    {QStringLiteral("interId"), QStringLiteral("2")},
                    {QStringLiteral("billNo"), QStringLiteral("N")}}
        << int(Stream::ToListener) << "wrong type";
}

void tst_FrameDecoder::messages()
{
    QFETCH(QCborMap, message);
    QFETCH(int, stream);
    QFETCH(QString, problem);
    // Through the wire and back, as the peer would read it.
    FrameDecoder decoder(FrameLimits{Protocol::DefaultFrameLimit});
    decoder.append(encodeFrame(message));
    QCborMap read;
    QCOMPARE(decoder.next(read), FrameDecoder::Result::Message);
    const QString found = MessageSchema::check(read, Stream(stream));
    if (problem.isEmpty())
        QVERIFY2(found.isEmpty(), qPrintable(found));
    else
        QVERIFY2(found.contains(problem), qPrintable(found));
}

void tst_FrameDecoder::values_data()
{
    QTest::addColumn<QVariant>("value");
    QTest::newRow("null") << QVariant();
    QTest::newRow("null of a type") << QVariant(QMetaType::fromType<int>());
    QTest::newRow("true") << QVariant(true);
    QTest::newRow("false") << QVariant(false);
    QTest::newRow("zero") << QVariant(qlonglong(0));
    QTest::newRow("int64 min") << QVariant(std::numeric_limits<qlonglong>::min());
    QTest::newRow("int64 max") << QVariant(std::numeric_limits<qlonglong>::max());
    QTest::newRow("double") << QVariant(-1234.5678e-9);
    QTest::newRow("whole double stays double") << QVariant(2.0);
    QTest::newRow("empty text") << QVariant(QString(QLatin1StringView("")));
    QTest::newRow("Chinese text") << QVariant(QStringLiteral("单据编号 XSDD-0001 😀"));
    QTest::newRow("bytes") << QVariant(QByteArray("\0\1\2\xff", 4));
    QTest::newRow("local time, ms")
        << QVariant(QDateTime(QDate(2024, 2, 29), QTime(23, 59, 59, 999), Qt::LocalTime));
    QTest::newRow("UTC, ms") << QVariant(
        QDateTime(QDate(1999, 12, 31), QTime(0, 0, 0, 1), Qt::UTC));
    QTest::newRow("offset, ms") << QVariant(
        QDateTime(QDate(2010, 6, 1), QTime(8, 30, 15, 250), Qt::OffsetFromUTC, 8 * 3600));
}

void tst_FrameDecoder::values()
{
    QFETCH(QVariant, value);
    const QCborMap message{{QStringLiteral("type"), QStringLiteral("value")},
                           {QStringLiteral("id"), 1},
                           {QStringLiteral("value"), encodeValue(value)}};
    FrameDecoder decoder(FrameLimits{Protocol::DefaultFrameLimit});
    decoder.append(encodeFrame(message));
    QCborMap read;
    QCOMPARE(decoder.next(read), FrameDecoder::Result::Message);
    QCOMPARE(MessageSchema::check(read, Stream::ToWorkstation), QString());
    const std::optional<QVariant> back = decodeValue(read.value(QStringLiteral("value")));
    QVERIFY(back);
    if (value.isNull()) {
        QVERIFY(back->isNull());
        return;
    }
    if (value.metaType().id() == QMetaType::QDateTime) {
        // The same instant and the same kind of time, to the millisecond.
        QCOMPARE(back->metaType().id(), int(QMetaType::QDateTime));
        QCOMPARE(back->toDateTime(), value.toDateTime());
        QCOMPARE(back->toDateTime().timeSpec(), value.toDateTime().timeSpec());
        QCOMPARE(back->toDateTime().offsetFromUtc(), value.toDateTime().offsetFromUtc());
        QCOMPARE(back->toDateTime().time().msec(), value.toDateTime().time().msec());
        return;
    }
    QCOMPARE(back->metaType(), value.metaType());
    QCOMPARE(*back, value);
}

void tst_FrameDecoder::valuesOutsideTheCodecAreText()
{
    QCOMPARE(decodeValue(encodeValue(QDate(2024, 1, 2))),
             std::optional<QVariant>(QStringLiteral("2024-01-02")));
    QCOMPARE(decodeValue(encodeValue(QVariant(quint64(1) << 63))),
             std::optional<QVariant>(QStringLiteral("9223372036854775808")));
    QCOMPARE(decodeValue(encodeValue(QVariant(quint64(5)))),
             std::optional<QVariant>(QVariant(qlonglong(5))));
    QCOMPARE(decodeValue(encodeValue(QVariant(int(-7)))),
             std::optional<QVariant>(QVariant(qlonglong(-7))));
    const QDateTime farFuture(QDate(12000, 1, 1), QTime(0, 0), Qt::UTC);
    QCOMPARE(decodeValue(encodeValue(farFuture))->metaType().id(), int(QMetaType::QString));
    QVERIFY(decodeValue(encodeValue(QDateTime()))->isNull());
    // What a peer may not send as a value.
    QVERIFY(!decodeValue(QCborValue(QCborValue::Undefined)));
    QVERIFY(!decodeValue(QCborValue(QCborArray{1})));
    QVERIFY(!decodeValue(QCborValue(QCborKnownTags::DateTimeString, QStringLiteral("not a date"))));
    QVERIFY(!decodeValue(QCborValue(QCborSimpleType(99))));
}

void tst_FrameDecoder::sizeBoundHoldsForEveryValue_data()
{
    values_data();
    QTest::newRow("surrogate pair") << QVariant(QStringLiteral("😀😀"));
    QTest::newRow("lone surrogate") << QVariant(QString(QChar(0xd800)));
    QTest::newRow("long text") << QVariant(QString(70000, QChar(0x4e2d)));
    QTest::newRow("date") << QVariant(QDate(2024, 1, 2));
    QTest::newRow("unsigned beyond") << QVariant(std::numeric_limits<quint64>::max());
}

void tst_FrameDecoder::sizeBoundHoldsForEveryValue()
{
    QFETCH(QVariant, value);
    QVERIFY(encodeValue(value).toCbor().size() <= encodedSizeBound(value));
}

QTEST_GUILESS_MAIN(tst_FrameDecoder)
#include "tst_framedecoder.moc"
